#pragma once

#include "framework/graphics.h"

#include <cstdint>
#include <string>

namespace fw {

class Context;

inline constexpr float DEFAULT_TEXT_SCALE = 16.0f;

// A piece of text and its scale, drawn in the framework's one font, DejaVu Serif, which is
// carried inside the program. The scale is the text's pixel size: the font's line
// height, from ascent to descent, is the scale rounded to whole pixels. Text is white and
// anti-aliased; its glyphs are placed on whole pixels, so a fractional position rounds to the
// nearest pixel (halves upwards) on every renderer alike.
class Text {
public:
    explicit Text(std::string contents);

    Text& set_scale(float scale);

    const std::string& contents() const { return m_contents; }
    float scale() const { return m_scale; }

    struct Size {
        // The right edge of the rightmost glyph's ink, from the text's origin, in whole pixels.
        std::uint32_t w = 0;
        // The font's line height at this scale, in whole pixels.
        std::uint32_t h = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    Size measure(Context& ctx) const;

private:
    std::string m_contents;
    float m_scale = DEFAULT_TEXT_SCALE;
};

// Queues a text with its layout box's top-left corner at `anchor`, to be rendered with the
// next draw_text or flush_text.
void queue_text(Context& ctx, const Text& text, Point anchor, Color color);
// Renders `text` at (0, 0) together with everything queued so far, in one pass, the whole
// batch moved by params.dest and tinted by params.color. Empties the queue. Like shapes, text
// takes the parameters' offset and scale but not their rotation.
void draw_text(Context& ctx, const Text& text, const DrawParams& params);
// Renders whatever is queued with the given parameters and empties the queue.
void flush_text(Context& ctx, const DrawParams& params = {});

// What the text layer has built since the context was made. Fonts and glyphs are made once per
// scale and code point; a frame that draws only texts seen before adds nothing here.
struct TextCacheStats {
    // Fonts opened from the embedded data, the one used to find point sizes included.
    std::uint64_t fonts_opened = 0;
    std::uint64_t glyphs_rasterized = 0;
    // Textures of atlas pages, the only textures text ever needs: one for each page, and a
    // new one each time a page grows.
    std::uint64_t textures_created = 0;
    // The atlas as it is now: its pages (shared by every scale) and the bytes they hold, their
    // pixels and their textures.
    std::uint64_t atlas_pages = 0;
    std::uint64_t atlas_bytes = 0;
};
TextCacheStats text_cache_stats(const Context& ctx);

}
