#pragma once

// Game states set up for tests, benchmarks and the screenshot tool.

#include "game/game_state.h"

#include <cstdint>

namespace kolvex::test {

// A game in full swing: a ragged stack of every kind in the bottom eight rows, an L falling
// with its ghost below it, S shown as next, I held, level 4, score 12 840 and 60 frames a
// second. It asks for a frame.
GameState busy_game();

// The busy game with both overlays ("Paused" and "Game Over") and every number at its widest:
// the heaviest frame there is to paint.
GameState widest_game();

// A game after its first deal from a generator seeded with `seed`, nothing else changed.
GameState dealt_state(std::uint64_t seed);

}
