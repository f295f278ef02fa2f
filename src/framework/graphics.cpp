#include "framework/graphics.h"

#include "framework/context.h"
#include "framework/context_impl.h"
#include "framework/error.h"
#include "framework/graphics_canvas.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

using sdl::channel_byte;

SDL_Color color_bytes(Color c) { return SDL_Color { channel_byte(c.r), channel_byte(c.g), channel_byte(c.b), channel_byte(c.a) }; }

void paint_line(Canvas& canvas, Point a, Point b, float width, SDL_Color color)
{
    // Straight lines become rectangles: a line at coordinate X covers pixel column X from one
    // end point to the other, both included, on every renderer alike.
    const float half = std::floor(width / 2.0f);
    if (a.x == b.x) {
        canvas.fill_rect(SDL_FRect { a.x - half, std::min(a.y, b.y), width, std::abs(b.y - a.y) + 1.0f }, color);
        return;
    }
    if (a.y == b.y) {
        canvas.fill_rect(SDL_FRect { std::min(a.x, b.x), a.y - half, std::abs(b.x - a.x) + 1.0f, width }, color);
        return;
    }
    canvas.draw_line(a.x, a.y, b.x, b.y, color);
}

}

void Shape::add(const Primitive& primitive)
{
    if (m_more.empty() && m_count < INLINE_PRIMITIVES) {
        m_inline[m_count++] = primitive;
        return;
    }
    if (m_more.empty())
        m_more.assign(m_inline.begin(), m_inline.begin() + static_cast<std::ptrdiff_t>(m_count));
    m_more.push_back(primitive);
}

Shape Shape::line(Context&, std::span<const Point> points, float width, Color color)
{
    Shape shape;
    for (std::size_t i = 1; i < points.size(); ++i)
        shape.add(Primitive { Primitive::Kind::Line, {}, points[i - 1], points[i], width, color });
    return shape;
}

Shape Shape::rectangle(Context&, DrawMode mode, Rect r, Color color)
{
    Shape shape;
    if (mode == DrawMode::Fill) {
        shape.add(Primitive { Primitive::Kind::FilledRect, r, {}, {}, 0.0f, color });
        return shape;
    }
    // A stroke of width 1 runs along x, x + w, y and y + h, so a stroked w × h rectangle
    // covers (w + 1) × (h + 1) pixels. Every pixel of the outline is painted once, or the corners
    // of a translucent stroke would come out stronger than its sides: the top and the bottom run
    // the full width, the sides only the rows between them.
    const auto side = [&](Point from, Point to) { shape.add(Primitive { Primitive::Kind::Line, {}, from, to, 1.0f, color }); };
    side({ r.x, r.y }, { r.x + r.w, r.y });
    if (r.h != 0.0f)
        side({ r.x, r.y + r.h }, { r.x + r.w, r.y + r.h });
    if (r.h > 1.0f) {
        side({ r.x, r.y + 1.0f }, { r.x, r.y + r.h - 1.0f });
        if (r.w != 0.0f)
            side({ r.x + r.w, r.y + 1.0f }, { r.x + r.w, r.y + r.h - 1.0f });
    }
    return shape;
}

void clear(Context& ctx, Color color) { ctx.impl().canvas->clear(color_bytes(color)); }

void draw(Context& ctx, const Shape& shape, const DrawParams& params)
{
    Canvas& canvas = *ctx.impl().canvas;
    for (const Shape::Primitive& p : shape.primitives()) {
        const SDL_Color color = color_bytes(tinted(p.color, params.color));
        if (p.kind == Shape::Primitive::Kind::FilledRect) {
            const Point origin = transformed(Point { p.rect.x, p.rect.y }, params);
            canvas.fill_rect(SDL_FRect { origin.x, origin.y, p.rect.w * params.scale.x, p.rect.h * params.scale.y }, color);
        } else {
            paint_line(canvas, transformed(p.from, params), transformed(p.to, params), p.width, color);
        }
    }
}

void present(Context& ctx)
{
    ctx.impl().canvas->present();
    ctx.impl().presented_frames += 1;
}

Pixels read_pixels(Context& ctx)
{
    // What is still gathered is part of the frame too.
    ctx.impl().canvas->flush();
    SDL_Renderer* renderer = ctx.impl().renderer.get();
    Pixels pixels;
    if (SDL_GetRendererOutputSize(renderer, &pixels.width, &pixels.height) != 0)
        throw Error(SDL_GetError());
    pixels.rgba.resize(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.rgba.data(), pixels.width * 4) != 0)
        throw Error(SDL_GetError());
    return pixels;
}

std::uint64_t presented_frames(const Context& ctx) { return ctx.impl().presented_frames; }

const char* renderer_name(const Context& ctx)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(ctx.impl().renderer.get(), &info) != 0)
        throw Error(SDL_GetError());
    return info.name;
}

}
