#pragma once

// The inside of Context. Framework-internal: only framework sources include this.

#include "framework/context.h"
#include "framework/keys.h"
#include "framework/sdl_owners.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace fw {

class AudioSystem;
class Canvas;
class TextSystem;

struct ClockState {
    TimeSource now;
    // When the latest loop iteration began, and how many there have been.
    std::chrono::nanoseconds last_iteration { 0 };
    std::uint64_t iterations = 0;
    // Time passed since the last fixed-rate check, and what the checks have not used up yet.
    std::int64_t pending_ns = 0;
    std::int64_t residual_scaled = 0;
    // The durations of the most recent iterations, for the frame-rate figure.
    static constexpr std::size_t FPS_WINDOW = 200;
    std::array<std::int64_t, FPS_WINDOW> durations_ns {};
    std::size_t durations_count = 0;
    std::size_t durations_next = 0;
    std::int64_t durations_sum_ns = 0;
};

struct KeyboardState {
    std::unordered_set<KeyCode> pressed;
    // The key event just before the latest press, for the repeat query.
    struct Event {
        KeyCode key;
        bool down;
    };
    std::optional<Event> previous;
    std::optional<Event> latest;
};

struct Context::Impl {
    std::string game_id;
    std::string author;
    // Declaration order is destruction order in reverse: the font and the mixer close before
    // the renderer and the window, and SDL itself last.
    std::unique_ptr<sdl::Library> library;
    sdl::Window window;
    sdl::Renderer renderer;
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<AudioSystem> audio;
    std::unique_ptr<TextSystem> text;
    ClockState clock;
    KeyboardState keyboard;
    bool running = true;
    std::uint64_t presented_frames = 0;

    ~Impl();
};

// Advances the clock by one loop iteration; the frame loop calls it first in each iteration.
void advance_clock(Context& ctx);
// Lets the clock's time begin now if no iteration has run yet, so that what a game does
// between building its context and entering the loop (reading files, decoding its music) is
// not game time that the first iterations would hurry to catch up.
void start_clock(Context& ctx);

// Updates the pressed keys and the repeat tracking; the frame loop calls it for every named
// key event before the handler sees the event.
void record_key_event(Context& ctx, KeyCode key, bool down);

// Translates SDL's key code into the framework's name for it, if it has one.
std::optional<KeyCode> key_code_from_sdl(SDL_Keycode key);
SDL_Keycode key_code_to_sdl(KeyCode key);

// The mixer's output device is gone; the frame loop calls this for SDL_AUDIODEVICEREMOVED.
void audio_output_removed(Context& ctx);
// True where SDL 2's API is sdl2-compat over SDL 3. SDL 3 keeps an output opened on the default
// device when that device goes away, waiting for the next default device to move it to, and
// reports only the device's removal, with the id 0 that SDL 2 gives a device nobody had open.
// When a sound server goes away no next default device ever comes, so the frame loop counts
// such a removal as our output's there.
bool sdl3_underneath();
// Brings a lost output back once another has opened; the frame loop calls it every iteration.
void keep_audio_output(Context& ctx);

// Made by context.cpp's build step; implemented next to the audio and text code.
std::unique_ptr<AudioSystem> open_audio_system();
std::unique_ptr<TextSystem> open_text_system(SDL_Renderer* renderer);

}
