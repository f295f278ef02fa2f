#pragma once

#include "game/game_state.h"

#include <cstdint>

namespace kolvex {

inline constexpr std::int8_t SPAWN_X = 3;
inline constexpr std::int8_t SPAWN_Y = -1;

// A piece of the kind at the spawn position: rotation 0, column 3, row -1.
Tetromino spawned(const TetrominoKind& kind);

// Makes the next kind the falling piece and refills the preview from the bag, refilling the
// bag with a fresh shuffled set of seven when it is empty.
void new_current_tetromino(GameState& state);

// Seeds this thread's piece generator. The game never calls it (its generator is seeded by the
// operating system); tests do, for repeatable bags.
void seed_piece_generator(std::uint64_t seed);

}
