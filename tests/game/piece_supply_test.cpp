#include "game/piece_supply.h"

#include "game/tetrominos.h"
#include "support/board_pictures.h"
#include "support/sample_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <random>
#include <string>

namespace kolvex::test {

namespace {

std::string letters(const std::vector<TetrominoKind>& kinds)
{
    std::string text;
    for (const TetrominoKind& kind : kinds)
        text += static_cast<char>(kind.letter);
    return text;
}

char letter(const TetrominoKind& kind) { return static_cast<char>(kind.letter); }

// The set a generator seeded with `seed` draws first: a shuffle of the table's indices.
std::string first_set(std::uint64_t seed)
{
    std::mt19937_64 generator(seed);
    std::array<std::size_t, 7> order;
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::shuffle(order.begin(), order.end(), generator);
    std::string text;
    for (std::size_t index : order)
        text += static_cast<char>(TETROMINOS[index].letter);
    return text;
}

bool is_all_seven_kinds(std::string text)
{
    std::sort(text.begin(), text.end());
    return text == "IJLOSTZ";
}

}

TEST(PieceSupply, FirstDealTakesTwoKindsOfAFreshSet)
{
    for (std::uint64_t seed : { 1u, 2u, 77u, 4096u }) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string set = first_set(seed);
        ASSERT_TRUE(is_all_seven_kinds(set));
        const GameState state = dealt_state(seed);

        ASSERT_TRUE(state.current.has_value());
        ASSERT_TRUE(state.next_piece.has_value());
        EXPECT_EQ(letter(state.current->kind), set[0]);
        EXPECT_EQ(letter(*state.next_piece), set[1]);
        EXPECT_EQ(letters(state.piece_bag), set.substr(2));
        // The spawn position, with no test against the board.
        EXPECT_EQ(state.current->rotation, 0);
        EXPECT_EQ(state.current->x, 3);
        EXPECT_EQ(state.current->y, -1);
        EXPECT_FALSE(state.game_over);
    }
}

TEST(PieceSupply, DifferentSeedsGiveDifferentOrders)
{
    // Not a proof of fairness; it catches a bag that is never shuffled.
    std::string seen;
    bool differs = false;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const GameState state = dealt_state(seed);
        const std::string order = std::string(1, letter(state.current->kind)) + letter(*state.next_piece)
            + letters(state.piece_bag);
        if (!seen.empty() && order != seen)
            differs = true;
        seen = order;
    }
    EXPECT_TRUE(differs);
}

TEST(PieceSupply, EachRunOfSevenDealsShowsEveryKindOnceAsNext)
{
    GameState state = dealt_state(12345);
    std::string shown_next(1, letter(*state.next_piece));
    std::vector<std::size_t> bag_sizes { state.piece_bag.size() };
    for (int deal = 0; deal < 5 + 7 * 4; ++deal) {
        const TetrominoKind previous_next = *state.next_piece;
        new_current_tetromino(state);
        // The preview becomes the falling piece, at the spawn position.
        EXPECT_EQ(letter(state.current->kind), letter(previous_next));
        EXPECT_EQ(state.current->y, -1);
        shown_next += letter(*state.next_piece);
        bag_sizes.push_back(state.piece_bag.size());
    }
    // The first run: the first deal's falling piece and the next six previews.
    EXPECT_TRUE(is_all_seven_kinds(std::string(1, first_set(12345)[0]) + shown_next.substr(0, 6))) << shown_next;
    // After that every run of seven deals starts with a refill.
    for (std::size_t run = 0; run < 4; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        EXPECT_TRUE(is_all_seven_kinds(shown_next.substr(6 + 7 * run, 7))) << shown_next;
    }
    // The bag is refilled only when a deal finds it empty.
    const std::vector<std::size_t> expected_sizes { 5, 4, 3, 2, 1, 0, 6, 5, 4, 3, 2, 1, 0, 6 };
    EXPECT_EQ(std::vector<std::size_t>(bag_sizes.begin(), bag_sizes.begin() + 14), expected_sizes);
}

TEST(PieceSupply, RestartedSupplyDealsTwoFromAFreshSet)
{
    GameState state = dealt_state(9);
    new_current_tetromino(state);
    // What restart leaves: an empty bag and no preview; the leftover kinds are dropped.
    state.piece_bag.clear();
    state.current.reset();
    state.next_piece.reset();
    seed_piece_generator(31);
    new_current_tetromino(state);
    const std::string set = first_set(31);
    EXPECT_EQ(letter(state.current->kind), set[0]);
    EXPECT_EQ(letter(*state.next_piece), set[1]);
    EXPECT_EQ(letters(state.piece_bag), set.substr(2));
}

}
