// libFuzzer target for the settings reader: any bytes a config.toml may hold go through the
// same two steps as at start-up, the UTF-8 check and the parse into a Config. Every input must
// end in one of the reader's outcomes (a Config, or a failure with a one-line description),
// and the UTF-8 check must agree with a plain decoder written independently below.

#include "settings/config_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "settings reader fuzz: %s\n", what);
        std::abort();
    }
}

// Decodes one code point the slow way and judges it afterwards, instead of by byte ranges as
// the reader does: the sequence must be complete, as short as its value allows, no surrogate
// and no higher than U+10FFFF.
std::optional<std::size_t> reference_first_invalid(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
        } else {
            return at;
        }
        if (bytes.size() - at < length)
            return at;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[at + i]);
            if ((next & 0xC0) != 0x80)
                return at;
            value = (value << 6) | (next & 0x3F);
        }
        const std::uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (value < smallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return at;
        at += length;
    }
    return std::nullopt;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::optional<std::size_t> bad = kolvex::first_invalid_utf8(bytes);
    require(bad == reference_first_invalid(bytes), "the UTF-8 check disagrees with the plain decoder");
    if (bad)
        return 0; // start-up stops with "Could not read config file" and never parses

    std::string error;
    const std::optional<kolvex::Config> config = kolvex::parse_config_text(bytes, &error);
    if (config) {
        require(error.empty(), "a loaded config came with an error");
        // What a save writes must load back to the same value.
        const std::optional<kolvex::Config> again = kolvex::parse_config_text(kolvex::config_text(*config), nullptr);
        require(again && again->muted == config->muted, "the saved form does not read back");
    } else {
        require(!error.empty(), "a refused text came without a description");
        require(error.find('\n') == std::string::npos, "the description runs over more than one line");
    }
    return 0;
}
