#include "framework/audio_system.h"

#include "framework/context_impl.h"
#include "framework/error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace fw {

namespace {

constexpr int OUTPUT_RATE = 44100;
constexpr int OUTPUT_CHANNELS = 2;
constexpr int OUTPUT_BUFFER_FRAMES = 1024;
constexpr std::size_t HISTORY_LIMIT = 65536;
// Clips nobody plays any more are forgotten once more than this many are decoded.
constexpr std::size_t CLIP_CACHE_LIMIT = 16;

bool open_output(std::string& error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(OUTPUT_RATE, AUDIO_S16SYS, OUTPUT_CHANNELS, OUTPUT_BUFFER_FRAMES) != 0) {
        error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

template <typename Sample>
void scale_samples(void* stream, int len, float gain)
{
    auto* samples = static_cast<Sample*>(stream);
    const int count = len / static_cast<int>(sizeof(Sample));
    constexpr float low = static_cast<float>(std::numeric_limits<Sample>::lowest());
    constexpr float high = static_cast<float>(std::numeric_limits<Sample>::max());
    for (int i = 0; i < count; ++i) {
        // Saturate at full scale: a loud sound clips instead of wrapping round into noise.
        const float scaled = static_cast<float>(samples[i]) * gain;
        samples[i] = static_cast<Sample>(std::clamp(scaled, low, high));
    }
}

void scale_float_samples(void* stream, int len, float gain)
{
    auto* samples = static_cast<float*>(stream);
    const int count = len / static_cast<int>(sizeof(float));
    for (int i = 0; i < count; ++i)
        samples[i] = std::clamp(samples[i] * gain, -1.0f, 1.0f);
}

// Runs on the audio thread for every buffer the channel mixes, before the mixer's own volume.
void gain_effect(int, void* stream, int len, void* udata)
{
    auto* voice = static_cast<Voice*>(udata);
    voice->bytes_mixed.fetch_add(static_cast<std::uint64_t>(len), std::memory_order_relaxed);
    const float gain = voice->gain.load(std::memory_order_relaxed);
    if (gain == 1.0f)
        return;
    switch (voice->format) {
    case AUDIO_S16SYS:
        scale_samples<Sint16>(stream, len, gain);
        break;
    case AUDIO_S32SYS:
        scale_samples<Sint32>(stream, len, gain);
        break;
    case AUDIO_F32SYS:
        scale_float_samples(stream, len, gain);
        break;
    default:
        break;
    }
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

Mixer::Mixer()
{
    std::string error;
    if (!open_output(error)) {
        // No sound card, or the sound server is down: play into SDL's silent output instead,
        // so that the game runs the same, only unheard.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (!open_output(error))
            throw Error(error);
    }
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    m_spec = AudioOutputSpec { rate, channels };
    m_format = format;
    m_channel_busy.assign(static_cast<std::size_t>(Mix_AllocateChannels(-1)), false);
}

Mixer::~Mixer()
{
    // Halting takes the audio lock, so once it returns no effect reads a voice any more.
    Mix_HaltChannel(-1);
    m_voices.clear();
    m_clips.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::shared_ptr<const DecodedClip> Mixer::decode(const std::uint8_t* bytes, std::size_t length)
{
    reap();
    const std::uint64_t hash = clip_hash(bytes, length);
    for (const auto& clip : m_clips) {
        if (clip->hash == hash && clip->ogg.size() == length
            && (length == 0 || std::memcmp(clip->ogg.data(), bytes, length) == 0))
            return clip;
    }

    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw Error("Sound clip too large");
    auto clip = std::make_shared<DecodedClip>();
    clip->ogg.assign(bytes, bytes + length);
    clip->hash = hash;
    SDL_RWops* rw = SDL_RWFromConstMem(clip->ogg.data(), static_cast<int>(length));
    if (!rw)
        throw Error(SDL_GetError());
    Mix_Chunk* decoded = Mix_LoadWAV_RW(rw, 1);
    if (!decoded)
        throw Error(Mix_GetError());
    clip->pcm.assign(decoded->abuf, decoded->abuf + decoded->alen);
    Mix_FreeChunk(decoded);
    clip->chunk.allocated = 0;
    clip->chunk.abuf = clip->pcm.data();
    clip->chunk.alen = static_cast<Uint32>(clip->pcm.size());
    clip->chunk.volume = MIX_MAX_VOLUME;

    if (m_clips.size() >= CLIP_CACHE_LIMIT) {
        std::erase_if(m_clips, [](const auto& c) { return c.use_count() == 1; });
    }
    m_clips.push_back(clip);
    return clip;
}

int Mixer::free_channel()
{
    const auto it = std::find(m_channel_busy.begin(), m_channel_busy.end(), false);
    if (it != m_channel_busy.end())
        return static_cast<int>(it - m_channel_busy.begin());
    // Every channel is busy: there is no limit on sounds at once, so the pool grows.
    const int old_count = channel_count();
    const int new_count = std::max(8, old_count * 2);
    if (Mix_AllocateChannels(new_count) != new_count)
        throw Error(Mix_GetError());
    m_channel_busy.resize(static_cast<std::size_t>(new_count), false);
    return old_count;
}

std::uint64_t Mixer::start(std::shared_ptr<const DecodedClip> clip, float gain, bool repeat, bool detached)
{
    reap();
    const int channel = free_channel();
    auto voice = std::make_unique<Voice>();
    voice->serial = m_next_serial++;
    voice->channel = channel;
    voice->format = m_format;
    voice->frame_bytes = static_cast<int>(SDL_AUDIO_BITSIZE(m_format) / 8) * std::max(1, m_spec.channels);
    voice->clip = std::move(clip);
    voice->repeat = repeat;
    voice->detached = detached;
    voice->gain.store(gain);

    // The effect goes on before the sound starts, so that not one buffer is mixed without the
    // gain. The mixer removes it by itself when the channel finishes or is halted.
    Mix_Volume(channel, MIX_MAX_VOLUME);
    Mix_UnregisterAllEffects(channel);
    if (Mix_RegisterEffect(channel, gain_effect, nullptr, voice.get()) == 0)
        throw Error(Mix_GetError());
    // The chunk is the clip's, shared by every voice, and the mixer only reads it.
    if (Mix_PlayChannel(channel, const_cast<Mix_Chunk*>(&voice->clip->chunk), repeat ? -1 : 0) < 0) {
        const std::string error = Mix_GetError();
        Mix_UnregisterAllEffects(channel);
        throw Error(error);
    }
    m_channel_busy[static_cast<std::size_t>(channel)] = true;

    if (m_history.size() >= HISTORY_LIMIT)
        m_history.pop_front();
    m_history.push_back(info(*voice));
    const std::uint64_t serial = voice->serial;
    m_voices.emplace(serial, std::move(voice));
    return serial;
}

void Mixer::release(std::map<std::uint64_t, std::unique_ptr<Voice>>::iterator it)
{
    const int channel = it->second->channel;
    // Halting a finished channel changes nothing, but it takes the audio lock: once it returns,
    // the audio thread is done with this voice.
    Mix_HaltChannel(channel);
    m_channel_busy[static_cast<std::size_t>(channel)] = false;
    m_voices.erase(it);
}

void Mixer::reap()
{
    for (auto it = m_voices.begin(); it != m_voices.end();) {
        auto next = std::next(it);
        if (Mix_Playing(it->second->channel) == 0)
            release(it);
        it = next;
    }
}

void Mixer::stop(std::uint64_t serial)
{
    reap();
    if (auto it = m_voices.find(serial); it != m_voices.end())
        release(it);
}

void Mixer::pause(std::uint64_t serial)
{
    reap();
    auto it = m_voices.find(serial);
    if (it == m_voices.end() || it->second->paused)
        return;
    const int channel = it->second->channel;
    Mix_Pause(channel);
    // The mixer stores the pause time as the paused mark, so a pause within the first
    // millisecond after SDL started would not hold; wait out that millisecond and pause again.
    while (Mix_Paused(channel) == 0 && Mix_Playing(channel) != 0) {
        while (SDL_GetTicks() == 0) { }
        Mix_Pause(channel);
    }
    it->second->paused = true;
}

void Mixer::resume(std::uint64_t serial)
{
    reap();
    auto it = m_voices.find(serial);
    if (it == m_voices.end() || !it->second->paused)
        return;
    Mix_Resume(it->second->channel);
    it->second->paused = false;
}

void Mixer::set_gain(std::uint64_t serial, float gain)
{
    if (auto it = m_voices.find(serial); it != m_voices.end())
        it->second->gain.store(gain);
}

const Voice* Mixer::find(std::uint64_t serial)
{
    reap();
    auto it = m_voices.find(serial);
    return it == m_voices.end() ? nullptr : it->second.get();
}

VoiceInfo Mixer::info(const Voice& voice) const
{
    VoiceInfo v;
    v.serial = voice.serial;
    v.clip_bytes = voice.clip->ogg.size();
    v.clip_hash = voice.clip->hash;
    v.volume = voice.gain.load();
    v.repeat = voice.repeat;
    v.detached = voice.detached;
    v.paused = voice.paused;
    v.frames_mixed = voice.bytes_mixed.load(std::memory_order_relaxed) / static_cast<std::uint64_t>(voice.frame_bytes);
    v.channel = voice.channel;
    return v;
}

std::vector<VoiceInfo> Mixer::active()
{
    reap();
    std::vector<VoiceInfo> voices;
    voices.reserve(m_voices.size());
    for (const auto& [serial, voice] : m_voices)
        voices.push_back(info(*voice));
    return voices;
}

AudioSystem::AudioSystem()
    : m_mixer(std::make_shared<Mixer>())
{
}

AudioSystem::~AudioSystem() = default;

std::unique_ptr<AudioSystem> open_audio_system() { return std::make_unique<AudioSystem>(); }

std::vector<VoiceInfo> active_voices(Context& ctx) { return ctx.impl().audio->mixer().active(); }

std::vector<VoiceInfo> started_voices(Context& ctx)
{
    Mixer& mixer = ctx.impl().audio->mixer();
    mixer.reap();
    return { mixer.history().begin(), mixer.history().end() };
}

void clear_voice_history(Context& ctx) { ctx.impl().audio->mixer().clear_history(); }

int mixer_channels(Context& ctx) { return ctx.impl().audio->mixer().channel_count(); }

AudioOutputSpec audio_output_spec(Context& ctx) { return ctx.impl().audio->mixer().spec(); }

std::vector<std::int16_t> decoded_samples(Context& ctx, const std::uint8_t* bytes, std::size_t length)
{
    const auto clip = ctx.impl().audio->mixer().decode(bytes, length);
    std::vector<std::int16_t> samples(clip->pcm.size() / sizeof(std::int16_t));
    std::memcpy(samples.data(), clip->pcm.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

}
