/*
 * Sets up a board with chosen full rows, calls `check_line_clears` once per lock and examines what
 * it leaves behind: the remaining rows, score, level, streak and sounds. The fixture's state is
 * shared by all cases of a test, so the table loops replace it with a new `GameState` first. The
 * one test that chains two locks keeps it on purpose, since the second score depends on what the
 * first left.
 */
#include "game/line_clears_and_scoring.h"

#include "framework/error.h"
#include "game_driver.h"
#include "support/board_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace kolvex::test {

namespace {

const std::string kFull = "##########";

// n full rows at the bottom under a row that is not full.
Picture full_rows(int n)
{
    // The gaps in columns 1 and 4 keep this row from clearing, so exactly n rows are full, and n =
    // 0 stands for a lock that clears nothing.
    Picture rows { "#.##.#####" };
    for (int i = 0; i < n; ++i)
        rows.push_back(kFull);
    return rows;
}

struct LineClearTest : ::testing::Test {
    Headless headless;
    GameState state;
    fw::Context& ctx() { return headless.ctx(); }

    // Sound checks compare the whole history, so each test begins with an empty one.
    void SetUp() override { fw::clear_voice_history(ctx()); }
};

// `rows` is the number of full rows in `before`, checked through the line count of a fresh state.
struct RemovalCase {
    const char* name;
    Picture before;
    Picture after;
    int rows;
};

// A row that stays moves down by the number of full rows below it. With rows 17 and 19 full, row
// 18 drops by one to 19, while row 16 drops by two to 18. Rows below a cleared one do not move, as
// the case at the very top shows. Short pictures lie at the bottom of the well unless
// `top_of_well` places them.
const RemovalCase kRemovals[] = {
    { "rows 18 and 19",
        {
            "T.........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........",
            "..........", "J.........", "..L.......", "##########", "IIIIIIIIII",
        },
        {
            "..........", "..........", "T.........", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "J.........", "..L.......",
        },
        2 },
    { "rows 17 and 19",
        {
            "T.........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........",
            "..........", "S.........", "ZZZZZZZZZZ", "....Z.....", "##########",
        },
        {
            "..........", "..........", "T.........", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "S.........", "....Z.....",
        },
        2 },
    { "four rows under a partial row",
        { "O.O.O.O.O.", kFull, "JJJJJJJJJJ", kFull, "LLLLLLLLLL" },
        { "O.O.O.O.O." },
        4 },
    { "three rows apart",
        { "##########", "I.........", "##########", ".........I", "##########" },
        { "I.........", ".........I" },
        3 },
    { "a full row at the very top",
        top_of_well({ kFull, "...T......" }),
        top_of_well({ "..........", "...T......" }),
        1 },
    { "one empty cell keeps a row",
        { "#########.", "####.#####" },
        { "#########.", "####.#####" },
        0 },
};

}

TEST_F(LineClearTest, RemovesFullRowsAndKeepsTheOthersInOrder)
{
    for (const RemovalCase& c : kRemovals) {
        SCOPED_TRACE(c.name);
        // The line count is compared with this case's rows alone, so it has to start from 0. Four
        // rows do not raise level 1, which would set the count back to 0.
        state = GameState {};
        state.muted = true;
        state.board = board_from_picture(c.before);
        check_line_clears(state, ctx());
        // The expected picture goes through a board as well, so that a short one is compared at
        // the full height of the well.
        EXPECT_EQ(board_picture(state.board), board_picture(board_from_picture(c.after)));
        EXPECT_EQ(state.lines_this_level, c.rows);
    }
}

TEST_F(LineClearTest, OnlyExactBlackCellsKeepARowFromBeingFull)
{
    const std::pair<const char*, Color> odd_cells[] = {
        { "black at half alpha", { 0.0f, 0.0f, 0.0f, 0.5f } },
        { "red not a number", { std::nanf(""), 0.0f, 0.0f, 1.0f } },
        { "alpha not a number", { 0.0f, 0.0f, 0.0f, std::nanf("") } },
    };
    for (const auto& [name, odd] : odd_cells) {
        SCOPED_TRACE(name);
        state = GameState {};
        state.muted = true;
        state.board = board_from_picture({ "##########", "###.######" });
        // Fills the only gap of the bottom row. Both rows are now full and the well ends up empty;
        // if the odd cell counted as empty, row 19 would remain.
        state.board[19][3] = odd;
        check_line_clears(state, ctx());
        EXPECT_EQ(board_picture(state.board), board_picture(empty_board()));
    }
}

// One lock: the state before it, the number of full rows it finds, and the state it must leave.
struct ScoringCase {
    const char* name;
    // Before the lock.
    std::int32_t level, lines_this_level, combo;
    // Whether the latest lock that cleared anything cleared four rows; a plain lock in between
    // leaves it alone.
    bool last_clear_was_four;
    std::int32_t score;
    int rows;
    // After it.
    std::int32_t expected_score, expected_level, expected_lines, expected_combo;
    bool expected_last_four;
};

// One to four rows are worth 100, 300, 500 and 800 points times the level, and four rows after
// four rows earn half as much again. The streak bonus uses the combo from before the lock, so a
// first clear gets none: at level 3 with combo 2, one row gives 3 × 100 + 3 × 2 × 50 = 600. A
// level rises when its count exceeds the threshold, 5 at level 1 and 10 at level 2, and the count
// then restarts at 0.
const ScoringCase kScoring[] = {
    // Points use the level as it stands after a rise.
    { "four rows at a level-up", 1, 4, 0, false, 0, 4, 1600, 2, 0, 1, true },
    { "four rows at level 2", 2, 0, 0, false, 0, 4, 1600, 2, 4, 1, true },
    // 2 × 800 × 1.5 + 2 × 1 × 50; 8 rows do not exceed 10.
    { "four rows after four rows", 2, 4, 1, true, 1600, 4, 4100, 2, 8, 2, true },
    { "four rows after four rows and a plain lock", 2, 4, 0, true, 0, 4, 2400, 2, 8, 1, true },
    { "one row", 1, 0, 0, false, 0, 1, 100, 1, 1, 1, false },
    { "two rows", 1, 0, 0, false, 0, 2, 300, 1, 2, 1, false },
    { "three rows", 3, 0, 0, false, 0, 3, 1500, 3, 3, 1, false },
    { "one row ends a four-row run", 1, 0, 0, true, 0, 1, 100, 1, 1, 1, false },
    // level × combo × 50 on top of the rows' points.
    { "third clear of a streak", 3, 0, 2, false, 0, 1, 600, 3, 1, 3, false },
    { "five rows at level 1 keep it", 1, 4, 0, false, 0, 1, 100, 1, 5, 1, false },
    { "the sixth raises it", 1, 5, 0, false, 0, 1, 200, 2, 0, 1, false },
    // Rows beyond the threshold are not carried into the new level.
    { "no carry-over past the threshold", 1, 5, 0, false, 0, 4, 1600, 2, 0, 1, true },
    { "a plain lock ends the streak and keeps the four-row flag", 4, 3, 5, true, 700, 0, 700, 4, 3, 0, true },
    { "score wraps past the top", 1, 0, 0, false, std::numeric_limits<std::int32_t>::max() - 49, 1,
        std::numeric_limits<std::int32_t>::min() + 50, 1, 1, 1, false },
    // Far beyond any real game: the float points saturate instead of overflowing.
    { "points saturate", 2'000'000'000, 0, 0, false, 0, 4, std::numeric_limits<std::int32_t>::max(), 2'000'000'000, 4,
        1, true },
    // 65536 × 65536 × 50 wraps to 0 in 32 bits, so only the row points remain.
    { "the streak product wraps at 32 bits", 65536, 0, 65536, false, 0, 1, 6'553'600, 65536, 1, 65537, false },
    // 46341 × 1000 × 50 wraps to -1 977 917 296; 4 634 100 plus that, in floats, truncated.
    { "a wrapped streak product goes negative", 46341, 0, 1000, false, 0, 1, -1'973'283'200, 46341, 1, 1001,
        false },
};

TEST_F(LineClearTest, ScoresTheLockAndKeepsTheStreak)
{
    // Muting may silence the lock but must not change its score, level or streak.
    for (const bool muted : { false, true }) {
        for (const ScoringCase& c : kScoring) {
            SCOPED_TRACE(std::string(c.name) + (muted ? ", muted" : ""));
            state = GameState {};
            state.muted = muted;
            state.level = c.level;
            state.lines_this_level = c.lines_this_level;
            state.combo = c.combo;
            state.last_clear_was_four = c.last_clear_was_four;
            state.score = c.score;
            // Zero rows leave only the partial row, which is how the plain-lock case is made.
            state.board = board_from_picture(full_rows(c.rows));

            check_line_clears(state, ctx());

            EXPECT_EQ(state.score, c.expected_score);
            EXPECT_EQ(state.level, c.expected_level);
            EXPECT_EQ(state.lines_this_level, c.expected_lines);
            EXPECT_EQ(state.combo, c.expected_combo);
            EXPECT_EQ(state.last_clear_was_four, c.expected_last_four);
        }
    }
}

TEST_F(LineClearTest, TwoFourRowClearsInARowAtLevelTwo)
{
    state.muted = true;
    state.level = 2;
    state.board = board_from_picture(full_rows(4));
    check_line_clears(state, ctx());
    EXPECT_EQ(state.score, 1600);

    // Only the board is refilled. Combo 1, four counted rows and the four-row flag carry over from
    // the first lock and are what the second one is scored with.
    state.board = board_from_picture(full_rows(4));
    check_line_clears(state, ctx());
    // 2 × 800 × 1.5 = 2400 for the rows, plus 2 × 1 × 50 = 100 for the streak.
    EXPECT_EQ(state.score, 1600 + 2500);
    EXPECT_EQ(state.level, 2);
    EXPECT_EQ(state.lines_this_level, 8);
    EXPECT_EQ(state.combo, 2);
}

TEST_F(LineClearTest, PlaysTheLineClearSoundLouderForMoreRowsOrTheLockSound)
{
    // The second number follows 2 × rows - 1 for one to four rows. Each list is the complete
    // history expected, so a clear must not play the lock sound too.
    const std::pair<int, Heard> cases[] = {
        { 0, { { "lock", 1.0f } } },
        { 1, { { "line clear", 1.0f } } },
        { 2, { { "line clear", 3.0f } } },
        { 3, { { "line clear", 5.0f } } },
        { 4, { { "line clear", 7.0f } } },
    };
    for (const auto& [rows, heard] : cases) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        fw::clear_voice_history(ctx());
        // A new state is not muted, which this test relies on.
        state = GameState {};
        state.board = board_from_picture(full_rows(rows));
        check_line_clears(state, ctx());
        EXPECT_EQ(sounds_heard(ctx()), heard);
    }
}

// Five rows are one more than the scoring knows, and the call must throw instead of inventing
// points for them.
TEST_F(LineClearTest, MoreThanFourFullRowsStop)
{
    state.board = board_from_picture(full_rows(5));
    try {
        check_line_clears(state, ctx());
        FAIL() << "no stop";
    } catch (const fw::Stop& stop) {
        EXPECT_STREQ(stop.what(), "You somehow cleared a number of lines that is below 0 or above 4");
    }
    // The state is not muted, so silence here shows that the stop comes before any sound is
    // started.
    EXPECT_TRUE(sounds_heard(ctx()).empty());
}

}
