// The window's note on points converted beyond a site's calibrated area:
// "超出校正范围" in the 说明 column, both ways, beside the zone's note.
#include "ui/geodesy_controller.h"
#include "ui/geodesy_site_area.h"

#include "site/site_chain.h"
#include "site/site_solver.h"
#include "tests/site/site_points.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ui {
namespace {

// Fixed notation, as a user would type the cell. Ten decimals of a degree step by about 0.01 mm on
// the ground and four decimals of a metre by 0.1 mm, so rounding does not move a test point
// noticeably.
QString Text(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return QString::fromLatin1(text);
}

TEST(GeodesySiteArea, NotesThePointsBeyondTheArea) {
    const site_test::KnownSite known;
    const site_test::MadePoints made = site_test::MakePoints(known, 9, 0.05, 0.004, 0.01);
    // The site is solved here from the nine made points, so its calibrated area comes from the
    // same points that the rows below are placed against.
    const site::StoredSite stored{
        "A",
        site::SolveSite(made.points, site_test::OptionsOf(known, site::HeightRequest::Auto)).site};
    const geodesy::Reference blh = geodesy::ParseReference("cgcs2000:blh");
    const auto &first = made.points.front().source;
    const auto &middle = made.points[4].local;
    struct Row {
        const char *name;
        bool ontoGrid;
        std::array<QString, 3> coordinates;
        QString note;
    };
    // The far points are shifted well clear of the common points: 0.3° more latitude is about 33
    // km north, and 9000 less in the second grid coordinate is 9 km. The other two rows use a
    // common point itself and expect an empty note.
    const Row rows[] = {
        {"common_point_onto",
         true,
         {Text(first[0], 10), Text(first[1], 10), Text(first[2], 4)},
         {}},
        {"far_point_onto",
         true,
         {Text(first[0] + 0.3, 10), Text(first[1], 10), Text(first[2], 4)},
         QStringLiteral("超出校正范围")},
        {"middle_point_from",
         false,
         {Text(static_cast<double>(middle[0]), 4), Text(static_cast<double>(middle[1]), 4),
          QStringLiteral("20")},
         {}},
        {"far_point_from",
         false,
         {Text(static_cast<double>(middle[0]), 4), Text(static_cast<double>(middle[1]) - 9000, 4),
          QStringLiteral("20")},
         QStringLiteral("超出校正范围")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<site::ChainEnd> from = site::ReferenceEnd(blh);
        std::optional<site::ChainEnd> to = site::SiteEnd(stored);
        // The ends are built as geodetic to site; swapping them gives the opposite direction with
        // the same site.
        if (!row.ontoGrid) {
            std::swap(from, to);
        }
        // Made after the swap, because the watch takes the ends in conversion order, and from the
        // same two ends as the chain below. The test keeps ownership and lends the conversion a
        // plain pointer.
        const auto watch = WatchSiteAreas(from, to);
        ASSERT_TRUE(watch);
        const geodesy::Chain chain = site::SiteChain(*from, *to, std::nullopt);
        bool heightAssumed = false;
        const GeodesyResultRow result = ConvertGeodesyPoint(
            chain, {QStringLiteral("P"), row.coordinates}, geodesy::AngleFormat::Degrees,
            geodesy::AngleFormat::Degrees, heightAssumed, nullptr, watch.get());
        // Lying beyond the area is a remark and not a failure: the far points must convert without
        // a problem and carry just the note.
        EXPECT_TRUE(result.problem.isEmpty()) << result.problem.toStdString();
        EXPECT_EQ(result.note, row.note);
    }
    // Neither end a site: no watch, no note.
    std::optional<site::ChainEnd> a = site::ReferenceEnd(blh);
    std::optional<site::ChainEnd> b = site::ReferenceEnd(blh);
    EXPECT_FALSE(WatchSiteAreas(a, b));
}

TEST(GeodesySiteArea, NotesAreCountedByKind) {
    struct Row {
        const char *name;
        QString note;
        bool area, other;
    };
    // The "height" text contains the plain area text, yet must count as an area note alone. The
    // "both" text is two notes joined by "；" and must count once for each kind.
    const Row rows[] = {
        {"none", {}, false, false},
        {"zone", QStringLiteral("超出本带（±1.5°）"), false, true},
        {"area", QStringLiteral("超出校正范围"), true, false},
        {"height", QStringLiteral("高程超出校正范围"), true, false},
        {"both", QStringLiteral("超出本带（±3°）；超出校正范围"), true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HasAreaNote(row.note), row.area);
        EXPECT_EQ(HasOtherNote(row.note), row.other);
    }
    // A note is added after another with "；".
    site::AreaWatch watch;
    QString note = QStringLiteral("超出本带（±3°）");
    // AddAreaNote compares the watch with this earlier reading. With the counts unchanged the note
    // stays as it was; once beyond has risen by one, the area note is appended.
    const AreaCounts before = ReadAreaWatch(&watch);
    AddAreaNote(note, &watch, before);
    EXPECT_EQ(note, QStringLiteral("超出本带（±3°）"));
    ++watch.beyond;
    AddAreaNote(note, &watch, before);
    EXPECT_EQ(note, QStringLiteral("超出本带（±3°）；超出校正范围"));
}

} // namespace
} // namespace ui
