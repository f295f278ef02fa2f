#include "framework/mix_bus.h"

#include <algorithm>

namespace fw {

namespace {

// Beyond any sum that matters and well inside what a float converts to an integer exactly.
constexpr float LARGEST_SCALED = 1.0e9f;

}

MixBus::MixBus(std::size_t capacity, int rate, int channels)
    : m_sum(std::max<std::size_t>(capacity, 1), 0)
    , m_limiter(rate, channels)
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
    if (at + count > m_sum.size())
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
    const std::size_t channels = static_cast<std::size_t>(m_limiter.channels());
    // The sums go in place of the channels' own: a buffer longer than the bus (which the
    // output never hands over) goes through the limiter a bus-full at a time.
    const std::size_t step = m_sum.size() / channels * channels;
    for (std::size_t from = 0; from < count && step > 0; from += step) {
        const std::size_t n = std::min(step, count - from) / channels * channels;
        if (n == 0)
            break;
        for (std::size_t i = 0; i < n; ++i)
            m_sum[i] = stream[from + i] + (from == 0 && i < m_used ? m_sum[i] : 0);
        m_limiter.process(m_sum.data(), stream + from, n / channels);
    }
    std::fill(m_sum.begin(), m_sum.end(), 0);
    m_used = 0;
    ++m_round;
}

}
