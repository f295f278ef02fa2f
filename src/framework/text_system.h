#pragma once

// The font and the text batch behind fw::Text. Framework-internal: only framework sources
// include this.

#include <SDL.h>
#include <SDL_ttf.h>

namespace fw {

class TextSystem {
public:
    explicit TextSystem(SDL_Renderer* renderer);
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

private:
    SDL_Renderer* m_renderer;
};

}
