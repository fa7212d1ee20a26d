// The site calibration on the command line: a site solved from a points
// file, saved, then used as local:NAME by point and convert both ways and in
// chains beyond it, listed by params; and the refusals of what cannot be
// solved or found, with nothing written.
#include "cli/cli.h"
#include "tests/cli/cli_run.h"

#include "core/error.h"
#include "site/site.h"
#include "site/site_file.h"
#include "tests/site/site_points.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace cli {
namespace {

using testing_support::ScratchFolder;
using testing_support::Slurp;

using site_test::Fixed;

// The common points of a known site as a points file: name, B L h, x y H.
std::string PointsText(const site_test::MadePoints &made, const std::string &separator = " ") {
    // The header's first cell has to stay "点名" with nothing before it, because the GBK test cuts
    // exactly those bytes off the front and puts other ones there.
    std::string text = "点名" + separator + "B" + separator + "L" + separator + "h" + separator +
                       "x" + separator + "y" + separator + "H\n";
    for (const site::SitePoint &point : made.points) {
        text += point.name;
        for (int k = 0; k < 3; ++k) {
            // Angles get ten decimals and the height four. At roughly 111 km to a degree, 1e-10°
            // is about 0.01 mm, so writing the angles as text costs far less than the 0.1 mm kept
            // for lengths.
            text += separator + Fixed(point.source[static_cast<std::size_t>(k)], k < 2 ? 10 : 4);
        }
        for (int k = 0; k < 3; ++k) {
            text +=
                separator + Fixed(static_cast<double>(point.local[static_cast<std::size_t>(k)]), 4);
        }
        text += '\n';
    }
    return text;
}

// GoogleTest builds a new fixture object for each test, so the folder, the known site and its
// points are never shared, and a test may overwrite files under fixed names such as survey.pcs.
class SiteCli : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to write files
    // without a usable folder.
    void SetUp() override { ASSERT_TRUE(m_folder.Ok()); }
    std::string Put(const std::string &name, const std::string &bytes) {
        return m_folder.Put(name, bytes);
    }
    std::string PathOf(const std::string &name) { return m_folder.PathOf(name); }

    // Solves the known site from 9 points into a parameter file that already
    // holds a comment and a four-parameter set, and returns its path.
    std::string SolvedSite(CliRun *run = nullptr) {
        const std::string points = Put("site.txt", PointsText(m_made));
        // What the file holds beforehand is there to be preserved: a comment, a four-parameter set
        // and a section of another kind. The first test compares these bytes with the start of the
        // saved file, so the two literals must be changed together.
        const std::string params = Put(
            "survey.pcs", "; 工程参数\n[54-80]\na=1\nb=2\nc=1\nd=0\n\n[7p 旧]\nshift=3p:1,2,3\n");
        // No --height is passed, so the site is solved with the program's default height model.
        // The name "城区" is fixed here, and the tests refer to it as local:城区.
        const CliRun solved =
            Cli({"calibrate", "--from", "cgcs2000:blh", "--to", "local", "--plane",
                 "cgcs2000:gk:114", "--save", params, "--name", "城区", points});
        // This is an EXPECT because the ASSERT macros return without a value and so cannot be used
        // in a function returning a string. A failed solve is recorded here, and the caller still
        // goes on with the path.
        EXPECT_EQ(solved.status, kExitOk) << solved.err;
        // Only a caller that wants to look at the printed report passes a run; with the default
        // null the result is dropped after the status check.
        if (run != nullptr) {
            *run = solved;
        }
        return params;
    }

    ScratchFolder m_folder;
    site_test::KnownSite m_known;
    // Must stay declared after m_known: members are initialized in declaration order, and this
    // initializer reads m_known.
    site_test::MadePoints m_made = site_test::MakePoints(m_known, 9, 0.2, 0.004, 0.01);
};

// The report is printed, the site saved beside what the file held, and the
// site then converts as the library's site does, both ways.
TEST_F(SiteCli, SolvedSiteIsSavedAndConvertsBothWays) {
    CliRun solved;
    const std::string params = SolvedSite(&solved);
    EXPECT_NE(solved.out.find("点校正报告"), std::string::npos) << solved.out;
    EXPECT_NE(solved.out.find("检核"), std::string::npos) << solved.out;
    const std::string file = Slurp(params);
    // A prefix comparison, byte for byte: the new section may only be added behind the old
    // content, and neither the comment, the blank line nor the "\n" line ends may change.
    EXPECT_TRUE(
        file.starts_with("; 工程参数\n[54-80]\na=1\nb=2\nc=1\nd=0\n\n[7p 旧]\nshift=3p:1,2,3\n"))
        << file;
    const std::optional<site::StoredSite> stored = site::FindSite(file, "城区");
    ASSERT_TRUE(stored.has_value());
    // The expected values come from the site as read back from the saved file, not from m_known.
    // The command line and the library thus work from the same stored digits, and the test
    // compares their conversions rather than the quality of the solution.
    const site::SiteConverter converter(stored->site);

    for (const site::SitePoint &point : m_made.points) {
        SCOPED_TRACE(point.name);
        const CliRun forward = Cli({"point", "--from", "cgcs2000:blh", "--to", "local:城区",
                                    "--params", params, Fixed(point.source[0], 10),
                                    Fixed(point.source[1], 10), Fixed(point.source[2], 4)});
        ASSERT_EQ(forward.status, kExitOk) << forward.err;
        const std::vector<double> local = Numbers(forward.out);
        ASSERT_EQ(local.size(), 3u) << forward.out;
        // The expected point is computed from the same rounded text the program was given. With
        // the unrounded source, a height such as 20.12345 passed as 20.1235 would already differ
        // by 0.00005, which is the whole tolerance below.
        const site::LocalCoordinates expected = converter.Forward(
            {std::stod(Fixed(point.source[0], 10)), std::stod(Fixed(point.source[1], 10)),
             std::stod(Fixed(point.source[2], 4))});
        for (std::size_t k = 0; k < 3; ++k) {
            // Half a unit of the fourth decimal, the most that rounding to 0.1 mm can add:
            // 12.34567 printed as 12.3457 is off by 0.00003.
            EXPECT_NEAR(local[k], static_cast<double>(expected[k]), 0.00005);
        }
        // The way back starts from the printed grid values, not from the library's, so it shows
        // what a user gets who copies the output into a second call.
        const CliRun back =
            Cli({"point", "--from", "local:城区", "--to", "cgcs2000:blh", "--params", params,
                 Fixed(local[0], 4), Fixed(local[1], 4), Fixed(local[2], 4)});
        ASSERT_EQ(back.status, kExitOk) << back.err;
        const std::vector<double> blh = Numbers(back.out);
        ASSERT_EQ(blh.size(), 3u) << back.out;
        // The input was rounded to 0.1 mm, so it may be off by 0.00005 m, which at about 111 km to
        // a degree is some 4.5e-10° of latitude. The tolerance of 1e-9° leaves room for that, and
        // also for longitude, where a degree is shorter.
        EXPECT_NEAR(blh[0], point.source[0], 1e-9);
        EXPECT_NEAR(blh[1], point.source[1], 1e-9);
        EXPECT_NEAR(blh[2], point.source[2], 1e-4);
    }
}

// convert keeps names, later columns, comments and line ends, both ways,
// the header with the target's captions and a .csv comma-separated; a chain
// goes on beyond the grid; params lists the site.
TEST_F(SiteCli, ConvertKeepsTheLinesAndChainsGoBeyond) {
    const std::string params = SolvedSite();
    // Each line carries its own difficulty: P1 ends in CRLF, the comment in LF alone, "P,2" has a
    // comma inside its quoted name and ends in a bare CR, and P3 is separated by spaces and has
    // neither height nor remark.
    const std::string input = Put("gnss.csv", "点名,B,L,H,备注\r\n"
                                              "P1,30.5,114.3,21.5,桩\r\n"
                                              "# 检查点\n"
                                              "\"P,2\",30.51,114.31,22.5,x\r"
                                              "P3 30.52 114.32\n");
    const CliRun there = Cli({"convert", "--from", "cgcs2000:blh", "--to", "local:城区", "--params",
                              params, input, PathOf("local.csv")});
    ASSERT_EQ(there.status, kExitOk) << there.err;
    const std::string local = Slurp(PathOf("local.csv"));
    EXPECT_TRUE(local.starts_with("点名,x,y,H,备注\r\nP1,")) << local;
    // The fragment runs across three lines, so it fails if the remark, either line end, the
    // comment or the quotes around the name change. Without the quotes, "P,2" would read as two
    // columns.
    EXPECT_NE(local.find(",桩\r\n# 检查点\n\"P,2\","), std::string::npos) << local;
    EXPECT_NE(local.find(",x\rP3,"), std::string::npos) << local;
    // Starting behind "P3," keeps the 3 of the name from being taken for a coordinate. Exactly two
    // numbers must follow: the input line had no height, and none may be made up for it.
    std::string third = local.substr(local.rfind("P3,") + 3);
    std::replace(third.begin(), third.end(), ',', ' ');
    EXPECT_EQ(Numbers(third).size(), 2u) << local;

    const CliRun back = Cli({"convert", "--from", "local:城区", "--to", "cgcs2000:blh", "--params",
                             params, PathOf("local.csv"), PathOf("back.csv")});
    ASSERT_EQ(back.status, kExitOk) << back.err;
    // The local grid was written to 0.1 mm, which is 1e-9° here.
    const std::string returned = Slurp(PathOf("back.csv"));
    // Each marker begins with the line end of the line before it, so finding it also proves that
    // CRLF, LF and bare CR came through both conversions.
    const struct {
        const char *before;
        double b, l;
    } points[] = {
        {"\r\nP1,", 30.5, 114.3}, {"\n\"P,2\",", 30.51, 114.31}, {"\rP3,", 30.52, 114.32}};
    for (const auto &point : points) {
        const std::size_t at = returned.find(point.before);
        ASSERT_NE(at, std::string::npos) << returned;
        // Thirty characters are enough for a latitude and longitude with ten decimals (13 + 1 + 14
        // = 28). The window may cut into the next field, so only the first two numbers are used
        // and the size check is "at least two".
        std::string numbers = returned.substr(at + std::string(point.before).size(), 30);
        std::replace(numbers.begin(), numbers.end(), ',', ' ');
        const std::vector<double> values = Numbers(numbers);
        ASSERT_GE(values.size(), 2u) << returned;
        EXPECT_NEAR(values[0], point.b, 1e-9) << point.before;
        EXPECT_NEAR(values[1], point.l, 1e-9) << point.before;
    }
    EXPECT_TRUE(returned.starts_with("点名,B,L,H,备注\r\nP1,30.5")) << returned;
    // The height is compared as text: 21.5 went to the site's height and back, was rounded to four
    // decimals each way, and must come out as 21.5000, still followed by its remark and line end.
    EXPECT_NE(returned.find(",21.5000,桩\r\n# 检查点\n\"P,2\",30.5"), std::string::npos)
        << returned;
    EXPECT_NE(returned.find(",22.5000,x\rP3,30.5"), std::string::npos) << returned;
    EXPECT_TRUE(returned.ends_with("\n")) << returned;

    // Beyond the grid: to Xi'an 80 through the site's plane and a shift,
    // the same as the plane's own chain from the grid's plane point.
    const char *shift = "7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2";
    // The site's grid has no datum of its own, so the program has to go from the grid to the
    // site's plane, and only from there through the shift to the target.
    const CliRun beyond = Cli({"point", "--from", "local:城区", "--to", "xa80:gk3:38", "--shift",
                               shift, "--params", params, "3375580.1", "528799.7", "30"});
    ASSERT_EQ(beyond.status, kExitOk) << beyond.err;
    const site::SiteConverter converter(site::FindSite(Slurp(params), "城区")->site);
    const geodesy::Coordinates plane = converter.LocalToPlane({3375580.1L, 528799.7L, 30});
    // The plane point is handed over with nine decimals, far finer than a grid written to 0.1 mm,
    // so that rounding between the two steps does not show when the outputs are compared as whole
    // strings.
    const CliRun direct =
        Cli({"point", "--from", "cgcs2000:gk:114", "--to", "xa80:gk3:38", "--shift", shift,
             Fixed(plane[0], 9), Fixed(plane[1], 9), Fixed(plane[2], 9)});
    EXPECT_EQ(beyond.out, direct.out);
    // The same point and target, but without --shift. The command line is well formed, so this
    // ends with kExitError rather than kExitUsage, and the message has to name the plane the site
    // lies on, since local:城区 alone does not tell the user which datum is involved.
    const CliRun missing = Cli({"point", "--from", "local:城区", "--to", "xa80:gk3:38", "--params",
                                params, "3375580.1", "528799.7", "30"});
    EXPECT_EQ(missing.status, kExitError);
    EXPECT_NE(missing.err.find("needs a datum shift"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("local:城区 lies on the plane cgcs2000:gk:114"), std::string::npos)
        << missing.err;

    const CliRun listed = Cli({"params", "--params", params});
    ASSERT_EQ(listed.status, kExitOk) << listed.err;
    EXPECT_NE(listed.out.find("\r\n[点校正 城区]\r\nsource=cgcs2000:blh\r\n"), std::string::npos)
        << listed.out;
    // What params prints reads back to the same site.
    EXPECT_EQ(site::FindSite(listed.out, "城区")->site.parameters.c,
              site::FindSite(Slurp(params), "城区")->site.parameters.c);
}

// A site's grid goes into a GIS layer and a CAD drawing like any plane, but
// the layer names no coordinate reference, for the grid has none; the layer
// reads back from the grid.
TEST_F(SiteCli, LocalGridLayersNameNoReferenceAndReadBack) {
    const std::string params = SolvedSite();
    const std::string input =
        Put("gnss.csv", "点名,B,L,H\nP1,30.5,114.3,21.5\nP2,30.51,114.31,22.5\n");
    // The arguments are the same as for the drawing further down except for the output name; the
    // extension alone, .gpkg or .dxf, selects the format.
    const CliRun layer = Cli({"convert", "--from", "cgcs2000:blh", "--to", "local:城区", "--params",
                              params, input, PathOf("grid.gpkg")});
    ASSERT_EQ(layer.status, kExitOk) << layer.err;
    // The missing reference is reported on the error stream although the run succeeds, so it is a
    // notice and must not change the exit status.
    EXPECT_NE(layer.err.find("have no coordinate reference of their own"), std::string::npos)
        << layer.err;
    const CliRun drawing = Cli({"convert", "--from", "cgcs2000:blh", "--to", "local:城区",
                                "--params", params, input, PathOf("grid.dxf")});
    EXPECT_EQ(drawing.status, kExitOk) << drawing.err;
    EXPECT_TRUE(std::filesystem::exists(PathOf("grid.dxf")));
    const CliRun back = Cli({"convert", "--from", "local:城区", "--to", "cgcs2000:blh", "--params",
                             params, PathOf("grid.gpkg"), PathOf("back.csv")});
    ASSERT_EQ(back.status, kExitOk) << back.err;
    const std::string returned = Slurp(PathOf("back.csv"));
    // P2 is the last point, so everything behind its name belongs to its own row and no window is
    // needed. Three values are required because the layer must carry the height as well as the
    // position.
    const std::size_t p2 = returned.find("P2,");
    ASSERT_NE(p2, std::string::npos) << returned;
    std::string numbers = returned.substr(p2 + 3);
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    const std::vector<double> values = Numbers(numbers);
    ASSERT_GE(values.size(), 3u) << returned;
    EXPECT_NEAR(values[0], 30.51, 1e-9);
    EXPECT_NEAR(values[1], 114.31, 1e-9);
    EXPECT_NEAR(values[2], 22.5, 1e-4);
}

// A points file saved by a Chinese spreadsheet (GBK, commas) solves the
// same site as its UTF-8 form.
TEST_F(SiteCli, GbkPointsFileSolvesTheSameSite) {
    const std::string utf8 = PointsText(m_made, ",");
    // "点名" in GBK, the rest ASCII.
    const std::string gbk = "\xB5\xE3\xC3\xFB" + utf8.substr(std::string("点名").size());
    const std::string a = Put("a.csv", utf8);
    const std::string b = Put("b.csv", gbk);
    const std::vector<std::string> common = {"calibrate", "--from",  "cgcs2000:blh",   "--to",
                                             "local",     "--plane", "cgcs2000:gk:114"};
    std::vector<std::string> first = common, second = common;
    first.push_back(a);
    second.push_back(b);
    const CliRun one = Cli(first);
    const CliRun two = Cli(second);
    EXPECT_EQ(one.status, kExitOk) << one.err;
    // The reports must agree to the last character even though the input names differ, so this
    // also relies on the report not naming the points file. Nothing is saved, because neither call
    // passes --save.
    EXPECT_EQ(one.out, two.out);
}

// What cannot be solved, found or read is refused with a message naming it,
// exit 1 (2 for a wrong command line), and no file is written.
TEST_F(SiteCli, RefusalsNameWhatIsWrongAndWriteNothing) {
    // A file with one real site lets the missing-site row check that the message lists what is
    // there. The set and the other section in front of it must not turn up at the head of that
    // list.
    const std::string params = SolvedSite();
    const std::string before = Slurp(params);
    // A solvable points file for the rows whose fault lies in the options, so that the points
    // cannot be the reason for the refusal.
    const std::string good = Put("good.txt", PointsText(m_made));
    // Two points suffice for the four plane parameters, two equations each, but a height plane has
    // three unknowns, so the row that uses this file asks for --height plane.
    const std::string two = Put("two.txt", "A 30.5 114.3 20 1000 2000 30\n"
                                           "B 30.6 114.4 20 12000 11000 30\n");
    const std::string same = Put("same.txt", "A 30.5 114.3 20 1000 2000 30\n"
                                             "B 30.5 114.3 20 1000 2000 30\n"
                                             "C 30.6 114.4 20 12000 11000 30\n");
    // On one line on the plane: points given as plane coordinates.
    const std::string line = Put("line.txt", "A 3380000 500000 20 1000 2000 30\n"
                                             "B 3381000 501000 21 2000 3000 31\n"
                                             "C 3382000 502000 22 3000 4000 32\n"
                                             "D 3383000 503000 23 4000 5000 33\n");
    // The first row is valid, so the reader has to get to the second before it fails, and the
    // message must give that line's number.
    const std::string bad = Put("bad.txt", "A 30.5 114.3 20 1000 2000 30\nB 30.6 x 20 1 2 3\n");
    const std::string broken =
        Put("broken.pcs", "[点校正 坏]\nsource=cgcs2000:blh\n"
                          "plane=cgcs2000:gk:114\nshift=\nshiftdirection=forward\na=1\nb=2\nc=abc\n"
                          "d=0\nheight=none\ncentrex=0\ncentrey=0\n");
    // Complete except for d, just as the section above is complete except for the value of c. One
    // fault per file makes sure that the message is about the intended key, and that a missing key
    // is told apart from an unreadable one.
    const std::string nokey =
        Put("nokey.pcs", "[点校正 缺]\nsource=cgcs2000:blh\n"
                         "plane=cgcs2000:gk:114\nshift=\nshiftdirection=forward\na=1\nb=2\nc=1\n"
                         "height=none\ncentrex=0\ncentrey=0\n");
    const std::string saveTo = PathOf("new.pcs");
    // The shared arguments include --save, so a solve that fails but still writes would leave
    // saveTo behind, where the loop looks for it.
    const std::vector<std::string> solve = {"calibrate", "--from", "cgcs2000:blh", "--to", "local",
                                            "--save",    saveTo,   "--name",       "x"};
    // Takes the arguments by value, so each row extends its own copy and solve stays the same for
    // the next row.
    auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
        args.insert(args.end(), more);
        return args;
    };
    // Rows expect kExitUsage where the arguments themselves are wrong and kExitError where they
    // can be understood but the data or the combination cannot be used. For --plane, cgcs2000:gk
    // is no reference at all and gives the first, while cgcs2000:blh is a valid reference that is
    // not a plane and gives the second. Each message is a fragment to be found in the error text,
    // not the whole of it.
    const struct {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string message;
    } rows[] = {
        {"too few for the height model",
         with(solve, {"--plane", "cgcs2000:gk:114", "--height", "plane", two}), kExitError,
         "cannot solve the site from " + core::Quoted(two)},
        {"one point",
         with(solve, {"--plane", "cgcs2000:gk:114", Put("one.txt", "A 30.5 114.3 20 1 2 3\n")}),
         kExitError, "cannot solve the site"},
        {"coincident points", with(solve, {"--plane", "cgcs2000:gk:114", same}), kExitError, "A"},
        {"points on a line",
         {"calibrate", "--from", "cgcs2000:gk:114", "--to", "local", "--plane", "cgcs2000:gk:114",
          "--height", "plane", "--save", saveTo, "--name", "x", line},
         kExitError,
         "on a line"},
        {"a bad coordinate", with(solve, {"--plane", "cgcs2000:gk:114", bad}), kExitError,
         core::Quoted(bad) + ", line 2"},
        {"plane no Gauss–Krüger form", with(solve, {"--plane", "cgcs2000:blh", good}), kExitError,
         "'cgcs2000:blh' is no Gauss–Krüger plane"},
        {"plane no reference", with(solve, {"--plane", "cgcs2000:gk", good}), kExitUsage,
         "--plane: 'cgcs2000:gk' is no reference"},
        {"no plane", with(solve, {good}), kExitUsage, "--to local needs --plane PLANE"},
        {"ellipsoids differ without shift", with(solve, {"--plane", "xa80:gk3:38", good}),
         kExitError, "lie on different ellipsoids"},
        {"unknown height model",
         with(solve, {"--plane", "cgcs2000:gk:114", "--height", "cubic", good}), kExitUsage,
         "--height: 'cubic' is no height model"},
        {"plane system source",
         {"calibrate", "--from", "54", "--to", "local", "--plane", "cgcs2000:gk:114", good},
         kExitUsage,
         "--from names a plane system"},
        {"bad site name",
         {"calibrate", "--from", "cgcs2000:blh", "--to", "local", "--plane", "cgcs2000:gk:114",
          "--save", saveTo, "--name", "a]", good},
         kExitUsage,
         "cannot name a site"},
        {"site not in the file",
         {"point", "--from", "local:郊区", "--to", "cgcs2000:blh", "--params", params, "1", "2"},
         kExitError,
         "there is no site '郊区' (parameter file " + core::Quoted(params) +
             "); its sites are 城区"},
        {"site without --params",
         {"point", "--from", "local:城区", "--to", "cgcs2000:blh", "1", "2"},
         kExitUsage,
         "give --params FILE"},
        {"local without a name",
         {"point", "--from", "local:", "--to", "cgcs2000:blh", "--params", params, "1", "2"},
         kExitUsage,
         "'local:' names no site"},
        {"a key that is no number",
         {"point", "--from", "local:坏", "--to", "cgcs2000:blh", "--params", broken, "1", "2"},
         kExitError,
         "no valid 'c': 'abc' is no number"},
        {"a missing key",
         {"point", "--from", "local:缺", "--to", "cgcs2000:blh", "--params", nokey, "1", "2"},
         kExitError,
         "no valid 'd': the key is missing"},
        {"a site is no datum shift's end",
         {"calibrate", "--from", "cgcs2000:blh", "--to", "local:城区", "--params", params, good},
         kExitUsage,
         "a site is solved with --to local"},
        {"convert to a missing site",
         {"convert", "--from", "cgcs2000:blh", "--to", "local:郊区", "--params", params, good,
          PathOf("out.txt")},
         kExitError,
         "there is no site '郊区'"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun run = Cli(row.args);
        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        // Checked after every row, so the trace names the first row that wrote something. Nothing
        // deletes the file in between, so the rows after it would fail here too.
        EXPECT_FALSE(std::filesystem::exists(saveTo));
        EXPECT_FALSE(std::filesystem::exists(PathOf("out.txt")));
    }
    // Several rows read this parameter file while being refused; one comparison at the end covers
    // them all.
    EXPECT_EQ(Slurp(params), before);
}

} // namespace
} // namespace cli
