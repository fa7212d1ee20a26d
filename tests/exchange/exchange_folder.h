/*
 * Gives the exchange tests a temporary folder of their own and a way to make workbooks. A test
 * derives from ExchangeFolder, writes inputs with Put, runs a conversion on paths from PathOf, and
 * looks at the results with Slurp and Names. WriteWorkbook stands apart from the fixture and goes
 * through GDAL, so workbooks can be read that the program did not write itself.
 */
#pragma once

#include <gdal.h>
#include <ogr_api.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace exchange::testing {

// A fresh folder for each test, removed after it.
class ExchangeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A string of its own, because mkdtemp replaces the X's in place; afterwards it holds the
        // real path.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessaro-exchange-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only once the folder exists. If creating it fails, TearDown still runs, but with an
        // empty path, and removes nothing.
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string PathOf(const std::string &name) const { return m_folder + "/" + name; }

    std::string Put(const std::string &name, const std::string &bytes) const {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the path is returned. Binary mode keeps \r\n as given.
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
        return PathOf(name);
    }

    static std::string Slurp(const std::string &path) {
        // A file that cannot be opened reads as empty text and raises no failure.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The names in the folder, the hidden ones too.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(m_folder)) {
            names.push_back(entry.path().filename().string());
        }
        // The directory iterator gives entries in no fixed order.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_folder;
};

struct Sheet {
    std::string name;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// A workbook made by GDAL (its @p driver: "XLSX", or "ODS" for
// LibreOffice's): each sheet's header as its first row, then its rows,
// every cell text.
inline void WriteWorkbook(const std::string &path, const std::vector<Sheet> &sheets,
                          const char *driver = "XLSX") {
    GDALAllRegister();
    GDALDatasetH book =
        GDALCreate(GDALGetDriverByName(driver), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    // Leaves this function only; the calling test goes on, without a workbook.
    ASSERT_NE(book, nullptr);
    for (const Sheet &sheet : sheets) {
        OGRLayerH layer =
            GDALDatasetCreateLayer(book, sheet.name.c_str(), nullptr, wkbNone, nullptr);
        for (const std::string &caption : sheet.header) {
            // Fields are numbered in the order they are created, so cell i of a row falls under
            // caption i, and a row must not be longer than its header. The layer keeps a copy of
            // the definition.
            OGRFieldDefnH field = OGR_Fld_Create(caption.c_str(), OFTString);
            OGR_L_CreateField(layer, field, TRUE);
            OGR_Fld_Destroy(field);
        }
        for (const auto &row : sheet.rows) {
            OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
            for (std::size_t i = 0; i < row.size(); ++i) {
                OGR_F_SetFieldString(feature, static_cast<int>(i), row[i].c_str());
            }
            EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
            OGR_F_Destroy(feature);
        }
    }
    // Closing writes the workbook out and frees the layers, so the file must not be read earlier.
    GDALClose(book);
}

} // namespace exchange::testing
