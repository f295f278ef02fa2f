#pragma once

#include "game/game_state.h"

#include <array>
#include <string_view>

namespace kolvex {

namespace detail {

// Four rotations drawn as four rows of four cells each, '#' for a cell of the piece.
constexpr Shapes shapes_from_picture(const std::array<std::array<std::string_view, 4>, 4>& rows_by_rotation)
{
    Shapes shapes {};
    for (std::size_t rotation = 0; rotation < 4; ++rotation) {
        for (std::size_t row = 0; row < 4; ++row) {
            for (std::size_t column = 0; column < 4; ++column)
                shapes[rotation][row][column] = rows_by_rotation[rotation][row][column] == '#';
        }
    }
    return shapes;
}

constexpr std::array<TetrominoKind, TETROMINO_KINDS> build_table()
{
    // Each kind's grids, rotation 0 to 3; rotation +1 is a quarter turn clockwise.
    return {
        TetrominoKind { U'I', Color::from_rgb(0, 255, 255),
            shapes_from_picture({ { { "....", "####", "....", "...." }, { "..#.", "..#.", "..#.", "..#." },
                { "....", "....", "####", "...." }, { ".#..", ".#..", ".#..", ".#.." } } }) },
        TetrominoKind { U'J', Color::from_rgb(0, 0, 255),
            shapes_from_picture({ { { "....", "#...", "###.", "...." }, { "....", ".##.", ".#..", ".#.." },
                { "....", "....", "###.", "..#." }, { "....", ".#..", ".#..", "##.." } } }) },
        TetrominoKind { U'L', Color::from_rgb(255, 128, 0),
            shapes_from_picture({ { { "....", "..#.", "###.", "...." }, { "....", ".#..", ".#..", ".##." },
                { "....", "....", "###.", "#..." }, { "....", "##..", ".#..", ".#.." } } }) },
        TetrominoKind { U'O', Color::from_rgb(255, 255, 0),
            shapes_from_picture({ { { "....", ".##.", ".##.", "...." }, { "....", ".##.", ".##.", "...." },
                { "....", ".##.", ".##.", "...." }, { "....", ".##.", ".##.", "...." } } }) },
        TetrominoKind { U'S', Color::from_rgb(0, 255, 0),
            shapes_from_picture({ { { "....", ".##.", "##..", "...." }, { "....", ".#..", ".##.", "..#." },
                { "....", "....", ".##.", "##.." }, { "....", "#...", "##..", ".#.." } } }) },
        TetrominoKind { U'T', Color::from_rgb(255, 0, 255),
            shapes_from_picture({ { { "....", ".#..", "###.", "...." }, { "....", ".#..", ".##.", ".#.." },
                { "....", "....", "###.", ".#.." }, { "....", ".#..", "##..", ".#.." } } }) },
        TetrominoKind { U'Z', Color::from_rgb(255, 0, 0),
            shapes_from_picture({ { { "....", "##..", ".##.", "...." }, { "....", "..#.", ".##.", ".#.." },
                { "....", "....", "##..", ".##." }, { "....", ".#..", "##..", "#..." } } }) },
    };
}

}

// The piece table: I, J, L, O, S, T and Z, in that order. It is a compile-time constant, so it
// exists before anything reads it and never changes.
inline constexpr std::array<TetrominoKind, TETROMINO_KINDS> TETROMINOS = detail::build_table();

// The kind whose letter this is, or nullptr for a letter that names no kind.
constexpr const TetrominoKind* kind_with_letter(char32_t letter)
{
    for (const TetrominoKind& kind : TETROMINOS) {
        if (kind.letter == letter)
            return &kind;
    }
    return nullptr;
}

}
