#include "game/rotation.h"

#include "framework/error.h"
#include "game/piece_cells.h"
#include "game/piece_supply.h"
#include "game_driver.h"
#include "support/board_pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace kolvex::test {

namespace {

struct RotationTest : ::testing::Test {
    Headless headless;
    GameState state;
    fw::Context& ctx() { return headless.ctx(); }

    void SetUp() override
    {
        seed_piece_generator(8);
        new_current_tetromino(state);
        fw::clear_voice_history(ctx());
    }

    // Turns the falling piece to `rotation`, as the rotate keys do.
    void turn_to(std::uint8_t rotation)
    {
        Tetromino candidate = *state.current;
        candidate.rotation = rotation;
        attempt_rotation(state, candidate, ctx());
    }
};

void expect_same_piece(const Tetromino& actual, const Tetromino& expected)
{
    EXPECT_EQ(actual.kind.letter, expected.kind.letter);
    EXPECT_EQ(actual.rotation, expected.rotation);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
}

// A horizontal I in row 11 (x = 3, y = 10) turned to vertical. Each '#' below blocks one more
// of the places it might go: in place (column 5), then the kicks (-2, 0) to column 3,
// (+1, 0) to column 6, (-2, -1) to column 3 a row higher and (+1, +2) to column 6 two lower.
struct KickCase {
    const char* name;
    Picture board;
    std::int8_t x, y;
    // Whether the kicked piece rests on a cell and locks at once.
    bool locks;
};

const KickCase kIKicks[] = {
    { "in place blocked: first kick (-2, 0)",
        top_of_well({ "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", ".....#...." }),
        1, 10, false },
    { "first kick blocked: second (+1, 0), although the third would fit too",
        top_of_well({ "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", ".....#....", "...#......" }),
        4, 10, false },
    // The cell that blocked the first kick now holds the piece up.
    { "two kicks blocked: third (-2, -1), resting",
        top_of_well({ "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........",
            "......#...", "..........", ".....#....", "...#......" }),
        1, 9, true },
    { "three kicks blocked: fourth (+1, +2)",
        top_of_well({ "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "..........", "...#......",
            "......#...", "..........", ".....#....", "...#......" }),
        4, 12, false },
};

}

TEST_F(RotationTest, ITurningRightTriesItsKicksInOrder)
{
    for (const KickCase& c : kIKicks) {
        SCOPED_TRACE(c.name);
        fw::clear_voice_history(ctx());
        state.board = board_from_picture(c.board);
        state.current = piece_of('I', 0, 3, 10);
        turn_to(1);
        if (c.locks) {
            Picture locked = c.board;
            for (const auto& [row, column] : piece_cells(piece_of('I', 1, c.x, c.y)))
                locked[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = 'I';
            EXPECT_EQ(board_picture(state.board), board_picture(board_from_picture(locked)));
            EXPECT_EQ(state.current->y, -1);
            EXPECT_EQ(sounds_heard(ctx()), (Heard { { "lock", 1.0f }, { "rotate", 1.0f } }));
        } else {
            expect_same_piece(*state.current, piece_of('I', 1, c.x, c.y));
            EXPECT_EQ(board_picture(state.board), board_picture(board_from_picture(c.board)));
            EXPECT_EQ(sounds_heard(ctx()), (Heard { { "rotate", 1.0f } }));
        }
    }
}

namespace {

struct Turn {
    std::uint8_t from, to;
    std::array<std::pair<int, int>, 4> offsets;
};

const Turn kJlstzTurns[] = {
    { 0, 1, { { { -1, 0 }, { -1, +1 }, { 0, -2 }, { -1, -2 } } } },
    { 1, 0, { { { +1, 0 }, { +1, -1 }, { 0, +2 }, { +1, +2 } } } },
    { 1, 2, { { { +1, 0 }, { +1, -1 }, { 0, +2 }, { +1, +2 } } } },
    { 2, 1, { { { -1, 0 }, { -1, +1 }, { 0, -2 }, { -1, -2 } } } },
    { 2, 3, { { { +1, 0 }, { +1, +1 }, { 0, -2 }, { +1, -2 } } } },
    { 3, 2, { { { -1, 0 }, { -1, -1 }, { 0, +2 }, { -1, +2 } } } },
    { 3, 0, { { { -1, 0 }, { -1, -1 }, { 0, +2 }, { -1, +2 } } } },
    { 0, 3, { { { +1, 0 }, { +1, +1 }, { 0, -2 }, { +1, -2 } } } },
};

const Turn kITurns[] = {
    { 0, 1, { { { -2, 0 }, { +1, 0 }, { -2, -1 }, { +1, +2 } } } },
    { 1, 0, { { { +2, 0 }, { -1, 0 }, { +2, +1 }, { -1, -2 } } } },
    { 1, 2, { { { -1, 0 }, { +2, 0 }, { -1, +2 }, { +2, -1 } } } },
    { 2, 1, { { { +1, 0 }, { -2, 0 }, { +1, -2 }, { -2, +1 } } } },
    { 2, 3, { { { +2, 0 }, { -1, 0 }, { +2, +1 }, { -1, -2 } } } },
    { 3, 2, { { { -2, 0 }, { +1, 0 }, { -2, -1 }, { +1, +2 } } } },
    { 3, 0, { { { +1, 0 }, { -2, 0 }, { +1, -2 }, { -2, +1 } } } },
    { 0, 3, { { { -1, 0 }, { +2, 0 }, { -1, +2 }, { +2, -1 } } } },
};

}

namespace {

// Read off the picture, not through collides: whether every cell of the piece is an open cell
// of the well.
bool fits_picture(const Picture& board, const Tetromino& piece)
{
    for (const auto& [row, column] : piece_cells(piece)) {
        if (row < 0 || row >= BOARD_ROWS || column < 0 || column >= BOARD_COLUMNS || board[row][column] != '.')
            return false;
    }
    return true;
}

void open_cells(Picture& board, const Tetromino& piece)
{
    for (const auto& [row, column] : piece_cells(piece))
        board[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = '.';
}

}

TEST_F(RotationTest, EveryKindTakesTheFirstKickOfItsTableThatFits)
{
    // A well filled but for column 0 and the places some offsets of the turn lead to: the one
    // under test, and every later one that leaves the earlier places blocked. The turn must end
    // at the offset under test, so both the offsets and their order are checked. Column 0 stays
    // open so that no row is full; no kick from x = 3 reaches it.
    state.muted = true;
    int checked_against_later_offsets = 0;
    for (char letter : std::string("IJLSTZ")) {
        const auto& turns = letter == 'I' ? kITurns : kJlstzTurns;
        for (const Turn& turn : turns) {
            std::array<Tetromino, 4> places;
            for (int k = 0; k < 4; ++k) {
                const auto [dx, dy] = turn.offsets[k];
                places[k] = piece_of(letter, turn.to, static_cast<std::int8_t>(3 + dx), static_cast<std::int8_t>(8 + dy));
            }
            const Tetromino in_place = piece_of(letter, turn.to, 3, 8);
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE(std::string(1, letter) + " " + std::to_string(turn.from) + " -> " + std::to_string(turn.to)
                    + ", offset " + std::to_string(k + 1));
                Picture board(BOARD_ROWS, ".#########");
                open_cells(board, places[k]);
                for (int later = k + 1; later < 4; ++later) {
                    Picture trial = board;
                    open_cells(trial, places[later]);
                    bool earlier_fits = fits_picture(trial, in_place);
                    for (int earlier = 0; earlier < k; ++earlier)
                        earlier_fits = earlier_fits || fits_picture(trial, places[earlier]);
                    if (!earlier_fits) {
                        board = trial;
                        ++checked_against_later_offsets;
                    }
                }
                Tetromino lower = places[k];
                lower.y = static_cast<std::int8_t>(lower.y + 1);
                const bool rests = !fits_picture(board, lower);

                state.board = board_from_picture(board);
                state.current = piece_of(letter, turn.from, 3, 8);
                turn_to(turn.to);

                Picture expected = board;
                if (rests) {
                    for (const auto& [row, column] : piece_cells(places[k]))
                        expected[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = letter;
                } else {
                    expect_same_piece(*state.current, places[k]);
                }
                EXPECT_EQ(board_picture(state.board), expected);
            }
        }
    }
    // Nearly every later offset can be opened beside the one under test (280 of 288), so the
    // order is checked throughout and not by a handful of cases.
    EXPECT_GE(checked_against_later_offsets, 250);
}

struct BlockedCase {
    const char* name;
    Picture board;
    Tetromino current;
    std::uint8_t to;
};

const BlockedCase kBlocked[] = {
    { "I with all four kicks blocked",
        top_of_well({ "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "..........", "...#......",
            "......#...", "..........", ".....#....", "...#......", "..........", "......#..." }),
        piece_of('I', 0, 3, 10), 1 },
    { "T walled in on every side",
        { "##########", "##########", "##########", "##########", "##########", "##########",
            "####.#####", "###...####", "##########", "##########", "##########", "##########",
            "##########", "##########", "##########" },
        piece_of('T', 0, 3, 10), 1 },
    // An O dealt onto locked cells overlaps them in every rotation; its kicks are all (0, 0).
    { "O overlapping locked cells", top_of_well({ "....##....", "....##...." }), piece_of('O', 0, 3, -1), 1 },
};

TEST_F(RotationTest, ATurnThatFitsNowhereChangesNothingAndIsSilent)
{
    for (const BlockedCase& c : kBlocked) {
        SCOPED_TRACE(c.name);
        fw::clear_voice_history(ctx());
        state.board = board_from_picture(c.board);
        state.current = c.current;
        state.needs_redraw = false;
        const Board board_before = state.board;
        const TetrominoKind next_before = *state.next_piece;

        turn_to(c.to);

        expect_same_piece(*state.current, c.current);
        EXPECT_EQ(board_picture(state.board), board_picture(board_before));
        EXPECT_EQ(state.next_piece->letter, next_before.letter);
        EXPECT_FALSE(state.needs_redraw);
        EXPECT_TRUE(sounds_heard(ctx()).empty());
    }
}

TEST_F(RotationTest, AKickCanLiftThePieceAboveTheTop)
{
    // The T in rows 1 and 2 cannot turn in place (row 3) or one column left (rows 3 and 4);
    // the kick (0, -2) puts its top cell in row -1, which is never tested.
    state.board = board_from_picture(top_of_well({ "..........", "..........", "..........", "...##.....", "...#......" }));
    state.current = piece_of('T', 0, 3, 0);
    turn_to(1);
    expect_same_piece(*state.current, piece_of('T', 1, 3, -2));
    EXPECT_EQ(board_picture(state.board, *state.current),
        top_of_well({ "....tt....", "....t.....", "..........", "...##.....", "...#......" }));
}

TEST_F(RotationTest, AnORestingOnTheFloorLocksAtOnce)
{
    state.current = piece_of('O', 0, 3, 17);
    const TetrominoKind next = *state.next_piece;
    turn_to(1);
    EXPECT_EQ(board_picture(state.board), board_picture(board_from_picture({ "....OO....", "....OO...." })));
    EXPECT_EQ(state.current->kind.letter, next.letter);
    EXPECT_EQ(state.current->y, -1);
    EXPECT_EQ(sounds_heard(ctx()), (Heard { { "lock", 1.0f }, { "rotate", 1.0f } }));
}

TEST_F(RotationTest, ALockingTurnSoundsTheLineClearBeforeTheTurn)
{
    // The turned T fills the gap of the bottom row and rests there.
    state.board = board_from_picture({ "..........", "..........", "####.#####" });
    state.current = piece_of('T', 1, 3, 16);
    turn_to(2);
    EXPECT_EQ(board_picture(state.board), board_picture(board_from_picture({ "...TTT...." })));
    EXPECT_EQ(state.score, 100);
    EXPECT_EQ(sounds_heard(ctx()), (Heard { { "line clear", 1.0f }, { "rotate", 1.0f } }));
}

struct StopCase {
    const char* name;
    Tetromino current;
    Tetromino candidate;
    const char* message;
};

Tetromino with_letter(Tetromino piece, char32_t letter)
{
    piece.kind.letter = letter;
    return piece;
}

TEST_F(RotationTest, BrokenInvariantsStopWithTheirMessages)
{
    // On a full board the candidate never fits in place, so the kick table is always consulted.
    const StopCase cases[] = {
        { "unknown letter", piece_of('T', 0, 3, 5), with_letter(piece_of('T', 1, 3, 5), U'Q'), "Invalid tetromino" },
        { "T turning from rotation 4", piece_of('T', 4, 3, 5), piece_of('T', 1, 3, 5), "Invalid rotation state" },
        { "I turning from rotation 4", piece_of('I', 4, 3, 5), piece_of('I', 1, 3, 5), "Invalid rotation state" },
        { "T turning half way", piece_of('T', 0, 3, 5), piece_of('T', 2, 3, 5), "Invalid rotation" },
        { "I turning half way", piece_of('I', 3, 3, 5), piece_of('I', 1, 3, 5), "Invalid rotation" },
    };
    Picture full(20, "##########");
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.board = board_from_picture(full);
        state.current = c.current;
        try {
            attempt_rotation(state, c.candidate, ctx());
            ADD_FAILURE() << "no stop";
        } catch (const fw::Stop& stop) {
            EXPECT_STREQ(stop.what(), c.message);
        }
    }
}

}
