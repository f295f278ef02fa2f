#include "framework/text_system.h"

#include "framework/context_impl.h"
#include "framework/error.h"

namespace fw {

TextSystem::TextSystem(SDL_Renderer* renderer)
    : m_renderer(renderer)
{
    if (TTF_Init() != 0)
        throw Error(TTF_GetError());
}

TextSystem::~TextSystem() { TTF_Quit(); }

std::unique_ptr<TextSystem> open_text_system(SDL_Renderer* renderer) { return std::make_unique<TextSystem>(renderer); }

}
