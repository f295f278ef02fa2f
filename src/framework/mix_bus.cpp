#include "framework/mix_bus.h"

#include "framework/soft_limiter.h"

#include <algorithm>

namespace fw {

namespace {

// Beyond any sum that matters and well inside what a float converts to an integer exactly.
constexpr float LARGEST_SCALED = 1.0e9f;

}

MixBus::MixBus()
    : m_sum(CAPACITY, 0)
{
}

bool MixBus::add(Lane& lane, std::int16_t* samples, std::size_t count, float gain)
{
    if (lane.round != m_round) {
        lane.round = m_round;
        lane.offset = 0;
    }
    const std::size_t at = lane.offset;
    // The place moves on even when the samples do not fit, so the channel's later pieces of
    // this buffer do not land early.
    lane.offset += count;
    if (at + count > CAPACITY)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        // Scaled as a single sound always was (towards zero), but without the clamp.
        const float scaled = std::clamp(static_cast<float>(samples[i]) * gain, -LARGEST_SCALED, LARGEST_SCALED);
        m_sum[at + i] += static_cast<std::int64_t>(scaled);
        samples[i] = 0;
    }
    m_used = std::max(m_used, at + count);
    return true;
}

void MixBus::finish(std::int16_t* stream, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t channels = i < m_used ? m_sum[i] : 0;
        stream[i] = soft_limit(stream[i] + channels);
    }
    std::fill(m_sum.begin(), m_sum.begin() + static_cast<std::ptrdiff_t>(m_used), 0);
    m_used = 0;
    ++m_round;
}

}
