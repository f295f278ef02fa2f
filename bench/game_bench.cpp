#include "controls/keyboard_controls.h"
#include "framework/event_loop.h"
#include "framework/testing.h"
#include "game/collision.h"
#include "game/line_clears_and_scoring.h"
#include "game/piece_supply.h"
#include "game/tetrominos.h"
#include "game/tick.h"
#include "support/headless.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace kolvex;

// The bottom half of the well filled in a pattern with one hole per row, so that no row is
// full and pieces land on an uneven surface.
Board busy_board()
{
    Board board = empty_board();
    for (int row = 10; row < BOARD_ROWS; ++row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            if (column != (row * 3) % BOARD_COLUMNS)
                board[row][column] = TETROMINOS[static_cast<std::size_t>(row + column) % TETROMINOS.size()].color;
        }
    }
    return board;
}

void BM_Collides(benchmark::State& bench)
{
    const Board board = busy_board();
    // Every kind in every rotation at a spread of columns and rows, above, inside and across
    // the busy part of the well.
    std::vector<Tetromino> pieces;
    for (const TetrominoKind& kind : TETROMINOS) {
        for (std::uint8_t rotation = 0; rotation < 4; ++rotation) {
            for (std::int8_t x = -1; x <= 8; x += 3) {
                for (std::int8_t y = -2; y <= 18; y += 4)
                    pieces.push_back(Tetromino { kind, rotation, x, y });
            }
        }
    }
    std::size_t next = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(collides(pieces[next], board));
        next = next + 1 == pieces.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_Collides);

using test::Headless;

void BM_CheckLineClearsFourRows(benchmark::State& bench)
{
    Headless headless;
    GameState state;
    // Muted: this measures the rules, not the decoding of the line-clear sound.
    state.muted = true;
    Board board = busy_board();
    for (int row = 16; row < BOARD_ROWS; ++row)
        board[row].fill(TETROMINOS[0].color);
    for (auto _ : bench) {
        // Copying the board back in (800 bytes) is part of every iteration.
        state.board = board;
        check_line_clears(state, headless.built.ctx);
        benchmark::DoNotOptimize(state.score);
    }
}
BENCHMARK(BM_CheckLineClearsFourRows);

// The frame loop's update and draw, with update optional and draw doing nothing: the loop
// iteration is the one way to move the framework's clock, so the tick is measured inside one.
class UpdateOnly final : public fw::EventHandler {
public:
    explicit UpdateOnly(GameState* state)
        : m_state(state)
    {
    }
    fw::Status update(fw::Context& ctx) override
    {
        return m_state ? kolvex::update(*m_state, ctx, auto_repeat_held_keys) : fw::Status::ok();
    }
    fw::Status draw(fw::Context&) override { return fw::Status::ok(); }

private:
    GameState* m_state;
};

void fresh_busy_game(GameState& state)
{
    state = GameState {};
    state.muted = true;
    // Level 16 falls every tick, so every tick takes a gravity step or a lock.
    state.level = 16;
    state.board = busy_board();
    new_current_tetromino(state);
}

void BM_UpdateTickOnBusyBoard(benchmark::State& bench)
{
    Headless headless;
    fw::Context& ctx = headless.built.ctx;
    seed_piece_generator(7);
    GameState state;
    fresh_busy_game(state);
    UpdateOnly handler(&state);
    for (auto _ : bench) {
        headless.time.advance(std::chrono::nanoseconds(16'666'667));
        benchmark::DoNotOptimize(fw::run_iteration(ctx, headless.built.events, handler));
        if (state.game_over) {
            bench.PauseTiming();
            fresh_busy_game(state);
            bench.ResumeTiming();
        }
    }
}
BENCHMARK(BM_UpdateTickOnBusyBoard);

// The same loop iteration with no game update: what the tick above costs beyond it.
void BM_LoopIterationWithoutUpdate(benchmark::State& bench)
{
    Headless headless;
    UpdateOnly handler(nullptr);
    for (auto _ : bench) {
        headless.time.advance(std::chrono::nanoseconds(16'666'667));
        benchmark::DoNotOptimize(fw::run_iteration(headless.built.ctx, headless.built.events, handler));
    }
}
BENCHMARK(BM_LoopIterationWithoutUpdate);

}
