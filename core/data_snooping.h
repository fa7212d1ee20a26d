#pragma once

#include "real.h"

#include <optional>
#include <string>
#include <vector>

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

/// The limit of |d|/σ_d for a check residual of @p components
/// components (1: a height; 2: a horizontal residual; 3: a geocentric one),
/// d'·(I − H)·d measured in σ of the solve without the point, which leaves
/// @p freedom ≥ 1 degrees of freedom: |d|²/(components·σ_d²) follows
/// F(components, freedom), and the limit is √(components·f) with f its
/// quantile at 1 − kFalseMarkProbability. For one component that is the
/// two-sided quantile of Student's t (3.01 at 1000, 3.42 at 20, 4.28 at 8,
/// 9.22 at 3); for two it has the closed form √(r·(α^(−2/r) − 1)), 3.44
/// for many points as √(−2 ln α) of a normal residual in the plane.
Real StudentizedLimit(int freedom, int components = 1);

/// The two-sided probability that |T| exceeds @p t for Student's t with
/// @p freedom degrees of freedom.
Real StudentTail(Real t, int freedom);

/// A check residual judged by the rule.
struct SnoopedResidual {
    Real ratio = 0; ///< |d|/σ_d
    Real limit = 0; ///< what ratio is judged against
    bool marked = false;
};

/// Judges a check residual of @p components components whose size, in the
/// metric of its covariance (for one component |d|, for components of one
/// variance the length), is @p size, and @p sigma the standard deviation
/// in that metric, with @p freedom degrees of freedom left; none without a
/// degree of freedom (nothing to judge it by). A @p sigma below a
/// micrometre counts as one (metres): data that fit to their last digits
/// are not judged by rounding.
std::optional<SnoopedResidual> SnoopResidual(Real size, Real sigma, int freedom,
                                             int components = 1);

/// A judged ratio as a report shows it: two decimals, "∞" where the others
/// fit exactly, "—" where nothing was left to judge it by.
std::string SnoopedRatioText(const std::optional<SnoopedResidual> &test);

/// The residuals of one part of a solve (the horizontal, the height; or the
/// whole) as judged, for the report's statement of the rule.
struct SnoopedPart {
    std::string name; ///< "水平", "高程", or empty for a solve of one part
    std::vector<std::optional<SnoopedResidual>> tests;
};

/// The report's statement of the rule, with the limits each part's points
/// were judged against (each stated once), and a note for the points
/// without a ratio.
std::string SnoopingRuleText(const std::vector<SnoopedPart> &parts);

} // namespace core
