#include "app/startup.h"

#include "app/game_handler.h"
#include "framework/audio.h"
#include "framework/error.h"
#include "framework/event_loop.h"
#include "game/piece_supply.h"
#include "settings/config.h"
#include "sound/sounds.h"

#include <utility>

namespace kolvex {

GameState initial_state(fw::Context& ctx, bool muted)
{
    const Clip music = music_clip();
    GameState state;
    {
        // Under the hold the music only waits to start: paused before the hold ends, it is not
        // handed to the mixer at all, so a muted start is silent from its first sample, and
        // unmuting plays it from there.
        const fw::AudioHold hold(ctx);
        state.music = play_sound(ctx, music.bytes, music.length, /* repeat */ true, /* detached */ false, 1.0f);
        state.muted = muted;
        // Started in any case so that unmuting later has something to resume.
        if (state.muted)
            state.music.pause();
    }
    prepare_effects(ctx);
    return state;
}

StartedGame start_game(fw::TimeSource time_source)
{
    fw::ContextBuilder builder = game_context_builder();
    if (time_source)
        builder.time_source(std::move(time_source));
    // The window opens first: a failure to open it leaves the settings file untouched.
    fw::BuiltContext built = builder.build();

    const Config config = load_config();
    GameState state = initial_state(built.ctx, config.muted);
    new_current_tetromino(state);
    return StartedGame { std::move(built), std::move(state) };
}

void run_until_closed(StartedGame& game)
{
    GameHandler handler(game.state);
    if (fw::Status status = fw::run(game.built.ctx, game.built.events, handler); !status)
        throw fw::Error(status.error());
}

void run_game(fw::TimeSource time_source)
{
    StartedGame game = start_game(std::move(time_source));
    run_until_closed(game);
    // Nothing is saved on the way out; the mute key has already written its choice.
}

}
