#include "sound/sounds.h"

#include "app/startup.h"
#include "framework/error.h"
#include "support/environment.h"
#include "support/headless.h"
#include "support/one_processor.h"

#include <gtest/gtest.h>

#include <string>

namespace kolvex {
namespace {

std::uint64_t hash_of(Clip clip) { return fw::clip_hash(clip.bytes, clip.length); }

TEST(PlaySound, EffectsAreRecordedInOrderWithTheirGain)
{
    test::Headless h;
    fw::clear_voice_history(h.ctx());
    play_effect(h.ctx(), move_clip());
    play_effect(h.ctx(), line_clear_clip(), 5.0f);
    play_effect(h.ctx(), lock_clip());

    const auto started = fw::started_voices(h.ctx());
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0].clip_hash, hash_of(move_clip()));
    EXPECT_EQ(started[1].clip_hash, hash_of(line_clear_clip()));
    EXPECT_EQ(started[2].clip_hash, hash_of(lock_clip()));
    EXPECT_EQ(started[1].volume, 5.0f);
    EXPECT_EQ(started[1].clip_bytes, line_clear_clip().length);
    for (const auto& v : started) {
        EXPECT_TRUE(v.detached);
        EXPECT_FALSE(v.repeat);
    }
    EXPECT_LT(started[0].serial, started[1].serial);
    EXPECT_LT(started[1].serial, started[2].serial);
}

// Each call makes a voice of its own, so a second move sound never cuts the first short.
TEST(PlaySound, EffectsOverlapInsteadOfCuttingEachOtherOff)
{
    test::Headless h;
    play_effect(h.ctx(), move_clip());
    play_effect(h.ctx(), move_clip());
    const auto playing = fw::active_voices(h.ctx());
    ASSERT_EQ(playing.size(), 2u);
    EXPECT_NE(playing[0].channel, playing[1].channel);
    EXPECT_EQ(playing[0].clip_hash, hash_of(move_clip()));
    EXPECT_EQ(playing[1].clip_hash, hash_of(move_clip()));
}

TEST(PlaySound, AttachedSoundIsControlledByTheReturnedSource)
{
    test::Headless h;
    const Clip music = music_clip();
    fw::AudioSource source = play_sound(h.ctx(), music.bytes, music.length, true, false, 1.0f);
    EXPECT_TRUE(source.playing());
    EXPECT_TRUE(source.repeat());
    auto voices = fw::active_voices(h.ctx());
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].repeat);
    EXPECT_FALSE(voices[0].detached);
    EXPECT_EQ(voices[0].volume, 1.0f);

    source.pause();
    EXPECT_TRUE(fw::active_voices(h.ctx()).at(0).paused);
    source.resume();
    EXPECT_FALSE(fw::active_voices(h.ctx()).at(0).paused);

    source = fw::AudioSource();
    EXPECT_TRUE(fw::active_voices(h.ctx()).empty());
}

TEST(PlaySound, DetachedSoundIsNoLongerControlledByTheSource)
{
    test::Headless h;
    const Clip lock = lock_clip();
    {
        fw::AudioSource source = play_sound(h.ctx(), lock.bytes, lock.length, false, true, 1.0f);
        EXPECT_FALSE(source.playing());
        source.pause();
    }
    const auto voices = fw::active_voices(h.ctx());
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].detached);
    EXPECT_FALSE(voices[0].paused);
}

TEST(PlaySound, ClipThatDoesNotDecodeThrows)
{
    test::Headless h;
    const std::string junk = "no sound in here, just some words to stand in for a clip";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(junk.data());
    EXPECT_THROW(play_sound(h.ctx(), bytes, junk.size(), false, true, 1.0f), fw::Error);
    EXPECT_TRUE(fw::started_voices(h.ctx()).empty());
}

// Start-up decodes the effects, so that the first of each costs no more than any later one, and
// leaves the music to stream.
TEST(StartupSounds, DecodesTheEffectsAndNotTheMusic)
{
    test::Headless h;
    const Clip effects[] = { move_clip(), rotate_clip(), line_clear_clip(), lock_clip() };
    for (const Clip clip : effects)
        EXPECT_FALSE(fw::clip_is_decoded(h.ctx(), clip.bytes, clip.length));
    GameState state = initial_state(h.ctx(), false);
    for (const Clip clip : effects)
        EXPECT_TRUE(fw::clip_is_decoded(h.ctx(), clip.bytes, clip.length));
    EXPECT_FALSE(fw::clip_is_decoded(h.ctx(), music_clip().bytes, music_clip().length));
    EXPECT_TRUE(state.music.playing());
}

// Start-up starts the music in any case and pauses it at once when the settings say muted,
// so that unmuting later resumes it from its very beginning. Muted, not one buffer of it is
// mixed in between, however busy the mixer is: here it writes into nothing as fast as it can.
TEST(StartupMusic, LoopsAttachedAndIsPausedExactlyWhenMuted)
{
    const test::OneProcessor one_processor;
    ASSERT_TRUE(one_processor.pinned());
    test::ScopedEnv env;
    test::use_disk_audio(env, "/dev/null", 0);
    test::Headless h;
    for (int round = 0; round < 100; ++round) {
        // Every start but the first is muted: the gap it closes is narrow.
        const bool muted = round > 0;
        SCOPED_TRACE(muted ? "muted, round " + std::to_string(round) : "not muted");
        fw::clear_voice_history(h.ctx());
        GameState state = initial_state(h.ctx(), muted);
        const auto voices = fw::active_voices(h.ctx());
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_EQ(voices[0].clip_hash, hash_of(music_clip()));
        EXPECT_TRUE(voices[0].streamed);
        EXPECT_TRUE(voices[0].repeat);
        EXPECT_FALSE(voices[0].detached);
        EXPECT_EQ(voices[0].volume, 1.0f);
        EXPECT_EQ(voices[0].paused, muted);
        EXPECT_EQ(state.music.paused(), muted);
        EXPECT_EQ(state.music.playing(), !muted);
        if (muted) {
            EXPECT_EQ(voices[0].frames_mixed, 0u) << "the music was heard before it was paused";
            state.music.resume();
            EXPECT_TRUE(state.music.playing());
        }
    }
}

}
}
