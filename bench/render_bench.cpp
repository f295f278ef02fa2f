#include "app/event_handler.h"
#include "app/startup.h"
#include "framework/context.h"
#include "framework/event_loop.h"
#include "framework/testing.h"
#include "framework/text.h"
#include "game/game_state.h"
#include "game/tetrominos.h"
#include "render/playfield.h"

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

const TetrominoKind& kind_of(char32_t letter)
{
    const TetrominoKind* kind = kind_with_letter(letter);
    if (!kind)
        std::abort();
    return *kind;
}

// A game in full swing: a ragged stack, a falling piece with its ghost, a held and a next
// piece, both overlays and every number at its widest.
GameState busy_game()
{
    constexpr std::string_view settled[] = {
        "......T...", "....ZZTT..", "L....ZZT.O", "L..SS.IIOO", "LLSS.JJIOO", "IIIIJJJOOZ", "TTTSSLLLZZ", "JTSSOOLIIZ",
    };
    GameState state;
    for (std::size_t r = 0; r < std::size(settled); ++r) {
        for (std::size_t c = 0; c < BOARD_COLUMNS; ++c) {
            if (settled[r][c] != '.')
                state.board[BOARD_ROWS - std::size(settled) + r][c] = kind_of(static_cast<char32_t>(settled[r][c])).color;
        }
    }
    state.current = Tetromino { kind_of(U'L'), 1, 0, 4 };
    state.next_piece = kind_of(U'S');
    state.held_piece = kind_of(U'I');
    state.level = -1000000;
    state.score = -2000000000;
    state.fps = 255;
    state.paused = true;
    state.game_over = true;
    return state;
}

fw::BuiltContext headless_context(fw::testing::ManualTime& time)
{
    fw::ContextBuilder builder = game_context_builder();
    builder.time_source(time.source());
    return builder.build();
}

// One painted frame on the software renderer: the well, 200 cells, the ghost, the piece, both
// panels, every text and the present.
void BM_PaintedFrame(benchmark::State& bench)
{
    fw::testing::ManualTime time;
    fw::BuiltContext built = headless_context(time);
    GameState state = busy_game();
    state.needs_redraw = true;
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
    fw::testing::ManualTime time;
    fw::BuiltContext built = headless_context(time);
    GameState state = busy_game();
    state.game_over = false;
    state.paused = false;
    GameHandler handler(state);
    state.needs_redraw = true;
    (void)fw::run_iteration(built.ctx, built.events, handler);

    const std::uint64_t frames_before = fw::presented_frames(built.ctx);
    const std::uint64_t allocations_before = g_allocations.load();
    for (auto _ : bench)
        benchmark::DoNotOptimize(fw::run_iteration(built.ctx, built.events, handler));
    bench.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations.load() - allocations_before), benchmark::Counter::kAvgIterations);
    bench.counters["presented"] = benchmark::Counter(static_cast<double>(fw::presented_frames(built.ctx) - frames_before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleLoopIteration);

}
