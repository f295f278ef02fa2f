// The floor for the start-up benchmark: a bare SDL program that opens what the game opens (a
// 480 × 480 window with a renderer, SDL_ttf with the game's font, SDL_mixer with the game's
// output format), clears and presents one frame, and reports when that frame was presented.
// Given a number of seconds, it then goes on presenting for that long and reports its peak
// memory instead.
//
//   kolvex_bare_sdl                 start-up
//   kolvex_bare_sdl <seconds>       peak memory after that many seconds

#include "report.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>

namespace embedded {
extern const unsigned char dejavu_serif_ttf[];
extern const std::size_t dejavu_serif_ttf_size;
}

namespace {

int fail(const char* what)
{
    std::fprintf(stderr, "kolvex_bare_sdl: %s: %s\n", what, SDL_GetError());
    return 1;
}

}

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
        return fail("SDL_Init");
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 480, 480, SDL_WINDOW_SHOWN);
    if (!window)
        return fail("SDL_CreateWindow");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer)
        return fail("SDL_CreateRenderer");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0)
        return fail("Mix_OpenAudio");
    if (TTF_Init() != 0)
        return fail("TTF_Init");
    SDL_RWops* font_bytes = SDL_RWFromConstMem(embedded::dejavu_serif_ttf, static_cast<int>(embedded::dejavu_serif_ttf_size));
    TTF_Font* font = TTF_OpenFontRW(font_bytes, 1, 20);
    if (!font)
        return fail("TTF_OpenFontRW");

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    if (seconds <= 0.0) {
        kolvex::bench::report_first_present();
    } else {
        const std::int64_t end = kolvex::bench::monotonic_ns() + static_cast<std::int64_t>(seconds * 1e9);
        SDL_Event event;
        while (kolvex::bench::monotonic_ns() < end) {
            while (SDL_PollEvent(&event)) { }
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
        }
        kolvex::bench::report_peak_memory();
    }
    std::fflush(stdout);

    TTF_CloseFont(font);
    TTF_Quit();
    Mix_CloseAudio();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
