#pragma once

#include "framework/error.h"
#include "game/game_state.h"

#include <array>
#include <cstddef>

namespace kolvex {

// A cell of the well by row (0 at the top) and column (0 at the left). A piece's cells may lie
// outside the well: above it while it enters, or anywhere while a move or a kick is tried.
struct Cell {
    int row = 0;
    int column = 0;
    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// The four cells a piece covers, top row of its grid first and left to right within a row.
using PieceCells = std::array<Cell, 4>;

// The board cells the piece covers: each filled cell of its rotation's grid, moved to the
// piece's column and row and wrapping like every position. A rotation past 3, or a grid that
// does not hold exactly four cells, is a broken invariant and stops the program. Inline, since
// the collision test asks for it all the time.
inline PieceCells piece_cells(const Tetromino& piece)
{
    if (piece.rotation > 3)
        throw fw::Stop("Invalid rotation state");
    const ShapeGrid& grid = piece.kind.shapes[piece.rotation];
    PieceCells cells;
    std::size_t found = 0;
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            if (!grid[row][column])
                continue;
            if (found == cells.size())
                throw fw::Stop("Invalid tetromino");
            cells[found++] = Cell { add_i8(piece.y, static_cast<int>(row)), add_i8(piece.x, static_cast<int>(column)) };
        }
    }
    if (found != cells.size())
        throw fw::Stop("Invalid tetromino");
    return cells;
}

}
