#pragma once

// The one reader of UTF-8 text: strict about what a character is, with two answers for what is
// not one. The settings want to know where the first bad byte is; text on the screen shows a
// replacement character for each bad byte and goes on.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fw::utf8 {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// One character read from UTF-8 bytes.
struct Decoded {
    char32_t code_point = 0;
    // The bytes it took; 0 when no well-formed character starts there.
    std::size_t length = 0;
};

// The character that starts at `bytes[at]` (`at` must lie inside `bytes`). Strict: an overlong
// form, a surrogate (U+D800 to U+DFFF), a value above U+10FFFF, a stray continuation byte, a
// lead byte that no character begins with and a sequence cut short are no character.
Decoded decode(std::string_view bytes, std::size_t at);

// The character at `bytes[at]`, moving `at` past it; where none starts there, the replacement
// character U+FFFD, moving past that one byte.
char32_t next_or_replacement(std::string_view bytes, std::size_t& at);

// The offset of the first byte that does not begin a well-formed character, or nothing when all
// of `bytes` is UTF-8.
std::optional<std::size_t> first_invalid(std::string_view bytes);

// Appends the UTF-8 form of a code point (which must be a scalar value: at most U+10FFFF, no
// surrogate).
void append(std::string& out, char32_t code_point);

}
