#pragma once

#include "framework/error.h"
#include "game/game_state.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace kolvex {

// A cell of the well by row (0 at the top) and column (0 at the left). A piece's cells may lie
// outside the well: above it while it enters, or anywhere while a move or a kick is tried.
struct Cell {
    int row = 0;
    int column = 0;
    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// The cells a piece covers, top row of its grid first and left to right within a row; a piece
// of the table covers four. It holds a copy of the grid, so it outlives the piece it came from.
class PieceCells {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Cell;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Cell;

        iterator() = default;
        Cell operator*() const
        {
            return Cell { add_i8(m_cells->m_y, static_cast<int>(m_place / 4)), add_i8(m_cells->m_x, static_cast<int>(m_place % 4)) };
        }
        iterator& operator++()
        {
            m_place = m_cells->filled_from(m_place + 1);
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.m_place == b.m_place; }

    private:
        friend class PieceCells;
        iterator(const PieceCells* cells, std::size_t place)
            : m_cells(cells)
            , m_place(place)
        {
        }
        const PieceCells* m_cells = nullptr;
        // The place in the grid, row by row: 0 to 15, or 16 past the last.
        std::size_t m_place = 16;
    };

    iterator begin() const { return iterator(this, filled_from(0)); }
    iterator end() const { return iterator(this, 16); }
    std::size_t size() const { return static_cast<std::size_t>(std::distance(begin(), end())); }

private:
    friend PieceCells piece_cells(const Tetromino& piece);
    PieceCells(const ShapeGrid& grid, std::int8_t x, std::int8_t y)
        : m_grid(grid)
        , m_x(x)
        , m_y(y)
    {
    }
    // The first filled place of the grid at or after `place`, or 16.
    std::size_t filled_from(std::size_t place) const
    {
        while (place < 16 && !m_grid[place / 4][place % 4])
            ++place;
        return place;
    }

    ShapeGrid m_grid;
    std::int8_t m_x;
    std::int8_t m_y;
};

// The board cells the piece covers: each filled cell of its rotation's grid, moved to the
// piece's column and row and wrapping like every position. A rotation past 3 is a broken
// invariant and stops the program. Inline, since the collision test asks for it all the time.
inline PieceCells piece_cells(const Tetromino& piece)
{
    if (piece.rotation > 3)
        throw fw::Stop("Invalid rotation state");
    return PieceCells(piece.kind.shapes[piece.rotation], piece.x, piece.y);
}

}
