/*
 * Builds fixed game states by direct assignment, except dealt_state, which gets its piece from the
 * seeded generator.
 */
#include "support/sample_game.h"

#include "game/piece_supply.h"
#include "support/board_pictures.h"

namespace kolvex::test {

GameState busy_game()
{
    GameState state;
    // Eight rows, so they fill board rows 12 to 19.
    state.board = board_from_picture({
        "......T...",
        "....ZZTT..",
        "L....ZZT.O",
        "L..SS.IIOO",
        "LLSS.JJIOO",
        "IIIIJJJOOZ",
        "TTTSSLLLZZ",
        "JTSSOOLIIZ",
    });
    state.current = piece_of('L', 1, 0, 4);
    state.next_piece = kind_of('S');
    state.held_piece = kind_of('I');
    state.hold_used = true;
    state.level = 4;
    state.score = 12840;
    state.fps = 60;
    state.needs_redraw = true;
    return state;
}

GameState widest_game()
{
    GameState state = busy_game();
    state.level = -1000000;
    state.score = -2000000000;
    state.fps = 255;
    state.paused = true;
    state.game_over = true;
    return state;
}

GameState dealt_state(std::uint64_t seed)
{
    // Seeding has to precede the deal; the generator lives outside GameState, so a fresh state
    // alone would not make the deal repeatable.
    seed_piece_generator(seed);
    GameState state;
    new_current_tetromino(state);
    return state;
}

}
