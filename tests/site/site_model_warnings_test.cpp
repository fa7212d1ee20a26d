// What a solve says of a site too large for its model, of local x and y
// exchanged and of a scale far from 1; and the calibrated area in the report.
#include "site/site_report.h"
#include "site/site_solver.h"

#include "site_points.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using site_test::KnownSite;
using site_test::MakePoints;
using site_test::OptionsOf;

bool Holds(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

struct Solved {
    site::SiteSolution solution;
    std::string report;
};

// @p count points over @p spread degrees, their local coordinates changed
// by @p change.
template <typename Change>
Solved Solve(int count, double spread, site::HeightRequest height, Change change) {
    const KnownSite known;
    site_test::MadePoints made = MakePoints(known, count, spread, 0.01, 0.01);
    for (site::SitePoint &point : made.points) {
        change(point.local);
    }
    Solved solved{site::SolveSite(made.points, OptionsOf(known, height)), {}};
    solved.report = site::FormatSiteReport(solved.solution);
    return solved;
}

void Unchanged(site::LocalCoordinates &) {}

TEST(SiteModelWarnings, EachWarningWhereItsFigureCallsForIt) {
    struct Row {
        const char *name;
        Solved solved;
        bool swapped, distorted, quadraticTooLarge, farFromOne;
    };
    const auto swap = [](site::LocalCoordinates &local) { std::swap(local[0], local[1]); };
    const auto half = [](site::LocalCoordinates &local) {
        local[0] *= 0.5L;
        local[1] *= 0.5L;
    };
    const Row rows[] = {
        // 5 km around B 30.5°, 29 km east of the meridian 114°.
        {"small_site", Solve(9, 0.05, site::HeightRequest::Auto, Unchanged), false, false, false,
         false},
        // A mirror image fits no similarity: the best has a scale near 0.
        {"x_and_y_exchanged", Solve(9, 0.05, site::HeightRequest::Auto, swap), true, false, false,
         true},
        // Two points fit either way: nothing to compare.
        {"x_and_y_exchanged_two_points", Solve(2, 0.05, site::HeightRequest::Fixed, swap), false,
         false, false, false},
        // 30 km: a quadratic over more than 20 km, the plane's scale still
        // within 1:20 000 (1.2·10⁻⁵).
        {"quadratic_over_30_km", Solve(9, 0.3, site::HeightRequest::Auto, Unchanged), false, false,
         true, false},
        {"plane_over_30_km", Solve(9, 0.3, site::HeightRequest::Plane, Unchanged), false, false,
         false, false},
        // 150 km east and west: the Gauss–Krüger scale varies by 10⁻⁴.
        {"plane_over_150_km", Solve(9, 1.5, site::HeightRequest::Plane, Unchanged), false, true,
         false, false},
        {"half_scale", Solve(9, 0.05, site::HeightRequest::Auto, half), false, false, false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const site::SiteSolution &s = row.solved.solution;
        const std::string &report = row.solved.report;
        EXPECT_EQ(s.swapWarning, row.swapped);
        EXPECT_EQ(Holds(report, "本地坐标 x、y 可能颠倒"), row.swapped);
        EXPECT_EQ(s.planeDistortionWarning, row.distorted);
        EXPECT_EQ(Holds(report, "校正范围过大"), row.distorted);
        EXPECT_EQ(s.quadraticTooLarge, row.quadraticTooLarge);
        EXPECT_EQ(Holds(report, "二次曲面难以代表"), row.quadraticTooLarge);
        EXPECT_EQ(s.scaleFarFromOne, row.farFromOne);
        EXPECT_EQ(Holds(report, "远离 1"), row.farFromOne);
        // K far from 1 is shown as K, never as hundreds of thousands of ppm.
        EXPECT_EQ(Holds(report, "(K − 1)·10⁶ (ppm)"), !row.farFromOne);
        EXPECT_EQ(Holds(report, "超出 ±200 ppm"), false);
        EXPECT_TRUE(Holds(report, "校正范围：参与解算的 "));
    }
}

TEST(SiteModelWarnings, Figures) {
    const Solved swapped =
        Solve(9, 0.05, site::HeightRequest::Auto,
              [](site::LocalCoordinates &local) { std::swap(local[0], local[1]); });
    ASSERT_TRUE(swapped.solution.swappedSigma0 && swapped.solution.planeSigma0);
    EXPECT_LT(*swapped.solution.swappedSigma0, 0.05L);
    EXPECT_GT(*swapped.solution.planeSigma0, 10);

    // y from 114° at L 114.3° ± 0.75°: 100 km and −43 km against 29 km at
    // the centroid, (100² − 29²)/(2·6371²) = 1.1·10⁻⁴.
    const Solved wide = Solve(9, 1.5, site::HeightRequest::Plane, Unchanged);
    EXPECT_GT(wide.solution.planeDistortion, 9e-5L);
    EXPECT_LT(wide.solution.planeDistortion, 1.4e-4L);

    const Solved half = Solve(9, 0.05, site::HeightRequest::Auto, [](site::LocalCoordinates &l) {
        l[0] *= 0.5L;
        l[1] *= 0.5L;
    });
    EXPECT_NEAR(static_cast<double>(half.solution.scale), 0.5, 1e-4);
    EXPECT_TRUE(Holds(half.report, "尺度 K = 0.5000"));
    EXPECT_TRUE(Holds(half.report, "约为投影面坐标的 0.5000 倍"));
}

TEST(SiteModelWarnings, ReportStatesTheCalibratedArea) {
    const Solved solved = Solve(9, 0.05, site::HeightRequest::Auto, Unchanged);
    const site::SiteArea &area = solved.solution.site.area;
    const std::string diameter = core::FormatCoordinate(site::AreaDiameter(area));
    const std::string margin = core::FormatCoordinate(site::AreaMargin(area));
    const std::string line = "校正范围：参与解算的 9 个公共点在投影面 x′ y′ 上的凸包（" +
                             std::to_string(area.vertices.size()) + " 个顶点），直径 " + diameter +
                             " m，面积 ";
    EXPECT_TRUE(Holds(solved.report, line)) << solved.report;
    EXPECT_TRUE(Holds(solved.report, "；换算的点超出其外 " + margin +
                                         " m（直径的 10 %，至少 200 m）以上时，注明“超出校正范围”，"
                                         "其高程亦由拟合曲面外推\n"));
    // A fixed height difference does not grow away from its points.
    const Solved fixed = Solve(9, 0.05, site::HeightRequest::Fixed, Unchanged);
    EXPECT_FALSE(Holds(fixed.report, "其高程亦由拟合曲面外推"));
    // Two points: a segment.
    const Solved two = Solve(2, 0.05, site::HeightRequest::Fixed, Unchanged);
    EXPECT_TRUE(Holds(two.report, "个公共点在投影面 x′ y′ 上的凸包为一条线段，直径 "));
}

} // namespace
