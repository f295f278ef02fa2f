/*
 * Runs `collides` over a table of boards and pieces, then checks that a rotation it has no grid
 * for ends in a thrown `Stop`. Each case gives a board picture, a piece and the expected verdict,
 * and may overwrite one cell of the finished board. The board is built afresh for each case, so an
 * odd cell never leaks into the next.
 */
#include "game/collision.h"

#include "framework/error.h"
#include "support/board_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace kolvex::test {

namespace {

// A cell that a picture cannot draw: an odd colour put into the board after the picture.
struct OddCell {
    // Board indices counted from the top left, so row 19 is the floor row.
    int row;
    int column;
    Color color;
};

struct CollisionCase {
    const char* name;
    Picture board;
    Tetromino piece;
    bool expected;
    // Left out where the picture alone describes the board.
    std::optional<OddCell> odd_cell = std::nullopt;
};

const Picture kEmpty = {};

const Picture kBottomRowHole = {
    "####.#####",
};

// The numbers after the letter are rotation, x and y, and x and y place the corner of the piece's
// grid, not its first filled cell. An O fills grid columns and rows 1 and 2: at (3, 17) it covers
// columns 4 and 5 in rows 18 and 19, while y = 18 pushes its lower half into row 20.
const CollisionCase kCollisionCases[] = {
    // Cells above the well never collide, whatever column they are in.
    { "vertical I wholly above the top, left of the wall", kEmpty, piece_of('I', 1, -5, -4), false },
    { "vertical I wholly above the top, right of the wall", kEmpty, piece_of('I', 1, 12, -4), false },
    { "horizontal I above the top spanning the left wall", kEmpty, piece_of('I', 0, -3, -2), false },
    { "vertical I reaching into row 0 outside the wall", kEmpty, piece_of('I', 1, -3, -3), true },
    // Row 20 and below collide on any board.
    { "horizontal I in row 20", kEmpty, piece_of('I', 0, 3, 19), true },
    { "O with its lower half in row 20", kEmpty, piece_of('O', 0, 3, 18), true },
    { "O resting on the floor", kEmpty, piece_of('O', 0, 3, 17), false },
    { "I cell in row 20 far outside the walls", kEmpty, piece_of('I', 1, 40, 20), true },
    // The side walls, by the piece's true cells only.
    { "T turned right at x = -1, grid column 0 empty", kEmpty, piece_of('T', 1, -1, 5), false },
    { "J turned right at x = -1", kEmpty, piece_of('J', 1, -1, 5), false },
    { "L turned right at x = -1", kEmpty, piece_of('L', 1, -1, 5), false },
    { "S turned right at x = -1", kEmpty, piece_of('S', 1, -1, 5), false },
    { "Z turned right at x = -1", kEmpty, piece_of('Z', 1, -1, 5), false },
    { "O at x = -1", kEmpty, piece_of('O', 2, -1, 5), false },
    { "J at x = -1 with a cell in grid column 0", kEmpty, piece_of('J', 0, -1, 5), true },
    { "O across the right wall", kEmpty, piece_of('O', 0, 8, 5), true },
    { "O against the right wall", kEmpty, piece_of('O', 0, 7, 5), false },
    // Locked cells.
    { "I dropping into the hole of the bottom row", kBottomRowHole, piece_of('I', 1, 2, 16), false },
    { "I shifted one column beside the hole", kBottomRowHole, piece_of('I', 1, 3, 16), true },
    { "O on a cell of (0, 0, 0, 0.5)", kEmpty, piece_of('O', 0, 3, 17), true,
        OddCell { 19, 4, Color { 0.0f, 0.0f, 0.0f, 0.5f } } },
    { "O on a cell whose red is not a number", kEmpty, piece_of('O', 0, 3, 17), true,
        OddCell { 18, 5, Color { std::nanf(""), 0.0f, 0.0f, 1.0f } } },
    { "O beside the odd cell", kEmpty, piece_of('O', 0, 5, 17), false,
        OddCell { 19, 4, Color { 0.0f, 0.0f, 0.0f, 0.5f } } },
    // Row sums are 8-bit: y = 127 puts grid rows 1..3 at -128..-126, above the well.
    { "O at y = 127 wraps above the top", kEmpty, piece_of('O', 0, 3, 127), false },
};

}

TEST(Collision, FollowsTheRowRules)
{
    for (const CollisionCase& c : kCollisionCases) {
        SCOPED_TRACE(c.name);
        Board board = board_from_picture(c.board);
        // Must follow the picture, which would otherwise overwrite the cell.
        if (c.odd_cell)
            board[c.odd_cell->row][c.odd_cell->column] = c.odd_cell->color;
        EXPECT_EQ(collides(c.piece, board), c.expected);
    }
}

TEST(Collision, RotationOutsideTheFourGridsStops)
{
    try {
        (void)collides(piece_of('T', 4, 3, 5), empty_board());
        // Reached only when the call returns normally; an exception of another type is not caught
        // here and fails the test through the framework.
        FAIL() << "no stop";
    } catch (const fw::Stop& stop) {
        EXPECT_STREQ(stop.what(), "Invalid rotation state");
    }
}

}
