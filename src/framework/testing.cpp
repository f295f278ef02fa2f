/*
 * Builds SDL events by hand and puts them into SDL's event queue, where they wait, in the order
 * they were pushed, until the queue is read. Each public push function fills in one event,
 * directly or through the key and window helpers, and all of them end in push(), which turns a
 * refusal by SDL into an exception. SDL's own record of the keyboard and mouse does not change,
 * since only the events are made. The last function queues nothing and reads a builder's settings
 * instead.
 */
#include "framework/testing.h"

#include "framework/context_impl.h"
#include "framework/error.h"

#include <SDL.h>

#include <cstring>

namespace fw::testing {

namespace {

Uint32 window_id(Context& ctx) { return SDL_GetWindowID(ctx.impl().window.get()); }

void push(SDL_Event& event)
{
    // SDL copies the event, so the caller's local may go away afterwards. A result of 0 means an
    // event filter dropped it, which does not throw.
    if (SDL_PushEvent(&event) < 0)
        throw Error(SDL_GetError());
}

void push_key(Context& ctx, SDL_Keycode key, bool down, bool repeat)
{
    // Zeroed first, so the modifiers stay at none whatever was pushed before.
    SDL_Event event {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window_id(ctx);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    push(event);
}

void push_window_event(Context& ctx, SDL_WindowEventID id, int data1 = 0, int data2 = 0)
{
    SDL_Event event {};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window_id(ctx);
    event.window.event = static_cast<Uint8>(id);
    event.window.data1 = data1;
    event.window.data2 = data2;
    push(event);
}

}

void push_key_down(Context& ctx, KeyCode key, bool repeat) { push_key(ctx, key_code_to_sdl(key), true, repeat); }
void push_key_up(Context& ctx, KeyCode key) { push_key(ctx, key_code_to_sdl(key), false, false); }
void push_unnamed_key_down(Context& ctx) { push_key(ctx, SDLK_UNKNOWN, true, false); }
void push_unnamed_key_up(Context& ctx) { push_key(ctx, SDLK_UNKNOWN, false, false); }

void push_focus(Context& ctx, bool gained)
{
    push_window_event(ctx, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

void push_quit(Context&)
{
    SDL_Event event {};
    event.type = SDL_QUIT;
    push(event);
}

void push_mouse_motion(Context& ctx, int x, int y)
{
    SDL_Event event {};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window_id(ctx);
    event.motion.x = x;
    event.motion.y = y;
    push(event);
}

void push_mouse_button(Context& ctx, bool down)
{
    SDL_Event event {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window_id(ctx);
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(event);
}

void push_mouse_wheel(Context& ctx, int dy)
{
    SDL_Event event {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window_id(ctx);
    event.wheel.y = dy;
    event.wheel.preciseY = static_cast<float>(dy);
    push(event);
}

void push_text_input(Context& ctx, const char* text)
{
    SDL_Event event {};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window_id(ctx);
    // The copy stops one byte short of the array, and the zeroed event supplies the terminator: of
    // 40 bytes, the first 31 arrive.
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    push(event);
}

// Without the fw:: this would call itself.
bool sdl3_underneath() { return fw::sdl3_underneath(); }

void push_window_moved(Context& ctx, int x, int y) { push_window_event(ctx, SDL_WINDOWEVENT_MOVED, x, y); }

ContextRequest requested(const ContextBuilder& builder)
{
    return ContextRequest { builder.m_game_id, builder.m_author, builder.m_setup, builder.m_mode };
}

}
