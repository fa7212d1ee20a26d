// The site report: a blunder marked "超限" and named as the largest check
// residual, "无多余观测" and "—" where nothing is left to check, and each
// warning with its figure.
#include "site_points.h"

#include "site/site_report.h"
#include "site/site_solver.h"

#include "core/text_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using site::HeightRequest;
using site_test::KnownSite;

// Splits the text at each newline and drops the newline itself. An empty line stays as an empty
// string, and a final newline adds no further entry: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The first line that begins with the given text, or an empty string when none does. rfind from
// position 0 can match only at the line's start. Callers pass "P1 " with its blank so that P1
// would not also match P10.
std::string LineStarting(const std::string &text, const std::string &start) {
    for (const std::string &line : Lines(text)) {
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return {};
}

TEST(SiteReport, NamesTheBlunder) {
    KnownSite known;
    // A shift and a plane on another datum, so that the heading of the report has transformation
    // parameters to print.
    known.shift = "7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2";
    known.plane = "xa80:gk3:38";
    auto made = site_test::MakePoints(known, 9, 0.1, 0.003, 0.01);
    // Index 4 is P5, the middle of the 3 × 3 grid. Its 0.25 m stands against a noise of 3 mm.
    made.points[4].local[0] += 0.25L;
    const std::string report =
        site::FormatSiteReport(site::SolveSite(made.points, OptionsOf(known, HeightRequest::Auto)));
    EXPECT_EQ(report.rfind("点校正报告\n", 0), 0u);
    EXPECT_NE(report.find("转换参数：7p:-15.400000,126.300000,95.200000,"), std::string::npos);
    EXPECT_NE(report.find("（自动选择）"), std::string::npos);
    const std::string p5 = LineStarting(report, "P5 ");
    EXPECT_NE(p5.find("超限"), std::string::npos) << report;
    // Two corners and one edge point of the grid: the blunder must not get its neighbours marked.
    for (const char *other : {"P1 ", "P4 ", "P9 "}) {
        EXPECT_EQ(LineStarting(report, other).find("超限"), std::string::npos) << other;
    }
    EXPECT_NE(report.find("检核残差最大的点：水平 P5（"), std::string::npos) << report;
    EXPECT_NE(report.find("平面单位权中误差：σ₀ = ±"), std::string::npos);
    // Nine points give 18 equations for four unknowns: 2·9 − 4 = 14.
    EXPECT_NE(report.find("多余观测数 14）"), std::string::npos);
    EXPECT_NE(report.find("ΔX、ΔY 换算到公共点重心处的中误差：±"), std::string::npos);
    EXPECT_NE(report.find("高程单位权中误差：σ₀ = ±"), std::string::npos);
    // Every row of the residual table ends its numbers in the heading's columns.
    const std::string heading = LineStarting(report, "点名");
    ASSERT_FALSE(heading.empty());
    EXPECT_EQ(core::DisplayColumns(LineStarting(report, "P1 ")), core::DisplayColumns(heading));
}

TEST(SiteReport, TwoPointsLeaveNothingToCheck) {
    KnownSite known;
    const auto made = site_test::MakePoints(known, 2, 0.1, 0.003, 0.01);
    const std::string report = site::FormatSiteReport(
        site::SolveSite(made.points, OptionsOf(known, HeightRequest::Fixed)));
    // 2·2 − 4 = 0 leaves no σ₀ for the plane, while the single height unknown leaves 2 − 1 = 1, so
    // the height still has one.
    EXPECT_NE(report.find("平面单位权中误差：无多余观测（2 个公共点"), std::string::npos) << report;
    EXPECT_NE(report.find("高程单位权中误差：σ₀ = ±"), std::string::npos) << report;
    const std::string p1 = LineStarting(report, "P1 ");
    EXPECT_NE(p1.find("—"), std::string::npos) << report;
    EXPECT_EQ(report.find("检核残差最大的点：水平"), std::string::npos);
}

TEST(SiteReport, Warnings) {
    struct Row {
        const char *name;
        core::Real scale;
        bool line;
        const char *warning;
    };
    // The last two rows solve the same data and look for different warnings in its report.
    const Row rows[] = {
        {"scale", 1.00035L, false, "注意：尺度 (K − 1)·10⁶ = 350.0000 ppm，超出 ±200 ppm"},
        {"line", 1, true, "注意：公共点近似在一条直线上（垂直于主方向的离散度 0.0000 m"},
        {"stepped down", 1, true, "已自动改用固定差 ζ = a₀"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        KnownSite known;
        // With d = 0 the scale K is c itself, and without noise 1.00035 prints as exactly 350.0000
        // ppm.
        known.parameters = {0, 0, row.scale, 0};
        auto made = site_test::MakePoints(known, 5, 0.1, 0, 0);
        site::SiteSolveOptions options = OptionsOf(known, HeightRequest::Auto);
        if (row.line) {
            options.source = geodesy::ParseReference("cgcs2000:gk:114");
            for (std::size_t i = 0; i < made.points.size(); ++i) {
                const double t = static_cast<double>(i);
                // Equal steps north and east put all the points on one line. They are metres,
                // which is why the source form was changed to a plane above. Only the source is
                // replaced; the local coordinates keep their grid.
                made.points[i].source = {3376000.0 + 120.5 * t, 532000.0 + 310.25 * t, 40.0};
            }
        }
        const std::string report = site::FormatSiteReport(site::SolveSite(made.points, options));
        EXPECT_NE(report.find(row.warning), std::string::npos) << report;
    }
}

} // namespace
