#pragma once

// Where the mixer's channels are added up for the soft limiter. SDL_mixer adds each channel
// to the output with a clamp at full scale, so by the time the finished buffer is seen the
// overshoot is already cut off flat. Instead, each channel's effect hands its samples, times
// the voice's gain, to the bus, which adds them in 64 bits and silences them for SDL_mixer's
// own sum; when the buffer is done, the bus adds what is there (whatever SDL_mixer mixed
// itself) and limits the total. Used on the audio thread only, apart from construction.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fw {

class MixBus {
public:
    // Samples the bus holds for one output buffer; far more than the mixer asks for at once.
    static constexpr std::size_t CAPACITY = 65536;

    // Where a channel is in the output buffer being mixed: SDL_mixer hands a channel its part
    // of the buffer in order from the start, in one or more pieces.
    struct Lane {
        std::uint64_t round = 0;
        std::size_t offset = 0;
    };

    MixBus();

    // Adds the channel's next samples, times the gain, to the buffer being mixed and sets
    // them to silence. False, with the samples left alone, when they would not fit: the
    // channel then goes through SDL_mixer's own sum.
    bool add(Lane& lane, std::int16_t* samples, std::size_t count, float gain);

    // Once the buffer is mixed: each output sample becomes what the stream holds plus the
    // channels added here, limited; the bus is then empty for the next buffer.
    void finish(std::int16_t* stream, std::size_t count);

private:
    std::vector<std::int64_t> m_sum;
    std::size_t m_used = 0;
    std::uint64_t m_round = 1;
};

}
