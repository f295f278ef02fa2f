#include "framework/event_loop.h"

#include "framework/clock.h"
#include "framework/loop_recorder.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kolvex::test {
namespace {

using Calls = std::vector<std::string>;

// A headless context with whatever the window system queued while opening the window
// already handled, so that each test sees only the events it pushes itself.
class EventLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fw::run_iteration(ctx(), events(), recorder).is_ok());
        recorder.take_calls();
    }
    fw::Context& ctx() { return headless.ctx(); }
    fw::EventSource& events() { return headless.built.events; }
    fw::Status iterate() { return fw::run_iteration(ctx(), events(), recorder); }

    Headless headless;
    LoopRecorder recorder;
};

TEST_F(EventLoop, HandlesEventsInArrivalOrderThenUpdatesThenDraws)
{
    fw::testing::push_key_down(ctx(), fw::KeyCode::A);
    fw::testing::push_focus(ctx(), false);
    fw::testing::push_key_up(ctx(), fw::KeyCode::A);
    fw::testing::push_focus(ctx(), true);
    ASSERT_TRUE(iterate().is_ok());
    EXPECT_EQ(recorder.take_calls(), (Calls { "key_down A", "focus lost", "key_up A", "focus gained", "update", "draw" }));

    // With nothing pending an iteration is just update and draw.
    ASSERT_TRUE(iterate().is_ok());
    EXPECT_EQ(recorder.take_calls(), (Calls { "update", "draw" }));
}

TEST_F(EventLoop, AdvancesTheClockBeforeHandlingEvents)
{
    const std::uint64_t before = fw::loop_iterations(ctx());
    // A step of game time passes before the iteration: the fixed-rate check inside update must
    // already see it, and so must a key handler that looks at the clock.
    headless.advance_one_tick();
    fw::testing::push_key_down(ctx(), fw::KeyCode::B);
    bool step_due = false;
    recorder.on_update = [&](fw::Context& c) {
        step_due = fw::check_update_time(c, 60);
        return fw::Status::ok();
    };
    ASSERT_TRUE(iterate().is_ok());
    EXPECT_EQ(recorder.iterations_at_key_down, (std::vector<std::uint64_t> { before + 1 }));
    EXPECT_TRUE(step_due);
    EXPECT_EQ(fw::loop_iterations(ctx()), before + 1);
}

TEST_F(EventLoop, HandlerSeesTheKeyAlreadyRecordedAsHeld)
{
    fw::testing::push_key_down(ctx(), fw::KeyCode::Space);
    ASSERT_TRUE(iterate().is_ok());
    ASSERT_EQ(recorder.pressed_at_key_down, (std::vector<bool> { true }));
    EXPECT_TRUE(fw::is_key_pressed(ctx(), fw::KeyCode::Space));

    fw::testing::push_key_up(ctx(), fw::KeyCode::Space);
    ASSERT_TRUE(iterate().is_ok());
    EXPECT_FALSE(fw::is_key_pressed(ctx(), fw::KeyCode::Space));
}

TEST_F(EventLoop, CloseRequestGivesOneMoreUpdateAndDrawThenSuccess)
{
    int iterations = 0;
    recorder.on_update = [&](fw::Context& c) {
        // The close request arrives during the third iteration and is handled in the fourth.
        if (++iterations == 3)
            fw::testing::push_quit(c);
        return fw::Status::ok();
    };
    const fw::Status status = fw::run(ctx(), events(), recorder);
    EXPECT_TRUE(status.is_ok()) << status.error();
    EXPECT_EQ(status.error(), "");
    EXPECT_FALSE(ctx().running());
    EXPECT_EQ(recorder.take_calls(),
        (Calls { "update", "draw", "update", "draw", "update", "draw", "quit", "update", "draw" }));
}

// Whatever a game does between opening its window and entering the loop (reading its files,
// decoding its music) is not game time: the loop does not start with steps to catch up on.
TEST(EventLoopStart, TimeBeforeTheLoopIsNotGameTime)
{
    Headless headless;
    headless.time.advance(std::chrono::seconds(2));
    LoopRecorder recorder;
    std::vector<bool> due;
    recorder.on_update = [&](fw::Context& c) {
        due.push_back(fw::check_update_time(c, 60));
        if (due.size() == 1)
            headless.advance_one_tick();
        if (due.size() == 3)
            c.request_quit();
        return fw::Status::ok();
    };
    EXPECT_TRUE(fw::run(headless.ctx(), headless.built.events, recorder).is_ok());
    // Without the fresh start the two seconds before the loop would make a step due in
    // every one of these iterations.
    EXPECT_EQ(due, (std::vector<bool> { false, true, false }));
}

TEST_F(EventLoop, EventsQueuedBehindTheCloseRequestAreStillHandled)
{
    fw::testing::push_quit(ctx());
    fw::testing::push_key_down(ctx(), fw::KeyCode::Left);
    const fw::Status status = fw::run(ctx(), events(), recorder);
    EXPECT_TRUE(status.is_ok()) << status.error();
    EXPECT_EQ(recorder.take_calls(), (Calls { "quit", "key_down Left", "update", "draw" }));
}

TEST_F(EventLoop, LoopDoesNotStartOnceTheRunFlagIsCleared)
{
    ctx().request_quit();
    EXPECT_TRUE(fw::run(ctx(), events(), recorder).is_ok());
    EXPECT_EQ(recorder.take_calls(), Calls {});
}

TEST_F(EventLoop, HandlerFailureEndsTheLoopWithThatFailure)
{
    struct Case {
        const char* name;
        bool fail_in_update;
        Calls expected;
    };
    const Case cases[] = {
        { "update fails", true, { "update", "draw", "update" } },
        { "draw fails", false, { "update", "draw", "update", "draw" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRecorder failing;
        int calls = 0;
        const auto fail_on_second = [&](fw::Context&) {
            return ++calls == 2 ? fw::Status::failure("the disk is on fire") : fw::Status::ok();
        };
        if (c.fail_in_update)
            failing.on_update = fail_on_second;
        else
            failing.on_draw = fail_on_second;

        const fw::Status status = fw::run(ctx(), events(), failing);
        EXPECT_FALSE(status.is_ok());
        EXPECT_EQ(status.error(), "the disk is on fire");
        EXPECT_EQ(failing.calls, c.expected);
        // The failure ends the loop, not the run flag: a close request has not happened.
        EXPECT_TRUE(ctx().running());
    }
}

TEST_F(EventLoop, KeysWithoutANameReachNoHandler)
{
    fw::testing::push_unnamed_key_down(ctx());
    fw::testing::push_unnamed_key_up(ctx());
    ASSERT_TRUE(iterate().is_ok());
    EXPECT_EQ(recorder.take_calls(), (Calls { "update", "draw" }));
}

// Records the calls the game leaves to the framework's do-nothing defaults.
class DefaultsRecorder : public LoopRecorder {
public:
    void mouse_motion_event(fw::Context&, float x, float y, float, float) override
    {
        calls.push_back("mouse_motion " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void mouse_button_down_event(fw::Context&, fw::MouseButton, float, float) override { calls.push_back("mouse_down"); }
    void mouse_button_up_event(fw::Context&, fw::MouseButton, float, float) override { calls.push_back("mouse_up"); }
    void mouse_wheel_event(fw::Context&, float, float y) override { calls.push_back("wheel " + std::to_string(int(y))); }
    void text_input_event(fw::Context&, const std::string& text) override { calls.push_back("text " + text); }
    void resize_event(fw::Context&, float, float) override { calls.push_back("resize"); }
};

void push_pointer_text_and_move_events(fw::Context& ctx)
{
    fw::testing::push_mouse_motion(ctx, 12, 34);
    fw::testing::push_mouse_button(ctx, true);
    fw::testing::push_mouse_button(ctx, false);
    fw::testing::push_mouse_wheel(ctx, -2);
    if (!fw::testing::sdl3_underneath())
        fw::testing::push_text_input(ctx, "z");
    fw::testing::push_window_moved(ctx, 50, 60);
}

TEST_F(EventLoop, PointerTextAndWindowMoveEventsReachOnlyTheirOwnHandlers)
{
    DefaultsRecorder handler;
    push_pointer_text_and_move_events(ctx());
    ASSERT_TRUE(fw::run_iteration(ctx(), events(), handler).is_ok());
    // A window move is no resize; none of these is a key or focus event.
    Calls expected { "mouse_motion 12,34", "mouse_down", "mouse_up", "wheel -2", "text z", "update", "draw" };
    if (fw::testing::sdl3_underneath())
        std::erase(expected, "text z");
    EXPECT_EQ(handler.calls, expected);

    // A handler that leaves them to the defaults sees nothing of them, and the keyboard state
    // is untouched.
    push_pointer_text_and_move_events(ctx());
    ASSERT_TRUE(iterate().is_ok());
    EXPECT_EQ(recorder.take_calls(), (Calls { "update", "draw" }));
    EXPECT_FALSE(fw::is_key_repeated(ctx()));
    EXPECT_FALSE(fw::is_key_pressed(ctx(), fw::KeyCode::Z));
}

}
}
