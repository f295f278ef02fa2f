#pragma once

#include "framework/context.h"
#include "framework/keys.h"
#include "game/game_state.h"

namespace kolvex {

// A key press: records it, then pauses, restarts or acts on the running game.
void key_down_event(GameState& state, fw::Context& ctx, fw::KeyCode key, fw::KeyMods mods, bool repeat);
// A key release: forgets the key.
void key_up_event(GameState& state, fw::Context& ctx, fw::KeyCode key, fw::KeyMods mods);
// Focus gained or lost.
void focus_event(GameState& state, fw::Context& ctx, bool gained);

// Inside every tick: a Left or Right held past the delay slides the piece a column.
void auto_repeat_held_keys(GameState& state, fw::Context& ctx);

}
