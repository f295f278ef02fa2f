#pragma once

#include "framework/audio.h"
#include "framework/context.h"

#include <cstddef>
#include <cstdint>

namespace kolvex {

// One of the Ogg Vorbis clips carried inside the program.
struct Clip {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
};

Clip music_clip();
Clip move_clip();
Clip rotate_clip();
Clip line_clear_clip();
Clip lock_clip();

// Makes a fresh source from the clip's bytes (copied) and starts it. Detached, the sound plays
// to its end on its own and the returned source no longer controls it; attached, it lasts as
// long as the returned source. Throws fw::Error when the clip cannot be decoded or started.
fw::AudioSource play_sound(fw::Context& ctx, const std::uint8_t* bytes, std::size_t length, bool repeat, bool detached,
    float volume);

// An effect: not repeating, detached, its source dropped at once. The game plays its effects
// through play_effect_unless_muted.
void play_effect(fw::Context& ctx, Clip clip, float volume = 1.0f);

// The mute rule, which every effect of the game goes through: the effect plays unless `muted`
// is set at the moment of the event. Effects already playing when the player mutes run to their
// end; only the music is paused (by the M key, not here).
void play_effect_unless_muted(fw::Context& ctx, Clip clip, bool muted, float volume = 1.0f);

// Has the mixer decode the four effects now, so that the first move, turn,
// lock and clear of a run cost no more than every later one. Start-up calls it once.
void prepare_effects(fw::Context& ctx);

}
