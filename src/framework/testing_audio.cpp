// The voice log: an observer on the mixer that records every sound started and counts the
// frames each voice has mixed, for tests. The game's mixer runs without one.

#include "framework/testing.h"

#include "framework/audio_system.h"
#include "framework/context_impl.h"
#include "framework/error.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <utility>

namespace fw {

namespace {

constexpr std::size_t HISTORY_LIMIT = 65536;

// What the audio thread counts for one voice.
struct Mixed {
    std::atomic<std::uint64_t> bytes { 0 };
    // When the first buffer carrying the voice was mixed, steady-clock nanoseconds; 0 before.
    std::atomic<std::int64_t> first_at { 0 };

    void add(int len)
    {
        if (bytes.fetch_add(static_cast<std::uint64_t>(len), std::memory_order_relaxed) == 0) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            first_at.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), std::memory_order_relaxed);
        }
    }
};

// Runs on the audio thread after the mixer's gain effect, for every buffer the channel mixes.
void count_frames(int, void*, int len, void* udata) { static_cast<Mixed*>(udata)->add(len); }

class VoiceLog final : public MixerObserver {
public:
    explicit VoiceLog(Mixer& mixer)
        : m_frame_bytes(static_cast<int>(sizeof(std::int16_t)) * std::max(1, mixer.channels()))
    {
        count_on_output();
    }

    void reopened() override { count_on_output(); }

    void started(const Voice& voice) override
    {
        auto bytes_mixed = std::make_unique<Mixed>();
        if (voice.stream)
            m_stream_bytes.store(bytes_mixed.get());
        else if (Mix_RegisterEffect(voice.channel, count_frames, nullptr, bytes_mixed.get()) == 0)
            throw Error(Mix_GetError());
        m_bytes_mixed[voice.serial] = std::move(bytes_mixed);
        if (m_history.size() >= HISTORY_LIMIT)
            m_history.pop_front();
        m_history.push_back(info(voice));
    }

    void ended(const Voice& voice) override
    {
        if (voice.stream)
            m_stream_bytes.store(nullptr);
        m_bytes_mixed.erase(voice.serial);
    }

    VoiceInfo info(const Voice& voice)
    {
        VoiceInfo v;
        v.serial = voice.serial;
        v.clip_bytes = voice.clip->ogg.size();
        v.clip_hash = hash_of(voice.clip);
        v.volume = voice.gain.load();
        v.repeat = voice.repeat;
        v.detached = voice.detached;
        v.paused = voice.paused;
        if (const auto it = m_bytes_mixed.find(voice.serial); it != m_bytes_mixed.end()) {
            v.frames_mixed = it->second->bytes.load(std::memory_order_relaxed) / static_cast<std::uint64_t>(m_frame_bytes);
            v.first_mixed_at = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(it->second->first_at.load()));
        }
        v.channel = voice.channel;
        v.streamed = voice.stream != nullptr;
        return v;
    }

    const std::deque<VoiceInfo>& history() const { return m_history; }
    void clear_history() { m_history.clear(); }

private:
    // The stream has no channel: what it mixes is counted on the whole output, while it plays
    // unpaused. The effect goes when the output closes.
    void count_on_output()
    {
        if (Mix_RegisterEffect(MIX_CHANNEL_POST, count_stream_frames, nullptr, this) == 0)
            throw Error(Mix_GetError());
    }

    // Runs on the audio thread after everything is mixed, for every buffer of the output.
    static void count_stream_frames(int, void*, int len, void* udata)
    {
        auto* bytes_mixed = static_cast<VoiceLog*>(udata)->m_stream_bytes.load();
        if (bytes_mixed && Mix_PausedMusic() == 0)
            bytes_mixed->add(len);
    }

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

    int m_frame_bytes;
    std::map<std::uint64_t, std::unique_ptr<Mixed>> m_bytes_mixed;
    // The counter of the voice on the stream, null when none streams.
    std::atomic<Mixed*> m_stream_bytes { nullptr };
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
    SDL_Event event {};
    event.adevice.type = SDL_AUDIODEVICEREMOVED;
    event.adevice.which = mixer_of(ctx).device();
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
    const VoiceLog& log = log_of(mixer);
    mixer.reap();
    return { log.history().begin(), log.history().end() };
}

void clear_voice_history(Context& ctx) { log_of(mixer_of(ctx)).clear_history(); }

std::size_t voices_playing(Context& ctx)
{
    Mixer& mixer = mixer_of(ctx);
    mixer.reap();
    return mixer.voices().size();
}

int mixer_channels(Context& ctx) { return mixer_of(ctx).channel_count(); }

AudioOutputSpec audio_output_spec(Context& ctx)
{
    const Mixer& mixer = mixer_of(ctx);
    return AudioOutputSpec { mixer.rate(), mixer.channels() };
}

std::uint32_t audio_device(Context& ctx) { return mixer_of(ctx).device(); }

bool audio_output_open(Context& ctx) { return mixer_of(ctx).output_open(); }

int audio_output_reopenings(Context& ctx) { return mixer_of(ctx).output_reopenings(); }

bool clip_is_decoded(Context& ctx, const std::uint8_t* bytes, std::size_t length)
{
    Mixer& mixer = mixer_of(ctx);
    for (const auto& clip : mixer.clips()) {
        if (clip->ogg.size() == length && std::memcmp(clip->ogg.data(), bytes, length) == 0)
            return clip->decoded;
    }
    return false;
}

std::vector<std::int16_t> decoded_samples(Context& ctx, const std::uint8_t* bytes, std::size_t length)
{
    Mixer& mixer = mixer_of(ctx);
    const auto clip = mixer.clip(bytes, length);
    mixer.decode(*clip);
    std::vector<std::int16_t> samples(clip->pcm.size() / sizeof(std::int16_t));
    std::memcpy(samples.data(), clip->pcm.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

}
