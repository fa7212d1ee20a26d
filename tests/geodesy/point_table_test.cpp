// Points given as text: lines, cells, the header and the conversion of one
// point, each against what the geodetic file converter does with the same
// text.
#include "geodesy/fields.h"
#include "geodesy/geodetic_lines.h"
#include "geodesy/point_table.h"

#include "core/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using geodesy::AngleFormat;
using geodesy::ParseReference;

// Follows coordinate text from raw lines to cells, then to table points and converted values. The
// expected results are partly literal and partly taken from ConvertGeodeticText on the same text,
// so the table and the file converter cannot drift apart unnoticed. Further cases check which
// coordinate a problem is blamed on, and that a name quoted for a comma-separated line reads back
// as it was. The helper here copies string views into strings so that they can be compared with
// the expected lists.
std::vector<std::string> Strings(const std::vector<std::string_view> &views) {
    return {views.begin(), views.end()};
}

TEST(PointTable, LinesEndAsInEveryGeodeticFile) {
    struct Case {
        const char *text;
        std::vector<std::string> lines;
    };
    // CR LF counts as one line end and a lone CR as another. A line end at the very end opens no
    // further line, so "a\n" is one line and empty text has none, yet "a\r\rb\n\n" keeps both of
    // its empty lines.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\r\rb\n\n", {"a", "", "b", ""}},
        {"a\r", {"a"}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Strings(core::SplitLines(row.text)), row.lines);
    }
}

TEST(PointTable, CellsOfSpreadsheetRowsAndOfFileLines) {
    struct Case {
        const char *line;
        std::vector<std::string> cells;
    };
    // With a tab in the line, only tabs separate: empty cells stay, even the last, and a name
    // keeps its inner blanks while outer ones are trimmed. Without tabs, runs of blanks or a comma
    // separate; blanks around a comma belong to it, and two commas leave an empty cell between
    // them.
    const Case cases[] = {
        {"A\t\t114\t", {"A", "", "114", ""}},
        {" 桥 北 1 \t30.5", {"桥 北 1", "30.5"}},
        {"  A  30.5   114", {"A", "30.5", "114"}},
        {"A, 30.5 ,,114", {"A", "30.5", "", "114"}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Strings(geodesy::RowCells(row.line)), row.cells);
    }
}

// The table and the file converter read the same text alike: the same
// points, and the header only on the first line of the text.
TEST(PointTable, ReadsWhatTheFileConverterReads) {
    const geodesy::Reference blh = ParseReference("cgcs2000:blh");
    const geodesy::Chain chain(blh, ParseReference("cgcs2000:gk3:38"));
    struct Case {
        const char *name;
        const char *text;
        bool header;
        std::vector<std::string> names;
    };
    // The first text has no LF at all, so splitting at LF alone would make it one line. The last
    // has points without a height, which must produce two written values instead of three.
    const Case cases[] = {
        {"lone CR line ends",
         "A 30.5 114.2 25\rB 30.6 114 10\rC 30.7 113.9 5",
         false,
         {"A", "B", "C"}},
        {"a header first", "点名,B,L,H\r\nA,30.5,114.2,25\r\n", true, {"A"}},
        {"comments and blank lines", "# list\r\rA 30.5 114.2\n", false, {"A"}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const geodesy::PointTable table =
            geodesy::ReadPointTable(row.text, &blh, AngleFormat::Degrees);
        EXPECT_EQ(table.header, row.header);
        std::vector<std::string> names;
        std::string converted;
        for (const geodesy::TablePoint &point : table.points) {
            names.emplace_back(point.name);
            // Failures come back in the result's problem member, so it is checked before the texts
            // are used.
            const geodesy::PointConversion conversion = geodesy::ConvertPointTexts(
                chain, point.coordinates, AngleFormat::Degrees, AngleFormat::Degrees);
            ASSERT_FALSE(conversion.problem) << conversion.problem->what();
            converted += std::string(point.name);
            // written is the number of coordinates to print, which is 2 when the point has no
            // height.
            for (int i = 0; i < conversion.written; ++i) {
                converted += " " + conversion.texts[static_cast<std::size_t>(i)];
            }
            converted += "\n";
        }
        EXPECT_EQ(names, row.names);
        // The file converter's lines, with one blank between fields and LF.
        const std::string file = geodesy::ConvertGeodeticText(row.text, chain, {}, 1);
        const std::vector<std::string_view> lines = core::SplitLines(file);
        std::string expected;
        // The header is the first line of the converter's output in the one case that has it, so
        // starting at 1 skips it; the table reports it as a flag, not as a point.
        for (std::size_t i = row.header ? 1 : 0; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            // Such lines appear in the converter's output but have no point in the table.
            if (geodesy::detail::IsBlankOrComment(line)) {
                continue;
            }
            // Splitting and joining again evens out the separators, so comma-separated output
            // compares equal to the blank-separated text built from the table.
            for (const std::string_view field : geodesy::detail::SplitFields(line)) {
                expected += std::string(field) + " ";
            }
            // Turns the blank after the last field into the line end. The line is not blank, so at
            // least one field has been added.
            expected.back() = '\n';
        }
        EXPECT_EQ(converted, expected);
    }
}

// Comments and blank lines first, then a header: the table and the file
// converter both take it as the header, and only it.
TEST(PointTable, TheFirstLineAfterCommentsMayBeAHeader) {
    const geodesy::Reference blh = ParseReference("cgcs2000:blh");
    const char text[] = "# list\n\nname B L\nA 30.5 114\nname B L\n";
    const geodesy::PointTable table = geodesy::ReadPointTable(text, &blh, AngleFormat::Degrees);
    EXPECT_TRUE(table.header);
    // The checks below index both points, so a wrong count must stop the test here.
    ASSERT_EQ(table.points.size(), 2U);
    EXPECT_EQ(table.points[0].name, "A");
    // The repeated header is kept as a point named "name"; reading the table does not reject its
    // unreadable coordinates.
    EXPECT_EQ(table.points[1].name, "name");
    const geodesy::Chain chain(blh, ParseReference("cgcs2000:gk3:38"));
    try {
        geodesy::ConvertGeodeticText(text, chain, {}, 1);
        FAIL();
    } catch (const geodesy::GeodeticLineError &e) {
        EXPECT_EQ(e.Line(), 5U);
    }
}

TEST(PointTable, ProblemsNameTheCoordinateAndCarryAKind) {
    // Two chains, because a missing third coordinate matters differently: a blh source can do
    // without H, but X Y Z without Z is an error.
    const geodesy::Chain chain(ParseReference("cgcs2000:blh"), ParseReference("cgcs2000:gk3:38"));
    const geodesy::Chain geocentric(ParseReference("cgcs2000:xyz"), ParseReference("cgcs2000:blh"));
    struct Case {
        const geodesy::Chain *chain;
        std::array<std::string_view, 3> coordinates;
        int coordinate;
        core::ErrorKind kind;
    };
    // The number after the texts is the index of the coordinate at fault. It is −1 for longitude
    // 250, which reads well as an angle but lies too far from the 114° meridian of zone 38 for the
    // projection, so no single field is blamed.
    const Case cases[] = {
        {&chain, {"", "114", "1"}, 0, core::ErrorKind::MissingCoordinate},
        {&chain, {"30", "abc", ""}, 1, core::ErrorKind::NotAnAngle},
        {&chain, {"95", "114", ""}, 0, core::ErrorKind::LatitudeBeyondPole},
        {&chain, {"30", "114", "x"}, 2, core::ErrorKind::NotANumber},
        {&chain, {"30", "114", "1e10"}, 2, core::ErrorKind::OutOfRange},
        {&chain, {"30", "250", ""}, -1, core::ErrorKind::FarFromMeridian},
        {&geocentric, {"1", "2", ""}, 2, core::ErrorKind::MissingHeight},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(std::string(row.coordinates[0]) + " " + std::string(row.coordinates[1]));
        const geodesy::PointConversion conversion = geodesy::ConvertPointTexts(
            *row.chain, row.coordinates, AngleFormat::Degrees, AngleFormat::Degrees);
        // Stops here if there is no problem, since the checks below dereference it.
        ASSERT_TRUE(conversion.problem);
        EXPECT_EQ(conversion.problemCoordinate, row.coordinate);
        EXPECT_EQ(conversion.problem->Kind(), row.kind) << conversion.problem->what();
    }
    // Without a height H = 0 is used, and said when it matters.
    const geodesy::Chain shifted(ParseReference("cgcs2000:blh"), ParseReference("xa80:blh"),
                                 geodesy::ParseShift("3p:1,2,3"));
    // A shift between datums works through geocentric coordinates, where the height influences the
    // resulting B and L. The assumed zero is therefore flagged, while only two values are written
    // and the height text stays empty.
    const geodesy::PointConversion flat = geodesy::ConvertPointTexts(
        shifted, {"30", "114", ""}, AngleFormat::Degrees, AngleFormat::Degrees);
    ASSERT_FALSE(flat.problem);
    EXPECT_TRUE(flat.heightAssumed);
    EXPECT_EQ(flat.written, 2);
    EXPECT_TRUE(flat.texts[2].empty());
}

// A name written into a comma-separated line as the window saves it reads
// back whole: quoted where it holds a separator, a quote or outer blanks.
TEST(PointTable, NamesWrittenIntoCommaSeparatedLinesReadBack) {
    const geodesy::Reference blh = ParseReference("cgcs2000:blh");
    struct Case {
        std::string name;
        std::string field;
    };
    // Quotes appear only where needed: for either comma, ASCII or full-width, for a quote, which
    // is doubled inside, and for outer blanks, including the ideographic space U+3000. The inner
    // blank of "测点 1" needs none.
    const Case cases[] = {
        {"P1", "P1"},
        {"测点 1", "测点 1"},
        {"P,1", "\"P,1\""},
        {"点，1", "\"点，1\""},
        {"a \"b\"", "\"a \"\"b\"\"\""},
        {" P1", "\" P1\""},
        {"P1\u3000", "\"P1\u3000\""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const std::string field = geodesy::CommaSeparatedField(row.name);
        EXPECT_EQ(field, row.field);
        // The name comes first, so a separator wrongly taken from inside it would push the
        // coordinates into later columns.
        const std::string text = field + ",30.5,114.3\r\n";
        const geodesy::PointTable table = geodesy::ReadPointTable(text, &blh, AngleFormat::Degrees);
        ASSERT_EQ(table.points.size(), 1U);
        EXPECT_EQ(table.points[0].name, row.name);
        // The longitude still in second place shows that the whole name was read as one cell.
        EXPECT_EQ(table.points[0].coordinates[1], "114.3");
    }
}

} // namespace
