#pragma once

#include "angle_text.h"
#include "reference.h"
#include "shift.h"

#include "core/data_snooping.h"
#include "core/real.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The least-squares solution of a datum shift from common points.
namespace geodesy {

/// One common point: its geocentric coordinates on either side (metres).
struct CommonPoint {
    std::string name;
    Xyz source;
    Xyz target;
};

/// What to solve.
struct ShiftSolveOptions {
    bool sevenParameters = true;
    RotationConvention convention = RotationConvention::CoordinateFrame;
    bool exact = false; ///< solve the model with the exact rotation matrix
};

/// How one common point fits the solved set: fitted − given (metres), as
/// geocentric components and as north, east and up at the target point.
struct ShiftResidual {
    std::string name;
    core::Real vX = 0, vY = 0, vZ = 0;
    core::Real vN = 0, vE = 0, vU = 0;
    core::Real horizontal = 0; ///< √(vN² + vE²)
    core::Real length = 0;     ///< √(vX² + vY² + vZ²)
    /// The check residual (the prediction of the set solved without the
    /// point − given) judged by core::SnoopResidual as one of three
    /// components: dᵀ(I − Hᵢ)d over σ₀ of that solve, Hᵢ the point's 3 × 3
    /// block of the hat matrix; none where that solve leaves no degree of
    /// freedom or needs the point.
    std::optional<core::SnoopedResidual> test;
    bool suspect = false; ///< test marked it ("超限")
};

/// Below this spread of the common points (the largest distance between
/// two of them, metres) seven parameters are not well separated: the
/// rotations and the scale are then nearly copies of the translations.
inline constexpr core::Real kSmallAreaMetres = 10000;

/// A solved shift and its report figures.
struct ShiftSolution {
    Shift shift;
    /// The standard deviations of dx, dy, dz (m), rx, ry, rz (″) and ppm, in
    /// that order (the first three only for three parameters); none when
    /// there is no redundancy.
    std::optional<std::array<core::Real, 7>> standardDeviations;
    std::optional<core::Real> sigma0;     ///< σ₀ = √(vᵀv / (3n − u)) (metres)
    int redundancy = 0;                   ///< 3n − u
    std::vector<ShiftResidual> residuals; ///< in the order of the points
    int iterations = 0;
    core::Real extent = 0; ///< largest distance between two source points (m)
    /// The largest correlation between a translation and a rotation or the
    /// scale (seven parameters with redundancy), in absolute value.
    core::Real maxCorrelation = 0;
    bool smallArea = false; ///< seven parameters from points within kSmallAreaMetres
};

/// Solves a shift from @p points by least squares of the formula that
/// applies it (Shift): X₂ = T + (1 + m·10⁻⁶)·R·X₁, with R in the chosen
/// convention. Both point sets are centred on their centroids first (raw
/// geocentric coordinates make the normal matrix singular to working
/// precision), the model is linearised and iterated (Gauss–Newton) until the
/// corrections fall below 10⁻¹² m at the points, in 80-bit precision; T is
/// then recovered from the centroids. Standard deviations come from σ₀ and
/// the inverse normal matrix, carried over to T by the law of propagation.
///
/// @param[in] points common points (at least 3 for seven parameters, 1 for three)
/// @param[in] options the model
/// @param[in] targetEllipsoid for the north, east and up residuals
/// @throws core::Error for too few points (TooFewCommonPoints), a point out
///         of range, two points that coincide (closer than 1 mm on either
///         side; names both), points on one line, a solve that does not
///         converge, or a solved set beyond its model (ShiftBeyondModel: a
///         small-angle rotation beyond ±1000″ or a scale beyond ±10⁴ ppm, as
///         ParseShift would refuse its text; names the point with the
///         largest residual), each of its own kind
ShiftSolution SolveShift(const std::vector<CommonPoint> &points, const ShiftSolveOptions &options,
                         const Ellipsoid &targetEllipsoid);

/// Reads common points for a shift solve: the rows of ReadCommonPointTable
/// (the header decided in @p from), the name and the three coordinates on
/// each side in the references @p from and @p to (B L H, X Y Z or x y H;
/// angles as ReadAngle in @p angles). Each side is converted to geocentric
/// coordinates on its own ellipsoid.
/// @throws core::Error "line N: …" for a line that cannot be read
std::vector<CommonPoint> ReadCommonPoints(std::string_view text, const Reference &from,
                                          const Reference &to, AngleFormat angles);

} // namespace geodesy
