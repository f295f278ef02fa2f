#include "render/frame_check.h"

#include "framework/error.h"
#include "framework/graphics.h"
#include "game/piece_cells.h"
#include "render/playfield.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>

namespace kolvex::test {

namespace {

// What the empty well looks like at a pixel of the area x 140..341, y 30..431.
Rgba empty_well_at(int x, int y)
{
    if (x == 140 || x == 341 || y == 30 || y == 431)
        return WHITE_PX;
    if (x >= 160 && x <= 320 && (x - 140) % 20 == 0 && y <= 430)
        return GRID_PX;
    return BLACK_PX;
}

TEST(Playfield, EmptyBoardShowsBlackCellsGreyColumnsAndTheWhiteBorder)
{
    Headless h;
    GameState state = quiet_state();
    const fw::Pixels pixels = paint(state, h.ctx());
    int mismatches = 0;
    for (int y = 30; y <= 431; ++y) {
        for (int x = 140; x <= 341; ++x) {
            if (pixels.at(x, y) != empty_well_at(x, y) && mismatches++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << describe(pixels.at(x, y)) << ", expected "
                              << describe(empty_well_at(x, y));
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Spelled out: the 19 × 19 black square of a cell, its grid line, and no line below it.
    EXPECT_TRUE(area_is(pixels, 161, 51, 19, 19, BLACK_PX));
    EXPECT_TRUE(area_is(pixels, 160, 31, 1, 400, GRID_PX));
    EXPECT_EQ(pixels.at(150, 70), BLACK_PX);
    EXPECT_EQ(pixels.at(340, 200), BLACK_PX);
    // Outside the border nothing of the well shows.
    EXPECT_EQ(pixels.at(139, 200), BLACK_PX);
    EXPECT_EQ(pixels.at(342, 200), BLACK_PX);
    EXPECT_EQ(pixels.at(200, 432), BLACK_PX);
}

TEST(Playfield, FilledCellsCoverTheirWholeSquareAndTheGridLine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        int r, c;
        Color cell;
        bool game_over;
        Rgba expected;
    } cases[] = {
        { "red cell", 5, 3, Color::from_rgb(255, 0, 0), false, { 255, 0, 0, 255 } },
        { "cell on the border corner", 0, 0, Color::from_rgb(0, 0, 255), false, { 0, 0, 255, 255 } },
        { "bottom right cell", 19, 9, Color::from_rgb(0, 255, 0), false, { 0, 255, 0, 255 } },
        { "black with a channel not a number", 8, 6, Color { nan, 0.0f, 0.0f, 1.0f }, false, BLACK_PX },
        { "filled cell while the game is over", 12, 2, Color::from_rgb(255, 0, 255), true, GAME_OVER_PX },
        { "half-transparent black while over", 12, 7, Color { 0.0f, 0.0f, 0.0f, 0.5f }, true, GAME_OVER_PX },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Headless h;
        GameState state = quiet_state();
        state.board[c.r][c.c] = c.cell;
        state.game_over = c.game_over;
        const fw::Pixels pixels = paint(state, h.ctx());
        EXPECT_TRUE(cell_is(pixels, c.r, c.c, c.expected));
        // The cell below is still an empty one, with its grid line.
        if (c.r < 19) {
            EXPECT_EQ(pixels.at(140 + 20 * c.c + 10, 30 + 20 * (c.r + 1) + 10), BLACK_PX);
        }
    }
}

TEST(Playfield, HalfTransparentBlackIsPaintedAsAFilledCell)
{
    Headless h;
    GameState state = quiet_state();
    state.board[7][4] = Color { 0.0f, 0.0f, 0.0f, 0.5f };
    const fw::Pixels pixels = paint(state, h.ctx());
    // Painted over its grid line, which shows through dimmed: the cell took the whole square.
    const Rgba line_under_cell = pixels.at(220, 30 + 20 * 7 + 5);
    EXPECT_LT(line_under_cell.r, GRID_PX.r);
    EXPECT_GT(line_under_cell.r, 0);
    EXPECT_EQ(pixels.at(220, 30 + 20 * 8 + 5), GRID_PX);
}

TEST(Playfield, NeighbouringFilledCellsMergeIntoOneBlock)
{
    Headless h;
    GameState state = quiet_state();
    for (int c = 2; c <= 5; ++c) {
        state.board[18][c] = Color::from_rgb(255, 128, 0);
        state.board[19][c] = Color::from_rgb(255, 128, 0);
    }
    const fw::Pixels pixels = paint(state, h.ctx());
    EXPECT_TRUE(area_is(pixels, 180, 390, 80, 40, rgba_of(kind_of(U'L'))));
}

TEST(Playfield, EveryCellOfARowKeepsItsOwnColourWhereRunsOfOneColourBreak)
{
    // Cells of one colour side by side are painted together; each must still end where its
    // colour does, and an empty cell between two of one colour keeps its grid line and black.
    // The row is the bottom one.
    const struct {
        const char* name;
        const char* row;
        bool game_over;
    } cases[] = {
        { "runs of two colours and a gap", "LLTTL.LL.I", false },
        { "one colour across the row but a gap", "ZZZZ.ZZZZZ", false },
        { "the game over greys every run alike", "LLTTL.LLSI", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Headless h;
        GameState state = quiet_state();
        state.board = board_from_picture({ c.row });
        state.game_over = c.game_over;
        const fw::Pixels pixels = paint(state, h.ctx());
        for (int col = 0; col < 10; ++col) {
            SCOPED_TRACE(col);
            const char letter = c.row[col];
            if (letter == '.') {
                EXPECT_TRUE(area_is(pixels, 141 + 20 * col, 411, 19, 19, BLACK_PX));
                if (col > 0) {
                    EXPECT_EQ(pixels.at(140 + 20 * col, 415), GRID_PX);
                }
                continue;
            }
            EXPECT_TRUE(cell_is(pixels, 19, col, c.game_over ? GAME_OVER_PX : rgba_of(kind_of(static_cast<char32_t>(letter)))));
        }
    }
}

TEST(Playfield, TranslucentCellsSideBySideAreEachBlendedOnce)
{
    Headless h;
    GameState state = quiet_state();
    const Color half_white { 1.0f, 1.0f, 1.0f, 0.5f };
    for (int col = 3; col <= 6; ++col)
        state.board[10][col] = half_white;
    const fw::Pixels pixels = paint(state, h.ctx());
    for (int col = 3; col <= 6; ++col) {
        SCOPED_TRACE(col);
        // Half-white over the black clear, and over the grey of the grid line at the left edge.
        EXPECT_NEAR(pixels.at(150 + 20 * col, 240).r, 128, 1);
        EXPECT_NEAR(pixels.at(140 + 20 * col, 240).r, 178, 1);
    }
}

TEST(Playfield, GhostMarksTheLandingRowInGrey)
{
    Headless h;
    GameState state = quiet_state();
    // A stack in column 4 whose top is row 15: an O over columns 4 and 5 lands on rows 13, 14.
    for (int r = 15; r < 20; ++r)
        state.board[r][4] = Color::from_rgb(255, 0, 0);
    state.current = piece_of(U'O', 0, 3, 2);
    const fw::Pixels pixels = paint(state, h.ctx());
    const Rgba yellow = rgba_of(kind_of(U'O'));
    for (int r : { 3, 4 }) {
        EXPECT_TRUE(cell_is(pixels, r, 4, yellow));
        EXPECT_TRUE(cell_is(pixels, r, 5, yellow));
    }
    for (int r : { 13, 14 }) {
        EXPECT_TRUE(cell_is(pixels, r, 4, GHOST_PX));
        EXPECT_TRUE(cell_is(pixels, r, 5, GHOST_PX));
    }
    // Nothing grey one row lower, where the ghost would overlap the stack.
    EXPECT_EQ(pixels.at(140 + 20 * 5 + 10, 30 + 20 * 15 + 10), BLACK_PX);
}

TEST(Playfield, GhostIsHiddenUnderAPieceThatCannotFall)
{
    const struct {
        const char* name;
        Tetromino current;
        int stack_top; // first filled row under the piece, 20 for the floor
    } cases[] = {
        { "on the floor", piece_of(U'O', 0, 3, 17), 20 },
        { "on settled cells", piece_of(U'T', 0, 2, 10), 13 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Headless h;
        GameState state = quiet_state();
        for (int r = c.stack_top; r < 20; ++r) {
            for (int col = 0; col < 10; ++col)
                state.board[r][col] = Color::from_rgb(0, 0, 255);
        }
        state.current = c.current;
        const fw::Pixels pixels = paint(state, h.ctx());
        // No ghost grey anywhere in the cells: only the grid lines are that grey.
        for (int y = 31; y < 431; ++y) {
            for (int x = 141; x < 341; ++x) {
                if ((x - 140) % 20 == 0)
                    continue;
                ASSERT_NE(pixels.at(x, y), GHOST_PX) << "at (" << x << ", " << y << ")";
            }
        }
        const Rgba own = rgba_of(c.current.kind);
        for (const Cell& cell : piece_cells(c.current))
            EXPECT_TRUE(cell_is(pixels, cell.row, cell.column, own));
    }
}

TEST(Playfield, GameOverTurnsBoardAndPieceLightGreyButNotTheGhost)
{
    Headless h;
    GameState state = quiet_state();
    state.board[19][0] = Color::from_rgb(255, 0, 0);
    state.board[19][9] = Color::from_rgb(0, 255, 255);
    state.current = piece_of(U'T', 0, 3, 5);
    state.game_over = true;
    const fw::Pixels pixels = paint(state, h.ctx());
    EXPECT_TRUE(cell_is(pixels, 19, 0, GAME_OVER_PX));
    EXPECT_TRUE(cell_is(pixels, 19, 9, GAME_OVER_PX));
    // The T's cells: (6, 4) and row 7, columns 3 to 5.
    EXPECT_TRUE(cell_is(pixels, 6, 4, GAME_OVER_PX));
    for (int col = 3; col <= 5; ++col)
        EXPECT_TRUE(cell_is(pixels, 7, col, GAME_OVER_PX));
    // Its ghost rests on the floor: (18, 4) and row 19, columns 3 to 5.
    EXPECT_TRUE(cell_is(pixels, 18, 4, GHOST_PX));
    for (int col = 3; col <= 5; ++col)
        EXPECT_TRUE(cell_is(pixels, 19, col, GHOST_PX));
    // Empty cells stay black.
    EXPECT_TRUE(area_is(pixels, 141 + 20 * 8, 31 + 20 * 10, 19, 19, BLACK_PX));
}

TEST(Playfield, CellsInRowMinusOneArePaintedAboveTheBorder)
{
    Headless h;
    GameState state = quiet_state();
    // An upright I in column 5 reaching from row -1 to row 2.
    state.current = piece_of(U'I', 1, 3, -1);
    const fw::Pixels pixels = paint(state, h.ctx());
    const Rgba cyan = rgba_of(kind_of(U'I'));
    EXPECT_TRUE(area_is(pixels, 240, 10, 20, 20, cyan));
    EXPECT_TRUE(area_is(pixels, 240, 30, 20, 60, cyan));
    EXPECT_EQ(pixels.at(250, 9), BLACK_PX);
    // The border's top row beside it is still white.
    EXPECT_EQ(pixels.at(239, 30), WHITE_PX);
    EXPECT_EQ(pixels.at(260, 30), WHITE_PX);
}

TEST(Playfield, DrawTetrominoPaintsEachCellInTheGivenColour)
{
    Headless h;
    fw::clear(h.ctx(), fw::BLACK);
    // An S turned once, at column 6 and row 10: cells (11, 7), (12, 7), (12, 8), (13, 8).
    const Rgba violet { 128, 0, 255, 255 };
    draw_tetromino(piece_of(U'S', 1, 6, 10), Color::from_rgb(128, 0, 255), h.ctx());
    const fw::Pixels pixels = fw::read_pixels(h.ctx());
    int painted = 0;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x)
            painted += pixels.at(x, y) == violet;
    }
    EXPECT_EQ(painted, 4 * 20 * 20);
    EXPECT_TRUE(cell_is(pixels, 11, 7, violet));
    EXPECT_TRUE(cell_is(pixels, 12, 7, violet));
    EXPECT_TRUE(cell_is(pixels, 12, 8, violet));
    EXPECT_TRUE(cell_is(pixels, 13, 8, violet));
}

TEST(Playfield, NothingIsPaintedWhileNoRedrawIsAsked)
{
    Headless h;
    GameState state = quiet_state();
    const fw::Pixels first = paint(state, h.ctx());
    EXPECT_FALSE(state.needs_redraw);
    const std::uint64_t presented = fw::presented_frames(h.ctx());

    // A change that nobody announced is not painted.
    state.board[10][5] = Color::from_rgb(255, 0, 0);
    state.game_over = true;
    EXPECT_TRUE(draw(state, h.ctx()).is_ok());
    EXPECT_TRUE(draw(state, h.ctx()).is_ok());
    EXPECT_EQ(fw::presented_frames(h.ctx()), presented);
    EXPECT_FALSE(state.needs_redraw);
    EXPECT_EQ(fw::read_pixels(h.ctx()).rgba, first.rgba);

    // Asked once, painted once.
    state.needs_redraw = true;
    EXPECT_TRUE(draw(state, h.ctx()).is_ok());
    EXPECT_EQ(fw::presented_frames(h.ctx()), presented + 1);
    EXPECT_FALSE(state.needs_redraw);
    EXPECT_TRUE(cell_is(fw::read_pixels(h.ctx()), 10, 5, GAME_OVER_PX));
}

TEST(Playfield, BrokenStatesStopTheFrameBeforeItIsPresented)
{
    Headless h;
    const std::uint64_t presented = fw::presented_frames(h.ctx());
    {
        GameState state = quiet_state();
        state.current.reset();
        EXPECT_THROW((void)draw(state, h.ctx()), std::bad_optional_access);
    }
    {
        GameState state = quiet_state();
        state.next_piece.reset();
        EXPECT_THROW((void)draw(state, h.ctx()), std::bad_optional_access);
    }
    EXPECT_EQ(fw::presented_frames(h.ctx()), presented);
    try {
        draw_tetromino(piece_of(U'T', 4, 3, 3), fw::WHITE, h.ctx());
        ADD_FAILURE() << "a piece in rotation 4 was drawn";
    } catch (const fw::Stop& stop) {
        EXPECT_STREQ(stop.what(), "Invalid rotation state");
    }
}

}

}
