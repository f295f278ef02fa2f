#include "framework/context.h"
#include "framework/event_loop.h"
#include "framework/testing.h"
#include "framework/text.h"
#include "game/game_state.h"
#include "render/playfield.h"
#include "support/headless.h"
#include "support/running_game.h"
#include "support/sample_game.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>

// Every allocation of the program is counted, so that a benchmark can report how many one
// iteration makes; nothing else changes about them.
namespace {
std::atomic<std::uint64_t> g_allocations { 0 };
}

// GCC pairs the built-in idea of new with this free() and warns, although both sides are ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace kolvex;

// One painted frame on the software renderer: the well, its filled cells, the ghost, the piece, both
// panels, every text and the present.
void BM_PaintedFrame(benchmark::State& bench)
{
    test::Headless headless;
    fw::BuiltContext& built = headless.built;
    GameState state = test::widest_game();
    (void)draw(state, built.ctx); // the first frame fills the glyph cache

    const fw::TextCacheStats before = fw::text_cache_stats(built.ctx);
    const std::uint64_t allocations_before = g_allocations.load();
    for (auto _ : bench) {
        state.needs_redraw = true;
        benchmark::DoNotOptimize(draw(state, built.ctx));
    }
    const fw::TextCacheStats after = fw::text_cache_stats(built.ctx);
    const auto per_frame = [&](std::uint64_t n) { return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations); };
    bench.counters["textures"] = per_frame(after.textures_created - before.textures_created);
    bench.counters["glyphs"] = per_frame(after.glyphs_rasterized - before.glyphs_rasterized);
    bench.counters["allocs"] = per_frame(g_allocations.load() - allocations_before);
}
BENCHMARK(BM_PaintedFrame);

// One turn of the frame loop with no tick due, no event pending and nothing to paint.
void BM_IdleLoopIteration(benchmark::State& bench)
{
    test::RunningGame game(test::widest_game());

    const std::uint64_t frames_before = fw::presented_frames(game.ctx());
    const std::uint64_t allocations_before = g_allocations.load();
    for (auto _ : bench)
        benchmark::DoNotOptimize(game.iterate());
    bench.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations.load() - allocations_before), benchmark::Counter::kAvgIterations);
    bench.counters["presented"] = benchmark::Counter(static_cast<double>(fw::presented_frames(game.ctx()) - frames_before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleLoopIteration);

}
