// Angle texts: reading in every format, writing with carries, refusals.
#include "geodesy/angle_text.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>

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
