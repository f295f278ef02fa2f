#pragma once

// A whole game on the headless drivers, driven the way the window system drives it: key and
// focus events go into the real event queue and the real frame loop hands them to the game.

#include "app/game_handler.h"
#include "app/startup.h"
#include "framework/audio.h"
#include "framework/event_loop.h"
#include "framework/graphics.h"
#include "framework/testing.h"
#include "game/piece_supply.h"
#include "settings/config.h"
#include "sound/sounds.h"
#include "support/board_pictures.h"
#include "support/headless.h"
#include "support/scratch_config_home.h"
#include "support/sounds_heard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kolvex::test {


class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings folder is there from the start, as in a game that has saved before.
        std::filesystem::create_directories(home.settings_folder());
        headless = std::make_unique<Headless>();
        new_game(false);
    }

    void TearDown() override
    {
        handler.reset();
        state.reset();
        headless.reset();
    }

    // Starts over as the program starts: the settings file says whether the sound is off, the
    // state is built, the first pieces dealt from a repeatable bag and the first frame drawn.
    void new_game(bool muted, std::uint64_t seed = 7)
    {
        handler.reset();
        state.reset();
        write_config(muted ? "muted = true" : "muted = false");
        const Config config = load_config();
        ASSERT_EQ(config.muted, muted);
        seed_piece_generator(seed);
        state = std::make_unique<GameState>(initial_state(ctx(), config.muted));
        new_current_tetromino(*state);
        handler = std::make_unique<GameHandler>(*state);
        step();
        fw::clear_voice_history(ctx());
    }

    fw::Context& ctx() { return headless->ctx(); }
    GameState& game() { return *state; }

    // One pass of the frame loop with the clock standing still: events are handled and a
    // requested frame is drawn, but no tick is due.
    void step() { ASSERT_TRUE(fw::run_iteration(ctx(), headless->built.events, *handler)); }

    // Passes of the loop that each make exactly one game tick due.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            headless->advance_one_tick();
            step();
        }
    }

    void press(fw::KeyCode key, bool repeat = false)
    {
        fw::testing::push_key_down(ctx(), key, repeat);
        step();
    }
    void release(fw::KeyCode key)
    {
        fw::testing::push_key_up(ctx(), key);
        step();
    }

    // Puts a piece where the test wants it and draws it, so that later frame counts show only
    // what the test's own events asked for.
    void place(const Tetromino& piece, const Picture& board = {})
    {
        game().board = board_from_picture(board);
        game().current = piece;
        game().needs_redraw = true;
        step();
    }

    // The names of the sounds started since the last call, in the order they started.
    std::vector<std::string> sounds_started()
    {
        std::vector<std::string> names;
        for (const fw::VoiceInfo& voice : fw::started_voices(ctx()))
            names.push_back(clip_name(voice.clip_hash));
        fw::clear_voice_history(ctx());
        return names;
    }

    // Whether the music voice is paused, as the mixer has it.
    bool music_paused()
    {
        const Clip music = music_clip();
        const std::uint64_t hash = fw::clip_hash(music.bytes, music.length);
        for (const fw::VoiceInfo& voice : fw::active_voices(ctx())) {
            if (voice.clip_hash == hash)
                return voice.paused;
        }
        ADD_FAILURE() << "the music is not among the mixer's voices";
        return false;
    }

    std::uint64_t frames_presented() { return fw::presented_frames(ctx()); }

    // The settings file's text; empty when there is none.
    std::string config_text() const { return home.config_text().value_or(""); }
    void write_config(const std::string& text) const { home.write_config(text); }

    ScratchConfigHome home;
    std::unique_ptr<Headless> headless;
    std::unique_ptr<GameState> state;
    std::unique_ptr<GameHandler> handler;
};

}
