#pragma once

#include "framework/context.h"
#include "game/game_state.h"

namespace kolvex {

// The texts and side panels: game over, paused, NEXT, HOLD, LEVEL, SCORE and the frame rate.
void draw_panels(const GameState& state, fw::Context& ctx);

}
