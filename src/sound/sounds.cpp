/*
 * Turns the Ogg data linked into the program into clips and playing sounds. A game effect goes
 * from play_effect_unless_muted through play_effect to play_sound, which builds a new source on
 * each call. No state is kept here between calls.
 */
#include "sound/sounds.h"

#include <cstddef>
#include <vector>

namespace embedded {
// Each length is a symbol of its own, because sizeof cannot measure an array declared without a
// bound.
extern const unsigned char music_ogg[];
extern const std::size_t music_ogg_size;
extern const unsigned char move_ogg[];
extern const std::size_t move_ogg_size;
extern const unsigned char rotate_ogg[];
extern const std::size_t rotate_ogg_size;
extern const unsigned char line_clear_ogg[];
extern const std::size_t line_clear_ogg_size;
extern const unsigned char lock_ogg[];
extern const std::size_t lock_ogg_size;
}

namespace kolvex {

Clip music_clip() { return { embedded::music_ogg, embedded::music_ogg_size }; }
Clip move_clip() { return { embedded::move_ogg, embedded::move_ogg_size }; }
Clip rotate_clip() { return { embedded::rotate_ogg, embedded::rotate_ogg_size }; }
Clip line_clear_clip() { return { embedded::line_clear_ogg, embedded::line_clear_ogg_size }; }
Clip lock_clip() { return { embedded::lock_ogg, embedded::lock_ogg_size }; }

fw::AudioSource play_sound(fw::Context& ctx, const std::uint8_t* bytes, std::size_t length, bool repeat, bool detached,
    float volume)
{
    // The source copies the bytes and checks here that they decode.
    fw::AudioSource source = fw::AudioSource::from_memory(ctx, bytes, length);
    // Set before the start, so that the sound begins with the right volume and repeat.
    source.set_repeat(repeat);
    source.set_volume(volume);
    if (detached)
        source.play_detached(ctx);
    else
        source.play(ctx);
    return source;
}

void play_effect(fw::Context& ctx, Clip clip, float volume)
{
    // Dropping the returned source here would cut the sound off if it were attached.
    play_sound(ctx, clip.bytes, clip.length, /* repeat */ false, /* detached */ true, volume);
}

void play_effect_unless_muted(fw::Context& ctx, Clip clip, bool muted, float volume)
{
    if (!muted)
        play_effect(ctx, clip, volume);
}

void prepare_effects(fw::Context& ctx)
{
    std::vector<fw::SoundBytes> effects;
    // A new effect must be added to this list to be decoded ahead; the music is left out.
    for (const Clip clip : { move_clip(), rotate_clip(), line_clear_clip(), lock_clip() })
        effects.push_back({ clip.bytes, clip.length });
    fw::prepare_sounds(ctx, effects);
}

}
