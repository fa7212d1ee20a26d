#pragma once

#include "real.h"

#include <optional>

// The one rule that marks a common point "超限" in every solve report: its
// check residual d (the prediction of the solve without it − its known
// value) divided by d's own standard deviation from that solve, the
// externally studentized residual, beyond the quantile of its distribution
// that a good point passes with the probability of a normal residual
// within 3σ. With few points σ₀ of the solve without the point is itself
// uncertain, so the limit grows (Student's t with the redundancy left)
// where a fixed 3 would mark good points at random.
namespace core {

/// The probability that a good point is marked: a normal residual beyond
/// ±3σ, erfc(3/√2).
inline constexpr Real kFalseMarkProbability = 0.0026997960632601866L;

/// The limit of |d|/σ_d for one component (a height, a coordinate): the
/// two-sided quantile of Student's t with @p freedom degrees of freedom at
/// 1 − kFalseMarkProbability (3.01 at 1000, 3.42 at 20, 4.28 at 8, 9.22
/// at 3). @p freedom ≥ 1.
Real StudentizedLimit(int freedom);

/// The limit of |d|/σ_d for a horizontal residual, two components of one
/// σ: |d|²/(2σ_d²) follows F(2, freedom), whose quantile has a closed form,
/// so the limit is √(r·(α^(−2/r) − 1)) with α = kFalseMarkProbability and
/// r = @p freedom ≥ 1 (3.44 for many points, as √(−2 ln α) of a normal
/// residual in the plane).
Real StudentizedLimit2D(int freedom);

/// The two-sided probability that |T| exceeds @p t for Student's t with
/// @p freedom degrees of freedom.
Real StudentTail(Real t, int freedom);

/// A check residual judged by the rule.
struct SnoopedResidual {
    Real ratio = 0; ///< |d|/σ_d
    Real limit = 0; ///< what ratio is judged against
    bool marked = false;
};

/// Judges the check residual of size @p size (a height's absolute value,
/// or a horizontal length when @p horizontal) whose standard deviation is
/// @p sigma, with @p freedom degrees of freedom left; none without a
/// degree of freedom (nothing to judge it by). A zero @p sigma with a
/// residual of more than a micrometre gives an infinite ratio.
std::optional<SnoopedResidual> SnoopResidual(Real size, Real sigma, int freedom, bool horizontal);

} // namespace core
