// Workbooks, KML, DXF and GIS layers through GDAL/OGR: the only file of the
// program that talks to GDAL (with layer_crs.cpp). GDAL's messages are
// caught and become the reasons of our errors; GDAL prints nothing.
#include "gdal_module.h"
#include "layer_crs.h"
#include "point_rows.h"

#include "core/ascii.h"
#include "core/error.h"
#include "core/text_lines.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace exchange::detail {

namespace {

void RegisterDrivers() {
    static std::once_flag once;
    std::call_once(once, [] {
        CPLSetConfigOption("CPL_DEBUG", "OFF");
        GDALAllRegister();
    });
}

// Catches GDAL's messages on this thread for as long as it lives.
class GdalMessages {
public:
    GdalMessages() { CPLPushErrorHandlerEx(&GdalMessages::Take, this); }
    ~GdalMessages() { CPLPopErrorHandler(); }
    GdalMessages(const GdalMessages &) = delete;
    GdalMessages &operator=(const GdalMessages &) = delete;

    bool Failed() const { return !m_failures.empty(); }

    // The failures, else the warnings, else @p otherwise.
    std::string Reason(const std::string &otherwise) const {
        const std::vector<std::string> &said = m_failures.empty() ? m_warnings : m_failures;
        if (said.empty()) {
            return otherwise;
        }
        std::string text;
        for (const std::string &line : said) {
            text += (text.empty() ? "" : "; ") + line;
        }
        return text;
    }

private:
    static void CPL_STDCALL Take(CPLErr kind, CPLErrorNum, const char *message) {
        auto *self = static_cast<GdalMessages *>(CPLGetErrorHandlerUserData());
        if (self == nullptr || message == nullptr) {
            return;
        }
        if (kind == CE_Failure || kind == CE_Fatal) {
            self->m_failures.emplace_back(message);
        } else if (kind == CE_Warning) {
            self->m_warnings.emplace_back(message);
        }
    }

    std::vector<std::string> m_failures;
    std::vector<std::string> m_warnings;
};

const char *DriverName(FileFormat format) {
    switch (format) {
    case FileFormat::Xlsx:
        return "XLSX";
    case FileFormat::Kml:
    case FileFormat::Kmz:
        // GDAL's KML driver writes as it goes; LIBKML builds the whole
        // document first and took 300 s for 20 000 placemarks.
        return "KML";
    case FileFormat::Dxf:
        return "DXF";
    case FileFormat::GeoPackage:
        return "GPKG";
    case FileFormat::Shapefile:
        return "ESRI Shapefile";
    case FileFormat::GeoJson:
        return "GeoJSON";
    case FileFormat::Text:
    case FileFormat::CassDat:
        break;
    }
    return "";
}

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemOf(const std::string &path) {
    const std::string base = BaseOf(path);
    const std::size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

[[noreturn]] void FailToWrite(const std::string &path, const char *what, int error) {
    throw core::Error(core::ErrorKind::FileUnwritable, {path, std::to_string(error)},
                      std::string(what) + " " + core::Quoted(path) + ". " + std::strerror(error));
}

// The files GDAL writes for one target, made in a hidden folder beside it
// and moved into place by Commit() only; the folder and whatever is in it
// go when the object does.
class StagedOutput {
public:
    explicit StagedOutput(std::string path) : m_path(std::move(path)) {
        struct stat target {};
        if (stat(m_path.c_str(), &target) == 0) {
            if (S_ISDIR(target.st_mode)) {
                FailToWrite(m_path, "Cannot create file", EISDIR);
            }
            if (access(m_path.c_str(), W_OK) != 0) {
                FailToWrite(m_path, "Cannot write file", errno);
            }
        }
        m_folder = FolderOf(m_path);
        std::string pattern = m_folder + "/.tessaro-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            FailToWrite(m_path, "Cannot create file", errno);
        }
        m_staging = pattern;
    }
    ~StagedOutput() {
        for (const std::string &name : Files()) {
            unlink((m_staging + "/" + name).c_str());
        }
        rmdir(m_staging.c_str());
    }
    StagedOutput(const StagedOutput &) = delete;
    StagedOutput &operator=(const StagedOutput &) = delete;

    // Where GDAL writes the target.
    std::string StagedPath() const { return m_staging + "/" + BaseOf(m_path); }
    // The folder it is written in.
    const std::string &Folder() const { return m_staging; }

    // Syncs every file made and renames it beside the target, the target
    // itself last.
    void Commit() {
        std::vector<std::string> names = Files();
        const std::string base = BaseOf(m_path);
        std::erase(names, base);
        names.push_back(base);
        for (const std::string &name : names) {
            const std::string from = m_staging + "/" + name;
            const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || fsync(fd) != 0) {
                const int error = errno;
                if (fd >= 0) {
                    close(fd);
                }
                FailToWrite(m_path, "Cannot write file", error);
            }
            close(fd);
        }
        for (const std::string &name : names) {
            const std::string to = m_folder + "/" + name;
            if (rename((m_staging + "/" + name).c_str(), to.c_str()) != 0) {
                FailToWrite(m_path, "Cannot replace file", errno);
            }
        }
    }

private:
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR *dir = opendir(m_staging.c_str())) {
            while (const dirent *entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            closedir(dir);
        }
        return names;
    }

    std::string m_path;
    std::string m_folder;
    std::string m_staging;
};

// Zips the file @p document into a new zip file @p zip as "doc.kml", as
// KMZ holds it. Failures are GDAL's messages.
void ZipDocument(const std::string &document, const std::string &zip) {
    void *archive = CPLCreateZip(zip.c_str(), nullptr);
    if (archive == nullptr) {
        return;
    }
    if (CPLCreateFileInZip(archive, "doc.kml", nullptr) == CE_None) {
        if (VSILFILE *in = VSIFOpenL(document.c_str(), "rb")) {
            std::vector<char> buffer(std::size_t{1} << 20);
            std::size_t got = 0;
            while ((got = VSIFReadL(buffer.data(), 1, buffer.size(), in)) > 0 &&
                   CPLWriteFileInZip(archive, buffer.data(), static_cast<int>(got)) == CE_None) {
            }
            VSIFCloseL(in);
        }
        CPLCloseFileInZip(archive);
    }
    CPLCloseZip(archive);
}

// Field names made unique as GIS layers need them ("name", "name_2").
std::vector<std::string> UniqueNames(std::vector<std::string> names) {
    std::set<std::string> seen;
    for (std::string &name : names) {
        std::string candidate = name;
        for (int k = 2; !seen.insert(candidate).second; ++k) {
            candidate = name + "_" + std::to_string(k);
        }
        name = candidate;
    }
    return names;
}

// A point's east and north (or X and Y) and height for a geometry, from its
// coordinates in the order of @p reference.
std::array<double, 3> GeometryOrder(const geodesy::Reference &reference,
                                    const std::array<double, 3> &values) {
    if (reference.form == geodesy::Form::Xyz) {
        return values;
    }
    return {values[1], values[0], values[2]};
}

// A DXF label's text inside an OGR style string.
std::string LabelText(const std::string &name) {
    std::string text;
    for (const char c : name) {
        text += c == '"' ? '\'' : c;
    }
    return text;
}

// A configuration option of GDAL set on this thread while it lives (some
// drivers read options only so).
class ThreadOption {
public:
    ThreadOption(const char *key, const char *value) : m_key(key) {
        if (const char *old = CPLGetThreadLocalConfigOption(key, nullptr)) {
            m_old = old;
        }
        CPLSetThreadLocalConfigOption(key, value);
    }
    ~ThreadOption() { CPLSetThreadLocalConfigOption(m_key, m_old ? m_old->c_str() : nullptr); }
    ThreadOption(const ThreadOption &) = delete;
    ThreadOption &operator=(const ThreadOption &) = delete;

private:
    const char *m_key;
    std::optional<std::string> m_old;
};

struct Dataset {
    GDALDatasetH handle = nullptr;
    ~Dataset() {
        if (handle != nullptr) {
            GDALClose(handle);
        }
    }
    // Closes it, which is when most drivers write their file.
    void Close() {
        GDALClose(handle);
        handle = nullptr;
    }
};

struct Feature {
    OGRFeatureH handle;
    explicit Feature(OGRFeatureH h) : handle(h) {}
    ~Feature() {
        if (handle != nullptr) {
            OGR_F_Destroy(handle);
        }
    }
    Feature(const Feature &) = delete;
    Feature &operator=(const Feature &) = delete;
};

} // namespace

WriteSummary GdalWriteLayerFile(const std::string &path, FileFormat format, const PointRows &rows,
                                const geodesy::Reference &reference) {
    RegisterDrivers();
    GdalMessages messages;
    const auto fail = [&](const std::string &otherwise) {
        throw core::Error(core::ErrorKind::FileUnwritable, {path, "0"},
                          "Cannot write file " + core::Quoted(path) + ". " +
                              messages.Reason(otherwise));
    };
    GDALDriverH driver = GDALGetDriverByName(DriverName(format));
    if (driver == nullptr) {
        fail(std::string("GDAL has no ") + DriverName(format) + " driver");
    }
    StagedOutput staged(path);
    // SQLite's page cache for a GeoPackage: with its default of a few
    // megabytes the spatial index of 300 000 points took 14.7 s, with 64 MB
    // 7.2 s.
    const ThreadOption cache("OGR_SQLITE_CACHE", "64");
    Dataset dataset;
    // KMZ: the KML document written as doc.kml, then zipped by GDAL.
    const std::string document = staged.Folder() + "/doc.kml";
    const std::string target = format == FileFormat::Kmz ? document : staged.StagedPath();
    dataset.handle = GDALCreate(driver, target.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (dataset.handle == nullptr) {
        fail("GDAL cannot create it");
    }

    const bool sheet = format == FileFormat::Xlsx;
    const bool dxf = format == FileFormat::Dxf;
    const bool kml = format == FileFormat::Kml || format == FileFormat::Kmz;
    OGRSpatialReferenceH srs = nullptr;
    // A site's local grid has no coordinate reference: the layer names none.
    if (!sheet && !dxf && !reference.localGrid) {
        const std::optional<int> code = kml ? std::optional<int>(4326) : EpsgCodeOf(reference);
        const std::string wkt = code ? std::string() : WktOf(reference);
        srs = OSRNewSpatialReference(nullptr);
        OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
        const OGRErr status =
            code ? OSRImportFromEPSG(srs, *code) : OSRSetFromUserInput(srs, wkt.c_str());
        if (status != OGRERR_NONE) {
            OSRDestroySpatialReference(srs);
            fail("GDAL does not know the coordinate reference " +
                 (code ? "EPSG:" + std::to_string(*code) : geodesy::ReferenceText(reference)));
        }
    }
    std::vector<std::string> notes;
    if (reference.localGrid && !sheet && !dxf) {
        notes.push_back("note: the coordinates of a site's local grid have no coordinate "
                        "reference of their own: " +
                        core::Quoted(path) + " names none");
    } else if (format == FileFormat::GeoJson && !kml && !EpsgCodeOf(reference)) {
        notes.push_back("note: GeoJSON names its coordinate reference by an EPSG code, and " +
                        geodesy::ReferenceText(reference) + " has none: " + core::Quoted(path) +
                        " names no reference, and GIS programs take it for WGS 84");
    }
    const bool height = rows.anyHeight || reference.form == geodesy::Form::Xyz;
    const OGRwkbGeometryType geometry = sheet ? wkbNone : height ? wkbPoint25D : wkbPoint;
    char **layerOptions = nullptr;
    if (format == FileFormat::Shapefile) {
        layerOptions = CSLSetNameValue(layerOptions, "ENCODING", "UTF-8");
    }
    const std::string layerName = StemOf(path);
    OGRLayerH layer =
        GDALDatasetCreateLayer(dataset.handle, layerName.c_str(), srs, geometry, layerOptions);
    CSLDestroy(layerOptions);
    if (srs != nullptr) {
        OSRRelease(srs);
    }
    if (layer == nullptr) {
        fail("GDAL cannot make the layer");
    }

    // The columns: the name, the coordinates for a workbook (geometries for
    // the rest), then the later columns.
    const std::size_t coordinates = height ? 3 : 2;
    std::vector<std::string> captions;
    captions.push_back(kml ? "Name" : ColumnCaption(rows, reference, 0));
    if (sheet) {
        for (std::size_t i = 1; i <= coordinates; ++i) {
            captions.push_back(ColumnCaption(rows, reference, i));
        }
    }
    for (std::size_t k = 0; k < rows.laterColumns; ++k) {
        captions.push_back(ColumnCaption(rows, reference, 1 + coordinates + k));
    }
    captions = UniqueNames(captions);
    // Where each column is among the layer's fields: KML layers come with
    // their Name and Description, and names may be laundered (a
    // Shapefile's ten bytes), so a new field is taken as the last one.
    std::vector<int> fields;
    if (!dxf) {
        for (std::size_t i = 0; i < captions.size(); ++i) {
            OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
            if (kml && i == 0) {
                fields.push_back(OGR_FD_GetFieldIndex(definition, "Name"));
                if (fields.back() >= 0) {
                    continue;
                }
                fields.pop_back();
            }
            const bool number = sheet && i >= 1 && i <= coordinates;
            OGRFieldDefnH field = OGR_Fld_Create(captions[i].c_str(), number ? OFTReal : OFTString);
            const OGRErr status = OGR_L_CreateField(layer, field, TRUE);
            OGR_Fld_Destroy(field);
            if (status != OGRERR_NONE) {
                fail("GDAL cannot make the column " + core::Quoted(captions[i]));
            }
            fields.push_back(OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer)) - 1);
        }
    }

    const bool transaction = GDALDatasetStartTransaction(dataset.handle, FALSE) == OGRERR_NONE;
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    const auto add = [&](OGRFeatureH feature) {
        if (OGR_L_CreateFeature(layer, feature) != OGRERR_NONE) {
            fail("GDAL cannot write a point");
        }
    };
    rows.ForEach([&](const PointRow &row) {
        const std::array<double, 3> at = GeometryOrder(reference, row.values);
        const auto point = [&] {
            OGRGeometryH g = OGR_G_CreateGeometry(geometry);
            if (geometry == wkbPoint25D) {
                OGR_G_SetPoint(g, 0, at[0], at[1], row.coordinates == 3 ? at[2] : 0.0);
            } else {
                OGR_G_SetPoint_2D(g, 0, at[0], at[1]);
            }
            return g;
        };
        Feature feature(OGR_F_Create(definition));
        if (dxf) {
            // A point, and a label beside it with the name, on a layer named
            // after the file.
            OGR_F_SetFieldString(feature.handle, OGR_F_GetFieldIndex(feature.handle, "Layer"),
                                 layerName.c_str());
            OGR_F_SetGeometryDirectly(feature.handle, point());
            add(feature.handle);
            Feature label(OGR_F_Create(definition));
            OGR_F_SetFieldString(label.handle, OGR_F_GetFieldIndex(label.handle, "Layer"),
                                 layerName.c_str());
            OGR_F_SetGeometryDirectly(label.handle, point());
            const std::string style =
                "LABEL(f:\"Arial\",t:\"" + LabelText(row.name) + "\",s:1g,dx:0.5g,dy:0.5g)";
            OGR_F_SetStyleString(label.handle, style.c_str());
            add(label.handle);
            return;
        }
        std::size_t column = 0;
        OGR_F_SetFieldString(feature.handle, fields[column++], row.name.c_str());
        if (sheet) {
            for (std::size_t i = 0; i < coordinates; ++i, ++column) {
                if (static_cast<int>(i) < row.coordinates) {
                    OGR_F_SetFieldDouble(feature.handle, fields[column], row.values[i]);
                }
            }
        } else {
            OGR_F_SetGeometryDirectly(feature.handle, point());
        }
        for (const std::string &cell : row.later) {
            OGR_F_SetFieldString(feature.handle, fields[column++], cell.c_str());
        }
        add(feature.handle);
    });
    if (transaction && GDALDatasetCommitTransaction(dataset.handle) != OGRERR_NONE) {
        fail("GDAL cannot finish the file");
    }
    dataset.Close();
    if (messages.Failed()) {
        fail("GDAL cannot finish the file");
    }
    if (format == FileFormat::Kmz) {
        ZipDocument(document, staged.StagedPath());
        unlink(document.c_str());
        if (messages.Failed()) {
            fail("GDAL cannot zip the document");
        }
    }
    staged.Commit();
    return {rows.count, notes};
}

namespace {

// The fields a KML layer of GDAL's LIBKML driver has for every placemark,
// none of them a column of ours but the description.
bool IsKmlStandardField(const std::string &name) {
    static const std::set<std::string> kNames = {
        "timestamp",
        "begin",
        "end",
        "altitudeMode",
        "tessellate",
        "extrude",
        "visibility",
        "drawOrder",
        "icon",
        "snippet",
        "heading",
        "tilt",
        "roll",
        "scale",
        "model",
        "networklink",
        "photooverlay",
        "imagepyramid_tilesize",
        "imagepyramid_maxwidth",
        "imagepyramid_maxheight",
        "imagepyramid_gridorigin",
        "shape",
        "leftfov",
        "rightfov",
        "bottomfov",
        "topfov",
        "near",
        "camera_longitude",
        "camera_latitude",
        "camera_altitude",
        "camera_altitudemode",
        "camera_heading",
        "camera_tilt",
        "camera_roll",
        "networklink_refreshvisibility",
        "networklink_flytoview",
        "networklink_refreshMode",
        "networklink_refreshInterval",
        "networklink_viewRefreshMode",
        "networklink_viewRefreshTime",
        "networklink_viewBoundScale",
        "networklink_viewFormat",
        "networklink_httpQuery",
        "iconstyle_scale",
        "iconstyle_heading",
    };
    return kNames.count(name) != 0 || name.starts_with("networklink") ||
           name.starts_with("camera_") || name.starts_with("imagepyramid_") ||
           name.starts_with("photooverlay");
}

void CheckReadable(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw core::Error(core::ErrorKind::FileUnreadable, {path, std::to_string(error)},
                          "Cannot read file " + core::Quoted(path) + ". " + std::strerror(error));
    }
    close(fd);
}

std::string FieldText(OGRFeatureH feature, int field) {
    return OGR_F_IsFieldSetAndNotNull(feature, field) ? OGR_F_GetFieldAsString(feature, field) : "";
}

// A workbook sheet as lines: one line for each row, its cells as they
// stand; @p points counts the rows with a name and two coordinates at
// least, less a first one that is a header.
PointLines SheetOf(OGRLayerH layer, const geodesy::Reference &reference, const ReadOptions &options,
                   std::size_t &points) {
    PointLines lines;
    lines.lineName = "row";
    std::size_t written = 0;
    bool firstSeen = false;
    points = 0;
    OGR_L_ResetReading(layer);
    while (OGRFeatureH handle = OGR_L_GetNextFeature(layer)) {
        Feature feature(handle);
        // The rows keep their numbers: a feature's id is its row.
        const GIntBig row = OGR_F_GetFID(handle);
        while (row > 0 && written + 1 < static_cast<std::size_t>(row)) {
            lines.text += '\n';
            ++written;
        }
        std::vector<std::string> cells;
        for (int i = 0; i < OGR_F_GetFieldCount(handle); ++i) {
            cells.push_back(FieldText(handle, i));
        }
        while (!cells.empty() && core::TrimBlanks(cells.back()).empty()) {
            cells.pop_back();
        }
        const std::size_t before = lines.text.size();
        AppendLine(lines.text, cells);
        ++written;
        if (cells.size() >= 3) {
            const std::string_view line(lines.text.data() + before, lines.text.size() - before - 1);
            if (firstSeen || !geodesy::LooksLikeHeader(line, reference, 3, options.angles)) {
                ++points;
            }
            firstSeen = true;
        }
    }
    return lines;
}

// The sheet ReadOptions::sheet names, else the first that holds points.
PointLines SheetLines(const std::string &path, GDALDatasetH dataset,
                      const geodesy::Reference &reference, const ReadOptions &options) {
    std::vector<OGRLayerH> sheets;
    std::string names;
    for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
        names += (names.empty() ? "" : ", ") + core::Quoted(OGR_L_GetName(layer));
        if (options.sheet.empty() || options.sheet == OGR_L_GetName(layer)) {
            sheets.push_back(layer);
        }
    }
    if (!options.sheet.empty() && sheets.empty()) {
        throw core::Error("The workbook " + core::Quoted(path) + " has no sheet " +
                          core::Quoted(options.sheet) + " (it has " +
                          (names.empty() ? std::string("none") : names) + ")");
    }
    for (OGRLayerH sheet : sheets) {
        std::size_t points = 0;
        PointLines lines = SheetOf(sheet, reference, options, points);
        if (points > 0) {
            return lines;
        }
    }
    throw core::Error("The workbook " + core::Quoted(path) +
                      (options.sheet.empty()
                           ? " has no sheet of points"
                           : " has no points in sheet " + core::Quoted(options.sheet)) +
                      " (rows of a name and two or three coordinates)");
}

// The point features of the layers of @p dataset as lines: a header of
// the field names, then a line for each point.
PointLines LayerLines(const std::string &path, FileFormat format, GDALDatasetH dataset,
                      const geodesy::Reference &reference) {
    const bool kml = format == FileFormat::Kml || format == FileFormat::Kmz;
    std::vector<std::vector<std::string>> points;
    std::vector<std::string> header;
    bool anyHeight = false;
    std::vector<std::array<double, 3>> coordinates;
    std::vector<bool> heights;
    std::string refusal;
    for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
        if (!kml && !points.empty()) {
            break; // the first point layer
        }
        // A local grid is taken as the user says, whatever the layer names.
        if (!kml && !reference.localGrid) {
            if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer)) {
                const char *authority = OSRGetAuthorityName(srs, nullptr);
                const char *code = OSRGetAuthorityCode(srs, nullptr);
                // A GeoJSON file that names no reference is WGS 84 to GDAL:
                // taken as the user says.
                const bool geojsonDefault =
                    format == FileFormat::GeoJson && code != nullptr &&
                    (std::string(code) == "4326" || std::string(code) == "4979");
                if (authority != nullptr && code != nullptr && std::string(authority) == "EPSG" &&
                    !geojsonDefault) {
                    try {
                        const geodesy::Reference layerReference =
                            geodesy::ReferenceFromEpsg(std::stoi(code));
                        if (!SameCoordinates(layerReference, reference)) {
                            refusal = core::Quoted(path) + " holds EPSG:" + code + " (" +
                                      geodesy::ReferenceText(layerReference) +
                                      ") coordinates, not " + geodesy::ReferenceText(reference) +
                                      ": read it --from EPSG:" + code;
                            continue;
                        }
                    } catch (const std::exception &) {
                        // A code geodesy does not know: taken as the user says.
                    }
                }
            }
        }
        OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
        const int fieldCount = OGR_FD_GetFieldCount(definition);
        int nameField = -1;
        std::vector<int> later;
        for (int f = 0; f < fieldCount; ++f) {
            const std::string name = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f));
            if (nameField < 0 && (core::EqualsIgnoringAsciiCase(name, "name") || name == "点名")) {
                nameField = f;
            }
        }
        for (int f = 0; f < fieldCount; ++f) {
            const std::string name = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f));
            if (nameField < 0 && OGR_Fld_GetType(OGR_FD_GetFieldDefn(definition, f)) == OFTString) {
                nameField = f;
            } else if (f != nameField && !(kml && IsKmlStandardField(name))) {
                later.push_back(f);
            }
        }
        if (header.empty()) {
            header.push_back(nameField >= 0
                                 ? OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, nameField))
                                 : "name");
            for (const int f : later) {
                header.push_back(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f)));
            }
        }
        OGR_L_ResetReading(layer);
        while (OGRFeatureH handle = OGR_L_GetNextFeature(layer)) {
            Feature feature(handle);
            OGRGeometryH geometry = OGR_F_GetGeometryRef(handle);
            if (geometry == nullptr || wkbFlatten(OGR_G_GetGeometryType(geometry)) != wkbPoint ||
                OGR_G_IsEmpty(geometry)) {
                continue;
            }
            const bool z = OGR_G_GetCoordinateDimension(geometry) == 3;
            anyHeight = anyHeight || z;
            const std::array<double, 3> at = {OGR_G_GetX(geometry, 0), OGR_G_GetY(geometry, 0),
                                              z ? OGR_G_GetZ(geometry, 0) : 0.0};
            coordinates.push_back(at);
            heights.push_back(z);
            std::vector<std::string> cells;
            cells.push_back(nameField >= 0 ? FieldText(handle, nameField)
                                           : std::to_string(OGR_F_GetFID(handle)));
            for (const int f : later) {
                cells.push_back(FieldText(handle, f));
            }
            points.push_back(std::move(cells));
        }
    }
    if (points.empty()) {
        if (!refusal.empty()) {
            throw core::Error(refusal);
        }
        throw core::Error(core::Quoted(path) +
                          (kml ? " has no point placemarks" : " has no points") + " to convert");
    }
    if (kml) {
        // A placemark's description and such that no point fills are no
        // columns of the points.
        for (std::size_t c = header.size(); c-- > 1;) {
            const bool empty = std::all_of(points.begin(), points.end(), [c](const auto &cells) {
                return c >= cells.size() || cells[c].empty();
            });
            if (empty) {
                header.erase(header.begin() + static_cast<std::ptrdiff_t>(c));
                for (auto &cells : points) {
                    if (c < cells.size()) {
                        cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(c));
                    }
                }
            }
        }
    }
    static constexpr std::array<std::array<const char *, 3>, 3> kLetters = {{
        {"B", "L", "H"},
        {"X", "Y", "Z"},
        {"x", "y", "H"},
    }};
    const auto &letters = kLetters[static_cast<std::size_t>(reference.form)];
    const int count = anyHeight || reference.form == geodesy::Form::Xyz ? 3 : 2;
    PointLines lines;
    lines.lineName = "point";
    lines.linesBefore = 1;
    lines.coordinates = count;
    std::vector<std::string> headerCells = {header.front()};
    for (int i = 0; i < count; ++i) {
        headerCells.emplace_back(letters[static_cast<std::size_t>(i)]);
    }
    headerCells.insert(headerCells.end(), header.begin() + 1, header.end());
    AppendLine(lines.text, headerCells);
    for (std::size_t p = 0; p < points.size(); ++p) {
        const std::array<double, 3> &at = coordinates[p];
        // Back from east, north (or X, Y) into the reference's order.
        const std::array<double, 3> ordered =
            reference.form == geodesy::Form::Xyz ? at : std::array<double, 3>{at[1], at[0], at[2]};
        std::vector<std::string> cells = {points[p].front()};
        for (int i = 0; i < count; ++i) {
            cells.push_back(geodesy::ShortestText(ordered[static_cast<std::size_t>(i)]));
        }
        cells.insert(cells.end(), points[p].begin() + 1, points[p].end());
        AppendLine(lines.text, cells);
    }
    return lines;
}

} // namespace

PointLines GdalReadLayerFile(const std::string &path, FileFormat format,
                             const geodesy::Reference &reference, const ReadOptions &options) {
    RegisterDrivers();
    CheckReadable(path);
    GdalMessages messages;
    const bool sheet = format == FileFormat::Xlsx;
    const char *kmlDrivers[] = {"KML", "LIBKML", nullptr};
    const char *oneDriver[] = {DriverName(format), nullptr};
    const char *const *drivers =
        format == FileFormat::Kml || format == FileFormat::Kmz ? kmlDrivers : oneDriver;
    // A workbook's cells as they stand, the first row too: the header is
    // told by the converter's rule.
    const ThreadOption headers("OGR_XLSX_HEADERS", "DISABLE");
    const ThreadOption types("OGR_XLSX_FIELD_TYPES", "STRING");
    Dataset dataset;
    if (format == FileFormat::Kmz) {
        // The document of a KMZ read as a KML file (LIBKML reading the KMZ
        // itself loses the extended data of its schema), else whatever
        // LIBKML makes of the KMZ.
        const char *kml[] = {"LIBKML", nullptr};
        const std::string document = "/vsizip/" + path + "/doc.kml";
        CPLPushErrorHandler(CPLQuietErrorHandler);
        dataset.handle =
            GDALOpenEx(document.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, kml, nullptr, nullptr);
        CPLPopErrorHandler();
    }
    if (dataset.handle == nullptr) {
        dataset.handle =
            GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    }
    if (dataset.handle == nullptr) {
        throw core::Error(core::ErrorKind::FileUnreadable, {path, "0"},
                          "Cannot read file " + core::Quoted(path) + ". " +
                              messages.Reason("It is no " + std::string(FormatName(format)) +
                                              " file GDAL can open"));
    }
    return sheet ? SheetLines(path, dataset.handle, reference, options)
                 : LayerLines(path, format, dataset.handle, reference);
}

} // namespace exchange::detail

extern "C" __attribute__((visibility("default"))) const exchange::detail::LayerFunctions *
tessaro_gdal_layer_functions() {
    static const exchange::detail::LayerFunctions functions = {exchange::detail::GdalWriteLayerFile,
                                                               exchange::detail::GdalReadLayerFile};
    return &functions;
}
