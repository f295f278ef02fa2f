#include "sound/sounds.h"

#include "support/headless.h"

#include <gtest/gtest.h>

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

}
}
