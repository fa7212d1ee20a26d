/*
 * Tests writing points to exchange formats and reading them back. The usual path is text through
 * ConvertPointFile into a file, ReadPointFile into lines of text, and ConvertPointLines with a
 * chain from a reference to itself, so the second pass changes no coordinates. The yardstick is
 * the direct text conversion by ConvertGeodeticText, cut into points by PointsOf, so these tests
 * show that a format loses nothing rather than that a projection is right. GDAL then opens the
 * same files independently, to catch an error that writer and reader share. DXF, CASS and workbook
 * details have tests of their own.
 */
#include "exchange_folder.h"

#include "exchange/point_file.h"
#include "geodesy/chain.h"
#include "geodesy/geodetic_lines.h"
#include "geodesy/reference.h"

#include "core/text_lines.h"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace exchange {
namespace {

using testing::ExchangeFolder;
using testing::WriteWorkbook;

// Points in CGCS2000 B L H with a header, a name holding a comma, a
// Chinese name and later columns, one point without a later column.
constexpr const char *kPoints = "点名,B,L,H,备注\n"
                                "P1,30.5,114.2,20.5,水准点\n"
                                "\"P,2\",30.6123456789,114.3,21,CP\n"
                                "控制点3,30.55,114.1,0.125\n";

// One line of converted text. The values keep the order of the text, B L H or x y H, so north
// comes before east.
struct Point {
    std::string name;
    std::vector<double> values;
    std::vector<std::string> later;
};

// The points of converted text: every line whose second field reads as a
// number in @p reference.
std::vector<Point> PointsOf(const std::string &text, const geodesy::Reference &reference,
                            int coordinates) {
    std::vector<Point> points;
    for (const std::string_view line : core::SplitLines(text)) {
        const std::vector<std::string> fields = geodesy::FieldTexts(line);
        // Too short to hold a name and two coordinates, such as an empty line.
        if (fields.size() < 3) {
            continue;
        }
        Point point{fields[0], {}, {}};
        // A heading such as "B" does not read as a number, and the error it raises is what tells
        // the header from a point. Any other line that cannot be read is dropped the same way, so
        // callers check the number of points. The text must give each point as many coordinates as
        // are asked for.
        try {
            for (int i = 0; i < coordinates; ++i) {
                point.values.push_back(
                    geodesy::ReadCoordinateField(fields[static_cast<std::size_t>(i) + 1], reference,
                                                 i, geodesy::AngleFormat::Degrees));
            }
        } catch (const core::Error &) {
            continue; // the header
        }
        // Skips the name and the coordinates: with three of them, the later columns start at field
        // 4.
        point.later.assign(fields.begin() + 1 + coordinates, fields.end());
        points.push_back(point);
    }
    return points;
}

// What a point differs by at most after a round trip: 0.1 mm, in degrees
// for B and L.
double Tolerance(const geodesy::Reference &reference, int index) {
    // A degree of latitude is about 111 km, so 0.1 mm is 1e-4 / 111000, or roughly 9e-10 degrees.
    // The height, index 2, is in metres in either form and keeps 1e-4.
    return reference.form == geodesy::Form::Blh && index < 2 ? 1e-4 / 111000 : 1e-4;
}

struct RoundTrip {
    const char *file;
    const char *to;
    std::optional<int> epsg; ///< the code the layer carries, none for WKT
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoundTrip. Without it a failing case would be shown as raw bytes.
void PrintTo(const RoundTrip &trip, std::ostream *os) {
    *os << trip.file << " in " << trip.to;
}

class FormatRoundTrip : public ExchangeFolder, public ::testing::WithParamInterface<RoundTrip> {};

// Our text → FORMAT → our text: the names, the coordinates to 0.1 mm and
// the later columns of a conversion straight to text.
TEST_P(FormatRoundTrip, GivesTheTextConversionBack) {
    const RoundTrip &trip = GetParam();
    const geodesy::Reference from = geodesy::ParseReference("cgcs2000:blh");
    const geodesy::Reference to = geodesy::ParseReference(trip.to);
    const geodesy::Chain chain(from, to);
    const geodesy::GeodeticLineOptions options;
    // What the points look like without a file in between, headings left out.
    const std::vector<Point> expected =
        PointsOf(geodesy::ConvertGeodeticText(kPoints, chain, options), to, 3);
    // Stops the test here if a point was lost, as the checks below use fixed indexes.
    ASSERT_EQ(expected.size(), 3u);

    const std::string input = Put("points.csv", kPoints);
    const std::string file = PathOf(trip.file);
    // The extension alone picks the format, and the same value serves for writing and reading.
    const FileFormat format = FormatOfPath(file);
    const WriteSummary written =
        ConvertPointFile(input, FileFormat::Text, file, format, chain, options);
    EXPECT_EQ(written.points, 3u);

    const PointLines lines = ReadPointFile(file, format, to);
    // Source and target are the same, so reading back formats the stored coordinates without
    // converting them again.
    const geodesy::Chain same(to, to);
    const ConvertedPoints back = ConvertPointLines(lines, file, same, options, FileFormat::Text);
    const std::vector<Point> got = PointsOf(back.text, to, 3);
    // Must stop the test on a mismatch, or the loop would index past the end of one of the lists.
    ASSERT_EQ(got.size(), expected.size()) << back.text;
    for (std::size_t p = 0; p < got.size(); ++p) {
        EXPECT_EQ(got[p].name, expected[p].name);
        for (int i = 0; i < 3; ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_NEAR(got[p].values[k], expected[p].values[k], Tolerance(to, i))
                << expected[p].name << " coordinate " << i;
        }
    }
    // The third point has no remark in the input, so just the first two are compared.
    EXPECT_EQ(got[0].later, std::vector<std::string>{"水准点"}) << back.text;
    EXPECT_EQ(got[1].later, std::vector<std::string>{"CP"});
    // Nothing but the file (and a shapefile's companions) is left.
    for (const std::string &name : Names()) {
        EXPECT_NE(name.front(), '.') << name;
    }
}

// GDAL itself reads the points we wrote: names, east and north (longitude
// and latitude), the height, and the coordinate reference.
TEST_P(FormatRoundTrip, GdalReadsThePoints) {
    const RoundTrip &trip = GetParam();
    const geodesy::Reference from = geodesy::ParseReference("cgcs2000:blh");
    const geodesy::Reference to = geodesy::ParseReference(trip.to);
    const geodesy::Chain chain(from, to);
    const std::vector<Point> expected =
        PointsOf(geodesy::ConvertGeodeticText(kPoints, chain, {}), to, 3);
    const std::string file = PathOf(trip.file);
    ConvertPointFile(Put("points.csv", kPoints), FileFormat::Text, file, FormatOfPath(file), chain,
                     {});

    GDALAllRegister();
    // No driver is named, so GDAL has to recognise the file by itself.
    GDALDatasetH dataset =
        GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    ASSERT_NE(dataset, nullptr);
    OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
    ASSERT_NE(layer, nullptr);
    // A workbook has no geometry and no coordinate reference, so its coordinates are read from
    // columns and the reference is not checked.
    const bool sheet = FormatOfPath(file) == FileFormat::Xlsx;
    std::vector<std::string> names;
    // Each feature handed out belongs to the caller and is destroyed at the end of its round.
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        const int nameField = OGR_F_GetFieldIndex(feature, sheet ? "点名" : "点名");
        const int kmlName = OGR_F_GetFieldIndex(feature, "Name");
        // GDAL returns -1 for a field that does not exist. KML has a name element of its own,
        // shown as "Name", while the other formats keep the heading of the input.
        const int field = nameField >= 0 ? nameField : kmlName;
        EXPECT_GE(field, 0);
        const std::string name = field >= 0 ? OGR_F_GetFieldAsString(feature, field) : "";
        names.push_back(name);
        const std::size_t p = names.size() - 1;
        // Extra points must not index past the expected ones; the comparison of names after the
        // loop reports them.
        if (p < expected.size()) {
            const std::vector<double> &values = expected[p].values;
            double east = 0;
            double north = 0;
            double height = 0;
            if (sheet) {
                // The columns follow the surveying habit, x north and y east, the reverse of the
                // geometry axes below.
                north = OGR_F_GetFieldAsDouble(feature, OGR_F_GetFieldIndex(feature, "x"));
                east = OGR_F_GetFieldAsDouble(feature, OGR_F_GetFieldIndex(feature, "y"));
                height = OGR_F_GetFieldAsDouble(feature, OGR_F_GetFieldIndex(feature, "H"));
            } else {
                // Belongs to the feature, so it is not freed here and is gone once the feature is
                // destroyed.
                OGRGeometryH point = OGR_F_GetGeometryRef(feature);
                ASSERT_NE(point, nullptr);
                east = OGR_G_GetX(point, 0);
                north = OGR_G_GetY(point, 0);
                height = OGR_G_GetZ(point, 0);
            }
            // Text puts north first and geometry puts east first, so values[0] is compared with Y.
            // For P1 in KML, Y is the latitude 30.5 and X the longitude 114.2.
            EXPECT_NEAR(north, values[0], Tolerance(to, 0)) << name;
            EXPECT_NEAR(east, values[1], Tolerance(to, 1)) << name;
            EXPECT_NEAR(height, values[2], 1e-4) << name;
        }
        OGR_F_Destroy(feature);
    }
    // Also proves that the order is kept and that the comma in the quoted name survived.
    EXPECT_EQ(names, (std::vector<std::string>{"P1", "P,2", "控制点3"}));
    // GeoJSON names a reference by its EPSG code only: without one, none.
    const bool named = trip.epsg || FormatOfPath(file) != FileFormat::GeoJson;
    if (!sheet && named) {
        OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer);
        ASSERT_NE(srs, nullptr);
        // Without a code the layer must still describe its projection, so the central meridian and
        // the ellipsoid's semi-major axis are compared instead.
        if (trip.epsg) {
            ASSERT_NE(OSRGetAuthorityCode(srs, nullptr), nullptr);
            EXPECT_EQ(std::string(OSRGetAuthorityCode(srs, nullptr)), std::to_string(*trip.epsg));
        } else {
            EXPECT_DOUBLE_EQ(OSRGetProjParm(srs, SRS_PP_CENTRAL_MERIDIAN, 0, nullptr),
                             to.centralMeridian);
            EXPECT_DOUBLE_EQ(OSRGetSemiMajor(srs, nullptr), to.ellipsoid.a);
        }
    }
    // Frees the layer and its spatial reference too, so everything taken from them is checked
    // before this.
    GDALClose(dataset);
}

// Each row runs through both tests above. The references with a free central meridian, 114.5 and
// 117, have no code to expect. The KML rows expect 4326, the code of WGS 84, although the points
// are in CGCS2000, because KML knows no other reference.
INSTANTIATE_TEST_SUITE_P(
    Exchange, FormatRoundTrip,
    ::testing::Values(RoundTrip{"points.xlsx", "cgcs2000:gk3:38", 4526},
                      RoundTrip{"points.gpkg", "cgcs2000:gk3:38", 4526},
                      RoundTrip{"points.geojson", "cgcs2000:gk3:38", 4526},
                      RoundTrip{"points.shp", "cgcs2000:gk3:38", 4526},
                      RoundTrip{"points.gpkg", "cgcs2000:gk:114.5", {}},
                      RoundTrip{"points.geojson", "cgcs2000:gk:117,k0=0.9996,fe=0", {}},
                      RoundTrip{"points.kml", "cgcs2000:blh", 4326},
                      RoundTrip{"points.kmz", "cgcs2000:blh", 4326}));

// The format of a file by its extension, letter case ignored; any other
// name is text.
TEST(ExchangeFormats, ByExtension) {
    // Only the last extension of the file name counts: "points.xlsx.txt" is text, a dot in a
    // folder's name is ignored, and ".gpkg" is a name without an extension.
    const std::pair<const char *, FileFormat> rows[] = {
        {"points.xlsx", FileFormat::Xlsx},     {"POINTS.GPKG", FileFormat::GeoPackage},
        {"map.kmz", FileFormat::Kmz},          {"map.KML", FileFormat::Kml},
        {"cad/plan.dxf", FileFormat::Dxf},     {"roads.shp", FileFormat::Shapefile},
        {"a.geojson", FileFormat::GeoJson},    {"cass.DAT", FileFormat::CassDat},
        {"points.csv", FileFormat::Text},      {"points", FileFormat::Text},
        {"dir.gpkg/points", FileFormat::Text}, {".gpkg", FileFormat::Text},
        {"points.xlsx.txt", FileFormat::Text},
    };
    for (const auto &[path, format] : rows) {
        EXPECT_EQ(FormatOfPath(path), format) << path;
    }
    // A format asked for by name has no fallback: an unknown name gives nothing, where an unknown
    // extension gives text.
    EXPECT_EQ(FormatFromName("GeoJSON"), FileFormat::GeoJson);
    EXPECT_EQ(FormatFromName("json"), std::nullopt);
}

// Adds nothing to the folder fixture; it gives these tests a suite name of their own.
class ExchangeFiles : public ExchangeFolder {};

// GDAL's DXF reader finds a point and a text label with the name for each
// point: X east, Y north, Z the height, on a layer named after the file.
TEST_F(ExchangeFiles, DxfHoldsPointsAndLabels) {
    const geodesy::Reference from = geodesy::ParseReference("cgcs2000:blh");
    const geodesy::Reference to = geodesy::ParseReference("cgcs2000:gk3:38");
    const geodesy::Chain chain(from, to);
    const std::vector<Point> expected =
        PointsOf(geodesy::ConvertGeodeticText(kPoints, chain, {}), to, 3);
    const std::string file = PathOf("plan.dxf");
    ConvertPointFile(Put("points.csv", kPoints), FileFormat::Text, file, FileFormat::Dxf, chain,
                     {});

    GDALAllRegister();
    // The list ends with a null pointer and allows this one driver, so no other can claim the
    // file.
    const char *drivers[] = {"DXF", nullptr};
    GDALDatasetH dataset =
        GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    ASSERT_NE(dataset, nullptr);
    OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
    std::vector<std::array<double, 3>> points;
    // Keyed by the text, so two labels alike would become one; the three names here differ.
    std::map<std::string, std::array<double, 2>> labels;
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        EXPECT_STREQ(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "Layer")),
                     "plan");
        OGRGeometryH point = OGR_F_GetGeometryRef(feature);
        const std::string text =
            OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "Text"));
        // Points and labels arrive in one layer, and the "Text" field is what tells them apart: it
        // is empty for a point.
        if (text.empty()) {
            points.push_back({OGR_G_GetX(point, 0), OGR_G_GetY(point, 0), OGR_G_GetZ(point, 0)});
        } else {
            labels[text] = {OGR_G_GetX(point, 0), OGR_G_GetY(point, 0)};
        }
        OGR_F_Destroy(feature);
    }
    // Everything needed has been copied out, so the dataset can be closed before the checks that
    // may end the test.
    GDALClose(dataset);
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t p = 0; p < points.size(); ++p) {
        // X is the easting, which is the second value in the text.
        EXPECT_NEAR(points[p][0], expected[p].values[1], 1e-4);
        EXPECT_NEAR(points[p][1], expected[p].values[0], 1e-4);
        EXPECT_NEAR(points[p][2], expected[p].values[2], 1e-4);
        // Checked before the lookups below, as operator[] would add a missing name with a label at
        // 0, 0.
        ASSERT_EQ(labels.count(expected[p].name), 1u) << expected[p].name;
        // The label stands beside its point.
        EXPECT_NEAR(labels[expected[p].name][0], expected[p].values[1], 2.0);
        EXPECT_NEAR(labels[expected[p].name][1], expected[p].values[0], 2.0);
    }
}

// CASS .dat: name,code,y,x,H with the easting first, the code the first
// later column, and back again.
TEST_F(ExchangeFiles, CassDatRoundTrip) {
    const geodesy::Reference plane = geodesy::ParseReference("cgcs2000:gk3:38");
    const geodesy::Chain same(plane, plane);
    // Here the northing comes first, and the lines get shorter: the second has no code, the third
    // neither code nor height.
    const std::string text = "P1,3375558.7405,38519199.8045,20.5,KZD\n"
                             "P2,3386666.2506,38528770.2373,21\n"
                             "P3,3397740.933,38523950.5208\n";
    const std::string dat = PathOf("points.dat");
    ConvertPointFile(Put("points.txt", text), FileFormat::Text, dat, FileFormat::CassDat, same, {});
    // The code moves to the second field and the two coordinates change places. Missing parts stay
    // as empty fields, so P3 keeps its last comma; the lines end in \r\n.
    EXPECT_EQ(Slurp(dat), "P1,KZD,38519199.8045,3375558.7405,20.5000\r\n"
                          "P2,,38528770.2373,3386666.2506,21.0000\r\n"
                          "P3,,38523950.5208,3397740.9330,\r\n");

    const ConvertedPoints back = ConvertPointLines(ReadPointFile(dat, FileFormat::CassDat, plane),
                                                   dat, same, {}, FileFormat::Text);
    // Empty fields are dropped again, so P3 is back to three fields. The values now carry four
    // decimals, 20.5 becoming 20.5000, so the text is not the input byte for byte.
    EXPECT_EQ(back.text, "P1,3375558.7405,38519199.8045,20.5000,KZD\n"
                         "P2,3386666.2506,38528770.2373,21.0000\n"
                         "P3,3397740.9330,38523950.5208\n");

    // The form CASS writes, and a code that reads as a number beside a
    // point without a height stays the code.
    const std::string cass = Put("cass.dat", "1,,50325.123,30256.456,12.345\r\n"
                                             "2,101,50326.5,30257.25,\r\n");
    const geodesy::Reference local = geodesy::ParseReference("cgcs2000:gk:114");
    // Coordinates pass through unchanged, so any difference in the output comes from reading or
    // writing the fields.
    const geodesy::Chain identity(local, local);
    const std::string again = PathOf("again.dat");
    ConvertPointFile(cass, FileFormat::CassDat, again, FileFormat::CassDat, identity, {});
    // Had 101 been taken for the height, the second line would end in 101.0000 and its code field
    // would be empty.
    EXPECT_EQ(Slurp(again), "1,,50325.1230,30256.4560,12.3450\r\n"
                            "2,101,50326.5000,30257.2500,\r\n");
    // A .dat file of longitudes and latitudes is plain text.
    EXPECT_FALSE(IsCassReference(geodesy::ParseReference("cgcs2000:blh")));
}

// A workbook's first sheet of points is read, or the one --sheet names;
// rows keep their numbers in messages.
TEST_F(ExchangeFiles, WorkbookSheetsAndRows) {
    const std::string book = PathOf("book.xlsx");
    // The first sheet has no coordinate columns and must be passed over. The two after it both
    // hold points, which shows that the first of them is taken unless a name is given.
    WriteWorkbook(book,
                  {{"notes", {"remark"}, {{"surveyed 2024"}}},
                   {"pts",
                    {"点名", "x", "y"},
                    {{"A", "3375558.7405", "38519199.8045"}, {"B", "north", "38528770.2373"}}},
                   {"more", {"name", "x", "y", "H"}, {{"C", "3386666.25", "38528770.5", "12.5"}}}});
    const geodesy::Reference plane = geodesy::ParseReference("cgcs2000:gk3:38");
    const geodesy::Chain same(plane, plane);

    const PointLines first = ReadPointFile(book, FileFormat::Xlsx, plane);
    // Reading does not judge the cells: "north" comes through as it stands and fails only when the
    // lines are converted.
    EXPECT_EQ(first.text, "点名,x,y\nA,3375558.7405,38519199.8045\nB,north,38528770.2373\n");
    try {
        ConvertPointLines(first, book, same, {}, FileFormat::Text);
        FAIL() << "row 3 converted";
    } catch (const core::Error &e) {
        // The header is row 1 and A row 2, so B is row 3, as a spreadsheet would number it. The
        // search from position 0 requires the message to begin this way.
        EXPECT_EQ(std::string(e.what()).rfind("Row 3 of \"" + book + "\": ", 0), 0u) << e.what();
    }

    // Choosing the sheet by name skips "pts", so its unreadable row does no harm here.
    ReadOptions more;
    more.sheet = "more";
    const ConvertedPoints converted = ConvertPointLines(
        ReadPointFile(book, FileFormat::Xlsx, plane, more), book, same, {}, FileFormat::Text);
    EXPECT_EQ(converted.text, "name,x,y,H\nC,3386666.2500,38528770.5000,12.5000\n");

    ReadOptions notes;
    notes.sheet = "notes";
    // A sheet asked for by name gets no substitute: as it holds no points this is an error,
    // although another sheet would do.
    EXPECT_THROW(ReadPointFile(book, FileFormat::Xlsx, plane, notes), core::Error);
}

} // namespace
} // namespace exchange
