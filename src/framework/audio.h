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
// decoded as it plays instead; it then plays at a volume of at most 1. One such sound streams
// at a time; a second plays decoded.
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
    // A linear gain on the samples; 1.0 plays the clip as recorded, values above 1 amplify
    // (saturating at full scale). Takes effect at the next start, and at once on a sound
    // playing attached on this source.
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

// Holds the mixer still: from the first sound started under the hold until the hold ends, the
// audio thread mixes nothing, so whatever is started, paused or resumed under it is heard as
// one change (a sound started and paused at once is not heard at all). The output stalls
// meanwhile, so a hold spans a few calls, never a wait. Holds may nest.
class AudioHold {
public:
    explicit AudioHold(Context& ctx);
    AudioHold(const AudioHold&) = delete;
    AudioHold& operator=(const AudioHold&) = delete;
    ~AudioHold();

private:
    std::weak_ptr<Mixer> m_mixer;
};

}
