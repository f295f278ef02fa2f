#include "framework/event_loop.h"

#include "framework/audio_output.h"
#include "framework/context.h"
#include "framework/context_impl.h"
#include "framework/keyboard.h"

#include <SDL.h>

namespace fw {

namespace {

KeyMods key_mods(Uint16 mod)
{
    // Each KMOD mask joins the left and right key's bits, so either key sets the flag.
    return KeyMods {
        .shift = (mod & KMOD_SHIFT) != 0,
        .ctrl = (mod & KMOD_CTRL) != 0,
        .alt = (mod & KMOD_ALT) != 0,
        .super = (mod & KMOD_GUI) != 0,
    };
}

MouseButton mouse_button(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return MouseButton::Left;
    case SDL_BUTTON_MIDDLE:
        return MouseButton::Middle;
    case SDL_BUTTON_RIGHT:
        return MouseButton::Right;
    default:
        return MouseButton::Other;
    }
}

// Hands one window event to the framework's own input state and then to the handler.
void dispatch(Context& ctx, EventHandler& handler, const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        if (!handler.quit_event(ctx))
            ctx.request_quit();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // A key without a name of ours reaches neither the input state nor the handler.
        const std::optional<KeyCode> key = key_code_from_sdl(event.key.keysym.sym);
        if (!key)
            break;
        const bool down = event.type == SDL_KEYDOWN;
        record_key_event(ctx, *key, down);
        if (down)
            handler.key_down_event(ctx, *key, key_mods(event.key.keysym.mod), is_key_repeated(ctx));
        else
            handler.key_up_event(ctx, *key, key_mods(event.key.keysym.mod));
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            handler.focus_event(ctx, true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            handler.focus_event(ctx, false);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            handler.resize_event(ctx, static_cast<float>(event.window.data1), static_cast<float>(event.window.data2));
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEMOTION:
        handler.mouse_motion_event(ctx, static_cast<float>(event.motion.x), static_cast<float>(event.motion.y),
            static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel));
        break;
    case SDL_MOUSEBUTTONDOWN:
        handler.mouse_button_down_event(ctx, mouse_button(event.button.button), static_cast<float>(event.button.x),
            static_cast<float>(event.button.y));
        break;
    case SDL_MOUSEBUTTONUP:
        handler.mouse_button_up_event(ctx, mouse_button(event.button.button), static_cast<float>(event.button.x),
            static_cast<float>(event.button.y));
        break;
    case SDL_MOUSEWHEEL:
        handler.mouse_wheel_event(ctx, event.wheel.preciseX, event.wheel.preciseY);
        break;
    case SDL_TEXTINPUT:
        handler.text_input_event(ctx, event.text.text);
        break;
    case SDL_DROPFILE:
        if (event.drop.file) {
            const std::string path = event.drop.file;
            SDL_free(event.drop.file);
            handler.dropped_file_event(ctx, path);
        }
        break;
    case SDL_DROPTEXT:
        SDL_free(event.drop.file);
        break;
    case SDL_AUDIODEVICEREMOVED:
        // An output device of ours is gone: the mixer's, the only one the framework opens.
        // On SDL 2 a removed device that nobody had open comes with the id 0; on SDL 3 that is
        // the only report there is when our output's device goes, so there it counts as ours
        // (a device we did not play through costs a reopening, the music going on where it
        // was). A recording device is none of ours.
        if (event.adevice.iscapture == 0 && (event.adevice.which != 0 || sdl3_underneath()))
            audio_output_removed(ctx);
        break;
    default:
        // Gamepad and every other event: nothing of the game's listens.
        break;
    }
}

}

Status run_iteration(Context& ctx, EventSource&, EventHandler& handler)
{
    advance_clock(ctx);
    // The events are pumped only while no other thread starts or stops SDL's audio (see
    // audio_start_mutex); the queue is read either way.
    if (std::unique_lock lock(audio_start_mutex(), std::try_to_lock); lock.owns_lock())
        SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        dispatch(ctx, handler, event);
    keep_audio_output(ctx);
    if (Status status = handler.update(ctx); !status)
        return status;
    return handler.draw(ctx);
}

Status run(Context& ctx, EventSource& events, EventHandler& handler)
{
    // Has an effect only while no tick has been counted, so calling run() again later does not
    // discard elapsed time.
    start_clock(ctx);
    while (ctx.running()) {
        if (Status status = run_iteration(ctx, events, handler); !status)
            return status;
    }
    return Status::ok();
}

}
