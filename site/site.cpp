/*
 * Converts coordinates between a site's source reference and its local system by way of a
 * Gauss–Krüger plane, in both directions. The forward path goes from source to plane, through
 * geocentric coordinates if the site has a datum shift, then applies the four-parameter transform
 * and subtracts the height anomaly; the inverse path undoes these steps in reverse order. The
 * SiteConverter constructor picks the route once by filling one of two groups of optional members,
 * and the later conversions only look at which group is there. The free functions above it deal
 * with the height model: its size, its words, its area and its value.
 */
#include "site.h"

#include "core/ascii.h"
#include "core/error.h"
#include "core/least_squares.h"

#include <cmath>

namespace site {

namespace {

using core::Real;

// Only the ellipsoid is carried over; every other field keeps its default.
geodesy::Reference Geocentric(const geodesy::Reference &reference) {
    geodesy::Reference xyz;
    xyz.ellipsoid = reference.ellipsoid;
    xyz.form = geodesy::Form::Xyz;
    return xyz;
}

// Covers the height as well as the two plane components. PlaneToLocal applies it to its result,
// LocalToPlane to its input.
void CheckLocal(const LocalCoordinates &local) {
    for (const Real c : local) {
        if (!core::InCoordinateRange(c)) {
            throw core::Error(core::kOverflowText);
        }
    }
}

} // namespace

// Must agree with the terms HeightAnomaly reads: a plane uses a[0] to a[2], a quadratic surface
// a[0] to a[5].
int CoefficientCount(HeightModel model) {
    switch (model) {
    case HeightModel::None:
        return 0;
    case HeightModel::Fixed:
        return 1;
    case HeightModel::Plane:
        return 3;
    case HeightModel::Quadratic:
        return 6;
    }
    return 0;
}

std::string_view HeightModelText(HeightModel model) {
    switch (model) {
    case HeightModel::None:
        return "none";
    case HeightModel::Fixed:
        return "fixed";
    case HeightModel::Plane:
        return "plane";
    case HeightModel::Quadratic:
        return "quadratic";
    }
    return "none";
}

// The whole text must equal one of the words. "auto" can be requested but is no height model
// itself: HeightModelText has no word for it.
HeightRequest ParseHeightRequest(std::string_view text) {
    const std::pair<std::string_view, HeightRequest> words[] = {
        {"none", HeightRequest::None},   {"fixed", HeightRequest::Fixed},
        {"plane", HeightRequest::Plane}, {"quadratic", HeightRequest::Quadratic},
        {"auto", HeightRequest::Auto},
    };
    for (const auto &[word, request] : words) {
        if (core::EqualsIgnoringAsciiCase(text, word)) {
            return request;
        }
    }
    throw core::Error("'" + std::string(text) +
                      "' is no height model (use none, fixed, plane, quadratic or auto)");
}

void RequireGaussKrugerPlane(const geodesy::Reference &plane, std::string_view given) {
    if (plane.form != geodesy::Form::Gk) {
        throw core::Error(core::ErrorKind::NotAGaussKrugerPlane, {std::string(given)},
                          "'" + std::string(given) +
                              "' is no Gauss–Krüger plane: a site is fitted on a plane "
                              "DATUM:gk:L0, DATUM:gk3:N, DATUM:gk6:N or a Gauss–Krüger EPSG code");
    }
}

// Returns a reference into the site, so the site must outlive its use.
const SiteArea &HeightArea(const Site &site) {
    return site.heightArea ? *site.heightArea : site.area;
}

// The height area matters only for models that vary with position: a fixed anomaly is the same
// everywhere, and an area without vertices gives nothing to test against.
SiteAreaCheck::SiteAreaCheck(const Site &site)
    : m_plane(site.area), m_height(HeightArea(site)),
      m_checkHeight((site.height == HeightModel::Plane || site.height == HeightModel::Quadratic) &&
                    !HeightArea(site).vertices.empty()),
      m_separate(site.heightArea.has_value()) {}

Real HeightAnomaly(const Site &site, Real xPrime, Real yPrime) {
    const auto &a = site.coefficients;
    const Real u = (xPrime - site.centreX) / 1000;
    const Real v = (yPrime - site.centreY) / 1000;
    switch (site.height) {
    case HeightModel::None:
        return 0;
    case HeightModel::Fixed:
        return a[0];
    case HeightModel::Plane:
        return a[0] + a[1] * u + a[2] * v;
    case HeightModel::Quadratic:
        return a[0] + a[1] * u + a[2] * v + a[3] * u * u + a[4] * u * v + a[5] * v * v;
    }
    return 0;
}

SiteConverter::SiteConverter(const Site &site)
    : m_site(site), m_forward(site.parameters, core::TransformDirection::Forward),
      m_inverse(site.parameters, core::TransformDirection::Inverse) {
    RequireGaussKrugerPlane(site.plane, geodesy::ReferenceText(site.plane));
    // One of the two may be zero, since c² + d² is then still positive.
    if (site.parameters.c == 0 && site.parameters.d == 0) {
        throw core::Error("the site's four parameters have c = d = 0: they map every point "
                          "onto one and have no inverse");
    }
    // The shift acts on geocentric coordinates, so each side needs its own pair of chains to and
    // from them, on its own ellipsoid.
    if (site.shift) {
        m_sourceToXyz.emplace(site.source, Geocentric(site.source));
        m_xyzToSource.emplace(Geocentric(site.source), site.source);
        m_planeXyzToPlane.emplace(Geocentric(site.plane), site.plane);
        m_planeToPlaneXyz.emplace(site.plane, Geocentric(site.plane));
        m_shift.emplace(*site.shift);
    } else {
        m_direct.emplace(site.source, site.plane);
        m_directBack.emplace(site.plane, site.source);
    }
}

geodesy::Coordinates SiteConverter::ToPlane(const geodesy::Coordinates &source) const {
    if (m_direct) {
        return m_direct->Convert(source);
    }
    const geodesy::Coordinates xyz = m_sourceToXyz->Convert(source);
    // An inverted shift is stored in the direction from plane to source, so it is undone here and
    // applied as it stands in FromPlane. The two choices must stay opposite or the round trip
    // breaks.
    const std::array<double, 3> shifted =
        m_site.shiftInverted ? m_shift->ApplyInverseToDoubles(xyz[0], xyz[1], xyz[2])
                             : m_shift->ApplyToDoubles(xyz[0], xyz[1], xyz[2]);
    return m_planeXyzToPlane->Convert(shifted);
}

geodesy::Coordinates SiteConverter::FromPlane(const geodesy::Coordinates &plane) const {
    if (m_directBack) {
        return m_directBack->Convert(plane);
    }
    const geodesy::Coordinates xyz = m_planeToPlaneXyz->Convert(plane);
    const std::array<double, 3> shifted =
        m_site.shiftInverted ? m_shift->ApplyToDoubles(xyz[0], xyz[1], xyz[2])
                             : m_shift->ApplyInverseToDoubles(xyz[0], xyz[1], xyz[2]);
    return m_xyzToSource->Convert(shifted);
}

LocalCoordinates SiteConverter::PlaneToLocal(const geodesy::Coordinates &plane) const {
    const Real xPrime = plane[0];
    const Real yPrime = plane[1];
    const core::Point xy = m_forward.Apply(xPrime, yPrime);
    // The anomaly is taken at the plane position, before the transform, so that LocalToPlane can
    // find the same value again: a plane height of 50 with an anomaly of 10 becomes 40.
    const LocalCoordinates local{xy.first, xy.second,
                                 plane[2] - HeightAnomaly(m_site, xPrime, yPrime)};
    CheckLocal(local);
    return local;
}

geodesy::Coordinates SiteConverter::LocalToPlane(const LocalCoordinates &local) const {
    CheckLocal(local);
    // The plane position has to be recovered first because the anomaly depends on it.
    const core::Point plane = m_inverse.Apply(local[0], local[1]);
    const Real h = local[2] + HeightAnomaly(m_site, plane.first, plane.second);
    // Local values within range can still leave it once transformed, so the result is checked too,
    // before it is narrowed to double.
    if (!(core::InCoordinateRange(plane.first) && core::InCoordinateRange(plane.second) &&
          core::InCoordinateRange(h))) {
        throw core::Error(core::kOverflowText);
    }
    return {static_cast<double>(plane.first), static_cast<double>(plane.second),
            static_cast<double>(h)};
}

LocalCoordinates SiteConverter::Forward(const geodesy::Coordinates &source) const {
    return PlaneToLocal(ToPlane(source));
}

geodesy::Coordinates SiteConverter::Inverse(const LocalCoordinates &local) const {
    return FromPlane(LocalToPlane(local));
}

} // namespace site
