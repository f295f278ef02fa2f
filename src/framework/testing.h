#pragma once

// Puts events into the window system's queue as if they came from outside, so that tests and
// the soak run can drive the real event path of the frame loop.

#include "framework/context.h"
#include "framework/keys.h"

#include <chrono>
#include <memory>

namespace fw::testing {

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
