/*
 * Measures the ASCII start of a text, eight bytes at a time while eight remain, then singly.
 */
#include "ascii.h"

#include "byte_words.h"

namespace core {

std::size_t AsciiPrefixLength(std::string_view text) noexcept {
    const char *const begin = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i + 8 <= size) {
        std::uint64_t word = 0;
        // memcpy may read from any alignment, which a cast pointer may not.
        std::memcpy(&word, begin + i, 8);
        const std::uint64_t high = word & words::kHighBits;
        if (high != 0) {
            return i + words::FirstMarked(high);
        }
        i += 8;
    }
    while (i < size && static_cast<unsigned char>(begin[i]) < 0x80) {
        ++i;
    }
    return i;
}

} // namespace core
