/*
 * Keeps the held keys and the last two key events in the context: record_key_event() writes them,
 * and the two queries only read them.
 */
#include "framework/keyboard.h"

#include "framework/context.h"
#include "framework/context_impl.h"

namespace fw {

bool is_key_pressed(const Context& ctx, KeyCode key) { return ctx.impl().keyboard.pressed.contains(key); }

bool is_key_repeated(const Context& ctx)
{
    const KeyboardState& keyboard = ctx.impl().keyboard;
    if (!keyboard.latest || !keyboard.latest->down || !keyboard.previous)
        return false;
    // Down A, down A is a repeat; down A, up A, down A is not.
    return keyboard.previous->down && keyboard.previous->key == keyboard.latest->key;
}

// Called by the frame loop for every named key event before the handler sees it.
void record_key_event(Context& ctx, KeyCode key, bool down)
{
    KeyboardState& keyboard = ctx.impl().keyboard;
    keyboard.previous = keyboard.latest;
    keyboard.latest = KeyboardState::Event { key, down };
    if (down)
        keyboard.pressed.insert(key);
    else
        keyboard.pressed.erase(key);
}

}
