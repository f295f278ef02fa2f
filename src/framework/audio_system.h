#pragma once

// The mixer behind every AudioSource. Framework-internal: only framework sources include this.

#include <SDL.h>
#include <SDL_mixer.h>

namespace fw {

class AudioSystem {
public:
    AudioSystem();
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;
};

}
