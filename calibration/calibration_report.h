#pragma once

#include "common_point_list.h"
#include "parameter_solver.h"

#include "core/coordinate_system.h"
#include "core/data_snooping.h"
#include "core/parameter_set.h"

#include <optional>
#include <string>
#include <vector>

namespace calibration {

/// How well one common point fits the solved set, in the solve's target
/// system: the fitted coordinates minus the given ones (metres).
struct PointResidual {
    int number = 0;    ///< the point's number in the list, from 1
    std::string label; ///< how it is shown: its name, or its number
    core::Real vX = 0; ///< fitted X − given X (northing)
    core::Real vY = 0; ///< fitted Y − given Y (easting)
    core::Real vP = 0; ///< √(vX² + vY²)
    /// The check residual (the set solved without the point predicts it)
    /// judged by core::SnoopResidual as a horizontal residual; none where
    /// that solve leaves no degree of freedom or needs the point.
    std::optional<core::SnoopedResidual> test;
    bool suspect = false; ///< test marked it ("超限")
};

/// The figures a surveyor checks before trusting a calibration.
///
/// The set is X = a + c·x + d·y, Y = b + c·y − d·x with x, X the northing
/// and y, Y the easting. Written as a similarity, c = K·cosθ and d = K·sinθ:
///
///  - K = √(c² + d²) is the scale; (K − 1)·10⁶ its difference from 1 in ppm;
///  - θ = atan2(d, c) is the rotation. A point on the northing axis (x, 0)
///    goes to (K·x·cosθ, −K·x·sinθ): θ > 0 turns points anticlockwise on a
///    map drawn with north up and east to the right (north towards west).
///
/// With n points there are 2n observations and 4 unknowns, so the unit-weight
/// RMS error is σ₀ = √(Σ(vX² + vY²) / (2n − 4)), defined from three points on.
struct CalibrationReport {
    core::Slot slot = core::Slot::S54_80;
    core::CoordinateSystem source = core::CoordinateSystem::System54; ///< as chosen
    core::CoordinateSystem target = core::CoordinateSystem::System80; ///< as chosen
    PointOrientation orientation = PointOrientation::AsEntered;
    core::ParameterSet set;
    core::Real scale = 0;                 ///< K
    core::Real scalePpm = 0;              ///< (K − 1)·10⁶
    core::Real rotationSeconds = 0;       ///< θ in arc seconds
    std::vector<PointResidual> residuals; ///< in list order
    std::optional<core::Real> sigma0;     ///< σ₀ (metres); none with two points
    /// The largest distance between a point's solve-side source and its
    /// image forward and back through the set (metres).
    core::Real closure = 0;
    /// Names that more than one point has (compared byte for byte; points
    /// without a name have none), each once, in the order of first use. The
    /// points are still used: the report only says so.
    std::vector<std::string> repeatedNames;
};

/// Computes the report of @p set, just solved from @p points for the pair
/// (@p source, @p target).
/// @throws core::Error when the set cannot be inverted for the closure check
///         (it was solved, so it can)
CalibrationReport BuildCalibrationReport(core::CoordinateSystem source,
                                         core::CoordinateSystem target,
                                         const CommonPointList &points,
                                         const core::ParameterSet &set);

/// The report as text (UTF-8, LF line ends), for the details of the
/// "参数校验完成" message and for tessaro-cli calibrate; below the residuals
/// a line "注意：点名重复：…" names the repeated names, if any.
std::string FormatCalibrationReport(const CalibrationReport &report);

/// θ in arc seconds as degrees, minutes and seconds with four decimals of the
/// second, such as "-0°16′48.6521″".
std::string FormatDegreesMinutesSeconds(core::Real seconds);

} // namespace calibration
