#pragma once

// Boards drawn as text, so that a test reads like the well it sets up.
//
// A picture is up to 20 rows of 10 characters, top row first; a picture with fewer rows
// describes the bottom of the well and everything above it is empty. '.' is an empty cell,
// a letter I, J, L, O, S, T or Z is a cell of that kind's colour, and '#' is a filled cell of
// a grey that no piece has.

#include "game/game_state.h"

#include <string>
#include <vector>

namespace kolvex::test {

using Picture = std::vector<std::string>;

// The grey of a '#' cell.
inline constexpr Color FILLED_CELL = Color::from_rgb(128, 128, 128);

// Throws std::invalid_argument for more than 20 rows, a row that is not 10 wide or an
// unknown character.
Board board_from_picture(const Picture& rows);

// The rows given are the top of the well; empty rows fill it up to 20.
Picture top_of_well(Picture rows);

// Always 20 rows. A cell of a kind's colour shows its letter, an empty cell '.', any other
// filled cell '#'.
Picture board_picture(const Board& board);

// The same, with the falling piece's cells drawn over it in lower case ('t' for a T). Cells of
// the piece outside the board are left out.
Picture board_picture(const Board& board, const Tetromino& piece);

// The kind with this letter from the piece table; throws std::invalid_argument for others.
const TetrominoKind& kind_of(char32_t letter);

// A piece of that kind placed as given.
Tetromino piece_of(char32_t letter, std::uint8_t rotation, std::int8_t x, std::int8_t y);

}
