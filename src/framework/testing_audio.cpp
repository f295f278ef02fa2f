// The voice log: an observer on the mixer that records every sound started, for tests. What
// each voice has mixed the mixer counts itself, on the audio thread; the log only reads it.
// The game's mixer runs without one.

#include "framework/testing.h"

#include "framework/audio_output.h"
#include "framework/audio_system.h"
#include "framework/context_impl.h"
#include "framework/error.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <utility>

namespace fw {

namespace {

constexpr std::size_t HISTORY_LIMIT = 65536;

class VoiceLog final : public MixerObserver {
public:
    explicit VoiceLog(const Mixer& mixer)
        : m_mixer(mixer)
    {
    }

    void started(const Voice& voice) override
    {
        if (m_history.size() >= HISTORY_LIMIT)
            m_history.pop_front();
        m_history.push_back(info(voice));
    }

    // The record of a sound keeps what it had mixed when it ended.
    void ended(const Voice& voice) override
    {
        for (auto it = m_history.rbegin(); it != m_history.rend(); ++it) {
            if (it->serial == voice.serial) {
                *it = info(voice);
                return;
            }
        }
    }

    VoiceInfo info(const Voice& voice)
    {
        VoiceInfo v;
        v.serial = voice.serial;
        v.clip_bytes = voice.clip->ogg.size();
        v.clip_hash = hash_of(voice.clip);
        v.volume = voice.gain;
        v.repeat = voice.repeat;
        v.detached = voice.detached;
        v.paused = voice.paused;
        // A waiting voice's count is that of the one before it on the same channel.
        if (voice.mixed && !voice.waiting) {
            const std::uint64_t bytes = voice.mixed->bytes.load(std::memory_order_acquire);
            v.frames_mixed = bytes / static_cast<std::uint64_t>(m_mixer.frame_bytes());
            if (bytes > 0) {
                v.first_buffer = voice.mixed->first_buffer.load(std::memory_order_relaxed);
                v.first_mixed_at = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(voice.mixed->first_at.load(std::memory_order_relaxed)));
            }
        }
        v.channel = voice.channel;
        v.streamed = voice.stream != nullptr;
        return v;
    }

    const std::deque<VoiceInfo>& history() const { return m_history; }
    void clear_history() { m_history.clear(); }

private:
    // A clip's hash is taken once: the same clip is started thousands of times in a test.
    std::uint64_t hash_of(const std::shared_ptr<const SoundClip>& clip)
    {
        auto& [seen, hash] = m_hashes[clip.get()];
        if (seen.lock() != clip) {
            seen = clip;
            hash = clip_hash(clip->ogg.data(), clip->ogg.size());
        }
        return hash;
    }

    const Mixer& m_mixer;
    std::deque<VoiceInfo> m_history;
    std::map<const SoundClip*, std::pair<std::weak_ptr<const SoundClip>, std::uint64_t>> m_hashes;
};

// Whether test programs want voice logs; the game's mixer never sees this library.
bool voice_logs_kept = false;

Mixer& mixer_of(Context& ctx) { return ctx.impl().audio->mixer(); }

VoiceLog* attach_log(Mixer& mixer)
{
    if (auto* log = dynamic_cast<VoiceLog*>(mixer.observer()))
        return log;
    if (!voice_logs_kept)
        return nullptr;
    auto log = std::make_unique<VoiceLog>(mixer);
    VoiceLog* kept = log.get();
    mixer.observe(std::move(log));
    return kept;
}

VoiceLog& log_of(Mixer& mixer)
{
    VoiceLog* log = attach_log(mixer);
    if (!log)
        throw Error("This context keeps no voice log: call fw::testing::keep_voice_logs() first");
    return *log;
}

}

namespace testing {

void keep_voice_logs() { voice_logs_kept = true; }

void log_voices(Context& ctx) { attach_log(mixer_of(ctx)); }

void push_audio_output_removed(Context& ctx)
{
    (void)ctx;
    // SDL_mixer keeps its device's id to itself, and the frame loop needs none: an output
    // device that is removed while open is the mixer's, the only one the framework opens. Any
    // id but 0 (which tells of a device nobody had open) says that.
    SDL_Event event {};
    event.adevice.type = SDL_AUDIODEVICEREMOVED;
    event.adevice.which = 2;
    event.adevice.iscapture = 0;
    if (SDL_PushEvent(&event) < 0)
        throw Error(SDL_GetError());
}

void set_audio_retry_waits(Context& ctx, std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    mixer_of(ctx).set_reopen_backoff(ReopenBackoff { first, longest });
}

}

std::uint64_t clip_hash(const std::uint8_t* bytes, std::size_t length)
{
    // FNV-1a, 64 bits.
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::vector<VoiceInfo> active_voices(Context& ctx)
{
    Mixer& mixer = mixer_of(ctx);
    VoiceLog& log = log_of(mixer);
    mixer.reap();
    std::vector<VoiceInfo> voices;
    voices.reserve(mixer.voices().size());
    for (const auto& [serial, voice] : mixer.voices())
        voices.push_back(log.info(*voice));
    return voices;
}

std::vector<VoiceInfo> started_voices(Context& ctx)
{
    Mixer& mixer = mixer_of(ctx);
    VoiceLog& log = log_of(mixer);
    mixer.reap();
    std::vector<VoiceInfo> started(log.history().begin(), log.history().end());
    for (VoiceInfo& v : started) {
        if (const auto it = mixer.voices().find(v.serial); it != mixer.voices().end())
            v = log.info(*it->second);
    }
    return started;
}

void clear_voice_history(Context& ctx) { log_of(mixer_of(ctx)).clear_history(); }

std::size_t voices_playing(Context& ctx)
{
    Mixer& mixer = mixer_of(ctx);
    mixer.reap();
    return mixer.voices().size();
}

bool audio_output_open(Context& ctx) { return mixer_of(ctx).output_open(); }

int audio_output_reopenings(Context& ctx) { return mixer_of(ctx).output_reopenings(); }

bool audio_removal_pending(Context&)
{
    if (std::unique_lock lock(audio_start_mutex(), std::try_to_lock); lock.owns_lock())
        SDL_PumpEvents();
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_AUDIODEVICEREMOVED, SDL_AUDIODEVICEREMOVED) > 0;
}

int mixer_channels(Context& ctx) { return mixer_of(ctx).channel_count(); }

AudioOutputSpec audio_output_spec(Context& ctx)
{
    const Mixer& mixer = mixer_of(ctx);
    return AudioOutputSpec { mixer.rate(), mixer.channels(), mixer.buffer_frames() };
}

bool clip_is_decoded(Context& ctx, const std::uint8_t* bytes, std::size_t length)
{
    Mixer& mixer = mixer_of(ctx);
    for (const auto& clip : mixer.clips()) {
        if (clip->ogg.size() == length && std::memcmp(clip->ogg.data(), bytes, length) == 0)
            return clip->decoded;
    }
    return false;
}

std::vector<float> decoded_samples(Context& ctx, const std::uint8_t* bytes, std::size_t length)
{
    Mixer& mixer = mixer_of(ctx);
    const auto clip = mixer.clip(bytes, length);
    mixer.decode(*clip);
    std::vector<float> samples(clip->pcm.size() / sizeof(float));
    std::memcpy(samples.data(), clip->pcm.data(), samples.size() * sizeof(float));
    return samples;
}

}
