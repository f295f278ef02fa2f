#pragma once

// The settings file's text, apart from any file: checking it, reading it into a Config and
// writing a Config out. Nothing here touches the file system, so the reader can be fed any
// bytes at all (the fuzz target does).

#include "settings/config.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kolvex {

// The offset of the first byte that does not begin a well-formed UTF-8 sequence, or nothing
// when all of `bytes` is UTF-8. Strict: overlong forms, surrogates (U+D800 to U+DFFF), code
// points above U+10FFFF and sequences cut short count as invalid.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

// Reads a TOML document whose top-level table holds the boolean `muted`; other keys and
// tables beside it are skipped. On failure returns nothing and puts a one-line description
// into `*error` (when given).
std::optional<Config> parse_config_text(std::string_view text, std::string* error);

// The pretty form of `config`: "muted = true" or "muted = false" and one line feed.
std::string config_text(const Config& config);

}
