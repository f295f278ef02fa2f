/*
 * Checks how piece_cells turns a piece's kind, rotation and position into board cells, and that it
 * stops on a rotation or grid that is no valid piece. Expected cells are compared in order, so the
 * tests also fix the sequence: the grid's rows from the top, each from left to right.
 */
#include "game/piece_cells.h"

#include "framework/error.h"
#include "support/board_pictures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace kolvex {

// For gtest's failure messages, found beside Cell.
void PrintTo(const Cell& cell, std::ostream* out) { *out << "(row " << cell.row << ", column " << cell.column << ")"; }

}

namespace kolvex::test {

namespace {

std::vector<Cell> cells_of(const Tetromino& piece)
{
    // Copied into a vector so that the result has the same type as the expected list in CellsCase.
    const PieceCells cells = piece_cells(piece);
    return std::vector<Cell>(cells.begin(), cells.end());
}

struct CellsCase {
    const char* name;
    Tetromino piece;
    std::vector<Cell> cells;
};

}

TEST(PieceCells, GivesTheCellsOfTheGridWhereThePieceStands)
{
    const CellsCase cases[] = {
        { "T at the spawn position", piece_of('T', 0, 3, -1), { { 0, 4 }, { 1, 3 }, { 1, 4 }, { 1, 5 } } },
        { "vertical I at the left wall", piece_of('I', 3, -1, 16), { { 16, 0 }, { 17, 0 }, { 18, 0 }, { 19, 0 } } },
        { "S turned twice", piece_of('S', 2, 0, 0), { { 2, 1 }, { 2, 2 }, { 3, 0 }, { 3, 1 } } },
        // Positions are 8-bit and wrap: column 127 + 1 is column -128.
        { "O across the 8-bit edge", piece_of('O', 0, 126, 126), { { 127, 127 }, { 127, -128 }, { -128, 127 }, { -128, -128 } } },
    };
    for (const CellsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cells_of(c.piece), c.cells);
    }
}

TEST(PieceCells, ARotationPastThreeStops)
{
    try {
        (void)piece_cells(piece_of('L', 4, 3, 3));
        FAIL() << "no stop";
    } catch (const fw::Stop& stop) {
        EXPECT_STREQ(stop.what(), "Invalid rotation state");
    }
}

// Every kind of the table covers four cells; a grid with more or fewer is no piece at all.
TEST(PieceCells, AGridWithoutExactlyFourCellsStops)
{
    Tetromino three = piece_of('T', 0, 3, 3);
    // Indices are rotation, row, column. This removes the T's top cell; the five-cell piece gains
    // the empty bottom right corner instead. Only rotation 0 is altered, which is the one these
    // pieces use.
    three.kind.shapes[0][1][1] = false;
    Tetromino five = piece_of('T', 0, 3, 3);
    five.kind.shapes[0][3][3] = true;
    const Tetromino empty { .kind = TetrominoKind {}, .rotation = 0, .x = 3, .y = 3 };
    for (const auto& [name, piece] : { std::pair { "three cells", three }, { "five cells", five }, { "no cells", empty } }) {
        SCOPED_TRACE(name);
        try {
            (void)piece_cells(piece);
            FAIL() << "no stop";
        } catch (const fw::Stop& stop) {
            EXPECT_STREQ(stop.what(), "Invalid tetromino");
        }
    }
}

}
