#include "point_file.h"

#include "point_rows.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/text_encoding.h"
#include "core/text_lines.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {

namespace {

struct FormatEntry {
    FileFormat format;
    std::string_view name;
};

constexpr std::array<FormatEntry, 9> kFormats = {{
    {FileFormat::Text, "txt"},
    {FileFormat::CassDat, "dat"},
    {FileFormat::Xlsx, "xlsx"},
    {FileFormat::Kml, "kml"},
    {FileFormat::Kmz, "kmz"},
    {FileFormat::Dxf, "dxf"},
    {FileFormat::GeoPackage, "gpkg"},
    {FileFormat::Shapefile, "shp"},
    {FileFormat::GeoJson, "geojson"},
}};

bool IsKml(FileFormat format) {
    return format == FileFormat::Kml || format == FileFormat::Kmz;
}

// The letters of coordinate @p index in @p reference.
std::string_view CoordinateLetter(const geodesy::Reference &reference, std::size_t index) {
    static constexpr std::array<std::array<std::string_view, 3>, 3> kLetters = {{
        {"B", "L", "H"},
        {"X", "Y", "Z"},
        {"x", "y", "H"},
    }};
    return kLetters[static_cast<std::size_t>(reference.form)][index];
}

} // namespace

FileFormat FormatOfPath(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) {
        return FileFormat::Text;
    }
    const std::optional<FileFormat> format = FormatFromName(base.substr(dot + 1));
    return format ? *format : FileFormat::Text;
}

std::optional<FileFormat> FormatFromName(std::string_view name) {
    for (const FormatEntry &entry : kFormats) {
        if (core::EqualsIgnoringAsciiCase(name, entry.name)) {
            return entry.format;
        }
    }
    return std::nullopt;
}

std::string_view FormatName(FileFormat format) {
    for (const FormatEntry &entry : kFormats) {
        if (entry.format == format) {
            return entry.name;
        }
    }
    return "txt";
}

std::string FormatNames() {
    std::string names;
    for (const FormatEntry &entry : kFormats) {
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    }
    return names;
}

bool IsCassReference(const geodesy::Reference &reference) {
    return reference.form == geodesy::Form::Gk;
}

namespace detail {

std::string ReadFileBytes(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const auto fail = [&path](int error) {
        return core::Error(core::ErrorKind::FileUnreadable, {path, std::to_string(error)},
                           "Cannot read file " + core::Quoted(path) + ". " + std::strerror(error));
    };
    if (fd < 0) {
        throw fail(errno);
    }
    std::string bytes;
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            close(fd);
            throw fail(error);
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return bytes;
}

void AppendLine(std::string &text, const std::vector<std::string> &cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        std::string cell = cells[i];
        for (char &c : cell) {
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        const std::string field = geodesy::CommaSeparatedField(cell);
        if (field.starts_with('#')) {
            text += '"' + field + '"';
        } else {
            text += field;
        }
    }
    text += '\n';
}

namespace {

// Calls @p take with each point of the converted lines @p converted; the
// header's cells go to @p header.
void VisitRows(std::string_view converted, const geodesy::Reference &reference, int coordinates,
               geodesy::AngleFormat angles, std::vector<std::string> *header,
               const std::function<void(const PointRow &)> &take) {
    bool first = true;
    PointRow row;
    for (const std::string_view line : core::SplitLines(converted)) {
        if (geodesy::IsBlankOrCommentLine(line)) {
            continue;
        }
        std::vector<std::string> fields = geodesy::FieldTexts(line);
        if (first) {
            first = false;
            if (geodesy::LooksLikeHeader(line, reference, coordinates == 0 ? 3 : coordinates,
                                         angles)) {
                if (header != nullptr) {
                    *header = std::move(fields);
                }
                continue;
            }
        }
        row.name = fields.empty() ? std::string() : fields[0];
        int count = reference.form == geodesy::Form::Xyz ? 3 : coordinates;
        if (count == 0) {
            count = 2;
            if (fields.size() > 3) {
                try {
                    geodesy::ReadCoordinateField(fields[3], reference, 2, angles);
                    count = 3;
                } catch (const core::Error &) {
                }
            }
        }
        count = std::min<int>(count, static_cast<int>(fields.size()) - 1);
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            row.texts[k] = fields[k + 1];
            row.values[k] = geodesy::ReadCoordinateField(fields[k + 1], reference, i, angles);
        }
        row.coordinates = count;
        row.later.assign(std::make_move_iterator(fields.begin() + 1 + count),
                         std::make_move_iterator(fields.end()));
        take(row);
    }
}

} // namespace

PointRows ReadConvertedRows(std::string_view converted, const geodesy::Reference &reference,
                            int coordinates, geodesy::AngleFormat angles) {
    PointRows rows;
    rows.text = converted;
    rows.reference = &reference;
    rows.coordinates = coordinates;
    rows.angles = angles;
    VisitRows(converted, reference, coordinates, angles, &rows.header,
              [&rows](const PointRow &row) {
                  rows.anyHeight = rows.anyHeight || row.coordinates == 3;
                  rows.laterColumns = std::max(rows.laterColumns, row.later.size());
                  ++rows.count;
              });
    return rows;
}

void PointRows::ForEach(const std::function<void(const PointRow &)> &take) const {
    VisitRows(text, *reference, coordinates, angles, nullptr, take);
}

std::string ColumnCaption(const PointRows &rows, const geodesy::Reference &reference,
                          std::size_t column) {
    const std::size_t coordinates = rows.anyHeight ? 3 : 2;
    if (column >= 1 && column <= coordinates) {
        // The coordinates are the target's, whatever the header called the
        // source's.
        return std::string(CoordinateLetter(reference, column - 1));
    }
    if (column < rows.header.size() && !core::TrimBlanks(rows.header[column]).empty()) {
        return std::string(core::TrimBlanks(rows.header[column]));
    }
    return column == 0 ? "name" : "column " + std::to_string(column + 1);
}

} // namespace detail

void CheckTarget(FileFormat format, const geodesy::Reference &reference) {
    if (format == FileFormat::Dxf && reference.form != geodesy::Form::Gk) {
        throw core::Error("DXF takes plane coordinates (CAD X east, Y north), and " +
                          geodesy::ReferenceText(reference) +
                          " is no plane: convert --to a Gauss–Krüger reference (such as "
                          "cgcs2000:gk3:38)");
    }
    if (IsKml(format)) {
        const bool lonLat = reference.form == geodesy::Form::Blh &&
                            (reference.ellipsoid.SameShape(geodesy::Wgs84()) ||
                             reference.ellipsoid.SameShape(geodesy::Cgcs2000()));
        if (!lonLat) {
            throw core::Error("KML holds WGS 84 longitude and latitude, and " +
                              geodesy::ReferenceText(reference) +
                              " is not: convert --to wgs84:blh (or cgcs2000:blh), with --shift "
                              "from another ellipsoid");
        }
    }
}

namespace {

// The note said once when CGCS2000 longitudes and latitudes go into or come
// out of a KML file as WGS 84 ones.
constexpr const char *kCgcs2000AsWgs84 =
    "note: KML is WGS 84; CGCS2000 longitudes and latitudes are taken as WGS 84 ones, as the two "
    "frames agree within a few centimetres";

bool IsCgcs2000(const geodesy::Reference &reference) {
    return reference.ellipsoid.SameShape(geodesy::Cgcs2000());
}

} // namespace

PointLines ReadPointFile(const std::string &path, FileFormat format,
                         const geodesy::Reference &reference, const ReadOptions &options) {
    switch (format) {
    case FileFormat::Text:
        return TextPointLines(detail::ReadFileBytes(path));
    case FileFormat::CassDat:
        if (!IsCassReference(reference)) {
            return TextPointLines(detail::ReadFileBytes(path));
        }
        return detail::ReadCassDat(path);
    case FileFormat::Dxf:
        throw core::Error("Cannot read " + core::Quoted(path) +
                          ": DXF is written for CAD, not read; give the points as text, a "
                          "workbook, KML or a GIS layer");
    case FileFormat::Kml:
    case FileFormat::Kmz: {
        try {
            CheckTarget(format, reference);
        } catch (const core::Error &) {
            throw core::Error("KML holds WGS 84 longitude and latitude: read " +
                              core::Quoted(path) + " --from wgs84:blh (or cgcs2000:blh), not " +
                              geodesy::ReferenceText(reference));
        }
        PointLines lines = detail::ReadLayerFile(path, format, reference, options);
        if (IsCgcs2000(reference)) {
            lines.notes.push_back(kCgcs2000AsWgs84);
        }
        return lines;
    }
    case FileFormat::Xlsx:
    case FileFormat::GeoPackage:
    case FileFormat::Shapefile:
    case FileFormat::GeoJson:
        break;
    }
    return detail::ReadLayerFile(path, format, reference, options);
}

PointLines TextPointLines(std::string bytes) {
    PointLines lines;
    lines.text = std::move(bytes);
    return lines;
}

ConvertedPoints ConvertPointLines(const PointLines &lines, const std::string &inputName,
                                  const geodesy::Chain &chain,
                                  const geodesy::GeodeticLineOptions &options,
                                  FileFormat outputFormat) {
    CheckTarget(outputFormat, chain.To());
    geodesy::GeodeticLineOptions used = options;
    if (lines.coordinates != 0) {
        used.coordinates = lines.coordinates;
    }
    if (lines.linesBefore > 0) {
        used.header = true; // the header made from a layer's field names
    }
    if (outputFormat != FileFormat::Text && outputFormat != FileFormat::CassDat) {
        used.outputAngles = geodesy::AngleFormat::Degrees;
    }
    ConvertedPoints converted;
    try {
        converted.text =
            geodesy::ConvertGeodeticText(lines.text, chain, used, 0, &converted.heightAssumed);
    } catch (const geodesy::GeodeticLineError &e) {
        std::string name = lines.lineName;
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
        }
        const std::size_t line = e.Line() > lines.linesBefore ? e.Line() - lines.linesBefore : 0;
        throw core::Error(name + " " + std::to_string(line) + " of " + core::Quoted(inputName) +
                          ": " + e.Reason());
    }
    converted.coordinates = used.coordinates;
    converted.angles = used.outputAngles;
    converted.notes = lines.notes;
    if (IsKml(outputFormat) && IsCgcs2000(chain.To())) {
        converted.notes.push_back(kCgcs2000AsWgs84);
    }
    return converted;
}

WriteSummary WritePointFile(const std::string &path, FileFormat format,
                            const ConvertedPoints &converted, const geodesy::Reference &reference) {
    CheckTarget(format, reference);
    WriteSummary summary;
    summary.notes = converted.notes;
    if (format == FileFormat::Text ||
        (format == FileFormat::CassDat && !IsCassReference(reference))) {
        core::AtomicFile file(path);
        file.Write(converted.text);
        file.Commit();
        return summary;
    }
    const core::TextEncoding encoding = core::DetectEncoding(converted.text);
    const std::string utf8 = core::TextOfFile(converted.text, core::Quoted(path));
    const detail::PointRows rows =
        detail::ReadConvertedRows(utf8, reference, converted.coordinates, converted.angles);
    if (format == FileFormat::CassDat) {
        summary.points = detail::WriteCassDat(path, rows, encoding);
        return summary;
    }
    const WriteSummary written = detail::WriteLayerFile(path, format, rows, reference);
    summary.points = written.points;
    summary.notes.insert(summary.notes.end(), written.notes.begin(), written.notes.end());
    return summary;
}

WriteSummary ConvertPointFile(const std::string &input, FileFormat inputFormat,
                              const std::string &output, FileFormat outputFormat,
                              const geodesy::Chain &chain,
                              const geodesy::GeodeticLineOptions &options,
                              const ReadOptions &readOptions) {
    CheckTarget(outputFormat, chain.To());
    const PointLines lines = ReadPointFile(input, inputFormat, chain.From(), readOptions);
    const ConvertedPoints converted = ConvertPointLines(lines, input, chain, options, outputFormat);
    WriteSummary summary = WritePointFile(output, outputFormat, converted, chain.To());
    return summary;
}

} // namespace exchange
