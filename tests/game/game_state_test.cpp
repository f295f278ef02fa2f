/*
 * Pins down the state of a fresh run and the small helpers that the rules rest on: which colour
 * counts as an empty cell, and how position and score sums behave at the ends of their types.
 * Nothing here needs a context or a frame loop; the tests read a default-built state or call the
 * helpers directly.
 */
#include "game/game_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

namespace kolvex::test {
namespace {

TEST(GameState, StartsWithTheValuesOfANewRun)
{
    const GameState s;
    EXPECT_TRUE(s.piece_bag.empty());
    // Room for seven pieces is there while the bag is still empty, so adding that many needs no
    // reallocation.
    EXPECT_GE(s.piece_bag.capacity(), 7u);
    EXPECT_FALSE(s.music.playing());
    EXPECT_EQ(s.frame_count, 0u);
    EXPECT_TRUE(s.held_keys.empty());
    EXPECT_FALSE(s.current.has_value());
    EXPECT_FALSE(s.next_piece.has_value());
    EXPECT_FALSE(s.held_piece.has_value());
    EXPECT_EQ(s.level, 1);
    EXPECT_EQ(s.score, 0);
    EXPECT_EQ(s.lines_this_level, 0);
    EXPECT_EQ(s.combo, 0);
    EXPECT_FALSE(s.hold_used);
    EXPECT_TRUE(s.needs_redraw);
    EXPECT_FALSE(s.game_over);
    EXPECT_FALSE(s.paused);
    EXPECT_TRUE(s.focused);
    EXPECT_FALSE(s.last_clear_was_four);
    EXPECT_EQ(s.fps, 0);
    EXPECT_FALSE(s.muted);
}

static_assert(std::tuple_size_v<Board> == 20 && std::tuple_size_v<Board::value_type> == 10, "the well is 20 rows of 10");

TEST(GameState, BoardStartsAllExactBlack)
{
    const GameState s;
    for (const auto& row : s.board) {
        for (const Color& cell : row) {
            EXPECT_EQ(cell, (Color { 0.0f, 0.0f, 0.0f, 1.0f }));
            // Negative zero compares equal to zero, so the comparison above would let it through;
            // only the sign bit tells them apart.
            EXPECT_FALSE(std::signbit(cell.r) || std::signbit(cell.g) || std::signbit(cell.b));
        }
    }
}

TEST(GameState, OnlyExactOpaqueBlackIsAnEmptyCell)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Color cell;
        bool empty;
    };
    // Alpha counts as much as the colour channels, and a NaN equals nothing, itself included, so
    // one in either place makes the cell occupied.
    const Case cases[] = {
        { "opaque black", { 0, 0, 0, 1 }, true },
        { "black at half alpha", { 0, 0, 0, 0.5f }, false },
        { "transparent black", { 0, 0, 0, 0 }, false },
        { "a trace of red", { 1.0f / 255.0f, 0, 0, 1 }, false },
        { "a piece colour", Color::from_rgb(255, 128, 0), false },
        { "red not a number", { nan, 0, 0, 1 }, false },
        { "alpha not a number", { 0, 0, 0, nan }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_empty(c.cell), c.empty);
    }
}

TEST(GameState, PositionAndScoreSumsWrapInsteadOfOverflowing)
{
    struct PositionCase {
        std::int8_t a;
        int b;
        std::int8_t sum;
    };
    // The sum keeps only its low 8 bits, read as signed: 127 + 1 is 128, which becomes -128, and
    // adding 256 changes nothing, so 10 stays 10.
    const PositionCase positions[] = { { 3, 2, 5 }, { -1, 1, 0 }, { 0, -1, -1 }, { 127, 1, -128 }, { -128, -1, 127 }, { 10, 256, 10 } };
    for (const PositionCase& c : positions) {
        SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
        EXPECT_EQ(add_i8(c.a, c.b), c.sum);
    }
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t min = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(add_wrapping(1200, 40), 1240);
    EXPECT_EQ(add_wrapping(max, 1), min);
    // The first point of the 800 steps from the maximum to the minimum and the other 799 count up
    // from there.
    EXPECT_EQ(add_wrapping(max, 800), min + 799);
}

}
}
