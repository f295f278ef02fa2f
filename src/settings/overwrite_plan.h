#pragma once

// How a save writes the settings file over in place, as a plan of steps apart from any file,
// so that every state the file passes through can be checked in memory (the fuzz target
// applies the plans to text of any kind).

#include "settings/save_pauses.h"

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvex {

// A settings file is a line or two. Past this size it is something else (a link to a device
// that never ends, say), and reading on would only fill the memory until the program fails.
constexpr std::size_t MAX_SETTINGS_BYTES = 1 << 20;

// The setting that `text` reads back as at a start, or nothing where the start would stop.
std::optional<bool> reads_as(std::string_view text);

// One step of writing the file over: a write of `bytes` at `offset`, or, with no bytes, a cut
// of the file to `offset`.
struct OverwritePlanStep {
    OverwriteStep name;
    off_t offset;
    std::string bytes;
};

// The steps that take the file from `old` to `text` so that it reads as the old setting or
// the new one after every step and after every page of a step's write, the bytes a kill cuts
// a write at. Each state is read in memory before it is chosen, the way a start reads it.
//
// A text that fits in the first page is written over the start of the file, padded with line
// feeds to the old length, then the file is cut to it: a write within one page is never cut.
// Over a longer file the rest of the old text is made into a string that nothing reads:
// first a comment holding the string's closing quotes goes after the old text, then one write
// within the first page puts the new setting there and opens the string, so that all the old
// text after it up to that comment is the string's; last the file is cut to the new text.
// A file at the size limit, or on a disk that has no room for the comment (`may_grow` false),
// is first cut after a whole line near its end, where that keeps the setting, to make room.
// Where what follows the first page fits in neither kind of string, the file is first cut
// just after the line of the old setting. Nothing where no plan holds.
std::optional<std::vector<OverwritePlanStep>> plan_overwrite(std::string_view old, std::string_view text, std::size_t page, bool may_grow);

}
