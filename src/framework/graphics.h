#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace fw {

class Context;

// A colour as four floats in 0..1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    // 8-bit channels become floats by dividing by 255; alpha is 1.
    static constexpr Color from_rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
    {
        return Color { red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f };
    }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color BLACK { 0.0f, 0.0f, 0.0f, 1.0f };
inline constexpr Color WHITE { 1.0f, 1.0f, 1.0f, 1.0f };

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

enum class DrawMode {
    Fill,
    // An outline one pixel wide.
    Stroke,
};

// Where and how a drawable is put on the screen. The defaults draw it where it was built,
// unscaled and untinted.
struct DrawParams {
    Point dest { 0.0f, 0.0f };
    // FIXME: not applied yet; nothing of the game turns a drawable, and shapes and text are
    // painted unrotated whatever this says.
    float rotation = 0.0f;
    Point scale { 1.0f, 1.0f };
    Point offset { 0.0f, 0.0f };
    Color color = WHITE;
};

// Where the parameters put a point that was built at `p`: moved by offset, scaled, then placed
// at dest. Shapes and text alike go through this.
inline Point transformed(Point p, const DrawParams& params)
{
    return Point { params.dest.x + (p.x - params.offset.x) * params.scale.x, params.dest.y + (p.y - params.offset.y) * params.scale.y };
}

// A colour multiplied channel by channel with the parameters' tint.
inline Color tinted(Color c, Color tint) { return Color { c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a }; }

// A shape built once and drawn with draw(). Lines and strokes one pixel wide at coordinate X
// cover pixel column X (pixel row Y for a horizontal one); a filled rectangle at (x, y) of
// w × h covers the columns x .. x + w - 1 and the rows y .. y + h - 1.
class Shape {
public:
    // A polyline through the points, `width` pixels wide. FIXME: only horizontal and vertical
    // segments take the width; a slanted one is always one pixel wide.
    static Shape line(Context& ctx, std::span<const Point> points, float width, Color color);
    static Shape line(Context& ctx, const std::vector<Point>& points, float width, Color color)
    {
        return line(ctx, std::span<const Point>(points), width, color);
    }
    static Shape line(Context& ctx, std::initializer_list<Point> points, float width, Color color)
    {
        return line(ctx, std::span<const Point>(points.begin(), points.size()), width, color);
    }
    static Shape rectangle(Context& ctx, DrawMode mode, Rect bounds, Color color);

    struct Primitive {
        enum class Kind { FilledRect, Line } kind = Kind::FilledRect;
        Rect rect {};          // FilledRect: the rectangle.
        Point from {}, to {}; // Line: its end points, both included.
        float width = 0.0f;
        Color color {};
    };
    std::span<const Primitive> primitives() const
    {
        return m_more.empty() ? std::span<const Primitive>(m_inline.data(), m_count) : std::span<const Primitive>(m_more);
    }

private:
    void add(const Primitive& primitive);

    // A rectangle, a stroke and a short line fit in the shape itself, so that building one
    // allocates nothing; a longer polyline keeps all its segments in `m_more`.
    static constexpr std::size_t INLINE_PRIMITIVES = 4;
    std::array<Primitive, INLINE_PRIMITIVES> m_inline {};
    std::size_t m_count = 0;
    std::vector<Primitive> m_more;
};

// Clears the whole frame to a colour.
void clear(Context& ctx, Color color);
// Paints a shape. Throws fw::Error when the renderer fails; filled rectangles are gathered into
// one call to the renderer with those of the same colour that follow, so their failure shows
// at the latest when the frame is read back or presented.
void draw(Context& ctx, const Shape& shape, const DrawParams& params = {});
// Shows what has been painted since the last present. Throws fw::Error on failure.
void present(Context& ctx);

// The current frame's pixels as 8-bit RGBA, row by row from the top. For tests and
// screenshots; reads back what the renderer has painted so far.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    struct Rgba {
        std::uint8_t r, g, b, a;
        friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
    };
    Rgba at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return Rgba { rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3] };
    }
};
Pixels read_pixels(Context& ctx);
// The number of frames presented so far.
std::uint64_t presented_frames(const Context& ctx);
// The name of the renderer SDL picked for the window ("opengl", "software", ...), for reports.
const char* renderer_name(const Context& ctx);

}
