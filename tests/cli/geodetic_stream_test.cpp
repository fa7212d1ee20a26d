// The geodetic file stream: pieces of whole lines converted on several
// threads and written in order, whatever the sizes of the reads and pieces.
#include "geodesy/geodetic_lines.h"

#include "core/error.h"
#include "core/text_encoding.h"
#include "tests/support/memory_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace geodesy {
namespace {

using testing_support::MemorySource;
using testing_support::StringSink;

const geodesy::Chain &TheChain() {
    static const geodesy::Chain chain(geodesy::ParseReference("cgcs2000:blh"),
                                      geodesy::ParseReference("xa80:gk3:38"),
                                      geodesy::ParseShift("7p:-15.4,126.3,95.2,1.2,-0.8,2.5,-3.2"));
    return chain;
}

// A header, then points with mixed line ends, a comment, a blank line, a
// point without height and a last line without an end.
std::string File(int points) {
    std::string text = "name,B,L,H\n";
    for (int i = 1; i <= points; ++i) {
        text += "P" + std::to_string(i) + "," + std::to_string(20 + i % 30) + ".25," +
                std::to_string(113 + i % 3) + ".5," + std::to_string(i % 900) + ".125";
        text += i % 7 == 0 ? "\r\n" : i % 11 == 0 ? "\r" : "\n";
        if (i % 97 == 0) {
            text += "# checked\n\n";
        }
    }
    return text + "Q1,30.5,114.5";
}

TEST(GeodeticStream, PiecesAndThreadsGiveTheWholeText) {
    const std::string text = File(3000);
    bool heightAssumed = false;
    const std::string whole = geodesy::ConvertGeodeticText(text, TheChain(), {}, 1, &heightAssumed);
    EXPECT_TRUE(heightAssumed);
    struct Row {
        int threads;
        std::size_t step;
        std::size_t pieceBytes;
    };
    const Row rows[] = {
        {.threads = 1, .step = 1 << 20, .pieceBytes = 1 << 20},
        {.threads = 2, .step = 7, .pieceBytes = 50},
        {.threads = 3, .step = 4096, .pieceBytes = 1000},
        {.threads = 2, .step = 1, .pieceBytes = 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.threads) + " threads, pieces of " +
                     std::to_string(row.pieceBytes));
        StringSink sink;
        const GeodeticStreamSummary summary =
            ConvertGeodeticStream(std::make_unique<MemorySource>(text, row.step), TheChain(), {},
                                  sink, {}, row.threads, row.pieceBytes);
        EXPECT_EQ(sink.text, whole);
        EXPECT_EQ(summary.lines, static_cast<std::size_t>(3000 + 1 + 2 * (3000 / 97) + 1));
        EXPECT_TRUE(summary.heightAssumed);
    }
}

// The first bad line counts, wherever the pieces are cut and whichever
// thread meets it first; nothing after it matters. Every line before it is
// written, a line that cannot be read and a point that cannot be converted
// alike.
TEST(GeodeticStream, FirstBadLineIsNamedAndTheLinesBeforeItWritten) {
    struct Row {
        const char *bad; // what P40 becomes
        const char *reason;
    };
    const Row rows[] = {
        {"P40,abc,114.5,1", "'abc' is no latitude"},
        {"P40,10.25,160.5,0", "is too far from the central meridian"},
    };
    for (const Row &row : rows) {
        std::string text = File(2000);
        // Line 1 is the header; the point Pn is on line n + 1 before the first comment.
        const std::size_t bad = text.find("\nP40,") + 1;
        text.replace(bad, text.find_first_of("\r\n", bad) - bad, row.bad);
        const std::size_t later = text.find("\nP1500,") + 1;
        text.replace(later, 5, "P1500,999");
        const std::string before = ConvertGeodeticText(text.substr(0, bad), TheChain(), {}, 1);
        for (const std::size_t pieceBytes :
             {std::size_t{1} << 20, std::size_t{64}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(row.bad) + ", pieces of " + std::to_string(pieceBytes));
            StringSink sink;
            try {
                ConvertGeodeticStream(std::make_unique<MemorySource>(text, 13), TheChain(), {},
                                      sink, {}, 2, pieceBytes);
                ADD_FAILURE() << "a bad line was converted";
            } catch (const core::Error &e) {
                const std::string message = e.what();
                EXPECT_EQ(message.rfind("Line 41 of \"points.txt\": ", 0), 0) << message;
                EXPECT_NE(message.find(row.reason), std::string::npos) << message;
            }
            EXPECT_EQ(sink.text, before);
        }
    }
}

// Without a header the first line is a point, converted before the rest;
// a bad one there is line 1.
TEST(GeodeticStream, FirstLineWithoutHeader) {
    std::string text;
    for (int i = 1; i <= 500; ++i) {
        text += "P" + std::to_string(i) + "  " + std::to_string(20 + i % 30) + ".123456789\t" +
                std::to_string(113 + i % 3) + ".987654321 " + std::to_string(i) + ".5\n";
    }
    const std::string whole = geodesy::ConvertGeodeticText(text, TheChain(), {}, 1);
    for (const std::size_t pieceBytes : {std::size_t{1}, std::size_t{100}, std::size_t{1} << 20}) {
        SCOPED_TRACE("pieces of " + std::to_string(pieceBytes));
        StringSink sink;
        const GeodeticStreamSummary summary = ConvertGeodeticStream(
            std::make_unique<MemorySource>(text, 64), TheChain(), {}, sink, {}, 2, pieceBytes);
        EXPECT_EQ(sink.text, whole);
        EXPECT_EQ(summary.lines, 500u);
        EXPECT_FALSE(summary.heightAssumed);
    }
    text.replace(0, 3, "P1 95");
    StringSink sink;
    try {
        ConvertGeodeticStream(std::make_unique<MemorySource>(text, 64), TheChain(), {}, sink, {},
                              2);
        ADD_FAILURE() << "a bad first line was converted";
    } catch (const core::Error &e) {
        EXPECT_EQ(std::string(e.what()).rfind("Line 1 of \"points.txt\": ", 0), 0) << e.what();
    }
    EXPECT_EQ(sink.text, "");
}

// A piece of a file after its start has no header: a first line whose
// coordinates are no numbers is refused as line 1, not copied as a header,
// and the pieces converted so give what the whole file gives.
TEST(GeodeticStream, PiecesWithoutHeader) {
    const std::string text = File(2000);
    const std::string whole = ConvertGeodeticText(text, TheChain(), {}, 1);
    const std::size_t cut = text.find('\n', text.size() / 2) + 1;
    GeodeticLineOptions rest;
    rest.header = false;
    EXPECT_EQ(ConvertGeodeticText(text.substr(0, cut), TheChain(), {}, 1) +
                  ConvertGeodeticText(text.substr(cut), TheChain(), rest, 1),
              whole);
    for (const char *first : {"P9,north,114.5,10\n", "name,B,L,H\n"}) {
        SCOPED_TRACE(first);
        const std::string piece = std::string("# a comment\n") + first + text.substr(cut);
        StringSink sink;
        try {
            ConvertGeodeticStream(std::make_unique<MemorySource>(piece, 64), TheChain(), rest, sink,
                                  {}, 2);
            ADD_FAILURE() << "the first line of a piece was taken for a header";
        } catch (const core::Error &e) {
            EXPECT_EQ(std::string(e.what()).rfind("Line 2 of \"points.txt\": ", 0), 0) << e.what();
        }
        EXPECT_EQ(sink.text, "# a comment\n");
    }
}

TEST(GeodeticStream, EmptyInputWritesNothing) {
    StringSink sink;
    const GeodeticStreamSummary summary =
        ConvertGeodeticStream(std::make_unique<MemorySource>("", 1), TheChain(), {}, sink, {}, 2);
    EXPECT_EQ(sink.text, "");
    EXPECT_EQ(summary.lines, 0u);
}

// Comments first, then the header, wherever the pieces are cut: the
// header is copied and the points after it converted.
TEST(GeodeticStream, HeaderAfterCommentsInAnyPiece) {
    std::string comments;
    for (int i = 0; i < 200; ++i) {
        comments += i % 5 == 0 ? "\r\n" : "# 测区 " + std::to_string(i) + "\n";
    }
    const std::string text = comments + File(300);
    const std::string whole = ConvertGeodeticText(text, TheChain(), {}, 1);
    EXPECT_EQ(whole.substr(0, comments.size() + 11), comments + "name,x,y,H\n");
    for (const std::size_t pieceBytes : {std::size_t{1}, std::size_t{100}, std::size_t{1} << 20}) {
        SCOPED_TRACE("pieces of " + std::to_string(pieceBytes));
        StringSink sink;
        ConvertGeodeticStream(std::make_unique<MemorySource>(text, 13), TheChain(), {}, sink, {}, 2,
                              pieceBytes);
        EXPECT_EQ(sink.text, whole);
    }
}

// A file of Chinese names, marks of degrees, the full-width comma and later
// columns, in its three encodings: GBK and UTF-8 with its byte-order mark
// come out in the encoding they went in, whatever the reads and pieces (a
// GBK character cut between two of them included), with the points of the
// UTF-8 file.
TEST(GeodeticStream, WritesTheEncodingItReads) {
    std::string utf8 = "# 测区：东湖\r\n点名，B，L，H，备注\r\n";
    for (int i = 1; i <= 3000; ++i) {
        utf8 += "测点" + std::to_string(i) + "，" + std::to_string(20 + i % 30) + "°15′" +
                std::to_string(i % 60) + ".5″，" + std::to_string(113 + i % 3) + "°30′，" +
                std::to_string(i % 900) + ".125，水准点\r\n";
    }
    const std::string converted = ConvertGeodeticText(utf8, TheChain(), {}, 1);
    ASSERT_NE(converted.find("测点3000，"), std::string::npos);
    struct Encoding {
        const char *name;
        std::string input;
        std::string output;
    };
    const Encoding encodings[] = {
        {"UTF-8", utf8, converted},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF" + converted},
        {"GBK", core::EncodeText(utf8, core::TextEncoding::Gbk),
         core::EncodeText(converted, core::TextEncoding::Gbk)},
    };
    ASSERT_GT(encodings[2].input.size(), core::kEncodingProbeBytes);
    for (const Encoding &encoding : encodings) {
        for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(encoding.name) + ", reads of " + std::to_string(step));
            StringSink sink;
            ConvertGeodeticStream(std::make_unique<MemorySource>(encoding.input, step), TheChain(),
                                  {}, sink, {}, 2, 1001);
            EXPECT_EQ(sink.text, encoding.output);
        }
        EXPECT_EQ(ConvertGeodeticText(encoding.input, TheChain(), {}, 1), encoding.output);
    }
}

// UTF-16, with or without its byte-order mark, is refused by name before
// anything is written; so is a byte of a GBK file that is no character,
// naming its line.
TEST(GeodeticStream, RefusesUtf16AndBytesOfNoCharacter) {
    const std::string line = "P1,30.5,114.5,12.5\r\n";
    std::string little;
    std::string big;
    for (const char c : line) {
        little += std::string{c, '\0'};
        big += std::string{'\0', c};
    }
    std::string gbk;
    // Past the first 64 KiB, which tell the encoding.
    for (int i = 0; i < 4000; ++i) {
        gbk += "\xB2\xE2\xB5\xE3" + std::to_string(i) + ",30.5,114.5,1\n"; // 测点
    }
    gbk += "\xB2\xE2\xFF,30.5,114.5,1\n";
    struct Row {
        const char *name;
        std::string input;
        const char *message;
    };
    const Row rows[] = {
        {"UTF-16 LE with BOM", "\xFF\xFE" + little,
         "Line 1 of \"points.txt\": the file is UTF-16 text; save it as UTF-8 or GBK"},
        {"UTF-16 BE with BOM", "\xFE\xFF" + big,
         "Line 1 of \"points.txt\": the file is UTF-16 text; save it as UTF-8 or GBK"},
        {"UTF-16 LE", little,
         "Line 1 of \"points.txt\": the file is UTF-16 text; save it as UTF-8 or GBK"},
        {"UTF-16 BE", big,
         "Line 1 of \"points.txt\": the file is UTF-16 text; save it as UTF-8 or GBK"},
        {"a byte of no GBK character", gbk,
         "Line 4001 of \"points.txt\": the byte 0xFF is no character of GBK, the encoding the "
         "start of the file is in"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StringSink sink;
        try {
            ConvertGeodeticStream(std::make_unique<MemorySource>(row.input, 4096), TheChain(), {},
                                  sink, {}, 1);
            ADD_FAILURE() << "converted";
        } catch (const core::Error &e) {
            EXPECT_STREQ(e.what(), row.message);
        }
        if (row.input.size() < core::kEncodingProbeBytes) {
            EXPECT_EQ(sink.text, ""); // UTF-16: nothing written
        }
    }
}

} // namespace
} // namespace geodesy
