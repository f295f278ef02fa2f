#include "framework/audio_system.h"

#include "framework/context_impl.h"
#include "framework/error.h"

#include <dlfcn.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace fw {

namespace {

constexpr int OUTPUT_RATE = 44100;
constexpr int OUTPUT_CHANNELS = 2;
// Sample frames in one output buffer: 11.6 ms. An effect waits at most this long for the
// buffer that first carries it, and then behind what the output has queued.
constexpr int OUTPUT_BUFFER_FRAMES = 512;
// Clips nobody plays any more are forgotten once more than this many are kept.
constexpr std::size_t CLIP_CACHE_LIMIT = 16;
// A clip of more Ogg bytes than this may be long: its length is looked up before it is decoded.
constexpr std::size_t SHORT_CLIP_BYTES = 64 * 1024;
// Clips longer than this are decoded only when they are played other than streamed.
constexpr double LONG_CLIP_SECONDS = 4.0;

// SDL numbers open audio devices from 1 up, in a table of this many.
constexpr SDL_AudioDeviceID LAST_DEVICE_ID = 16;

std::vector<SDL_AudioDeviceID> open_devices()
{
    std::vector<SDL_AudioDeviceID> ids;
    for (SDL_AudioDeviceID id = 1; id <= LAST_DEVICE_ID; ++id) {
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED)
            ids.push_back(id);
    }
    return ids;
}

// How much the sound server keeps queued of what the mixer sent, asked of a PulseAudio server
// (or PipeWire, which serves the same interface). SDL asks for one output buffer of queue and
// lets the server fit its own latency to that: at 512 frames the server then runs its sink in
// blocks of 2.9 ms with less than one buffer queued (8.7 ms), and an audio thread woken a few
// milliseconds late on a busy machine leaves a block of silence (a dozen or more a minute with
// every core busy). With three of our buffers (35 ms) a minute of music played without a gap
// in most runs on such a machine, and with a gap of one block in the others; two buffers
// (23 ms) left gaps more often. The game's own buffer stays small, so that an effect waits at
// most 11.6 ms for the buffer that first carries it.
constexpr const char* SERVER_QUEUE_MS = "35";

// libpulse reads the queue it asks for from its environment when the stream is made: set for
// the opening only, and only when the user has not set it (then theirs holds).
class ServerQueue {
public:
    ServerQueue()
        : m_set(std::getenv("PULSE_LATENCY_MSEC") == nullptr)
    {
        if (m_set)
            setenv("PULSE_LATENCY_MSEC", SERVER_QUEUE_MS, 0);
    }
    ~ServerQueue()
    {
        if (m_set)
            unsetenv("PULSE_LATENCY_MSEC");
    }
    ServerQueue(const ServerQueue&) = delete;
    ServerQueue& operator=(const ServerQueue&) = delete;

private:
    bool m_set;
};

// The device of the mixer's output: SDL_mixer keeps the id to itself, and it is the one output
// device open. Every hold and every pause that must not let a buffer through locks it, so an
// output whose device cannot be told apart is an error, never a mixer that silently locks
// nothing.
SDL_AudioDeviceID output_device()
{
    const std::vector<SDL_AudioDeviceID> opened = open_devices();
    if (opened.size() != 1)
        throw Error(opened.empty() ? "The audio mixer opened no device of its own (is another mixer open?)"
                                   : "The audio mixer's device could not be told apart from others opened with it");
    return opened[0];
}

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
    return clip.long_clip && repeat && !detached && gain <= 1.0f && stream_free;
}

namespace {

// The stream's volume for a gain: it plays at most at full scale, and exactly as decoded at 1.
int music_volume(float gain)
{
    return static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// Runs on the audio thread for every buffer the channel mixes, before the mixer's own volume.
// The samples are 16-bit: the mixer keeps the format it was opened with (see Mixer::Mixer).
void gain_effect(int, void* stream, int len, void* udata)
{
    auto* voice = static_cast<Voice*>(udata);
    const float gain = voice->gain.load(std::memory_order_relaxed);
    auto* samples = static_cast<Sint16*>(stream);
    if (voice->bus->add(voice->lane, samples, static_cast<std::size_t>(len) / sizeof(Sint16), gain))
        return;
    if (gain == 1.0f)
        return;
    const int count = len / static_cast<int>(sizeof(Sint16));
    for (int i = 0; i < count; ++i) {
        // Saturate at full scale: a loud sound clips instead of wrapping round into noise.
        const float scaled = static_cast<float>(samples[i]) * gain;
        samples[i] = static_cast<Sint16>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
}

// Runs on the audio thread once every channel is mixed: adds the bus's sum and limits it.
void limit_output(void* udata, Uint8* stream, int len)
{
    static_cast<MixBus*>(udata)->finish(reinterpret_cast<Sint16*>(stream), static_cast<std::size_t>(len) / sizeof(Sint16));
}

}

Mixer::DeviceLock::DeviceLock(SDL_AudioDeviceID device)
    : m_device(device)
{
    if (m_device != 0)
        SDL_LockAudioDevice(m_device);
}

Mixer::DeviceLock::~DeviceLock()
{
    if (m_device != 0)
        SDL_UnlockAudioDevice(m_device);
}

Mixer::Mixer()
    : m_quiet_alsa(std::make_unique<QuietAlsa>())
{
    {
        const ServerQueue queue;
        m_output = std::make_unique<AudioOutput>(OutputFormat { OUTPUT_RATE, AUDIO_S16SYS, OUTPUT_CHANNELS, OUTPUT_BUFFER_FRAMES });
    }
    const OutputFormat& format = m_output->format();
    // Mix_OpenAudio lets the rate and the channel count follow the device, never the sample
    // format: SDL converts behind the mixer. So the mixer's buffers always hold 16-bit samples.
    if (format.format != AUDIO_S16SYS)
        throw Error("The audio mixer did not keep 16-bit samples");
    m_rate = format.rate;
    m_channels = format.channels;
    // SDL hands the mixer buffers of exactly the size asked for, converting behind it when
    // the device's own differ.
    m_bus = std::make_unique<MixBus>(static_cast<std::size_t>(OUTPUT_BUFFER_FRAMES) * static_cast<std::size_t>(std::max(1, m_channels)), m_rate, m_channels);
    attach_output();
    // The mixer marks a paused channel with the time of the pause, and a time of 0 (the first
    // millisecond after SDL started) would read as not paused: that millisecond is over here.
    if (SDL_GetTicks() == 0)
        SDL_Delay(1);
}

// What every output the mixer opens starts with, on the main thread.
void Mixer::attach_output()
{
    m_device = output_device();
    Mix_SetPostMix(limit_output, m_bus.get());
    m_channel_busy.assign(static_cast<std::size_t>(Mix_AllocateChannels(-1)), false);
}

Mixer::~Mixer()
{
    // An output being looked for is not waited for longer than the opening under way.
    m_output->stop_reopening();
    if (m_output->owned()) {
        // A hold that outlives its context: closing waits for the audio thread, which would
        // wait for the lock.
        if (m_hold_locked)
            SDL_UnlockAudioDevice(m_device);
        // Halting takes the audio lock, so once it returns no effect reads a voice any more.
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        Mix_SetPostMix(nullptr, nullptr);
        m_reopened_stream.reset();
    }
    m_voices.clear();
    m_away_ended.clear();
    m_observer.reset();
    m_clips.clear();
    m_output.reset();
}

void Mixer::service()
{
    if (m_output->owned()) {
        // Nothing but the silent stand-in opened at the start: look for a real output.
        if (m_output->stand_in())
            output_lost();
        return;
    }
    if (m_output->take_back())
        restore();
}

void Mixer::output_lost()
{
    if (!m_output->owned())
        return;
    if (m_hold_locked) {
        SDL_UnlockAudioDevice(m_device);
        m_hold_locked = false;
    }
    // The decoder of the music goes with the old output; the music goes on from here on the
    // new one. This is where the player stopped hearing it: what played meanwhile went
    // nowhere, and starting it again from here skips nothing of it, as a pause and resume
    // would not, while the time since is not known when the output may be away for minutes.
    struct Resume {
        std::shared_ptr<const SoundClip> clip;
        double position = 0.0;
        bool paused = false;
        float gain = 1.0f;
    };
    std::optional<Resume> music;
    auto old_streams = std::make_shared<std::vector<std::unique_ptr<Mix_Music, FreeMusic>>>();
    for (auto it = m_voices.begin(); it != m_voices.end();) {
        auto next = std::next(it);
        Voice& voice = *it->second;
        if (voice.stream) {
            voice.resume_at = std::max(0.0, Mix_GetMusicPosition(voice.stream.get()));
            music = Resume { voice.clip, voice.resume_at, voice.paused, voice.gain.load() };
            old_streams->push_back(std::move(voice.stream));
        } else if (voice.detached || !voice.repeat) {
            // A short sound that was playing is cut: its end would come late and out of place.
            m_away_ended.push_back(std::move(it->second));
            m_voices.erase(it);
        }
        // An attached repeating sound on a channel starts again on the new output.
        voice.channel = -1;
        it = next;
    }
    m_device = 0;
    MixBus* bus = m_bus.get();
    m_output->hand_over(AudioOutput::Handover {
        .after_close = [old_streams] { old_streams->clear(); },
        .after_open =
            [this, music, bus] {
                Mix_SetPostMix(limit_output, bus);
                if (!music)
                    return;
                try {
                    auto stream = open_stream(music->clip->ogg);
                    // Started under a volume of 0 and paused before it is heard, when it was.
                    Mix_VolumeMusic(music->paused ? 0 : music_volume(music->gain));
                    if (Mix_FadeInMusicPos(stream.get(), -1, 0, music->position) != 0 && Mix_PlayMusic(stream.get(), -1) != 0)
                        return;
                    if (music->paused)
                        Mix_PauseMusic();
                    Mix_VolumeMusic(music_volume(music->gain));
                    m_reopened_stream = std::move(stream);
                    m_reopened_paused = music->paused;
                } catch (const Error&) {
                    // Started on the main thread instead, from its beginning.
                }
            },
    });
}

void Mixer::restore()
{
    m_device = output_device();
    m_channel_busy.assign(static_cast<std::size_t>(Mix_AllocateChannels(-1)), false);
    for (const auto& voice : m_away_ended) {
        if (m_observer)
            m_observer->ended(*voice);
    }
    m_away_ended.clear();
    if (m_observer)
        m_observer->reopened();
    auto reopened_stream = std::move(m_reopened_stream);
    for (auto& [serial, voice] : m_voices) {
        if (serial == m_streaming) {
            if (reopened_stream) {
                voice->stream = std::move(reopened_stream);
                if (voice->paused != m_reopened_paused)
                    voice->paused ? Mix_PauseMusic() : Mix_ResumeMusic();
            } else {
                // The music started while the output was away, or it could not be started on
                // the reopening thread: from its beginning, then.
                voice->stream = open_stream(voice->clip->ogg);
                start_stream(*voice);
                if (voice->paused)
                    Mix_PauseMusic();
            }
            Mix_VolumeMusic(music_volume(voice->gain.load()));
        } else {
            decode(*voice->clip);
            start_on_channel(*voice);
            if (voice->paused) {
                const DeviceLock lock(m_device);
                Mix_Pause(voice->channel);
            }
        }
        if (m_observer) {
            const DeviceLock lock(m_device);
            m_observer->started(*voice);
        }
    }
    // The music's voice ended while the output was away.
    if (reopened_stream)
        Mix_HaltMusic();
}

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

std::shared_ptr<SoundClip> Mixer::make_clip(const std::uint8_t* bytes, std::size_t length, bool check)
{
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw Error("Sound clip too large");
    auto clip = std::make_shared<SoundClip>();
    clip->ogg.assign(bytes, bytes + length);
    clip->checked = false;
    if (check)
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
    // While the output is away a clip is neither opened nor decoded: that waits for the first
    // time it plays on an output.
    auto clip = make_clip(bytes, length, output_open());
    if (!clip->long_clip)
        decode(*clip);
    keep(clip);
    return clip;
}

void Mixer::decode(SoundClip& clip)
{
    if (clip.decoded || !output_open())
        return;
    check_length(clip);
    install_pcm(clip, decode_pcm(clip.ogg));
}

void Mixer::prepare(const std::vector<SoundBytes>& clips)
{
    // Decoded here, on the caller's thread: the effects take a few milliseconds, and decoding
    // on a thread of its own saved about that much of the start-up while a start under a
    // hold, which keeps the output locked, could wait forever for a decoder that needs the
    // same lock.
    for (const auto& [bytes, length] : clips) {
        auto known = find(bytes, length);
        if (!known) {
            known = make_clip(bytes, length, output_open());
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
    return old_count;
}

std::uint64_t Mixer::start(std::shared_ptr<SoundClip> clip, float gain, bool repeat, bool detached)
{
    if (!output_open())
        return start_away(std::move(clip), gain, repeat, detached);
    reap();
    check_length(*clip);
    const bool streams = plays_streamed(*clip, gain, repeat, detached, m_streaming == 0);
    // Everything that can fail before the sound starts is done before the audio is held.
    std::unique_ptr<Mix_Music, FreeMusic> stream;
    if (streams)
        stream = open_stream(clip->ogg);
    else
        decode(*clip);

    auto voice = std::make_unique<Voice>();
    voice->serial = m_next_serial++;
    voice->frame_bytes = static_cast<int>(sizeof(Sint16)) * std::max(1, m_channels);
    voice->clip = std::move(clip);
    voice->stream = std::move(stream);
    voice->repeat = repeat;
    voice->detached = detached;
    voice->gain.store(gain);
    voice->bus = m_bus.get();

    // Under a hold the audio thread stays out of the mixer from the first start until the hold
    // ends, so that everything started, paused or resumed under it reaches the same buffer.
    if (m_holds > 0 && !m_hold_locked && m_device != 0) {
        SDL_LockAudioDevice(m_device);
        m_hold_locked = true;
    }
    // An observer sees the voice before the audio thread mixes a buffer of it.
    std::optional<DeviceLock> observed;
    if (m_observer)
        observed.emplace(m_device);

    if (voice->stream)
        start_stream(*voice);
    else
        start_on_channel(*voice);

    if (m_observer)
        m_observer->started(*voice);
    const std::uint64_t serial = voice->serial;
    m_voices.emplace(serial, std::move(voice));
    return serial;
}

std::uint64_t Mixer::start_away(std::shared_ptr<SoundClip> clip, float gain, bool repeat, bool detached)
{
    const std::uint64_t serial = m_next_serial++;
    // Nobody would hear it, and it would be over or out of place by the time an output is back.
    if (detached || !repeat)
        return serial;
    // Attached and repeating: it starts when the output is back (restore()).
    auto voice = std::make_unique<Voice>();
    voice->serial = serial;
    voice->frame_bytes = static_cast<int>(sizeof(Sint16)) * std::max(1, m_channels);
    voice->clip = std::move(clip);
    voice->repeat = repeat;
    voice->gain.store(gain);
    voice->bus = m_bus.get();
    if (m_streaming == 0 && voice->clip->checked && plays_streamed(*voice->clip, gain, repeat, detached, true))
        m_streaming = serial;
    m_voices.emplace(serial, std::move(voice));
    return serial;
}

void Mixer::start_stream(Voice& voice)
{
    Mix_VolumeMusic(music_volume(voice.gain.load()));
    // Repeating without end: the decoder goes back to the first sample after the last and
    // fills on in the same buffer, so the seam is sample-exact.
    if (Mix_PlayMusic(voice.stream.get(), -1) != 0)
        throw Error(Mix_GetError());
    m_streaming = voice.serial;
}

void Mixer::start_on_channel(Voice& voice)
{
    const int channel = free_channel();
    // The effect goes on before the sound starts, so that not one buffer is mixed without the
    // gain. The mixer removes it by itself when the channel finishes or is halted.
    Mix_Volume(channel, MIX_MAX_VOLUME);
    Mix_UnregisterAllEffects(channel);
    if (Mix_RegisterEffect(channel, gain_effect, nullptr, &voice) == 0)
        throw Error(Mix_GetError());
    // The chunk is the clip's, shared by every voice, and the mixer only reads it.
    if (Mix_PlayChannel(channel, const_cast<Mix_Chunk*>(&voice.clip->chunk), voice.repeat ? -1 : 0) < 0) {
        const std::string error = Mix_GetError();
        Mix_UnregisterAllEffects(channel);
        throw Error(error);
    }
    voice.channel = channel;
    m_channel_busy[static_cast<std::size_t>(channel)] = true;
}

void Mixer::release(std::map<std::uint64_t, std::unique_ptr<Voice>>::iterator it)
{
    if (!output_open()) {
        if (it->first == m_streaming)
            m_streaming = 0;
        m_away_ended.push_back(std::move(it->second));
        m_voices.erase(it);
        return;
    }
    Voice& voice = *it->second;
    // Halting a finished sound changes nothing, but it takes the audio lock: once it returns,
    // the audio thread is done with this voice.
    if (voice.stream) {
        Mix_HaltMusic();
        // The stream's pause outlasts the halt: the next stream would start paused.
        if (voice.paused)
            Mix_ResumeMusic();
        m_streaming = 0;
    } else {
        Mix_HaltChannel(voice.channel);
        m_channel_busy[static_cast<std::size_t>(voice.channel)] = false;
    }
    if (m_observer) {
        const DeviceLock lock(m_device);
        m_observer->ended(voice);
    }
    m_voices.erase(it);
}

void Mixer::reap()
{
    // While the output is away nothing plays, so nothing finishes.
    if (m_voices.empty() || !output_open())
        return;
    // With the audio thread between buffers, a channel's state is read whole.
    const DeviceLock lock(m_device);
    for (auto it = m_voices.begin(); it != m_voices.end();) {
        auto next = std::next(it);
        const Voice& voice = *it->second;
        if (voice.stream ? Mix_PlayingMusic() == 0 : Mix_Playing(voice.channel) == 0)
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
    if (!output_open()) {
        it->second->paused = true;
        return;
    }
    if (it->second->stream) {
        // Takes the audio lock itself: no buffer of the stream is mixed after it returns.
        Mix_PauseMusic();
        it->second->paused = true;
        return;
    }
    const int channel = it->second->channel;
    // Mix_Pause does not lock by itself: without the lock a buffer that the audio thread is
    // mixing right now would still count on after pause returned.
    const DeviceLock lock(m_device);
    Mix_Pause(channel);
    // The mixer stores the pause time as the paused mark; the constructor saw to it that it
    // is never 0, but SDL's millisecond count wraps round to 0 once every 49 days.
    if (Mix_Paused(channel) == 0 && Mix_Playing(channel) != 0) {
        SDL_Delay(1);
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
    it->second->paused = false;
    if (!output_open())
        return;
    if (it->second->stream)
        Mix_ResumeMusic();
    else
        Mix_Resume(it->second->channel);
}

void Mixer::begin_hold() { ++m_holds; }

void Mixer::end_hold()
{
    if (m_holds == 0 || --m_holds > 0 || !m_hold_locked)
        return;
    m_hold_locked = false;
    SDL_UnlockAudioDevice(m_device);
}

void Mixer::set_gain(std::uint64_t serial, float gain)
{
    auto it = m_voices.find(serial);
    if (it == m_voices.end())
        return;
    it->second->gain.store(gain);
    if (it->second->stream && output_open())
        Mix_VolumeMusic(music_volume(gain));
}

void Mixer::observe(std::unique_ptr<MixerObserver> observer)
{
    const DeviceLock lock(m_device);
    m_observer = std::move(observer);
}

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
