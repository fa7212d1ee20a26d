// Common points of a site made from known parameters: GNSS points around a
// place, projected by the library's own chain (which the geodesy tests hold
// against PROJ), then taken through a known similarity and height anomaly,
// with deterministic noise.
#pragma once

#include "site/site.h"
#include "site/site_solver.h"

#include "geodesy/chain.h"
#include "geodesy/reference.h"
#include "geodesy/shift.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace site_test {

using Real = long double;

/// @p value with @p decimals decimals, as a points file writes it.
inline std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/// The site a test makes its points from.
struct KnownSite {
    std::string source = "cgcs2000:blh";
    std::string shift; ///< empty: none
    std::string plane = "cgcs2000:gk:114";
    core::ParameterSet parameters{-3365123.4567L, -412345.678L, 1.0000123L * 0.99998629L,
                                  1.0000123L * 0.005236L};
    /// ζ = a₀ + a₁u + … about the centroid of the points on the plane (km).
    std::array<Real, 6> anomaly{-10.25L, 0.031L, -0.022L, 0.0011L, 0.0005L, -0.0021L};
};

inline std::optional<geodesy::Shift> ShiftOf(const KnownSite &known) {
    if (known.shift.empty()) {
        return std::nullopt;
    }
    return geodesy::ParseShift(known.shift);
}

inline site::SiteSolveOptions OptionsOf(const KnownSite &known, site::HeightRequest height) {
    site::SiteSolveOptions options;
    options.source = geodesy::ParseReference(known.source);
    options.shift = ShiftOf(known);
    options.plane = geodesy::ParseReference(known.plane);
    options.height = height;
    return options;
}

/// The points on the plane, x′ y′ h′, and where they came from.
struct MadePoints {
    std::vector<site::SitePoint> points;
    std::vector<geodesy::Coordinates> plane;
    Real centreX = 0, centreY = 0;
};

/// @p count points of @p known on a grid of about @p spread degrees around
/// B 30.5°, L 114.3° (a 3 × 3 grid for 9, the fifth point in the middle),
/// given in the source form, with Gaussian noise of @p horizontal and
/// @p vertical metres on the local coordinates.
inline MadePoints MakePoints(const KnownSite &known, int count, double spread, double horizontal,
                             double vertical, unsigned seed = 7) {
    const geodesy::Reference source = geodesy::ParseReference(known.source);
    const geodesy::Reference plane = geodesy::ParseReference(known.plane);
    geodesy::Reference blh;
    blh.ellipsoid = source.ellipsoid;
    blh.form = geodesy::Form::Blh;
    const geodesy::Chain toSource(blh, source);
    const geodesy::Chain toPlane(source, plane, ShiftOf(known));
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::normal_distribution<double> horizontalNoise(0, horizontal > 0 ? horizontal : 1);
    std::normal_distribution<double> verticalNoise(0, vertical > 0 ? vertical : 1);
    MadePoints made;
    const int side = static_cast<int>(std::ceil(std::sqrt(count)));
    for (int i = 0; i < count; ++i) {
        const double row = i / side, column = i % side;
        const double lat =
            30.5 + spread * (row / std::max(side - 1, 1) - 0.5 + 0.1 * jitter(random));
        const double lon =
            114.3 + spread * (column / std::max(side - 1, 1) - 0.5 + 0.1 * jitter(random));
        const double h = 40 + 30 * jitter(random);
        site::SitePoint point;
        point.name = "P" + std::to_string(i + 1);
        point.source = toSource.Convert({lat, lon, h});
        made.plane.push_back(toPlane.Convert(point.source));
        made.points.push_back(point);
    }
    for (const auto &p : made.plane) {
        made.centreX += p[0];
        made.centreY += p[1];
    }
    made.centreX /= count;
    made.centreY /= count;
    const auto &s = known.parameters;
    const auto &a = known.anomaly;
    for (std::size_t i = 0; i < made.points.size(); ++i) {
        const Real x = made.plane[i][0], y = made.plane[i][1];
        const Real u = (x - made.centreX) / 1000, v = (y - made.centreY) / 1000;
        const Real zeta = a[0] + a[1] * u + a[2] * v + a[3] * u * u + a[4] * u * v + a[5] * v * v;
        auto &local = made.points[i].local;
        local[0] = s.a + s.c * x + s.d * y + (horizontal > 0 ? horizontalNoise(random) : 0);
        local[1] = s.b + s.c * y - s.d * x + (horizontal > 0 ? horizontalNoise(random) : 0);
        local[2] = made.plane[i][2] - zeta + (vertical > 0 ? verticalNoise(random) : 0);
    }
    return made;
}

} // namespace site_test
