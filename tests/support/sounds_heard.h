#pragma once

// Which of the game's clips the real mixer says it started, by name, for tests that check
// what the player hears.

#include "framework/context.h"
#include "framework/testing.h"
#include "sound/sounds.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kolvex::test {

// The name of the clip a voice plays: "music", "move", "rotate", "line clear", "lock".
inline std::string clip_name(std::uint64_t hash)
{
    const std::pair<const char*, Clip> clips[] = {
        { "music", music_clip() },
        { "move", move_clip() },
        { "rotate", rotate_clip() },
        { "line clear", line_clear_clip() },
        { "lock", lock_clip() },
    };
    for (const auto& [name, clip] : clips) {
        if (fw::clip_hash(clip.bytes, clip.length) == hash)
            return name;
    }
    return "unknown clip";
}

// Each sound started since the last clear, with its volume, oldest first.
using Heard = std::vector<std::pair<std::string, float>>;

inline Heard sounds_heard(fw::Context& ctx)
{
    Heard heard;
    for (const fw::VoiceInfo& voice : fw::started_voices(ctx))
        heard.emplace_back(clip_name(voice.clip_hash), voice.volume);
    return heard;
}

}
