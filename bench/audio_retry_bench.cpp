// What the frame loop pays while the sound output is lost and being opened again: the idle turn
// of the loop while the retries run beside it, against the same turn with the output open, and
// the two turns that hand the lost output over and take the new one back, against an idle turn.
// Each pair is measured in turns (interleaved, several rounds), and the ratio of their medians
// is reported. The output is SDL's disk driver: its file's folder is taken away while the
// output is lost, so that every retry fails until it is made again.

#include "framework/context.h"
#include "framework/testing.h"
#include "game/game_state.h"
#include "sound/sounds.h"
#include "support/environment.h"
#include "support/running_game.h"
#include "support/sample_game.h"
#include "support/scratch_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sys/resource.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace kolvex;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename Work>
double timed(Work&& work)
{
    const Clock::time_point start = Clock::now();
    work();
    return seconds(Clock::now() - start);
}

double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0.0;
    const auto at = samples.size() / 2;
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
    return samples[at];
}

benchmark::Counter plain(double value) { return benchmark::Counter(value); }

// The calling thread's own processor time: what a turn cost the loop itself, without the
// times the scheduler gave the processor to others (this machine is shared and often has more
// to run than it has cores).
double thread_seconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Times the loop thread gave up the processor because it waited for something (a lock, a
// thread): a turn that waits shows here, one the scheduler merely set aside does not.
long waits_so_far()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

struct Turn {
    double wall = 0.0;
    double cpu = 0.0;
    long waits = 0;
};

template <typename Work>
Turn turn(Work&& work)
{
    const long waits = waits_so_far();
    const double cpu = thread_seconds();
    const double wall = timed(std::forward<Work>(work));
    return Turn { wall, thread_seconds() - cpu, waits_so_far() - waits };
}

double max_of(const std::vector<double>& samples) { return samples.empty() ? 0.0 : *std::max_element(samples.begin(), samples.end()); }

// The game in its loop with the music playing, its sound written by the disk driver into a
// file whose folder the benchmark can take away and make again.
struct GameWithOutput {
    test::ScratchFolder dir { "kolvex-bench-audio" };
    fs::path folder = dir.path() / "output";
    test::ScopedEnv env;
    std::optional<test::RunningGame> game;

    GameWithOutput(const char* file)
    {
        fs::create_directory(folder);
        env.set("SDL_AUDIODRIVER", "disk");
        env.set("SDL_DISKAUDIOFILE", file ? std::string(file) : (folder / "output.raw").string());
        game.emplace(test::widest_game());
        const Clip music = music_clip();
        game->state.music = play_sound(ctx(), music.bytes, music.length, true, false, 1.0f);
    }
    fw::Context& ctx() { return game->ctx(); }
    void iterate() { benchmark::DoNotOptimize(game->iterate()); }
    void iterate_until(const std::function<bool()>& condition)
    {
        while (!condition())
            iterate();
    }
};

// Idle turns of the loop in blocks, the turn's time the block's over its length.
constexpr int BLOCK = 200;
// Blocks in each half of a round: long enough for several retries at the game's waits.
constexpr int BLOCKS = 100;

void idle_blocks(GameWithOutput& g, std::vector<double>& into)
{
    for (int b = 0; b < BLOCKS; ++b) {
        into.push_back(timed([&] {
            for (int i = 0; i < BLOCK; ++i)
                g.iterate();
        }) / BLOCK);
    }
}

// Rounds of: idle turns with the output open, then idle turns with it lost and retried.
void BM_IdleTurnWhileRetrying(benchmark::State& bench, std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    GameWithOutput g(nullptr);
    fw::testing::set_audio_retry_waits(g.ctx(), first, longest);
    std::vector<double> open, retrying;
    for (auto _ : bench) {
        fs::create_directory(g.folder);
        g.iterate_until([&] { return fw::audio_output_open(g.ctx()); });
        idle_blocks(g, open);
        fs::remove_all(g.folder);
        fw::testing::push_audio_output_removed(g.ctx());
        g.iterate_until([&] { return !fw::audio_output_open(g.ctx()); });
        const std::size_t from = retrying.size();
        idle_blocks(g, retrying);
        double round = 0.0;
        for (std::size_t i = from; i < retrying.size(); ++i)
            round += retrying[i] * BLOCK;
        bench.SetIterationTime(round);
    }
    const double open_median = median(open);
    const double retrying_median = median(retrying);
    bench.counters["open_ns"] = plain(open_median * 1e9);
    bench.counters["retrying_ns"] = plain(retrying_median * 1e9);
    bench.counters["ratio"] = plain(open_median > 0.0 ? retrying_median / open_median : 0.0);
    bench.counters["reopenings"] = plain(fw::audio_output_reopenings(g.ctx()));
}
// The game's own waits, and retries without any wait, the most they could take from the loop.
BENCHMARK_CAPTURE(BM_IdleTurnWhileRetrying, game_waits, std::chrono::milliseconds(25), std::chrono::milliseconds(250))
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IdleTurnWhileRetrying, no_waits, std::chrono::milliseconds(0), std::chrono::milliseconds(0))
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

// The turn that sees the removal and hands the output over, and the turn that takes the new
// output back and starts the music on it again, each beside an idle turn of the same round:
// the wall time (median and longest) and the loop thread's own processor time (median).
void BM_LossAndReturnTurns(benchmark::State& bench)
{
    GameWithOutput g("/dev/null");
    std::vector<double> handover, takeback, idle, handover_cpu, takeback_cpu, idle_cpu;
    long handover_waits = 0;
    long takeback_waits = 0;
    for (auto _ : bench) {
        fw::testing::push_audio_output_removed(g.ctx());
        const Turn lost = turn([&] { g.iterate(); });
        Turn back;
        while (!fw::audio_output_open(g.ctx()))
            back = turn([&] { g.iterate(); });
        const Turn nothing = turn([&] { g.iterate(); });
        handover_waits += lost.waits;
        takeback_waits += back.waits;
        handover.push_back(lost.wall);
        handover_cpu.push_back(lost.cpu);
        takeback.push_back(back.wall);
        takeback_cpu.push_back(back.cpu);
        idle.push_back(nothing.wall);
        idle_cpu.push_back(nothing.cpu);
        bench.SetIterationTime(lost.wall + back.wall);
    }
    const double idle_median = median(idle);
    bench.counters["handover_us"] = plain(median(handover) * 1e6);
    bench.counters["takeback_us"] = plain(median(takeback) * 1e6);
    bench.counters["idle_us"] = plain(idle_median * 1e6);
    bench.counters["handover_ratio"] = plain(idle_median > 0.0 ? median(handover) / idle_median : 0.0);
    bench.counters["takeback_ratio"] = plain(idle_median > 0.0 ? median(takeback) / idle_median : 0.0);
    bench.counters["handover_max_us"] = plain(max_of(handover) * 1e6);
    bench.counters["takeback_max_us"] = plain(max_of(takeback) * 1e6);
    bench.counters["idle_max_us"] = plain(max_of(idle) * 1e6);
    bench.counters["handover_cpu_us"] = plain(median(handover_cpu) * 1e6);
    bench.counters["takeback_cpu_us"] = plain(median(takeback_cpu) * 1e6);
    bench.counters["idle_cpu_us"] = plain(median(idle_cpu) * 1e6);
    bench.counters["handover_cpu_max_us"] = plain(max_of(handover_cpu) * 1e6);
    bench.counters["takeback_cpu_max_us"] = plain(max_of(takeback_cpu) * 1e6);
    // In all rounds together.
    bench.counters["handover_waits"] = plain(static_cast<double>(handover_waits));
    bench.counters["takeback_waits"] = plain(static_cast<double>(takeback_waits));
}
BENCHMARK(BM_LossAndReturnTurns)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

}
