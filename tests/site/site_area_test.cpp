/*
 * Checks how the calibrated area of a site is built, measured, stored and reported. The geometry
 * tests turn points into a convex hull, take its diameter, size and margin, and ask whether a
 * position lies beyond that margin; a random run compares this decision with the computed
 * distance. The later tests solve a whole site, write it to parameter text and read it back, with
 * its area, without it and with a damaged one. The last one feeds counts and names of points found
 * beyond the area into the warning texts. Each test builds its own data, so their order does not
 * matter.
 */
#include "core/error.h"
#include "site/site_area.h"
#include "site/site_chain.h"
#include "site/site_file.h"
#include "site/site_report.h"
#include "site/site_solver.h"

#include "site_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using site::PlanePosition;
using site::SiteArea;
using Real = long double;

// A large plane offset, as a Gauss–Krüger plane with a zone prefix has: the
// rule must lose nothing there.
constexpr Real kNorth = 3375000, kEast = 38500000;

// Works on its own copy, so the rows keep their small, readable numbers. A shift changes neither
// distances nor sizes, so the expected values can be written for the unshifted points.
std::vector<PlanePosition> Shifted(std::vector<PlanePosition> points) {
    for (PlanePosition &p : points) {
        p = {p[0] + kNorth, p[1] + kEast};
    }
    return points;
}

TEST(SiteArea, HullAndSize) {
    struct Row {
        const char *name;
        std::vector<PlanePosition> points;
        std::size_t vertices;
        Real diameter;
        Real size;
    };
    // The square drops its inner points and the one on its edge, leaving four corners and a
    // diagonal of 1414.2 m; the triangle has a hypotenuse of 5000 m and a size of 3000 · 4000 / 2
    // m². Two points 0.4 mm apart count as one vertex, and a segment or a single point is a valid
    // area of size 0.
    const Row rows[] = {
        {"square_with_inner_and_edge_points",
         {{0, 0}, {1000, 0}, {500, 500}, {1000, 1000}, {0, 1000}, {500, 0}, {250, 750}},
         4,
         std::sqrt(Real{2}) * 1000,
         1e6L},
        {"triangle", {{0, 0}, {3000, 0}, {0, 4000}}, 3, 5000, 6e6L},
        {"collinear_points_make_a_segment",
         {{0, 0}, {100, 100}, {300, 300}, {200, 200}},
         2,
         std::sqrt(Real{2}) * 300,
         0},
        {"one_point", {{10, 20}}, 1, 0, 0},
        {"a_point_twice", {{10, 20}, {10, 20.0004L}, {20, 20}}, 2, 10, 0},
        {"none", {}, 0, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SiteArea area = site::ConvexHull(Shifted(row.points));
        EXPECT_EQ(area.vertices.size(), row.vertices);
        EXPECT_NEAR(static_cast<double>(site::AreaDiameter(area)),
                    static_cast<double>(row.diameter), 1e-6);
        EXPECT_NEAR(static_cast<double>(site::AreaSize(area)), static_cast<double>(row.size), 1e-3);
        // Counter-clockwise in x′ y′: the area to the left of every edge.
        const auto &v = area.vertices;
        // With two vertices c would wrap round to a and the product would be 0, so segments,
        // single points and empty areas are left out.
        for (std::size_t i = 0; v.size() >= 3 && i < v.size(); ++i) {
            const auto &a = v[i];
            const auto &b = v[(i + 1) % v.size()];
            const auto &c = v[(i + 2) % v.size()];
            // Strictly above 0, so a vertex lying on the line between its neighbours fails as well
            // as a clockwise turn. For the triangle the first product is 3000 · 4000 − 0 · 0 = 12
            // 000 000.
            EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0) << i;
        }
    }
}

// A tenth of 1000 m is 100 m and is raised to 200 m; at 2000 m the two rules meet; 8000 by 6000 m
// has a diameter of 10 000 m and so a margin of 1000 m.
TEST(SiteArea, MarginIsATenthOfTheDiameterAtLeast200Metres) {
    EXPECT_EQ(site::AreaMargin(site::ConvexHull({{0, 0}, {1000, 0}})), 200);
    EXPECT_EQ(site::AreaMargin(site::ConvexHull({{0, 0}, {2000, 0}})), 200);
    EXPECT_NEAR(static_cast<double>(site::AreaMargin(site::ConvexHull({{0, 0}, {8000, 6000}}))),
                1000, 1e-9);
}

// The area rule: inside, on the edge, within the margin, on it and beyond.
TEST(SiteArea, RuleInsideOnTheMarginAndOutside) {
    struct Row {
        const char *name;
        std::vector<PlanePosition> hull;
        Real x, y;
        bool beyond;
    };
    // Its diameter is 1414 m, a tenth of which is less than 200 m, so the lower limit applies, as
    // it does to the segment and the single point.
    const std::vector<PlanePosition> square = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    // Diameter 14 142 m: margin 1414.2 m.
    const std::vector<PlanePosition> large = {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}};
    const std::vector<PlanePosition> segment = {{0, 0}, {1000, 0}};
    // A position exactly on the margin is not beyond it. The corner rows need the true distance:
    // (−150, −150) is within 200 m of the lines of both edges, yet 212 m from the vertex. The
    // single point is tried at 192 m and 212 m.
    const Row rows[] = {
        {"centre", square, 500, 500, false},
        {"on_a_vertex", square, 1000, 1000, false},
        {"on_an_edge", square, 0, 500, false},
        {"within_the_margin_south", square, -199, 500, false},
        {"on_the_margin", square, 500, 1200, false},
        {"just_beyond_the_margin_east", square, 500, 1200.01L, true},
        {"far_beyond_north", square, 5000, 500, true},
        {"corner_within_the_margin", square, -100, -100, false}, // 141 m
        {"corner_beyond_the_margin", square, -150, -150, true},  // 212 m
        {"large_site_within_its_margin", large, -1400, 5000, false},
        {"large_site_beyond_its_margin", large, 5000, 11420, true},
        {"segment_along_within", segment, 1150, 0, false},
        {"segment_along_beyond", segment, 1250, 0, true},
        {"segment_beside_within", segment, 500, -190, false},
        {"segment_beside_beyond", segment, 500, 210, true},
        {"single_point_within", {{0, 0}}, 120, 150, false},
        {"single_point_beyond", {{0, 0}}, 150, 150, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SiteArea area = site::ConvexHull(Shifted(row.hull));
        const site::AreaCheck check(area);
        // The sum is made in long double and then rounded to double, which at this easting still
        // resolves about 0.00001 mm, so the row 0.01 m past the margin stays clear of rounding.
        EXPECT_EQ(
            check.Beyond(static_cast<double>(kNorth + row.x), static_cast<double>(kEast + row.y)),
            row.beyond);
    }
    // No area: nothing is checked.
    EXPECT_FALSE(site::AreaCheck(SiteArea{}).Beyond(1e7, 1e7));
}

// The quick test (signed distances to the edges' lines) decides as the
// distance itself does, for points all around an irregular hull.
TEST(SiteArea, QuickTestAgreesWithTheDistance) {
    // All six points are corners of the hull. Its diameter is about 4080 m, from the first point
    // to the fourth, which gives a margin of about 408 m.
    const SiteArea area = site::ConvexHull(
        Shifted({{0, 0}, {2500, 300}, {3100, 2200}, {1200, 3900}, {-800, 2600}, {-300, 900}}));
    const site::AreaCheck check(area);
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937_64 random(11);
    // The range reaches past the hull and its margin on all sides, so both answers occur.
    std::uniform_real_distribution<double> coordinate(-3000, 7000);
    for (int i = 0; i < 20000; ++i) {
        const double x = static_cast<double>(kNorth) + coordinate(random);
        const double y = static_cast<double>(kEast) + coordinate(random);
        const Real distance = site::DistanceFromArea(area, x, y);
        if (std::fabs(distance - check.Margin()) < 1e-6L) {
            continue; // on the margin to rounding
        }
        // ASSERT stops at the first disagreement instead of reporting thousands, and prints the
        // position to try again.
        ASSERT_EQ(check.Beyond(x, y), distance > check.Margin()) << x << " " << y;
    }
}

// A solve keeps the hull of its points; the parameter file keeps it to the
// last digit, and a site saved without it loads with no area.
TEST(SiteArea, SolveAndParameterFileKeepTheArea) {
    const site_test::KnownSite known;
    const site_test::MadePoints made = site_test::MakePoints(known, 9, 0.05, 0.005, 0.005);
    const site::SiteSolution solution =
        site::SolveSite(made.points, site_test::OptionsOf(known, site::HeightRequest::Auto));
    const SiteArea &area = solution.site.area;
    ASSERT_GE(area.vertices.size(), 3u);
    // The distance is exactly 0 inside the hull and on its edge, not a negative depth, so no
    // tolerance is needed.
    for (const auto &p : made.plane) {
        EXPECT_EQ(site::DistanceFromArea(area, p[0], p[1]), 0);
    }
    // The height area is optional; left unset, it must not appear in the file either, which is
    // checked below.
    EXPECT_FALSE(solution.site.heightArea.has_value());

    const std::string text = site::UpdateSiteText("", {"A", solution.site});
    // The line break tells this line from "heightarea=", which ends in the same letters.
    EXPECT_NE(text.find("\narea="), std::string::npos);
    EXPECT_EQ(text.find("heightarea"), std::string::npos);
    const auto loaded = site::FindSite(text, "A");
    ASSERT_TRUE(loaded);
    // Stops the test before the loop could index past a shorter list.
    ASSERT_EQ(loaded->site.area.vertices.size(), area.vertices.size());
    for (std::size_t i = 0; i < area.vertices.size(); ++i) {
        // Compared without a tolerance: the text has to carry enough digits to give back the same
        // long double.
        EXPECT_EQ(loaded->site.area.vertices[i], area.vertices[i]);
    }

    // Saved before areas were kept: no area, loaded all the same.
    std::string old = text;
    const std::size_t at = old.find("\narea=");
    old.erase(at + 1, old.find('\n', at + 1) - at);
    const auto oldSite = site::FindSite(old, "A");
    ASSERT_TRUE(oldSite);
    EXPECT_TRUE(oldSite->site.area.vertices.empty());
    EXPECT_TRUE(site::SiteAreaCheck(oldSite->site).Empty());
    // Even with three findings passed in, a site without an area gives no text.
    EXPECT_TRUE(site::AreaWarnings(*oldSite, {3, 3, {"P1"}, {}}).empty());

    // An area that does not read is refused by name.
    for (const char *bad : {"area=1,2;3", "area=1,2;x,4", "area=", "area=1e400,2"}) {
        SCOPED_TRACE(bad);
        // The old text has no area line and holds one site, so the bad line becomes that site's
        // area. The cases are a pair with one number, a letter, an empty value and a number beyond
        // the range of double. A missing line loads, but an empty one is refused.
        std::string broken = old + bad + "\n";
        EXPECT_THROW(site::FindSite(broken, "A"), core::Error);
    }
    // A separate height area reads and writes back.
    site::StoredSite both{"B", solution.site};
    // Two points 10 m apart make a segment, enough to tell this area from the site's own.
    both.site.heightArea = site::ConvexHull({{kNorth, kEast}, {kNorth + 10, kEast}});
    const auto again = site::FindSite(site::UpdateSiteText("", both), "B");
    ASSERT_TRUE(again && again->site.heightArea);
    EXPECT_EQ(again->site.heightArea->vertices, both.site.heightArea->vertices);
    // ... and is removed when the site no longer has one.
    const std::string rewritten =
        site::UpdateSiteText(site::UpdateSiteText("", both), {"B", solution.site});
    // Saving B over B has to replace its lines, not merge them; a height area left behind would be
    // read back as if it still belonged to the site.
    EXPECT_EQ(rewritten.find("heightarea"), std::string::npos);
}

TEST(SiteArea, WarningTexts) {
    const site_test::KnownSite known;
    const site_test::MadePoints made = site_test::MakePoints(known, 9, 0.05, 0.005, 0.005);
    site::StoredSite stored{
        "A",
        site::SolveSite(made.points, site_test::OptionsOf(known, site::HeightRequest::Auto)).site};
    // The expected lines name the quadratic surface, so the test stops here if Auto has settled on
    // another model.
    ASSERT_EQ(stored.site.height, site::HeightModel::Quadratic);
    const std::string margin = geodesy::FixedText(site::AreaMargin(stored.site.area), 0) + " m";
    struct Row {
        const char *name;
        // In order: the number of points beyond the area, the number of heights beyond theirs,
        // then the names for each.
        site::AreaFindings findings;
        std::vector<std::string> lines;
    };
    // The ellipsis follows from the count being larger than the list: nine points with five names
    // get one, three with three do not. A count without names gives the singular text.
    const Row rows[] = {
        {"none", {}, {}},
        {"one_unnamed",
         {1, 1, {}, {}},
         {"warning: the point lies beyond the calibrated area of site A by more than " + margin +
          ", its height from the site's quadratic height surface too"}},
        {"three_named",
         {3, 3, {"P7", "P9", "P12"}, {}},
         {"warning: 3 points lie beyond the calibrated area of site A by more than " + margin +
          ", their heights from the site's quadratic height surface too: P7, P9, P12"}},
        {"more_than_named",
         {9, 9, {"a", "b", "c", "d", "e"}, {}},
         {"warning: 9 points lie beyond the calibrated area of site A by more than " + margin +
          ", their heights from the site's quadratic height surface too: a, b, c, d, e, …"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(site::AreaWarnings(stored, row.findings), row.lines);
    }
    // A fixed height difference is not checked; the plane is.
    stored.site.height = site::HeightModel::Fixed;
    // The count of heights is 0, so the clause about them drops out and the names follow the
    // margin directly.
    EXPECT_EQ(site::AreaWarnings(stored, {2, 0, {"P1", "P2"}, {}}),
              std::vector<std::string>{
                  "warning: 2 points lie beyond the calibrated area of site A by more than " +
                  margin + ": P1, P2"});
    // With an area of their own, the heights have a line of their own.
    stored.site.height = site::HeightModel::Plane;
    // A segment of 1000 m, so its margin is the least one, the 200 m written out below, whatever
    // the margin of the site's own area.
    stored.site.heightArea = site::ConvexHull({{0, 0}, {1000, 0}});
    // With no points beyond the plane's area, the line about heights stands alone.
    EXPECT_EQ(site::AreaWarnings(stored, {0, 2, {}, {"P3", "P4"}}),
              std::vector<std::string>{"warning: 2 heights come from the height plane of site A "
                                       "beyond the area of its height points by more than 200 m: "
                                       "P3, P4"});
}

} // namespace
