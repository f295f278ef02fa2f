#include "sound/sounds.h"

#include "framework/master_limiter.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kolvex {
namespace {

constexpr int RATE = 44100;

// What the Ogg framing and the Vorbis identification header say about a clip.
struct OggFacts {
    int streams = 0;
    bool ends_with_end_of_stream = false;
    bool one_serial = true;
    int channels = 0;
    std::uint32_t rate = 0;
    std::int64_t last_granule = -1;
    bool framing_ok = true;
};

std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }

OggFacts read_ogg(Clip clip)
{
    OggFacts facts;
    std::size_t at = 0;
    std::uint32_t first_serial = 0;
    bool first = true;
    while (at < clip.length) {
        const std::uint8_t* page = clip.bytes + at;
        if (clip.length - at < 27 || std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) {
            facts.framing_ok = false;
            break;
        }
        const std::uint8_t flags = page[5];
        std::int64_t granule = 0;
        std::memcpy(&granule, page + 6, 8);
        const std::uint32_t serial = le32(page + 14);
        const std::size_t segments = page[26];
        if (clip.length - at < 27 + segments) {
            facts.framing_ok = false;
            break;
        }
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += page[27 + i];
        const std::uint8_t* packet = page + 27 + segments;
        if (clip.length - at < 27 + segments + body) {
            facts.framing_ok = false;
            break;
        }
        if (flags & 0x02)
            ++facts.streams;
        if (first) {
            first_serial = serial;
            // The first packet is the identification header: type 1, "vorbis", version,
            // channels, rate.
            if (body >= 16 && packet[0] == 1 && std::memcmp(packet + 1, "vorbis", 6) == 0) {
                facts.channels = packet[11];
                facts.rate = le32(packet + 12);
            }
            first = false;
        }
        facts.one_serial = facts.one_serial && serial == first_serial;
        facts.ends_with_end_of_stream = (flags & 0x04) != 0;
        facts.last_granule = granule;
        at += 27 + segments + body;
    }
    return facts;
}

struct ClipCase {
    const char* name;
    Clip clip;
    double min_seconds;
    double max_seconds;
};

std::vector<ClipCase> all_clips()
{
    return {
        { "music", music_clip(), 20.0, 40.0 },
        { "move", move_clip(), 0.02, 0.5 },
        { "rotate", rotate_clip(), 0.02, 0.5 },
        { "line clear", line_clear_clip(), 0.1, 0.99 },
        { "lock", lock_clip(), 0.05, 0.99 },
    };
}

// The clip as the mixer decodes it, in steps of a 16-bit sample: the decoder gives 16 bits,
// which the mixer's float samples hold exactly.
std::vector<std::int16_t> samples16(fw::Context& ctx, Clip clip)
{
    const std::vector<float> pcm = fw::decoded_samples(ctx, clip.bytes, clip.length);
    std::vector<std::int16_t> samples(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(pcm[i] * 32768.0f), -32768L, 32767L));
    return samples;
}

TEST(Clips, AreCompleteStereoVorbisStreamsOfTheirLength)
{
    test::Headless h;
    for (const ClipCase& c : all_clips()) {
        SCOPED_TRACE(c.name);
        const OggFacts facts = read_ogg(c.clip);
        EXPECT_TRUE(facts.framing_ok);
        EXPECT_EQ(facts.streams, 1);
        EXPECT_TRUE(facts.one_serial);
        EXPECT_TRUE(facts.ends_with_end_of_stream);
        EXPECT_EQ(facts.channels, 2);
        EXPECT_EQ(facts.rate, static_cast<std::uint32_t>(RATE));

        // The real decoder agrees with the stream's own length.
        const std::vector<float> pcm = fw::decoded_samples(h.ctx(), c.clip.bytes, c.clip.length);
        EXPECT_EQ(static_cast<std::int64_t>(pcm.size() / 2), facts.last_granule);
        const double seconds = static_cast<double>(pcm.size() / 2) / RATE;
        EXPECT_GE(seconds, c.min_seconds);
        EXPECT_LE(seconds, c.max_seconds);
    }
}

// The music restarts at its first sample after its last: the step across that seam must be no
// bigger than the steps the tune takes anyway, or the loop clicks.
TEST(Clips, MusicLoopsWithoutAJump)
{
    test::Headless h;
    const Clip music = music_clip();
    const std::vector<std::int16_t> pcm = samples16(h.ctx(), music);
    ASSERT_GT(pcm.size(), 4u);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        std::vector<int> steps;
        for (std::size_t i = static_cast<std::size_t>(channel); i + 2 < pcm.size(); i += 2)
            steps.push_back(std::abs(pcm[i + 2] - pcm[i]));
        std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
        const int median_step = steps[steps.size() / 2];
        const int seam = std::abs(pcm[static_cast<std::size_t>(channel)] - pcm[pcm.size() - 2 + static_cast<std::size_t>(channel)]);
        EXPECT_LE(seam, median_step);
    }
}

// On its own at gain 1 every clip stays under the output limiter's threshold, so it is heard
// exactly as recorded, and a few move sounds at once still fit under full scale. The louder
// moments (a clear at 3, 5 or 7 times its level, many moves at once) are the limiter's.
TEST(Clips, PlayUntouchedByTheLimiterOnTheirOwn)
{
    test::Headless h;
    struct Case {
        const char* name;
        Clip clip;
        int sounds_at_once;
        float largest_sum;
    };
    const Case cases[] = {
        { "music", music_clip(), 1, fw::LIMITER_THRESHOLD },
        { "move", move_clip(), 1, fw::LIMITER_THRESHOLD },
        { "rotate", rotate_clip(), 1, fw::LIMITER_THRESHOLD },
        { "line clear at one row", line_clear_clip(), 1, fw::LIMITER_THRESHOLD },
        { "lock", lock_clip(), 1, fw::LIMITER_THRESHOLD },
        { "move sounds overlapping", move_clip(), 4, 1.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> pcm = fw::decoded_samples(h.ctx(), c.clip.bytes, c.clip.length);
        float peak = 0.0f;
        for (const float s : pcm)
            peak = std::max(peak, std::abs(s));
        EXPECT_GT(peak, 0.0f);
        EXPECT_LE(peak * static_cast<float>(c.sounds_at_once), c.largest_sum);
    }
}

// The effects are told apart by their pitch: the lock is a low thud, the line clear the
// brightest, move and rotate in between.
TEST(Clips, EffectsAreOrderedFromLowThudToBrightClear)
{
    test::Headless h;
    auto crossings_per_second = [&](Clip clip) {
        const std::vector<float> pcm = fw::decoded_samples(h.ctx(), clip.bytes, clip.length);
        int crossings = 0;
        for (std::size_t i = 2; i < pcm.size(); i += 2) {
            if ((pcm[i - 2] < 0) != (pcm[i] < 0))
                ++crossings;
        }
        return crossings / (static_cast<double>(pcm.size() / 2) / RATE);
    };
    const double lock = crossings_per_second(lock_clip());
    const double move = crossings_per_second(move_clip());
    const double rotate = crossings_per_second(rotate_clip());
    const double line_clear = crossings_per_second(line_clear_clip());
    EXPECT_LT(lock, move);
    EXPECT_LT(move, rotate);
    EXPECT_LT(rotate, line_clear);
}

}
}
