// Sites in the parameter file: saved into a file with LF ends, comments,
// four-parameter sets and a datum shift, every other byte stays; read back,
// the site is the same to the last bit and converts the same; a section
// with a key missing or unreadable is refused naming the section and key.
#include "site_points.h"

#include "site/site_file.h"
#include "site/site_solver.h"

#include "calibration/parameter_file.h"

#include "core/atomic_file.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using site::HeightRequest;
using site::StoredSite;
using site_test::KnownSite;

const std::string kExisting = "; 参数文件\n"
                              "[54-80]\n"
                              "a=1\n"
                              "b=2\n"
                              "c=1.000001\n"
                              "d=0.00002\n"
                              "\n"
                              "# 城区的七参数\n"
                              "[七参数 城区]\n"
                              "dx=-15.415000\n"
                              "dy=126.372000\n"
                              "dz=95.183000\n"
                              "rx=0.300000000\n"
                              "ry=-0.100000000\n"
                              "rz=0.250000000\n"
                              "ppm=-1.200000000\n"
                              "convention=cf\n"
                              "rotation=small\n"
                              "[M-N] ; custom pair\n"
                              "a=0\n"
                              "b=0\n"
                              "c=1\n"
                              "d=0\n";

StoredSite Solved(const char *name, const char *shift, const char *plane, HeightRequest height,
                  int points) {
    KnownSite known;
    known.shift = shift;
    known.plane = plane;
    const auto made = site_test::MakePoints(known, points, 0.12, 0.004, 0.012);
    return {name, site::SolveSite(made.points, OptionsOf(known, height)).site};
}

// Bit for bit: every value of one site is the value of the other.
void ExpectSameSite(const site::Site &got, const site::Site &want) {
    EXPECT_EQ(geodesy::ReferenceText(got.source), geodesy::ReferenceText(want.source));
    EXPECT_EQ(geodesy::ReferenceText(got.plane), geodesy::ReferenceText(want.plane));
    ASSERT_EQ(got.shift.has_value(), want.shift.has_value());
    if (want.shift) {
        EXPECT_EQ(geodesy::ExactShiftText(*got.shift), geodesy::ExactShiftText(*want.shift));
    }
    EXPECT_EQ(got.shiftInverted, want.shiftInverted);
    EXPECT_EQ(got.parameters, want.parameters);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.coefficients, want.coefficients);
    EXPECT_EQ(std::memcmp(&got.centreX, &want.centreX, 10), 0);
    EXPECT_EQ(std::memcmp(&got.centreY, &want.centreY, 10), 0);
}

TEST(SiteFile, SavedSiteKeepsEveryOtherByteAndReadsBackTheSame) {
    struct Row {
        const char *name;
        StoredSite site;
    };
    const Row rows[] = {
        {"quadratic, no shift",
         Solved("工地A", "", "cgcs2000:gk:114", HeightRequest::Quadratic, 9)},
        {"fixed, seven parameters", Solved("Bridge 2", "7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2",
                                           "xa80:gk3:38", HeightRequest::Fixed, 5)},
        {"none, three parameters",
         Solved("c", "3p:15.8,-154.4,-82.3", "bj54:gk:114,k0=0.9999,fe=40000", HeightRequest::None,
                3)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string saved = site::UpdateSiteText(kExisting, row.site);
        ASSERT_EQ(saved.substr(0, kExisting.size()), kExisting);
        const std::string added = saved.substr(kExisting.size());
        EXPECT_EQ(added.rfind("[点校正 " + row.site.name + "]\n", 0), 0u) << added;
        EXPECT_EQ(added.find('\r'), std::string::npos);

        const std::optional<StoredSite> back = site::FindSite(saved, row.site.name);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->name, row.site.name);
        ExpectSameSite(back->site, row.site.site);

        // It converts the same, to the last bit.
        const site::SiteConverter before(row.site.site);
        const site::SiteConverter after(back->site);
        const geodesy::Coordinates point{30.52, 114.33, 51.5};
        EXPECT_EQ(before.Forward(point), after.Forward(point));
        site::LocalCoordinates nearby = before.Forward(point);
        nearby[0] += 123.4567L;
        nearby[1] -= 76.54321L;
        EXPECT_EQ(before.Inverse(nearby), after.Inverse(nearby));

        // The four-parameter sets and the shift read as before.
        core::ParameterStore store;
        const calibration::ParameterLoad load = calibration::LoadParameterText(saved, store);
        EXPECT_EQ(load.replaced, 8);
        EXPECT_TRUE(load.unreadable.empty());

        // Saved again, nothing changes.
        EXPECT_EQ(site::UpdateSiteText(saved, row.site), saved);
    }
}

// A site saved over its own section with a lower height model: the
// coefficients it no longer has go, comments in it and the key lines of a
// hand-edited order stay where they are.
TEST(SiteFile, RewritesItsSectionInPlace) {
    const StoredSite quadratic =
        Solved("工地A", "", "cgcs2000:gk:114", HeightRequest::Quadratic, 9);
    const std::string first = site::UpdateSiteText(kExisting + "; 后记\n", quadratic);
    std::string withComment = first;
    const std::size_t height = withComment.find("height=");
    withComment.insert(height, "; 二次曲面，9 点\n");
    StoredSite fixed = quadratic;
    fixed.name = "工地a";
    fixed.site.height = site::HeightModel::Fixed;
    fixed.site.coefficients = {-10.5L, 0, 0, 0, 0, 0};
    const std::string saved = site::UpdateSiteText(withComment, fixed);
    EXPECT_NE(saved.find("; 二次曲面，9 点\nheight=fixed\na0=-10.5\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("a1="), std::string::npos);
    EXPECT_EQ(saved.find("a5="), std::string::npos);
    const std::string before = kExisting + "; 后记\n";
    EXPECT_EQ(saved.substr(0, before.size()), before);
    const auto sites = site::LoadSites(saved);
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].name, "工地A"); // the header differs by letter case only: it stays
    ExpectSameSite(sites[0].site, fixed.site);
}

TEST(SiteFile, RefusesAMissingOrUnreadableKeyNamingSectionAndKey) {
    const StoredSite stored = Solved("工地A", "", "cgcs2000:gk:114", HeightRequest::Plane, 5);
    const std::string good = site::UpdateSiteText("", stored);
    struct Row {
        const char *name;
        const char *key;     // the key line changed
        const char *value;   // its new value; nullptr removes the line
        const char *message; // the key the message names
    };
    const Row rows[] = {
        {"source missing", "source", nullptr, "'source'"},
        {"source no reference", "source", "cgcs2000", "'source'"},
        {"plane no Gauss–Krüger form", "plane", "cgcs2000:blh", "'plane'"},
        {"shift missing", "shift", nullptr, "'shift'"},
        {"shift no shift", "shift", "4p:1,2,3,4", "'shift'"},
        {"direction unknown", "shiftdirection", "backwards", "'shiftdirection'"},
        {"a missing", "a", nullptr, "'a'"},
        {"b with a comma", "b", "-412345,678", "'b'"},
        {"c not a number", "c", "abc", "'c'"},
        {"d empty", "d", "", "'d'"},
        {"c and d zero", "c", "0", "'c'"},
        {"height auto", "height", "auto", "'height'"},
        {"a2 missing", "a2", nullptr, "'a2'"},
        {"a1 beyond the range", "a1", "1e5000", "'a1'"},
        {"a beyond a double", "a", "1e400", "'a'"},
        {"b beyond ten to the 308", "b", "-1.5e308", "'b'"},
        {"centrex infinite", "centrex", "inf", "'centrex'"},
        {"d not a number", "d", "nan", "'d'"},
        {"centre missing", "centrey", nullptr, "'centrey'"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = good;
        const std::string key = std::string("\n") + row.key + "=";
        const std::size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        const std::size_t end = text.find('\n', at + 1);
        if (row.value == nullptr) {
            text.erase(at, end - at);
        } else {
            text.replace(at, end - at, key + row.value);
        }
        if (std::string(row.name) == "c and d zero") {
            const std::size_t d = text.find("\nd=");
            text.replace(d, text.find('\n', d + 1) - d, "\nd=0");
        }
        try {
            site::FindSite(text, "工地a");
            ADD_FAILURE() << "not refused: " << text;
        } catch (const core::Error &e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("[点校正 工地A]"), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("has no valid ") + row.message), std::string::npos)
                << message;
            EXPECT_EQ(e.Kind(), core::ErrorKind::InvalidStoredSiteKey);
            EXPECT_EQ(e.Value(0), "工地A");
            EXPECT_EQ("'" + e.Value(1) + "'", row.message);
        }
    }
}

// Saved through the file: a new file gets the section with CR LF ends; an
// existing one keeps its bytes and takes the section at its end.
TEST(SiteFile, SavesIntoAFile) {
    const testing_support::ScratchFolder folder;
    const StoredSite stored = Solved("工地A", "", "cgcs2000:gk:114", HeightRequest::Plane, 5);
    const std::string fresh = folder.PathOf("new.ini");
    site::SaveSite(fresh, stored);
    const std::string written = core::ReadWholeFile(fresh);
    EXPECT_EQ(written, site::UpdateSiteText("", stored));
    EXPECT_EQ(written.rfind("[点校正 工地A]\r\nsource=cgcs2000:blh\r\n", 0), 0u) << written;
    const std::string existing = folder.Put("old.ini", kExisting);
    site::SaveSite(existing, stored);
    EXPECT_EQ(core::ReadWholeFile(existing), site::UpdateSiteText(kExisting, stored));
    const std::optional<StoredSite> back = site::FindSite(core::ReadWholeFile(existing), "工地A");
    ASSERT_TRUE(back.has_value());
    ExpectSameSite(back->site, stored.site);
}

TEST(SiteFile, NamesAndSections) {
    EXPECT_TRUE(site::IsValidSiteName("工地 A"));
    for (const char *bad : {"", " A", "A ", "A]B", "A\nB", "A\rB"}) {
        EXPECT_FALSE(site::IsValidSiteName(bad)) << bad;
        StoredSite stored = Solved("x", "", "cgcs2000:gk:114", HeightRequest::Fixed, 3);
        stored.name = bad;
        EXPECT_THROW(site::UpdateSiteText("", stored), core::Error) << bad;
    }
    // Other kinds and names are no sites; a second section of a name is
    // refused (see ASiteOrAKeyGivenTwiceIsRefused).
    const StoredSite one = Solved("A", "", "cgcs2000:gk:114", HeightRequest::Fixed, 3);
    const std::string text = site::UpdateSiteText("[点校正]\nx=1\n[点校正A]\n", one);
    const auto sites = site::LoadSites(text);
    ASSERT_EQ(sites.size(), 1u);
    ExpectSameSite(sites[0].site, one.site);
    EXPECT_FALSE(site::FindSite(text, "B").has_value());
    EXPECT_THROW(site::LoadSites(text + "[点校正 a]\nsource=broken\n"), core::Error);
}

// Which of two sections of a site, or of two lines of a key, was meant
// cannot be told (the first used to win silently): the text is refused by
// every reader of sites, naming what stands twice; the list of names does
// not refuse it.
TEST(SiteFile, ASiteOrAKeyGivenTwiceIsRefused) {
    const StoredSite one = Solved("A", "", "cgcs2000:gk:114", HeightRequest::Fixed, 3);
    const std::string section = site::UpdateSiteText("", one);
    const std::string other = site::UpdateSiteText("", {"B", one.site});
    struct Row {
        const char *name;
        std::string text;
        core::ErrorKind kind;
        const char *value; // the error's second value
        const char *message;
    };
    const Row rows[] = {
        {"one header twice", section + other + section, core::ErrorKind::RepeatedIniSection,
         "点校正 A", "holds the section [点校正 A] twice"},
        {"in another letter case", section + "[点校正 a]\n", core::ErrorKind::RepeatedIniSection,
         "点校正 a", "holds the section [点校正 A] twice, once as [点校正 a]"},
        {"with other blanks", section + "[点校正  A]\n", core::ErrorKind::RepeatedIniSection,
         "点校正  A", "holds the site 'A' twice, in the sections [点校正 A] and [点校正  A]"},
        {"a key twice", "[点校正 A]\r\nc=1\r\n" + section.substr(section.find('\n') + 1),
         core::ErrorKind::RepeatedIniKey, "点校正 A",
         "gives the key c twice in the section [点校正 A]"},
        {"a key twice elsewhere", other + "[54-80]\na=1\nA=2\n", core::ErrorKind::RepeatedIniKey,
         "54-80", "gives the key a twice in the section [54-80], once as A"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (int reader = 0; reader < 2; ++reader) {
            try {
                if (reader == 0) {
                    site::LoadSites(row.text);
                } else {
                    site::FindSite(row.text, "B");
                }
                ADD_FAILURE() << "not refused by reader " << reader;
            } catch (const core::Error &e) {
                EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
                EXPECT_EQ(e.Kind(), row.kind);
                EXPECT_EQ(e.Value(0), "");
                EXPECT_EQ(e.Value(1), row.value);
            }
        }
        EXPECT_FALSE(site::SiteNames(row.text).empty());
    }
}

// What the file would refuse is not written.
TEST(SiteFile, ASiteTheFileWouldRefuseIsNotWritten) {
    StoredSite zero = Solved("A", "", "cgcs2000:gk:114", HeightRequest::Fixed, 3);
    zero.site.parameters.c = 0;
    zero.site.parameters.d = 0;
    try {
        site::UpdateSiteText("", zero);
        ADD_FAILURE() << "written";
    } catch (const core::Error &e) {
        EXPECT_EQ(e.Kind(), core::ErrorKind::ZeroScale);
        EXPECT_NE(std::string(e.what()).find("its scale K = √(c² + d²) is zero"), std::string::npos)
            << e.what();
    }
    StoredSite huge = Solved("A", "", "cgcs2000:gk:114", HeightRequest::Fixed, 3);
    huge.site.centreX = 1e400L;
    EXPECT_THROW(site::UpdateSiteText("", huge), core::Error);
}

} // namespace
