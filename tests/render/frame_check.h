#pragma once

// Helpers for the render tests: game states to paint and checks on the read-back pixels.

#include "framework/graphics.h"
#include "framework/text.h"
#include "game/game_state.h"
#include "render/playfield.h"
#include "support/board_pictures.h"
#include "support/headless.h"
#include "support/ink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace kolvex::test {

using Rgba = fw::Pixels::Rgba;

inline constexpr Rgba BLACK_PX { 0, 0, 0, 255 };
inline constexpr Rgba WHITE_PX { 255, 255, 255, 255 };
inline constexpr Rgba GRID_PX { 100, 100, 100, 255 };
inline constexpr Rgba GHOST_PX { 100, 100, 100, 255 };
inline constexpr Rgba GAME_OVER_PX { 200, 200, 200, 255 };

inline Rgba rgba_of(const TetrominoKind& kind)
{
    const auto c = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255.0f)); };
    return Rgba { c(kind.color.r), c(kind.color.g), c(kind.color.b), 255 };
}

// An I lying far left of the window, above the well: it and its ghost paint nothing on screen,
// so a test sees the well and the panels alone.
inline Tetromino out_of_sight() { return piece_of(U'I', 0, -20, -3); }

// A running game with nothing on the board, nothing held and T shown as next.
inline GameState quiet_state()
{
    GameState state;
    state.current = out_of_sight();
    state.next_piece = kind_of(U'T');
    state.needs_redraw = true;
    return state;
}

// Paints the state (asking for a frame) and reads the frame back.
inline fw::Pixels paint(GameState& state, fw::Context& ctx)
{
    state.needs_redraw = true;
    EXPECT_TRUE(draw(state, ctx).is_ok());
    return fw::read_pixels(ctx);
}

inline std::string describe(Rgba p)
{
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " + std::to_string(p.a) + ")";
}

// Every pixel of the w × h area at (x, y) is `expected`; names the first one that is not.
inline ::testing::AssertionResult area_is(const fw::Pixels& pixels, int x, int y, int w, int h, Rgba expected)
{
    for (int py = y; py < y + h; ++py) {
        for (int px = x; px < x + w; ++px) {
            if (pixels.at(px, py) != expected)
                return ::testing::AssertionFailure() << "pixel (" << px << ", " << py << ") is " << describe(pixels.at(px, py))
                                                     << ", expected " << describe(expected);
        }
    }
    return ::testing::AssertionSuccess();
}

// The square a filled cell covers, board row r and column c (r may be negative).
inline ::testing::AssertionResult cell_is(const fw::Pixels& pixels, int r, int c, Rgba expected)
{
    return area_is(pixels, 140 + 20 * c, 30 + 20 * r, 20, 20, expected) << " in cell (" << r << ", " << c << ")";
}

// Where the batch puts a text queued at an anchor: 2 px right and down, on the nearest pixel.
inline int on_screen(float anchor) { return static_cast<int>(std::floor(anchor + 2.0f + 0.5f)); }

inline fw::Text::Size measured(fw::Context& ctx, const char* contents, float scale)
{
    return fw::Text(contents).set_scale(scale).measure(ctx);
}

}
