/*
 * Checks that muting silences effects and changes nothing else, first on the playing function
 * itself and then through whole games driven by key events. Both tests read the voice history kept
 * in the headless context, so it has to be cleared before the action whose sounds are being
 * checked. The game test plays each table row twice, unmuted and then muted, and compares the
 * sounds heard as well as a text summary of the resulting state.
 */
#include "sound/sounds.h"

#include "app/game_handler.h"
#include "framework/event_loop.h"
#include "framework/testing.h"
#include "game/tetrominos.h"
#include "support/board_pictures.h"
#include "support/headless.h"
#include "support/sounds_heard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolvex::test {
namespace {

using fw::KeyCode;

TEST(Mute, AnEffectPlaysOnlyWhenNotMuted)
{
    Headless h;
    fw::clear_voice_history(h.ctx());
    // Muted calls are tried both with an explicit volume and with the default one; neither may
    // leave a voice in the history.
    play_effect_unless_muted(h.ctx(), line_clear_clip(), true, 7.0f);
    play_effect_unless_muted(h.ctx(), move_clip(), true);
    EXPECT_TRUE(fw::started_voices(h.ctx()).empty());

    play_effect_unless_muted(h.ctx(), line_clear_clip(), false, 7.0f);
    const auto started = fw::started_voices(h.ctx());
    // Stops the test here unless exactly one voice started, because the lines below index the
    // first element.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].clip_hash, fw::clip_hash(line_clear_clip().bytes, line_clear_clip().length));
    EXPECT_EQ(started[0].volume, 7.0f);
    EXPECT_TRUE(started[0].detached);
    EXPECT_FALSE(started[0].repeat);
}

// Every event of the game that sounds an effect, each through the keys of a running game. The
// same keys on a muted game do just the same to the game, and nothing is heard.
struct EffectCase {
    const char* name;
    Picture board;
    Tetromino piece;
    std::vector<KeyCode> keys;
    // Expected sounds with their volumes for the unmuted run; the muted run expects an empty list
    // instead.
    Heard heard;
};

const EffectCase kEffects[] = {
    { "a move", {}, piece_of('T', 0, 3, 5), { KeyCode::Left }, { { "move", 1.0f } } },
    { "a turn", {}, piece_of('T', 0, 3, 5), { KeyCode::X }, { { "rotate", 1.0f } } },
    { "a hold", {}, piece_of('T', 0, 3, 5), { KeyCode::Up }, { { "rotate", 1.0f } } },
    { "a lock that clears nothing", {}, piece_of('T', 0, 3, 5), { KeyCode::Space }, { { "lock", 1.0f } } },
    { "a turn that locks", {}, piece_of('O', 0, 3, 17), { KeyCode::Z }, { { "lock", 1.0f }, { "rotate", 1.0f } } },
    { "a lock that clears one row", { "###....###" }, piece_of('I', 0, 3, 5), { KeyCode::Space },
        { { "line clear", 1.0f } } },
    { "a lock that clears four rows", { "#########.", "#########.", "#########.", "#########." },
        piece_of('I', 1, 7, 5), { KeyCode::Space }, { { "line clear", 7.0f } } },
};

// What the keys did to the game: the well with the falling piece, the score, the held piece.
std::string outcome_of(const GameState& state)
{
    // The current piece is dereferenced without a check, so the state must have one when this is
    // called.
    std::string outcome;
    for (const std::string& row : board_picture(state.board, *state.current))
        outcome += row + "\n";
    outcome += "score " + std::to_string(state.score) + ", lines " + std::to_string(state.lines_this_level);
    if (state.held_piece)
        outcome += ", holding " + std::string(1, static_cast<char>(state.held_piece->letter));
    return outcome;
}

TEST(Mute, EveryEffectOfTheGameIsSilentWhileMutedAndTheGameGoesOnAlike)
{
    // One context for all the games, each a fresh state with the first frame painted, as in
    // RunningGame.
    Headless h;
    for (const EffectCase& c : kEffects) {
        std::string unmuted_outcome;
        // Unmuted has to come first: its outcome is stored as the reference that the muted run is
        // compared with.
        for (const bool muted : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (muted ? ", muted" : ""));
            GameState state;
            state.muted = muted;
            state.board = board_from_picture(c.board);
            state.current = c.piece;
            // The same next piece in both runs keeps the outcomes comparable when a lock or hold
            // brings it into play.
            state.next_piece = TETROMINOS[0];
            state.needs_redraw = true;
            GameHandler handler(state);
            ASSERT_TRUE(fw::run_iteration(h.ctx(), h.built.events, handler).is_ok());
            // Drops any voice started by the first iteration, leaving only what the keys cause.
            fw::clear_voice_history(h.ctx());
            for (const KeyCode key : c.keys) {
                fw::testing::push_key_down(h.ctx(), key);
                fw::testing::push_key_up(h.ctx(), key);
            }
            ASSERT_TRUE(fw::run_iteration(h.ctx(), h.built.events, handler).is_ok());

            EXPECT_EQ(sounds_heard(h.ctx()), muted ? Heard {} : c.heard);
            if (!muted)
                unmuted_outcome = outcome_of(state);
            else
                EXPECT_EQ(outcome_of(state), unmuted_outcome);
        }
    }
}

}
}
