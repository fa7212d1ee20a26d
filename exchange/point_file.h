#pragma once

#include "core/byte_stream.h"
#include "core/error.h"
#include "geodesy/angle_text.h"
#include "geodesy/chain.h"
#include "geodesy/geodetic_lines.h"
#include "geodesy/reference.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Point files in the forms surveyors hand on: workbooks, KML for maps, DXF
// for CAD, GIS layers and CASS .dat, read into the lines of a geodetic
// file and written from them, so that one converter (geodesy's line
// converter) serves them all and the command line and the window share
// these functions.
namespace exchange {

/// The kinds of point file.
enum class FileFormat {
    Text,       ///< .txt .prn .csv and any other name: the geodetic line converter's own
    CassDat,    ///< CASS .dat: name,code,y,x,H (plane coordinates only)
    Xlsx,       ///< an Excel workbook
    Kml,        ///< KML: WGS 84 longitude, latitude, height
    Kmz,        ///< KML zipped
    Dxf,        ///< DXF for CAD (written only, AutoCAD R12)
    GeoPackage, ///< .gpkg
    Shapefile,  ///< .shp with its .shx, .dbf, .prj and .cpg
    GeoJson,    ///< .geojson
};

/// The format of a file by the extension of @p path, letter case ignored:
/// .dat is CassDat, .ods and .xls Xlsx (read by the workbook reader, and
/// refused as OUTPUT: they are not written), an unknown extension (or none)
/// is Text.
FileFormat FormatOfPath(std::string_view path);

/// The format named @p name ("txt", "dat", "xlsx", "kml", "kmz", "dxf",
/// "gpkg", "shp", "geojson"; letter case ignored), or none.
std::optional<FileFormat> FormatFromName(std::string_view name);

/// The name of @p format as FormatFromName reads it ("xlsx").
std::string_view FormatName(FileFormat format);

/// The names FormatFromName reads, for messages: "txt, dat, xlsx, …".
std::string FormatNames();

/// Whether a .dat file in @p reference is a CASS one: only plane
/// coordinates are; a .dat file of any other reference is plain text, as it
/// always was.
bool IsCassReference(const geodesy::Reference &reference);

/// The lines of a point file in the form of a geodetic file: UTF-8, one
/// point a line, the name, the coordinates in the order of the reference,
/// then later columns, separated by commas (a field holding a comma or a
/// quote in double quotes), a header line first where the file names its
/// columns.
struct PointLines {
    std::string text;
    /// How many coordinates each line holds, for
    /// geodesy::GeodeticLineOptions::coordinates (0: as the text tells).
    int coordinates = 0;
    /// How the file's lines are called in messages: "row" for a workbook's
    /// rows, "point" for the points of a layer, "line" for text.
    std::string lineName = "line";
    /// Lines of the text before the first point or row that messages count
    /// (a header made from a layer's field names).
    std::size_t linesBefore = 0;
    /// Notes for the user, each said once (such as CGCS2000 taken as WGS 84).
    std::vector<std::string> notes;
};

/// What reading a point file may be told.
struct ReadOptions {
    /// The workbook sheet to read; empty: the first sheet that holds points
    /// (a row of a name and two coordinates at least, besides a header).
    std::string sheet;
    /// How angles in the file are written (text and workbooks).
    geodesy::AngleFormat angles = geodesy::AngleFormat::Degrees;
};

/// Reads the point file @p path of @p format (not Text: a text file is
/// converted as it stands) whose coordinates are in @p reference.
/// @throws core::Error naming the file: it cannot be read, is no file of
///         its format, has no sheet of points (a workbook; or no sheet
///         named ReadOptions::sheet), no point placemarks (KML), no point
///         layer; a KML read into a reference that is not longitude and
///         latitude on WGS 84 or CGCS2000; GDAL's own messages as the
///         reason
PointLines ReadPointFile(const std::string &path, FileFormat format,
                         const geodesy::Reference &reference, const ReadOptions &options = {});

/// Points converted by the geodetic line converter, ready for
/// WritePointFile or to be written as text.
struct ConvertedPoints {
    std::string text;    ///< the converted lines, in the encoding of the input
    int coordinates = 0; ///< as converted (GeodeticLineOptions::coordinates)
    geodesy::AngleFormat angles = geodesy::AngleFormat::Degrees; ///< B and L as written
    bool heightAssumed = false;     ///< some point had no height though it mattered
    std::vector<std::string> notes; ///< the reader's, each to be said once
};

/// What WritePointFile wrote.
struct WriteSummary {
    std::size_t points = 0;
    std::vector<std::string> notes; ///< as PointLines::notes
    bool heightAssumed = false;     ///< as ConvertedPoints::heightAssumed (ConvertPointFile)
};

/// Checks, before any work, that a file of @p format can hold coordinates
/// in @p reference: DXF needs a plane (Gauss–Krüger) target, KML longitude
/// and latitude on WGS 84 or CGCS2000.
/// @throws core::Error naming the format and the reference
void CheckTarget(FileFormat format, const geodesy::Reference &reference);

/// Writes the converted lines @p converted (blank lines and comments
/// skipped, a header naming the columns) of points in @p reference to
/// @p path as a file of @p format; a Text file as the lines stand.
///
/// The file is written whole or not at all: beside @p path first and moved
/// into place only when complete; an existing file is left as it was on
/// any failure. Coordinates go in as numbers (angles as decimal degrees);
/// the coordinate reference of a GIS layer is written as an EPSG code where
/// one fits, else as WKT. Workbooks (libxlsxwriter) and DXF drawings are
/// written by writers of our own, GIS layers and KML through GDAL, a Text
/// file separated as SeparatorOfPath says. A workbook or a drawing refuses a
/// device or a pipe as @p path.
/// @throws core::Error naming the file (GDAL's own messages as the reason),
///         or as CheckTarget
WriteSummary WritePointFile(const std::string &path, FileFormat format,
                            const ConvertedPoints &converted, const geodesy::Reference &reference);

/// How the fields of the lines of a text file are separated when written.
enum class TextSeparator {
    AsConverted, ///< as the converter wrote them: as they were read
    Comma,       ///< by commas, what spreadsheets split a .csv file at
    Blank,       ///< by blanks
};

/// The separator a text file @p path is written with, by its extension,
/// letter case ignored: Comma for .csv, Blank for .txt and .prn,
/// AsConverted for any other.
TextSeparator SeparatorOfPath(std::string_view path);

/// Converted lines passed on to another sink with their fields separated as
/// a TextSeparator says: a line separated otherwise is split as the
/// converter splits it (quotes read) and joined again, commas with
/// geodesy::CommaSeparatedField, blanks with one space; a line already so
/// separated, blank lines, "#" comments and line ends stay byte for byte.
/// A line that blanks cannot keep apart (a field empty or holding a blank
/// or a quote) stays comma-separated, as the converter reads either.
class SeparatorSink : public core::ByteSink {
public:
    SeparatorSink(core::ByteSink &sink, TextSeparator separator)
        : m_sink(sink), m_separator(separator) {}
    void Write(std::string_view bytes) override;
    /// Passes on the last line, which had no line end.
    void Finish();

private:
    void Flush(bool all);

    core::ByteSink &m_sink;
    TextSeparator m_separator;
    std::string m_pending;
    std::string m_out;
};

/// The refusal of a text of points named @p name (`"a.csv"`, `standard
/// input`) that holds a NUL byte: no text does, binary files, workbooks and
/// archives are full of them, and their bytes must not reach a message.
core::Error NotTextError(const std::string &name);

/// @throws NotTextError(name) when @p bytes hold a NUL byte and are no
///         UTF-16 text (which the converter refuses in its own words)
void RefuseBinaryText(std::string_view bytes, const std::string &name);

/// The lines of a text point file (read whole) as PointLines.
PointLines TextPointLines(std::string bytes);

/// Converts @p lines, read from the file called @p inputName (for
/// messages), through @p chain with @p options for a file of
/// @p outputFormat: angles are written as decimal degrees for every format
/// but Text and CassDat, which take them as @p options says.
/// @throws core::Error as CheckTarget; for a line that cannot be converted
///         `Row N of "FILE": reason` (by PointLines::lineName)
ConvertedPoints ConvertPointLines(const PointLines &lines, const std::string &inputName,
                                  const geodesy::Chain &chain,
                                  const geodesy::GeodeticLineOptions &options,
                                  FileFormat outputFormat);

/// Reads @p input of @p inputFormat, converts it (as ConvertPointLines)
/// and writes @p output of @p outputFormat (as WritePointFile): what the
/// command line does with files. The points flow through the streaming
/// converter (geodesy::ConvertGeodeticStream) in blocks: a text file (a
/// regular one) is read in blocks, and the converted points wait for the
/// writer in a core::SpillFile, so that memory stays flat however many
/// points there are; a text OUTPUT is written as the points are converted.
/// @throws core::Error as the steps; nothing is written then
WriteSummary ConvertPointFile(const std::string &input, FileFormat inputFormat,
                              const std::string &output, FileFormat outputFormat,
                              const geodesy::Chain &chain,
                              const geodesy::GeodeticLineOptions &options,
                              const ReadOptions &readOptions = {});

/// Lets geoid models that are no GTX grid (`geoid=PATH` of a GeoTIFF, such
/// as PROJ's grids of EGM2008 or a province's model) be read through GDAL:
/// called once by a program at its start.
void ReadGeoidGridsThroughGdal();

} // namespace exchange
