/*
 * Reads, converts and writes point files in the formats of kFormats. ConvertPointFile works from
 * file to file: a regular text file streams into the converter, other input is first read into
 * lines, and output other than text waits in a spill file for WriteRows. ReadPointFile,
 * ConvertPointLines and WritePointFile take the same steps in memory. Writers get a PointRows,
 * whose header, extent and widths GatherRows collects in a first pass before ForEach hands out the
 * points in a second. Text output passes a SeparatorSink into an AtomicFile and needs Finish, then
 * Commit.
 */
#include "point_file.h"

#include "dxf_writer.h"
#include "point_rows.h"
#include "xlsx_writer.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/text_encoding.h"
#include "core/text_lines.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace exchange {

namespace {

struct FormatEntry {
    FileFormat format;
    std::string_view name;
};

// Serves the lookups in both directions, and its order is the order in which FormatNames lists the
// names. A new format needs a row here and a larger array size; without a row FormatName would
// call it txt.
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
    // The value of the form picks the row, so the rows must follow the order of the enumerators in
    // geodesy::Form. The index must be 0 to 2; nothing here checks it.
    return kLetters[static_cast<std::size_t>(reference.form)][index];
}

// Whether @p extension is that of a workbook that is read but not written:
// LibreOffice's .ods and Excel's old .xls.
bool IsReadOnlyWorkbookExtension(std::string_view extension) {
    return core::EqualsIgnoringAsciiCase(extension, "ods") ||
           core::EqualsIgnoringAsciiCase(extension, "xls");
}

// The extension of the file name of @p path, without its dot; empty when none.
std::string_view ExtensionOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    // A dot at the very start marks a hidden file, not an extension: ".ods" has none. Cutting at
    // the slash first keeps a dot in a folder name from counting, as in "a.b/points".
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : base.substr(dot + 1);
}

// Refuses @p path as the OUTPUT of a workbook when its name asks for a
// workbook that is only read (.ods, .xls).
void RefuseReadOnlyWorkbook(const std::string &path, FileFormat format) {
    const std::string_view extension = ExtensionOf(path);
    // The format alone cannot tell these apart, because FormatOfPath gives Xlsx for .ods and .xls
    // too; hence the second look at the name.
    if (format == FileFormat::Xlsx && IsReadOnlyWorkbookExtension(extension)) {
        throw core::Error("Cannot write file " + core::Quoted(path) + ". Workbooks in ." +
                          core::LowerAscii(extension) +
                          " are read but not written; write an .xlsx workbook or a .csv file");
    }
}

} // namespace

// Falls back to text for a name without an extension and for one that kFormats does not know, so
// "a.csv" is Text while "A.SHP" is Shapefile.
FileFormat FormatOfPath(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) {
        return FileFormat::Text;
    }
    const std::string_view extension = base.substr(dot + 1);
    if (IsReadOnlyWorkbookExtension(extension)) {
        return FileFormat::Xlsx; // read by the workbook reader, never written
    }
    const std::optional<FileFormat> format = FormatFromName(extension);
    return format ? *format : FileFormat::Text;
}

// Knows just the names in kFormats: "ods" and "xls" give none here, although FormatOfPath maps
// them to Xlsx.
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

// Decides whether a .dat file is handled as CASS or as plain text. ReadPointLines and WritesText
// both ask here, so the reading and writing sides agree.
bool IsCassReference(const geodesy::Reference &reference) {
    return reference.form == geodesy::Form::Gk;
}

namespace detail {

// Hands out blocks of up to 64 KiB that all lie in one buffer, so a view holds only until take
// returns. A block can end anywhere, even inside a line or a UTF-8 letter. Reading runs strictly
// forward, which lets it work on a pipe as well.
void ReadFileBlocks(const std::string &path, const std::function<void(std::string_view)> &take) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Takes the error number as an argument, so that errno is read before the message is put
    // together, which could change it.
    const auto fail = [&path](int error) {
        return core::Error(core::ErrorKind::FileUnreadable, {path, std::to_string(error)},
                           "Cannot read file " + core::Quoted(path) + ". " + std::strerror(error));
    };
    if (fd < 0) {
        throw fail(errno);
    }
    std::vector<char> buffer(std::size_t{1} << 16);
    try {
        while (true) {
            const ssize_t got = read(fd, buffer.data(), buffer.size());
            if (got < 0) {
                // A signal interrupted the read before any byte came; this is no error, and the
                // same read is tried again.
                if (errno == EINTR) {
                    continue;
                }
                throw fail(errno);
            }
            if (got == 0) {
                break;
            }
            take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    } catch (...) {
        // Errors thrown by take pass through here as well as those of read, so the descriptor is
        // closed either way before the error goes on.
        close(fd);
        throw;
    }
    close(fd);
}

std::string ReadFileBytes(const std::string &path) {
    std::string bytes;
    ReadFileBlocks(path, [&bytes](std::string_view block) { bytes.append(block); });
    return bytes;
}

void RefuseIrregularOutput(const std::string &path, const std::string &what) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts as a regular file here.
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        return; // a new file, a file to replace, or a folder AtomicFile refuses
    }
    const char *kind = S_ISFIFO(info.st_mode)   ? "a named pipe"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "a device";
    throw core::Error(core::ErrorKind::NotARegularFile, {path},
                      "Cannot write file " + core::Quoted(path) + ". It is " + kind + ", and " +
                          what +
                          " is made whole beside its target and then put in its place, which "
                          "only a regular file can be; write to a file");
}

// Counts columns on a screen, not bytes or letters: an ASCII letter is 1 and a three-byte CJK
// letter 2, so one such letter followed by "1" gives 3. The text is taken to be UTF-8 and is not
// checked; a letter cut short at the end still counts once and ends the loop.
std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++width;
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Three bytes and more from U+1100 on: Hangul, the CJK scripts and
        // full-width forms, shown two letters wide (near enough for the
        // width of a column).
        const bool wide = length >= 3 && !(lead == 0xE1 && i + 1 < text.size() &&
                                           static_cast<unsigned char>(text[i + 1]) < 0x84);
        // Three-byte letters with lead byte 0xE0, and those with 0xE1 below U+1100, count one
        // column; four-byte letters count two.
        width += wide && lead >= 0xE1 ? 2 : 1;
        i += length;
    }
    return width;
}

void AppendLine(std::string &text, const std::vector<std::string> &cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        std::string cell = cells[i];
        // A line end inside a cell would break the row in two when the lines are split again, so
        // it becomes a blank.
        for (char &c : cell) {
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        const std::string field = geodesy::CommaSeparatedField(cell);
        // The test looks at the result of CommaSeparatedField, so a field that already begins with
        // a quotation mark is not quoted a second time.
        if (field.starts_with('#')) {
            text += '"' + field + '"';
        } else {
            text += field;
        }
    }
    text += '\n';
}

void WriteLine(core::ByteSink &sink, const std::vector<std::string> &cells) {
    // Keeps its capacity from call to call, so that a long table does not allocate for each line;
    // one buffer per thread needs no lock. The view given to the sink is good until the next call
    // on the same thread.
    thread_local std::string line;
    line.clear();
    AppendLine(line, cells);
    sink.Write(line);
}

namespace {

// Takes converted lines apart into rows, one line at a time: the header's
// cells go to @p header, each point to @p take.
class RowReader {
public:
    // Holds the reference, the header and take by reference or pointer, so they must outlive the
    // reader. A null header means that a header line is still recognised and skipped, but not
    // stored.
    RowReader(const geodesy::Reference &reference, int coordinates, geodesy::AngleFormat angles,
              std::vector<std::string> *header, const std::function<void(const PointRow &)> &take)
        : m_reference(reference), m_coordinates(coordinates), m_angles(angles), m_header(header),
          m_take(take) {}

    void Line(std::string_view line) {
        if (geodesy::IsBlankOrCommentLine(line)) {
            return;
        }
        std::vector<std::string> fields = geodesy::FieldTexts(line);
        // Just the first line that is neither blank nor a comment can be a header. The flag falls
        // before the test, so a later line that looks like a header is read as a point.
        if (m_first) {
            m_first = false;
            // A count of 0 means that the number of coordinates is not known; the header test then
            // assumes 3.
            if (geodesy::LooksLikeHeader(line, m_reference, m_coordinates == 0 ? 3 : m_coordinates,
                                         m_angles)) {
                if (m_header != nullptr) {
                    *m_header = std::move(fields);
                }
                return;
            }
        }
        PointRow &row = m_row;
        row.name = fields.empty() ? std::string() : fields[0];
        int count = m_reference.form == geodesy::Form::Xyz ? 3 : m_coordinates;
        // With no count given, each row decides for itself. "P1,30.5,114.3,12.5" has a fourth
        // field that reads as a height and gets 3 coordinates; "P1,30.5,114.3,oak" does not, so it
        // gets 2 and "oak" becomes a later column. The error caught here is the answer to that
        // question, not a failure.
        if (count == 0) {
            count = 2;
            if (fields.size() > 3) {
                try {
                    geodesy::ReadCoordinateField(fields[3], m_reference, 2, m_angles);
                    count = 3;
                } catch (const core::Error &) {
                }
            }
        }
        // A short row yields the coordinates it has: a name with two fields after it gives 2 even
        // where 3 were asked for, and a name alone gives 0.
        count = std::min<int>(count, static_cast<int>(fields.size()) - 1);
        // An empty third field before later ones is the place of a missing
        // height (as a workbook's empty cell or a CASS line without H
        // gives it): the later columns are those after it.
        const bool emptyThird = m_coordinates != 2 && m_reference.form != geodesy::Form::Xyz &&
                                fields.size() >= 4 && core::TrimBlanks(fields[3]).empty();
        if (count == 3 && emptyThird) {
            count = 2; // converted with the height missing, its place kept
        }
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // The text is kept beside the value because GatherRows counts the decimals as they
            // were written, which the number no longer shows.
            row.texts[k] = fields[k + 1];
            row.values[k] = geodesy::ReadCoordinateField(fields[k + 1], m_reference, i, m_angles);
        }
        row.coordinates = count;
        row.heightPlace = count == 2 && emptyThird;
        // Skips the name, the coordinates and the empty place of a height. For "P1,30,114,,oak"
        // that is 1 + 2 + 1 = 4, so later begins with "oak"; without the last 1 it would begin
        // with the empty cell and shift the columns against rows that have a height. The fields
        // are moved out, so this must come after the texts are copied.
        row.later.assign(
            std::make_move_iterator(fields.begin() + 1 + count + (row.heightPlace ? 1 : 0)),
            std::make_move_iterator(fields.end()));
        // The same row object is filled again for the next line, so take must copy whatever it
        // wants to keep.
        m_take(row);
    }

private:
    const geodesy::Reference &m_reference;
    int m_coordinates;
    geodesy::AngleFormat m_angles;
    std::vector<std::string> *m_header;
    const std::function<void(const PointRow &)> &m_take;
    bool m_first = true;
    PointRow m_row;
};

// Calls @p take with each line (without its end) of the converted lines in
// @p spill, read back in blocks as UTF-8; returns their encoding.
core::TextEncoding ForEachSpilledLine(core::SpillFile &spill,
                                      const std::function<void(std::string_view)> &take) {
    const std::unique_ptr<core::ByteSource> raw = spill.Reader("converted points");
    core::Utf8Source source(*raw);
    std::string pending;
    std::vector<char> buffer(std::size_t{1} << 20);
    while (true) {
        const std::size_t got = source.Read(buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        pending.append(buffer.data(), got);
        // A block of 1 MiB can end inside a line. Complete lines are handed on, and the rest stays
        // in pending until the next block completes it.
        const std::size_t complete = geodesy::CompleteLineBytes(pending);
        for (const std::string_view line :
             core::SplitLines(std::string_view(pending).substr(0, complete))) {
            take(line);
        }
        // Comes after the loop because the lines are views into pending.
        pending.erase(0, complete);
    }
    // The last line may have no line end, so it is still waiting here.
    for (const std::string_view line : core::SplitLines(pending)) {
        take(line);
    }
    // Asked for once the whole spill file has been read.
    return source.Encoding();
}

// Calls @p take with each point of the converted lines of @p rows; the
// header's cells go to @p header.
core::TextEncoding VisitRows(const PointRows &rows, std::vector<std::string> *header,
                             const std::function<void(const PointRow &)> &take) {
    RowReader reader(*rows.reference, rows.coordinates, rows.angles, header, take);
    if (rows.spill != nullptr) {
        return ForEachSpilledLine(*rows.spill,
                                  [&reader](std::string_view line) { reader.Line(line); });
    }
    for (const std::string_view line : core::SplitLines(rows.text)) {
        reader.Line(line);
    }
    // The text in rows.text is taken as UTF-8 here; WritePointFile, which converts it beforehand,
    // puts the encoding it detected in the unconverted text in place of this answer.
    return core::TextEncoding::Utf8;
}

// Gathers what the writers need to know of @p rows before the first point:
// the header, the extent, the widths.
void GatherRows(PointRows &rows) {
    rows.encoding = VisitRows(rows, &rows.header, [&rows](const PointRow &row) {
        // Must be taken before anyHeight is updated: the extent below needs to know whether an
        // earlier row had a height.
        const bool hadHeight = rows.anyHeight;
        rows.anyHeight = rows.anyHeight || row.coordinates == 3;
        rows.heightPlace = rows.heightPlace || row.heightPlace;
        rows.laterColumns = std::max(rows.laterColumns, row.later.size());
        for (int i = 0; i < row.coordinates; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // The extent starts from a real value, not from 0. Heights may begin later than the
            // points: with rows of no height, 12 and 15, the third extent starts at 12 in the
            // second row, where count is already 1.
            const bool first = rows.count == 0 || (k == 2 && !hadHeight);
            rows.low[k] = first ? row.values[k] : std::min(rows.low[k], row.values[k]);
            rows.high[k] = first ? row.values[k] : std::max(rows.high[k], row.values[k]);
            const std::string &text = row.texts[k];
            const std::size_t point = text.find('.');
            // Counts the digits written after the point and keeps the largest count of the column:
            // "12.340" gives 3, and "5" adds nothing.
            if (point != std::string::npos) {
                int places = 0;
                for (std::size_t d = point + 1; d < text.size() && text[d] >= '0' && text[d] <= '9';
                     ++d) {
                    ++places;
                }
                rows.decimals[k] = std::max(rows.decimals[k], places);
            }
        }
        rows.withHeight += row.coordinates == 3 ? 1 : 0;
        // Slot 0 belongs to the name and slot 1 + k to later column k; the coordinates have no
        // slot. The lists grow to the longest row and do not shrink for a shorter one.
        if (rows.textWidths.size() < 1 + row.later.size()) {
            rows.textWidths.resize(1 + row.later.size());
            rows.textBytes.resize(1 + row.later.size());
        }
        // Widths and bytes are kept apart, because a CJK letter takes two columns but three bytes
        // or more.
        rows.textWidths[0] = std::max(rows.textWidths[0], DisplayWidth(row.name));
        rows.textBytes[0] = std::max(rows.textBytes[0], row.name.size());
        for (std::size_t k = 0; k < row.later.size(); ++k) {
            rows.textWidths[1 + k] = std::max(rows.textWidths[1 + k], DisplayWidth(row.later[k]));
            rows.textBytes[1 + k] = std::max(rows.textBytes[1 + k], row.later[k].size());
        }
        // Raised last, since the extent above takes a count of 0 as the sign of the first point.
        ++rows.count;
    });
}

} // namespace

PointRows ReadConvertedRows(std::string_view converted, const geodesy::Reference &reference,
                            int coordinates, geodesy::AngleFormat angles) {
    PointRows rows;
    // The rows keep a view of the text and a pointer to the reference, not copies, so both must
    // outlive the result; ForEach reads them again.
    rows.text = converted;
    rows.reference = &reference;
    rows.coordinates = coordinates;
    rows.angles = angles;
    GatherRows(rows);
    return rows;
}

PointRows ReadConvertedRows(core::SpillFile &converted, const geodesy::Reference &reference,
                            int coordinates, geodesy::AngleFormat angles) {
    PointRows rows;
    // The spill file is kept by pointer and read here once and again by each ForEach, so it must
    // outlive the rows and stay unchanged.
    rows.spill = &converted;
    rows.reference = &reference;
    rows.coordinates = coordinates;
    rows.angles = angles;
    GatherRows(rows);
    return rows;
}

void PointRows::ForEach(const std::function<void(const PointRow &)> &take) const {
    // Reads the lines afresh from the start. The null header leaves rows.header as GatherRows
    // filled it, while the header line is still skipped.
    VisitRows(*this, nullptr, take);
}

// Columns count from 0: the name, then two or three coordinates, then the later columns. The third
// coordinate has a column as soon as one point has a height.
std::string ColumnCaption(const PointRows &rows, const geodesy::Reference &reference,
                          std::size_t column) {
    const std::size_t coordinates = rows.anyHeight ? 3 : 2;
    if (column >= 1 && column <= coordinates) {
        // The coordinates are the target's, whatever the header called the
        // source's.
        return std::string(CoordinateLetter(reference, column - 1));
    }
    // The header's cell: past the place of the height where the points
    // have one, though none has a height.
    const std::size_t at =
        column > coordinates && rows.heightPlace && !rows.anyHeight ? column + 1 : column;
    if (at < rows.header.size() && !core::TrimBlanks(rows.header[at]).empty()) {
        return std::string(core::TrimBlanks(rows.header[at]));
    }
    // The number shown counts from 1, so column 4 without a caption becomes "column 5".
    return column == 0 ? "name" : "column " + std::to_string(column + 1);
}

} // namespace detail

// Stops a conversion before it reads or writes anything if the format cannot hold the target
// reference. DXF and KML set conditions; other formats pass with any reference.
void CheckTarget(FileFormat format, const geodesy::Reference &reference) {
    if (format == FileFormat::Dxf && reference.form != geodesy::Form::Gk) {
        throw core::Error("DXF takes plane coordinates (CAD X east, Y north), and " +
                          geodesy::ReferenceText(reference) +
                          " is no plane: convert --to a Gauss–Krüger reference (such as "
                          "cgcs2000:gk3:38)");
    }
    if (IsKml(format)) {
        // CGCS2000 is let through although it is not WGS 84; NotesFor and ReadPointLines add the
        // note that says so.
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

// Goes by the shape of the ellipsoid, so the name it carries does not matter.
bool IsCgcs2000(const geodesy::Reference &reference) {
    return reference.ellipsoid.SameShape(geodesy::Cgcs2000());
}

} // namespace

namespace {

// Refuses, before it is opened, a workbook, KML or layer at @p path that is
// no regular file: GDAL reads such files by seeking about in them, and
// would wait for ever on a named pipe without a writer.
void RefuseIrregularInput(const std::string &path) {
    struct stat info {};
    // stat does not open the file, so the check itself cannot hang on a named pipe.
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        return; // opening it says what is wrong
    }
    const char *kind = S_ISFIFO(info.st_mode)   ? "a named pipe"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "a device";
    throw core::Error(core::ErrorKind::NotARegularFile, {path},
                      "Cannot read file " + core::Quoted(path) + ". It is " + kind +
                          ", and a workbook, KML or GIS layer is read from a regular file only");
}

} // namespace

namespace {

// Reads the point file @p path as ReadPointFile does, a workbook, KML, layer
// or CASS .dat with its lines going to @p out (PointLines::text empty); a
// text file whole into PointLines::text.
PointLines ReadPointLines(const std::string &path, FileFormat format,
                          const geodesy::Reference &reference, const ReadOptions &options,
                          core::ByteSink &out) {
    // Text and .dat are left out because they are read from front to back, which a pipe allows.
    if (format != FileFormat::Text && format != FileFormat::CassDat) {
        RefuseIrregularInput(path);
    }
    // Reads the whole file into memory and refuses binary content before any line is looked at.
    const auto text = [&path] {
        std::string bytes = detail::ReadFileBytes(path);
        RefuseBinaryText(bytes, core::Quoted(path));
        return TextPointLines(std::move(bytes));
    };
    switch (format) {
    case FileFormat::Text:
        return text();
    case FileFormat::CassDat:
        // Without a plane reference a .dat is plain text, as WritesText decides for the output.
        if (!IsCassReference(reference)) {
            return text();
        }
        return detail::ReadCassDat(path, out);
    case FileFormat::Dxf:
        throw core::Error("Cannot read " + core::Quoted(path) +
                          ": DXF is written for CAD, not read; give the points as text, a "
                          "workbook, KML or a GIS layer");
    case FileFormat::Kml:
    case FileFormat::Kmz: {
        try {
            // CheckTarget words its error for an output, with advice on --to; the same condition
            // is reported here with advice on --from.
            CheckTarget(format, reference);
        } catch (const core::Error &) {
            throw core::Error("KML holds WGS 84 longitude and latitude: read " +
                              core::Quoted(path) + " --from wgs84:blh (or cgcs2000:blh), not " +
                              geodesy::ReferenceText(reference));
        }
        PointLines lines = detail::ReadLayerFile(path, format, reference, options, out);
        if (IsCgcs2000(reference)) {
            // Added after the reading, so it follows the notes that the layer reader itself gives.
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
    return detail::ReadLayerFile(path, format, reference, options, out);
}

} // namespace

PointLines ReadPointFile(const std::string &path, FileFormat format,
                         const geodesy::Reference &reference, const ReadOptions &options) {
    // The lines arrive in one of two places: lines.text for a text file, or the sink for the
    // others. The sink's text is moved over when lines.text is empty; for an empty text file both
    // are empty, and the result is too.
    detail::StringSink out;
    PointLines lines = ReadPointLines(path, format, reference, options, out);
    if (lines.text.empty()) {
        lines.text = std::move(out.text);
    }
    return lines;
}

// A .csv asks for commas, a .txt or .prn for blanks; a name without an extension or with another
// one leaves the lines as the converter wrote them.
TextSeparator SeparatorOfPath(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) {
        return TextSeparator::AsConverted;
    }
    const std::string_view extension = base.substr(dot + 1);
    if (core::EqualsIgnoringAsciiCase(extension, "csv")) {
        return TextSeparator::Comma;
    }
    if (core::EqualsIgnoringAsciiCase(extension, "txt") ||
        core::EqualsIgnoringAsciiCase(extension, "prn")) {
        return TextSeparator::Blank;
    }
    return TextSeparator::AsConverted;
}

namespace {

constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";

// Appends @p line separated as @p separator says (SeparatorSink).
void AppendSeparated(std::string &out, std::string_view line, TextSeparator separator) {
    const bool comma = line.find(',') != std::string_view::npos;
    const bool fullWidth = line.find(kFullWidthComma) != std::string_view::npos;
    // A line is left untouched when it already has the separator asked for. For Comma this means
    // an ASCII comma and no full-width one; for Blank it means no comma of either kind. "P1 1 2"
    // is thus rebuilt as "P1,1,2" for a .csv and kept for a .txt.
    const bool keep =
        separator == TextSeparator::AsConverted || geodesy::IsBlankOrCommentLine(line) ||
        (separator == TextSeparator::Comma ? comma && !fullWidth : !comma && !fullWidth);
    if (keep) {
        out += line;
        return;
    }
    const std::vector<std::string> fields = geodesy::FieldTexts(line);
    if (separator == TextSeparator::Blank) {
        for (const std::string &field : fields) {
            // Blanks cannot carry such a field: an empty one would vanish and shift the columns
            // after it, and one with a blank inside would split in two. The whole line then keeps
            // its commas, so one file can hold both kinds of line.
            if (field.empty() || field.find_first_of(" \t\"") != std::string::npos ||
                field.find("\xE3\x80\x80") != std::string::npos) {
                out += line;
                return;
            }
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += separator == TextSeparator::Comma ? ',' : ' ';
        }
        out +=
            separator == TextSeparator::Comma ? geodesy::CommaSeparatedField(fields[i]) : fields[i];
    }
}

} // namespace

void SeparatorSink::Write(std::string_view bytes) {
    if (m_separator == TextSeparator::AsConverted) {
        m_sink.Write(bytes);
        return;
    }
    // A write can end in the middle of a line, so the bytes are gathered and Flush takes out the
    // complete lines.
    m_pending.append(bytes);
    Flush(false);
}

// Must follow the last Write and come before the file is committed. Up to here a last line without
// a line end waits in m_pending, and finished lines short of 1 MiB wait in m_out; without this
// call they would be missing from the file.
void SeparatorSink::Finish() {
    if (m_separator != TextSeparator::AsConverted) {
        Flush(true);
    }
}

void SeparatorSink::Flush(bool all) {
    std::size_t at = 0;
    while (at < m_pending.size()) {
        const std::size_t end = m_pending.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            if (!all) {
                break;
            }
            AppendSeparated(m_out, std::string_view(m_pending).substr(at), m_separator);
            at = m_pending.size();
            break;
        }
        // A CR last may be the first half of CR LF.
        if (m_pending[end] == '\r' && end + 1 == m_pending.size() && !all) {
            break;
        }
        // CR LF counts as one line end. Taken as two, it would put an empty line after each line.
        // The end is copied below just as it stood, so the file keeps its style of line ends.
        const std::size_t next =
            m_pending[end] == '\r' && end + 1 < m_pending.size() && m_pending[end + 1] == '\n'
                ? end + 2
                : end + 1;
        AppendSeparated(m_out, std::string_view(m_pending).substr(at, end - at), m_separator);
        m_out.append(m_pending, end, next - end);
        at = next;
    }
    m_pending.erase(0, at);
    // Finished lines go on in portions of at least 1 MiB, which spares the sink a call for each
    // line; the last portion goes out whatever its size.
    if (all || m_out.size() >= (std::size_t{1} << 20)) {
        m_sink.Write(m_out);
        m_out.clear();
    }
}

core::Error NotTextError(const std::string &name) {
    return core::Error(core::ErrorKind::NotATextFile, {name},
                       name + " is no text file of points: it holds a NUL byte, as binary files "
                              "do");
}

void RefuseBinaryText(std::string_view bytes, const std::string &name) {
    // UTF-16 text holds a NUL byte in each ASCII letter ("A" is 41 00 in little-endian order), so
    // a NUL alone does not prove that a file is binary.
    if (bytes.find('\0') != std::string_view::npos && !core::LooksLikeUtf16(bytes)) {
        throw NotTextError(name);
    }
}

PointLines TextPointLines(std::string bytes) {
    PointLines lines;
    lines.text = std::move(bytes);
    return lines;
}

namespace {

// The converter's options for @p lines written to a file of @p outputFormat.
geodesy::GeodeticLineOptions OptionsFor(const PointLines &lines,
                                        const geodesy::GeodeticLineOptions &options,
                                        FileFormat outputFormat) {
    // Works on a copy, so the caller's options stay as they are. A count of coordinates known from
    // the file goes before the one in the options.
    geodesy::GeodeticLineOptions used = options;
    if (lines.coordinates != 0) {
        used.coordinates = lines.coordinates;
    }
    if (lines.linesBefore > 0) {
        used.header = true; // the header made from a layer's field names
    }
    // Rows for these formats are read back as numbers, so angles are written as plain degrees
    // whatever was asked for. The same angles and count must then go to ReadConvertedRows, or the
    // fields would be read in the wrong notation.
    if (outputFormat != FileFormat::Text && outputFormat != FileFormat::CassDat) {
        used.outputAngles = geodesy::AngleFormat::Degrees;
    }
    return used;
}

// The error of line @p line of @p lines read from @p inputName:
// `Row N of "FILE": reason` (by PointLines::lineName).
core::Error LineError(const PointLines &lines, const std::string &inputName, std::size_t line,
                      const std::string &reason) {
    std::string name = lines.lineName;
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    }
    const std::size_t number = line > lines.linesBefore ? line - lines.linesBefore : 0;
    return core::Error(name + " " + std::to_string(number) + " of " + core::Quoted(inputName) +
                       ": " + reason);
}

// The notes of converted @p lines written into @p to as @p outputFormat.
std::vector<std::string> NotesFor(const PointLines &lines, FileFormat outputFormat,
                                  const geodesy::Reference &to) {
    std::vector<std::string> notes = lines.notes;
    if (IsKml(outputFormat) && IsCgcs2000(to)) {
        notes.push_back(kCgcs2000AsWgs84);
    }
    return notes;
}

} // namespace

ConvertedPoints ConvertPointLines(const PointLines &lines, const std::string &inputName,
                                  const geodesy::Chain &chain,
                                  const geodesy::GeodeticLineOptions &options,
                                  FileFormat outputFormat) {
    CheckTarget(outputFormat, chain.To());
    const geodesy::GeodeticLineOptions used = OptionsFor(lines, options, outputFormat);
    ConvertedPoints converted;
    try {
        converted.text =
            geodesy::ConvertGeodeticText(lines.text, chain, used, 0, &converted.heightAssumed);
    } catch (const geodesy::GeodeticLineError &e) {
        throw LineError(lines, inputName, e.Line(), e.Reason());
    }
    // Takes the options in use, not those passed in, because WritePointFile reads the text again
    // with these two values.
    converted.coordinates = used.coordinates;
    converted.angles = used.outputAngles;
    converted.notes = NotesFor(lines, outputFormat, chain.To());
    return converted;
}

namespace {

// The sink of an AtomicFile.
class AtomicFileSink : public core::ByteSink {
public:
    // Refers to the file without owning it; committing stays with the caller.
    explicit AtomicFileSink(core::AtomicFile &file) : m_file(file) {}
    void Write(std::string_view bytes) override { m_file.Write(bytes); }

private:
    core::AtomicFile &m_file;
};

// Writes @p rows to @p path as a file of @p format (no Text).
void WriteRows(const std::string &path, FileFormat format, const detail::PointRows &rows,
               const geodesy::Reference &reference, WriteSummary &summary) {
    if (format == FileFormat::CassDat) {
        summary.points = detail::WriteCassDat(path, rows, rows.encoding);
        return;
    }
    // Workbooks and drawings by writers of our own, the rest through GDAL.
    if (format == FileFormat::Xlsx) {
        summary.points = detail::WriteXlsxFile(path, rows, reference);
        return;
    }
    if (format == FileFormat::Dxf) {
        summary.points = detail::WriteDxfFile(path, rows, reference);
        return;
    }
    const WriteSummary written = detail::WriteLayerFile(path, format, rows, reference);
    summary.points = written.points;
    // Appended, not assigned: the summary already holds the notes of the conversion, which stay in
    // front.
    summary.notes.insert(summary.notes.end(), written.notes.begin(), written.notes.end());
}

// ConvertPointFile asks this of the input too, with the source reference, to learn whether the
// file can be streamed as text.
bool WritesText(FileFormat format, const geodesy::Reference &reference) {
    return format == FileFormat::Text ||
           (format == FileFormat::CassDat && !IsCassReference(reference));
}

} // namespace

WriteSummary WritePointFile(const std::string &path, FileFormat format,
                            const ConvertedPoints &converted, const geodesy::Reference &reference) {
    // Both refusals come before the AtomicFile is made, so a wrong format or name does not touch
    // the target.
    CheckTarget(format, reference);
    RefuseReadOnlyWorkbook(path, format);
    WriteSummary summary;
    summary.notes = converted.notes;
    summary.heightAssumed = converted.heightAssumed;
    if (WritesText(format, reference)) {
        core::AtomicFile file(path);
        AtomicFileSink sink(file);
        SeparatorSink separated(sink, format == FileFormat::Text ? SeparatorOfPath(path)
                                                                 : TextSeparator::AsConverted);
        separated.Write(converted.text);
        separated.Finish();
        // Comes last, so an error thrown while writing leaves the function before the new file
        // takes the target's place.
        file.Commit();
        return summary;
    }
    // Needs a variable of its own: the rows hold a view into this string until WriteRows is done.
    const std::string utf8 = core::TextOfFile(converted.text, core::Quoted(path));
    detail::PointRows rows =
        detail::ReadConvertedRows(utf8, reference, converted.coordinates, converted.angles);
    // GatherRows has just set UTF-8, as it saw the text after its conversion. The encoding of the
    // text as it came is set afterwards, because WriteCassDat is given it.
    rows.encoding = core::DetectEncoding(converted.text);
    WriteRows(path, format, rows, reference, summary);
    return summary;
}

namespace {

// The bytes of a string, handed out in order.
class ViewSource : public core::ByteSource {
public:
    // Keeps a view of the bytes, not a copy, so the string must live until reading is over. Size
    // stays the full length while the rest shrinks.
    ViewSource(std::string_view bytes, std::string name)
        : m_rest(bytes), m_name(std::move(name)), m_size(bytes.size()) {}
    std::size_t Read(char *into, std::size_t room) override {
        const std::size_t n = std::min(room, m_rest.size());
        if (n > 0) {
            std::memcpy(into, m_rest.data(), n);
            m_rest.remove_prefix(n);
        }
        return n;
    }
    const std::string &Name() const override { return m_name; }
    std::uint64_t Size() const override { return m_size; }

private:
    std::string_view m_rest;
    std::string m_name;
    std::uint64_t m_size;
};

// A regular file read in blocks, its errors as ReadFileBytes words them.
class FileSource : public core::ByteSource {
public:
    explicit FileSource(const std::string &path) : m_path(path), m_name(core::Quoted(path)) {
        m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Nothing needs closing here: the open failed, and the destructor does not run for an
        // object whose constructor throws.
        if (m_fd < 0) {
            throw Fail(errno);
        }
        struct stat info {};
        // The size stays 0 where it cannot be known, as for a pipe.
        if (fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode)) {
            m_size = static_cast<std::uint64_t>(info.st_size);
        }
    }
    ~FileSource() override { close(m_fd); }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    std::size_t Read(char *into, std::size_t room) override {
        while (true) {
            const ssize_t got = read(m_fd, into, room);
            // A result of 0 is the end of the file and is passed on as such; the loop repeats just
            // for a read that a signal interrupted.
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                throw Fail(errno);
            }
        }
    }
    const std::string &Name() const override { return m_name; }
    std::uint64_t Size() const override { return m_size; }

private:
    core::Error Fail(int error) const {
        return core::Error(core::ErrorKind::FileUnreadable, {m_path, std::to_string(error)},
                           "Cannot read file " + m_name + ". " + std::strerror(error));
    }

    std::string m_path;
    std::string m_name;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

bool IsRegularFile(const std::string &path) {
    struct stat info {};
    // A missing file gives false, so ConvertPointFile sends it to ReadPointLines, whose attempt to
    // open it reports the error.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Refuses the text file @p path as RefuseBinaryText refuses its bytes,
// reading it through once in blocks.
void RefuseBinaryFile(const std::string &path) {
    // Opens the file on its own and reads it to the end; the converter's source opens it a second
    // time. A pipe would be empty by then, which is why ConvertPointFile comes here with regular
    // files alone.
    FileSource source(path);
    std::vector<char> buffer(std::size_t{1} << 20);
    bool first = true;
    while (true) {
        const std::size_t got = source.Read(buffer.data(), buffer.size());
        if (got == 0) {
            return;
        }
        const std::string_view bytes(buffer.data(), got);
        // Asked of the first block only, since a later block starts somewhere in the middle of the
        // text.
        if (first && core::LooksLikeUtf16(bytes)) {
            return; // the converter refuses it in its own words
        }
        first = false;
        if (bytes.find('\0') != std::string_view::npos) {
            throw NotTextError(core::Quoted(path));
        }
    }
}

// The error of the streaming converter @p e (`Line N of NAME: reason`) in
// the words ConvertPointLines uses for @p lines.
core::Error RenamedLineError(const core::Error &e, const PointLines &lines,
                             const std::string &input, const std::string &name) {
    // The message already reads as wanted: the rows are called lines, and no added line shifts
    // their number.
    if (lines.lineName == "line" && lines.linesBefore == 0) {
        return e;
    }
    const std::string_view what = e.what();
    constexpr std::string_view kLine = "Line ";
    if (!what.starts_with(kLine)) {
        return e;
    }
    std::size_t at = kLine.size();
    std::size_t number = 0;
    while (at < what.size() && what[at] >= '0' && what[at] <= '9') {
        number = number * 10 + static_cast<std::size_t>(what[at] - '0');
        ++at;
    }
    // The name must be the one the source was given, since the comparison is letter by letter.
    const std::string middle = " of " + name + ": ";
    if (at == kLine.size() || what.substr(at, middle.size()) != middle) {
        return e;
    }
    return LineError(lines, input, number, std::string(what.substr(at + middle.size())));
}

} // namespace

WriteSummary ConvertPointFile(const std::string &input, FileFormat inputFormat,
                              const std::string &output, FileFormat outputFormat,
                              const geodesy::Chain &chain,
                              const geodesy::GeodeticLineOptions &options,
                              const ReadOptions &readOptions) {
    CheckTarget(outputFormat, chain.To());
    RefuseReadOnlyWorkbook(output, outputFormat);
    const std::string name = core::Quoted(input);
    PointLines lines;
    std::unique_ptr<core::ByteSource> source;
    // The lines of a workbook, KML, layer or CASS .dat as they are read.
    core::SpillFile read;
    if (WritesText(inputFormat, chain.From()) && IsRegularFile(input)) {
        // Read in blocks as the converter takes them, never whole.
        RefuseBinaryFile(input);
        source = std::make_unique<FileSource>(input);
    } else {
        lines = ReadPointLines(input, inputFormat, chain.From(), readOptions, read);
        // An empty text means that the lines went into the spill file; otherwise the source is a
        // view of lines.text, which must then stay in place during the conversion.
        source =
            lines.text.empty() ? read.Reader(name) : std::make_unique<ViewSource>(lines.text, name);
    }
    const geodesy::GeodeticLineOptions used = OptionsFor(lines, options, outputFormat);
    WriteSummary summary;
    summary.notes = NotesFor(lines, outputFormat, chain.To());
    // Moves the source into the converter, so it can run once. One of the two calls below uses it,
    // depending on the kind of output.
    const auto convert = [&](core::ByteSink &sink) {
        try {
            summary.heightAssumed =
                geodesy::ConvertGeodeticStream(std::move(source), chain, used, sink).heightAssumed;
        } catch (const core::Error &e) {
            throw RenamedLineError(e, lines, input, name);
        }
    };
    if (WritesText(outputFormat, chain.To())) {
        core::AtomicFile file(output);
        AtomicFileSink sink(file);
        SeparatorSink separated(sink, outputFormat == FileFormat::Text
                                          ? SeparatorOfPath(output)
                                          : TextSeparator::AsConverted);
        convert(separated);
        // Finish hands the last lines to the file, so it must come before Commit.
        separated.Finish();
        file.Commit();
        return summary;
    }
    // The converted points wait in a spill file for the writer, which
    // reads them twice: what it needs to know first, then the points.
    core::SpillFile converted;
    convert(converted);
    // Must wait until convert has returned: the source may be a view of this text, and an error is
    // worded from lines. Dropping it here frees the memory before the writer starts.
    lines = PointLines(); // the text of a layer read, done with
    // Reads the spill file through once for the header, extent and widths, and takes the encoding
    // from it; the writer's ForEach is the second reading.
    const detail::PointRows rows =
        detail::ReadConvertedRows(converted, chain.To(), used.coordinates, used.outputAngles);
    WriteRows(output, outputFormat, rows, chain.To(), summary);
    return summary;
}

} // namespace exchange
