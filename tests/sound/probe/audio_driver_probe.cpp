// Prints the audio driver SDL chooses with the environment it is given (SDL_AUDIODRIVER set
// or not), after opening an output as the game does, so that the sound tests can say which
// backend each figure was measured on. Exits 1, with SDL's message, when no output opens.
#include <SDL2/SDL.h>

#include <cstdio>

int main()
{
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::printf("none (%s)\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec want {};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 256;
    SDL_AudioSpec have {};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (device == 0) {
        std::printf("none (%s: %s)\n", SDL_GetCurrentAudioDriver(), SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_version version {};
    SDL_GetVersion(&version);
    std::printf("%s (SDL %d.%d.%d)\n", SDL_GetCurrentAudioDriver(), version.major, version.minor, version.patch);
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    return 0;
}
