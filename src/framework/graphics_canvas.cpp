#include "framework/graphics_canvas.h"

#include "framework/error.h"

#include <cmath>
#include <cstring>

namespace fw {

namespace {

bool same(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

bool whole(float v) { return std::isfinite(v) && std::floor(v) == v; }

}

Canvas::Canvas(SDL_Renderer* renderer)
    : m_renderer(renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        throw Error(SDL_GetError());
    const bool opengl = std::strcmp(info.name, "opengl") == 0;
    m_opaque_without_blending = opengl;
    m_thin_triangles = opengl;
    // Translucent colours blend over what is there; the canvas sets the mode from here on.
    if (SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND) != 0)
        throw Error(SDL_GetError());
    m_blend_mode = SDL_BLENDMODE_BLEND;
    // Room for every rectangle of a busy frame, so that gathering them allocates nothing.
    m_rects.reserve(256);
    m_triangles.reserve(3 * 64);
}

void Canvas::use(SDL_Color c)
{
    if (!m_draw_color_known || !same(c, m_draw_color)) {
        if (SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a) != 0)
            throw Error(SDL_GetError());
        m_draw_color = c;
        m_draw_color_known = true;
    }
    const SDL_BlendMode mode = m_opaque_without_blending && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    if (mode != m_blend_mode) {
        if (SDL_SetRenderDrawBlendMode(m_renderer, mode) != 0)
            throw Error(SDL_GetError());
        m_blend_mode = mode;
    }
}

void Canvas::flush()
{
    if (m_rects.empty() && m_triangles.empty())
        return;
    // The batch is sent once, or not at all when sending fails.
    struct Emptied {
        Canvas& canvas;
        ~Emptied()
        {
            canvas.m_rects.clear();
            canvas.m_triangles.clear();
        }
    } emptied { *this };
    use(m_rects_color);
    if (!m_rects.empty() && SDL_RenderFillRectsF(m_renderer, m_rects.data(), static_cast<int>(m_rects.size())) != 0)
        throw Error(SDL_GetError());
    if (!m_triangles.empty()
        && SDL_RenderGeometry(m_renderer, nullptr, m_triangles.data(), static_cast<int>(m_triangles.size()), nullptr, 0) != 0)
        throw Error(SDL_GetError());
}

void Canvas::clear(SDL_Color c)
{
    flush();
    use(c);
    if (SDL_RenderClear(m_renderer) != 0)
        throw Error(SDL_GetError());
}

void Canvas::fill_rect(const SDL_FRect& rect, SDL_Color c)
{
    if ((!m_rects.empty() || !m_triangles.empty()) && !same(c, m_rects_color))
        flush();
    m_rects_color = c;
    if (m_thin_triangles && (rect.w == 1.0f || rect.h == 1.0f) && rect.w >= 1.0f && rect.h >= 1.0f && whole(rect.x) && whole(rect.y)
        && whole(rect.w) && whole(rect.h)) {
        float scale_x = 1.0f, scale_y = 1.0f;
        SDL_RenderGetScale(m_renderer, &scale_x, &scale_y);
        if (scale_x == 1.0f && scale_y == 1.0f) {
            // The triangle's long side runs across one end of the rectangle and reaches a
            // quarter pixel beyond both its sides; its tip lies at the middle of the other end.
            // Every pixel centre of the rectangle lies inside, narrowing towards the tip but
            // never on an edge, and the centres of the neighbours stay at least a quarter pixel
            // outside. The corners are quarter pixels, which every rasteriser holds exactly.
            const SDL_Color colour = c;
            const auto corner = [&](float x, float y) { m_triangles.push_back(SDL_Vertex { { x, y }, colour, { 0.0f, 0.0f } }); };
            if (rect.w == 1.0f) {
                corner(rect.x - 0.25f, rect.y);
                corner(rect.x + 1.25f, rect.y);
                corner(rect.x + 0.5f, rect.y + rect.h);
            } else {
                corner(rect.x, rect.y - 0.25f);
                corner(rect.x, rect.y + 1.25f);
                corner(rect.x + rect.w, rect.y + 0.5f);
            }
            return;
        }
    }
    m_rects.push_back(rect);
}

void Canvas::draw_line(float x1, float y1, float x2, float y2, SDL_Color c)
{
    flush();
    use(c);
    if (SDL_RenderDrawLineF(m_renderer, x1, y1, x2, y2) != 0)
        throw Error(SDL_GetError());
}

void Canvas::draw_textured(SDL_Texture* texture, const std::vector<SDL_Vertex>& vertices, const std::vector<int>& indices)
{
    flush();
    if (vertices.empty())
        return;
    if (SDL_RenderGeometry(m_renderer, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
            static_cast<int>(indices.size()))
        != 0)
        throw Error(SDL_GetError());
}

void Canvas::present()
{
    flush();
    SDL_RenderPresent(m_renderer);
}

}
