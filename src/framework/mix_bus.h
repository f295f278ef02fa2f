#pragma once

// Where the mixer's channels are added up for the master limiter. SDL_mixer adds each channel
// to the output with a clamp at full scale, so by the time the finished buffer is seen the
// overshoot is already cut off flat. Instead, each channel's effect hands its samples, times
// the voice's gain, to the bus, which adds them in 64 bits and silences them for SDL_mixer's
// own sum; when the buffer is done, the bus adds what is there (whatever SDL_mixer mixed
// itself) and hands the total to the limiter. Used on the audio thread only, apart from
// construction.

#include "framework/master_limiter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fw {

class MixBus {
public:
    // Where a channel is in the output buffer being mixed: SDL_mixer hands a channel its part
    // of the buffer in order from the start, in one or more pieces.
    struct Lane {
        std::uint64_t round = 0;
        std::size_t offset = 0;
    };

    // Room for one output buffer of `capacity` samples (frames times channels).
    MixBus(std::size_t capacity, int rate, int channels);

    std::size_t capacity() const { return m_sum.size(); }

    // Adds the channel's next samples, times the gain, to the buffer being mixed and sets
    // them to silence. False, with the samples left alone, when they would not fit: the
    // channel then goes through SDL_mixer's own sum.
    bool add(Lane& lane, std::int16_t* samples, std::size_t count, float gain);

    // Once the buffer is mixed: the stream becomes what it holds plus the channels added
    // here, through the limiter; the bus is then empty for the next buffer.
    void finish(std::int16_t* stream, std::size_t count);

private:
    std::vector<std::int64_t> m_sum;
    std::size_t m_used = 0;
    std::uint64_t m_round = 1;
    MasterLimiter m_limiter;
};

}
