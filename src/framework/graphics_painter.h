#pragma once

// Where the framework's drawing lands. Framework-internal: only framework sources include this.
//
// SDL's software renderer paints a filled rectangle pixel by pixel through its blending loop
// whenever blending is on, opaque colour or not, and that loop was most of a painted frame. On
// that renderer the painter writes the common cases itself, straight into the window surface the
// renderer draws into: the clear, opaque rectangles on whole pixels and white glyphs copied one
// to one. Each gives exactly the bytes SDL would have written; the glyph blend is looked up in a
// table that SDL's own blitter filled, so its rounding is SDL's whatever the processor. Anything
// else (translucent colours, slanted lines, tinted or scaled text, any other renderer) goes
// through SDL's renderer as before, in the order it was asked for.

#include "framework/sdl_owners.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace fw {

// What SDL's blitter makes of a white glyph pixel of coverage `a` over a destination pixel, one
// byte of the pixel at a time, for the surface format it was measured for. Each destination
// byte value is asked of the blitter itself the first time it comes up: one copy of all 256
// coverages over that pixel.
class GlyphBlend {
public:
    // None when the blitter gives results a table of bytes could not stand for.
    static std::unique_ptr<GlyphBlend> measure(Uint32 format);

    Uint32 format() const { return m_format; }
    // Coverage 0 leaves every pixel as it is.
    bool clear_is_noop() const { return m_clear_is_noop; }
    // Coverage 255 writes this whatever was there, when `full_is_constant`.
    bool full_is_constant() const { return m_full_is_constant; }
    Uint32 opaque() const { return m_opaque; }
    // Over a pixel of all zero bytes, as most text lies on black.
    Uint32 over_zero(Uint32 a) const { return m_over_zero[a]; }
    Uint32 blend(Uint32 a, Uint32 d);

private:
    explicit GlyphBlend(Uint32 format);
    // Copies all coverages over `d` and keeps the rows of its four bytes.
    void learn(Uint32 d);

    static constexpr std::uint16_t UNKNOWN = 0xFFFF;
    Uint32 m_format;
    bool m_clear_is_noop = false;
    bool m_full_is_constant = false;
    Uint32 m_opaque = 0;
    std::array<Uint32, 256> m_over_zero {};
    // Coverages along x, white; and the destination pixel repeated.
    sdl::Surface m_coverages;
    sdl::Surface m_target;
    // For each of the four bytes and each of its values: the row of results by coverage.
    std::array<std::array<std::uint16_t, 256>, 4> m_row_of {};
    std::vector<std::array<std::uint8_t, 256>> m_rows;
};

class Painter {
public:
    explicit Painter(SDL_Renderer* renderer);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    SDL_Renderer* renderer() const { return m_renderer; }

    void clear(SDL_Color color);
    // A rectangle as SDL_RenderFillRectF takes it, in the renderer's draw blend mode.
    void fill_rect(const SDL_FRect& rect, SDL_Color color);
    void draw_line(float x1, float y1, float x2, float y2, SDL_Color color);
    // Copies a glyph picture of w × h one to one with SDL's blending when the painter can do it
    // itself: white pixels of any coverage from `pixels` (a row every `pitch` pixels), to `dest`.
    // `ink` is the part of the picture outside which every pixel has no coverage at all.
    // Returns false when the caller has to ask the renderer instead.
    bool copy_white_glyph(const Uint32* pixels, int pitch, int w, int h, const SDL_Rect& ink, SDL_Point dest);
    // Called before anything is handed to the renderer, so that it lands after what the painter
    // wrote itself and before what it writes next.
    void before_renderer();
    void present();

    // Off: everything goes through the renderer. For tests that compare the two.
    void set_direct(bool on);
    // Whether the painter writes pixels itself at the moment.
    bool direct() { return surface() != nullptr; }

private:
    // The surface to write into, or none when this frame goes through the renderer.
    SDL_Surface* surface();
    void write_begins();

    SDL_Renderer* m_renderer;
    bool m_software = false;
    bool m_enabled = true;
    // The window surface of this frame, looked up again after every present.
    bool m_checked = false;
    SDL_Surface* m_surface = nullptr;
    // The renderer holds drawing it has not done yet.
    bool m_renderer_pending = false;
    bool m_blend_measured = false;
    std::unique_ptr<GlyphBlend> m_blend;
};

std::unique_ptr<Painter> open_painter(SDL_Renderer* renderer);

}
