#include "game/collision.h"

#include "framework/error.h"

namespace kolvex {

const ShapeGrid& rotation_grid(const Tetromino& piece)
{
    if (piece.rotation > 3)
        throw fw::Stop("Invalid rotation state");
    return piece.kind.shapes[piece.rotation];
}

bool collides(const Tetromino& piece, const Board& board)
{
    const ShapeGrid& grid = rotation_grid(piece);
    for (int r = 0; r < 4; ++r) {
        const int row = add_i8(piece.y, r);
        // Cells above the well never collide, not even with the side walls, so a kick may lift
        // a piece partly out of the top.
        if (row < 0)
            continue;
        if (row >= BOARD_ROWS) {
            for (bool cell : grid[r]) {
                if (cell)
                    return true;
            }
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            if (!grid[r][c])
                continue;
            const int column = add_i8(piece.x, c);
            if (column < 0 || column >= BOARD_COLUMNS || !is_empty(board[row][column]))
                return true;
        }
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
