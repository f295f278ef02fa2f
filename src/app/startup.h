#pragma once

#include "app/game_context_builder.h"
#include "framework/context.h"
#include "game/game_state.h"

namespace kolvex {

// The state a new run starts from: empty board and supply, the music looping (paused at once
// when muted), nothing dealt yet.
GameState initial_state(fw::Context& ctx, bool muted);

// Everything start-up hands to the frame loop. The state is declared after the context so
// that it is released first: its music source must go before the mixer it plays on.
struct StartedGame {
    fw::BuiltContext built;
    GameState state;
};

// Start-up up to the frame loop, in this order: opens the window, loads the settings, builds
// the state (the music starts here) and deals the first two pieces. Throws on failure.
StartedGame start_game(fw::TimeSource time_source = {});

// Runs the frame loop until the window is closed. Throws fw::Error with the description of the
// failure a handler reported.
void run_until_closed(StartedGame& game);

// The whole program: start_game, then run_until_closed. Throws on failure.
void run_game(fw::TimeSource time_source = {});

}
