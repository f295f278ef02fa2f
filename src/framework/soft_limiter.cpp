#include "framework/soft_limiter.h"

#include <cmath>

namespace fw {

std::int16_t soft_limit(std::int64_t sum)
{
    const double magnitude = std::abs(static_cast<double>(sum));
    if (magnitude <= LIMITER_THRESHOLD)
        return static_cast<std::int16_t>(sum);
    constexpr double span = LIMITER_CEILING - LIMITER_THRESHOLD;
    // tanh stays below 1, so the rounded result is at most the ceiling.
    const long limited = std::lround(LIMITER_THRESHOLD + span * std::tanh((magnitude - LIMITER_THRESHOLD) / span));
    return static_cast<std::int16_t>(sum < 0 ? -limited : limited);
}

}
