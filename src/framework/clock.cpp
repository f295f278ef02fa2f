#include "framework/clock.h"

#include "framework/context.h"
#include "framework/context_impl.h"

#include <algorithm>
#include <limits>

namespace fw {

// Called by the frame loop once per iteration.
void advance_clock(Context& ctx)
{
    ClockState& clock = ctx.impl().clock;
    const std::chrono::nanoseconds now = clock.now();
    const std::int64_t elapsed = std::max<std::int64_t>(0, (now - clock.last_iteration).count());
    clock.last_iteration = now;
    clock.iterations += 1;
    clock.pending_ns += elapsed;

    if (clock.durations_count == ClockState::FPS_WINDOW)
        clock.durations_sum_ns -= clock.durations_ns[clock.durations_next];
    else
        clock.durations_count += 1;
    clock.durations_ns[clock.durations_next] = elapsed;
    clock.durations_sum_ns += elapsed;
    clock.durations_next = (clock.durations_next + 1) % ClockState::FPS_WINDOW;
}

void start_clock(Context& ctx)
{
    ClockState& clock = ctx.impl().clock;
    if (clock.iterations == 0)
        clock.last_iteration = clock.now();
}

bool check_update_time(Context& ctx, std::uint32_t target_fps)
{
    ClockState& clock = ctx.impl().clock;
    // The residual is kept in nanoseconds times the target rate, so that a step of exactly
    // 1/target seconds is a whole number and no rounding drifts over a long run.
    constexpr std::int64_t SECOND_NS = 1'000'000'000;
    const auto rate = static_cast<std::int64_t>(target_fps);
    // Time owed beyond a few steps (a quarter of a second at most) is dropped. After a stall
    // (the process stopped and continued, the machine suspended, heavy swapping) the game goes
    // on where it stood, instead of playing the missed time by itself at one step an
    // iteration, thousands a second. A steady loop whose iterations come quicker than the
    // steps never owes that much, so it still gets exactly the target rate.
    const std::int64_t most_owed = std::min(MAX_OWED_STEPS * SECOND_NS, SECOND_NS / 4 * rate);
    // Anything past a second is dropped anyway; the bound keeps the product inside 64 bits.
    clock.residual_scaled += std::min(clock.pending_ns, SECOND_NS) * rate;
    clock.residual_scaled = std::min(clock.residual_scaled, most_owed);
    clock.pending_ns = 0;
    if (clock.residual_scaled >= SECOND_NS) {
        clock.residual_scaled -= SECOND_NS;
        return true;
    }
    return false;
}

double fps(const Context& ctx)
{
    const ClockState& clock = ctx.impl().clock;
    if (clock.durations_count == 0)
        return 0.0;
    if (clock.durations_sum_ns == 0)
        return std::numeric_limits<double>::infinity();
    const double average_s = static_cast<double>(clock.durations_sum_ns) / static_cast<double>(clock.durations_count) / 1e9;
    return 1.0 / average_s;
}

std::uint64_t loop_iterations(const Context& ctx) { return ctx.impl().clock.iterations; }

}
