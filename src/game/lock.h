#pragma once

#include "framework/context.h"
#include "game/game_state.h"

namespace kolvex {

// Locks the current piece into the board, re-enables hold, deals the next piece and ends the
// game when the piece locked before it had fallen two rows. The first half of a lock; see
// lock_piece.
void get_new_tetromino(GameState& state);

// Every lock: get_new_tetromino, then check_line_clears, which removes full rows, scores the
// lock and plays its sound. The gravity step, a turn that leaves the piece resting and the
// hard drop all lock through here.
void lock_piece(GameState& state, fw::Context& ctx);

}
