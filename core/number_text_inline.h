#pragma once

// The common forms of the number text, defined here so that the readers and
// writers of records, which run them for every value of a file, have them
// inlined: ReadShortNumber in full, WriteCoordinate up to the rare values
// that take the plain computation. Included by number_text.h; nothing here is
// meant to be used directly, except the plain forms, which the tests and the
// fuzz targets hold the fast ones against.

#include "byte_words.h"
#include "real.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace core {
namespace number_text_detail {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// 10^0 .. 10^27 as Real: each is exact, since 5^27 < 2^64, so the compiler's
// products are the values themselves.
inline constexpr std::array<Real, 28> kRealPow10 = [] {
    std::array<Real, 28> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) {
        powers[i] = powers[i - 1] * 10;
    }
    return powers;
}();

// "00" to "99", two characters each.
constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}

inline constexpr std::array<char, 200> kDigitPairs = MakeDigitPairs();

// Writes sign, integer part, point and four decimals at @p out, never
// "-0.0000", and returns the end. At most 25 characters (integer parts
// below 10^19); eight bytes may be written past the integer part before the
// point and the decimals overwrite them.
[[gnu::always_inline]] inline char *WriteFixed(char *out, bool negative, u64 integerPart,
                                               u64 decimals) {
    if (integerPart == 0 && decimals == 0) {
        std::memcpy(out, "0.0000", 6);
        return out + 6;
    }
    if (negative) {
        *out++ = '-';
    }
    const unsigned count = words::DecimalDigits(integerPart);
    char *p = out + count;
    if (integerPart < 100000000) {
        // The leading zeros are the lowest bytes.
        const u64 digits = words::EightDigits(integerPart) >> (8 * (8 - count));
        std::memcpy(out, &digits, 8);
    } else {
        char *q = p;
        while (integerPart >= 100) {
            q -= 2;
            std::memcpy(q, &kDigitPairs[2 * (integerPart % 100)], 2);
            integerPart /= 100;
        }
        if (integerPart >= 10) {
            std::memcpy(q - 2, &kDigitPairs[2 * integerPart], 2);
        } else {
            q[-1] = static_cast<char>('0' + integerPart);
        }
    }
    *p = '.';
    const std::uint32_t fourDecimals = words::FourDigits(decimals);
    std::memcpy(p + 1, &fourDecimals, 4);
    return p + 5;
}

// The common case, below 2^36 (about 6.9e10): the exact value times 10^4 split into an
// integer U and a binary fraction f. Rounding to 18 significant digits moves
// the value by at most half a unit of its 18th digit, which is less than
// 2^(-3k) units of the fourth decimal, k = 17 - (digits of U, over-estimated).
// When f is further than that from one half, both roundings together give
// U + (f > 1/2): the 18-digit step cannot carry the value across the half.
// Only the rare values close to a half (about 1 in 100,000 coordinates) take
// the plain computation. Returns nullptr for those.
//
// @p scaled is the exact value times 10^4, shifted left by @p s: U =
// scaled >> s, f its low s bits. @p Fraction holds f: 64 bits are enough
// for s < 64, beyond it takes 128.
template <typename Fraction, typename Scaled>
[[gnu::always_inline]] inline char *WriteScaledCoordinate(char *out, bool negative, Scaled scaled,
                                                          int s) {
    const u64 units = static_cast<u64>(scaled >> s); // < 2^50
    const Fraction fraction = static_cast<Fraction>(scaled) & ((Fraction{1} << s) - 1);
    const Fraction half = Fraction{1} << (s - 1);
    // bits(units) · log10(2), rounded down, plus one is at least the digit
    // count of units; one more keeps the estimate on the safe side.
    const int bits = units == 0 ? 0 : 64 - __builtin_clzll(units);
    const int digits = ((bits * 1233) >> 12) + 2;
    const int marginBits = s - 3 * (17 - digits);
    const Fraction margin = marginBits <= 0 ? 1 : Fraction{1} << marginBits;
    const Fraction distance = fraction > half ? fraction - half : half - fraction;
    if (distance <= margin) {
        return nullptr;
    }
    const u64 rounded = units + (fraction > half ? 1 : 0);
    return WriteFixed(out, negative, rounded / 10000, rounded % 10000);
}

// The same from the 64-bit significand @p m of the value and the shift
// @p s: magnitude = m / 2^s, 28 <= s <= 78 for every magnitude from 2^-15
// to 2^36.
template <typename Fraction>
[[gnu::always_inline]] inline char *WriteCoordinateDirect(char *out, bool negative, u64 m, int s) {
    return WriteScaledCoordinate<Fraction>(out, negative, static_cast<u128>(m) * 10000, s);
}

// The parts of an x87 80-bit value: the 64-bit significand with its explicit
// leading bit, then the sign bit and 15 bits of biased exponent.
struct X87Parts {
    u64 significand;
    int exponent; ///< unbiased: the value is significand · 2^(exponent - 63)
    bool negative;
};

// Reads the parts where the value lies: copying the value first (an x87
// store) and reading the copy back in parts would stall the store
// forwarding for longer than the rest takes.
[[gnu::always_inline]] inline X87Parts DecodeX87(const Real *value) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(value);
    X87Parts parts{};
    std::memcpy(&parts.significand, bytes, sizeof parts.significand);
    std::uint16_t signAndExponent = 0;
    std::memcpy(&signAndExponent, bytes + 8, sizeof signAndExponent);
    parts.exponent = (signAndExponent & 0x7fff) - 16383;
    parts.negative = (signAndExponent & 0x8000) != 0;
    return parts;
}

// The fast form of WriteCoordinate for a double, in 64-bit arithmetic:
// 10^4 = 625 · 2^4 and the significand m of a double has 53 bits, so
// m · 625 < 2^63, and the value times 10^4 is m · 625 / 2^t with t = 48 - e
// for 2^e <= |value| < 2^(e+1). The margin of WriteScaledCoordinate in
// units of 2^-t is the same, or one unit where that is more (never less).
// nullptr when the value needs the plain computation.
[[gnu::always_inline]] inline char *WriteDoubleCoordinateFast(char *out, double value) {
    u64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    const int e = biased - 1023;
    // 2^-15 <= |value| < 2^36, as in WriteCoordinateFast.
    if (biased == 0 || e < -15 || e > 35) {
        return nullptr;
    }
    const u64 scaled = ((bits & ((u64{1} << 52) - 1)) | (u64{1} << 52)) * 625;
    return WriteScaledCoordinate<u64>(out, (bits >> 63) != 0, scaled, 48 - e); // t: 13 to 63
}

// The fast form of WriteCoordinate; nullptr when the value needs the plain
// computation.
[[gnu::always_inline]] inline char *WriteCoordinateFast(char *out, const X87Parts &parts) {
    // 2^-15 <= |value| < 2^36 (3.05e-5 to 6.9e10): finite and normal.
    if (parts.exponent < -15 || parts.exponent > 35) {
        return nullptr;
    }
    const int s = 63 - parts.exponent;
    return s < 64 ? WriteCoordinateDirect<u64>(out, parts.negative, parts.significand, s)
                  : WriteCoordinateDirect<u128>(out, parts.negative, parts.significand, s);
}

// The form of nearly every coordinate: an optional sign, then fewer than
// eight digits before the point and, when there is a point, fewer than eight
// after it (either side may be missing, but not all the digits): one word
// for each side, without a loop or a call. The digits make an exact integer
// below 10^14, so one correctly rounded division by an exact power of ten
// gives the correctly rounded result, as in the general routine.
struct ShortNumber {
    const char *end = nullptr; ///< the first byte after the number
    u64 digits = 0;
    unsigned decimals = 0;
    bool negative = false;
};

// Scans the short form at @p p; false when the text there does not have it.
[[gnu::always_inline]] inline bool ScanShortNumber(const char *p, const char *begin,
                                                   const char *end, ShortNumber &number) {
    if (p != end && (*p == '-' || *p == '+')) {
        number.negative = *p == '-';
        ++p;
    }
    const u64 integerWord = words::Load(p, begin, end);
    const unsigned integerDigits = words::LeadingDigits(integerWord);
    if (integerDigits == 8) {
        return false;
    }
    const char *point = p + integerDigits;
    u64 fractionWord = 0;
    unsigned fractionDigits = 0;
    number.end = point;
    if (point != end && *point == '.') {
        fractionWord = words::Load(point + 1, begin, end);
        fractionDigits = words::LeadingDigits(fractionWord);
        if (fractionDigits == 8) {
            return false;
        }
        number.end = point + 1 + fractionDigits;
    }
    if (integerDigits + fractionDigits == 0) {
        return false;
    }
    number.digits =
        words::DigitsBelowEight(integerWord, integerDigits) * words::kPowersOfTen[fractionDigits] +
        words::DigitsBelowEight(fractionWord, fractionDigits);
    number.decimals = fractionDigits;
    return true;
}

[[gnu::always_inline]] inline void StoreShortNumber(const ShortNumber &number, Real &value) {
    const Real m = static_cast<Real>(number.digits);
    const Real result = number.decimals == 0 ? m : m / kRealPow10[number.decimals];
    value = number.negative ? -result : result;
}

// 10^0 .. 10^19 as double, each exact (5^19 < 2^53).
inline constexpr std::array<double, 20> kDoublePow10 = [] {
    std::array<double, 20> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) {
        powers[i] = powers[i - 1] * 10;
    }
    return powers;
}();

/// The plain computation of FormatCoordinate, for every value: the 18
/// significant digits from the standard library's correctly rounded
/// conversion, then the four-decimal rounding on the decimal digits. The
/// fast form gives the same text where it gives one.
/// @throws Error as FormatCoordinate
void AppendCoordinatePlain(std::string &out, Real value);

/// WriteCoordinate for the values the fast form leaves: the plain
/// computation, or nullptr (NaN, the infinities, from 10^18 on).
char *WriteCoordinateRest(char *out, Real value) noexcept;

/// The plain reading of ToNumber, for every text: character by character,
/// one correctly rounded operation where the digits and the power of ten
/// are exact, the C library's correctly rounded reader otherwise. The short
/// form gives the same value where it gives one.
bool ToNumberPlain(std::string_view text, Real &value);

} // namespace number_text_detail

[[gnu::always_inline]] inline char *WriteCoordinate(char *out, const Real &value) noexcept {
    if constexpr (kRealIsX87) {
        if (char *end = number_text_detail::WriteCoordinateFast(
                out, number_text_detail::DecodeX87(&value))) {
            return end;
        }
    }
    return number_text_detail::WriteCoordinateRest(out, value);
}

[[gnu::always_inline]] inline char *WriteWholeNumber(char *out, std::int64_t number) noexcept {
    if (number >= 0 && number < 100000000) {
        const auto n = static_cast<std::uint64_t>(number);
        const unsigned count = words::DecimalDigits(n);
        const std::uint64_t digits = words::EightDigits(n) >> (8 * (8 - count));
        std::memcpy(out, &digits, 8);
        return out + count;
    }
    return std::to_chars(out, out + kWholeNumberBufferChars, number).ptr;
}

[[gnu::always_inline]] inline char *WriteCoordinate(char *out, double value) noexcept {
    if (char *end = number_text_detail::WriteDoubleCoordinateFast(out, value)) {
        return end;
    }
    return number_text_detail::WriteCoordinateRest(out, static_cast<Real>(value));
}

[[gnu::always_inline]] inline void AppendCoordinate(std::string &out, double value) {
    char text[kCoordinateBufferChars];
    if (const char *end = WriteCoordinate(text, value)) {
        out.append(text, static_cast<std::size_t>(end - text));
        return;
    }
    AppendCoordinate(out, static_cast<Real>(value));
}

inline bool ReadShortDecimal(std::string_view text, double &value) noexcept {
    using namespace number_text_detail;
    const char *p = text.data();
    const char *const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // The common form of eight to sixteen bytes, "ddd.dddddddd", from two
    // words (the first eight bytes and the last eight): at most eight
    // digits, the point, at least one digit; 15 digits at most in all, so
    // the value needs no test of its size.
    if (const auto size = static_cast<std::size_t>(end - p); size >= 8 && size <= 16) {
        u64 head = 0;
        u64 tail = 0;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, end - 8, 8);
        const unsigned whole = words::LeadingDigits(head);
        const std::size_t decimals = size - whole - 1; // when p[whole] is the point
        if (whole < size && p[whole] == '.' && decimals != 0) {
            u64 fraction = 0;
            bool digitsOnly = false;
            if (decimals <= 8) {
                // The last `decimals` bytes: the top ones of the tail.
                const u64 last = tail >> (8 * (8 - decimals));
                digitsOnly = words::LeadingDigits(last) == decimals;
                fraction = words::DigitsUpToEight(last, static_cast<unsigned>(decimals));
            } else {
                // The first decimals - 8 after the point, then the tail.
                u64 first = 0;
                std::memcpy(&first, p + whole + 1, 8);
                const auto leading = static_cast<unsigned>(decimals - 8);
                digitsOnly =
                    words::LeadingDigits(first) >= leading && words::LeadingDigits(tail) == 8;
                fraction = words::DigitsUpToEight(first, leading) * 100000000 +
                           words::CombineDigits(tail - 0x30 * words::kOnes);
            }
            if (digitsOnly) {
                const u64 integer = whole == 0 ? 0 : words::DigitsUpToEight(head, whole);
                const double magnitude =
                    static_cast<double>(integer * words::kPowersOfTen[decimals] + fraction) /
                    kDoublePow10[decimals];
                value = negative ? -magnitude : magnitude;
                return true;
            }
        }
    }
    // More than 19 digits wrap around here and are refused below by count.
    u64 digits = 0;
    const char *const first = p;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
        digits = digits * 10 + static_cast<unsigned char>(*p - '0');
        ++p;
    }
    auto count = static_cast<std::size_t>(p - first);
    std::size_t decimals = 0;
    if (p != end && *p == '.') {
        const char *const fraction = ++p;
        // Eight digits at a time while eight bytes are left (the long
        // fractions of angles), then one by one.
        while (end - p >= 8) {
            u64 word = 0;
            std::memcpy(&word, p, sizeof word);
            if (words::LeadingDigits(word) != 8) {
                break;
            }
            digits = digits * 100000000 + words::CombineDigits(word - 0x30 * words::kOnes);
            p += 8;
        }
        while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
            digits = digits * 10 + static_cast<unsigned char>(*p - '0');
            ++p;
        }
        decimals = static_cast<std::size_t>(p - fraction);
        count += decimals;
    }
    // At most 19 digits, so at most 19 decimals.
    if (p != end || count == 0 || count > 19 || digits > (u64{1} << 53)) {
        return false;
    }
    const double magnitude = static_cast<double>(digits) / kDoublePow10[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

[[gnu::always_inline]] inline const char *ReadShortNumber(const char *p, const char *begin,
                                                          const char *end, Real &value) noexcept {
    number_text_detail::ShortNumber number;
    if (!number_text_detail::ScanShortNumber(p, begin, end, number)) {
        return nullptr;
    }
    number_text_detail::StoreShortNumber(number, value);
    return number.end;
}

} // namespace core
