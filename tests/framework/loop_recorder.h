#pragma once

// A handler for the frame loop that writes down every call it gets, in order, so that a test
// can compare what the loop did against a list.

#include "framework/clock.h"
#include "framework/context.h"
#include "framework/event_loop.h"
#include "framework/keyboard.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kolvex::test {

std::string key_name(fw::KeyCode key);

class LoopRecorder : public fw::EventHandler {
public:
    std::vector<std::string> calls;
    // Run inside update and draw; the loop's result is what they return.
    std::function<fw::Status(fw::Context&)> on_update = [](fw::Context&) { return fw::Status::ok(); };
    std::function<fw::Status(fw::Context&)> on_draw = [](fw::Context&) { return fw::Status::ok(); };
    // The repeat flag of each key press, and what the repeat query said at that moment.
    std::vector<bool> repeat_flags;
    std::vector<bool> repeat_queries;
    // Whether the framework already counted the key as held when the handler saw its press.
    std::vector<bool> pressed_at_key_down;
    // The clock's iteration count when the handler saw each key press.
    std::vector<std::uint64_t> iterations_at_key_down;

    fw::Status update(fw::Context& ctx) override
    {
        calls.push_back("update");
        return on_update(ctx);
    }
    fw::Status draw(fw::Context& ctx) override
    {
        calls.push_back("draw");
        return on_draw(ctx);
    }
    void key_down_event(fw::Context& ctx, fw::KeyCode key, fw::KeyMods, bool repeat) override
    {
        calls.push_back("key_down " + key_name(key));
        repeat_flags.push_back(repeat);
        repeat_queries.push_back(fw::is_key_repeated(ctx));
        pressed_at_key_down.push_back(fw::is_key_pressed(ctx, key));
        iterations_at_key_down.push_back(fw::loop_iterations(ctx));
    }
    void key_up_event(fw::Context&, fw::KeyCode key, fw::KeyMods) override { calls.push_back("key_up " + key_name(key)); }
    void focus_event(fw::Context&, bool gained) override { calls.push_back(gained ? "focus gained" : "focus lost"); }
    bool quit_event(fw::Context& ctx) override
    {
        calls.push_back("quit");
        return fw::EventHandler::quit_event(ctx);
    }

    // The calls since the last look, which are then forgotten.
    std::vector<std::string> take_calls()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
};

inline std::string key_name(fw::KeyCode key)
{
    switch (key) {
    case fw::KeyCode::A:
        return "A";
    case fw::KeyCode::B:
        return "B";
    case fw::KeyCode::Left:
        return "Left";
    case fw::KeyCode::Space:
        return "Space";
    default:
        return "key " + std::to_string(static_cast<int>(key));
    }
}

}
