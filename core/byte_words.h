#pragma once

// Text scanned eight bytes at a time: a word holds eight bytes of text, the
// first one in its lowest byte (x86-64 is little-endian). Used by the
// readers of numbers and records.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace core::words {

using Word = std::uint64_t;

inline constexpr Word kOnes = 0x0101010101010101ULL;
inline constexpr Word kHighBits = 0x8080808080808080ULL;

/// Eight bytes of text from @p p on, with zero bytes in place of those at or
/// past @p end. Reads only between @p begin and @p end: near the end of a
/// text of eight bytes or more it reads the last eight and shifts.
inline Word Load(const char *p, const char *begin, const char *end) {
    const auto left = static_cast<std::size_t>(end - p);
    Word word = 0;
    if (left >= 8) {
        std::memcpy(&word, p, 8);
        return word;
    }
    if (left == 0) {
        return 0;
    }
    if (end - begin >= 8) {
        std::memcpy(&word, end - 8, 8);
        return word >> (8 * (8 - left));
    }
    std::memcpy(&word, p, left);
    return word;
}

/// The index (0 to 7) of the lowest byte whose top bit is set in @p marks,
/// 8 when none is.
inline unsigned FirstMarked(Word marks) {
    return marks == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
}

/// How many bytes of @p word, from the lowest, are digits before the first
/// other byte (0 to 8). A non-digit byte sets its top bit in one of the two
/// sums; carries and borrows only run from lower bytes that are non-digits,
/// so they can mark later bytes but never an earlier one.
inline unsigned LeadingDigits(Word word) {
    return FirstMarked(((word + 0x46 * kOnes) | (word - 0x30 * kOnes)) & kHighBits);
}

/// The value of eight digit values (0 to 9) in the bytes of @p v, the first
/// in the lowest byte: combined in pairs, fours and eights.
inline Word CombineDigits(Word v) {
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
    return (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
}

/// The value of the first @p count (1 to 8) bytes of @p word, all digits:
/// the digits are moved to the top bytes, leading zeros below. Borrows from
/// the bytes after them leave with those bytes.
inline Word DigitsValue(Word word, unsigned count) {
    return CombineDigits((word - 0x30 * kOnes) << (8 * (8 - count)));
}

/// DigitsValue for 0 to 7 digits (0 for none).
inline Word DigitsBelowEight(Word word, unsigned count) {
    return CombineDigits(((word - 0x30 * kOnes) << 8) << (56 - 8 * count));
}

/// Marks (top bit) the bytes of @p word up to the space (0x00 to 0x20); only
/// the first mark is sure, later ones may be set by a borrow.
inline Word BlankMarks(Word word) {
    return (word - 0x21 * kOnes) & ~word & kHighBits;
}

/// Marks (top bit) the bytes of @p word equal to @p byte; only the first mark
/// is sure, later ones may be set by a borrow.
inline Word ByteMarks(Word word, unsigned char byte) {
    const Word x = word ^ (byte * kOnes);
    return (x - kOnes) & ~x & kHighBits;
}

} // namespace core::words
