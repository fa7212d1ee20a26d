#include "writers_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace exchange {
namespace {

using testing::ShellQuoted;
using testing::WriterFolder;

using XlsxWriter = WriterFolder;

// What openpyxl sees of the first sheet: per row its cells as
// "value|type|format" (bold header cells marked "!"; a cell never written
// is "None|-|General").
constexpr const char *kDumpSheet = R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
print("sheets", len(book.worksheets), sheet.title)
print("freeze", sheet.freeze_panes)
for row in sheet.iter_rows():
    cells = []
    for c in row:
        v = c.value
        kind = "n" if isinstance(v, (int, float)) else "s" if isinstance(v, str) else "-"
        text = repr(v) if isinstance(v, float) else str(v)
        cells.append(("!" if c.font.b else "") + text + "|" + kind + "|" + c.number_format)
    print(" ".join(cells))
for letter in "ABCDEF":
    d = sheet.column_dimensions.get(letter)
    if d is not None and d.width:
        print("width", letter, round(d.width))
)";

constexpr const char *kPlanePoints = "点名,x,y,H,code\n"
                                     "P1,3378000.12345,38500000.5,12.25,007\n"
                                     "控制点2,3378100,38500100,,CP\n"
                                     "\"P,3\",-12.5,38500200.25,3,\n";

TEST_F(XlsxWriter, NumbersWithFixedDecimalsUnderABoldFrozenHeader) {
    if (!HasPython("openpyxl")) {
        GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    Put("points.csv", kPlanePoints);
    const Run run = Convert("--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 points.csv 成果.xlsx");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Run sheet = Python(kDumpSheet, "成果.xlsx");
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    // The header: the name's caption kept, the coordinates' the target's, the
    // later column's kept; the missing height an empty cell; the code text.
    EXPECT_NE(sheet.out.find("sheets 1 成果\nfreeze A2\n"), std::string::npos) << sheet.out;
    EXPECT_NE(
        sheet.out.find("!点名|s|General !x|s|General !y|s|General !H|s|General !code|s|General\n"),
        std::string::npos)
        << sheet.out;
    EXPECT_NE(sheet.out.find("P1|s|@ 3378000.1235|n|0.0000 38500000.5|n|0.0000 12.25|n|0.0000 "
                             "007|s|@\n"),
              std::string::npos)
        << sheet.out;
    EXPECT_NE(sheet.out.find("控制点2|s|@ 3378100|n|0.0000 38500100|n|0.0000 None|-|General "
                             "CP|s|@\n"),
              std::string::npos)
        << sheet.out;
    EXPECT_NE(sheet.out.find("P,3|s|@ -12.5|n|0.0000 38500200.25|n|0.0000 3|n|0.0000 "
                             "None|-|General\n"),
              std::string::npos)
        << sheet.out;
    // Wide enough for "38500200.2500" and for the name "控制点2" (7 letters
    // wide), with a margin.
    EXPECT_NE(sheet.out.find("width A 10\n"), std::string::npos) << sheet.out;
    EXPECT_NE(sheet.out.find("width C 16\n"), std::string::npos) << sheet.out;
}

TEST_F(XlsxWriter, DegreesWithNineDecimals) {
    if (!HasPython("openpyxl")) {
        GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    Put("plane.csv", "name,x,y,H\nP1,3378000,38500000,12.5\n");
    const Run run = Convert("--from cgcs2000:gk3:38 --to cgcs2000:blh plane.csv geo.xlsx");
    ASSERT_EQ(run.status, 0) << run.err;
    const Run sheet = Python(kDumpSheet, "geo.xlsx");
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_NE(sheet.out.find("!name|s|General !B|s|General !L|s|General !H|s|General\n"),
              std::string::npos)
        << sheet.out;
    // On the central meridian: L is 114 exactly.
    EXPECT_NE(sheet.out.find("P1|s|@ 30.52"), std::string::npos) << sheet.out;
    EXPECT_NE(sheet.out.find("|n|0.000000000 114|n|0.000000000 12.5|n|0.0000\n"), std::string::npos)
        << sheet.out;
}

// Points without heights, their later columns after an empty place of the
// height: each later column stays under its own caption, with no empty
// column of heights when no point has one.
TEST_F(XlsxWriter, LaterColumnsStayUnderTheirCaptions) {
    if (!HasPython("openpyxl")) {
        GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    Put("points.csv",
        "name,x,y,H,code,note\nP1,3378000,38500000,,C1,n1\nP2,3378001,38500001,,C2,\n");
    ASSERT_EQ(Convert("--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 points.csv points.xlsx").status,
              0);
    const Run sheet = Python(kDumpSheet, "points.xlsx");
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_NE(sheet.out.find("!name|s|General !x|s|General !y|s|General !code|s|General "
                             "!note|s|General\n"
                             "P1|s|@ 3378000|n|0.0000 38500000|n|0.0000 C1|s|@ n1|s|@\n"
                             "P2|s|@ 3378001|n|0.0000 38500001|n|0.0000 C2|s|@ None|-|General\n"),
              std::string::npos)
        << sheet.out;
}

// A symbolic link as OUTPUT stays a link: the workbook replaces the file it
// leads to, as a text file would.
TEST_F(XlsxWriter, WritesThroughASymbolicLink) {
    Put("points.csv", kPlanePoints);
    Put("real.xlsx", "the old workbook");
    std::filesystem::create_symlink("real.xlsx", PathOf("link.xlsx"));
    const Run run = Convert("--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 points.csv link.xlsx");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("link.xlsx")));
    EXPECT_TRUE(Slurp(PathOf("real.xlsx")).starts_with("PK\x03\x04"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.xlsx", "points.csv", "real.xlsx"}));
}

// Read back by the program itself: the same lines as the text it converts.
TEST_F(XlsxWriter, ReadsBackAsTheText) {
    Put("points.csv", kPlanePoints);
    ASSERT_EQ(Convert("--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 points.csv points.xlsx").status,
              0);
    const Run back = Convert("--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 points.xlsx back.csv");
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(Slurp(PathOf("back.csv")), "点名,x,y,H,code\n"
                                         "P1,3378000.1235,38500000.5000,12.2500,007\n"
                                         "控制点2,3378100.0000,38500100.0000,,CP\n"
                                         "\"P,3\",-12.5000,38500200.2500,3.0000\n");
}

// Whole or not at all: the old workbook stays, and nothing else is left in
// the folder, when the disk is full (a file-size limit, its signal ignored
// so that a write fails as on a full disk), the target is a pipe, or the
// points are more than a sheet holds.
TEST_F(XlsxWriter, WholeOrNotAtAll) {
    {
        std::ofstream big(PathOf("big.csv"));
        big << "name,x,y,H\n";
        for (int i = 0; i < 60000; ++i) {
            big << "P" << i << "," << 3378000 + i << ".125,38500000." << i % 1000 << "," << i % 97
                << ".5\n";
        }
    }
    {
        std::ofstream many(PathOf("many.csv"));
        for (int i = 0; i < 1048576; ++i) {
            many << "P" << i << ",3378000.5,38500000.5\n";
        }
    }
    ASSERT_EQ(mkfifo(PathOf("pipe.xlsx").c_str(), 0600), 0);
    struct Case {
        const char *name;
        const char *before;
        const char *arguments;
        const char *message;
    };
    const Case cases[] = {
        {"a full disk", "ulimit -f 8; trap '' XFSZ;",
         "--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 big.csv old.xlsx",
         "Cannot write file \"old.xlsx\""},
        {"a pipe", "", "--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 big.csv pipe.xlsx",
         "Cannot write file \"pipe.xlsx\". It is a named pipe, and a workbook is made whole beside "
         "its target"},
        {"more rows than a sheet", "",
         "--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 many.csv old.xlsx",
         "1048576 points and the header take more rows than the 1048576 of a sheet of Excel; "
         "write them to a .csv file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Put("old.xlsx", "the old workbook");
        const Run run = Convert(c.arguments, c.before);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("[ERROR]"), std::string::npos) << run.err;
        EXPECT_TRUE(Slurp(PathOf("old.xlsx")) == "the old workbook");
        EXPECT_EQ(Names(),
                  (std::vector<std::string>{"big.csv", "many.csv", "old.xlsx", "pipe.xlsx"}));
    }
}

// A disk that fills up while the workbook is written: the old one stays,
// and nothing else is left on the disk.
TEST_F(XlsxWriter, FullDisk) {
    ExpectAFullDiskKeepsTheOldFile("xlsx", "the old workbook");
}

} // namespace
} // namespace exchange
