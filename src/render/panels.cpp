#include "render/panels.h"

#include "framework/graphics.h"
#include "framework/text.h"
#include "game/piece_cells.h"
#include "render/layout.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace kolvex {

namespace {

constexpr float OVERLAY_SCALE = 28.0f;
constexpr float PANEL_SCALE = 20.0f;
// The middle of both the window and the well.
constexpr float CENTRE_X = WELL_LEFT_PX + WELL_WIDTH_PX / 2.0f;
constexpr float CENTRE_Y = WINDOW_HEIGHT_PX / 2.0f;
constexpr float GAME_OVER_TOP = 100.0f;
// The left column is aligned to its right edge, the right column to its left edge.
constexpr float LEFT_COLUMN_RIGHT = 120.0f;
constexpr float RIGHT_COLUMN_LEFT = 360.0f;
// NEXT and HOLD head the upper half of the columns, LEVEL and SCORE the lower half.
constexpr float UPPER_LABEL_TOP = 30.0f;
constexpr float LOWER_LABEL_TOP = 230.0f;
// From the foot of NEXT or HOLD down to the top of the piece's grid (whose row 0 is empty).
constexpr float PREVIEW_GAP = 2.0f;
// From the foot of LEVEL or SCORE down to the number under it.
constexpr float VALUE_GAP = 10.0f;
// Every queued text lands this far right of and below its anchor, because the batch is
// drawn together with the frame-rate text at this position.
constexpr fw::Point FPS_POSITION { 2.0f, 2.0f };

float px(std::uint32_t whole_pixels) { return static_cast<float>(whole_pixels); }

std::string decimal(std::int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

fw::Text scaled_text(std::string contents, float scale) { return std::move(fw::Text(std::move(contents)).set_scale(scale)); }

fw::Text panel_text(std::string contents) { return scaled_text(std::move(contents), PANEL_SCALE); }

// Paints a kind's spawn grid, rows 1 to 3 (row 0 is empty in every kind), from `left` and
// with grid row 0 at `top`.
void draw_panel_piece(const TetrominoKind& kind, float left, float top, fw::Context& ctx)
{
    // Placed at column 0 and row 0, the piece's cells are the places in its grid.
    for (const Cell& place : piece_cells(Tetromino { .kind = kind, .rotation = 0, .x = 0, .y = 0 })) {
        if (place.row == 0)
            continue;
        const fw::Rect cell { left + CELL_PX * static_cast<float>(place.column), top + CELL_PX * static_cast<float>(place.row), CELL_PX,
            CELL_PX };
        fw::draw(ctx, fw::Shape::rectangle(ctx, fw::DrawMode::Fill, cell, kind.color));
    }
}

}

float game_over_anchor_x(std::uint32_t width_px) { return CENTRE_X - px(width_px / 2); }

void draw_panels(const GameState& state, fw::Context& ctx)
{
    if (state.game_over) {
        const fw::Text text = scaled_text("Game Over", OVERLAY_SCALE);
        fw::queue_text(ctx, text, { game_over_anchor_x(text.measure(ctx).w), GAME_OVER_TOP }, fw::WHITE);
    }
    if (state.paused) {
        // Halved exactly; the text layer puts the result on the nearest pixel.
        const fw::Text text = scaled_text("Paused", OVERLAY_SCALE);
        const fw::Text::Size size = text.measure(ctx);
        fw::queue_text(ctx, text, { CENTRE_X - px(size.w) / 2.0f, CENTRE_Y - px(size.h) / 2.0f }, fw::WHITE);
    }

    const fw::Text next = panel_text("NEXT");
    fw::queue_text(ctx, next, { RIGHT_COLUMN_LEFT, UPPER_LABEL_TOP }, fw::WHITE);
    const std::uint32_t next_h = next.measure(ctx).h;
    draw_panel_piece(state.next_piece.value(), RIGHT_COLUMN_LEFT, UPPER_LABEL_TOP + px(next_h) + PREVIEW_GAP, ctx);

    const fw::Text hold = panel_text("HOLD");
    const fw::Text::Size hold_size = hold.measure(ctx);
    fw::queue_text(ctx, hold, { LEFT_COLUMN_RIGHT - px(hold_size.w), UPPER_LABEL_TOP }, fw::WHITE);
    if (state.held_piece) {
        // The I is four cells wide, every other kind three; each ends at the column's edge.
        const float width = CELL_PX * (state.held_piece->letter == U'I' ? 4.0f : 3.0f);
        draw_panel_piece(*state.held_piece, LEFT_COLUMN_RIGHT - width, UPPER_LABEL_TOP + px(hold_size.h) + PREVIEW_GAP, ctx);
    }

    const fw::Text level = panel_text("LEVEL");
    const fw::Text::Size level_size = level.measure(ctx);
    fw::queue_text(ctx, level, { LEFT_COLUMN_RIGHT - px(level_size.w), LOWER_LABEL_TOP }, fw::WHITE);
    const fw::Text level_value = panel_text(decimal(state.level));
    fw::queue_text(ctx, level_value,
        { LEFT_COLUMN_RIGHT - px(level_size.w) / 2.0f - px(level_value.measure(ctx).w) / 2.0f, LOWER_LABEL_TOP + VALUE_GAP + px(level_size.h) },
        fw::WHITE);

    const fw::Text score = panel_text("SCORE");
    fw::queue_text(ctx, score, { RIGHT_COLUMN_LEFT, LOWER_LABEL_TOP }, fw::WHITE);
    // Centred on a line set by the LEVEL label's width, so both numbers sit the same distance
    // in from the well.
    const fw::Text score_value = panel_text(decimal(state.score));
    fw::queue_text(ctx, score_value,
        { RIGHT_COLUMN_LEFT + px(level_size.w) / 2.0f - px(score_value.measure(ctx).w) / 2.0f,
            LOWER_LABEL_TOP + VALUE_GAP + px(score.measure(ctx).h) },
        fw::WHITE);

    // Drawing the frame-rate text renders the whole batch with it, moved by its position.
    fw::draw_text(ctx, fw::Text("FPS: " + decimal(state.fps)), fw::DrawParams { .dest = FPS_POSITION });
    fw::flush_text(ctx);
}

}
