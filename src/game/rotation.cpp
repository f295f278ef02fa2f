#include "game/rotation.h"

#include "framework/error.h"
#include "game/collision.h"
#include "game/lock.h"
#include "sound/sounds.h"

#include <array>
#include <cstdint>
#include <span>

namespace kolvex {

namespace {

struct Offset {
    int dx;
    int dy;
};

// One row of a kick table: the turn it serves and its four offsets in the order they are
// tried. Positive dx moves right, positive dy moves down.
struct Kicks {
    std::uint8_t from;
    std::uint8_t to;
    std::array<Offset, 4> offsets;
};

constexpr std::array<Kicks, 8> JLSTZ_KICKS = { {
    { 0, 1, { { { -1, 0 }, { -1, +1 }, { 0, -2 }, { -1, -2 } } } },
    { 1, 0, { { { +1, 0 }, { +1, -1 }, { 0, +2 }, { +1, +2 } } } },
    { 1, 2, { { { +1, 0 }, { +1, -1 }, { 0, +2 }, { +1, +2 } } } },
    { 2, 1, { { { -1, 0 }, { -1, +1 }, { 0, -2 }, { -1, -2 } } } },
    { 2, 3, { { { +1, 0 }, { +1, +1 }, { 0, -2 }, { +1, -2 } } } },
    { 3, 2, { { { -1, 0 }, { -1, -1 }, { 0, +2 }, { -1, +2 } } } },
    { 3, 0, { { { -1, 0 }, { -1, -1 }, { 0, +2 }, { -1, +2 } } } },
    { 0, 3, { { { +1, 0 }, { +1, +1 }, { 0, -2 }, { +1, -2 } } } },
} };

constexpr std::array<Kicks, 8> I_KICKS = { {
    { 0, 1, { { { -2, 0 }, { +1, 0 }, { -2, -1 }, { +1, +2 } } } },
    { 1, 0, { { { +2, 0 }, { -1, 0 }, { +2, +1 }, { -1, -2 } } } },
    { 1, 2, { { { -1, 0 }, { +2, 0 }, { -1, +2 }, { +2, -1 } } } },
    { 2, 1, { { { +1, 0 }, { -2, 0 }, { +1, -2 }, { -2, +1 } } } },
    { 2, 3, { { { +2, 0 }, { -1, 0 }, { +2, +1 }, { -1, -2 } } } },
    { 3, 2, { { { -2, 0 }, { +1, 0 }, { -2, -1 }, { +1, +2 } } } },
    { 3, 0, { { { +1, 0 }, { -2, 0 }, { +1, -2 }, { -2, +1 } } } },
    { 0, 3, { { { -1, 0 }, { +2, 0 }, { -1, +2 }, { +2, -1 } } } },
} };

// The O turns about its own centre and is never kicked; it keeps four tests to stay in step
// with the other kinds.
constexpr std::array<Offset, 4> O_KICKS = { { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } } };

std::array<Offset, 4> turn_offsets(std::span<const Kicks, 8> table, std::uint8_t from, std::uint8_t to)
{
    if (from > 3)
        throw fw::Stop("Invalid rotation state");
    for (const Kicks& kicks : table) {
        if (kicks.from == from && kicks.to == to)
            return kicks.offsets;
    }
    throw fw::Stop("Invalid rotation");
}

std::array<Offset, 4> kick_offsets(char32_t letter, std::uint8_t from, std::uint8_t to)
{
    switch (letter) {
    case U'I':
        return turn_offsets(I_KICKS, from, to);
    case U'J':
    case U'L':
    case U'S':
    case U'T':
    case U'Z':
        return turn_offsets(JLSTZ_KICKS, from, to);
    case U'O':
        return O_KICKS;
    default:
        throw fw::Stop("Invalid tetromino");
    }
}

}

void attempt_rotation(GameState& state, Tetromino candidate, fw::Context& ctx)
{
    const std::uint8_t old_rotation = state.current.value().rotation;

    if (collides(candidate, state.board)) {
        const std::array<Offset, 4> offsets = kick_offsets(candidate.kind.letter, old_rotation, candidate.rotation);
        bool fitted = false;
        for (const Offset& offset : offsets) {
            const Tetromino kicked = shifted(candidate, offset.dx, offset.dy);
            if (!collides(kicked, state.board)) {
                candidate = kicked;
                fitted = true;
                break;
            }
        }
        // A turn that fits nowhere is no error: the piece simply stays as it was, silently.
        if (!fitted)
            return;
    }

    state.current = candidate;

    // A piece turned while resting on something locks at once.
    if (collides(shifted(candidate, 0, 1), state.board))
        lock_piece(state, ctx);

    // After the lock, so that a locking turn sounds its lock or line clear first.
    play_effect_unless_muted(ctx, rotate_clip(), state.muted);
}

}
