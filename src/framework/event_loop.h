#pragma once

#include "framework/error.h"
#include "framework/keys.h"

#include <string>

namespace fw {

class Context;
class EventSource;

enum class MouseButton { Left, Middle, Right, Other };

// What a game implements to be run by the frame loop. Everything but update and draw has a
// default that does nothing.
class EventHandler {
public:
    virtual ~EventHandler() = default;

    virtual Status update(Context& ctx) = 0;
    virtual Status draw(Context& ctx) = 0;

    virtual void key_down_event(Context&, KeyCode, KeyMods, bool /*repeat*/) { }
    virtual void key_up_event(Context&, KeyCode, KeyMods) { }
    virtual void focus_event(Context&, bool /*gained*/) { }
    virtual void mouse_motion_event(Context&, float /*x*/, float /*y*/, float /*dx*/, float /*dy*/) { }
    virtual void mouse_button_down_event(Context&, MouseButton, float /*x*/, float /*y*/) { }
    virtual void mouse_button_up_event(Context&, MouseButton, float /*x*/, float /*y*/) { }
    virtual void mouse_wheel_event(Context&, float /*x*/, float /*y*/) { }
    virtual void text_input_event(Context&, const std::string& /*text*/) { }
    virtual void resize_event(Context&, float /*width*/, float /*height*/) { }
    virtual void dropped_file_event(Context&, const std::string& /*path*/) { }
    // Called on a close request. Returning true keeps the loop running.
    virtual bool quit_event(Context&) { return false; }
};

// Runs the frame loop while the context's run flag is set; game time starts when the loop does.
// Each iteration advances the clock, hands every pending window event to the handler, then
// calls update and draw. Returns success once a close request has ended the loop, or the
// failure a handler reported.
Status run(Context& ctx, EventSource& events, EventHandler& handler);

// One iteration of that loop, whatever the run flag says: for tests and the soak run, which
// step the loop themselves.
Status run_iteration(Context& ctx, EventSource& events, EventHandler& handler);

}
