/*
 * Checks the list of common points, the log text written from it, and the reading of typed input
 * for adding and deleting points. The log is compared as whole strings, with CR LF line ends and
 * the newest point on top. Points are numbered from 1 by their place in the list, so a deletion
 * changes the numbers in the log and the number proposed for the next deletion. The last two tests
 * take raw text: four coordinates are accepted together or not at all, and a point number gives
 * either a number or a message.
 */
#include "calibration/common_point_list.h"
#include "calibration/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calibration {
namespace {

// The log's lines joined with CR LF, each line ended by one.
std::string Lines(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        // An empty entry still adds a line end. The expected blocks below start with "" for this
        // reason, as each block in the log opens with a blank line.
        text += line + "\r\n";
    }
    return text;
}

// The third point is chosen for the four decimals of the log: -1.23456 must round to -1.2346 and
// 0.00004 to 0.0000, next to coordinates of seven digits.
CommonPointList ThreePoints() {
    CommonPointList list;
    list.Add(100, 200, 110, 220);
    list.Add(300, 400, 310, 420);
    list.Add(-1.23456L, 0.00004L, 2570000.5L, 430000.25L);
    return list;
}

TEST(CommonPointLog, ListsTheBlocksNewestFirst) {
    CommonPointList list;
    EXPECT_EQ(CommonPointLog(list), "");
    list.Add(100, 200, 110, 220);
    EXPECT_EQ(CommonPointLog(list), Lines({"", "第1点：", "　转前：(x, y)=( 100.0000, 200.0000 )",
                                           "　转后：(X,Y)=( 110.0000, 220.0000 )"}));
    // The second block must come before the first, while the points keep the numbers of the order
    // in which they were added.
    list.Add(300, 400, 310, 420);
    EXPECT_EQ(CommonPointLog(list), Lines({"", "第2点：", "　转前：(x, y)=( 300.0000, 400.0000 )",
                                           "　转后：(X,Y)=( 310.0000, 420.0000 )", "", "第1点：",
                                           "　转前：(x, y)=( 100.0000, 200.0000 )",
                                           "　转后：(X,Y)=( 110.0000, 220.0000 )"}));
}

TEST(CommonPointLog, WritesEveryCoordinateWithFourDecimals) {
    const CommonPointList list = ThreePoints();
    EXPECT_EQ(CommonPointBlock(list, 3), Lines({"", "第3点：", "　转前：(x, y)=( -1.2346, 0.0000 )",
                                                "　转后：(X,Y)=( 2570000.5000, 430000.2500 )"}));
}

// A log can be kept up to date by putting the new block in front of the old text, without writing
// it anew. This holds only if a block does not depend on points added later, which the comparison
// with the full log checks.
TEST(CommonPointLog, PrependingTheNewBlockGivesTheRebuiltLog) {
    CommonPointList list;
    std::string log;
    for (int i = 0; i < 12; ++i) { // two-digit numbers too
        list.Add(i, 2 * i, 3 * i, 4 * i);
        // The point must already be in the list, because its block is fetched by the new count.
        // The old log goes behind it to keep the newest on top.
        log = CommonPointBlock(list, list.PointCount()) + log;
    }
    EXPECT_EQ(log, CommonPointLog(list));
    // The blank line belongs to the block, so the log starts with CR LF and then the twelfth
    // point.
    EXPECT_EQ(log.substr(0, std::string("\r\n第12点：").size()), "\r\n第12点：");
}

TEST(CommonPointList, DeletingRenumbersTheLaterPoints) {
    struct Row {
        const char *name;
        int number;
        std::vector<CommonPoint> left;
    };
    const CommonPoint p1{100, 200, 110, 220};
    const CommonPoint p2{300, 400, 310, 420};
    const CommonPoint p3{-1.23456L, 0.00004L, 2570000.5L, 430000.25L};
    // Numbers just outside the list, 0 and 4 for three points, must leave it as it was. Deleting
    // the last point renumbers nothing, while deleting the first moves both others down by one.
    const Row rows[] = {
        {"first", 1, {p2, p3}},
        {"middle", 2, {p1, p3}},
        {"newest_only_shortens", 3, {p1, p2}},
        {"zero_changes_nothing", 0, {p1, p2, p3}},
        {"beyond_changes_nothing", 4, {p1, p2, p3}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CommonPointList list = ThreePoints();
        list.Remove(row.number);
        // The expected list is built afresh from the points left over, so it has had no deletion.
        // Equal logs then show that the numbering after Remove is the same as if the deleted point
        // had never been added.
        CommonPointList expected;
        for (const CommonPoint &point : row.left) {
            expected.Add(point);
        }
        // Stops the test on unequal counts, so that the loop does not ask the expected list for a
        // point it lacks.
        ASSERT_EQ(list.PointCount(), expected.PointCount());
        for (int k = 1; k <= list.PointCount(); ++k) {
            EXPECT_EQ(list.Point(k), expected.Point(k)) << "point " << k;
        }
        EXPECT_EQ(CommonPointLog(list), CommonPointLog(expected));
    }
}

TEST(CommonPointList, DeletingPointOneListsTheOthersAsOneAndTwo) {
    CommonPointList list = ThreePoints();
    list.Remove(1);
    EXPECT_EQ(CommonPointLog(list), Lines({"", "第2点：", "　转前：(x, y)=( -1.2346, 0.0000 )",
                                           "　转后：(X,Y)=( 2570000.5000, 430000.2500 )", "",
                                           "第1点：", "　转前：(x, y)=( 300.0000, 400.0000 )",
                                           "　转后：(X,Y)=( 310.0000, 420.0000 )"}));
    // The proposal is the number of the newest point, which equals the count: after one of three
    // points is deleted it is 2.
    EXPECT_EQ(DeleteProposal(list), "2");
}

TEST(CommonPointList, DeletingTheOnlyPointLeavesAnEmptyLog) {
    CommonPointList list;
    list.Add(1, 2, 3, 4);
    EXPECT_EQ(DeleteProposal(list), "1");
    list.Remove(1);
    EXPECT_EQ(list.PointCount(), 0);
    EXPECT_EQ(CommonPointLog(list), "");
    // With no points left the proposal follows the count down to 0, which is not the number of a
    // point.
    EXPECT_EQ(DeleteProposal(list), "0");
}

// A named point (from a points file) shows its name after its number; the
// number stays, as points are deleted by it, and names follow their points.
TEST(CommonPointList, NamedPointsShowTheirNames) {
    CommonPointList list;
    list.Add({100, 200, 110, 220}, "P3");
    list.Add({300, 400, 310, 420});
    list.Add({500, 600, 510, 620}, "GP07");
    EXPECT_EQ(list.Label(1), "P3");
    EXPECT_EQ(list.Label(2), "2");
    // The prefix runs to the line end, so it also shows that an unnamed point gets no empty
    // brackets after its number.
    EXPECT_TRUE(CommonPointBlock(list, 1).starts_with("\r\n第1点（P3）：\r\n"));
    EXPECT_TRUE(CommonPointBlock(list, 2).starts_with("\r\n第2点：\r\n"));
    list.Remove(1);
    // The unnamed point has moved to place 1 and must not inherit P3 from the deleted one. GP07
    // moves with its point from 3 to 2.
    EXPECT_EQ(list.Name(1), "");
    EXPECT_EQ(list.Label(2), "GP07");
    EXPECT_NE(CommonPointLog(list).find("第2点（GP07）："), std::string::npos);
    list.Clear();
    // Clear has to drop the names together with the points, or an old name could turn up at a
    // point added later.
    EXPECT_TRUE(list.Names.empty());
}

TEST(ReadCommonPoint, TakesFourNumbersOrNothing) {
    struct Row {
        const char *name;
        const char *sx;
        const char *sy;
        const char *tx;
        const char *ty;
        bool added;
    };
    // Each refused row has one bad field and three good ones, so a single bad field must be enough
    // to refuse the point. Blanks are treated unevenly: one in front of a number is accepted, one
    // behind it is not.
    const Row rows[] = {
        {.name = "normalised_texts",
         .sx = "2570000.1234",
         .sy = "430000.0000",
         .tx = "40155.7325",
         .ty = "43391.9779",
         .added = true},
        {.name = "signs_and_exponent",
         .sx = "-1.5",
         .sy = "+2",
         .tx = "1E3",
         .ty = ".5",
         .added = true},
        {.name = "leading_blank", .sx = " 7", .sy = "8", .tx = "9", .ty = "10", .added = true},
        {.name = "target_y_empty", .sx = "1", .sy = "2", .tx = "3", .ty = "", .added = false},
        {.name = "source_x_letters", .sx = "12a", .sy = "2", .tx = "3", .ty = "4", .added = false},
        {.name = "trailing_blank", .sx = "1", .sy = "2 ", .tx = "3", .ty = "4", .added = false},
        {.name = "comma_decimal", .sx = "1", .sy = "2", .tx = "3,5", .ty = "4", .added = false},
        {.name = "exponent_without_digits",
         .sx = "1",
         .sy = "2",
         .tx = "3",
         .ty = "1e",
         .added = false},
        // A number by its form but beyond the range is refused, never stored
        // as some other value (guard added 2026-12-15).
        {.name = "out_of_range", .sx = "1e5000", .sy = "2", .tx = "3", .ty = "4", .added = false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadCommonPoint(row.sx, row.sy, row.tx, row.ty).has_value(), row.added);
    }
    // Comparing the optional with a point also fails when it is empty, so no separate check for a
    // value is needed.
    EXPECT_EQ(ReadCommonPoint("1", "2", "3", "4"), (CommonPoint{1, 2, 3, 4}));
    // The L suffix matters for 2570000.1234, which has no exact binary form: a double literal
    // would be rounded earlier and could differ from the value read. -0.5 and 0.25 are exact
    // either way.
    EXPECT_EQ(ReadCommonPoint("2570000.1234", "-0.5", "1E3", ".25"),
              (CommonPoint{2570000.1234L, -0.5L, 1000, 0.25L}));
}

TEST(ChoosePointToDelete, GivesTheNumberOrTheMessage) {
    struct Row {
        const char *name;
        const char *text;
        int number;
        std::string_view message;
    };
    // Two kinds of refusal are kept apart. Text that is not a whole number, such as "2.0" or "1
    // 2", gets the message for an invalid number. A whole number outside 1 to 3 gets the one for a
    // missing point, even with 23 digits, so size alone must not make it count as malformed.
    const Row rows[] = {
        {.name = "proposal", .text = "3", .number = 3, .message = {}},
        {.name = "first", .text = "1", .number = 1, .message = {}},
        {.name = "blanks_around", .text = " 2\t", .number = 2, .message = {}},
        {.name = "plus_sign", .text = "+2", .number = 2, .message = {}},
        {.name = "leading_zeros", .text = "002", .number = 2, .message = {}},
        {.name = "empty", .text = "", .number = 0, .message = kNoValidPointNumberMessage},
        {.name = "blank_only", .text = "  ", .number = 0, .message = kNoValidPointNumberMessage},
        {.name = "letters", .text = "abc", .number = 0, .message = kNoValidPointNumberMessage},
        {.name = "decimal", .text = "2.0", .number = 0, .message = kNoValidPointNumberMessage},
        {.name = "exponent", .text = "1e0", .number = 0, .message = kNoValidPointNumberMessage},
        {.name = "two_numbers", .text = "1 2", .number = 0, .message = kNoValidPointNumberMessage},
        {.name = "sign_only", .text = "-", .number = 0, .message = kNoValidPointNumberMessage},
        {.name = "one_beyond", .text = "4", .number = 0, .message = kNoSuchPointMessage},
        {.name = "far_beyond",
         .text = "99999999999999999999999",
         .number = 0,
         .message = kNoSuchPointMessage},
        // 0 and below lie outside the list too and get the same message
        // (guard added 2026-12-15).
        {.name = "zero", .text = "0", .number = 0, .message = kNoSuchPointMessage},
        {.name = "minus_zero", .text = "-0", .number = 0, .message = kNoSuchPointMessage},
        {.name = "negative", .text = "-1", .number = 0, .message = kNoSuchPointMessage},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The list is taken to have three points, which makes "3" the last number accepted and "4"
        // the first one refused.
        const DeleteChoice choice = ChoosePointToDelete(row.text, 3);
        EXPECT_EQ(choice.message, row.message);
        EXPECT_EQ(choice.Ok(), row.message.empty());
        // A refused text must give the number 0, which Remove ignores, as the deletion test above
        // shows.
        EXPECT_EQ(choice.number, row.number);
    }
}

} // namespace
} // namespace calibration
