// A site's local grid as an end of a chain: the same numbers as the site
// itself, on to other references through the site's plane or its own
// shift, round trips, and the refusal of a chain whose ellipsoids do not
// meet.
#include "site_points.h"

#include "site/site_chain.h"
#include "site/site_solver.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using site::HeightRequest;
using site_test::KnownSite;
using site_test::MakePoints;

constexpr const char *kShift = "7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2";

site::StoredSite Solved(const KnownSite &known, HeightRequest height = HeightRequest::Quadratic) {
    const auto made = MakePoints(known, 9, 0.2, 0.004, 0.01);
    return {"城区", site::SolveSite(made.points, OptionsOf(known, height)).site};
}

geodesy::Reference Ref(const char *text) {
    return geodesy::ParseReference(text);
}

geodesy::Coordinates Local(const site::LocalCoordinates &local) {
    return {static_cast<double>(local[0]), static_cast<double>(local[1]),
            static_cast<double>(local[2])};
}

TEST(SiteChain, LocalGridNames) {
    const struct {
        const char *text;
        std::optional<std::string> name;
    } rows[] = {
        {"local:城区", "城区"}, {"LOCAL: A ", "A"}, {"local:", ""},
        {"cgcs2000:blh", {}},   {"local", {}},      {"locale:A", {}},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(site::LocalGridName(row.text), row.name) << row.text;
    }
}

// To and from the site's own source the chain gives what the site gives,
// with and without a shift in the site.
TEST(SiteChain, AgreesWithTheSiteBothWays) {
    const struct {
        const char *name;
        const char *source;
        const char *shift;
        const char *plane;
    } rows[] = {
        {"no shift", "cgcs2000:blh", "", "cgcs2000:gk:114"},
        {"seven parameters", "cgcs2000:blh", kShift, "xa80:gk3:38"},
        {"geocentric source", "cgcs2000:xyz", kShift, "xa80:gk3:38"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        KnownSite known;
        known.source = row.source;
        known.shift = row.shift;
        known.plane = row.plane;
        const site::StoredSite stored = Solved(known);
        const site::SiteConverter converter(stored.site);
        const site::ChainEnd source = site::ReferenceEnd(Ref(row.source));
        const geodesy::Chain forward = site::SiteChain(source, site::SiteEnd(stored), {});
        const geodesy::Chain back = site::SiteChain(site::SiteEnd(stored), source, {});
        EXPECT_EQ(forward.To().form, geodesy::Form::Gk);
        EXPECT_FALSE(forward.To().prefix);
        EXPECT_EQ(back.From().form, geodesy::Form::Gk);
        for (const site::SitePoint &point : MakePoints(known, 25, 0.3, 0, 0, 5).points) {
            const geodesy::Coordinates local = forward.Convert(point.source);
            const geodesy::Coordinates expected = Local(converter.Forward(point.source));
            const geodesy::Coordinates returned = back.Convert(local);
            const geodesy::Coordinates inverse = converter.Inverse(converter.Forward(point.source));
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(local[k], expected[k], 1e-6) << point.name;
                EXPECT_NEAR(returned[k], inverse[k], 1e-6) << point.name;
            }
        }
    }
}

// Beyond the grid the chain goes on through the site's plane (with the shift
// given where the ellipsoids differ), or through the site's own shift to an
// end on its source's ellipsoid; round trips come back to 0.1 mm and 1e-9°.
TEST(SiteChain, GoesOnBeyondTheGrid) {
    KnownSite known;
    known.shift = kShift;
    known.plane = "xa80:gk3:38";
    const site::StoredSite stored = Solved(known);
    const site::SiteConverter converter(stored.site);
    const site::ChainEnd grid = site::SiteEnd(stored);
    const auto points = MakePoints(known, 16, 0.3, 0, 0, 11).points;

    // On the plane's ellipsoid: the plane, then the plain chain.
    {
        const geodesy::Chain chain = site::SiteChain(grid, site::ReferenceEnd(Ref("xa80:blh")), {});
        const geodesy::Chain plane(Ref("xa80:gk3:38"), Ref("xa80:blh"));
        for (const auto &point : points) {
            const site::LocalCoordinates local = converter.Forward(point.source);
            const geodesy::Coordinates expected = plane.Convert(converter.LocalToPlane(local));
            const geodesy::Coordinates got = chain.Convert(Local(local));
            EXPECT_NEAR(got[0], expected[0], 1e-10);
            EXPECT_NEAR(got[1], expected[1], 1e-10);
            EXPECT_NEAR(got[2], expected[2], 1e-6);
        }
    }
    // On the source's ellipsoid, no shift given: the site's own shift.
    {
        const geodesy::Chain chain =
            site::SiteChain(grid, site::ReferenceEnd(Ref("cgcs2000:gk3:38")), {});
        const geodesy::Chain plane(Ref("cgcs2000:blh"), Ref("cgcs2000:gk3:38"));
        const geodesy::Chain back =
            site::SiteChain(site::ReferenceEnd(Ref("cgcs2000:gk3:38")), grid, {});
        EXPECT_TRUE(chain.UsesHeight());
        for (const auto &point : points) {
            const site::LocalCoordinates local = converter.Forward(point.source);
            const geodesy::Coordinates expected = plane.Convert(point.source);
            const geodesy::Coordinates got = chain.Convert(Local(local));
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(got[k], expected[k], 1e-4) << point.name;
            }
            const geodesy::Coordinates again = back.Convert(got);
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(again[k], static_cast<double>(local[k]), 1e-4) << point.name;
            }
        }
    }
    // Another ellipsoid through a shift given: between the plane and that
    // end, applied as given both ways, as a chain applies a shift text.
    {
        const geodesy::Shift wgs = geodesy::ParseShift("7p:1.2,-3.4,5.6,0.01,0.02,-0.03,0.5");
        const geodesy::Chain chain =
            site::SiteChain(grid, site::ReferenceEnd(Ref("wgs84:blh")), wgs);
        const geodesy::Chain plane(Ref("xa80:gk3:38"), Ref("wgs84:blh"), wgs);
        const geodesy::Chain back =
            site::SiteChain(site::ReferenceEnd(Ref("wgs84:blh")), grid, wgs);
        const geodesy::Chain planeBack(Ref("wgs84:blh"), Ref("xa80:gk3:38"), wgs);
        for (const auto &point : points) {
            const site::LocalCoordinates local = converter.Forward(point.source);
            const geodesy::Coordinates got = chain.Convert(Local(local));
            EXPECT_EQ(got, plane.Convert(converter.LocalToPlane(local)));
            EXPECT_EQ(back.Convert(got), Local(converter.PlaneToLocal(planeBack.Convert(got))));
        }
    }
}

// B L h → local → B L h through a seven-parameter shift, and local → local
// between two sites.
TEST(SiteChain, RoundTripsComeBack) {
    KnownSite known;
    known.shift = kShift;
    known.plane = "xa80:gk3:38";
    const site::StoredSite first = Solved(known);
    KnownSite other;
    other.plane = "cgcs2000:gk:114.5";
    site::StoredSite second = Solved(other, HeightRequest::Plane);
    second.name = "B";
    const site::ChainEnd blh = site::ReferenceEnd(Ref("cgcs2000:blh"));
    const geodesy::Chain there = site::SiteChain(blh, site::SiteEnd(first), {});
    const geodesy::Chain back = site::SiteChain(site::SiteEnd(first), blh, {});
    const geodesy::Chain across = site::SiteChain(site::SiteEnd(first), site::SiteEnd(second), {});
    const geodesy::Chain acrossBack =
        site::SiteChain(site::SiteEnd(second), site::SiteEnd(first), {});
    const geodesy::Chain toSecond = site::SiteChain(blh, site::SiteEnd(second), {});
    for (const auto &point : MakePoints(known, 36, 0.5, 0, 0, 3).points) {
        const geodesy::Coordinates local = there.Convert(point.source);
        const geodesy::Coordinates returned = back.Convert(local);
        EXPECT_NEAR(returned[0], point.source[0], 1e-9) << point.name;
        EXPECT_NEAR(returned[1], point.source[1], 1e-9) << point.name;
        EXPECT_NEAR(returned[2], point.source[2], 1e-4) << point.name;
        // From one grid to the other: as through B L h.
        const geodesy::Coordinates onSecond = across.Convert(local);
        const geodesy::Coordinates expected = toSecond.Convert(point.source);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(onSecond[k], expected[k], 1e-4) << point.name;
        }
        const geodesy::Coordinates onFirst = acrossBack.Convert(onSecond);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(onFirst[k], local[k], 1e-4) << point.name;
        }
    }
}

// An end on neither the plane's nor the source's ellipsoid needs a shift,
// and the refusal says so as a chain does.
TEST(SiteChain, RefusesEllipsoidsThatDoNotMeet) {
    KnownSite known;
    const site::StoredSite stored = Solved(known);
    try {
        site::SiteChain(site::SiteEnd(stored), site::ReferenceEnd(Ref("xa80:gk3:38")), {});
        FAIL() << "no error";
    } catch (const core::Error &e) {
        EXPECT_EQ(e.Kind(), core::ErrorKind::EllipsoidsDiffer);
        EXPECT_NE(std::string(e.what()).find("cgcs2000:gk:114"), std::string::npos) << e.what();
    }
    EXPECT_EQ(site::ChainEndText(site::SiteEnd(stored)), "local:城区");
}

// The common points of a site file: header, commas or blanks, too few fields.
TEST(SiteChain, ReadsSitePoints) {
    const auto points = site::ReadSitePoints(
        "点名,B,L,h,x,y,H\n# comment\nK1,30.5,114.3,20.5,1000.1,2000.2,30.3,桩\n"
        "K2 30°31' 114.4 21 1100 2100 31\n",
        Ref("cgcs2000:blh"), geodesy::AngleFormat::Degrees);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].name, "K1");
    EXPECT_DOUBLE_EQ(points[0].source[1], 114.3);
    EXPECT_EQ(points[0].local[1], static_cast<long double>(2000.2));
    EXPECT_NEAR(points[1].source[0], 30 + 31.0 / 60, 1e-12);
    EXPECT_EQ(points[1].local[2], 31);
    const struct {
        const char *text;
        const char *message;
    } refusals[] = {
        {"K1 30.5 114.3 20 1000 2000\n", "line 1: a common point needs a name, three source "
                                         "coordinates and the local x y H, 6 fields found"},
        {"K1 30.5 114.3 20 1000 2000 30\nK2 30.5 114.3 20 1000 2x0 30\n",
         "line 2: '2x0' is no number"},
        {"K1 95 114.3 20 1000 2000 30\n", "line 1"},
    };
    for (const auto &row : refusals) {
        try {
            site::ReadSitePoints(row.text, Ref("cgcs2000:blh"), geodesy::AngleFormat::Degrees);
            ADD_FAILURE() << row.text;
        } catch (const core::Error &e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        }
    }
}

// The default central meridian: the points' mean longitude to the whole
// minute, whatever form they are given in.
TEST(SiteChain, CentroidMeridianIsTheMeanLongitudeToTheMinute) {
    std::vector<site::SitePoint> points(3);
    points[0].source = {30.5, 113.2501, 10};
    points[1].source = {30.6, 113.2602, 10};
    points[2].source = {30.7, 113.2703, 10};
    points[2].used = false; // counts all the same
    EXPECT_DOUBLE_EQ(site::CentroidMeridian(points, Ref("cgcs2000:blh")), 113 + 16.0 / 60);
    // The same points as plane coordinates of another meridian.
    const geodesy::Chain toPlane(Ref("cgcs2000:blh"), Ref("cgcs2000:gk3:39"));
    for (auto &point : points) {
        point.source = toPlane.Convert(point.source);
    }
    EXPECT_DOUBLE_EQ(site::CentroidMeridian(points, Ref("cgcs2000:gk3:39")), 113 + 16.0 / 60);
    EXPECT_THROW(site::CentroidMeridian({}, Ref("cgcs2000:blh")), core::Error);
}

} // namespace
