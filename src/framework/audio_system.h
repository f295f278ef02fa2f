#pragma once

// The mixer behind every AudioSource. Framework-internal: only framework sources include this.
//
// A sound is a decoded chunk on a mixer channel of its own, so that several sounds, pause and
// resume per source and gain above 1 all work the same way. The one exception is a long clip
// played attached and repeating (the music): decoding it whole would cost a large buffer and
// a long wait at its start, so it plays on the mixer's music stream instead, decoded as it
// plays. The output is opened in float and everything is mixed at 1/32 of full volume, so
// that SDL's float mix, which may cut each sum off at full scale, cuts nothing off below 32
// times full scale; the post-mix callback scales the sum back, exactly, and the master limiter
// turns the whole mix down where the sum would pass full scale. All of this is used from the main thread only; the
// audio thread sees nothing but the channel slots (each voice's gain and its count) and the
// limiter.

#include "framework/audio.h"
#include "framework/audio_output.h"
#include "framework/master_limiter.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace fw {

// Proof that the code holding it runs inside one of SDL_mixer's callbacks on the audio thread,
// where SDL_mixer holds the audio lock: only those callbacks make one. Whatever takes it must
// be quick and must call nothing of SDL_mixer's.
class AudioLocked {
public:
    AudioLocked(const AudioLocked&) = delete;
    AudioLocked& operator=(const AudioLocked&) = delete;

private:
    AudioLocked() = default;
    friend struct AudioCallbacks;
};

// How much of one voice the audio thread has mixed.
struct MixCount {
    std::atomic<std::uint64_t> bytes { 0 };
    // The output buffer that first carried the voice, counted from the output's opening, and
    // when it was mixed (steady-clock nanoseconds); both 0 before.
    std::atomic<std::uint64_t> first_buffer { 0 };
    std::atomic<std::int64_t> first_at { 0 };

    // Main thread, before the voice starts.
    void reset();
    void add(const AudioLocked&, int len, std::uint64_t buffer);
};

// What the audio thread reads and writes for one mixer channel. A slot is made with its
// channel and kept until the output is closed, so that the channel's effect never reaches
// freed memory, whenever SDL_mixer calls it for the last time.
struct ChannelSlot {
    std::atomic<float> gain { 1.0f };
    MixCount mixed;
    // The output's count of finished buffers, which the limiter moves on.
    const std::atomic<std::uint64_t>* buffers = nullptr;
};

// A clip's Ogg bytes, and those decoded once into the output's format (float samples), shared
// by every voice that plays it. A long clip is decoded only when it is first played other than
// streamed. The samples are ours, not the mixer's: the chunk only points into them, so
// dropping a clip never calls into the mixer.
struct SoundClip {
    std::vector<std::uint8_t> ogg;
    // Longer than the mixer decodes up front; it streams when it plays attached and repeating.
    bool long_clip = false;
    bool decoded = false;
    // False for a clip first seen while the output was away: whether it is long is found out
    // when it first plays on an output, since neither a decoder nor SDL_mixer's format is
    // there meanwhile.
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
    std::shared_ptr<SoundClip> clip;
    bool repeat = false;
    bool detached = false;
    bool paused = false;
    // Started under a hold and not yet handed to SDL_mixer (see AudioHold).
    bool waiting = false;
    float gain = 1.0f;
    // The channel's slot, or the stream's count; the mixer's, and alive as long as the output.
    ChannelSlot* slot = nullptr;
    const MixCount* mixed = nullptr;
};

// Told of every voice the mixer starts and ends, for tests that check what the mixer does.
// The game sets none, and then the mixer keeps no record of its voices at all. Both calls
// come on the main thread; the observer touches nothing the audio thread uses.
class MixerObserver {
public:
    virtual ~MixerObserver() = default;
    virtual void started(const Voice& voice) = 0;
    // The voice is stopped or found finished; it is released right after.
    virtual void ended(const Voice& voice) = 0;
};

// The rule between the two ways a sound plays: a long clip played attached and repeating at
// a gain the stream plays exactly (0, 1/4, 1/2, 3/4 or 1: the music) streams, decoded as it plays, while the one stream is free;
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
    // channel is busy. Under a hold the voice waits until the hold ends.
    std::uint64_t start(std::shared_ptr<SoundClip> clip, float gain, bool repeat, bool detached);
    void stop(std::uint64_t serial);
    void pause(std::uint64_t serial);
    void resume(std::uint64_t serial);
    void set_gain(std::uint64_t serial, float gain);
    // Null when the voice has ended.
    const Voice* find(std::uint64_t serial);

    // While at least one hold is on, voices started wait; when the last one ends, those not
    // paused meanwhile start, one right after the other (see AudioHold).
    void begin_hold();
    void end_hold();

    // Releases the channels and buffers of every voice the mixer has finished with. start,
    // stop, pause, resume, find and clip do this first, so finished sounds are released on
    // the main thread at the next of those calls; set_gain and the holds do not.
    void reap();

    // Main thread, once an iteration of the frame loop: takes back an output that was lost and
    // is open again, and brings back what plays on it; hands SDL's silent stand-in of a start
    // without an output over as lost, so that a real output is looked for. One atomic load
    // while nothing changes.
    void service();
    // The output is gone (its device removed, its sound server stopped). The sounds go on
    // without it, unheard, as far as the main thread can tell, while a thread of their own
    // closes it and opens another; service() brings them back on that. The music goes on from
    // where it was when the output went (see output_lost()). While the output is away a sound
    // started detached or not repeating is not kept (it would be over, or out of place, by the
    // time an output is back); one attached and repeating starts on the new output.
    void output_lost();
    // An output is open and in the main thread's hands.
    bool output_open() const { return m_output && m_output->owned(); }
    int output_reopenings() const { return m_output->reopenings(); }
    void set_reopen_backoff(ReopenBackoff backoff) { m_output->set_backoff(backoff); }

    // The voices playing, paused or waiting, by serial; what reap() has not released yet.
    const std::map<std::uint64_t, std::unique_ptr<Voice>>& voices() const { return m_voices; }
    const std::vector<std::shared_ptr<SoundClip>>& clips() const { return m_clips; }
    int channel_count() const { return static_cast<int>(m_channel_busy.size()); }
    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    int buffer_frames() const;
    // Bytes of one frame of the output: a float for each channel.
    int frame_bytes() const { return static_cast<int>(sizeof(float)) * (m_channels > 0 ? m_channels : 1); }
    MixerObserver* observer() const { return m_observer.get(); }
    // Hands the mixer an observer for the rest of its life (tests only; the game sets none).
    // It sees the voices started from now on.
    void observe(std::unique_ptr<MixerObserver> observer);

private:
    // Opens the output and hands the finished mix to the limiter; closes it again, after
    // which no callback of ours runs, so that what they use may go.
    void open_output();
    void close_output();

    std::shared_ptr<SoundClip> find(const std::uint8_t* bytes, std::size_t length) const;
    // A new clip of a copy of the bytes, not decoded; its length is looked up when it may be
    // long and the output is open (checked says whether that was done).
    std::shared_ptr<SoundClip> make_clip(const std::uint8_t* bytes, std::size_t length) const;
    // Finds out once whether the clip is long; needs an open output.
    static void check_length(SoundClip& clip);
    std::uint64_t start_away(std::shared_ptr<SoundClip> clip, float gain, bool repeat, bool detached);
    // What every output the mixer opens starts with: the limiter on its finished mix, the
    // channels free. Runs on the thread that owns SDL_mixer: the main thread at the start, the
    // reopening thread once another output has opened.
    void attach_output();
    // The voices that go on, on an output taken back.
    void restore();
    void keep(std::shared_ptr<SoundClip> clip);
    int free_channel();
    // A slot for every channel there is.
    void add_slots();
    // Hands a voice that is ready (not waiting, not paused) to SDL_mixer.
    void launch(Voice& voice);
    void release(std::map<std::uint64_t, std::unique_ptr<Voice>>::iterator it);

    // Keeps libasound quiet on standard error while the mixer looks for and uses a device.
    std::unique_ptr<QuietAlsa> m_quiet_alsa;
    std::unique_ptr<AudioOutput> m_output;
    // Made on the reopening thread: the music's new stream, playing (or paused) at its place.
    std::unique_ptr<Mix_Music, FreeMusic> m_reopened_stream;
    bool m_reopened_paused = false;
    // A removal came while the output was away.
    bool m_lost_again = false;
    float m_reopened_gain = 1.0f;
    int m_rate = 0;
    int m_channels = 0;
    // What the audio thread uses; kept until the output is closed.
    std::unique_ptr<MasterLimiter> m_limiter;
    std::atomic<std::uint64_t> m_buffers { 0 };
    std::vector<std::unique_ptr<ChannelSlot>> m_slots;
    MixCount m_stream_mixed;
    // Whether the stream plays unpaused, as the main thread last set it.
    std::atomic<bool> m_stream_live { false };

    int m_holds = 0;
    std::uint64_t m_next_serial = 1;
    // Keyed by serial, so iteration goes oldest first.
    std::map<std::uint64_t, std::unique_ptr<Voice>> m_voices;
    std::vector<bool> m_channel_busy;
    // The voice on the music stream, 0 for none: there is only one stream.
    std::uint64_t m_streaming = 0;
    std::vector<std::shared_ptr<SoundClip>> m_clips;
    std::unique_ptr<MixerObserver> m_observer;

    friend struct AudioCallbacks;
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
