/*
 * Paints whole frames in a headless context and checks, pixel by pixel, the NEXT and HOLD pieces,
 * the side labels and values, the two overlay texts and the frame rate. A test usually alters
 * quiet_state(), calls paint() and compares the returned pixels with fixed cell positions or with
 * places worked out from measured text sizes. Sizes are measured in the same context because they
 * depend on the font. Reference pictures are drawn into that context too and replace its contents,
 * so the frame under test has to be read back before any reference is drawn.
 */
#include "render/frame_check.h"

#include "framework/graphics.h"
#include "framework/text.h"
#include "render/panels.h"
#include "render/playfield.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace kolvex::test {

namespace {

// A corner and a size, the form area_is() takes. Box holds four edges instead, with right and
// bottom just outside the area. Both are filled from four plain ints, so a mix-up would still
// compile.
struct Area {
    int x, y, w, h;
};

TEST(Panels, NextAndHoldShowTheirPiecesFromSpawnGridRows)
{
    struct Square {
        Area area;
        std::optional<char32_t> colour_of; // none: black
    };
    struct PanelCase {
        const char* name;
        std::optional<char32_t> held;
        char32_t next;
        // Rows are given from the label's height: y = H + dy.
        std::vector<std::pair<Area, std::optional<char32_t>>> squares;
    };
    const PanelCase cases[] = {
        { "held I one cell left", U'I', U'T',
            { { { 40, 52, 80, 20 }, U'I' }, { { 20, 52, 20, 20 }, std::nullopt }, { { 40, 32, 80, 20 }, std::nullopt },
                { { 40, 72, 80, 20 }, std::nullopt } } },
        { "held O", U'O', U'T',
            { { { 80, 52, 40, 40 }, U'O' }, { { 60, 52, 20, 40 }, std::nullopt }, { { 80, 92, 40, 20 }, std::nullopt } } },
        { "held T", U'T', U'O', { { { 80, 52, 20, 20 }, U'T' }, { { 60, 72, 60, 20 }, U'T' }, { { 60, 52, 20, 20 }, std::nullopt } } },
        { "next I", std::nullopt, U'I',
            { { { 360, 52, 80, 20 }, U'I' }, { { 440, 52, 20, 20 }, std::nullopt }, { { 360, 72, 80, 20 }, std::nullopt } } },
        { "next O", std::nullopt, U'O',
            { { { 380, 52, 40, 40 }, U'O' }, { { 360, 52, 20, 40 }, std::nullopt }, { { 420, 52, 20, 40 }, std::nullopt } } },
        { "next Z", std::nullopt, U'Z', { { { 360, 52, 40, 20 }, U'Z' }, { { 380, 72, 40, 20 }, U'Z' }, { { 360, 72, 20, 20 }, std::nullopt } } },
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context and state for each case, so no case sees pixels or a held piece left by
        // the one before.
        Headless h;
        GameState state = quiet_state();
        if (c.held)
            state.held_piece = kind_of(*c.held);
        state.next_piece = kind_of(c.next);
        const fw::Pixels pixels = paint(state, h.ctx());
        for (const auto& [area, letter] : c.squares) {
            // The left column's squares hang under HOLD, the right column's under NEXT.
            const int label_h = static_cast<int>(measured(h.ctx(), area.x < 240 ? "HOLD" : "NEXT", 20.0f).h);
            // The black squares matter as much as the coloured ones: they lie right beside the
            // piece and catch one that is shifted by a cell or has a cell too many.
            const Rgba expected = letter ? rgba_of(kind_of(*letter)) : BLACK_PX;
            EXPECT_TRUE(area_is(pixels, area.x, label_h + area.y, area.w, area.h, expected));
        }
    }
}

TEST(Panels, NoHeldPieceShowsTheHoldLabelAlone)
{
    Headless h;
    GameState state = quiet_state();
    const fw::Pixels pixels = paint(state, h.ctx());
    // The label's box starts at y = 32, its anchor 30 plus the 2 px shift. The black area under it
    // ends at y = 230, the anchor of LEVEL, and at x = 140, where the well's white border begins.
    const int hold_h = static_cast<int>(measured(h.ctx(), "HOLD", 20.0f).h);
    // Under the label down to the LEVEL label, the whole left column is black.
    EXPECT_TRUE(area_is(pixels, 0, 32 + hold_h, 140, 230 - 32 - hold_h, BLACK_PX));
    // The label itself is there.
    EXPECT_TRUE(ink_on_black(pixels, Box { 0, 28, 140, 32 + hold_h }).has_value());
}

TEST(Panels, PanelPiecesKeepTheirColoursWhenTheGameIsOver)
{
    Headless h;
    GameState state = quiet_state();
    state.held_piece = kind_of(U'S');
    state.next_piece = kind_of(U'L');
    // A settled red cell as a control: it must come out grey below, which proves that the
    // game-over colouring was active in the very frame where the panel pieces kept theirs.
    state.board[19][4] = Color::from_rgb(255, 0, 0);
    state.game_over = true;
    const fw::Pixels pixels = paint(state, h.ctx());
    const int hold_h = static_cast<int>(measured(h.ctx(), "HOLD", 20.0f).h);
    const int next_h = static_cast<int>(measured(h.ctx(), "NEXT", 20.0f).h);
    // S: row 1 columns 1 and 2; L: row 1 column 2.
    EXPECT_TRUE(area_is(pixels, 80, hold_h + 52, 40, 20, rgba_of(kind_of(U'S'))));
    EXPECT_TRUE(area_is(pixels, 400, next_h + 52, 20, 20, rgba_of(kind_of(U'L'))));
    EXPECT_TRUE(cell_is(pixels, 19, 4, GAME_OVER_PX));
}

// A text of the side panels, where it was queued and what it says.
struct Placed {
    std::string contents;
    float scale;
    // The position before the 2 px shift and the rounding; on_screen() turns it into a pixel.
    float anchor_x, anchor_y;
};

// A black frame with only `text`, drawn at (x, y) on screen.
fw::Pixels drawn_alone(fw::Context& ctx, const Placed& text, int x, int y)
{
    // Wipes whatever the context showed. The position is used as given, without the shift for
    // queued texts, so callers pass a result of on_screen().
    fw::clear(ctx, fw::BLACK);
    fw::draw_text(ctx, fw::Text(text.contents).set_scale(text.scale),
        fw::DrawParams { .dest = { static_cast<float>(x), static_cast<float>(y) } });
    return fw::read_pixels(ctx);
}

::testing::AssertionResult same_pixels(const fw::Pixels& actual, const fw::Pixels& expected, Box area)
{
    // The area is clipped to the actual frame, so a box with its margin may reach over the edge.
    // The expected frame must be at least as large, and an area that is empty after clipping
    // counts as equal.
    for (int y = std::max(0, area.top); y < std::min(actual.height, area.bottom); ++y) {
        for (int x = std::max(0, area.left); x < std::min(actual.width, area.right); ++x) {
            if (actual.at(x, y) != expected.at(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << describe(actual.at(x, y)) << ", expected "
                                                     << describe(expected.at(x, y));
        }
    }
    return ::testing::AssertionSuccess();
}

// The anchors of the labels and values, from the measured sizes.
std::vector<Placed> side_texts(fw::Context& ctx, const GameState& state)
{
    const fw::Text::Size hold = measured(ctx, "HOLD", 20.0f);
    const fw::Text::Size level = measured(ctx, "LEVEL", 20.0f);
    const fw::Text::Size score = measured(ctx, "SCORE", 20.0f);
    // Values are centred under their labels, 10 px below the label's box. If LEVEL were 60 wide
    // and its value 10, the value's anchor would be 120 - 30 - 5 = 85. The score is centred on
    // half the width of LEVEL too, not of SCORE.
    const std::string level_value = std::to_string(state.level);
    const std::string score_value = std::to_string(state.score);
    // Kept in float so that half pixels survive until on_screen() rounds the finished anchor;
    // rounding each half earlier could move a text by a pixel.
    const auto w = [](std::uint32_t px) { return static_cast<float>(px); };
    return {
        { "NEXT", 20.0f, 360.0f, 30.0f },
        { "HOLD", 20.0f, 120.0f - w(hold.w), 30.0f },
        { "LEVEL", 20.0f, 120.0f - w(level.w), 230.0f },
        { level_value, 20.0f, 120.0f - w(level.w) / 2.0f - w(measured(ctx, level_value.c_str(), 20.0f).w) / 2.0f, 240.0f + w(level.h) },
        { "SCORE", 20.0f, 360.0f, 230.0f },
        { score_value, 20.0f, 360.0f + w(level.w) / 2.0f - w(measured(ctx, score_value.c_str(), 20.0f).w) / 2.0f, 240.0f + w(score.h) },
    };
}

TEST(Panels, EachTextsInkFillsItsMeasuredBoxTwoPixelsFromItsAnchor)
{
    const struct {
        const char* name;
        std::int32_t level, score;
    } cases[] = {
        { "start of a game", 1, 0 },
        { "later on", 12, 48250 },
        // The lowest score would reach over the well's border; this one stays beside it.
        { "negative values", -3, -98765 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Headless h;
        GameState state = quiet_state();
        state.level = c.level;
        state.score = c.score;
        const fw::Pixels pixels = paint(state, h.ctx());
        for (const Placed& text : side_texts(h.ctx(), state)) {
            SCOPED_TRACE(text.contents);
            const fw::Text::Size size = measured(h.ctx(), text.contents.c_str(), text.scale);
            const Box box { on_screen(text.anchor_x), on_screen(text.anchor_y), on_screen(text.anchor_x) + static_cast<int>(size.w),
                on_screen(text.anchor_y) + static_cast<int>(size.h) };
            // Searched 6 px beyond the box on each side, so that ink spilling out of it is found
            // and fails the checks below instead of being cut off unseen.
            const std::optional<Box> ink = ink_on_black(pixels, Box { box.left - 6, box.top - 6, box.right + 6, box.bottom + 6 });
            ASSERT_TRUE(ink.has_value());
            EXPECT_GE(ink->left, box.left) << *ink << " in " << box;
            EXPECT_GE(ink->top, box.top) << *ink << " in " << box;
            // The right edge must match exactly, which ties the drawn text to its measured width.
            // Top and bottom are only limits, as not every text has glyphs that reach the full
            // height.
            EXPECT_EQ(ink->right, box.right) << *ink << " in " << box;
            EXPECT_LE(ink->bottom, box.bottom) << *ink << " in " << box;
            // The first glyph starts at the box's left edge, less its bearing: a minus sign
            // included in the width is drawn too.
            EXPECT_LE(ink->left - box.left, 3) << *ink << " in " << box;
            // Pixel for pixel the text drawn alone at its place on screen: the right words, at
            // the right height as well as the right width.
            EXPECT_TRUE(same_pixels(pixels, drawn_alone(h.ctx(), text, box.left, box.top),
                Box { box.left - 3, box.top - 3, box.right + 3, box.bottom + 3 }));
        }
    }
}

TEST(Panels, TheScoreGrowsToBothSidesOfItsCentreLine)
{
    Headless h;
    // 362 is the anchor 360 plus the 2 px shift.
    const float centre = 362.0f + static_cast<float>(measured(h.ctx(), "LEVEL", 20.0f).w) / 2.0f;
    std::vector<int> widths;
    for (std::int32_t score : { 7, 4200, 1234567 }) {
        SCOPED_TRACE(score);
        GameState state = quiet_state();
        state.score = score;
        const fw::Pixels pixels = paint(state, h.ctx());
        // Starts at x = 342, just right of the well's white border at 341, which would otherwise
        // count as ink.
        const std::optional<Box> ink = ink_on_black(pixels, Box { 342, 255, 480, 300 });
        ASSERT_TRUE(ink.has_value());
        EXPECT_NEAR((ink->left + ink->right) / 2.0f, centre, 2.0f);
        widths.push_back(ink->right - ink->left);
    }
    // A failed ASSERT in the loop leaves the test, so all three widths are present here.
    EXPECT_LT(widths[0], widths[1]);
    EXPECT_LT(widths[1], widths[2]);
}

// The width is halved as an integer before it is taken from 240: 139 / 2 gives 69 and so 171, the
// same as for 138, where halving in float would give 170.5. Width 481 gives 240 - 240 = 0.
TEST(Panels, GameOverIsHalvedOnWholePixels)
{
    const struct {
        std::uint32_t w;
        float x;
    } cases[] = { { 138, 171.0f }, { 139, 171.0f }, { 1, 240.0f }, { 0, 240.0f }, { 481, 0.0f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(game_over_anchor_x(c.w), c.x);
    }
}

// The frame with the game over, paused, both or neither, the board empty and the falling piece
// out of sight, so that the overlays are the only difference between them.
fw::Pixels overlay_frame(fw::Context& ctx, bool game_over, bool paused)
{
    GameState state = quiet_state();
    state.game_over = game_over;
    state.paused = paused;
    return paint(state, ctx);
}

// Relies on game_over_anchor_x() for the left edge; the overlay test also works that position out
// by itself.
Box game_over_box(fw::Context& ctx)
{
    const fw::Text::Size size = measured(ctx, "Game Over", 28.0f);
    const int left = on_screen(game_over_anchor_x(size.w));
    return Box { left, on_screen(100.0f), left + static_cast<int>(size.w), on_screen(100.0f) + static_cast<int>(size.h) };
}

// Halved in float and rounded only at the end: a width of 139 gives the anchor 170.5, and
// on_screen() makes it 173.
Box paused_box(fw::Context& ctx)
{
    const fw::Text::Size size = measured(ctx, "Paused", 28.0f);
    const int left = on_screen(240.0f - static_cast<float>(size.w) / 2.0f);
    const int top = on_screen(240.0f - static_cast<float>(size.h) / 2.0f);
    return Box { left, top, left + static_cast<int>(size.w), top + static_cast<int>(size.h) };
}

// ASSERT_TRUE returns from this helper alone, before the empty optional is read; the calling test
// carries on with its next check.
void expect_ink_fills(const std::optional<Box>& ink, const Box& box)
{
    ASSERT_TRUE(ink.has_value());
    EXPECT_GE(ink->left, box.left) << *ink << " in " << box;
    EXPECT_LE(ink->left - box.left, 3) << *ink << " in " << box;
    EXPECT_GE(ink->top, box.top) << *ink << " in " << box;
    EXPECT_EQ(ink->right, box.right) << *ink << " in " << box;
    EXPECT_LE(ink->bottom, box.bottom) << *ink << " in " << box;
}

TEST(Panels, OverlaysAreCentredOverTheWell)
{
    Headless h;
    fw::Context& ctx = h.ctx();
    const fw::Pixels neither = overlay_frame(ctx, false, false);
    // The two areas meet at y = 170, between the overlays, so each text can be looked for by
    // itself and shown to be absent from the other's area.
    const Box upper { 0, 0, 480, 170 }, middle { 0, 170, 480, 300 };
    const Box over = game_over_box(ctx), pause = paused_box(ctx);

    const fw::Pixels game_over = overlay_frame(ctx, true, false);
    expect_ink_fills(ink_over(game_over, neither, upper), over);
    EXPECT_FALSE(ink_over(game_over, neither, middle).has_value());
    // Whole pixels either side of the centre line x = 242.
    EXPECT_LE(std::abs((over.left + over.right) - 2 * 242), 1);

    const fw::Pixels paused = overlay_frame(ctx, false, true);
    expect_ink_fills(ink_over(paused, neither, middle), pause);
    EXPECT_FALSE(ink_over(paused, neither, upper).has_value());
    // Centred on (242, 242), rounded to the nearest pixel.
    EXPECT_LE(std::abs((pause.left + pause.right) - 2 * 242), 1);
    EXPECT_LE(std::abs((pause.top + pause.bottom) - 2 * 242), 1);

    const fw::Pixels both = overlay_frame(ctx, true, true);
    expect_ink_fills(ink_over(both, neither, upper), over);
    expect_ink_fills(ink_over(both, neither, middle), pause);
    // Nothing else of the frame changes.
    EXPECT_FALSE(ink_over(both, neither, Box { 0, 300, 480, 480 }).has_value());

    // Each frame is the plain one with its texts drawn on top at their places on screen:
    // "Game Over" at (240 - W / 2 in whole pixels, 100) and "Paused" at (240 - W / 2,
    // 240 - H / 2) on the nearest pixel, both moved by (2, 2).
    const fw::Text::Size over_size = measured(ctx, "Game Over", 28.0f);
    const fw::Text::Size paused_size = measured(ctx, "Paused", 28.0f);
    const fw::Point over_at { static_cast<float>(242 - static_cast<int>(over_size.w / 2)), 102.0f };
    const fw::Point paused_at { std::floor(242.0f - static_cast<float>(paused_size.w) / 2.0f + 0.5f),
        std::floor(242.0f - static_cast<float>(paused_size.h) / 2.0f + 0.5f) };
    // Repaints the plain frame on every call, so texts from the previous call are gone before the
    // wanted ones are drawn on top.
    const auto plain_with = [&](bool with_over, bool with_paused) {
        (void)overlay_frame(ctx, false, false);
        if (with_over)
            fw::draw_text(ctx, fw::Text("Game Over").set_scale(28.0f), fw::DrawParams { .dest = over_at });
        if (with_paused)
            fw::draw_text(ctx, fw::Text("Paused").set_scale(28.0f), fw::DrawParams { .dest = paused_at });
        return fw::read_pixels(ctx);
    };
    // Whole frames are compared, so a stray change anywhere fails, even outside the areas searched
    // above.
    EXPECT_EQ(game_over.rgba, plain_with(true, false).rgba);
    EXPECT_EQ(paused.rgba, plain_with(false, true).rgba);
    EXPECT_EQ(both.rgba, plain_with(true, true).rgba);
}

TEST(Panels, TextLiesOnTopOfTheFallingPiece)
{
    Headless h;
    GameState state = quiet_state();
    // An I lying in row 4, under the middle of "Game Over".
    state.current = piece_of(U'I', 0, 3, 3);
    state.game_over = true;
    const fw::Pixels pixels = paint(state, h.ctx());
    int white = 0;
    // Exactly the piece's four cells: row 4 starts at y = 30 + 80 = 110, and columns 3 to 6 span x
    // = 200 to 280.
    for (int y = 110; y < 130; ++y) {
        for (int x = 200; x < 280; ++x)
            white += pixels.at(x, y) == WHITE_PX;
    }
    // The piece is light grey; pure white there can only be the text.
    EXPECT_GT(white, 20);
}

TEST(Panels, FrameRateShowsInTheCornerFromZero)
{
    for (std::uint8_t fps : { 0, 60, 255 }) {
        // Cast to int because a std::uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(fps));
        Headless h;
        GameState state = quiet_state();
        state.fps = fps;
        const fw::Pixels frame = paint(state, h.ctx());

        fw::clear(h.ctx(), fw::BLACK);
        fw::draw_text(h.ctx(), fw::Text("FPS: " + std::to_string(fps)), fw::DrawParams { .dest = { 2.0f, 2.0f } });
        const fw::Pixels reference = fw::read_pixels(h.ctx());
        // Left of the well and above the HOLD label, whose box starts at y = 32, so the frame-rate
        // text is the only ink expected here.
        const Box corner { 0, 0, 140, 28 };
        // Without ink in the reference, two black corners would match and the comparison would
        // prove nothing.
        ASSERT_TRUE(ink_on_black(reference, corner).has_value());
        for (int y = corner.top; y < corner.bottom; ++y) {
            for (int x = corner.left; x < corner.right; ++x)
                ASSERT_EQ(frame.at(x, y), reference.at(x, y)) << "at (" << x << ", " << y << ")";
        }
        const std::optional<Box> ink = ink_on_black(frame, corner);
        ASSERT_TRUE(ink.has_value());
        EXPECT_GE(ink->left, 2);
        EXPECT_GE(ink->top, 2);
        EXPECT_EQ(ink->right, 2 + static_cast<int>(fw::Text("FPS: " + std::to_string(fps)).measure(h.ctx()).w));
    }
}

TEST(Panels, RepaintingReusesFontsAndGlyphs)
{
    Headless h;
    GameState state = quiet_state();
    state.held_piece = kind_of(U'J');
    state.score = 9876543;
    state.level = 10;
    state.fps = 210;
    state.game_over = true;
    state.paused = true;
    (void)paint(state, h.ctx());
    // Taken after the first paint, which has to load what it needs; from here on the counters must
    // stand still.
    const fw::TextCacheStats first = fw::text_cache_stats(h.ctx());

    // Different numbers made of digits already drawn, at the scales already drawn.
    state.score = 3456789;
    // At scale 20 the first frame drew 9876543 and 10, which cover the digits of 3456789 and 1.
    // The frame rate has its own scale, so 102 reuses the digits of 210.
    state.level = 1;
    state.fps = 102;
    (void)paint(state, h.ctx());
    (void)paint(state, h.ctx());
    const fw::TextCacheStats later = fw::text_cache_stats(h.ctx());
    EXPECT_EQ(later.fonts_opened, first.fonts_opened);
    EXPECT_EQ(later.glyphs_rasterized, first.glyphs_rasterized);
    EXPECT_EQ(later.textures_created, first.textures_created);
}

}

}
