// A long game against a seeded random player, through the real event path: key presses,
// repeats and releases, pauses, focus changes, mutes and restarts go into the window system's
// queue, and the real frame loop hands them to the real game, one 60 Hz tick per iteration.
// After every iteration the program checks what must always hold, and stops at the first
// broken rule with the tick, the seed and the board.
//
//   kolvex_soak [--ticks N] [--seed S]   random play (a million ticks unless told otherwise)
//   kolvex_soak --script                  a short fixed game for leak checkers: hundreds of
//                                         effects, a game played to its end, a restart and a
//                                         close request, then everything torn down

#include "app/game_handler.h"
#include "app/startup.h"
#include "framework/audio.h"
#include "framework/event_loop.h"
#include "framework/testing.h"
#include "game/collision.h"
#include "game/piece_cells.h"
#include "game/piece_supply.h"
#include "game/tetrominos.h"
#include "sound/sounds.h"
#include "support/board_pictures.h"
#include "support/headless.h"
#include "support/scratch_config_home.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using fw::KeyCode;
using kolvex::GameState;
using kolvex::Tetromino;
using kolvex::TetrominoKind;
using Clock = std::chrono::steady_clock;

std::string board_picture(const GameState& state)
{
    std::string picture;
    for (const std::string& row : kolvex::test::board_picture(state.board))
        picture += row + '\n';
    return picture;
}

std::string describe(const Tetromino& piece)
{
    std::ostringstream out;
    out << static_cast<char>(piece.kind.letter) << " rotation " << int(piece.rotation) << " at x " << int(piece.x)
        << ", y " << int(piece.y);
    return out.str();
}

bool is_table_kind(const TetrominoKind& kind)
{
    return std::any_of(kolvex::TETROMINOS.begin(), kolvex::TETROMINOS.end(), [&](const TetrominoKind& entry) {
        return entry.letter == kind.letter && entry.color == kind.color && entry.shapes == kind.shapes;
    });
}

bool at_spawn(const Tetromino& piece)
{
    return piece.rotation == 0 && piece.x == kolvex::SPAWN_X && piece.y == kolvex::SPAWN_Y;
}

int filled_cells(const GameState& state)
{
    int count = 0;
    for (const auto& row : state.board)
        count += static_cast<int>(std::count_if(row.begin(), row.end(), [](const auto& c) { return !kolvex::is_empty(c); }));
    return count;
}

bool has_full_row(const GameState& state)
{
    return std::any_of(state.board.begin(), state.board.end(), [](const auto& row) {
        return std::none_of(row.begin(), row.end(), [](const auto& c) { return kolvex::is_empty(c); });
    });
}

std::vector<char32_t> letters(const std::vector<TetrominoKind>& bag)
{
    std::vector<char32_t> out;
    for (const TetrominoKind& kind : bag)
        out.push_back(kind.letter);
    return out;
}

bool seven_distinct(std::vector<char32_t> kinds)
{
    std::sort(kinds.begin(), kinds.end());
    return kinds == std::vector<char32_t> { U'I', U'J', U'L', U'O', U'S', U'T', U'Z' };
}

bool distinct(std::vector<char32_t> kinds)
{
    std::sort(kinds.begin(), kinds.end());
    return std::adjacent_find(kinds.begin(), kinds.end()) == kinds.end();
}

// The game with its loop, stepped one tick at a time.
struct Game {
    kolvex::test::Headless headless;
    GameState state;
    kolvex::GameHandler handler;

    Game(std::uint64_t seed)
        : state(kolvex::initial_state(headless.ctx(), false))
        , handler(state)
    {
        kolvex::seed_piece_generator(seed);
        kolvex::new_current_tetromino(state);
    }

    fw::Context& ctx() { return headless.ctx(); }

    void step()
    {
        headless.advance_one_tick();
        if (fw::Status status = fw::run_iteration(ctx(), headless.built.events, handler); !status) {
            std::fprintf(stderr, "kolvex_soak: the frame loop failed: %s\n", status.error().c_str());
            std::exit(1);
        }
    }
};

// What the checks remember from one iteration to the next.
struct Watch {
    std::uint64_t tick = 0;
    std::uint64_t seed = 0;

    std::vector<char32_t> bag;
    // Kinds taken so far from the set of seven now being dealt.
    std::vector<char32_t> taken;
    bool game_over = false;
    bool paused = false;
    bool focused = true;
    std::int32_t level = 1;
    std::int32_t lines = 0;
    std::int32_t score = 0;
    int filled = 0;
    std::uint64_t frame_count = 0;

    // When each sound still possibly playing was started, on the wall clock.
    std::deque<Clock::time_point> recent_starts;

    // Totals for the summary.
    std::uint64_t games = 1, runs = 0, effects = 0, rows = 0;
    std::int32_t top_level = 1;
    std::size_t most_voices = 0;
};

[[noreturn]] void broken(const Watch& watch, const GameState& state, const std::string& rule)
{
    std::fprintf(stderr, "kolvex_soak: broken at tick %llu (seed %llu): %s\n", static_cast<unsigned long long>(watch.tick),
        static_cast<unsigned long long>(watch.seed), rule.c_str());
    if (state.current)
        std::fprintf(stderr, "current: %s\n", describe(*state.current).c_str());
    std::fprintf(stderr, "level %d, rows this level %d, score %d, game over %d, paused %d, focused %d, muted %d\n",
        state.level, state.lines_this_level, state.score, state.game_over, state.paused, state.focused, state.muted);
    std::fprintf(stderr, "%s", board_picture(state).c_str());
    std::exit(1);
}

#define CHECK(condition, rule)                  \
    do {                                        \
        if (!(condition))                       \
            broken(watch, state, (rule));       \
    } while (false)

// A new set of seven starts at start-up and at each restart: the first two of it are the
// falling piece and the preview, the rest wait in the bag.
void start_run(Watch& watch, const GameState& state)
{
    CHECK(state.current && state.next_piece, "a new game has no falling or next piece");
    watch.taken = { state.current->kind.letter, state.next_piece->letter };
    std::vector<char32_t> set = watch.taken;
    const std::vector<char32_t> bag = letters(state.piece_bag);
    set.insert(set.end(), bag.begin(), bag.end());
    CHECK(seven_distinct(set), "a new game's falling piece, preview and bag are not the seven kinds once each");
    watch.bag = bag;
    watch.runs += 1;
}

void remember(Watch& watch, const GameState& state)
{
    watch.game_over = state.game_over;
    watch.level = state.level;
    watch.lines = state.lines_this_level;
    watch.score = state.score;
    watch.filled = filled_cells(state);
    watch.frame_count = state.frame_count;
}

// The rules that hold after every iteration of the loop. `paused` and `focused` are what the
// player's own record says they must be.
void check(Watch& watch, GameState& state, fw::Context& ctx, bool paused, bool focused)
{
    // The board holds nothing but black and the seven colours, and never a full row.
    for (const auto& row : state.board) {
        for (const auto& cell : row) {
            const bool known = kolvex::is_empty(cell)
                || std::any_of(kolvex::TETROMINOS.begin(), kolvex::TETROMINOS.end(),
                    [&](const TetrominoKind& kind) { return cell == kind.color; });
            CHECK(known, "a board cell is neither black nor a piece colour");
        }
    }
    CHECK(!has_full_row(state), "a full row was left on the board");

    CHECK(state.current.has_value(), "no falling piece");
    CHECK(state.next_piece.has_value(), "no next piece");
    const Tetromino& current = *state.current;
    CHECK(current.rotation < 4, "rotation out of range");
    CHECK(is_table_kind(current.kind) && is_table_kind(*state.next_piece)
            && (!state.held_piece || is_table_kind(*state.held_piece)),
        "a piece kind is not a faithful copy of the table");
    // Only a spawn or a hold places a piece without testing it, always at the spawn position;
    // every other position has passed the collision test.
    CHECK(!kolvex::collides(current, state.board) || at_spawn(current),
        "the falling piece overlaps the board or a wall away from the spawn position");
    CHECK(!state.needs_redraw, "a change was left unpainted");
    CHECK(state.paused == paused, "the pause does not follow the Escape presses");
    CHECK(state.focused == focused, "the focus does not follow the focus events");

    // One tick was due; it is taken unless the game is over, paused or out of focus. A game
    // that ended in this iteration may have ended in the key handler (no tick) or in the tick.
    const std::uint64_t ticks = state.frame_count - watch.frame_count;
    const bool became_over = state.game_over && !watch.game_over;
    if (!became_over) {
        const std::uint64_t expected = (!state.game_over && !paused && focused) ? 1 : 0;
        CHECK(ticks == expected, "the game took " + std::to_string(ticks) + " ticks in one due step");
    } else {
        CHECK(ticks <= 1, "more than one tick in one due step");
    }

    const bool restarted = watch.game_over && !state.game_over;
    if (restarted) {
        // The tick after the restart may already have soft-dropped the new piece a row.
        CHECK(state.level == 1 && state.score <= 1 && state.lines_this_level == 0 && state.combo == 0
                && !state.last_clear_was_four && !state.held_piece && filled_cells(state) == 0,
            "the restart did not start a new game from scratch");
        watch.games += 1;
        start_run(watch, state);
    } else {
        // The piece supply: what left the bag is the front of what was in it, the preview is the
        // latest kind dealt, and a refill comes only after a whole set of seven has gone.
        const std::vector<char32_t> bag = letters(state.piece_bag);
        CHECK(bag.size() <= 6, "the bag holds more than six kinds after a deal");
        if (bag != watch.bag) {
            const bool suffix = bag.size() < watch.bag.size() && std::equal(bag.begin(), bag.end(), watch.bag.end() - static_cast<std::ptrdiff_t>(bag.size()));
            if (suffix) {
                watch.taken.insert(watch.taken.end(), watch.bag.begin(), watch.bag.end() - static_cast<std::ptrdiff_t>(bag.size()));
                CHECK(state.next_piece->letter == watch.taken.back(), "the preview is not the kind that left the bag");
                CHECK(distinct(watch.taken), "a kind came twice in one set of seven");
            } else {
                std::vector<char32_t> finished = watch.taken;
                finished.insert(finished.end(), watch.bag.begin(), watch.bag.end());
                CHECK(seven_distinct(finished), "a set of seven was not dealt whole before the refill");
                CHECK(distinct(bag), "the refilled bag holds a kind twice");
                watch.taken.clear();
                for (const char32_t kind : { U'I', U'J', U'L', U'O', U'S', U'T', U'Z' }) {
                    if (std::find(bag.begin(), bag.end(), kind) == bag.end())
                        watch.taken.push_back(kind);
                }
                CHECK(watch.taken.size() == 7 - bag.size(), "the refilled bag holds a kind that is not in the table");
                CHECK(std::find(watch.taken.begin(), watch.taken.end(), state.next_piece->letter) != watch.taken.end(),
                    "the preview is not from the new set");
                if (watch.taken.size() == 1)
                    CHECK(watch.taken.front() == state.next_piece->letter, "the preview is not the new set's first kind");
                watch.runs += 1;
            }
        }
        watch.bag = bag;

        // Level and rows: the level rises by one when the rows of this level pass five times
        // the level, and the count starts again from zero.
        CHECK(state.level >= 1 && state.lines_this_level >= 0 && state.lines_this_level <= 5 * state.level,
            "rows this level beyond the level's threshold");
        CHECK(state.score >= watch.score, "the score went down");
        if (state.level == watch.level) {
            const int rows = state.lines_this_level - watch.lines;
            CHECK(rows >= 0 && rows <= 8, "rows this level changed by " + std::to_string(rows));
            // At most two locks in one iteration (a key's and the tick's), eight cells at most.
            const int filled = filled_cells(state);
            CHECK(filled <= watch.filled + 8 - 10 * rows && filled >= watch.filled - 10 * rows,
                "the board's cells do not add up with the rows counted");
            watch.rows += static_cast<std::uint64_t>(rows);
        } else {
            CHECK(state.level == watch.level + 1, "the level moved from " + std::to_string(watch.level) + " to "
                    + std::to_string(state.level));
            CHECK(watch.lines + 8 > 5 * watch.level && state.lines_this_level <= 4,
                "the level rose without its threshold");
            watch.top_level = std::max(watch.top_level, state.level);
        }
    }

    // Sound: nothing starts while muted; the music is one voice, paused exactly while muted;
    // finished effects are let go.
    const std::vector<fw::VoiceInfo> started = fw::started_voices(ctx);
    fw::clear_voice_history(ctx);
    CHECK(!state.muted || started.empty(), "a sound started while muted");
    const auto now = Clock::now();
    for (std::size_t i = 0; i < started.size(); ++i)
        watch.recent_starts.push_back(now);
    watch.effects += started.size();
    // The longest effect lasts under a second; two seconds leave room for the mixer's buffers
    // and for letting a finished voice go on the next call.
    while (!watch.recent_starts.empty() && now - watch.recent_starts.front() > std::chrono::seconds(2))
        watch.recent_starts.pop_front();
    const std::vector<fw::VoiceInfo> voices = fw::active_voices(ctx);
    const auto music = std::count_if(voices.begin(), voices.end(), [](const fw::VoiceInfo& v) { return v.repeat; });
    CHECK(music == 1, "there are " + std::to_string(music) + " looping voices, not the one music");
    for (const fw::VoiceInfo& voice : voices) {
        if (voice.repeat)
            CHECK(voice.paused == state.muted, "the music is not paused exactly while muted");
    }
    CHECK(voices.size() <= watch.recent_starts.size() + 1,
        std::to_string(voices.size()) + " voices are alive, but only " + std::to_string(watch.recent_starts.size())
            + " sounds started in the last two seconds");
    watch.most_voices = std::max(watch.most_voices, voices.size());

    remember(watch, state);
}

// How good a board is for the planning player: rows cleared are good; holes, height and
// a ragged surface are bad.
int rate_placement(const Tetromino& piece, kolvex::Board board)
{
    for (const kolvex::Cell& cell : kolvex::piece_cells(piece)) {
        if (cell.row >= 0 && cell.row < kolvex::BOARD_ROWS && cell.column >= 0 && cell.column < kolvex::BOARD_COLUMNS)
            board[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.column)] = piece.kind.color;
    }
    int cleared = 0, holes = 0, height = 0, ragged = 0, previous = -1;
    for (const auto& row : board)
        cleared += std::none_of(row.begin(), row.end(), [](const auto& cell) { return kolvex::is_empty(cell); });
    for (int col = 0; col < kolvex::BOARD_COLUMNS; ++col) {
        int top = kolvex::BOARD_ROWS;
        for (int row = 0; row < kolvex::BOARD_ROWS; ++row) {
            if (!kolvex::is_empty(board[row][col])) {
                if (top == kolvex::BOARD_ROWS)
                    top = row;
            } else if (top < row) {
                holes += 1;
            }
        }
        const int column_height = kolvex::BOARD_ROWS - top;
        height += column_height;
        if (previous >= 0)
            ragged += std::abs(column_height - previous);
        previous = column_height;
    }
    return 80 * cleared - 35 * holes - 5 * height - 2 * ragged;
}

// The player. Most games it plays with a plan: for each new piece it picks the turn and the
// column that leave the best board, and keys its way there one press at a time, which clears
// rows and climbs the levels; now and then, and in the other games, it presses, holds and
// releases keys at random, which tops the board out and brings the restarts. Pauses, focus
// changes, mutes, window-system repeats and keys without a meaning are mixed in all along.
// It keeps its own record of the pause and the focus, so that the checks can hold the game to
// it.
class Player {
public:
    explicit Player(std::uint64_t seed)
        : m_random(seed)
    {
    }

    bool paused() const { return m_paused; }
    bool focused() const { return m_focused; }

    // At most one press per tick (releases aside), so that every change the checks see has
    // one cause.
    void act(fw::Context& ctx, const GameState& state)
    {
        if (!m_focused) {
            if (chance(0.07))
                focus(ctx, true);
            return;
        }
        if (m_paused) {
            if (chance(0.035))
                press(ctx, KeyCode::Escape);
            else if (chance(0.1))
                press(ctx, pick({ KeyCode::Left, KeyCode::Right, KeyCode::Space, KeyCode::M, KeyCode::X }));
            else if (!m_held.empty() && chance(0.1))
                release(ctx, random_held());
            return;
        }
        if (state.game_over) {
            // The next game: a long climb to the high levels, a short planned game, or keys at
            // random from the start.
            const double kind = uniform();
            m_planning = kind < 0.75;
            m_give_up_chance = kind < 0.4 ? 1.0 / 20000 : 1.0 / 300;
            if (chance(0.07))
                press(ctx, chance(0.9) ? KeyCode::Return : pick({ KeyCode::M, KeyCode::Escape, KeyCode::Left }));
            return;
        }
        if (m_planning) {
            if (chance(0.005))
                act_at_random(ctx);
            else if (chance(0.5))
                follow_plan(ctx, state);
            return;
        }
        if (chance(0.35))
            act_at_random(ctx);
    }

private:
    std::mt19937_64 m_random;
    std::set<KeyCode> m_held;
    std::optional<std::pair<KeyCode, bool>> m_last_key_event;
    bool m_paused = false;
    bool m_focused = true;

    bool m_planning = true;
    // The chance, for each new piece, that a planned game turns random.
    double m_give_up_chance = 1.0 / 20000;
    // The placement aimed at for the piece now falling, and how many presses it has had.
    std::optional<Tetromino> m_target;
    int m_presses = 0;

    void act_at_random(fw::Context& ctx)
    {
        const double roll = uniform();
        if (roll < 0.006)
            focus(ctx, false);
        else if (roll < 0.018)
            press(ctx, KeyCode::Escape);
        else if (roll < 0.0195)
            press(ctx, KeyCode::M);
        else if (roll < 0.5 && !m_held.empty())
            release(ctx, random_held());
        else if (roll < 0.56 && !m_held.empty())
            // The window system's own repeat of a key still held down.
            repeat(ctx, random_held());
        else if (roll < 0.6)
            press(ctx, pick({ KeyCode::A, KeyCode::Return, KeyCode::Key1 }));
        else if (roll < 0.62)
            fw::testing::push_unnamed_key_down(ctx);
        else
            press(ctx, pick({ KeyCode::Left, KeyCode::Left, KeyCode::Right, KeyCode::Right, KeyCode::Down, KeyCode::X,
                KeyCode::Z, KeyCode::Up, KeyCode::Space }));
    }

    void follow_plan(fw::Context& ctx, const GameState& state)
    {
        // Keys are let go before the next press, so that no held key starts repeating on its own.
        while (!m_held.empty())
            release(ctx, *m_held.begin());
        const Tetromino& current = *state.current;
        if (!m_target || (at_spawn(current) && m_presses > 0) || m_presses > 12) {
            if (m_target && m_presses > 12) {
                // Kicked somewhere else or blocked: drop it where it is.
                press(ctx, KeyCode::Space);
                m_target.reset();
                return;
            }
            plan(state);
        }
        m_presses += 1;
        if (current.rotation != m_target->rotation)
            press(ctx, (current.rotation + 3) % 4 == m_target->rotation ? KeyCode::Z : KeyCode::X);
        else if (current.x < m_target->x)
            press(ctx, KeyCode::Right);
        else if (current.x > m_target->x)
            press(ctx, KeyCode::Left);
        else {
            press(ctx, KeyCode::Space);
            m_target.reset();
            m_presses = 0;
        }
    }

    void plan(const GameState& state)
    {
        const Tetromino& current = *state.current;
        // A game well under way turns random now and then, so that it ends.
        if (state.level >= 22 || chance(m_give_up_chance))
            m_planning = false;
        std::optional<Tetromino> best;
        int best_rating = 0;
        for (std::uint8_t rotation = 0; rotation < 4; ++rotation) {
            for (int x = -2; x < kolvex::BOARD_COLUMNS; ++x) {
                Tetromino candidate = current;
                candidate.rotation = rotation;
                candidate.x = static_cast<std::int8_t>(x);
                if (kolvex::collides(candidate, state.board))
                    continue;
                candidate = kolvex::landing_position(candidate, state.board);
                const int rating = rate_placement(candidate, state.board);
                if (!best || rating > best_rating) {
                    best = candidate;
                    best_rating = rating;
                }
            }
        }
        m_target = best ? best : current;
        m_presses = 0;
    }

    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random); }
    bool chance(double p) { return uniform() < p; }
    KeyCode pick(std::initializer_list<KeyCode> keys)
    {
        auto it = keys.begin();
        std::advance(it, std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(m_random));
        return *it;
    }
    KeyCode random_held()
    {
        auto it = m_held.begin();
        std::advance(it, std::uniform_int_distribution<std::size_t>(0, m_held.size() - 1)(m_random));
        return *it;
    }

    // A press counts as a repeat when the key event just before it was a press of the same key.
    bool is_repeat(KeyCode key) const { return m_last_key_event && m_last_key_event->first == key && m_last_key_event->second; }

    void press(fw::Context& ctx, KeyCode key)
    {
        if (key == KeyCode::Escape && !is_repeat(key))
            m_paused = !m_paused;
        fw::testing::push_key_down(ctx, key, false);
        m_held.insert(key);
        m_last_key_event = { key, true };
    }
    void repeat(fw::Context& ctx, KeyCode key)
    {
        if (key == KeyCode::Escape && !is_repeat(key))
            m_paused = !m_paused;
        fw::testing::push_key_down(ctx, key, true);
        m_last_key_event = { key, true };
    }
    void release(fw::Context& ctx, KeyCode key)
    {
        fw::testing::push_key_up(ctx, key);
        m_held.erase(key);
        m_last_key_event = { key, false };
    }
    void focus(fw::Context& ctx, bool gained)
    {
        fw::testing::push_focus(ctx, gained);
        m_focused = gained;
    }
};

#undef CHECK

// Waits for the effects still playing to end (the audio thread plays them in real time) and
// expects the mixer to let every one of them go.
bool effects_drain(fw::Context& ctx)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (fw::active_voices(ctx).size() <= 1)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int soak(std::uint64_t ticks, std::uint64_t seed)
{
    // With the settings folder in it, so that M can save.
    const kolvex::test::ScratchConfigHome config_home;
    std::filesystem::create_directories(config_home.settings_folder());
    Game game(seed);
    Player player(seed ^ 0x5eed);
    Watch watch;
    watch.seed = seed;
    {
        GameState& state = game.state;
        start_run(watch, state);
        remember(watch, state);
    }
    const auto started = Clock::now();
    for (watch.tick = 1; watch.tick <= ticks; ++watch.tick) {
        player.act(game.ctx(), game.state);
        game.step();
        check(watch, game.state, game.ctx(), player.paused(), player.focused());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    // Every toggle is saved at once, so the file holds the last choice; with no file, the
    // sound was never turned off.
    const std::optional<std::string> saved = config_home.config_text();
    const std::string expected = game.state.muted ? "muted = true\n" : "muted = false\n";
    if (saved ? *saved != expected : game.state.muted) {
        std::fprintf(stderr, "kolvex_soak: the settings file does not hold the last mute choice\n");
        return 1;
    }
    if (!effects_drain(game.ctx())) {
        std::fprintf(stderr, "kolvex_soak: %zu voices still alive ten seconds after the last effect\n",
            fw::active_voices(game.ctx()).size());
        return 1;
    }
    std::printf("kolvex_soak: %llu ticks in %.1f s (seed %llu): %llu games, %llu sets of seven, %llu rows, top level %d, "
                "%llu sounds started, at most %zu alive at once\n",
        static_cast<unsigned long long>(ticks), seconds, static_cast<unsigned long long>(seed),
        static_cast<unsigned long long>(watch.games), static_cast<unsigned long long>(watch.runs),
        static_cast<unsigned long long>(watch.rows), watch.top_level, static_cast<unsigned long long>(watch.effects),
        watch.most_voices);
    return 0;
}

// A fixed game for the leak checkers, short enough for valgrind: every effect many times
// over, games stacked up to their end and restarted, and then the close request, after which the
// loop runs its last iteration and everything is torn down as in the real program.
int script()
{
    // With the settings folder in it, so that M can save.
    const kolvex::test::ScratchConfigHome config_home;
    std::filesystem::create_directories(config_home.settings_folder());
    std::uint64_t effects = 0;
    {
        Game game(7);
        fw::Context& ctx = game.ctx();
        auto tap = [&](KeyCode key) {
            fw::testing::push_key_down(ctx, key);
            fw::testing::push_key_up(ctx, key);
            game.step();
            effects += fw::started_voices(ctx).size();
            fw::clear_voice_history(ctx);
        };
        auto idle = [&](int ticks) {
            for (int i = 0; i < ticks; ++i) {
                game.step();
                effects += fw::started_voices(ctx).size();
                fw::clear_voice_history(ctx);
            }
        };
        for (int round = 0; round < 4; ++round) {
            // Moves, turns and holds on every piece, then a drop: move, rotate and lock sounds.
            while (!game.state.game_over) {
                for (KeyCode key : { KeyCode::Left, KeyCode::Right, KeyCode::X, KeyCode::Z, KeyCode::Right, KeyCode::Left, KeyCode::Up })
                    tap(key);
                idle(2);
                tap(KeyCode::Space);
            }
            tap(KeyCode::M);
            tap(KeyCode::M);
            tap(KeyCode::Return);
        }
        // A held Left sliding to the wall and back, with the auto-repeat's sounds.
        fw::testing::push_key_down(ctx, KeyCode::Left);
        idle(40);
        fw::testing::push_key_up(ctx, KeyCode::Left);
        idle(1);
        fw::testing::push_quit(ctx);
        while (ctx.running())
            game.step();
        if (game.state.game_over) {
            std::fprintf(stderr, "kolvex_soak: the restart did not start a new game\n");
            return 1;
        }
    }
    if (effects < 200) {
        std::fprintf(stderr, "kolvex_soak: the scripted game started only %llu sounds\n", static_cast<unsigned long long>(effects));
        return 1;
    }
    std::printf("kolvex_soak: scripted game with %llu sounds, restarts and a close: done\n",
        static_cast<unsigned long long>(effects));
    return 0;
}

}

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    fw::testing::keep_voice_logs();
    std::uint64_t ticks = 1'000'000;
    std::uint64_t seed = 1;
    bool scripted = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ticks" && i + 1 < argc) {
            ticks = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--script") {
            scripted = true;
        } else {
            std::fprintf(stderr, "usage: kolvex_soak [--ticks N] [--seed S] | --script\n");
            return 2;
        }
    }
    try {
        return scripted ? script() : soak(ticks, seed);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kolvex_soak: %s\n", error.what());
        return 1;
    }
}
