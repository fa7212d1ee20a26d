// The geodetic line and file converter: names, later columns, separators
// and line ends kept; header and comments copied; bad lines named; the
// threaded stream gives the same bytes as one thread.
#include "geodesy/geodetic_lines.h"

#include "core/error.h"
#include "tests/support/memory_bytes.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using geodesy::Chain;
using geodesy::ConvertGeodeticText;
using geodesy::GeodeticLineOptions;
using geodesy::ParseReference;

Chain ToPlane() {
    return Chain(ParseReference("cgcs2000:blh"), ParseReference("cgcs2000:gk3:38"));
}

TEST(GeodeticLines, KeepsNamesColumnsSeparatorsAndLineEnds) {
    const Chain chain = ToPlane();
    struct Row {
        const char *name;
        const char *input;
        const char *output;
    };
    const Row rows[] = {
        {"blank-separated with a later column", "P1  30.5\t114.3 12.5  桥墩\n",
         "P1  3375580.0002\t38528799.7425 12.5000  桥墩\n"},
        {"comma-separated with blanks", "P1, 30.5 ,114.3,12.5,code 7\r\n",
         "P1, 3375580.0002 ,38528799.7425,12.5000,code 7\r\n"},
        {"header re-labelled, comment copied", "点名,B,L,H\n# WGS\n\nP1,30.5,114.3,0",
         "点名,x,y,H\n# WGS\n\nP1,3375580.0002,38528799.7425,0.0000"},
        {"two coordinates stay two", "P1 30.5 114.3\n", "P1 3375580.0002 38528799.7425\n"},
        {"a non-numeric third field is a later column", "P1 30.5 114.3 K1\n",
         "P1 3375580.0002 38528799.7425 K1\n"},
        {"degrees, minutes and seconds", "P1 30°30′ 114°18′ 0\n",
         "P1 3375580.0002 38528799.7425 0.0000\n"},
        {"a lone CR ends a line and is kept", "点名 B L\rP1 30.5 114.3\rP2 30.5 114.3\r\n",
         "点名 x y\rP1 3375580.0002 38528799.7425\rP2 3375580.0002 38528799.7425\r\n"},
        {"text in the third field of two coordinates is a later column",
         "P1,30.5,114.3,水准点\nP2 30.5 114.3 CP\nP3 30.5 114.3 #\n",
         "P1,3375580.0002,38528799.7425,水准点\nP2 3375580.0002 38528799.7425 CP\n"
         "P3 3375580.0002 38528799.7425 #\n"},
        {"a name in quotes holds the separator", "\"P,1\",30.5,114.3,12.5\n",
         "\"P,1\",3375580.0002,38528799.7425,12.5000\n"},
        {"quoted fields everywhere, \"\" a quote, a quoted later column",
         "\"P \"\"1\"\"\" , \"30.5\" ,\"114.3\",12.5,\"a, b\"\n",
         "\"P \"\"1\"\"\" , \"3375580.0002\" ,\"38528799.7425\",12.5000,\"a, b\"\n"},
        {"a quote inside a field is no quoting", "P\"1,30.5,114.3\n",
         "P\"1,3375580.0002,38528799.7425\n"},
        {"nor is a quote never closed", "\"P1,30.5,114.3\n", "\"P1,3375580.0002,38528799.7425\n"},
        {"the full-width comma separates", "点名，B，L，H\nP1，30.5， 114.3，12.5，桥\n",
         "点名，x，y，H\nP1，3375580.0002， 38528799.7425，12.5000，桥\n"},
        {"U+3000 is a blank", "P1\u300030.5\u3000\u3000114.3 12.5\n\u3000\n",
         "P1\u30003375580.0002\u3000\u300038528799.7425 12.5000\n\u3000\n"},
        {"and blanks around comma-separated fields", "P1,\u300030.5\u3000,114.3\n",
         "P1,\u30003375580.0002\u3000,38528799.7425\n"},
        {"a header after comments and blank lines", "# 测区\n\n点名 B L H\nP1 30.5 114.3 0\n",
         "# 测区\n\n点名 x y H\nP1 3375580.0002 38528799.7425 0.0000\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ConvertGeodeticText(row.input, chain, {}, 1), row.output);
    }
}

// Lines of any length are written alike: a later column that makes the
// line longer than the short lines the converter puts together on the stack,
// and a separator of hundreds of blanks that X Y Z writes a second time.
TEST(GeodeticLines, LongLinesAreWrittenAsShortOnes) {
    const Chain chain = ToPlane();
    const std::string column(300, 'c');
    EXPECT_EQ(ConvertGeodeticText("P1 30.5 114.3 12.5 " + column + "\n", chain, {}, 1),
              "P1 3375580.0002 38528799.7425 12.5000 " + column + "\n");
    const Chain toXyz(ParseReference("cgcs2000:blh"), ParseReference("cgcs2000:xyz"));
    const std::string gap(190, ' ');
    const std::string shortLine = ConvertGeodeticText("P1 30.5 114.3\n", toXyz, {}, 1);
    const std::string longLine =
        ConvertGeodeticText("P1" + gap + "30.5" + gap + "114.3\n", toXyz, {}, 1);
    std::string expected = shortLine;
    for (std::size_t at = expected.find(' '); at != std::string::npos;
         at = expected.find(' ', at + gap.size())) {
        expected.replace(at, 1, gap);
    }
    EXPECT_EQ(longLine, expected);
}

// Nothing to convert, from a view that points nowhere.
TEST(GeodeticLines, EmptyTextGivesNothing) {
    const Chain chain = ToPlane();
    EXPECT_EQ(ConvertGeodeticText(std::string_view(), chain, {}, 1), "");
    const geodesy::GeodeticLineConverter converter(chain, {});
    std::string out;
    const geodesy::LinesOutcome outcome = converter.ConvertLines(std::string_view(), out);
    EXPECT_EQ(outcome.lines, 0u);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(out, "");
}

TEST(GeodeticLines, WritesAnglesAsAsked) {
    const Chain chain(ParseReference("cgcs2000:gk3:38"), ParseReference("cgcs2000:blh"));
    GeodeticLineOptions options;
    options.outputAngles = geodesy::AngleFormat::Dms;
    EXPECT_EQ(ConvertGeodeticText("P1 3375580.0002 38528799.7425 5\n", chain, options, 1),
              "P1 30°30′00.00000″ 114°18′00.00000″ 5.0000\n");
    options.outputAngles = geodesy::AngleFormat::DmsDot;
    EXPECT_EQ(ConvertGeodeticText("P1 3375580.0002 38528799.7425\n", chain, options, 1),
              "P1 30.300000000 114.180000000\n");
}

// "度.分秒" input is degrees, minutes and seconds, never the plain decimal
// the text also is; every line of a file is read so, the first and the rest.
TEST(GeodeticLines, ReadsAnglesAsAsked) {
    const Chain chain(ParseReference("cgcs2000:blh"), ParseReference("cgcs2000:gk3:38"));
    GeodeticLineOptions options;
    options.inputAngles = geodesy::AngleFormat::DmsDot;
    const std::string point = "3375580.0002 38528799.7425 5.0000\n";
    EXPECT_EQ(ConvertGeodeticText("P1 30.3000 114.1800 5\nP2 30.30 114.18 5\n", chain, options, 1),
              "P1 " + point + "P2 " + point);
}

TEST(GeodeticLines, GeocentricTargetGetsTheThirdCoordinate) {
    const Chain chain(ParseReference("cgcs2000:blh"), ParseReference("cgcs2000:xyz"));
    bool assumed = false;
    const std::string out = ConvertGeodeticText("P1,30.5, 114.3,x\n", chain, {}, 1, &assumed);
    EXPECT_EQ(out, "P1,-2263466.1599, 5013021.8583, 3218254.5456,x\n");
    EXPECT_TRUE(assumed);
    bool kept = true;
    ConvertGeodeticText("P1 30.5 114.3\n", ToPlane(), {}, 1, &kept);
    EXPECT_FALSE(kept); // a plane result does not depend on the height
}

TEST(GeodeticLines, BadLinesAreNamed) {
    const Chain chain = ToPlane();
    struct Row {
        const char *input;
        const char *message;
    };
    const Row rows[] = {
        {"P1 30.5 114.3 0\nP2 95 114.3 0\n", "line 2: latitude '95' is beyond ±90°"},
        {"# c\nP1 30.5 114.3 0\nP2 30.5 abc 0\n", "line 3: 'abc' is no longitude"},
        {"P0 x y z\nP1 30.5 abc 0\n", "line 2: 'abc' is no longitude"},
        // Only the first line that is neither blank nor a comment is a
        // header when its coordinates are no numbers.
        {"P1 95 114.3 0\nP2 30.5 114.3 0\n", "line 1: latitude '95' is beyond ±90°"},
        {"P1 30.5 abc 0\n", "line 1: 'abc' is no longitude"},
        {"# c\nname B L H\nP1 30.5 abc 0\n", "line 3: 'abc' is no longitude"},
        {"# c\nname B L H\nname B L H\n", "line 3: 'B' is no latitude"},
        {"P1 30.5 114.3 0\rP2 30.5 abc 0\r", "line 2: 'abc' is no longitude"},
        {"P1 30.5 114.3 0\nP2 30.5\n",
         "line 2: a point name and 2 coordinates are needed, 2 fields found"},
        // A third field written as a number is the height, read or refused.
        {"P1,30.5,114.3,12.5\nP2,30.6,114.4,13.5m\n", "line 2: '13.5m' is no number"},
        {"P1 30.5 114.3 -1.2.3\n", "line 1: '-1.2.3' is no number"},
        {"P1 30.5 114.3 .5x\n", "line 1: '.5x' is no number"},
        {"P1 30.5 114.3 +7x\n", "line 1: '+7x' is no number"},
        {"P1 30.5 114.3 −7x\n", "line 1: '−7x' is no number"},
        {"P1 30.5 114.3 １２ｍ\n", "line 1: '１２ｍ' is no number"},
        {"P1 30.5 114.3 ．5米\n", "line 1: '．5米' is no number"},
        {"P1 30.5 114.3 0\nP2 10 160 0\n",
         "line 2: point B 10 L 160 is too far from the central meridian 114° for the "
         "Gauss–Krüger projection (more than 3900 km)"},
        // The first bad line counts, whether its point is bad or its text,
        // and whichever comes first among the lines read before converting.
        {"P1 30.5 114.3 0\nP2 30.5 114.3 0\nP3 10 160 0\nP4 30.5 abc 0\n",
         "line 3: point B 10 L 160 is too far from the central meridian 114° for the "
         "Gauss–Krüger projection (more than 3900 km)"},
        {"P1 30.5 114.3 0\nP2 30.5 114.3 0\n# c\nP3 30.5 abc 0\nP4 10 160 0\n",
         "line 4: 'abc' is no longitude"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.input);
        try {
            ConvertGeodeticText(row.input, chain, {}, 1);
            FAIL();
        } catch (const core::Error &e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

TEST(GeodeticLines, MissingShiftIsRefusedNamingIt) {
    try {
        Chain(ParseReference("cgcs2000:blh"), ParseReference("xa80:gk3:38"));
        FAIL();
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find("needs a datum shift"), std::string::npos);
    }
}

std::string BigFile(std::size_t lines, std::size_t badLine) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> lat(20, 50), lon(112.6, 115.4);
    std::string text = "name B L H\n";
    char buffer[128];
    for (std::size_t i = 1; i <= lines; ++i) {
        if (i == badLine) {
            text += "bad 30.5 x 1\n";
            continue;
        }
        std::snprintf(buffer, sizeof buffer, "P%zu %.9f %.9f %.3f%s", i, lat(random), lon(random),
                      static_cast<double>(i % 1000),
                      i % 3 == 0 ? "\r\n" : (i % 7 == 0 ? "\r" : "\n"));
        text += buffer;
    }
    return text;
}

TEST(GeodeticLines, ThreadsAndBlocksGiveTheSameBytes) {
    const Chain chain = ToPlane();
    const std::string text = BigFile(40000, 0);
    const std::string one = ConvertGeodeticText(text, chain, {}, 1);
    EXPECT_EQ(ConvertGeodeticText(text, chain, {}, 2), one);
    EXPECT_EQ(ConvertGeodeticText(text, chain, {}, 5), one);
    // Read in odd-sized reads and pieces, as a large file is.
    testing_support::StringSink sink;
    const geodesy::GeodeticStreamSummary summary = geodesy::ConvertGeodeticStream(
        std::make_unique<testing_support::MemorySource>(text, 100003), chain, {}, sink, {}, 2,
        70001);
    EXPECT_EQ(sink.text, one);
    EXPECT_EQ(summary.lines, 40001U);
}

// A CR at the end of a block may be the first half of CR LF: fed a byte at a
// time, every kind of line end comes out as it went in.
TEST(GeodeticLines, LineEndsSurviveAnyCut) {
    const Chain chain = ToPlane();
    const std::string text =
        "name B L\r\nP1 30.5 114.3\rP2 30.5 114.3\r\n\r\rP3 30.5 114.3\nP4 30.5 114.3\r";
    const std::string whole = ConvertGeodeticText(text, chain, {}, 1);
    for (const std::size_t pieceBytes : {std::size_t{1}, std::size_t{5}}) {
        testing_support::StringSink sink;
        const geodesy::GeodeticStreamSummary summary =
            geodesy::ConvertGeodeticStream(std::make_unique<testing_support::MemorySource>(text, 1),
                                           chain, {}, sink, {}, 2, pieceBytes);
        EXPECT_EQ(sink.text, whole);
        EXPECT_EQ(summary.lines, 7U);
    }
    EXPECT_EQ(whole, "name x y\r\nP1 3375580.0002 38528799.7425\rP2 3375580.0002 38528799.7425\r\n"
                     "\r\rP3 3375580.0002 38528799.7425\nP4 3375580.0002 38528799.7425\r");
}

TEST(GeodeticLines, ThreadedErrorNamesTheFirstBadLine) {
    const Chain chain = ToPlane();
    const std::string text = BigFile(40000, 31234) + "bad 1 2 x y\nP 95 1 1\n";
    try {
        ConvertGeodeticText(text, chain, {}, 2);
        FAIL();
    } catch (const core::Error &e) {
        EXPECT_STREQ(e.what(), "line 31235: 'x' is no longitude");
    }
}

} // namespace
