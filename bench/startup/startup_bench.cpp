// Start-up and peak memory of the game beside a bare SDL program that opens the same
// libraries (the floor), measured in the same run: the two are started in turn, in an order
// that alternates from round to round, and the figures are the medians over the rounds. The
// machine is shared and noisy, so what counts is the ratio and the difference, not the times.
//
//   kolvex_startup_bench [--rounds N] [--memory-rounds N] [--seconds S]
//
// Start-up is from just before the child process is made to the moment its first frame was
// presented, in a window on a private X server (Xvfb) when one is installed and
// SDL_VIDEODRIVER names no driver, otherwise on that driver or SDL's dummy one. Peak memory is
// the child's peak resident set after S seconds on the dummy video driver: the game playing (a
// key press every 40 ms), the floor clearing and presenting. Sound goes to SDL's dummy output
// unless SDL_AUDIODRIVER says otherwise, and the game reads and writes its settings in a
// scratch folder.

#include "report.h"
#include "xvfb.h"
#include "support/scratch_folder.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Child {
    const char* name;
    fs::path program;
};

// Runs the program with the arguments and returns the number it reports under the key, and
// when the program was started.
struct Run {
    std::int64_t started_ns = 0;
    double value = 0.0;
};

Run run_child(const Child& child, const std::vector<std::string>& args, const char* key)
{
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> owned = { child.program.string() };
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Run run;
    pid_t pid = 0;
    run.started_ns = kolvex::bench::monotonic_ns();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));
    }
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(child.name) + " failed");
    const std::size_t at = output.find(key);
    if (at == std::string::npos)
        throw std::runtime_error(std::string(child.name) + " reported no " + key);
    run.value = std::atof(output.c_str() + at + std::strlen(key));
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Runs game and floor in turn for the rounds, the order alternating, and gives each one's
// figures in round order.
template <typename Measure>
std::pair<std::vector<double>, std::vector<double>> interleaved(int rounds, const Child& game, const Child& floor, Measure measure)
{
    std::vector<double> of_game;
    std::vector<double> of_floor;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            of_game.push_back(measure(game));
            of_floor.push_back(measure(floor));
        } else {
            of_floor.push_back(measure(floor));
            of_game.push_back(measure(game));
        }
    }
    return { of_game, of_floor };
}

}

int main(int argc, char** argv)
{
    int rounds = 11;
    int memory_rounds = 3;
    double seconds = 5.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--memory-rounds" && i + 1 < argc) {
            memory_rounds = std::atoi(argv[++i]);
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: kolvex_startup_bench [--rounds N] [--memory-rounds N] [--seconds S]\n");
            return 2;
        }
    }
    try {
        const bool own_display = !std::getenv("SDL_VIDEODRIVER") && kolvex::bench::Xvfb::installed();
        std::optional<kolvex::bench::Xvfb> xvfb;
        if (own_display) {
            xvfb.emplace();
            setenv("DISPLAY", xvfb->display().c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
        }
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        const std::string video = std::getenv("SDL_VIDEODRIVER");
        const kolvex::test::ScratchFolder config_home { "kolvex-startup" };
        setenv("XDG_CONFIG_HOME", config_home.path().c_str(), 1);
        const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
        const Child game { "game", here / "kolvex_startup_game" };
        const Child floor { "floor", here / "kolvex_bare_sdl" };

        // One of each first, unmeasured, so that both start from a warm file cache.
        run_child(game, {}, "first_present_ns");
        run_child(floor, {}, "first_present_ns");

        const auto [game_ms, floor_ms] = interleaved(rounds, game, floor, [](const Child& child) {
            const Run run = run_child(child, {}, "first_present_ns");
            return (run.value - static_cast<double>(run.started_ns)) / 1e6;
        });
        std::vector<double> ratios;
        for (std::size_t i = 0; i < game_ms.size(); ++i)
            ratios.push_back(game_ms[i] / floor_ms[i]);
        std::printf("start-up, to the first presented frame, %s video (%d rounds, medians)\n",
            own_display ? "Xvfb" : video.c_str(), rounds);
        std::printf("  game %.1f ms, floor %.1f ms: ratio %.2f (median of the rounds' ratios %.2f)\n", median(game_ms),
            median(floor_ms), median(game_ms) / median(floor_ms), median(ratios));

        // Memory is measured without a display server, whose drivers would dwarf the game.
        if (own_display)
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        const std::vector<std::string> play = { std::to_string(seconds) };
        const auto [game_kib, floor_kib] = interleaved(memory_rounds, game, floor,
            [&](const Child& child) { return run_child(child, play, "peak_kib").value; });
        const double game_mib = median(game_kib) / 1024.0;
        const double floor_mib = median(floor_kib) / 1024.0;
        std::printf("peak memory after %.1f s, %s video (%d rounds, medians)\n", seconds,
            std::getenv("SDL_VIDEODRIVER"), memory_rounds);
        std::printf("  game %.1f MiB, floor %.1f MiB: difference %+.1f MiB\n", game_mib, floor_mib, game_mib - floor_mib);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kolvex_startup_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
