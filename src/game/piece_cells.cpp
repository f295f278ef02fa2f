/*
 * Walks the grid of the piece's rotation row by row and offsets each filled square by the piece's
 * position.
 */
#include "game/piece_cells.h"

#include "framework/error.h"

namespace kolvex {

PieceCells piece_cells(const Tetromino& piece)
{
    if (piece.rotation > 3)
        throw fw::Stop("Invalid rotation state");
    PieceCells cells;
    int r = 0;
    for (const auto& grid_row : piece.kind.shapes[piece.rotation]) {
        int c = 0;
        for (const bool filled : grid_row) {
            // A spawned I (x 3, y -1) fills grid row 1, giving row 0, columns 3 to 6.
            if (filled)
                cells.m_cells[cells.m_count++] = Cell { add_i8(piece.y, r), add_i8(piece.x, c) };
            ++c;
        }
        ++r;
    }
    return cells;
}

}
