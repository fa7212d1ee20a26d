// The fast number text against slow, independent references on millions of
// values: FormatCoordinate against printf's 18 significant digits followed by
// a decimal rounding, ToNumber against strtold, both to the last bit.
#include "core/number_text.h"
#include "tests/support/reference_number_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace core {
namespace {

void ExpectSameText(Real value) {
    const std::string fast = FormatCoordinate(value);
    const std::string reference = testing_support::ReferenceFormat(value);
    if (fast != reference) {
        char bits[64];
        std::snprintf(bits, sizeof bits, "%La", value);
        FAIL() << "value " << bits << ": fast " << fast << ", reference " << reference;
    }
}

TEST(FormatCoordinateRandom, UniformOverBinaryExponents) {
    std::mt19937_64 random(1);
    std::uniform_int_distribution<int> exponent(-20, 62); // |v| from 1e-6 to beyond 1e18
    for (int i = 0; i < 1'500'000; ++i) {
        const Real mantissa = static_cast<Real>(random() | (1ULL << 63)) / 18446744073709551616.0L;
        Real v = std::ldexp(mantissa, exponent(random));
        if (i & 1) {
            v = -v;
        }
        ExpectSameText(v);
        if (HasFailure()) {
            return;
        }
    }
}

TEST(FormatCoordinateRandom, AtAndNextToDecimalHalfwayPoints) {
    // Texts with five decimals ending in 5 are the halfway points of the
    // four-decimal rounding; their nearest values and the neighbours a few
    // ulps away cover both sides of every tie.
    std::mt19937_64 random(2);
    std::uniform_int_distribution<long long> integer(0, 99'999'999'999LL);
    std::uniform_int_distribution<int> decimals(0, 9999);
    std::uniform_int_distribution<int> digitsOfInteger(0, 11);
    for (int i = 0; i < 250'000; ++i) {
        const long long scale = static_cast<long long>(std::pow(10, digitsOfInteger(random)));
        char text[64];
        std::snprintf(text, sizeof text, "%s%lld.%04d5", (i & 1) ? "-" : "",
                      integer(random) % scale, decimals(random));
        Real v = 0;
        ASSERT_TRUE(ToNumber(text, v)) << text;
        Real down = v;
        Real up = v;
        ExpectSameText(v);
        for (int k = 0; k < 3; ++k) {
            down = std::nextafter(down, -INFINITY);
            up = std::nextafter(up, INFINITY);
            ExpectSameText(down);
            ExpectSameText(up);
        }
        if (HasFailure()) {
            return;
        }
    }
}

TEST(FormatCoordinateRandom, ExactBinaryTiesAndPowersOfTen) {
    // k / 2^n: every value with up to five binary places below the point is
    // a decimal that ends exactly in 5 at or before the fifth place.
    std::mt19937_64 random(3);
    for (int n = 1; n <= 24; ++n) {
        for (int i = 0; i < 20'000; ++i) {
            const Real v = std::ldexp(static_cast<Real>(random() % (1ULL << 40)), -n);
            ExpectSameText(v);
            ExpectSameText(-v);
        }
    }
    // The decimal exponent changes at powers of ten.
    for (int e = -6; e <= 19; ++e) {
        Real p = std::pow(10.0L, static_cast<Real>(e));
        Real down = p;
        Real up = p;
        ExpectSameText(p);
        for (int k = 0; k < 50; ++k) {
            down = std::nextafter(down, 0.0L);
            up = std::nextafter(up, INFINITY);
            ExpectSameText(down);
            ExpectSameText(up);
        }
    }
}

TEST(FormatCoordinateRandom, NineteenDigitTies) {
    // Values with 19 significant digits ending in 5 that the 80-bit format
    // holds exactly: integers and halves from 2^55 up to 10^18.
    std::mt19937_64 random(4);
    std::uniform_int_distribution<unsigned long long> big(1ULL << 55, 999'999'999'999'999'999ULL);
    for (int i = 0; i < 200'000; ++i) {
        const unsigned long long n = big(random);
        ExpectSameText(static_cast<Real>(n) + 0.5L);
        ExpectSameText(static_cast<Real>(n / 10 * 10 + 5));
        if (HasFailure()) {
            return;
        }
    }
}

// Doubles are written from their own bits: the text of the value as Real.
void ExpectSameTextForDouble(double value) {
    std::string fast;
    AppendCoordinate(fast, value);
    const std::string reference = testing_support::ReferenceFormat(static_cast<Real>(value));
    if (fast != reference) {
        char bits[64];
        std::snprintf(bits, sizeof bits, "%a", value);
        FAIL() << "double " << bits << ": fast " << fast << ", reference " << reference;
    }
}

TEST(FormatCoordinateRandom, DoublesOverBinaryExponentsAndNextToHalves) {
    std::mt19937_64 random(9);
    std::uniform_int_distribution<int> exponent(-20, 62);
    std::uniform_int_distribution<long long> tenThousandths(0, 99'999'999'999'999LL);
    for (int i = 0; i < 1'000'000; ++i) {
        double v = 0;
        if (i % 2 == 0) {
            const double mantissa =
                static_cast<double>(random() >> 11 | (1ULL << 52)) / 9007199254740992.0;
            v = std::ldexp(mantissa, exponent(random));
        } else {
            // The double nearest a halfway point of the fourth decimal, and
            // its neighbours.
            const long long n = tenThousandths(random) >> (random() % 40);
            v = (static_cast<double>(n) + 0.5) / 10000;
            v = i % 3 == 0 ? std::nextafter(v, 0.0) : i % 3 == 1 ? std::nextafter(v, 1e300) : v;
        }
        ExpectSameTextForDouble(i % 4 < 2 ? v : -v);
        if (HasFailure()) {
            return;
        }
    }
}

// A random text in the number grammar of ToNumber.
std::string RandomNumberText(std::mt19937_64 &random) {
    std::string text;
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    const auto digits = [&](int count) {
        for (int i = 0; i < count; ++i) {
            text += static_cast<char>('0' + random() % 10);
        }
    };
    if (chance(10)) {
        text.append(random() % 3 + 1, ' ');
    }
    if (chance(30)) {
        text += chance(50) ? '-' : '+';
    }
    const int before = static_cast<int>(random() % 22);
    const int after = static_cast<int>(random() % 22);
    digits(before);
    if (before == 0 || chance(70)) {
        text += '.';
        digits(after);
    }
    if (chance(30)) {
        text += chance(50) ? 'e' : 'E';
        if (chance(50)) {
            text += chance(50) ? '-' : '+';
        }
        const int kind = static_cast<int>(random() % 10);
        if (kind == 0) {
            digits(4); // up to 9999: overflow and underflow
        } else if (kind == 1) {
            // nothing: "1e" is 1
        } else {
            digits(static_cast<int>(random() % 2 + 1));
        }
    }
    if (chance(10)) {
        text.append(random() % 3 + 1, ' ');
    }
    return text;
}

TEST(ToNumberRandom, MatchesStrtoldToTheLastBit) {
    std::mt19937_64 random(5);
    int compared = 0;
    for (int i = 0; i < 2'000'000; ++i) {
        const std::string text = RandomNumberText(random);
        // strtold reads the longest prefix it can; "1e" gives 1 and "." gives
        // nothing (which is zero in this grammar).
        errno = 0;
        char *end = nullptr;
        Real expected = std::strtold(text.c_str(), &end);
        if (end == text.c_str()) { // a mantissa of the point alone
            expected = text[text.find_first_not_of(' ')] == '-' ? -0.0L : 0.0L;
        }
        const bool overflow = std::isinf(expected);
        Real value = 7;
        const bool ok = ToNumber(text, value);
        if (overflow) {
            ASSERT_FALSE(ok) << "'" << text << "' overflows";
            ASSERT_EQ(value, 7);
            continue;
        }
        ASSERT_TRUE(ok) << "'" << text << "'";
        ++compared;
        if (std::memcmp(&value, &expected, 10) != 0) {
            char a[64];
            char b[64];
            std::snprintf(a, sizeof a, "%La", value);
            std::snprintf(b, sizeof b, "%La", expected);
            FAIL() << "'" << text << "': ToNumber " << a << ", strtold " << b;
        }
    }
    EXPECT_GT(compared, 1'900'000);
}

// ReadShortDecimal takes exactly the plain decimals whose digits (at most
// 19) make a whole number up to 2^53 with at most 22 decimals, and gives
// what std::from_chars gives for them.
TEST(ReadShortDecimalRandom, MatchesFromChars) {
    std::mt19937_64 random(8);
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    int accepted = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        std::string text;
        if (chance(30)) {
            text += chance(50) ? '-' : '+';
        }
        const auto before = static_cast<int>(random() % 12);
        const int after =
            chance(10) ? static_cast<int>(random() % 25) : static_cast<int>(random() % 13);
        for (int k = 0; k < before; ++k) {
            text += static_cast<char>('0' + random() % 10);
        }
        if (before == 0 || chance(80)) {
            text += '.';
            for (int k = 0; k < after; ++k) {
                text += static_cast<char>('0' + random() % 10);
            }
        }
        if (chance(3)) {
            text.insert(random() % (text.size() + 1), 1, "x.e 5"[random() % 5]);
        }
        // What the grammar and the limits say.
        bool plain = true;
        int digits = 0;
        int decimals = 0;
        bool seenPoint = false;
        unsigned __int128 whole = 0;
        for (std::size_t k = (text[0] == '-' || text[0] == '+') ? 1 : 0; k < text.size(); ++k) {
            const char c = text[k];
            if (c >= '0' && c <= '9') {
                ++digits;
                decimals += seenPoint ? 1 : 0;
                if (digits <= 30) {
                    whole = whole * 10 + static_cast<unsigned>(c - '0');
                }
            } else if (c == '.' && !seenPoint) {
                seenPoint = true;
            } else {
                plain = false;
            }
        }
        const bool expected = plain && digits >= 1 && digits <= 19 &&
                              whole <= (static_cast<unsigned __int128>(1) << 53) && decimals <= 22;
        double value = 42;
        const bool ok = ReadShortDecimal(text, value);
        ASSERT_EQ(ok, expected) << "'" << text << "'";
        if (!ok) {
            ASSERT_EQ(value, 42);
            continue;
        }
        ++accepted;
        double reference = 0;
        const char *first = text.data() + (text[0] == '+' ? 1 : 0);
        const auto result = std::from_chars(first, text.data() + text.size(), reference);
        ASSERT_EQ(result.ptr, text.data() + text.size()) << "'" << text << "'";
        ASSERT_EQ(std::memcmp(&value, &reference, sizeof value), 0)
            << "'" << text << "': " << value << " against " << reference;
    }
    EXPECT_GT(accepted, 500'000);
}

TEST(ToNumberRandom, CoordinateTextsMatchStrtold) {
    std::mt19937_64 random(6);
    std::uniform_int_distribution<long long> north(2'400'000'0000LL, 2'700'000'0000LL);
    for (int i = 0; i < 1'000'000; ++i) {
        const long long n = north(random);
        char text[64];
        std::snprintf(text, sizeof text, "%lld.%04lld", n / 10000, n % 10000);
        Real value = 0;
        ASSERT_TRUE(ToNumber(text, value));
        const Real expected = std::strtold(text, nullptr);
        ASSERT_EQ(std::memcmp(&value, &expected, 10), 0) << text;
    }
}

} // namespace
} // namespace core
