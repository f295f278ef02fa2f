#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace fw {

class Context;
class Mixer;

// A sound made from in-memory Ogg Vorbis data. The bytes are copied when the source is made,
// so the caller's buffer can go away at once.
//
// Started attached (play), the sound lasts as long as the source: destroying the source stops
// it, pause holds it where it is and resume continues from there. Started detached
// (play_detached), the sound belongs to the mixer and plays to its end whatever happens to
// the source.
//
// Short clips are decoded once, when the first source is made from them, and every later
// source of the same bytes shares that. The mixer keeps them when their sources are gone,
// until it knows more than sixteen clips; then it forgets those that no source holds. A long
// clip (more than a few seconds) played attached and repeating, like a game's music, is
// decoded as it plays instead, when it starts at a volume of 0, 1/4, 1/2, 3/4 or 1 (at any
// other it plays decoded); a volume changed while it streams goes to the nearest of those.
// One such sound streams at a time; a second plays decoded.
//
// When the audio output goes away (its device unplugged, its sound server stopped), sources
// go on as if it were there, unheard, while the framework opens another; then an attached
// repeating sound plays on from where it was (a decoded one from its start), paused if it was
// paused, and sounds started from then on are heard. A sound that was playing when the output
// went, or that was started while it was away, is not heard, except such an attached repeating
// one; playing() then says false.
class AudioSource {
public:
    // An empty source: plays nothing; pause and resume do nothing.
    AudioSource();
    // Throws fw::Error with the decoder's description when the bytes are not a sound it reads.
    static AudioSource from_memory(Context& ctx, const std::uint8_t* bytes, std::size_t length);

    AudioSource(AudioSource&&) noexcept;
    AudioSource& operator=(AudioSource&&) noexcept;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;
    ~AudioSource();

    // Takes effect at the next start.
    void set_repeat(bool repeat);
    // A linear gain on the samples; 1.0 plays the clip as recorded, values above 1 amplify.
    // Where everything playing adds up past full scale, the output's limiter turns the whole
    // mix down for a moment instead of cutting single samples off. Takes effect at the next
    // start, and at once on a sound playing attached on this source.
    void set_volume(float volume);
    bool repeat() const;
    float volume() const;

    // Stops whatever this source was playing and starts the clip on it.
    void play(Context& ctx);
    // Hands the sound over to play on its own; this source no longer controls it.
    void play_detached(Context& ctx);
    void pause();
    void resume();

    bool playing() const;
    bool paused() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Sound bytes as the caller holds them.
struct SoundBytes {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
};

// Makes the clips ready to play: the bytes are copied and the short clips decoded now, so that
// a source made from one later finds it decoded and the first effect of a game starts as
// quickly as every later one. Bytes that do not decode fail when a source is made from them.
void prepare_sounds(Context& ctx, const std::vector<SoundBytes>& clips);

// Sets what the sound server's client library reads from the environment when the output
// opens (the queue it asks the server for), unless the user has set it. A program calls it
// first thing in main, before any thread runs: changing the environment is not safe once
// another thread may read it.
void set_audio_environment();

// Holds back the sounds started while it lasts: they start when the last hold ends, one right
// after the other, so that what is started, paused or resumed under it is heard as one change.
// A sound started and paused under a hold is not heard at all; resumed later, it plays from
// its first sample. Holds may nest, and a hold spans a few calls, never a wait.
class AudioHold {
public:
    explicit AudioHold(Context& ctx);
    AudioHold(const AudioHold&) = delete;
    AudioHold& operator=(const AudioHold&) = delete;
    // Starts what waited; throws fw::Error, as the start itself would have, when one cannot
    // start. Left by an exception, it starts nothing more.
    ~AudioHold() noexcept(false);

private:
    std::weak_ptr<Mixer> m_mixer;
    int m_exceptions;
};

}
