#include "framework/audio_system.h"

#include "framework/context_impl.h"
#include "framework/error.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace fw {

namespace {

constexpr int OUTPUT_RATE = 44100;
constexpr int OUTPUT_CHANNELS = 2;
// Sample frames in one output buffer: 5.8 ms. An effect waits at most this long for the
// buffer that first carries it, and then behind what the sound server has queued.
constexpr int OUTPUT_BUFFER_FRAMES = 256;
// Clips nobody plays any more are forgotten once more than this many are kept.
constexpr std::size_t CLIP_CACHE_LIMIT = 16;
// A clip of more Ogg bytes than this may be long: its length is looked up before it is decoded.
constexpr std::size_t SHORT_CLIP_BYTES = 64 * 1024;
// Clips longer than this are decoded only when they are played other than streamed.
constexpr double LONG_CLIP_SECONDS = 4.0;
// SDL_mixer adds each channel and the music into the output at this volume, and the post-mix
// callback multiplies the sum by MIX_HEADROOM again. SDL's float mix may clip each sum to
// full scale (SDL 3's does, under sdl2-compat; SDL 2.26's does not), and the limiter must see
// the true sum: at 1/32 the sum clips only past 32 times full scale. The mixer multiplies by
// volume / MIX_MAX_VOLUME, here 2^-5, and multiplying by a power of two is exact in float
// (for any sample above 2^-121), so a sum of samples all scaled by 2^-5 rounds as the
// unscaled sum does, scaled: what comes out is sample for sample what an unclipped mix at
// full volume would give.
constexpr int MIX_VOLUME = MIX_MAX_VOLUME / 32;
constexpr float MIX_HEADROOM = static_cast<float>(MIX_MAX_VOLUME / MIX_VOLUME);
static_assert(MIX_VOLUME * 32 == MIX_MAX_VOLUME);

bool is_ogg(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
}

// A decoder over the bytes, which must outlive it. Throws fw::Error when they do not decode.
std::unique_ptr<Mix_Music, FreeMusic> open_stream(const std::vector<std::uint8_t>& ogg)
{
    SDL_RWops* rw = SDL_RWFromConstMem(ogg.data(), static_cast<int>(ogg.size()));
    if (!rw)
        throw Error(SDL_GetError());
    std::unique_ptr<Mix_Music, FreeMusic> stream(Mix_LoadMUSType_RW(rw, MUS_OGG, 1));
    if (!stream)
        throw Error(Mix_GetError());
    return stream;
}

// The clip decoded whole into the output's format. Throws fw::Error when the bytes do not
// decode.
std::vector<Uint8> decode_pcm(const std::vector<std::uint8_t>& ogg)
{
    SDL_RWops* rw = SDL_RWFromConstMem(ogg.data(), static_cast<int>(ogg.size()));
    if (!rw)
        throw Error(SDL_GetError());
    Mix_Chunk* decoded = Mix_LoadWAV_RW(rw, 1);
    if (!decoded)
        throw Error(Mix_GetError());
    std::vector<Uint8> pcm(decoded->abuf, decoded->abuf + decoded->alen);
    Mix_FreeChunk(decoded);
    return pcm;
}

void install_pcm(SoundClip& clip, std::vector<Uint8> pcm)
{
    clip.pcm = std::move(pcm);
    clip.chunk.allocated = 0;
    clip.chunk.abuf = clip.pcm.data();
    clip.chunk.alen = static_cast<Uint32>(clip.pcm.size());
    clip.chunk.volume = MIX_MAX_VOLUME;
    clip.decoded = true;
}

}

// libasound reports every card it does not find on standard error while SDL looks for a
// device; on a machine without a sound card that is a page of "ALSA lib" lines in a normal
// run. Its error handler is replaced by one that says nothing, in the copy of the library
// that SDL loads after us (the same one). Without libasound there is nothing to quiet.
static void quiet_error(const char*, int, const char*, int, const char*, ...) { }

class QuietAlsa {
public:
    QuietAlsa()
        : m_library(dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL))
    {
        if (!m_library)
            return;
        using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
        m_set_handler = reinterpret_cast<SetHandler>(dlsym(m_library, "snd_lib_error_set_handler"));
        if (m_set_handler)
            m_set_handler(quiet_error);
    }
    ~QuietAlsa()
    {
        if (m_set_handler)
            m_set_handler(nullptr);
        if (m_library)
            dlclose(m_library);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    void* m_library;
    int (*m_set_handler)(void (*)(const char*, int, const char*, int, const char*, ...)) = nullptr;
};

bool plays_streamed(const SoundClip& clip, float gain, bool repeat, bool detached, bool stream_free)
{
    // The stream's volume goes in steps of a quarter (see MIX_VOLUME): it takes only a gain
    // it plays exactly, and any other plays decoded, where the gain is applied as it is.
    const float steps = gain * static_cast<float>(MIX_VOLUME);
    const bool exact = gain >= 0.0f && gain <= 1.0f && steps == std::floor(steps);
    return clip.long_clip && repeat && !detached && exact && stream_free;
}

void MixCount::reset()
{
    bytes.store(0, std::memory_order_relaxed);
    first_buffer.store(0, std::memory_order_relaxed);
    first_at.store(0, std::memory_order_relaxed);
}

void MixCount::add(const AudioLocked&, int len, std::uint64_t buffer)
{
    // The audio thread is the only one that adds: the first buffer is written before the
    // count that tells a reader it is there.
    if (bytes.load(std::memory_order_relaxed) == 0) {
        first_buffer.store(buffer, std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        first_at.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), std::memory_order_relaxed);
    }
    bytes.fetch_add(static_cast<std::uint64_t>(len), std::memory_order_release);
}

// SDL_mixer's callbacks, the only code that runs on the audio thread. SDL_mixer calls each
// buffer's channel effects before it adds the channels up, and the post-mix callback after
// everything is mixed, so a buffer's effects all read the count of finished buffers before
// its post-mix moves it on.
struct AudioCallbacks {
    // For every piece of a buffer that the channel mixes, before SDL_mixer adds it to the
    // output at the channel volume of MIX_VOLUME.
    static void SDLCALL gain(int, void* stream, int len, void* udata)
    {
        const AudioLocked locked;
        ChannelSlot& slot = *static_cast<ChannelSlot*>(udata);
        const float g = slot.gain.load(std::memory_order_relaxed);
        if (g != 1.0f) {
            auto* samples = static_cast<float*>(stream);
            const std::size_t count = static_cast<std::size_t>(len) / sizeof(float);
            for (std::size_t i = 0; i < count; ++i)
                samples[i] *= g;
        }
        slot.mixed.add(locked, len, slot.buffers->load(std::memory_order_relaxed));
    }

    // Once the buffer is mixed, channels and music: SDL_mixer summed them in float at
    // MIX_VOLUME, so that no sum reached full scale; back at their own scale the limiter sees
    // the true sum and turns it down where it would pass.
    static void SDLCALL finish(void* udata, Uint8* stream, int len)
    {
        const AudioLocked locked;
        Mixer& mixer = *static_cast<Mixer*>(udata);
        const std::uint64_t buffer = mixer.m_buffers.load(std::memory_order_relaxed);
        if (mixer.m_stream_live.load(std::memory_order_acquire))
            mixer.m_stream_mixed.add(locked, len, buffer);
        auto* samples = reinterpret_cast<float*>(stream);
        const std::size_t count = static_cast<std::size_t>(len) / sizeof(float);
        for (std::size_t i = 0; i < count; ++i)
            samples[i] *= MIX_HEADROOM;
        const std::size_t frames = count / static_cast<std::size_t>(std::max(1, mixer.m_channels));
        mixer.m_limiter->process(samples, samples, frames);
        mixer.m_buffers.store(buffer + 1, std::memory_order_relaxed);
    }
};

namespace {

// The stream's volume for a gain: it plays at most at full scale, and exactly as decoded at 1,
// in steps of a quarter (MIX_VOLUME steps up to full scale). A gain it cannot play exactly
// is rounded to the nearest step: plays_streamed() starts no stream at such a gain, so only a
// gain changed while the stream plays is rounded.
int music_volume(float gain)
{
    return static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_VOLUME));
}

// What every output of the mixer is opened with: float samples, mixed at MIX_VOLUME, in
// buffers of OUTPUT_BUFFER_FRAMES. The first one's rate and channel count may follow the
// device; where the device wants other samples or buffers SDL converts behind the mixer,
// so every effect and the limiter get float samples in buffers of that size.
constexpr OutputFormat WANTED_OUTPUT { OUTPUT_RATE, AUDIO_F32SYS, OUTPUT_CHANNELS, OUTPUT_BUFFER_FRAMES };

}

Mixer::Mixer()
    : m_quiet_alsa(std::make_unique<QuietAlsa>())
{
    open_output();
    // The mixer marks a paused channel with the time of the pause, and a time of 0 (the first
    // millisecond after SDL started) would read as not paused: that millisecond is over here.
    if (SDL_GetTicks() == 0)
        SDL_Delay(1);
}

Mixer::~Mixer()
{
    // An output being looked for is waited for no longer than the opening under way.
    m_output->stop_reopening();
    if (m_output->owned()) {
        Mix_HaltChannel(-1);
        // Before the stream's decoder goes with its voice.
        Mix_HaltMusic();
    }
    m_reopened_stream.reset();
    // Once the output is closed no callback runs any more: only then do the voices, the
    // channel slots and the limiter go.
    close_output();
    m_voices.clear();
    m_observer.reset();
    m_clips.clear();
}

void Mixer::open_output()
{
    // With no sound card or no server this is SDL's silent output, until a real one opens.
    m_output = std::make_unique<AudioOutput>(WANTED_OUTPUT);
    const OutputFormat& format = m_output->format();
    if (format.format != AUDIO_F32SYS) {
        m_output.reset();
        throw Error("The audio mixer did not keep float samples");
    }
    m_rate = format.rate;
    m_channels = format.channels;
    m_buffers.store(1);
    attach_output();
}

void Mixer::attach_output()
{
    // A fresh limiter: the old one's look-ahead still holds the end of what the lost output
    // played, and it went with that output's audio thread.
    m_limiter = std::make_unique<MasterLimiter>(m_rate, m_channels);
    Mix_SetPostMix(AudioCallbacks::finish, this);
    m_channel_busy.assign(static_cast<std::size_t>(Mix_AllocateChannels(-1)), false);
    add_slots();
}

void Mixer::add_slots()
{
    while (m_slots.size() < m_channel_busy.size()) {
        m_slots.push_back(std::make_unique<ChannelSlot>());
        m_slots.back()->buffers = &m_buffers;
    }
}

void Mixer::close_output()
{
    if (m_output && m_output->owned())
        Mix_SetPostMix(nullptr, nullptr);
    m_output.reset();
    m_stream_live.store(false);
}

void Mixer::service()
{
    if (m_output->owned()) {
        // Nothing but the silent stand-in opened at the start: look for a real output.
        if (m_output->stand_in())
            output_lost();
        return;
    }
    if (!m_output->take_back())
        return;
    restore();
    // The new output went too, before it was taken back.
    if (m_lost_again)
        output_lost();
}

void Mixer::output_lost()
{
    // While the output is away the only output there is, is the one the reopening thread has
    // just opened: that one is lost as well, and goes as soon as it is taken back.
    if (!output_open()) {
        m_lost_again = true;
        return;
    }
    m_lost_again = false;
    // The music goes on, on the new output, from where it was when this one went: that is
    // where the player stopped hearing it (what played meanwhile went nowhere), so nothing of
    // it is skipped, as after a pause, however long the output was away. The reopening thread
    // reads the position before it closes the lost output, whose audio thread still mixes the
    // music into nothing: reading it takes the audio lock, which the main thread does not wait
    // for here.
    struct Resume {
        std::shared_ptr<const SoundClip> clip;
        // The old decoder belongs to SDL_mixer, which the reopening thread owns from now on.
        std::unique_ptr<Mix_Music, FreeMusic> old_stream;
        bool started = false;
        double position = 0.0;
        bool paused = false;
        float gain = 1.0f;
    };
    std::shared_ptr<Resume> music;
    for (auto it = m_voices.begin(); it != m_voices.end();) {
        auto next = std::next(it);
        Voice& voice = *it->second;
        if (voice.stream) {
            music = std::make_shared<Resume>();
            music->clip = voice.clip;
            music->started = !voice.waiting;
            music->paused = voice.paused;
            music->gain = voice.gain;
            music->old_stream = std::move(voice.stream);
        } else if (voice.detached || !voice.repeat) {
            // A short sound is cut: its end would come late and out of place.
            voice.waiting = true;
            if (m_observer)
                m_observer->ended(voice);
            m_voices.erase(it);
            it = next;
            continue;
        }
        // What the audio thread reads stays the mixer's (the slots); the voice lets go of it.
        voice.channel = -1;
        voice.slot = nullptr;
        voice.mixed = nullptr;
        voice.waiting = false;
        it = next;
    }
    std::fill(m_channel_busy.begin(), m_channel_busy.end(), false);
    m_stream_live.store(false);
    m_output->hand_over(AudioOutput::Handover {
        .before_close =
            [music] {
                if (music && music->started)
                    music->position = std::max(0.0, Mix_GetMusicPosition(music->old_stream.get()));
            },
        .after_close =
            [music] {
                if (music)
                    music->old_stream.reset();
            },
        .after_open =
            [this, music] {
                attach_output();
                if (!music)
                    return;
                try {
                    auto stream = open_stream(music->clip->ogg);
                    // Started at a volume of 0 and paused before it is heard, when it was.
                    Mix_VolumeMusic(music->paused ? 0 : music_volume(music->gain));
                    m_stream_mixed.reset();
                    // Started at its place in one call: no buffer is mixed from the beginning first.
                    if (Mix_FadeInMusicPos(stream.get(), -1, 0, music->position) != 0 && Mix_PlayMusic(stream.get(), -1) != 0)
                        return;
                    if (music->paused)
                        Mix_PauseMusic();
                    Mix_VolumeMusic(music_volume(music->gain));
                    m_stream_live.store(!music->paused);
                    m_reopened_stream = std::move(stream);
                    m_reopened_paused = music->paused;
                    m_reopened_gain = music->gain;
                } catch (const Error&) {
                    // Then it starts from its beginning when the main thread takes the output back.
                }
            },
    });
}

void Mixer::restore()
{
    auto reopened_stream = std::move(m_reopened_stream);
    for (auto& [serial, voice] : m_voices) {
        if (serial == m_streaming) {
            voice->mixed = &m_stream_mixed;
            if (reopened_stream) {
                voice->stream = std::move(reopened_stream);
                // Only what changed while the output was away: each of these waits for the
                // audio thread's lock.
                if (voice->paused != m_reopened_paused) {
                    voice->paused ? Mix_PauseMusic() : Mix_ResumeMusic();
                    m_stream_live.store(!voice->paused);
                }
                if (voice->gain != m_reopened_gain)
                    Mix_VolumeMusic(music_volume(voice->gain));
            } else {
                // Started while the output was away, or it could not be started on the
                // reopening thread: from its beginning, then. Paused, it waits to be resumed.
                voice->stream = open_stream(voice->clip->ogg);
                voice->waiting = voice->paused;
                if (!voice->waiting)
                    launch(*voice);
            }
            continue;
        }
        decode(*voice->clip);
        voice->channel = free_channel();
        voice->slot = m_slots[static_cast<std::size_t>(voice->channel)].get();
        voice->mixed = &voice->slot->mixed;
        m_channel_busy[static_cast<std::size_t>(voice->channel)] = true;
        // From its beginning; paused, it waits to be resumed.
        voice->waiting = voice->paused;
        if (!voice->waiting)
            launch(*voice);
    }
    // The music's voice ended while the output was away.
    if (reopened_stream) {
        Mix_HaltMusic();
        m_stream_live.store(false);
    }
}

int Mixer::buffer_frames() const { return OUTPUT_BUFFER_FRAMES; }

std::shared_ptr<SoundClip> Mixer::find(const std::uint8_t* bytes, std::size_t length) const
{
    // A clip seen before is found by its bytes alone: comparing them is far cheaper than
    // hashing them, and an effect is started up to sixty times a second.
    for (const auto& clip : m_clips) {
        if (clip->ogg.size() == length && (length == 0 || std::memcmp(clip->ogg.data(), bytes, length) == 0))
            return clip;
    }
    return nullptr;
}

std::shared_ptr<SoundClip> Mixer::make_clip(const std::uint8_t* bytes, std::size_t length) const
{
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw Error("Sound clip too large");
    auto clip = std::make_shared<SoundClip>();
    clip->ogg.assign(bytes, bytes + length);
    clip->checked = false;
    if (output_open())
        check_length(*clip);
    return clip;
}

void Mixer::check_length(SoundClip& clip)
{
    if (clip.checked)
        return;
    if (clip.ogg.size() > SHORT_CLIP_BYTES && is_ogg(clip.ogg)) {
        // Opening the stream reads the headers and finds the length without decoding.
        const std::unique_ptr<Mix_Music, FreeMusic> stream = open_stream(clip.ogg);
        clip.long_clip = Mix_MusicDuration(stream.get()) > LONG_CLIP_SECONDS;
    }
    clip.checked = true;
}

void Mixer::keep(std::shared_ptr<SoundClip> clip)
{
    if (m_clips.size() >= CLIP_CACHE_LIMIT) {
        std::erase_if(m_clips, [](const auto& c) { return c.use_count() == 1; });
    }
    m_clips.push_back(std::move(clip));
}

std::shared_ptr<SoundClip> Mixer::clip(const std::uint8_t* bytes, std::size_t length)
{
    reap();
    if (auto known = find(bytes, length)) {
        // One that was prepared but did not decode is tried again here, and fails here.
        if (!known->long_clip)
            decode(*known);
        return known;
    }
    auto clip = make_clip(bytes, length);
    if (!clip->long_clip)
        decode(*clip);
    keep(clip);
    return clip;
}

void Mixer::decode(SoundClip& clip)
{
    // Decoding needs SDL_mixer's output: while it is away, that waits for the first start on
    // the next one.
    if (clip.decoded || !output_open())
        return;
    check_length(clip);
    install_pcm(clip, decode_pcm(clip.ogg));
}

void Mixer::prepare(const std::vector<SoundBytes>& clips)
{
    // Decoded here, on the caller's thread: the effects take a few milliseconds, which is
    // all a thread of its own could save of the start-up.
    for (const auto& [bytes, length] : clips) {
        auto known = find(bytes, length);
        if (!known) {
            known = make_clip(bytes, length);
            keep(known);
        }
        if (known->long_clip)
            continue;
        try {
            decode(*known);
        } catch (const Error&) {
            // Bytes that do not decode fail where any others would: when a source is made.
        }
    }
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
    add_slots();
    return old_count;
}

std::uint64_t Mixer::start(std::shared_ptr<SoundClip> clip, float gain, bool repeat, bool detached)
{
    if (!output_open())
        return start_away(std::move(clip), gain, repeat, detached);
    reap();
    check_length(*clip);
    auto voice = std::make_unique<Voice>();
    if (plays_streamed(*clip, gain, repeat, detached, m_streaming == 0)) {
        voice->stream = open_stream(clip->ogg);
        voice->mixed = &m_stream_mixed;
    } else {
        decode(*clip);
        voice->channel = free_channel();
        voice->slot = m_slots[static_cast<std::size_t>(voice->channel)].get();
        voice->mixed = &voice->slot->mixed;
    }
    voice->serial = m_next_serial++;
    voice->clip = std::move(clip);
    voice->repeat = repeat;
    voice->detached = detached;
    voice->gain = gain;
    voice->waiting = m_holds > 0;
    if (!voice->waiting)
        launch(*voice);
    // Taken only once the voice is sure to exist.
    if (voice->stream)
        m_streaming = voice->serial;
    else
        m_channel_busy[static_cast<std::size_t>(voice->channel)] = true;
    if (m_observer)
        m_observer->started(*voice);
    const std::uint64_t serial = voice->serial;
    m_voices.emplace(serial, std::move(voice));
    return serial;
}

std::uint64_t Mixer::start_away(std::shared_ptr<SoundClip> clip, float gain, bool repeat, bool detached)
{
    const std::uint64_t serial = m_next_serial++;
    if (detached || !repeat)
        return serial;
    auto voice = std::make_unique<Voice>();
    voice->serial = serial;
    voice->clip = std::move(clip);
    voice->repeat = repeat;
    voice->gain = gain;
    // Whether it streams is known only of a clip seen on an output; one that is not is
    // decoded whole when it starts.
    if (voice->clip->checked && plays_streamed(*voice->clip, gain, repeat, detached, m_streaming == 0))
        m_streaming = serial;
    if (m_observer)
        m_observer->started(*voice);
    m_voices.emplace(serial, std::move(voice));
    return serial;
}

void Mixer::launch(Voice& voice)
{
    if (voice.stream) {
        m_stream_mixed.reset();
        Mix_VolumeMusic(music_volume(voice.gain));
        // Repeating without end: the decoder goes back to the first sample after the last and
        // fills on in the same buffer, so the seam is sample-exact.
        if (Mix_PlayMusic(voice.stream.get(), -1) != 0)
            throw Error(Mix_GetError());
        m_stream_live.store(true);
    } else {
        const int channel = voice.channel;
        voice.slot->gain.store(voice.gain);
        voice.slot->mixed.reset();
        // The effect goes on before the sound starts, so that not one buffer is mixed without
        // the gain. The mixer removes it by itself when the channel finishes or is halted.
        Mix_Volume(channel, MIX_VOLUME);
        Mix_UnregisterAllEffects(channel);
        if (Mix_RegisterEffect(channel, AudioCallbacks::gain, nullptr, voice.slot) == 0)
            throw Error(Mix_GetError());
        // The chunk is the clip's, shared by every voice, and the mixer only reads it.
        if (Mix_PlayChannel(channel, const_cast<Mix_Chunk*>(&voice.clip->chunk), voice.repeat ? -1 : 0) < 0) {
            const std::string error = Mix_GetError();
            Mix_UnregisterAllEffects(channel);
            throw Error(error);
        }
    }
    voice.waiting = false;
}

void Mixer::release(std::map<std::uint64_t, std::unique_ptr<Voice>>::iterator it)
{
    Voice& voice = *it->second;
    if (!output_open()) {
        // Nothing of it is on an output.
        if (it->first == m_streaming)
            m_streaming = 0;
    } else if (voice.stream) {
        if (!voice.waiting) {
            Mix_HaltMusic();
            m_stream_live.store(false);
            // The stream's pause outlasts the halt: the next stream would start paused.
            if (voice.paused)
                Mix_ResumeMusic();
        }
        m_streaming = 0;
    } else {
        if (!voice.waiting)
            Mix_HaltChannel(voice.channel);
        m_channel_busy[static_cast<std::size_t>(voice.channel)] = false;
    }
    if (m_observer)
        m_observer->ended(voice);
    m_voices.erase(it);
}

void Mixer::reap()
{
    // While the output is away nothing plays, so nothing finishes.
    if (!output_open())
        return;
    for (auto it = m_voices.begin(); it != m_voices.end();) {
        auto next = std::next(it);
        const Voice& voice = *it->second;
        // Paused sounds count as playing.
        if (!voice.waiting && (voice.stream ? Mix_PlayingMusic() == 0 : Mix_Playing(voice.channel) == 0))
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
    Voice& voice = *it->second;
    voice.paused = true;
    if (voice.waiting || !output_open())
        return;
    if (voice.stream) {
        Mix_PauseMusic();
        m_stream_live.store(false);
        return;
    }
    Mix_Pause(voice.channel);
    // The mixer stores the pause time as the paused mark; the constructor saw to it that it
    // is never 0, but SDL's millisecond count wraps round to 0 once every 49 days.
    if (Mix_Paused(voice.channel) == 0 && Mix_Playing(voice.channel) != 0) {
        SDL_Delay(1);
        Mix_Pause(voice.channel);
    }
}

void Mixer::resume(std::uint64_t serial)
{
    reap();
    auto it = m_voices.find(serial);
    if (it == m_voices.end() || !it->second->paused)
        return;
    Voice& voice = *it->second;
    voice.paused = false;
    if (!output_open())
        return;
    if (voice.waiting) {
        if (m_holds == 0)
            launch(voice);
    } else if (voice.stream) {
        Mix_ResumeMusic();
        m_stream_live.store(true);
    } else {
        Mix_Resume(voice.channel);
    }
}

void Mixer::begin_hold() { ++m_holds; }

void Mixer::end_hold()
{
    if (m_holds == 0 || --m_holds > 0 || !output_open())
        return;
    // One call right after the other: nothing here makes them land in the same buffer,
    // though on an idle main thread they nearly always do.
    for (auto& [serial, voice] : m_voices) {
        if (voice->waiting && !voice->paused)
            launch(*voice);
    }
}

void Mixer::set_gain(std::uint64_t serial, float gain)
{
    auto it = m_voices.find(serial);
    if (it == m_voices.end())
        return;
    Voice& voice = *it->second;
    voice.gain = gain;
    if (voice.waiting || !output_open())
        return;
    if (voice.slot)
        voice.slot->gain.store(gain);
    else
        Mix_VolumeMusic(music_volume(gain));
}

void Mixer::observe(std::unique_ptr<MixerObserver> observer) { m_observer = std::move(observer); }

const Voice* Mixer::find(std::uint64_t serial)
{
    reap();
    auto it = m_voices.find(serial);
    return it == m_voices.end() ? nullptr : it->second.get();
}

AudioSystem::AudioSystem()
    : m_mixer(std::make_shared<Mixer>())
{
}

AudioSystem::~AudioSystem() = default;

std::unique_ptr<AudioSystem> open_audio_system() { return std::make_unique<AudioSystem>(); }

void audio_output_removed(Context& ctx) { ctx.impl().audio->mixer().output_lost(); }

void keep_audio_output(Context& ctx) { ctx.impl().audio->mixer().service(); }

}
