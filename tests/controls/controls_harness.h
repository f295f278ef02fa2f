#pragma once

// A whole game on the headless drivers, driven the way the window system drives it: key and
// focus events go into the real event queue and the real frame loop hands them to the game.

#include "app/event_handler.h"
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
#include "support/sounds_heard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kolvex::test {


class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test runs in a process of its own, so the configuration home can be set here.
        std::string pattern = (std::filesystem::temp_directory_path() / "kolvex-controls-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        config_home = pattern;
        std::filesystem::create_directories(config_home / "Dunvorax");
        ASSERT_EQ(setenv("XDG_CONFIG_HOME", config_home.c_str(), 1), 0);
        headless = std::make_unique<Headless>();
        new_game(false);
    }

    void TearDown() override
    {
        handler.reset();
        state.reset();
        headless.reset();
        std::error_code ignored;
        std::filesystem::remove_all(config_home, ignored);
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

    std::filesystem::path config_file() const { return config_home / "Dunvorax" / "config.toml"; }

    std::string config_text() const
    {
        std::ifstream in(config_file(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void write_config(const std::string& text) const
    {
        std::ofstream out(config_file(), std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::filesystem::path config_home;
    std::unique_ptr<Headless> headless;
    std::unique_ptr<GameState> state;
    std::unique_ptr<GameHandler> handler;
};

}
