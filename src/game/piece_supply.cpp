#include "game/piece_supply.h"

#include "game/tetrominos.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <random>

namespace kolvex {

namespace {

std::mt19937_64& piece_generator()
{
    // Each thread has its own generator, seeded once from the operating system.
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        const std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) | device();
        return std::mt19937_64(seed);
    }();
    return generator;
}

void refill_bag(std::vector<TetrominoKind>& bag)
{
    std::array<std::size_t, TETROMINOS.size()> order;
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::shuffle(order.begin(), order.end(), piece_generator());
    bag.clear();
    for (std::size_t index : order)
        bag.push_back(TETROMINOS[index]);
}

// The front kind of the bag, or nothing when it is empty. The refill comes before every deal,
// so an empty bag here is a broken invariant; the caller's value() then stops the program.
std::optional<TetrominoKind> take_front(std::vector<TetrominoKind>& bag)
{
    if (bag.empty())
        return std::nullopt;
    TetrominoKind kind = bag.front();
    bag.erase(bag.begin());
    return kind;
}

}

Tetromino spawned(const TetrominoKind& kind)
{
    return Tetromino { .kind = kind, .rotation = 0, .x = SPAWN_X, .y = SPAWN_Y };
}

void new_current_tetromino(GameState& state)
{
    if (state.piece_bag.empty())
        refill_bag(state.piece_bag);

    TetrominoKind kind;
    if (state.next_piece) {
        kind = *state.next_piece;
    } else {
        // The first deal of a game takes two kinds: the falling piece and the preview.
        kind = take_front(state.piece_bag).value();
    }
    state.next_piece = take_front(state.piece_bag).value();
    state.current = spawned(kind);
}

void seed_piece_generator(std::uint64_t seed) { piece_generator().seed(seed); }

}
