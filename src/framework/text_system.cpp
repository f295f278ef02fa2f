#include "framework/text_system.h"

#include "framework/context_impl.h"
#include "framework/error.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace embedded {
extern const unsigned char dejavu_serif_ttf[];
extern const std::size_t dejavu_serif_ttf_size;
}

namespace fw {

namespace {

// Scales are whole pixels from 1 to this; a glyph this tall still fits an atlas page.
constexpr std::uint32_t MAX_SCALE_PX = 512;
constexpr int MIN_PAGE_SIDE = 512;
// Space between glyph pictures in a page, so that no filtering ever bleeds a neighbour in.
constexpr int GLYPH_GAP = 1;
// Point sizes are pixels per em at this resolution.
constexpr unsigned NATIVE_DPI = 72;

FontHandle open_embedded_font(int ptsize, unsigned dpi, TextCacheStats& stats)
{
    SDL_RWops* rw = SDL_RWFromConstMem(embedded::dejavu_serif_ttf, static_cast<int>(embedded::dejavu_serif_ttf_size));
    if (!rw)
        throw Error(SDL_GetError());
    // The font closes the memory reader when it is closed itself, or at once when opening fails.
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

int round_to_pixel(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

using sdl::channel_byte;

// The next code point of UTF-8 text; a malformed sequence yields U+FFFD and skips one byte.
char32_t next_code_point(std::string_view text, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        i += 1;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        i += 1;
        return U'\uFFFD';
    }
    if (i + static_cast<std::size_t>(length) > text.size()) {
        i += 1;
        return U'\uFFFD';
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char b = byte(i + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80) {
            i += 1;
            return U'\uFFFD';
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return cp;
}

}

SizedFont::SizedFont(FontHandle font, std::uint32_t line_height)
    : m_font(std::move(font))
    , m_line_height(line_height)
{
}

const Glyph& SizedFont::glyph(SDL_Renderer* renderer, char32_t code_point, TextCacheStats& stats)
{
    if (code_point < m_ascii.size()) {
        std::unique_ptr<Glyph>& slot = m_ascii[code_point];
        if (!slot)
            slot = std::make_unique<Glyph>(make_glyph(renderer, code_point, stats));
        return *slot;
    }
    if (auto it = m_other.find(code_point); it != m_other.end())
        return it->second;
    return m_other.emplace(code_point, make_glyph(renderer, code_point, stats)).first->second;
}

Glyph SizedFont::make_glyph(SDL_Renderer* renderer, char32_t code_point, TextCacheStats& stats)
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
    const SDL_Point at = reserve(renderer, argb->w, argb->h, stats);
    glyph.page = static_cast<std::uint32_t>(m_pages.size() - 1);
    glyph.source = SDL_Rect { at.x, at.y, argb->w, argb->h };
    if (SDL_UpdateTexture(m_pages.back().get(), &glyph.source, argb->pixels, argb->pitch) != 0)
        throw Error(SDL_GetError());
    return glyph;
}

SDL_Point SizedFont::reserve(SDL_Renderer* renderer, int w, int h, TextCacheStats& stats)
{
    const int side = std::max(MIN_PAGE_SIDE, static_cast<int>(4 * m_line_height));
    if (w > side || h > side)
        throw Error("glyph larger than a text atlas page");
    if (!m_pages.empty() && m_shelf_x + w > side) {
        m_shelf_x = 0;
        m_shelf_y += m_shelf_height + GLYPH_GAP;
        m_shelf_height = 0;
    }
    if (m_pages.empty() || m_shelf_y + h > side) {
        sdl::Texture page(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, side, side));
        if (!page)
            throw Error(SDL_GetError());
        stats.textures_created += 1;
        // A new texture's pixels are undefined; unused parts of a page must stay transparent.
        const std::vector<Uint32> transparent(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
        if (SDL_UpdateTexture(page.get(), nullptr, transparent.data(), side * 4) != 0
            || SDL_SetTextureBlendMode(page.get(), SDL_BLENDMODE_BLEND) != 0
            || SDL_SetTextureScaleMode(page.get(), SDL_ScaleModeNearest) != 0)
            throw Error(SDL_GetError());
        m_pages.push_back(std::move(page));
        m_shelf_x = 0;
        m_shelf_y = 0;
        m_shelf_height = 0;
    }
    const SDL_Point at { m_shelf_x, m_shelf_y };
    m_shelf_x += w + GLYPH_GAP;
    m_shelf_height = std::max(m_shelf_height, h);
    return at;
}

TextSystem::TextSystem(SDL_Renderer* renderer)
    : m_renderer(renderer)
{
    if (TTF_Init() != 0)
        throw Error(TTF_GetError());
    try {
        m_probe = open_embedded_font(static_cast<int>(DEFAULT_TEXT_SCALE), NATIVE_DPI, m_stats);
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
    // Fonts and atlas pages go before the font engine does.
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

    FontHandle font = open_embedded_font(ptsize, dpi, m_stats);
    const auto line_height = static_cast<std::uint32_t>(TTF_FontHeight(font.get()));
    auto sized = std::make_unique<SizedFont>(std::move(font), line_height);
    return *m_fonts.emplace(height, std::move(sized)).first->second;
}

template <typename Visit>
void TextSystem::lay_out(SizedFont& font, std::string_view text, Visit&& visit)
{
    int pen = 0;
    char32_t previous = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = next_code_point(text, i);
        if (previous != 0)
            pen += TTF_GetFontKerningSizeGlyphs32(font.font(), static_cast<Uint32>(previous), static_cast<Uint32>(cp));
        const Glyph& glyph = font.glyph(m_renderer, cp, m_stats);
        visit(glyph, pen);
        pen += glyph.advance;
        previous = cp;
    }
}

Text::Size TextSystem::measure(const Text& text)
{
    SizedFont& font = font_for(text.scale());
    int right = 0;
    lay_out(font, text.contents(), [&](const Glyph& glyph, int pen) {
        if (glyph.has_ink)
            right = std::max(right, pen + glyph.ink_right);
    });
    return Text::Size { static_cast<std::uint32_t>(right), font.line_height() };
}

void TextSystem::queue(const Text& text, Point anchor, Color color)
{
    SizedFont& font = font_for(text.scale());
    lay_out(font, text.contents(), [&](const Glyph& glyph, int pen) {
        if (!glyph.has_ink)
            return;
        m_batch.push_back(QueuedGlyph { font.pages()[glyph.page].get(), glyph.source,
            anchor.x + static_cast<float>(pen + glyph.offset_x), anchor.y, color });
    });
}

void TextSystem::flush(const DrawParams& params)
{
    for (const QueuedGlyph& g : m_batch) {
        // Positions snap to whole pixels so that text stays crisp and every renderer puts it on
        // the same pixels.
        const Point at = transformed(Point { g.x, g.y }, params);
        const int left = round_to_pixel(at.x);
        const int top = round_to_pixel(at.y);
        const int right = round_to_pixel(at.x + static_cast<float>(g.source.w) * params.scale.x);
        const int bottom = round_to_pixel(at.y + static_cast<float>(g.source.h) * params.scale.y);
        const SDL_Rect dest { left, top, right - left, bottom - top };
        SDL_Texture* page = const_cast<SDL_Texture*>(g.page);
        const Color color = tinted(g.color, params.color);
        if (SDL_SetTextureColorMod(page, channel_byte(color.r), channel_byte(color.g), channel_byte(color.b)) != 0
            || SDL_SetTextureAlphaMod(page, channel_byte(color.a)) != 0
            || SDL_RenderCopy(m_renderer, page, &g.source, &dest) != 0) {
            m_batch.clear();
            throw Error(SDL_GetError());
        }
    }
    m_batch.clear();
}

std::unique_ptr<TextSystem> open_text_system(SDL_Renderer* renderer) { return std::make_unique<TextSystem>(renderer); }

}
