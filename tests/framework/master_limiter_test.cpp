#include "framework/master_limiter.h"

#include "support/limited_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using fw::LIMITER_THRESHOLD;
using fw::MasterLimiter;
using kolvex::test::distortion_db;
using kolvex::test::limited;

constexpr std::size_t LOOKAHEAD = MasterLimiter::LOOKAHEAD_FRAMES;
constexpr double PI = 3.14159265358979323846;

// Stereo frames of a tone of the given peak (full scale is 1), the right channel a little
// quieter.
std::vector<float> tone(std::size_t frames, double peak, double hz = 440.0)
{
    std::vector<float> samples(2 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const double s = peak * std::sin(2.0 * PI * hz * static_cast<double>(f) / 44100.0);
        samples[2 * f] = static_cast<float>(s);
        samples[2 * f + 1] = static_cast<float>(0.8 * s);
    }
    return samples;
}

std::vector<float> joined(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// At rest the limiter is a plain delay: every sample up to the threshold comes out exactly,
// LOOKAHEAD frames later, and the first LOOKAHEAD frames are silence.
TEST(MasterLimiter, LeavesSumsUpToTheThresholdExactlyAsTheyWereOnlyLater)
{
    std::vector<float> in = tone(4000, LIMITER_THRESHOLD);
    in[2 * 1000] = LIMITER_THRESHOLD;
    in[2 * 1001] = -LIMITER_THRESHOLD;
    MasterLimiter limiter(44100, 2);
    std::vector<float> out(in.size());
    limiter.process(in.data(), out.data(), in.size() / 2);
    for (std::size_t i = 0; i < 2 * LOOKAHEAD; ++i)
        ASSERT_EQ(out[i], 0) << "sample " << i;
    for (std::size_t i = 2 * LOOKAHEAD; i < out.size(); ++i)
        ASSERT_EQ(out[i], in[i - 2 * LOOKAHEAD]) << "sample " << i;
    EXPECT_FALSE(limiter.reducing());
}

// However the output cuts the stream into buffers, the same samples come out.
TEST(MasterLimiter, GivesTheSameOutputWhateverTheBufferSize)
{
    const std::vector<float> in = joined(joined(tone(3000, 0.25), tone(5000, 7 * 0.9, 1320.0)), tone(60000, 0.27));
    const std::vector<float> whole = limited(in);
    for (const std::size_t buffer : { std::size_t { 1 }, std::size_t { 95 }, std::size_t { 256 }, std::size_t { 1024 } }) {
        SCOPED_TRACE(buffer);
        MasterLimiter limiter(44100, 2);
        std::vector<float> padded = in;
        padded.resize(in.size() + 2 * LOOKAHEAD, 0.0f);
        std::vector<float> out(padded.size());
        for (std::size_t f = 0; f < padded.size() / 2; f += buffer) {
            const std::size_t n = std::min(buffer, padded.size() / 2 - f);
            limiter.process(padded.data() + 2 * f, out.data() + 2 * f, n);
        }
        // The look-ahead delays everything by its length.
        ASSERT_EQ(std::vector<float>(out.begin() + 2 * LOOKAHEAD, out.end()), whole);
    }
}

// A burst far past full scale (a four-row clear is seven times its level) comes out below the
// threshold, turned down as a whole, smoothly, and afterwards the samples are exact again.
TEST(MasterLimiter, TurnsALoudBurstDownSmoothlyAndComesBackToExact)
{
    struct Case {
        const char* name;
        double peak;
    };
    const Case cases[] = {
        { "just over the threshold", LIMITER_THRESHOLD * 1.05 },
        { "three times full scale", 3.0 },
        { "seven times full scale", 7.0 },
        { "far beyond anything played", 300.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> quiet = tone(4410, 0.18);
        const std::vector<float> loud = tone(22050, c.peak);
        // A second and a half of the quiet tone after: long enough to be back at rest.
        const std::vector<float> after = tone(66150, 0.18);
        const std::vector<float> in = joined(joined(quiet, loud), after);
        const std::vector<float> out = limited(in);

        const auto [lowest, highest] = std::minmax_element(out.begin(), out.end());
        EXPECT_LE(*highest, LIMITER_THRESHOLD);
        EXPECT_GE(*lowest, -LIMITER_THRESHOLD);
        // Nothing comes near full scale.
        EXPECT_LT(*highest, 0.99f);
        EXPECT_GT(*lowest, -0.99f);

        // What the limiter does is a gain on the whole mix, not a bend of single samples.
        EXPECT_GE(distortion_db(out, in), 40.0);

        // Before the burst's look-ahead the samples are untouched.
        const std::size_t untouched = quiet.size() - 2 * LOOKAHEAD;
        for (std::size_t i = 0; i < untouched; ++i)
            ASSERT_EQ(out[i], in[i]) << "sample " << i;
        // And again, exactly, a second after it.
        const std::size_t exact_again = quiet.size() + loud.size() + 2 * 44100;
        for (std::size_t i = exact_again; i < in.size(); ++i)
            ASSERT_EQ(out[i], in[i]) << "sample " << i;
        // In between the gain was lowered: the burst is not passed as it was.
        EXPECT_NE(out[quiet.size() + 2 * 100], in[quiet.size() + 2 * 100]);
    }
}

// A lone click far past full scale, the hardest case for a limiter that looks ahead: the gain
// must already be down when it arrives, and both channels go down together.
TEST(MasterLimiter, IsDownBeforeASingleLoudSampleArrives)
{
    std::vector<float> in = tone(2000, 0.03);
    in[2 * 1000] = 6.0f;
    in[2 * 1000 + 1] = 0.03f;
    const std::vector<float> out = limited(in);
    EXPECT_NEAR(out[2 * 1000], LIMITER_THRESHOLD, 1e-6);
    // The other channel of that frame is turned down as much.
    EXPECT_NEAR(out[2 * 1000 + 1], 0.03f * LIMITER_THRESHOLD / 6.0f, 1e-7);
    // The ramp starts LOOKAHEAD frames ahead, not earlier.
    EXPECT_EQ(out[2 * (1000 - LOOKAHEAD - 1)], in[2 * (1000 - LOOKAHEAD - 1)]);
}

}
