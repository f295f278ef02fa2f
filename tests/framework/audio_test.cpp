#include "framework/audio.h"

#include "framework/error.h"
#include "framework/master_limiter.h"
#include "framework/testing.h"
#include "sound/sounds.h"
#include "support/environment.h"
#include "support/headless.h"
#include "support/limited_mix.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kolvex::Clip;
using kolvex::test::ScopedEnv;
using kolvex::test::ScratchFolder;
namespace fs = std::filesystem;

// Samples (not frames) in one buffer of the mixer's output: 512 stereo frames.
constexpr std::size_t BUFFER_SAMPLES = 1024;
// Enough silence after a loud sound for the limiter to be back at rest, with room to spare.
constexpr std::size_t LIMITER_REST_SAMPLES = 2 * 44100 * 3 / 2;
// What may have been mixed already but not be in the file yet: the buffer on its way from the
// mixer to the driver, and what the driver's buffered file writes still hold.
constexpr std::size_t IN_FLIGHT_SAMPLES = 4 * BUFFER_SAMPLES;

// Polls until the condition holds, for at most the deadline: the mixer runs on its own
// thread, so a test waits for its progress instead of for a fixed time.
template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A real context whose mixer writes its output into a file through SDL's disk driver, faster
// than real time, so that a test can read back exactly what would have been heard.
class DiskAudio {
public:
    DiskAudio()
    {
        kolvex::test::use_disk_audio(m_env, output_file(), 1);
        m_headless.emplace();
    }
    ~DiskAudio() { m_headless.reset(); }

    fw::Context& ctx() { return m_headless->ctx(); }
    std::string output_file() const { return (m_dir.path() / "output.raw").string(); }

    // Samples written so far, both channels counted.
    std::size_t written() const
    {
        std::error_code error;
        const auto bytes = fs::file_size(output_file(), error);
        return error ? 0 : static_cast<std::size_t>(bytes) / sizeof(std::int16_t);
    }
    bool wait_for_written(std::size_t samples) const
    {
        return wait_until([&] { return written() >= samples; });
    }
    std::vector<std::int16_t> read(std::size_t from, std::size_t count) const
    {
        std::ifstream in(output_file(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from * sizeof(std::int16_t)));
        std::vector<std::int16_t> samples(count);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(count * sizeof(std::int16_t)));
        samples.resize(static_cast<std::size_t>(in.gcount()) / sizeof(std::int16_t));
        return samples;
    }

private:
    ScratchFolder m_dir { "kolvex-audio" };
    ScopedEnv m_env;
    std::optional<kolvex::test::Headless> m_headless;
};

std::optional<std::size_t> first_nonzero(const std::vector<std::int16_t>& samples, std::size_t from = 0)
{
    for (std::size_t i = from; i < samples.size(); ++i) {
        if (samples[i] != 0)
            return i;
    }
    return std::nullopt;
}

// Index of the first sample where the two differ over the first count samples, if any.
std::optional<std::size_t> first_difference(const std::int16_t* a, const std::int16_t* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return i;
    }
    return std::nullopt;
}

double rms(const std::vector<std::int16_t>& samples)
{
    double sum = 0.0;
    for (const std::int16_t s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

std::vector<fw::VoiceInfo> voices_of(fw::Context& ctx, std::uint64_t hash)
{
    std::vector<fw::VoiceInfo> found;
    for (const auto& v : fw::active_voices(ctx)) {
        if (v.clip_hash == hash)
            found.push_back(v);
    }
    return found;
}

std::uint64_t hash_of(Clip clip) { return fw::clip_hash(clip.bytes, clip.length); }

// Waits for the sound that starts after the first `before` samples of output and checks that
// it is `expected`, sample for sample; gives what was heard. The sound begins with the first
// buffer mixed after its start, and all before it is silence.
std::vector<std::int16_t> heard_after(const DiskAudio& audio, std::size_t before, const std::vector<std::int16_t>& expected)
{
    std::optional<std::size_t> start;
    const bool sounded = wait_until([&] {
        start = first_nonzero(audio.read(before, audio.written() - before));
        return start.has_value();
    });
    const auto expected_start = first_nonzero(expected);
    EXPECT_TRUE(sounded && expected_start) << "no sound";
    if (!sounded || !expected_start)
        return {};
    const std::size_t offset = *start - *expected_start;
    EXPECT_TRUE(audio.wait_for_written(before + offset + expected.size()));
    const std::vector<std::int16_t> heard = audio.read(before + offset, expected.size());
    EXPECT_EQ(heard.size(), expected.size());
    const auto difference = first_difference(heard.data(), expected.data(), std::min(heard.size(), expected.size()));
    EXPECT_FALSE(difference.has_value()) << "first difference at sample " << *difference << ": heard "
                                         << heard[*difference] << ", expected " << expected[*difference];
    return heard;
}

struct GainCase {
    const char* name;
    Clip clip;
    float gain;
    // How much of the clip to compare, in samples; 0 for all of it.
    std::size_t compare_samples;
    // Whether the clip at that gain passes the limiter's threshold, so that it is turned down.
    bool must_saturate;
};

// The gain is applied to the samples themselves, above 1 too, and what would overflow a
// 16-bit sample stops below full scale instead of wrapping round: the output's limiter turns
// the whole mix down for a moment and leaves it exact while it is not doing that.
TEST(AudioGain, OutputSamplesAreTheClipTimesTheGainSaturating)
{
    DiskAudio audio;
    fw::Context& ctx = audio.ctx();
    const GainCase cases[] = {
        { "line clear, one row", kolvex::line_clear_clip(), 1.0f, 0, false },
        { "line clear, two rows", kolvex::line_clear_clip(), 3.0f, 0, false },
        { "line clear, three rows", kolvex::line_clear_clip(), 5.0f, 0, false },
        { "line clear, four rows", kolvex::line_clear_clip(), 7.0f, 0, true },
        { "music far too loud", kolvex::music_clip(), 4.0f, 4 * 44100 * 2, true },
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int16_t> pcm = fw::decoded_samples(ctx, c.clip.bytes, c.clip.length);
        std::vector<std::int64_t> sums(c.compare_samples ? c.compare_samples : pcm.size());
        bool saturates = false;
        for (std::size_t i = 0; i < sums.size(); ++i) {
            const float scaled = static_cast<float>(pcm[i]) * c.gain;
            saturates = saturates || std::abs(scaled) > static_cast<float>(fw::LIMITER_THRESHOLD);
            sums[i] = static_cast<std::int64_t>(scaled);
        }
        EXPECT_EQ(saturates, c.must_saturate);
        const std::vector<std::int16_t> expected = kolvex::test::limited(sums);

        const std::size_t before = audio.written();
        fw::clear_voice_history(ctx);
        fw::AudioSource source = fw::AudioSource::from_memory(ctx, c.clip.bytes, c.clip.length);
        source.set_volume(c.gain);
        source.play_detached(ctx);

        const auto started = fw::started_voices(ctx);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].volume, c.gain);
        EXPECT_EQ(started[0].clip_hash, hash_of(c.clip));
        EXPECT_TRUE(started[0].detached);

        const std::vector<std::int16_t> heard = heard_after(audio, before, expected);
        if (c.must_saturate) {
            const auto [lowest, highest] = std::minmax_element(heard.begin(), heard.end());
            EXPECT_LE(*highest, fw::LIMITER_THRESHOLD);
            EXPECT_GE(*lowest, -fw::LIMITER_THRESHOLD);
            EXPECT_GE(kolvex::test::distortion_db(heard, sums), 40.0);
        }

        ASSERT_TRUE(wait_until([&] { return fw::active_voices(ctx).empty(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(audio.wait_for_written(audio.written() + IN_FLIGHT_SAMPLES + LIMITER_REST_SAMPLES));
    }
}

// The loudest moment of play: a four-row clear at gain 7 on top of the music and a lock. The
// sum goes past full scale; what is heard is that sum, limited, every sample stays below full
// scale, and the limiter only turns the mix down: what it leaves besides a smooth gain lies
// at least 40 dB under what is heard.
TEST(AudioGain, AFourRowClearOverTheMusicAndALockStaysBelowFullScale)
{
    constexpr float FOUR_ROWS = 7.0f;
    DiskAudio audio;
    fw::Context& ctx = audio.ctx();
    const Clip music = kolvex::music_clip();
    const Clip lock = kolvex::lock_clip();
    const Clip clear = kolvex::line_clear_clip();
    const std::vector<std::int16_t> music_pcm = fw::decoded_samples(ctx, music.bytes, music.length);
    const std::vector<std::int16_t> lock_pcm = fw::decoded_samples(ctx, lock.bytes, lock.length);
    const std::vector<std::int16_t> clear_pcm = fw::decoded_samples(ctx, clear.bytes, clear.length);
    ASSERT_GE(music_pcm.size(), clear_pcm.size());

    std::vector<std::int64_t> sums(clear_pcm.size());
    std::size_t past_full_scale = 0;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        sums[i] = music_pcm[i] + (i < lock_pcm.size() ? lock_pcm[i] : 0)
            + static_cast<std::int64_t>(static_cast<float>(clear_pcm[i]) * FOUR_ROWS);
        past_full_scale += sums[i] > 32767 || sums[i] < -32768;
    }
    EXPECT_GT(past_full_scale, 0u) << "the sum never goes past full scale, so this shows nothing";
    const std::vector<std::int16_t> expected = kolvex::test::limited(sums);

    const std::size_t before = audio.written();
    fw::AudioSource tune = fw::AudioSource::from_memory(ctx, music.bytes, music.length);
    {
        // All three start in the same buffer, so that they add up sample for sample.
        const fw::AudioHold hold(ctx);
        tune.set_repeat(true);
        tune.play(ctx);
        fw::AudioSource::from_memory(ctx, lock.bytes, lock.length).play_detached(ctx);
        fw::AudioSource loud = fw::AudioSource::from_memory(ctx, clear.bytes, clear.length);
        loud.set_volume(FOUR_ROWS);
        loud.play_detached(ctx);
    }
    const std::vector<std::int16_t> heard = heard_after(audio, before, expected);
    ASSERT_FALSE(heard.empty());
    const auto at_full_scale = std::count_if(heard.begin(), heard.end(), [](std::int16_t s) { return s >= 32767 || s <= -32767; });
    EXPECT_EQ(at_full_scale, 0);
    const double distortion = kolvex::test::distortion_db(heard, sums);
    RecordProperty("distortion_db", std::to_string(distortion));
    EXPECT_GE(distortion, 40.0) << "the limiter bends the waveform instead of turning it down";
}

// Fourteen move sounds at once is normal play, and all of them are heard; thousands of them
// one after another must not leave channels or voices behind.
TEST(AudioVoices, DetachedSoundsOverlapFinishAndAreReleased)
{
    constexpr int OVERLAPPING = 14;
    DiskAudio audio;
    fw::Context& ctx = audio.ctx();
    const Clip move = kolvex::move_clip();
    const int channels_at_start = fw::mixer_channels(ctx);
    ASSERT_LT(channels_at_start, OVERLAPPING);

    const std::size_t before = audio.written();
    {
        // The mixer waits until all have started: at 23 times real time a move sound lasts
        // 10 ms, and a busy machine may take longer than that to start the other thirteen.
        const fw::AudioHold hold(ctx);
        for (int i = 0; i < OVERLAPPING; ++i) {
            // The source is dropped at once; the sound plays on.
            fw::AudioSource::from_memory(ctx, move.bytes, move.length).play_detached(ctx);
        }
        std::vector<fw::VoiceInfo> playing = fw::active_voices(ctx);
        ASSERT_EQ(playing.size(), static_cast<std::size_t>(OVERLAPPING));
        std::vector<int> channels;
        for (const auto& v : playing) {
            EXPECT_TRUE(v.detached);
            EXPECT_FALSE(v.paused);
            channels.push_back(v.channel);
        }
        std::sort(channels.begin(), channels.end());
        EXPECT_EQ(std::unique(channels.begin(), channels.end()), channels.end()) << "two sounds share a channel";
        EXPECT_GE(fw::mixer_channels(ctx), OVERLAPPING);
    }
    // Started in the same buffer, they add up sample for sample, limited below full scale.
    const std::vector<std::int16_t> move_pcm = fw::decoded_samples(ctx, move.bytes, move.length);
    std::vector<std::int64_t> sums(move_pcm.begin(), move_pcm.end());
    for (std::int64_t& sample : sums)
        sample *= OVERLAPPING;
    heard_after(audio, before, kolvex::test::limited(sums));

    ASSERT_TRUE(wait_until([&] { return fw::active_voices(ctx).empty(); }));
    const int channels_after_overlap = fw::mixer_channels(ctx);

    fw::clear_voice_history(ctx);
    constexpr int BATCHES = 100;
    constexpr int PER_BATCH = 20;
    for (int batch = 0; batch < BATCHES; ++batch) {
        for (int i = 0; i < PER_BATCH; ++i)
            fw::AudioSource::from_memory(ctx, move.bytes, move.length).play_detached(ctx);
        ASSERT_TRUE(wait_until([&] { return fw::active_voices(ctx).empty(); })) << "batch " << batch;
    }
    EXPECT_EQ(fw::started_voices(ctx).size(), static_cast<std::size_t>(BATCHES * PER_BATCH));
    EXPECT_LE(fw::mixer_channels(ctx), std::max(channels_after_overlap, 2 * PER_BATCH));
}

// The record of started sounds keeps only the latest 65 536, so that a long session does not
// grow it without end.
TEST(AudioVoices, TheRecordOfStartsKeepsTheLatestOnly)
{
    constexpr std::size_t KEPT = 65536;
    constexpr std::size_t BEYOND = 3;
    kolvex::test::Headless h;
    const Clip move = kolvex::move_clip();
    fw::clear_voice_history(h.ctx());
    fw::AudioSource source = fw::AudioSource::from_memory(h.ctx(), move.bytes, move.length);
    // Each play stops the sound before, so only the record grows.
    source.play(h.ctx());
    const std::uint64_t first = fw::started_voices(h.ctx()).at(0).serial;
    for (std::size_t i = 1; i < KEPT + BEYOND; ++i)
        source.play(h.ctx());
    const auto started = fw::started_voices(h.ctx());
    ASSERT_EQ(started.size(), KEPT);
    EXPECT_EQ(started.front().serial, first + BEYOND);
    EXPECT_EQ(started.back().serial, first + KEPT + BEYOND - 1);
    EXPECT_EQ(fw::active_voices(h.ctx()).size(), 1u);
}

// Attached, the sound lasts as long as its source: it repeats while the source lives and
// stops when the source goes; a source that outlives its context does nothing.
TEST(AudioSource, AttachedSoundRepeatsAndEndsWithItsSource)
{
    auto audio = std::make_unique<DiskAudio>();
    fw::Context& ctx = audio->ctx();
    const Clip move = kolvex::move_clip();
    const std::size_t clip_frames = fw::decoded_samples(ctx, move.bytes, move.length).size() / 2;

    auto source = std::make_unique<fw::AudioSource>(fw::AudioSource::from_memory(ctx, move.bytes, move.length));
    source->set_repeat(true);
    source->play(ctx);
    EXPECT_TRUE(source->playing());
    ASSERT_TRUE(wait_until([&] {
        const auto v = voices_of(ctx, hash_of(move));
        return v.size() == 1 && v[0].frames_mixed > 3 * clip_frames;
    }));
    const auto v = voices_of(ctx, hash_of(move));
    EXPECT_TRUE(v[0].repeat);
    EXPECT_FALSE(v[0].detached);
    EXPECT_TRUE(source->playing());

    // A new volume reaches the sound already playing on the source.
    source->set_volume(2.5f);
    EXPECT_EQ(voices_of(ctx, hash_of(move)).at(0).volume, 2.5f);

    // Playing again restarts it on the same source: still one voice.
    source->play(ctx);
    EXPECT_EQ(voices_of(ctx, hash_of(move)).size(), 1u);

    // Moved, the sound goes with the source; the one moved from controls nothing any more.
    fw::AudioSource moved = std::move(*source);
    source->pause();
    EXPECT_FALSE(voices_of(ctx, hash_of(move)).at(0).paused);
    moved.pause();
    EXPECT_TRUE(voices_of(ctx, hash_of(move)).at(0).paused);
    source.reset();
    EXPECT_EQ(voices_of(ctx, hash_of(move)).size(), 1u);
    moved = fw::AudioSource();
    EXPECT_TRUE(fw::active_voices(ctx).empty());

    fw::AudioSource survivor = fw::AudioSource::from_memory(ctx, move.bytes, move.length);
    survivor.play(ctx);
    audio.reset();
    survivor.pause();
    survivor.resume();
    EXPECT_FALSE(survivor.playing());
}

TEST(AudioSource, EmptySourceDoesNothing)
{
    kolvex::test::Headless h;
    fw::clear_voice_history(h.ctx());
    fw::AudioSource empty;
    empty.pause();
    empty.resume();
    empty.play(h.ctx());
    empty.play_detached(h.ctx());
    EXPECT_FALSE(empty.playing());
    EXPECT_FALSE(empty.paused());
    EXPECT_TRUE(fw::started_voices(h.ctx()).empty());
    EXPECT_TRUE(fw::active_voices(h.ctx()).empty());
}

TEST(AudioSource, BytesThatDoNotDecodeReportTheMixersError)
{
    kolvex::test::Headless h;
    const Clip music = kolvex::music_clip();
    const std::string text = "this is not a sound at all, only a sentence that is long enough";
    std::vector<std::uint8_t> not_audio(text.begin(), text.end());
    std::vector<std::uint8_t> ogg_page_only(music.bytes, music.bytes + 58);
    std::vector<std::uint8_t> bad_magic(music.bytes, music.bytes + music.length);
    bad_magic[0] = 'X';
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
    };
    const Case cases[] = {
        { "text", &not_audio },
        { "only the first page of an Ogg stream", &ogg_page_only },
        { "an Ogg stream with its signature broken", &bad_magic },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            fw::AudioSource::from_memory(h.ctx(), c.bytes->data(), c.bytes->size());
            ADD_FAILURE() << "decoded";
        } catch (const fw::Error& e) {
            EXPECT_STRNE(e.what(), "");
        }
    }
    EXPECT_TRUE(fw::active_voices(h.ctx()).empty());
}

TEST(AudioSource, KeepsNoReferenceToTheCallersBytes)
{
    kolvex::test::Headless h;
    const Clip move = kolvex::move_clip();
    auto bytes = std::make_unique<std::vector<std::uint8_t>>(move.bytes, move.bytes + move.length);
    fw::AudioSource source = fw::AudioSource::from_memory(h.ctx(), bytes->data(), bytes->size());
    std::fill(bytes->begin(), bytes->end(), 0);
    bytes.reset();
    fw::clear_voice_history(h.ctx());
    source.play(h.ctx());
    const auto started = fw::started_voices(h.ctx());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].clip_hash, hash_of(move));
    EXPECT_EQ(started[0].clip_bytes, move.length);
}

// Prepared ahead, a clip decodes to the same samples as one decoded on the spot, and plays
// from a start under a hold too.
TEST(AudioPrepare, ClipsPreparedAheadPlayLikeAnyOther)
{
    const Clip clips[] = { kolvex::move_clip(), kolvex::rotate_clip(), kolvex::line_clear_clip(), kolvex::lock_clip() };
    std::vector<fw::SoundBytes> all;
    for (const Clip clip : clips)
        all.push_back({ clip.bytes, clip.length });

    // One mixer is open at a time: what the clips decode to on the spot is taken first.
    std::vector<std::vector<std::int16_t>> on_the_spot;
    {
        kolvex::test::Headless h;
        for (const Clip clip : clips)
            on_the_spot.push_back(fw::decoded_samples(h.ctx(), clip.bytes, clip.length));
    }
    kolvex::test::Headless prepared;
    fw::prepare_sounds(prepared.ctx(), all);
    {
        // The lock clip is needed at once, with the audio held by the music started under the
        // hold: it is ready, nothing waits for a decoder that would need the held output.
        const fw::AudioHold hold(prepared.ctx());
        const Clip music = kolvex::music_clip();
        fw::AudioSource tune = kolvex::play_sound(prepared.ctx(), music.bytes, music.length, true, false, 1.0f);
        fw::AudioSource::from_memory(prepared.ctx(), kolvex::lock_clip().bytes, kolvex::lock_clip().length).play_detached(prepared.ctx());
    }
    for (std::size_t i = 0; i < std::size(clips); ++i) {
        EXPECT_TRUE(fw::clip_is_decoded(prepared.ctx(), clips[i].bytes, clips[i].length));
        EXPECT_EQ(fw::decoded_samples(prepared.ctx(), clips[i].bytes, clips[i].length), on_the_spot[i]);
    }

    // Bytes that do not decode fail where any others would: when a source is made of them.
    const std::string text = "not a sound, only words standing in for one";
    const auto* junk = reinterpret_cast<const std::uint8_t*>(text.data());
    fw::prepare_sounds(prepared.ctx(), { { junk, text.size() } });
    EXPECT_THROW(fw::AudioSource::from_memory(prepared.ctx(), junk, text.size()), fw::Error);
    EXPECT_FALSE(fw::clip_is_decoded(prepared.ctx(), junk, text.size()));
}

// The mixer must know which device it opened: every hold and every pause that must not let a
// buffer through locks it. On the silent driver the tests use, as on any other, the device is
// found and a hold keeps the mixer still. (A mixer that finds no device of its own, such as a
// second one in the same program, is refused with an error instead of holding nothing.)
TEST(AudioOutput, KnowsTheDeviceItOpenedSoThatAHoldHolds)
{
    kolvex::test::Headless h;
    fw::Context& ctx = h.ctx();
    EXPECT_NE(fw::audio_device(ctx), 0u);

    const Clip move = kolvex::move_clip();
    fw::AudioSource witness = fw::AudioSource::from_memory(ctx, move.bytes, move.length);
    witness.set_repeat(true);
    witness.play(ctx);
    const auto frames = [&] { return voices_of(ctx, hash_of(move)).at(0).frames_mixed; };
    ASSERT_TRUE(wait_until([&] { return frames() > 0; }));
    {
        fw::AudioSource other = fw::AudioSource::from_memory(ctx, move.bytes, move.length);
        const fw::AudioHold hold(ctx);
        other.play_detached(ctx);
        const std::uint64_t held_at = frames();
        // Ten buffers of the silent driver, which keeps real time.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        EXPECT_EQ(frames(), held_at) << "the hold did not keep the mixer still";
    }
    const std::uint64_t after_hold = frames();
    EXPECT_TRUE(wait_until([&] { return frames() > after_hold; })) << "the mixer did not run again";
}

// Pause holds the music where it is; resume plays on from exactly that sample.
TEST(AudioMusic, PauseHoldsThePositionAndResumeContinuesFromIt)
{
    DiskAudio audio;
    fw::Context& ctx = audio.ctx();
    const Clip music = kolvex::music_clip();
    const std::vector<std::int16_t> pcm = fw::decoded_samples(ctx, music.bytes, music.length);
    fw::AudioSource source = fw::AudioSource::from_memory(ctx, music.bytes, music.length);
    source.set_repeat(true);
    source.play(ctx);
    EXPECT_TRUE(voices_of(ctx, hash_of(music)).at(0).streamed);
    auto frames_mixed = [&] { return voices_of(ctx, hash_of(music)).at(0).frames_mixed; };
    ASSERT_TRUE(wait_until([&] { return frames_mixed() > 3 * 44100; }));

    source.pause();
    const std::uint64_t held_at = frames_mixed();
    const std::size_t paused_at = audio.written();
    EXPECT_TRUE(source.paused());
    EXPECT_FALSE(source.playing());
    ASSERT_TRUE(audio.wait_for_written(paused_at + 40 * BUFFER_SAMPLES));
    EXPECT_EQ(frames_mixed(), held_at);
    const auto voices = voices_of(ctx, hash_of(music));
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].paused);

    const std::size_t resumed_at = audio.written();
    source.resume();
    EXPECT_TRUE(source.playing());
    ASSERT_TRUE(wait_until([&] { return frames_mixed() > held_at + 44100; }));
    ASSERT_TRUE(audio.wait_for_written(resumed_at + 2 * 44100 * 2));

    const std::size_t quiet_from = paused_at + IN_FLIGHT_SAMPLES;
    const std::vector<std::int16_t> after = audio.read(quiet_from, audio.written() - quiet_from);
    const auto sound_again = first_nonzero(after);
    ASSERT_TRUE(sound_again.has_value());
    EXPECT_GE(quiet_from + *sound_again, resumed_at) << "sound while paused";

    const auto expected_start = first_nonzero(pcm, static_cast<std::size_t>(held_at) * 2);
    ASSERT_TRUE(expected_start.has_value());
    constexpr std::size_t COMPARED = 8192;
    ASSERT_GE(after.size(), *sound_again + COMPARED);
    const auto difference = first_difference(after.data() + *sound_again, pcm.data() + *expected_start, COMPARED);
    EXPECT_FALSE(difference.has_value()) << "the music did not go on from where it was paused (sample "
                                         << *difference << ")";
}

// The music streams, and across its end it goes from its last sample straight to its first:
// what is heard is the clip and then the clip again, sample for sample.
TEST(AudioMusic, StreamsAndLoopsSampleExactAcrossItsEnd)
{
    DiskAudio audio;
    fw::Context& ctx = audio.ctx();
    const Clip music = kolvex::music_clip();
    const std::vector<std::int16_t> pcm = fw::decoded_samples(ctx, music.bytes, music.length);
    constexpr std::size_t SECOND_ROUND = 2 * 44100 * 2;
    ASSERT_GT(pcm.size(), SECOND_ROUND);
    std::vector<std::int16_t> twice = pcm;
    twice.insert(twice.end(), pcm.begin(), pcm.begin() + SECOND_ROUND);

    const std::size_t before = audio.written();
    fw::AudioSource source = kolvex::play_sound(ctx, music.bytes, music.length, true, false, 1.0f);
    const auto voices = voices_of(ctx, hash_of(music));
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].streamed);
    heard_after(audio, before, twice);
}

// Only a long clip played attached, repeating and no louder than recorded streams, and only
// one at a time; every other sound plays from the decoded clip.
TEST(AudioMusic, OnlyTheOneLongAttachedLoopStreams)
{
    struct Case {
        const char* name;
        Clip clip;
        bool repeat;
        bool detached;
        float volume;
        bool stream_taken;
        bool streams;
    };
    const Clip music = kolvex::music_clip();
    const Case cases[] = {
        { "the music as the game plays it", music, true, false, 1.0f, false, true },
        { "the music, quieter", music, true, false, 0.5f, false, true },
        { "the music, louder than recorded", music, true, false, 2.0f, false, false },
        { "the music once through", music, false, false, 1.0f, false, false },
        { "the music detached", music, true, true, 1.0f, false, false },
        { "the music while another streams", music, true, false, 1.0f, true, false },
        { "a short effect in a loop", kolvex::move_clip(), true, false, 1.0f, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kolvex::test::Headless h;
        fw::AudioSource first;
        if (c.stream_taken)
            first = kolvex::play_sound(h.ctx(), music.bytes, music.length, true, false, 1.0f);
        fw::clear_voice_history(h.ctx());
        fw::AudioSource source = kolvex::play_sound(h.ctx(), c.clip.bytes, c.clip.length, c.repeat, c.detached, c.volume);
        const auto started = fw::started_voices(h.ctx());
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].streamed, c.streams);
        EXPECT_EQ(started[0].channel < 0, c.streams);
        EXPECT_EQ(started[0].volume, c.volume);
    }
}

// What the disk driver writes is what a sound card would play: music while it plays, silence
// while it is paused.
TEST(AudioMusic, IsAudibleWhilePlayingAndSilentWhilePaused)
{
    DiskAudio audio;
    fw::Context& ctx = audio.ctx();
    const Clip music = kolvex::music_clip();
    fw::AudioSource source = kolvex::play_sound(ctx, music.bytes, music.length, true, false, 1.0f);

    constexpr std::size_t SECOND = 44100 * 2;
    const std::size_t playing_from = audio.written() + IN_FLIGHT_SAMPLES;
    ASSERT_TRUE(audio.wait_for_written(playing_from + 2 * SECOND));
    EXPECT_GT(rms(audio.read(playing_from, 2 * SECOND)), 1000.0);

    source.pause();
    const std::size_t paused_from = audio.written() + IN_FLIGHT_SAMPLES;
    ASSERT_TRUE(audio.wait_for_written(paused_from + 2 * SECOND));
    const std::vector<std::int16_t> paused = audio.read(paused_from, 2 * SECOND);
    EXPECT_FALSE(first_nonzero(paused).has_value()) << "sound while paused";

    source.resume();
    const std::size_t resumed_from = audio.written() + IN_FLIGHT_SAMPLES;
    ASSERT_TRUE(audio.wait_for_written(resumed_from + 2 * SECOND));
    EXPECT_GT(rms(audio.read(resumed_from, 2 * SECOND)), 1000.0);
}

// Under a hold, nested or not, the mixer mixes nothing from the first start on: a sound started
// and paused under it is never heard, and the mixer runs on once the last hold ends.
TEST(AudioHold, NothingIsMixedFromTheFirstStartUntilTheLastHoldEnds)
{
    DiskAudio audio;
    fw::Context& ctx = audio.ctx();
    const Clip music = kolvex::music_clip();
    const Clip move = kolvex::move_clip();
    auto frames_of = [&](Clip clip) { return voices_of(ctx, hash_of(clip)).at(0).frames_mixed; };
    // Plays throughout, to show whether the mixer runs.
    fw::AudioSource witness = fw::AudioSource::from_memory(ctx, move.bytes, move.length);
    witness.set_repeat(true);
    witness.play(ctx);
    ASSERT_TRUE(wait_until([&] { return frames_of(move) > 0; }));
    // A hundred buffers of this output: long enough for the mixer to show that it is running.
    const auto mixer_ran_from = [&](std::uint64_t witness_at) {
        return wait_until([&] { return frames_of(move) > witness_at; }, std::chrono::milliseconds(100));
    };

    fw::AudioSource held = fw::AudioSource::from_memory(ctx, music.bytes, music.length);
    held.set_repeat(true);
    std::uint64_t witness_at = 0;
    {
        const fw::AudioHold outer(ctx);
        {
            const fw::AudioHold inner(ctx);
            held.play(ctx);
            EXPECT_TRUE(voices_of(ctx, hash_of(music)).at(0).streamed);
            witness_at = frames_of(move);
        }
        EXPECT_FALSE(mixer_ran_from(witness_at)) << "the mixer ran while held";
        EXPECT_EQ(frames_of(music), 0u);
        held.pause();
    }
    EXPECT_TRUE(mixer_ran_from(witness_at)) << "the mixer did not run again";
    EXPECT_EQ(frames_of(music), 0u) << "a sound paused under the hold was heard";
    held.resume();
    EXPECT_TRUE(wait_until([&] { return frames_of(music) > 0; }));
}

// Without a usable output (no such driver, or one that cannot open) the game still gets a
// working mixer, only a silent one; the stand-in is for that output only.
TEST(AudioOutput, FallsBackToSilenceWithoutAUsableDevice)
{
    ScratchFolder dir { "kolvex-audio" };
    struct Case {
        const char* name;
        const char* driver;
        std::string disk_file;
        bool written;
    };
    const Case cases[] = {
        { "a driver this system does not have", "no-such-driver", "", false },
        { "an output that cannot be opened", "disk", (dir.path() / "missing" / "output.raw").string(), false },
        // After the stand-ins above, a driver that works is used again.
        { "an output that opens", "disk", (dir.path() / "output.raw").string(), true },
    };
    const Clip move = kolvex::move_clip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env;
        env.set("SDL_AUDIODRIVER", c.driver);
        env.set("SDL_DISKAUDIOFILE", c.disk_file);
        kolvex::test::Headless h;
        const fw::AudioOutputSpec output = fw::audio_output_spec(h.ctx());
        EXPECT_EQ(output.rate, 44100);
        EXPECT_EQ(output.channels, 2);
        fw::AudioSource::from_memory(h.ctx(), move.bytes, move.length).play_detached(h.ctx());
        EXPECT_EQ(fw::active_voices(h.ctx()).size(), 1u);
        EXPECT_TRUE(wait_until([&] { return fw::active_voices(h.ctx()).empty(); }));
        EXPECT_EQ(fs::exists(c.disk_file), c.written);
    }
}

}
