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

// The mixer's own record of its voices, for tests and the soak run.
struct VoiceInfo {
    // Increases by one for every sound started, in the order they started.
    std::uint64_t serial = 0;
    std::size_t clip_bytes = 0;
    // clip_hash() of the Ogg bytes the sound was made from.
    std::uint64_t clip_hash = 0;
    float volume = 1.0f;
    bool repeat = false;
    bool detached = false;
    bool paused = false;
    // Sample frames of the clip the mixer has played on this voice so far, every repeat
    // counted; it stands still while the voice is paused.
    std::uint64_t frames_mixed = 0;
    // The mixer channel the voice plays on.
    int channel = -1;
};

// What the audio output plays: samples per second and channels per frame. Samples are 16-bit.
struct AudioOutputSpec {
    int rate = 0;
    int channels = 0;
};

// A fingerprint of a clip's bytes, to tell in a voice record which clip it plays.
std::uint64_t clip_hash(const std::uint8_t* bytes, std::size_t length);
// The sounds that are playing or paused now, oldest first.
std::vector<VoiceInfo> active_voices(Context& ctx);
// Every sound started since the last clear_voice_history, in the order they started (the
// latest 65 536 of them, so that a long session does not grow the record without end).
std::vector<VoiceInfo> started_voices(Context& ctx);
void clear_voice_history(Context& ctx);
// The mixer's channels, free or busy. The pool grows when every channel is busy.
int mixer_channels(Context& ctx);
AudioOutputSpec audio_output_spec(Context& ctx);
// The clip decoded into the output's format, as the mixer plays it at volume 1: interleaved
// 16-bit samples. Throws fw::Error like AudioSource::from_memory.
std::vector<std::int16_t> decoded_samples(Context& ctx, const std::uint8_t* bytes, std::size_t length);

}
