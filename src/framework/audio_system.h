#pragma once

// The mixer behind every AudioSource. Framework-internal: only framework sources include this.
//
// A sound is a decoded chunk on a mixer channel of its own, so that several sounds, pause and
// resume per source and gain above 1 all work the same way. The one exception is a long clip
// played attached and repeating (the music): decoding it whole would cost a large buffer and
// a long wait at its start, so it plays on the mixer's music stream instead, decoded as it
// plays. All of this is used from the main thread only; the audio thread sees nothing but the
// gain effect on each channel, which reads the voice's gain and adds the samples to the mix
// bus, and the bus, which adds its sum to what the mixer mixed itself and limits the finished
// output.

#include "framework/audio.h"
#include "framework/audio_output.h"
#include "framework/mix_bus.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace fw {

// A clip's Ogg bytes, and those decoded once into the output's format, shared by every voice
// that plays it. A long clip is decoded only when it is first played other than streamed. The
// samples are ours, not the mixer's: the chunk only points into them, so dropping a clip never
// calls into the mixer.
struct SoundClip {
    std::vector<std::uint8_t> ogg;
    // Longer than the mixer decodes up front; it streams when it plays attached and repeating.
    bool long_clip = false;
    bool decoded = false;
    // False for a clip first seen while the output was away: its length is looked up when it
    // first plays on an output (until then it cannot be decoded or opened).
    bool checked = true;
    std::vector<Uint8> pcm;
    Mix_Chunk chunk {};
};

struct FreeMusic {
    void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
};

// One sound on one channel, or on the music stream, from its start until it is stopped or
// found finished.
struct Voice {
    std::uint64_t serial = 0;
    // -1 while it streams.
    int channel = -1;
    // The stream's decoder over the clip's bytes, while it streams.
    std::unique_ptr<Mix_Music, FreeMusic> stream;
    int frame_bytes = 4;
    std::shared_ptr<SoundClip> clip;
    bool repeat = false;
    bool detached = false;
    bool paused = false;
    // Where a streamed voice goes on from once a lost output is back, in seconds.
    double resume_at = 0.0;
    // Shared with the audio thread.
    std::atomic<float> gain { 1.0f };
    // The audio thread's own: where this voice adds its samples to the output.
    MixBus* bus = nullptr;
    MixBus::Lane lane;
};

// Told of every voice the mixer starts and ends, for tests that check what the mixer does.
// The game sets none, and then the mixer keeps no record of its voices at all. Both calls
// come on the main thread while the audio thread is held between buffers, so whatever the
// observer does to the voice's channel (an effect of its own) applies from its first buffer.
class MixerObserver {
public:
    virtual ~MixerObserver() = default;
    virtual void started(const Voice& voice) = 0;
    // The voice is stopped or found finished; it is released right after.
    virtual void ended(const Voice& voice) = 0;
    // A lost output was opened again; whatever the observer set on the whole output went with
    // the old one. The voices that go on are started() again after this.
    virtual void reopened() { }
};

// The rule between the two ways a sound plays: a long clip played attached and repeating at
// a gain of at most 1 (the music) streams, decoded as it plays, while the one stream is free;
// every other sound plays from the clip decoded whole, on a channel of its own.
bool plays_streamed(const SoundClip& clip, float gain, bool repeat, bool detached, bool stream_free);

class QuietAlsa;

class Mixer {
public:
    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Finds the clip among those seen before (same length and bytes) or makes it: a short clip
    // is decoded here, a long one only checked. Throws fw::Error when the bytes do not decode.
    std::shared_ptr<SoundClip> clip(const std::uint8_t* bytes, std::size_t length);
    // Decodes the clip whole, if that has not been done yet.
    void decode(SoundClip& clip);
    // Makes the clips known and decodes the short ones, so that starting one later decodes
    // nothing. Bytes that do not decode fail when a source is made of them, like those given
    // to clip().
    void prepare(const std::vector<SoundBytes>& clips);

    // Starts the clip and returns the new voice's serial: streamed or decoded as
    // plays_streamed() says, a decoded one on a free channel, the pool growing when every
    // channel is busy.
    std::uint64_t start(std::shared_ptr<SoundClip> clip, float gain, bool repeat, bool detached);
    void stop(std::uint64_t serial);
    void pause(std::uint64_t serial);
    void resume(std::uint64_t serial);
    void set_gain(std::uint64_t serial, float gain);
    // Null when the voice has ended.
    const Voice* find(std::uint64_t serial);

    // While at least one hold is on, the mixer mixes nothing from the first sound started
    // under it until the last hold ends (see AudioHold).
    void begin_hold();
    void end_hold();

    // Main thread, once an iteration of the frame loop: takes back an output that was lost and
    // is open again, and brings back what plays on it; hands SDL's silent stand-in over, so
    // that a real output is looked for. Costs one atomic load while nothing changes.
    void service();
    // The output is gone (its device removed, its sound server stopped). The sounds go on
    // without it, silently and as far as the main thread sees, while a thread of their own
    // opens another; service() brings them back on it. The music goes on from where it was
    // when the output went (see restore()); a sound started while the output is away is not
    // heard, except one that is attached and repeating, which starts on the new output.
    void output_lost();
    // An output is open and in the main thread's hands.
    bool output_open() const { return m_output->owned(); }
    int output_reopenings() const { return m_output->reopenings(); }
    void set_reopen_backoff(ReopenBackoff backoff) { m_output->set_backoff(backoff); }

    // Releases the channels and buffers of every voice the mixer has finished with. Every
    // other call does this first, so finished sounds are released on the main thread at the
    // next audio call.
    void reap();

    // The voices playing or paused, by serial; what reap() has not released yet.
    const std::map<std::uint64_t, std::unique_ptr<Voice>>& voices() const { return m_voices; }
    const std::vector<std::shared_ptr<SoundClip>>& clips() const { return m_clips; }
    int channel_count() const { return static_cast<int>(m_channel_busy.size()); }
    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    MixerObserver* observer() const { return m_observer.get(); }
    // Hands the mixer an observer for the rest of its life (tests only; the game sets none).
    // It sees the voices started from now on.
    void observe(std::unique_ptr<MixerObserver> observer);
    SDL_AudioDeviceID device() const { return m_device; }

private:
    std::shared_ptr<SoundClip> find(const std::uint8_t* bytes, std::size_t length) const;
    // A new clip of a copy of the bytes, its length looked up when it may be long; not decoded.
    // `check`: whether the length is looked up now (it cannot be while the output is away).
    static std::shared_ptr<SoundClip> make_clip(const std::uint8_t* bytes, std::size_t length, bool check);
    // Finds out whether the clip is long, once; needs an open output.
    static void check_length(SoundClip& clip);
    std::uint64_t start_away(std::shared_ptr<SoundClip> clip, float gain, bool repeat, bool detached);
    void keep(std::shared_ptr<SoundClip> clip);
    int free_channel();
    void start_stream(Voice& voice);
    void start_on_channel(Voice& voice);
    void release(std::map<std::uint64_t, std::unique_ptr<Voice>>::iterator it);
    void restore();
    void attach_output();

    // Keeps the audio thread out of the mixer for its life.
    class DeviceLock {
    public:
        explicit DeviceLock(SDL_AudioDeviceID device);
        ~DeviceLock();
        DeviceLock(const DeviceLock&) = delete;
        DeviceLock& operator=(const DeviceLock&) = delete;

    private:
        SDL_AudioDeviceID m_device;
    };

    // Keeps libasound quiet on standard error while the mixer looks for and uses a device.
    std::unique_ptr<QuietAlsa> m_quiet_alsa;
    std::unique_ptr<AudioOutput> m_output;
    // Voices that ended while the output was away: the lost output's audio thread may read them
    // until it is closed, so they are released once the output is back (or the mixer goes).
    std::vector<std::unique_ptr<Voice>> m_away_ended;
    // Made on the reopening thread: the music's new stream, playing (or paused) at its place.
    std::unique_ptr<Mix_Music, FreeMusic> m_reopened_stream;
    bool m_reopened_paused = false;
    int m_rate = 0;
    int m_channels = 0;
    std::unique_ptr<MixBus> m_bus;
    // The output device the mixer opened.
    SDL_AudioDeviceID m_device = 0;
    int m_holds = 0;
    bool m_hold_locked = false;
    std::uint64_t m_next_serial = 1;
    // Keyed by serial, so iteration goes oldest first.
    std::map<std::uint64_t, std::unique_ptr<Voice>> m_voices;
    std::vector<bool> m_channel_busy;
    // The voice on the music stream, 0 for none: there is only one stream.
    std::uint64_t m_streaming = 0;
    std::vector<std::shared_ptr<SoundClip>> m_clips;
    std::unique_ptr<MixerObserver> m_observer;
};

class AudioSystem {
public:
    AudioSystem();
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    Mixer& mixer() { return *m_mixer; }
    // Sources hold it weakly: one that outlives the context finds the mixer gone and does nothing.
    std::weak_ptr<Mixer> mixer_handle() const { return m_mixer; }

private:
    std::shared_ptr<Mixer> m_mixer;
};

}
