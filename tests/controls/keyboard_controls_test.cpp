#include "controls/controls_harness.h"

#include "controls/keyboard_controls.h"
#include "framework/error.h"
#include "game/tetrominos.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

namespace kolvex::test {

namespace {

using fw::KeyCode;

std::string letters(const std::vector<TetrominoKind>& kinds)
{
    std::string text;
    for (const TetrominoKind& kind : kinds)
        text += static_cast<char>(kind.letter);
    return text;
}

char letter_of(const std::optional<TetrominoKind>& kind) { return kind ? static_cast<char>(kind->letter) : '-'; }

// What the player can tell about a game, for comparing a state before and after a key.
struct Snapshot {
    Picture board;
    char current = '-';
    int rotation = 0;
    int x = 0;
    int y = 0;
    char next = '-';
    char held = '-';
    std::string bag;
    std::int32_t level = 0;
    std::int32_t score = 0;
    std::int32_t lines_this_level = 0;
    std::int32_t combo = 0;
    bool last_clear_was_four = false;
    bool hold_used = false;
    bool paused = false;
    bool game_over = false;
    bool muted = false;
    bool focused = false;
    std::uint64_t frame_count = 0;
    int fps = 0;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

std::ostream& operator<<(std::ostream& out, const Snapshot& s)
{
    out << "\n";
    for (const std::string& row : s.board)
        out << "  " << row << "\n";
    return out << "  current " << s.current << " rotation " << s.rotation << " at (" << s.x << ", " << s.y << "), next "
               << s.next << ", held " << s.held << ", bag " << s.bag << ", level " << s.level << ", score " << s.score
               << ", lines " << s.lines_this_level << ", combo " << s.combo << ", last four " << s.last_clear_was_four
               << ", hold used " << s.hold_used << ", paused " << s.paused << ", over " << s.game_over << ", muted "
               << s.muted << ", focused " << s.focused << ", frame " << s.frame_count << ", fps " << s.fps;
}

Snapshot snapshot(const GameState& state)
{
    Snapshot s;
    s.board = board_picture(state.board);
    if (state.current) {
        s.current = static_cast<char>(state.current->kind.letter);
        s.rotation = state.current->rotation;
        s.x = state.current->x;
        s.y = state.current->y;
    }
    s.next = letter_of(state.next_piece);
    s.held = letter_of(state.held_piece);
    s.bag = letters(state.piece_bag);
    s.level = state.level;
    s.score = state.score;
    s.lines_this_level = state.lines_this_level;
    s.combo = state.combo;
    s.last_clear_was_four = state.last_clear_was_four;
    s.hold_used = state.hold_used;
    s.paused = state.paused;
    s.game_over = state.game_over;
    s.muted = state.muted;
    s.focused = state.focused;
    s.frame_count = state.frame_count;
    s.fps = state.fps;
    return s;
}

// Every kind once: the falling piece, the next one and the five left in the bag.
void expect_fresh_set(const Snapshot& s)
{
    std::string dealt = std::string { s.current, s.next } + s.bag;
    std::sort(dealt.begin(), dealt.end());
    EXPECT_EQ(dealt, "IJLOSTZ");
}

// A game just restarted (and drawn): a new game's first deal, a whole new set, and every field
// but the ones the player keeps as a new state has it. The kept fields are copied over here,
// so the caller checks their values.
void expect_new_game(GameState& after)
{
    ASSERT_TRUE(after.current.has_value());
    EXPECT_EQ(*after.current, spawned(after.current->kind));
    expect_fresh_set(snapshot(after));

    GameState expected;
    expected.frame_count = after.frame_count;
    expected.held_keys = after.held_keys;
    expected.focused = after.focused;
    expected.paused = after.paused;
    expected.fps = after.fps;
    expected.muted = after.muted;
    expected.current = after.current;
    expected.next_piece = after.next_piece;
    expected.piece_bag = after.piece_bag;
    // The frame loop has drawn the new game already.
    expected.needs_redraw = false;
    // Set aside on both sides: the music is the one sound that plays on, checked by the caller.
    fw::AudioSource music = std::move(after.music);
    EXPECT_TRUE(after == expected) << "restarted:" << snapshot(after) << "\nnew:" << snapshot(expected);
    after.music = std::move(music);
}

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Every key of the game in every mode, through the real event path.

enum class Mode { Running, Paused, Over, PausedOver };
constexpr std::array<Mode, 4> kModes { Mode::Running, Mode::Paused, Mode::Over, Mode::PausedOver };
const char* mode_name(Mode mode)
{
    switch (mode) {
    case Mode::Running:
        return "running";
    case Mode::Paused:
        return "paused";
    case Mode::Over:
        return "over";
    case Mode::PausedOver:
        return "paused while over";
    }
    return "?";
}

enum class Effect { Nothing, TogglePause, MoveLeft, MoveRight, TurnClockwise, TurnCounterClockwise, Hold, HardDrop, Mute, Restart };

struct Outcome {
    Effect effect = Effect::Nothing;
    Strings sounds;
    bool redraw = false;
};
const Outcome kNothing {};

struct KeyRow {
    const char* name;
    KeyCode key;
    std::array<Outcome, 4> by_mode; // running, paused, over, paused while over
};

const KeyRow kKeyTable[] = {
    { "Escape", KeyCode::Escape,
        { Outcome { Effect::TogglePause, {}, true }, Outcome { Effect::TogglePause, {}, true },
            Outcome { Effect::TogglePause, {}, true }, Outcome { Effect::TogglePause, {}, true } } },
    { "Left", KeyCode::Left, { Outcome { Effect::MoveLeft, { "move" }, true }, kNothing, kNothing, kNothing } },
    { "Right", KeyCode::Right, { Outcome { Effect::MoveRight, { "move" }, true }, kNothing, kNothing, kNothing } },
    { "X", KeyCode::X, { Outcome { Effect::TurnClockwise, { "rotate" }, true }, kNothing, kNothing, kNothing } },
    { "Z", KeyCode::Z, { Outcome { Effect::TurnCounterClockwise, { "rotate" }, true }, kNothing, kNothing, kNothing } },
    { "Up", KeyCode::Up, { Outcome { Effect::Hold, { "rotate" }, true }, kNothing, kNothing, kNothing } },
    { "Space", KeyCode::Space, { Outcome { Effect::HardDrop, { "lock" }, true }, kNothing, kNothing, kNothing } },
    { "M", KeyCode::M, { Outcome { Effect::Mute, {}, true }, kNothing, kNothing, kNothing } },
    { "Return", KeyCode::Return, { kNothing, kNothing, Outcome { Effect::Restart, {}, true }, kNothing } },
    { "Down", KeyCode::Down, { kNothing, kNothing, kNothing, kNothing } },
    { "A", KeyCode::A, { kNothing, kNothing, kNothing, kNothing } },
    { "Left Shift", KeyCode::LShift, { kNothing, kNothing, kNothing, kNothing } },
    { "Right Control", KeyCode::RControl, { kNothing, kNothing, kNothing, kNothing } },
};

// What a snapshot should look like after the effect, or nothing when it cannot be told in
// advance (the restart deals from a fresh random bag).
Snapshot expected_after(Snapshot s, Effect effect)
{
    switch (effect) {
    case Effect::Nothing:
        break;
    case Effect::TogglePause:
        s.paused = !s.paused;
        break;
    case Effect::MoveLeft:
        s.x -= 1;
        break;
    case Effect::MoveRight:
        s.x += 1;
        break;
    case Effect::TurnClockwise:
        s.rotation = 1;
        break;
    case Effect::TurnCounterClockwise:
        s.rotation = 3;
        break;
    case Effect::Hold:
        s.held = s.current;
        s.current = s.next;
        s.next = s.bag.front();
        s.bag.erase(0, 1);
        s.rotation = 0;
        s.x = 3;
        s.y = -1;
        s.hold_used = true;
        break;
    case Effect::HardDrop:
        // The T at row 5 lands on the floor at row 17: twelve rows, two points each.
        s.score += 24;
        s.board = board_picture(board_from_picture({ "....T.....", "...TTT...." }));
        s.current = s.next;
        s.next = s.bag.front();
        s.bag.erase(0, 1);
        s.rotation = 0;
        s.x = 3;
        s.y = -1;
        break;
    case Effect::Mute:
        s.muted = true;
        break;
    case Effect::Restart:
        break;
    }
    return s;
}

TEST_F(ControlsTest, EveryKeyInEveryMode)
{
    for (const KeyRow& row : kKeyTable) {
        for (std::size_t m = 0; m < kModes.size(); ++m) {
            const Mode mode = kModes[m];
            const Outcome& outcome = row.by_mode[m];
            SCOPED_TRACE(std::string(row.name) + " while " + mode_name(mode));

            new_game(false);
            if (mode == Mode::Over || mode == Mode::PausedOver) {
                // A finished game with something to lose: cells, points, a level and a held piece.
                game().game_over = true;
                game().score = 500;
                game().level = 2;
                game().lines_this_level = 3;
                game().combo = 2;
                game().last_clear_was_four = true;
                game().held_piece = kind_of('O');
            }
            game().paused = mode == Mode::Paused || mode == Mode::PausedOver;
            place(piece_of('T', 0, 3, 5), mode == Mode::Running || mode == Mode::Paused ? Picture {} : Picture { "##.##.###." });
            sounds_started();
            const Snapshot before = snapshot(game());
            const std::uint64_t frames_before = frames_presented();

            press(row.key);

            const Snapshot after = snapshot(game());
            if (outcome.effect == Effect::Restart) {
                expect_new_game(game());
            } else {
                EXPECT_EQ(after, expected_after(before, outcome.effect));
            }
            ASSERT_TRUE(game().held_keys.contains(row.key));
            EXPECT_EQ(game().held_keys.at(row.key), before.frame_count);
            EXPECT_EQ(sounds_started(), outcome.sounds);
            EXPECT_EQ(frames_presented() - frames_before, outcome.redraw ? 1u : 0u);
            // Only the mute key of a running game touches the music and the settings file.
            EXPECT_EQ(music_paused(), outcome.effect == Effect::Mute);
            EXPECT_EQ(config_text(), outcome.effect == Effect::Mute ? "muted = true\n" : "muted = false");

            release(row.key);
            EXPECT_FALSE(game().held_keys.contains(row.key));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Moves and turns

TEST_F(ControlsTest, SidewaysMovesAreTriedOnACopyAndNeverLock)
{
    struct Case {
        const char* name;
        Tetromino piece;
        Picture board;
        KeyCode key;
        int expected_x;
    };
    const Case cases[] = {
        { "free, left", piece_of('T', 0, 3, 5), {}, KeyCode::Left, 2 },
        { "free, right", piece_of('T', 0, 3, 5), {}, KeyCode::Right, 4 },
        { "against the left wall", piece_of('T', 0, 0, 5), {}, KeyCode::Left, 0 },
        { "against the right wall", piece_of('T', 0, 7, 5), {}, KeyCode::Right, 7 },
        // Column 0 of the box is empty in rotation 1, so the piece may stand at x = -1.
        { "box beyond the left wall", piece_of('T', 1, 0, 5), {}, KeyCode::Left, -1 },
        { "against a locked cell", piece_of('T', 0, 3, 17), { "...#......", "..#......." }, KeyCode::Left, 3 },
        { "resting on the floor", piece_of('T', 0, 3, 17), {}, KeyCode::Right, 4 },
        { "resting on cells, off the edge", piece_of('O', 0, 3, 15), { "...##.....", "...##....." }, KeyCode::Right, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        new_game(false);
        place(c.piece, c.board);
        sounds_started();
        const Snapshot before = snapshot(game());
        const std::uint64_t frames_before = frames_presented();

        press(c.key);
        release(c.key);

        Snapshot expected = before;
        expected.x = c.expected_x;
        EXPECT_EQ(snapshot(game()), expected);
        EXPECT_EQ(sounds_started(), c.expected_x == before.x ? Strings {} : Strings { "move" });
        // A blocked move asks for a picture all the same.
        EXPECT_EQ(frames_presented() - frames_before, 1u);
    }
}

TEST_F(ControlsTest, TurnsGoOneStepEitherWayAndWrapAround)
{
    struct Case {
        const char* name;
        char letter;
        std::uint8_t from;
        KeyCode key;
        int to;
    };
    const Case cases[] = {
        { "X from 0", 'T', 0, KeyCode::X, 1 },
        { "X from 3", 'T', 3, KeyCode::X, 0 },
        { "Z from 0", 'T', 0, KeyCode::Z, 3 },
        { "Z from 2", 'T', 2, KeyCode::Z, 1 },
        // The O's four grids are the same: its rotation changes, its cells do not.
        { "O, X from 0", 'O', 0, KeyCode::X, 1 },
        { "O, Z from 0", 'O', 0, KeyCode::Z, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        new_game(false);
        place(piece_of(c.letter, c.from, 3, 5));
        const Picture cells_before = board_picture(game().board, *game().current);
        sounds_started();

        press(c.key);
        release(c.key);

        EXPECT_EQ(game().current->rotation, c.to);
        EXPECT_EQ(game().current->x, 3);
        EXPECT_EQ(game().current->y, 5);
        if (c.letter == 'O') {
            EXPECT_EQ(board_picture(game().board, *game().current), cells_before);
        }
        EXPECT_EQ(sounds_started(), Strings { "rotate" });
    }
}

TEST_F(ControlsTest, AWindowSystemRepeatOfAnyKeyDoesNothingButRecordIt)
{
    // Each key acts at its first press; the repeats the window system sends while it is held
    // must not act again: no second pause toggle, hard drop, hold, turn, mute or restart.
    struct Case {
        const char* name;
        KeyCode key;
        bool over;
    };
    const Case cases[] = {
        { "Escape", KeyCode::Escape, false },
        { "Escape while over", KeyCode::Escape, true },
        { "X", KeyCode::X, false },
        { "Z", KeyCode::Z, false },
        { "Up", KeyCode::Up, false },
        { "Space", KeyCode::Space, false },
        { "M", KeyCode::M, false },
        { "Return", KeyCode::Return, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        new_game(false);
        place(piece_of('T', 0, 3, 5));
        game().game_over = c.over;
        press(c.key);
        // Over again after the restart, so that a repeated Return would restart once more.
        game().game_over = c.over;
        tick(3);
        const Snapshot before = snapshot(game());
        const std::uint64_t frames_before = frames_presented();
        const std::string file_before = config_text();
        const bool music_before = music_paused();
        sounds_started();

        press(c.key, true);
        press(c.key, true);

        EXPECT_EQ(snapshot(game()), before);
        EXPECT_EQ(game().held_keys.at(c.key), before.frame_count);
        EXPECT_EQ(sounds_started(), Strings {});
        EXPECT_EQ(frames_presented(), frames_before);
        EXPECT_EQ(config_text(), file_before);
        EXPECT_EQ(music_paused(), music_before);
        release(c.key);
    }
}

// ---------------------------------------------------------------------------------------------
// Held-key auto-repeat, counted in ticks of the real loop

class AutoRepeatTest : public ControlsTest {
protected:
    // Ticks one at a time, noting after each whether the piece moved, which sounds started
    // and whether a frame was drawn.
    struct TickRecord {
        int x;
        Strings sounds;
        bool drawn;
    };
    std::vector<TickRecord> run_ticks(int count)
    {
        std::vector<TickRecord> records;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t frames_before = frames_presented();
            tick();
            records.push_back({ game().current->x, sounds_started(), frames_presented() != frames_before });
        }
        return records;
    }
};

TEST_F(AutoRepeatTest, HeldLeftMovesAtThePressWaitsFifteenTicksThenSlidesAColumnATick)
{
    // The gravity step of level 1 comes every 30 ticks; start just after one so that the piece
    // does not fall during the slide.
    tick(30);
    place(piece_of('T', 0, 4, 5));
    sounds_started();
    const std::uint64_t pressed_at = game().frame_count;

    press(KeyCode::Left);
    EXPECT_EQ(game().current->x, 3);
    EXPECT_EQ(sounds_started(), Strings { "move" });

    const std::vector<TickRecord> ticks = run_ticks(20);
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE("tick " + std::to_string(i + 1) + " after the press");
        EXPECT_EQ(ticks[i].x, 3);
        EXPECT_EQ(ticks[i].sounds, Strings {});
        EXPECT_FALSE(ticks[i].drawn);
    }
    // From the sixteenth tick on: one column a tick up to the wall, each with its sound; at the
    // wall the piece stands, silent, and a frame is still asked for.
    const int expected_x[] = { 2, 1, 0, 0, 0 };
    for (int i = 15; i < 20; ++i) {
        SCOPED_TRACE("tick " + std::to_string(i + 1) + " after the press");
        EXPECT_EQ(ticks[i].x, expected_x[i - 15]);
        EXPECT_EQ(ticks[i].sounds, ticks[i].x != ticks[i - 1].x ? Strings { "move" } : Strings {});
        EXPECT_TRUE(ticks[i].drawn);
    }
    EXPECT_EQ(game().frame_count, pressed_at + 20);
    EXPECT_EQ(game().current->y, 5);
}

TEST_F(AutoRepeatTest, LeftAndRightTogetherMoveLeftThenRightInTheSameTick)
{
    struct Case {
        const char* name;
        int x;
        int x_after;
        Strings sounds;
    };
    const Case cases[] = {
        { "both free", 3, 3, { "move", "move" } },
        // Left is tried first: blocked at the left wall, then Right moves.
        { "at the left wall", 0, 1, { "move" } },
        // Left moves away from the right wall, then Right moves back.
        { "at the right wall", 7, 7, { "move", "move" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        new_game(false);
        tick(30);
        place(piece_of('T', 0, 4, 5));
        press(KeyCode::Left);
        press(KeyCode::Right);
        ASSERT_EQ(game().current->x, 4);
        tick(15);
        EXPECT_EQ(game().current->x, 4);
        game().current->x = static_cast<std::int8_t>(c.x);
        sounds_started();

        tick();
        EXPECT_EQ(game().current->x, c.x_after);
        EXPECT_EQ(sounds_started(), c.sounds);
        release(KeyCode::Left);
        release(KeyCode::Right);
    }
}

TEST_F(AutoRepeatTest, WindowSystemRepeatsDoNotMoveButRenewThePressTick)
{
    tick(30);
    place(piece_of('T', 0, 5, 5));
    press(KeyCode::Left);
    EXPECT_EQ(game().current->x, 4);
    tick(10);
    sounds_started();

    // The window system's own repeats of the held key: the previous key event was a press of
    // the same key.
    const std::uint64_t renewed_at = game().frame_count;
    press(KeyCode::Left, true);
    press(KeyCode::Left, true);
    EXPECT_EQ(game().current->x, 4);
    EXPECT_EQ(sounds_started(), Strings {});
    EXPECT_EQ(game().held_keys.at(KeyCode::Left), renewed_at);

    // The game's repeat now waits for 16 ticks after the latest of them, not after the press.
    const std::vector<TickRecord> ticks = run_ticks(17);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(ticks[i].x, 4) << "tick " << i + 1 << " after the repeats";
    EXPECT_EQ(ticks[15].x, 3);
    EXPECT_EQ(ticks[16].x, 2);
}

TEST_F(AutoRepeatTest, AKeyHeldThroughAPauseCountsOnlyTheTicksTaken)
{
    tick(30);
    place(piece_of('T', 0, 5, 5));
    press(KeyCode::Left);
    tick(5);

    press(KeyCode::Escape);
    release(KeyCode::Escape);
    ASSERT_TRUE(game().paused);
    const std::uint64_t paused_at = game().frame_count;
    tick(100);
    EXPECT_EQ(game().frame_count, paused_at);
    EXPECT_EQ(game().current->x, 4);

    // The press is still recorded, with its release never seen: 5 ticks before the pause and
    // 10 after make 15, so the eleventh tick after resuming is the first repeat.
    press(KeyCode::Escape);
    release(KeyCode::Escape);
    ASSERT_FALSE(game().paused);
    const std::vector<TickRecord> ticks = run_ticks(11);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ticks[i].x, 4) << "tick " << i + 1 << " after resuming";
    EXPECT_EQ(ticks[10].x, 3);
    EXPECT_EQ(ticks[10].sounds, Strings { "move" });
}

TEST_F(AutoRepeatTest, AReleaseNeverReportedKeepsSlidingNewPiecesUntilOneIs)
{
    tick(30);
    place(piece_of('T', 0, 3, 5));
    press(KeyCode::Left);
    tick(20);
    EXPECT_EQ(game().current->x, 0);

    // The next piece comes in at column 3 and slides at once, one column a tick, without a
    // new press.
    press(KeyCode::Space);
    release(KeyCode::Space);
    ASSERT_EQ(game().current->x, 3);
    const std::vector<TickRecord> sliding = run_ticks(4);
    EXPECT_EQ(sliding[0].x, 2);
    EXPECT_EQ(sliding[1].x, 1);
    EXPECT_EQ(sliding[2].x, 0);
    EXPECT_EQ(sliding[3].x, 0);

    release(KeyCode::Left);
    game().current->x = 3;
    const std::vector<TickRecord> released = run_ticks(20);
    EXPECT_EQ(released.back().x, 3);
    EXPECT_EQ(released.back().sounds, Strings {});
}

TEST_F(AutoRepeatTest, NoRepeatWithoutTicks)
{
    struct Case {
        const char* name;
        void (*stop)(GameState&);
    };
    const Case cases[] = {
        { "paused", [](GameState& s) { s.paused = true; } },
        { "over", [](GameState& s) { s.game_over = true; } },
        { "unfocused", [](GameState& s) { s.focused = false; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        new_game(false);
        tick(30);
        place(piece_of('T', 0, 5, 5));
        press(KeyCode::Right);
        c.stop(game());
        tick(40);
        EXPECT_EQ(game().current->x, 6);
        release(KeyCode::Right);
    }
}

// ---------------------------------------------------------------------------------------------
// Hard drop

TEST_F(ControlsTest, HardDropScoresTwoPointsARowThenLocks)
{
    struct Case {
        const char* name;
        Tetromino piece;
        Picture board;
        std::int32_t score;
        Picture board_after;
        Strings sounds;
    };
    const Case cases[] = {
        { "already resting on the floor", piece_of('T', 0, 3, 17), {}, 0, { "....T.....", "...TTT...." }, { "lock" } },
        { "already resting on cells", piece_of('O', 0, 0, 15), { ".##.......", ".##......." }, 0,
            { ".OO.......", ".OO.......", ".##.......", ".##......." }, { "lock" } },
        { "seventeen rows", piece_of('T', 0, 3, 0), {}, 34, { "....T.....", "...TTT...." }, { "lock" } },
        { "from the spawn row", piece_of('T', 0, 3, -1), {}, 36, { "....T.....", "...TTT...." }, { "lock" } },
        // The row is removed after the lock: 19 rows dropped and 100 for the single row.
        { "clearing a row", piece_of('I', 0, 3, -1), { "###....###" }, 138, {}, { "line clear" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        new_game(false);
        place(c.piece, c.board);
        game().score = 0;
        sounds_started();
        const Snapshot before = snapshot(game());

        press(KeyCode::Space);

        const Snapshot after = snapshot(game());
        EXPECT_EQ(after.score, c.score);
        EXPECT_EQ(after.board, board_picture(board_from_picture(c.board_after)));
        EXPECT_EQ(after.current, before.next);
        EXPECT_EQ(after.y, -1);
        EXPECT_FALSE(after.game_over);
        EXPECT_EQ(sounds_started(), c.sounds);
        release(KeyCode::Space);
    }
}

TEST_F(ControlsTest, HardDropLockingAtTheTopEndsTheGame)
{
    place(piece_of('T', 0, 3, -1), { "...#......", "...#......", "...#......", "...#......", "...#......", "...#......",
                                       "...#......", "...#......", "...#......", "...#......", "...#......", "...#......",
                                       "...#......", "...#......", "...#......", "...#......", "...#......", "...#......" });
    press(KeyCode::Space);
    EXPECT_TRUE(game().game_over);
    EXPECT_EQ(game().score, 0);
}

// ---------------------------------------------------------------------------------------------
// Hold

TEST_F(ControlsTest, FirstHoldPutsTheKindAsideAndDealsTheNextPiece)
{
    place(piece_of('T', 1, 6, 8));
    sounds_started();
    const Snapshot before = snapshot(game());

    press(KeyCode::Up);

    const Snapshot after = snapshot(game());
    EXPECT_EQ(after.held, 'T');
    EXPECT_EQ(after.current, before.next);
    EXPECT_EQ(std::tuple(after.rotation, after.x, after.y), std::tuple(0, 3, -1));
    EXPECT_EQ(after.next, before.bag.front());
    EXPECT_EQ(after.bag, before.bag.substr(1));
    EXPECT_TRUE(after.hold_used);
    EXPECT_EQ(sounds_started(), Strings { "rotate" });
}

TEST_F(ControlsTest, LaterHoldSwapsAtTheSpawnPositionAndASecondOneIsRefused)
{
    place(piece_of('T', 0, 3, 5));
    press(KeyCode::Up);
    release(KeyCode::Up);
    // The lock gives hold back.
    press(KeyCode::Space);
    release(KeyCode::Space);
    ASSERT_FALSE(game().hold_used);
    place(piece_of('S', 2, 0, 9));
    sounds_started();
    const Snapshot before = snapshot(game());

    press(KeyCode::Up);
    release(KeyCode::Up);

    Snapshot swapped = before;
    swapped.current = 'T';
    swapped.held = 'S';
    swapped.rotation = 0;
    swapped.x = 3;
    swapped.y = -1;
    swapped.hold_used = true;
    EXPECT_EQ(snapshot(game()), swapped);
    EXPECT_EQ(sounds_started(), Strings { "rotate" });

    // Once per piece: the second hold changes nothing and is silent, but asks for a frame.
    const std::uint64_t frames_before = frames_presented();
    press(KeyCode::Up);
    EXPECT_EQ(snapshot(game()), swapped);
    EXPECT_EQ(sounds_started(), Strings {});
    EXPECT_EQ(frames_presented() - frames_before, 1u);
}

TEST_F(ControlsTest, HoldOntoLockedCellsEndsTheGameOnlyAtTheNextLock)
{
    // Hold a T, lock the next piece, then bring the T back over a stack that reaches the top.
    place(piece_of('T', 0, 3, 5));
    press(KeyCode::Up);
    release(KeyCode::Up);
    press(KeyCode::Space);
    release(KeyCode::Space);
    const Picture stack { "...###....", "...###....", "...###....", "...###....", "...###....", "...###....",
        "...###....", "...###....", "...###....", "...###....", "...###....", "...###....", "...###....",
        "...###....", "...###....", "...###....", "...###....", "...###....", "...###....", "...###...." };
    place(piece_of('L', 0, 0, 5), stack);

    press(KeyCode::Up);
    release(KeyCode::Up);
    EXPECT_EQ(letter_of(game().current->kind), 'T');
    EXPECT_EQ(game().current->y, -1);
    EXPECT_FALSE(game().game_over);

    // The next gravity step finds the piece unable to fall and locks it where it is.
    while (game().frame_count % 30 != 29)
        tick();
    EXPECT_FALSE(game().game_over);
    tick();
    EXPECT_TRUE(game().game_over);
}

// ---------------------------------------------------------------------------------------------
// Mute

TEST_F(ControlsTest, MuteRewritesTheSettingsAndPausesTheMusicAndBack)
{
    ASSERT_EQ(config_text(), "muted = false");
    ASSERT_FALSE(music_paused());

    press(KeyCode::M);
    release(KeyCode::M);
    EXPECT_TRUE(game().muted);
    EXPECT_TRUE(music_paused());
    EXPECT_EQ(config_text(), "muted = true\n");

    press(KeyCode::M);
    release(KeyCode::M);
    EXPECT_FALSE(game().muted);
    EXPECT_FALSE(music_paused());
    EXPECT_EQ(config_text(), "muted = false\n");
    EXPECT_EQ(sounds_started(), Strings {});
}

TEST_F(ControlsTest, AMuteWhoseSaveFailsStopsTheProgramAfterTheMusicAndTheFlagChanged)
{
    // The settings folder has gone since start-up; the save does not make it again. A removed
    // folder stops the save for the superuser too.
    std::filesystem::remove_all(home.settings_folder());
    fw::testing::push_key_down(ctx(), KeyCode::M);
    // fw::Error, not a message of the game's own: the stop reports it as a generic failure.
    EXPECT_THROW((void)fw::run_iteration(ctx(), headless->built.events, *handler), fw::Error);
    EXPECT_TRUE(game().muted);
    EXPECT_TRUE(music_paused());
    EXPECT_FALSE(std::filesystem::exists(home.settings_folder()));
}

TEST_F(ControlsTest, MuteWhilePausedOrOverLeavesMusicAndFileAsTheyWere)
{
    struct Case {
        const char* name;
        bool muted;
        bool paused;
        bool over;
    };
    const Case cases[] = {
        { "paused, sound on", false, true, false },
        { "paused, sound off", true, true, false },
        { "over, sound on", false, false, true },
        { "over, sound off", true, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        new_game(c.muted);
        game().paused = c.paused;
        game().game_over = c.over;
        const std::string file_before = config_text();

        press(KeyCode::M);
        release(KeyCode::M);

        EXPECT_EQ(game().muted, c.muted);
        EXPECT_EQ(music_paused(), c.muted);
        EXPECT_EQ(config_text(), file_before);
    }
}

TEST_F(ControlsTest, StartedMutedTheMusicResumesWithM)
{
    new_game(true);
    ASSERT_TRUE(music_paused());
    press(KeyCode::M);
    release(KeyCode::M);
    EXPECT_FALSE(music_paused());
    EXPECT_EQ(config_text(), "muted = false\n");

    place(piece_of('T', 0, 3, 5));
    press(KeyCode::Left);
    EXPECT_EQ(sounds_started(), Strings { "move" });
}

TEST_F(ControlsTest, EffectsAlreadyPlayingFinishAfterMuting)
{
    place(piece_of('T', 0, 3, 5));
    std::uint64_t move_voice = 0;
    {
        // The mixer stands still from the move sound's start to the check, so that the sound
        // cannot end by itself meanwhile, however long the keys and the save take here: a
        // sound that is gone was stopped by muting.
        const fw::AudioHold hold(ctx());
        press(KeyCode::Left);
        release(KeyCode::Left);
        const std::vector<fw::VoiceInfo> started = fw::started_voices(ctx());
        ASSERT_EQ(started.size(), 1u);
        move_voice = started.front().serial;

        press(KeyCode::M);
        release(KeyCode::M);

        const std::vector<fw::VoiceInfo> playing = fw::active_voices(ctx());
        const auto voice = std::find_if(playing.begin(), playing.end(), [&](const fw::VoiceInfo& v) { return v.serial == move_voice; });
        ASSERT_NE(voice, playing.end()) << "muting cut the move sound short";
        EXPECT_FALSE(voice->paused);
    }

    sounds_started();
    press(KeyCode::Right);
    EXPECT_EQ(game().current->x, 3);
    EXPECT_EQ(sounds_started(), Strings {});
}

// ---------------------------------------------------------------------------------------------
// Restart

TEST_F(ControlsTest, RestartStartsAFreshGameAndKeepsWhatBelongsToThePlayer)
{
    new_game(true);
    tick(90);
    // A Left held since before the end of the game, its release not yet seen.
    press(KeyCode::Left);
    place(piece_of('Z', 2, 4, 10), { "#.##.#####", "TTTT.IIIII" });
    game().game_over = true;
    game().score = 12345;
    game().level = 4;
    game().lines_this_level = 7;
    game().combo = 3;
    game().last_clear_was_four = true;
    game().held_piece = kind_of('I');
    game().piece_bag.resize(2);
    game().fps = 42;
    // Out of focus, so that keeping focus differs from a new state's start value.
    game().focused = false;
    step();
    const Snapshot before = snapshot(game());
    const auto held_keys_before = game().held_keys;
    const std::uint64_t frames_before = frames_presented();
    sounds_started();

    press(KeyCode::Return);

    // What the player keeps.
    GameState& after = game();
    EXPECT_EQ(after.frame_count, before.frame_count);
    EXPECT_EQ(after.fps, 42);
    EXPECT_TRUE(after.muted);
    EXPECT_FALSE(after.focused);
    EXPECT_FALSE(after.paused);
    auto held_keys_expected = held_keys_before;
    held_keys_expected[KeyCode::Return] = before.frame_count;
    EXPECT_EQ(after.held_keys, held_keys_expected);
    EXPECT_TRUE(music_paused());
    EXPECT_EQ(sounds_started(), Strings {});
    EXPECT_EQ(config_text(), "muted = true");

    // The new game's first deal: a whole new set, the two kinds left in the old bag dropped.
    expect_new_game(after);
    // Drawn once, in the same pass of the loop.
    EXPECT_EQ(frames_presented() - frames_before, 1u);
}

TEST_F(ControlsTest, RestartLeavesTheMusicPlaying)
{
    const std::vector<fw::VoiceInfo> voices = fw::active_voices(ctx());
    ASSERT_EQ(voices.size(), 1u);
    game().game_over = true;
    press(KeyCode::Return);
    ASSERT_FALSE(game().game_over);
    const std::vector<fw::VoiceInfo> after = fw::active_voices(ctx());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front().serial, voices.front().serial);
    EXPECT_FALSE(after.front().paused);
}

// ---------------------------------------------------------------------------------------------
// Focus and release

TEST_F(ControlsTest, LosingFocusStopsTheTicksWithoutPausingAndRegainingItContinues)
{
    tick(10);
    const std::uint64_t frames_before = frames_presented();
    fw::testing::push_focus(ctx(), false);
    step();
    EXPECT_FALSE(game().focused);
    EXPECT_FALSE(game().paused);
    EXPECT_EQ(frames_presented() - frames_before, 1u);

    const Snapshot still = snapshot(game());
    tick(120);
    EXPECT_EQ(snapshot(game()), still);
    EXPECT_FALSE(music_paused());

    fw::testing::push_focus(ctx(), true);
    step();
    EXPECT_TRUE(game().focused);
    EXPECT_EQ(frames_presented() - frames_before, 2u);
    tick(20);
    EXPECT_EQ(game().frame_count, still.frame_count + 20);
    // Ticks 11 to 30 include the gravity step of tick 30.
    EXPECT_EQ(game().current->y, still.y + 1);
}

TEST_F(ControlsTest, AReleaseForgetsTheKeyAndNothingElse)
{
    press(KeyCode::Down);
    press(KeyCode::Left);
    const Snapshot before = snapshot(game());
    const std::uint64_t frames_before = frames_presented();

    // A key pressed before the window had focus: its release finds nothing to forget.
    release(KeyCode::Right);
    EXPECT_EQ(game().held_keys.size(), 2u);
    release(KeyCode::Left);
    EXPECT_EQ(game().held_keys.size(), 1u);
    EXPECT_TRUE(game().held_keys.contains(KeyCode::Down));
    EXPECT_EQ(snapshot(game()), before);
    EXPECT_EQ(frames_presented(), frames_before);
    EXPECT_EQ(sounds_started(), Strings { "move" });
}

TEST_F(ControlsTest, ModifierStateChangesNothing)
{
    place(piece_of('T', 0, 3, 5));
    key_down_event(game(), ctx(), KeyCode::Left, fw::KeyMods { .shift = true, .ctrl = true, .alt = true, .super = true }, false);
    EXPECT_EQ(game().current->x, 2);
}
}

}
