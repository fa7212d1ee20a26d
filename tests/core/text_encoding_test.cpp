/*
 * Checks how text files are recognised and converted between UTF-8 and GBK, with byte strings
 * spelled out so the result does not hang on the encoding of this source. Detection comes first,
 * on a whole file and on a first piece that may end inside a character; then encoding, decoding
 * and the refusal of UTF-16. The last test feeds a converting sink one byte at a time, where
 * Finish decides whether a pending character is an error.
 */
#include "core/error.h"
#include "core/text_encoding.h"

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
    // Anything that is not strictly valid UTF-8 falls to GBK. C0 AF is a slash spelled in two
    // bytes where one is enough, ED A0 80 would be the surrogate U+D800, and E6 B5 lacks the third
    // byte its lead byte calls for.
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
        // With true the start is the whole file, so a character cut at the end is invalid here too
        // and both functions must agree.
        EXPECT_EQ(DetectStartEncoding(row.bytes, true), row.encoding);
    }
}

TEST(DetectStartEncoding, TakesACharacterCutAtTheEndAsUtf8) {
    struct Row {
        const char *name;
        std::string start;
        TextEncoding encoding;
    };
    // With false more bytes may follow, so E6 or E6 B5 at the end can still become a character. FF
    // starts no UTF-8 sequence, and in the GBK row B2 is a continuation byte with no lead before
    // it, so waiting for more bytes would help neither.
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
    // No byte-order mark is added here, as a piece of text may belong anywhere in a file;
    // Utf8SinkIn writes the mark.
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

TEST(LooksLikeUtf16, TellsUtf16ByItsMarkOrItsNuls) {
    struct Row {
        const char *name;
        std::string start;
        bool utf16;
    };
    // The strings holding NULs are given their length, as they would otherwise end at the first
    // one. In "LE Chinese and digits" the NULs stand at offsets 5 and 7, both on the high side of
    // their pairs, and that is enough. A single NUL, or NULs at even and odd offsets alike, is
    // not.
    const Row rows[] = {
        {"byte-order mark LE", "\xFF\xFE", true},
        {"byte-order mark BE", "\xFE\xFF", true},
        {"LE digits", std::string("3\0000\000.\0005\000", 8), true},
        {"BE digits", std::string("\0003\0000\000.\0005", 8), true},
        {"LE Chinese and digits",
         std::string("\x4B\x6D\xB9\x70"
                     "1\0,\0",
                     8),
         true},
        {"UTF-8", "P1,30.5,114.3", false},
        {"GBK", kGbkText, false},
        {"empty", "", false},
        {"one NUL byte", std::string("P1\0 30.5 114.3", 14), false},
        {"NUL bytes on both sides", std::string("\0\0\0\0", 4), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LooksLikeUtf16(row.start), row.utf16);
    }
}

TEST(TextOfFile, GivesUtf8OrRefusesUtf16ByName) {
    EXPECT_EQ(TextOfFile(kGbkText, "\"a.txt\""), kUtf8Text);
    EXPECT_EQ(TextOfFile("\xEF\xBB\xBF" + kUtf8Text, "\"a.txt\""), kUtf8Text);
    EXPECT_EQ(TextOfFile(kUtf8Text, "\"a.txt\""), kUtf8Text);
    try {
        TextOfFile("\xFF\xFE"
                   "P\0"
                   "1\0",
                   "\"a.txt\"");
        // Reached when no error is thrown, which would otherwise let the test pass unnoticed.
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Utf16Text);
        EXPECT_STREQ(e.what(), "\"a.txt\" is UTF-16 text; save it as UTF-8 or GBK");
    }
}

// Text written a byte at a time into a GBK file: each character is put
// together before it is converted, and one cut at the end is an error.
TEST(Utf8SinkIn, PutsCharactersCutBetweenWritesTogether) {
    struct Sink : ByteSink {
        void Write(std::string_view bytes) override { text += bytes; }
        std::string text;
    };
    Sink sink;
    Utf8SinkIn gbk(sink, TextEncoding::Gbk);
    // Ten writes of one byte: three characters of three bytes and a digit. They come out as seven
    // bytes of GBK.
    for (const char c : kUtf8Text) {
        gbk.Write(std::string_view(&c, 1));
    }
    gbk.Finish();
    EXPECT_EQ(sink.text, kGbkText);
    // The same object is used again after Finish. It now holds just the first of three bytes, so
    // there is nothing complete to convert and Finish must throw.
    gbk.Write(std::string_view(kUtf8Text).substr(0, 1));
    EXPECT_THROW(gbk.Finish(), Error);
    Sink bom;
    Utf8SinkIn withBom(bom, TextEncoding::Utf8WithBom);
    // The constructor itself writes the mark, so it is there before any Write.
    EXPECT_EQ(bom.text, "\xEF\xBB\xBF");
}

} // namespace
} // namespace core
