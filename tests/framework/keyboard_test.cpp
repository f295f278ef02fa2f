/*
 * Checks when a key press counts as a repeat and which keys count as held, by queuing key events
 * and running the frame loop over them. The table-driven test sends each row's events through
 * push, runs one iteration with a LoopRecorder as handler, and compares what the recorder noted at
 * each press. The other tests queue events between iterations, so they rely on key state that
 * lasts from one iteration to the next.
 */
#include "framework/keyboard.h"

#include "framework/loop_recorder.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <vector>

namespace kolvex::test {
namespace {

using fw::KeyCode;

// One key event to push into the window system's queue.
struct KeyEvent {
    enum Kind { Down, Up, UnnamedDown, UnnamedUp } kind;
    // Ignored by push for the unnamed kinds, so the table can write those events with a kind
    // alone.
    KeyCode key = KeyCode::A;
};

void push(fw::Context& ctx, const KeyEvent& event)
{
    switch (event.kind) {
    case KeyEvent::Down:
        fw::testing::push_key_down(ctx, event.key);
        break;
    case KeyEvent::Up:
        fw::testing::push_key_up(ctx, event.key);
        break;
    case KeyEvent::UnnamedDown:
        fw::testing::push_unnamed_key_down(ctx);
        break;
    case KeyEvent::UnnamedUp:
        fw::testing::push_unnamed_key_up(ctx);
        break;
    }
}

// Releases and unnamed keys get no entry in repeats: press A, release B, press A is three events
// but two answers. A missing or extra press therefore fails the comparison too.
struct RepeatCase {
    const char* name;
    std::vector<KeyEvent> events;
    // The repeat answer for each named key press, in order.
    std::vector<bool> repeats;
};

const KeyEvent DOWN_A { KeyEvent::Down, KeyCode::A };
const KeyEvent UP_A { KeyEvent::Up, KeyCode::A };
const KeyEvent DOWN_B { KeyEvent::Down, KeyCode::B };
const KeyEvent UP_B { KeyEvent::Up, KeyCode::B };

const RepeatCase REPEAT_CASES[] = {
    { "a first press is no repeat", { DOWN_A }, { false } },
    { "press A, press A: repeat", { DOWN_A, DOWN_A }, { false, true } },
    { "the window system's auto-repeat: every press after the first", { DOWN_A, DOWN_A, DOWN_A, DOWN_A }, { false, true, true, true } },
    { "press A, press B, press A: not", { DOWN_A, DOWN_B, DOWN_A }, { false, false, false } },
    { "press A, release B, press A: not", { DOWN_A, UP_B, DOWN_A }, { false, false } },
    { "press A, release A, press A: not", { DOWN_A, UP_A, DOWN_A }, { false, false } },
    { "press A, press B, press B: the second B repeats", { DOWN_A, DOWN_B, DOWN_B }, { false, false, true } },
    // Keys without a name are not events of ours at all, so they do not break a repeat.
    { "press A, unnamed key, press A: repeat", { DOWN_A, { KeyEvent::UnnamedDown }, { KeyEvent::UnnamedUp }, DOWN_A }, { false, true } },
};

TEST(KeyRepeat, PressRepeatsOnlyWhenTheEventJustBeforeWasAPressOfTheSameKey)
{
    for (const RepeatCase& c : REPEAT_CASES) {
        SCOPED_TRACE(c.name);
        // Every row starts with a press of A that must not repeat, so a context shared between
        // rows would let one row's last press spoil the next.
        Headless headless;
        LoopRecorder recorder;
        for (const KeyEvent& event : c.events)
            push(headless.ctx(), event);
        ASSERT_TRUE(fw::run_iteration(headless.ctx(), headless.built.events, recorder).is_ok());
        // The flag handed to the handler and the query agree on every press.
        EXPECT_EQ(recorder.repeat_flags, c.repeats);
        // The recorder asks is_key_repeated inside key_down_event, so these are the answers during
        // each press, not after the iteration.
        EXPECT_EQ(recorder.repeat_queries, c.repeats);
    }
}

TEST(KeyRepeat, RepeatSpansLoopIterations)
{
    Headless headless;
    LoopRecorder recorder;
    fw::testing::push_key_down(headless.ctx(), KeyCode::Left);
    ASSERT_TRUE(fw::run_iteration(headless.ctx(), headless.built.events, recorder).is_ok());
    // An iteration with no new key event in between must not make the loop forget the last press.
    ASSERT_TRUE(fw::run_iteration(headless.ctx(), headless.built.events, recorder).is_ok());
    fw::testing::push_key_down(headless.ctx(), KeyCode::Left);
    ASSERT_TRUE(fw::run_iteration(headless.ctx(), headless.built.events, recorder).is_ok());
    EXPECT_EQ(recorder.repeat_flags, (std::vector<bool> { false, true }));
}

TEST(KeyState, HeldKeysFollowPressesAndReleases)
{
    Headless headless;
    LoopRecorder recorder;
    fw::Context& ctx = headless.ctx();
    // A failed ASSERT_TRUE returns from the lambda only, so the test is marked failed but its
    // later checks still run.
    const auto iterate = [&] { ASSERT_TRUE(fw::run_iteration(ctx, headless.built.events, recorder).is_ok()); };

    EXPECT_FALSE(fw::is_key_pressed(ctx, KeyCode::A));
    fw::testing::push_key_down(ctx, KeyCode::A);
    fw::testing::push_key_down(ctx, KeyCode::B);
    iterate();
    EXPECT_TRUE(fw::is_key_pressed(ctx, KeyCode::A));
    EXPECT_TRUE(fw::is_key_pressed(ctx, KeyCode::B));

    fw::testing::push_key_up(ctx, KeyCode::A);
    iterate();
    EXPECT_FALSE(fw::is_key_pressed(ctx, KeyCode::A));
    EXPECT_TRUE(fw::is_key_pressed(ctx, KeyCode::B));
    // A release of a key that is not down changes nothing.
    fw::testing::push_key_up(ctx, KeyCode::Space);
    iterate();
    EXPECT_TRUE(fw::is_key_pressed(ctx, KeyCode::B));
    EXPECT_FALSE(fw::is_key_pressed(ctx, KeyCode::Space));
}

}
}
