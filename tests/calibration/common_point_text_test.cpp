/*
 * Feeds ReadCommonPointText strings held in memory and checks the points, the names and the error
 * messages that come back. The layout and comment tables list texts that must be read, the last
 * table lists texts that must be refused, and a separate test looks at the point names alone. Rows
 * do not depend on each other, so a new layout or message needs only a new row. Points are counted
 * from 1 throughout, as the list under test counts them.
 */
#include "calibration/common_point_text.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <vector>

namespace calibration {
namespace {

TEST(ReadCommonPointText, ReadsEveryLayout) {
    struct Row {
        const char *name;
        const char *text;
        std::vector<CommonPoint> points;
    };
    const CommonPoint p{0, 0, 10, 20};
    // -0.5 is a binary fraction, so the parsed value can be compared exactly and still covers a
    // sign and a decimal point.
    const CommonPoint q{100, -0.5L, 110, 20};
    const Row rows[] = {
        {"blanks", "0 0 10 20\n100 -0.5 110 20\n", {p, q}},
        {"commas", "0,0,10,20\n100,-0.5,110,20", {p, q}},
        {"comma_and_blank", "0, 0, 10, 20\n100 ,-0.5,\t110 , 20\n", {p, q}},
        {"tabs", "0\t0\t10\t20\n100\t-0.5\t110\t20\n", {p, q}},
        {"point_names", "P1 0 0 10 20\nK-17,100,-0.5,110,20\n", {p, q}},
        {"numeric_name", "7 0 0 10 20\n8 100 -0.5 110 20\n", {p, q}},
        {"crlf_and_blank_lines", "\r\n0 0 10 20\r\n  \r\n\t\r\n100 -0.5 110 20\r\n\r\n", {p, q}},
        {"cr_only", "0 0 10 20\r100 -0.5 110 20\r", {p, q}},
        {"byte_order_mark",
         "\xEF\xBB\xBF"
         "0 0 10 20\n100 -0.5 110 20\n",
         {p, q}},
        {"leading_blanks", "   0 0 10 20\n 100 -0.5 110 20  \n", {p, q}},
        {"empty", "", {}},
        // The first line is a header when none of its coordinates is a number.
        {"header", "x,y,X,Y\n0,0,10,20\n100,-0.5,110,20\n", {p, q}},
        {"named_header",
         "点名 源x 源y 目标X 目标Y\r\nP1 0 0 10 20\r\nP2 100 -0.5 110 20\r\n",
         {p, q}},
        {"header_of_other_width", "source target\n0 0 10 20\n100 -0.5 110 20\n", {p, q}},
        {"header_after_byte_order_mark",
         "\xEF\xBB\xBF"
         "Name,N,E,N2,E2\n0,0,10,20\n100,-0.5,110,20\n",
         {p, q}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CommonPointList points = ReadCommonPointText(row.text);
        // A wrong count has to end the test here, because the loop below would otherwise index
        // past the end of row.points.
        ASSERT_EQ(points.PointCount(), static_cast<int>(row.points.size()));
        for (int k = 1; k <= points.PointCount(); ++k) {
            EXPECT_EQ(points.Point(k), row.points[static_cast<std::size_t>(k - 1)]) << k;
        }
    }
}

// A point name read from the file is kept (it used to be dropped); a line
// without one gives a point without a name.
TEST(ReadCommonPointText, KeepsThePointNames) {
    // Five fields mean a name and four coordinates, even when the first field is a number: the
    // last line, 7 5 6 7 8, gives the point 5, 6, 7, 8 with the name 7.
    const CommonPointList points =
        ReadCommonPointText("P1 0 0 10 20\r\n100 -0.5 110 20\r\nGP07,1,2,3,4\r\n7 5 6 7 8\r\n");
    ASSERT_EQ(points.PointCount(), 4);
    EXPECT_EQ(points.Name(1), "P1");
    EXPECT_EQ(points.Name(2), "");
    EXPECT_EQ(points.Name(3), "GP07");
    EXPECT_EQ(points.Name(4), "7");
}

// "#" comments are skipped wherever they stand, as in every other points
// file; the header is the first line that is neither blank nor a comment.
// (2026-12-18: a comment line used to be read as a point and refused.)
TEST(ReadCommonPointText, SkipsCommentLines) {
    struct Row {
        const char *name;
        const char *text;
    };
    // Each text must give the same two points, so the expected values stand once below the loop
    // instead of in the rows.
    const Row rows[] = {
        {"comment_first", "# site 7, surveyed 2026\n0 0 10 20\n100 -0.5 110 20\n"},
        {"comment_then_header", "# from the office\nx,y,X,Y\n0,0,10,20\n100,-0.5,110,20\n"},
        {"comment_between", "0 0 10 20\n#100 0 0 0\n100 -0.5 110 20\n"},
        {"indented_comment", "0 0 10 20\r\n  \t# 1 2 3 4 5 6\r\n100 -0.5 110 20\r\n"},
        {"comment_after_byte_order_mark", "\xEF\xBB\xBF# points\n0 0 10 20\n100 -0.5 110 20"},
        {"blank_then_header", "\n\nx y X Y\n0 0 10 20\n100 -0.5 110 20\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CommonPointList points = ReadCommonPointText(row.text);
        ASSERT_EQ(points.PointCount(), 2);
        EXPECT_EQ(points.Point(1), (CommonPoint{0, 0, 10, 20}));
        EXPECT_EQ(points.Point(2), (CommonPoint{100, -0.5L, 110, 20}));
    }
    // A "#" inside a line is no comment: the line is still refused.
    try {
        // Five fields make the first 0 a point name, so #x is read as the fourth coordinate and
        // fails there. The other three coordinates are numbers, which rules out a header line.
        ReadCommonPointText("0 0 10 20 #x\n");
        ADD_FAILURE() << "no error";
    } catch (const core::Error &e) {
        EXPECT_STREQ(e.what(), "line 1: '#x' is not a number");
    }
}

TEST(ReadCommonPointText, NamesTheFirstLineThatDoesNotRead) {
    struct Row {
        const char *name;
        const char *text;
        const char *error;
    };
    const Row rows[] = {
        {"three_fields", "0 0 10 20\n\n1 2 3\n",
         "line 3: expected x y X Y, or a point name and "
         "x y X Y, but found 3 fields"},
        {"six_fields", "a 1 2 3 4 5\n",
         "line 1: expected x y X Y, or a point name and x y X Y, "
         "but found 6 fields"},
        {"letters", "0 0 10 20\r\n1 2 3 4x\r\n", "line 2: '4x' is not a number"},
        {"name_in_the_middle", "0 0 P1 10 20\n", "line 1: 'P1' is not a number"},
        {"header_after_a_point", "0,0,10,20\nx,y,X,Y\n", "line 2: 'x' is not a number"},
        {"first_line_with_a_number", "P1,0,0,10,Y\n0,0,10,20\n", "line 1: 'Y' is not a number"},
        {"out_of_range", "0 0 10 20\n1 2 3 1e5000\n", "line 2: '1e5000' is out of range"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            ReadCommonPointText(row.text);
            // Reached when nothing was thrown; without it a text that is wrongly accepted would
            // pass the test.
            ADD_FAILURE() << "no error";
        } catch (const core::Error &e) {
            EXPECT_STREQ(e.what(), row.error);
        }
    }
}

} // namespace
} // namespace calibration
