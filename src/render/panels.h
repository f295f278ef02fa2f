#pragma once

#include "framework/context.h"
#include "game/game_state.h"

#include <cstdint>

namespace kolvex {

// The texts and side panels: game over, paused, NEXT, HOLD, LEVEL, SCORE and the frame rate.
void draw_panels(const GameState& state, fw::Context& ctx);

// Where "Game Over" starts for a measured width: centred on the well with the width halved on
// whole pixels, so that an odd width still starts on a pixel boundary.
float game_over_anchor_x(std::uint32_t width_px);

}
