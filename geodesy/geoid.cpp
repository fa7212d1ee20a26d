/*
 * Gives the height of a geoid model at a latitude and longitude, from a regular grid of nodes held
 * in memory. LoadGeoid turns a model's name or path into a grid: it reads a .gtx file with
 * ReadGtx, hands any other extension to the reader installed by SetGeoidReader, and keeps the
 * result for later calls. The GeoidGrid constructor checks the nodes once, so that Height can
 * index them freely. One mutex guards both the installed reader and the loaded grids, so a reader
 * must be set before the first model that needs it is loaded.
 */
#include "geoid.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/error.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace geodesy {

namespace {

constexpr std::size_t kGtxHeaderBytes = 40;

// Shifts the bytes into an unsigned word of the same size, most significant first, so the result
// does not depend on the host's byte order. The word's bits are then taken as T: 3F 80 00 00 read
// as float is 1.0.
template <class T> T BigEndian(const unsigned char *bytes) {
    using Word = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    Word word = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        word = static_cast<Word>((word << 8) | bytes[i]);
    }
    return std::bit_cast<T>(word);
}

std::mutex &ReaderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers hold ReaderMutex while they use the reference.
GeoidReader &OtherReader() {
    static GeoidReader reader;
    return reader;
}

} // namespace

GeoidGrid::GeoidGrid(std::string name, Nodes nodes)
    : m_name(std::move(name)), m_nodes(std::move(nodes)) {
    const auto count =
        static_cast<std::size_t>(m_nodes.rows) * static_cast<std::size_t>(m_nodes.columns);
    // The steps are tested as !(step > 0) so that a NaN is refused along with zero and negative
    // values.
    if (m_nodes.rows < 2 || m_nodes.columns < 2 || m_nodes.heights.size() != count ||
        !(m_nodes.latStep > 0) || !(m_nodes.lonStep > 0)) {
        throw core::Error("the geoid model " + m_name + " holds no grid of heights");
    }
    // A grid is global when its columns span the full circle without repeating the first: 1440
    // columns of 0.25° do, 1441 do not.
    m_global = std::fabs(m_nodes.columns * m_nodes.lonStep - 360) < 1e-9;
}

double GeoidGrid::Height(double lat, double lon) const {
    const auto outside = [&]() {
        char where[96];
        std::snprintf(where, sizeof where, "B %.6f, L %.6f", lat, lon);
        return core::Error(core::ErrorKind::GeoidOutsideGrid, {m_name, where},
                           "the point at " + std::string(where) + " lies outside the geoid model " +
                               m_name);
    };
    if (!std::isfinite(lat) || !std::isfinite(lon)) {
        throw outside();
    }
    const double y = (lat - m_nodes.south) / m_nodes.latStep;
    double x = (lon - m_nodes.west) / m_nodes.lonStep;
    if (m_global) {
        // Longitudes wrap by whole turns: with west -180 and 1440 columns of 0.25°, longitude 190
        // gives x = 1480, then 40, the same as -170. fmod keeps the sign, hence the addition for
        // negative x.
        x = std::fmod(x, static_cast<double>(m_nodes.columns));
        if (x < 0) {
            x += m_nodes.columns;
        }
    }
    const double lastRow = m_nodes.rows - 1;
    // A global grid has one more cell, between its last column and its first.
    const double lastColumn = m_global ? m_nodes.columns : m_nodes.columns - 1;
    // A point on the last row or column is taken in the cell before it.
    if (!(y >= 0 && y <= lastRow && x >= 0 && x <= lastColumn)) {
        throw outside();
    }
    // With 3 rows, y = 2 gives row 1 and fy = 1, so row + 1 stays inside the grid.
    const auto row = static_cast<std::int32_t>(std::min(std::floor(y), lastRow - 1));
    const auto column = static_cast<std::int32_t>(std::min(std::floor(x), lastColumn - 1));
    const double fy = y - row;
    const double fx = x - column;
    const auto node = [&](std::int32_t r, std::int32_t c) {
        if (c >= m_nodes.columns) {
            c -= m_nodes.columns; // round the globe
        }
        const float value =
            m_nodes
                .heights[static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nodes.columns) +
                         static_cast<std::size_t>(c)];
        // All four corners are fetched whatever their weight, so a point exactly on a good node is
        // still refused when another corner of its cell has no height.
        if (value == m_nodes.noData || !std::isfinite(value)) {
            throw outside();
        }
        return static_cast<double>(value);
    };
    const double south = (1 - fx) * node(row, column) + fx * node(row, column + 1);
    const double north = (1 - fx) * node(row + 1, column) + fx * node(row + 1, column + 1);
    return (1 - fy) * south + fy * north;
}

GeoidGrid::Nodes ReadGtx(const std::string &path) {
    std::string bytes;
    try {
        bytes = core::ReadWholeFile(path);
    } catch (const core::Error &e) {
        // Kind and values are passed on, so only the message changes.
        throw core::Error(e.Kind(), {e.Value(0), e.Value(1)},
                          std::string(e.what()) + " (the geoid model)");
    }
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    GeoidGrid::Nodes nodes;
    const auto refuse = [&]() {
        return core::Error("the geoid model " + core::Quoted(path) +
                           " is no GTX grid (a 40-byte header of the grid, then its heights)");
    };
    if (bytes.size() < kGtxHeaderBytes) {
        throw refuse();
    }
    nodes.south = BigEndian<double>(data);
    nodes.west = BigEndian<double>(data + 8);
    nodes.latStep = BigEndian<double>(data + 16);
    nodes.lonStep = BigEndian<double>(data + 24);
    nodes.rows = BigEndian<std::int32_t>(data + 32);
    nodes.columns = BigEndian<std::int32_t>(data + 36);
    // The exact size is checked before the heights are allocated, so a damaged header cannot ask
    // for more memory than the file accounts for. The product is taken in 64 bits because two
    // 32-bit counts can exceed 32.
    if (nodes.rows < 2 || nodes.columns < 2 || !(nodes.latStep > 0) || !(nodes.lonStep > 0) ||
        !(std::fabs(nodes.south) <= 90) || !(std::fabs(nodes.west) <= 360) ||
        bytes.size() != kGtxHeaderBytes + 4 * static_cast<std::uint64_t>(nodes.rows) *
                                              static_cast<std::uint64_t>(nodes.columns)) {
        throw refuse();
    }
    // Brings the west edge below 180: 350 becomes -10.
    if (nodes.west >= 180) {
        nodes.west -= 360;
    }
    nodes.heights.resize(static_cast<std::size_t>(nodes.rows) *
                         static_cast<std::size_t>(nodes.columns));
    for (std::size_t i = 0; i < nodes.heights.size(); ++i) {
        nodes.heights[i] = BigEndian<float>(data + kGtxHeaderBytes + 4 * i);
    }
    return nodes;
}

// The first folder that holds the file wins. The last path is returned unchecked, so a missing
// grid shows up as a read error in ReadGtx.
std::string Egm96Path() {
    const char *file = "egm96_15.gtx";
    for (const char *variable : {"TESSARO_GEOID_DIR", "PROJ_DATA", "PROJ_LIB"}) {
        if (const char *folder = std::getenv(variable); folder != nullptr && *folder != '\0') {
            const std::filesystem::path path = std::filesystem::path(folder) / file;
            std::error_code error;
            if (std::filesystem::is_regular_file(path, error)) {
                return path.string();
            }
        }
    }
    return (std::filesystem::path("/usr/share/proj") / file).string();
}

// Grids already loaded stay as they are; the new reader serves later loads only.
void SetGeoidReader(GeoidReader reader) {
    const std::lock_guard lock(ReaderMutex());
    OtherReader() = std::move(reader);
}

std::shared_ptr<const GeoidGrid> LoadGeoid(const std::string &geoid) {
    static std::map<std::string, std::shared_ptr<const GeoidGrid>> loaded;
    const bool egm96 = core::EqualsIgnoringAsciiCase(geoid, kEgm96);
    const std::string key = egm96 ? std::string(kEgm96) : geoid;
    // Held through the whole load, so threads asking for the same model read it once. The mutex is
    // not recursive: a reader must not call LoadGeoid or SetGeoidReader.
    const std::lock_guard lock(ReaderMutex());
    if (const auto found = loaded.find(key); found != loaded.end()) {
        return found->second;
    }
    const std::string path = egm96 ? Egm96Path() : geoid;
    const std::string extension =
        core::LowerAscii(std::filesystem::path(path).extension().string());
    GeoidGrid::Nodes nodes;
    if (extension == ".gtx") {
        try {
            nodes = ReadGtx(path);
        } catch (const core::Error &e) {
            if (egm96) {
                throw core::Error(e.Kind(), {e.Value(0), e.Value(1)},
                                  std::string(e.what()) +
                                      " (the EGM96 grid egm96_15.gtx comes with PROJ's data: "
                                      "install proj-data, or set TESSARO_GEOID_DIR to its folder)");
            }
            throw;
        }
    } else if (OtherReader()) {
        nodes = OtherReader()(path);
    } else {
        throw core::Error("the geoid model " + core::Quoted(path) +
                          " is no .gtx grid, and this program reads other grids through GDAL, "
                          "which it lacks here");
    }
    auto grid =
        std::make_shared<const GeoidGrid>(egm96 ? "EGM96" : core::Quoted(path), std::move(nodes));
    // Reached only on success, so a failed load is tried again at the next call.
    loaded.emplace(key, grid);
    return grid;
}

} // namespace geodesy
