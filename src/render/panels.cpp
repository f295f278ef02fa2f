#include "render/panels.h"

#include "framework/graphics.h"
#include "framework/text.h"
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
// The left column is aligned to its right edge, the right column to its left edge.
constexpr float LEFT_COLUMN_RIGHT = 120.0f;
constexpr float RIGHT_COLUMN_LEFT = 360.0f;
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

fw::Text panel_text(std::string contents) { return std::move(fw::Text(std::move(contents)).set_scale(PANEL_SCALE)); }

// Paints a kind's spawn grid, rows 1 to 3 (row 0 is empty in every kind), from `left` and
// with grid row 0 at `top`.
void draw_panel_piece(const TetrominoKind& kind, float left, float top, fw::Context& ctx)
{
    const ShapeGrid& grid = kind.shapes[0];
    for (int r = 1; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!grid[r][c])
                continue;
            const fw::Rect cell { left + CELL_PX * static_cast<float>(c), top + CELL_PX * static_cast<float>(r), CELL_PX, CELL_PX };
            fw::draw(ctx, fw::Shape::rectangle(ctx, fw::DrawMode::Fill, cell, kind.color));
        }
    }
}

}

float game_over_anchor_x(std::uint32_t width_px) { return CENTRE_X - px(width_px / 2); }

void draw_panels(const GameState& state, fw::Context& ctx)
{
    if (state.game_over) {
        fw::Text text = std::move(fw::Text("Game Over").set_scale(OVERLAY_SCALE));
        fw::queue_text(ctx, text, { game_over_anchor_x(text.measure(ctx).w), 100.0f }, fw::WHITE);
    }
    if (state.paused) {
        // Halved exactly; the text layer puts the result on the nearest pixel.
        fw::Text text = std::move(fw::Text("Paused").set_scale(OVERLAY_SCALE));
        const fw::Text::Size size = text.measure(ctx);
        fw::queue_text(ctx, text, { CENTRE_X - px(size.w) / 2.0f, 240.0f - px(size.h) / 2.0f }, fw::WHITE);
    }

    const fw::Text next = panel_text("NEXT");
    fw::queue_text(ctx, next, { RIGHT_COLUMN_LEFT, 30.0f }, fw::WHITE);
    const std::uint32_t next_h = next.measure(ctx).h;
    draw_panel_piece(state.next_piece.value(), RIGHT_COLUMN_LEFT, px(next_h) + 32.0f, ctx);

    const fw::Text hold = panel_text("HOLD");
    const fw::Text::Size hold_size = hold.measure(ctx);
    fw::queue_text(ctx, hold, { LEFT_COLUMN_RIGHT - px(hold_size.w), 30.0f }, fw::WHITE);
    if (state.held_piece) {
        // The I is four cells wide; one cell further left it ends at the column's edge like
        // every other kind.
        const float left = state.held_piece->letter == U'I' ? 40.0f : 60.0f;
        draw_panel_piece(*state.held_piece, left, px(hold_size.h) + 32.0f, ctx);
    }

    const fw::Text level = panel_text("LEVEL");
    const fw::Text::Size level_size = level.measure(ctx);
    fw::queue_text(ctx, level, { LEFT_COLUMN_RIGHT - px(level_size.w), 230.0f }, fw::WHITE);
    const fw::Text level_value = panel_text(decimal(state.level));
    fw::queue_text(ctx, level_value,
        { LEFT_COLUMN_RIGHT - px(level_size.w) / 2.0f - px(level_value.measure(ctx).w) / 2.0f, 240.0f + px(level_size.h) }, fw::WHITE);

    const fw::Text score = panel_text("SCORE");
    fw::queue_text(ctx, score, { RIGHT_COLUMN_LEFT, 230.0f }, fw::WHITE);
    // Centred on a line set by the LEVEL label's width, so both numbers sit the same distance
    // in from the well.
    const fw::Text score_value = panel_text(decimal(state.score));
    fw::queue_text(ctx, score_value,
        { RIGHT_COLUMN_LEFT + px(level_size.w) / 2.0f - px(score_value.measure(ctx).w) / 2.0f, 240.0f + px(score.measure(ctx).h) },
        fw::WHITE);

    // Drawing the frame-rate text renders the whole batch with it, moved by its position.
    fw::draw_text(ctx, fw::Text("FPS: " + decimal(state.fps)), fw::DrawParams { .dest = FPS_POSITION });
    fw::flush_text(ctx);
}

}
