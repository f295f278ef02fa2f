#pragma once

#include "framework/context.h"
#include "game/game_state.h"

namespace kolvex {

// After a lock: removes full rows, raises the level, scores the lock (rows by level, the
// back-to-back four-row bonus and the streak bonus) and plays the lock or line-clear sound
// unless muted.
void check_line_clears(GameState& state, fw::Context& ctx);

}
