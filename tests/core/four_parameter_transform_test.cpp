/*
 * Checks the plane transform X = c·x + a + d·y, Y = c·y + b − d·x and its inverse, from tabulated
 * text down to the last bit. Most tests go through FourParameterTransform, which looks up a slot's
 * set in a ParameterStore; the fault tests hand a set straight to PreparedTransform and call
 * Apply. Parameter sets are written in the order a, b, c, d. A result that is not a finite number
 * has to surface as an Error and must not be returned as a point.
 */
#include "core/conversion_route.h"
#include "core/error.h"
#include "core/four_parameter_transform.h"
#include "core/number_text.h"

#include "tests/support/row_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace core {
namespace {

using TD = TransformDirection;

// One call and its expected text. The expected values are strings because the comparison is made
// after formatting to four decimals.
struct TransformRow {
    const char *name;
    Slot slot;
    TD direction;
    Real first;
    Real second;
    const char *expectedFirst;
    const char *expectedSecond;
};

// Names the row in test listings.
void PrintTo(const TransformRow &row, std::ostream *os) {
    *os << row.name;
}

class DefaultSetTransform : public testing::TestWithParam<TransformRow> {};

TEST_P(DefaultSetTransform, GivesTheTabulatedText) {
    const TransformRow &row = GetParam();
    // A store that nothing has been set in holds the default sets, so these rows pin the defaults
    // as well as the arithmetic.
    const ParameterStore store;
    const Point out = FourParameterTransform(store, row.slot, row.direction, row.first, row.second);
    EXPECT_EQ(FormatCoordinate(out.first), row.expectedFirst);
    EXPECT_EQ(FormatCoordinate(out.second), row.expectedSecond);
}

// The 54_80 rows move both the far point and the origin by −58.37 and −58.81, so that set shifts
// without visible scale or turn. The 54_CJ inverse row takes the rounded output of the forward row
// as its input and still returns to the starting point at four decimals. The MN rows give zero for
// unrelated points, since its default set multiplies and adds nothing.
INSTANTIATE_TEST_SUITE_P(Defaults, DefaultSetTransform,
                         testing::Values(TransformRow{.name = "set5480_forward",
                                                      .slot = Slot::S54_80,
                                                      .direction = TD::Forward,
                                                      .first = 2570000,
                                                      .second = 430000,
                                                      .expectedFirst = "2569941.6300",
                                                      .expectedSecond = "429941.1900"},
                                         TransformRow{.name = "set5480_inverse",
                                                      .slot = Slot::S54_80,
                                                      .direction = TD::Inverse,
                                                      .first = 2570000,
                                                      .second = 430000,
                                                      .expectedFirst = "2570058.3700",
                                                      .expectedSecond = "430058.8100"},
                                         TransformRow{.name = "set5480_forward_origin",
                                                      .slot = Slot::S54_80,
                                                      .direction = TD::Forward,
                                                      .first = 0,
                                                      .second = 0,
                                                      .expectedFirst = "-58.3700",
                                                      .expectedSecond = "-58.8100"},
                                         TransformRow{.name = "set54CJ_forward",
                                                      .slot = Slot::S54_CJ,
                                                      .direction = TD::Forward,
                                                      .first = 2570000,
                                                      .second = 430000,
                                                      .expectedFirst = "40155.7325",
                                                      .expectedSecond = "43391.9779"},
                                         TransformRow{.name = "set54CJ_inverse",
                                                      .slot = Slot::S54_CJ,
                                                      .direction = TD::Inverse,
                                                      .first = 40155.7325L,
                                                      .second = 43391.9779L,
                                                      .expectedFirst = "2570000.0000",
                                                      .expectedSecond = "430000.0000"},
                                         TransformRow{.name = "set80CJ_forward",
                                                      .slot = Slot::S80_CJ,
                                                      .direction = TD::Forward,
                                                      .first = 2570000,
                                                      .second = 430000,
                                                      .expectedFirst = "40214.3850",
                                                      .expectedSecond = "43450.4974"},
                                         TransformRow{.name = "setMN_forward_any_point",
                                                      .slot = Slot::MN,
                                                      .direction = TD::Forward,
                                                      .first = 2570000,
                                                      .second = 430000,
                                                      .expectedFirst = "0.0000",
                                                      .expectedSecond = "0.0000"},
                                         TransformRow{.name = "setMN_forward_negative_point",
                                                      .slot = Slot::MN,
                                                      .direction = TD::Forward,
                                                      .first = -12.5L,
                                                      .second = 7,
                                                      .expectedFirst = "0.0000",
                                                      .expectedSecond = "0.0000"}),
                         ::testing_support::RowName());

TEST(FourParameterTransform, FollowsTheOrderOfOperationsBitForBit) {
    // Each operation rounded to the 80-bit format, in the order of the
    // brackets; volatile keeps the compiler from reordering anything.
    const ParameterStore store;
    // A fixed seed repeats the same points on each run, so a failure can be reproduced.
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> north(2.4e6, 2.7e6);
    std::uniform_real_distribution<double> east(3.5e5, 5.5e5);
    // MN is left out: its default set sends points to zero, so c² + d² is zero and there is no
    // inverse to compare.
    for (Slot slot : {Slot::S54_80, Slot::S54_CJ, Slot::S80_CJ}) {
        const ParameterSet &s = store.Get(slot);
        for (int i = 0; i < 2000; ++i) {
            // The added 0 to 0.0006 is computed in long double, which fills low bits that a plain
            // double from the generator would leave zero.
            const volatile Real x = north(random) + 1e-4L * (i % 7);
            const volatile Real y = east(random);
            volatile Real t1 = s.c * x;
            volatile Real t2 = t1 + s.a;
            volatile Real t3 = s.d * y;
            // The offset joins the first product before the second product is added. Rounded
            // addition is not associative, so a + (c·x + d·y) could differ in the last bit and
            // fail the exact comparison below.
            const Real X = t2 + t3;
            t1 = s.c * y;
            t2 = t1 + s.b;
            t3 = s.d * x;
            const Real Y = t2 - t3;
            const Point forward = FourParameterTransform(store, slot, TD::Forward, x, y);
            ASSERT_EQ(forward.first, X);
            ASSERT_EQ(forward.second, Y);

            // The inverse takes the offsets off first, then solves with x = (c·du − d·dv)/n and y
            // = (d·du + c·dv)/n, where n = c² + d². Each numerator is divided by n at the end;
            // multiplying by a precomputed 1/n would round twice and break the bitwise match.
            volatile Real n = s.c * s.c;
            volatile Real dd = s.d * s.d;
            n = n + dd;
            volatile Real du = X - s.a;
            volatile Real dv = Y - s.b;
            volatile Real p1 = s.c * du;
            volatile Real p2 = s.d * dv;
            volatile Real numX = p1 - p2;
            p1 = s.d * du;
            p2 = s.c * dv;
            volatile Real numY = p1 + p2;
            const Point inverse = FourParameterTransform(store, slot, TD::Inverse, X, Y);
            ASSERT_EQ(inverse.first, numX / n);
            ASSERT_EQ(inverse.second, numY / n);
            // Round trip well inside 0.1 mm.
            ASSERT_LT(std::fabs(inverse.first - x), 1e-7L);
            ASSERT_LT(std::fabs(inverse.second - y), 1e-7L);
        }
    }
}

TEST(FourParameterTransform, ReadsTheStoreAtEachCall) {
    ParameterStore store;
    EXPECT_EQ(FourParameterTransform(store, Slot::MN, TD::Forward, 3, 4), (Point{0, 0}));
    // With c = 1 and d = 0 the set only shifts: 3 + 10 = 13 and 4 + 20 = 24. A result remembered
    // from the call above would still be (0, 0).
    store.Set(Slot::MN, {10, 20, 1, 0});
    EXPECT_EQ(FourParameterTransform(store, Slot::MN, TD::Forward, 3, 4), (Point{13, 24}));
    EXPECT_EQ(FourParameterTransform(store, Slot::MN, TD::Inverse, 13, 24), (Point{3, 4}));
}

TEST(FourParameterTransform, QuarterTurn) {
    ParameterStore store;
    store.Set(Slot::S54_CJ, {5, 7, 0, 1}); // X = 5 + y, Y = 7 − x
    // With c = 0 only the d terms act, so a wrong sign or swapped axis shows at once: X = 5 + 100
    // = 105, Y = 7 − 0 = 7. Going back, du = 100, dv = 0 and n = 1 give x = 0, y = 100.
    EXPECT_EQ(FourParameterTransform(store, Slot::S54_CJ, TD::Forward, 0, 100), (Point{105, 7}));
    EXPECT_EQ(FourParameterTransform(store, Slot::S54_CJ, TD::Inverse, 105, 7), (Point{0, 100}));
}

TEST(FourParameterTransform, FaultsAreErrorsNeverValues) {
    struct Row {
        const char *name;
        ParameterSet set;
        TD direction;
        Real first;
        Real second;
        const char *text;
    };
    // Finite in the 80-bit format, whose largest value is about 1.19e4932, but its square is not.
    const Real big = 1e4900L;
    // The text depends on how the arithmetic fails. With c = d = 0 the inverse is 0/0, an invalid
    // operation whatever the offsets. With c = 1e-3000, c² underflows to zero while the numerator
    // stays 1e-3000, a division by zero. In the NaN row c·x is +∞ and d·y is −∞; their sum is NaN,
    // yet overflow caused it and is what gets reported. In the norm row c² is infinite and the
    // quotient would be a plausible 0, so checking the result alone would miss it. The last row
    // gives 1e2900/1e-4000, too large.
    const Row rows[] = {
        {.name = "inverse_of_all_zero_set",
         .set = {0, 0, 0, 0},
         .direction = TD::Inverse,
         .first = 1,
         .second = 2,
         .text = kInvalidOperationText},
        {.name = "inverse_of_zero_c_d_with_offsets",
         .set = {5, 6, 0, 0},
         .direction = TD::Inverse,
         .first = 5,
         .second = 6,
         .text = kInvalidOperationText},
        {.name = "inverse_where_c2_plus_d2_underflows",
         .set = {0, 0, 1e-3000L, 0},
         .direction = TD::Inverse,
         .first = 1,
         .second = 1,
         .text = kDivisionByZeroText},
        {.name = "forward_overflow",
         .set = {0, 0, big, 0},
         .direction = TD::Forward,
         .first = big,
         .second = 1,
         .text = kOverflowText},
        {.name = "forward_overflow_to_nan",
         .set = {big, 0, big, big},
         .direction = TD::Forward,
         .first = big,
         .second = -big,
         .text = kOverflowText},
        {.name = "inverse_norm_overflow",
         .set = {0, 0, big, 0},
         .direction = TD::Inverse,
         .first = 1,
         .second = 1,
         .text = kOverflowText},
        {.name = "inverse_result_overflow",
         .set = {0, 0, 1e-2000L, 0},
         .direction = TD::Inverse,
         .first = big,
         .second = 1,
         .text = kOverflowText},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            // Building and applying both stand inside the try, so the test does not fix which of
            // the two steps throws, only the text.
            const Point p = PreparedTransform(row.set, row.direction).Apply(row.first, row.second);
            ADD_FAILURE() << "no error; got " << static_cast<double>(p.first) << ", "
                          << static_cast<double>(p.second);
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), row.text);
        }
    }
}

// Going forward divides by nothing, so the set that has no inverse is still valid here and maps
// even huge input to zero. The default MN set depends on this.
TEST(FourParameterTransform, ForwardWithAllZeroSetIsNoFault) {
    const Point p = PreparedTransform({0, 0, 0, 0}, TD::Forward).Apply(-1e300L, 1e300L);
    EXPECT_EQ(p.first, 0);
    EXPECT_EQ(p.second, 0);
}

} // namespace
} // namespace core
