#include "render/playfield.h"

#include "framework/graphics.h"
#include "game/collision.h"
#include "game/piece_cells.h"
#include "render/layout.h"
#include "render/panels.h"

namespace kolvex {

namespace {

constexpr Color GRID_GREY = Color::from_rgb(100, 100, 100);
constexpr Color GHOST_GREY = Color::from_rgb(100, 100, 100);
constexpr Color GAME_OVER_GREY = Color::from_rgb(200, 200, 200);

void fill(fw::Context& ctx, fw::Rect rect, Color color)
{
    fw::draw(ctx, fw::Shape::rectangle(ctx, fw::DrawMode::Fill, rect, color));
}

// The square of the well's cell at this row and column, less `inset` pixels on its top and
// left sides. Rows and columns outside the board give squares outside the well.
fw::Rect cell_rect(int row, int column, float inset = 0.0f)
{
    return fw::Rect { WELL_LEFT_PX + CELL_PX * static_cast<float>(column) + inset, WELL_TOP_PX + CELL_PX * static_cast<float>(row) + inset,
        CELL_PX - inset, CELL_PX - inset };
}

void draw_well(fw::Context& ctx)
{
    // Only vertical lines: the rows are told apart by the black insets of the empty cells. The
    // first one, at the well's left edge, lies wholly under the border's left side and top,
    // which are painted over it in white; it would change no pixel, so it is left out.
    for (int j = 1; j < BOARD_COLUMNS; ++j) {
        const float x = WELL_LEFT_PX + CELL_PX * static_cast<float>(j);
        fw::draw(ctx, fw::Shape::line(ctx, { { x, WELL_TOP_PX }, { x, WELL_TOP_PX + WELL_HEIGHT_PX } }, 1.0f, GRID_GREY));
    }
    // One pixel wider and taller than the cells, so that its right and bottom sides sit just
    // outside them, at x = 341 and y = 431.
    fw::draw(ctx, fw::Shape::rectangle(ctx, fw::DrawMode::Stroke,
        fw::Rect { WELL_LEFT_PX, WELL_TOP_PX, WELL_WIDTH_PX + 1.0f, WELL_HEIGHT_PX + 1.0f }, fw::WHITE));
}

// Only the filled cells are painted. An empty cell is black and leaves its top and left edge
// unpainted, which keeps the grid line to its left visible; inside that edge there is nothing
// yet but the black of the clear (the grid lines and the border lie on the edges), so its black
// square would change no pixel and is left out. A filled cell covers its whole square, grid line
// and all, so neighbours merge into one block: cells of one colour side by side in a row are
// painted as one rectangle, the same pixels with less work for the renderer.
void draw_board(const GameState& state, fw::Context& ctx)
{
    const auto painted = [&](const Color& cell) { return state.game_over ? GAME_OVER_GREY : cell; };
    for (std::size_t r = 0; r < state.board.size(); ++r) {
        const auto& row = state.board[r];
        for (std::size_t c = 0; c < row.size();) {
            if (is_empty(row[c])) {
                ++c;
                continue;
            }
            const Color color = painted(row[c]);
            std::size_t end = c + 1;
            while (end < row.size() && !is_empty(row[end]) && painted(row[end]) == color)
                ++end;
            fw::Rect run = cell_rect(static_cast<int>(r), static_cast<int>(c));
            run.w = CELL_PX * static_cast<float>(end - c);
            fill(ctx, run, color);
            c = end;
        }
    }
}

}

void draw_tetromino(Tetromino piece, Color color, fw::Context& ctx)
{
    // Not clipped to the well: a cell in row -1 is painted above the border.
    for (const Cell& cell : piece_cells(piece))
        fill(ctx, cell_rect(cell.row, cell.column), color);
}

fw::Status draw(GameState& state, fw::Context& ctx)
{
    // The window keeps showing the last frame until something visible changes.
    if (!state.needs_redraw)
        return fw::Status::ok();
    state.needs_redraw = false;

    fw::clear(ctx, fw::BLACK);
    draw_well(ctx);
    draw_board(state, ctx);

    const Tetromino& current = state.current.value();
    // Painted before the falling piece, so a piece that cannot fall hides its own ghost.
    draw_tetromino(landing_position(current, state.board), GHOST_GREY, ctx);
    draw_tetromino(current, state.game_over ? GAME_OVER_GREY : current.kind.color, ctx);

    draw_panels(state, ctx);
    fw::present(ctx);
    return fw::Status::ok();
}

}
