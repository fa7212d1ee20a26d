// The site tab of the geodetic window, without widgets: common points
// pasted, typed and left out, solved again, bad cells, the site saved, and
// its local grid used by the conversion both ways.
#include "ui/geodesy_site.h"

#include "core/atomic_file.h"
#include "geodesy/ellipsoid.h"
#include "geodesy/geodetic_lines.h"
#include "site/site_file.h"
#include "site/site_report.h"
#include "tests/site/site_points.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/geodesy_controller.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace ui {
namespace {

using geodesy::AngleFormat;
using test_support::ScriptedPrompts;

constexpr char kSource[] = "cgcs2000:blh";

// Nine common points of a known site with 5 mm of horizontal and 10 mm of
// vertical noise, as a spreadsheet copies them: name, B L h, x y H; point
// @p blunder (from 0; −1 for none) moved 0.3 m north.
QString SitePointsText(int blunder = -1, const site_test::KnownSite &known = {}) {
    // CentralMeridianDefaultsToTheCentroid makes its points with these same arguments to get the
    // expected meridian, so the two calls must be changed together.
    const site_test::MadePoints made = site_test::MakePoints(known, 9, 0.1, 0.005, 0.01);
    const geodesy::Reference source = geodesy::ParseReference(known.source);
    std::string text = "点名\tB\tL\th\tx\ty\tH\n";
    for (std::size_t i = 0; i < made.points.size(); ++i) {
        const site::SitePoint &point = made.points[i];
        text += point.name;
        for (int c = 0; c < 3; ++c) {
            text += '\t';
            // Source coordinates go through the library's own field writer, in decimal degrees,
            // the format that the tests' readers are told to expect.
            geodesy::AppendCoordinateField(text, point.source[static_cast<std::size_t>(c)], source,
                                           c, AngleFormat::Degrees);
        }
        for (std::size_t c = 0; c < 3; ++c) {
            // With blunder −1 no index matches, so nothing moves. Otherwise 0.3 m is added to
            // coordinate 0, the x (north) column, of that one point; y and H keep their values.
            const long double shift = static_cast<int>(i) == blunder && c == 0 ? 0.3L : 0;
            char cell[64];
            // The sum is a long double, so the format needs the L modifier. Four decimals round
            // the local coordinates to 0.1 mm, which is why expected solutions are computed from
            // this text and not from the unrounded points.
            std::snprintf(cell, sizeof cell, "\t%.4Lf", point.local[c] + shift);
            text += cell;
        }
        text += '\n';
    }
    return QString::fromStdString(text);
}

// These settings must describe the same plane as CommandLineSolve's "cgcs2000:gk:114", since the
// reports of the two are compared as text. The meridian is a string because the window hands over
// what was typed. The height model is left at its default, which the tests compare with Auto.
SiteSolveSettings Settings() {
    SiteSolveSettings settings;
    settings.source = QString::fromUtf8(kSource);
    settings.plane.ellipsoid = EllipsoidChoice::Cgcs2000;
    settings.plane.centralMeridian = QStringLiteral("114");
    return settings;
}

// What the command line solves from the same text: the points read by the
// site's own reader, marked as the table marks them.
site::SiteSolution CommandLineSolve(const QString &text, const std::vector<bool> &used,
                                    site::HeightRequest height = site::HeightRequest::Auto) {
    // Marks are matched to points by position, so used may be shorter than the list of points read
    // but not longer: the loop indexes points without a check.
    std::vector<site::SitePoint> points = site::ReadSitePoints(
        text.toStdString(), geodesy::ParseReference(kSource), AngleFormat::Degrees);
    for (std::size_t i = 0; i < used.size(); ++i) {
        points[i].used = used[i];
    }
    site::SiteSolveOptions options;
    options.source = geodesy::ParseReference(kSource);
    options.plane = geodesy::ParseReference("cgcs2000:gk:114");
    options.height = height;
    return site::SolveSite(points, options);
}

// Returns at once when nothing is running, because a local event loop started after the finished
// signal has gone out would have nothing to end it. Otherwise the loop keeps events flowing until
// conversionFinished makes it quit.
void WaitForConversion(GeodesyController &controller) {
    if (!controller.Busy()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(&controller, &GeodesyController::conversionFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(GeodesySite, PastedPointsSolveToTheCommandLinesReport) {
    ScriptedPrompts prompts;
    GeodesySiteModel model(prompts);
    const QString text = SitePointsText();
    // The text has ten lines; the header is recognised and not counted, which leaves nine points.
    EXPECT_EQ(model.PasteText(text), 9);
    ASSERT_EQ(model.Points().size(), 9U);
    EXPECT_EQ(model.rowCount(), 10); // and the empty row to type a point in
    EXPECT_EQ(model.Points()[0].name, QStringLiteral("P1"));

    ASSERT_TRUE(model.Solve(Settings())) << prompts.Messages().join(u'\n').toStdString();
    // The whole report is compared as text, so a difference in a parameter, a residual or the
    // layout shows up. Both sides start from the same pasted text and so share its rounding.
    EXPECT_EQ(model.Report().toStdString(),
              site::FormatSiteReport(CommandLineSolve(text, std::vector<bool>(9, true))));
    EXPECT_TRUE(model.SuspectReportLines().empty());
    // The residuals and check residuals stand in the table.
    EXPECT_FALSE(model.data(model.index(0, 7), Qt::DisplayRole).toString().isEmpty());
    EXPECT_FALSE(model.data(model.index(0, 9), Qt::DisplayRole).toString().isEmpty());
}

TEST(GeodesySite, EachHeightModelSolvesAsTheCommandLine) {
    const QString text = SitePointsText();
    for (const site::HeightRequest height :
         {site::HeightRequest::Auto, site::HeightRequest::Fixed, site::HeightRequest::Plane,
          site::HeightRequest::Quadratic, site::HeightRequest::None}) {
        // Each height model gets fresh prompts and a fresh model, so that no message or solution
        // from the turn before can affect the result.
        ScriptedPrompts prompts;
        GeodesySiteModel model(prompts);
        model.PasteText(text);
        SiteSolveSettings settings = Settings();
        settings.height = height;
        ASSERT_TRUE(model.Solve(settings)) << prompts.Messages().join(u'\n').toStdString();
        EXPECT_EQ(model.Report().toStdString(), site::FormatSiteReport(CommandLineSolve(
                                                    text, std::vector<bool>(9, true), height)))
            << static_cast<int>(height);
        // Without a height model there are no vertical residuals to show.
        EXPECT_EQ(model.data(model.index(0, 8), Qt::DisplayRole).isValid(),
                  height != site::HeightRequest::None);
    }
}

// The source on another ellipsoid than the plane: the shift the window
// hands over takes the points onto the plane's, as --shift does.
TEST(GeodesySite, ShiftTakesTheSourceOntoThePlanesEllipsoid) {
    // The same source as before, but the known site now lies on a Xian 1980 plane and is reached
    // through a seven-parameter shift. The settings below must name that ellipsoid too, as
    // Settings() chooses CGCS2000.
    site_test::KnownSite known;
    known.shift = "7p:-15.415,157.025,94.74,0.312,-0.1,0.25,-1.2,cf";
    known.plane = "xa80:gk:114";
    const QString text = SitePointsText(-1, known);
    ScriptedPrompts prompts;
    GeodesySiteModel model(prompts);
    model.PasteText(text);
    SiteSolveSettings settings = Settings();
    settings.plane.ellipsoid = EllipsoidChoice::Xian1980;
    // Without the shift the ellipsoids do not meet.
    EXPECT_FALSE(model.Solve(settings));
    // The refused solve must tell the user exactly once. The points stay in the model, so
    // supplying the shift is enough for the next attempt.
    EXPECT_EQ(prompts.Errors().size(), 1);
    settings.shift = site_test::ShiftOf(known);
    ASSERT_TRUE(model.Solve(settings)) << prompts.Messages().join(u'\n').toStdString();
    // CommandLineSolve cannot serve here: it fixes the plane to CGCS2000 and sets no shift. The
    // expected report is solved directly with the known site's own options.
    const std::vector<site::SitePoint> points = site::ReadSitePoints(
        text.toStdString(), geodesy::ParseReference(kSource), AngleFormat::Degrees);
    EXPECT_EQ(model.Report().toStdString(),
              site::FormatSiteReport(
                  site::SolveSite(points, site_test::OptionsOf(known, site::HeightRequest::Auto))));
    // The shift must be kept in the solved site as well, since later conversions from the source
    // ellipsoid depend on it.
    EXPECT_TRUE(model.Solution()->site.shift);
}

TEST(GeodesySite, OpenedFileAddsItsPoints) {
    ScriptedPrompts prompts;
    GeodesySiteModel model(prompts);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("common.txt"));
    {
        // The inner block commits and closes the file before the model opens it.
        core::AtomicFile file(path.toStdString());
        file.Write(SitePointsText().toStdString());
        file.Commit();
    }
    ASSERT_TRUE(model.LoadFile(path));
    EXPECT_EQ(model.Points().size(), 9U);
    // A file that cannot be read gives one error box and leaves the nine points already loaded
    // untouched.
    EXPECT_FALSE(model.LoadFile(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_EQ(prompts.Errors().size(), 1);
    EXPECT_EQ(model.Points().size(), 9U);
}

TEST(GeodesySite, PointLeftOutKeepsItsCheckResidualAndTheSiteIsSolvedWithoutIt) {
    ScriptedPrompts prompts;
    GeodesySiteModel model(prompts);
    const QString text = SitePointsText();
    model.PasteText(text);
    ASSERT_TRUE(model.Solve(Settings()));
    // Kept as a copy, because unticking a point empties the model's report.
    const QString before = model.Report();

    // Ticks are changed through the check state role, as a view does it. Row 2 is the third point,
    // and the same index is cleared in used below.
    ASSERT_TRUE(model.setData(model.index(2, GeodesySiteModel::kUsedColumn), Qt::Unchecked,
                              Qt::CheckStateRole));
    EXPECT_FALSE(model.Solution()); // dropped until solved again
    EXPECT_TRUE(model.Report().isEmpty());
    ASSERT_TRUE(model.Solve(Settings()));
    EXPECT_NE(model.Report(), before);
    std::vector<bool> used(9, true);
    used[2] = false;
    const site::SiteSolution expected = CommandLineSolve(text, used);
    EXPECT_EQ(model.Report().toStdString(), site::FormatSiteReport(expected));
    EXPECT_EQ(model.Solution()->usedCount, 8U);
    // The solution still has an entry for the point left out, marked as unused, so index 2 means
    // the same point here as in the table. usedCount counts the eight that took part.
    ASSERT_FALSE(model.Solution()->residuals[2].used);
    // The point left out still shows how well the others predict it.
    EXPECT_FALSE(model.data(model.index(2, 7), Qt::DisplayRole).toString().isEmpty());
    EXPECT_FALSE(model.data(model.index(2, 9), Qt::DisplayRole).toString().isEmpty());
}

TEST(GeodesySite, BlunderIsMarkedInTheTableAndTheReport) {
    ScriptedPrompts prompts;
    GeodesySiteModel model(prompts);
    // Index 4 counts from 0, while the names start at P1, so the moved point is the one called P5
    // in the report.
    model.PasteText(SitePointsText(4));
    ASSERT_TRUE(model.Solve(Settings()));
    EXPECT_TRUE(model.RowSuspect(4));
    EXPECT_FALSE(model.RowSuspect(0));
    // A suspect row is coloured even in a cell that has no problem of its own; a row that is not
    // suspect returns no background at all, so the view draws its default.
    EXPECT_TRUE(model.data(model.index(4, 1), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::BackgroundRole).isValid());
    const std::vector<int> lines = model.SuspectReportLines();
    ASSERT_FALSE(lines.empty());
    const QStringList report = model.Report().split(u'\n');
    // SuspectReportLines gives positions counted from 0 in the report split at line feeds. The
    // line is trimmed first, so leading blanks before the name do not matter.
    EXPECT_TRUE(report[lines.front()].trimmed().startsWith(QStringLiteral("P5")))
        << report[lines.front()].toStdString();
}

TEST(GeodesySite, BadCellOfAPointTakingPartRefusesTheSolve) {
    ScriptedPrompts prompts;
    GeodesySiteModel model(prompts);
    model.PasteText(SitePointsText());
    // Column 5 is y in the order name, B, L, h, x, y, H. The edit is accepted although the text is
    // no number: the model keeps what was typed and reports it through CellProblem, the background
    // and the tooltip. Column 4 beside it must stay free of a problem.
    ASSERT_TRUE(model.setData(model.index(3, 5), QStringLiteral("41x2.5"), Qt::EditRole));
    EXPECT_FALSE(model.CellProblem(3, 5).isEmpty());
    EXPECT_TRUE(model.data(model.index(3, 5), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model.data(model.index(3, 5), Qt::ToolTipRole).toString().isEmpty());
    EXPECT_TRUE(model.CellProblem(3, 4).isEmpty());

    EXPECT_FALSE(model.Solve(Settings()));
    ASSERT_EQ(prompts.Errors().size(), 1);
    // The message counts points from 1, so row 3 is the fourth point.
    EXPECT_TRUE(prompts.Errors()[0].contains(QStringLiteral("第 4 点")))
        << prompts.Errors()[0].toStdString();
    EXPECT_FALSE(model.Solution());

    // Left out, the point no longer keeps the others from solving.
    model.setData(model.index(3, GeodesySiteModel::kUsedColumn), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_TRUE(model.Solve(Settings()));
    // Nine rows less the unticked one. The unreadable cell is still in the table but no longer
    // matters to the solve.
    EXPECT_EQ(model.SolvedRows().size(), 8U);
}

TEST(GeodesySite, PointTypedInTheLastRowIsAdded) {
    ScriptedPrompts prompts;
    GeodesySiteModel model(prompts);
    EXPECT_EQ(model.rowCount(), 1);
    // An empty text in the spare last row must not create a point; the edit is refused and the row
    // count stays at 1.
    EXPECT_FALSE(model.setData(model.index(0, 0), QString(), Qt::EditRole));
    ASSERT_TRUE(model.setData(model.index(0, 0), QStringLiteral("T1"), Qt::EditRole));
    // The typed row has become a point and a new empty row follows it, so the next point can be
    // typed straight away.
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.Points()[0].name, QStringLiteral("T1"));
    // Cells not yet typed are missing, and say so.
    EXPECT_FALSE(model.CellProblem(0, 1).isEmpty());
}

TEST(GeodesySite, CentralMeridianDefaultsToTheCentroid) {
    ScriptedPrompts prompts;
    GeodesySiteModel model(prompts);
    // Without points there is no centroid, so the default is absent and not some number such as 0.
    EXPECT_FALSE(model.DefaultMeridian());
    model.PasteText(SitePointsText());
    const site_test::MadePoints made = site_test::MakePoints({}, 9, 0.1, 0.005, 0.01);
    const double expected = site::CentroidMeridian(made.points, geodesy::ParseReference(kSource));
    ASSERT_TRUE(model.DefaultMeridian());
    // EXPECT_DOUBLE_EQ allows a difference of four units in the last place, so the pasted degrees
    // must carry nearly the full precision of the made points.
    EXPECT_DOUBLE_EQ(*model.DefaultMeridian(), expected);
    SiteSolveSettings settings = Settings();
    // With the meridian field empty, PlaneText fills in the default, written as the shortest text
    // of the number, so the plane shows the meridian that will be used.
    settings.plane.centralMeridian.clear();
    EXPECT_EQ(model.PlaneText(settings),
              QStringLiteral("cgcs2000:gk:") +
                  QString::fromStdString(geodesy::ShortestText(expected)));
}

TEST(GeodesySite, SavedSiteReadsBackAndTheFileKeepsItsOtherLines) {
    ScriptedPrompts prompts;
    GeodesySiteModel model(prompts);
    model.PasteText(SitePointsText());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("params.ini"));
    {
        core::AtomicFile file(path.toStdString());
        file.Write("; 本工地参数\n[其他]\nkey=1\n");
        file.Commit();
    }
    EXPECT_FALSE(model.SaveSite(path, QStringLiteral("工地A"))); // nothing solved yet
    ASSERT_TRUE(model.Solve(Settings()));
    // The name contains "]", the character that closes a section line such as [其他], and must be
    // refused even though a solution is ready.
    EXPECT_FALSE(model.SaveSite(path, QStringLiteral("坏]名")));
    ASSERT_TRUE(model.SaveSite(path, QStringLiteral("工地A")));
    const std::string text = core::ReadWholeFile(path.toStdString());
    // Searching backwards from position 0 can match only at the start, so this tests that the file
    // still begins with its old lines, byte for byte, after two refused saves and a successful
    // one.
    EXPECT_EQ(text.rfind("; 本工地参数\n[其他]\nkey=1\n", 0), 0U) << text;
    const std::optional<site::StoredSite> stored = site::FindSite(text, "工地A");
    ASSERT_TRUE(stored);
    // Compared exactly and not within a tolerance: the file must hold enough digits to give back
    // the same values.
    EXPECT_EQ(stored->site.parameters.a, model.Solution()->site.parameters.a);
    EXPECT_EQ(stored->site.coefficients, model.Solution()->site.coefficients);
}

// The conversion tab with the site's local grid at either end converts as
// the site does, and back to where it started.
TEST(GeodesySite, LocalGridConvertsBothWaysInTheConversionTab) {
    ScriptedPrompts prompts;
    GeodesySiteModel model(prompts);
    model.PasteText(SitePointsText());
    ASSERT_TRUE(model.Solve(Settings()));
    // Gives the solution a name for use in the conversion without saving it to a file.
    const std::optional<site::StoredSite> stored = model.Named(QStringLiteral("工地A"));
    ASSERT_TRUE(stored);

    GeodesyController controller(prompts);
    GeodesySettings settings;
    settings.from = QString::fromUtf8(kSource);
    settings.to = QStringLiteral("local:工地A");
    // ApplySettings returns the problem text, and empty means accepted. The controller keeps the
    // refused settings: once UseSite supplies the site, SettingsProblem is empty without the
    // settings being applied again.
    EXPECT_FALSE(controller.ApplySettings(settings).isEmpty()); // not known yet
    controller.UseSite(*stored);
    EXPECT_TRUE(controller.SettingsProblem().isEmpty())
        << controller.SettingsProblem().toStdString();
    const QString points = QStringLiteral("A\t30.47\t114.28\t35.5\n"
                                          "B\t30.52\t114.33\t41.25\n");
    ASSERT_EQ(controller.PasteText(points), 2);
    WaitForConversion(controller);
    // Reads the header of the third target column at each call, because its text changes when the
    // ends are swapped further down: local height first, ellipsoidal height afterwards.
    const auto heightHeader = [&controller] {
        return controller.Model()
            .headerData(GeodesyPointsModel::kFirstTargetColumn + 2, Qt::Horizontal, Qt::DisplayRole)
            .toString();
    };
    EXPECT_TRUE(heightHeader().contains(QStringLiteral("局部高程")))
        << heightHeader().toStdString();
    // The expected values come straight from the solved site, so this half checks the window's
    // path through parsing, conversion and formatting against the converter to 0.1 mm.
    const site::SiteConverter converter(stored->site);
    const double given[2][3] = {{30.47, 114.28, 35.5}, {30.52, 114.33, 41.25}};
    QStringList local;
    for (int row = 0; row < 2; ++row) {
        const GeodesyResultRow &result =
            controller.Model().Results()[static_cast<std::size_t>(row)];
        // Stops the test before the values are read, as a row with a problem has no numbers worth
        // comparing.
        ASSERT_TRUE(result.problem.isEmpty()) << result.problem.toStdString();
        const site::LocalCoordinates expected =
            converter.Forward({given[row][0], given[row][1], given[row][2]});
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(result.values[c].toDouble(), static_cast<double>(expected[c]), 1e-4);
        }
        // Builds tab-separated lines named A and B from the results as displayed. The way back
        // therefore starts from rounded text, just as if a user had copied the table.
        local << QStringLiteral("%1\t%2\t%3\t%4")
                     .arg(QChar(u'A' + row))
                     .arg(result.values[0], result.values[1], result.values[2]);
    }

    // Stakeout: the local grid back to B L h.
    controller.ClearPoints();
    // Swapping makes the local grid the source. The points were cleared first, so the old B L h
    // rows are not read as grid coordinates.
    std::swap(settings.from, settings.to);
    ASSERT_TRUE(controller.ApplySettings(settings).isEmpty());
    ASSERT_EQ(controller.PasteText(local.join(u'\n')), 2);
    WaitForConversion(controller);
    EXPECT_TRUE(heightHeader().contains(QStringLiteral("大地高"))) << heightHeader().toStdString();
    // The zone offered is that of the point, found through the site.
    ASSERT_TRUE(controller.FirstPointLongitude());
    // The source columns now hold grid coordinates, so the longitude cannot be taken from the
    // input; it must be converted back through the site to 114.28.
    EXPECT_NEAR(*controller.FirstPointLongitude(), given[0][1], 1e-8);
    for (int row = 0; row < 2; ++row) {
        const GeodesyResultRow &result =
            controller.Model().Results()[static_cast<std::size_t>(row)];
        ASSERT_TRUE(result.problem.isEmpty()) << result.problem.toStdString();
        // 1e-8° is about 1 mm on the ground, leaving room for the rounding of the copied text; the
        // height is allowed 2 mm.
        EXPECT_NEAR(result.values[0].toDouble(), given[row][0], 1e-8);
        EXPECT_NEAR(result.values[1].toDouble(), given[row][1], 1e-8);
        EXPECT_NEAR(result.values[2].toDouble(), given[row][2], 2e-3);
    }
}

TEST(GeodesySite, SitesOfALoadedParameterFileAreOffered) {
    ScriptedPrompts prompts;
    GeodesySiteModel model(prompts);
    model.PasteText(SitePointsText());
    ASSERT_TRUE(model.Solve(Settings()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("params.ini"));
    // The temporary directory is new, so here saving also has to create the parameter file.
    ASSERT_TRUE(model.SaveSite(path, QStringLiteral("工地B")));

    GeodesyController controller(prompts);
    ASSERT_TRUE(controller.LoadParameterFile(path));
    ASSERT_EQ(controller.StoredSites().size(), 1U);
    EXPECT_EQ(controller.StoredSites()[0].name, "工地B");
    // Loading a good file must be silent: no message box of any kind.
    EXPECT_TRUE(prompts.Messages().isEmpty()) << prompts.Messages().join(u'\n').toStdString();
    GeodesySettings settings;
    settings.from = QString::fromUtf8(kSource);
    // The prefix is accepted in capitals and with a blank after the colon. The name itself must
    // match a loaded site: 工地C is not in the file, and the returned problem has to mention it.
    settings.to = QStringLiteral("LOCAL: 工地B");
    EXPECT_TRUE(controller.ApplySettings(settings).isEmpty())
        << controller.SettingsProblem().toStdString();
    settings.to = QStringLiteral("local:工地C");
    EXPECT_TRUE(controller.ApplySettings(settings).contains(QStringLiteral("工地C")));
}

} // namespace
} // namespace ui
