#pragma once

#include "geoid.h"
#include "projection.h"
#include "reference.h"
#include "shift.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

// The conversion of a point from any reference to any other.
namespace geodesy {

/// Coordinates in the order of their reference: B, L, H (degrees, degrees,
/// metres) for blh; X, Y, Z for xyz; x (northing), y (easting), H for gk.
using Coordinates = std::array<double, 3>;

/// A step a chain takes in front of its conversion or after it, to or from
/// coordinates that no Reference describes: a site's local grid, which lies
/// beyond a Gauss–Krüger plane.
class ChainStep {
public:
    virtual ~ChainStep() = default;
    /// Converts one point.
    /// @throws core::Error as Chain::Convert
    virtual Coordinates Apply(const Coordinates &point) const = 0;
    /// Whether the result depends on the height of the point (as
    /// Chain::UsesHeight).
    virtual bool UsesHeight() const = 0;
};

/// The conversion from one reference to another, built once and applied to
/// any number of points:
///
///   source form → (BLH → XYZ) → shift → (XYZ → BLH) → target form
///
/// Between references on one ellipsoid no shift is needed (a shift may still
/// be given, say between two frames on one ellipsoid); between different
/// ellipsoids one is required. Steps that are not needed are left out:
/// cgcs2000:gk3:38 → cgcs2000:gk3:39 is a Gauss–Krüger inverse and forward,
/// blh → blh on one ellipsoid the identity.
///
/// The height passes through the plane forms unchanged. A reference with a
/// geoid (Reference::geoid) has heights above it: the chain adds N(B, L) to
/// a source height (h = H + N) and takes it from a target height (H = h − N),
/// B and L on that reference's own ellipsoid.
/// Coordinates are doubles, as GeographicLib computes; the shift itself runs
/// in 80-bit precision. Convert() is const and safe to call from several
/// threads at once.
class Chain {
public:
    /// A shift saved with its references is applied forward or inverted
    /// exactly as ShiftUsedInverted says.
    /// @throws core::Error when the ellipsoids differ and there is no shift,
    ///         naming both references and what is missing; for a saved set
    ///         used between other ellipsoids than its own; for a geoid model
    ///         that cannot be read (LoadGeoid)
    Chain(const Reference &from, const Reference &to, std::optional<Shift> shift = std::nullopt);

    /// Converts one point.
    /// @param[in] point the coordinates in the source reference; pass H = 0
    ///            when the point has no height (and say so to the user once)
    /// @return the coordinates in the target reference, all finite
    /// @throws core::Error for a latitude beyond ±90°, a value that is not
    ///         finite, a point too far from a central meridian or beyond the
    ///         pole, a zone prefix that does not match, a point outside a
    ///         geoid model (GeoidOutsideGrid)
    Coordinates Convert(const Coordinates &point) const;

    /// Puts @p step in front of the conversion: a point is given in
    /// @p outer, which From() then returns (it says how the coordinates are
    /// read and named), and @p step takes it into the chain's source
    /// reference.
    void Prepend(std::shared_ptr<const ChainStep> step, const Reference &outer);
    /// Puts @p step after the conversion: it takes the point from the
    /// chain's target reference into @p outer, which To() then returns.
    void Append(std::shared_ptr<const ChainStep> step, const Reference &outer);

    /// The reference the points are given in (a prepended step's).
    const Reference &From() const { return m_before ? m_outerFrom : m_from; }
    /// The reference the results are in (an appended step's).
    const Reference &To() const { return m_after ? m_outerTo : m_to; }
    const std::optional<Shift> &ShiftParameters() const { return m_shiftParameters; }
    /// Whether the shift is applied inverted: X₁ = M⁻¹·(X₂ − T).
    bool ShiftInverted() const { return m_shiftInverted; }
    /// Whether the result depends on the height of the source point (when it
    /// has to be guessed as 0, the user should be told): true when the
    /// chain passes through geocentric coordinates or ends in them.
    bool UsesHeight() const;

private:
    Coordinates ConvertBetweenReferences(const Coordinates &point) const;

    Reference m_from;
    Reference m_to;
    std::shared_ptr<const ChainStep> m_before;
    std::shared_ptr<const ChainStep> m_after;
    Reference m_outerFrom;
    Reference m_outerTo;
    std::optional<Shift> m_shiftParameters;
    std::optional<PreparedShift> m_shift;
    bool m_shiftInverted = false;
    GeocentricConverter m_fromGeocentric;
    GeocentricConverter m_toGeocentric;
    std::optional<GaussKruger> m_fromGk;
    std::optional<GaussKruger> m_toGk;
    std::shared_ptr<const GeoidGrid> m_fromGeoid;
    std::shared_ptr<const GeoidGrid> m_toGeoid;
    bool m_identity = false;
};

} // namespace geodesy
