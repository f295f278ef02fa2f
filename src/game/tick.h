#pragma once

#include "framework/context.h"
#include "framework/error.h"
#include "game/game_state.h"

#include <cstdint>

namespace kolvex {

inline constexpr std::uint32_t TICKS_PER_SECOND = 60;

// Ticks between two gravity steps at this level, with or without the Down key held.
std::uint64_t fall_interval(std::int32_t level, bool soft_drop);

// A step that runs inside every tick after gravity: the controls' held-key repeat. The app
// hands it in, so that the game does not depend on the controls.
using TickStep = void (*)(GameState&, fw::Context&);

// Takes at most one 1/60-second tick: gravity, locking, the held-key step and the frame-rate
// sample. Always reports success.
fw::Status update(GameState& state, fw::Context& ctx, TickStep held_key_step = nullptr);

}
