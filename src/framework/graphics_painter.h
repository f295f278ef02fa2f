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

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace fw {

// What a white glyph of coverage `a` makes of one byte `d` of a destination pixel, for each of
// the pixel's four bytes, as SDL's blitter computes it for the surface's format.
struct GlyphBlend {
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    // table[lane] indexes `tables`; lanes usually share one.
    std::array<std::uint8_t, 4> lane_table {};
    std::vector<std::array<std::array<std::uint8_t, 256>, 256>> tables;
    // Coverage 0 leaves the pixel as it is; coverage 255 writes `opaque` whatever was there.
    bool clear_is_noop = false;
    bool full_is_constant = false;
    Uint32 opaque = 0;
    // Each coverage over a pixel of all zero bytes, as most text lies on black.
    std::array<Uint32, 256> over_zero {};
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
    std::unique_ptr<GlyphBlend> m_blend;
};

std::unique_ptr<Painter> open_painter(SDL_Renderer* renderer);

}
