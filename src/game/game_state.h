#pragma once

#include "framework/audio.h"
#include "framework/graphics.h"
#include "framework/keys.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kolvex {

inline constexpr int BOARD_ROWS = 20;
inline constexpr int BOARD_COLUMNS = 10;
// The kinds of piece, and so the size of one shuffled set of them.
inline constexpr std::size_t TETROMINO_KINDS = 7;

using Color = fw::Color;

// The colour of an empty board cell. A cell is empty only when it is exactly this, in all four
// channels; anything else, even a channel that is not a number, is a filled cell.
inline constexpr Color EMPTY_CELL = fw::BLACK;

inline bool is_empty(const Color& cell)
{
    return cell.r == 0.0f && cell.g == 0.0f && cell.b == 0.0f && cell.a == 1.0f;
}

// [rotation 0..3][row 0..3][column 0..3]; row 0 is the top of the piece's 4 × 4 box.
using ShapeGrid = std::array<std::array<bool, 4>, 4>;
using Shapes = std::array<ShapeGrid, 4>;

// One of the seven piece definitions.
struct TetrominoKind {
    char32_t letter = U'?';
    Color color;
    Shapes shapes {};

    friend constexpr bool operator==(const TetrominoKind&, const TetrominoKind&) = default;
};

// The falling piece: its kind, which of the four grids is in use, and the board column and row
// of the grid's top-left cell. Positions are signed 8-bit, as everywhere a piece is placed.
struct Tetromino {
    TetrominoKind kind;
    std::uint8_t rotation = 0;
    std::int8_t x = 0;
    std::int8_t y = 0;

    friend constexpr bool operator==(const Tetromino&, const Tetromino&) = default;
};

// 20 rows of 10 cells, row 0 at the top.
using Board = std::array<std::array<Color, BOARD_COLUMNS>, BOARD_ROWS>;

inline Board empty_board()
{
    Board board;
    for (auto& row : board)
        row.fill(EMPTY_CELL);
    return board;
}

// Piece positions are 8-bit: sums wrap as 8-bit signed values instead of overflowing.
inline std::int8_t add_i8(std::int8_t a, int b)
{
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint8_t>(a) + static_cast<std::uint8_t>(b)));
}

// The piece moved by whole cells, dx to the right and dy down, wrapping like every position.
inline Tetromino shifted(Tetromino piece, int dx, int dy)
{
    piece.x = add_i8(piece.x, dx);
    piece.y = add_i8(piece.y, dy);
    return piece;
}

// The score wraps at 32 bits.
inline std::int32_t add_wrapping(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Two music sources compare by what they are doing, not by the sound they hold: both silent,
// or both playing and both paused or not. This lets two game states be compared.
inline bool operator==(const fw::AudioSource& a, const fw::AudioSource& b)
{
    return a.playing() == b.playing() && a.paused() == b.paused();
}

// Everything the running game knows.
struct GameState {
    // Kinds still to be dealt from the current shuffled set of seven, front first.
    std::vector<TetrominoKind> piece_bag;
    // The background music; playing in a loop, paused exactly while muted.
    fw::AudioSource music;
    // Game ticks taken so far; never reset.
    std::uint64_t frame_count = 0;
    // For each key held down, frame_count at its latest key-down event.
    std::unordered_map<fw::KeyCode, std::uint64_t> held_keys;
    Board board = empty_board();
    std::optional<Tetromino> current;
    std::optional<TetrominoKind> next_piece;
    std::optional<TetrominoKind> held_piece;
    std::int32_t level = 1;
    std::int32_t score = 0;
    // Rows removed since the level last rose.
    std::int32_t lines_this_level = 0;
    // Consecutive locks that removed rows.
    std::int32_t combo = 0;
    // Hold has been used since the last lock.
    bool hold_used = false;
    bool needs_redraw = true;
    bool game_over = false;
    bool paused = false;
    bool focused = true;
    // The latest lock that removed rows removed four.
    bool last_clear_was_four = false;
    // The frame rate shown in the corner, refreshed once a second of game time.
    std::uint8_t fps = 0;
    bool muted = false;

    GameState() { piece_bag.reserve(TETROMINO_KINDS); }

    // Every field alike; the music in the sense of the operator above.
    friend bool operator==(const GameState&, const GameState&) = default;
};

}
