#include "game/tick.h"

#include "framework/clock.h"
#include "framework/keyboard.h"
#include "game/collision.h"
#include "game/lock.h"

#include <algorithm>
#include <cmath>

namespace kolvex {

namespace {

// The measured frame rate as the panel shows it: whole frames, 0 to 255.
std::uint8_t shown_fps(double measured)
{
    if (std::isnan(measured))
        return 0;
    return static_cast<std::uint8_t>(std::clamp(std::floor(measured), 0.0, 255.0));
}

}

std::uint64_t fall_interval(std::int32_t level, bool soft_drop)
{
    std::int64_t interval = 32 - 2 * static_cast<std::int64_t>(level);
    if (soft_drop)
        interval /= 10;
    // The formula reaches zero from level 16 (level 12 with Down held); from there the piece
    // falls a row every tick instead of dividing by zero.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(interval, 1));
}

fw::Status update(GameState& state, fw::Context& ctx, TickStep held_key_step)
{
    // Asked on every call, so that a step due while the game stands still is used up and not
    // taken later in a burst.
    const bool tick_due = fw::check_update_time(ctx, TICKS_PER_SECOND);
    if (!tick_due || state.game_over || state.paused || !state.focused)
        return fw::Status::ok();

    state.frame_count += 1;
    // A tick without a falling piece is a broken invariant: it stops here, gravity step or not.
    const Tetromino falling = state.current.value();
    const bool soft_drop = fw::is_key_pressed(ctx, fw::KeyCode::Down);
    if (state.frame_count % fall_interval(state.level, soft_drop) == 0) {
        const Tetromino lower = shifted(falling, 0, 1);
        if (collides(lower, state.board)) {
            lock_piece(state, ctx);
        } else {
            state.current = lower;
            if (soft_drop)
                state.score = add_wrapping(state.score, 1);
        }
        state.needs_redraw = true;
    }

    // Runs even when this tick's lock has just ended the game; the guard above stops the next.
    if (held_key_step)
        held_key_step(state, ctx);

    if (state.frame_count % TICKS_PER_SECOND == 0) {
        state.fps = shown_fps(fw::fps(ctx));
        state.needs_redraw = true;
    }
    return fw::Status::ok();
}

}
