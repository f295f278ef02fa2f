#include "controls/keyboard_controls.h"

#include "framework/keyboard.h"
#include "game/collision.h"
#include "game/lock.h"
#include "game/piece_supply.h"
#include "game/rotation.h"
#include "settings/config.h"
#include "sound/sounds.h"

#include <cstdint>
#include <utility>

namespace kolvex {

namespace {

// A Left or Right held for more than this many ticks starts sliding the piece by itself.
constexpr std::uint64_t AUTO_REPEAT_DELAY_TICKS = 15;

// Tries the falling piece one column to the side. A blocked move changes nothing and is
// silent. A sideways move never locks, even onto something: the next gravity step decides.
void move_sideways(GameState& state, fw::Context& ctx, int dx)
{
    const Tetromino moved = shifted(state.current.value(), dx, 0);
    if (collides(moved, state.board))
        return;
    state.current = moved;
    play_effect_unless_muted(ctx, move_clip(), state.muted);
}

enum class Turn { Clockwise, Anticlockwise };

void rotate(GameState& state, fw::Context& ctx, Turn turn)
{
    Tetromino turned = state.current.value();
    turned.rotation = turn == Turn::Clockwise ? static_cast<std::uint8_t>((turned.rotation + 1) % 4)
                                              : static_cast<std::uint8_t>(turned.rotation == 0 ? 3 : turned.rotation - 1);
    attempt_rotation(state, turned, ctx);
}

// Once per piece: puts the falling kind aside and brings in the held one, or the next one when
// nothing is held yet. The piece brought in is not tested against the board, so a hold never
// ends the game by itself; the next lock does, if the piece is still too high then.
void hold(GameState& state, fw::Context& ctx)
{
    if (state.hold_used)
        return;
    const TetrominoKind falling = state.current.value().kind;
    if (state.held_piece) {
        state.current = spawned(*state.held_piece);
        state.held_piece = falling;
    } else {
        state.held_piece = falling;
        new_current_tetromino(state);
    }
    state.hold_used = true;
    play_effect_unless_muted(ctx, rotate_clip(), state.muted);
}

// Two points per row dropped, then the same lock as any other. The lock or line-clear sound
// comes from the lock; the drop has none of its own.
void hard_drop(GameState& state, fw::Context& ctx)
{
    Tetromino& piece = state.current.value();
    const std::int8_t landing_row = landing_position(piece, state.board).y;
    state.score = add_wrapping(state.score, 2 * (landing_row - piece.y));
    piece.y = landing_row;
    lock_piece(state, ctx);
}

// Effects already playing run to their end; muting only keeps new ones from starting. The
// music pauses where it is so that unmuting continues it.
void toggle_mute(GameState& state)
{
    if (state.muted)
        state.music.resume();
    else
        state.music.pause();
    state.muted = !state.muted;
    save_config(Config { .muted = state.muted });
}

// The actions of a running game. Returns whether the key has one.
bool perform_action(GameState& state, fw::Context& ctx, fw::KeyCode key)
{
    switch (key) {
    case fw::KeyCode::Left:
        move_sideways(state, ctx, -1);
        return true;
    case fw::KeyCode::Right:
        move_sideways(state, ctx, +1);
        return true;
    case fw::KeyCode::X:
        rotate(state, ctx, Turn::Clockwise);
        return true;
    case fw::KeyCode::Z:
        rotate(state, ctx, Turn::Anticlockwise);
        return true;
    case fw::KeyCode::Up:
        hold(state, ctx);
        return true;
    case fw::KeyCode::Space:
        hard_drop(state, ctx);
        return true;
    case fw::KeyCode::M:
        toggle_mute(state);
        return true;
    default:
        // Down has no press action: the gravity step reads whether it is held.
        return false;
    }
}

// A new game after the old one is over: a state as new, which keeps only what belongs to the
// player rather than to the game: the tick count, the held keys, focus, pause, the frame rate,
// the mute choice and the music, which plays on. Everything else, a field added later
// included, starts from its first value.
void restart(GameState& state)
{
    GameState fresh;
    fresh.frame_count = state.frame_count;
    fresh.held_keys = std::move(state.held_keys);
    fresh.focused = state.focused;
    fresh.paused = state.paused;
    fresh.fps = state.fps;
    fresh.muted = state.muted;
    fresh.music = std::move(state.music);
    state = std::move(fresh);
    new_current_tetromino(state);
}

void repeat_held_move(GameState& state, fw::Context& ctx, fw::KeyCode key, int dx)
{
    const auto held = state.held_keys.find(key);
    if (held == state.held_keys.end())
        return;
    if (state.frame_count - held->second <= AUTO_REPEAT_DELAY_TICKS)
        return;
    move_sideways(state, ctx, dx);
    state.needs_redraw = true;
}

}

void key_down_event(GameState& state, fw::Context& ctx, fw::KeyCode key, fw::KeyMods, bool)
{
    // Every press is recorded, repeats and presses the game ignores included: a window-system
    // repeat of a held Left or Right renews its press tick, so the game's own repeat waits
    // again from there.
    state.held_keys.insert_or_assign(key, state.frame_count);
    if (fw::is_key_repeated(ctx))
        return;

    if (key == fw::KeyCode::Escape) {
        state.paused = !state.paused;
        state.needs_redraw = true;
    }
    if (state.paused)
        return;

    if (state.game_over) {
        if (key == fw::KeyCode::Return)
            restart(state);
        return;
    }

    // A key that tried to change something asks for a picture even when it changed nothing.
    if (perform_action(state, ctx, key))
        state.needs_redraw = true;
}

void key_up_event(GameState& state, fw::Context&, fw::KeyCode key, fw::KeyMods) { state.held_keys.erase(key); }

// Without focus update takes no ticks, so the game stands still without being marked paused.
void focus_event(GameState& state, fw::Context&, bool gained)
{
    state.focused = gained;
    state.needs_redraw = true;
}

void auto_repeat_held_keys(GameState& state, fw::Context& ctx)
{
    repeat_held_move(state, ctx, fw::KeyCode::Left, -1);
    repeat_held_move(state, ctx, fw::KeyCode::Right, +1);
}

}
