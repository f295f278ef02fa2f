#pragma once

#include "framework/event_loop.h"
#include "game/game_state.h"

namespace kolvex {

// The game's side of the frame loop: hands each event to the controls, the game or the
// drawing, all working on the one GameState.
class GameHandler final : public fw::EventHandler {
public:
    explicit GameHandler(GameState& state)
        : m_state(state)
    {
    }

    fw::Status update(fw::Context& ctx) override;
    fw::Status draw(fw::Context& ctx) override;
    void key_down_event(fw::Context& ctx, fw::KeyCode key, fw::KeyMods mods, bool repeat) override;
    void key_up_event(fw::Context& ctx, fw::KeyCode key, fw::KeyMods mods) override;
    void focus_event(fw::Context& ctx, bool gained) override;

private:
    GameState& m_state;
};

}
