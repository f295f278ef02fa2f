/*
 * Checks the UTF-8 functions against byte strings whose right answers are written out by hand. One
 * table of valid and malformed input serves two tests: the lenient reading that text uses, which
 * puts a replacement in place of a bad byte, and the strict check, which gives the offset of the
 * first one. Two further tests look at single characters: the length that decoding reports, and
 * whether encoded code points read back unchanged. The tests share only constant data, so they can
 * run in any order.
 */
#include "framework/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;
using fw::utf8::REPLACEMENT_CHARACTER;

constexpr char32_t BAD = REPLACEMENT_CHARACTER;

struct Case {
    const char* name;
    // Written with the sv suffix, which takes the length from the literal: "a\0b"sv has three
    // bytes, where a plain C string would end at the NUL.
    std::string_view bytes;
    // What text shows: the characters, a replacement for each byte that starts none.
    std::vector<char32_t> shown;
    // The strict answer: where the first bad byte is, or nothing.
    std::optional<std::size_t> first_invalid;
};

// The edges of every sequence length, and each way a sequence can be malformed.
const Case kCases[] = {
    { "empty", ""sv, {}, std::nullopt },
    { "ASCII with a NUL", "a\0b"sv, { U'a', 0, U'b' }, std::nullopt },
    { "one byte: U+007F", "\x7F"sv, { 0x7F }, std::nullopt },
    { "two bytes: U+0080, U+07FF", "\xC2\x80\xDF\xBF"sv, { 0x80, 0x7FF }, std::nullopt },
    { "three bytes: U+0800, U+D7FF, U+E000, U+FFFF", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"sv,
        { 0x800, 0xD7FF, 0xE000, 0xFFFF }, std::nullopt },
    { "four bytes: U+10000, U+10FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"sv, { 0x10000, 0x10FFFF }, std::nullopt },
    { "the replacement character itself", "\xEF\xBF\xBD"sv, { 0xFFFD }, std::nullopt },
    { "lone continuation byte", "ab\x80"sv, { U'a', U'b', BAD }, 2 },
    { "overlong two bytes (C0)", "x\xC0\xAF"sv, { U'x', BAD, BAD }, 1 },
    { "overlong two bytes (C1)", "\xC1\xBF"sv, { BAD, BAD }, 0 },
    { "overlong three bytes", "\xE0\x9F\xBF"sv, { BAD, BAD, BAD }, 0 },
    { "overlong four bytes", "\xF0\x8F\xBF\xBF"sv, { BAD, BAD, BAD, BAD }, 0 },
    { "overlong NUL", "\xC0\x80"sv, { BAD, BAD }, 0 },
    { "high surrogate", "ok\xED\xA0\x80"sv, { U'o', U'k', BAD, BAD, BAD }, 2 },
    { "low surrogate", "\xED\xBF\xBF"sv, { BAD, BAD, BAD }, 0 },
    { "above U+10FFFF", "\xF4\x90\x80\x80"sv, { BAD, BAD, BAD, BAD }, 0 },
    { "lead byte F5", "\xF5\x80\x80\x80"sv, { BAD, BAD, BAD, BAD }, 0 },
    { "bytes FE and FF", "\xFE\xFF"sv, { BAD, BAD }, 0 },
    { "cut short at the end", "A\xE2\x82"sv, { U'A', BAD, BAD }, 1 },
    { "cut short before ASCII", "\xE2\x82x"sv, { BAD, BAD, U'x' }, 0 },
    { "four-byte lead with two continuations", "\xF0\x90\x80!"sv, { BAD, BAD, BAD, U'!' }, 0 },
    { "two-byte lead followed by a lead", "\xC3\xC3\xA9"sv, { BAD, 0xE9 }, 0 },
    { "valid, then a stray byte", "\xC3\xA9 \xFF"sv, { 0xE9, U' ', BAD }, 3 },
};

TEST(Utf8, TextShowsAReplacementForEachByteThatStartsNoCharacter)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<char32_t> shown;
        // The loop has no step of its own: next_or_replacement takes the offset by reference and
        // must move it on, or the loop would not end. For C3 C3 A9 the offset goes 0, 1, 3: one
        // replacement for the first byte, then U+00E9 from the other two.
        for (std::size_t at = 0; at < c.bytes.size();)
            shown.push_back(fw::utf8::next_or_replacement(c.bytes, at));
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(Utf8, StrictCheckFindsTheFirstMalformedSequence)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The offset counts bytes, not characters: in C3 A9 20 FF the bad byte is the third item
        // shown but lies at offset 3.
        EXPECT_EQ(fw::utf8::first_invalid(c.bytes), c.first_invalid);
    }
}

TEST(Utf8, DecodeGivesTheLengthOfEachCharacterAndNoneForABadByte)
{
    // A length of 0 means that no character starts at the offset: E2 82 AC gives 3, the same bytes
    // without AC give 0.
    struct LengthCase {
        std::string_view bytes;
        std::size_t length;
    };
    const LengthCase cases[] = {
        { "A"sv, 1 },
        { "\xC3\xA9"sv, 2 },
        { "\xE2\x82\xAC"sv, 3 },
        { "\xF0\x9F\x98\x80"sv, 4 },
        { "\x80"sv, 0 },
        { "\xE2\x82"sv, 0 },
        { "\xED\xA0\x80"sv, 0 },
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(fw::utf8::decode(c.bytes, 0).length, c.length);
    }
}

TEST(Utf8, AppendWritesWhatDecodeReadsBack)
{
    // Both sides of each change in encoded length, such as U+07FF with two bytes and U+0800 with
    // three, and both neighbours of the surrogate range.
    for (char32_t c : { U'\0', U'A', char32_t { 0x7F }, char32_t { 0x80 }, char32_t { 0x7FF }, char32_t { 0x800 }, char32_t { 0xD7FF },
             char32_t { 0xE000 }, char32_t { 0xFFFD }, char32_t { 0xFFFF }, char32_t { 0x10000 }, char32_t { 0x10FFFF } }) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        std::string bytes;
        fw::utf8::append(bytes, c);
        const fw::utf8::Decoded decoded = fw::utf8::decode(bytes, 0);
        EXPECT_EQ(decoded.code_point, c);
        // The one character must account for every byte that append wrote.
        EXPECT_EQ(decoded.length, bytes.size());
        EXPECT_EQ(fw::utf8::first_invalid(bytes), std::nullopt);
    }
}

}
