#include "framework/text_system.h"

#include "framework/context_impl.h"
#include "framework/error.h"
#include "framework/font_source.h"
#include "framework/graphics_canvas.h"
#include "framework/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace fw {

namespace {

// Scales are whole pixels from 1 to this; a glyph this tall still fits an atlas page.
constexpr std::uint32_t MAX_SCALE_PX = 512;
// Pages start this wide (wider for a wider glyph) and this tall, and double their height as they
// fill, up to the tallest a page gets before the next one opens.
constexpr int PAGE_WIDTH = 256;
constexpr int FIRST_PAGE_HEIGHT = 32;
constexpr int MAX_PAGE_HEIGHT = 2048;
constexpr int MAX_PAGE_SIDE = 4096;
// Space between glyph pictures in a page, so that no filtering ever bleeds a neighbour in.
constexpr int GLYPH_GAP = 1;
// Point sizes are pixels per em at this resolution.
constexpr unsigned NATIVE_DPI = 72;

FontHandle open_font(int ptsize, unsigned dpi, TextCacheStats& stats)
{
    SDL_RWops* rw = open_font_source();
    if (!rw)
        throw Error(SDL_GetError());
    // The font closes the reader when it is closed itself, or at once when opening fails.
    FontHandle font(TTF_OpenFontDPIRW(rw, 1, ptsize, dpi, dpi));
    if (!font)
        throw Error(TTF_GetError());
    stats.fonts_opened += 1;
    return font;
}

std::uint32_t whole_pixel_scale(float scale)
{
    // A scale below one pixel (or not a number) draws at one pixel.
    const float clamped = std::min(std::max(1.0f, scale), static_cast<float>(MAX_SCALE_PX));
    return static_cast<std::uint32_t>(std::lround(clamped));
}

int power_of_two_at_least(int v)
{
    int p = 1;
    while (p < v)
        p *= 2;
    return p;
}

int round_to_pixel(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

using sdl::channel_byte;

}

GlyphAtlas::GlyphAtlas(SDL_Renderer* renderer)
    : m_renderer(renderer)
{
}

std::uint64_t GlyphAtlas::bytes() const
{
    std::uint64_t total = 0;
    for (const Page& page : m_pages)
        total += (page.pixels.size() + static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.texture_height)) * 4;
    return total;
}

void GlyphAtlas::grow(Page& page, int height)
{
    // Rows of the same width follow each other, so a taller page keeps its pixels where they are.
    page.height = height;
    page.pixels.resize(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(height), 0);
}

std::uint32_t GlyphAtlas::reserve(int w, int h, SDL_Point& at)
{
    if (w > MAX_PAGE_SIDE || h > MAX_PAGE_SIDE)
        throw Error("glyph larger than a text atlas page");
    if (!m_pages.empty() && w <= m_pages.back().width) {
        Page& page = m_pages.back();
        int x = page.shelf_x;
        int y = page.shelf_y;
        int shelf_height = page.shelf_height;
        if (x + w > page.width) {
            x = 0;
            y += shelf_height + GLYPH_GAP;
            shelf_height = 0;
        }
        const int limit = std::max(MAX_PAGE_HEIGHT, power_of_two_at_least(h));
        if (y + h <= limit) {
            if (y + h > page.height)
                grow(page, std::min(limit, power_of_two_at_least(y + h)));
            at = SDL_Point { x, y };
            page.shelf_x = x + w + GLYPH_GAP;
            page.shelf_y = y;
            page.shelf_height = std::max(shelf_height, h);
            return static_cast<std::uint32_t>(m_pages.size() - 1);
        }
    }
    Page page;
    page.width = std::max(PAGE_WIDTH, power_of_two_at_least(w));
    grow(page, std::max(FIRST_PAGE_HEIGHT, power_of_two_at_least(h)));
    page.shelf_x = w + GLYPH_GAP;
    page.shelf_height = h;
    m_pages.push_back(std::move(page));
    at = SDL_Point { 0, 0 };
    return static_cast<std::uint32_t>(m_pages.size() - 1);
}

void GlyphAtlas::refresh_texture(Page& page, TextCacheStats& stats)
{
    if (page.texture && page.texture_height == page.height)
        return;
    sdl::Texture texture(SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, page.width, page.height));
    if (!texture)
        throw Error(SDL_GetError());
    stats.textures_created += 1;
    // The page's unused parts are transparent, as a new texture's pixels would not be.
    if (SDL_UpdateTexture(texture.get(), nullptr, page.pixels.data(), page.width * 4) != 0
        || SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND) != 0
        || SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest) != 0)
        throw Error(SDL_GetError());
    page.texture = std::move(texture);
    page.texture_height = page.height;
}

std::uint32_t GlyphAtlas::add(const SDL_Surface& picture, SDL_Rect& place, TextCacheStats& stats)
{
    SDL_Point at {};
    const std::uint32_t index = reserve(picture.w, picture.h, at);
    Page& page = m_pages[index];
    place = SDL_Rect { at.x, at.y, picture.w, picture.h };
    for (int y = 0; y < picture.h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(picture.pixels) + static_cast<std::ptrdiff_t>(y) * picture.pitch);
        std::copy(row, row + picture.w, page.pixels.begin() + static_cast<std::ptrdiff_t>(at.y + y) * page.width + at.x);
    }
    if (page.texture && page.texture_height == page.height) {
        if (SDL_UpdateTexture(page.texture.get(), &place, picture.pixels, picture.pitch) != 0)
            throw Error(SDL_GetError());
    } else {
        refresh_texture(page, stats);
    }
    return index;
}

SizedFont::SizedFont(FontHandle font, std::uint32_t line_height)
    : m_font(std::move(font))
    , m_line_height(line_height)
{
}

const Glyph& SizedFont::glyph(GlyphAtlas& atlas, char32_t code_point, TextCacheStats& stats)
{
    if (code_point < m_ascii.size()) {
        std::unique_ptr<Glyph>& slot = m_ascii[code_point];
        if (!slot)
            slot = std::make_unique<Glyph>(make_glyph(atlas, code_point, stats));
        return *slot;
    }
    if (auto it = m_other.find(code_point); it != m_other.end())
        return it->second;
    return m_other.emplace(code_point, make_glyph(atlas, code_point, stats)).first->second;
}

Glyph SizedFont::make_glyph(GlyphAtlas& atlas, char32_t code_point, TextCacheStats& stats)
{
    TTF_Font* font = m_font.get();
    // A code point the font lacks is drawn as its replacement box, like SDL_ttf would.
    const Uint32 ch = static_cast<Uint32>(code_point);
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(font, ch, &minx, &maxx, &miny, &maxy, &advance) != 0)
        throw Error(TTF_GetError());

    Glyph glyph;
    glyph.advance = advance;
    glyph.ink_right = maxx;
    glyph.has_ink = maxx > minx && maxy > miny;
    if (!glyph.has_ink)
        return glyph;

    sdl::Surface rendered(TTF_RenderGlyph32_Blended(font, ch, SDL_Color { 255, 255, 255, 255 }));
    if (!rendered)
        throw Error(TTF_GetError());
    stats.glyphs_rasterized += 1;
    sdl::Surface argb(SDL_ConvertSurfaceFormat(rendered.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!argb)
        throw Error(SDL_GetError());

    // SDL_ttf puts the pen of a lone glyph at x = -min(0, minx) on the line's top edge.
    glyph.offset_x = std::min(0, minx);
    glyph.page = atlas.add(*argb, glyph.source, stats);
    int ink_left = argb->w, ink_top = argb->h, ink_right = 0, ink_bottom = 0;
    for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + static_cast<std::ptrdiff_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            if (row[x] >> 24 == 0)
                continue;
            ink_left = std::min(ink_left, x);
            ink_right = std::max(ink_right, x + 1);
            ink_top = std::min(ink_top, y);
            ink_bottom = std::max(ink_bottom, y + 1);
        }
    }
    glyph.ink = ink_left < ink_right ? SDL_Rect { ink_left, ink_top, ink_right - ink_left, ink_bottom - ink_top } : SDL_Rect { 0, 0, 0, 0 };
    return glyph;
}

const Layout& SizedFont::layout(GlyphAtlas& atlas, std::string_view text, TextCacheStats& stats)
{
    if (auto it = m_layouts.find(text); it != m_layouts.end())
        return it->second;
    if (m_layouts.size() >= MAX_LAYOUTS)
        m_layouts.clear();

    Layout layout;
    int pen = 0;
    int right = 0;
    char32_t previous = 0;
    for (std::size_t i = 0; i < text.size();) {
        // A byte that starts no character shows as the replacement character.
        const char32_t cp = utf8::next_or_replacement(text, i);
        if (previous != 0)
            pen += TTF_GetFontKerningSizeGlyphs32(m_font.get(), static_cast<Uint32>(previous), static_cast<Uint32>(cp));
        const Glyph& g = glyph(atlas, cp, stats);
        if (g.has_ink) {
            layout.glyphs.push_back(Layout::Placed { &g, pen });
            right = std::max(right, pen + g.ink_right);
        }
        pen += g.advance;
        previous = cp;
    }
    layout.size = Text::Size { static_cast<std::uint32_t>(right), m_line_height };
    return m_layouts.emplace(std::string(text), std::move(layout)).first->second;
}

TextSystem::TextSystem(SDL_Renderer* renderer)
    : m_atlas(renderer)
{
    if (TTF_Init() != 0)
        throw Error(TTF_GetError());
    try {
        m_probe = open_font(static_cast<int>(DEFAULT_TEXT_SCALE), NATIVE_DPI, m_stats);
        font_for(DEFAULT_TEXT_SCALE);
    } catch (...) {
        m_probe.reset();
        m_fonts.clear();
        TTF_Quit();
        throw;
    }
}

TextSystem::~TextSystem()
{
    // The fonts go before the font engine does. The glyph pages hold only pixels and textures,
    // no font, and go after it, with the rest of the text system.
    m_batch.clear();
    m_fonts.clear();
    m_probe.reset();
    TTF_Quit();
}

SizedFont& TextSystem::font_for(float scale)
{
    const std::uint32_t height = whole_pixel_scale(scale);
    if (auto it = m_fonts.find(height); it != m_fonts.end())
        return *it->second;

    // The line height grows with the point size in steps of a pixel or so, and some heights
    // fall between two whole point sizes (DejaVu Serif at 7 pt is 9 pixels high, at 6 pt 7).
    // The resolution scales the size finely, so for those the next point size is drawn at a
    // resolution a little below 72 dpi until the height comes out right.
    TTF_Font* probe = m_probe.get();
    const auto height_at = [&](int ptsize, unsigned dpi) {
        if (TTF_SetFontSizeDPI(probe, ptsize, dpi, dpi) != 0)
            throw Error(TTF_GetError());
        return static_cast<std::uint32_t>(TTF_FontHeight(probe));
    };
    int ptsize = 1;
    while (height_at(ptsize + 1, NATIVE_DPI) <= height)
        ptsize += 1;
    unsigned dpi = NATIVE_DPI;
    if (height_at(ptsize, NATIVE_DPI) != height) {
        unsigned finer = NATIVE_DPI - 1;
        while (finer > NATIVE_DPI / 2 && height_at(ptsize + 1, finer) > height)
            finer -= 1;
        if (height_at(ptsize + 1, finer) == height) {
            ptsize += 1;
            dpi = finer;
        }
    }

    FontHandle font = open_font(ptsize, dpi, m_stats);
    const auto line_height = static_cast<std::uint32_t>(TTF_FontHeight(font.get()));
    auto sized = std::make_unique<SizedFont>(std::move(font), line_height);
    return *m_fonts.emplace(height, std::move(sized)).first->second;
}

Text::Size TextSystem::measure(const Text& text) { return font_for(text.scale()).layout(m_atlas, text.contents(), m_stats).size; }

void TextSystem::queue(const Text& text, Point anchor, Color color)
{
    const Layout& layout = font_for(text.scale()).layout(m_atlas, text.contents(), m_stats);
    for (const Layout::Placed& placed : layout.glyphs)
        m_batch.push_back(QueuedGlyph { placed.glyph, anchor.x + static_cast<float>(placed.pen + placed.glyph->offset_x), anchor.y, color });
}

void TextSystem::flush(const DrawParams& params, Canvas& canvas)
{
    // The batch is drawn once, or not at all when drawing fails.
    struct Emptied {
        TextSystem& text;
        ~Emptied()
        {
            text.m_batch.clear();
            text.m_vertices.clear();
            text.m_indices.clear();
        }
    } emptied { *this };
    std::uint32_t run_page = 0;
    // Unscaled, only the inked part of a picture is drawn: the rest has no coverage, and
    // blending it would leave every pixel as it was. A scaled glyph is drawn whole, so that
    // its pixels are picked from the picture as they always were.
    const bool crop = params.scale.x == 1.0f && params.scale.y == 1.0f;
    // Sends the glyphs gathered so far, all of one page. Each is a rectangle of two triangles
    // with the corners and the order SDL_RenderCopy gives its own, so that every renderer puts
    // the same pixels where a copy of each glyph would: the software renderer even turns such
    // rectangles back into copies.
    const auto send = [&] {
        if (m_indices.empty())
            return;
        // The canvas sends what shapes it still holds first, so the glyphs land over them.
        canvas.draw_textured(m_atlas.page(run_page).texture.get(), m_vertices, m_indices);
        m_vertices.clear();
        m_indices.clear();
    };
    for (const QueuedGlyph& g : m_batch) {
        const Glyph& glyph = *g.glyph;
        const SDL_Rect source
            = crop ? SDL_Rect { glyph.source.x + glyph.ink.x, glyph.source.y + glyph.ink.y, glyph.ink.w, glyph.ink.h } : glyph.source;
        // Positions snap to whole pixels so that text stays crisp and every renderer puts it on
        // the same pixels.
        Point at = transformed(Point { g.x, g.y }, params);
        if (crop) {
            at.x = static_cast<float>(round_to_pixel(at.x) + glyph.ink.x);
            at.y = static_cast<float>(round_to_pixel(at.y) + glyph.ink.y);
        }
        const int left = round_to_pixel(at.x);
        const int top = round_to_pixel(at.y);
        const int right = round_to_pixel(at.x + static_cast<float>(source.w) * params.scale.x);
        const int bottom = round_to_pixel(at.y + static_cast<float>(source.h) * params.scale.y);
        // An empty or turned-over rectangle, which a copy would not draw either.
        if (right <= left || bottom <= top)
            continue;
        if (glyph.page != run_page)
            send();
        run_page = glyph.page;

        const Color color = tinted(g.color, params.color);
        const SDL_Color bytes { channel_byte(color.r), channel_byte(color.g), channel_byte(color.b), channel_byte(color.a) };
        const GlyphAtlas::Page& page = m_atlas.page(glyph.page);
        const float width = static_cast<float>(page.width);
        const float height = static_cast<float>(page.texture_height);
        const float u0 = static_cast<float>(source.x) / width;
        const float v0 = static_cast<float>(source.y) / height;
        const float u1 = static_cast<float>(source.x + source.w) / width;
        const float v1 = static_cast<float>(source.y + source.h) / height;
        const float x0 = static_cast<float>(left), y0 = static_cast<float>(top);
        const float x1 = static_cast<float>(right), y1 = static_cast<float>(bottom);
        const int first = static_cast<int>(m_vertices.size());
        m_vertices.push_back(SDL_Vertex { { x0, y0 }, bytes, { u0, v0 } });
        m_vertices.push_back(SDL_Vertex { { x1, y0 }, bytes, { u1, v0 } });
        m_vertices.push_back(SDL_Vertex { { x1, y1 }, bytes, { u1, v1 } });
        m_vertices.push_back(SDL_Vertex { { x0, y1 }, bytes, { u0, v1 } });
        for (int corner : { 0, 1, 2, 0, 2, 3 })
            m_indices.push_back(first + corner);
    }
    send();
}

TextCacheStats TextSystem::stats() const
{
    TextCacheStats stats = m_stats;
    stats.atlas_pages = m_atlas.page_count();
    stats.atlas_bytes = m_atlas.bytes();
    return stats;
}

std::unique_ptr<TextSystem> open_text_system(SDL_Renderer* renderer) { return std::make_unique<TextSystem>(renderer); }

}
