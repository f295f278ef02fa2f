#include "framework/soft_limiter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using fw::LIMITER_CEILING;
using fw::LIMITER_THRESHOLD;
using fw::soft_limit;

TEST(SoftLimiter, LeavesEverySampleUpToMinusThreeDecibelsAlone)
{
    // 32767 times 10^(-3/20) is 23197.3: the threshold is the last whole sample below it.
    EXPECT_EQ(LIMITER_THRESHOLD, 23197);
    for (std::int64_t s = -LIMITER_THRESHOLD; s <= LIMITER_THRESHOLD; ++s) {
        ASSERT_EQ(soft_limit(s), s);
    }
}

// Above the threshold the curve rises smoothly (no step bigger than the input's), never
// falls back, is the same on both sides, and stays under full scale however far the sum goes.
TEST(SoftLimiter, BendsLouderSumsSmoothlyBelowFullScale)
{
    std::int64_t previous = soft_limit(LIMITER_THRESHOLD);
    for (std::int64_t s = LIMITER_THRESHOLD + 1; s <= 8 * 32768; ++s) {
        const std::int64_t out = soft_limit(s);
        ASSERT_GE(out, previous) << "at " << s;
        ASSERT_LE(out - previous, 1) << "at " << s;
        ASSERT_LE(out, s) << "at " << s;
        ASSERT_EQ(soft_limit(-s), -out) << "at " << s;
        previous = out;
    }

    struct Case {
        const char* name;
        std::int64_t sum;
        std::int64_t at_least;
    };
    const Case cases[] = {
        // Just over the threshold the curve still follows the sum.
        { "a step over the threshold", LIMITER_THRESHOLD + 1, LIMITER_THRESHOLD + 1 },
        { "a hundred over the threshold", LIMITER_THRESHOLD + 100, LIMITER_THRESHOLD + 99 },
        // A sum at full scale is brought down, but stays well above the threshold.
        { "full scale", 32767, 30000 },
        { "a four-row clear at full level, over the music", 7 * 32767 + 32767, 32700 },
        { "thousands of sounds at full scale", 5000LL * 7 * 32767, 32700 },
        { "the largest sum", std::numeric_limits<std::int64_t>::max(), 32700 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(soft_limit(c.sum), c.at_least);
        EXPECT_LE(soft_limit(c.sum), LIMITER_CEILING);
        EXPECT_LE(-soft_limit(-c.sum), LIMITER_CEILING);
    }
    EXPECT_LT(LIMITER_CEILING, 32767);
}

}
