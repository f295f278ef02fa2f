#pragma once

// The font and the text batch behind fw::Text. Framework-internal: only framework sources
// include this.

#include "framework/graphics.h"
#include "framework/sdl_owners.h"
#include "framework/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fw {

struct FontDeleter {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using FontHandle = std::unique_ptr<TTF_Font, FontDeleter>;

// One rendered glyph: where its picture lies in an atlas page and how it sits on the pen.
struct Glyph {
    // Index of the atlas page that holds the picture; meaningless when the glyph has no ink.
    std::uint32_t page = 0;
    SDL_Rect source {};
    // The picture's top-left corner relative to the pen position on the line's top edge.
    int offset_x = 0;
    // The right edge of the ink relative to the pen (TTF_GlyphMetrics32's maxx).
    int ink_right = 0;
    int advance = 0;
    bool has_ink = false;
};

// The font opened at the point size whose line height is one whole-pixel scale, with the
// glyphs drawn at that size so far. Glyph pictures are packed into atlas pages, shelf by shelf.
class SizedFont {
public:
    SizedFont(FontHandle font, std::uint32_t line_height);

    TTF_Font* font() const { return m_font.get(); }
    std::uint32_t line_height() const { return m_line_height; }
    const std::vector<sdl::Texture>& pages() const { return m_pages; }

    // The glyph of a code point, rasterized on its first use.
    const Glyph& glyph(SDL_Renderer* renderer, char32_t code_point, TextCacheStats& stats);

private:
    Glyph make_glyph(SDL_Renderer* renderer, char32_t code_point, TextCacheStats& stats);
    // A free place of w × h in the current page, opening a new page when it is full.
    SDL_Point reserve(SDL_Renderer* renderer, int w, int h, TextCacheStats& stats);

    FontHandle m_font;
    std::uint32_t m_line_height;
    std::vector<sdl::Texture> m_pages;
    int m_shelf_x = 0;
    int m_shelf_y = 0;
    int m_shelf_height = 0;
    // Printable ASCII is looked up directly; everything else through the map.
    std::array<std::unique_ptr<Glyph>, 128> m_ascii;
    std::unordered_map<char32_t, Glyph> m_other;
};

// A glyph picture placed relative to the batch origin, waiting to be drawn.
struct QueuedGlyph {
    const SDL_Texture* page;
    SDL_Rect source;
    float x;
    float y;
    Color color;
};

class TextSystem {
public:
    explicit TextSystem(SDL_Renderer* renderer);
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // The font for a scale, opened on first use.
    SizedFont& font_for(float scale);

    Text::Size measure(const Text& text);
    // Lays the text out with its top-left corner at `anchor` and adds its glyphs to the batch.
    void queue(const Text& text, Point anchor, Color color);
    // Draws the whole batch, moved and tinted by the parameters, and empties it.
    void flush(const DrawParams& params);

    const TextCacheStats& stats() const { return m_stats; }

private:
    // Walks the text's glyphs with their pen positions, kerning included.
    template <typename Visit>
    void lay_out(SizedFont& font, std::string_view text, Visit&& visit);

    SDL_Renderer* m_renderer;
    // The embedded font at a changing size, only to find the size for each scale.
    FontHandle m_probe;
    std::unordered_map<std::uint32_t, std::unique_ptr<SizedFont>> m_fonts;
    std::vector<QueuedGlyph> m_batch;
    TextCacheStats m_stats;
};

}
