#include "app/startup.h"

#include "app/game_handler.h"
#include "framework/audio.h"
#include "framework/error.h"
#include "framework/event_loop.h"
#include "framework/graphics.h"
#include "framework/testing.h"
#include "sound/sounds.h"
#include "support/headless.h"
#include "support/scratch_config_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kolvex::test {
namespace {

TEST(GameWindow, AsksForTheFixedStartParameters)
{
    const fw::testing::ContextRequest request = fw::testing::requested(game_context_builder());
    EXPECT_EQ(request.game_id, "kolvex");
    EXPECT_EQ(request.author, "Quorbelt");

    const fw::WindowSetup& setup = request.setup;
    EXPECT_EQ(setup.title, "Kolvex");
    EXPECT_EQ(setup.samples, 0);
    EXPECT_FALSE(setup.vsync);
    EXPECT_EQ(setup.icon, "");
    EXPECT_FALSE(setup.srgb);

    const fw::WindowMode& mode = request.mode;
    EXPECT_EQ(mode.width, 480.0f);
    EXPECT_EQ(mode.height, 480.0f);
    EXPECT_EQ(mode.fullscreen_type, fw::FullscreenType::Windowed);
    EXPECT_FALSE(mode.maximized);
    EXPECT_FALSE(mode.borderless);
    EXPECT_EQ(mode.min_width, 0.0f);
    EXPECT_EQ(mode.min_height, 0.0f);
    EXPECT_EQ(mode.max_width, 0.0f);
    EXPECT_EQ(mode.max_height, 0.0f);
    EXPECT_FALSE(mode.resizable);
}

TEST(GameWindow, OpensAPlainSquareWindowTitledKolvex)
{
    Headless headless;
    const fw::WindowInfo info = fw::window_info(headless.ctx());
    EXPECT_EQ(info.title, "Kolvex");
    EXPECT_EQ(info.width, 480);
    EXPECT_EQ(info.height, 480);
    EXPECT_FALSE(info.resizable);
    EXPECT_FALSE(info.fullscreen);
    EXPECT_FALSE(info.borderless);
    EXPECT_FALSE(info.maximized);
}

std::uint64_t music_hash()
{
    const Clip music = music_clip();
    return fw::clip_hash(music.bytes, music.length);
}

TEST(InitialState, StartsTheMusicLoopingAndPausesItAtOnceWhenMuted)
{
    for (bool muted : { false, true }) {
        SCOPED_TRACE(muted ? "muted" : "not muted");
        Headless headless;
        fw::clear_voice_history(headless.ctx());
        const GameState state = initial_state(headless.ctx(), muted);

        // The music is the one sound started, attached, looping, at full volume...
        const std::vector<fw::VoiceInfo> started = fw::started_voices(headless.ctx());
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].clip_hash, music_hash());
        EXPECT_TRUE(started[0].repeat);
        EXPECT_FALSE(started[0].detached);
        EXPECT_EQ(started[0].volume, 1.0f);
        // ...and it stays in the mixer, paused exactly when muted.
        const std::vector<fw::VoiceInfo> active = fw::active_voices(headless.ctx());
        ASSERT_EQ(active.size(), 1u);
        EXPECT_EQ(active[0].paused, muted);
        EXPECT_EQ(state.music.paused(), muted);
        EXPECT_EQ(state.muted, muted);

        // Nothing else has happened yet: no frame, no piece.
        EXPECT_EQ(fw::presented_frames(headless.ctx()), 0u);
        EXPECT_FALSE(state.current.has_value());
        EXPECT_FALSE(state.next_piece.has_value());
        EXPECT_TRUE(state.piece_bag.empty());
        EXPECT_TRUE(state.needs_redraw);
    }
}

// Start-up against a settings folder of its own, with HOME and XDG_CONFIG_HOME pointing into
// a scratch folder.
class StartUp : public ::testing::Test, public ScratchConfigHome { };

TEST_F(StartUp, LoadsTheSettingsBuildsTheStateAndDealsTwoPieces)
{
    write_config("muted = true\n");
    fw::testing::ManualTime time;
    StartedGame game = start_game(time.source());

    EXPECT_EQ(fw::window_info(game.built.ctx).title, "Kolvex");
    EXPECT_TRUE(game.state.muted);
    EXPECT_TRUE(game.state.music.paused());
    const std::vector<fw::VoiceInfo> active = fw::active_voices(game.built.ctx);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_TRUE(active[0].paused);
    // The first refill deals seven and the first spawn takes two.
    EXPECT_TRUE(game.state.current.has_value());
    EXPECT_TRUE(game.state.next_piece.has_value());
    EXPECT_EQ(game.state.piece_bag.size(), 5u);
    EXPECT_FALSE(game.state.held_piece.has_value());
    // The first frame belongs to the loop.
    EXPECT_EQ(fw::presented_frames(game.built.ctx), 0u);
    EXPECT_TRUE(game.state.needs_redraw);
}

TEST_F(StartUp, WithoutASettingsFileTheMusicPlaysAndTheFileIsCreated)
{
    fw::testing::ManualTime time;
    StartedGame game = start_game(time.source());
    EXPECT_FALSE(game.state.muted);
    EXPECT_TRUE(game.state.music.playing());
    EXPECT_FALSE(game.state.music.paused());
    EXPECT_EQ(config_text(), "muted = false");
}

TEST_F(StartUp, WindowFailureStopsBeforeTheSettingsAreTouched)
{
    ScopedEnv driver("SDL_VIDEODRIVER", "no-such-video-driver");
    fw::testing::ManualTime time;
    EXPECT_THROW(start_game(time.source()), fw::Error);
    // Not even the configuration home was made.
    EXPECT_FALSE(std::filesystem::exists(config_home()));
}

TEST_F(StartUp, CloseRequestEndsTheRunAfterOneMoreFrameWhateverTheGameIsDoing)
{
    struct Case {
        const char* name;
        bool paused, game_over;
        // The one more update takes a tick only while the game runs.
        std::uint64_t ticks_taken;
    };
    const Case cases[] = {
        { "running", false, false, 1 },
        { "paused", true, false, 0 },
        { "over", false, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_config("muted = false\n");
        const std::optional<std::string> settings_before = config_text();
        // Game time begins when the loop does; this clock moves a step each time it is read,
        // so the one iteration finds exactly one step due.
        auto now = std::make_shared<std::chrono::nanoseconds>(0);
        StartedGame game = start_game([now] { return *now += std::chrono::nanoseconds(16'666'667); });
        game.state.paused = c.paused;
        game.state.game_over = c.game_over;

        fw::testing::push_quit(game.built.ctx);
        EXPECT_NO_THROW(run_until_closed(game));

        // One iteration ran: the first frame was drawn and presented, and the window is done.
        EXPECT_EQ(fw::presented_frames(game.built.ctx), 1u);
        EXPECT_EQ(game.state.frame_count, c.ticks_taken);
        EXPECT_FALSE(game.state.needs_redraw);
        EXPECT_FALSE(game.built.ctx.running());
        // Closing writes nothing.
        EXPECT_EQ(config_text(), settings_before);
    }
}

TEST_F(StartUp, NormalRunPrintsNothing)
{
    // SDL would log every event it handles when asked to; none of it may come out.
    ScopedEnv logging("SDL_EVENT_LOGGING", "2");
    CapturedStderr captured;
    {
        fw::testing::ManualTime time;
        StartedGame game = start_game(time.source());
        for (int i = 0; i < 5; ++i) {
            time.advance(std::chrono::nanoseconds(16'666'667));
            fw::testing::push_key_down(game.built.ctx, fw::KeyCode::Left);
            fw::testing::push_key_up(game.built.ctx, fw::KeyCode::Left);
            fw::testing::push_mouse_motion(game.built.ctx, 10 * i, 20);
        }
        fw::testing::push_quit(game.built.ctx);
        run_until_closed(game);
    }
    EXPECT_EQ(captured.text(), "");
}

// What of the game's state a stray event could change, in one comparable picture.
std::string game_picture(const GameState& state)
{
    std::string picture;
    for (const auto& row : state.board) {
        for (const Color& cell : row)
            picture += is_empty(cell) ? '.' : '#';
    }
    const auto letter = [](const std::optional<TetrominoKind>& kind) { return kind ? static_cast<char>(kind->letter) : '-'; };
    picture += " current " + std::string(1, static_cast<char>(state.current->kind.letter)) + " " + std::to_string(state.current->x) + ","
        + std::to_string(state.current->y) + "," + std::to_string(state.current->rotation);
    picture += " next " + std::string(1, letter(state.next_piece)) + " held " + std::string(1, letter(state.held_piece));
    picture += " score " + std::to_string(state.score) + " level " + std::to_string(state.level);
    picture += " ticks " + std::to_string(state.frame_count) + " keys " + std::to_string(state.held_keys.size());
    picture += std::string(" flags ") + (state.paused ? "P" : "-") + (state.game_over ? "O" : "-") + (state.focused ? "F" : "-")
        + (state.muted ? "M" : "-") + (state.hold_used ? "H" : "-") + (state.needs_redraw ? "R" : "-");
    return picture;
}

TEST_F(StartUp, PointerTextAndWindowMoveEventsChangeNothingInTheGame)
{
    fw::testing::ManualTime time;
    StartedGame game = start_game(time.source());
    GameHandler handler(game.state);
    // The first frame, and whatever the window system queued while the window opened.
    ASSERT_TRUE(fw::run_iteration(game.built.ctx, game.built.events, handler).is_ok());
    const std::string before = game_picture(game.state);
    const std::uint64_t presented = fw::presented_frames(game.built.ctx);

    fw::testing::push_mouse_motion(game.built.ctx, 240, 240);
    fw::testing::push_mouse_button(game.built.ctx, true);
    fw::testing::push_mouse_button(game.built.ctx, false);
    fw::testing::push_mouse_wheel(game.built.ctx, 3);
    if (!fw::testing::sdl3_underneath())
        fw::testing::push_text_input(game.built.ctx, "x");
    fw::testing::push_window_moved(game.built.ctx, 30, 40);
    ASSERT_TRUE(fw::run_iteration(game.built.ctx, game.built.events, handler).is_ok());

    EXPECT_EQ(game_picture(game.state), before);
    // Nothing asked for a frame, so none was painted.
    EXPECT_EQ(fw::presented_frames(game.built.ctx), presented);
}

}
}
