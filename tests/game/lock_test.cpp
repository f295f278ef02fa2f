/*
 * Checks what a lock does to the game state. The table test and the two stop tests call
 * get_new_tetromino on its own, which writes the falling piece into the board, decides whether the
 * game is over and deals the next piece. The last test goes through lock_piece, which also removes
 * the full row, scores it and plays the sound.
 */
#include "game/lock.h"

#include "framework/error.h"
#include "support/board_pictures.h"
#include "support/headless.h"
#include "support/sample_game.h"
#include "support/sounds_heard.h"

#include <gtest/gtest.h>

#include <optional>

namespace kolvex::test {

namespace {

struct LockCase {
    const char* name;
    Tetromino piece;
    Picture board_before;
    Picture board_after;
    bool game_over;
};

// The T's grid has an empty first row, so at y = 1 its cells are in rows 2 and 3, and at y = 0 in
// rows 1 and 2: these two cases mark where the game ends. Pictures without top_of_well sit on the
// floor, so the O at y = 17 meets both rows of its picture, in rows 18 and 19.
const LockCase kLocks[] = {
    { "T locked at y = 1 continues", piece_of('T', 0, 3, 1), {},
        top_of_well({
            "..........",
            "..........",
            "....T.....",
            "...TTT....",
        }),
        false },
    { "T locked at y = 0 ends the game", piece_of('T', 0, 3, 0), {},
        top_of_well({
            "..........",
            "....T.....",
            "...TTT....",
        }),
        true },
    { "T locked at the spawn row ends the game", piece_of('T', 0, 3, -1), {},
        top_of_well({
            "....T.....",
            "...TTT....",
        }),
        true },
    // Only the cells in rows 0..19 are stored; the two above the well are dropped.
    { "vertical I sticking out of the top", piece_of('I', 1, 0, -2), {},
        top_of_well({
            "..I.......",
            "..I.......",
        }),
        true },
    { "overlapped cells take the piece's colour", piece_of('O', 0, 3, 17),
        {
            "....#.....",
            "###..#####",
        },
        {
            "....OO....",
            "###.OO####",
        },
        false },
};
}

TEST(Lock, LockStoresTheCellsAndDealsTheNextPiece)
{
    for (const LockCase& c : kLocks) {
        SCOPED_TRACE(c.name);
        GameState state = dealt_state(5);
        state.board = board_from_picture(c.board_before);
        state.current = c.piece;
        // Both flags start opposite to what the lock must leave, so a call that never touches them
        // fails.
        state.hold_used = true;
        state.needs_redraw = false;
        // Copied before the call, because the deal replaces the preview and takes the front kind
        // out of the bag.
        const TetrominoKind next = *state.next_piece;
        const TetrominoKind bag_front = state.piece_bag.front();

        get_new_tetromino(state);

        EXPECT_EQ(board_picture(state.board), board_picture(board_from_picture(c.board_after)));
        EXPECT_EQ(state.game_over, c.game_over);
        if (c.game_over) {
            EXPECT_TRUE(state.needs_redraw);
        }
        EXPECT_FALSE(state.hold_used);
        // The next piece is dealt in any case, and the preview advances.
        EXPECT_EQ(state.current->kind.letter, next.letter);
        EXPECT_EQ(state.current->rotation, 0);
        EXPECT_EQ(state.current->x, 3);
        EXPECT_EQ(state.current->y, -1);
        EXPECT_EQ(state.next_piece->letter, bag_front.letter);
        // The first deal took two of the seven kinds and left five; this one takes one more.
        EXPECT_EQ(state.piece_bag.size(), 4u);
    }
}

TEST(Lock, LockWithoutAFallingPieceStops)
{
    // A default state has had no deal, so there is no falling piece to store.
    GameState state;
    EXPECT_THROW(get_new_tetromino(state), std::bad_optional_access);
}

TEST(Lock, LockOfAPieceWithAnInvalidRotationStops)
{
    GameState state = dealt_state(3);
    state.current->rotation = 4;
    try {
        get_new_tetromino(state);
        // FAIL records the failure and returns; it throws no fw::Stop that the handler below could
        // mistake for the expected one.
        FAIL() << "no stop";
    } catch (const fw::Stop& stop) {
        EXPECT_STREQ(stop.what(), "Invalid rotation state");
    }
}

// The one lock path: the piece goes into the board first, so the row it completes is removed,
// scored and heard in the same call.
TEST(Lock, LockPieceStoresThePieceThenClearsTheRowItCompletes)
{
    Headless headless;
    GameState state = dealt_state(5);
    state.board = board_from_picture({ "#....#####", "#.########" });
    state.current = piece_of('I', 0, 1, 17);
    const TetrominoKind next = *state.next_piece;
    fw::clear_voice_history(headless.ctx());

    lock_piece(state, headless.ctx());

    EXPECT_EQ(board_picture(state.board), board_picture(board_from_picture({ "#.########" })));
    EXPECT_EQ(state.score, 100);
    EXPECT_EQ(state.lines_this_level, 1);
    EXPECT_EQ(state.combo, 1);
    EXPECT_EQ(state.current->kind.letter, next.letter);
    EXPECT_FALSE(state.game_over);
    // The whole list is compared, so a "lock" sound beside the line clear would fail too.
    EXPECT_EQ(sounds_heard(headless.ctx()), (Heard { { "line clear", 1.0f } }));
}

}
