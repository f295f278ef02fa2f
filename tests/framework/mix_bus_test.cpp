#include "framework/mix_bus.h"

#include "support/limited_mix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using fw::MixBus;
using kolvex::test::limited;

constexpr std::size_t LOOKAHEAD_SAMPLES = 2 * fw::MasterLimiter::LOOKAHEAD_FRAMES;

// Runs buffers through the bus and gives what came out, without the limiter's delay.
struct Output {
    std::vector<std::int16_t> samples;
    void append(const std::vector<std::int16_t>& buffer) { samples.insert(samples.end(), buffer.begin(), buffer.end()); }
    std::vector<std::int16_t> after_delay() const { return { samples.begin() + LOOKAHEAD_SAMPLES, samples.end() }; }
};

// SDL_mixer hands each channel its part of the output buffer from the start, in pieces; the
// bus must put every piece at its own place and start each buffer afresh, and hand the sums,
// past full scale too, to the limiter.
TEST(MixBus, AddsChannelsAtTheirPlaceInEachBufferPastFullScale)
{
    MixBus bus(8, 44100, 2);
    MixBus::Lane music;
    MixBus::Lane clear;
    MixBus::Lane lock;

    std::vector<std::int16_t> music_samples { 100, -200, 300, -400, 500, -600 };
    std::vector<std::int16_t> clear_first { 4000, -4000 };
    std::vector<std::int16_t> clear_rest { 1, 2, 3, 4 };
    std::vector<std::int16_t> lock_samples { 1000, 1000, 1000 };
    ASSERT_TRUE(bus.add(music, music_samples.data(), music_samples.size(), 1.0f));
    // The clear comes in two pieces, as a looping chunk does at its end.
    ASSERT_TRUE(bus.add(clear, clear_first.data(), clear_first.size(), 7.0f));
    ASSERT_TRUE(bus.add(clear, clear_rest.data(), clear_rest.size(), 7.0f));
    // The lock ends half-way through the buffer.
    ASSERT_TRUE(bus.add(lock, lock_samples.data(), lock_samples.size(), 1.0f));

    // Handed over, the samples are silence for SDL_mixer's own sum.
    for (const auto* samples : { &music_samples, &clear_first, &clear_rest, &lock_samples }) {
        for (const std::int16_t s : *samples)
            EXPECT_EQ(s, 0);
    }

    // What SDL_mixer mixed itself, here a streamed tune of 10 throughout.
    Output output;
    std::vector<std::int16_t> stream(8, 10);
    bus.finish(stream.data(), stream.size());
    output.append(stream);

    // The next buffer starts empty, and every lane at its beginning again.
    std::vector<std::int16_t> next_music { 5, 6 };
    std::vector<std::int16_t> next_clear { 1 };
    ASSERT_TRUE(bus.add(music, next_music.data(), next_music.size(), 1.0f));
    ASSERT_TRUE(bus.add(clear, next_clear.data(), next_clear.size(), 3.0f));
    std::vector<std::int16_t> next_stream(8, 0);
    bus.finish(next_stream.data(), next_stream.size());
    output.append(next_stream);
    // Silence after, to let the limiter's delay out.
    for (std::size_t i = 0; i < LOOKAHEAD_SAMPLES / 8; ++i) {
        std::vector<std::int16_t> silence(8, 0);
        bus.finish(silence.data(), silence.size());
        output.append(silence);
    }

    const std::vector<std::int64_t> sums {
        10 + 100 + 28000 + 1000, // past the threshold: the limiter turns it down
        10 - 200 - 28000 + 1000,
        10 + 300 + 7 + 1000,
        10 - 400 + 14,
        10 + 500 + 21,
        10 - 600 + 28,
        10,
        10,
        8,
        6,
        0,
    };
    std::vector<std::int16_t> expected = limited(sums);
    expected.resize(output.after_delay().size(), 0);
    EXPECT_EQ(output.after_delay(), expected);
    EXPECT_LE(output.after_delay()[0], fw::LIMITER_THRESHOLD);
}

// Gains scale towards zero, as they always did for a single sound, so that a lone sound below
// the threshold comes out exactly as before, only later by the limiter's look-ahead.
TEST(MixBus, ScalesLikeASingleSoundAlwaysDid)
{
    const std::vector<std::int16_t> clip { 1, -1, 3, -3, 1234, -1234, 4567, 2 };
    for (const float gain : { 0.5f, 1.0f, 2.5f, 5.0f }) {
        SCOPED_TRACE(gain);
        MixBus bus(clip.size(), 44100, 2);
        MixBus::Lane lane;
        Output output;
        std::vector<std::int16_t> samples = clip;
        ASSERT_TRUE(bus.add(lane, samples.data(), samples.size(), gain));
        std::vector<std::int16_t> stream(clip.size(), 0);
        bus.finish(stream.data(), stream.size());
        output.append(stream);
        while (output.samples.size() < LOOKAHEAD_SAMPLES + clip.size()) {
            std::vector<std::int16_t> silence(clip.size(), 0);
            bus.finish(silence.data(), silence.size());
            output.append(silence);
        }
        const std::vector<std::int16_t> heard = output.after_delay();
        for (std::size_t i = 0; i < clip.size(); ++i)
            EXPECT_EQ(heard[i], static_cast<std::int16_t>(static_cast<float>(clip[i]) * gain)) << "sample " << i;
    }
}

// A piece that does not fit is left to SDL_mixer untouched, and the channel's later pieces of
// the same buffer still go to their own places.
TEST(MixBus, LeavesWhatDoesNotFitToTheMixer)
{
    constexpr std::size_t CAPACITY = 1024;
    MixBus bus(CAPACITY, 44100, 2);
    EXPECT_EQ(bus.capacity(), CAPACITY);
    MixBus::Lane lane;
    std::vector<std::int16_t> big(CAPACITY - 1, 1);
    ASSERT_TRUE(bus.add(lane, big.data(), big.size(), 1.0f));
    std::vector<std::int16_t> over { 9, 9 };
    EXPECT_FALSE(bus.add(lane, over.data(), over.size(), 1.0f));
    EXPECT_EQ(over, (std::vector<std::int16_t> { 9, 9 }));
}

}
