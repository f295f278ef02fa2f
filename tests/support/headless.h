#pragma once

#include "framework/context.h"
#include "framework/testing.h"

namespace kolvex::test {

// A real framework context on the headless drivers, 480 × 480 like the game's window, with a
// clock that moves only when the test says so.
struct Headless {
    fw::testing::ManualTime time;
    fw::BuiltContext built;

    Headless();
    fw::Context& ctx() { return built.ctx; }
    // Moves the clock on by exactly one 1/60-second game step.
    void advance_one_tick();
};

}
