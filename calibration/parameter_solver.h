#pragma once

#include "common_point_list.h"

#include "core/coordinate_system.h"
#include "core/parameter_set.h"

#include <optional>
#include <string>
#include <string_view>

namespace calibration {

/// How the common points enter a solve. A set always converts forward from
/// the first system of its name to the second, and it is always solved in
/// that direction.
enum class PointOrientation {
    /// The chosen source system is the set's first system: the points'
    /// source coordinates are the solve's (x, y), their target coordinates
    /// its (X, Y).
    AsEntered,
    /// The chosen source system is the set's second system (80 -> 54, say):
    /// the points' target coordinates serve as (x, y) and their source
    /// coordinates as (X, Y). The list itself keeps the points as entered.
    Exchanged,
};

/// The set a calibration replaces and how it uses the points.
struct CalibrationTarget {
    core::Slot slot;
    PointOrientation orientation;

    friend bool operator==(const CalibrationTarget &, const CalibrationTarget &) = default;
};

/// The calibration of the chosen pair (source, target):
///
/// | source | target | set   | points     |
/// |--------|--------|-------|------------|
/// | 54     | 80     | 54-80 | as entered |
/// | 80     | 54     | 54-80 | exchanged  |
/// | 54     | CJ     | 54-CJ | as entered |
/// | CJ     | 54     | 54-CJ | exchanged  |
/// | 80     | CJ     | 80-CJ | as entered |
/// | CJ     | 80     | 80-CJ | exchanged  |
/// | M      | N      | M-N   | as entered |
/// | N      | M      | M-N   | exchanged  |
///
/// The window never offers N -> M; the command line may ask for it.
/// @return nothing for a pair no set joins (a system with itself, M or N
///         with 54, 80 or CJ)
std::optional<CalibrationTarget> CalibrationFor(core::CoordinateSystem source,
                                                core::CoordinateSystem target);

/// The calibration of the pair the two system lists show, by their exact
/// texts (core::SystemFromCaption). Nothing for a prompt, the same text on
/// both sides or a pair no set joins: the window then shows
/// ui::texts::kChooseSystemsMessage.
std::optional<CalibrationTarget> CalibrationForCaptions(std::string_view sourceText,
                                                        std::string_view targetText);

/// Solves a, b, c, d of X = a + c·x + d·y, Y = b + c·y − d·x by least
/// squares from the common points: they minimise the sum over all points of
/// the squared differences in X and in Y.
///
/// With n points, (u, v) each point's solve-side source and (U, V) its
/// target in @p orientation, every operation rounded to the 80-bit format in
/// exactly this order:
///
///  1. Su = Σ u, Sv = Σ v, SU = Σ U, SV = Σ V, in list order from 0;
///     mu = Su / n, mv = Sv / n, mU = SU / n, mV = SV / n.
///  2. With du = u − mu, dv = v − mv, in list order from 0:
///     Quu = Σ du·du, Qvv = Σ dv·dv, P1 = Σ du·U, P2 = Σ dv·V,
///     P3 = Σ du·V, P4 = Σ dv·U
///     (the targets themselves, not their differences from mU and mV).
///  3. W = Quu + Qvv; c = (P1 + P2) / W, d = (P4 − P3) / W,
///     a = (mU − c·mu) − d·mv, b = (d·mu + mV) − c·mv.
///
/// Two points with different sources give the set that maps each exactly
/// onto its target (up to rounding). The list is not changed.
///
/// @param[in] points the common points as entered
/// @param[in] orientation how they enter the solve
/// @return nothing when there are fewer than two points (the window shows
///         ui::texts::kTooFewPointsMessage)
/// @throws core::Error "Invalid floating point operation" when W = 0, that is
///         when all points have the same solve-side source (0/0; "Floating
///         point division by zero" in the freak case that W underflows to 0
///         while the numerator does not); "Floating point overflow" when a
///         sum, product or result leaves the range. No set is returned then.
std::optional<core::ParameterSet> SolveParameterSet(const CommonPointList &points,
                                                    PointOrientation orientation);

/// Below this scale K = √(c² + d²) a set maps every point onto one, to the
/// last digit a coordinate has: it counts as zero. Where every point has the
/// same target, rounding leaves c and d at some 10⁻¹⁶ rather than at zero;
/// no survey has a scale anywhere near 10⁻⁹.
inline constexpr core::Real kNegligibleScale = 1e-9L;

/// Whether the scale K of @p set is finite and at least kNegligibleScale.
bool HasScale(const core::ParameterSet &set);

/// Refuses a solved set that is not to be saved: one whose scale
/// K = √(c² + d²) is zero (below kNegligibleScale, as when every point has
/// the same target) or not finite. It would map every point onto one, and
/// nothing could be converted back through it. The window's solve keeps
/// such a set in its slot all the same and says why it gives no report;
/// the command line and the site solve refuse it before anything is saved.
///
/// @param[in] set the solved set
/// @param[in] what names it in the message: "the set 54-80", "the site"
/// @throws core::Error (ErrorKind::ZeroScale): `the set 54-80 has a scale
///         K of zero: …`, or for c or d not finite
void RequireScale(const core::ParameterSet &set, const std::string &what);

} // namespace calibration
