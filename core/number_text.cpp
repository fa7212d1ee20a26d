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

using namespace number_text_detail;

constexpr std::array<u64, 28> kPow5 = MakePowers<u64, 28>(5); // 5^27 < 2^64

constexpr u64 kTen17 = 100000000000000000ULL;
constexpr u64 kTen18 = 1000000000000000000ULL;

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

namespace number_text_detail {

char *WriteCoordinateRest(char *out, Real value) noexcept {
    if constexpr (kRealIsX87) {
        if (std::isfinite(value)) {
            return WriteCoordinateFast(out, value);
        }
    }
    return nullptr;
}

} // namespace number_text_detail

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
