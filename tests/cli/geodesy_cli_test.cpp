// Command-line tests of tessaro-cli with geodetic references: points against
// PROJ's cct, zones, files, solved shifts fed back, saved shifts, and the
// refusals of bad input.
#include "cli/cli.h"
#include "tests/cli/cli_run.h"

#include "tests/geodesy/proj_tools.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/wait.h>

namespace cli {
namespace {

using testing_support::ScratchFolder;
using testing_support::Slurp;

// Three translations in metres, three rotations in seconds of arc and a scale in ppm. kCctPipeline
// below writes out the same seven numbers for PROJ, so the two must be changed together.
constexpr const char *kShift = "7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2";

// CGCS2000 B L H, the seven parameters above (coordinate frame), Xi'an 1980
// Gauss–Krüger 3° zone 38, in PROJ's terms.
const char *const kCctPipeline =
    "+proj=pipeline +step +proj=axisswap +order=2,1 "
    "+step +proj=unitconvert +xy_in=deg +xy_out=rad "
    "+step +proj=cart +a=6378137 +rf=298.257222101 "
    "+step +proj=helmert +x=-15.4 +y=126.3 +z=95.2 +rx=0.3 +ry=-0.1 +rz=0.25 +s=-1.2 "
    "+convention=coordinate_frame "
    "+step +inv +proj=cart +a=6378140 +rf=298.257 "
    "+step +proj=tmerc +lon_0=114 +k=1 +x_0=38500000 +a=6378140 +rf=298.257 "
    "+step +proj=axisswap +order=2,1";

// The same points go through cct and through the command, so the ellipsoids, the sign convention
// of the rotations and the projection are checked against a separate calculation. The longitudes
// given stay within 1.5° of the meridian 114°, inside 3° zone 38.
TEST(GeodeticPoint, AgreesWithCctToATenthOfAMillimetre) {
    const std::vector<geodesy_test::Triple> points = {
        {30.5, 114.3, 20},   {22.25, 112.6, 0},      {45.1, 115.45, 1500.25},
        {18.3, 114.0, -30},  {39.9, 113.2, 44.5},    {31.123456789, 114.987654321, 8},
        {53.5, 112.55, 300}, {26.0, 115.4999, 2000},
    };
    const std::vector<geodesy_test::Triple> expected = geodesy_test::RunCct(kCctPipeline, points);
    ASSERT_EQ(expected.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Twelve significant digits carry 31.123456789 and 114.987654321 unchanged; the default of
        // six would shorten the latter to 114.988 and move the point by some 30 metres.
        std::ostringstream b, l, h;
        b.precision(12);
        l.precision(12);
        h.precision(12);
        b << points[i][0];
        l << points[i][1];
        h << points[i][2];
        const CliRun run = Cli({"point", "--from", "cgcs2000:blh", "--to", "xa80:gk3:38", "--shift",
                                kShift, b.str(), l.str(), h.str()});
        ASSERT_EQ(run.status, kExitOk) << run.err;
        const std::vector<double> got = Numbers(run.out);
        ASSERT_EQ(got.size(), 3U) << run.out;
        for (std::size_t k = 0; k < 3; ++k) {
            // The tolerance is in metres and equals one unit of the fourth decimal, the last one
            // the command prints here. The pipeline's final axis swap puts x (north) first, so
            // both sides hold x, y with the zone in front, and the height.
            EXPECT_NEAR(got[k], expected[i][k], 1e-4) << "point " << i << " coordinate " << k;
        }
    }
}

// A command line that has to succeed, with the exact text of both streams. A note on the error
// stream is therefore part of the expectation, and an unexpected one fails the row.
struct PointRow {
    const char *name;
    std::vector<std::string> args;
    const char *out;
    const char *err;
};

TEST(GeodeticPoint, FormsAnglesAndZones) {
    // In 38528799.7425 the leading 38 is the zone, 500000 the false easting, and the remaining
    // 28799.7425 m the distance east of the meridian 114° (38 × 3). Without a height in the input
    // two coordinates come back, except for a geocentric target: it needs three values, so H = 0
    // is used and a note is written while the status stays kExitOk. In the 度.分秒 notation 30.3
    // stands for 30°30′.
    const PointRow rows[] = {
        {.name = "same ellipsoid, no shift",
         .args = {"point", "--from", "cgcs2000:blh", "--to", "cgcs2000:gk3:38", "30.5", "114.3",
                  "12.5"},
         .out = "3375580.0002 38528799.7425 12.5000\n",
         .err = ""},
        {.name = "plane to geodetic in degrees, minutes and seconds",
         .args = {"point", "--from", "cgcs2000:gk3:38", "--to", "cgcs2000:blh", "--angles", "dms",
                  "3375580.0002", "38528799.7425"},
         .out = "30°30′00.00000″ 114°18′00.00000″\n",
         .err = ""},
        {.name = "度.分秒 read and written",
         .args = {"point", "--from", "cgcs2000:blh", "--to", "cgcs2000:blh", "--angles", "dmsdot",
                  "30.3", "114.18"},
         .out = "30.300000000 114.180000000\n",
         .err = ""},
        {.name = "geocentric target gets three and a note on the height",
         .args = {"point", "--from", "cgcs2000:blh", "--to", "cgcs2000:xyz", "30.5", "114.3"},
         .out = "-2263466.1599 5013021.8583 3218254.5456\n",
         .err = "tessaro-cli point: note: points without a height were converted with H = 0\n"},
        {.name = "EPSG codes",
         .args = {"point", "--from", "EPSG:4490", "--to", "EPSG:4526", "30.5", "114.3", "0"},
         .out = "3375580.0002 38528799.7425 0.0000\n",
         .err = ""},
        {.name = "zone of a point",
         .args = {"zone", "--ellipsoid", "xa80", "30.5", "114.3"},
         .out = "3° zone 38, central meridian 114°: xa80:gk3:38\n"
                "6° zone 20, central meridian 117°: xa80:gk6:20\n",
         .err = ""},
    };
    for (const PointRow &row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun run = Cli(row.args);
        EXPECT_EQ(run.status, kExitOk) << run.err;
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
    }
}

// Every refusal names what is wrong and writes nothing.
struct FailureRow {
    const char *name;
    std::vector<std::string> args;
    int status;
    const char *message;
};

void PrintTo(const FailureRow &row, std::ostream *os) {
    *os << row.name;
}

// Has no state of its own. It is instantiated twice, as Rows and further down as BeyondTheModel,
// and both run the one test body below.
class GeodeticFailure : public testing::TestWithParam<FailureRow> {};

TEST_P(GeodeticFailure, IsRefusedWithAMessage) {
    const FailureRow &row = GetParam();
    const CliRun run = Cli(row.args);
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    // The first line feed has to be the last character. For an empty text both sides would be npos
    // and compare equal; the search for row.message above is what requires a text at all.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err; // one line
}

const std::vector<std::string> kToPlane = {"point", "--from", "cgcs2000:blh", "--to",
                                           "cgcs2000:gk3:38"};

// Appends to a copy, so kToPlane stays usable for the next row. The additions may be options as
// well as coordinates, and a "--" among them is passed on like the rest.
std::vector<std::string> ToPlane(std::vector<std::string> more) {
    std::vector<std::string> args = kToPlane;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// References, shifts, options and coordinate counts that cannot be accepted give kExitUsage.
// Coordinates that cannot be read or converted, and a shift that is needed but not given, give
// kExitError. The calibrate rows name a points.txt that is not created here, so the fault in the
// options has to be reported ahead of a missing file. Each name becomes part of a test's name and
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, GeodeticFailure,
    testing::Values(
        FailureRow{.name = "latitude_beyond_90",
                   .args = ToPlane({"90.5", "114"}),
                   .status = kExitError,
                   .message = "B: latitude '90.5' is beyond ±90°"},
        FailureRow{.name = "longitude_no_number",
                   .args = ToPlane({"30", "11x4"}),
                   .status = kExitError,
                   .message = "L: '11x4' is no longitude"},
        FailureRow{.name = "height_no_number",
                   .args = ToPlane({"30", "114", "h"}),
                   .status = kExitError,
                   .message = "H: 'h' is no number"},
        FailureRow{.name = "too_far_from_central_meridian",
                   .args = ToPlane({"30", "160"}),
                   .status = kExitError,
                   .message = "too far from the central meridian 114°"},
        FailureRow{.name = "reference_does_not_parse",
                   .args = {"point", "--from", "cgcs2000:gk", "--to", "cgcs2000:blh", "1", "2"},
                   .status = kExitUsage,
                   .message = "--from: 'cgcs2000:gk' is no coordinate system"},
        FailureRow{.name = "unknown_epsg_code",
                   .args = {"point", "--from", "cgcs2000:blh", "--to", "EPSG:3857", "1", "2"},
                   .status = kExitUsage,
                   .message = "--to: 'EPSG:3857' is no coordinate system"},
        FailureRow{.name = "shift_does_not_parse",
                   .args = {"point", "--from", "cgcs2000:blh", "--to", "xa80:blh", "--shift",
                            "7p:1,2,3", "30", "114"},
                   .status = kExitUsage,
                   .message = "--shift: '7p:1,2,3'"},
        FailureRow{.name = "shift_missing",
                   .args = {"point", "--from", "cgcs2000:blh", "--to", "xa80:blh", "30", "114"},
                   .status = kExitError,
                   .message = "needs a datum shift: give --shift"},
        FailureRow{.name = "saved_shift_without_params",
                   .args = {"point", "--from", "cgcs2000:blh", "--to", "xa80:blh", "--shift",
                            "@site", "30", "114"},
                   .status = kExitUsage,
                   .message = "--shift: a saved set (@site) is read from the parameter file"},
        FailureRow{.name = "plane_system_and_reference",
                   .args = {"point", "--from", "54", "--to", "cgcs2000:blh", "1", "2"},
                   .status = kExitUsage,
                   .message = "--from names a plane system and --to a geodetic reference"},
        FailureRow{.name = "shift_between_plane_systems",
                   .args = {"point", "--from", "54", "--to", "80", "--shift", "3p:1,2,3", "1", "2"},
                   .status = kExitUsage,
                   .message = "--shift applies to geodetic references"},
        FailureRow{.name = "unknown_angle_format",
                   .args = ToPlane({"--angles", "grad", "30", "114"}),
                   .status = kExitUsage,
                   .message = "--angles: 'grad' is no angle format"},
        FailureRow{.name = "one_coordinate",
                   .args = ToPlane({"30"}),
                   .status = kExitUsage,
                   .message = "expected two or three coordinates"},
        FailureRow{.name = "zone_unknown_ellipsoid",
                   .args = {"zone", "--ellipsoid", "clarke", "30", "114"},
                   .status = kExitUsage,
                   .message = "--ellipsoid:"},
        FailureRow{.name = "zone_latitude_beyond_90",
                   .args = {"zone", "--ellipsoid", "xa80", "-91", "114"},
                   .status = kExitError,
                   .message = "B: latitude '-91' is beyond ±90°"},
        FailureRow{.name = "calibrate_unknown_model",
                   .args = {"calibrate", "--from", "cgcs2000:blh", "--to", "bj54:gk:114", "--model",
                            "4p", "points.txt"},
                   .status = kExitUsage,
                   .message = "--model: '4p' is no model"},
        FailureRow{.name = "calibrate_name_without_save",
                   .args = {"calibrate", "--from", "cgcs2000:blh", "--to", "bj54:gk:114", "--name",
                            "a", "points.txt"},
                   .status = kExitUsage,
                   .message = "--save FILE and --name NAME go together"}),
    [](const testing::TestParamInfo<FailureRow> &info) { return info.param.name; });

// GoogleTest builds a new fixture object for each test, so m_folder is made afresh and a test
// starts without the files of the one before.
class GeodeticFiles : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests need no check of the
    // folder themselves.
    void SetUp() override { ASSERT_TRUE(m_folder.Ok()); }
    std::string Put(const std::string &name, const std::string &bytes) {
        return m_folder.Put(name, bytes);
    }
    std::string PathOf(const std::string &name) { return m_folder.PathOf(name); }
    // The set removes the order in which the folder is listed, which is unspecified, and makes a
    // leftover file show up by name in a failed comparison.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(m_folder.PathOf(""))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    ScratchFolder m_folder;
};

// Names, later columns, separators, comments and every kind of line end
// stay, the header with the target's captions; a file given as OUTPUT has the bytes standard output
// gets.
TEST_F(GeodeticFiles, ConvertKeepsEverythingButTheCoordinates) {
    // Each line tests something else: a header, a comment, blanks around a field and a later
    // column, an empty line, angles in degrees and minutes ended by a lone CR, and a last record
    // with no height and no line end.
    const std::string input = Put("gnss.csv", "点名,B,L,H,备注\r\n"
                                              "# 2024 survey\r\n"
                                              "P1, 30.5 ,114.3,12.5,桥墩\r\n"
                                              "\r\n"
                                              "P2,30°30′,114°18′,0\r"
                                              "P3,30.5,114.3");
    // The three records describe the same place, as 30°30′ is 30.5 and 114°18′ is 114.3, so they
    // get the same x and y. The blanks around the first coordinate stay, and P3 gets no height
    // because it had none.
    const std::string expected = "点名,x,y,H,备注\r\n"
                                 "# 2024 survey\r\n"
                                 "P1, 3375580.0002 ,38528799.7425,12.5000,桥墩\r\n"
                                 "\r\n"
                                 "P2,3375580.0002,38528799.7425,0.0000\r"
                                 "P3,3375580.0002,38528799.7425";
    const std::vector<std::string> args = {"convert", "--from",          "cgcs2000:blh",
                                           "--to",    "cgcs2000:gk3:38", input};
    const CliRun toStdout = Cli(args);
    EXPECT_EQ(toStdout.status, kExitOk) << toStdout.err;
    EXPECT_EQ(toStdout.out, expected);
    std::vector<std::string> toFile = args;
    toFile.push_back(PathOf("plane.csv"));
    const CliRun written = Cli(toFile);
    EXPECT_EQ(written.status, kExitOk) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(Slurp(PathOf("plane.csv")), expected);
}

// A command ended by a signal gives -1, which no exit status can equal, so a comparison with 0
// fails for it too.
int Shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard input through a pipe, more than one block and with the shift.
TEST_F(GeodeticFiles, StandardInputGivesWhatTheFileGives) {
    std::string text = "name B L H\n";
    // Latitudes run from 20 to 49.99 and longitudes from 112.6 to 115.399, which keeps the points
    // inside zone 38 (112.5° to 115.5°); a prefixed easting outside its zone would be refused.
    // Each fifth line has a fifth column and ends with CR LF, the others end with LF.
    for (int i = 0; i < 30000; ++i) {
        text += "P" + std::to_string(i) + " " + std::to_string(20 + (i % 3000) * 0.01) + " " +
                std::to_string(112.6 + (i % 2800) * 0.001) + " " + std::to_string(i % 500) +
                (i % 5 == 0 ? " code\r\n" : "\n");
    }
    const std::string input = Put("big.txt", text);
    // kShift holds only letters, digits, a colon, commas, points and minus signs, so it can stand
    // unquoted in the shell command. The paths are put between single quotes as they are and must
    // not contain one.
    const std::string cli = std::string(TESSARO_CLI_PATH) +
                            " convert --from cgcs2000:blh --to xa80:gk3:38 --shift " + kShift;
    ASSERT_EQ(Shell(cli + " '" + input + "' '" + PathOf("named.out") + "'"), 0);
    ASSERT_EQ(Shell("cat '" + input + "' | " + cli + " - > '" + PathOf("piped.out") + "'"), 0);
    const std::string named = Slurp(PathOf("named.out"));
    // The projected coordinates take more characters than the angles, so a complete result is
    // longer than the input. Without this check two empty results would count as equal.
    EXPECT_GT(named.size(), text.size());
    EXPECT_TRUE(named == Slurp(PathOf("piped.out")));
}

TEST_F(GeodeticFiles, BadLineNamesFileAndLineAndWritesNothing) {
    struct Row {
        const char *name;
        const char *bytes;
        const char *message;
    };
    const Row rows[] = {
        {"bad later line", "name B L\nP1 30.5 114.3\nP2 30.5 abc\n", "Line 3 of "},
        {"bad first line is no header", "P1 95 114.3\nP2 30.5 114.3\n", "Line 1 of "},
        {"lone CR ends a line", "P1 30.5 114.3\rP2 30.5 114.3\rP3 91 114\r", "Line 3 of "},
        {"too far", "P1 30.5 114.3\n\nP2 30.5 170\n", "Line 3 of "},
    };
    const std::string old = Put("old.csv", "kept\n");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = Put("in.txt", row.bytes);
        // The first run names an output that does not exist, the second one that does: a failure
        // must neither create the former nor touch the latter.
        const CliRun run = Cli({"convert", "--from", "cgcs2000:blh", "--to", "cgcs2000:gk3:38",
                                input, PathOf("new.csv")});
        EXPECT_EQ(run.status, kExitError);
        EXPECT_NE(run.err.find(std::string(row.message) + "\"" + input + "\": "), std::string::npos)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(PathOf("new.csv")));
        const CliRun over =
            Cli({"convert", "--from", "cgcs2000:blh", "--to", "cgcs2000:gk3:38", input, old});
        EXPECT_EQ(over.status, kExitError);
        EXPECT_EQ(Slurp(old), "kept\n");
    }
    // in.txt is written anew for each row, so two names are left after four rows and eight failed
    // runs; a temporary file would be a third.
    EXPECT_EQ(Names(), (std::set<std::string>{"in.txt", "old.csv"}));
}

// Common points made with a known set: calibrate prints a set that --shift
// takes, and that set brings every source point onto its target; saved under
// a name it is found again with --shift @NAME.
// A GBK file, what Chinese spreadsheets save, converts with its names,
// marks of degrees and later columns, and comes out in GBK; a points file in
// GBK gives a report with its names; UTF-16 is refused by name.
TEST_F(GeodeticFiles, GbkFilesRoundTripAndUtf16IsRefused) {
    // 点名,B,L,H / 测点1,30°30′,114°18′,12.5,水准点 in GBK.
    const std::string header = "\xB5\xE3\xC3\xFB,B,L,H\r\n";
    const std::string name = "\xB2\xE2\xB5\xE3";
    // The literals are cut after each mark because a hexadecimal escape takes in all hex digits
    // that follow: "\xE3" directly before "30" would be read as the one escape \xE330.
    const std::string input = Put("gbk.csv", header + name +
                                                 "1,30\xA1\xE3"
                                                 "30\xA1\xE4,114\xA1\xE3"
                                                 "18\xA1\xE4,12.5," +
                                                 "\xCB\xAE\xD7\xBC\xB5\xE3\r\n");
    const CliRun plane =
        Cli({"convert", "--from", "cgcs2000:blh", "--to", "cgcs2000:gk3:38", input});
    EXPECT_EQ(plane.status, kExitOk) << plane.err;
    // The header's captions are the target's; the name's caption stays.
    EXPECT_EQ(plane.out, "\xB5\xE3\xC3\xFB,x,y,H\r\n" + name +
                             "1,3375580.0002,38528799.7425,12.5000," +
                             "\xCB\xAE\xD7\xBC\xB5\xE3\r\n");
    // Source and target are both B, L, H here, so the header comes out unchanged. The seconds
    // mark, which the input does not contain, has to be written in GBK as well.
    const CliRun dms = Cli(
        {"convert", "--from", "cgcs2000:blh", "--to", "cgcs2000:blh", "--angles", "dms", input});
    EXPECT_EQ(dms.status, kExitOk) << dms.err;
    EXPECT_EQ(dms.out, header + name +
                           "1,30\xA1\xE3"
                           "30\xA1\xE4"
                           "00.00000\xA1\xE5,114\xA1\xE3"
                           "18\xA1\xE4"
                           "00.00000\xA1\xE5,12.5000," +
                           "\xCB\xAE\xD7\xBC\xB5\xE3\r\n");

    std::string points = header;
    for (int i = 1; i <= 4; ++i) {
        // i from 1 to 4 gives 31.5 114.25, 30.5 115.25, 31.5 113.25 and 30.5 114.25, four
        // different places.
        const std::string b = std::to_string(30 + i % 2) + ".5";
        const std::string l = std::to_string(113 + i % 3) + ".25";
        const CliRun target = Cli({"point", "--from", "cgcs2000:blh", "--to", "bj54:gk:114",
                                   "--shift", "3p:-15.4,126.3,95.2", b, l, "20"});
        ASSERT_EQ(target.status, kExitOk) << target.err;
        // target.out already ends with a line feed and so closes the line. The records are
        // separated by blanks although the header uses commas.
        points += name + std::to_string(i) + " " + b + " " + l + " 20 " + target.out;
    }
    const CliRun solved = Cli({"calibrate", "--from", "cgcs2000:blh", "--to", "bj54:gk:114",
                               "--model", "3p", Put("common.txt", points)});
    EXPECT_EQ(solved.status, kExitOk) << solved.err;
    // The report is UTF-8 text even for a GBK points file, so the name is searched for in its
    // UTF-8 form.
    EXPECT_NE(solved.out.find("测点4"), std::string::npos) << solved.out;

    // The length has to be given, because a std::string made from the literal alone would end at
    // the first zero byte. The 12 bytes are the byte order mark FF FE and "P1,30" in little-endian
    // UTF-16.
    const std::string utf16 = Put("utf16.csv", std::string("\xFF\xFEP\0"
                                                           "1\0,\0"
                                                           "3\0"
                                                           "0\0",
                                                           12));
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"convert", "--from", "cgcs2000:blh", "--to", "cgcs2000:gk3:38",
                                   utf16},
          std::vector<std::string>{"calibrate", "--from", "cgcs2000:blh", "--to", "bj54:gk:114",
                                   "--model", "3p", utf16}}) {
        SCOPED_TRACE(args[0]);
        const CliRun refused = Cli(args);
        EXPECT_EQ(refused.status, kExitError);
        EXPECT_NE(refused.err.find("UTF-16"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

// A closed loop over the commands: point makes the targets with kShift, calibrate solves a set
// from the pairs, and point then uses the solved set, once as text and once by its name.
TEST_F(GeodeticFiles, SolvedShiftGoesBackIntoPointAndIntoTheParameterFile) {
    const std::vector<std::vector<std::string>> sources = {
        {"30.5", "114.3", "20"}, {"30.9", "113.8", "50"}, {"31.2", "114.6", "35"},
        {"30.2", "115.1", "10"}, {"31.0", "114.0", "80"}, {"30.7", "114.9", "5"},
    };
    std::string points = "name B L H x y H\n";
    std::vector<std::string> targets;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::vector<std::string> args = {"point",       "--from",  "cgcs2000:blh", "--to",
                                         "bj54:gk:114", "--shift", kShift};
        args.insert(args.end(), sources[i].begin(), sources[i].end());
        const CliRun run = Cli(args);
        ASSERT_EQ(run.status, kExitOk) << run.err;
        // Kept for the comparison after solving. The text ends with a line feed, which also closes
        // the line added to points, and it is rounded to four decimals, so the solved set need not
        // equal kShift to the last digit.
        targets.push_back(run.out);
        points += "K" + std::to_string(i) + " " + sources[i][0] + " " + sources[i][1] + " " +
                  sources[i][2] + " " + run.out;
    }
    const std::string pointsPath = Put("common.txt", points);
    const std::string params = Put("survey.ini", "; mine\r\n[54-80]\r\na=-58.37\r\n");
    // No --model is given and the set that comes out is a 7p one, so seven parameters are the
    // default.
    const CliRun solved = Cli({"calibrate", "--from", "cgcs2000:blh", "--to", "bj54:gk:114",
                               "--save", params, "--name", "工地", pointsPath});
    ASSERT_EQ(solved.status, kExitOk) << solved.err;
    // The first line of the report is the set in the form that --shift takes; the figures for the
    // points come after it.
    const std::string set = solved.out.substr(0, solved.out.find('\n'));
    EXPECT_TRUE(set.starts_with("7p:-15.40")) << set;
    EXPECT_TRUE(set.ends_with(",cf")) << set;
    EXPECT_NE(solved.out.find("单位权中误差"), std::string::npos) << solved.out;
    EXPECT_NE(solved.out.find("K5"), std::string::npos);

    const std::string file = Slurp(params);
    EXPECT_TRUE(file.starts_with("; mine\r\n[54-80]\r\na=-58.37\r\n")) << file;
    EXPECT_NE(file.find("[七参数 工地]\r\n"), std::string::npos) << file;

    // --params goes along in both cases but is only needed to look up "@工地".
    for (const std::string &shift : {set, std::string("@工地")}) {
        SCOPED_TRACE(shift);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            std::vector<std::string> args = {"point", "--from",      "cgcs2000:blh",
                                             "--to",  "bj54:gk:114", "--shift",
                                             shift,   "--params",    params};
            args.insert(args.end(), sources[i].begin(), sources[i].end());
            const CliRun run = Cli(args);
            ASSERT_EQ(run.status, kExitOk) << run.err;
            const std::vector<double> got = Numbers(run.out);
            const std::vector<double> want = Numbers(targets[i]);
            ASSERT_EQ(got.size(), 3U);
            for (std::size_t k = 0; k < 3; ++k) {
                // Targets and new results are each rounded to four decimals, so even a good
                // solution may differ by a little more than 1e-4; 2e-4 m allows for that.
                EXPECT_NEAR(got[k], want[k], 2e-4) << i << " " << k;
            }
        }
    }
    // Saved for CGCS2000 to Beijing 1954: the other way round it is the
    // exact inverse, and the source point comes back.
    const CliRun there =
        Cli({"point", "--from", "cgcs2000:blh", "--to", "bj54:gk:114", "--shift", "@工地",
             "--params", params, sources[0][0], sources[0][1], sources[0][2]});
    ASSERT_EQ(there.status, kExitOk) << there.err;
    const std::vector<double> plane = Numbers(there.out);
    ASSERT_EQ(plane.size(), 3U);
    // The same name with --from and --to exchanged. std::to_string writes six decimals, enough for
    // the four that were printed.
    const CliRun back = Cli({"point", "--from", "bj54:gk:114", "--to", "cgcs2000:blh", "--shift",
                             "@工地", "--params", params, std::to_string(plane[0]),
                             std::to_string(plane[1]), std::to_string(plane[2])});
    ASSERT_EQ(back.status, kExitOk) << back.err;
    const std::vector<double> source = Numbers(back.out);
    ASSERT_EQ(source.size(), 3U);
    // These are degrees: 2e-9° is about 0.2 mm on the ground, the same allowance as the 2e-4 m for
    // the height.
    EXPECT_NEAR(source[0], 30.5, 2e-9);
    EXPECT_NEAR(source[1], 114.3, 2e-9);
    EXPECT_NEAR(source[2], 20, 2e-4);
    // Between other ellipsoids it is refused.
    const CliRun other = Cli({"point", "--from", "xa80:gk:114", "--to", "cgcs2000:blh", "--shift",
                              "@工地", "--params", params, "3375650", "528752"});
    // The set is found but does not fit, so this is kExitError and not a fault of usage. The
    // message names the references stored with the set beside the ellipsoids that were asked for.
    EXPECT_EQ(other.status, kExitError);
    EXPECT_NE(other.err.find("--shift: the datum shift '工地' converts from cgcs2000:blh to "
                             "bj54:gk:114, not between the ellipsoids xa80 and cgcs2000"),
              std::string::npos)
        << other.err;
    const CliRun unknown = Cli({"point", "--from", "cgcs2000:blh", "--to", "bj54:gk:114", "--shift",
                                "@other", "--params", params, "30", "114"});
    EXPECT_EQ(unknown.status, kExitError);
    EXPECT_NE(unknown.err.find("--shift: no datum shift named 'other'"), std::string::npos)
        << unknown.err;
}

// A set saved into a parameter file with LF line ends used to turn every
// line end of the file into CR LF.
TEST_F(GeodeticFiles, SavingAShiftKeepsTheLineEndsOfTheFile) {
    // Both pairs differ by exactly 44, -121 and -45 m, so two points are enough for the three
    // parameters and leave no residuals.
    const std::string points = Put("points.txt", "A -2148744 4426641 4044655 -2148700 4426520 "
                                                 "4044610\n"
                                                 "B -2148000 4427000 4044000 -2147956 4426879 "
                                                 "4043955\n");
    const std::string params = Put("p.ini", "; my notes\n[other]\nkey=value\n");
    const CliRun run = Cli({"calibrate", "--from", "cgcs2000:xyz", "--to", "xa80:xyz", "--model",
                            "3p", "--save", params, "--name", "K", points});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const std::string file = Slurp(params);
    // The new section follows directly after the old text, with no blank line between them, and
    // takes over its LF line ends.
    EXPECT_TRUE(file.starts_with("; my notes\n[other]\nkey=value\n[三参数 K]\ndx=")) << file;
    EXPECT_EQ(file.find('\r'), std::string::npos) << file;
    // The section closes with the two references; a set has to carry them so that --shift @NAME
    // can tell its direction and refuse other ellipsoids.
    EXPECT_TRUE(file.ends_with("\nfrom=cgcs2000:xyz\nto=xa80:xyz\n")) << file;
}

TEST_F(GeodeticFiles, SolveRefusalsNameTheFileAndWriteNothing) {
    struct Row {
        const char *name;
        const char *points;
        std::vector<std::string> options;
        const char *message;
    };
    const Row rows[] = {
        {.name = "too few points",
         .points = "A 30 114 0 30.1 114 0\nB 30.2 114 0 30.3 114 0\n",
         .options = {},
         .message = "cannot solve the datum shift from"},
        {.name = "coincident points",
         .points = "A 30 114 0 30 114 0\nB 30 114 0 30 114 0\nC 31 115 0 31 115 0\n",
         .options = {},
         .message = "cannot solve the datum shift from"},
        {.name = "bad line",
         .points = "A 30 114 0 30 114 0\nB 30 x 0 30 114 0\n",
         .options = {"--model", "3p"},
         .message = "line 2"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = Put("points.txt", row.points);
        // --save and --name are given in each run, so that a refusal can be seen to leave no
        // parameter file behind.
        std::vector<std::string> args = {
            "calibrate", "--from",          "cgcs2000:blh", "--to", "cgcs2000:blh",
            "--save",    PathOf("new.ini"), "--name",       "x"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(path);
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, kExitError);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(PathOf("new.ini")));
    }
}

// An angle with a sign inside it or beside its hemisphere letter is refused
// naming the text, never summed into another angle; what a Chinese keyboard
// types reads as the plain text does.
TEST(GeodeticPoint, AnglesWithInnerSignsAreRefusedAndChineseKeyboardFormsRead) {
    // Ends with "--", so that coordinates with a leading minus are not taken for options.
    const std::vector<std::string> blhToBlh = {"point",        "--from",   "cgcs2000:blh", "--to",
                                               "cgcs2000:blh", "--angles", "dms",          "--"};
    const auto blh = [&](std::vector<std::string> more) {
        std::vector<std::string> args = blhToBlh;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Refusal {
        const char *name;
        std::vector<std::string> args;
        const char *message;
    };
    // Summing the signed parts of 30-30-30 would give 30 - 0.5 - 0.0083 = 29.4917, a plausible
    // latitude far from the one meant, so a message is required instead. The last row uses the
    // minus sign U+2212 and not the ASCII hyphen.
    const Refusal refusals[] = {
        {"dashes between degrees, minutes and seconds", blh({"30-30-30", "114-18-00", "10"}),
         "B: '30-30-30' is no latitude"},
        {"a sign before the minutes", blh({"30°-30'", "114"}), "B: '30°-30'' is no latitude"},
        {"a sign and a hemisphere letter", blh({"-30.5S", "114"}), "B: '-30.5S' is no latitude"},
        {"a minus sign inside a longitude", blh({"30", "114−18"}), "L: '114−18' is no longitude"},
    };
    for (const Refusal &row : refusals) {
        SCOPED_TRACE(row.name);
        const CliRun run = Cli(row.args);
        EXPECT_EQ(run.status, kExitError);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    }
    // The first two rows write 30.5 and 114.3 in other characters and have to give the numbers of
    // the plain text. In "-30d30m30.5s" the last letter marks seconds and not the south, so it may
    // stand together with a sign; "114d18'W" becomes negative through its letter.
    const PointRow rows[] = {
        {.name = "full-width digits and point",
         .args = ToPlane({"３０．５", "１１４．３", "１２．５"}),
         .out = "3375580.0002 38528799.7425 12.5000\n",
         .err = ""},
        {.name = "度分秒 and d m s",
         .args = ToPlane({"30度30分", "114d18m0s", "12.5"}),
         .out = "3375580.0002 38528799.7425 12.5000\n",
         .err = ""},
        {.name = "the minus sign and the full-width minus",
         .args = blh({"−30°30′30.5″", "－１１４．３", "－１"}),
         .out = "-30°30′30.50000″ -114°18′00.00000″ -1.0000\n",
         .err = ""},
        {.name = "a leading sign without a hemisphere letter",
         .args = blh({"-30d30m30.5s", "114d18'W"}),
         .out = "-30°30′30.50000″ -114°18′00.00000″\n",
         .err = ""},
    };
    for (const PointRow &row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun run = Cli(row.args);
        EXPECT_EQ(run.status, kExitOk) << run.err;
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
    }
}

// Zones are counted as gk3:N and gk6:N take them, so that every reference
// zone prints converts the point it was asked about; the three-dimensional
// EPSG codes read as B L H.
TEST(GeodeticPoint, ZonesReadBackAndThreeDimensionalCodes) {
    // Longitudes are counted from 0 to 360 for the zones: -30 is 330, so 330 / 3 gives 3° zone
    // 110, and the 6° zone from 330 to 336 is number 56 with the meridian 56 × 6 - 3 = 333,
    // printed as -27. The meridian 0° belongs to 3° zone 120, not 0. In the last row 3600″ about
    // the Z axis is 1°, which turns longitude 114 into 113.
    const PointRow rows[] = {
        {.name = "zone on the meridian 0°",
         .args = {"zone", "--ellipsoid", "xa80", "--", "30.5", "0"},
         .out = "3° zone 120, central meridian 0°: xa80:gk3:120\n"
                "6° zone 1, central meridian 3°: xa80:gk6:1\n",
         .err = ""},
        {.name = "zone west of 0°",
         .args = {"zone", "--ellipsoid", "cgcs2000", "--", "30", "-30"},
         .out = "3° zone 110, central meridian -30°: cgcs2000:gk3:110\n"
                "6° zone 56, central meridian -27°: cgcs2000:gk6:56\n",
         .err = ""},
        {.name = "zone just west of 0°",
         .args = {"zone", "--ellipsoid", "wgs84", "--", "-12", "-0.5"},
         .out = "3° zone 120, central meridian 0°: wgs84:gk3:120\n"
                "6° zone 60, central meridian -3°: wgs84:gk6:60\n",
         .err = ""},
        {.name = "zone at 180°",
         .args = {"zone", "--ellipsoid", "wgs84", "--", "10", "180"},
         .out = "3° zone 60, central meridian 180°: wgs84:gk3:60\n"
                "6° zone 31, central meridian -177°: wgs84:gk6:31\n",
         .err = ""},
        {.name = "EPSG:4480 is CGCS2000 B L H",
         .args = {"point", "--from", "EPSG:4480", "--to", "EPSG:4526", "30.5", "114.3", "0"},
         .out = "3375580.0002 38528799.7425 0.0000\n",
         .err = ""},
        {.name = "EPSG:4979 is WGS 84 B L H",
         .args = {"point", "--from", "EPSG:4979", "--to", "wgs84:blh", "30.5", "114.3", "12"},
         .out = "30.5000000000 114.3000000000 12.0000\n",
         .err = ""},
        {.name = "large rotations of the exact matrix",
         .args = {"point", "--from", "cgcs2000:blh", "--to", "cgcs2000:blh", "--shift",
                  "7p:0,0,0,0,0,3600,0,exact", "30", "114", "0"},
         .out = "30.0000000000 113.0000000000 0.0000\n",
         .err = ""},
    };
    for (const PointRow &row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun run = Cli(row.args);
        EXPECT_EQ(run.status, kExitOk) << run.err;
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
        // Only the zone rows print references that can be followed up; the point rows are finished
        // here.
        if (row.args[0] != std::string("zone")) {
            continue;
        }
        // Each reference printed converts the point there and back.
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            // The reference is what follows the last blank, for example "xa80:gk3:120". The part
            // before its first colon names the ellipsoid for the B L H side of the conversions
            // below.
            const std::string reference = line.substr(line.rfind(' ') + 1);
            const std::string &b = row.args[row.args.size() - 2];
            const std::string &l = row.args.back();
            const CliRun there =
                Cli({"point", "--from", reference.substr(0, reference.find(':')) + ":blh", "--to",
                     reference, "--", b, l, "0"});
            ASSERT_EQ(there.status, kExitOk) << reference << ": " << there.err;
            const std::vector<double> plane = Numbers(there.out);
            ASSERT_EQ(plane.size(), 3U);
            // The millions of y are the zone number: 38528799.7425 / 1e6 rounds down to 38. This
            // works while the rest of y lies between 0 and 1000000, as it does near the zone's own
            // meridian.
            EXPECT_EQ(std::floor(plane[1] / 1e6),
                      std::stoi(reference.substr(reference.rfind(':') + 1)));
            // Seventeen significant digits bring a double through text unchanged; the default of
            // six would round a y of eight digits to the nearest hundred metres.
            std::ostringstream x, y;
            x.precision(17);
            y.precision(17);
            x << plane[0];
            y << plane[1];
            const CliRun back = Cli({"point", "--from", reference, "--to",
                                     reference.substr(0, reference.find(':')) + ":blh", "--",
                                     x.str(), y.str(), "0"});
            ASSERT_EQ(back.status, kExitOk) << reference << ": " << back.err;
            const std::vector<double> geodetic = Numbers(back.out);
            ASSERT_EQ(geodetic.size(), 3U);
            EXPECT_NEAR(geodetic[0], std::stod(b), 1e-8) << reference;
            // Longitudes are compared modulo 360, since -180 and 180 are the same meridian:
            // remainder(-360, 360) is 0.
            EXPECT_NEAR(std::remainder(geodetic[1] - std::stod(l), 360.0), 0, 1e-8) << reference;
        }
    }
}

// For B 30 L 100 the easting is 38500000 - 1357557.023 = 37142442.977. Its leading digits would
// name zone 37 instead of 38, so the point is refused; 100 / 3 puts it into zone 33. Two rows
// share this command line because a row checks one part of the message. A rotation of 1e6″ is
// about 278°, far from a small angle. A scale of -1e6 ppm would be a factor of 0 and bring all
// points together, so its bound applies to "exact" as well.
INSTANTIATE_TEST_SUITE_P(
    BeyondTheModel, GeodeticFailure,
    testing::Values(
        FailureRow{.name = "prefixed_easting_west_of_its_zone",
                   .args = ToPlane({"--", "30", "100"}),
                   .status = kExitError,
                   .message = "point B 30 L 100 lies outside 3° zone 38 (y 37142442.977"},
        FailureRow{.name = "prefixed_easting_names_the_zone",
                   .args = ToPlane({"--", "30", "100"}),
                   .status = kExitError,
                   .message = "; it lies in 3° zone 33"},
        FailureRow{.name = "prefixed_easting_east_of_its_6_degree_zone",
                   .args = {"point", "--from", "xa80:blh", "--to", "xa80:gk6:20", "36", "124"},
                   .status = kExitError,
                   .message = "lies outside 6° zone 20"},
        FailureRow{.name = "small_angle_rotation_of_a_million_seconds",
                   .args = {"point", "--from", "cgcs2000:blh", "--to", "xa80:blh", "--shift",
                            "7p:1,2,3,1e6,0,0,0", "30", "114"},
                   .status = kExitUsage,
                   .message = "--shift: '7p:1,2,3,1e6,0,0,0': RX '1e6' is beyond ±1000″"},
        FailureRow{.name = "scale_beyond_a_percent",
                   .args = {"point", "--from", "cgcs2000:blh", "--to", "xa80:blh", "--shift",
                            "7p:0,0,0,0,0,0,-1e6,exact", "30", "114"},
                   .status = kExitUsage,
                   .message = "PPM '-1e6' is beyond ±10000 ppm"}),
    [](const testing::TestParamInfo<FailureRow> &info) { return info.param.name; });

// A prefixed easting outside its zone in a file names the line, and nothing
// is written; without the prefix the same point converts.
TEST_F(GeodeticFiles, PrefixedEastingOutsideItsZoneNamesTheLine) {
    const std::string input = Put("in.csv", "P1,30.5,114.3,10\nP2,30,100,10\n");
    const CliRun refused = Cli(
        {"convert", "--from", "cgcs2000:blh", "--to", "cgcs2000:gk3:38", input, PathOf("out.csv")});
    EXPECT_EQ(refused.status, kExitError);
    EXPECT_NE(refused.err.find("Line 2 of"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("it lies in 3° zone 33"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(PathOf("out.csv")));
    const CliRun plain =
        Cli({"convert", "--from", "cgcs2000:blh", "--to", "cgcs2000:gk3:38,noprefix", input});
    EXPECT_EQ(plain.status, kExitOk) << plain.err;
    // Without the prefix y is 500000 - 1357557.0229 = -857557.0229. A plain easting names no zone,
    // so nothing contradicts it, and it may be negative.
    EXPECT_NE(plain.out.find("\nP2,3404100.2561,-857557.0229,10.0000\n"), std::string::npos)
        << plain.out;
}

// Points named alike are solved, and the report names the name.
TEST_F(GeodeticFiles, SolveReportNamesRepeatedPointNames) {
    // The three pairs share the shift 44, -121, -45, and two of them are named A. Names need not
    // be unique for solving: the status stays kExitOk, and the repetition only adds a note on a
    // line of its own to the report.
    const std::string points = Put("points.txt", "A -2148744 4426641 4044655 -2148700 4426520 "
                                                 "4044610\n"
                                                 "B -2148000 4427000 4044000 -2147956 4426879 "
                                                 "4043955\n"
                                                 "A -2149000 4426000 4045000 -2148956 4425879 "
                                                 "4044955\n");
    const CliRun run =
        Cli({"calibrate", "--from", "cgcs2000:xyz", "--to", "xa80:xyz", "--model", "3p", points});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_NE(run.out.find("\n注意：点名重复：A；"), std::string::npos) << run.out;
}

} // namespace
} // namespace cli
