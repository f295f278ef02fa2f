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
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fw {

struct FontDeleter {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using FontHandle = std::unique_ptr<TTF_Font, FontDeleter>;

class Canvas;

// One rendered glyph: where its picture lies in the atlas and how it sits on the pen.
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
    // The part of the picture with any coverage, relative to its top-left corner; the rest
    // is transparent and blending it would change no pixel.
    SDL_Rect ink {};
};

// Glyph pictures of every scale, packed shelf by shelf into pages that grow with what they hold.
// Each page keeps its pixels and a texture of them for the renderer.
class GlyphAtlas {
public:
    explicit GlyphAtlas(SDL_Renderer* renderer);

    struct Page {
        int width = 0;
        int height = 0;
        std::vector<Uint32> pixels;
        sdl::Texture texture;
        int texture_height = 0;
        int shelf_x = 0;
        int shelf_y = 0;
        int shelf_height = 0;
    };

    // Stores a picture of ARGB8888 pixels and returns the page and the place it went to.
    std::uint32_t add(const SDL_Surface& picture, SDL_Rect& place, TextCacheStats& stats);
    const Page& page(std::uint32_t index) const { return m_pages[index]; }
    std::size_t page_count() const { return m_pages.size(); }
    std::uint64_t bytes() const;

private:
    // A free place of w × h: on the current shelf, a new shelf, a taller page or a new page.
    std::uint32_t reserve(int w, int h, SDL_Point& at);
    void grow(Page& page, int height);
    // Makes the page's texture as tall as the page when it is not, with all its pixels.
    void refresh_texture(Page& page, TextCacheStats& stats);

    SDL_Renderer* m_renderer;
    std::vector<Page> m_pages;
};

// How a string lies at one scale: its inked glyphs with their pen positions, and its size.
struct Layout {
    struct Placed {
        const Glyph* glyph;
        int pen;
    };
    std::vector<Placed> glyphs;
    Text::Size size;
};

// The font opened at the point size whose line height is one whole-pixel scale, with the
// glyphs drawn at that size so far and the layouts of the strings seen lately.
class SizedFont {
public:
    SizedFont(FontHandle font, std::uint32_t line_height);

    TTF_Font* font() const { return m_font.get(); }
    std::uint32_t line_height() const { return m_line_height; }

    // The glyph of a code point, rasterized on its first use.
    const Glyph& glyph(GlyphAtlas& atlas, char32_t code_point, TextCacheStats& stats);
    // The layout of a string, worked out (kerning included) on its first use.
    const Layout& layout(GlyphAtlas& atlas, std::string_view text, TextCacheStats& stats);

private:
    Glyph make_glyph(GlyphAtlas& atlas, char32_t code_point, TextCacheStats& stats);

    FontHandle m_font;
    std::uint32_t m_line_height;
    // Printable ASCII is looked up directly; everything else through the map. Both keep each
    // glyph in place for good, so layouts can point at them.
    std::array<std::unique_ptr<Glyph>, 128> m_ascii;
    std::unordered_map<char32_t, Glyph> m_other;

    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
    };
    // Labels and numbers come back frame after frame; a score that keeps changing would fill
    // this without end, so it starts afresh once it holds this many.
    static constexpr std::size_t MAX_LAYOUTS = 256;
    std::unordered_map<std::string, Layout, StringHash, std::equal_to<>> m_layouts;
};

// A glyph picture placed relative to the batch origin, waiting to be drawn.
struct QueuedGlyph {
    const Glyph* glyph;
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
    // Draws the whole batch through the canvas, moved and tinted by the parameters, and empties
    // it: the glyphs of each atlas page that follow each other go to the renderer as one piece
    // of geometry.
    void flush(const DrawParams& params, Canvas& canvas);

    TextCacheStats stats() const;

private:
    // The embedded font at a changing size, only to find the size for each scale.
    FontHandle m_probe;
    GlyphAtlas m_atlas;
    std::unordered_map<std::uint32_t, std::unique_ptr<SizedFont>> m_fonts;
    std::vector<QueuedGlyph> m_batch;
    // The glyph rectangles of one page on their way to the renderer, kept from flush to flush
    // so that drawing them allocates nothing once they have grown.
    std::vector<SDL_Vertex> m_vertices;
    std::vector<int> m_indices;
    TextCacheStats m_stats;
};

}
