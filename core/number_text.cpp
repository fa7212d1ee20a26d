#include "number_text.h"

#include "byte_words.h"
#include "error.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace core {

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// base^0, base^1, ... in the type T; exact as long as they fit.
template <typename T, std::size_t N> constexpr std::array<T, N> MakePowers(T base) {
    std::array<T, N> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < N; ++i) {
        p[i] = p[i - 1] * base;
    }
    return p;
}

constexpr std::array<u64, 20> kPow10 = MakePowers<u64, 20>(10);
constexpr std::array<u64, 28> kPow5 = MakePowers<u64, 28>(5); // 5^27 < 2^64

// 10^0 .. 10^27 as Real: each is exact, since 5^27 < 2^64, so the compiler's
// products are the values themselves.
constexpr std::array<Real, 28> kRealPow10 = MakePowers<Real, 28>(10);

constexpr u64 kTen17 = 100000000000000000ULL;
constexpr u64 kTen18 = 1000000000000000000ULL;

// "00" to "99", two characters each.
constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}

constexpr std::array<char, 200> kDigitPairs = MakeDigitPairs();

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

// The portable form: 18 significant digits from the standard library's
// correctly rounded conversion, then the four-decimal rounding on the decimal
// digits. Used from 10^18 on, and wherever Real is not the x87 format.
void AppendCoordinateSlow(std::string &out, Real value) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 17);
    // text: [-]d.ddddddddddddddddde[+-]x...
    const char *p = text;
    const bool negative = *p == '-';
    if (negative) {
        ++p;
    }
    std::string digits;
    for (; *p != 'e'; ++p) {
        if (*p != '.') {
            digits += *p;
        }
    }
    ++p;
    int exponent = 0;
    std::from_chars(*p == '+' ? p + 1 : p, result.ptr, exponent);

    // The decimal is 0.digits × 10^(exponent + 1); spread it over an integer
    // part and five decimals (the fifth decides the rounding).
    std::string integerDigits;
    std::string decimals;
    const int pointAt = exponent + 1; // digits before the point
    for (int i = 0; i < pointAt; ++i) {
        integerDigits +=
            i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
    }
    for (int i = pointAt; static_cast<int>(decimals.size()) < 5; ++i) {
        decimals += (i >= 0 && i < static_cast<int>(digits.size()))
                        ? digits[static_cast<std::size_t>(i)]
                        : '0';
    }
    std::string number = integerDigits + decimals.substr(0, 4);
    if (decimals[4] >= '5') { // halves away from zero: the magnitude grows
        std::size_t i = number.size();
        while (i > 0 && number[i - 1] == '9') {
            number[--i] = '0';
        }
        if (i == 0) {
            number.insert(number.begin(), '1');
        } else {
            ++number[i - 1];
        }
    }
    const std::size_t first = number.find_first_not_of('0');
    if (first == std::string::npos) {
        out += "0.0000";
        return;
    }
    std::string integerPart = number.substr(0, number.size() - 4);
    const std::size_t nonZero = integerPart.find_first_not_of('0');
    integerPart = nonZero == std::string::npos ? "0" : integerPart.substr(nonZero);
    if (negative) {
        out += '-';
    }
    out += integerPart;
    out += '.';
    out.append(number, number.size() - 4, 4);
}

// The common case, below 2^36 (about 6.9e10): the exact value times 10^4 split into an
// integer U and a binary fraction f. Rounding to 18 significant digits moves
// the value by at most half a unit of its 18th digit, which is less than
// 2^(-3k) units of the fourth decimal, k = 17 - (digits of U, over-estimated).
// When f is further than that from one half, both roundings together give
// U + (f > 1/2): the 18-digit step cannot carry the value across the half.
// Only the rare values close to a half (about 1 in 100,000 coordinates) take
// the full computation. Returns false for those.
//
// @param m the 64-bit significand, @param s the shift: magnitude = m / 2^s,
// 28 <= s <= 78 for every magnitude from 2^-15 to 2^36.
char *WriteCoordinateDirect(char *out, bool negative, u64 m, int s) {
    if (s < 64) {
        // From 1 on: the fraction and the margin fit in 64 bits.
        const u128 scaled = static_cast<u128>(m) * 10000;
        const u64 low = static_cast<u64>(scaled);
        const u64 units = static_cast<u64>(scaled >> s);
        const u64 fraction = low & ((u64{1} << s) - 1);
        const u64 half = u64{1} << (s - 1);
        const int bits = units == 0 ? 0 : 64 - __builtin_clzll(units);
        const int digits = ((bits * 1233) >> 12) + 2;
        const int marginBits = s - 3 * (17 - digits);
        const u64 margin = marginBits <= 0 ? 1 : u64{1} << marginBits;
        const u64 distance = fraction > half ? fraction - half : half - fraction;
        if (distance <= margin) {
            return nullptr;
        }
        const u64 rounded = units + (fraction > half ? 1 : 0);
        return WriteFixed(out, negative, rounded / 10000, rounded % 10000);
    }
    const u128 scaled = static_cast<u128>(m) * 10000; // < 2^78
    const u64 units = static_cast<u64>(scaled >> s);  // < 2^50
    const u128 fraction = scaled & ((static_cast<u128>(1) << s) - 1);
    const u128 half = static_cast<u128>(1) << (s - 1);
    // bits(units) · log10(2), rounded down, plus one is at least the digit
    // count of units; one more keeps the estimate on the safe side.
    const int bits = units == 0 ? 0 : 64 - __builtin_clzll(units);
    const int digits = ((bits * 1233) >> 12) + 2;
    const int marginBits = s - 3 * (17 - digits);
    const u128 margin = marginBits <= 0 ? 1 : static_cast<u128>(1) << marginBits;
    const u128 distance = fraction > half ? fraction - half : half - fraction;
    if (distance <= margin) {
        return nullptr;
    }
    const u64 rounded = units + (fraction > half ? 1 : 0);
    return WriteFixed(out, negative, rounded / 10000, rounded % 10000);
}

// The direct form for a value whose bits are at @p value, read in place:
// copying the value first (an x87 store) and reading the copy back in parts
// would stall the store forwarding for longer than the rest takes.
// Returns nullptr when the value needs the full computation.
char *WriteCoordinateFromBits(char *out, const Real *value) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(value);
    u64 m = 0;
    std::memcpy(&m, bytes, sizeof m);
    std::uint16_t signAndExponent = 0;
    std::memcpy(&signAndExponent, bytes + 8, sizeof signAndExponent);
    const int exponent = (signAndExponent & 0x7fff) - 16383;
    // 2^-15 <= |value| < 2^36 (3.05e-5 to 6.9e10): finite and normal.
    if (exponent < -15 || exponent > 35) {
        return nullptr;
    }
    return WriteCoordinateDirect(out, (signAndExponent & 0x8000) != 0, m, 63 - exponent);
}

// The exact form below 10^18 for a finite value of any size; nullptr from
// 10^18 on (after the 18-digit rounding), where the slow form writes the zeros.
char *WriteCoordinateFast(char *out, Real value) {
    const bool negative = std::signbit(value);
    const Real magnitude = std::fabs(value);
    // Below 4e-5 even the 18-digit rounding stays below half a unit of the
    // fourth decimal; from 1e18 on the slow form writes the zeros.
    if (magnitude < 4e-5L) {
        std::memcpy(out, "0.0000", 6);
        return out + 6;
    }
    if (magnitude >= 1e18L) {
        return nullptr;
    }

    // magnitude = m · 2^e2 exactly, m the 64-bit significand (explicit
    // leading bit), read from the x87 layout: 8 bytes significand, then
    // 15 bits of biased exponent.
    unsigned char bytes[sizeof(Real)];
    std::memcpy(bytes, &magnitude, sizeof(Real));
    u64 m = 0;
    std::memcpy(&m, bytes, sizeof m);
    std::uint16_t signAndExponent = 0;
    std::memcpy(&signAndExponent, bytes + 8, sizeof signAndExponent);
    const int e2 = (signAndExponent & 0x7fff) - 16383 - 63;

    // E = floor(log10(magnitude)), first estimated from the binary exponent
    // (78913 / 2^18 ≈ log10 2), then settled exactly below.
    int E = ((e2 + 63) * 78913) >> 18;
    u128 scaled = 0; // m · 5^q, with magnitude · 10^q = scaled / 2^shift
    int shift = 0;
    u64 floorN = 0;
    for (;;) {
        const int q = 17 - E; // decimals kept by the 18-digit rounding
        scaled = static_cast<u128>(m) * kPow5[static_cast<std::size_t>(q)];
        shift = -(e2 + q); // always positive here: m ≥ 2^63 and magnitude · 10^q < 10^18
        floorN = static_cast<u64>(scaled >> shift);
        if (floorN >= kTen18) {
            ++E;
        } else if (floorN < kTen17) {
            --E;
        } else {
            break;
        }
    }
    // Round magnitude · 10^q to an integer N of 18 digits, ties to even.
    const u128 remainder = scaled & ((static_cast<u128>(1) << shift) - 1);
    const u128 half = static_cast<u128>(1) << (shift - 1);
    u64 N = floorN;
    if (remainder > half || (remainder == half && (N & 1) != 0)) {
        ++N;
    }
    int q = 17 - E;
    if (N == kTen18) { // rounded up to the next power of ten
        if (q == 0) {
            return nullptr;
        }
        N = kTen17;
        --q;
    }

    // N · 10^-q, rounded to four decimals, halves away from zero.
    u64 integerPart = 0;
    u64 decimals = 0;
    if (q <= 4) {
        const u64 p = kPow10[static_cast<std::size_t>(q)];
        integerPart = N / p;
        decimals = (N % p) * kPow10[static_cast<std::size_t>(4 - q)];
    } else {
        const u64 p = kPow10[static_cast<std::size_t>(q - 4)];
        u64 units = N / p; // in 1e-4
        if ((N % p) >= p / 2) {
            ++units;
        }
        integerPart = units / 10000;
        decimals = units % 10000;
    }
    return WriteFixed(out, negative, integerPart, decimals);
}

// The C locale, for the rare texts the fast reader leaves to strtold.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

char *WriteCoordinate(char *out, Real value) noexcept {
    if constexpr (kRealIsX87) {
        if (char *end = WriteCoordinateFromBits(out, &value)) {
            return end;
        }
        if (std::isfinite(value)) {
            return WriteCoordinateFast(out, value);
        }
    }
    return nullptr;
}

void AppendCoordinate(std::string &out, Real value) {
    char text[kCoordinateBufferChars];
    if (const char *end = WriteCoordinate(text, value)) {
        out.append(text, static_cast<std::size_t>(end - text));
        return;
    }
    if (!std::isfinite(value)) {
        throw Error(kInvalidOperationText);
    }
    AppendCoordinateSlow(out, value);
}

std::string FormatCoordinate(Real value) {
    std::string text;
    AppendCoordinate(text, value);
    return text;
}

bool IsNumber(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') {
        ++i;
    }
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    bool mantissa = false;
    while (i < n && IsDigit(text[i])) {
        ++i;
        mantissa = true;
    }
    if (i < n && text[i] == '.') {
        ++i;
        mantissa = true;
        while (i < n && IsDigit(text[i])) {
            ++i;
        }
    }
    if (!mantissa) {
        return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (i == n || !IsDigit(text[i])) {
            return false;
        }
        while (i < n && IsDigit(text[i])) {
            ++i;
        }
    }
    return i == n;
}

namespace {

// Reads the run of digits at @p p, eight at a time, into @p digits and
// returns how many there were; stops early once there are more than 19 in
// all (@p count, which it advances), when @p digits has wrapped around.
unsigned ReadDigits(const char *&p, const char *begin, const char *end, u64 &digits,
                    unsigned &count) {
    unsigned run = 0;
    unsigned total = 0;
    do {
        const u64 word = words::Load(p, begin, end);
        run = words::LeadingDigits(word);
        if (run == 0) {
            break;
        }
        digits = digits * kPow10[run] + words::DigitsValue(word, run);
        p += run;
        total += run;
        count += run;
    } while (run == 8 && count <= 19);
    return total;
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
    number.digits = words::DigitsBelowEight(integerWord, integerDigits) * kPow10[fractionDigits] +
                    words::DigitsBelowEight(fractionWord, fractionDigits);
    number.decimals = fractionDigits;
    return true;
}

[[gnu::always_inline]] inline void StoreShortNumber(const ShortNumber &number, Real &value) {
    const Real m = static_cast<Real>(number.digits);
    const Real result = number.decimals == 0 ? m : m / kRealPow10[number.decimals];
    value = number.negative ? -result : result;
}

inline bool ToNumberShort(std::string_view text, Real &value) {
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    ShortNumber number;
    if (!ScanShortNumber(begin, begin, end, number) || number.end != end) {
        return false;
    }
    StoreShortNumber(number, value);
    return true;
}

// The plain form of any length: as the short one, but with at most 19
// digits in all, read eight at a time (below 10^19 < 2^64, still exact).
// Returns false for any other text, which the general routine then reads.
bool ToNumberPlain(std::string_view text, Real &value) {
    const char *const begin = text.data();
    const char *p = begin;
    const char *const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    u64 digits = 0;
    unsigned count = 0;
    unsigned decimals = 0;
    ReadDigits(p, begin, end, digits, count);
    if (p != end && *p == '.') {
        ++p;
        decimals = ReadDigits(p, begin, end, digits, count);
    }
    // `digits` wraps around past 19 digits; such texts are refused here and
    // read by the general routine.
    if (p != end || count == 0 || count > 19) {
        return false;
    }
    const Real m = static_cast<Real>(digits);
    const Real result = decimals == 0 ? m : m / kRealPow10[decimals];
    value = negative ? -result : result;
    return true;
}

// Every text ToNumberShort leaves.
[[gnu::noinline]] bool ToNumberLong(std::string_view text, Real &value) {
    if (ToNumberPlain(text, value)) {
        return true;
    }
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') {
        ++i;
    }
    const std::size_t start = i; // the number without its leading blanks
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // Up to 19 significant digits go into an integer; the decimal exponent
    // keeps track of the point and of digits that did not fit.
    u64 digits = 0;
    int kept = 0;
    bool inexact = false; // a non-zero digit did not fit
    long long exponent10 = 0;
    bool mantissa = false;
    while (i < n && IsDigit(text[i])) {
        const int d = text[i] - '0';
        mantissa = true;
        if (kept < 19) {
            if (digits != 0 || d != 0) {
                digits = digits * 10 + static_cast<u64>(d);
                ++kept;
            }
        } else {
            ++exponent10;
            inexact = inexact || d != 0;
        }
        ++i;
    }
    if (i < n && text[i] == '.') {
        mantissa = true;
        ++i;
        while (i < n && IsDigit(text[i])) {
            const int d = text[i] - '0';
            if (kept < 19) {
                if (digits != 0 || d != 0) {
                    digits = digits * 10 + static_cast<u64>(d);
                    ++kept;
                }
                --exponent10;
            } else {
                inexact = inexact || d != 0;
            }
            ++i;
        }
    }
    if (!mantissa) {
        return false;
    }
    const std::size_t mantissaEnd = i;
    long long exponentPart = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            ++i;
        }
        while (i < n && IsDigit(text[i])) {
            // Saturate: anything beyond is far outside the Real range anyway.
            if (exponentPart < 100000000) {
                exponentPart = exponentPart * 10 + (text[i] - '0');
            }
            ++i;
        }
        if (exponentNegative) {
            exponentPart = -exponentPart;
        }
    }
    const std::size_t numberEnd = i;
    while (i < n && text[i] == ' ') {
        ++i;
    }
    if (i != n) {
        return false;
    }

    if (digits == 0 && !inexact) {
        value = negative ? -0.0L : 0.0L;
        return true;
    }
    const long long e = exponent10 + exponentPart;
    if (!inexact && e >= -27 && e <= 27) {
        // Both operands are exact Reals (digits < 2^64, 10^|e| ≤ 10^27 <
        // 2^64 · 2^27), so one correctly rounded operation gives the
        // correctly rounded result.
        const Real m = static_cast<Real>(digits);
        const Real p = kRealPow10[static_cast<std::size_t>(e < 0 ? -e : e)];
        const Real result = e < 0 ? m / p : m * p;
        value = negative ? -result : result;
        return true;
    }

    // Rare texts: more than 19 significant digits or a large exponent. The
    // C library's reader is correctly rounded; give it the number alone.
    std::string copy(text.substr(start, mantissaEnd - start));
    if (numberEnd > mantissaEnd + 1 && IsDigit(text[numberEnd - 1])) {
        copy.append(text.substr(mantissaEnd, numberEnd - mantissaEnd));
    }
    errno = 0;
    char *end = nullptr;
    const Real result = strtold_l(copy.c_str(), &end, CLocale());
    if (end != copy.c_str() + copy.size() || std::isinf(result)) {
        return false; // overflow
    }
    value = result;
    return true;
}

} // namespace

const char *ReadShortNumber(const char *p, const char *begin, const char *end,
                            Real &value) noexcept {
    ShortNumber number;
    if (!ScanShortNumber(p, begin, end, number)) {
        return nullptr;
    }
    StoreShortNumber(number, value);
    return number.end;
}

bool ToNumber(std::string_view text, Real &value) {
    return ToNumberShort(text, value) || ToNumberLong(text, value);
}

bool NormalizeNumberText(std::string_view text, std::string &normalised) {
    Real number = 0;
    if (!ToNumber(text, number)) {
        normalised.clear();
        return false;
    }
    const double rounded = static_cast<double>(number);
    if (std::isinf(rounded)) {
        throw Error(kOverflowText);
    }
    normalised = FormatCoordinate(static_cast<Real>(rounded));
    return true;
}

} // namespace core
