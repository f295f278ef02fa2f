#include "game/lock.h"

#include "game/line_clears_and_scoring.h"
#include "game/piece_cells.h"
#include "game/piece_supply.h"

#include <cstddef>

namespace kolvex {

void get_new_tetromino(GameState& state)
{
    // A copy: dealing the next piece below replaces current.
    const Tetromino piece = state.current.value();
    const std::int8_t lock_row = piece.y;

    for (const Cell& cell : piece_cells(piece)) {
        // Cells above the top row are not stored. Every other cell lies inside the board,
        // since a piece only ever stands where collides() let it; the bounds test merely
        // keeps a broken invariant from writing outside the board.
        if (cell.row < 0 || cell.row >= BOARD_ROWS || cell.column < 0 || cell.column >= BOARD_COLUMNS)
            continue;
        state.board[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.column)] = piece.kind.color;
    }

    state.hold_used = false;
    new_current_tetromino(state);

    // The piece locked before it had fallen two rows from where it appeared.
    if (lock_row <= 0) {
        state.game_over = true;
        state.needs_redraw = true;
    }
}

void lock_piece(GameState& state, fw::Context& ctx)
{
    get_new_tetromino(state);
    check_line_clears(state, ctx);
}

}
