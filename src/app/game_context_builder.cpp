#include "app/game_context_builder.h"

#include "render/layout.h"

namespace kolvex {

// Kept apart from the rest of start-up so that a test can open the game's window without
// linking the whole game.
fw::ContextBuilder game_context_builder()
{
    fw::ContextBuilder builder("kolvex", "Quorbelt");
    builder.window_setup(fw::WindowSetup { .title = "Kolvex", .samples = 0, .vsync = false, .icon = "", .srgb = false });
    // The framework's defaults are a plain, decorated, unlimited window that cannot be resized.
    builder.window_mode(fw::WindowMode {}.dimensions(WINDOW_WIDTH_PX, WINDOW_HEIGHT_PX));
    return builder;
}

}
