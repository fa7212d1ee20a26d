// The residual picture without pixels: where each point, arrow, bar and
// scale bar lands for a small known site, the round factor the picture
// states, picking a point by a click, and the points each solve gives it.
#include "ui/residual_picture_layout.h"
#include "ui/residual_picture_points.h"

#include "tests/site/site_points.h"

#include "calibration/parameter_solver.h"
#include "geodesy/projection.h"
#include "geodesy/shift_report.h"
#include "site/site_report.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <string>
#include <vector>

namespace ui {
namespace {

using core::Real;

void ExpectAt(QPointF got, QPointF want, const char *what) {
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
}

// Three points: B 90 m north of A, C 140 m east of A. On a 400 × 348 canvas
// the area within the margins is 280 × 180 px, so both spans give 2 px/m
// and the box of the points fills the area exactly.
std::vector<PicturePoint> SmallSite() {
    std::vector<PicturePoint> points(3);
    points[0] = {"A", 1000, 5000, 0.004L, 0, -0.002L, false, false};
    points[1] = {"B", 1090, 5000, 0, -0.006L, std::nullopt, true, false};
    points[2] = {"C", 1000, 5140, 0.003L, 0.004L, std::nullopt, false, true};
    return points;
}

const PictureCanvas kSmallCanvas{QSizeF(400, 348), 40};

TEST(ResidualPictureLayout, PutsEachMarkWhereTheSiteSays) {
    const PictureLayout layout = LayOutPicture(SmallSite(), kSmallCanvas);
    ASSERT_EQ(layout.points.size(), 3U);
    EXPECT_DOUBLE_EQ(layout.pixelsPerMetre, 2);
    // North up (B above A), east to the right (C right of A), 2 px/m both ways.
    ExpectAt(layout.points[0].centre, {60, 240}, "A");
    ExpectAt(layout.points[1].centre, {60, 60}, "B");
    ExpectAt(layout.points[2].centre, {340, 240}, "C");

    // The largest residual is 6 mm: 4 mm/cm would keep its arrow at 1.5 cm,
    // the round factor above is 5 mm/cm, so 1 mm of residual is 8 px here.
    EXPECT_EQ(layout.millimetresPerCm, 5);
    EXPECT_EQ(layout.residualText, QStringLiteral("1 cm = 5 mm"));
    ExpectAt(layout.points[0].arrow.p2(), {60, 208}, "A's arrow: 4 mm north");
    ExpectAt(layout.points[1].arrow.p2(), {12, 60}, "B's arrow: 6 mm west");
    ExpectAt(layout.points[2].arrow.p2(), {372, 216}, "C's arrow: 3 mm north, 4 mm east");
    for (const PointFigure &figure : layout.points) {
        EXPECT_EQ(figure.arrow.p1(), figure.centre);
    }
    // A's head: 8 px back from the tip, 25° either side of the shaft.
    const qreal across = 8 * std::sin(25 * M_PI / 180), back = 8 * std::cos(25 * M_PI / 180);
    const auto &head = layout.points[0].head;
    EXPECT_NEAR(head[0].y(), 208 + back, 1e-9);
    EXPECT_NEAR(head[1].y(), 208 + back, 1e-9);
    EXPECT_NEAR(std::fabs(head[0].x() - 60), across, 1e-9);
    EXPECT_NEAR(head[0].x() + head[1].x(), 120, 1e-9);

    // A's height residual, −2 mm: 16 px down from beside the point; the
    // others have none.
    ASSERT_TRUE(layout.points[0].heightBar.has_value());
    ExpectAt(layout.points[0].heightBar->p1(), {54, 240}, "A's bar foot");
    ExpectAt(layout.points[0].heightBar->p2(), {54, 256}, "A's bar end");
    EXPECT_FALSE(layout.points[1].heightBar.has_value());

    EXPECT_FALSE(layout.points[0].suspect);
    EXPECT_TRUE(layout.points[1].suspect);
    EXPECT_TRUE(layout.points[2].leftOut);
    ExpectAt(layout.points[2].nameAnchor, {351, 235}, "C's name");

    // The residual bar is 1 cm; the plane's bar the round length below a
    // quarter of the area (70 px = 35 m): 20 m, 40 px.
    EXPECT_DOUBLE_EQ(layout.residualBar.length(), 40);
    EXPECT_EQ(layout.residualBar.dy(), 0);
    EXPECT_DOUBLE_EQ(layout.planeBar.length(), 40);
    EXPECT_EQ(layout.planeText, QStringLiteral("20 m"));
    // Both below the area of the points, the north arrow pointing up.
    EXPECT_GT(layout.residualBar.y1(), 288);
    EXPECT_LE(layout.residualBar.y1(), 348);
    EXPECT_EQ(layout.planeBar.y1(), layout.residualBar.y1());
    EXPECT_LT(layout.northTip.y(), layout.northBase.y());
    EXPECT_EQ(layout.northTip.x(), layout.northBase.x());
}

TEST(ResidualPictureLayout, KeepsOneScaleOnAnyCanvas) {
    // Wide or tall, the tighter side decides and the points stay centred.
    for (const QSizeF size : {QSizeF(900, 348), QSizeF(400, 900), QSizeF(321, 277)}) {
        SCOPED_TRACE(size.width() * 10000 + size.height());
        const PictureLayout layout = LayOutPicture(SmallSite(), {size, 40});
        const QPointF a = layout.points[0].centre, b = layout.points[1].centre,
                      c = layout.points[2].centre;
        EXPECT_NEAR((a.y() - b.y()) / 90, layout.pixelsPerMetre, 1e-9);
        EXPECT_NEAR((c.x() - a.x()) / 140, layout.pixelsPerMetre, 1e-9);
        EXPECT_EQ(a.x(), b.x());
        EXPECT_EQ(a.y(), c.y());
        EXPECT_GE(a.x(), kPictureMargin - 1e-9);
        EXPECT_LE(c.x(), size.width() - kPictureMargin + 1e-9);
        EXPECT_GE(b.y(), kPictureMargin - 1e-9);
        EXPECT_LE(a.y(), size.height() - kPictureMargin - kPictureBottomBand + 1e-9);
        EXPECT_NEAR((a.x() + c.x()) / 2, size.width() / 2, 1e-9);
    }
}

TEST(ResidualPictureLayout, OnePointSitsInTheMiddle) {
    const std::vector<PicturePoint> one{{"P", 3.0e6L, 5.0e5L, 0, 0, std::nullopt, false, false}};
    const PictureLayout layout = LayOutPicture(one, kSmallCanvas);
    ExpectAt(layout.points[0].centre, {200, 150}, "P");
    EXPECT_EQ(layout.points[0].arrow.length(), 0);
    EXPECT_EQ(layout.millimetresPerCm, 1);
}

TEST(ResidualPictureLayout, TheFactorIsRoundAndStated) {
    struct Row {
        const char *name;
        Real largest; // m
        Real factor;  // mm per cm
        const char *text;
    };
    const Row rows[] = {
        {"no residual", 0, 1, "1 cm = 1 mm"},
        {"exactly 1.5 cm at 10", 0.015L, 10, "1 cm = 10 mm"},
        {"just above 1.5 cm at 10", 0.0151L, 20, "1 cm = 20 mm"},
        {"exactly 2 mm per cm", 0.003L, 2, "1 cm = 2 mm"},
        {"tenths of a millimetre", 0.0003L, 0.2L, "1 cm = 0.2 mm"},
        {"hundredths", 0.00001L, 0.01L, "1 cm = 0.01 mm"},
        {"a blunder of 2.5 m", 2.5L, 2000, "1 cm = 2000 mm"},
        {"7 cm", 0.07L, 50, "1 cm = 50 mm"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Real factor = RoundResidualFactor(row.largest);
        EXPECT_NEAR(static_cast<double>(factor), static_cast<double>(row.factor),
                    static_cast<double>(row.factor) * 1e-12);
        EXPECT_EQ(ResidualFactorText(factor), QString::fromUtf8(row.text));
        if (row.largest > 0) {
            // The longest arrow is readable: 0.6 to 1.5 cm.
            const double cm = static_cast<double>(row.largest * 1000 / factor);
            EXPECT_LE(cm, kLongestArrowCm + 1e-9);
            EXPECT_GT(cm, 0.4 * kLongestArrowCm);
        }
    }
}

TEST(ResidualPictureLayout, AClickPicksTheNearestPointWithinTheRadius) {
    std::vector<PicturePoint> points = SmallSite();
    // D 4 m (8 px) east of A.
    points.push_back({"D", 1000, 5004, 0, 0, std::nullopt, false, false});
    const PictureLayout layout = LayOutPicture(points, kSmallCanvas);
    struct Row {
        const char *name;
        QPointF click;
        int row;
    };
    const Row rows[] = {
        {"on A", {60, 240}, 0},
        {"near A", {57, 243}, 0},
        {"between A and D, nearer D", {65, 240}, 3},
        {"on B", {61, 59}, 1},
        {"beside C, outside the radius", {340, 249}, -1},
        {"nowhere", {200, 150}, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PointAt(layout, row.click), row.row);
    }
    EXPECT_EQ(PointAt(layout, {340, 249}, 10), 2);
    EXPECT_EQ(PointAt(LayOutPicture({}, kSmallCanvas), {0, 0}, 1000), -1);
}

// --- The points of each solve ---------------------------------------------------------

TEST(ResidualPicturePoints, CalibrationShowsThePlaneOfItsResiduals) {
    calibration::CommonPointList list;
    list.Add(10, 20, 1010, 2020, "K1");
    list.Add(110, 20, 1110, 2020.004L, "K2");
    list.Add(60, 70, 1060, 2070);
    list.Add(10, 120, 1010, 2120, "K4");
    struct Row {
        const char *name;
        core::CoordinateSystem source, target;
        bool onTarget; // the points on the typed target side
    };
    const Row rows[] = {
        {"as entered", core::CoordinateSystem::System54, core::CoordinateSystem::System80, true},
        {"exchanged", core::CoordinateSystem::System80, core::CoordinateSystem::System54, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const calibration::CalibrationTarget calibrated =
            *calibration::CalibrationFor(row.source, row.target);
        const core::ParameterSet set =
            *calibration::SolveParameterSet(list, calibrated.orientation);
        const calibration::CalibrationReport report =
            calibration::BuildCalibrationReport(row.source, row.target, list, set);
        const std::vector<PicturePoint> points = CalibrationPicturePoints(list, report);
        ASSERT_EQ(points.size(), 4U);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const calibration::CommonPoint given = list.Point(static_cast<int>(i) + 1);
            EXPECT_EQ(points[i].x, row.onTarget ? given.targetX : given.sourceX);
            EXPECT_EQ(points[i].y, row.onTarget ? given.targetY : given.sourceY);
            EXPECT_EQ(points[i].vx, report.residuals[i].vX);
            EXPECT_EQ(points[i].vy, report.residuals[i].vY);
            EXPECT_EQ(points[i].suspect, report.residuals[i].suspect);
            EXPECT_FALSE(points[i].vh.has_value());
            EXPECT_FALSE(points[i].leftOut);
        }
        EXPECT_EQ(points[0].name, "K1");
        EXPECT_EQ(points[2].name, "3"); // typed: its number, as in the report

        // Each point's row of the report, in order.
        const QString text = QString::fromStdString(calibration::FormatCalibrationReport(report));
        const std::vector<int> lines = ReportRowLines(text, points);
        const QStringList all = text.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 4U);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_GE(lines[i], 0);
            EXPECT_TRUE(all[lines[i]].trimmed().startsWith(QString::fromStdString(points[i].name)))
                << all[lines[i]].toStdString();
            EXPECT_TRUE(i == 0 || lines[i] == lines[i - 1] + 1);
        }
    }
}

TEST(ResidualPicturePoints, APointWithoutAReportRowHasNone) {
    std::vector<PicturePoint> points(3);
    points[0].name = "A";
    points[1].name = "B";
    points[2].name = "A";
    EXPECT_EQ(ReportRowLines(QStringLiteral("title\n  A 1\nAB 2\n B\n"), points),
              (std::vector<int>{1, 3, -1}));

    // Rows above the residual table's heading are parameters.
    points.resize(2);
    EXPECT_EQ(ReportRowLines(QStringLiteral("A (m) 1.5\nB (m) 2\n点名  vx\nA 0.1\nB 0.2"), points),
              (std::vector<int>{3, 4}));
    EXPECT_EQ(ReportRowLines(QStringLiteral("  点号 vX\n   A 0\n   B 1\n"), points),
              (std::vector<int>{1, 2}));
    // A point left out has no row; the next is still found.
    points = {points[0], points[1], points[0]};
    points[1].name = "X";
    EXPECT_EQ(ReportRowLines(QStringLiteral("title\n  A 1\nAB 2\n A\n"), points),
              (std::vector<int>{1, -1, 3}));
}

TEST(ResidualPicturePoints, ShiftShowsNorthAndEastOfTheCentroid) {
    // Three target points: a middle one, one 0.01° north of it and one
    // 0.01° east, at height 0 on CGCS2000.
    const geodesy::Ellipsoid &ellipsoid = geodesy::Cgcs2000();
    const geodesy::GeocentricConverter geocentric(ellipsoid);
    const double latitudes[] = {30, 30.01, 30}, longitudes[] = {114, 114, 114.01};
    std::vector<geodesy::CommonPoint> points;
    geodesy::ShiftSolution solution;
    for (int i = 0; i < 3; ++i) {
        double X = 0, Y = 0, Z = 0;
        geocentric.Forward(latitudes[i], longitudes[i], 0, X, Y, Z);
        geodesy::CommonPoint point;
        point.name = "S" + std::to_string(i + 1);
        point.source = {X + 100, Y - 50, Z + 20};
        point.target = {X, Y, Z};
        points.push_back(point);
        geodesy::ShiftResidual residual;
        residual.name = point.name;
        residual.vN = 0.001L * (i + 1);
        residual.vE = -0.002L * (i + 1);
        residual.vU = 0.003L * (i + 1);
        residual.suspect = i == 1;
        solution.residuals.push_back(residual);
    }
    const std::vector<PicturePoint> shown = ShiftPicturePoints(points, solution, ellipsoid);
    ASSERT_EQ(shown.size(), 3U);
    // 0.01° of latitude is 1108.9 m of meridian here, 0.01° of longitude
    // 964.6 m of parallel; the tangent plane differs by under 0.1 m.
    const double a = ellipsoid.a, e2 = (2 - 1 / ellipsoid.rf) / ellipsoid.rf;
    const double sine = std::sin(30 * M_PI / 180);
    const double w = std::sqrt(1 - e2 * sine * sine);
    const double meridian = a * (1 - e2) / (w * w * w) * 0.01 * M_PI / 180;
    const double parallel = a / w * std::cos(30 * M_PI / 180) * 0.01 * M_PI / 180;
    EXPECT_NEAR(static_cast<double>(shown[1].x - shown[0].x), meridian, 0.1);
    EXPECT_NEAR(static_cast<double>(shown[1].y - shown[0].y), 0, 0.1);
    EXPECT_NEAR(static_cast<double>(shown[2].y - shown[0].y), parallel, 0.1);
    EXPECT_NEAR(static_cast<double>(shown[2].x - shown[0].x), 0, 0.1);
    // About the centroid.
    EXPECT_NEAR(static_cast<double>(shown[0].x + shown[1].x + shown[2].x), 0, 0.1);
    EXPECT_NEAR(static_cast<double>(shown[0].y + shown[1].y + shown[2].y), 0, 0.1);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shown[i].name, solution.residuals[i].name);
        EXPECT_EQ(shown[i].vx, solution.residuals[i].vN);
        EXPECT_EQ(shown[i].vy, solution.residuals[i].vE);
        EXPECT_EQ(shown[i].vh, solution.residuals[i].vU);
        EXPECT_EQ(shown[i].suspect, i == 1);
    }
}

TEST(ResidualPicturePoints, SiteShowsItsGridWithTheBlunderRedAndLeftOutPointsHollow) {
    site_test::KnownSite known;
    auto made = site_test::MakePoints(known, 9, 0.1, 0.003, 0.01);
    made.points[4].local[0] += 0.25L; // a blunder at the middle point
    made.points[6].used = false;      // P7 stays out of the solve
    const site::SiteSolution solution =
        site::SolveSite(made.points, site_test::OptionsOf(known, site::HeightRequest::Plane));

    // In the order of the points: rows stay rows.
    const std::vector<PicturePoint> shown = SitePicturePoints(made.points, solution);
    ASSERT_EQ(shown.size(), 9U);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(made.points[i].name);
        const site::SiteResidual &residual = solution.residuals[i];
        EXPECT_EQ(shown[i].name, made.points[i].name);
        EXPECT_EQ(shown[i].x, made.points[i].local[0]);
        EXPECT_EQ(shown[i].y, made.points[i].local[1]);
        EXPECT_EQ(shown[i].vx, residual.vx);
        EXPECT_EQ(shown[i].vy, residual.vy);
        EXPECT_EQ(shown[i].vh, residual.vh);
        EXPECT_EQ(shown[i].leftOut, i == 6);
        EXPECT_EQ(shown[i].suspect, i == 4);
    }
    // The point left out shows what the others predict for it: a few
    // millimetres of noise, no blunder.
    EXPECT_LT(static_cast<double>(std::hypot(shown[6].vx, shown[6].vy)), 0.05);
    EXPECT_GT(static_cast<double>(std::hypot(shown[6].vx, shown[6].vy)), 0);

    // The rows of the site's report, for selecting them from the picture.
    const QString report = QString::fromStdString(site::FormatSiteReport(solution));
    const QStringList lines = report.split(QLatin1Char('\n'));
    const std::vector<int> rows = ReportRowLines(report, shown);
    ASSERT_EQ(rows.size(), 9U);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_GE(rows[i], 0) << report.toStdString();
        EXPECT_TRUE(lines[rows[i]].startsWith(QString::fromStdString(shown[i].name) + u' '));
    }

    // Without a height model there is no vertical residual to show.
    const site::SiteSolution flat =
        site::SolveSite(made.points, site_test::OptionsOf(known, site::HeightRequest::None));
    for (const PicturePoint &point : SitePicturePoints(made.points, flat)) {
        EXPECT_FALSE(point.vh.has_value()) << point.name;
    }
}

} // namespace
} // namespace ui
