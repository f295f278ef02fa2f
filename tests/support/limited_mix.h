#pragma once

// What the master limiter makes of a sum of sounds, worked out away from the mixer, and how
// far a limited output is from a cleanly turned-down copy of its input.

#include "framework/master_limiter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kolvex::test {

// The sums as the mixer's limiter lets them out after silence, without its look-ahead delay.
inline std::vector<float> limited(const std::vector<float>& sums, int channels = 2)
{
    fw::MasterLimiter limiter(44100, channels);
    const std::size_t delay = fw::MasterLimiter::LOOKAHEAD_FRAMES * static_cast<std::size_t>(channels);
    std::vector<float> in = sums;
    in.resize(sums.size() + delay, 0.0f);
    std::vector<float> out(in.size());
    limiter.process(in.data(), out.data(), in.size() / static_cast<std::size_t>(channels));
    return { out.begin() + static_cast<std::ptrdiff_t>(delay), out.end() };
}

// Frames in one block of the distortion figure.
inline constexpr std::size_t RAMP_BLOCK_FRAMES = 256;

// How far below the output, in dB, lies what is left of it once each block of 256 frames is
// matched as well as can be by the input times a straight gain ramp: a limiter that turns
// the whole mix down smoothly leaves next to nothing, one that bends single samples leaves
// its distortion. Output and input are interleaved and aligned sample for sample.
inline double distortion_db(const std::vector<float>& output, const std::vector<float>& input, int channels = 2)
{
    const std::size_t step = static_cast<std::size_t>(channels);
    const std::size_t frames = std::min(output.size(), input.size()) / step;
    double output_energy = 0.0;
    double residual_energy = 0.0;
    for (std::size_t from = 0; from < frames; from += RAMP_BLOCK_FRAMES) {
        const std::size_t to = std::min(frames, from + RAMP_BLOCK_FRAMES);
        // Least squares of y = (a + b k) x over the block, k the frame's place from its middle.
        double uu = 0, uv = 0, vv = 0, uy = 0, vy = 0, yy = 0;
        const double middle = static_cast<double>(from + to - 1) / 2.0;
        for (std::size_t f = from; f < to; ++f) {
            const double k = (static_cast<double>(f) - middle) / static_cast<double>(RAMP_BLOCK_FRAMES);
            for (std::size_t c = 0; c < step; ++c) {
                const double x = static_cast<double>(input[f * step + c]);
                const double y = static_cast<double>(output[f * step + c]);
                uu += x * x;
                uv += x * x * k;
                vv += x * x * k * k;
                uy += x * y;
                vy += x * k * y;
                yy += y * y;
            }
        }
        output_energy += yy;
        const double det = uu * vv - uv * uv;
        double a = 0.0;
        double b = 0.0;
        if (det > 1e-9 * uu * vv && det > 0) {
            a = (uy * vv - vy * uv) / det;
            b = (vy * uu - uy * uv) / det;
        } else if (uu > 0) {
            a = uy / uu;
        }
        // yy - 2(a uy + b vy) + (a² uu + 2ab uv + b² vv), the energy of y - (a + b k) x.
        const double residual = yy - 2.0 * (a * uy + b * vy) + a * a * uu + 2.0 * a * b * uv + b * b * vv;
        residual_energy += std::max(0.0, residual);
    }
    if (residual_energy <= 0.0)
        return 200.0;
    return 10.0 * std::log10(output_energy / residual_energy);
}

}
