#pragma once

#include "game/game_state.h"

namespace kolvex {

// Whether the piece, placed as it says, overlaps a filled cell or leaves the well. Cells above
// the top row never collide, not even with the side walls.
bool collides(const Tetromino& piece, const Board& board);

// Where a hard drop would put the piece: the lowest place it reaches falling straight down.
Tetromino landing_position(Tetromino piece, const Board& board);

}
