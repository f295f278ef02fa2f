#pragma once

// Where the texts' font, DejaVu Serif, comes from. Framework-internal.

#include <SDL.h>

namespace fw {

// A reader over the font's bytes: those compiled into the program, or, in a build that loads
// the font at run time (KOLVEX_SYSTEM_FONT, as distributions build it), the file of
// fonts-dejavu-core. Throws Error naming the file and the reason when it cannot be opened;
// returns null with SDL's error set when the reader cannot be made otherwise.
SDL_RWops* open_font_source();

}
