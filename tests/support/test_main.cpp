#include "framework/audio.h"
#include "framework/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The tests run against the real SDL with drivers that need no display and no sound card,
// also when a test program is started by hand.
int main(int argc, char** argv)
{
    // The sound server's queue as the game asks for it, before any thread runs.
    fw::set_audio_environment();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Tests check what the mixer started and played through its voice log.
    fw::testing::keep_voice_logs();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
