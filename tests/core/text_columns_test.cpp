// Columns of text in a fixed-pitch font: Chinese two wide, the rest one.
#include "core/text_columns.h"

#include <gtest/gtest.h>

#include <string>

namespace core {
namespace {

TEST(TextColumns, WideCharactersTakeTwo) {
    struct Case {
        const char *text;
        std::size_t columns;
    };
    const Case cases[] = {
        {"", 0},
        {"P12", 3},
        {"点名", 4},
        {"控制点1", 7},
        {"ΔX (m)", 6}, // Greek and the like: one column
        {"εx (″)", 6},
        {"±0.0008", 7},
        {"Ａ　Ｂ", 6}, // full-width letters and the ideographic space
        {"한글", 4},
        {"\xF0\xA0\x80\x80", 2}, // U+20000, outside the basic plane
        {"a\xFF"
         "b",
         3},             // a stray byte counts one
        {"\xE7\x82", 2}, // a sequence cut short: each byte one
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DisplayColumns(c.text), c.columns) << c.text;
    }
}

TEST(TextColumns, PaddingFillsToTheColumn) {
    EXPECT_EQ(PadLeftColumns("水平", 10), "      水平");
    EXPECT_EQ(PadRightColumns("点名", 6), "点名  ");
    EXPECT_EQ(PadLeftColumns("0.0000", 4), "0.0000"); // never cut
    EXPECT_EQ(PadRightColumns("控制点1", 7), "控制点1");
}

} // namespace
} // namespace core
