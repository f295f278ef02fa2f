#include "framework/font_source.h"

#ifdef KOLVEX_FONT_PATH
#include "framework/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#else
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
    // The message is the game's own, the same on every SDL: SDL 2.26 says only "Couldn't open
    // <file>", later releases add the reason in words of their own.
    const std::string failed = std::string("Could not open font file ") + KOLVEX_FONT_PATH + ": ";
    const int fd = ::open(KOLVEX_FONT_PATH, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error(failed + std::strerror(errno));
    ::close(fd);
    SDL_RWops* rw = SDL_RWFromFile(KOLVEX_FONT_PATH, "rb");
    if (!rw)
        throw Error(failed + SDL_GetError());
    return rw;
#else
    return SDL_RWFromConstMem(embedded::dejavu_serif_ttf, static_cast<int>(embedded::dejavu_serif_ttf_size));
#endif
}

}
