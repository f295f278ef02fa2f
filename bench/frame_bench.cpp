// The painted frame, the idle loop turn and a key press to its frame, each measured beside what
// bare SDL does for the same on the same machine in the same run: the benchmark alternates
// between the two, one sample each, and reports the ratio of their medians. The machine these
// run on is shared and noisy; the ratios hold still where the times do not.

#include "bare_window.h"
#include "framework/context.h"
#include "framework/event_loop.h"
#include "framework/graphics.h"
#include "framework/testing.h"
#include "framework/text.h"
#include "game/game_state.h"
#include "game/tetrominos.h"
#include "support/board_pictures.h"
#include "support/headless.h"
#include "support/running_game.h"
#include "support/sample_game.h"
#include "render/playfield.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace kolvex;
using Clock = std::chrono::steady_clock;


double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename Work>
double timed(Work&& work)
{
    const Clock::time_point start = Clock::now();
    work();
    return seconds(Clock::now() - start);
}

double quantile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return 0.0;
    const auto at = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
    return samples[at];
}

double median(std::vector<double> samples) { return quantile(std::move(samples), 0.5); }

benchmark::Counter plain(double value) { return benchmark::Counter(value); }

// The busy frame painted from scratch, against a bare clear and present, frame for frame.
void BM_PaintedFrameVsBare(benchmark::State& bench)
{
    test::Headless headless;
    fw::BuiltContext& built = headless.built;
    BareWindow bare;
    GameState state = test::widest_game();
    state.needs_redraw = true;
    (void)draw(state, built.ctx); // the first frame fills the glyph cache

    std::vector<double> painted, floor;
    painted.reserve(1 << 16);
    floor.reserve(1 << 16);
    for (auto _ : bench) {
        const double frame = timed([&] {
            state.needs_redraw = true;
            benchmark::DoNotOptimize(draw(state, built.ctx));
        });
        bench.SetIterationTime(frame);
        painted.push_back(frame);
        floor.push_back(timed([&] { bare.clear_and_present(); }));
    }
    const double frame_median = median(painted);
    const double floor_median = median(floor);
    bench.counters["frame_us"] = plain(frame_median * 1e6);
    bench.counters["bare_us"] = plain(floor_median * 1e6);
    bench.counters["ratio"] = plain(floor_median > 0.0 ? frame_median / floor_median : 0.0);
    // What the glyph pages of the frame's texts hold, pixels and textures.
    bench.counters["atlas_KiB"] = plain(static_cast<double>(fw::text_cache_stats(built.ctx).atlas_bytes) / 1024.0);
}
BENCHMARK(BM_PaintedFrameVsBare)->UseManualTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);

// A key press travelling the real event path to its presented frame: pushed into SDL's queue,
// taken by the loop, moved, sounded, painted and presented, all in one iteration. Left and right
// take turns, so the piece goes back and forth. Beside it, bare SDL's clear and present.
void BM_KeyPressToPresentedFrame(benchmark::State& bench)
{
    GameState start = test::widest_game();
    start.current = test::piece_of('T', 0, 3, 0);
    test::RunningGame game(std::move(start));
    fw::Context& ctx = game.ctx();
    BareWindow bare;

    std::vector<double> latency, floor;
    latency.reserve(1 << 16);
    floor.reserve(1 << 16);
    std::uint64_t same_iteration = 0;
    bool right = true;
    for (auto _ : bench) {
        const fw::KeyCode key = right ? fw::KeyCode::Right : fw::KeyCode::Left;
        right = !right;
        const std::uint64_t frames_before = fw::presented_frames(ctx);
        const double took = timed([&] {
            fw::testing::push_key_down(ctx, key);
            benchmark::DoNotOptimize(game.iterate());
        });
        same_iteration += fw::presented_frames(ctx) > frames_before ? 1 : 0;
        bench.SetIterationTime(took);
        latency.push_back(took);

        fw::testing::push_key_up(ctx, key);
        (void)game.iterate();
        floor.push_back(timed([&] { bare.clear_and_present(); }));
    }
    const double p99 = quantile(latency, 0.99);
    const double floor_median = median(floor);
    bench.counters["p50_us"] = plain(median(latency) * 1e6);
    bench.counters["p99_us"] = plain(p99 * 1e6);
    bench.counters["bare_us"] = plain(floor_median * 1e6);
    bench.counters["p99_ratio"] = plain(floor_median > 0.0 ? p99 / floor_median : 0.0);
    bench.counters["same_iteration"] = benchmark::Counter(static_cast<double>(same_iteration), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeyPressToPresentedFrame)->UseManualTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);

// A turn of the frame loop with nothing to do, against bare SDL's event poll; an iteration is a
// block of turns, as one turn is too short for the clock.
void BM_IdleIterationVsBarePoll(benchmark::State& bench)
{
    constexpr int BLOCK = 200;
    test::RunningGame game(test::widest_game());

    std::vector<double> idle, floor;
    idle.reserve(1 << 16);
    floor.reserve(1 << 16);
    for (auto _ : bench) {
        const double block = timed([&] {
            for (int i = 0; i < BLOCK; ++i)
                benchmark::DoNotOptimize(game.iterate());
        });
        bench.SetIterationTime(block);
        idle.push_back(block / BLOCK);
        floor.push_back(timed([&] {
            SDL_Event event;
            for (int i = 0; i < BLOCK; ++i)
                while (SDL_PollEvent(&event)) { }
        }) / BLOCK);
    }
    const double idle_median = median(idle);
    const double floor_median = median(floor);
    bench.counters["idle_ns"] = plain(idle_median * 1e9);
    bench.counters["bare_ns"] = plain(floor_median * 1e9);
    bench.counters["ratio"] = plain(floor_median > 0.0 ? idle_median / floor_median : 0.0);
}
BENCHMARK(BM_IdleIterationVsBarePoll)->UseManualTime()->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);

}
