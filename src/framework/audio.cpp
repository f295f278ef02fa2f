#include "framework/audio.h"

#include "framework/audio_system.h"
#include "framework/context_impl.h"
#include "framework/error.h"

#include <cstdlib>
#include <exception>

namespace fw {

struct AudioSource::State {
    // Weak, so that a source which outlives its context finds the mixer gone instead of
    // touching a closed one.
    std::weak_ptr<Mixer> mixer;
    std::shared_ptr<SoundClip> clip;
    bool repeat = false;
    float volume = 1.0f;
    // The serial of the sound started on this source by play(); 0 for none.
    std::uint64_t voice = 0;

    // The mixer, while it is open and play() has started a sound on this source.
    std::shared_ptr<Mixer> mixer_of_voice() const { return voice != 0 ? mixer.lock() : nullptr; }

    // That sound, or null when there is none or the mixer has finished it.
    const Voice* current_voice() const
    {
        const std::shared_ptr<Mixer> m = mixer_of_voice();
        return m ? m->find(voice) : nullptr;
    }

    ~State()
    {
        if (auto m = mixer_of_voice())
            m->stop(voice);
    }
};

AudioHold::AudioHold(Context& ctx)
    : m_mixer(ctx.impl().audio->mixer_handle())
    , m_exceptions(std::uncaught_exceptions())
{
    if (auto m = m_mixer.lock())
        m->begin_hold();
}

AudioHold::~AudioHold() noexcept(false)
{
    auto m = m_mixer.lock();
    if (!m)
        return;
    if (std::uncaught_exceptions() == m_exceptions) {
        m->end_hold();
        return;
    }
    try {
        m->end_hold();
    } catch (const Error&) {
        // Already on the way out with an error of its own.
    }
}

void prepare_sounds(Context& ctx, const std::vector<SoundBytes>& clips) { ctx.impl().audio->mixer().prepare(clips); }

// How much the sound server keeps queued of what the mixer sent, asked of a PulseAudio server
// (or PipeWire's, which serves the same interface); libpulse reads it from its environment
// when the stream is made. Left to itself, SDL asks for one buffer of queue (5.8 ms), and an
// audio thread woken a few milliseconds late on a busy machine leaves a block of silence.
// Measured with 256-frame buffers and every core busy, through PulseAudio: with 20 ms no gap
// in 20 s of music in any of several runs; with 15 ms a gap of one block (3.7 ms) in two runs
// of four, for 2 to 3 ms less delay from key to sink. Through PipeWire, whose graph runs in
// blocks of 256 frames of its own, 20 ms gave no gap either. SDL's native PipeWire backend
// does not read it.
constexpr const char* SERVER_QUEUE_MS = "20";

void set_audio_environment()
{
    // Without overwriting: a user's own setting holds.
    setenv("PULSE_LATENCY_MSEC", SERVER_QUEUE_MS, 0);
}

AudioSource::AudioSource() = default;
AudioSource::AudioSource(AudioSource&&) noexcept = default;
AudioSource& AudioSource::operator=(AudioSource&&) noexcept = default;
AudioSource::~AudioSource() = default;

AudioSource AudioSource::from_memory(Context& ctx, const std::uint8_t* bytes, std::size_t length)
{
    AudioSystem& audio = *ctx.impl().audio;
    AudioSource source;
    source.m_state = std::make_unique<State>();
    source.m_state->mixer = audio.mixer_handle();
    source.m_state->clip = audio.mixer().clip(bytes, length);
    return source;
}

void AudioSource::set_repeat(bool repeat)
{
    if (m_state)
        m_state->repeat = repeat;
}

void AudioSource::set_volume(float volume)
{
    if (!m_state)
        return;
    m_state->volume = volume;
    // A sound already playing on this source follows at once; a repeat change waits for the
    // next play.
    if (auto m = m_state->mixer_of_voice())
        m->set_gain(m_state->voice, volume);
}

bool AudioSource::repeat() const { return m_state && m_state->repeat; }
float AudioSource::volume() const { return m_state ? m_state->volume : 1.0f; }

void AudioSource::play(Context& ctx)
{
    if (!m_state)
        return;
    Mixer& mixer = ctx.impl().audio->mixer();
    if (m_state->voice != 0) {
        mixer.stop(m_state->voice);
        m_state->voice = 0;
    }
    m_state->voice = mixer.start(m_state->clip, m_state->volume, m_state->repeat, false);
}

void AudioSource::play_detached(Context& ctx)
{
    if (!m_state)
        return;
    ctx.impl().audio->mixer().start(m_state->clip, m_state->volume, m_state->repeat, true);
}

void AudioSource::pause()
{
    if (!m_state)
        return;
    if (auto m = m_state->mixer_of_voice())
        m->pause(m_state->voice);
}

void AudioSource::resume()
{
    if (!m_state)
        return;
    if (auto m = m_state->mixer_of_voice())
        m->resume(m_state->voice);
}

bool AudioSource::playing() const
{
    const Voice* voice = m_state ? m_state->current_voice() : nullptr;
    return voice && !voice->paused;
}

bool AudioSource::paused() const
{
    const Voice* voice = m_state ? m_state->current_voice() : nullptr;
    return voice && voice->paused;
}

}
