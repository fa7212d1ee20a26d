/*
 * Runs the chain from common points to a solved parameter set to a calibration report and its
 * printed text, and checks both ends against known answers. The points are generated or typed so
 * that the result can be worked out by hand. Solve turns them into a report, and the tests compare
 * its fields and look for phrases in the text from FormatCalibrationReport. The cases cover an
 * exact fit, one planted error, point names, a fit without redundancy, a pair typed the other way
 * round and the writing of angles. Phrases are matched literally, so a change of wording in the
 * report must be repeated here.
 */
#include "calibration/calibration_report.h"
#include "calibration/parameter_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace calibration {
namespace {

using core::CoordinateSystem;
using core::Real;

// Ten common points over a few kilometres, made exactly from a known set
// (a = 120.5, b = -73.25, K = 1 + 12 ppm, θ = 150″).
CommonPointList ExactPoints(double blunderX = 0, int blunderPoint = -1) {
    // Arc seconds to degrees to radians: 150″ is about 0.000727 rad. Scale and angle then enter
    // the points only through c and d, from which the report must recover 12 ppm and 150″.
    const double theta = 150.0 / 3600.0 * M_PI / 180.0;
    const double k = 1 + 12e-6;
    const double c = k * std::cos(theta);
    const double d = k * std::sin(theta);
    CommonPointList list;
    // The fixed seed makes calls with and without a blunder draw the same points, so the two lists
    // differ in one X only.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> offset(-3000, 3000);
    for (int i = 0; i < 10; ++i) {
        const double x = 2570000 + offset(random);
        const double y = 430000 + offset(random);
        double X = 120.5 + c * x + d * y;
        const double Y = -73.25 + c * y - d * x;
        // blunderPoint counts from 0 while the list numbers its points from 1, so 6 here is point
        // 7 in the report. The default -1 matches no pass of the loop and leaves the list exact.
        if (i == blunderPoint) {
            X += blunderX;
        }
        list.Add(x, y, X, Y);
    }
    return list;
}

// Looks up the calibration for the pair of systems, solves the set in the orientation found there
// and reports on the same list. The first two results are dereferenced without a check, so a test
// must pass a pair and points for which both exist.
CalibrationReport Solve(const CommonPointList &list,
                        CoordinateSystem source = CoordinateSystem::System54,
                        CoordinateSystem target = CoordinateSystem::SystemCJ) {
    const CalibrationTarget calibration = *CalibrationFor(source, target);
    const core::ParameterSet set = *SolveParameterSet(list, calibration.orientation);
    return BuildCalibrationReport(source, target, list, set);
}

TEST(CalibrationReport, ExactDataFitsWithZeroSigma) {
    const CalibrationReport report = Solve(ExactPoints());
    EXPECT_EQ(report.slot, core::Slot::S54_CJ);
    EXPECT_NEAR(static_cast<double>(report.scalePpm), 12.0, 1e-6);
    EXPECT_NEAR(static_cast<double>(report.rotationSeconds), 150.0, 1e-6);
    // ASSERT rather than EXPECT, because the value is dereferenced next and the test must stop if
    // there is none.
    ASSERT_TRUE(report.sigma0.has_value());
    // The points were rounded to doubles, so "exact" means far below 0.1 mm.
    EXPECT_LT(static_cast<double>(*report.sigma0), 1e-6);
    for (const PointResidual &r : report.residuals) {
        EXPECT_FALSE(r.suspect);
    }
    EXPECT_LT(static_cast<double>(report.closure), 1e-9);
    const std::string text = FormatCalibrationReport(report);
    // Ten points give 20 equations for the four unknowns a, b, c and d, which leaves the 16
    // redundant observations in this line.
    EXPECT_NE(text.find("单位权中误差：σ₀ = ±0.0000 m（10 个公共点，多余观测数 16）"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("(K − 1)·10⁶ = 12.0000 ppm"), std::string::npos) << text;
    EXPECT_NE(text.find("θ = 150.0000″ = 0°02′30.0000″"), std::string::npos) << text;
    EXPECT_NE(text.find("远小于 0.1 mm"), std::string::npos) << text;
    EXPECT_EQ(text.find("超限"), std::string::npos) << text;
}

TEST(CalibrationReport, PlantedBlunderIsMarkedAndDeletingItLowersSigma) {
    CommonPointList list = ExactPoints(0.10, 6); // 10 cm in X of point 7
    const CalibrationReport before = Solve(list);

    // Residuals computed independently: fitted minus given with the solved set.
    double sum = 0;
    for (int i = 0; i < list.PointCount(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        const core::ParameterSet &s = before.set;
        // The formulas of ExactPoints with the solved coefficients: d is added in X and subtracted
        // in Y. A report that took given minus fitted would have the same vP but fail on the signs
        // of vX and vY.
        const double vX = static_cast<double>(s.a + s.c * list.SourceX[k] + s.d * list.SourceY[k] -
                                              list.TargetX[k]);
        const double vY = static_cast<double>(s.b + s.c * list.SourceY[k] - s.d * list.SourceX[k] -
                                              list.TargetY[k]);
        const PointResidual &r = before.residuals[k];
        EXPECT_EQ(r.number, i + 1);
        EXPECT_NEAR(static_cast<double>(r.vX), vX, 1e-9);
        EXPECT_NEAR(static_cast<double>(r.vY), vY, 1e-9);
        EXPECT_NEAR(static_cast<double>(r.vP), std::hypot(vX, vY), 1e-9);
        sum += vX * vX + vY * vY;
    }
    // Two equations per point less four unknowns: the divisor is 16, not 20.
    const double sigma = std::sqrt(sum / (2 * 10 - 4));
    ASSERT_TRUE(before.sigma0.has_value());
    EXPECT_NEAR(static_cast<double>(*before.sigma0), sigma, 1e-9);
    for (const PointResidual &r : before.residuals) {
        SCOPED_TRACE(r.number);
        // The flag is held to two conditions: point 7 alone carries it, and it agrees with vP > 3σ
        // for the sigma computed above. The small residuals that the blunder causes at the other
        // points must stay unflagged.
        EXPECT_EQ(r.suspect, r.number == 7);
        EXPECT_EQ(r.suspect, static_cast<double>(r.vP) > 3 * sigma);
    }
    const std::string text = FormatCalibrationReport(before);
    EXPECT_NE(text.find("超限"), std::string::npos) << text;

    // Remove takes the number counted from 1, so this deletes the point at index 6. The nine
    // points left are exact again.
    list.Remove(7);
    const CalibrationReport after = Solve(list);
    ASSERT_TRUE(after.sigma0.has_value());
    EXPECT_LT(static_cast<double>(*after.sigma0), 1e-6);
    // If the whole 0.10 m stayed in one residual, σ would be sqrt(0.01 / 16) = 0.025 m. The fit
    // absorbs part of the error, so the bound is a little lower.
    EXPECT_GT(static_cast<double>(*before.sigma0), 0.02);
}

// Points read from a file keep their names in the residual lines and the
// "超限" line; typed points (no name) keep their place number. Names used to
// be replaced by places.
TEST(CalibrationReport, NamedPointsAreShownByName) {
    const CommonPointList exact = ExactPoints(0.10, 6); // 10 cm in X of point 7
    CommonPointList list;
    for (int number = 1; number <= exact.PointCount(); ++number) {
        // Point 2 alone stays unnamed, to show the fallback to its number. Point 7, which holds
        // the blunder, is called GP7, so the name can also be looked for next to the mark.
        list.Add(exact.Point(number), number == 2 ? std::string() : "GP" + std::to_string(number));
    }
    const CalibrationReport report = Solve(list);
    EXPECT_EQ(report.residuals[6].label, "GP7");
    EXPECT_EQ(report.residuals[1].label, "2");
    const std::string text = FormatCalibrationReport(report);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
    const auto lineOf = [&](const std::string &label) {
        for (const std::string &line : lines) {
            // A label is expected right-aligned in four columns at the start of a line and
            // followed by a blank, as in " GP7 " or "   2 ". The min keeps the unsigned
            // subtraction from wrapping when a label is longer than four characters. Comparing
            // rfind from position 0 with 0 tests for a prefix.
            if (line.rfind(std::string(4 - std::min<std::size_t>(4, label.size()), ' ') + label +
                               " ",
                           0) == 0) {
                return line;
            }
        }
        return std::string();
    };
    EXPECT_NE(lineOf("GP7").find("超限"), std::string::npos) << text;
    EXPECT_NE(lineOf("GP1"), "") << text;
    EXPECT_NE(lineOf("2"), "") << text;
    // Point 7 has a name, so no line may start with its bare number.
    EXPECT_EQ(lineOf("7"), "") << text;
}

// Points named alike are all solved, but the report says so, naming each
// repeated name once; unnamed points and distinct names give no such line.
TEST(CalibrationReport, RepeatedPointNamesAreNamed) {
    struct Case {
        const char *name;
        std::vector<std::string> names; // "" for an unnamed point
        std::vector<std::string> repeated;
    };
    // In "two names" B occurs three times but is expected once, and B comes before A, so the names
    // are not sorted. Several empty names do not count as a repetition.
    const Case cases[] = {
        {"one name twice", {"GP1", "GP2", "GP1", "GP4"}, {"GP1"}},
        {"two names", {"B", "A", "B", "A", "B", "C"}, {"B", "A"}},
        {"unnamed points", {"", "", "GP3", ""}, {}},
        {"distinct", {"GP1", "GP2", "GP3"}, {}},
    };
    const CommonPointList exact = ExactPoints();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommonPointList list;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            list.Add(exact.Point(static_cast<int>(i) + 1), c.names[i]);
        }
        const CalibrationReport report = Solve(list);
        EXPECT_EQ(report.repeatedNames, c.repeated);
        const std::string text = FormatCalibrationReport(report);
        if (c.repeated.empty()) {
            EXPECT_EQ(text.find("点名重复"), std::string::npos) << text;
        } else {
            std::string names;
            for (const std::string &name : c.repeated) {
                names += (names.empty() ? "" : "、") + name;
            }
            // The leading line break and the closing "；" pin the whole list of names: a name too
            // many, or one in another order, would not match.
            EXPECT_NE(text.find("\n注意：点名重复：" + names + "；"), std::string::npos) << text;
        }
    }
}

// Two points give four equations for four unknowns, so nothing is left to estimate a sigma from
// and sigma0 must be absent rather than zero. Both points are shifted by (10, 20), hence a = 10, b
// = 20, c = 1 and d = 0.
TEST(CalibrationReport, TwoPointsHaveNoRedundancy) {
    CommonPointList list;
    list.Add(0, 0, 10, 20);
    list.Add(100, 0, 110, 20);
    const CalibrationReport report =
        Solve(list, CoordinateSystem::System54, CoordinateSystem::System80);
    EXPECT_FALSE(report.sigma0.has_value());
    EXPECT_EQ(report.scale, 1);
    EXPECT_EQ(report.rotationSeconds, 0);
    const std::string text = FormatCalibrationReport(report);
    EXPECT_NE(text.find("无多余观测"), std::string::npos) << text;
    EXPECT_NE(text.find("a=10\nb=20\nc=1\nd=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("转换参数组：54-80（1954北京坐标 → 1980西安坐标）"), std::string::npos);
    EXPECT_NE(text.find("公共点按输入使用"), std::string::npos);
}

TEST(CalibrationReport, ExchangedPairReportsInTheSolveTargetSystem) {
    // The same points typed the other way round (80 -> 54) solve set 54-80
    // forward; residuals are then in the 54 system, the one typed as source.
    CommonPointList list;
    list.Add(10, 20, 0, 0);
    list.Add(110, 20, 100, 0);
    list.Add(60, 70.003, 50, 50); // 3 mm off in y of the typed source
    const CalibrationReport report =
        Solve(list, CoordinateSystem::System80, CoordinateSystem::System54);
    EXPECT_EQ(report.orientation, PointOrientation::Exchanged);
    EXPECT_EQ(report.slot, core::Slot::S54_80);
    // Fitted minus given, where "given" is the typed source side.
    const core::ParameterSet &s = report.set;
    // The typed target (50, 50) goes through the solved set and is compared with the typed source
    // y. The list received 70.003 as a double and this line uses a long double, a difference below
    // 1e-14 that the tolerance of 1e-12 covers.
    EXPECT_NEAR(static_cast<double>(report.residuals[2].vY),
                static_cast<double>(s.b + s.c * 50 - s.d * 50 - 70.003L), 1e-12);
    const std::string text = FormatCalibrationReport(report);
    EXPECT_NE(text.find("公共点交换使用"), std::string::npos) << text;
}

// The second point gives 105 = 5 + 100d and 7 = 7 + 100c, so d = 1 and c = 0. The angle is then
// 90°, a case where a plain quotient d / c would have no value.
TEST(CalibrationReport, QuarterTurnAndDegreesMinutesSeconds) {
    CommonPointList list;
    list.Add(0, 0, 5, 7);
    list.Add(0, 100, 105, 7);
    const CalibrationReport report = Solve(list);
    EXPECT_NEAR(static_cast<double>(report.rotationSeconds), 90.0 * 3600, 1e-9);
    struct Row {
        Real seconds;
        const char *text;
    };
    // 59.99996 rounds to 60.0000 and must carry into the minutes instead of showing 60 seconds.
    // -1008.65213 is 16 · 60 + 48.65213 with one sign in front, and -0.00001 rounds to zero and
    // loses its sign.
    const Row rows[] = {
        {324000, "90°00′00.0000″"},   {-1008.65213L, "-0°16′48.6521″"},
        {59.99996L, "0°01′00.0000″"}, {-0.00001L, "0°00′00.0000″"},
        {3723.5L, "1°02′03.5000″"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(FormatDegreesMinutesSeconds(row.seconds), row.text);
    }
}

} // namespace
} // namespace calibration
