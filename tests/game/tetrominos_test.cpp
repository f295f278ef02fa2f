/*
 * Compares the TETROMINOS table with a second, hand-drawn copy of it. One test checks the order,
 * letters and colours, the other turns each grid into text and compares it with its picture. The
 * two tables are matched by index, so moving a kind in either one fails the tests even if its data
 * is right.
 */
#include "game/tetrominos.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace kolvex::test {
namespace {

// A kind as it should be: its letter, its colour in 8-bit channels, and its four grids drawn
// row by row, '#' for a cell of the piece.
struct KindPicture {
    char32_t letter;
    std::uint8_t r, g, b;
    // First index the rotation, second the grid row; each string holds the four columns.
    std::array<std::array<const char*, 4>, 4> rotations;
};

const KindPicture PICTURES[] = {
    { U'I', 0, 255, 255,
        { { { "....", "####", "....", "...." },
            { "..#.", "..#.", "..#.", "..#." },
            { "....", "....", "####", "...." },
            { ".#..", ".#..", ".#..", ".#.." } } } },
    { U'J', 0, 0, 255,
        { { { "....", "#...", "###.", "...." },
            { "....", ".##.", ".#..", ".#.." },
            { "....", "....", "###.", "..#." },
            { "....", ".#..", ".#..", "##.." } } } },
    { U'L', 255, 128, 0,
        { { { "....", "..#.", "###.", "...." },
            { "....", ".#..", ".#..", ".##." },
            { "....", "....", "###.", "#..." },
            { "....", "##..", ".#..", ".#.." } } } },
    { U'O', 255, 255, 0,
        { { { "....", ".##.", ".##.", "...." },
            { "....", ".##.", ".##.", "...." },
            { "....", ".##.", ".##.", "...." },
            { "....", ".##.", ".##.", "...." } } } },
    { U'S', 0, 255, 0,
        { { { "....", ".##.", "##..", "...." },
            { "....", ".#..", ".##.", "..#." },
            { "....", "....", ".##.", "##.." },
            { "....", "#...", "##..", ".#.." } } } },
    { U'T', 255, 0, 255,
        { { { "....", ".#..", "###.", "...." },
            { "....", ".#..", ".##.", ".#.." },
            { "....", "....", "###.", ".#.." },
            { "....", ".#..", "##..", ".#.." } } } },
    { U'Z', 255, 0, 0,
        { { { "....", "##..", ".##.", "...." },
            { "....", "..#.", ".##.", ".#.." },
            { "....", "....", "##..", ".##." },
            { "....", ".#..", "##..", "#..." } } } },
};

// Text makes a failed comparison readable: gtest prints the rows of both grids.
std::vector<std::string> picture_of(const ShapeGrid& grid)
{
    std::vector<std::string> rows;
    for (const auto& row : grid) {
        std::string line;
        for (bool cell : row)
            line.push_back(cell ? '#' : '.');
        rows.push_back(line);
    }
    return rows;
}

// The cast loses nothing for the table's letters, which are all ASCII.
std::string letter_name(char32_t letter) { return std::string(1, static_cast<char>(letter)); }

TEST(PieceTable, HoldsTheSevenKindsInOrderWithTheirColours)
{
    // An assertion and not an expectation, since the loop uses the table's size to index PICTURES
    // and must not run past its end.
    ASSERT_EQ(TETROMINOS.size(), std::size(PICTURES));
    for (std::size_t i = 0; i < TETROMINOS.size(); ++i) {
        const KindPicture& expected = PICTURES[i];
        SCOPED_TRACE(letter_name(expected.letter));
        EXPECT_EQ(TETROMINOS[i].letter, expected.letter);
        EXPECT_EQ(TETROMINOS[i].color, Color::from_rgb(expected.r, expected.g, expected.b));
        // The pictures give no alpha, so full opacity is checked by itself.
        EXPECT_EQ(TETROMINOS[i].color.a, 1.0f);
    }
}

TEST(PieceTable, EveryGridMatchesItsPicture)
{
    // All 28 grids, one trace per kind and rotation.
    for (std::size_t i = 0; i < TETROMINOS.size(); ++i) {
        for (std::size_t rotation = 0; rotation < 4; ++rotation) {
            const KindPicture& expected = PICTURES[i];
            SCOPED_TRACE(letter_name(expected.letter) + " rotation " + std::to_string(rotation));
            const auto& rows = expected.rotations[rotation];
            // The picture rows become std::string first, so that the comparison is by content and
            // not by the address of each literal.
            EXPECT_EQ(picture_of(TETROMINOS[i].shapes[rotation]), std::vector<std::string>(rows.begin(), rows.end()));
        }
    }
}

}
}
