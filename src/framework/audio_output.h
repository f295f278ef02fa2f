#pragma once

// SDL_mixer's output, and bringing it back when it is lost. Framework-internal: only framework
// sources include this.
//
// An output is lost when its device goes away (unplugged) or its sound server does (stopped,
// restarted by an upgrade): SDL then posts SDL_AUDIODEVICEREMOVED for it and keeps calling the
// mixer at the output's pace into a buffer that goes nowhere, so the game plays on silently.
// Getting a new one means closing the lost output and opening another, and both wait: closing
// for the old audio thread to end (10–15 ms), opening for the sound server to answer (a few
// milliseconds when it is idle, tens when it is busy, and a blocked open of a device can wait
// longer still). Neither is done on the main thread. SDL_mixer has one output per process and
// its calls are not made for two threads at once, so the output has one owner at a time: the
// main thread while it is open, the reopening thread from the moment it is handed over as lost
// until a new one is open and taken back. The main thread only looks at a flag meanwhile.

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <memory>
#include <vector>

namespace fw {

// Held while SDL's audio is started or stopped (SDL_InitSubSystem / SDL_QuitSubSystem), which
// the reopening thread does, and while the main thread pumps SDL's events. SDL 3 handles its
// audio devices' comings and goings inside the event pump, on state that starting and stopping
// its audio makes and frees: the two must never run at once (sdl2-compat over SDL 3 corrupted
// its heap and aborted when they did). The main thread only tries the lock: when the reopening
// thread holds it, the events wait for the next iteration.
std::mutex& audio_start_mutex();

// What the mixer asks of every output it opens.
struct OutputFormat {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    int buffer_frames = 0;
};

// The waits between attempts to open a lost output: the first attempt at once, then twice as
// long each time up to the longest. An unmuted player hears the music again within a second of
// the server being back: the longest wait plus an opening on a busy machine stays well inside.
struct ReopenBackoff {
    std::chrono::milliseconds first { 25 };
    std::chrono::milliseconds longest { 250 };
};

class AudioOutput {
public:
    // Opens the output now, on the caller's thread. When no output opens (no sound card, no
    // server), SDL's silent driver opens in its place, so that the game starts the same; the
    // mixer then hands that stand-in over as lost at its first chance, and the retries bring a
    // real output in once one appears. Throws fw::Error when not even the stand-in opens.
    explicit AudioOutput(OutputFormat wanted, ReopenBackoff backoff = {});
    // Stops the retries (waiting for an opening under way) and closes whatever is open.
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // What the mixer's outputs play: fixed by the first opening, asked of every later one
    // exactly, so that clips decoded for one play unchanged on the next.
    const OutputFormat& format() const { return m_format; }

    // Main thread. True while the main thread owns SDL_mixer: an output is open and has not
    // been handed over as lost.
    bool owned() const { return m_state == State::Owned; }
    // The open output is SDL's silent driver, standing in because nothing else opened.
    bool stand_in() const { return m_stand_in; }
    // The waits of the retries after the next hand-over (tests and benchmarks; the game keeps
    // the default).
    void set_backoff(ReopenBackoff backoff) { m_backoff = backoff; }
    // Times a lost output has been opened again.
    int reopenings() const { return m_reopenings; }

    struct Handover {
        // Runs on the reopening thread while the lost output is still open: what is to be read
        // of SDL_mixer before it closes (where the music was).
        std::function<void()> before_close;
        // Runs on the reopening thread once the lost output is closed: frees what its audio
        // thread could still read, and what belongs to the closed output (its decoders).
        std::function<void()> after_close;
        // Runs on the reopening thread once a new output is open, before it is taken back:
        // whatever should be playing from its first buffers (the music, at its place).
        std::function<void()> after_open;
    };
    // Main thread, while owned: hands the output over as lost. From here until take_back()
    // returns true the main thread makes no SDL_mixer or SDL audio call.
    void hand_over(Handover handover);
    // Main thread: true once, when a reopened output is ready; from then the main thread owns
    // it again. A single atomic load while nothing is ready.
    bool take_back();
    // Main thread: stops the retries, waiting for an opening under way. Afterwards owned()
    // says whether an output is open (one that opened meanwhile is the caller's to close).
    void stop_reopening();

private:
    enum class State { Owned, HandedOver };

    void reopen(Handover handover, ReopenBackoff backoff);

    OutputFormat m_format;
    ReopenBackoff m_backoff;
    State m_state = State::Owned;
    bool m_stand_in = false;
    int m_reopenings = 0;
    // The driver the lost output played through, asked for again; empty for SDL's own choice.
    std::string m_driver;
    // The threads of the reopenings, the latest last. One that has handed its output back
    // has nothing left to do but end; it is joined once it says it has, never waited for on
    // the main thread while it may still be running (a second loss can come right after the
    // first was mended, and the scheduler may not have run the thread again yet).
    struct Reopening {
        std::thread thread;
        std::atomic<bool> ended { false };
    };
    std::vector<std::unique_ptr<Reopening>> m_reopening;
    void join_ended();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_ready { false };
};

}
