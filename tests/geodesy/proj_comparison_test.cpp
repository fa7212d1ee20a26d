// Every form of the chain against PROJ's cct, on points over all of China:
// a table of named places (zone edges, the equator, a central meridian) and
// a randomised set of many thousands of points. Tolerances: 0.1 mm for
// metres, 1e-9° for angles.
#include "proj_tools.h"

#include "core/error.h"
#include "geodesy/chain.h"
#include "geodesy/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

using geodesy::Chain;
using geodesy::Coordinates;
using geodesy::Form;
using geodesy::Reference;
using geodesy_test::Triple;

constexpr double kMetres = 1e-4;
constexpr double kDegrees = 1e-9;

std::string Number(double value) {
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

std::string Ellipsoid(const Reference &r) {
    return geodesy_test::ProjEllipsoid(r.ellipsoid.a, r.ellipsoid.rf);
}

std::string Tmerc(const Reference &r) {
    const double fe = r.falseEasting + (r.prefix ? 1e6 * r.zone : 0);
    return "+proj=tmerc +lat_0=0 +lon_0=" + Number(r.centralMeridian) + " +k=" + Number(r.k0) +
           " +x_0=" + Number(fe) + " +y_0=" + Number(r.falseNorthing) + " " + Ellipsoid(r);
}

std::string Helmert(const geodesy::Shift &s) {
    std::string text = "+proj=helmert +x=" + Number(static_cast<double>(s.dx)) +
                       " +y=" + Number(static_cast<double>(s.dy)) +
                       " +z=" + Number(static_cast<double>(s.dz));
    if (s.sevenParameters) {
        text += " +rx=" + Number(static_cast<double>(s.rx)) +
                " +ry=" + Number(static_cast<double>(s.ry)) +
                " +rz=" + Number(static_cast<double>(s.rz)) +
                " +s=" + Number(static_cast<double>(s.ppm)) + " +convention=" +
                (s.convention == geodesy::RotationConvention::CoordinateFrame ? "coordinate_frame"
                                                                              : "position_vector");
        if (s.exact) {
            text += " +exact";
        }
    }
    return text;
}

// The cct pipeline of the same conversion.
std::string Pipeline(const Reference &from, const Reference &to,
                     const std::optional<geodesy::Shift> &shift) {
    std::string text = "+proj=pipeline";
    if (from.form == Form::Xyz) {
        text += " +step +inv +proj=cart " + Ellipsoid(from);
    } else if (from.form == Form::Gk) {
        text += " +step +inv " + Tmerc(from);
    }
    if (shift) {
        text += " +step +proj=cart " + Ellipsoid(from) + " +step " + Helmert(*shift) +
                " +step +inv +proj=cart " + Ellipsoid(to);
    }
    if (to.form == Form::Xyz) {
        text += " +step +proj=cart " + Ellipsoid(to);
    } else if (to.form == Form::Gk) {
        text += " +step " + Tmerc(to);
    }
    return text;
}

// Our order (B L H, x y H) and cct's (L B H, E N H) differ by a swap.
Triple ToCct(const Coordinates &c, Form form) {
    return form == Form::Xyz ? Triple{c[0], c[1], c[2]} : Triple{c[1], c[0], c[2]};
}

struct Comparison {
    const char *name;
    const char *from;
    const char *to;
    const char *shift; // "" for none
};

const Comparison kComparisons[] = {
    {"cgcs2000 BLH to Gauss-Krüger 3° zone", "cgcs2000:blh", "cgcs2000:gk3:38", ""},
    {"xa80 BLH to Gauss-Krüger 6° zone", "xa80:blh", "xa80:gk6:20", ""},
    {"bj54 BLH to Gauss-Krüger free meridian", "bj54:blh", "bj54:gk:114", ""},
    {"custom ellipsoid with k0, fe, fn", "a=6378137,rf=298.257:blh",
     "a=6378137,rf=298.257:gk:117.5,k0=0.9996,fe=250000,fn=-100000", ""},
    {"Gauss-Krüger inverse", "cgcs2000:gk3:38", "cgcs2000:blh", ""},
    {"Gauss-Krüger inverse without prefix", "bj54:gk:114,k0=0.9999", "bj54:blh", ""},
    {"zone change 38 to 39", "xa80:gk3:38", "xa80:gk3:39", ""},
    {"BLH to XYZ", "wgs84:blh", "wgs84:xyz", ""},
    {"XYZ to BLH", "cgcs2000:xyz", "cgcs2000:blh", ""},
    {"XYZ to Gauss-Krüger", "cgcs2000:xyz", "cgcs2000:gk6:19", ""},
    {"seven parameters cf, small angles", "cgcs2000:blh", "xa80:gk3:38",
     "7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2"},
    {"seven parameters pv, small angles", "cgcs2000:blh", "xa80:blh",
     "7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2,pv"},
    {"seven parameters cf, exact", "wgs84:xyz", "bj54:gk:114",
     "7p:25,-141,-78.5,12.5,-35,40,5,exact"},
    {"seven parameters pv, exact", "bj54:gk3:38", "cgcs2000:xyz",
     "7p:25,-141,-78.5,12.5,-35,40,5,pv,exact"},
    {"three parameters", "wgs84:blh", "bj54:gk6:20", "3p:15.8,-154.4,-82.3"},
};

// Converts @p points with our chain and with cct and compares.
void Compare(const Comparison &row, const std::vector<Coordinates> &points) {
    SCOPED_TRACE(row.name);
    const Reference from = geodesy::ParseReference(row.from);
    const Reference to = geodesy::ParseReference(row.to);
    std::optional<geodesy::Shift> shift;
    if (*row.shift != '\0') {
        shift = geodesy::ParseShift(row.shift);
    }
    const Chain chain(from, to, shift);
    std::vector<Triple> input;
    for (const Coordinates &p : points) {
        input.push_back(ToCct(p, from.form));
    }
    const std::vector<Triple> expected = geodesy_test::RunCct(Pipeline(from, to, shift), input);
    ASSERT_EQ(expected.size(), points.size());
    int failures = 0;
    for (std::size_t i = 0; i < points.size() && failures < 5; ++i) {
        Triple ours{};
        try {
            ours = ToCct(chain.Convert(points[i]), to.form);
        } catch (const core::Error &e) {
            // Refused only where cct's y leaves the zone's million, which
            // would read back as another zone.
            ASSERT_EQ(e.Kind(), core::ErrorKind::OutsideZone) << e.what();
            EXPECT_NE(std::floor(expected[i][0] / 1e6), to.zone) << e.what();
            continue;
        }
        const double angle = to.form == Form::Blh ? kDegrees : kMetres;
        const double tolerance[3] = {angle, angle, kMetres};
        for (int k = 0; k < 3; ++k) {
            if (!(std::fabs(ours[k] - expected[i][k]) <= tolerance[k])) {
                ++failures;
                ADD_FAILURE() << "point " << i << " (" << points[i][0] << ", " << points[i][1]
                              << ", " << points[i][2] << ") coordinate " << k << ": ours "
                              << Number(ours[k]) << ", cct " << Number(expected[i][k]);
            }
        }
    }
}

// Points in the source form of @p from, made from latitude, longitude and
// height through our own chain (the comparison then checks both steps).
std::vector<Coordinates> FromGeodetic(const Reference &from, const std::vector<Coordinates> &blh) {
    Reference geodetic = from;
    geodetic.form = Form::Blh;
    const Chain toSource(geodetic, from);
    std::vector<Coordinates> points;
    for (const Coordinates &p : blh) {
        points.push_back(toSource.Convert(p));
    }
    return points;
}

// Named places, and places on zone edges, the equator and the central
// meridians. Longitudes are within 3.5° of every central meridian used
// above (114°, 117°, 117.5°, 111° and 117° of the 6° zones 19 and 20).
const std::vector<Coordinates> kPlaces = {
    {39.9042, 116.4074, 44.5},           // Beijing
    {30.508472222, 114.336111111, 23.0}, // Wuhan
    {31.2304, 121.4737 - 3.0, 4.0},      // Shanghai's latitude, nearer the meridians
    {45.75, 114.0, 150.0},               // on a central meridian
    {0.0, 114.0, 0.0},                   // equator on the meridian
    {0.0, 117.4, 0.0},                   // equator off the meridian
    {18.25, 115.5, -20.0},               // the south, zone edge of 3° zone 38
    {53.5, 112.5, 400.0},                // the north, zone edge of 3° zone 37/38
    {36.0, 110.5, 3200.0},               // high ground, 3.5° west of 114°
    {25.0, 117.5, 1000.0},               // 3.5° east of 114°
};

TEST(ProjComparison, TableOfPlaces) {
    for (const Comparison &row : kComparisons) {
        const Reference from = geodesy::ParseReference(row.from);
        Compare(row, FromGeodetic(from, kPlaces));
    }
}

TEST(ProjComparison, RandomPointsOverChina) {
    std::mt19937_64 random(20240613);
    std::uniform_real_distribution<double> lat(18, 54);
    std::uniform_real_distribution<double> offset(-3.5, 3.5);
    std::uniform_real_distribution<double> height(-200, 5000);
    for (const Comparison &row : kComparisons) {
        const Reference from = geodesy::ParseReference(row.from);
        const Reference to = geodesy::ParseReference(row.to);
        // Longitudes within 3.5° of the central meridian of every plane
        // form involved (of the source when it is one, else of the target).
        const double meridian = from.form == Form::Gk ? from.centralMeridian
                                : to.form == Form::Gk ? to.centralMeridian
                                                      : 104.0;
        std::uniform_real_distribution<double> wide(73, 135);
        std::vector<Coordinates> blh;
        for (int i = 0; i < 5000; ++i) {
            const double l = from.form != Form::Gk && to.form != Form::Gk
                                 ? wide(random)
                                 : meridian + offset(random);
            blh.push_back({lat(random), l, height(random)});
        }
        Compare(row, FromGeodetic(from, blh));
    }
}

TEST(ProjComparison, RoundTripsOfEveryForm) {
    const char *const references[] = {"cgcs2000:gk3:38", "xa80:gk6:20,noprefix",
                                      "bj54:gk:114,k0=0.9996", "wgs84:xyz"};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> lat(18, 54);
    std::uniform_real_distribution<double> offset(-3.5, 3.5);
    for (const char *text : references) {
        SCOPED_TRACE(text);
        const Reference plane = geodesy::ParseReference(text);
        Reference geodetic = plane;
        geodetic.form = Form::Blh;
        const Chain forward(geodetic, plane);
        const Chain back(plane, geodetic);
        const double meridian = plane.form == Form::Gk ? plane.centralMeridian : 104;
        for (int i = 0; i < 2000; ++i) {
            const Coordinates p{lat(random), meridian + offset(random), 100.0 * i};
            const Coordinates q = forward.Convert(p);
            const Coordinates r = back.Convert(q);
            ASSERT_NEAR(r[0], p[0], kDegrees);
            ASSERT_NEAR(r[1], p[1], kDegrees);
            ASSERT_NEAR(r[2], p[2], kMetres);
            const Coordinates s = forward.Convert(r);
            for (int k = 0; k < 3; ++k) {
                ASSERT_NEAR(s[static_cast<std::size_t>(k)], q[static_cast<std::size_t>(k)],
                            kMetres);
            }
        }
    }
}

} // namespace
