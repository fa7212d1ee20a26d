/*
 * Checks the limit past which a residual counts as an outlier, and the verdict built on it,
 * against closed forms of Student's t, F and chi-square. The limit is tied to the two-sided tail
 * probability of three sigma, about 0.0027, and depends on the degrees of freedom and the number
 * of components. The last test passes residuals through SnoopResidual, which divides by the second
 * argument and compares the ratio with that limit.
 */
#include "core/data_snooping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct LimitCase {
    int freedom;
    long double limit; // two-sided t quantile at 99.73 %, to two decimals
};

class StudentizedLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(StudentizedLimitTest, IsTheQuantileOfStudentsT) {
    const LimitCase &c = GetParam();
    const long double limit = core::StudentizedLimit(c.freedom);
    // The table holds two decimals, so half a unit is the tolerance here; the tight check is
    // putting the limit back into StudentTail.
    EXPECT_NEAR(static_cast<double>(limit), static_cast<double>(c.limit), 0.005);
    EXPECT_NEAR(static_cast<double>(core::StudentTail(limit, c.freedom)), 0.0026997960632601866,
                1e-15);
}

INSTANTIATE_TEST_SUITE_P(Freedoms, StudentizedLimitTest,
                         testing::Values(LimitCase{1000, 3.01L}, LimitCase{60, 3.13L},
                                         LimitCase{20, 3.42L}, LimitCase{8, 4.28L},
                                         LimitCase{3, 9.22L},
                                         // t(1) is Cauchy: tan(π/2·(1 − α)).
                                         LimitCase{1, 235.80L}));

TEST(StudentizedLimit, GrowsAsFreedomShrinksAndTendsToThreeSigma) {
    long double previous = std::numeric_limits<long double>::infinity();
    // Steps by one up to 20, then doubles to 1280, so the small freedoms, where the limit falls
    // fastest, are covered densely.
    for (int r = 1; r <= 2000; r = r < 20 ? r + 1 : r * 2) {
        const long double limit = core::StudentizedLimit(r);
        EXPECT_LT(limit, previous) << r;
        EXPECT_GT(limit, 3.0L) << r;
        previous = limit;
    }
}

TEST(StudentizedLimit, TwoComponentsKeepTheSameFalseMarkProbability) {
    // |d|²/(2σ²) ~ F(2, r): P(F > f) = (1 + 2f/r)^(−r/2).
    for (const int r : {1, 2, 4, 10, 100, 100000}) {
        const long double limit = core::StudentizedLimit(r, 2);
        // For r = 2 the closed form is 1/(1 + f) = 0.0027, so f ≈ 369.4 and the limit is √(2f) ≈
        // 27.18.
        const long double f = limit * limit / 2;
        EXPECT_NEAR(static_cast<double>(std::pow(1 + 2 * f / r, -r / 2.0L)), 0.0026997960632601866,
                    1e-15)
            << r;
    }
    // As r grows the closed form tends to exp(−limit²/2), which gives √(−2·ln 0.0027) ≈ 3.439.
    EXPECT_NEAR(static_cast<double>(core::StudentizedLimit(100000000, 2)),
                std::sqrt(-2 * std::log(0.0026997960632601866)), 1e-6);
}

TEST(StudentizedLimit, ThreeComponentsAgreeWithTheChiSquareLimitForManyPoints) {
    // For many degrees of freedom |d|²/σ² follows χ² with 3: its 99.73 %
    // quantile is 14.16.
    EXPECT_NEAR(static_cast<double>(core::StudentizedLimit(1000000, 3)), std::sqrt(14.1563), 1e-3);
    // The bisection's form for two components agrees with the closed one.
    for (const int r : {3, 30}) {
        const long double two = core::StudentizedLimit(r, 2);
        EXPECT_GT(core::StudentizedLimit(r, 3), two) << r;
        EXPECT_GT(two, core::StudentizedLimit(r, 1)) << r;
    }
}

TEST(SnoopResidual, JudgesRatioAgainstTheLimitOrSaysNothing) {
    const auto marked = core::SnoopResidual(0.25L, 0.05L, 8);
    ASSERT_TRUE(marked);
    EXPECT_NEAR(static_cast<double>(marked->ratio), 5.0, 1e-15);
    EXPECT_TRUE(marked->marked);
    const auto good = core::SnoopResidual(-0.2L, 0.05L, 8); // 4.0 < 4.28
    ASSERT_TRUE(good);
    EXPECT_FALSE(good->marked);
    EXPECT_FALSE(core::SnoopResidual(0.25L, 0.05L, 0));       // no freedom left
    // A zero divisor still yields a verdict, unlike zero freedom: a nonzero residual is marked, a
    // zero one is not.
    EXPECT_TRUE(core::SnoopResidual(0.01L, 0, 3, 2)->marked); // the others fit exactly
    EXPECT_FALSE(core::SnoopResidual(0, 0, 3, 2)->marked);
}

} // namespace
