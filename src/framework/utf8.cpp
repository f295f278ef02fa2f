/*
 * Converts between UTF-8 bytes and code points, keeping no state between calls. Both forward
 * walks, the one that substitutes U+FFFD and the one that reports an offset, rest on the same
 * strict decoder, which signals failure with a length of 0 instead of throwing.
 */
#include "framework/utf8.h"

namespace fw::utf8 {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}

Decoded decode(std::string_view bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return Decoded { lead, 1 };

    // The second byte's range is what rules out overlong forms, surrogates and values past
    // U+10FFFF; every later byte is a plain continuation.
    std::size_t length = 0;
    char32_t value = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    // C0 and C1 are left out because they could only spell values below 0x80, which take one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            second_low = 0xA0;
        else if (lead == 0xED)
            second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            second_low = 0x90;
        else if (lead == 0xF4)
            second_high = 0x8F;
    } else {
        return Decoded {};
    }

    // Must precede the reads below, as the lambda indexes without a bounds check.
    if (bytes.size() - at < length)
        return Decoded {};
    if (byte(1) < second_low || byte(1) > second_high)
        return Decoded {};
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation(byte(i)))
            return Decoded {};
        // E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    return Decoded { value, length };
}

char32_t next_or_replacement(std::string_view bytes, std::size_t& at)
{
    const Decoded decoded = decode(bytes, at);
    if (decoded.length == 0) {
        // A cut-short E2 82 at the end therefore yields two replacement characters, one per byte.
        at += 1;
        return REPLACEMENT_CHARACTER;
    }
    at += decoded.length;
    return decoded.code_point;
}

std::optional<std::size_t> first_invalid(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = decode(bytes, at).length;
        // Without this exit a zero length would leave `at` in place and the loop would never end.
        if (length == 0)
            return at;
        at += length;
    }
    return std::nullopt;
}

void append(std::string& out, char32_t c)
{
    const auto byte = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        // U+00E9 becomes C3 A9: 0xC0 | 0x03, then 0x80 | 0x29.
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

}
