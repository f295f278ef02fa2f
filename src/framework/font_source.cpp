/*
 * Opens the font as an SDL reader, from a file path fixed at build time or from bytes linked into
 * the program.
 */
#include "framework/font_source.h"

#ifndef KOLVEX_FONT_PATH
#include <cstddef>

namespace embedded {
extern const unsigned char dejavu_serif_ttf[];
extern const std::size_t dejavu_serif_ttf_size;
}
#endif

namespace fw {

SDL_RWops* open_font_source()
{
#ifdef KOLVEX_FONT_PATH
    return SDL_RWFromFile(KOLVEX_FONT_PATH, "rb");
#else
    return SDL_RWFromConstMem(embedded::dejavu_serif_ttf, static_cast<int>(embedded::dejavu_serif_ttf_size));
#endif
}

}
