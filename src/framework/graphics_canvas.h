#pragma once

// Where the framework's drawing lands: SDL's renderer, asked only through its public calls.
// Framework-internal: only framework sources include this.
//
// Filled rectangles that follow each other in one colour are gathered and sent in one
// SDL_RenderFillRectsF call, which every renderer treats exactly like the same rectangles sent
// one by one; anything else drawn in between sends them first, so everything lands in the order
// it was asked for. On a GL renderer that is less work for SDL and the driver per rectangle.
//
// Everything is drawn with blending on, opaque colours too, which gives the same pixels as
// drawing them without: SDL's software renderer fills without blending through streaming stores
// that were slower for rows as short as a cell's, and Mesa's llvmpipe was no faster without.

#include <SDL.h>

#include <vector>

namespace fw {

class Canvas {
public:
    explicit Canvas(SDL_Renderer* renderer);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void clear(SDL_Color color);
    // A rectangle as SDL_RenderFillRectF takes it.
    void fill_rect(const SDL_FRect& rect, SDL_Color color);
    void draw_line(float x1, float y1, float x2, float y2, SDL_Color color);
    // Sends the gathered rectangles; called before anything else is handed to the renderer.
    void flush();
    void present();

private:
    // Sets the renderer's draw colour where it differs; false when the renderer refused.
    bool use(SDL_Color color);

    SDL_Renderer* m_renderer;
    std::vector<SDL_FRect> m_rects;
    SDL_Color m_rects_color {};
    // What the renderer was last told, so that it is told again only on a change.
    SDL_Color m_draw_color {};
    bool m_draw_color_known = false;
};

}
