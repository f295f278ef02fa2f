#pragma once

#include <cstdio>
#include <functional>

namespace kolvex {

// Runs the program's body and turns a failure into its one message on `err` and a failure
// status. An fw::Stop carries the whole message and is written as it is; any other exception
// is written as "Error: " followed by its description. Returns EXIT_SUCCESS when the body
// returns normally, having written nothing.
int run_and_report(const std::function<void()>& body, std::FILE* err);

}
