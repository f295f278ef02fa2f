#include "app/startup.h"

#include "app/event_handler.h"
#include "framework/event_loop.h"
#include "game/piece_supply.h"
#include "settings/config.h"
#include "sound/sounds.h"

namespace kolvex {

fw::ContextBuilder game_context_builder()
{
    fw::ContextBuilder builder("kolvex", "Quorbelt");
    builder.window_setup(fw::WindowSetup { .title = "Kolvex", .samples = 0, .vsync = false, .icon = "", .srgb = false });
    builder.window_mode(fw::WindowMode {}.dimensions(480.0f, 480.0f));
    return builder;
}

GameState initial_state(fw::Context& ctx, bool muted)
{
    const Clip music = music_clip();
    GameState state;
    state.music = play_sound(ctx, music.bytes, music.length, true, false, 1.0f);
    state.muted = muted;
    // Started in any case so that unmuting later has something to resume.
    if (state.muted)
        state.music.pause();
    return state;
}

void run_game(fw::TimeSource time_source)
{
    fw::ContextBuilder builder = game_context_builder();
    if (time_source)
        builder.time_source(std::move(time_source));
    fw::BuiltContext built = builder.build();

    const Config config = load_config();
    GameState state = initial_state(built.ctx, config.muted);
    new_current_tetromino(state);

    GameHandler handler(state);
    if (fw::Status status = fw::run(built.ctx, built.events, handler); !status)
        throw fw::Error(status.error());
}

}
