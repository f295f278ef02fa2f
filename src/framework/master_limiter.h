#pragma once

// The limiter on the finished mix. Several sounds at once, or a four-row clear played at seven
// times its level, add up past full scale (1.0 in float samples). Instead of bending single samples
// (which is distortion), the limiter looks a little ahead and turns the whole mix down
// smoothly before a peak would pass the threshold, then lets it come back up slowly. While it
// is not turning anything down, every sample comes out exactly as it went in, only later by
// the look-ahead.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fw {

// The largest magnitude the limiter lets out: 10^(-1/20) of full scale (-1 dBFS). Sums up to it
// pass untouched while the limiter is at rest.
inline constexpr float LIMITER_THRESHOLD = 0.891250938f;

class MasterLimiter {
public:
    // How far the limiter looks ahead, which is also how late everything comes out: 2.2 ms at
    // 44 100 frames a second. The gain goes down over this many frames before a peak.
    static constexpr std::size_t LOOKAHEAD_FRAMES = 96;
    // How fast the gain comes back after a peak: the time constant of its way back to 1, so
    // it is most of the way there a quarter of a second after the loudest moment.
    static constexpr double RELEASE_SECONDS = 0.08;

    MasterLimiter(int rate, int channels);

    // Takes `frames` frames of interleaved sums of any size and writes as many frames of
    // output: the input of LOOKAHEAD_FRAMES frames earlier, times the gain. The first output
    // after construction is LOOKAHEAD_FRAMES frames of silence. `out` may be `sums` itself.
    void process(const float* sums, float* out, std::size_t frames);

    // Whether any frame in the limiter's reach is being turned down.
    bool reducing() const { return m_reduced_in_box > 0; }
    int channels() const { return m_channels; }

private:
    int m_channels;
    double m_release;
    // The gain each input frame needs, after the slow release: 1 at rest.
    double m_held = 1.0;
    // The frames waiting for their turn to come out, LOOKAHEAD_FRAMES of them.
    std::vector<float> m_delay;
    std::size_t m_delay_at = 0;
    // The smallest held gain over the latest LOOKAHEAD_FRAMES + 1 frames, as a queue of
    // (frame, gain) with the gains rising from front to back, in a ring with room for one
    // frame more.
    struct Held {
        std::uint64_t frame;
        double gain;
    };
    std::vector<Held> m_window;
    std::size_t m_window_front = 0;
    std::size_t m_window_size = 0;
    // The latest LOOKAHEAD_FRAMES of those smallest gains, and their sum: their mean is the
    // gain that is applied, a straight ramp down ahead of every peak.
    std::vector<double> m_box;
    std::size_t m_box_at = 0;
    double m_box_sum = 0.0;
    std::size_t m_reduced_in_box = 0;
    std::uint64_t m_frame = 0;
};

}
