#pragma once

#include <cstdint>

namespace fw {

class Context;

// True when at least one step of 1/target_fps seconds is due; uses that step up. What is left
// over carries into the next call, and one call never uses more than one step.
bool check_update_time(Context& ctx, std::uint32_t target_fps);

// Frames per second, averaged over the most recent loop iterations.
double fps(const Context& ctx);

// Loop iterations counted by the clock so far.
std::uint64_t ticks(const Context& ctx);

}
