// The painted frame and a key press to its presented frame where players see them: in a real
// window on a private X server, with the renderer the game picks by itself (on X11 an
// accelerated one: OpenGL, here Mesa's llvmpipe), beside a bare SDL window that only clears and
// presents on that same renderer in the same process. Then the same with SDL's software
// renderer in a real window (SDL_RENDER_DRIVER=software), and on the headless dummy driver.
//
//   kolvex_window_bench [--rounds N] [--frames N] [--presses N]
//
// A round paints a block of each frame (the busy game, the widest game with both overlays, the
// bare clear and present) in an order that turns from round to round; a figure is the median
// of the rounds' costs per frame. CPU is the whole process's CPU time (CLOCK_PROCESS_CPUTIME_ID):
// llvmpipe draws in worker threads of its own, which the calling thread's time would not see.
// Wall is the time on the monotonic clock. The machine is shared and noisy, so what counts are
// the ratios to the bare frame, not the times. Without Xvfb the real-window figures are skipped
// and only the dummy driver is measured.
//
// Each real-window renderer is measured twice, each time in a process of its own, since Mesa
// reads LP_NUM_THREADS only as the GL context is made: once as players get it, llvmpipe with
// its worker threads, and once with LP_NUM_THREADS=0, which makes llvmpipe rasterise on the
// calling thread. The threaded frame's CPU swings with the wake-ups of those threads on a
// loaded machine; the single-threaded one holds steady, so its busy-frame ratio is the figure
// to compare across changes. (The software renderer draws without GL, and both of its runs
// measure the same work.) The closing table puts the busy frame's ratios side by side.

#include "framework/graphics.h"
#include "framework/testing.h"
#include "game/game_state.h"
#include "render/playfield.h"
#include "support/board_pictures.h"
#include "support/running_game.h"
#include "support/sample_game.h"
#include "bare_window.h"
#include "xvfb.h"

#include <SDL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kolvex;

struct Options {
    int rounds = 15;
    int frames = 30;
    int presses = 400;
    // Where a child appends its busy and widest frames' ratios for the closing table.
    std::string summary;
};

double now_s(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Cost {
    double cpu = 0.0;
    double wall = 0.0;
};

// The process's CPU time and the wall time that `work` takes.
template <typename Work>
Cost measured(Work&& work)
{
    const double cpu = now_s(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = now_s(CLOCK_MONOTONIC);
    work();
    return Cost { now_s(CLOCK_PROCESS_CPUTIME_ID) - cpu, now_s(CLOCK_MONOTONIC) - wall };
}

double quantile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return 0.0;
    const auto at = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
    return samples[at];
}

double median(std::vector<double> samples) { return quantile(std::move(samples), 0.5); }

// What the window system sent meanwhile (exposes, focus) is taken, so that it lands in no
// measured iteration.
void drain_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) { }
}

// Measures one video setting in this process and prints its lines.
int measure(const char* label, const Options& options)
{
    GameState start = test::widest_game();
    start.current = test::piece_of('T', 0, 3, 0);
    test::RunningGame game(std::move(start));
    fw::Context& ctx = game.ctx();
    BareWindow bare;
    const std::string renderer = fw::renderer_name(ctx);
    if (bare.renderer_name() != renderer)
        throw std::runtime_error("the bare window got the " + bare.renderer_name() + " renderer, the game " + renderer);

    GameState busy = test::busy_game();
    GameState widest = test::widest_game();
    const auto paint = [&](GameState& state) {
        state.needs_redraw = true;
        if (!draw(state, ctx).is_ok())
            throw std::runtime_error("draw failed");
    };
    // The glyphs, the textures and the renderer's shaders are made before anything is measured.
    for (int i = 0; i < 10; ++i) {
        paint(busy);
        paint(widest);
        bare.clear_and_present();
    }
    drain_events();

    struct Kind {
        const char* name;
        std::function<void()> frame;
        std::vector<double> cpu, wall;
    };
    std::array<Kind, 3> kinds { {
        { "busy frame", [&] { paint(busy); }, {}, {} },
        { "widest frame", [&] { paint(widest); }, {}, {} },
        { "bare clear + present", [&] { bare.clear_and_present(); }, {}, {} },
    } };
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            Kind& kind = kinds[(k + static_cast<std::size_t>(round)) % kinds.size()];
            kind.frame(); // the renderer's context is made current outside the measured block
            const Cost block = measured([&] {
                for (int f = 0; f < options.frames; ++f)
                    kind.frame();
            });
            kind.cpu.push_back(block.cpu / options.frames);
            kind.wall.push_back(block.wall / options.frames);
        }
        drain_events();
    }
    const double bare_cpu = median(kinds[2].cpu);
    const double bare_wall = median(kinds[2].wall);
    for (const Kind& kind : kinds) {
        const double cpu = median(kind.cpu);
        const double wall = median(kind.wall);
        std::printf("  %-9s %-21s CPU %7.3f ms  %5.2f x   wall %7.3f ms  %5.2f x\n", renderer.c_str(), kind.name, cpu * 1e3,
            cpu / bare_cpu, wall * 1e3, wall / bare_wall);
    }
    if (!options.summary.empty()) {
        if (FILE* summary = std::fopen(options.summary.c_str(), "a")) {
            std::fprintf(summary, "%s\t%s\t%.3f\t%.3f\t%.3f\t%.3f\n", label, renderer.c_str(), median(kinds[0].cpu) / bare_cpu,
                median(kinds[0].wall) / bare_wall, median(kinds[1].cpu) / bare_cpu, median(kinds[1].wall) / bare_wall);
            std::fclose(summary);
        }
    }

    // A key press on the real event path, from SDL's queue to its presented frame, left and
    // right in turn; after each, its release, and a bare clear and present for the floor.
    std::vector<double> latency, floor;
    int same_iteration = 0;
    bool right = true;
    for (int i = 0; i < options.presses; ++i) {
        const fw::KeyCode key = right ? fw::KeyCode::Right : fw::KeyCode::Left;
        right = !right;
        const std::uint64_t frames_before = fw::presented_frames(ctx);
        const Cost press = measured([&] {
            fw::testing::push_key_down(ctx, key);
            if (!game.iterate().is_ok())
                throw std::runtime_error("the game failed");
        });
        same_iteration += fw::presented_frames(ctx) > frames_before ? 1 : 0;
        latency.push_back(press.wall);
        fw::testing::push_key_up(ctx, key);
        (void)game.iterate();
        floor.push_back(measured([&] { bare.clear_and_present(); }).wall);
    }
    const double floor_median = median(floor);
    std::printf("  %-9s key press -> frame     p50 %7.3f ms   p99 %7.3f ms  %5.2f x bare   (%d of %d presented in the same "
                "iteration)   [%s]\n",
        renderer.c_str(), median(latency) * 1e3, quantile(latency, 0.99) * 1e3, quantile(latency, 0.99) / floor_median, same_iteration,
        options.presses, label);
    std::fflush(stdout);
    return 0;
}

// Runs this program again for one setting, with its environment changed, and waits for it.
bool run_child(const char* self, const char* label, const std::vector<std::pair<const char*, const char*>>& env, const Options& options)
{
    for (const auto& [name, value] : env) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    std::vector<std::string> args = { self, "--child", label, "--rounds", std::to_string(options.rounds), "--frames",
        std::to_string(options.frames), "--presses", std::to_string(options.presses), "--summary", options.summary };
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}

int main(int argc, char** argv)
{
    Options options;
    const char* child = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--frames" && i + 1 < argc) {
            options.frames = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--presses" && i + 1 < argc) {
            options.presses = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--child" && i + 1 < argc) {
            child = argv[++i];
        } else if (arg == "--summary" && i + 1 < argc) {
            options.summary = argv[++i];
        } else {
            std::fprintf(stderr, "usage: kolvex_window_bench [--rounds N] [--frames N] [--presses N]\n");
            return 2;
        }
    }
    try {
        if (child)
            return measure(child, options);

        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The children's ratios, gathered for the closing table.
        std::string summary_template = (std::filesystem::temp_directory_path() / "kolvex-window-bench.XXXXXX").string();
        const int summary_fd = mkstemp(summary_template.data());
        if (summary_fd < 0)
            throw std::runtime_error("no file for the children's figures");
        close(summary_fd);
        const char* summary_path = summary_template.c_str();
        options.summary = summary_template;
        struct RemoveSummary {
            const char* path;
            ~RemoveSummary() { std::remove(path); }
        } remove_summary { summary_path };

        std::printf("painted frames beside a bare clear + present on the same renderer, %d rounds of %d frames, medians;\n"
                    "key press to its presented frame over %d presses\n",
            options.rounds, options.frames, options.presses);
        bool ok = true;
        const auto run = [&](const char* heading, const char* label, const std::vector<std::pair<const char*, const char*>>& env) {
            std::printf("%s\n", heading);
            std::fflush(stdout);
            ok = run_child(self.c_str(), label, env, options) && ok;
        };
        if (kolvex::bench::Xvfb::installed()) {
            // Wide enough for the game's window in the middle and the bare one at the left edge.
            const kolvex::bench::Xvfb xvfb("1600x1024x24");
            const char* display = xvfb.display().c_str();
            std::printf("real window on a private Xvfb (%s):\n", display);
            for (const char* driver : { static_cast<const char*>(nullptr), "software" }) {
                const std::string name = driver ? "software" : "default";
                const std::string threaded = name + " renderer, llvmpipe threaded";
                const std::string single = name + " renderer, llvmpipe single-threaded";
                run(driver ? "SDL_RENDER_DRIVER=software, llvmpipe with its worker threads (as players get it):"
                           : "the renderer the game picks by itself, llvmpipe with its worker threads (as players get it):",
                    threaded.c_str(), { { "DISPLAY", display }, { "SDL_VIDEODRIVER", "x11" }, { "SDL_RENDER_DRIVER", driver }, { "LP_NUM_THREADS", nullptr } });
                run(driver ? "SDL_RENDER_DRIVER=software, LP_NUM_THREADS=0:"
                           : "the renderer the game picks by itself, LP_NUM_THREADS=0 (llvmpipe on the calling thread):",
                    single.c_str(), { { "DISPLAY", display }, { "SDL_VIDEODRIVER", "x11" }, { "SDL_RENDER_DRIVER", driver }, { "LP_NUM_THREADS", "0" } });
            }
        } else {
            std::printf("no Xvfb here (%s): the real-window figures are skipped\n", kolvex::bench::Xvfb::PROGRAM);
        }
        run("headless dummy driver (software renderer, no window system):", "dummy driver",
            { { "SDL_VIDEODRIVER", "dummy" }, { "SDL_RENDER_DRIVER", nullptr }, { "LP_NUM_THREADS", nullptr } });

        std::printf("\nthe painted frames as ratios to the bare clear + present (process CPU, wall):\n");
        std::printf("  %-45s %-9s %-19s %s\n", "run", "renderer", "busy frame", "widest frame");
        if (FILE* summary = std::fopen(summary_path, "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, summary)) {
                char label[256] = {}, renderer[64] = {};
                double busy_cpu = 0, busy_wall = 0, widest_cpu = 0, widest_wall = 0;
                if (std::sscanf(line, "%255[^\t]\t%63[^\t]\t%lf\t%lf\t%lf\t%lf", label, renderer, &busy_cpu, &busy_wall, &widest_cpu, &widest_wall)
                    != 6)
                    continue;
                std::printf("  %-45s %-9s %5.2f x  %5.2f x    %5.2f x  %5.2f x\n", label, renderer, busy_cpu, busy_wall, widest_cpu, widest_wall);
            }
            std::fclose(summary);
        }
        std::printf("compare across changes: the busy frame's CPU ratio of the default renderer with llvmpipe single-threaded;\n"
                    "the threaded ratios swing with the load of the machine, the dummy driver's does not show llvmpipe at all\n");
        if (!ok)
            std::fprintf(stderr, "kolvex_window_bench: a measurement failed\n");
        return ok ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kolvex_window_bench: %s\n", error.what());
        return 1;
    }
}
