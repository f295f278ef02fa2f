/*
 * Draws shapes and text into a headless window, reads the frame back and compares pixels, so the
 * tests pin down what lands on the screen rather than which renderer calls were made. Single-shape
 * tests clear to black, draw, read back, and then list the columns or rows holding an exact colour
 * and compare them with an inclusive range. Later tests draw several shapes to fix their order,
 * their blending and the place of text between them. The last ones cover reading back before and
 * after a frame is presented.
 */
#include "framework/graphics.h"
#include "framework/testing.h"
#include "framework/text.h"

#include "support/headless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kolvex::test {
namespace {

using Rgba = fw::Pixels::Rgba;

constexpr Rgba BLACK_PX { 0, 0, 0, 255 };
constexpr Rgba WHITE_PX { 255, 255, 255, 255 };

// The columns (or rows) along a horizontal (vertical) run of pixels that hold `colour`.
std::vector<int> painted_columns(const fw::Pixels& pixels, int row, Rgba colour)
{
    // Filled in ascending order, so it compares directly with run(). The match is exact on all
    // four channels: a blended or slightly off pixel counts as unpainted.
    std::vector<int> columns;
    for (int x = 0; x < pixels.width; ++x)
        if (pixels.at(x, row) == colour)
            columns.push_back(x);
    return columns;
}
std::vector<int> painted_rows(const fw::Pixels& pixels, int column, Rgba colour)
{
    std::vector<int> rows;
    for (int y = 0; y < pixels.height; ++y)
        if (pixels.at(column, y) == colour)
            rows.push_back(y);
    return rows;
}
std::vector<int> run(int first, int last)
{
    // Both ends are included: run(30, 430) holds 401 values. A last below first gives an empty
    // list.
    std::vector<int> values;
    for (int v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

// GoogleTest builds a new fixture for each test, so a test starts with its own context and its own
// count of presented frames.
class Graphics : public ::testing::Test {
protected:
    fw::Context& ctx() { return headless.ctx(); }
    fw::Pixels paint(const fw::Shape& shape, const fw::DrawParams& params = {})
    {
        // Clearing first lets one test paint many cases in a row without pixels of the previous
        // case showing up in the next.
        fw::clear(ctx(), fw::BLACK);
        fw::draw(ctx(), shape, params);
        return fw::read_pixels(ctx());
    }

    Headless headless;
};

TEST_F(Graphics, OnePixelLineCoversItsColumnOrRowFromEndToEnd)
{
    struct Case {
        const char* name;
        fw::Point from, to;
    };
    // The same line is given in both directions because the end point must be painted whichever
    // end it is: y = 30 and y = 430 both belong to the 401 pixels.
    const Case vertical[] = {
        { "downwards", { 140, 30 }, { 140, 430 } },
        { "upwards", { 140, 430 }, { 140, 30 } },
    };
    for (const Case& c : vertical) {
        SCOPED_TRACE(c.name);
        const fw::Pixels pixels = paint(fw::Shape::line(ctx(), { c.from, c.to }, 1.0f, fw::WHITE));
        EXPECT_EQ(painted_rows(pixels, 140, WHITE_PX), run(30, 430));
        // The neighbouring columns hold no white, so the line is one pixel wide and not shifted by
        // rounding.
        EXPECT_EQ(painted_rows(pixels, 139, WHITE_PX), std::vector<int> {});
        EXPECT_EQ(painted_rows(pixels, 141, WHITE_PX), std::vector<int> {});
    }
    const Case horizontal[] = {
        { "rightwards", { 20, 200 }, { 300, 200 } },
        { "leftwards", { 300, 200 }, { 20, 200 } },
    };
    for (const Case& c : horizontal) {
        SCOPED_TRACE(c.name);
        const fw::Pixels pixels = paint(fw::Shape::line(ctx(), { c.from, c.to }, 1.0f, fw::WHITE));
        EXPECT_EQ(painted_columns(pixels, 200, WHITE_PX), run(20, 300));
        EXPECT_EQ(painted_columns(pixels, 199, WHITE_PX), std::vector<int> {});
        EXPECT_EQ(painted_columns(pixels, 201, WHITE_PX), std::vector<int> {});
    }
}

TEST_F(Graphics, PolylinePaintsEverySegment)
{
    // The corner at (10, 50) belongs to both segments, so it has to appear at the end of the
    // column's run and at the start of the row's.
    const fw::Pixels pixels = paint(fw::Shape::line(ctx(), { { 10, 10 }, { 10, 50 }, { 60, 50 } }, 1.0f, fw::WHITE));
    EXPECT_EQ(painted_rows(pixels, 10, WHITE_PX), run(10, 50));
    EXPECT_EQ(painted_columns(pixels, 50, WHITE_PX), run(10, 60));
}

TEST_F(Graphics, StrokedRectangleRunsAlongBothEdgesInclusive)
{
    // The well's border: 201 × 401 at (140, 30) has its sides at x = 140 and 341 and its top
    // and bottom at y = 30 and 431.
    const fw::Pixels pixels = paint(fw::Shape::rectangle(ctx(), fw::DrawMode::Stroke, { 140, 30, 201, 401 }, fw::WHITE));
    // A stroke reaches x + w and y + h themselves, so a width of 201 from x = 140 spans 202
    // columns, 140 to 341.
    for (int column : { 140, 341 }) {
        SCOPED_TRACE("side at x = " + std::to_string(column));
        EXPECT_EQ(painted_rows(pixels, column, WHITE_PX), run(30, 431));
    }
    for (int row : { 30, 431 }) {
        SCOPED_TRACE("edge at y = " + std::to_string(row));
        EXPECT_EQ(painted_columns(pixels, row, WHITE_PX), run(140, 341));
    }
    // Inside and outside, one pixel away, nothing.
    EXPECT_EQ(painted_columns(pixels, 31, WHITE_PX), (std::vector<int> { 140, 341 }));
    EXPECT_EQ(painted_columns(pixels, 29, WHITE_PX), std::vector<int> {});
    EXPECT_EQ(painted_columns(pixels, 432, WHITE_PX), std::vector<int> {});
    EXPECT_EQ(painted_rows(pixels, 139, WHITE_PX), std::vector<int> {});
    EXPECT_EQ(painted_rows(pixels, 342, WHITE_PX), std::vector<int> {});
}

TEST_F(Graphics, TranslucentStrokePaintsEachPixelOnce)
{
    // Half-white over black: a pixel painted twice would come out brighter than 128.
    const fw::Color half_white { 1.0f, 1.0f, 1.0f, 0.5f };
    // Half of 255 is 127.5, which rounds to 128. A second coat would add half of the remaining
    // distance to white and give about 191, so a corner shared by two edges shows up at once.
    const Rgba once { 128, 128, 128, 255 };
    struct Case {
        const char* name;
        fw::Rect bounds;
    };
    // The small bounds make edges touch or coincide: height 1 puts them on rows 10 and 11, height
    // 0 puts both on row 10, and width 0 puts both sides on column 10. These are the shapes where
    // overlapping edges would be blended twice.
    const Case cases[] = {
        { "ordinary", { 10, 10, 20, 30 } },
        { "one pixel high", { 10, 10, 20, 1 } },
        { "flat", { 10, 10, 20, 0 } },
        { "a single column", { 10, 10, 0, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fw::Pixels pixels = paint(fw::Shape::rectangle(ctx(), fw::DrawMode::Stroke, c.bounds, half_white));
        // The far edges are inclusive: { 10, 10, 20, 30 } gives columns 10 to 30 and rows 10 to
        // 40.
        const int x0 = int(c.bounds.x), y0 = int(c.bounds.y), x1 = x0 + int(c.bounds.w), y1 = y0 + int(c.bounds.h);
        std::vector<int> edge_rows { y0 };
        if (y1 != y0)
            edge_rows.push_back(y1);
        for (int row : edge_rows)
            EXPECT_EQ(painted_columns(pixels, row, once), run(x0, x1));
        // With a width of 0, x0 equals x1 and both checks look at the same column.
        EXPECT_EQ(painted_rows(pixels, x0, once), run(y0, y1));
        EXPECT_EQ(painted_rows(pixels, x1, once), run(y0, y1));
    }
}

TEST_F(Graphics, FilledRectangleCoversWidthTimesHeightPixels)
{
    const fw::Color grey = fw::Color::from_rgb(100, 100, 100);
    const Rgba grey_px { 100, 100, 100, 255 };
    // A fill stops one pixel short of x + w, unlike a stroke: 19 pixels from x = 141 end at 159,
    // and column 160 stays black.
    const fw::Pixels pixels = paint(fw::Shape::rectangle(ctx(), fw::DrawMode::Fill, { 141, 31, 19, 19 }, grey));
    EXPECT_EQ(painted_columns(pixels, 31, grey_px), run(141, 159));
    EXPECT_EQ(painted_columns(pixels, 49, grey_px), run(141, 159));
    EXPECT_EQ(painted_rows(pixels, 141, grey_px), run(31, 49));
    EXPECT_EQ(painted_rows(pixels, 159, grey_px), run(31, 49));
    EXPECT_EQ(painted_columns(pixels, 50, grey_px), std::vector<int> {});
    EXPECT_EQ(painted_rows(pixels, 160, grey_px), std::vector<int> {});
}

TEST_F(Graphics, DrawParamsMoveAndTintTheShape)
{
    fw::DrawParams params;
    // The destination is added to the shape's own position: x = 10 + 100 = 110 and y = 20 + 200 =
    // 220. The tint is carried by a white shape, so the result is the tint colour itself.
    params.dest = { 100, 200 };
    params.color = fw::Color { 1.0f, 0.0f, 1.0f, 1.0f };
    const fw::Pixels pixels = paint(fw::Shape::rectangle(ctx(), fw::DrawMode::Fill, { 10, 20, 5, 5 }, fw::WHITE), params);
    const Rgba magenta { 255, 0, 255, 255 };
    EXPECT_EQ(painted_columns(pixels, 220, magenta), run(110, 114));
    EXPECT_EQ(painted_rows(pixels, 110, magenta), run(220, 224));
}

TEST_F(Graphics, ClearPaintsTheWholeFrame)
{
    // Drawn before the clear so that there is something to cover; left-over white pixels would be
    // counted below.
    fw::draw(ctx(), fw::Shape::rectangle(ctx(), fw::DrawMode::Fill, { 0, 0, 100, 100 }, fw::WHITE));
    fw::clear(ctx(), fw::Color::from_rgb(10, 20, 30));
    const fw::Pixels pixels = fw::read_pixels(ctx());
    // The size is asserted first because an empty picture would make the count below 0 and let the
    // test pass.
    ASSERT_EQ(pixels.width, 480);
    ASSERT_EQ(pixels.height, 480);
    int others = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            others += pixels.at(x, y) == Rgba { 10, 20, 30, 255 } ? 0 : 1;
    EXPECT_EQ(others, 0);
}

TEST(Color, EightBitChannelsAreDividedBy255WithOpaqueAlpha)
{
    for (int value = 0; value <= 255; ++value) {
        SCOPED_TRACE(value);
        const auto v = static_cast<std::uint8_t>(value);
        const fw::Color c = fw::Color::from_rgb(v, 0, 255);
        // The division is done in double and then narrowed, and the comparison is exact, so
        // from_rgb must round to the very same float for all 256 values.
        EXPECT_EQ(c.r, static_cast<float>(value / 255.0));
        EXPECT_EQ(c.g, 0.0f);
        EXPECT_EQ(c.b, 1.0f);
        EXPECT_EQ(c.a, 1.0f);
    }
    EXPECT_NEAR(fw::Color::from_rgb(128, 0, 0).r, 0.50196f, 1e-5f);
    EXPECT_EQ(fw::Color::from_rgb(0, 0, 0), fw::BLACK);
}

TEST_F(Graphics, ColoursPaintAsTheirEightBitValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        fw::Color colour;
        Rgba expected;
    };
    // Expected values come from scaling by 255 and rounding: 0.5 becomes 127.5 and paints as 128.
    const Case cases[] = {
        { "orange from 8-bit channels", fw::Color::from_rgb(255, 128, 0), { 255, 128, 0, 255 } },
        { "grey from 8-bit channels", fw::Color::from_rgb(100, 100, 100), { 100, 100, 100, 255 } },
        { "a channel that is not a number paints as 0", fw::Color { nan, 1.0f, 0.5f, 1.0f }, { 0, 255, 128, 255 } },
        { "channels beyond 0..1 are clamped", fw::Color { -3.0f, 7.0f, 0.0f, 1.0f }, { 0, 255, 0, 255 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fw::Pixels pixels = paint(fw::Shape::rectangle(ctx(), fw::DrawMode::Fill, { 50, 50, 10, 10 }, c.colour));
        EXPECT_EQ(pixels.at(55, 55), c.expected);
        // One pixel left of the rectangle, which starts at x = 50; it shows that the odd colours
        // do not spill over or alter the background.
        EXPECT_EQ(pixels.at(49, 55), BLACK_PX);
    }
    // Clearing takes a colour as well, so channels that are not numbers must come out as 0 here
    // too.
    fw::clear(ctx(), fw::Color { nan, nan, nan, 1.0f });
    EXPECT_EQ(fw::read_pixels(ctx()).at(0, 0), BLACK_PX);
}

// Rectangles of one colour are sent to the renderer together, and opaque colours are drawn
// without blending; what lands on the screen must still be every shape in the order it was
// drawn, blended where its colour is translucent. Each scene names the pixels it decides.
TEST_F(Graphics, ShapesLandInTheOrderTheyWereDrawn)
{
    const fw::Color red = fw::Color::from_rgb(255, 0, 0), blue = fw::Color::from_rgb(0, 0, 255);
    const fw::Color half_white { 1.0f, 1.0f, 1.0f, 0.5f };
    // The shape is a temporary that is gone after the statement, so rectangles gathered for later
    // must not depend on it.
    const auto fill = [](fw::Context& c, fw::Rect r, fw::Color colour) {
        fw::draw(c, fw::Shape::rectangle(c, fw::DrawMode::Fill, r, colour));
    };
    struct Probe {
        int x, y;
        Rgba expected;
    };
    struct Case {
        const char* name;
        std::function<void(fw::Context&)> scene;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        { "a colour drawn again over another one",
            [&](fw::Context& c) {
                // The squares cover 10 to 49, 30 to 69 and 40 to 79 on both axes. Sending both
                // reds before the blue would turn (45, 45) blue; sending both after it would turn
                // (35, 35) red.
                fill(c, { 10, 10, 40, 40 }, red);
                fill(c, { 30, 30, 40, 40 }, blue);
                fill(c, { 40, 40, 40, 40 }, red);
            },
            { { 20, 20, { 255, 0, 0, 255 } }, { 35, 35, { 0, 0, 255, 255 } }, { 45, 45, { 255, 0, 0, 255 } },
                { 75, 75, { 255, 0, 0, 255 } } } },
        { "translucent over opaque, and opaque over that",
            [&](fw::Context& c) {
                // The columns are 10 to 49, 30 to 69 and 60 to 99. At x = 40 half-white lies over
                // red and gives 255, 128, 128; at x = 55 it lies over black; at x = 65 the opaque
                // red hides it.
                fill(c, { 10, 10, 40, 40 }, red);
                fill(c, { 30, 10, 40, 40 }, half_white);
                fill(c, { 60, 10, 40, 40 }, red);
            },
            { { 20, 20, { 255, 0, 0, 255 } }, { 40, 20, { 255, 128, 128, 255 } }, { 55, 20, { 128, 128, 128, 255 } },
                { 65, 20, { 255, 0, 0, 255 } } } },
        { "a slanted line between rectangles of one colour",
            [&](fw::Context& c) {
                // The line must split the two reds: it shows over the first at (110, 110) but is
                // hidden by the second at (125, 125). The point (105, 115) is off the line and
                // stays red.
                fill(c, { 100, 100, 20, 20 }, red);
                fw::draw(c, fw::Shape::line(c, { { 90, 90 }, { 130, 130 } }, 1.0f, blue));
                fill(c, { 120, 120, 20, 20 }, red);
            },
            { { 110, 110, { 0, 0, 255, 255 } }, { 105, 115, { 255, 0, 0, 255 } }, { 125, 125, { 255, 0, 0, 255 } },
                { 95, 95, { 0, 0, 255, 255 } } } },
        { "a clear over what was drawn before it",
            [&](fw::Context& c) {
                // If this rectangle were still waiting when the clear ran and were drawn
                // afterwards, (10, 10) would come out red.
                fill(c, { 0, 0, 100, 100 }, red);
                fw::clear(c, fw::Color::from_rgb(0, 50, 0));
                fill(c, { 50, 50, 10, 10 }, red);
            },
            { { 10, 10, { 0, 50, 0, 255 } }, { 55, 55, { 255, 0, 0, 255 } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each scene starts from black, so its probes do not depend on the scene before it.
        fw::clear(ctx(), fw::BLACK);
        c.scene(ctx());
        const fw::Pixels pixels = fw::read_pixels(ctx());
        for (const Probe& probe : c.probes) {
            SCOPED_TRACE(std::to_string(probe.x) + ", " + std::to_string(probe.y));
            const Rgba p = pixels.at(probe.x, probe.y);
            // Half-white over a colour rounds to either side of the half, depending on the
            // renderer.
            EXPECT_NEAR(p.r, probe.expected.r, 1);
            EXPECT_NEAR(p.g, probe.expected.g, 1);
            EXPECT_NEAR(p.b, probe.expected.b, 1);
        }
    }
}

TEST_F(Graphics, TextLiesOverTheShapesBeforeItAndUnderThoseAfterIt)
{
    const Rgba blue_px { 0, 0, 255, 255 };
    fw::clear(ctx(), fw::BLACK);
    fw::draw(ctx(), fw::Shape::rectangle(ctx(), fw::DrawMode::Fill, { 200, 200, 200, 40 }, fw::Color::from_rgb(0, 0, 255)));
    fw::queue_text(ctx(), std::move(fw::Text("HOLD").set_scale(40.0f)), { 200, 200 }, fw::WHITE);
    // Text is only queued by the call above; flushing it here, before the red rectangle is drawn,
    // is what puts it between the two shapes.
    fw::flush_text(ctx());
    fw::draw(ctx(), fw::Shape::rectangle(ctx(), fw::DrawMode::Fill, { 200, 200, 30, 40 }, fw::Color::from_rgb(255, 0, 0)));
    const fw::Pixels pixels = fw::read_pixels(ctx());
    int white_on_blue = 0, others = 0;
    for (int y = 200; y < 240; ++y) {
        for (int x = 200; x < 400; ++x) {
            const Rgba p = pixels.at(x, y);
            // The red rectangle covers columns 200 to 229, so each pixel there must be pure red; a
            // trace of text on top counts as an error.
            if (x < 230)
                others += p == Rgba { 255, 0, 0, 255 } ? 0 : 1;
            else
                white_on_blue += p == WHITE_PX ? 1 : 0;
            if (x >= 230 && p != WHITE_PX && p != blue_px)
                // Anti-aliased edges mix white into the blue and nothing else (the blue itself
                // a level or two off, as SDL's blending rounds).
                others += p.r == p.g && p.b >= 250 ? 0 : 1;
        }
    }
    // Guards against a vacuous pass: with no text drawn at all, the right-hand part would be plain
    // blue and others would still be 0.
    EXPECT_GT(white_on_blue, 50);
    EXPECT_EQ(others, 0);
}

TEST_F(Graphics, WhatIsDrawnLastShowsInTheReadBackAndThePresentedFrame)
{
    // Rectangles still gathered when the frame is read or presented are part of it.
    fw::clear(ctx(), fw::BLACK);
    fw::draw(ctx(), fw::Shape::rectangle(ctx(), fw::DrawMode::Fill, { 5, 5, 10, 10 }, fw::WHITE));
    // Read without presenting first, so the read-back itself has to include a rectangle that was
    // only just drawn.
    EXPECT_EQ(fw::read_pixels(ctx()).at(10, 10), WHITE_PX);
    fw::draw(ctx(), fw::Shape::rectangle(ctx(), fw::DrawMode::Fill, { 20, 5, 10, 10 }, fw::WHITE));
    fw::present(ctx());
    // The second rectangle covers columns 20 to 29, so x = 25 is white only if presenting sent it
    // out as well.
    EXPECT_EQ(fw::read_pixels(ctx()).at(25, 10), WHITE_PX);
}

TEST_F(Graphics, PresentCountsFramesAndKeepsThePicture)
{
    EXPECT_EQ(fw::presented_frames(ctx()), 0u);
    fw::clear(ctx(), fw::WHITE);
    fw::present(ctx());
    EXPECT_EQ(fw::presented_frames(ctx()), 1u);
    // Reading after the present still finds the white frame; the picture is not lost when it is
    // shown.
    EXPECT_EQ(fw::read_pixels(ctx()).at(240, 240), WHITE_PX);
    // Two presents with nothing drawn in between count as two frames, taking the total from 1 to
    // 3.
    fw::present(ctx());
    fw::present(ctx());
    EXPECT_EQ(fw::presented_frames(ctx()), 3u);
}

}
}
