/*
 * Turns numbers into decimal text and back in the program's Real precision. AppendCoordinate and
 * FormatCoordinate write a fixed four decimals, trying the bounded buffer of WriteCoordinate first
 * and the string-building AppendCoordinatePlain when that gives null. ToNumber likewise tries the
 * short scanner first and falls back to ToNumberPlain, which settles what is a number and passes
 * the rare hard texts to the C library. NormalizeNumberText chains both directions through a
 * double, while ExactNumberText writes a text that reads back to the same Real. Calls share no
 * state but one cached locale.
 */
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

using namespace number_text_detail;

namespace {

// The C locale, for the rare texts the plain reader leaves to strtold.
locale_t CLocale() {
    // Created once, on first use, and kept for the life of the process. With it strtold_l takes
    // "." as the decimal point whatever locale the process has set.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

namespace number_text_detail {

// Works on decimal digits rather than on the binary value, so it handles a finite value of any
// size. The text is appended to what is already in out, and nothing is appended when the value is
// NaN or infinite, since the throw comes first.
void AppendCoordinatePlain(std::string &out, Real value) {
    if (!std::isfinite(value)) {
        throw Error(kInvalidOperationText);
    }
    char text[64];
    // Precision 17 means 18 significant digits, so the value is already rounded once here, before
    // the rounding to four decimals below.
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
    // from_chars takes a minus sign but refuses a plus, so the plus is stepped over.
    std::from_chars(*p == '+' ? p + 1 : p, result.ptr, exponent);

    // The decimal is 0.digits × 10^(exponent + 1); spread it over an integer
    // part and five decimals (the fifth decides the rounding).
    std::string integerDigits;
    std::string decimals;
    const int pointAt = exponent + 1; // digits before the point
    // Places past the 18 digits are filled with zeros: 1.5e20 has pointAt 21, so three zeros
    // follow the digits. Below 1 the loop does not run and integerDigits stays empty.
    for (int i = 0; i < pointAt; ++i) {
        integerDigits +=
            i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
    }
    // A negative i stands for a zero between the point and the first digit. For 0.00012345 pointAt
    // is -3, so three zeros come first and decimals becomes "00012".
    for (int i = pointAt; static_cast<int>(decimals.size()) < 5; ++i) {
        decimals += (i >= 0 && i < static_cast<int>(digits.size()))
                        ? digits[static_cast<std::size_t>(i)]
                        : '0';
    }
    std::string number = integerDigits + decimals.substr(0, 4);
    if (decimals[4] >= '5') { // halves away from zero: the magnitude grows
        std::size_t i = number.size();
        // The carry runs left through the nines. 9.99996 gives number "99999" and fifth decimal 6;
        // all five turn to 0, a 1 goes in front, and "100000" is written as 10.0000.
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
    // Tested before the sign is written, so -0.00004 becomes "0.0000" and not "-0.0000".
    if (first == std::string::npos) {
        out += "0.0000";
        return;
    }
    std::string integerPart = number.substr(0, number.size() - 4);
    const std::size_t nonZero = integerPart.find_first_not_of('0');
    // Empty for a magnitude below 1 that did not carry up to 1; the text still needs a 0 before
    // the point.
    integerPart = nonZero == std::string::npos ? "0" : integerPart.substr(nonZero);
    if (negative) {
        out += '-';
    }
    out += integerPart;
    out += '.';
    out.append(number, number.size() - 4, 4);
}

// Writes at out without a terminating NUL and returns the end of the text, or null with nothing
// written. Being noexcept, it reports a NaN, an infinity or a failed allocation as null too.
char *WriteCoordinateRest(char *out, Real value) noexcept {
    // From 10^18 on the integer part alone may be thousands of digits long.
    if (!std::isfinite(value) || std::fabs(value) >= 1e19L) {
        return nullptr;
    }
    try {
        std::string text;
        AppendCoordinatePlain(text, value);
        // Room is counted as 18 integer digits, the point and four decimals, the sign apart.
        // Magnitudes from 10^18 up to the limit above have 19 integer digits and are turned away
        // here, before the copy.
        if (text.size() - (text[0] == '-' ? 1 : 0) > 18 + 5) {
            return nullptr; // rounded up to 10^18
        }
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    } catch (...) {
        return nullptr; // out of memory: AppendCoordinate tries again and reports it
    }
}

} // namespace number_text_detail

void AppendCoordinate(std::string &out, Real value) {
    char text[kCoordinateBufferChars];
    if (const char *end = WriteCoordinate(text, value)) {
        out.append(text, static_cast<std::size_t>(end - text));
        return;
    }
    // Reached for values the buffer form declines: very large ones are written in full, and NaN or
    // infinity throws here.
    AppendCoordinatePlain(out, value);
}

std::string FormatCoordinate(Real value) {
    std::string text;
    AppendCoordinate(text, value);
    return text;
}

// Checks the form only, without computing a value, and is stricter than ToNumber: trailing blanks
// and an exponent mark without digits are refused. "1." and "." pass, because the point alone
// counts as a mantissa.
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

inline bool ToNumberShort(std::string_view text, Real &value) {
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    ShortNumber number;
    // A scan that stops before the end of the text is a refusal as well, so value is stored only
    // when the whole text was used.
    if (!ScanShortNumber(begin, begin, end, number) || number.end != end) {
        return false;
    }
    StoreShortNumber(number, value);
    return true;
}

} // namespace

namespace number_text_detail {

// Blanks may stand on both sides, but only spaces count. On refusal value is left as it was.
[[gnu::noinline]] bool ToNumberPlain(std::string_view text, Real &value) {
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
            // Leading zeros do not use up any of the 19 places. Nineteen digits stay below 10^19,
            // which fits in 64 bits.
            if (digits != 0 || d != 0) {
                digits = digits * 10 + static_cast<u64>(d);
                ++kept;
            }
        } else {
            // A dropped integer digit still scales the number by ten. 1 followed by 22 zeros keeps
            // 10^18 with exponent10 4, and stays exact because only zeros were dropped.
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
                // Counted for leading zeros too: "0.05" gives digits 5 and exponent10 -2. Fraction
                // digits that no longer fit leave the exponent alone.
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
    // A mark without digits after it counts as exponent zero, so "1e" and "1e+" read as 1.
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

    // Zero is settled before the exponent is looked at, so "0e999999" is zero, and "-0" keeps its
    // sign.
    if (digits == 0 && !inexact) {
        value = negative ? -0.0L : 0.0L;
        return true;
    }
    // "12.5e3" has digits 125, exponent10 -1 and exponentPart 3, so e is 2 and the result 125 ·
    // 100 = 12500.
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
    // An exponent mark without digits is left out of the copy; strtold would stop in front of it
    // and the test of the end below would refuse the text.
    if (numberEnd > mantissaEnd + 1 && IsDigit(text[numberEnd - 1])) {
        copy.append(text.substr(mantissaEnd, numberEnd - mantissaEnd));
    }
    errno = 0;
    char *end = nullptr;
    const Real result = strtold_l(copy.c_str(), &end, CLocale());
    // Only an infinite result is refused for its size; a number too small for a Real is accepted
    // as what the library returns.
    if (end != copy.c_str() + copy.size() || std::isinf(result)) {
        return false; // overflow
    }
    value = result;
    return true;
}

} // namespace number_text_detail

// A refusal by the short reader is not final: ToNumberPlain then reads the text from its start and
// decides.
bool ToNumber(std::string_view text, Real &value) {
    return ToNumberShort(text, value) || ToNumberPlain(text, value);
}

// A text that is no number clears normalised and returns false, while a number beyond the range of
// a double throws: "1e400" fits a Real but becomes infinite as a double.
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

std::string ExactNumberText(Real value) {
    if (!std::isfinite(value)) {
        throw Error(kInvalidOperationText);
    }
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back to exactly this
    // value, so 2.5 gives "2.5" with no padding.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace core
