/*
 * Turns text pictures into boards and boards back into text, both through the piece table: reading
 * looks up a letter to get its colour, drawing searches the colours to get a letter. A short
 * picture is padded above when it is read, whereas top_of_well pads it below beforehand.
 */
#include "support/board_pictures.h"

#include "game/piece_cells.h"
#include "game/tetrominos.h"

#include <cctype>
#include <stdexcept>

namespace kolvex::test {

namespace {

bool same_color(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

char cell_char(const Color& cell)
{
    if (is_empty(cell))
        return '.';
    for (const TetrominoKind& kind : TETROMINOS) {
        if (same_color(cell, kind.color))
            return static_cast<char>(kind.letter);
    }
    // Every other colour ends up here, so a drawn picture does not tell one such colour from
    // another.
    return '#';
}

}

const TetrominoKind& kind_of(char32_t letter)
{
    if (const TetrominoKind* kind = kind_with_letter(letter))
        return *kind;
    const std::string name = letter < 0x80 ? std::string(1, static_cast<char>(letter)) : "U+" + std::to_string(static_cast<std::uint32_t>(letter));
    throw std::invalid_argument("no piece kind has the letter " + name);
}

Tetromino piece_of(char32_t letter, std::uint8_t rotation, std::int8_t x, std::int8_t y)
{
    return Tetromino { .kind = kind_of(letter), .rotation = rotation, .x = x, .y = y };
}

Board board_from_picture(const Picture& rows)
{
    if (rows.size() > static_cast<std::size_t>(BOARD_ROWS))
        throw std::invalid_argument("a board picture has at most 20 rows");
    Board board = empty_board();
    // Lines the last picture row up with the floor: 8 rows give 20 - 8 = 12, so picture row 0
    // lands on board row 12.
    const std::size_t first_row = BOARD_ROWS - rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& text = rows[i];
        if (text.size() != static_cast<std::size_t>(BOARD_COLUMNS))
            throw std::invalid_argument("board picture row \"" + text + "\" is not 10 cells wide");
        for (std::size_t column = 0; column < text.size(); ++column) {
            // Going through unsigned char keeps a negative char from widening into a huge
            // char32_t; kind_of then throws for a character without a kind.
            const char c = text[column];
            Color& cell = board[first_row + i][column];
            if (c == '.')
                cell = EMPTY_CELL;
            else if (c == '#')
                cell = FILLED_CELL;
            else
                cell = kind_of(static_cast<unsigned char>(c)).color;
        }
    }
    return board;
}

Picture top_of_well(Picture rows)
{
    // A picture of more than 20 rows passes through unchanged, for board_from_picture to refuse.
    if (rows.size() < static_cast<std::size_t>(BOARD_ROWS))
        rows.resize(BOARD_ROWS, std::string(BOARD_COLUMNS, '.'));
    return rows;
}

Picture board_picture(const Board& board)
{
    Picture rows;
    for (const auto& row : board) {
        std::string text;
        for (const Color& cell : row)
            text += cell_char(cell);
        rows.push_back(text);
    }
    return rows;
}

Picture board_picture(const Board& board, const Tetromino& piece)
{
    Picture rows = board_picture(board);
    for (const Cell& cell : piece_cells(piece)) {
        // Must come before the indexing: a row of -1 cast to size_t would become an enormous
        // index.
        if (cell.row < 0 || cell.row >= BOARD_ROWS || cell.column < 0 || cell.column >= BOARD_COLUMNS)
            continue;
        rows[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.column)]
            = static_cast<char>(std::tolower(static_cast<unsigned char>(piece.kind.letter)));
    }
    return rows;
}

}
