// Angle texts: reading in every format, writing with carries, refusals.
#include "geodesy/angle_text.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using geodesy::AngleFormat;
using geodesy::AngleKind;
using geodesy::FormatAngle;
using geodesy::ReadAngle;

// Rows are filled by position, so the order of the members matters: the text, how it is to be
// read, then the angle it must give. Tables of texts that must be refused reuse the type with 0 as
// a filler that their loop does not look at.
struct ReadRow {
    const char *text;
    AngleKind kind;
    AngleFormat format;
    double degrees;
};

// A text with marks or colons is read by its marks whichever format is asked for; the format
// decides what a bare number means. "30.3" is 30.3° in Degrees, but in DmsDot the digits after the
// point go in pairs, minutes first, and missing ones count as zero: "30.3" is 30°30′, so 30.5, and
// "30.303050000" is 30°30′30.50000″.
TEST(AngleText, Reads) {
    const ReadRow rows[] = {
        {"30.5", AngleKind::Latitude, AngleFormat::Degrees, 30.5},
        {"-114.25", AngleKind::Longitude, AngleFormat::Degrees, -114.25},
        {"30°30′30.5″", AngleKind::Latitude, AngleFormat::Degrees, 30 + 30 / 60.0 + 30.5 / 3600},
        {"30d30'30.5\"N", AngleKind::Latitude, AngleFormat::Dms, 30 + 30 / 60.0 + 30.5 / 3600},
        {"30d30'30.5\"S", AngleKind::Latitude, AngleFormat::Dms, -(30 + 30 / 60.0 + 30.5 / 3600)},
        {"114:20:10E", AngleKind::Longitude, AngleFormat::Degrees, 114 + 20 / 60.0 + 10 / 3600.0},
        {"90", AngleKind::Latitude, AngleFormat::Degrees, 90},
        {"30.303050000", AngleKind::Latitude, AngleFormat::DmsDot, 30 + 30 / 60.0 + 30.5 / 3600},
        {"-114.2", AngleKind::Longitude, AngleFormat::DmsDot, -(114 + 20 / 60.0)},
        {"114", AngleKind::Longitude, AngleFormat::DmsDot, 114},
        {"30.3", AngleKind::Latitude, AngleFormat::DmsDot, 30.5},
        {"S30d30'30.5\"", AngleKind::Latitude, AngleFormat::Degrees,
         -(30 + 30 / 60.0 + 30.5 / 3600)},
        {"-30°30′", AngleKind::Latitude, AngleFormat::Degrees, -30.5},
        {"+114d18'", AngleKind::Longitude, AngleFormat::Degrees, 114.3},
        {"30n", AngleKind::Latitude, AngleFormat::Degrees, 30},
        {"114*18", AngleKind::Longitude, AngleFormat::Degrees, 114.3},
        {"30d30'30''", AngleKind::Latitude, AngleFormat::Degrees, 30 + 30 / 60.0 + 30 / 3600.0},
    };
    for (const ReadRow &row : rows) {
        SCOPED_TRACE(row.text);
        // The expected values are sums of rounded quotients such as 30 / 60.0, so the last bits
        // may differ from what the reader computes. Near 114 neighbouring doubles lie about
        // 1.4e-14 apart; 1e-13 leaves room for a few such steps and is still far below any digit
        // written in these texts.
        EXPECT_NEAR(ReadAngle(row.text, row.kind, row.format), row.degrees, 1e-13);
    }
}

// What a Chinese keyboard types reads as the plain form: full-width
// digits, point, colon, letters and signs, the minus sign, 度分秒, the
// quotes of an input method, and d m s in letters.
TEST(AngleText, ReadsWhatAChineseKeyboardTypes) {
    // 30°30′30.5″, about 30.5084722°, the one angle that most rows spell in a different way.
    const double dms = 30 + 30 / 60.0 + 30.5 / 3600;
    // The letter s is the delicate one, being both seconds and south. "30d30m30.5s" is positive,
    // since m marked the minutes and s closes the seconds; a second letter, as in "30d30m30.5sS",
    // is then the hemisphere and turns the value negative. The long full-width row has 26
    // characters of three bytes each, 78 bytes in UTF-8, so a limit counted in bytes for plain
    // digits would show up here.
    const ReadRow rows[] = {
        {"３０．５", AngleKind::Latitude, AngleFormat::Degrees, 30.5},
        {"１１４．３", AngleKind::Longitude, AngleFormat::Dms, 114.3},
        {"－３０．５", AngleKind::Latitude, AngleFormat::Degrees, -30.5},
        {"＋３０．５", AngleKind::Latitude, AngleFormat::Degrees, 30.5},
        {"−30.5", AngleKind::Latitude, AngleFormat::Degrees, -30.5},
        {"−30°30′30.5″", AngleKind::Latitude, AngleFormat::Degrees, -dms},
        {"30.12345678901234567890123", AngleKind::Latitude, AngleFormat::Degrees,
         30.12345678901234567890123},
        {"３０．１２３４５６７８９０１２３４５６７８９０１２３", AngleKind::Latitude,
         AngleFormat::Degrees, 30.12345678901234567890123},
        {"30度30分30.5秒", AngleKind::Latitude, AngleFormat::Degrees, dms},
        {"３０度３０分３０．５秒", AngleKind::Latitude, AngleFormat::Dms, dms},
        {"30度30.5分", AngleKind::Latitude, AngleFormat::Degrees, 30 + 30.5 / 60},
        {"30度", AngleKind::Latitude, AngleFormat::Degrees, 30},
        {"30度30分30.5秒Ｎ", AngleKind::Latitude, AngleFormat::Degrees, dms},
        {"30度30分30.5秒S", AngleKind::Latitude, AngleFormat::Degrees, -dms},
        {"114度18分Ｅ", AngleKind::Longitude, AngleFormat::Degrees, 114.3},
        {"30d30m30.5s", AngleKind::Latitude, AngleFormat::Degrees, dms},
        {"30D30M30.5S", AngleKind::Latitude, AngleFormat::Degrees, dms},
        {"30d30m30s", AngleKind::Latitude, AngleFormat::Degrees, 30 + 30 / 60.0 + 30 / 3600.0},
        {"30d30m30.5sS", AngleKind::Latitude, AngleFormat::Degrees, -dms},
        {"S30d30m30.5s", AngleKind::Latitude, AngleFormat::Degrees, -dms},
        {"-30d30m30.5s", AngleKind::Latitude, AngleFormat::Degrees, -dms},
        {"30d30.5m", AngleKind::Latitude, AngleFormat::Degrees, 30 + 30.5 / 60},
        {"30d30.5mS", AngleKind::Latitude, AngleFormat::Degrees, -(30 + 30.5 / 60)},
        // Without m for the minutes an s is south, as it always was.
        {"30d30'30.5S", AngleKind::Latitude, AngleFormat::Degrees, -dms},
        {"30.5s", AngleKind::Latitude, AngleFormat::Degrees, -30.5},
        {"30°30‘30.5“", AngleKind::Latitude, AngleFormat::Degrees, dms},
        {"30°30’30.5”", AngleKind::Latitude, AngleFormat::Degrees, dms},
        {"30º30ʹ30.5ʺ", AngleKind::Latitude, AngleFormat::Degrees, dms},
        {"30˚30´30.5˝", AngleKind::Latitude, AngleFormat::Degrees, dms},
        {"30°30＇30.5＂", AngleKind::Latitude, AngleFormat::Degrees, dms},
        {"３０：３０：３０．５", AngleKind::Latitude, AngleFormat::Degrees, dms},
        {"–30.5", AngleKind::Latitude, AngleFormat::Degrees, -30.5},
        {"３０．３０３０５", AngleKind::Latitude, AngleFormat::DmsDot, dms},
        {"－１１４．２", AngleKind::Longitude, AngleFormat::DmsDot, -(114 + 20 / 60.0)},
        {"−114.2", AngleKind::Longitude, AngleFormat::DmsDot, -(114 + 20 / 60.0)},
    };
    for (const ReadRow &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_NEAR(ReadAngle(row.text, row.kind, row.format), row.degrees, 1e-13);
    }
}

// Decimal degrees are read correctly rounded, as std::from_chars reads them,
// whether the short form reads them (at most 19 digits whose whole number is
// at most 2^53, at most 22 decimals) or the general one: the edges of the
// short form, then random texts of 1 to 21 digits.
TEST(AngleText, DecimalDegreesAreCorrectlyRounded) {
    // Neighbours in the list sit on either side of a limit. Without its point "9.007199254740992"
    // is exactly 2^53 and "9.007199254740993" is one more; the two tiny values differ by a single
    // decimal place. "-0", ".5" and "5." cover a signed zero and a missing digit on either side of
    // the point.
    std::vector<std::string> texts = {
        "0",
        "-0",
        "+0.0",
        ".5",
        "5.",
        "-.25",
        "30.123456789",
        "9.007199254740992",
        "9.007199254740993",
        "90.07199254740993",
        "1234567890123456789",
        "0.1234567890123456789",
        "12345678901234567890",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "-114.0000000000000000001",
        "89.99999999999999999",
    };
    // A fixed seed and plain unsigned arithmetic, which wraps by definition, give the same texts
    // on every run and machine, so a failure can be repeated.
    std::uint64_t state = 42;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const int digits = 1 + static_cast<int>((state >> 33) % 21);
        // Ranges from 0 to digits, both included. At either end no point is written: the loop
        // below skips position 0 and never reaches position digits.
        const int point = static_cast<int>((state >> 40) % static_cast<std::uint64_t>(digits + 1));
        std::string text = (state >> 63) != 0 ? "-" : "";
        // The digits advance a copy, so the outer sequence moves one step per text however many
        // digits that text has.
        std::uint64_t digitState = state;
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) {
                text += '.';
            }
            digitState = digitState * 6364136223846793005ULL + 1442695040888963407ULL;
            // The digit comes from the top five bits, 0 to 31, as the low bits of such a generator
            // repeat after short periods.
            text += static_cast<char>('0' + (digitState >> 59) % 10);
        }
        // Keep latitudes in range: at most two digits before the point.
        if (point <= 2 && point > 0) {
            // A point of 0 is dropped because its text is a whole number of up to 21 digits. Where
            // point equals digits the text stays whole but short, such as "47", and is kept.
            texts.push_back(text);
        }
    }
    for (const std::string &text : texts) {
        // std::from_chars takes a leading minus but no plus, so the plus is cut off for the
        // reference value only; ReadAngle still gets the text as it stands.
        const std::string plain = text[0] == '+' ? text.substr(1) : text;
        double expected = 0;
        const auto [end, error] =
            std::from_chars(plain.data(), plain.data() + plain.size(), expected);
        // Two digits before the point still allow values such as 95.3, which ReadAngle refuses as
        // a latitude; they are passed over here, as is a text that std::from_chars does not use up
        // to its end.
        if (error != std::errc() || end != plain.data() + plain.size() ||
            std::fabs(expected) > 90) {
            continue;
        }
        const double read = ReadAngle(text, AngleKind::Latitude, AngleFormat::Degrees);
        // Comparing bytes is stricter than ==, which takes -0.0 and 0.0 as equal: "-0" has to keep
        // its sign. ASSERT stops at the first difference instead of reporting thousands.
        ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text;
    }
}

TEST(AngleText, Refuses) {
    const ReadRow rows[] = {
        {"", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"abc", AngleKind::Longitude, AngleFormat::Degrees, 0},
        {"30 30 30", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"90.0000001", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"-91", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"30N", AngleKind::Longitude, AngleFormat::Degrees, 0},
        {"114E", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"nan", AngleKind::Longitude, AngleFormat::Degrees, 0},
        {"inf", AngleKind::Longitude, AngleFormat::Degrees, 0},
        {"1e400", AngleKind::Longitude, AngleFormat::Degrees, 0},
        {"30.6000", AngleKind::Latitude, AngleFormat::DmsDot, 0},
        {"30.3060", AngleKind::Latitude, AngleFormat::DmsDot, 0},
        {"1e2", AngleKind::Latitude, AngleFormat::DmsDot, 0},
        {"91.0", AngleKind::Latitude, AngleFormat::DmsDot, 0},
        {"", AngleKind::Latitude, AngleFormat::DmsDot, 0},
        {"30.5x", AngleKind::Latitude, AngleFormat::DmsDot, 0},
        // Without marks a hemisphere letter does not tell the format, nor
        // do blanks.
        {"30.3030N", AngleKind::Latitude, AngleFormat::DmsDot, 0},
        {"30 30 30.5", AngleKind::Latitude, AngleFormat::DmsDot, 0},
        // Blanks of every kind: GeographicLib drops a no-break space and
        // reads "30 30" so written as 3030°.
        {"30\u00A030", AngleKind::Longitude, AngleFormat::Degrees, 0},
        {"30\u202F30", AngleKind::Longitude, AngleFormat::Degrees, 0},
        {"30\u300030", AngleKind::Longitude, AngleFormat::Degrees, 0},
        {"３０　", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"３０　", AngleKind::Latitude, AngleFormat::DmsDot, 0},
        // Bytes that are no UTF-8; GeographicLib reads a Latin-1 0xB0 as °.
        {"30\xB0"
         "30",
         AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"30\xA1\xE3", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"\xEF\xBC", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"30\xC0\xB0", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"三十度", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"30°x", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"３０Ｅ", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"30m30d", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"-", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"－", AngleKind::Latitude, AngleFormat::Degrees, 0},
        {"度", AngleKind::Latitude, AngleFormat::Degrees, 0},
    };
    for (const ReadRow &row : rows) {
        SCOPED_TRACE(row.text);
        // An exception of another type fails the row too, so whatever a library underneath throws
        // has to arrive as core::Error.
        EXPECT_THROW(ReadAngle(row.text, row.kind, row.format), core::Error);
    }
}

// In "度.分秒" format a text with marks of degrees, minutes or seconds, or
// colons, is read as degrees, minutes and seconds: it cannot be mistaken.
// Digits whose minutes or seconds reach 60 are refused as such.
TEST(AngleText, DmsDotFormatReadsMarkedTextsAndNamesSixty) {
    const double dms = 30 + 30 / 60.0 + 30.5 / 3600;
    const ReadRow rows[] = {
        {"30°30′30.5″", AngleKind::Latitude, AngleFormat::DmsDot, dms},
        {"30度30分30.5秒", AngleKind::Latitude, AngleFormat::DmsDot, dms},
        {"30d30m30.5s", AngleKind::Latitude, AngleFormat::DmsDot, dms},
        {"30d30'30.5\"", AngleKind::Latitude, AngleFormat::DmsDot, dms},
        {"30:30:30.5", AngleKind::Latitude, AngleFormat::DmsDot, dms},
        {"30d30m30.5", AngleKind::Latitude, AngleFormat::DmsDot, dms},
        {"114°20′W", AngleKind::Longitude, AngleFormat::DmsDot, -(114 + 20 / 60.0)},
        // Still "度.分秒" without marks.
        {"30.3030", AngleKind::Latitude, AngleFormat::DmsDot, 30 + 30 / 60.0 + 30 / 3600.0},
    };
    for (const ReadRow &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_NEAR(ReadAngle(row.text, row.kind, row.format), row.degrees, 1e-12);
    }
    // "114.0060" is read as a latitude on purpose: it is beyond 90° and also has 60 seconds, and
    // the sixty must be what is reported. So the digits have to be checked before the range.
    for (const char *text : {"30.6000", "30.3060", "114.0060", "３０．６０"}) {
        SCOPED_TRACE(text);
        // EXPECT_THROW would check the type alone; catching the error by hand gives access to its
        // kind.
        try {
            ReadAngle(text, AngleKind::Latitude, AngleFormat::DmsDot);
            ADD_FAILURE() << "read";
        } catch (const core::Error &e) {
            EXPECT_EQ(e.Kind(), core::ErrorKind::MinutesOrSecondsOfSixty) << e.what();
        }
    }
    // A marked text is no "度.分秒" and says nothing about sixty.
    EXPECT_THROW(ReadAngle("30°60′", AngleKind::Latitude, AngleFormat::DmsDot), core::Error);
}

// A sign goes at the very start and never beside a hemisphere letter:
// GeographicLib sums the pieces between inner signs ("30-30-30" is −30,
// "30°-30'" 29.5, "-30.5S" +30.5), which is never what was meant. Each is
// refused with its own text named, in every form a sign or dash is typed.
TEST(AngleText, RefusesASignInsideOrBesideAHemisphere) {
    // Holds the full message in place of an angle, since each of these texts must be refused with
    // its exact wording.
    struct Row {
        const char *text;
        AngleKind kind;
        AngleFormat format;
        const char *message;
    };
    const Row rows[] = {
        {"30-30-30", AngleKind::Latitude, AngleFormat::Degrees, "'30-30-30' is no latitude"},
        {"114-18-00", AngleKind::Longitude, AngleFormat::Dms, "'114-18-00' is no longitude"},
        {"30°-30'", AngleKind::Latitude, AngleFormat::Degrees, "'30°-30'' is no latitude"},
        {"30°30'-30\"", AngleKind::Latitude, AngleFormat::Degrees, "'30°30'-30\"' is no latitude"},
        {"30+30", AngleKind::Latitude, AngleFormat::Degrees, "'30+30' is no latitude"},
        {"30d+0.5", AngleKind::Latitude, AngleFormat::Degrees, "'30d+0.5' is no latitude"},
        {"--30", AngleKind::Latitude, AngleFormat::Degrees, "'--30' is no latitude"},
        {"+-30", AngleKind::Latitude, AngleFormat::Degrees, "'+-30' is no latitude"},
        {"7.0E+1", AngleKind::Longitude, AngleFormat::Degrees, "'7.0E+1' is no longitude"},
        {"30−30−30", AngleKind::Latitude, AngleFormat::Degrees, "'30−30−30' is no latitude"},
        {"30－30", AngleKind::Latitude, AngleFormat::Degrees, "'30－30' is no latitude"},
        {"30–30", AngleKind::Latitude, AngleFormat::Degrees, "'30–30' is no latitude"},
        {"30—30", AngleKind::Latitude, AngleFormat::Degrees, "'30—30' is no latitude"},
        {"30‐30", AngleKind::Latitude, AngleFormat::Degrees, "'30‐30' is no latitude"},
        {"30＋30", AngleKind::Latitude, AngleFormat::Degrees, "'30＋30' is no latitude"},
        {"30度-30分", AngleKind::Latitude, AngleFormat::Degrees, "'30度-30分' is no latitude"},
        {"30d30m-30s", AngleKind::Latitude, AngleFormat::Degrees, "'30d30m-30s' is no latitude"},
        {"-30.5S", AngleKind::Latitude, AngleFormat::Degrees, "'-30.5S' is no latitude"},
        {"+30.5N", AngleKind::Latitude, AngleFormat::Degrees, "'+30.5N' is no latitude"},
        {"N-30", AngleKind::Latitude, AngleFormat::Degrees, "'N-30' is no latitude"},
        {"-114E", AngleKind::Longitude, AngleFormat::Degrees, "'-114E' is no longitude"},
        {"−114°18′W", AngleKind::Longitude, AngleFormat::Degrees, "'−114°18′W' is no longitude"},
        {"-30d30m30.5sS", AngleKind::Latitude, AngleFormat::Degrees,
         "'-30d30m30.5sS' is no latitude"},
        {"70:01:15W+0:0:30E", AngleKind::Longitude, AngleFormat::Degrees,
         "'70:01:15W+0:0:30E' is no longitude"},
        {"30.30-30", AngleKind::Latitude, AngleFormat::DmsDot,
         "'30.30-30' is no latitude in degrees.minutes-seconds (DD.MMSSsss)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        try {
            // The value is kept so that a failure shows what the text was mistaken for, such as
            // 29.5 for "30°-30'".
            const double value = ReadAngle(row.text, row.kind, row.format);
            ADD_FAILURE() << "read as " << value;
        } catch (const core::Error &e) {
            // The whole message is compared, so the quoted text must be what was typed: '30−30−30'
            // keeps its Unicode minus signs even though the reader treats them like a plain one.
            EXPECT_STREQ(e.what(), row.message);
            EXPECT_EQ(e.Kind(), core::ErrorKind::NotAnAngle);
        }
    }
    try {
        // ReadAngleOf is given the name of the quantity instead of a kind, and that name ends the
        // message.
        geodesy::ReadAngleOf("114-3", "central meridian", AngleFormat::Degrees);
        ADD_FAILURE();
    } catch (const core::Error &e) {
        EXPECT_STREQ(e.what(), "'114-3' is no central meridian");
    }
}

TEST(AngleText, LatitudeBeyondNinetyIsNamed) {
    try {
        // "95" is a well-formed number, so the message must speak of the range and not say that
        // the text is no latitude.
        ReadAngle("95", AngleKind::Latitude, AngleFormat::Degrees);
        FAIL();
    } catch (const core::Error &e) {
        EXPECT_STREQ(e.what(), "latitude '95' is beyond ±90°");
    }
}

// The reverse of ReadRow: the angle comes first and the text is the expected result.
struct WriteRow {
    double degrees;
    AngleFormat format;
    const char *text;
};

TEST(AngleText, Writes) {
    // Rounding has to come before the split into parts. 30 - 0.000001 / 3600 is 29°59′59.999999″;
    // at five decimals the seconds become 60 and must carry through the minutes to
    // 30°00′00.00000″, while 59.999994″ rounds down and carries nothing. -1e-12 rounds to zero and
    // loses its minus. In DmsDot minutes and seconds keep their leading zeros, as in "114.0507…"
    // for 5′7″, or the digit pairs would shift.
    const WriteRow rows[] = {
        {30.5, AngleFormat::Degrees, "30.5000000000"},
        {-114.123456789012, AngleFormat::Degrees, "-114.1234567890"},
        {-1e-12, AngleFormat::Degrees, "0.0000000000"},
        {30 + 30 / 60.0 + 30.5 / 3600, AngleFormat::Dms, "30°30′30.50000″"},
        {-(30 + 30 / 60.0 + 30.5 / 3600), AngleFormat::Dms, "-30°30′30.50000″"},
        {30 - 0.000001 / 3600, AngleFormat::Dms, "30°00′00.00000″"},
        {29 + 59 / 60.0 + 59.999994 / 3600, AngleFormat::Dms, "29°59′59.99999″"},
        {30 + 30 / 60.0 + 30.5 / 3600, AngleFormat::DmsDot, "30.303050000"},
        {114 + 5 / 60.0 + 7.12345 / 3600, AngleFormat::DmsDot, "114.050712345"},
        {0.0, AngleFormat::Dms, "0°00′00.00000″"},
    };
    for (const WriteRow &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(FormatAngle(row.degrees, row.format), row.text);
    }
    // Not a number has no text; it is refused rather than written as "nan".
    EXPECT_THROW(FormatAngle(std::nan(""), AngleFormat::Degrees), core::Error);
}

TEST(AngleText, DmsDotRoundTrips) {
    // A step of 0.37° is 22′12″, so from -89°54′ every fifth value falls on a whole minute: -89.9
    // + 5 × 0.37 is -88°03′. There floating-point noise can leave 59.9999999″, which must be
    // carried, as a written 60 would be refused on reading. The sum's own drift does no harm,
    // because each text is compared with the d it was made from.
    for (double d = -89.9; d < 90; d += 0.37) {
        const std::string text = FormatAngle(d, AngleFormat::DmsDot);
        // Seconds are written with five decimals, so rounding may move the angle by half of
        // 0.00001″, about 1.4e-9°. Reading back may add nothing noticeable to that.
        EXPECT_NEAR(ReadAngle(text, AngleKind::Latitude, AngleFormat::DmsDot), d, 0.5e-5 / 3600)
            << text;
        const std::string dms = FormatAngle(d, AngleFormat::Dms);
        // The same bound holds, since Dms also writes five decimals of a second.
        EXPECT_NEAR(ReadAngle(dms, AngleKind::Latitude, AngleFormat::Dms), d, 0.5e-5 / 3600) << dms;
    }
}

} // namespace
