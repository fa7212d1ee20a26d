#include "parameter_solver.h"

#include "core/conversion_route.h"
#include "core/error.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace calibration {

namespace {

using core::Real;

// The inputs are finite (they come from core::ToNumber), so the first value
// that is not finite comes from an operation that overflowed.
void CheckFinite(std::initializer_list<Real> values) {
    for (const Real value : values) {
        if (!std::isfinite(value)) {
            throw core::Error(core::kOverflowText);
        }
    }
}

} // namespace

std::optional<CalibrationTarget> CalibrationFor(core::CoordinateSystem source,
                                                core::CoordinateSystem target) {
    // The set of a pair is the one its conversion route uses; the route runs
    // forward exactly when the source is the set's first system.
    const std::optional<core::Route> route = core::ConversionRoute(source, target);
    if (!route) {
        return std::nullopt;
    }
    return CalibrationTarget{route->slot, route->direction == core::TransformDirection::Forward
                                              ? PointOrientation::AsEntered
                                              : PointOrientation::Exchanged};
}

std::optional<CalibrationTarget> CalibrationForCaptions(std::string_view sourceText,
                                                        std::string_view targetText) {
    const std::optional<core::CoordinateSystem> source = core::SystemFromCaption(sourceText);
    const std::optional<core::CoordinateSystem> target = core::SystemFromCaption(targetText);
    if (!source || !target) {
        return std::nullopt;
    }
    return CalibrationFor(*source, *target);
}

std::optional<core::ParameterSet> SolveParameterSet(const CommonPointList &points,
                                                    PointOrientation orientation) {
    const int count = points.PointCount();
    if (count < 2) {
        return std::nullopt;
    }
    const bool asEntered = orientation == PointOrientation::AsEntered;
    const std::vector<Real> &u = asEntered ? points.SourceX : points.TargetX;
    const std::vector<Real> &v = asEntered ? points.SourceY : points.TargetY;
    const std::vector<Real> &U = asEntered ? points.TargetX : points.SourceX;
    const std::vector<Real> &V = asEntered ? points.TargetY : points.SourceY;
    const auto size = static_cast<std::size_t>(count);
    const Real n = static_cast<Real>(count);

    // First pass: the centroids.
    Real Su = 0;
    Real Sv = 0;
    Real SU = 0;
    Real SV = 0;
    for (std::size_t i = 0; i < size; ++i) {
        Su += u[i];
        Sv += v[i];
        SU += U[i];
        SV += V[i];
    }
    CheckFinite({Su, Sv, SU, SV});
    const Real mu = Su / n;
    const Real mv = Sv / n;
    const Real mU = SU / n;
    const Real mV = SV / n;

    // Second pass: the sums of squares and products about the source
    // centroid. The targets enter uncentred; since Σ du = Σ dv = 0 this is
    // the same in exact arithmetic, and it fixes the last bits of the result.
    Real Quu = 0;
    Real Qvv = 0;
    Real P1 = 0;
    Real P2 = 0;
    Real P3 = 0;
    Real P4 = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const Real du = u[i] - mu;
        const Real dv = v[i] - mv;
        Quu += du * du;
        Qvv += dv * dv;
        P1 += du * U[i];
        P2 += dv * V[i];
        P3 += du * V[i];
        P4 += dv * U[i];
    }
    CheckFinite({Quu, Qvv, P1, P2, P3, P4});

    const Real W = Quu + Qvv;
    const Real numeratorC = P1 + P2;
    const Real numeratorD = P4 - P3;
    CheckFinite({W, numeratorC, numeratorD});
    if (W == 0) {
        // All sources alike: every du and dv is zero, so c is 0/0.
        throw core::Error(numeratorC == 0 ? core::kInvalidOperationText
                                          : core::kDivisionByZeroText);
    }
    core::ParameterSet set;
    set.c = numeratorC / W;
    set.d = numeratorD / W;
    set.a = (mU - set.c * mu) - set.d * mv;
    set.b = (set.d * mu + mV) - set.c * mv;
    CheckFinite({set.a, set.b, set.c, set.d});
    return set;
}

bool HasScale(const core::ParameterSet &set) {
    return std::isfinite(set.c) && std::isfinite(set.d) &&
           std::hypot(set.c, set.d) >= kNegligibleScale;
}

void RequireScale(const core::ParameterSet &set, const std::string &what) {
    if (HasScale(set)) {
        return;
    }
    if (!std::isfinite(set.c) || !std::isfinite(set.d)) {
        throw core::Error(core::ErrorKind::ZeroScale, {},
                          what + " has no finite scale K: c or d is not finite");
    }
    throw core::Error(core::ErrorKind::ZeroScale, {},
                      what + " has a scale K of zero (√(c² + d²) below 1e-9): it would map "
                             "every point onto one and convert none back (do all points have "
                             "the same target coordinates?)");
}

} // namespace calibration
