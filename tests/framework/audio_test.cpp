#include "framework/audio.h"

#include "framework/error.h"
#include "framework/master_limiter.h"
#include "framework/testing.h"
#include "sound/sounds.h"
#include "support/environment.h"
#include "support/headless.h"
#include "support/limited_mix.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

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

// Samples (not frames) in one buffer of the mixer's output: 256 stereo frames.
constexpr std::size_t BUFFER_SAMPLES = 512;
// Enough silence after a loud sound for the limiter to be back at rest, with room to spare.
constexpr std::size_t LIMITER_REST_SAMPLES = 2 * 44100 * 3 / 2;
// What may have been mixed already but not be in the file yet: the buffer on its way from the
// mixer to the driver, and what the driver's buffered file writes still hold.
constexpr std::size_t IN_FLIGHT_SAMPLES = 4 * BUFFER_SAMPLES;

using kolvex::test::wait_until;

// A real context whose mixer writes its output into a file through SDL's disk driver, faster
// than real time, so that a test can read back exactly what would have been heard: float
// samples, as the mixer makes them.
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
        return error ? 0 : static_cast<std::size_t>(bytes) / sizeof(float);
    }
    bool wait_for_written(std::size_t samples) const
    {
        return wait_until([&] { return written() >= samples; });
    }
    std::vector<float> read(std::size_t from, std::size_t count) const
    {
        std::ifstream in(output_file(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from * sizeof(float)));
        std::vector<float> samples(count);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(count * sizeof(float)));
        samples.resize(static_cast<std::size_t>(in.gcount()) / sizeof(float));
        return samples;
    }

private:
    ScratchFolder m_dir { "kolvex-audio" };
    ScopedEnv m_env;
    std::optional<kolvex::test::Headless> m_headless;
};

std::optional<std::size_t> first_nonzero(const std::vector<float>& samples, std::size_t from = 0)
{
    for (std::size_t i = from; i < samples.size(); ++i) {
        if (samples[i] != 0)
            return i;
    }
    return std::nullopt;
}

// Index of the first sample where the two differ over the first count samples, if any.
std::optional<std::size_t> first_difference(const float* a, const float* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return i;
    }
    return std::nullopt;
}

// In steps of a 16-bit sample.
double rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const double s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : 32768.0 * std::sqrt(sum / static_cast<double>(samples.size()));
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
std::vector<float> heard_after(const DiskAudio& audio, std::size_t before, const std::vector<float>& expected)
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
    const std::vector<float> heard = audio.read(before + offset, expected.size());
    EXPECT_EQ(heard.size(), expected.size());
    const auto difference = first_difference(heard.data(), expected.data(), std::min(heard.size(), expected.size()));
    EXPECT_FALSE(difference.has_value()) << "first difference at sample " << *difference << ": heard "
                                         << heard[*difference] << ", expected " << expected[*difference];
    return heard;
}

// The sounds started since the voice history was cleared, oldest first, once each has mixed
// its first buffer.
std::vector<fw::VoiceInfo> once_mixed(fw::Context& ctx)
{
    std::vector<fw::VoiceInfo> voices;
    const bool mixed = wait_until([&] {
        voices = fw::started_voices(ctx);
        return std::all_of(voices.begin(), voices.end(), [](const fw::VoiceInfo& v) { return v.first_buffer != 0; });
    });
    EXPECT_TRUE(mixed) << "a sound was never mixed";
    return voices;
}

// One sound of a mix: its samples at volume 1, its gain, and the output buffer that first
// carried it.
struct Part {
    const std::vector<float>* pcm;
    float gain;
    std::uint64_t first_buffer;
};

// The first `count` samples of what the mixer adds up of the sounds, from the first buffer of
// the earliest: each begins with the first sample of its own first buffer.
std::vector<float> sum_of(const std::vector<Part>& parts, std::size_t count)
{
    std::uint64_t earliest = parts.at(0).first_buffer;
    for (const Part& part : parts)
        earliest = std::min(earliest, part.first_buffer);
    std::vector<double> sums(count, 0.0);
    for (const Part& part : parts) {
        const std::size_t offset = static_cast<std::size_t>(part.first_buffer - earliest) * BUFFER_SAMPLES;
        for (std::size_t i = 0; i < part.pcm->size() && offset + i < count; ++i)
            sums[offset + i] += static_cast<double>((*part.pcm)[i] * part.gain);
    }
    return { sums.begin(), sums.end() };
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
        const std::vector<float> pcm = fw::decoded_samples(ctx, c.clip.bytes, c.clip.length);
        std::vector<float> sums(c.compare_samples ? c.compare_samples : pcm.size());
        bool saturates = false;
        for (std::size_t i = 0; i < sums.size(); ++i) {
            sums[i] = pcm[i] * c.gain;
            saturates = saturates || std::abs(sums[i]) > fw::LIMITER_THRESHOLD;
        }
        EXPECT_EQ(saturates, c.must_saturate);
        const std::vector<float> expected = kolvex::test::limited(sums);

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

        const std::vector<float> heard = heard_after(audio, before, expected);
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
// at least 40 dB under what is heard. The music plays once through here, decoded like the
// effects, so that the buffer each of the three began in is known and the sum is exact.
TEST(AudioGain, AFourRowClearOverTheMusicAndALockStaysBelowFullScale)
{
    constexpr float FOUR_ROWS = 7.0f;
    DiskAudio audio;
    fw::Context& ctx = audio.ctx();
    const Clip music = kolvex::music_clip();
    const Clip lock = kolvex::lock_clip();
    const Clip clear = kolvex::line_clear_clip();
    const std::vector<float> music_pcm = fw::decoded_samples(ctx, music.bytes, music.length);
    const std::vector<float> lock_pcm = fw::decoded_samples(ctx, lock.bytes, lock.length);
    const std::vector<float> clear_pcm = fw::decoded_samples(ctx, clear.bytes, clear.length);
    ASSERT_GE(music_pcm.size(), clear_pcm.size() + 8 * BUFFER_SAMPLES);

    const std::size_t before = audio.written();
    fw::clear_voice_history(ctx);
    fw::AudioSource tune = fw::AudioSource::from_memory(ctx, music.bytes, music.length);
    {
        // Started one right after the other, so that they overlap from the start.
        const fw::AudioHold hold(ctx);
        tune.play(ctx);
        fw::AudioSource::from_memory(ctx, lock.bytes, lock.length).play_detached(ctx);
        fw::AudioSource loud = fw::AudioSource::from_memory(ctx, clear.bytes, clear.length);
        loud.set_volume(FOUR_ROWS);
        loud.play_detached(ctx);
    }
    const std::vector<fw::VoiceInfo> voices = once_mixed(ctx);
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_FALSE(voices[0].streamed);
    const std::vector<float> sums = sum_of({ { &music_pcm, 1.0f, voices[0].first_buffer }, { &lock_pcm, 1.0f, voices[1].first_buffer },
                                               { &clear_pcm, FOUR_ROWS, voices[2].first_buffer } },
        clear_pcm.size() + 4 * BUFFER_SAMPLES);
    const auto past_full_scale = std::count_if(sums.begin(), sums.end(), [](float s) { return std::abs(s) > 1.0f; });
    EXPECT_GT(past_full_scale, 0) << "the sum never goes past full scale, so this shows nothing";
    const std::vector<float> expected = kolvex::test::limited(sums);

    const std::vector<float> heard = heard_after(audio, before, expected);
    ASSERT_FALSE(heard.empty());
    // What a 16-bit output plays at its largest value.
    const auto at_full_scale = std::count_if(heard.begin(), heard.end(), [](float s) { return std::abs(s) >= 32767.0f / 32768.0f; });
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
    fw::clear_voice_history(ctx);
    {
        // They start together once all fourteen are made: at several times real time a move
        // sound lasts a few buffers, and a busy machine may take longer than that to make
        // the other thirteen.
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
    // They add up sample for sample, each from the buffer it began in, limited below full scale.
    const std::vector<float> move_pcm = fw::decoded_samples(ctx, move.bytes, move.length);
    std::vector<Part> parts;
    for (const fw::VoiceInfo& v : once_mixed(ctx))
        parts.push_back({ &move_pcm, 1.0f, v.first_buffer });
    ASSERT_EQ(parts.size(), static_cast<std::size_t>(OVERLAPPING));
    heard_after(audio, before, kolvex::test::limited(sum_of(parts, move_pcm.size() + 8 * BUFFER_SAMPLES)));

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
    // Each play stops the sound before, so only the record grows; repeating, the last one
    // plays on however long the checks take.
    source.set_repeat(true);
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
    std::vector<std::vector<float>> on_the_spot;
    {
        kolvex::test::Headless h;
        for (const Clip clip : clips)
            on_the_spot.push_back(fw::decoded_samples(h.ctx(), clip.bytes, clip.length));
    }
    kolvex::test::Headless prepared;
    fw::prepare_sounds(prepared.ctx(), all);
    {
        // The lock clip is needed at once, under a hold with the music waiting in it: it is
        // ready, and plays with the music.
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

// Pause holds the music where it is; resume plays on from exactly that sample. Where it
// stopped is read from the output itself: from its start the music is the clip, sample for
// sample, up to the pause, and silence after it.
TEST(AudioMusic, PauseHoldsThePositionAndResumeContinuesFromIt)
{
    DiskAudio audio;
    fw::Context& ctx = audio.ctx();
    const Clip music = kolvex::music_clip();
    const std::vector<float> pcm = fw::decoded_samples(ctx, music.bytes, music.length);
    const std::size_t before = audio.written();
    fw::AudioSource source = fw::AudioSource::from_memory(ctx, music.bytes, music.length);
    source.set_repeat(true);
    source.play(ctx);
    EXPECT_TRUE(voices_of(ctx, hash_of(music)).at(0).streamed);
    auto frames_mixed = [&] { return voices_of(ctx, hash_of(music)).at(0).frames_mixed; };
    ASSERT_TRUE(wait_until([&] { return frames_mixed() > 3 * 44100; }));

    source.pause();
    EXPECT_TRUE(source.paused());
    EXPECT_FALSE(source.playing());
    // Once the buffers on their way are out, nothing more of it is mixed.
    ASSERT_TRUE(audio.wait_for_written(audio.written() + IN_FLIGHT_SAMPLES));
    const std::uint64_t held_at = frames_mixed();
    ASSERT_TRUE(audio.wait_for_written(audio.written() + 40 * BUFFER_SAMPLES));
    EXPECT_EQ(frames_mixed(), held_at);
    const auto voices = voices_of(ctx, hash_of(music));
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].paused);

    const std::size_t resumed_at = audio.written();
    source.resume();
    EXPECT_TRUE(source.playing());
    ASSERT_TRUE(wait_until([&] { return frames_mixed() > held_at + 44100; }));
    ASSERT_TRUE(audio.wait_for_written(resumed_at + 2 * 44100 * 2));

    const std::vector<float> heard = audio.read(before, audio.written() - before);
    const auto start = first_nonzero(heard);
    const auto clip_start = first_nonzero(pcm);
    ASSERT_TRUE(start && clip_start);
    ASSERT_GE(*start, *clip_start);
    const std::size_t offset = *start - *clip_start;
    std::size_t stopped = *clip_start;
    while (offset + stopped < heard.size() && stopped < pcm.size() && heard[offset + stopped] == pcm[stopped])
        ++stopped;
    ASSERT_LT(offset + stopped, heard.size());
    EXPECT_GT(stopped, 3u * 44100 * 2) << "the music changed before it was paused";
    EXPECT_EQ(heard[offset + stopped], 0.0f) << "the music changed before it was paused (sample " << stopped << ")";

    const auto sound_again = first_nonzero(heard, offset + stopped);
    ASSERT_TRUE(sound_again.has_value());
    EXPECT_GE(before + *sound_again, resumed_at) << "sound while paused";
    constexpr std::size_t COMPARED = 8192;
    ASSERT_GE(heard.size(), *sound_again + COMPARED);
    ASSERT_GE(pcm.size(), stopped + COMPARED);
    const auto difference = first_difference(heard.data() + *sound_again, pcm.data() + stopped, COMPARED);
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
    const std::vector<float> pcm = fw::decoded_samples(ctx, music.bytes, music.length);
    constexpr std::size_t SECOND_ROUND = 2 * 44100 * 2;
    ASSERT_GT(pcm.size(), SECOND_ROUND);
    std::vector<float> twice = pcm;
    twice.insert(twice.end(), pcm.begin(), pcm.begin() + SECOND_ROUND);

    const std::size_t before = audio.written();
    fw::AudioSource source = kolvex::play_sound(ctx, music.bytes, music.length, true, false, 1.0f);
    const auto voices = voices_of(ctx, hash_of(music));
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].streamed);
    heard_after(audio, before, twice);
}

// Only a long clip played attached, repeating and at a volume the stream plays exactly (no
// louder than recorded) streams, and only one at a time; every other sound plays from the decoded clip.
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
        { "the music at a volume the stream cannot play exactly", music, true, false, 0.3f, false, false },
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
    const std::vector<float> paused = audio.read(paused_from, 2 * SECOND);
    EXPECT_FALSE(first_nonzero(paused).has_value()) << "sound while paused";

    source.resume();
    const std::size_t resumed_from = audio.written() + IN_FLIGHT_SAMPLES;
    ASSERT_TRUE(audio.wait_for_written(resumed_from + 2 * SECOND));
    EXPECT_GT(rms(audio.read(resumed_from, 2 * SECOND)), 1000.0);
}

// Under a hold, nested or not, a sound started waits for the last hold to end while the mixer
// runs on: one paused under the hold is never heard, and resumed it plays from its first
// sample; the others start as the last hold ends.
TEST(AudioHold, SoundsStartedUnderAHoldWaitForTheLastHoldToEnd)
{
    DiskAudio audio;
    fw::Context& ctx = audio.ctx();
    const Clip music = kolvex::music_clip();
    const Clip move = kolvex::move_clip();
    const Clip lock = kolvex::lock_clip();
    auto frames_of = [&](Clip clip) { return voices_of(ctx, hash_of(clip)).at(0).frames_mixed; };
    // Plays throughout, to show that the mixer runs.
    fw::AudioSource witness = fw::AudioSource::from_memory(ctx, move.bytes, move.length);
    witness.set_repeat(true);
    witness.play(ctx);
    ASSERT_TRUE(wait_until([&] { return frames_of(move) > 0; }));
    const auto mixer_ran = [&] {
        const std::uint64_t witness_at = frames_of(move);
        return wait_until([&] { return frames_of(move) > witness_at; });
    };

    fw::AudioSource held = fw::AudioSource::from_memory(ctx, music.bytes, music.length);
    held.set_repeat(true);
    fw::AudioSource other = fw::AudioSource::from_memory(ctx, lock.bytes, lock.length);
    other.set_repeat(true);
    {
        const fw::AudioHold outer(ctx);
        {
            const fw::AudioHold inner(ctx);
            held.play(ctx);
            other.play(ctx);
            EXPECT_TRUE(voices_of(ctx, hash_of(music)).at(0).streamed);
            EXPECT_TRUE(held.playing());
        }
        EXPECT_TRUE(mixer_ran());
        EXPECT_EQ(frames_of(music), 0u) << "a sound started under a hold was mixed before the last hold ended";
        EXPECT_EQ(frames_of(lock), 0u) << "a sound started under a hold was mixed before the last hold ended";
        held.pause();
    }
    EXPECT_TRUE(wait_until([&] { return frames_of(lock) > 0; })) << "a sound started under the hold did not start after it";
    EXPECT_TRUE(mixer_ran());
    EXPECT_EQ(frames_of(music), 0u) << "a sound paused under the hold was heard";
    EXPECT_TRUE(held.paused());

    // Alone, resumed, it is the clip from its first sample on.
    witness = fw::AudioSource();
    other = fw::AudioSource();
    ASSERT_TRUE(audio.wait_for_written(audio.written() + IN_FLIGHT_SAMPLES + LIMITER_REST_SAMPLES));
    const std::vector<float> pcm = fw::decoded_samples(ctx, music.bytes, music.length);
    const std::size_t before = audio.written();
    held.resume();
    heard_after(audio, before, { pcm.begin(), pcm.begin() + 44100 * 2 });
}

// The queue asked of a PulseAudio or PipeWire server is the game's unless the user set one.
TEST(AudioOutput, AsksTheServerForItsQueueUnlessTheUserSetOne)
{
    struct Case {
        const char* name;
        std::optional<std::string> users;
        std::string expected;
    };
    const Case cases[] = {
        { "the user set none", std::nullopt, "20" },
        { "the user set their own", "60", "60" },
        { "the user set it empty", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env;
        if (c.users)
            env.set("PULSE_LATENCY_MSEC", *c.users);
        else
            env.unset("PULSE_LATENCY_MSEC");
        fw::set_audio_environment();
        const char* value = std::getenv("PULSE_LATENCY_MSEC");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value), c.expected);
    }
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
