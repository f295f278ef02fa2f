// Paints a game in full swing with the real renderer and writes the frame's pixels as raw 8-bit
// RGBA, row by row from the top, to the file named on the command line. With "--overlays" the
// game is also over and paused, so that every text is on screen. scripts/screenshot.sh turns
// the picture into docs/screenshot.png; the renderer comparison test paints it on two renderers.
//
// The video driver is the headless one unless SDL_VIDEODRIVER says otherwise.

#include "app/startup.h"
#include "framework/graphics.h"
#include "game/game_state.h"
#include "render/playfield.h"
#include "support/sample_game.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace kolvex;

int main(int argc, char** argv)
{
    const bool overlays = argc == 3 && std::string_view(argv[2]) == "--overlays";
    if (argc != 2 && !overlays) {
        std::fprintf(stderr, "usage: %s <output.rgba> [--overlays]\n", argv[0]);
        return EXIT_FAILURE;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    try {
        fw::BuiltContext built = game_context_builder().build();
        GameState state = test::busy_game();
        state.game_over = overlays;
        state.paused = overlays;
        if (fw::Status status = draw(state, built.ctx); !status)
            throw std::runtime_error(status.error());
        const fw::Pixels pixels = fw::read_pixels(built.ctx);
        std::ofstream out(argv[1], std::ios::binary);
        out.write(reinterpret_cast<const char*>(pixels.rgba.data()), static_cast<std::streamsize>(pixels.rgba.size()));
        if (!out)
            throw std::runtime_error(std::string("could not write ") + argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
