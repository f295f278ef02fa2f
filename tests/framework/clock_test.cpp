#include "framework/clock.h"

#include "framework/loop_recorder.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace kolvex::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Steps the real frame loop; update asks the fixed-rate check as often as told.
class FixedRate : public ::testing::Test {
protected:
    fw::Context& ctx() { return headless.ctx(); }

    // One loop iteration after `elapsed` has passed; returns the answers of `checks` calls of
    // the 60-per-second check made inside update.
    std::vector<bool> iterate(nanoseconds elapsed, int checks = 1)
    {
        headless.time.advance(elapsed);
        std::vector<bool> answers;
        recorder.on_update = [&](fw::Context& c) {
            for (int i = 0; i < checks; ++i)
                answers.push_back(fw::check_update_time(c, 60));
            return fw::Status::ok();
        };
        EXPECT_TRUE(fw::run_iteration(ctx(), headless.built.events, recorder).is_ok());
        return answers;
    }
    bool iterate_once(nanoseconds elapsed) { return iterate(elapsed).front(); }

    Headless headless;
    LoopRecorder recorder;
};

// 1/60 s is 16 666 666.7 ns.
constexpr nanoseconds STEP_FLOOR { 16'666'666 };
constexpr nanoseconds SECOND { 1'000'000'000 };

TEST_F(FixedRate, StepIsDueOnlyOnceAWholeSixtiethHasPassed)
{
    EXPECT_FALSE(iterate_once(nanoseconds(0)));
    EXPECT_FALSE(iterate_once(STEP_FLOOR));
    EXPECT_TRUE(iterate_once(nanoseconds(1)));
    EXPECT_FALSE(iterate_once(nanoseconds(0)));
}

TEST_F(FixedRate, TakesAtMostOneStepPerCallAndCarriesTheRest)
{
    // Three and a half steps (a hair over) at once: each call uses up one step, never more.
    EXPECT_EQ(iterate(nanoseconds(58'333'334), 4), (std::vector<bool> { true, true, true, false }));
    // The half step left over becomes a whole one with another half, and not a nanosecond
    // earlier.
    EXPECT_FALSE(iterate_once(nanoseconds(8'333'332)));
    EXPECT_TRUE(iterate_once(nanoseconds(1)));
}

TEST_F(FixedRate, StepsThatPileUpAreTakenOnePerIteration)
{
    // A stall of five steps while the game did not ask: the steps are kept, and the game gets
    // them one per iteration afterwards, however fast the iterations come.
    headless.time.advance(SECOND * 5 / 60 + nanoseconds(10));
    std::vector<bool> answers;
    for (int i = 0; i < 6; ++i)
        answers.push_back(iterate_once(nanoseconds(0)));
    EXPECT_EQ(answers, (std::vector<bool> { true, true, true, true, true, false }));
}

TEST_F(FixedRate, DueStepIsUsedUpWhetherOrNotTheGameActsOnIt)
{
    headless.advance_one_tick();
    EXPECT_EQ(iterate(nanoseconds(0), 1), (std::vector<bool> { true }));
    // The game ignored that answer (say it was paused): the step is gone all the same.
    EXPECT_FALSE(iterate_once(nanoseconds(0)));
}

TEST_F(FixedRate, OneSecondIsExactlySixtyStepsAfterAnyNumberOfIterations)
{
    // Small iterations that do not divide the step evenly must not drift: 7 ms at a time for
    // 60 seconds gives exactly 3600 steps.
    int steps = 0;
    for (int i = 0; i < 60 * 1000 / 7; ++i)
        steps += iterate_once(milliseconds(7)) ? 1 : 0;
    steps += iterate_once(milliseconds(60 * 1000 % 7)) ? 1 : 0;
    // The iterations came quicker than the steps, so at most one step is still owed.
    while (iterate_once(nanoseconds(0)))
        ++steps;
    EXPECT_EQ(steps, 3600);
}

// A loop of its own whose update asks the 60-per-second check once and counts the steps it
// was given. Its tests build no other context: a program has one audio output at a time.
struct StepCounter {
    StepCounter()
    {
        recorder.on_update = [this](fw::Context& ctx) {
            steps += fw::check_update_time(ctx, 60) ? 1 : 0;
            return fw::Status::ok();
        };
    }
    void iterate_after(nanoseconds elapsed)
    {
        loop.time.advance(elapsed);
        ASSERT_TRUE(fw::run_iteration(loop.ctx(), loop.built.events, recorder).is_ok());
    }

    Headless loop;
    LoopRecorder recorder;
    int steps = 0;
};

TEST(FixedRateOwnLoop, SteadyLoopsOfAnyPaceGetExactlySixtyStepsASecond)
{
    // Iterations quicker than a step, even or uneven, some with a long one now and then (a
    // slow frame): over a minute exactly 3600 steps, none lost to the bound on owed time.
    const struct {
        const char* name;
        std::vector<nanoseconds> pattern; // repeated over and over
    } cases[] = {
        { "1 ms", { milliseconds(1) } },
        { "13 ms", { milliseconds(13) } },
        { "a hair under a step", { STEP_FLOOR } },
        { "exactly a step, rounded up", { STEP_FLOOR + nanoseconds(1) } },
        { "uneven", { milliseconds(3), milliseconds(11), nanoseconds(4'321'987), milliseconds(16) } },
        { "a slow frame of four steps among quick ones",
            { milliseconds(2), milliseconds(2), milliseconds(2), milliseconds(2), milliseconds(2), milliseconds(2),
                milliseconds(2), milliseconds(2), milliseconds(2), milliseconds(66) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepCounter fresh;
        nanoseconds elapsed { 0 };
        for (std::size_t i = 0; elapsed < SECOND * 60; ++i) {
            const nanoseconds next = std::min(c.pattern[i % c.pattern.size()], SECOND * 60 - elapsed);
            fresh.iterate_after(next);
            elapsed += next;
        }
        // The iterations kept up, so no more than the last slow frame's steps are still owed.
        for (int i = 0; i < 5; ++i)
            fresh.iterate_after(nanoseconds(0));
        EXPECT_EQ(fresh.steps, 3600);
    }
}

TEST(FixedRateOwnLoop, AStallIsNotPlayedBackAfterwards)
{
    // The process stopped for ten seconds (or an hour, or a suspended machine): afterwards the
    // game gets a few steps, not the 600 (or 216 000) the stall would make up.
    for (const nanoseconds stall : { SECOND / 4, SECOND * 10, SECOND * 3600, SECOND * 86400 * 30 }) {
        SCOPED_TRACE(stall.count());
        StepCounter fresh;
        // Half a step is owed when the stall begins.
        fresh.iterate_after(SECOND / 120);
        fresh.iterate_after(stall);
        for (int i = 0; i < 100; ++i)
            fresh.iterate_after(nanoseconds(0));
        EXPECT_EQ(fresh.steps, fw::MAX_OWED_STEPS);

        // From there on the game goes at its pace as before: a second of quick iterations is
        // sixty steps.
        fresh.steps = 0;
        for (int i = 0; i < 1000; ++i)
            fresh.iterate_after(milliseconds(1));
        EXPECT_EQ(fresh.steps, 60);
    }
}

TEST_F(FixedRate, FrameRateAveragesTheRecentIterations)
{
    // Opening the window counts no iteration, so there is no figure yet.
    EXPECT_EQ(fw::fps(ctx()), 0.0);

    for (int i = 0; i < 10; ++i)
        iterate(milliseconds(10), 0);
    EXPECT_NEAR(fw::fps(ctx()), 100.0, 1e-9);

    // Mixed durations give the inverse of their mean, not the mean of the rates.
    for (int i = 0; i < 10; ++i)
        iterate(milliseconds(30), 0);
    EXPECT_NEAR(fw::fps(ctx()), 50.0, 1e-9);

    // Long enough at one speed and the old iterations drop out of the figure.
    for (int i = 0; i < 1000; ++i)
        iterate(milliseconds(4), 0);
    EXPECT_NEAR(fw::fps(ctx()), 250.0, 1e-9);
}

TEST_F(FixedRate, FrameRateCountsIterationsWhateverUpdateAsks)
{
    for (int i = 0; i < 20; ++i)
        iterate(milliseconds(5), i % 3);
    EXPECT_NEAR(fw::fps(ctx()), 200.0, 1e-9);
    EXPECT_EQ(fw::loop_iterations(ctx()), 20u);
}

}
}
