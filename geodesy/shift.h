#pragma once

#include "ellipsoid.h"

#include "core/real.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Datum shifts between geocentric coordinates: seven-parameter Bursa–Wolf
// and three-parameter translations.
namespace geodesy {

/// Geocentric coordinates X, Y, Z (metres) in 80-bit precision.
using Xyz = std::array<core::Real, 3>;

/// How the rotations of a seven-parameter set are meant.
enum class RotationConvention {
    /// Coordinate-frame rotation (EPSG method 1032), the form of Chinese
    /// survey textbooks: R = [[1, εz, −εy], [−εz, 1, εx], [εy, −εx, 1]].
    CoordinateFrame,
    /// Position-vector rotation (EPSG method 1033): the transpose.
    PositionVector,
};

/// Where a set saved in a parameter file converts: its name, the references
/// it was solved between (as saved) and their ellipsoids.
struct SavedShiftEnds {
    std::string name;
    std::string from; ///< reference text
    std::string to;   ///< reference text
    Ellipsoid fromEllipsoid;
    Ellipsoid toEllipsoid;
};

/// A datum shift:
///
///   X₂ = T + (1 + m·10⁻⁶)·R·X₁
///
/// with T = (ΔX, ΔY, ΔZ) in metres, the rotations εx, εy, εz in arc seconds
/// and m in ppm. R is the small-angle matrix of the convention above, or
/// with `exact` the product of the three exact rotations (as PROJ's helmert
/// with +exact: R = Rx·Ry·Rz in the coordinate-frame sense, transposed for
/// position vector). A three-parameter set has only T.
struct Shift {
    bool sevenParameters = true;
    core::Real dx = 0, dy = 0, dz = 0; ///< metres
    core::Real rx = 0, ry = 0, rz = 0; ///< arc seconds
    core::Real ppm = 0;                ///< scale difference, 10⁻⁶
    RotationConvention convention = RotationConvention::CoordinateFrame;
    bool exact = false;
    /// For a set saved with its references: where it converts. A chain then
    /// applies it from the first ellipsoid to the second, inverted exactly
    /// from the second to the first, and refuses it between others
    /// (ShiftUsedInverted). Without: applied as given.
    std::optional<SavedShiftEnds> saved;
};

/// Whether a chain from ellipsoid @p from to @p to applies @p shift inverted:
/// false when the set was saved for from → to or without its references,
/// true when saved for to → from.
/// @throws core::Error (ErrorKind::StoredShiftDirection) for a saved set used
///         between other ellipsoids, naming the set and both pairs
bool ShiftUsedInverted(const Shift &shift, const Ellipsoid &from, const Ellipsoid &to);

/// A shift saved under a name in a parameter file, looked up for `@NAME`
/// (with Shift::saved filled in when the set knows its references).
/// Returns nothing when there is no such set.
using ShiftLookup = std::function<std::optional<Shift>(std::string_view name)>;

/// Reads a shift text:
///
///   7p:DX,DY,DZ,RX,RY,RZ,PPM[,cf|pv][,exact]
///   3p:DX,DY,DZ
///   @NAME      (a set saved in a parameter file, found by @p lookup)
///
/// Numbers are read with core::ToNumber (point separator, exponent allowed);
/// translations within ±10⁷ m, rotations within ±10⁶″, and the set within
/// its model (FindParameterBeyondModel): rotations of the small-angle
/// matrix within ±1000″, the scale within ±10⁴ ppm. A set saved in a
/// parameter file (@NAME) is taken as it was saved.
/// Accepted: "7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2", "7P:1,2,3,4,5,6,7,pv,exact",
/// "3p:1,2,3", "7p:0,0,0,0,0,0,0,exact,cf", "7p:0,0,0,3600,0,0,0,exact". Refused: "",
/// "7p:1,2,3", "3p:1,2", "7p:1,2,3,4,5,6,x", "3p:1,2,3,cf", "7p:1,2,3,4,5,6,7,cf,pv",
/// "4p:1,2,3,4", "7p:1,2,3,1e6,0,0,0", "7p:0,0,0,0,0,0,-1e6,exact", "@" and "@NAME"
/// without a lookup or an unknown NAME.
/// @throws core::Error naming the text and what is wrong; a parameter beyond
///         the model with ErrorKind::ShiftBeyondModel
Shift ParseShift(std::string_view text, const ShiftLookup &lookup = {});

/// How far the parameters of a set may go and still mean what its model
/// says. The small-angle matrix is a rotation only to first order: at 1000″
/// (4.8 mrad) it already stretches lengths by 12 ppm, so larger rotations
/// need the exact matrix. Datum shifts between real frames scale by a few
/// ppm; 10⁴ ppm (1 %) is far beyond any.
inline constexpr core::Real kMaxSmallAngleArcSeconds = 1000;
inline constexpr core::Real kMaxScalePpm = 10000;

/// A parameter beyond its model: its name as the shift text has it ("RX",
/// "RY", "RZ", "PPM"), its value and its limit.
struct ParameterBeyondModel {
    std::string name;
    core::Real value = 0;
    core::Real limit = 0;
};

/// The first parameter of @p shift beyond its model: a rotation beyond
/// ±kMaxSmallAngleArcSeconds without `exact`, a scale beyond ±kMaxScalePpm;
/// nothing for a set within both (and for every three-parameter set).
std::optional<ParameterBeyondModel> FindParameterBeyondModel(const Shift &shift);

/// Refuses a set for @p beyond (ErrorKind::ShiftBeyondModel): @p what names
/// the parameter as the caller has it, @p value is its text; for a solved
/// set @p point names the common point with the largest residual (empty
/// otherwise), the first to check.
[[noreturn]] void RefuseBeyondModel(const ParameterBeyondModel &beyond, const std::string &what,
                                    const std::string &value, const std::string &point);

/// The text ParseShift reads back: "7p:DX,DY,DZ,RX,RY,RZ,PPM,cf" (the
/// convention always written, ",exact" when so), "3p:DX,DY,DZ". Translations
/// with six decimals, rotations and scale with nine: far below 0.1 mm at
/// 10⁷ m (10⁻⁹″ is 5·10⁻⁸ m there).
std::string ShiftText(const Shift &shift);

/// The text ParseShift reads back to the very same set, bit for bit: as
/// ShiftText, with every number in core::ExactNumberText
/// ("7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2,cf").
std::string ExactShiftText(const Shift &shift);

/// "cf" or "pv".
std::string_view ConventionText(RotationConvention convention);

/// The number text of the shift parameters: @p decimals decimals, correctly
/// rounded, never "-0".
std::string FixedText(core::Real value, int decimals);

/// A shift ready to apply: the 3×3 matrix (1 + m·10⁻⁶)·R and T, and the
/// inverse of that matrix. Every method is const and thread-safe.
class PreparedShift {
public:
    /// @throws core::Error (ErrorKind::ShiftSingular) for a set whose matrix
    ///         is singular (a scale of −10⁶ ppm): it maps every point onto one
    ///         and converts in neither direction
    explicit PreparedShift(const Shift &shift);

    /// X₂ = T + M·X₁.
    Xyz Apply(const Xyz &from) const { return Applied<core::Real>(from[0], from[1], from[2]); }
    /// X₁ = M⁻¹·(X₂ − T): the same set used from its target back to its source.
    Xyz ApplyInverse(const Xyz &to) const;

    /// Apply to a point given in doubles, rounded to doubles: the same Real
    /// arithmetic as Apply.
    std::array<double, 3> ApplyToDoubles(double x, double y, double z) const {
        return Applied<double>(static_cast<core::Real>(x), static_cast<core::Real>(y),
                               static_cast<core::Real>(z));
    }
    /// ApplyInverse for a point given in doubles, rounded to doubles.
    std::array<double, 3> ApplyInverseToDoubles(double x, double y, double z) const;

    const Shift &Parameters() const { return m_shift; }

private:
    // T + M·X in Real, each coordinate rounded to T at the end.
    template <typename T> std::array<T, 3> Applied(core::Real x, core::Real y, core::Real z) const {
        const auto &m = m_matrix;
        return {static_cast<T>(m_shift.dx + (m[0][0] * x + m[0][1] * y + m[0][2] * z)),
                static_cast<T>(m_shift.dy + (m[1][0] * x + m[1][1] * y + m[1][2] * z)),
                static_cast<T>(m_shift.dz + (m[2][0] * x + m[2][1] * y + m[2][2] * z))};
    }

    Shift m_shift;
    std::array<std::array<core::Real, 3>, 3> m_matrix{};
    std::array<std::array<core::Real, 3>, 3> m_inverse{};
};

/// The rotation matrix R (without the scale) of rotations @p rx, @p ry, @p rz
/// in radians, in @p convention, small-angle or exact.
std::array<std::array<core::Real, 3>, 3> RotationMatrix(core::Real rx, core::Real ry, core::Real rz,
                                                        RotationConvention convention, bool exact);

/// Radians in one arc second (π as GeographicLib gives it, in 80 bits).
extern const core::Real kRadiansPerArcSecond;

} // namespace geodesy
