#include "framework/graphics.h"
#include "framework/testing.h"
#include "framework/text.h"
#include "support/headless.h"
#include "support/ink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

using kolvex::test::Headless;

using kolvex::test::Box;

// The smallest box holding every pixel of the frame that is not black.
std::optional<Box> ink_of(const fw::Pixels& pixels) { return kolvex::test::ink_on_black(pixels, kolvex::test::whole(pixels)); }

fw::Text text_at(const char* contents, float scale) { return std::move(fw::Text(contents).set_scale(scale)); }

// Paints one text alone on black at `dest` and reads the frame back.
fw::Pixels drawn_alone(fw::Context& ctx, const fw::Text& text, fw::Point dest)
{
    fw::clear(ctx, fw::BLACK);
    fw::draw_text(ctx, text, fw::DrawParams { .dest = dest });
    return fw::read_pixels(ctx);
}

TEST(Text, LineHeightIsTheScaleInWholePixels)
{
    Headless h;
    const struct {
        float scale;
        std::uint32_t height;
    } cases[] = {
        // 8, 15, 22 and 36 lie between two whole point sizes.
        { 8.0f, 8 }, { 15.0f, 15 }, { 16.0f, 16 }, { 20.0f, 20 }, { 22.0f, 22 }, { 28.0f, 28 }, { 36.0f, 36 }, { 40.0f, 40 },
        { 19.6f, 20 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(text_at("Hg", c.scale).measure(h.ctx()).h, c.height);
    }
    // A new text takes the framework's default scale.
    EXPECT_EQ(fw::Text("Hg").measure(h.ctx()).h, 16u);
}

TEST(Text, InkFillsTheMeasuredBoxAndEndsAtItsRightEdge)
{
    Headless h;
    const struct {
        const char* contents;
        float scale;
    } cases[] = {
        { "NEXT", 20.0f }, { "HOLD", 20.0f }, { "LEVEL", 20.0f }, { "SCORE", 20.0f }, { "-2147483648", 20.0f },
        { "Game Over", 28.0f }, { "Paused", 28.0f }, { "FPS: 60", 16.0f }, { "fjord", 28.0f }, { "Kolvex", 36.0f },
    };
    const fw::Point dest { 37.0f, 51.0f };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        const fw::Text text = text_at(c.contents, c.scale);
        const fw::Text::Size size = text.measure(h.ctx());
        const std::optional<Box> ink = ink_of(drawn_alone(h.ctx(), text, dest));
        ASSERT_TRUE(ink.has_value());
        EXPECT_GE(ink->left, 37);
        EXPECT_GE(ink->top, 51);
        EXPECT_EQ(ink->right, 37 + static_cast<int>(size.w));
        EXPECT_LE(ink->bottom, 51 + static_cast<int>(size.h));
        // Capitals reach from near the top of the line to the baseline, well past its middle.
        EXPECT_LT(ink->top, 51 + static_cast<int>(size.h) / 3);
        EXPECT_GT(ink->bottom, 51 + static_cast<int>(size.h) / 2);
    }
}

TEST(Text, WidthIsTheInkNotTheAdvance)
{
    Headless h;
    // A trailing space moves the pen but adds no ink.
    EXPECT_EQ(text_at("FPS: ", 16.0f).measure(h.ctx()).w, text_at("FPS:", 16.0f).measure(h.ctx()).w);
    EXPECT_EQ(text_at("", 16.0f).measure(h.ctx()).w, 0u);
    EXPECT_EQ(text_at("   ", 16.0f).measure(h.ctx()).w, 0u);
    // Measured with the scale that is drawn.
    EXPECT_GT(text_at("SCORE", 28.0f).measure(h.ctx()).w, text_at("SCORE", 20.0f).measure(h.ctx()).w);
}

TEST(Text, QueuedTextsMoveWithTheDrawnOneAndTakeItsTint)
{
    Headless h;
    fw::Context& ctx = h.ctx();
    const fw::Text label = text_at("NEXT", 20.0f);
    const std::optional<Box> alone = ink_of(drawn_alone(ctx, label, { 100.0f, 200.0f }));
    ASSERT_TRUE(alone.has_value());

    // Queued at (98, 198), drawn with a batch moved by (2, 2): the same pixels as above.
    fw::clear(ctx, fw::BLACK);
    fw::queue_text(ctx, label, { 98.0f, 198.0f }, fw::WHITE);
    fw::draw_text(ctx, text_at("", 16.0f), fw::DrawParams { .dest = { 2.0f, 2.0f } });
    const fw::Pixels batched = fw::read_pixels(ctx);
    EXPECT_EQ(ink_of(batched), alone);
    EXPECT_EQ(batched.rgba, drawn_alone(ctx, label, { 100.0f, 200.0f }).rgba);

    // The queued colour and the tint multiply: green queued under a yellow tint stays green,
    // and the drawn text itself takes the tint.
    fw::clear(ctx, fw::BLACK);
    fw::queue_text(ctx, label, { 0.0f, 300.0f }, fw::Color { 0.0f, 1.0f, 0.0f, 1.0f });
    fw::draw_text(ctx, text_at("HOLD", 20.0f), fw::DrawParams { .dest = { 10.0f, 10.0f }, .color = { 1.0f, 1.0f, 0.0f, 1.0f } });
    const fw::Pixels tinted = fw::read_pixels(ctx);
    int green = 0, yellow = 0;
    for (int y = 0; y < tinted.height; ++y) {
        for (int x = 0; x < tinted.width; ++x) {
            const fw::Pixels::Rgba p = tinted.at(x, y);
            ASSERT_EQ(p.b, 0) << x << "," << y;
            if (p.g == 0)
                continue;
            if (y >= 310) {
                EXPECT_EQ(p.r, 0) << x << "," << y;
                green += 1;
            } else {
                EXPECT_EQ(p.r, p.g) << x << "," << y;
                yellow += 1;
            }
        }
    }
    EXPECT_GT(green, 50);
    EXPECT_GT(yellow, 50);
}

TEST(Text, ScaledBatchesGrowFromTheirDestination)
{
    Headless h;
    fw::Context& ctx = h.ctx();
    const fw::Text label = text_at("HOLD", 20.0f);
    const fw::Text::Size size = label.measure(ctx);
    const std::optional<Box> plain = ink_of(drawn_alone(ctx, label, { 10.0f, 10.0f }));
    ASSERT_TRUE(plain.has_value());

    fw::clear(ctx, fw::BLACK);
    fw::draw_text(ctx, label, fw::DrawParams { .dest = { 10.0f, 10.0f }, .scale = { 2.0f, 2.0f } });
    const std::optional<Box> scaled = ink_of(fw::read_pixels(ctx));
    ASSERT_TRUE(scaled.has_value());
    // Every glyph is drawn whole at twice its size from twice its place: the ink doubles from
    // the destination, give or take a pixel of rounding at its edges.
    EXPECT_NEAR(scaled->left - 10, 2 * (plain->left - 10), 2);
    EXPECT_NEAR(scaled->top - 10, 2 * (plain->top - 10), 2);
    EXPECT_NEAR(scaled->right - 10, 2 * static_cast<int>(size.w), 2);
    EXPECT_NEAR(scaled->bottom - 10, 2 * (plain->bottom - 10), 2);
}

TEST(Text, BlendedGlyphsAreAntiAliasedWhite)
{
    Headless h;
    const fw::Pixels pixels = drawn_alone(h.ctx(), text_at("Game Over", 28.0f), { 20.0f, 20.0f });
    bool full = false, partial = false;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const fw::Pixels::Rgba p = pixels.at(x, y);
            ASSERT_TRUE(p.r == p.g && p.g == p.b) << x << "," << y;
            full = full || p.r == 255;
            partial = partial || (p.r > 0 && p.r < 255);
        }
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(partial);
}

TEST(Text, FlushDrawsTheQueueOnceAndEmptiesIt)
{
    Headless h;
    fw::Context& ctx = h.ctx();
    const fw::Text label = text_at("LEVEL", 20.0f);
    const fw::Pixels expected = drawn_alone(ctx, label, { 50.0f, 60.0f });

    fw::clear(ctx, fw::BLACK);
    fw::queue_text(ctx, label, { 50.0f, 60.0f }, fw::WHITE);
    fw::flush_text(ctx);
    EXPECT_EQ(fw::read_pixels(ctx).rgba, expected.rgba);

    // Nothing is left to paint a second time.
    fw::clear(ctx, fw::BLACK);
    fw::flush_text(ctx);
    fw::draw_text(ctx, text_at("", 16.0f), {});
    EXPECT_FALSE(ink_of(fw::read_pixels(ctx)).has_value());
}

TEST(Text, FractionalPositionsRoundToTheNearestPixel)
{
    Headless h;
    fw::Context& ctx = h.ctx();
    const fw::Text label = text_at("Paused", 28.0f);
    const struct {
        fw::Point at;
        fw::Point same_as;
    } cases[] = {
        { { 100.5f, 80.0f }, { 101.0f, 80.0f } },
        { { 100.49f, 80.0f }, { 100.0f, 80.0f } },
        { { 100.0f, 79.5f }, { 100.0f, 80.0f } },
        { { 99.75f, 80.25f }, { 100.0f, 80.0f } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.y));
        const fw::Pixels expected = drawn_alone(ctx, label, c.same_as);
        EXPECT_EQ(drawn_alone(ctx, label, c.at).rgba, expected.rgba);
    }
}

TEST(Text, RepeatedFramesOpenNoFontAndRasterizeNoGlyphAgain)
{
    Headless h;
    fw::Context& ctx = h.ctx();
    const auto frame = [&](const char* number) {
        fw::clear(ctx, fw::BLACK);
        for (const char* label : { "NEXT", "HOLD", "LEVEL", "SCORE" })
            fw::queue_text(ctx, text_at(label, 20.0f), { 10.0f, 10.0f }, fw::WHITE);
        fw::queue_text(ctx, text_at(number, 20.0f), { 10.0f, 40.0f }, fw::WHITE);
        fw::queue_text(ctx, text_at("Game Over", 28.0f), { 10.0f, 70.0f }, fw::WHITE);
        fw::draw_text(ctx, fw::Text(std::string("FPS: ") + number), fw::DrawParams { .dest = { 2.0f, 2.0f } });
        fw::flush_text(ctx);
    };
    frame("1234567890");
    const fw::TextCacheStats after_first = fw::text_cache_stats(ctx);
    EXPECT_GT(after_first.glyphs_rasterized, 0u);
    // One atlas page holds the glyphs of all three scales, in a small part of what a page of
    // 512 x 512 for each scale took (3 MiB), its texture included.
    EXPECT_EQ(after_first.atlas_pages, 1u);
    EXPECT_LE(after_first.atlas_bytes, 512u * 1024u);

    // New strings made only of glyphs drawn before cost nothing new.
    frame("1234567890");
    frame("-987");
    const fw::TextCacheStats later = fw::text_cache_stats(ctx);
    EXPECT_EQ(later.fonts_opened, after_first.fonts_opened);
    EXPECT_EQ(later.glyphs_rasterized, after_first.glyphs_rasterized + 2); // the minus sign, at 20 and 16
    EXPECT_EQ(later.textures_created, after_first.textures_created);
}

TEST(Text, ManyGlyphsSpillIntoFurtherAtlasPages)
{
    Headless h;
    fw::Context& ctx = h.ctx();
    // Every Latin-1 and Latin Extended-A letter at a large scale: more than one page holds.
    std::string all;
    for (char32_t cp = 0xC0; cp < 0x180; ++cp) {
        all += static_cast<char>(0xC0 | (cp >> 6));
        all += static_cast<char>(0x80 | (cp & 0x3F));
    }
    const fw::Text big = text_at(all.c_str(), 120.0f);
    const fw::TextCacheStats before = fw::text_cache_stats(ctx);
    fw::clear(ctx, fw::BLACK);
    fw::draw_text(ctx, big, {});
    const fw::TextCacheStats after = fw::text_cache_stats(ctx);
    EXPECT_GT(after.textures_created - before.textures_created, 1u);

    // Glyphs from an earlier page still draw where they belong after later pages opened.
    const fw::Text first = text_at("\xC3\x80", 120.0f); // U+00C0, the first glyph packed
    const fw::Text::Size size = first.measure(ctx);
    const std::optional<Box> ink = ink_of(drawn_alone(ctx, first, { 10.0f, 10.0f }));
    ASSERT_TRUE(ink.has_value());
    EXPECT_EQ(ink->right, 10 + static_cast<int>(size.w));
    EXPECT_LE(ink->bottom, 10 + static_cast<int>(size.h));
}

TEST(Text, GlyphsKeepTheirPicturesWhenTheirPageGrows)
{
    Headless h;
    fw::Context& ctx = h.ctx();
    const fw::Text label = text_at("HOLD", 20.0f);
    const fw::Pixels before = drawn_alone(ctx, label, { 30.0f, 40.0f });
    const fw::TextCacheStats small = fw::text_cache_stats(ctx);

    // Every Latin-1 letter at two more scales: the shared page grows, and its texture with it.
    std::string letters;
    for (char32_t cp = 0xC0; cp < 0x100; ++cp) {
        letters += static_cast<char>(0xC0 | (cp >> 6));
        letters += static_cast<char>(0x80 | (cp & 0x3F));
    }
    for (float scale : { 24.0f, 32.0f })
        (void)text_at(letters.c_str(), scale).measure(ctx);
    const fw::TextCacheStats grown = fw::text_cache_stats(ctx);
    EXPECT_GT(grown.atlas_bytes, small.atlas_bytes);
    EXPECT_GT(grown.textures_created, small.textures_created);

    // The label's glyphs were placed before all that, and draw as before.
    EXPECT_EQ(drawn_alone(ctx, label, { 30.0f, 40.0f }).rgba, before.rgba);
}

TEST(Text, MeasuresHoldAfterManyStringsHaveBeenLaidOut)
{
    Headless h;
    fw::Context& ctx = h.ctx();
    // Kept per string and scale: the same string at another scale is measured at that scale.
    const fw::Text::Size at20 = text_at("SCORE 1234", 20.0f).measure(ctx);
    const fw::Text::Size at28 = text_at("SCORE 1234", 28.0f).measure(ctx);
    EXPECT_GT(at28.w, at20.w);
    EXPECT_EQ(at28.h, 28u);
    // A score that keeps changing lays out far more strings than are kept.
    std::uint32_t widest = 0;
    for (int score = 0; score < 2000; score += 3)
        widest = std::max(widest, text_at(std::to_string(score).c_str(), 20.0f).measure(ctx).w);
    EXPECT_GT(widest, 0u);
    EXPECT_EQ(text_at("SCORE 1234", 20.0f).measure(ctx), at20);
    EXPECT_EQ(text_at("SCORE 1234", 28.0f).measure(ctx), at28);
}

TEST(Text, MalformedUtf8DrawsReplacementsInsteadOfFailing)
{
    Headless h;
    const fw::Text broken = text_at("A\xFF\xC3", 20.0f);
    EXPECT_GT(broken.measure(h.ctx()).w, text_at("A", 20.0f).measure(h.ctx()).w);
    EXPECT_NO_THROW(drawn_alone(h.ctx(), broken, { 5.0f, 5.0f }));
}

TEST(Text, EachByteThatStartsNoCharacterShowsAsOneReplacementCharacter)
{
    Headless h;
    struct Case {
        const char* name;
        const char* bytes;
        const char* shown;
    };
    const Case cases[] = {
        { "stray byte", "A\xFF", "A\xEF\xBF\xBD" },
        { "overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "cut short", "\xE2\x82" "A", "\xEF\xBF\xBD\xEF\xBF\xBD" "A" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_at(c.bytes, 20.0f).measure(h.ctx()), text_at(c.shown, 20.0f).measure(h.ctx()));
    }
    // A replacement has ink of its own: a bad byte is never dropped unseen.
    EXPECT_GT(text_at("\xC0\xAF", 20.0f).measure(h.ctx()).w, text_at("\xEF\xBF\xBD", 20.0f).measure(h.ctx()).w);
}

}
