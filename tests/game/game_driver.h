#pragma once

// Drives the game core through the real frame loop of a headless context: each step is one
// loop iteration, so pushed key events reach the framework's keyboard state exactly as in play.

#include "framework/audio.h"
#include "framework/event_loop.h"
#include "game/game_state.h"
#include "game/tick.h"
#include "sound/sounds.h"
#include "support/headless.h"
#include "support/sounds_heard.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kolvex::test {

// Runs the game's update in the loop and draws nothing; key and focus events reach only the
// framework's own input state.
class UpdateOnly final : public fw::EventHandler {
public:
    UpdateOnly(GameState& state, TickStep step)
        : m_state(state)
        , m_step(step)
    {
    }
    fw::Status update(fw::Context& ctx) override { return kolvex::update(m_state, ctx, m_step); }
    fw::Status draw(fw::Context&) override { return fw::Status::ok(); }

private:
    GameState& m_state;
    TickStep m_step;
};

struct GameDriver {
    Headless headless;
    GameState state;
    UpdateOnly handler;

    explicit GameDriver(TickStep step = nullptr)
        : handler(state, step)
    {
        fw::clear_voice_history(ctx());
    }

    fw::Context& ctx() { return headless.ctx(); }

    // One loop iteration with one game step due.
    void tick()
    {
        headless.advance_one_tick();
        iterate();
    }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            tick();
    }
    // One loop iteration without moving the clock.
    void iterate()
    {
        const fw::Status status = fw::run_iteration(ctx(), headless.built.events, handler);
        EXPECT_TRUE(status.is_ok()) << status.error();
    }
};

}
