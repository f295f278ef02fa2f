/*
 * Turns the way the body ends, by return or exception, into an exit status.
 */
#include "app/stop_report.h"

#include "framework/error.h"

#include <cstdlib>
#include <exception>

namespace kolvex {

int run_and_report(const std::function<void()>& body, std::FILE* err)
{
    // Handlers are tried in order: fw::Stop comes first, so its message gets no prefix.
    try {
        body();
    } catch (const fw::Stop& stop) {
        std::fprintf(err, "%s\n", stop.what());
        std::fflush(err);
        return EXIT_FAILURE;
    } catch (const std::exception& error) {
        std::fprintf(err, "Error: %s\n", error.what());
        std::fflush(err);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}
