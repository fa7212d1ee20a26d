// The calibrated area through the command line: a site solved and saved,
// then points converted onto and from its grid by point and convert; those
// beyond the area are converted and named on standard error, the exit
// status 0; a site saved without its area is not checked.
#include "cli/cli.h"
#include "tests/cli/cli_run.h"

#include "geodesy/chain.h"
#include "geodesy/reference.h"
#include "site/site_area.h"
#include "site/site_file.h"
#include "tests/site/site_points.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace cli {
namespace {

using testing_support::ScratchFolder;
using testing_support::Slurp;

using site_test::Fixed;

// gtest builds a new fixture object for each test, so a test may write further files into the
// folder without disturbing another. The site they use is the one the program saved itself, not
// one built in memory.
class SiteAreaCli : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on the
        // folder, the parameter file and the margin being there.
        ASSERT_TRUE(m_folder.Ok());
        std::string text = "点名 B L h x y H\n";
        for (const site::SitePoint &point : m_made.points) {
            text += point.name;
            // B and L get ten decimals of a degree, about 0.01 mm on the ground, and h four
            // decimals of a metre, so that rounding in the text adds next to nothing to the misfit
            // of the points.
            for (std::size_t k = 0; k < 3; ++k) {
                text += " " + Fixed(point.source[k], k < 2 ? 10 : 4);
            }
            for (std::size_t k = 0; k < 3; ++k) {
                text += " " + Fixed(static_cast<double>(point.local[k]), 4);
            }
            text += '\n';
        }
        const std::string points = m_folder.Put("site.txt", text);
        m_params = m_folder.PathOf("survey.pcs");
        // No height model is asked for. The warnings expected below speak of a quadratic height
        // surface, so the tests rely on calibrate choosing one for these nine points.
        const CliRun solved =
            Cli({"calibrate", "--from", "cgcs2000:blh", "--to", "local", "--plane",
                 "cgcs2000:gk:114", "--save", m_params, "--name", "A", points});
        ASSERT_EQ(solved.status, kExitOk) << solved.err;
        ASSERT_NE(solved.out.find("校正范围："), std::string::npos);
        // The made points must calibrate without a warning, or the fixture would not be a plain
        // good site.
        EXPECT_EQ(solved.err, "");
        const auto stored = site::FindSite(Slurp(m_params), "A");
        ASSERT_TRUE(stored);
        // Taken from the saved hull and rounded to whole metres as the warnings print it, so the
        // expected texts follow if the made points change.
        m_margin = geodesy::FixedText(site::AreaMargin(stored->site.area), 0) + " m";
    }

    // B L h of a point @p north and @p east degrees from the first common point.
    std::string Geodetic(double north, double east, const std::string &separator = ",") const {
        // The offsets are in degrees, so 0.2 north is about 22 km; the height stays that of the
        // first point.
        const auto &p = m_made.points.front().source;
        return Fixed(p[0] + north, 10) + separator + Fixed(p[1] + east, 10) + separator +
               Fixed(p[2], 4);
    }

    // Holds the plural wording, for two points or more. The names come already joined, with the
    // ellipsis where one is expected, and the clause on heights fits a site with a quadratic
    // surface.
    std::string Beyond(std::size_t count, const std::string &names) const {
        return "warning: " + std::to_string(count) +
               " points lie beyond the calibrated area of site A by more than " + m_margin +
               ", their heights from the site's quadratic height surface too: " + names + "\n";
    }

    ScratchFolder m_folder;
    site_test::KnownSite m_known;
    // MakePoints reads m_known, and members are initialised in the order of their declaration, so
    // m_known has to stay above this one.
    site_test::MadePoints m_made = site_test::MakePoints(m_known, 9, 0.05, 0.004, 0.01);
    std::string m_params;
    std::string m_margin;
};

TEST_F(SiteAreaCli, PointNamesItsPointBeyondTheArea) {
    struct Row {
        const char *name;
        std::vector<std::string> args;
        bool beyond;
    };
    const auto &first = m_made.points.front().source;
    const std::string b = Fixed(first[0], 10), l = Fixed(first[1], 10);
    // Half a degree of latitude is about 55 km, so the row does not hang on the exact margin.
    const std::string far = Fixed(first[0] + 0.5, 10);
    // The two rows from the grid differ by 30 000 m in x alone, so the warning in the last one can
    // come from nothing else.
    const Row rows[] = {
        {"common_point_onto_the_grid",
         {"--from", "cgcs2000:blh", "--to", "local:A", b, l, "40"},
         false},
        {"far_point_onto_the_grid",
         {"--from", "cgcs2000:blh", "--to", "local:A", far, l, "40"},
         true},
        {"near_grid_point_from_the_grid",
         {"--from", "local:A", "--to", "cgcs2000:blh",
          Fixed(static_cast<double>(m_made.points[4].local[0]), 4),
          Fixed(static_cast<double>(m_made.points[4].local[1]), 4), "20"},
         false},
        {"far_grid_point_from_the_grid",
         {"--from", "local:A", "--to", "cgcs2000:blh",
          Fixed(static_cast<double>(m_made.points[4].local[0]) + 30000, 4),
          Fixed(static_cast<double>(m_made.points[4].local[1]), 4), "20"},
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"point", "--params", m_params};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, kExitOk) << run.err;
        EXPECT_EQ(run.out.empty(), false);
        // Standard error is compared whole, so a stray word fails a quiet row too. The wording is
        // singular and gives no name, as a point typed on the command line has none.
        EXPECT_EQ(run.err, row.beyond
                               ? "tessaro-cli point: warning: the point lies beyond the calibrated "
                                 "area of site A by more than " +
                                     m_margin +
                                     ", its height from the site's quadratic height surface too\n"
                               : "");
    }
}

TEST_F(SiteAreaCli, ConvertNamesTheFirstPointsBeyondTheArea) {
    // A header, a comment, points inside and beyond, in both directions.
    std::string text = "# site A\n点名,B,L,h\n";
    text += "IN1," + Geodetic(0.001, 0.001) + "\n";
    // Far and near points alternate, so the count has to be gathered across the file. FAR1 to FAR7
    // lie 0.2° to 1.4° north, IN2 to IN8 0.002° to 0.014°.
    for (int i = 1; i <= 7; ++i) {
        text += "FAR" + std::to_string(i) + "," + Geodetic(0.2 * i, 0) + "\n";
        text += "IN" + std::to_string(i + 1) + "," + Geodetic(0.002 * i, 0.003) + "\n";
    }
    const std::string input = m_folder.Put("gnss.csv", text);
    const std::string output = m_folder.PathOf("grid.csv");
    const CliRun onto = Cli({"convert", "--from", "cgcs2000:blh", "--to", "local:A", "--params",
                             m_params, input, output});
    EXPECT_EQ(onto.status, kExitOk) << onto.err;
    // Seven points are counted but five named; the ellipsis stands for FAR6 and FAR7.
    EXPECT_EQ(onto.err, "tessaro-cli convert: " + Beyond(7, "FAR1, FAR2, FAR3, FAR4, FAR5, …"));

    // Back from the grid: the same points named, to standard output.
    const CliRun from =
        Cli({"convert", "--from", "local:A", "--to", "cgcs2000:blh", "--params", m_params, output});
    EXPECT_EQ(from.status, kExitOk) << from.err;
    EXPECT_EQ(from.err, "tessaro-cli convert: " + Beyond(7, "FAR1, FAR2, FAR3, FAR4, FAR5, …"));

    // Only the points inside: nothing said.
    std::string inside = "IN1," + Geodetic(0.001, 0.001) + "\nIN2," + Geodetic(0.01, 0.01) + "\n";
    const CliRun quiet = Cli({"convert", "--from", "cgcs2000:blh", "--to", "local:A", "--params",
                              m_params, m_folder.Put("inside.csv", inside)});
    EXPECT_EQ(quiet.status, kExitOk);
    EXPECT_EQ(quiet.err, "");

    // Three beyond, all named.
    std::string three = "P1 " + Geodetic(0, 0, " ") + "\nP7 " + Geodetic(1, 0, " ") + "\nP9 " +
                        Geodetic(0, -1, " ") + "\nP12 " + Geodetic(-1, 1, " ") + "\n";
    // P1 is the first common point itself and must not be named; the others lie a degree off to
    // the north, the west and the south-east.
    const CliRun named = Cli({"convert", "--from", "cgcs2000:blh", "--to", "local:A", "--params",
                              m_params, m_folder.Put("three.txt", three)});
    EXPECT_EQ(named.status, kExitOk);
    EXPECT_EQ(named.err, "tessaro-cli convert: " + Beyond(3, "P7, P9, P12"));
}

// Local x and y exchanged in the points file: the report says so, and so
// does standard error, beside the scale far from 1 the mirror image gives.
TEST_F(SiteAreaCli, CalibrateWarnsOfExchangedLocalCoordinates) {
    std::string text;
    for (const site::SitePoint &point : m_made.points) {
        text += point.name;
        for (std::size_t k = 0; k < 3; ++k) {
            text += " " + Fixed(point.source[k], k < 2 ? 10 : 4);
        }
        // The order 1, 0, 2 writes y before x and leaves H in its place.
        for (const std::size_t k : {1, 0, 2}) {
            text += " " + Fixed(static_cast<double>(point.local[k]), 4);
        }
        text += '\n';
    }
    const CliRun run = Cli({"calibrate", "--from", "cgcs2000:blh", "--to", "local", "--plane",
                            "cgcs2000:gk:114", m_folder.Put("swapped.txt", text)});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_NE(run.out.find("注意：本地坐标 x、y 可能颠倒"), std::string::npos) << run.out;
    // With position 0, rfind can match at the start alone, so this is a prefix test. The text
    // stops at ±0.00 and leaves the further digits of sigma0 open.
    EXPECT_EQ(run.err.rfind("tessaro-cli calibrate: warning: the local x and y may be exchanged: "
                            "fitted with them exchanged the plane has sigma0 = ±0.00",
                            0),
              0u)
        << run.err;
    // The leading line break shows that this warning starts its own line. Shifts, a rotation and a
    // scale cannot undo a mirror image, so the best fit shrinks the points and K falls below 1.
    EXPECT_NE(run.err.find("\ntessaro-cli calibrate: warning: the scale K = 0."), std::string::npos)
        << run.err;
}

// A site saved before its area was kept converts as it did, without a word.
TEST_F(SiteAreaCli, SiteWithoutAreaIsNotChecked) {
    std::string params = Slurp(m_params);
    // The line break in the search text keeps it from matching the tail of a "heightarea=" line.
    const std::size_t at = params.find("\narea=");
    ASSERT_NE(at, std::string::npos);
    // Removes the line with its own line break and keeps the one before it: in "x\narea=1\ny" at
    // is 1 and the next break is at 8, so seven characters go from position 2 and "x\ny" is left.
    params.erase(at + 1, params.find('\n', at + 1) - at);
    const std::string old = m_folder.Put("old.pcs", params);
    const auto &first = m_made.points.front().source;
    // The same offset draws a warning when the area is there, so silence here shows that the check
    // was skipped and not that the point passed it.
    const CliRun run = Cli({"point", "--from", "cgcs2000:blh", "--to", "local:A", "--params", old,
                            Fixed(first[0] + 1, 10), Fixed(first[1], 10), "40"});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
}

} // namespace
} // namespace cli
