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
    std::vector<int> values;
    for (int v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

class Graphics : public ::testing::Test {
protected:
    fw::Context& ctx() { return headless.ctx(); }
    fw::Pixels paint(const fw::Shape& shape, const fw::DrawParams& params = {})
    {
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
    const Case vertical[] = {
        { "downwards", { 140, 30 }, { 140, 430 } },
        { "upwards", { 140, 430 }, { 140, 30 } },
    };
    for (const Case& c : vertical) {
        SCOPED_TRACE(c.name);
        const fw::Pixels pixels = paint(fw::Shape::line(ctx(), { c.from, c.to }, 1.0f, fw::WHITE));
        EXPECT_EQ(painted_rows(pixels, 140, WHITE_PX), run(30, 430));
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
    const fw::Pixels pixels = paint(fw::Shape::line(ctx(), { { 10, 10 }, { 10, 50 }, { 60, 50 } }, 1.0f, fw::WHITE));
    EXPECT_EQ(painted_rows(pixels, 10, WHITE_PX), run(10, 50));
    EXPECT_EQ(painted_columns(pixels, 50, WHITE_PX), run(10, 60));
}

TEST_F(Graphics, StrokedRectangleRunsAlongBothEdgesInclusive)
{
    // The well's border: 201 × 401 at (140, 30) has its sides at x = 140 and 341 and its top
    // and bottom at y = 30 and 431.
    const fw::Pixels pixels = paint(fw::Shape::rectangle(ctx(), fw::DrawMode::Stroke, { 140, 30, 201, 401 }, fw::WHITE));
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
    const Rgba once { 128, 128, 128, 255 };
    struct Case {
        const char* name;
        fw::Rect bounds;
    };
    const Case cases[] = {
        { "ordinary", { 10, 10, 20, 30 } },
        { "one pixel high", { 10, 10, 20, 1 } },
        { "flat", { 10, 10, 20, 0 } },
        { "a single column", { 10, 10, 0, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fw::Pixels pixels = paint(fw::Shape::rectangle(ctx(), fw::DrawMode::Stroke, c.bounds, half_white));
        const int x0 = int(c.bounds.x), y0 = int(c.bounds.y), x1 = x0 + int(c.bounds.w), y1 = y0 + int(c.bounds.h);
        std::vector<int> edge_rows { y0 };
        if (y1 != y0)
            edge_rows.push_back(y1);
        for (int row : edge_rows)
            EXPECT_EQ(painted_columns(pixels, row, once), run(x0, x1));
        EXPECT_EQ(painted_rows(pixels, x0, once), run(y0, y1));
        EXPECT_EQ(painted_rows(pixels, x1, once), run(y0, y1));
    }
}

TEST_F(Graphics, FilledRectangleCoversWidthTimesHeightPixels)
{
    const fw::Color grey = fw::Color::from_rgb(100, 100, 100);
    const Rgba grey_px { 100, 100, 100, 255 };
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
    params.dest = { 100, 200 };
    params.color = fw::Color { 1.0f, 0.0f, 1.0f, 1.0f };
    const fw::Pixels pixels = paint(fw::Shape::rectangle(ctx(), fw::DrawMode::Fill, { 10, 20, 5, 5 }, fw::WHITE), params);
    const Rgba magenta { 255, 0, 255, 255 };
    EXPECT_EQ(painted_columns(pixels, 220, magenta), run(110, 114));
    EXPECT_EQ(painted_rows(pixels, 110, magenta), run(220, 224));
}

TEST_F(Graphics, ClearPaintsTheWholeFrame)
{
    fw::draw(ctx(), fw::Shape::rectangle(ctx(), fw::DrawMode::Fill, { 0, 0, 100, 100 }, fw::WHITE));
    fw::clear(ctx(), fw::Color::from_rgb(10, 20, 30));
    const fw::Pixels pixels = fw::read_pixels(ctx());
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
        EXPECT_EQ(pixels.at(49, 55), BLACK_PX);
    }
    fw::clear(ctx(), fw::Color { nan, nan, nan, 1.0f });
    EXPECT_EQ(fw::read_pixels(ctx()).at(0, 0), BLACK_PX);
}

// On the software renderer the framework writes the clear, opaque rectangles and white glyphs
// into the frame itself instead of asking SDL's renderer; the pictures must not differ by one
// pixel. Each scene is painted both ways, mixing what the framework writes itself with what only
// the renderer does, in the order given.
class DirectPainting : public Graphics {
protected:
    ::testing::AssertionResult same_both_ways(const std::function<void(fw::Context&)>& scene)
    {
        fw::Context& c = ctx();
        if (!fw::testing::set_direct_painting(c, true))
            return ::testing::AssertionFailure() << "the framework does not paint by itself on the headless driver";
        scene(c);
        const fw::Pixels direct = fw::read_pixels(c);
        fw::testing::set_direct_painting(c, false);
        scene(c);
        const fw::Pixels rendered = fw::read_pixels(c);
        fw::testing::set_direct_painting(c, true);
        int differing = 0;
        std::string first;
        for (int y = 0; y < rendered.height; ++y) {
            for (int x = 0; x < rendered.width; ++x) {
                const Rgba a = direct.at(x, y), b = rendered.at(x, y);
                if (a == b)
                    continue;
                if (differing++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(a.r) + "," + std::to_string(a.g)
                        + "," + std::to_string(a.b) + " instead of " + std::to_string(b.r) + "," + std::to_string(b.g) + "," + std::to_string(b.b);
            }
        }
        if (differing > 0)
            return ::testing::AssertionFailure() << differing << " pixels differ, the first at " << first;
        return ::testing::AssertionSuccess();
    }

    static void fill(fw::Context& c, fw::Rect r, fw::Color colour, const fw::DrawParams& params = {})
    {
        fw::draw(c, fw::Shape::rectangle(c, fw::DrawMode::Fill, r, colour), params);
    }

    // Bands of every byte value in every channel, each channel counting its own way, for glyphs
    // to blend over.
    static void colour_bands(fw::Context& c)
    {
        for (int x = 0; x < 480; ++x) {
            const auto byte = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
            fill(c, { static_cast<float>(x), 0, 1, 240 }, fw::Color::from_rgb(byte(x), byte(255 - x), byte(x * 7)));
            fill(c, { static_cast<float>(x), 240, 1, 240 }, fw::Color::from_rgb(byte(x * 3), byte(x / 2), byte(200 - x)));
        }
    }

    static fw::Text text(const char* contents, float scale) { return std::move(fw::Text(contents).set_scale(scale)); }
};

TEST_F(DirectPainting, TheWellAndItsCellsAsTheGamePaintsThem)
{
    EXPECT_TRUE(same_both_ways([](fw::Context& c) {
        fw::clear(c, fw::BLACK);
        for (int j = 0; j < 10; ++j) {
            const float x = 140.0f + 20.0f * static_cast<float>(j);
            fw::draw(c, fw::Shape::line(c, { { x, 30 }, { x, 430 } }, 1.0f, fw::Color::from_rgb(100, 100, 100)));
        }
        fw::draw(c, fw::Shape::rectangle(c, fw::DrawMode::Stroke, { 140, 30, 201, 401 }, fw::WHITE));
        for (int r = 0; r < 20; ++r) {
            for (int col = 0; col < 10; ++col) {
                const bool empty = (r * 7 + col * 3) % 5 != 0;
                const float inset = empty ? 1.0f : 0.0f;
                const fw::Color colour = empty ? fw::BLACK : fw::Color::from_rgb(static_cast<std::uint8_t>(r * 12), 200, static_cast<std::uint8_t>(col * 25));
                fill(c, { 140.0f + 20.0f * static_cast<float>(col) + inset, 30.0f + 20.0f * static_cast<float>(r) + inset, 20 - inset, 20 - inset }, colour);
            }
        }
        // A piece above the well, and one reaching past the window's edge.
        fill(c, { 200, 10, 20, 20 }, fw::Color::from_rgb(0, 240, 240));
        fill(c, { 470, 470, 20, 20 }, fw::Color::from_rgb(240, 0, 0));
    }));
}

TEST_F(DirectPainting, RectanglesAndLinesOfEveryKindInTheirOrder)
{
    EXPECT_TRUE(same_both_ways([](fw::Context& c) {
        fw::clear(c, fw::Color { 0.2f, 0.4f, 0.6f, 0.5f });
        // Cut by every edge of the frame, and wholly outside it.
        fill(c, { -5, -5, 20, 20 }, fw::Color::from_rgb(255, 0, 0));
        fill(c, { 470, 100, 30, 7 }, fw::Color::from_rgb(0, 255, 0));
        fill(c, { 100, 475, 9, 30 }, fw::Color::from_rgb(0, 0, 255));
        fill(c, { -100, 10, 50, 5 }, fw::WHITE);
        fill(c, { 600, 600, 5, 5 }, fw::WHITE);
        fill(c, { 0, 0, 480, 1 }, fw::Color::from_rgb(9, 8, 7));
        // Translucent colours over opaque ones and opaque ones over those again.
        fill(c, { 30, 30, 100, 100 }, fw::Color::from_rgb(200, 10, 10));
        fill(c, { 60, 60, 100, 100 }, fw::Color { 0.0f, 1.0f, 0.0f, 0.5f });
        fill(c, { 90, 90, 20, 20 }, fw::Color::from_rgb(10, 10, 200));
        fill(c, { 95, 95, 100, 30 }, fw::Color { 1.0f, 1.0f, 1.0f, 0.25f });
        fill(c, { 100, 100, 5, 5 }, fw::Color::from_rgb(1, 2, 3));
        // Places and sizes off whole pixels, empty and turned-around rectangles.
        fill(c, { 200.5f, 20.25f, 30.75f, 10.5f }, fw::Color::from_rgb(250, 250, 0));
        fill(c, { 240, 20, 0, 10 }, fw::WHITE);
        fill(c, { 250, 20, 0.5f, 0.5f }, fw::WHITE);
        fill(c, { 260, 40, -10, -10 }, fw::WHITE);
        // Moved, scaled and tinted by the draw parameters, opaque and translucent.
        fill(c, { 10, 200, 20, 20 }, fw::Color::from_rgb(255, 128, 0), fw::DrawParams { .dest = { 5, 5 }, .scale = { 2, 3 } });
        fill(c, { 10, 300, 20, 20 }, fw::WHITE, fw::DrawParams { .dest = { 0.5f, 0 } });
        fill(c, { 60, 300, 20, 20 }, fw::WHITE, fw::DrawParams { .color = { 1.0f, 0.5f, 0.25f, 1.0f } });
        fill(c, { 90, 300, 20, 20 }, fw::WHITE, fw::DrawParams { .color = { 1.0f, 1.0f, 1.0f, 0.5f } });
        // Lines straight and slanted, wide and thin, and strokes.
        fw::draw(c, fw::Shape::line(c, { { 300, 200 }, { 400, 200 }, { 400, 300 }, { 300, 350 }, { 300, 200 } }, 1.0f, fw::Color::from_rgb(0, 200, 255)));
        fw::draw(c, fw::Shape::line(c, { { 320, 220 }, { 380, 220 } }, 4.0f, fw::Color::from_rgb(255, 0, 255)));
        fw::draw(c, fw::Shape::line(c, { { 320, 240 }, { 320, 280 } }, 3.0f, fw::Color { 1.0f, 1.0f, 0.0f, 0.5f }));
        fw::draw(c, fw::Shape::rectangle(c, fw::DrawMode::Stroke, { 350, 350, 60, 40 }, fw::Color { 1.0f, 0.0f, 0.0f, 0.5f }));
        fw::draw(c, fw::Shape::rectangle(c, fw::DrawMode::Stroke, { 360, 360, 20, 10 }, fw::WHITE));
    }));
}

TEST_F(DirectPainting, GlyphsBlendOverEveryByteValueAndAtTheEdges)
{
    EXPECT_TRUE(same_both_ways([](fw::Context& c) {
        fw::clear(c, fw::BLACK);
        colour_bands(c);
        const char* line = "Game Over fjord Paused -2147483648";
        for (int row = 0; row < 8; ++row)
            fw::queue_text(c, text(line, 20.0f + 4.0f * static_cast<float>(row)), { -3.0f * static_cast<float>(row), 60.0f * static_cast<float>(row) - 5.0f }, fw::WHITE);
        // Half outside the frame on each side.
        fw::queue_text(c, text("Kolvex", 40.0f), { -20, 200 }, fw::WHITE);
        fw::queue_text(c, text("Kolvex", 40.0f), { 440, 200 }, fw::WHITE);
        fw::queue_text(c, text("Kolvex", 40.0f), { 200, -20 }, fw::WHITE);
        fw::queue_text(c, text("Kolvex", 40.0f), { 200, 460 }, fw::WHITE);
        fw::queue_text(c, text("Kolvex", 40.0f), { 900, 900 }, fw::WHITE);
        fw::draw_text(c, text("FPS: 60", 16.0f), fw::DrawParams { .dest = { 2.5f, 2.49f } });
        fw::flush_text(c);
    }));
}

TEST_F(DirectPainting, TintedTranslucentAndScaledTextAmongWhiteText)
{
    EXPECT_TRUE(same_both_ways([](fw::Context& c) {
        fw::clear(c, fw::BLACK);
        colour_bands(c);
        fw::queue_text(c, text("NEXT", 20.0f), { 10, 10 }, fw::Color { 0.0f, 1.0f, 0.5f, 1.0f });
        fw::queue_text(c, text("HOLD", 20.0f), { 10, 12 }, fw::WHITE);
        fw::queue_text(c, text("LEVEL", 20.0f), { 12, 14 }, fw::Color { 1.0f, 1.0f, 1.0f, 0.5f });
        fw::queue_text(c, text("SCORE", 20.0f), { 14, 16 }, fw::WHITE);
        fw::draw_text(c, text("Paused", 28.0f), fw::DrawParams { .dest = { 50, 100 }, .scale = { 2, 2 } });
        fill(c, { 0, 300, 480, 40 }, fw::Color::from_rgb(30, 60, 90));
        fw::queue_text(c, text("Game Over", 28.0f), { 100, 300 }, fw::WHITE);
        fw::draw_text(c, text("Game Over", 28.0f), fw::DrawParams { .dest = { 3, 4 }, .color = { 1.0f, 0.8f, 0.2f, 1.0f } });
        fw::queue_text(c, text("Game Over", 28.0f), { 100, 400 }, fw::WHITE);
        fw::flush_text(c, fw::DrawParams { .dest = { 1, 1 } });
    }));
}

TEST_F(Graphics, PresentCountsFramesAndKeepsThePicture)
{
    EXPECT_EQ(fw::presented_frames(ctx()), 0u);
    fw::clear(ctx(), fw::WHITE);
    fw::present(ctx());
    EXPECT_EQ(fw::presented_frames(ctx()), 1u);
    EXPECT_EQ(fw::read_pixels(ctx()).at(240, 240), WHITE_PX);
    fw::present(ctx());
    fw::present(ctx());
    EXPECT_EQ(fw::presented_frames(ctx()), 3u);
}

}
}
