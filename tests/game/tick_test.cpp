#include "game/tick.h"

#include "framework/testing.h"
#include "game/piece_supply.h"
#include "game_driver.h"
#include "support/board_pictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace kolvex::test {

namespace {

// A driver whose game has dealt its first pieces and holds a T at the spawn position.
struct GravityTest : ::testing::Test {
    GameDriver driver;
    GameState& state = driver.state;

    void SetUp() override
    {
        seed_piece_generator(21);
        new_current_tetromino(state);
        state.current = piece_of('T', 0, 3, -1);
    }

    // The frame counts of the ticks, out of `count`, on which the falling piece moved down.
    std::vector<std::uint64_t> drop_ticks(int count)
    {
        std::vector<std::uint64_t> ticks;
        for (int i = 0; i < count; ++i) {
            const std::int8_t y = state.current->y;
            driver.tick();
            if (state.current->y != y)
                ticks.push_back(state.frame_count);
        }
        return ticks;
    }
};

std::vector<std::uint64_t> multiples(std::uint64_t step, std::uint64_t first, std::uint64_t last)
{
    std::vector<std::uint64_t> values;
    for (std::uint64_t value = first; value <= last; value += step)
        values.push_back(value);
    return values;
}

}

TEST_F(GravityTest, FallsARowOnEveryThirtiethTickAtLevelOne)
{
    EXPECT_EQ(drop_ticks(95), multiples(30, 30, 90));
    EXPECT_EQ(state.current->y, 2);
    EXPECT_EQ(state.score, 0);
}

TEST_F(GravityTest, HeldDownFallsEveryThirdTickForAPointARow)
{
    fw::testing::push_key_down(driver.ctx(), fw::KeyCode::Down);
    // The T falls from y = -1 to y = 17, where it rests on the floor: 18 rows.
    EXPECT_EQ(drop_ticks(56), multiples(3, 3, 54));
    EXPECT_EQ(state.score, 18);
    EXPECT_EQ(board_picture(state.board), board_picture(empty_board()));

    // Tick 57 finds the floor: the piece locks and the failed drop earns nothing.
    driver.tick();
    EXPECT_EQ(state.score, 18);
    EXPECT_EQ(board_picture(state.board), board_picture(board_from_picture({ "....T.....", "...TTT...." })));
    EXPECT_EQ(state.current->y, -1);
    EXPECT_EQ(sounds_heard(driver.ctx()), (Heard { { "lock", 1.0f } }));

    // Released, the next step comes at the next multiple of 30, without a point.
    fw::testing::push_key_up(driver.ctx(), fw::KeyCode::Down);
    EXPECT_EQ(drop_ticks(3), std::vector<std::uint64_t> { 60 });
    EXPECT_EQ(state.score, 18);
}

TEST_F(GravityTest, AGravityStepThatCannotMoveLocksAndClearsRows)
{
    state.board = board_from_picture({ "###....###" });
    state.current = piece_of('I', 0, 3, 18);
    driver.ticks(30);
    EXPECT_EQ(board_picture(state.board), board_picture(empty_board()));
    EXPECT_EQ(state.score, 100);
    EXPECT_EQ(state.combo, 1);
    EXPECT_EQ(state.current->y, -1);
    EXPECT_EQ(sounds_heard(driver.ctx()), (Heard { { "line clear", 1.0f } }));
}

struct StandStillCase {
    const char* name;
    bool GameState::*flag;
    bool standing_still_value;
};

void PrintTo(const StandStillCase& c, std::ostream* os) { *os << c.name; }

class StandStill : public GravityTest, public ::testing::WithParamInterface<StandStillCase> { };

TEST_P(StandStill, TicksDoNotCountAndGravityWaits)
{
    const StandStillCase& c = GetParam();
    driver.ticks(10);
    ASSERT_EQ(state.frame_count, 10u);

    state.*c.flag = c.standing_still_value;
    driver.ticks(50);
    EXPECT_EQ(state.frame_count, 10u);
    EXPECT_EQ(state.current->y, -1);

    state.*c.flag = !c.standing_still_value;
    // The step that came due while standing still was used up then, not now.
    driver.iterate();
    EXPECT_EQ(state.frame_count, 10u);
    // Gravity goes by the tick count, so the first step still comes at tick 30.
    driver.ticks(19);
    EXPECT_EQ(state.current->y, -1);
    driver.tick();
    EXPECT_EQ(state.frame_count, 30u);
    EXPECT_EQ(state.current->y, 0);
}

INSTANTIATE_TEST_SUITE_P(Gravity, StandStill,
    ::testing::Values(StandStillCase { "Paused", &GameState::paused, true },
        StandStillCase { "Unfocused", &GameState::focused, false },
        StandStillCase { "GameOver", &GameState::game_over, true }),
    [](const ::testing::TestParamInfo<StandStillCase>& info) { return std::string(info.param.name); });

TEST_F(GravityTest, TakesOneTickPerCallHoweverManyAreDue)
{
    driver.headless.time.advance(std::chrono::nanoseconds(3 * 16'666'667));
    driver.iterate();
    EXPECT_EQ(state.frame_count, 1u);
    // The others stay due and come one per call.
    driver.iterate();
    driver.iterate();
    EXPECT_EQ(state.frame_count, 3u);
    driver.iterate();
    EXPECT_EQ(state.frame_count, 3u);
}

namespace {

struct StepRecord {
    std::uint64_t frame_count;
    std::int8_t y;
    bool game_over;
};

std::vector<StepRecord> g_steps;

void record_step(GameState& state, fw::Context&)
{
    g_steps.push_back({ state.frame_count, state.current->y, state.game_over });
}

}

TEST(Gravity, HeldKeyStepRunsInEveryTickAfterGravity)
{
    g_steps.clear();
    GameDriver driver(record_step);
    GameState& state = driver.state;
    seed_piece_generator(4);
    new_current_tetromino(state);
    // A T at y = 0 held up by a cell under its stem: the step at tick 30 locks it too high.
    state.current = piece_of('T', 0, 3, 0);
    state.board = board_from_picture(top_of_well({ "..........", "..........", "..........", "....#....." }));

    driver.ticks(29);
    driver.iterate();
    ASSERT_EQ(g_steps.size(), 29u);
    EXPECT_EQ(g_steps.back().frame_count, 29u);
    EXPECT_FALSE(g_steps.back().game_over);

    // The step runs after the lock of this tick, with the new piece and the game just over.
    driver.tick();
    ASSERT_EQ(g_steps.size(), 30u);
    EXPECT_EQ(g_steps.back().frame_count, 30u);
    EXPECT_EQ(g_steps.back().y, -1);
    EXPECT_TRUE(g_steps.back().game_over);

    // From the next call on, the game is over and no tick runs the step.
    driver.ticks(5);
    EXPECT_EQ(g_steps.size(), 30u);
}

TEST_F(GravityTest, FrameRateIsSampledOnlyEverySixtiethTick)
{
    // Level 5 falls every 22 ticks, so a tick of 60 or 120 redraws for the sample alone.
    state.level = 5;
    for (std::uint64_t sample_tick : { 60u, 120u }) {
        SCOPED_TRACE("tick " + std::to_string(sample_tick));
        state.fps = 7;
        while (state.frame_count < sample_tick - 1) {
            driver.tick();
            ASSERT_EQ(state.fps, 7);
        }
        state.needs_redraw = false;
        driver.tick();
        // One loop iteration per 16 666 667 ns: 59.999998 frames per second, rounded down.
        EXPECT_EQ(state.fps, 59);
        EXPECT_TRUE(state.needs_redraw);
    }
}

TEST_F(GravityTest, FrameRateAbove255ShowsAs255)
{
    // A very fast machine: each tick's time passes in one iteration, and hundreds follow with
    // no time passing at all, so the frame-rate window holds one tick's time over 200
    // iterations, some 12 000 a second.
    while (state.frame_count < 240) {
        driver.headless.advance_one_tick();
        for (int i = 0; i < 250; ++i)
            driver.iterate();
    }
    ASSERT_EQ(state.frame_count, 240u);
    EXPECT_EQ(state.fps, 255);
}

struct IntervalCase {
    std::int32_t level;
    std::uint64_t plain;
    std::uint64_t with_down;
};

TEST(Gravity, FallIntervalByLevelNeverBelowOneTick)
{
    // 32 - 2 × level ticks, a tenth of that (rounded down) with Down held. Where the formula
    // gives zero or less, the piece falls every tick.
    const IntervalCase cases[] = {
        { 1, 30, 3 }, { 2, 28, 2 }, { 3, 26, 2 }, { 4, 24, 2 }, { 5, 22, 2 }, { 6, 20, 2 },
        { 7, 18, 1 }, { 8, 16, 1 }, { 9, 14, 1 }, { 10, 12, 1 }, { 11, 10, 1 }, { 12, 8, 1 },
        { 13, 6, 1 }, { 14, 4, 1 }, { 15, 2, 1 }, { 16, 1, 1 }, { 17, 1, 1 }, { 1000, 1, 1 },
        { std::numeric_limits<std::int32_t>::max(), 1, 1 },
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        EXPECT_EQ(fall_interval(c.level, false), c.plain);
        EXPECT_EQ(fall_interval(c.level, true), c.with_down);
    }
}

TEST_F(GravityTest, WhereTheFormulaGivesNoIntervalThePieceFallsEveryTick)
{
    struct Case {
        std::int32_t level;
        bool down;
    };
    for (const Case& c : { Case { 16, false }, Case { 12, true } }) {
        SCOPED_TRACE("level " + std::to_string(c.level) + (c.down ? " with Down" : ""));
        state.level = c.level;
        state.score = 0;
        state.current = piece_of('T', 0, 3, -1);
        if (c.down)
            fw::testing::push_key_down(driver.ctx(), fw::KeyCode::Down);
        const std::uint64_t first = state.frame_count + 1;
        EXPECT_EQ(drop_ticks(5), multiples(1, first, first + 4));
        // A soft-drop point for every row that Down made the piece fall.
        EXPECT_EQ(state.score, c.down ? 5 : 0);
    }
}

TEST_F(GravityTest, ATickWithoutAFallingPieceStops)
{
    // Level 16 takes a gravity step in the first tick; level 1 does not, and stops all the same.
    for (std::int32_t level : { 16, 1 }) {
        SCOPED_TRACE("level " + std::to_string(level));
        state.current.reset();
        state.level = level;
        state.frame_count = 0;
        EXPECT_THROW(driver.tick(), std::bad_optional_access);
    }
}

}
