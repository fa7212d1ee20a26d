// A solved site converts source points to the local grid and back: round
// trips to 0.1 mm and 1e-9°, through every source form, with and without a
// shift, and with a saved shift used from its second ellipsoid to its first.
#include "site_points.h"

#include "site/site.h"
#include "site/site_solver.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using site::HeightRequest;
using site_test::KnownSite;
using site_test::MakePoints;

struct RoundTripRow {
    const char *name;
    const char *source;
    const char *shift;
    const char *plane;
    HeightRequest height;
    double angleTolerance;  // degrees, for B L
    double lengthTolerance; // metres
};

TEST(SiteConversion, RoundTripsComeBack) {
    const RoundTripRow rows[] = {
        {"B L h, no shift, quadratic", "cgcs2000:blh", "", "cgcs2000:gk:114",
         HeightRequest::Quadratic, 1e-9, 1e-4},
        {"B L h, seven parameters", "cgcs2000:blh", "7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2",
         "xa80:gk3:38", HeightRequest::Quadratic, 1e-9, 1e-4},
        {"B L h, seven parameters pv exact", "wgs84:blh", "7p:25,-141,-78.5,12.5,-35,40,5,pv,exact",
         "bj54:gk6:20", HeightRequest::Plane, 1e-9, 1e-4},
        {"B L h, three parameters", "cgcs2000:blh", "3p:15.8,-154.4,-82.3",
         "bj54:gk:114,k0=0.9999,fe=40000", HeightRequest::Fixed, 1e-9, 1e-4},
        {"X Y Z, seven parameters", "cgcs2000:xyz", "7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2",
         "xa80:gk3:38", HeightRequest::Plane, 0, 1e-4},
        {"another zone's plane", "cgcs2000:gk3:39", "", "cgcs2000:gk:114", HeightRequest::None, 0,
         1e-4},
    };
    for (const RoundTripRow &row : rows) {
        SCOPED_TRACE(row.name);
        KnownSite known;
        known.source = row.source;
        known.shift = row.shift;
        known.plane = row.plane;
        const auto made = MakePoints(known, 9, 0.2, 0.004, 0.01);
        const site::SiteSolution solved =
            site::SolveSite(made.points, OptionsOf(known, row.height));
        const site::SiteConverter converter(solved.site);
        // Points over the site and beyond it, by the same maker.
        const auto others = MakePoints(known, 100, 0.4, 0, 0, 99);
        const bool angles = geodesy::ParseReference(row.source).form == geodesy::Form::Blh;
        for (const site::SitePoint &point : others.points) {
            const site::LocalCoordinates local = converter.Forward(point.source);
            const geodesy::Coordinates back = converter.Inverse(local);
            for (std::size_t k = 0; k < 3; ++k) {
                const double tolerance = angles && k < 2 ? row.angleTolerance : row.lengthTolerance;
                EXPECT_NEAR(back[k], point.source[k], tolerance) << point.name << " " << k;
            }
            const site::LocalCoordinates again = converter.Forward(back);
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(static_cast<double>(again[k]), static_cast<double>(local[k]), 1e-4)
                    << point.name << " " << k;
            }
        }
    }
}

// Step 1 is the library's chain: the same numbers as geodesy::Chain from
// the source to the plane, and a shift saved from the plane's ellipsoid to
// the source's is used inverted, as a chain uses it.
TEST(SiteConversion, StepOneIsTheChainOfTheReferences) {
    struct Row {
        const char *name;
        const char *source;
        const char *plane;
        enum { Given, SavedFromPlane, SavedFromSource } saved;
    };
    const Row rows[] = {
        {"as given", "cgcs2000:blh", "xa80:gk3:38", Row::Given},
        {"saved from the plane's ellipsoid", "cgcs2000:blh", "xa80:gk3:38", Row::SavedFromPlane},
        {"saved from the source's ellipsoid", "wgs84:xyz", "bj54:gk6:20", Row::SavedFromSource},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        geodesy::Shift shift = geodesy::ParseShift("7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2");
        const geodesy::Reference source = geodesy::ParseReference(row.source);
        const geodesy::Reference plane = geodesy::ParseReference(row.plane);
        if (row.saved == Row::SavedFromPlane) {
            shift.saved = geodesy::SavedShiftEnds{"城区", row.plane, row.source, plane.ellipsoid,
                                                  source.ellipsoid};
        } else if (row.saved == Row::SavedFromSource) {
            shift.saved = geodesy::SavedShiftEnds{"城区", row.source, row.plane, source.ellipsoid,
                                                  plane.ellipsoid};
        }
        site::Site s;
        s.source = source;
        s.plane = plane;
        s.shift = shift;
        s.shiftInverted = geodesy::ShiftUsedInverted(shift, source.ellipsoid, plane.ellipsoid);
        EXPECT_EQ(s.shiftInverted, row.saved == Row::SavedFromPlane);
        s.parameters = {0, 0, 1, 0};
        const site::SiteConverter converter(s);
        const geodesy::Chain chain(source, plane, shift);
        // Back from the plane the site inverts the set; a chain does so for
        // a set saved with its ends, and one given bare goes as given.
        geodesy::Shift directed = shift;
        if (!directed.saved) {
            directed.saved = geodesy::SavedShiftEnds{"", row.source, row.plane, source.ellipsoid,
                                                     plane.ellipsoid};
        }
        const geodesy::Chain back(plane, source, directed);
        const geodesy::Coordinates point =
            source.form == geodesy::Form::Blh
                ? geodesy::Coordinates{30.51234, 114.31234, 43.21}
                : geodesy::Coordinates{-2345678.123, 5123456.789, 3221234.567};
        const geodesy::Coordinates onPlane = converter.ToPlane(point);
        EXPECT_EQ(onPlane, chain.Convert(point));
        EXPECT_EQ(converter.FromPlane(onPlane), back.Convert(onPlane));
    }
}

TEST(SiteConversion, RefusesWhatCannotConvert) {
    site::Site s;
    s.source = geodesy::ParseReference("cgcs2000:blh");
    s.plane = geodesy::ParseReference("xa80:gk3:38");
    s.parameters = {0, 0, 1, 0};
    EXPECT_THROW(site::SiteConverter{s}, core::Error); // ellipsoids differ, no shift
    s.plane = geodesy::ParseReference("cgcs2000:xyz");
    EXPECT_THROW(site::SiteConverter{s}, core::Error); // no Gauss–Krüger plane
    s.plane = geodesy::ParseReference("cgcs2000:gk:114");
    s.parameters = {1, 2, 0, 0};
    EXPECT_THROW(site::SiteConverter{s}, core::Error); // no inverse
    s.parameters = {0, 0, 1, 0};
    const site::SiteConverter converter(s);
    EXPECT_THROW(converter.Forward({95, 114, 0}), core::Error);
    EXPECT_THROW(converter.Inverse({3e6L, 1e12L, 0}), core::Error);
}

} // namespace
