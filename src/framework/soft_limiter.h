#pragma once

// The soft limiter on the mixed output. Several sounds at once, or a clear played at seven
// times its level, add up past what a 16-bit sample holds; cutting the sum off flat at full
// scale clicks and buzzes. The limiter bends only the samples above -3 dBFS smoothly towards
// a ceiling just under full scale, and leaves every sample below that exactly as it was.

#include <cstdint>

namespace fw {

// The largest magnitude that passes untouched: 32767 times 10^(-3/20), rounded down.
inline constexpr std::int32_t LIMITER_THRESHOLD = 23197;
// No sample comes out larger than this, one step under full scale.
inline constexpr std::int32_t LIMITER_CEILING = 32766;

// The output sample for a sum of samples of any size. Below the threshold it is the sum
// itself; above it, the threshold plus the span to the ceiling times tanh(overshoot / span),
// so the curve leaves the straight line with the same slope and never reaches the ceiling's
// far side.
std::int16_t soft_limit(std::int64_t sum);

}
