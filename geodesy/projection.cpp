/*
 * Projects geodetic coordinates to the Gauss–Krüger plane and to geocentric X, Y, Z and back,
 * leaving the mathematics to GeographicLib. The code around the library calls sets the limits:
 * input is checked before a call, results are checked after it where they may leave the usable
 * range, and false origin and zone prefix are added last on the way out and removed first on the
 * way back. The constructors compute everything that depends on the reference, so the conversions
 * only read shared state. Forward and Reverse of the projection apply the same easting limit and
 * prefix test, which keeps the two directions consistent.
 */
#include "projection.h"

#include "core/error.h"

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Math.hpp>
#include <GeographicLib/TransverseMercator.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace geodesy {

GaussKruger::GaussKruger(const Reference &reference) {
    if (reference.form != Form::Gk) {
        throw core::Error("not a Gauss–Krüger reference: " + ReferenceText(reference));
    }
    m_tm = std::make_shared<const GeographicLib::TransverseMercator>(
        reference.ellipsoid.a, reference.ellipsoid.Flattening(), reference.k0);
    m_centralMeridian = reference.centralMeridian;
    m_k0 = reference.k0;
    // Zone 0 stands for "no prefix", even where the reference has a zone: the range for y then
    // stays infinite and the false easting gains no millions.
    m_zone = reference.prefix ? reference.zone : 0;
    m_zoneWidth = reference.zoneWidth;
    if (m_zone != 0) {
        // Zone 38 accepts y from 38 000 000 up to, but not including, 39 000 000.
        m_prefixedFrom = 1e6 * m_zone;
        m_prefixedTo = 1e6 * (m_zone + 1);
    }
    // With a false easting of 500 000 m, zone 38 gives 38 500 000, so one addition or subtraction
    // handles offset and prefix together.
    m_falseEasting = reference.falseEasting + 1e6 * m_zone;
    m_falseNorthing = reference.falseNorthing;
    double poleEasting = 0;
    // The northing of the pole, with k0 already in it, is the limit that Reverse holds a northing
    // against. The easting is not used.
    m_tm->Forward(0, 90, 0, poleEasting, m_quarterMeridian);
}

void GaussKruger::Forward(double lat, double lon, double &x, double &y) const {
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too;
    // the range tests below do the same.
    if (!(std::fabs(lat) <= 90) || !std::isfinite(lon)) {
        throw core::Error(core::ErrorKind::LatitudeBeyondPole, {ShortestText(lat)},
                          "latitude " + ShortestText(lat) + " is beyond ±90°");
    }
    // Well inside 90° the plain difference tells (no reduction to ±180°
    // needed); near or beyond it the exact one decides.
    const double near = lon - m_centralMeridian;
    // With the central meridian at 177° and a longitude of −179° the plain difference is −356°,
    // while AngDiff gives the true 4°.
    const double difference =
        std::fabs(near) < 89 ? near : GeographicLib::Math::AngDiff(m_centralMeridian, lon);
    if (!(std::fabs(difference) < 90)) {
        throw core::Error(
            core::ErrorKind::FarFromMeridian,
            {"B " + ShortestText(lat) + " L " + ShortestText(lon), ShortestText(m_centralMeridian)},
            "longitude " + ShortestText(lon) + " is more than 90° from the central meridian " +
                ShortestText(m_centralMeridian) + "°");
    }
    double easting = 0;
    double northing = 0;
    m_tm->Forward(m_centralMeridian, lat, lon, easting, northing);
    // The library's easting already holds k0, so the limit is scaled along: with k0 = 0.9996 it is
    // 3 898 440 m.
    if (!(std::fabs(easting) <= kMaxEastingMetres * m_k0) || !std::isfinite(northing)) {
        throw core::Error(
            core::ErrorKind::FarFromMeridian,
            {"B " + ShortestText(lat) + " L " + ShortestText(lon), ShortestText(m_centralMeridian)},
            "point B " + ShortestText(lat) + " L " + ShortestText(lon) +
                " is too far from the central meridian " + ShortestText(m_centralMeridian) +
                "° for the Gauss–Krüger projection (more than 3900 km)");
    }
    // Both outputs are written before the prefix test may throw, so a caller must not use them
    // after an exception.
    x = northing + m_falseNorthing;
    y = easting + m_falseEasting;
    // The very test Reverse makes, so that what is written reads back.
    if (!CarriesPrefix(y)) {
        RefuseOutsideZone(lat, lon, y);
    }
}

// What counts is y, not the zone's border: with a false easting of 500 000 m a point may lie up to
// 500 km from the meridian. In 3° zone 38 (114°) a point at B 30° L 120° lies about 579 km east,
// so y would be near 39 079 000 and read as zone 39; the message names 3° zone 40, where the
// longitude belongs.
void GaussKruger::RefuseOutsideZone(double lat, double lon, double y) const {
    const std::string width = std::to_string(m_zoneWidth);
    const std::string zone = std::to_string(m_zone);
    const std::string lying = std::to_string(m_zoneWidth == 3 ? Zone3(lon) : Zone6(lon));
    const std::string point = "B " + ShortestText(lat) + " L " + ShortestText(lon);
    throw core::Error(core::ErrorKind::OutsideZone, {point, zone, width, lying},
                      "point " + point + " lies outside " + width + "° zone " + zone + " (y " +
                          ShortestText(y) + " would not carry the zone prefix " + zone +
                          "); it lies in " + width + "° zone " + lying);
}

void GaussKruger::Reverse(double x, double y, double &lat, double &lon) const {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        throw core::Error(core::ErrorKind::InvalidOperation, {}, core::kInvalidOperationText);
    }
    // Must come before the offset is removed. In zone 38, y = 39 500 000 would leave an easting of
    // 1 000 000 m, which passes the range test below and would give a plausible but wrong
    // position.
    if (!CarriesPrefix(y)) {
        throw core::Error(
            core::ErrorKind::ZonePrefixMismatch, {ShortestText(y), std::to_string(m_zone)},
            "y " + ShortestText(y) + " does not carry the zone prefix " + std::to_string(m_zone));
    }
    const double easting = y - m_falseEasting;
    const double northing = x - m_falseNorthing;
    if (!(std::fabs(easting) <= kMaxEastingMetres * m_k0)) {
        throw core::Error(
            core::ErrorKind::FarFromMeridian,
            {"x " + ShortestText(x) + " y " + ShortestText(y), ShortestText(m_centralMeridian)},
            "point x " + ShortestText(x) + " y " + ShortestText(y) +
                " is too far from the central meridian " + ShortestText(m_centralMeridian) +
                "° for the Gauss–Krüger projection (more than 3900 km)");
    }
    // Compared after the false northing is removed and with k0 still in both sides. The absolute
    // value covers the southern hemisphere, where the northing is negative.
    if (!(std::fabs(northing) <= m_quarterMeridian)) {
        throw core::Error(
            core::ErrorKind::BeyondPole, {"x " + ShortestText(x) + " y " + ShortestText(y)},
            "point x " + ShortestText(x) + " y " + ShortestText(y) + " lies beyond the pole");
    }
    m_tm->Reverse(m_centralMeridian, easting, northing, lat, lon);
    if (!std::isfinite(lat) || !std::isfinite(lon)) {
        throw core::Error(core::ErrorKind::OutsideProjection,
                          {"x " + ShortestText(x) + " y " + ShortestText(y)},
                          "point x " + ShortestText(x) + " y " + ShortestText(y) +
                              " is outside the Gauss–Krüger projection");
    }
}

GeocentricConverter::GeocentricConverter(const Ellipsoid &ellipsoid)
    : m_geocentric(
          std::make_shared<const GeographicLib::Geocentric>(ellipsoid.a, ellipsoid.Flattening())) {}

void GeocentricConverter::Forward(double lat, double lon, double h, double &X, double &Y,
                                  double &Z) const {
    if (!(std::fabs(lat) <= 90) || !std::isfinite(lon) || !std::isfinite(h)) {
        throw core::Error(core::ErrorKind::LatitudeBeyondPole, {ShortestText(lat)},
                          "latitude " + ShortestText(lat) + " is beyond ±90°");
    }
    m_geocentric->Forward(lat, lon, h, X, Y, Z);
}

void GeocentricConverter::Reverse(double X, double Y, double Z, double &lat, double &lon,
                                  double &h) const {
    if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z)) {
        throw core::Error(core::ErrorKind::InvalidOperation, {}, core::kInvalidOperationText);
    }
    m_geocentric->Reverse(X, Y, Z, lat, lon, h);
    if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(h)) {
        throw core::Error(
            core::ErrorKind::NoGeodeticCoordinates,
            {"X " + ShortestText(X) + " Y " + ShortestText(Y) + " Z " + ShortestText(Z)},
            "point X " + ShortestText(X) + " Y " + ShortestText(Y) + " Z " + ShortestText(Z) +
                " has no geodetic coordinates");
    }
}

// The axes depend on latitude and longitude, so the point is first taken back to geodetic form and
// then forward again for the matrix. At X = a, Y = Z = 0 the result is {0, 0, 1, 1, 0, 0, 0, 1,
// 0}: east is +Y, north is +Z and up is +X.
std::array<double, 9> GeocentricConverter::EastNorthUpAxes(double X, double Y, double Z) const {
    double lat = 0, lon = 0, h = 0;
    Reverse(X, Y, Z, lat, lon, h);
    double x = 0, y = 0, z = 0;
    // GeographicLib fills the matrix only when the vector already has nine elements, so the size
    // given here is needed. The x, y, z of this call are not used.
    std::vector<double> rotation(9);
    m_geocentric->Forward(lat, lon, h, x, y, z, rotation);
    std::array<double, 9> axes{};
    std::copy(rotation.begin(), rotation.end(), axes.begin());
    return axes;
}

} // namespace geodesy
