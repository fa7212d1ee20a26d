/*
 * Runs the real command-line program on small text files and checks the text it writes, the
 * captions it gives and the inputs and outputs it refuses. Each test puts its inputs into the
 * fixture's folder, runs convert there through a shell, and then looks at the exit status, the two
 * output streams and the files left behind. The status is asserted before a written file is read,
 * so a failed run shows its own message instead of a mismatch. The table-driven tests share one
 * folder across their cases, so files are removed or rewritten between runs.
 */
#include "writers_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace exchange {
namespace {

using testing::WriterFolder;

using TextWriter = WriterFolder;

// The blanks of @p text as commas: what a blank-separated line is as a
// comma-separated one when no field holds a blank.
std::string WithCommas(std::string text) {
    // The text is a by-value copy, so the caller's blank-separated original stays usable as the
    // expectation for .txt outputs.
    for (char &c : text) {
        c = c == ' ' ? ',' : c;
    }
    return text;
}

// A .csv OUTPUT is comma-separated and a .txt one blank-separated, whatever
// INPUT's separators; standard output keeps them. The header's coordinates
// are captioned as the target's.
TEST_F(TextWriter, SeparatorOfTheOutputAndTheHeaderOfTheTarget) {
    // The same point in both separators, with no blank inside a field: otherwise WithCommas would
    // turn a blank within a name into a separator and the expectation would be wrong.
    Put("blank.txt", "点名 纬度 经度 大地高 备注\nP1 30.5 114.2 20.5 CP\n");
    Put("comma.csv", "点名,纬度,经度,大地高,备注\nP1,30.5,114.2,20.5,CP\n");
    // Without an OUTPUT the result goes to standard output, blank-separated as blank.txt is. This
    // one run supplies the expected text for every case below.
    const Run text = Convert("--from cgcs2000:blh --to cgcs2000:gk3:38 blank.txt", "");
    ASSERT_EQ(text.status, 0) << text.err;
    // Pins the captions and the start of the converted x, so the cases are not merely compared
    // with some other text that happens to agree.
    ASSERT_TRUE(text.out.starts_with("点名 x y H 备注\nP1 33")) << text.out;
    struct Case {
        const char *input;
        const char *output;
        std::string expected;
    };
    // All four pairings of input and output separator, then OUT.CSV, which shows that the
    // extension counts in upper case too.
    const Case cases[] = {
        {"blank.txt", "out.csv", WithCommas(text.out)},
        {"comma.csv", "out.csv", WithCommas(text.out)},
        {"comma.csv", "out.txt", text.out},
        {"blank.txt", "out.txt", text.out},
        {"blank.txt", "OUT.CSV", WithCommas(text.out)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.input) + " to " + c.output);
        const Run run = Convert(std::string("--from cgcs2000:blh --to cgcs2000:gk3:38 ") + c.input +
                                " " + c.output);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Slurp(PathOf(c.output)), c.expected);
        // Several cases write out.csv or out.txt again; without the removal, a run that wrote
        // nothing could pass on the file of an earlier case.
        std::filesystem::remove(PathOf(c.output));
    }
}

// Fields that blanks cannot keep apart stay comma-separated in a .txt
// file; a name holding a comma is quoted in a .csv file; both read back.
TEST_F(TextWriter, FieldsThatMustStayApart) {
    // One row for each reason: "P,1" has an empty height before a later column, "P 2" has a blank
    // in its name and an empty last field, and P3 has neither.
    Put("in.csv", "name,x,y,H,code\n\"P,1\",3378000,38500000,,CP\nP 2,3378001,38500001,3,\n"
                  "P3,3378002,38500002,4,K\n");
    ASSERT_EQ(Convert("--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 in.csv out.txt").status, 0);
    // The separator is chosen line by line: the header and P3 become blank-separated, while the
    // two rows between them keep their commas and so their empty fields.
    EXPECT_EQ(Slurp(PathOf("out.txt")),
              "name x y H code\n\"P,1\",3378000.0000,38500000.0000,,CP\n"
              "P 2,3378001.0000,38500001.0000,3.0000,\nP3 3378002.0000 38500002.0000 4.0000 K\n");
    // A quote in the middle of a blank-separated name is an ordinary character; in the .csv the
    // field is quoted and the quote doubled, so Q"1 becomes "Q""1".
    Put("in.txt", "name x y\nQ\"1 3378000 38500000\n");
    ASSERT_EQ(Convert("--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 in.txt out.csv").status, 0);
    EXPECT_EQ(Slurp(PathOf("out.csv")), "name,x,y\n\"Q\"\"1\",3378000.0000,38500000.0000\n");
}

TEST_F(TextWriter, HeaderCaptionsOfTheTarget) {
    struct Case {
        const char *header;
        const char *from;
        const char *to;
        const char *expected;
    };
    // A plane target leaves N,E as they are, while a change of coordinate kind renames them. H is
    // not added for a plane target when the header has no height caption, but a geocentric target
    // gets all of X,Y,Z even from a header with only N,E.
    const Case cases[] = {
        {"点名,纬度,经度,备注", "cgcs2000:blh", "cgcs2000:gk3:38", "点名,x,y,备注"},
        {"点名,纬度,经度,高程,备注", "cgcs2000:blh", "cgcs2000:gk3:38", "点名,x,y,H,备注"},
        {"name,N,E,H", "cgcs2000:gk3:38", "cgcs2000:gk3:39", "name,N,E,H"},
        {"name,N,E", "cgcs2000:gk3:38", "cgcs2000:xyz", "name,X,Y,Z"},
        {"name,N,E,H", "cgcs2000:gk3:38", "cgcs2000:blh", "name,B,L,H"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        // Picks a data row whose values suit the source system; the plane sources here are the
        // ones with "gk" in their name.
        const bool plane = std::string(c.from).find("gk") != std::string::npos;
        Put("in.csv", std::string(c.header) + "\n" +
                          (plane ? "P1,3378000,38500000,1,x\n" : "P1,30.5,114.2,1,x\n"));
        const Run run = Convert(std::string("--from ") + c.from + " --to " + c.to + " in.csv");
        ASSERT_EQ(run.status, 0) << run.err;
        // The line end belongs to the comparison, so an extra caption at the end of the header
        // fails as well.
        EXPECT_TRUE(run.out.starts_with(std::string(c.expected) + "\n")) << run.out;
    }
}

// Refused before anything is written, the old OUTPUT kept.
TEST_F(TextWriter, RefusalsKeepTheOldOutput) {
    // The name with a comma is on the second point, so the .dat refusal comes after a first point
    // that could have been written.
    Put("plane.csv", "name,x,y,H\nP1,3378000,38500000,1\n\"A,B\",3378001,38500001,2\n");
    Put("geo.csv", "name,B,L\nP1,30.5,114.2\n");
    // These are not real Shapefiles; the expected messages are about the paths, so the clash has
    // to be found before the contents are parsed.
    Put("a.shp", "shape");
    Put("a.dbf", "names");
    Put("b.SHP", "shape");
    Put("b.DBF", "names");
    // Symbolic and hard links give an existing file a second name, which comparing the path texts
    // alone would not notice.
    std::filesystem::create_symlink("a.dbf", PathOf("link.dbf"));
    ASSERT_EQ(link(PathOf("plane.csv").c_str(), PathOf("hard.csv").c_str()), 0);
    // Opening a pipe that has no writer blocks, so a program that opened one of these to read it
    // would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(PathOf("pipe.xlsx").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(PathOf("pipe.kml").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(PathOf("pipe.gpkg").c_str(), 0600), 0);
    struct Case {
        const char *arguments;
        const char *kept; ///< a file that must stay as it was
        const char *message;
    };
    const Case cases[] = {
        {"--from cgcs2000:blh --to cgcs2000:blh geo.csv out.dat", nullptr,
         "a CASS .dat file holds plane coordinates only (name,code,y,x,H), and cgcs2000:blh is "
         "no plane"},
        {"--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 plane.csv old.dat", "old.dat",
         "The name of point \"A,B\" holds a comma, which a CASS .dat file cannot hold"},
        {"--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 a.shp a.dbf", "a.dbf",
         "OUTPUT \"a.dbf\" is the INPUT \"a.shp\" or a part of its Shapefile"},
        {"--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 a.shp link.dbf", "a.dbf",
         "OUTPUT \"link.dbf\" is the INPUT \"a.shp\" or a part of its Shapefile"},
        {"--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 a.shp a.prj", nullptr,
         "OUTPUT \"a.prj\" is the INPUT \"a.shp\" or a part of its Shapefile"},
        {"--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 b.SHP b.dbf", "b.DBF",
         "OUTPUT \"b.dbf\" is the INPUT \"b.SHP\" or a part of its Shapefile"},
        {"--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 a.dbf a.shp", "a.shp",
         "OUTPUT \"a.shp\" is the INPUT \"a.dbf\" or a part of its Shapefile"},
        {"--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 plane.csv hard.csv", "hard.csv",
         "OUTPUT \"hard.csv\" is the INPUT file \"plane.csv\""},
        {"--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 pipe.xlsx old.csv", "old.csv",
         "Cannot read file \"pipe.xlsx\". It is a named pipe, and a workbook, KML or GIS layer is "
         "read from a regular file only"},
        {"--from wgs84:blh --to wgs84:blh pipe.kml old.csv", "old.csv",
         "Cannot read file \"pipe.kml\". It is a named pipe"},
        {"--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 pipe.gpkg old.csv", "old.csv",
         "Cannot read file \"pipe.gpkg\". It is a named pipe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        // Written afresh for each case, so damage done by one case cannot hide in the next one's
        // "before" text.
        Put("old.dat", "old");
        Put("old.csv", "old");
        // Read before the run. For link.dbf the kept file is a.dbf, the link's target, since
        // writing through the link would change that one.
        const std::string before = c.kept != nullptr ? Slurp(PathOf(c.kept)) : "";
        const Run run = Convert(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (c.kept != nullptr) {
            EXPECT_EQ(Slurp(PathOf(c.kept)), before);
        }
        // The outputs of the cases with no kept file; neither exists beforehand, so finding one
        // means a refused run left something behind.
        EXPECT_FALSE(std::filesystem::exists(PathOf("out.dat")));
        EXPECT_FALSE(std::filesystem::exists(PathOf("a.prj")));
    }
}

// Binary bytes on standard input or in a text file are refused without
// being echoed; the parser's complaints are sentences of ours.
TEST_F(TextWriter, BinaryInputAndParserComplaints) {
    // The length is passed because the constructor would otherwise stop at the NUL after five
    // bytes; 16 reaches to the final 2, without the line end.
    Put("binary.csv", std::string("PK\x03\x04\x14\x00secret,1,2\n", 16));
    struct Case {
        const char *command;
        int status;
        const char *message;
    };
    // The doubled backslashes leave the octal escapes to the shell's printf, which makes the NUL
    // bytes a command line cannot carry. Refused input exits with 1, a mistake in the options with
    // 2.
    const Case cases[] = {
        {"printf 'PK\\003\\004\\000\\000secret,1,2\\n' | CLI convert --from cgcs2000:blh --to "
         "cgcs2000:gk3:38 -",
         1, "tessaro-cli convert: standard input is no text file of points: it holds a NUL byte"},
        {"printf 'PK\\003\\004\\000\\000secret,1,2\\n' | CLI convert --from cgcs2000:blh --to "
         "cgcs2000:gk3:38 - out.xlsx",
         1, "tessaro-cli convert: standard input is no text file of points: it holds a NUL byte"},
        {"CLI convert --from cgcs2000:blh --to cgcs2000:gk3:38 binary.csv", 1,
         "tessaro-cli convert: \"binary.csv\" is no text file of points: it holds a NUL byte"},
        {"CLI convert --from cgcs2000:blh --to cgcs2000:gk3:38 binary.csv out.xlsx", 1,
         "tessaro-cli convert: \"binary.csv\" is no text file of points: it holds a NUL byte"},
        {"CLI convert --bogus x", 2, "tessaro-cli convert: an option the command does not know: "},
        {"CLI convert x --from", 2, "tessaro-cli convert: an option lacks its value: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        std::string command = c.command;
        // CLI stands for the quoted program path and must occur in each command, as replace throws
        // when find gives npos. Shell is used directly because Convert cannot put a printf pipe in
        // front with its own arguments; a pipeline's status is that of its last command, the
        // program.
        command.replace(command.find("CLI"), 3, testing::ShellQuoted(TESSARO_CLI_PATH));
        const Run run = Shell(command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
        // The word "secret" follows the binary bytes in the inputs, so finding it in the message
        // would mean the content was echoed.
        EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;
        // One line end means the complaint is a single line, with no second message from the
        // parser beneath it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
} // namespace exchange
