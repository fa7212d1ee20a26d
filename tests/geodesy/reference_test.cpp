// Reference texts: accepted and refused, canonical text, zones, the zone
// prefix, and the EPSG table against PROJ's projinfo.
#include "proj_tools.h"

#include "geodesy/projection.h"
#include "geodesy/reference.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace {

using geodesy::Form;
using geodesy::ParseReference;
using geodesy::ReferenceText;

// canonical is what ReferenceText must give for text. It must also parse and come out unchanged,
// so each expected value is a fixed point.
struct Accepted {
    const char *text;
    const char *canonical;
};

TEST(Reference, AcceptedTextsAndTheirCanonicalText) {
    // The rows pin the normal form: letters go lower case, an option equal to its default is
    // dropped (prefix on a zone form), fe comes before fn whatever the order given, and ellipsoid
    // numbers that match a named datum take its name. An angle becomes decimal degrees: 114°30′ is
    // 114 + 30/60 = 114.5.
    const Accepted rows[] = {
        {"cgcs2000:blh", "cgcs2000:blh"},
        {"WGS84:XYZ", "wgs84:xyz"},
        {"XA80:GK3:38", "xa80:gk3:38"},
        {"bj54:gk:114", "bj54:gk:114"},
        {"bj54:gk:114°30′", "bj54:gk:114.5"},
        {"bj54:gk:114d30'E", "bj54:gk:114.5"},
        {"cgcs2000:gk6:20,noprefix", "cgcs2000:gk6:20,noprefix"},
        {"cgcs2000:gk6:20,prefix", "cgcs2000:gk6:20"},
        {"a=6378137,rf=298.257:gk:117,k0=0.9996,fe=0",
         "a=6378137,rf=298.257:gk:117,k0=0.9996,fe=0"},
        {"a=6378245,rf=298.3:blh", "bj54:blh"},
        {"xa80:gk:111,fn=-5000000,fe=400000", "xa80:gk:111,fe=400000,fn=-5000000"},
        {"EPSG:4490", "cgcs2000:blh"},
        {"EPSG:4480", "cgcs2000:blh"}, // three-dimensional: B L H all the same
        {"epsg:4979", "wgs84:blh"},
        {"epsg:2383", "xa80:gk:114"},
        {"EPSG:2364", "xa80:gk3:40"},
        {"EPSG:21418", "bj54:gk6:18"},
        // Meridians close to zero are written without an exponent, which an
        // angle would read as an east.
        {"bj54:gk:-.0000000555038807", "bj54:gk:-0.0000000555038807"},
    };
    for (const Accepted &row : rows) {
        SCOPED_TRACE(row.text);
        const geodesy::Reference ref = ParseReference(row.text);
        EXPECT_EQ(ReferenceText(ref), row.canonical);
        // The second pass guards saved references: a canonical text that changed again on reading
        // would never compare equal to itself.
        EXPECT_EQ(ReferenceText(ParseReference(ReferenceText(ref))), row.canonical);
    }
}

// Every central meridian reads back from its text as the same double, the
// smallest ones included.
TEST(Reference, MeridianTextsReadBackExactly) {
    // The values sit where a shortened text would lose bits: the smallest negative double, the
    // neighbours just below 114 and 360, and magnitudes that default formatting would write with
    // an exponent.
    for (const double meridian : {-5.55038807e-8, 1e-30, -4.9406564584124654e-324, 1e-7,
                                  113.99999999999999, -179.5, 359.99999999999994}) {
        // The meridian is set on a parsed reference instead of being parsed itself, so the writer
        // is tested on the exact double and not on what the reader made of a text.
        geodesy::Reference ref = ParseReference("bj54:gk:0");
        ref.centralMeridian = meridian;
        const std::string text = ReferenceText(ref);
        SCOPED_TRACE(text);
        // Position 5 is just past "bj54:", so the search covers the form and the meridian, where
        // an e would be read as east.
        EXPECT_EQ(text.find('e', 5), std::string::npos);
        // Exact equality is intended: a text one digit too short gives the neighbouring double and
        // fails here.
        EXPECT_EQ(ParseReference(text).centralMeridian, meridian);
    }
}

// A three-degree zone n is centred on 3n, so 38 gives 114; a six-degree zone n on 6n - 3, so 20
// gives 117. The prefix is on by default for zone forms and off for a plain meridian, which has no
// zone number to write.
TEST(Reference, GaussKrugerZonesAndPrefix) {
    const geodesy::Reference three = ParseReference("cgcs2000:gk3:38");
    EXPECT_EQ(three.form, Form::Gk);
    EXPECT_EQ(three.centralMeridian, 114);
    EXPECT_TRUE(three.prefix);
    const geodesy::Reference six = ParseReference("cgcs2000:gk6:20");
    EXPECT_EQ(six.centralMeridian, 117);
    EXPECT_FALSE(ParseReference("cgcs2000:gk:117").prefix);
}

TEST(Reference, RefusedTexts) {
    // The zone rows stand just outside the ranges 1 to 120 for gk3 and 1 to 60 for gk6.
    // "EPSG:4490x" checks that the whole code is read: a parser stopping at the first non-digit
    // would take it for 4490.
    const char *const rows[] = {
        "",
        "cgcs2000",
        "cgcs2000:",
        "cgcs2000:gk",
        "cgcs2000:gk:",
        "cgcs2000:gk3:0",
        "cgcs2000:gk3:121",
        "cgcs2000:gk6:61",
        "cgcs2000:gk3:3.5",
        "cgcs2000:gk:200°N",
        "cgcs2000:gk:400",
        "cgcs2000:blh,k0=1",
        "cgcs2000:blh:1",
        "cgcs2000:gk:114,prefix",
        "cgcs2000:gk:114,k0=0",
        "cgcs2000:gk:114,k0=1,k0=1",
        "cgcs2000:gk:114,k0=x",
        "cgcs2000:gk:114,",
        "cgcs2000:gk:114,zone=3",
        "cgcs2000:utm:50",
        "krass:blh",
        "a=6378137:blh",
        "a=1,rf=298:blh",
        "a=6378137,rf=0:blh",
        "a=6378137,rf=nan:blh",
        "EPSG:3857",
        "EPSG:",
        "EPSG:4490x",
    };
    for (const char *text : rows) {
        SCOPED_TRACE(text);
        // Only core::Error counts. A standard exception escaping from number parsing would fail
        // the row, although the text was refused.
        EXPECT_THROW(ParseReference(text), core::Error);
    }
}

// Each refusal names what is wrong, found in the order the text is read:
// the datum before the form, the form before its options.
TEST(Reference, RefusalsNameTheirCause) {
    // cause is a fragment of the message, so the wording around it may change without breaking the
    // row.
    struct Row {
        const char *text;
        const char *cause;
    };
    // Several texts hold two faults, and the expected cause shows which check comes first:
    // "krass:blh," must complain of the ellipsoid, not the comma. Option names match in any letter
    // case but are quoted as typed, as with K0. A repeat is refused even with the same value, and
    // prefix and noprefix count as one option.
    const Row rows[] = {
        {"cgcs2000", "is no coordinate reference"},
        {"krass:blh,", "is no ellipsoid"},
        {"cgcs2000:blh,", "ends with a comma"},
        {"cgcs2000:gk:114,", "ends with a comma"},
        {"cgcs2000:gk:114,k0=1,", "ends with a comma"},
        {"cgcs2000:utm:50,k0=1", "is no form of coordinates"},
        {"cgcs2000:xyz:1", "takes no argument"},
        {"cgcs2000:blh,k0=1", "options belong to the Gauss–Krüger forms only"},
        {"cgcs2000:gk", "needs a central meridian"},
        {"cgcs2000:gk6:61,k0=1", "needs a zone number from 1 to 60"},
        {"cgcs2000:gk:114,zone=3", "'zone=3' is no option"},
        {"cgcs2000:gk:114,k0=x", "'k0=x' holds no number"},
        {"cgcs2000:gk:114,k0=3", "k0 must lie between 0.5 and 2"},
        {"cgcs2000:gk:114,fe=2e9", "'fe=2e9' is out of range"},
        {"cgcs2000:gk:114,fn=-2e9", "'fn=-2e9' is out of range"},
        {"cgcs2000:gk:114,prefix", "prefix needs a zone"},
        {"cgcs2000:gk:114,k0=1,K0=1", "'K0=1' is given twice"},
        {"cgcs2000:gk:114,fe=0,fe=1", "'fe=1' is given twice"},
        {"cgcs2000:gk:114,fn=0,fn=0", "'fn=0' is given twice"},
        {"cgcs2000:gk3:38,prefix,noprefix", "'noprefix' is given twice"},
        {"cgcs2000:gk3:38,noprefix,k0=1,noprefix", "'noprefix' is given twice"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        try {
            ParseReference(row.text);
            // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
            // remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const core::Error &e) {
            EXPECT_NE(std::string(e.what()).find(row.cause), std::string::npos) << e.what();
        }
    }
    // Every option once, in any order.
    const geodesy::Reference all = ParseReference("cgcs2000:gk3:38,noprefix,fn=-10,fe=0,k0=0.9996");
    // The options stand in the reverse of the canonical order. Each must reach its own field, and
    // the zero for fe must be stored as a value, not taken for a missing option.
    EXPECT_FALSE(all.prefix);
    EXPECT_EQ(all.falseNorthing, -10);
    EXPECT_EQ(all.falseEasting, 0);
    EXPECT_EQ(all.k0, 0.9996);
}

TEST(Reference, UnknownEpsgCodeIsNamed) {
    try {
        ParseReference("EPSG:3857");
        // FAIL returns from the test, so a code that is accepted cannot slip past the message
        // check below.
        FAIL();
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find("EPSG:3857"), std::string::npos) << e.what();
    }
}

// Both functions first bring the longitude into 0 to 360. Zone3 is the nearest multiple of 3°,
// halves going up: 112.5 / 3 = 37.5 gives 38, and 0 stands for zone 120. Zone6 counts whole sixes
// from 1: 114.3 / 6 = 19.05 gives 20.
TEST(Reference, ZoneOfALongitude) {
    struct Row {
        double longitude;
        int zone3;
        int zone6;
    };
    // The rows pair longitudes on either side of an edge, such as 112.5 with 112.4999, and two
    // names of one meridian, such as -180 with 180, which must agree.
    const Row rows[] = {
        {114.3, 38, 20},
        {112.5, 38, 19},
        {112.4999, 37, 19},
        {115.5, 39, 20},
        {120.0, 40, 21},
        {73.5, 25, 13},
        {135.0, 45, 23},
        {0.0, 120, 1},
        {-1.0, 120, 60},
        // Round the globe, as gk3:N and gk6:N number the zones.
        {1.5, 1, 1},
        {-1.5, 120, 60},
        {-1.5001, 119, 60},
        {-30.0, 110, 56},
        {-180.0, 60, 31},
        {180.0, 60, 31},
        {358.4999, 119, 60},
        {360.0, 120, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.longitude);
        EXPECT_EQ(geodesy::Zone3(row.longitude), row.zone3);
        EXPECT_EQ(geodesy::Zone6(row.longitude), row.zone6);
    }
}

// A point belongs to its zone within half the zone's width of the central
// meridian, the eastern edge to the next zone; a plane without a zone has
// no outside.
TEST(Reference, PointOutsideItsZone) {
    // outside is the expected answer for the longitude alone; no coordinates are projected here.
    struct Row {
        const char *reference;
        double longitude;
        bool outside;
    };
    // Zone 38 runs from 112.5 up to but not including 115.5, and six-degree zone 20 from 114 to
    // 120. For zone 120 the longitudes -1 and 359 are the same point, so the distance from the
    // meridian has to be taken round the globe. Leaving out the prefix does not take the zone
    // away.
    const Row rows[] = {
        {"cgcs2000:gk3:38", 114.0, false},
        {"cgcs2000:gk3:38", 112.5, false},
        {"cgcs2000:gk3:38", 115.4999, false},
        {"cgcs2000:gk3:38", 115.5, true},
        {"cgcs2000:gk3:38", 112.4999, true},
        {"cgcs2000:gk3:38", 120.5, true},
        {"cgcs2000:gk3:38,noprefix", 116.0, true},
        {"xa80:gk6:20", 119.9, false},
        {"xa80:gk6:20", 120.0, true},
        {"xa80:gk6:20", 113.9, true},
        {"cgcs2000:gk3:120", -1.0, false},
        {"cgcs2000:gk3:120", 359.0, false},
        {"cgcs2000:gk:114", 130.0, false},
        {"cgcs2000:blh", 130.0, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.reference) + " L " + std::to_string(row.longitude));
        EXPECT_EQ(geodesy::OutsideItsZone(ParseReference(row.reference), row.longitude),
                  row.outside);
    }
    // Comparisons with NaN are false, so the result would flip with the way the condition is
    // phrased. It is fixed here as not outside.
    EXPECT_FALSE(geodesy::OutsideItsZone(ParseReference("cgcs2000:gk3:38"),
                                         std::numeric_limits<double>::quiet_NaN()));
}

// A y with the zone prefix is written only inside its zone's million, as
// the way back reads it; a point beyond is refused naming the zone it lies
// in. Without the prefix far points convert as before.
TEST(Reference, PrefixedEastingStaysInItsZone) {
    // lyingIn doubles as the switch between the two outcomes: 0 expects a round trip, any other
    // number expects a refusal naming that zone.
    struct Row {
        const char *reference;
        double lat;
        double lon;
        int lyingIn; // the zone named, 0 when converted
    };
    // With the usual false easting of 500 km the zone's million holds points less than 500 km from
    // the meridian: 491 km west leaves y at about 9 km, while 510 km west would give -10 km and
    // borrow from the number before it. The limit is therefore wider than the zone, and 115.5
    // still converts under zone 38. The named zone follows the reference's own width, so 110.5 is
    // 19 for gk6.
    const Row rows[] = {
        {"cgcs2000:gk3:38", 30, 100, 33},         {"cgcs2000:gk3:38", 30, 120, 40},
        {"cgcs2000:gk3:38", 30, 108.7, 36}, // 510 km west
        {"cgcs2000:gk3:38", 30, 108.9, 0},  // 491 km west
        {"cgcs2000:gk3:38", 30, 115.5, 0},  // the zone's edge
        {"xa80:gk6:20", 36, 110.5, 19},           {"xa80:gk6:20", 36, 112, 0},
        {"cgcs2000:gk3:38,noprefix", 30, 100, 0}, {"cgcs2000:gk:114", 30, 100, 0},
        {"cgcs2000:gk3:120", 30, -1, 0}, // zone 120 on the meridian 0°
        {"cgcs2000:gk3:120", 30, 10, 3},          {"cgcs2000:gk3:1", 30, -10, 117},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.reference) + " L " + std::to_string(row.lon));
        const geodesy::Reference reference = ParseReference(row.reference);
        const geodesy::GaussKruger projection(reference);
        double x = 0, y = 0;
        try {
            projection.Forward(row.lat, row.lon, x, y);
            // Forward returned, so the row must be one that converts; otherwise the y it wrongly
            // produced is shown.
            EXPECT_EQ(row.lyingIn, 0) << "y " << y;
            double lat = 0, lon = 0;
            projection.Reverse(x, y, lat, lon);
            // 1e-9 degrees is about 0.1 mm on the ground.
            EXPECT_NEAR(lat, row.lat, 1e-9);
            // The longitude may come back a full turn away, 359 for -1; the remainder by 360 makes
            // that difference zero.
            EXPECT_NEAR(std::remainder(lon - row.lon, 360.0), 0, 1e-9);
        } catch (const core::Error &e) {
            // A refusal of a row that should convert ends the whole test, since the checks below
            // have no zone to compare with.
            ASSERT_NE(row.lyingIn, 0) << e.what();
            EXPECT_EQ(e.Kind(), core::ErrorKind::OutsideZone) << e.what();
            // Values 1 to 3 carry the reference's zone, its width and the zone the point lies in,
            // in that order.
            EXPECT_EQ(e.Value(1), std::to_string(reference.zone));
            EXPECT_EQ(e.Value(2), std::to_string(reference.zoneWidth));
            EXPECT_EQ(e.Value(3), std::to_string(row.lyingIn));
            const std::string text = e.what();
            // The expected position is built with ShortestText, so the message must quote the
            // coordinates as given, without rounding.
            EXPECT_NE(text.find("B " + geodesy::ShortestText(row.lat) + " L " +
                                geodesy::ShortestText(row.lon)),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("zone " + std::to_string(row.lyingIn)), std::string::npos) << text;
        }
    }
}

// "+key=value" fields of a PROJ string.
std::map<std::string, std::string> ProjFields(const std::string &text) {
    std::map<std::string, std::string> fields;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        // Only the first equals sign separates key and value; a later one stays in the value.
        const std::size_t equals = word.find('=');
        if (word.starts_with('+')) {
            // "+proj=tmerc" has its sign at 5, so the key is the 4 characters from 1. A flag such
            // as "+no_defs" gets an empty value; it needs its own branch, because npos + 1 wraps
            // to 0 and would copy the whole word into the value.
            fields[word.substr(1, equals == std::string::npos ? std::string::npos : equals - 1)] =
                equals == std::string::npos ? "" : word.substr(equals + 1);
        }
    }
    return fields;
}

TEST(Reference, EpsgTableMatchesProjinfo) {
    std::string codes;
    for (const geodesy::EpsgEntry &entry : geodesy::EpsgTable()) {
        codes += std::to_string(entry.code) + "\n";
    }
    // The loop below visits only codes that are in the table, so a lost entry would go unnoticed
    // without this count of 200.
    EXPECT_EQ(geodesy::EpsgTable().size(), 8U + 64 + 64 + 42 + 22);
    // projinfo takes one code a run; two at a time, each line "CODE PROJ-string".
    const std::string output = geodesy_test::RunCommand(
        "printf '" + codes +
        "' | xargs -P 2 -I{} sh -c 'echo {} $(" TESSARO_PROJINFO " -q -o PROJ EPSG:{})'");
    // Two runs at a time can finish in either order, so the results are keyed by the code echoed
    // at the start of each line, not by position.
    std::map<int, std::string> proj;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        proj[std::stoi(line.substr(0, line.find(' ')))] = line.substr(line.find(' ') + 1);
    }
    // Semi-major axis and inverse flattening under the names PROJ uses. The comparison below is
    // exact, so the table must hold the same decimals as the library.
    const std::map<std::string, std::pair<double, double>> ellipsoids = {
        {"krass", {6378245, 298.3}},
        {"IAU76", {6378140, 298.257}},
        {"GRS80", {6378137, 298.257222101}},
        {"WGS84", {6378137, 298.257223563}},
    };
    for (const geodesy::EpsgEntry &entry : geodesy::EpsgTable()) {
        SCOPED_TRACE(entry.code);
        // This has to come before proj[entry.code], which would insert an empty string for a
        // missing code.
        ASSERT_EQ(proj.count(entry.code), 1U);
        auto fields = ProjFields(proj[entry.code]);
        const geodesy::Reference ref = ParseReference(entry.reference);
        // PROJ writes +datum in place of +ellps where it knows the datum, so either field may name
        // the ellipsoid.
        const std::string ellps = fields.count("datum") ? fields["datum"] : fields["ellps"];
        ASSERT_EQ(ellipsoids.count(ellps), 1U) << proj[entry.code];
        EXPECT_EQ(ref.ellipsoid.a, ellipsoids.at(ellps).first);
        EXPECT_EQ(ref.ellipsoid.rf, ellipsoids.at(ellps).second);
        if (fields["proj"] == "longlat") {
            EXPECT_EQ(ref.form, Form::Blh);
        } else if (fields["proj"] == "geocent") {
            EXPECT_EQ(ref.form, Form::Xyz);
        } else {
            // Whatever is neither geographic nor geocentric must be transverse Mercator, so a new
            // kind of projection in the table stops here.
            ASSERT_EQ(fields["proj"], "tmerc");
            ASSERT_EQ(ref.form, Form::Gk);
            EXPECT_EQ(std::stod(fields["lon_0"]), ref.centralMeridian);
            EXPECT_EQ(std::stod(fields["lat_0"]), 0);
            EXPECT_EQ(std::stod(fields["k"]), ref.k0);
            // PROJ has no separate prefix: the zone number is part of its false easting. For zone
            // 40 that is 500000 + 40 × 1000000 = 40500000.
            EXPECT_EQ(std::stod(fields["x_0"]),
                      ref.falseEasting + (ref.prefix ? 1e6 * ref.zone : 0));
            EXPECT_EQ(std::stod(fields["y_0"]), ref.falseNorthing);
        }
    }
}

} // namespace
