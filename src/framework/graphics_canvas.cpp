/*
 * Queues filled rectangles of one colour in m_rects and sends them as one batch. A change of
 * colour in fill_rect, or a call to clear, draw_line or present, flushes the queue first, which
 * keeps the painting order. A failed batch therefore throws from a later call than the fill_rect
 * that queued it.
 */
#include "framework/graphics_canvas.h"

#include "framework/error.h"

namespace fw {

namespace {

bool same(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}

Canvas::Canvas(SDL_Renderer* renderer)
    : m_renderer(renderer)
{
    // Room for every rectangle of a busy frame, so that gathering them allocates nothing.
    m_rects.reserve(256);
}

bool Canvas::use(SDL_Color c)
{
    if (!m_draw_color_known || !same(c, m_draw_color)) {
        if (SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a) != 0)
            return false;
        // Remembered only once SDL has accepted it, so a refused colour is set again next time.
        m_draw_color = c;
        m_draw_color_known = true;
    }
    return true;
}

void Canvas::flush()
{
    if (m_rects.empty())
        return;
    const bool sent = use(m_rects_color) && SDL_RenderFillRectsF(m_renderer, m_rects.data(), static_cast<int>(m_rects.size())) == 0;
    // Emptied before the throw, so a failed batch is dropped and not sent twice.
    m_rects.clear();
    if (!sent)
        throw Error(SDL_GetError());
}

void Canvas::clear(SDL_Color c)
{
    flush();
    if (!use(c) || SDL_RenderClear(m_renderer) != 0)
        throw Error(SDL_GetError());
}

void Canvas::fill_rect(const SDL_FRect& rect, SDL_Color c)
{
    if (!m_rects.empty() && !same(c, m_rects_color))
        flush();
    m_rects_color = c;
    m_rects.push_back(rect);
}

void Canvas::draw_line(float x1, float y1, float x2, float y2, SDL_Color c)
{
    flush();
    if (!use(c) || SDL_RenderDrawLineF(m_renderer, x1, y1, x2, y2) != 0)
        throw Error(SDL_GetError());
}

void Canvas::present()
{
    flush();
    SDL_RenderPresent(m_renderer);
}

}
