/*
 * These table-driven tests pin down how settings text is checked, read and written. Malformed
 * UTF-8 is located by byte offset, parsing yields a value or a one-line description, and writing
 * must give text that parses back to the same value. Each table row runs under its own trace name,
 * so a failure tells which input caused it. Descriptions are compared whole where the wording is
 * fixed, and by fragments where only the shown text and its position matter.
 */
#include "settings/config_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace kolvex {
namespace {

using namespace std::string_view_literals;

struct Utf8Case {
    const char* name;
    std::string_view bytes;
    // Byte offset where the bad sequence begins, not where decoding gives up; nothing means the
    // whole text is valid. In "cut short at the end", `muted = "` fills bytes 0 to 8, so the
    // answer is 9, the lead byte E2, although the text runs out two bytes later.
    std::optional<std::size_t> first_invalid;
};

// The edges of every sequence length, and each way a sequence can be malformed.
const Utf8Case kUtf8Cases[] = {
    { "empty", ""sv, std::nullopt },
    { "ASCII with a NUL", "muted\0= true"sv, std::nullopt },
    { "U+007F, U+0080, U+07FF", "\x7F\xC2\x80\xDF\xBF"sv, std::nullopt },
    { "U+0800, U+D7FF, U+E000, U+FFFF", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"sv, std::nullopt },
    { "U+10000, U+10FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"sv, std::nullopt },
    { "byte order mark", "\xEF\xBB\xBFmuted = true"sv, std::nullopt },
    { "lone continuation byte", "ab\x80"sv, 2 },
    { "overlong two bytes (C0)", "x\xC0\xAF"sv, 1 },
    { "overlong two bytes (C1)", "\xC1\xBF"sv, 0 },
    { "overlong three bytes", "\xE0\x9F\xBF"sv, 0 },
    { "overlong four bytes", "\xF0\x8F\xBF\xBF"sv, 0 },
    { "high surrogate", "ok\xED\xA0\x80"sv, 2 },
    { "low surrogate", "\xED\xBF\xBF"sv, 0 },
    { "above U+10FFFF", "\xF4\x90\x80\x80"sv, 0 },
    { "lead byte F5", "\xF5\x80\x80\x80"sv, 0 },
    { "bytes FE and FF", "\xFE\xFF"sv, 0 },
    { "cut short at the end", "muted = \"\xE2\x82"sv, 9 },
    { "cut short before ASCII", "\xE2\x82x"sv, 0 },
    { "four-byte lead with two continuations", "\xF0\x90\x80!"sv, 0 },
    { "valid, then a stray byte in a comment", "muted = true # \xC3\xA9 \xFF\n"sv, 18 },
};

TEST(Utf8Check, FindsTheFirstMalformedSequence)
{
    for (const Utf8Case& c : kUtf8Cases) {
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so one wrong row doesn't hide the results of the rows after
        // it.
        EXPECT_EQ(first_invalid_utf8(c.bytes), c.first_invalid);
    }
}

struct ParseCase {
    const char* name;
    std::string_view text;
    std::optional<bool> muted; // nothing: the text must be refused
};

// A row expects a value only when the text is valid TOML as a whole and its top level holds
// `muted` as a boolean. Other keys and tables are tolerated, but a `muted` inside a table neither
// counts nor overrides the top one.
const ParseCase kParseCases[] = {
    { "default text", "muted = false", false },
    { "pretty form", "muted = true\n", true },
    { "true without line feed", "muted = true", true },
    { "comments and blank lines", "# sound\n\nmuted = true # off\n\n", true },
    { "quoted key", "\"muted\" = true", true },
    { "other plain keys", "volume = 3\nname = \"x\"\nmuted = true\nratio = 0.5\n", true },
    { "whole tables after it", "muted = true\n[window]\nwidth = 480\n[[scores]]\nvalue = 1\n", true },
    { "a table that has its own muted", "muted = false\n[audio]\nmuted = true\n", false },
    { "empty", "", std::nullopt },
    { "only other keys", "volume = 3\n", std::nullopt },
    { "muted only inside a table", "[audio]\nmuted = true\n", std::nullopt },
    { "number", "muted = 1", std::nullopt },
    { "quoted string", "muted = \"true\"", std::nullopt },
    { "table header", "[muted]\non = true\n", std::nullopt },
    { "inline table", "muted = { on = true }", std::nullopt },
    { "dotted key", "muted.on = true", std::nullopt },
    { "array", "muted = [true]", std::nullopt },
    { "duplicated", "muted = true\nmuted = true\n", std::nullopt },
    { "not TOML", "muted = yes", std::nullopt },
    { "capitalised boolean", "muted = True", std::nullopt },
    { "key without value", "muted =", std::nullopt },
    { "text after the value", "muted = true false", std::nullopt },
    // Characters the TOML library misjudges unless the reader steps in (see config_text.cpp).
    { "accented letters in a comment and a string", "# D\xC3\xA9sactiv\xC3\xA9\nname = \"\xC3\xA9\"\nmuted = true\n", true },
    { "line-ending backslash before an accented letter", "muted = true\nx = \"\"\"a\\  \n  \xC3\xA9\"\"\"\n", true },
    { "kana and a presentation form in strings", "a = \"\xE3\x81\x82\xE3\x80\x81\xEF\xBA\xBF\"\nmuted = false\n", false },
    { "keys apart by an accent and a private-use character",
        "\"\xC3\xA9\" = 1\n\"\xF3\xB0\x80\x80\" = 2\n\"\xEE\x80\x80\" = 3\nmuted = true\n", true },
    { "the same accented key twice", "\"\xC3\xA9\" = 1\n\"\xC3\xA9\" = 2\nmuted = true\n", std::nullopt },
    { "accented letter after the value", "muted = true\xC3\xA9", std::nullopt },
    { "CJK comma between key and value", "muted \xE3\x80\x81= true", std::nullopt },
};

TEST(ConfigText, ReadsOnlyABooleanMutedAtTheTop)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        // A marker that a successful parse must leave as it is; a refusal has to replace it with a
        // description.
        std::string error = "untouched";
        const std::optional<Config> config = parse_config_text(c.text, &error);
        // This must be an ASSERT: the branch below dereferences `c.muted` on the strength of
        // `config` having a value, which holds only if the two agree. A mismatch therefore ends
        // the whole table.
        ASSERT_EQ(config.has_value(), c.muted.has_value()) << error;
        if (config) {
            EXPECT_EQ(config->muted, *c.muted);
            EXPECT_EQ(error, "untouched");
        } else {
            EXPECT_FALSE(error.empty());
            // A description has to stay on one line, even when the refused text spans several.
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

TEST(ConfigText, NamesWhatIsWrongWithMuted)
{
    const struct {
        const char* name;
        std::string_view text;
        std::string error;
    } cases[] = {
        { "missing", "", "missing key `muted`" },
        { "integer", "muted = 1", "`muted` must be a boolean, not a value of type integer" },
        { "string", "muted = \"true\"", "`muted` must be a boolean, not a value of type string" },
        { "table", "[muted]", "`muted` must be a boolean, not a value of type table" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parse_config_text(c.text, &error));
        // The whole message is compared, so a change of wording in the parser has to be made here
        // too. `[muted]` gets the type message rather than the missing one, because a table header
        // defines the key as well.
        EXPECT_EQ(error, c.error);
    }
}

TEST(ConfigText, SyntaxErrorsTellWhere)
{
    std::string error;
    EXPECT_FALSE(parse_config_text("muted = true\nmuted = false\n", &error));
    EXPECT_NE(error.find("at line 2, column "), std::string::npos) << error;
    // Without a place for the description the result alone tells.
    EXPECT_TRUE(parse_config_text("muted = true\n", nullptr));
    // The refusal path must cope with a null description pointer as well, since that is where a
    // message would be written.
    EXPECT_FALSE(parse_config_text("muted = 1", nullptr));
}

// Columns count characters, not bytes. In "after other accented letters" the `$` is the 14th
// character but the 16th byte, because each of the two accented letters before it takes two bytes.
// A lone carriage return takes up a column without starting a new line: it is column 13 and the
// letter after it column 14.
TEST(ConfigText, DescriptionsShowTheTextsOwnCharactersWhereTheyStand)
{
    const struct {
        const char* name;
        std::string_view text;
        std::string shown;
        std::string where;
    } cases[] = {
        { "accented letter as itself", "muted = true \xC3\xA9", "saw '\xC3\xA9'", "at line 1, column 14" },
        { "inside a word", "muted = tru\xC3\xAB", "saw 'tru\xC3\xAB'", "at line 1, column 12" },
        { "escaped after a carriage return", "muted = true\r\xC3\xA9", "saw '\\u00E9'", "at line 1, column 14" },
        { "after other accented letters", "muted = \"\xC3\xA9\xC3\xA9\" $", "saw '$'", "at line 1, column 14" },
        { "a private-use character of the text", "\xF3\xB0\x80\x80 = 1\n", "saw '\xF3\xB0\x80\x80'", "at line 1, column 1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parse_config_text(c.text, &error));
        // Text and position are searched for separately, so the wording around them can change
        // without breaking the test.
        EXPECT_NE(error.find(c.shown), std::string::npos) << error;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
    }
}

TEST(ConfigText, WritesThePrettyFormWithOneLineFeed)
{
    // The exact bytes matter here, including the single line feed at the end; the round trip below
    // would pass without it, as the parser accepts both forms.
    EXPECT_EQ(config_text(Config { .muted = true }), "muted = true\n");
    EXPECT_EQ(config_text(Config { .muted = false }), "muted = false\n");
    for (const bool muted : { false, true }) {
        SCOPED_TRACE(muted);
        const std::optional<Config> back = parse_config_text(config_text(Config { .muted = muted }), nullptr);
        // Stops before `back` is dereferenced when the written text is refused.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->muted, muted);
    }
}

}
}
