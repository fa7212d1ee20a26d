/*
 * Measures and pads UTF-8 text by the columns it takes on screen rather than by its bytes.
 * DisplayColumns decodes one sequence at a time and asks IsWide about the code point; both padding
 * functions use its result to work out how many blanks to add.
 */
#include "text_columns.h"

#include <cstdint>

namespace core {

namespace {

// The wide ranges of Unicode's East Asian Width (W and F), in the planes a
// report can hold.
bool IsWide(std::uint32_t c) {
    // U+3000, the ideographic space, falls in the second range; the half-width forms from U+FF61
    // are left out and count one.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

std::size_t DisplayColumns(std::string_view utf8) noexcept {
    std::size_t columns = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        std::uint32_t code = length == 1   ? lead
                             : length == 2 ? lead & 0x1FU
                             : length == 3 ? lead & 0x0FU
                                           : lead & 0x07U;
        bool valid = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            // "中" is E4 B8 AD: code goes from 0x4 to 0x138 to 0x4E2D, which is wide and takes two
            // columns.
            code = (code << 6) | (next & 0x3FU);
        }
        // Moving on by a single byte lets decoding resume at the next lead byte; a cut E4 B8 at
        // the end counts two columns.
        if (!valid) {
            ++columns; // a stray byte
            ++i;
            continue;
        }
        columns += IsWide(code) ? 2 : 1;
        i += length;
    }
    return columns;
}

std::string PadLeftColumns(std::string_view text, std::size_t columns) {
    const std::size_t taken = DisplayColumns(text);
    // The test keeps the unsigned difference from wrapping; text already too wide comes back
    // whole. "中文" padded to 6 columns takes 4 and gets two blanks.
    std::string padded(taken < columns ? columns - taken : 0, ' ');
    padded += text;
    return padded;
}

std::string PadRightColumns(std::string_view text, std::size_t columns) {
    const std::size_t taken = DisplayColumns(text);
    std::string padded(text);
    if (taken < columns) {
        padded.append(columns - taken, ' ');
    }
    return padded;
}

} // namespace core
