#pragma once

#include "framework/context.h"
#include "game/game_state.h"

namespace kolvex {

// The window the game asks for: "Kolvex", 480 × 480, not resizable, vertical sync off.
fw::ContextBuilder game_context_builder();

// The state a new run starts from: empty board and supply, the music looping (paused at once
// when muted), nothing dealt yet.
GameState initial_state(fw::Context& ctx, bool muted);

// The whole program: opens the window, loads the settings, builds the state, deals the first
// piece and runs the frame loop until the window is closed. Throws on failure.
void run_game(fw::TimeSource time_source = {});

}
