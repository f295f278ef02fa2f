#pragma once

#include <cstdint>

namespace fw {

class Context;

// The most steps a stall leaves owed; the rest of the time it took is dropped. Never more than
// a quarter of a second's worth.
inline constexpr std::int64_t MAX_OWED_STEPS = 6;

// True when at least one step of 1/target_fps seconds is due; uses that step up. What is left
// over carries into the next call, up to MAX_OWED_STEPS steps, and one call never uses more
// than one step.
bool check_update_time(Context& ctx, std::uint32_t target_fps);

// Frames per second, averaged over the most recent loop iterations.
double fps(const Context& ctx);

// The frame loop's iterations so far, each of which advances the clock once. Not the game's
// ticks: those are the fixed-rate steps that check_update_time hands out, 60 a second.
std::uint64_t loop_iterations(const Context& ctx);

}
