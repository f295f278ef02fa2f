#pragma once

#include "framework/keys.h"

namespace fw {

class Context;

// Whether the key is down now, as far as the window events handled so far tell.
bool is_key_pressed(const Context& ctx, KeyCode key);

// Whether the latest key press is a repeat: the key event just before it, a press or a
// release of any key, was a press of the same key.
bool is_key_repeated(const Context& ctx);

}
