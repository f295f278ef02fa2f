#pragma once

// Where something was painted in a frame read back from the renderer.

#include "framework/graphics.h"

#include <algorithm>
#include <optional>
#include <ostream>

namespace kolvex::test {

// Whole-pixel edges of a box; right and bottom exclusive.
struct Box {
    int left, top, right, bottom;
    friend bool operator==(const Box&, const Box&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "[" << b.left << ", " << b.top << ") to (" << b.right << ", " << b.bottom << ")";
}

// The smallest box holding the pixels inside `area` for which `is_ink(x, y)` holds, or nothing
// when there are none.
template <typename IsInk>
std::optional<Box> ink_box(Box area, IsInk&& is_ink)
{
    std::optional<Box> box;
    for (int y = std::max(0, area.top); y < area.bottom; ++y) {
        for (int x = std::max(0, area.left); x < area.right; ++x) {
            if (!is_ink(x, y))
                continue;
            if (!box)
                box = Box { x, y, x + 1, y + 1 };
            box->left = std::min(box->left, x);
            box->top = std::min(box->top, y);
            box->right = std::max(box->right, x + 1);
            box->bottom = std::max(box->bottom, y + 1);
        }
    }
    return box;
}

// The whole frame.
inline Box whole(const fw::Pixels& pixels) { return Box { 0, 0, pixels.width, pixels.height }; }

// Ink on a black background: any pixel whose colour is not black.
inline std::optional<Box> ink_on_black(const fw::Pixels& pixels, Box area)
{
    return ink_box(area, [&](int x, int y) {
        const fw::Pixels::Rgba p = pixels.at(x, y);
        return p.r != 0 || p.g != 0 || p.b != 0;
    });
}

// Ink over a picture: the pixels that differ from a frame painted without it.
inline std::optional<Box> ink_over(const fw::Pixels& with, const fw::Pixels& without, Box area)
{
    return ink_box(area, [&](int x, int y) { return with.at(x, y) != without.at(x, y); });
}

}
