/*
 * Clears the end and pause flags, then uses one loop turn for the first paint.
 */
#include "support/running_game.h"

#include <utility>

namespace kolvex::test {

RunningGame::RunningGame(GameState start)
    : state(std::move(start))
{
    state.game_over = false;
    state.paused = false;
    state.needs_redraw = true;
    (void)iterate();
}

}
