#pragma once

#include "framework/context.h"
#include "framework/error.h"
#include "game/game_state.h"

namespace kolvex {

// Paints and presents a frame when one was asked for, and nothing at all otherwise.
fw::Status draw(GameState& state, fw::Context& ctx);

// Paints each cell of the piece's grid as a filled 20 × 20 square in `color`.
void draw_tetromino(Tetromino piece, Color color, fw::Context& ctx);

}
