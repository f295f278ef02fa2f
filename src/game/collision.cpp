#include "game/collision.h"

#include "game/piece_cells.h"

#include <cstddef>

namespace kolvex {

bool collides(const Tetromino& piece, const Board& board)
{
    for (const Cell& cell : piece_cells(piece)) {
        // Cells above the well never collide, not even with the side walls, so a kick may lift
        // a piece partly out of the top.
        if (cell.row < 0)
            continue;
        if (cell.row >= BOARD_ROWS || cell.column < 0 || cell.column >= BOARD_COLUMNS)
            return true;
        if (!is_empty(board[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.column)]))
            return true;
    }
    return false;
}

Tetromino landing_position(Tetromino piece, const Board& board)
{
    for (;;) {
        const Tetromino lower = shifted(piece, 0, 1);
        // Always ends: a piece collides as soon as one of its cells passes the bottom row.
        if (collides(lower, board))
            return piece;
        piece = lower;
    }
}

}
