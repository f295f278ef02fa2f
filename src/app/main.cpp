#include "app/startup.h"
#include "app/stop_report.h"
#include "framework/audio.h"

#include <csignal>
#include <cstdio>

// Kolvex takes nothing from the command line and, in a normal run, writes nothing.
int main()
{
    // Before SDL or anything else starts a thread.
    fw::set_audio_environment();
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG and the game says so,
    // instead of being killed without a word halfway through writing its settings.
    std::signal(SIGXFSZ, SIG_IGN);
    return kolvex::run_and_report([] { kolvex::run_game(); }, stderr);
}
