/*
 * Judges check residuals by a limit that depends on the degrees of freedom left, and words the
 * results for reports. The limit comes from the tail of the F distribution, computed through the
 * incomplete beta function: in closed form for two components, by bisection otherwise.
 * SnoopResidual combines limit and ratio into one verdict; the text functions only format such
 * verdicts, and a residual that could not be judged travels through them as an empty optional.
 */
#include "data_snooping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace core {

namespace {

// The continued fraction of the regularised incomplete beta function
// (modified Lentz), for x < (a + 1)/(a + b + 2).
Real BetaFraction(Real a, Real b, Real x) {
    // Replaces a denominator that comes out as zero, so that the recurrence can go on without
    // dividing by it.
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
        // Each pass applies two terms of the fraction, the even and then the odd one; c and d
        // carry over between them, so their order matters.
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
    // Summed as logarithms because the gamma functions themselves would overflow for large
    // freedoms.
    const Real front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                a * std::log(x) + b * std::log1p(-x));
    // The fraction converges quickly only below this bound; above it the symmetry I_x(a, b) = 1 −
    // I_{1−x}(b, a) swaps the arguments.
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

namespace {

// P(|d|/σ_d > limit) for @p components components: P(F(k, r) > limit²/k)
// = I_{r/(r + limit²)}(r/2, k/2).
Real Tail(Real limit, int freedom, int components) {
    const Real r = static_cast<Real>(freedom);
    return IncompleteBeta(r / 2, static_cast<Real>(components) / 2, r / (r + limit * limit));
}

} // namespace

Real StudentizedLimit(int freedom, int components) {
    if (components == 2) {
        const Real r = static_cast<Real>(freedom);
        // With two components the tail is (r/(r + limit²))^(r/2), which solves directly for the
        // limit. For r = 2: 1/α − 1 is about 369.4, and √(2 · 369.4) gives 27.18. expm1 keeps the
        // digits when r is large and the power is close to 1.
        return std::sqrt(r * std::expm1(-2 / r * std::log(kFalseMarkProbability)));
    }
    // The tail falls as the limit grows: bisection between a limit whose
    // tail is too large and one whose tail is too small.
    Real low = 0, high = 1;
    // Doubles until the limit is bracketed: for 8 degrees and one component, high runs 1, 2, 4, 8
    // and low ends at 4, around 4.28.
    while (Tail(high, freedom, components) > kFalseMarkProbability) {
        low = high;
        high *= 2;
    }
    for (int i = 0; i < 200 && high - low > 1e-15L * high; ++i) {
        const Real middle = (low + high) / 2;
        (Tail(middle, freedom, components) > kFalseMarkProbability ? low : high) = middle;
    }
    return (low + high) / 2;
}

namespace {

constexpr Real kSigmaFloor = 1e-6L;

} // namespace

std::optional<SnoopedResidual> SnoopResidual(Real size, Real sigma, int freedom, int components) {
    // Written as a negation so that a NaN sigma is rejected too.
    if (freedom < 1 || !std::isfinite(size) || !(sigma >= 0)) {
        return std::nullopt;
    }
    SnoopedResidual judged;
    judged.limit = StudentizedLimit(freedom, components);
    // Below a micrometre a standard deviation is rounding, not measurement:
    // points that fit to the last digits are not judged by their digits.
    judged.ratio = std::fabs(size) / std::max(sigma, kSigmaFloor);
    // A ratio exactly at the limit is not marked.
    judged.marked = judged.ratio > judged.limit;
    return judged;
}

namespace {

std::string TwoDecimals(Real value) {
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
    return std::string(text, end);
}

} // namespace

std::string SnoopedRatioText(const std::optional<SnoopedResidual> &test) {
    if (!test) {
        return "—";
    }
    return std::isinf(test->ratio) ? "∞" : TwoDecimals(test->ratio);
}

std::string SnoopingRuleText(const std::vector<SnoopedPart> &parts) {
    std::string limits;
    bool unjudged = false;
    for (const SnoopedPart &part : parts) {
        // Limits are compared as rounded text, within one part only: two that differ after the
        // second decimal are stated once, while another part may repeat them.
        std::vector<std::string> seen;
        for (const std::optional<SnoopedResidual> &test : part.tests) {
            if (!test) {
                unjudged = true;
                continue;
            }
            const std::string limit = TwoDecimals(test->limit);
            if (std::find(seen.begin(), seen.end(), limit) == seen.end()) {
                seen.push_back(limit);
            }
        }
        if (seen.empty()) {
            continue;
        }
        // The colon opens the whole list and a comma each later part; if nothing was judged, the
        // list stays empty and the sentence simply ends.
        limits += limits.empty() ? "：" : "，";
        limits += part.name.empty() ? "" : part.name + " ";
        for (std::size_t i = 0; i < seen.size(); ++i) {
            limits += (i == 0 ? "" : "、") + seen[i];
        }
    }
    std::string text =
        "检验比 = 检核残差 ÷ 其中误差（由去掉该点的解算求得）；大于临界值的点在上表中标出，"
        "好点被误标的概率为 0.27 %（相当于 3σ）；临界值按去掉该点后的多余观测数取" +
        limits + "。\n";
    if (unjudged) {
        text += "检验比为“—”的点：去掉该点后没有多余观测，无法检验。\n";
    }
    return text;
}

} // namespace core
