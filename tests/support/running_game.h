#pragma once

// A game in the real frame loop on a headless context, its first frame already painted: with
// no tick due and no event pending, a further iteration has nothing to do.

#include "app/game_handler.h"
#include "framework/event_loop.h"
#include "game/game_state.h"
#include "support/headless.h"

namespace kolvex::test {

struct RunningGame {
    // Plays on from `start`, neither paused nor over.
    explicit RunningGame(GameState start);
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;

    fw::Context& ctx() { return headless.ctx(); }
    // One turn of the frame loop, as the game's own loop makes it.
    fw::Status iterate() { return fw::run_iteration(headless.ctx(), headless.built.events, handler); }

    Headless headless;
    GameState state;
    GameHandler handler { state };
};

}
