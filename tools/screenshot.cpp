// Paints a game in full swing with the real renderer and writes the frame's pixels as raw 8-bit
// RGBA, row by row from the top, to the file named on the command line. With "--overlays" the
// game is also over and paused, so that every text is on screen. scripts/screenshot.sh turns
// the picture into docs/screenshot.png; the renderer comparison test paints it on two renderers.
//
// The video driver is the headless one unless SDL_VIDEODRIVER says otherwise.

#include "app/startup.h"
#include "framework/graphics.h"
#include "game/game_state.h"
#include "game/tetrominos.h"
#include "render/playfield.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace kolvex;

const TetrominoKind& kind_of(char32_t letter)
{
    const TetrominoKind* kind = kind_with_letter(letter);
    if (!kind)
        std::abort();
    return *kind;
}

// The settled cells, bottom rows of the well, one letter per cell in the colour of its kind.
constexpr std::string_view SETTLED[] = {
    "..........",
    "..........",
    "..........",
    "......T...",
    "....ZZTT..",
    "L....ZZT.O",
    "L..SS.IIOO",
    "LLSS.JJIOO",
    "IIIIJJJOOZ",
    "TTTSSLLLZZ",
    "JTSSOOLIIZ",
};

GameState busy_game()
{
    GameState state;
    const int first_row = BOARD_ROWS - static_cast<int>(std::size(SETTLED));
    for (std::size_t r = 0; r < std::size(SETTLED); ++r) {
        for (int c = 0; c < BOARD_COLUMNS; ++c) {
            const char letter = SETTLED[r][static_cast<std::size_t>(c)];
            if (letter != '.')
                state.board[static_cast<std::size_t>(first_row) + r][static_cast<std::size_t>(c)] = kind_of(static_cast<char32_t>(letter)).color;
        }
    }
    state.current = Tetromino { .kind = kind_of(U'L'), .rotation = 1, .x = 0, .y = 4 };
    state.next_piece = kind_of(U'S');
    state.held_piece = kind_of(U'I');
    state.hold_used = true;
    state.level = 4;
    state.score = 12840;
    state.fps = 60;
    state.needs_redraw = true;
    return state;
}

}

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
        GameState state = busy_game();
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
