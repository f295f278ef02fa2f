#include "framework/audio_output.h"

#include "framework/error.h"

#include <algorithm>
#include <string>
#include <utility>

namespace fw {

namespace {

// Opens SDL's audio and the mixer's output on it; on failure leaves both closed and returns
// false. `exact`: the output must take the format as asked (SDL converts behind it when the
// device's own differs), or else its rate and channel count may follow the device.
bool open_mixer(const OutputFormat& format, bool exact)
{
    if (const std::lock_guard lock(audio_start_mutex()); SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    const int changes = exact ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
    if (Mix_OpenAudioDevice(format.rate, format.format, format.channels, format.buffer_frames, nullptr, changes) != 0) {
        const std::lock_guard lock(audio_start_mutex());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void close_mixer()
{
    // SDL_mixer keeps its post-mix callback past the closing and calls it from the next
    // output's first buffer on: it goes first, and each output sets its own.
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    const std::lock_guard lock(audio_start_mutex());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}

std::mutex& audio_start_mutex()
{
    static std::mutex mutex;
    return mutex;
}

AudioOutput::AudioOutput(OutputFormat wanted, ReopenBackoff backoff)
    : m_format(wanted)
    , m_backoff(backoff)
{
    if (!open_mixer(m_format, false)) {
        // No sound card, or the sound server is down: play into SDL's silent output instead,
        // so that the game runs the same, only unheard, until a real output opens.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        const bool opened = open_mixer(m_format, false);
        // The next opening asks for what the user or SDL would choose, never the stand-in.
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!opened)
            throw Error(Mix_GetError());
        m_stand_in = true;
    } else if (const char* driver = SDL_GetCurrentAudioDriver()) {
        m_driver = driver;
    }
    int channels = 0;
    Mix_QuerySpec(&m_format.rate, &m_format.format, &channels);
    m_format.channels = channels;
}

AudioOutput::~AudioOutput()
{
    stop_reopening();
    if (m_state == State::Owned)
        close_mixer();
}

void AudioOutput::hand_over(Handover handover)
{
    if (m_state != State::Owned)
        return;
    m_state = State::HandedOver;
    m_ready.store(false);
    // A lost output is opened again through the driver it played through: while a desktop's
    // sound server restarts, SDL's own choice would be the next driver on its list, and ALSA
    // would take the sound card itself from under the server coming back. The stand-in asks
    // for what the user or SDL would choose (set back when it opened). Hints are set here, on
    // the main thread, since SDL's hints are not made for two threads.
    if (!m_stand_in && !m_driver.empty())
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, m_driver.c_str(), SDL_HINT_OVERRIDE);
    join_ended();
    {
        const std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    auto& reopening = m_reopening.emplace_back(std::make_unique<Reopening>());
    reopening->thread = std::thread([this, ended = &reopening->ended, backoff = m_backoff, handover = std::move(handover)]() mutable {
        reopen(std::move(handover), backoff);
        ended->store(true, std::memory_order_release);
    });
}

void AudioOutput::join_ended()
{
    std::erase_if(m_reopening, [](const std::unique_ptr<Reopening>& r) {
        if (!r->ended.load(std::memory_order_acquire))
            return false;
        r->thread.join();
        return true;
    });
}

bool AudioOutput::take_back()
{
    if (m_state == State::Owned || !m_ready.load(std::memory_order_acquire))
        return false;
    // The thread has nothing left to do but end, and touches nothing of ours meanwhile.
    m_state = State::Owned;
    m_stand_in = false;
    ++m_reopenings;
    return true;
}

// The reopening thread: closes the lost output, then tries to open one, waiting longer after
// each failure, until one opens or the output is being destroyed.
void AudioOutput::reopen(Handover handover, ReopenBackoff backoff)
{
    // SDL keeps what it makes for a thread (the text of its last error) until the thread asks
    // it to let go: only its own threads do that by themselves.
    struct ThreadEnd {
        ~ThreadEnd() { SDL_TLSCleanup(); }
    } thread_end;
    if (handover.before_close)
        handover.before_close();
    close_mixer();
    if (handover.after_close)
        handover.after_close();
    std::chrono::milliseconds wait { 0 };
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, wait, [this] { return m_stop; }))
                return;
        }
        if (open_mixer(m_format, true))
            break;
        wait = wait.count() == 0 ? backoff.first : std::min(wait * 2, backoff.longest);
    }
    if (const char* driver = SDL_GetCurrentAudioDriver())
        m_driver = driver;
    if (handover.after_open)
        handover.after_open();
    m_ready.store(true, std::memory_order_release);
}

void AudioOutput::stop_reopening()
{
    if (m_reopening.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (const auto& reopening : m_reopening)
        reopening->thread.join();
    m_reopening.clear();
    // An output that opened meanwhile is the caller's to close, like any other it owns.
    if (m_ready.load(std::memory_order_acquire))
        m_state = State::Owned;
}

}
