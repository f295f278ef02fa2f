#include "app/startup.h"
#include "app/stop_report.h"

#include <cstdio>

// Kolvex takes nothing from the command line and, in a normal run, writes nothing.
int main() { return kolvex::run_and_report([] { kolvex::run_game(); }, stderr); }
