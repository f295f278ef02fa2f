#include "game/line_clears_and_scoring.h"

#include "framework/error.h"
#include "sound/sounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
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

}

void check_line_clears(GameState& state, fw::Context& ctx)
{
    std::array<bool, BOARD_ROWS> full {};
    int rows = 0;
    for (std::size_t row = 0; row < full.size(); ++row) {
        full[row] = is_full(state.board[row]);
        rows += full[row] ? 1 : 0;
    }
    // One piece spans four rows at most. Checked before anything changes.
    if (rows > 4)
        throw fw::Stop("You somehow cleared a number of lines that is below 0 or above 4");

    if (rows > 0) {
        // Rows that stay slide down over the removed ones, bottom first, keeping their order.
        // `target` is one below the next row to fill.
        std::size_t target = state.board.size();
        for (std::size_t row = state.board.size(); row-- > 0;) {
            if (!full[row])
                state.board[--target] = state.board[row];
        }
        while (target > 0)
            state.board[--target].fill(EMPTY_CELL);
    }

    // Rows beyond the threshold do not carry over into the next level.
    state.lines_this_level = add_wrapping(state.lines_this_level, rows);
    if (state.lines_this_level > 5 * static_cast<std::int64_t>(state.level)) {
        state.level = add_wrapping(state.level, 1);
        state.lines_this_level = 0;
    }

    // Points use the level as it stands after a rise.
    float points = static_cast<float>(state.level) * BASE_POINTS[static_cast<std::size_t>(rows)];
    if (state.last_clear_was_four && rows == 4)
        points *= 1.5f;
    if (rows > 0)
        points += static_cast<float>(streak_bonus(state.level, state.combo));
    state.score = add_wrapping(state.score, to_points(points));

    if (rows > 0) {
        state.last_clear_was_four = rows == 4;
        state.combo = add_wrapping(state.combo, 1);
        play_effect_unless_muted(ctx, line_clear_clip(), state.muted, static_cast<float>(2 * rows - 1));
    } else {
        // A lock that removes nothing ends the streak but not the four-row run.
        state.combo = 0;
        play_effect_unless_muted(ctx, lock_clip(), state.muted);
    }
}

}
