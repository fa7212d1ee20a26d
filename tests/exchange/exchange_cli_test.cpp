/*
 * Tests the convert command from the outside, in two ways. ExchangeRefusals runs the built program
 * through the shell, so that anything a library prints straight to the error stream is caught as
 * well, and checks that a refused conversion leaves existing files untouched. ExchangeCommand
 * calls cli::RunCli in this process with string streams, and follows one set of points through
 * GeoPackage, KML and KMZ to standard output. Exit status 1 stands for a conversion that failed
 * and 2 for arguments that do not fit together.
 */
#include "exchange_folder.h"

#include "cli/cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace exchange {
namespace {

using testing::ExchangeFolder;

// Makes one shell word of any text. Within single quotes the shell takes everything literally
// except the quote itself, so each one closes the quoting, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string Quoted(const std::string &text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

class ExchangeRefusals : public ExchangeFolder {
protected:
    struct Run {
        int status;
        std::string err;
    };

    // The real program with @p arguments, in the test's folder.
    Run Convert(const std::string &arguments) {
        // The change of folder lets the rows use bare file names, which then appear the same way
        // in the messages. The arguments are not quoted, so the shell splits them at spaces. Both
        // redirections belong to the program alone, not to cd.
        const std::string command = "cd " + Quoted(PathOf("")) + " && " + Quoted(TESSARO_CLI_PATH) +
                                    " convert " + arguments + " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code. A program ended by a signal gives
        // -1, which matches no expected status. The error text has to be read before the files are
        // removed below.
        const Run run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(PathOf("err.txt"))};
        std::filesystem::remove(PathOf("out.txt"));
        std::filesystem::remove(PathOf("err.txt"));
        return run;
    }
};

constexpr const char *kPoints = "name,B,L,H\nP1,30.5,114.2,20.5\nP2,30.6,114.3,21\n";

// Holds a line and no point, so it is a valid KML file with nothing to convert.
constexpr const char *kLineKml = R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>road</name>
<LineString><coordinates>114.2,30.5,0 114.3,30.6,0</coordinates></LineString>
</Placemark></Document></kml>
)";

// Each refusal: a clear message (GDAL's own words inside ours, never
// printed by GDAL), exit status 1, and the output file left as it was.
TEST_F(ExchangeRefusals, RefuseClearlyAndWriteNothing) {
    struct Row {
        const char *name;
        const char *arguments;
        const char *message;
    };
    // Each message is looked for as a part of the error text, so a row can leave out details such
    // as the reason the system or GDAL adds.
    const Row rows[] = {
        {"a workbook with no sheet of points",
         "--from cgcs2000:blh --to cgcs2000:gk3:38 words.xlsx result.gpkg",
         "The workbook \"words.xlsx\" has no sheet of points"},
        {"a KML without point placemarks", "--from wgs84:blh --to wgs84:blh line.kml result.gpkg",
         "\"line.kml\" has no point placemarks"},
        {"a DXF of geodetic coordinates",
         "--from cgcs2000:blh --to cgcs2000:blh points.csv result.dxf",
         "DXF takes plane coordinates (CAD X east, Y north), and cgcs2000:blh is no plane"},
        {"KML from another ellipsoid",
         "--from cgcs2000:blh --to xa80:blh --shift 3p:1,2,3 points.csv result.kml",
         "KML holds WGS 84 longitude and latitude, and xa80:blh is not"},
        {"KML read into a plane", "--from cgcs2000:gk3:38 --to cgcs2000:blh line.kml result.txt",
         "KML holds WGS 84 longitude and latitude: read \"line.kml\" --from wgs84:blh"},
        {"a missing file", "--from cgcs2000:blh --to cgcs2000:gk3:38 missing.gpkg result.txt",
         "Cannot read file \"missing.gpkg\". No such file or directory"},
        {"a folder for a file", "--from cgcs2000:blh --to cgcs2000:gk3:38 folder.gpkg result.txt",
         "Cannot read file \"folder.gpkg\""},
        {"no file of its kind", "--from cgcs2000:blh --to cgcs2000:gk3:38 broken.gpkg result.txt",
         "Cannot read file \"broken.gpkg\""},
        {"an output folder that is missing",
         "--from cgcs2000:blh --to cgcs2000:gk3:38 points.csv nowhere/result.gpkg",
         "Cannot create file \"nowhere/result.gpkg\". No such file or directory"},
        {"an output that is a folder",
         "--from cgcs2000:blh --to cgcs2000:gk3:38 points.csv folder.gpkg",
         "Cannot create file \"folder.gpkg\". Is a directory"},
        {"a layer in another reference",
         "--from cgcs2000:blh --to cgcs2000:gk3:38 plane.gpkg result.txt",
         "\"plane.gpkg\" holds EPSG:4526 (cgcs2000:gk3:38) coordinates, not cgcs2000:blh"},
    };
    Put("points.csv", kPoints);
    Put("line.kml", kLineKml);
    // A folder carrying a file's name: the path exists, yet it can be neither read nor replaced as
    // a file.
    std::filesystem::create_directory(PathOf("folder.gpkg"));
    // Begins with the words of an SQLite header but holds no database, so the failure has to come
    // from opening it.
    Put("broken.gpkg", "SQLite format 3 but not really\n");
    // Made by the program itself, in cgcs2000:gk3:38. The last row then claims it holds
    // cgcs2000:blh, so without this file that row would test a missing file instead.
    ASSERT_EQ(Convert("--from cgcs2000:blh --to cgcs2000:gk3:38 points.csv plane.gpkg").status, 0);
    testing::WriteWorkbook(PathOf("words.xlsx"),
                           {{"notes", {"remark", "date"}, {{"surveyed", "2024"}}}});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Put back for each row, so a row that overwrites one of them cannot make the next row
        // fail too.
        Put("result.txt", "as it was");
        Put("result.gpkg", "as it was");
        const Run run = Convert(row.arguments);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        // GDAL's default handler prints its errors as "ERROR n: ...", so that word shows a message
        // that went round the program's own.
        EXPECT_EQ(run.err.find("ERROR "), std::string::npos) << "GDAL printed: " << run.err;
        // The first line break must be the last character. An empty text would pass this, as npos
        // equals 0 - 1 in size_t, but the search for the message above catches it.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(Slurp(PathOf("result.txt")), "as it was");
        EXPECT_EQ(Slurp(PathOf("result.gpkg")), "as it was");
        for (const std::string &name : Names()) {
            EXPECT_NE(name.front(), '.') << "left behind: " << name;
        }
    }
}

class ExchangeCommand : public ExchangeFolder {
protected:
    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // Takes the arguments by value, as it puts the command name in front of them. The process
    // stays in its own folder, so the tests pass full paths.
    static Run Convert(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "convert");
        std::ostringstream out;
        std::ostringstream err;
        const int status = cli::RunCli(arguments, out, err);
        return {status, out.str(), err.str()};
    }
};

// The output format from --output-format whatever the name, KML's note
// said once, standard output as text, --sheet for workbooks only.
TEST_F(ExchangeCommand, FormatsNotesAndStandardOutput) {
    const std::string points = Put("points.csv", kPoints);
    // The extension names no known format, so just --output-format can make this a GeoPackage.
    const std::string layer = PathOf("layer.data");
    Run run = Convert({"--from", "cgcs2000:blh", "--to", "cgcs2000:gk3:38", "--output-format",
                       "GPKG", points, layer});
    ASSERT_EQ(run.status, 0) << run.err;
    // Searching backwards from position 0 can match at the start alone, so this reads as "begins
    // with".
    EXPECT_EQ(Slurp(layer).rfind("SQLite format 3", 0), 0u);

    run = Convert({"--from", "cgcs2000:gk3:38", "--to", "cgcs2000:blh", layer, PathOf("x.kml")});
    EXPECT_EQ(run.status, 1) << "a .data file is text to the reader";

    const std::string kml = PathOf("map.kml");
    run = Convert({"--from", "cgcs2000:blh", "--to", "cgcs2000:blh", points, kml});
    ASSERT_EQ(run.status, 0) << run.err;
    // Input and output are both KML here, so either side could give the note; the exact comparison
    // below proves it comes once.
    run = Convert({"--from", "cgcs2000:blh", "--to", "cgcs2000:blh", kml, PathOf("again.kmz")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "tessaro-cli convert: note: KML is WGS 84; CGCS2000 longitudes and "
                       "latitudes are taken as WGS 84 ones, as the two frames agree within a few "
                       "centimetres\n");

    // Without an output name the points go to standard output: angles with ten decimals, heights
    // with four, and B before L although KML stores longitude first.
    run = Convert({"--from", "cgcs2000:blh", "--to", "cgcs2000:blh", PathOf("again.kmz")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Name,B,L,H\nP1,30.5000000000,114.2000000000,20.5000\n"
                       "P2,30.6000000000,114.3000000000,21.0000\n");

    // --no-header is for pieces of text files; a layer's points keep theirs.
    const std::string whole = run.out;
    run = Convert(
        {"--from", "cgcs2000:blh", "--to", "cgcs2000:blh", "--no-header", PathOf("again.kmz")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, whole);

    // "-" names standard output explicitly, which does not get round the rule that it takes text.
    run = Convert(
        {"--from", "cgcs2000:blh", "--to", "cgcs2000:blh", "--output-format", "kml", points, "-"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("standard output takes text"), std::string::npos) << run.err;
    // The input is a CSV file, which has no sheets to choose from.
    run = Convert({"--from", "cgcs2000:blh", "--to", "cgcs2000:blh", "--sheet", "S", points});
    EXPECT_EQ(run.status, 2);
    // The same format was accepted above between cgcs2000 references; with 54 and CJ it is refused
    // as a wrong use of the options.
    run = Convert({"--from", "54", "--to", "CJ", "--output-format", "gpkg", points});
    EXPECT_EQ(run.status, 2);
}

} // namespace
} // namespace exchange
