#include "framework/audio_system.h"

#include "framework/context_impl.h"
#include "framework/error.h"

namespace fw {

AudioSystem::AudioSystem()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw Error(SDL_GetError());
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0)
        throw Error(Mix_GetError());
}

AudioSystem::~AudioSystem()
{
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::unique_ptr<AudioSystem> open_audio_system() { return std::make_unique<AudioSystem>(); }

}
