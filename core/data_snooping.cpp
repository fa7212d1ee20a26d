#include "data_snooping.h"

#include <cmath>
#include <limits>

namespace core {

namespace {

// The continued fraction of the regularised incomplete beta function
// (modified Lentz), for x < (a + 1)/(a + b + 2).
Real BetaFraction(Real a, Real b, Real x) {
    constexpr Real kTiny = 1e-4000L;
    constexpr Real kEpsilon = 1e-19L;
    Real c = 1;
    Real d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < kTiny) {
        d = kTiny;
    }
    d = 1 / d;
    Real h = d;
    for (int m = 1; m <= 10000; ++m) {
        const Real mm = static_cast<Real>(m);
        const Real even = mm * (b - mm) * x / ((a + 2 * mm - 1) * (a + 2 * mm));
        d = 1 + even * d;
        d = std::fabs(d) < kTiny ? 1 / kTiny : 1 / d;
        c = 1 + even / c;
        if (std::fabs(c) < kTiny) {
            c = kTiny;
        }
        h *= d * c;
        const Real odd = -(a + mm) * (a + b + mm) * x / ((a + 2 * mm) * (a + 2 * mm + 1));
        d = 1 + odd * d;
        d = std::fabs(d) < kTiny ? 1 / kTiny : 1 / d;
        c = 1 + odd / c;
        if (std::fabs(c) < kTiny) {
            c = kTiny;
        }
        const Real step = d * c;
        h *= step;
        if (std::fabs(step - 1) < kEpsilon) {
            break;
        }
    }
    return h;
}

// The regularised incomplete beta function I_x(a, b).
Real IncompleteBeta(Real a, Real b, Real x) {
    if (x <= 0) {
        return 0;
    }
    if (x >= 1) {
        return 1;
    }
    const Real front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1) / (a + b + 2)) {
        return front * BetaFraction(a, b, x) / a;
    }
    return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

} // namespace

Real StudentTail(Real t, int freedom) {
    const Real r = static_cast<Real>(freedom);
    return IncompleteBeta(r / 2, 0.5L, r / (r + t * t));
}

Real StudentizedLimit(int freedom) {
    // The tail falls as t grows: bisection between a t whose tail is too
    // large and one whose tail is too small.
    Real low = 0, high = 1;
    while (StudentTail(high, freedom) > kFalseMarkProbability) {
        low = high;
        high *= 2;
    }
    for (int i = 0; i < 200 && high - low > 1e-15L * high; ++i) {
        const Real middle = (low + high) / 2;
        (StudentTail(middle, freedom) > kFalseMarkProbability ? low : high) = middle;
    }
    return (low + high) / 2;
}

Real StudentizedLimit2D(int freedom) {
    const Real r = static_cast<Real>(freedom);
    return std::sqrt(r * std::expm1(-2 / r * std::log(kFalseMarkProbability)));
}

std::optional<SnoopedResidual> SnoopResidual(Real size, Real sigma, int freedom, bool horizontal) {
    if (freedom < 1 || !std::isfinite(size) || !(sigma >= 0)) {
        return std::nullopt;
    }
    SnoopedResidual judged;
    judged.limit = horizontal ? StudentizedLimit2D(freedom) : StudentizedLimit(freedom);
    if (sigma > 0) {
        judged.ratio = std::fabs(size) / sigma;
    } else {
        judged.ratio = std::fabs(size) > 1e-6L ? std::numeric_limits<Real>::infinity() : 0;
    }
    judged.marked = judged.ratio > judged.limit;
    return judged;
}

} // namespace core
