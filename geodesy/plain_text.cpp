/*
 * Turns full-width characters in a text into ASCII, one UTF-8 character at a time. PlainField
 * walks the text, DecodeUtf8 tells it how many bytes the next character takes and which code point
 * it is, and PlainCharacter gives the ASCII form or 0. What has no such form is copied byte for
 * byte, so malformed input neither stops the walk nor gets lost.
 */
#include "plain_text.h"

namespace geodesy {

char PlainCharacter(char32_t code) noexcept {
    // The full-width block mirrors printable ASCII at a fixed distance.
    if (code >= 0xFF01 && code <= 0xFF5E) {
        // "５" is U+FF15: 0xFF15 − 0xFF01 + 0x21 = 0x35, the ASCII "5".
        return static_cast<char>(code - 0xFF01 + 0x21);
    }
    if (code == 0x3000) {
        return ' ';
    }
    if (code == 0x2212) {
        return '-';
    }
    return 0;
}

// @p at must be below text.size(), since the lead byte is read unchecked. @p code is set only when
// the result is not 0.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t &code) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0; // the smallest code point of this length: no overlong forms
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1FU;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0FU;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07U;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3FU);
    }
    // The bytes C0 80 give the value 0, below the 0x80 a two-byte form must reach, so they are
    // refused.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    code = value;
    return length;
}

std::string PlainField(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(text, i, code);
        // One byte is ASCII already and 0 leaves no code to look up, so only longer characters are
        // mapped.
        const char ascii = length > 1 ? PlainCharacter(code) : 0;
        if (ascii != 0) {
            plain += ascii;
            i += length;
        } else {
            // ASCII, a character kept as it is, or a stray byte.
            const std::size_t kept = length == 0 ? 1 : length;
            plain.append(text.substr(i, kept));
            i += kept;
        }
    }
    return plain;
}

} // namespace geodesy
