#pragma once

#include "game/game_state.h"

namespace kolvex {

// Everything is painted in the window's own pixels; the window cannot be resized.
inline constexpr float WINDOW_WIDTH_PX = 480.0f;
inline constexpr float WINDOW_HEIGHT_PX = 480.0f;

// The well's place in the window and the size of one cell, shared by the well and the side
// panels' piece previews.
inline constexpr float CELL_PX = 20.0f;
inline constexpr float WELL_LEFT_PX = 140.0f;
inline constexpr float WELL_TOP_PX = 30.0f;
inline constexpr float WELL_WIDTH_PX = CELL_PX * BOARD_COLUMNS;
inline constexpr float WELL_HEIGHT_PX = CELL_PX * BOARD_ROWS;

}
