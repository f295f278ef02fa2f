#pragma once

#include "framework/context.h"

namespace kolvex {

// The window the game asks for: "Kolvex", 480 × 480, not resizable, vertical sync off, no
// multisampling, no icon, no sRGB framebuffer.
fw::ContextBuilder game_context_builder();

}
