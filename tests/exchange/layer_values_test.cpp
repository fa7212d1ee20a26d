// What the layer files hold, read back by GDAL itself: a missing height
// stays missing in every format, a local grid is no geographic system, the
// reference of a layer without an EPSG code is checked by its parameters,
// and the files are written as the programs that open them expect (KML
// heights absolute, GeoJSON per RFC 7946 or with the text's decimals,
// Shapefile field names whole characters). Reading: points of a MultiPoint,
// features that are no points noted, a truncated Shapefile refused, a title
// above a workbook's header and numbers in scientific notation, a named
// pipe or a zip bomb refused at once.
#include "exchange_folder.h"

#include "core/error.h"
#include "exchange/point_file.h"
#include "geodesy/chain.h"
#include "geodesy/geoid.h"
#include "geodesy/reference.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_api.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace exchange {
namespace {

using testing::ExchangeFolder;

// A point as GDAL reads it back: its name, X Y, and Z where it has one
// (from its geometry, or a Shapefile's height column).
struct LayerPoint {
    std::string name;
    double x = 0;
    double y = 0;
    std::optional<double> z;
};

std::vector<LayerPoint> ReadBack(const std::string &path) {
    GDALAllRegister();
    std::vector<LayerPoint> points;
    GDALDatasetH dataset =
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    EXPECT_NE(dataset, nullptr) << path;
    if (dataset == nullptr) {
        return points;
    }
    for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            OGRGeometryH point = OGR_F_GetGeometryRef(feature);
            LayerPoint p;
            int name = OGR_F_GetFieldIndex(feature, "name");
            if (name < 0) {
                name = OGR_F_GetFieldIndex(feature, "Name");
            }
            p.name = OGR_F_GetFieldAsString(feature, name);
            p.x = OGR_G_GetX(point, 0);
            p.y = OGR_G_GetY(point, 0);
            const int height = OGR_F_GetFieldIndex(feature, "H");
            if (height >= 0) {
                EXPECT_FALSE(OGR_G_Is3D(point)) << "a height column beside a Z: " << path;
                if (OGR_F_IsFieldSetAndNotNull(feature, height)) {
                    p.z = OGR_F_GetFieldAsDouble(feature, height);
                }
            } else if (OGR_G_Is3D(point)) {
                p.z = OGR_G_GetZ(point, 0);
            }
            points.push_back(p);
            OGR_F_Destroy(feature);
        }
    }
    GDALClose(dataset);
    return points;
}

std::string Write(const std::string &input, const std::string &output, const char *from,
                  const char *to) {
    const geodesy::Chain chain(geodesy::ParseReference(from), geodesy::ParseReference(to));
    ConvertPointFile(input, FileFormat::Text, output, FormatOfPath(output), chain, {});
    return output;
}

// The text a layer reads back as, converted to plain text.
std::string TextOf(const std::string &path, const char *reference) {
    const geodesy::Reference ref = geodesy::ParseReference(reference);
    const PointLines lines = ReadPointFile(path, FormatOfPath(path), ref);
    return ConvertPointLines(lines, path, geodesy::Chain(ref, ref), {}, FileFormat::Text).text;
}

// The number the query @p sql gives on the GeoPackage @p path.
int SqlNumber(const std::string &path, const char *sql) {
    GDALAllRegister();
    GDALDatasetH dataset =
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    EXPECT_NE(dataset, nullptr) << path;
    if (dataset == nullptr) {
        return -100;
    }
    int number = -100;
    if (OGRLayerH result = GDALDatasetExecuteSQL(dataset, sql, nullptr, "")) {
        if (OGRFeatureH row = OGR_L_GetNextFeature(result)) {
            number = OGR_F_GetFieldAsInteger(row, 0);
            OGR_F_Destroy(row);
        }
        GDALDatasetReleaseResultSet(dataset, result);
    }
    GDALClose(dataset);
    return number;
}

class LayerValues : public ExchangeFolder {};

// A point without a height is written without one, in every layer format,
// and reads back without one; the heights there are exact.
TEST_F(LayerValues, MissingHeightStaysMissing) {
    const std::string input =
        Put("points.csv", "name,B,L,H\nP1,30.5,114.2,20.5\nP2,30.6,114.3\nP3,30.7,114.4,-3.25\n");
    for (const char *name : {"p.gpkg", "p.geojson", "p.kml", "p.kmz", "p.shp"}) {
        SCOPED_TRACE(name);
        const std::string output = Write(input, PathOf(name), "wgs84:blh", "wgs84:blh");
        const std::string opened =
            std::string(name) == "p.kmz" ? "/vsizip/" + output + "/doc.kml" : output;
        const std::vector<LayerPoint> points = ReadBack(opened);
        ASSERT_EQ(points.size(), 3u);
        ASSERT_TRUE(points[0].z.has_value());
        EXPECT_DOUBLE_EQ(*points[0].z, 20.5);
        EXPECT_FALSE(points[1].z.has_value()) << "an invented height " << *points[1].z;
        ASSERT_TRUE(points[2].z.has_value());
        EXPECT_DOUBLE_EQ(*points[2].z, -3.25);
        const std::string text = TextOf(output, "wgs84:blh");
        EXPECT_NE(text.find("P2,30.6"), std::string::npos) << text;
        EXPECT_EQ(text.find(",0\n"), std::string::npos) << text;
        EXPECT_EQ(text.find(",0.0000"), std::string::npos) << text;
    }
    // The GeoPackage says its heights are optional (z = 2), not mandatory.
    EXPECT_EQ(SqlNumber(PathOf("p.gpkg"), "SELECT z FROM gpkg_geometry_columns"), 2);
}

// A site's local grid is metres of no reference: a GeoPackage tags it as
// its undefined Cartesian system (srs_id -1), never the undefined
// geographic one (0); a Shapefile has no .prj.
TEST_F(LayerValues, LocalGridIsUndefinedCartesian) {
    geodesy::Reference grid = geodesy::ParseReference("cgcs2000:gk3:38");
    grid.localGrid = true;
    ConvertedPoints converted;
    converted.text = "name,x,y,H\nA,1000.125,2000.5,10.25\nB,1100.5,2100.75,11\n";
    converted.coordinates = 3;
    const std::string gpkg = PathOf("grid.gpkg");
    WritePointFile(gpkg, FileFormat::GeoPackage, converted, grid);
    EXPECT_EQ(SqlNumber(gpkg, "SELECT srs_id FROM gpkg_geometry_columns"), -1);

    WritePointFile(PathOf("grid.shp"), FileFormat::Shapefile, converted, grid);
    EXPECT_TRUE(std::filesystem::exists(PathOf("grid.shp")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("grid.prj")));
}

// A layer of a Gauss–Krüger plane without an EPSG code (central meridian
// 113.5°) is read only as that plane: another meridian is refused as an
// EPSG code of another reference is, naming the one to read it in.
TEST_F(LayerValues, ReferenceWithoutCodeIsChecked) {
    const std::string input = Put("points.csv", "name,B,L,H\nP1,30.5,113.2,20.5\n");
    for (const char *name : {"gk.gpkg", "gk.shp"}) {
        SCOPED_TRACE(name);
        const std::string layer = Write(input, PathOf(name), "cgcs2000:blh", "cgcs2000:gk:113.5");
        EXPECT_NE(TextOf(layer, "cgcs2000:gk:113.5").find("P1,"), std::string::npos);
        struct Wrong {
            const char *reference;
        };
        for (const char *wrong : {"cgcs2000:gk:114", "bj54:gk:113.5", "cgcs2000:gk:113.5,fe=0",
                                  "cgcs2000:blh", "cgcs2000:gk:113.5,k0=0.9996"}) {
            SCOPED_TRACE(wrong);
            try {
                TextOf(layer, wrong);
                ADD_FAILURE() << "read as " << wrong;
            } catch (const core::Error &e) {
                const std::string what = e.what();
                EXPECT_NE(what.find("read it --from cgcs2000:gk:113.5"), std::string::npos) << what;
            }
        }
    }
}

// KML heights above the ellipsoid; GeoJSON of longitude and latitude as
// RFC 7946 has it; plane GeoJSON with the decimals of the text, not the
// noise of a double.
TEST_F(LayerValues, AsTheClientsReadThem) {
    const std::string lonLat = Put("lonlat.csv", "name,B,L,H\nP1,30.123456789,114.2,20.5\n");
    const std::string kml = Slurp(Write(lonLat, PathOf("p.kml"), "wgs84:blh", "wgs84:blh"));
    EXPECT_NE(kml.find("<altitudeMode>absolute</altitudeMode>"), std::string::npos) << kml;
    const std::string geojson =
        Slurp(Write(lonLat, PathOf("p.geojson"), "cgcs2000:blh", "cgcs2000:blh"));
    EXPECT_EQ(geojson.find("\"crs\""), std::string::npos) << geojson;
    EXPECT_NE(geojson.find("30.123456789"), std::string::npos) << geojson;

    const std::string plane = Put("plane.csv", "name,x,y,H\nP1,3380000.1662,38505996.1662,20.5\n"
                                               "P2,3380001.25,38505997.5,21\n");
    const std::string json =
        Slurp(Write(plane, PathOf("plane.geojson"), "cgcs2000:gk3:38", "cgcs2000:gk3:38"));
    EXPECT_NE(json.find("38505996.1662"), std::string::npos) << json;
    EXPECT_FALSE(std::regex_search(json, std::regex("[0-9]\\.[0-9]{8,}"))) << json;
    EXPECT_NE(json.find("\"crs\""), std::string::npos) << "EPSG:4526 named: " << json;
}

bool ValidUtf8(const std::string &text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// A Shapefile's field names are cut between characters to ten bytes, and
// stay unique.
TEST_F(LayerValues, ShapefileFieldNamesAreWholeCharacters) {
    const std::string input = Put("points.csv", "点名,B,L,H,备注说明文字,备注说明文字二,code\n"
                                                "P1,30.5,114.2,20.5,a,b,c\n");
    const std::string shp = Write(input, PathOf("names.shp"), "wgs84:blh", "wgs84:blh");
    GDALAllRegister();
    GDALDatasetH dataset =
        GDALOpenEx(shp.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    ASSERT_NE(dataset, nullptr);
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(GDALDatasetGetLayer(dataset, 0));
    std::set<std::string> names;
    for (int f = 0; f < OGR_FD_GetFieldCount(definition); ++f) {
        const std::string name = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f));
        EXPECT_TRUE(ValidUtf8(name)) << name;
        EXPECT_LE(name.size(), 10u) << name;
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
    }
    GDALClose(dataset);
    EXPECT_EQ(names, (std::set<std::string>{"点名", "备注说", "备注_2", "code"}));
}

// A value a Shapefile's field cannot hold (254 bytes) is refused, never
// cut; one that fits is kept whole, however long beyond GDAL's default 80.
TEST_F(LayerValues, ShapefileValuesAreWholeOrRefused) {
    const std::string remark(84, 'r');                 // beyond 80 bytes
    const std::string chinese = "很长的备注" + remark; // 99 bytes
    const std::string fits =
        Put("fits.csv", "name,B,L,H,remark\nP1,30.5,114.2,20.5," + chinese + "\nP2,30.6,114.3,1," +
                            std::string(254, 'x') + "\n");
    const std::string shp = Write(fits, PathOf("fits.shp"), "wgs84:blh", "wgs84:blh");
    const std::string text = TextOf(shp, "wgs84:blh");
    EXPECT_NE(text.find("," + chinese + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("," + std::string(254, 'x') + "\n"), std::string::npos) << text;

    const std::string tooLong = Put("long.csv", "name,B,L,H,remark\nP1,30.5,114.2,20.5,a\n"
                                                "P2,30.6,114.3,1," +
                                                    std::string(255, 'x') + "\n");
    try {
        Write(tooLong, PathOf("long.shp"), "wgs84:blh", "wgs84:blh");
        FAIL() << "a value cut";
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find("Point 2 (P2) has a value of 255 bytes in column "
                                             "\"remark\", more than the 254"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("long.shp")));
}

// Each point of a MultiPoint is read, named NAME.1, NAME.2…; a line is
// noted, not converted.
TEST_F(LayerValues, MultiPointsAndOtherFeatures) {
    const std::string file = Put("mixed.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"M"},"geometry":{"type":"MultiPoint","coordinates":[[114.2,30.5,1.5],[114.3,30.6,2.5]]}},
{"type":"Feature","properties":{"name":"road"},"geometry":{"type":"LineString","coordinates":[[114.2,30.5],[114.3,30.6]]}},
{"type":"Feature","properties":{"name":"S"},"geometry":{"type":"Point","coordinates":[114.4,30.7,3.5]}}
]})");
    const geodesy::Reference wgs = geodesy::ParseReference("wgs84:blh");
    const PointLines lines = ReadPointFile(file, FileFormat::GeoJson, wgs);
    EXPECT_EQ(lines.text, "name,B,L,H\nM.1,30.5,114.2,1.5\nM.2,30.6,114.3,2.5\nS,30.7,114.4,3.5\n");
    ASSERT_EQ(lines.notes.size(), 1u);
    EXPECT_NE(lines.notes[0].find("1 feature that is no point (1 Line String)"), std::string::npos)
        << lines.notes[0];
}

// A Shapefile cut short is refused, not read as the points before the cut.
TEST_F(LayerValues, TruncatedShapefileIsRefused) {
    const std::string input = Put("points.csv", "name,B,L,H\nP1,30.5,114.2,1\nP2,30.6,114.3,2\n"
                                                "P3,30.7,114.4,3\nP4,30.8,114.5,4\n");
    const std::string shp = Write(input, PathOf("cut.shp"), "wgs84:blh", "wgs84:blh");
    const auto size = std::filesystem::file_size(shp);
    std::filesystem::resize_file(shp, size - 60);
    try {
        TextOf(shp, "wgs84:blh");
        FAIL() << "a truncated Shapefile read";
    } catch (const core::Error &e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot read file \"" + shp + "\". ", 0), 0u)
            << e.what();
    }
}

// A title (and a line of notes) above the header of a workbook, as a
// 成果表 has it, and numbers Excel stored in scientific notation.
TEST_F(LayerValues, WorkbookTitleRowsAndExponents) {
    const std::string book =
        std::string(TESSARO_EXCHANGE_DATA_DIR) + "/title_rows_and_exponents.xlsx";
    const geodesy::Reference blh = geodesy::ParseReference("cgcs2000:blh");
    const PointLines lines = ReadPointFile(book, FileFormat::Xlsx, blh);
    // The title rows stay as blank lines, so that rows keep their numbers.
    EXPECT_EQ(lines.text, "\n\n点名,B,L,H\nP1,30.5,114.3,0.00001\nP2,30.625,114.25,-0.0025\n");
    EXPECT_EQ(ConvertPointLines(lines, book, geodesy::Chain(blh, blh), {}, FileFormat::Text).text,
              "\n\n点名,B,L,H\nP1,30.5000000000,114.3000000000,0.0000\n"
              "P2,30.6250000000,114.2500000000,-0.0025\n");
}

// A boolean, a formula's error or a date where a coordinate stands is refused
// naming its row and column (GDAL gives TRUE as 1, which would be read as
// 1°).
TEST_F(LayerValues, WorkbookCellsThatAreNoNumbers) {
    struct Row {
        const char *file;
        const char *message;
    };
    const Row rows[] = {
        {"boolean_coordinate.xlsx", "Row 4 of \"BOOK\", column B: the cell holds TRUE or FALSE, "
                                    "not a coordinate"},
        {"error_coordinate.xlsx", "Row 5 of \"BOOK\", column C: the cell holds an error of a "
                                  "formula, not a coordinate"},
        {"date_coordinate.xlsx", "Row 3 of \"BOOK\", column C: the cell holds a date or a time, "
                                 "not a coordinate"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const std::string book = std::string(TESSARO_EXCHANGE_DATA_DIR) + "/" + row.file;
        std::string expected = row.message;
        expected.replace(expected.find("BOOK"), 4, book);
        try {
            ReadPointFile(book, FileFormat::Xlsx, geodesy::ParseReference("cgcs2000:blh"));
            ADD_FAILURE() << "read as a coordinate";
        } catch (const core::Error &e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

// A geoid model as a GeoTIFF (EGM96 turned into one by GDAL) gives the
// heights the GTX grid gives, round the globe's seam too; a file that is no
// grid is refused naming it.
TEST_F(LayerValues, GeoidGridAsGeoTiff) {
    const std::string gtx = geodesy::Egm96Path();
    if (!std::filesystem::exists(gtx)) {
        GTEST_SKIP() << "no " << gtx;
    }
    GDALAllRegister();
    GDALDatasetH source = GDALOpen(gtx.c_str(), GA_ReadOnly);
    ASSERT_NE(source, nullptr);
    const std::string tif = PathOf("egm96.tif");
    GDALTranslateOptions *options = GDALTranslateOptionsNew(nullptr, nullptr);
    GDALDatasetH copy = GDALTranslate(tif.c_str(), source, options, nullptr);
    GDALTranslateOptionsFree(options);
    ASSERT_NE(copy, nullptr);
    GDALClose(copy);
    GDALClose(source);

    ReadGeoidGridsThroughGdal();
    const auto fromTiff = geodesy::LoadGeoid(tif);
    const auto fromGtx = geodesy::LoadGeoid("egm96");
    for (const auto &[lat, lon] :
         {std::pair{30.5, 114.3}, std::pair{39.907, 116.391}, std::pair{22.25, 113.5},
          std::pair{-20.1, -179.95}, std::pair{10.3, 179.9}}) {
        EXPECT_NEAR(fromTiff->Height(lat, lon), fromGtx->Height(lat, lon), 1e-6)
            << lat << " " << lon;
    }
    const std::string none = Put("none.tif", "no grid");
    try {
        (void)geodesy::LoadGeoid(none);
        ADD_FAILURE() << "read as a grid";
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find("the geoid model \"" + none + "\""), std::string::npos)
            << e.what();
    }
}

// Where GDAL has the drivers, a LibreOffice workbook is read as an Excel
// one.
TEST_F(LayerValues, OpenDocumentWorkbook) {
    GDALAllRegister();
    GDALDriverH ods = GDALGetDriverByName("ODS");
    if (ods == nullptr) {
        GTEST_SKIP() << "GDAL has no ODS driver here";
    }
    const std::string path = PathOf("points.ods");
    GDALDatasetH book = GDALCreate(ods, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(book, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(book, "pts", nullptr, wkbNone, nullptr);
    for (const char *caption : {"name", "x", "y"}) {
        OGRFieldDefnH field = OGR_Fld_Create(caption, OFTString);
        OGR_L_CreateField(layer, field, TRUE);
        OGR_Fld_Destroy(field);
    }
    OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGR_F_SetFieldString(feature, 0, "A");
    OGR_F_SetFieldString(feature, 1, "3375558.7405");
    OGR_F_SetFieldString(feature, 2, "38519199.8045");
    EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
    OGR_F_Destroy(feature);
    GDALClose(book);
    const PointLines lines =
        ReadPointFile(path, FileFormat::Xlsx, geodesy::ParseReference("cgcs2000:gk3:38"));
    EXPECT_EQ(lines.text, "name,x,y\nA,3375558.7405,38519199.8045\n");
}

// Hostile input is refused before it is read: a named pipe (which would
// hang the open), a KMZ whose document inflates beyond 256 MiB.
TEST_F(LayerValues, HostileInputIsRefusedAtOnce) {
    const geodesy::Reference wgs = geodesy::ParseReference("wgs84:blh");
    for (const char *name : {"pipe.kml", "pipe.xlsx", "pipe.gpkg"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mkfifo(PathOf(name).c_str(), 0666), 0);
        try {
            ReadPointFile(PathOf(name), FormatOfPath(name), wgs);
            ADD_FAILURE() << "a pipe read";
        } catch (const core::Error &e) {
            EXPECT_NE(std::string(e.what()).find("It is a named pipe"), std::string::npos)
                << e.what();
        }
    }

    const std::string bomb = PathOf("bomb.kmz");
    void *zip = CPLCreateZip(bomb.c_str(), nullptr);
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(CPLCreateFileInZip(zip, "doc.kml", nullptr), CE_None);
    const std::string head = "<?xml version=\"1.0\"?><kml><Document>";
    CPLWriteFileInZip(zip, head.data(), static_cast<int>(head.size()));
    const std::string blanks(std::size_t{1} << 20, ' ');
    for (int i = 0; i < 257; ++i) {
        CPLWriteFileInZip(zip, blanks.data(), static_cast<int>(blanks.size()));
    }
    CPLCloseFileInZip(zip);
    CPLCloseZip(zip);
    ASSERT_LT(std::filesystem::file_size(bomb), std::uintmax_t{2} << 20);
    try {
        ReadPointFile(bomb, FileFormat::Kmz, wgs);
        FAIL() << "the bomb read";
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find("\"doc.kml\" would inflate to 257 MiB, more than the "
                                             "256 MiB"),
                  std::string::npos)
            << e.what();
    }
}

} // namespace
} // namespace exchange
