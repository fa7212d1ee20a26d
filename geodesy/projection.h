#pragma once

#include "ellipsoid.h"
#include "reference.h"

#include <array>
#include <limits>
#include <memory>

namespace GeographicLib {
class TransverseMercator;
class Geocentric;
} // namespace GeographicLib

// Gauss–Krüger projection and geocentric coordinates, through GeographicLib
// (which computes in double: about 2 nm at 10⁷ m).
namespace geodesy {

/// How far from the central meridian a Gauss–Krüger point may lie: the
/// easting (before the scale k0 and the false easting) within 3 900 km, the
/// range in which GeographicLib's Krüger series to sixth order stays within
/// 5 nm of the exact projection, and the longitude within 90° of the
/// central meridian.
inline constexpr double kMaxEastingMetres = 3900000.0;

/// The Gauss–Krüger projection of a reference of form Gk: Krüger's series
/// (GeographicLib::TransverseMercator) with the reference's ellipsoid,
/// central meridian and k0, then the false northing, the false easting and
/// the zone prefix.
///
///   x = fn + k0·N(B, L − L0),  y = [zone·10⁶] + fe + k0·E(B, L − L0)
///
/// Copies share the projection; every method is const and safe to call from
/// several threads at once.
class GaussKruger {
public:
    /// @throws core::Error when @p reference is not a Gauss–Krüger reference
    explicit GaussKruger(const Reference &reference);

    /// Projects latitude @p lat and longitude @p lon (degrees).
    /// @param[out] x northing (m)
    /// @param[out] y easting with false easting and prefix (m)
    /// @throws core::Error when the point lies more than 90° of longitude or
    ///         kMaxEastingMetres from the central meridian, or |lat| > 90°;
    ///         with the zone prefix also when y falls outside its zone's
    ///         million (ErrorKind::OutsideZone, naming the zone the point
    ///         lies in), since such a y would read back as another zone
    void Forward(double lat, double lon, double &x, double &y) const;

    /// The latitude and longitude (degrees; the longitude within 90° of the
    /// central meridian) of plane point @p x, @p y.
    /// @throws core::Error when y does not carry the reference's zone prefix,
    ///         the easting is beyond kMaxEastingMetres or the northing beyond
    ///         the pole
    void Reverse(double x, double y, double &lat, double &lon) const;

private:
    /// Whether @p y lies in the million of the zone prefix (any y without
    /// the prefix): two comparisons, for every point written.
    bool CarriesPrefix(double y) const { return y >= m_prefixedFrom && y < m_prefixedTo; }
    [[noreturn]] void RefuseOutsideZone(double lat, double lon, double y) const;

    std::shared_ptr<const GeographicLib::TransverseMercator> m_tm;
    double m_centralMeridian = 0;
    double m_k0 = 1;
    double m_falseEasting = 0; ///< with the zone prefix
    double m_falseNorthing = 0;
    double m_quarterMeridian = 0; ///< metres on the ellipsoid, times k0
    int m_zone = 0;               ///< the prefix's zone, 0 without prefix
    int m_zoneWidth = 0;          ///< 3 or 6 with the prefix
    /// The y of the prefix's zone: zone·10⁶ up to (zone + 1)·10⁶, or every y
    /// without the prefix.
    double m_prefixedFrom = -std::numeric_limits<double>::infinity();
    double m_prefixedTo = std::numeric_limits<double>::infinity();
};

/// Converts between geodetic and geocentric coordinates on one ellipsoid
/// (GeographicLib::Geocentric). Thread-safe like GaussKruger.
class GeocentricConverter {
public:
    explicit GeocentricConverter(const Ellipsoid &ellipsoid);

    /// B, L (degrees), H (m) to X, Y, Z (m).
    void Forward(double lat, double lon, double h, double &X, double &Y, double &Z) const;
    /// X, Y, Z (m) to B, L (degrees, L within ±180°), H (m).
    /// @throws core::Error for a point whose result is not finite
    void Reverse(double X, double Y, double Z, double &lat, double &lon, double &h) const;
    /// The east, north and up axes at geocentric point X, Y, Z (m), in
    /// geocentric components: GeographicLib's rotation matrix from local to
    /// geocentric coordinates, row by row, whose columns are the east, north
    /// and up unit vectors.
    /// @throws core::Error as Reverse
    std::array<double, 9> EastNorthUpAxes(double X, double Y, double Z) const;

private:
    std::shared_ptr<const GeographicLib::Geocentric> m_geocentric;
};

} // namespace geodesy
