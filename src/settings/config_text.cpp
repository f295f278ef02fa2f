#include "settings/config_text.h"

#include <toml++/toml.h>

#include <sstream>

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
    toml::table table;
    try {
        table = toml::parse(text);
    } catch (const toml::parse_error& failure) {
        std::ostringstream description;
        description << failure.description() << " at line " << failure.source().begin.line << ", column "
                    << failure.source().begin.column;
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
