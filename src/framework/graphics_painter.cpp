/*
 * Draws each clear, rectangle and glyph by one of two paths: straight into the window surface's
 * memory, or through the renderer. Painter::surface() picks the path and keeps its answer until
 * present() or set_direct(). The order between the paths rests on m_renderer_pending:
 * before_renderer() raises it, and write_begins() flushes the renderer's queue before pixels are
 * written directly. Glyph pixels come from a GlyphBlend, which measure() builds by running SDL
 * blits and then checks against further blits; when the check fails, copy_white_glyph() returns
 * false and the caller draws the glyph.
 */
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

// Pitch counts bytes, so the row is found on a byte pointer and only then is x counted in whole
// pixels. The surface must have four bytes a pixel, and callers keep x and y inside it.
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
    // Takes what the blocks of four left over: of 10 pixels, two blocks cover 8 and this loop
    // writes 2. Without SSE2 it writes the whole run.
    for (; count > 0; --count)
        *to++ = value;
}

// Byte k of the pixel value counted from the lowest: lane(0x12345678, 1) is 0x56.
Uint8 lane(Uint32 value, int k) { return static_cast<Uint8>(value >> (8 * k)); }

// Formats whose four bytes the painter writes exactly as SDL does: the window surfaces of the
// headless driver and of X11.
bool writable_format(Uint32 format) { return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888; }

// A whole-pixel coordinate SDL takes as it is.
bool whole(float v) { return std::floor(v) == v && std::abs(v) < 1.0e8f; }

}

GlyphBlend::GlyphBlend(Uint32 format)
    : m_format(format)
    , m_coverages(SDL_CreateRGBSurfaceWithFormat(0, 256, 1, 32, SDL_PIXELFORMAT_ARGB8888))
    , m_target(SDL_CreateRGBSurfaceWithFormat(0, 256, 1, 32, format))
{
    // A blit blends by the mode of its source surface, so only m_coverages needs it set.
    if (!m_coverages || !m_target || SDL_SetSurfaceBlendMode(m_coverages.get(), SDL_BLENDMODE_BLEND) != 0)
        throw Error(SDL_GetError());
    // Zero is a valid index into m_rows, so the zeroed entries have to be marked before the first
    // lookup.
    for (auto& bytes : m_row_of)
        bytes.fill(UNKNOWN);
}

void GlyphBlend::learn(Uint32 d)
{
    // Both surfaces are filled afresh each time: the blit overwrites m_target, and measure() puts
    // other pixels into m_coverages.
    for (int a = 0; a < 256; ++a) {
        pixel_at(m_coverages.get(), a, 0) = (static_cast<Uint32>(a) << 24) | 0xFFFFFFu;
        pixel_at(m_target.get(), a, 0) = d;
    }
    if (SDL_BlitSurface(m_coverages.get(), nullptr, m_target.get(), nullptr) != 0)
        throw Error(SDL_GetError());
    for (std::size_t k = 0; k < 4; ++k) {
        // One blit can teach four rows: for d = 0x12345678 these are value 0x78 of byte 0, 0x56 of
        // byte 1, 0x34 of byte 2 and 0x12 of byte 3.
        std::uint16_t& row = m_row_of[k][lane(d, static_cast<int>(k))];
        if (row != UNKNOWN)
            continue;
        std::array<std::uint8_t, 256> results {};
        for (int a = 0; a < 256; ++a)
            results[static_cast<std::size_t>(a)] = lane(pixel_at(m_target.get(), a, 0), static_cast<int>(k));
        // The index is the size before the push. Four bytes of 256 values make at most 1024 rows,
        // so no index reaches UNKNOWN.
        row = static_cast<std::uint16_t>(m_rows.size());
        m_rows.push_back(results);
    }
}

// Puts the result together byte by byte from the learned rows, with `a` in 0..255 as the column.
// It may run a blit, and so may throw, when `d` holds a byte value not met before in that place.
Uint32 GlyphBlend::blend(Uint32 a, Uint32 d)
{
    Uint32 out = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const Uint8 byte = lane(d, static_cast<int>(k));
        // learn() covers all four bytes of `d`, so one call is enough for the rest of this loop.
        if (m_row_of[k][byte] == UNKNOWN)
            learn(d);
        out |= static_cast<Uint32>(m_rows[m_row_of[k][byte]][a]) << (8 * k);
    }
    return out;
}

std::unique_ptr<GlyphBlend> GlyphBlend::measure(Uint32 format)
{
    std::unique_ptr<GlyphBlend> blend(new GlyphBlend(format));
    SDL_Surface* coverages = blend->m_coverages.get();
    SDL_Surface* target = blend->m_target.get();

    // No coverage and full coverage over every byte value.
    for (Uint32 a : { 0u, 255u }) {
        // Multiplying by 0x01010101 repeats the byte, 0x7F giving 0x7F7F7F7F, so one blit shows
        // every value in all four byte positions.
        for (int d = 0; d < 256; ++d) {
            pixel_at(coverages, d, 0) = (a << 24) | 0xFFFFFFu;
            pixel_at(target, d, 0) = static_cast<Uint32>(d) * 0x01010101u;
        }
        if (SDL_BlitSurface(coverages, nullptr, target, nullptr) != 0)
            throw Error(SDL_GetError());
        bool noop = true, constant = true;
        for (int d = 0; d < 256; ++d) {
            noop = noop && pixel_at(target, d, 0) == static_cast<Uint32>(d) * 0x01010101u;
            constant = constant && pixel_at(target, d, 0) == pixel_at(target, 0, 0);
        }
        if (a == 0)
            blend->m_clear_is_noop = noop;
        else {
            blend->m_full_is_constant = constant;
            blend->m_opaque = pixel_at(target, 0, 0);
        }
    }
    // These calls also learn the rows for byte value 0, which later pixels with some zero bytes
    // share.
    for (Uint32 a = 0; a < 256; ++a)
        blend->m_over_zero[a] = blend->blend(a, 0);

    // The blitter works on several pixels at once and on the rest one by one; narrow copies at
    // odd places over pixels of mixed bytes must come out as the rows say, or they are not used.
    constexpr Uint32 MIXED[] = { 0x00000000u, 0x80808080u, 0x12345678u, 0xFFFFFFFFu, 0x00FF8000u, 0x7F3FBFEFu };
    sdl::Surface patch(SDL_CreateRGBSurfaceWithFormat(0, 64, 9, 32, SDL_PIXELFORMAT_ARGB8888));
    sdl::Surface under(SDL_CreateRGBSurfaceWithFormat(0, 64, 9, 32, format));
    if (!patch || !under || SDL_SetSurfaceBlendMode(patch.get(), SDL_BLENDMODE_BLEND) != 0)
        throw Error(SDL_GetError());
    // A fixed seed gives the same test pixels on each run, so the verdict for a given blitter can
    // be repeated.
    Uint32 seed = 0x2545F491u;
    const auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int w = 1; w <= 23; ++w) {
        std::array<Uint32, 64 * 9> before {};
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 64; ++x) {
                pixel_at(patch.get(), x, y) = (next() & 0xFF000000u) | 0xFFFFFFu;
                pixel_at(under.get(), x, y) = before[static_cast<std::size_t>(y * 64 + x)] = MIXED[next() % std::size(MIXED)];
            }
        }
        // Width and starting column change together so that runs begin at varied places in a row.
        // For w = 7 the source starts at column 7 and the target at 64 - 7 - 2 = 55; for w = 23
        // they start at 23 and 38, still inside the 64 columns.
        SDL_Rect from { w, 0, w, 9 };
        SDL_Rect to { 64 - w - (w % 5), 0, w, 9 };
        // SDL_BlitSurface writes the clipped rectangle back into `to`, so the column asked for is
        // kept apart.
        const int to_x = to.x;
        if (SDL_BlitSurface(patch.get(), &from, under.get(), &to) != 0)
            throw Error(SDL_GetError());
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < w; ++x) {
                const Uint32 a = pixel_at(patch.get(), w + x, y) >> 24;
                // The expected value is worked out from the saved pixel, since the blit has
                // already overwritten the one in `under`.
                if (pixel_at(under.get(), to_x + x, y) != blend->blend(a, before[static_cast<std::size_t>(y * 64 + to_x + x)]))
                    return nullptr;
            }
        }
    }
    return blend;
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
    // Set before the checks, so that a refusal is remembered as well and later calls return null
    // without asking SDL again.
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
    // Direct writes use the caller's coordinates as surface pixels, which holds only with no
    // scaling, no viewport offset and equal sizes throughout.
    if (scale_x != 1.0f || scale_y != 1.0f || viewport.x != 0 || viewport.y != 0 || viewport.w != target->w || viewport.h != target->h
        || width != target->w || height != target->h)
        return nullptr;
    m_surface = target;
    return m_surface;
}

void Painter::write_begins()
{
    // SDL may queue renderer commands; without this flush, older drawing would land on top of the
    // pixels about to be written.
    if (m_renderer_pending) {
        if (SDL_RenderFlush(m_renderer) != 0)
            throw Error(SDL_GetError());
        m_renderer_pending = false;
    }
}

// Only raises the flag. Pixels written directly are already in the surface, so what the renderer
// does next lands over them without further work.
void Painter::before_renderer() { m_renderer_pending = true; }

void Painter::set_direct(bool on)
{
    m_enabled = on;
    // Drops the remembered answer, so the switch takes effect with the next drawing call.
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
            // Limited as a float before the cast, so a far edge always fits an int. A rectangle
            // with x = -3 and w = 10 gets left 0 and right 7.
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
    // A null m_blend with m_blend_measured set means that measuring was refused, and it is not
    // tried again. A table for another pixel format is replaced.
    if (!m_blend_measured || (m_blend && m_blend->format() != target->format->format)) {
        // Measured once; if the blitter turns out not to fit a table, text goes through the
        // renderer from then on.
        m_blend = GlyphBlend::measure(target->format->format);
        m_blend_measured = true;
    }
    if (!m_blend)
        return false;
    GlyphBlend& blend = *m_blend;
    // Placed after the last return of false, so a glyph left to the caller forces no flush here.
    write_begins();

    // Where the picture has no coverage SDL leaves the pixels as they are, and so can the painter.
    const SDL_Rect part = blend.clear_is_noop() ? ink : SDL_Rect { 0, 0, w, h };
    const int left = std::max(0, dest.x + part.x);
    const int top = std::max(0, dest.y + part.y);
    const int right = std::min(target->w, dest.x + part.x + part.w);
    const int bottom = std::min(target->h, dest.y + part.y + part.h);
    const bool skip_clear = blend.clear_is_noop();
    const bool full_constant = blend.full_is_constant();
    const Uint32 opaque = blend.opaque();
    for (int y = top; y < bottom; ++y) {
        // Clipping moves the start within the picture too: with dest.x = -2 and part.x = 1, left
        // is 0 and reading starts at picture column 2.
        const Uint32* from = pixels + static_cast<std::ptrdiff_t>(y - dest.y) * pitch + (left - dest.x);
        Uint32* to = &pixel_at(target, left, y);
        for (int x = left; x < right; ++x, ++from, ++to) {
            const Uint32 a = *from >> 24;
            if (a == 0 && skip_clear)
                continue;
            if (a == 255 && full_constant) {
                *to = opaque;
                continue;
            }
            // The destination is read only here, after both shortcuts, as neither of them depends
            // on it.
            const Uint32 d = *to;
            *to = d == 0 ? blend.over_zero(a) : blend.blend(a, d);
        }
    }
    return true;
}

void Painter::present()
{
    SDL_RenderPresent(m_renderer);
    // Presenting also carries out the renderer's queue, so nothing is pending when the next frame
    // starts.
    m_renderer_pending = false;
    m_checked = false;
}

std::unique_ptr<Painter> open_painter(SDL_Renderer* renderer) { return std::make_unique<Painter>(renderer); }

}
