#include "game/gravity.h"

#include "framework/clock.h"
#include "framework/keyboard.h"
#include "game/collision.h"
#include "game/piece_supply.h"
#include "sound/sounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kolvex {

namespace {

// Points for one lock by the number of rows it removed, before the level multiplies them.
constexpr std::array<float, 5> BASE_POINTS = { 0.0f, 100.0f, 300.0f, 500.0f, 800.0f };

bool is_full(const std::array<Color, BOARD_COLUMNS>& row)
{
    return std::none_of(row.begin(), row.end(), is_empty);
}

// Truncates toward zero and saturates at the ends of the 32-bit range; not a number gives 0.
std::int32_t to_points(float points)
{
    if (std::isnan(points))
        return 0;
    // 2^31 is exact in a float; every float below it converts without overflow.
    constexpr float LIMIT = 2147483648.0f;
    if (points >= LIMIT)
        return std::numeric_limits<std::int32_t>::max();
    if (points < -LIMIT)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(points);
}

// The streak bonus level × combo × 50, formed in 32-bit integers that wrap like the score.
std::int32_t streak_bonus(std::int32_t level, std::int32_t combo)
{
    const std::uint32_t product = static_cast<std::uint32_t>(level) * static_cast<std::uint32_t>(combo) * 50u;
    return static_cast<std::int32_t>(product);
}

// The measured frame rate as the panel shows it: whole frames, 0 to 255.
std::uint8_t shown_fps(double measured)
{
    if (std::isnan(measured))
        return 0;
    return static_cast<std::uint8_t>(std::clamp(std::floor(measured), 0.0, 255.0));
}

}

std::uint64_t fall_interval(std::int32_t level, bool soft_drop)
{
    std::int64_t interval = 32 - 2 * static_cast<std::int64_t>(level);
    if (soft_drop)
        interval /= 10;
    // The formula reaches zero from level 16 (level 12 with Down held); from there the piece
    // falls a row every tick instead of dividing by zero.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(interval, 1));
}

fw::Status update(GameState& state, fw::Context& ctx, TickStep held_key_step)
{
    // Asked on every call, so that a step due while the game stands still is used up and not
    // taken later in a burst.
    const bool tick_due = fw::check_update_time(ctx, TICKS_PER_SECOND);
    if (!tick_due || state.game_over || state.paused || !state.focused)
        return fw::Status::ok();

    state.frame_count += 1;
    // A tick without a falling piece is a broken invariant: it stops here, gravity step or not.
    const Tetromino falling = state.current.value();
    const bool soft_drop = fw::is_key_pressed(ctx, fw::KeyCode::Down);
    if (state.frame_count % fall_interval(state.level, soft_drop) == 0) {
        const Tetromino lower = shifted(falling, 0, 1);
        if (collides(lower, state.board)) {
            get_new_tetromino(state);
            check_line_clears(state, ctx);
        } else {
            state.current = lower;
            if (soft_drop)
                state.score = add_wrapping(state.score, 1);
        }
        state.needs_redraw = true;
    }

    // Runs even when this tick's lock has just ended the game; the guard above stops the next.
    if (held_key_step)
        held_key_step(state, ctx);

    if (state.frame_count % TICKS_PER_SECOND == 0) {
        state.fps = shown_fps(fw::fps(ctx));
        state.needs_redraw = true;
    }
    return fw::Status::ok();
}

void check_line_clears(GameState& state, fw::Context& ctx)
{
    std::array<bool, BOARD_ROWS> full {};
    int rows = 0;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        full[row] = is_full(state.board[row]);
        rows += full[row] ? 1 : 0;
    }
    // One piece spans four rows at most. Checked before anything changes.
    if (rows > 4)
        throw fw::Stop("You somehow cleared a number of lines that is below 0 or above 4");

    if (rows > 0) {
        // Rows that stay slide down over the removed ones, bottom first, keeping their order.
        int target = BOARD_ROWS - 1;
        for (int row = BOARD_ROWS - 1; row >= 0; --row) {
            if (!full[row])
                state.board[target--] = state.board[row];
        }
        for (; target >= 0; --target)
            state.board[target].fill(EMPTY_CELL);
    }

    // Rows beyond the threshold do not carry over into the next level.
    state.lines_this_level = add_wrapping(state.lines_this_level, rows);
    if (state.lines_this_level > 5 * static_cast<std::int64_t>(state.level)) {
        state.level = add_wrapping(state.level, 1);
        state.lines_this_level = 0;
    }

    // Points use the level as it stands after a rise.
    float points = static_cast<float>(state.level) * BASE_POINTS[rows];
    if (state.last_clear_was_four && rows == 4)
        points *= 1.5f;
    if (rows > 0)
        points += static_cast<float>(streak_bonus(state.level, state.combo));
    state.score = add_wrapping(state.score, to_points(points));

    if (rows > 0) {
        state.last_clear_was_four = rows == 4;
        state.combo = add_wrapping(state.combo, 1);
        if (!state.muted)
            play_effect(ctx, line_clear_clip(), static_cast<float>(2 * rows - 1));
    } else {
        // A lock that removes nothing ends the streak but not the four-row run.
        state.combo = 0;
        if (!state.muted)
            play_effect(ctx, lock_clip(), 1.0f);
    }
}

}
