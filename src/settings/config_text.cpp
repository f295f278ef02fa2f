#include "settings/config_text.h"

#include <toml++/toml.h>

#include <cstring>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace kolvex {

namespace {

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed sequence that starts at `bytes[at]`, or 0 when none does.
// The second byte's range is what rules out overlong forms, surrogates and values past
// U+10FFFF; every later byte is a plain continuation.
std::size_t sequence_length(std::string_view bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            second_low = 0xA0;
        else if (lead == 0xED)
            second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            second_low = 0x90;
        else if (lead == 0xF4)
            second_high = 0x8F;
    } else {
        return 0;
    }

    if (bytes.size() - at < length)
        return 0;
    if (byte(1) < second_low || byte(1) > second_high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!is_continuation(byte(i)))
            return 0;
    }
    return length;
}

// FIXME: toml++ 3.3.0 and 3.4.0 decide whether a character is whitespace with a generated table
// that ends in __builtin_unreachable() for four ranges of characters that are no whitespace at
// all: accented Latin, Greek and Cyrillic letters, CJK punctuation, kana and presentation forms.
// The parser asks wherever whitespace may be skipped (between tokens, after a value, after a
// line-ending backslash in a string), so one "é" there is undefined behaviour, in a valid file
// or not. With those releases the parser gets the text with each such character replaced by a
// stand-in from the supplementary planes, which the table answers right, and which the text
// does not hold already, so that distinct keys stay distinct. One character stays one
// character, so lines and columns stay where they were; the description of a parse failure
// gets the text's own characters back. A newer release is taken as mended: the fuzz test, whose
// corpus has these characters in each of those places, reads through the library's own headers
// under UndefinedBehaviorSanitizer and fails if it is not.
constexpr bool kTomlMisjudgesWhitespace =
    TOML_LIB_MAJOR < 3 || (TOML_LIB_MAJOR == 3 && (TOML_LIB_MINOR < 4 || (TOML_LIB_MINOR == 4 && TOML_LIB_PATCH == 0)));

struct CodePointRange {
    char32_t first;
    char32_t last;
};
constexpr CodePointRange kMisjudged[] = {
    { 0x00A1, 0x0499 },
    { 0x2C5E, 0x2FFF },
    { 0x3001, 0x3057 },
    { 0xFB26, 0xFEFE },
};

bool is_misjudged(char32_t c)
{
    for (const CodePointRange& range : kMisjudged) {
        if (c >= range.first && c <= range.last)
            return true;
    }
    return false;
}

char32_t decode(std::string_view bytes, std::size_t at, std::size_t length)
{
    static constexpr unsigned char lead_bits[] = { 0, 0x7F, 0x1F, 0x0F, 0x07 };
    char32_t value = static_cast<unsigned char>(bytes[at]) & lead_bits[length];
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(bytes[at + i]) & 0x3F);
    return value;
}

void append_utf8(std::string& out, char32_t c)
{
    const auto byte = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

// Calls `visit(code point)` for each well-formed character of `text` and `visit_byte(byte)`
// for each byte that is not part of one.
template <typename Visit, typename VisitByte>
void for_each_character(std::string_view text, Visit visit, VisitByte visit_byte)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = sequence_length(text, at);
        if (length == 0) {
            visit_byte(text[at]);
            ++at;
            continue;
        }
        visit(decode(text, at, length));
        at += length;
    }
}

class StandIns {
public:
    // Replaces the misjudged characters of `text`; false when it ran out of stand-ins, which
    // takes a text with a million different characters of the supplementary planes.
    bool replace(std::string_view text, std::string& out)
    {
        for_each_character(
            text, [&](char32_t c) { m_taken.insert(c); }, [](char) {});
        bool complete = true;
        out.reserve(text.size() * 2);
        for_each_character(
            text,
            [&](char32_t c) {
                if (!is_misjudged(c)) {
                    append_utf8(out, c);
                    return;
                }
                const char32_t stand_in = stand_in_for(c);
                complete = complete && stand_in != 0;
                append_utf8(out, stand_in ? stand_in : U'?');
            },
            [&](char byte) { out.push_back(byte); });
        return complete;
    }

    // `description` with every stand-in turned back into its character, as itself or in the
    // parser's escaped form ("\U000F0000" back to "\u00E9").
    std::string restore(std::string_view description) const
    {
        std::string out;
        for_each_character(
            description,
            [&](char32_t c) {
                const auto found = m_original.find(c);
                append_utf8(out, found == m_original.end() ? c : found->second);
            },
            [&](char byte) { out.push_back(byte); });
        restore_escapes(out);
        return out;
    }

private:
    // Turns each "\U" escape of a stand-in back into the "\u" escape of its character.
    void restore_escapes(std::string& out) const
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        for (std::size_t at = out.find("\\U"); at != std::string::npos; at = out.find("\\U", at + 1)) {
            if (out.size() - at < 10)
                break;
            char32_t value = 0;
            bool hex = true;
            for (std::size_t i = at + 2; i < at + 10; ++i) {
                const char* digit = std::strchr(digits, out[i]);
                hex = hex && out[i] != '\0' && digit;
                value = (value << 4) | static_cast<char32_t>(digit ? digit - digits : 0);
            }
            const auto found = hex ? m_original.find(value) : m_original.end();
            if (found == m_original.end())
                continue;
            std::string escape = "\\u0000";
            for (std::size_t i = 0; i < 4; ++i)
                escape[5 - i] = digits[(found->second >> (4 * i)) & 0xF];
            out.replace(at, 10, escape);
        }
    }

    // 0 when every candidate is taken.
    char32_t stand_in_for(char32_t c)
    {
        if (const auto found = m_stand_in.find(c); found != m_stand_in.end())
            return found->second;
        // The private-use planes first, then the rest of the supplementary planes; never the
        // noncharacters at the end of each plane.
        while (m_candidate < 0x100000) {
            const char32_t stand_in = m_candidate < 0x20000 ? 0xF0000 + m_candidate : 0x10000 + (m_candidate - 0x20000);
            ++m_candidate;
            if ((stand_in & 0xFFFE) == 0xFFFE || m_taken.contains(stand_in))
                continue;
            m_taken.insert(stand_in);
            m_stand_in.emplace(c, stand_in);
            m_original.emplace(stand_in, c);
            return stand_in;
        }
        return 0;
    }

    std::unordered_set<char32_t> m_taken; // every character of the text, and the stand-ins
    std::unordered_map<char32_t, char32_t> m_stand_in;
    std::unordered_map<char32_t, char32_t> m_original;
    char32_t m_candidate = 0; // how many of the candidates have been tried
};

std::string one_line(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

void report(std::string* error, std::string description)
{
    if (error)
        *error = std::move(description);
}

}

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = sequence_length(bytes, at);
        if (length == 0)
            return at;
        at += length;
    }
    return std::nullopt;
}

std::optional<Config> parse_config_text(std::string_view text, std::string* error)
{
    StandIns stand_ins;
    std::string shielded;
    if (!kTomlMisjudgesWhitespace)
        shielded = text;
    else if (!stand_ins.replace(text, shielded)) {
        report(error, "too many different characters");
        return std::nullopt;
    }
    toml::table table;
    try {
        table = toml::parse(shielded);
    } catch (const toml::parse_error& failure) {
        std::ostringstream description;
        description << stand_ins.restore(failure.description()) << " at line "
                    << failure.source().begin.line << ", column " << failure.source().begin.column;
        report(error, one_line(description.str()));
        return std::nullopt;
    }

    const toml::node* muted = table.get("muted");
    if (!muted) {
        report(error, "missing key `muted`");
        return std::nullopt;
    }
    const toml::value<bool>* flag = muted->as_boolean();
    if (!flag) {
        std::ostringstream description;
        description << "`muted` must be a boolean, not a value of type " << muted->type();
        report(error, description.str());
        return std::nullopt;
    }
    return Config { .muted = flag->get() };
}

std::string config_text(const Config& config)
{
    std::ostringstream text;
    // The TOML writer ends its last line without a line feed; the file gets one.
    text << toml::table { { "muted", config.muted } } << '\n';
    return text.str();
}

}
