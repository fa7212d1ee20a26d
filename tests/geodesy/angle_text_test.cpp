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

struct ReadRow {
    const char *text;
    AngleKind kind;
    AngleFormat format;
    double degrees;
};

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
    std::uint64_t state = 42;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const int digits = 1 + static_cast<int>((state >> 33) % 21);
        const int point = static_cast<int>((state >> 40) % static_cast<std::uint64_t>(digits + 1));
        std::string text = (state >> 63) != 0 ? "-" : "";
        std::uint64_t digitState = state;
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) {
                text += '.';
            }
            digitState = digitState * 6364136223846793005ULL + 1442695040888963407ULL;
            text += static_cast<char>('0' + (digitState >> 59) % 10);
        }
        // Keep latitudes in range: at most two digits before the point.
        if (point <= 2 && point > 0) {
            texts.push_back(text);
        }
    }
    for (const std::string &text : texts) {
        const std::string plain = text[0] == '+' ? text.substr(1) : text;
        double expected = 0;
        const auto [end, error] =
            std::from_chars(plain.data(), plain.data() + plain.size(), expected);
        if (error != std::errc() || end != plain.data() + plain.size() ||
            std::fabs(expected) > 90) {
            continue;
        }
        const double read = ReadAngle(text, AngleKind::Latitude, AngleFormat::Degrees);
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
    };
    for (const ReadRow &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_THROW(ReadAngle(row.text, row.kind, row.format), core::Error);
    }
}

TEST(AngleText, LatitudeBeyondNinetyIsNamed) {
    try {
        ReadAngle("95", AngleKind::Latitude, AngleFormat::Degrees);
        FAIL();
    } catch (const core::Error &e) {
        EXPECT_STREQ(e.what(), "latitude '95' is beyond ±90°");
    }
}

struct WriteRow {
    double degrees;
    AngleFormat format;
    const char *text;
};

TEST(AngleText, Writes) {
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
    EXPECT_THROW(FormatAngle(std::nan(""), AngleFormat::Degrees), core::Error);
}

TEST(AngleText, DmsDotRoundTrips) {
    for (double d = -89.9; d < 90; d += 0.37) {
        const std::string text = FormatAngle(d, AngleFormat::DmsDot);
        EXPECT_NEAR(ReadAngle(text, AngleKind::Latitude, AngleFormat::DmsDot), d, 0.5e-5 / 3600)
            << text;
        const std::string dms = FormatAngle(d, AngleFormat::Dms);
        EXPECT_NEAR(ReadAngle(dms, AngleKind::Latitude, AngleFormat::Dms), d, 0.5e-5 / 3600) << dms;
    }
}

} // namespace
