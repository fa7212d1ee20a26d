#include "exchange_folder.h"

#include "exchange/point_file.h"
#include "geodesy/chain.h"
#include "geodesy/geodetic_lines.h"
#include "geodesy/reference.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace exchange {
namespace {

using testing::ExchangeFolder;
using testing::WriteWorkbook;

geodesy::Chain ChainOf(const char *from, const char *to) {
    return geodesy::Chain(geodesy::ParseReference(from), geodesy::ParseReference(to));
}

// More converted text than a spill file keeps in memory (4 MiB).
std::string ManyPoints(int count = 90000) {
    std::string text = "name,B,L,H,code\n";
    char line[96];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "P%d,30.%06d,114.%06d,%d.%03d,c%d\n", i, i * 7 % 1000000,
                      i * 13 % 1000000, i % 100, i % 1000, i % 9);
        text += line;
    }
    return text;
}

class StreamedFiles : public ExchangeFolder {
protected:
    // @p input converted file to file (in blocks) and, as the window does
    // it, read, converted and written whole: the two outputs, or the two
    // errors.
    std::pair<std::string, std::string> BothWays(const std::string &input,
                                                 const std::string &output,
                                                 const geodesy::Chain &chain,
                                                 const geodesy::GeodeticLineOptions &options = {}) {
        const FileFormat in = FormatOfPath(input);
        const FileFormat out = FormatOfPath(output);
        std::string streamed;
        std::string whole;
        try {
            ConvertPointFile(PathOf(input), in, PathOf("streamed-" + output), out, chain, options);
            streamed = Text(PathOf("streamed-" + output), out, chain.To());
        } catch (const core::Error &e) {
            streamed = std::string("error: ") + e.what();
        }
        try {
            const PointLines lines = ReadPointFile(PathOf(input), in, chain.From());
            const ConvertedPoints converted =
                ConvertPointLines(lines, PathOf(input), chain, options, out);
            WritePointFile(PathOf("whole-" + output), out, converted, chain.To());
            whole = Text(PathOf("whole-" + output), out, chain.To());
        } catch (const core::Error &e) {
            whole = std::string("error: ") + e.what();
        }
        // The errors name the outputs alike.
        for (const std::string prefix : {"streamed-", "whole-"}) {
            std::string &text = prefix == "whole-" ? whole : streamed;
            const std::size_t at = text.find(prefix);
            if (text.starts_with("error: ") && at != std::string::npos) {
                text.erase(at, prefix.size());
            }
        }
        return {streamed, whole};
    }

    // The bytes of a file, a layer read back as text.
    std::string Text(const std::string &path, FileFormat format,
                     const geodesy::Reference &reference) {
        if (format == FileFormat::GeoPackage || format == FileFormat::Shapefile) {
            const PointLines back = ReadPointFile(path, format, reference);
            return back.text;
        }
        return Slurp(path);
    }
};

// From file to file the points flow through in blocks, and every output is
// what converting the whole text gives: encodings, line ends, a header,
// quoted names, missing heights, more points than memory keeps.
TEST_F(StreamedFiles, AsConvertedWhole) {
    struct Row {
        const char *name;
        const char *input;
        std::string bytes;
    };
    const std::vector<Row> rows = {
        {"UTF-8, a quoted name, later columns", "points.csv",
         "点名,B,L,H,备注\nP1,30.5,114.2,20.5,水准点\n\"P,2\",30.6,114.3,21,CP\n"
         "控制点3,30.55,114.1\n"},
        {"GBK with CR LF", "gbk.txt",
         "\xB5\xE3\xC3\xFB B L H\r\n\xB5\xE3\x31 30.5 114.2 20.5\r\nP2 30.6 114.3 21\r\n"},
        {"the byte-order mark, no line end last", "bom.csv",
         "\xEF\xBB\xBFname,B,L\nP1,30.5,114.2\nP2,30.6,114.3"},
        {"heights missing before later columns", "holes.csv",
         "name,B,L,H,code\nP1,30.5,114.2,,a\nP2,30.6,114.3,21,b\nP3,30.7,114.4,,\n"},
        {"comments and blank lines", "notes.csv",
         "# surveyed 2024\n\nname,B,L,H\n\nP1,30.5,114.2,20.5\n# end\n"},
        {"many points", "many.csv", ManyPoints()},
    };
    const geodesy::Chain chain = ChainOf("cgcs2000:blh", "cgcs2000:gk3:38");
    for (const Row &row : rows) {
        Put(row.input, row.bytes);
        for (const char *output : {"result.csv", "result.txt", "result.dat", "result.gpkg"}) {
            SCOPED_TRACE(std::string(row.name) + " into " + output);
            const auto [streamed, whole] = BothWays(row.input, output, chain);
            // A CASS .dat refuses a name with a comma, both ways.
            const bool refused =
                row.input == std::string("points.csv") && output == std::string("result.dat");
            EXPECT_EQ(streamed.rfind("error: ", 0) == 0, refused) << streamed;
            EXPECT_EQ(streamed, whole);
        }
    }
}

// Workbooks, KML, layers and CASS .dat are read into a spill file as their
// lines are made, a layer's points waiting there until its header is
// known: what flows on is what reading them whole gives, with more points
// than the spill keeps in memory, heights missing, KML columns no point
// fills, CASS lines across the blocks they are read in.
TEST_F(StreamedFiles, ReadFilesAsReadWhole) {
    const geodesy::Chain toPlane = ChainOf("cgcs2000:blh", "cgcs2000:gk3:38");
    const geodesy::Chain plane = ChainOf("cgcs2000:gk3:38", "cgcs2000:gk3:38");
    const geodesy::Chain blh = ChainOf("cgcs2000:blh", "cgcs2000:blh");
    // A layer's lines and its points waiting take some 45 bytes a point: more
    // than the 4 MiB a spill file keeps in memory.
    Put("many.csv", ManyPoints(120000));
    Put("holes.csv", "name,B,L,H,code\nP1,30.5,114.2,,a\nP2,30.6,114.3,21,b\nP3,30.7,114.4,,\n"
                     "P4,30.8,114.5\n");
    Put("flat.csv", "name,B,L\nP1,30.5,114.2\nP2,30.6,114.3\n");
    struct Layer {
        const char *source;
        const char *layer;
        const geodesy::Chain *made;
        const geodesy::Chain *read;
    };
    const std::vector<Layer> layers = {
        {"many.csv", "many.gpkg", &toPlane, &plane},  {"many.csv", "many.shp", &toPlane, &plane},
        {"many.csv", "many.dat", &toPlane, &plane},   {"holes.csv", "holes.gpkg", &toPlane, &plane},
        {"holes.csv", "holes.shp", &toPlane, &plane}, {"holes.csv", "holes.dat", &toPlane, &plane},
        {"holes.csv", "holes.geojson", &blh, &blh},   {"holes.csv", "holes.kml", &blh, &blh},
        {"flat.csv", "flat.kml", &blh, &blh},
    };
    for (const Layer &layer : layers) {
        ConvertPointFile(PathOf(layer.source), FileFormat::Text, PathOf(layer.layer),
                         FormatOfPath(layer.layer), *layer.made, {});
        for (const char *output : {"result.csv", "result.dat", "result.gpkg"}) {
            SCOPED_TRACE(std::string(layer.layer) + " into " + output);
            const auto [streamed, whole] = BothWays(layer.layer, output, *layer.read);
            EXPECT_FALSE(streamed.starts_with("error: ")) << streamed;
            EXPECT_EQ(streamed, whole);
        }
    }
    // A placemark's extended data is a column (LIBKML reads it, GDAL's
    // plain KML driver does not).
    const auto [kml, kmlWhole] = BothWays("holes.kml", "result.csv", blh);
    EXPECT_NE(kml.find(",code\n"), std::string::npos) << kml;
    EXPECT_NE(kml.find(",b\n"), std::string::npos) << kml;
    // The many points all come through, the last one last.
    const auto [many, unused] = BothWays("many.gpkg", "result.csv", plane);
    EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 120001) << many.substr(0, 200);
    EXPECT_GT(many.size(), std::size_t{5} << 20);
    EXPECT_NE(many.find("\nP119999,"), std::string::npos);

    // CASS lines with CR LF, a blank line, a line without a height and a
    // last line without an end; a bad one named by its own line.
    Put("odd.dat", "1,,38500000.456,3380000.123,12.345\r\n\r\n2,c,38500001,3380001\r\n"
                   "3,,38500002,3380002,1");
    const auto [odd, oddWhole] = BothWays("odd.dat", "result.csv", plane);
    EXPECT_EQ(odd, oddWhole);
    EXPECT_NE(odd.find("\n3,3380002.0000,38500002.0000,1.0000"), std::string::npos) << odd;
    Put("bad.dat", "1,,38500000,3380000,1\r\n\r\n2,,38500001,abc,2\r\n");
    const auto [bad, badWhole] = BothWays("bad.dat", "result.csv", plane);
    EXPECT_NE(bad.find("Line 3 of \""), std::string::npos) << bad;
    EXPECT_EQ(bad, badWhole);
}

// A line that cannot be converted is named alike both ways: by its line in
// a text, its row in a workbook, its point in a layer.
TEST_F(StreamedFiles, RefusedAlike) {
    const geodesy::Chain chain = ChainOf("cgcs2000:blh", "cgcs2000:gk3:38");
    Put("bad.csv", "name,B,L\nP1,30.5,114.2\nP2,abc,114.3\n");
    WriteWorkbook(PathOf("bad.xlsx"),
                  {{"points", {"name", "B", "L"}, {{"P1", "30.5", "114.2"}, {"P2", "95", "114"}}}});
    struct Row {
        const char *input;
        const char *message;
    };
    for (const Row &row : {Row{"bad.csv", "Line 3 of \""}, Row{"bad.xlsx", "Row 3 of \""}}) {
        SCOPED_TRACE(row.input);
        const auto [streamed, whole] = BothWays(row.input, "result.gpkg", chain);
        EXPECT_NE(streamed.find(row.message), std::string::npos) << streamed;
        EXPECT_EQ(streamed, whole);
    }
}

// A height left empty before later columns stays empty, the later columns
// under their captions: converted, and read back from a layer that keeps
// the empty cell.
TEST_F(StreamedFiles, EmptyHeightKeepsLaterColumns) {
    const geodesy::Chain chain = ChainOf("cgcs2000:blh", "cgcs2000:gk3:38");
    geodesy::GeodeticLineOptions three;
    three.coordinates = 3;
    const std::string converted =
        geodesy::ConvertGeodeticText("P1,30.5,114.3,,code\nP2,30.5,114.3,\n", chain, three);
    const std::vector<std::string> lines = {converted.substr(0, converted.find('\n')),
                                            converted.substr(converted.find('\n') + 1)};
    EXPECT_EQ(geodesy::FieldTexts(lines[0]).size(), 5u) << converted;
    EXPECT_TRUE(lines[0].ends_with(",,code")) << converted;
    EXPECT_TRUE(lines[1].ends_with(",\n")) << converted;
    // Geocentric coordinates still need all three.
    EXPECT_THROW(geodesy::ConvertGeodeticText("P1,-2000000,5000000,,code\n",
                                              ChainOf("wgs84:xyz", "wgs84:blh"), three),
                 core::Error);

    Put("points.csv", "name,B,L,H,code\nP1,30.5,114.2,20.5,a\nP2,30.6,114.3,,b\n");
    ConvertPointFile(PathOf("points.csv"), FileFormat::Text, PathOf("layer.gpkg"),
                     FileFormat::GeoPackage, chain, {});
    const geodesy::Chain same = ChainOf("cgcs2000:gk3:38", "cgcs2000:gk3:38");
    ConvertPointFile(PathOf("layer.gpkg"), FileFormat::GeoPackage, PathOf("back.csv"),
                     FileFormat::Text, same, {});
    const std::string back = Slurp(PathOf("back.csv"));
    EXPECT_NE(back.find("name,x,y,H,code\n"), std::string::npos) << back;
    const std::size_t p2 = back.find("P2,");
    ASSERT_NE(p2, std::string::npos) << back;
    EXPECT_EQ(back.substr(back.find('\n', p2) - 3, 4), ",,b\n") << back;
}

// LibreOffice's .ods and Excel's old .xls are read as workbooks, never
// written.
TEST_F(StreamedFiles, OdsAndXlsReadOnly) {
    EXPECT_EQ(FormatOfPath("points.ods"), FileFormat::Xlsx);
    EXPECT_EQ(FormatOfPath("POINTS.XLS"), FileFormat::Xlsx);
    const testing::Sheet sheet{"points",
                               {"name", "B", "L", "H"},
                               {{"P1", "30.5", "114.2", "20.5"}, {"P2", "30.6", "114.3", "21"}}};
    WriteWorkbook(PathOf("points.ods"), {sheet}, "ODS");
    WriteWorkbook(PathOf("points.xlsx"), {sheet});
    const geodesy::Chain chain = ChainOf("cgcs2000:blh", "cgcs2000:gk3:38");
    ConvertPointFile(PathOf("points.ods"), FormatOfPath("points.ods"), PathOf("ods.csv"),
                     FileFormat::Text, chain, {});
    ConvertPointFile(PathOf("points.xlsx"), FileFormat::Xlsx, PathOf("xlsx.csv"), FileFormat::Text,
                     chain, {});
    EXPECT_NE(Slurp(PathOf("ods.csv")).find("P2,"), std::string::npos);
    EXPECT_EQ(Slurp(PathOf("ods.csv")), Slurp(PathOf("xlsx.csv")));

    Put("points.csv", "name,B,L\nP1,30.5,114.2\n");
    for (const char *output : {"out.ods", "out.XLS"}) {
        SCOPED_TRACE(output);
        Put(output, "as it was");
        try {
            ConvertPointFile(PathOf("points.csv"), FileFormat::Text, PathOf(output),
                             FormatOfPath(output), chain, {});
            ADD_FAILURE() << "written";
        } catch (const core::Error &e) {
            EXPECT_NE(
                std::string(e.what()).find("are read but not written; write an .xlsx workbook "
                                           "or a .csv file"),
                std::string::npos)
                << e.what();
        }
        EXPECT_EQ(Slurp(PathOf(output)), "as it was");
    }
}

} // namespace
} // namespace exchange
