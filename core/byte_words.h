#pragma once

// Text scanned eight bytes at a time: a word holds eight bytes of text, the
// first one in its lowest byte (x86-64 is little-endian). The helpers of the
// number text (number_text_inline.h), of the ASCII runs (ascii.cpp) and of
// the record scanner of coordinate files (batch/batch_reader.cpp); nothing
// else includes this header.

#include <array>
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

/// The value of the first @p count (0 to 7) bytes of @p word, all digits (0
/// for none): the digits are moved to the top bytes, leading zeros below.
/// Borrows from the bytes after them leave with those bytes.
inline Word DigitsBelowEight(Word word, unsigned count) {
    return CombineDigits(((word - 0x30 * kOnes) << 8) << (56 - 8 * count));
}

/// The value of the first @p count (1 to 8) bytes of @p word, all digits;
/// the bytes after them may be anything (their borrows leave with them).
inline Word DigitsUpToEight(Word word, unsigned count) {
    return CombineDigits((word - 0x30 * kOnes) << (64 - 8 * count));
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

/// 10^0 to 10^19, the one table of powers of ten of the number text.
inline constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) {
        powers[i] = powers[i - 1] * 10;
    }
    return powers;
}();

/// How many decimal digits @p n has (1 for zero).
inline unsigned DecimalDigits(std::uint64_t n) {
    // bits · log10(2) rounded down is the count or one less; n | 1 counts
    // zero as one digit and changes no other count, the powers of ten from
    // 10 on being even.
    const std::uint64_t odd = n | 1;
    const auto bits = static_cast<unsigned>(64 - __builtin_clzll(odd));
    const unsigned guess = (bits * 1233) >> 12;
    return guess + 1 - (odd < kPowersOfTen[guess] ? 1 : 0);
}

/// The eight decimal digits of @p n (below 10^8) as ASCII, the first in the
/// lowest byte: n is split into halves of four digits in 32-bit lanes, those
/// into pairs in 16-bit lanes, those into digits in bytes, each step by a
/// multiplication that is exact in its range (a·5243 >> 19 = a/100 below
/// 43,699; b·103 >> 10 = b/10 below 179).
inline Word EightDigits(std::uint64_t n) {
    Word v = (n / 10000) | ((n % 10000) << 32);
    const Word hundreds = ((v * 5243) >> 19) & 0x0000007F0000007FULL;
    v = hundreds | ((v - hundreds * 100) << 16);
    const Word tens = ((v * 103) >> 10) & 0x000F000F000F000FULL;
    v = tens | ((v - tens * 10) << 8);
    return v + 0x30 * kOnes;
}

/// The same for the four digits of @p n (below 10^4).
inline std::uint32_t FourDigits(std::uint64_t n) {
    Word v = (n / 100) | ((n % 100) << 16);
    const Word tens = ((v * 103) >> 10) & 0x000F000FULL;
    v = tens | ((v - tens * 10) << 8);
    return static_cast<std::uint32_t>(v + 0x30303030ULL);
}

} // namespace core::words
