#include "core/text_encoding.h"
#include "core/error.h"

#include <gtest/gtest.h>

namespace core {
namespace {

// "测点，1" in GBK: 测 B2E2, 点 B5E3, full-width comma A3AC.
const std::string kGbkText = "\xB2\xE2\xB5\xE3\xA3\xAC"
                             "1";
const std::string kUtf8Text = "测点，1";

TEST(DetectEncoding, TellsUtf8BomAndGbkApart) {
    struct Row {
        const char *name;
        std::string bytes;
        TextEncoding encoding;
    };
    const Row rows[] = {
        {"empty_file", "", TextEncoding::Utf8},
        {"pure_ascii", "1 2570000.1 430000.2\r\n", TextEncoding::Utf8},
        {"utf8_without_mark", "1，2，3\r\n" + kUtf8Text, TextEncoding::Utf8},
        {"utf8_with_mark",
         "\xEF\xBB\xBF"
         "1,2,3\r\n",
         TextEncoding::Utf8WithBom},
        {"mark_alone", "\xEF\xBB\xBF", TextEncoding::Utf8WithBom},
        {"gbk_chinese", "1" + kGbkText + "\r\n", TextEncoding::Gbk},
        {"truncated_utf8_at_end", "1,2,\xE6\xB5", TextEncoding::Gbk},
        {"overlong_utf8_is_not_utf8", "\xC0\xAF", TextEncoding::Gbk},
        {"surrogate_is_not_utf8", "\xED\xA0\x80", TextEncoding::Gbk},
        {"part_of_a_mark_only", "\xEF\xBB", TextEncoding::Gbk},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DetectEncoding(row.bytes), row.encoding);
        EXPECT_EQ(DetectStartEncoding(row.bytes, true), row.encoding);
    }
}

TEST(DetectStartEncoding, TakesACharacterCutAtTheEndAsUtf8) {
    struct Row {
        const char *name;
        std::string start;
        TextEncoding encoding;
    };
    const Row rows[] = {
        {"cut_after_one_byte", "1,2,\xE6", TextEncoding::Utf8},
        {"cut_after_two_bytes", "1,2,\xE6\xB5", TextEncoding::Utf8},
        {"gbk_before_the_end", "1" + kGbkText, TextEncoding::Gbk},
        {"mark_then_anything", "\xEF\xBB\xBF\xFF", TextEncoding::Utf8WithBom},
        {"invalid_lead_byte_at_end", "1,2,\xFF", TextEncoding::Gbk},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DetectStartEncoding(row.start, false), row.encoding);
    }
}

TEST(EncodeText, GivesTheBytesOfTheFile) {
    EXPECT_EQ(EncodeText("，", TextEncoding::Gbk), "\xA3\xAC");
    EXPECT_EQ(EncodeText("，", TextEncoding::Utf8), "，");
    EXPECT_EQ(EncodeText("，", TextEncoding::Utf8WithBom), "，");
    EXPECT_EQ(EncodeText(";;", TextEncoding::Gbk), ";;");
    EXPECT_EQ(EncodeText("", TextEncoding::Gbk), "");
    // An emoji has no GBK form.
    EXPECT_THROW(EncodeText("\xF0\x9F\x98\x80", TextEncoding::Gbk), core::Error);
}

TEST(DecodeText, GivesUtf8ForMessages) {
    EXPECT_EQ(DecodeText(kGbkText, TextEncoding::Gbk), kUtf8Text);
    EXPECT_EQ(DecodeText(kUtf8Text, TextEncoding::Utf8), kUtf8Text);
    // A byte that forms no character is shown as "?".
    EXPECT_EQ(DecodeText("a\xFF"
                         "b",
                         TextEncoding::Gbk),
              "a?b");
    EXPECT_EQ(DecodeText("a\xFF"
                         "b",
                         TextEncoding::Utf8),
              "a?b");
}

} // namespace
} // namespace core
