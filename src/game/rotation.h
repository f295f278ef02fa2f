#pragma once

#include "framework/context.h"
#include "game/game_state.h"

namespace kolvex {

// Turns the falling piece into `candidate` (a copy of it already turned one step), kicking it
// clear of walls and cells when it does not fit in place. A turned piece that rests on
// something locks at once.
void attempt_rotation(GameState& state, Tetromino candidate, fw::Context& ctx);

}
