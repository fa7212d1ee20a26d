/*
 * Checks number formatting and parsing against tables of fixed texts and against strtold, with
 * attention to rounding ties, range limits and refused input. Most tests walk a table of rows,
 * call one routine per row and compare either the text or the bits of the value. Targets are
 * loaded with a marker value beforehand, so a refusal that writes to them, or a success that does
 * not, shows up. Some routines serve as the reference for others: the double overload is held
 * against the Real one, and the short in-place reader against ToNumber. The locale fixture at the
 * end changes LC_NUMERIC for the whole process, so it has to put it back after its test.
 */
#include "core/error.h"
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace core {
namespace {

// Compares the ten bytes that carry an 80-bit extended value. The rest of a long double is padding
// whose content is unspecified, so comparing sizeof(Real) bytes could fail for equal values.
// Unlike ==, this also tells -0 from 0.
bool SameBits(Real a, Real b) {
    return std::memcmp(&a, &b, 10) == 0;
}

TEST(FormatCoordinate, Examples) {
    struct Row {
        const char *name;
        Real value;
        const char *text;
    };
    // The sign follows the rounded digits, not the input: -0.00005 keeps its minus as -0.0001,
    // while -0.00004 rounds to zero and loses it. Above 1e18 only 18 digits survive:
    // 1234567890123456789012 begins 123456789012345678 and goes on with 9, so it becomes
    // 123456789012345679 followed by four zeros.
    const Row rows[] = {
        {"half_up", 0.00005L, "0.0001"},
        {"negative_half_away_from_zero", -0.00005L, "-0.0001"},
        {"negative_below_half_is_plain_zero", -0.00004L, "0.0000"},
        {"negative_zero", -0.0L, "0.0000"},
        {"zero", 0.0L, "0.0000"},
        {"tiny_negative", -1e-300L, "0.0000"},
        {"smallest_subnormal", std::numeric_limits<Real>::denorm_min(), "0.0000"},
        {"seven_digit_coordinate", 1234567.891L, "1234567.8910"},
        {"default_a_of_5480", -58.3699999984192L, "-58.3700"},
        // Exact binary ties at the fifth decimal go away from zero, where
        // printf("%.4Lf") would give 0.0312.
        {"binary_tie_1_32", 0.03125L, "0.0313"},
        {"negative_binary_tie_1_32", -0.03125L, "-0.0313"},
        {"binary_tie_5_32", 0.15625L, "0.1563"},
        {"binary_tie_with_integer_part", 2570000.03125L, "2570000.0313"},
        {"carry_into_integer_part", 9.99995L, "10.0000"},
        {"carry_negative", -99.99995L, "-100.0000"},
        {"just_below_half", 0.000049999L, "0.0000"},
        // 18 significant digits first: 0.0000499999999999999999999 rounds to
        // 0.0000500000000000000000 and then up to 0.0001.
        {"double_rounding_through_18_digits", 0.0000499999999999999999999L, "0.0001"},
        {"one_decimal", 12.3L, "12.3000"},
        {"integer", 2570000, "2570000.0000"},
        // 19 significant digits exactly half way: the 18-digit step goes to
        // the even digit, not away from zero.
        {"nineteen_digit_tie_to_even_down", 123456789012345678.5L, "123456789012345678.0000"},
        {"nineteen_digit_tie_to_even_up", 123456789012345677.5L, "123456789012345678.0000"},
        {"largest_below_1e18", 999999999999999999.0L, "999999999999999999.0000"},
        {"rounds_up_to_1e18", 999999999999999999.75L, "1000000000000000000.0000"},
        {"at_1e18", 1e18L, "1000000000000000000.0000"},
        {"above_1e18_zeros_after_18_digits", 1e20L, "100000000000000000000.0000"},
        {"above_1e18_rounded_to_18_digits", 1234567890123456789012.0L,
         "1234567890123456790000.0000"},
        {"negative_above_1e18", -3e19L, "-30000000000000000000.0000"},
        {"power_of_ten_boundary_below", 0.0001L, "0.0001"},
        {"power_of_ten_boundary_above", 100000.0L, "100000.0000"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatCoordinate(row.value), row.text);
        // The text already in the string has to survive; starting from an empty one would not tell
        // appending from overwriting.
        std::string appended = "x";
        AppendCoordinate(appended, row.value);
        EXPECT_EQ(appended, std::string("x") + row.text);
    }
}

// A double is written as the same value as Real: the doubles next to the
// ends of the fast range, near halves of the fourth decimal, and random bits.
TEST(FormatCoordinate, DoubleGivesTheTextOfItsValueAsReal) {
    // Both ends, 2^-15 and 2^36, are paired with the double just below them, so a comparison that
    // is off by one value sends one of the pair down the wrong path.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.00005,
                                  -0.00005,
                                  0.03125,
                                  2570000.03125,
                                  38454503.53295,
                                  std::ldexp(1.0, -15),
                                  std::nextafter(std::ldexp(1.0, -15), 0.0),
                                  std::ldexp(1.0, 36),
                                  std::nextafter(std::ldexp(1.0, 36), 0.0),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  -1e18,
                                  9.99995};
    // A fixed seed and unsigned arithmetic, which wraps modulo 2^64 by definition, give the same
    // values on every run, so a failure can be repeated.
    std::uint64_t state = 0x9e3779b97f4a7c15;
    for (int i = 0; i < 100000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Doubles from 2^-20 to 2^40, either sign: the fast range and past it.
        const std::uint64_t exponent = 1023 - 20 + (state >> 58);
        // The mask keeps the sign bit and the 52 fraction bits and clears the 11 exponent bits
        // between them; the chosen biased exponent then goes into that gap. It stays far from 0
        // and 2047, so no subnormal, infinity or NaN can arise here.
        const std::uint64_t bits = (state & 0x800fffffffffffffULL) | (exponent << 52);
        double value = 0;
        // Copying the bytes is the defined way to turn a bit pattern into a double; reading it
        // through a cast pointer would break the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    for (const double value : values) {
        std::string fromDouble = "x";
        AppendCoordinate(fromDouble, value);
        std::string fromReal = "x";
        // The cast picks the Real overload. Widening a double to the 80-bit format is exact, so
        // both calls are given the same value and a difference can only come from the formatting.
        AppendCoordinate(fromReal, static_cast<Real>(value));
        ASSERT_EQ(fromDouble, fromReal) << value;
    }
    // These two stay out of the list above because they have no text to compare: the double
    // overload has to throw for them by itself.
    for (const double value :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        std::string text;
        EXPECT_THROW(AppendCoordinate(text, value), Error);
    }
}

// The numbers sit where digit handling changes: one and two digits, eight and nine digits, and
// both ends of the type. The minimum matters most, since its magnitude, 2^63, does not fit in
// int64_t and plain negation would overflow.
TEST(WriteWholeNumber, AsToString) {
    for (const std::int64_t number :
         {std::int64_t{0}, std::int64_t{7}, std::int64_t{10}, std::int64_t{12345678},
          std::int64_t{99999999}, std::int64_t{100000000}, std::int64_t{-1},
          std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        char buffer[kWholeNumberBufferChars];
        const char *end = WriteWholeNumber(buffer, number);
        // The text runs from the buffer's start to the returned end, and no terminating NUL is
        // relied on. The cast gives both arguments the same type, which the iterator-pair
        // constructor of std::string needs.
        EXPECT_EQ(std::string(static_cast<const char *>(buffer), end), std::to_string(number));
    }
}

TEST(FormatCoordinate, LargestValueHasAllItsDigits) {
    const std::string text = FormatCoordinate(std::numeric_limits<Real>::max());
    // The largest Real is about 1.19e4932, which has 4933 digits before the point; the point and
    // four decimals add 5. Only the first 18 digits are significant, so the integer part ends in
    // zeros.
    EXPECT_EQ(text.size(), 4933u + 5u);
    EXPECT_EQ(text.substr(0, 18), "118973149535723177");
    EXPECT_EQ(text.substr(text.size() - 6), "0.0000");
}

TEST(FormatCoordinate, RefusesNanAndInfinity) {
    // Neither value has decimal digits, so the contract is an exception and not some placeholder
    // text that could end up in output unnoticed.
    for (Real v : {std::numeric_limits<Real>::quiet_NaN(), std::numeric_limits<Real>::infinity(),
                   -std::numeric_limits<Real>::infinity()}) {
        EXPECT_THROW(FormatCoordinate(v), Error);
    }
}

TEST(WriteCoordinate, SameTextAsFormatCoordinateOrNothing) {
    struct Row {
        const char *name;
        Real value;
        const char *text; // nullptr: left to AppendCoordinate
    };
    // A null result depends on the rounded value, not on the input: 999999999999999999.75 is below
    // 1e18 but reaches it at 18 digits, so it is left to AppendCoordinate. The longest text
    // written here is -999999999999999999.0000 with 24 characters.
    const Row rows[] = {
        {"coordinate", 2570000.03125L, "2570000.0313"},
        {"negative_coordinate", -430000.00005L, "-430000.0001"},
        {"zero", 0.0L, "0.0000"},
        {"negative_zero", -0.0L, "0.0000"},
        {"below_the_direct_range", 3e-5L, "0.0000"},
        {"above_the_direct_range", 1e11L, "100000000000.0000"},
        {"nineteen_digits_next_to_1e18", -999999999999999999.0L, "-999999999999999999.0000"},
        {"rounds_up_to_1e18", 999999999999999999.75L, nullptr},
        {"at_1e18", 1e18L, nullptr},
        {"largest", std::numeric_limits<Real>::max(), nullptr},
        {"infinity", std::numeric_limits<Real>::infinity(), nullptr},
        {"nan", std::numeric_limits<Real>::quiet_NaN(), nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // One byte more than the promised size serves as a guard: the '#' in it must still be
        // there after the longest text.
        char buffer[kCoordinateBufferChars + 1];
        std::memset(buffer, '#', sizeof buffer);
        const char *end = WriteCoordinate(buffer, row.value);
        if (row.text == nullptr) {
            EXPECT_EQ(end, nullptr);
            // A null return promises an untouched buffer, so the whole of it is compared and not
            // just its first byte.
            EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#'));
            continue;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(std::string(static_cast<const char *>(buffer), end), row.text);
        EXPECT_EQ(FormatCoordinate(row.value), row.text);
        EXPECT_EQ(buffer[sizeof buffer - 1], '#');
    }
}

TEST(IsNumber, Grammar) {
    struct Row {
        const char *text;
        bool number;
    };
    // This grammar differs from what ToNumber takes. Leading blanks pass but trailing ones do not,
    // and an exponent letter needs at least one digit after it, whereas ToNumber reads "12.5 " and
    // "1e". The size of the number plays no part: "1e400000" is a number here although no Real can
    // hold it.
    const Row rows[] =
        {
            {"12.5", true},   {" 12.5", true},    {"+3", true},       {"-0.5", true},
            {".5", true},     {"5.", true},       {".", true},        {"1E-3", true},
            {"1e+3", true},   {"1e400000", true}, {"   -.5e7", true}, {"+.", true},
            {"", false},      {" ", false},       {"+", false},       {"-", false},
            {"12.5 ", false}, {"1e", false},      {"1e+", false},     {"1.2.3", false},
            {"1,5", false},   {"e5", false},      {"1 000", false},   {"\t1", false},
            {"12a", false},   {"1e5.5", false},   {"--1", false},     {"0x10", false},
            {"１２", false}, // full-width digits
        };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string("'") + row.text + "'");
        EXPECT_EQ(IsNumber(row.text), row.number);
    }
}

TEST(ToNumber, AcceptedTexts) {
    struct Row {
        const char *text;
        Real value;
    };
    // Limits worth knowing before changing the reader: 1e-4950 is below the smallest normal Real
    // and must come out as a subnormal, and a zero mantissa stays zero however large its exponent
    // is, so "0e999999999999" is no overflow.
    const Row rows[] = {
        {"12.5", 12.5L},
        {"12.5 ", 12.5L},
        {"  -7  ", -7.0L},
        {"1e", 1.0L},
        {"1E+", 1.0L},
        {".", 0.0L},
        {"5.", 5.0L},
        {".5", 0.5L},
        {"+3", 3.0L},
        {"1e3", 1000.0L},
        {"2570000.1234", 2570000.1234L},
        {"0.1", 0.1L},
        {"-58.3699999984192", -58.3699999984192L},
        {"1.84869667424633E-16", 1.84869667424633E-16L},
        {"00000000000000000000000000001.5", 1.5L},
        {"0.000000000000000000000000000000000001", 1e-36L},
        {"123456789012345678901234567890", 123456789012345678901234567890.0L},
        {"1e4932", 1e4932L},
        {"1e-4950", 1e-4950L},
        {"0e999999999999", 0.0L},
        // Around the plain form read without the general scan: up to 19
        // digits with one point; 20 digits take the general scan.
        {"9999999999999999999", 9999999999999999999.0L},
        {"999999999999999999.9", 999999999999999999.9L},
        {"1.234567890123456789", 1.234567890123456789L},
        {"12345678901234567890", 12345678901234567890.0L},
        {"-.5", -0.5L},
        {"+2570000.", 2570000.0L},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string("'") + row.text + "'");
        // The start value 42 is the result of no row, so a reader that returns true without
        // storing anything fails, also for the texts that mean zero.
        Real value = 42;
        ASSERT_TRUE(ToNumber(row.text, value));
        EXPECT_TRUE(SameBits(value, row.value)) << static_cast<double>(value);
    }
}

TEST(ToNumber, NegativeZeroKeepsItsSign) {
    Real value = 1;
    ASSERT_TRUE(ToNumber("-0", value));
    EXPECT_EQ(value, 0);
    // The comparison before this one holds for both zeros; only the sign bit shows that the minus
    // was kept.
    EXPECT_TRUE(std::signbit(value));
}

TEST(ToNumber, RefusedTextsLeaveTheTargetAlone) {
    // Overflow is refused like bad syntax: the largest Real is about 1.19e4932, so 1e4932 is read
    // and 1e4933 is not. The words and the hexadecimal form are listed because strtold would take
    // them.
    const char *refused[] = {
        "",    " ",    "+",      "-",       "1,5",
        "12a", "e5",   "1.2.3",  "1 2",     "\t1",
        "1\t", "1e5x", "1e4933", "-1e4933", "1e99999999999999999999",
        "nan", "inf",  "0x1p3",  "1_000",   "１２",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(std::string("'") + text + "'");
        Real value = 42.25L;
        EXPECT_FALSE(ToNumber(text, value));
        EXPECT_TRUE(SameBits(value, 42.25L));
    }
}

// The text in a heap block of exactly its size, so that a reader running
// past its end shows up under the address sanitizer.
class ExactText {
public:
    explicit ExactText(const std::string &text)
        : m_bytes(new char[text.size() + 1]), m_size(text.size()) {
        std::memcpy(m_bytes.get(), text.data(), text.size());
    }
    // The view borrows the block and is valid only as long as this object lives. A temporary
    // ExactText inside a call is fine, since it lasts until the end of the full expression.
    std::string_view View() const { return {m_bytes.get(), m_size}; }

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size;
};

// The reference value. strtold skips leading blanks and stops at the first character it cannot
// use, so trailing blanks do no harm. It follows LC_NUMERIC and therefore needs a locale with a
// decimal point.
Real Strtold(const std::string &text) {
    return std::strtold(text.c_str(), nullptr);
}

// Digits are read eight at a time: every length from 1 to 21 digits, with the
// point at every place or missing, signed or not, crosses the word boundaries
// at 8 and 16 and the 19-digit limit of the exact path.
TEST(ToNumber, DigitRunsAcrossWordBoundaries) {
    const std::string digits = "918273645546372819123";
    for (const char *sign : {"", "-", "+"}) {
        for (std::size_t n = 1; n <= digits.size(); ++n) {
            // The last round, point == n + 1, leaves the point out. For three digits the texts are
            // ".918", "9.18", "91.8", "918." and "918".
            for (std::size_t point = 0; point <= n + 1; ++point) {
                std::string text = sign + digits.substr(0, n);
                if (point <= n) {
                    // The offset skips the sign, so that point 0 puts the point between the sign
                    // and the first digit.
                    text.insert(std::strlen(sign) + point, ".");
                }
                SCOPED_TRACE("'" + text + "'");
                const ExactText exact(text);
                Real value = 42;
                ASSERT_TRUE(ToNumber(exact.View(), value));
                EXPECT_TRUE(SameBits(value, Strtold(text)));
            }
        }
    }
    for (const char *text : {".", "-.", "+."}) {
        SCOPED_TRACE(text);
        Real value = 42;
        ASSERT_TRUE(ToNumber(ExactText(text).View(), value));
        EXPECT_EQ(value, 0);
        // A lone point reads as zero and still takes its sign from the text: "-." gives -0.
        EXPECT_EQ(std::signbit(value), text[0] == '-');
    }
}

// A byte that is no digit, at every place of texts of 1 to 20 characters:
// the bytes next to the digits ('/' and ':'), blanks, NUL, a second point,
// and bytes above 0x7F whose sums carry into the next byte.
TEST(ToNumber, NonDigitAtEveryPlace) {
    // Twenty characters with the point at index 11, so cutting the text short gives whole numbers
    // up to length 11, a trailing point at 12 and decimals beyond that.
    const std::string base = "25700001234.56789012";
    const char others[] = {'/', ':',    ' ',    '\0',   '.',    ',',   'a',
                           '-', '\x80', '\xB9', '\xBA', '\xC6', '\xFF'};
    for (std::size_t length = 1; length <= base.size(); ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const char other : others) {
                std::string text = base.substr(0, length);
                text[at] = other;
                SCOPED_TRACE("length " + std::to_string(length) + ", byte " +
                             std::to_string(static_cast<unsigned char>(other)) + " at " +
                             std::to_string(at));
                // The grammar: a number, then blanks only.
                const std::size_t last = text.find_last_not_of(' ');
                // Some replacements leave a valid number, so the expected answer is worked out for
                // each text: a blank makes " 57" and "25 " readable but not "2 7". Trailing blanks
                // are cut off first because IsNumber refuses them while ToNumber does not. An
                // all-blank text and one with a NUL count as refused without asking IsNumber.
                const bool number = last != std::string::npos &&
                                    text.find('\0') == std::string::npos &&
                                    IsNumber(std::string_view(text).substr(0, last + 1));
                Real value = 42;
                ASSERT_EQ(ToNumber(ExactText(text).View(), value), number);
                if (number) {
                    EXPECT_TRUE(SameBits(value, Strtold(text)));
                } else {
                    EXPECT_TRUE(SameBits(value, 42));
                }
            }
        }
    }
}

// The short form read in place: the end it gives, and the value ToNumber
// gives for the bytes up to that end.
TEST(ReadShortNumber, EndsAfterTheDigits) {
    struct Row {
        const char *name;
        std::string line;
        std::size_t at;  // where the number starts
        long long taken; // bytes of the number; -1: not the short form
    };
    // The short form holds at most seven digits on each side of the point; an eighth gives null
    // instead of a shortened number. The reader stops at the first byte that does not belong, so
    // "12.5e3" yields 12.5 with the end at the 'e'. A caller has to look at that byte before it
    // takes the number as complete.
    const Row rows[] = {
        {.name = "coordinate_then_blank", .line = "1 2570000.1234 430000.5", .at = 2, .taken = 12},
        {.name = "coordinate_at_line_end", .line = "1 2570000.1234 430000.5", .at = 15, .taken = 8},
        {.name = "seven_digits_each_side", .line = "1234567.1234567,", .at = 0, .taken = 15},
        {.name = "integer", .line = "42,", .at = 0, .taken = 2},
        {.name = "sign_and_fraction_only", .line = "-.5x", .at = 0, .taken = 3},
        {.name = "plus", .line = "+7.", .at = 0, .taken = 3},
        {.name = "stops_at_a_second_point", .line = "12.34.5", .at = 0, .taken = 5},
        {.name = "stops_at_an_exponent", .line = "12.5e3", .at = 0, .taken = 4},
        {.name = "eight_integer_digits", .line = "12345678 ", .at = 0, .taken = -1},
        {.name = "eight_decimals", .line = "1.12345678", .at = 0, .taken = -1},
        {.name = "lone_point", .line = ". 1", .at = 0, .taken = -1},
        {.name = "sign_alone", .line = "+ 1", .at = 0, .taken = -1},
        {.name = "nothing_left", .line = "1 ", .at = 2, .taken = -1},
        {.name = "letter", .line = "x1", .at = 0, .taken = -1},
        {.name = "blank_first", .line = " 1", .at = 0, .taken = -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ExactText exact(row.line);
        const std::string_view line = exact.View();
        const char *const begin = line.data();
        Real value = 42.25L;
        // Besides the place where the number starts, the reader is given both ends of the line,
        // which are the bounds of the bytes that exist.
        const char *end = ReadShortNumber(begin + row.at, begin, begin + line.size(), value);
        if (row.taken < 0) {
            EXPECT_EQ(end, nullptr);
            EXPECT_TRUE(SameBits(value, 42.25L));
            continue;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end - (begin + row.at), row.taken);
        Real expected = 0;
        // ToNumber sees exactly the bytes the short reader claims to have used, so the end and the
        // value have to agree with each other.
        ASSERT_TRUE(ToNumber(line.substr(row.at, static_cast<std::size_t>(row.taken)), expected));
        EXPECT_TRUE(SameBits(value, expected));
    }
}

TEST(ReadShortDecimal, AcceptsPlainDecimalsUpTo19Digits) {
    struct Row {
        const char *text;
        double value;
    };
    // A whole number up to 2^53 and a power of ten up to 10^22 are both exact doubles, so a single
    // division of the two gives the nearest double. Leading zeros count towards the 19 digits:
    // eighteen of them and a 5 just fit.
    const Row rows[] = {
        {"38.542409357", 38.542409357},
        {"-0.5", -0.5},
        {"+3", 3.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"0", 0.0},
        {"114.0000000000", 114.0},
        {"2570000.1234", 2570000.1234},
        {"9007199254740992", 9007199254740992.0},   // 2^53
        {"0.9007199254740992", 0.9007199254740992}, // 2^53 digits, 16 decimals
        {".0000000000000000001", 1e-19},            // 19 decimals
        {"000000000000000000.5", 0.5},              // 19 digits with the zeros
        {"-179.9999999999999", -179.9999999999999},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string("'") + row.text + "'");
        double value = 42;
        ASSERT_TRUE(ReadShortDecimal(row.text, value));
        // Exact equality is meant: the literal is the double nearest to the same decimal, and a
        // result one step away is a failure.
        EXPECT_EQ(value, row.value);
    }
    double zero = 1;
    ASSERT_TRUE(ReadShortDecimal("-0", zero));
    EXPECT_TRUE(std::signbit(zero));
}

TEST(ReadShortDecimal, RefusesEverythingElseLeavingTheTargetAlone) {
    // A refusal does not mean that the text is no number: "1e3", " 1" and "9007199254740993" are
    // all numbers that ToNumber reads. The last is 2^53 + 1, the first whole number that a double
    // cannot hold. Callers need another reader to fall back on.
    const char *refused[] = {
        "",
        ".",
        "+",
        "-",
        "-.",
        " 1",
        "1 ",
        "1e3",
        "1.2.3",
        "12a",
        "1,5",
        "--1",
        "+-1",
        "\t1",
        "nan",
        "inf",
        "12345678901234567890",  // 20 digits
        "0000000000000000000.5", // 20 digits with the zeros
        "9007199254740993",      // above 2^53
        "0.0000000000000000001", // 20 digits with the zero
        "30°30'",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(std::string("'") + text + "'");
        double value = 42.25;
        EXPECT_FALSE(ReadShortDecimal(text, value));
        EXPECT_EQ(value, 42.25);
    }
}

// Saved parameters read back to the same 80 bits: the shortest text, in
// fixed or scientific form, through ToNumber.
TEST(ExactNumberText, ReadsBackBitForBit) {
    struct Row {
        const char *name;
        Real value;
        const char *text; // nullptr: only the round trip is checked
    };
    // The shorter notation wins: 0.00001 takes seven characters in fixed form and five as "1e-05",
    // while -2531700.125 stays fixed. Negative zero keeps its sign here, unlike in
    // FormatCoordinate, because the text must restore every bit.
    const Row rows[] = {
        {"short decimal", -2531700.125L, "-2531700.125"},
        {"small", 0.00001L, "1e-05"},
        {"negative zero", -0.0L, "-0"},
        {"a third", 1.0L / 3, nullptr},
        {"scale near one", 0.99999894479272866123L, nullptr},
        {"zone prefix y", 38532123.98765432101L, nullptr},
        {"largest", std::numeric_limits<Real>::max(), nullptr},
        {"smallest normal", std::numeric_limits<Real>::min(), nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = ExactNumberText(row.value);
        if (row.text != nullptr) {
            EXPECT_EQ(text, row.text);
        }
        Real back = 1;
        // Reading back through ToNumber ties the two together: a change to either one that loses
        // the last bit breaks saved values.
        ASSERT_TRUE(ToNumber(text, back)) << text;
        EXPECT_EQ(std::memcmp(&back, &row.value, 10), 0) << text;
    }
    EXPECT_THROW(ExactNumberText(std::numeric_limits<Real>::infinity()), Error);
    EXPECT_THROW(ExactNumberText(std::numeric_limits<Real>::quiet_NaN()), Error);
}

TEST(NormalizeNumberText, GoesThroughDouble) {
    struct Row {
        const char *text;
        const char *normalised;
    };
    // The step through double is visible in the result. Read as Real, 2.00005 is so close to the
    // half that rounding to 18 digits restores it and the text would be 2.0001; the error of the
    // double is large enough to survive that step, which gives 2.0000.
    const Row rows[] = {
        {"12.3", "12.3000"},
        {"-0.5", "-0.5000"},
        {" 7", "7.0000"},
        {"1e3", "1000.0000"},
        {"2531725.21758066", "2531725.2176"},
        {"2.00005", "2.0000"}, // its nearest double lies just below the half
        {"1.00005", "1.0001"},
        {"-0", "0.0000"},
        {"1e-400", "0.0000"}, // underflows the double range to zero
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // Old content has to be replaced, not appended to, so the string starts out filled.
        std::string normalised = "junk";
        ASSERT_TRUE(NormalizeNumberText(row.text, normalised));
        EXPECT_EQ(normalised, row.normalised);
    }
}

TEST(NormalizeNumberText, RefusalsAndOverflow) {
    std::string normalised = "junk";
    EXPECT_FALSE(NormalizeNumberText("12a", normalised));
    // Unlike ToNumber, which leaves its target alone, a refusal here empties the string.
    EXPECT_EQ(normalised, "");
    EXPECT_FALSE(NormalizeNumberText("1,5", normalised));
    // 1e400 fits a Real but not a double, whose limit is about 1.8e308, so overflow is an error
    // apart from a refused text. The catch block is there to check the message, which EXPECT_THROW
    // would not do; without the ADD_FAILURE a call that does not throw would pass.
    try {
        NormalizeNumberText("1e400", normalised);
        ADD_FAILURE() << "1e400 is beyond the double range";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), kOverflowText);
    }
}

// A Qt application switches LC_NUMERIC to the user's locale; number text must
// not follow it.
class CommaLocale : public testing::Test {
protected:
    void SetUp() override {
        // With a null name setlocale only reports the current setting. The string it returns may
        // be overwritten by the next call, so it is copied before the loop changes the locale.
        m_saved = std::setlocale(LC_NUMERIC, nullptr);
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8",
                                 "es_ES.UTF-8", "it_IT.UTF-8", "nl_NL.UTF-8"}) {
            // A null result means that the locale is not installed and leaves the setting as it
            // was, so the loop can go on to the next name.
            if (std::setlocale(LC_NUMERIC, name) != nullptr) {
                m_active = name;
                break;
            }
        }
        // Under a locale with a point the test would pass without proving anything, so it is
        // reported as skipped. Skipping in SetUp keeps the test body from running.
        if (m_active.empty()) {
            GTEST_SKIP()
                << "no locale with a decimal comma is installed (./test.sh makes de_DE.UTF-8)";
        }
        // A locale's name does not guarantee its decimal sign, so the comma is confirmed before
        // the body relies on it.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    // The locale belongs to the process, not to the fixture; left switched, it would make strtold
    // in later tests stop at the decimal point.
    void TearDown() override { std::setlocale(LC_NUMERIC, m_saved.c_str()); }

private:
    std::string m_saved;
    // Name of the locale that was switched on; empty when none of the candidates could be set.
    std::string m_active;
};

TEST_F(CommaLocale, NumberTextStaysWithThePoint) {
    EXPECT_EQ(FormatCoordinate(1234567.891L), "1234567.8910");
    EXPECT_EQ(FormatCoordinate(1e20L), "100000000000000000000.0000");
    Real value = 0;
    // A reader that followed the locale would stop at the point and give 2570000, or refuse the
    // text.
    ASSERT_TRUE(ToNumber("2570000.1234", value));
    EXPECT_EQ(value, 2570000.1234L);
    // With 24 digits and an exponent this text is beyond the plain form of up to 19 digits, so the
    // other path is tried under the comma locale as well.
    ASSERT_TRUE(ToNumber("1.23456789012345678901234e-3", value)); // the slow reader
    EXPECT_EQ(value, 1.23456789012345678901234e-3L);
    EXPECT_FALSE(ToNumber("1,5", value));
    EXPECT_TRUE(IsNumber("1.5"));
    EXPECT_FALSE(IsNumber("1,5"));
    std::string normalised;
    ASSERT_TRUE(NormalizeNumberText("1.00005", normalised));
    EXPECT_EQ(normalised, "1.0001");
}

} // namespace
} // namespace core
