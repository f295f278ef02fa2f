#include "app/startup.h"
#include "framework/error.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main()
{
    try {
        kolvex::run_game();
    } catch (const fw::Stop& stop) {
        std::fprintf(stderr, "%s\n", stop.what());
        return EXIT_FAILURE;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
