/*
 * Checks that a built context reports the window settings it was given, that a failed build
 * surfaces as an exception with a message, and that SDL's event logging stays out of stderr. The
 * first two tests go through one helper that wires the builder to a hand-driven clock. The last
 * one runs a whole headless loop while stderr is captured.
 */
#include "framework/context.h"

#include "framework/event_loop.h"
#include "framework/loop_recorder.h"
#include "framework/error.h"
#include "framework/testing.h"
#include "support/environment.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace kolvex::test {
namespace {

fw::BuiltContext build(fw::WindowSetup setup, fw::WindowMode mode)
{
    fw::testing::ManualTime time;
    return fw::ContextBuilder("probe", "Tester").window_setup(setup).window_mode(mode).time_source(time.source()).build();
}

TEST(Context, WindowIsOpenedAsAsked)
{
    fw::WindowSetup setup;
    setup.title = "Probe Ü";
    setup.vsync = false;
    fw::WindowMode mode = fw::WindowMode {}.dimensions(321, 123);
    mode.resizable = true;
    mode.borderless = true;
    fw::BuiltContext built = build(setup, mode);
    const fw::WindowInfo info = fw::window_info(built.ctx);
    EXPECT_EQ(info.title, "Probe Ü");
    EXPECT_EQ(info.width, 321);
    EXPECT_EQ(info.height, 123);
    EXPECT_TRUE(info.resizable);
    EXPECT_TRUE(info.borderless);
    EXPECT_FALSE(info.fullscreen);
    EXPECT_EQ(built.ctx.game_id(), "probe");
    EXPECT_EQ(built.ctx.author(), "Tester");
    EXPECT_TRUE(built.ctx.running());
}


TEST(Context, BuildFailureCarriesThePlatformsDescription)
{
    // Set before the build because SDL picks its video driver during initialisation, and an
    // unknown name makes that fail.
    ScopedEnv driver("SDL_VIDEODRIVER", "no-such-video-driver");
    try {
        build(fw::WindowSetup {}, fw::WindowMode {});
        FAIL() << "the build should have failed";
    } catch (const fw::Error& error) {
        EXPECT_NE(std::string(error.what()), "");
    }
}

TEST(Context, SdlLogOutputGoesNowhere)
{
    // SDL logs every event it queues when asked to through its environment; our log sink must
    // swallow that as it does everything else SDL would print.
    ScopedEnv logging("SDL_EVENT_LOGGING", "2");
    CapturedStderr captured;
    {
        // The inner block destroys the context before the captured text is read, so output from
        // shutdown counts too.
        Headless headless;
        LoopRecorder recorder;
        fw::testing::push_key_down(headless.ctx(), fw::KeyCode::A);
        fw::testing::push_mouse_motion(headless.ctx(), 3, 4);
        // Queued last so that run ends by itself; without a close request the loop would keep
        // iterating.
        fw::testing::push_quit(headless.ctx());
        EXPECT_TRUE(fw::run(headless.ctx(), headless.built.events, recorder).is_ok());
    }
    EXPECT_EQ(captured.text(), "");
}

}
}
