#include "framework/graphics_painter.h"

#include "framework/error.h"
#include "framework/sdl_owners.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fw {

namespace {

Uint32& pixel_at(SDL_Surface* surface, int x, int y)
{
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch)[x];
}

// Sets `count` pixels from `to` on to `value`, sixteen bytes at a time where it can: the
// compiler would leave this loop one pixel a store.
void fill_pixels(Uint32* to, int count, Uint32 value)
{
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(value));
    for (; count >= 4; count -= 4, to += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), four);
#endif
    for (; count > 0; --count)
        *to++ = value;
}

Uint8 lane(Uint32 value, int k) { return static_cast<Uint8>(value >> (8 * k)); }

// Formats whose four bytes the painter writes exactly as SDL does: the window surfaces of the
// headless driver and of X11.
bool writable_format(Uint32 format) { return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888; }

// A whole-pixel coordinate SDL takes as it is.
bool whole(float v) { return std::floor(v) == v && std::abs(v) < 1.0e8f; }

// Lets SDL's blitter blend every coverage over every byte value into a surface of `format`,
// and keeps what it wrote, byte by byte. Returns none if the blitter's result for a byte ever
// depends on more than the coverage and that byte, which the table could not say.
std::unique_ptr<GlyphBlend> measure_glyph_blend(Uint32 format)
{
    constexpr int SIDE = 256;
    sdl::Surface src(SDL_CreateRGBSurfaceWithFormat(0, SIDE, SIDE, 32, SDL_PIXELFORMAT_ARGB8888));
    sdl::Surface dst(SDL_CreateRGBSurfaceWithFormat(0, SIDE, SIDE, 32, format));
    if (!src || !dst || SDL_SetSurfaceBlendMode(src.get(), SDL_BLENDMODE_BLEND) != 0)
        return nullptr;
    // Coverage along x, the destination byte along y, in all four bytes at once.
    for (int d = 0; d < SIDE; ++d) {
        for (int a = 0; a < SIDE; ++a) {
            pixel_at(src.get(), a, d) = (static_cast<Uint32>(a) << 24) | 0xFFFFFFu;
            pixel_at(dst.get(), a, d) = static_cast<Uint32>(d) * 0x01010101u;
        }
    }
    if (SDL_BlitSurface(src.get(), nullptr, dst.get(), nullptr) != 0)
        return nullptr;

    auto blend = std::make_unique<GlyphBlend>();
    blend->format = format;
    for (int k = 0; k < 4; ++k) {
        std::array<std::array<std::uint8_t, 256>, 256> table {};
        for (int a = 0; a < SIDE; ++a)
            for (int d = 0; d < SIDE; ++d)
                table[static_cast<std::size_t>(a)][static_cast<std::size_t>(d)] = lane(pixel_at(dst.get(), a, d), k);
        const auto same = std::find(blend->tables.begin(), blend->tables.end(), table);
        blend->lane_table[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(same - blend->tables.begin());
        if (same == blend->tables.end())
            blend->tables.push_back(table);
    }
    const auto value = [&](int a, Uint32 d) {
        Uint32 out = 0;
        for (int k = 0; k < 4; ++k)
            out |= static_cast<Uint32>(blend->tables[blend->lane_table[static_cast<std::size_t>(k)]][static_cast<std::size_t>(a)][lane(d, k)]) << (8 * k);
        return out;
    };

    // The blitter works on several pixels at once and on the rest one by one; narrow copies at
    // odd places over mixed bytes must come out as the table says, or the table is not used.
    Uint32 seed = 0x2545F491u;
    const auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            pixel_at(src.get(), x, y) = (next() & 0xFF000000u) | 0xFFFFFFu;
            pixel_at(dst.get(), x, y) = next();
        }
    }
    std::vector<Uint32> before(static_cast<std::size_t>(SIDE) * SIDE);
    for (int y = 0; y < SIDE; ++y)
        std::memcpy(&before[static_cast<std::size_t>(y) * SIDE], &pixel_at(dst.get(), 0, y), SIDE * 4);
    for (int w = 1, y = 0; w <= 23; ++w, y += 11) {
        SDL_Rect from { w, y, w, 9 };
        SDL_Rect to { 3 * w + 1, y, w, 9 };
        if (SDL_BlitSurface(src.get(), &from, dst.get(), &to) != 0)
            return nullptr;
        for (int r = 0; r < 9; ++r) {
            for (int c = 0; c < w; ++c) {
                const int tx = 3 * w + 1 + c;
                const int ty = y + r;
                const Uint32 expected = value(static_cast<int>(pixel_at(src.get(), w + c, ty) >> 24), before[static_cast<std::size_t>(ty) * SIDE + static_cast<std::size_t>(tx)]);
                if (pixel_at(dst.get(), tx, ty) != expected)
                    return nullptr;
            }
        }
    }

    blend->clear_is_noop = true;
    blend->full_is_constant = true;
    blend->opaque = value(255, 0);
    for (int a = 0; a < 256; ++a)
        blend->over_zero[static_cast<std::size_t>(a)] = value(a, 0);
    for (Uint32 d = 0; d < 256; ++d) {
        blend->clear_is_noop = blend->clear_is_noop && value(0, d * 0x01010101u) == d * 0x01010101u;
        blend->full_is_constant = blend->full_is_constant && value(255, d * 0x01010101u) == blend->opaque;
    }
    return blend;
}

}

Painter::Painter(SDL_Renderer* renderer)
    : m_renderer(renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        throw Error(SDL_GetError());
    m_software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 && SDL_strcmp(info.name, "software") == 0;
}

SDL_Surface* Painter::surface()
{
    if (m_checked)
        return m_surface;
    m_checked = true;
    m_surface = nullptr;
    if (!m_software || !m_enabled || SDL_GetRenderTarget(m_renderer) || SDL_RenderIsClipEnabled(m_renderer))
        return nullptr;
    SDL_Window* window = SDL_RenderGetWindow(m_renderer);
    SDL_Surface* target = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!target || !target->format || !writable_format(target->format->format) || SDL_MUSTLOCK(target))
        return nullptr;
    float scale_x = 0.0f, scale_y = 0.0f;
    SDL_RenderGetScale(m_renderer, &scale_x, &scale_y);
    SDL_Rect viewport {};
    SDL_RenderGetViewport(m_renderer, &viewport);
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &width, &height) != 0)
        return nullptr;
    if (scale_x != 1.0f || scale_y != 1.0f || viewport.x != 0 || viewport.y != 0 || viewport.w != target->w || viewport.h != target->h
        || width != target->w || height != target->h)
        return nullptr;
    m_surface = target;
    return m_surface;
}

void Painter::write_begins()
{
    if (m_renderer_pending) {
        if (SDL_RenderFlush(m_renderer) != 0)
            throw Error(SDL_GetError());
        m_renderer_pending = false;
    }
}

void Painter::before_renderer() { m_renderer_pending = true; }

void Painter::set_direct(bool on)
{
    m_enabled = on;
    m_checked = false;
}

void Painter::clear(SDL_Color c)
{
    if (SDL_Surface* target = surface()) {
        write_begins();
        const Uint32 value = SDL_MapRGBA(target->format, c.r, c.g, c.b, c.a);
        for (int y = 0; y < target->h; ++y)
            fill_pixels(&pixel_at(target, 0, y), target->w, value);
        return;
    }
    before_renderer();
    if (SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a) != 0 || SDL_RenderClear(m_renderer) != 0)
        throw Error(SDL_GetError());
}

void Painter::fill_rect(const SDL_FRect& rect, SDL_Color c)
{
    // Blending an opaque colour writes the colour itself.
    if (c.a == 255 && whole(rect.x) && whole(rect.y) && whole(rect.w) && whole(rect.h) && rect.w >= 1.0f && rect.h >= 1.0f) {
        if (SDL_Surface* target = surface()) {
            write_begins();
            const int left = std::max(0, static_cast<int>(rect.x));
            const int top = std::max(0, static_cast<int>(rect.y));
            const int right = static_cast<int>(std::min(static_cast<float>(target->w), rect.x + rect.w));
            const int bottom = static_cast<int>(std::min(static_cast<float>(target->h), rect.y + rect.h));
            if (left >= right || top >= bottom)
                return;
            const Uint32 value = SDL_MapRGBA(target->format, c.r, c.g, c.b, 255);
            for (int y = top; y < bottom; ++y)
                fill_pixels(&pixel_at(target, left, y), right - left, value);
            return;
        }
    }
    before_renderer();
    if (SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a) != 0 || SDL_RenderFillRectF(m_renderer, &rect) != 0)
        throw Error(SDL_GetError());
}

void Painter::draw_line(float x1, float y1, float x2, float y2, SDL_Color c)
{
    before_renderer();
    if (SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a) != 0 || SDL_RenderDrawLineF(m_renderer, x1, y1, x2, y2) != 0)
        throw Error(SDL_GetError());
}

bool Painter::copy_white_glyph(const Uint32* pixels, int pitch, int w, int h, const SDL_Rect& ink, SDL_Point dest)
{
    SDL_Surface* target = surface();
    if (!target)
        return false;
    if (!m_blend || m_blend->format != target->format->format) {
        m_blend = measure_glyph_blend(target->format->format);
        if (!m_blend) {
            // Text goes through the renderer on this surface from now on.
            m_blend = std::make_unique<GlyphBlend>();
            m_blend->format = target->format->format;
        }
    }
    const GlyphBlend& blend = *m_blend;
    if (blend.tables.empty())
        return false;
    write_begins();

    // Where the picture has no coverage SDL leaves the pixels as they are, and so can the painter.
    const SDL_Rect part = blend.clear_is_noop ? ink : SDL_Rect { 0, 0, w, h };
    const int left = std::max(0, dest.x + part.x);
    const int top = std::max(0, dest.y + part.y);
    const int right = std::min(target->w, dest.x + part.x + part.w);
    const int bottom = std::min(target->h, dest.y + part.y + part.h);
    const auto& t0 = blend.tables[blend.lane_table[0]];
    const auto& t1 = blend.tables[blend.lane_table[1]];
    const auto& t2 = blend.tables[blend.lane_table[2]];
    const auto& t3 = blend.tables[blend.lane_table[3]];
    for (int y = top; y < bottom; ++y) {
        const Uint32* from = pixels + static_cast<std::ptrdiff_t>(y - dest.y) * pitch + (left - dest.x);
        Uint32* to = &pixel_at(target, left, y);
        for (int x = left; x < right; ++x, ++from, ++to) {
            const Uint32 a = *from >> 24;
            if (a == 0 && blend.clear_is_noop)
                continue;
            if (a == 255 && blend.full_is_constant) {
                *to = blend.opaque;
                continue;
            }
            const Uint32 d = *to;
            if (d == 0) {
                *to = blend.over_zero[a];
                continue;
            }
            *to = static_cast<Uint32>(t0[a][d & 0xFF]) | (static_cast<Uint32>(t1[a][(d >> 8) & 0xFF]) << 8)
                | (static_cast<Uint32>(t2[a][(d >> 16) & 0xFF]) << 16) | (static_cast<Uint32>(t3[a][d >> 24]) << 24);
        }
    }
    return true;
}

void Painter::present()
{
    SDL_RenderPresent(m_renderer);
    m_renderer_pending = false;
    m_checked = false;
}

std::unique_ptr<Painter> open_painter(SDL_Renderer* renderer) { return std::make_unique<Painter>(renderer); }

}
