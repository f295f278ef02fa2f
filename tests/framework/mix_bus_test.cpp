#include "framework/mix_bus.h"

#include "framework/soft_limiter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using fw::MixBus;

// SDL_mixer hands each channel its part of the output buffer from the start, in pieces; the
// bus must put every piece at its own place and start each buffer afresh.
TEST(MixBus, AddsChannelsAtTheirPlaceInEachBufferPastFullScale)
{
    MixBus bus;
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
    std::vector<std::int16_t> stream(8, 10);
    bus.finish(stream.data(), stream.size());
    const std::vector<std::int16_t> expected {
        fw::soft_limit(10 + 100 + 28000 + 1000), // over the threshold: limited, not clipped
        fw::soft_limit(10 - 200 - 28000 + 1000),
        10 + 300 + 7 + 1000,
        10 - 400 + 14,
        10 + 500 + 21,
        10 - 600 + 28,
        10,
        10,
    };
    EXPECT_EQ(stream, expected);
    EXPECT_GT(stream[0], fw::LIMITER_THRESHOLD);
    EXPECT_LT(stream[1], -fw::LIMITER_THRESHOLD);

    // The next buffer starts empty, and every lane at its beginning again.
    std::vector<std::int16_t> next_music { 5, 6 };
    std::vector<std::int16_t> next_clear { 1 };
    ASSERT_TRUE(bus.add(music, next_music.data(), next_music.size(), 1.0f));
    ASSERT_TRUE(bus.add(clear, next_clear.data(), next_clear.size(), 3.0f));
    std::vector<std::int16_t> next_stream(4, 0);
    bus.finish(next_stream.data(), next_stream.size());
    EXPECT_EQ(next_stream, (std::vector<std::int16_t> { 8, 6, 0, 0 }));
}

// Gains scale towards zero, as they always did for a single sound, so that a lone sound below
// the threshold comes out exactly as before.
TEST(MixBus, ScalesLikeASingleSoundAlwaysDid)
{
    MixBus bus;
    MixBus::Lane lane;
    const std::vector<std::int16_t> clip { 1, -1, 3, -3, 1234, -1234, 4567 };
    for (const float gain : { 0.5f, 1.0f, 2.5f, 5.0f }) {
        SCOPED_TRACE(gain);
        std::vector<std::int16_t> samples = clip;
        ASSERT_TRUE(bus.add(lane, samples.data(), samples.size(), gain));
        std::vector<std::int16_t> stream(clip.size(), 0);
        bus.finish(stream.data(), stream.size());
        for (std::size_t i = 0; i < clip.size(); ++i)
            EXPECT_EQ(stream[i], static_cast<std::int16_t>(static_cast<float>(clip[i]) * gain)) << "sample " << i;
    }
}

// A piece that does not fit is left to SDL_mixer untouched, and the channel's later pieces of
// the same buffer still go to their own places.
TEST(MixBus, LeavesWhatDoesNotFitToTheMixer)
{
    MixBus bus;
    MixBus::Lane lane;
    std::vector<std::int16_t> big(MixBus::CAPACITY - 1, 1);
    ASSERT_TRUE(bus.add(lane, big.data(), big.size(), 1.0f));
    std::vector<std::int16_t> over { 9, 9 };
    EXPECT_FALSE(bus.add(lane, over.data(), over.size(), 1.0f));
    EXPECT_EQ(over, (std::vector<std::int16_t> { 9, 9 }));

    std::vector<std::int16_t> stream(MixBus::CAPACITY, 0);
    bus.finish(stream.data(), stream.size());
    EXPECT_EQ(stream[MixBus::CAPACITY - 2], 1);
    EXPECT_EQ(stream[MixBus::CAPACITY - 1], 0);
}

}
