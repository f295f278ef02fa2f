#pragma once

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

// The cells a piece covers, top row of its grid first and left to right within a row. A piece
// of the table covers four.
class PieceCells {
public:
    const Cell* begin() const { return m_cells.data(); }
    const Cell* end() const { return m_cells.data() + m_count; }
    std::size_t size() const { return m_count; }

private:
    friend PieceCells piece_cells(const Tetromino& piece);
    std::array<Cell, 16> m_cells {};
    std::size_t m_count = 0;
};

// The board cells the piece covers: each filled cell of its rotation's grid, moved to the
// piece's column and row and wrapping like every position. A rotation past 3 is a broken
// invariant and stops the program.
PieceCells piece_cells(const Tetromino& piece);

}
