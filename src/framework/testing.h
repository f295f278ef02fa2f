#pragma once

// What tests, the soak run and the benchmarks use to drive and watch the framework from the
// outside. None of it is in the game: it lives in a library of its own (kolvex_framework_testing)
// that only test programs link.

#include "framework/context.h"
#include "framework/keys.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw {

// A sound the mixer plays or played, as the voice log saw it.
struct VoiceInfo {
    // Increases by one for every sound started, in the order they started.
    std::uint64_t serial = 0;
    std::size_t clip_bytes = 0;
    // clip_hash() of the Ogg bytes the sound was made from.
    std::uint64_t clip_hash = 0;
    float volume = 1.0f;
    bool repeat = false;
    bool detached = false;
    bool paused = false;
    // Sample frames of the clip the mixer has played on this voice so far, every repeat
    // counted; it stands still while the voice is paused. The stream's count moves with the
    // whole output's buffers while it plays, and may be a buffer off where it was paused or
    // resumed.
    std::uint64_t frames_mixed = 0;
    // The output buffer that first carried the voice, counted from 1 at the output's opening
    // (0 while it has mixed none), and when the mixer mixed it (the clock's epoch until then).
    // A sound begins with the first sample of its first buffer, so two sounds of one output
    // lie (difference of their first buffers) times the buffer's frames apart.
    std::uint64_t first_buffer = 0;
    std::chrono::steady_clock::time_point first_mixed_at {};
    // The mixer channel the voice plays on; -1 when it streams.
    int channel = -1;
    // Decoded as it plays, on the mixer's one music stream, instead of from a decoded clip.
    bool streamed = false;
};

// What the audio output plays: samples per second, channels per frame and frames per buffer.
// Samples are 32-bit floats, full scale at 1.
struct AudioOutputSpec {
    int rate = 0;
    int channels = 0;
    int buffer_frames = 0;
};

// A fingerprint of a clip's bytes, to tell in a voice record which clip it plays.
std::uint64_t clip_hash(const std::uint8_t* bytes, std::size_t length);
// The sounds that are playing or paused now, oldest first.
std::vector<VoiceInfo> active_voices(Context& ctx);
// Every sound started since the last clear_voice_history, in the order they started (the
// latest 65 536 of them, so that a long session does not grow the record without end), as it
// is now, or as it was when it ended.
std::vector<VoiceInfo> started_voices(Context& ctx);
void clear_voice_history(Context& ctx);
// How many sounds are playing or paused now; needs no voice log.
std::size_t voices_playing(Context& ctx);
// The mixer's channels, free or busy. The pool grows when every channel is busy.
int mixer_channels(Context& ctx);
AudioOutputSpec audio_output_spec(Context& ctx);
// Whether an output is open and in the mixer's hands: false from the moment the output is
// lost (or the silent stand-in of a start without one is handed over) until another opens and
// the frame loop has taken it back.
bool audio_output_open(Context& ctx);
// Whether SDL has reported an output device removed that the frame loop has not seen yet.
bool audio_removal_pending(Context& ctx);
// How many times a lost output has been opened again.
int audio_output_reopenings(Context& ctx);
// Whether the mixer holds the clip decoded, ready to play without decoding it first.
bool clip_is_decoded(Context& ctx, const std::uint8_t* bytes, std::size_t length);
// The clip decoded into the output's format, as the mixer plays it at volume 1: interleaved
// float samples. Throws fw::Error like AudioSource::from_memory.
std::vector<float> decoded_samples(Context& ctx, const std::uint8_t* bytes, std::size_t length);

}

namespace fw::testing {

// Contexts keep a voice log from now on: what started_voices and active_voices report. A test
// program calls this once (the tests' main does); without it the voice queries throw
// fw::Error. A context's log begins at log_voices(), or else at the first voice query, and
// sees the sounds started from then on.
void keep_voice_logs();
// Starts the context's voice log now, if voice logs are kept; the test harness calls it as
// soon as it has built a context.
void log_voices(Context& ctx);

// Puts SDL_AUDIODEVICEREMOVED for an output device into the window system's queue, as SDL
// does when the output's device or its sound server goes away: the frame loop hands the
// mixer's output over as lost, closes it and opens another, as for a real loss.
void push_audio_output_removed(Context& ctx);
// The waits between the retries that open a lost output, for the losses from now on. The game
// keeps its own (25 ms at first, twice as long each time up to 250 ms).
void set_audio_retry_waits(Context& ctx, std::chrono::milliseconds first, std::chrono::milliseconds longest);

// What a context builder will ask for when it builds.
struct ContextRequest {
    std::string game_id;
    std::string author;
    WindowSetup setup;
    WindowMode mode;
};
ContextRequest requested(const ContextBuilder& builder);

// Puts events into the window system's queue as if they came from outside, so that tests and
// the soak run can drive the real event path of the frame loop.
void push_key_down(Context& ctx, KeyCode key, bool repeat = false);
void push_key_up(Context& ctx, KeyCode key);
// A key the framework has no name for (the window system's "unknown" key).
void push_unnamed_key_down(Context& ctx);
void push_unnamed_key_up(Context& ctx);
void push_focus(Context& ctx, bool gained);
void push_quit(Context& ctx);
void push_mouse_motion(Context& ctx, int x, int y);
void push_mouse_button(Context& ctx, bool down);
void push_mouse_wheel(Context& ctx, int dy);
void push_text_input(Context& ctx, const char* text);
// True where SDL 2's API is sdl2-compat over SDL 3, which behaves otherwise in places a test
// must know of. It faults inside SDL 3 on a text event that is pushed (the window system's own
// text input goes through another path, which the real-window tests type at): there a test
// leaves push_text_input out. An output opened on the default device that loses its device is
// kept for the next default device instead of being reported lost: only the device's removal
// is reported, as that of a device nobody had open.
bool sdl3_underneath();
void push_window_moved(Context& ctx, int x, int y);

// A clock that moves only when told to.
class ManualTime {
public:
    TimeSource source()
    {
        return [now = m_now] { return *now; };
    }
    void advance(std::chrono::nanoseconds by) { *m_now += by; }
    std::chrono::nanoseconds now() const { return *m_now; }

private:
    std::shared_ptr<std::chrono::nanoseconds> m_now = std::make_shared<std::chrono::nanoseconds>(0);
};

}
