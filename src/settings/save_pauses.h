#pragma once

// Places where the tests of the settings file can hold a save or a start still, so that a kill
// or another copy of the game lands exactly there instead of at a moment left to chance.
// Nothing in the game sets them.

#include <cstddef>

namespace kolvex {

// The steps of a save that writes the file over in place, in their order.
enum class OverwriteStep {
    append_closer, // the comment that a later step turns into the end of a string, after the old text
    cut_old_text, // the old text cut after a whole line that keeps the old setting
    write_head, // the new setting and the start of the string, over the first bytes
    cut_to_text, // the file cut to the new text
    done,
};

// Called before each step with `written` 0, and, inside a write that spans pages, after each
// page of it with the bytes written so far: the write then goes out one page at a time, as a
// kill would cut it. Called from the process that saves.
using OverwritePause = void (*)(OverwriteStep step, std::size_t written);
void set_overwrite_pause(OverwritePause pause);

// Called once when a start or a save finds the settings file locked and begins to wait;
// `by_the_game` tells a lock of another copy of the game from anyone else's.
using LockWaitPause = void (*)(bool by_the_game);
void set_lock_wait_pause(LockWaitPause pause);

}
