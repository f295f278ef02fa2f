#include "framework/master_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace fw {

namespace {

// A gain this close to 1 changes no sample by as much as half a step of a 16-bit output (32767
// times it is off by less than that), so the limiter counts it as back at rest.
constexpr double AT_REST = 1.0 - 1.0e-5;

}

MasterLimiter::MasterLimiter(int rate, int channels)
    : m_channels(std::max(1, channels))
    , m_release(1.0 - std::exp(-1.0 / (RELEASE_SECONDS * std::max(1, rate))))
    , m_delay(LOOKAHEAD_FRAMES * static_cast<std::size_t>(m_channels), 0.0f)
    , m_window(LOOKAHEAD_FRAMES + 2)
    , m_box(LOOKAHEAD_FRAMES, 1.0)
    , m_box_sum(static_cast<double>(LOOKAHEAD_FRAMES))
{
}

void MasterLimiter::process(const float* sums, float* out, std::size_t frames)
{
    const std::size_t channels = static_cast<std::size_t>(m_channels);
    const std::size_t window_capacity = m_window.size();
    for (std::size_t f = 0; f < frames; ++f) {
        const float* in = sums + f * channels;

        // The gain this frame needs to stay at the threshold, at once; coming back from a
        // lower one only slowly.
        float peak = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            peak = std::max(peak, std::fabs(in[c]));
        const double needed = peak > LIMITER_THRESHOLD ? static_cast<double>(LIMITER_THRESHOLD) / static_cast<double>(peak) : 1.0;
        double held = m_held + (1.0 - m_held) * m_release;
        if (held >= AT_REST)
            held = 1.0;
        m_held = std::min(needed, held);

        // The smallest of the latest LOOKAHEAD_FRAMES + 1 held gains.
        while (m_window_size > 0 && m_window[(m_window_front + m_window_size - 1) % window_capacity].gain >= m_held)
            --m_window_size;
        m_window[(m_window_front + m_window_size) % window_capacity] = Held { m_frame, m_held };
        ++m_window_size;
        if (m_window[m_window_front].frame + LOOKAHEAD_FRAMES + 1 <= m_frame) {
            m_window_front = (m_window_front + 1) % window_capacity;
            --m_window_size;
        }
        const double smallest = m_window[m_window_front].gain;

        // Their mean over the latest LOOKAHEAD_FRAMES: every one of those smallest gains
        // covers the frame coming out now, so the mean never lets it pass the threshold.
        const double leaving = m_box[m_box_at];
        m_reduced_in_box -= leaving < 1.0;
        m_reduced_in_box += smallest < 1.0;
        m_box[m_box_at] = smallest;
        m_box_at = (m_box_at + 1) % LOOKAHEAD_FRAMES;
        // Kept exact while at rest, so that no rounding of the running sum builds up.
        m_box_sum = m_reduced_in_box == 0 ? static_cast<double>(LOOKAHEAD_FRAMES) : m_box_sum - leaving + smallest;
        const double gain = m_reduced_in_box == 0 ? 1.0 : std::min(1.0, m_box_sum / static_cast<double>(LOOKAHEAD_FRAMES));

        // Out goes the frame of LOOKAHEAD_FRAMES ago, and in its place the new one (read
        // first: the output may be the input's own buffer).
        float* delayed = m_delay.data() + m_delay_at * channels;
        float* to = out + f * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            const float incoming = in[c];
            float sample = delayed[c];
            if (gain < 1.0)
                sample = static_cast<float>(static_cast<double>(sample) * gain);
            // Only rounding could take it past: the gain was made for exactly this frame.
            to[c] = std::clamp(sample, -LIMITER_THRESHOLD, LIMITER_THRESHOLD);
            delayed[c] = incoming;
        }
        m_delay_at = (m_delay_at + 1) % LOOKAHEAD_FRAMES;
        ++m_frame;
    }
}

}
