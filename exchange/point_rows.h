#pragma once

#include "point_file.h"

#include "core/spill_file.h"
#include "core/text_encoding.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The converted points taken apart for the writers, and the lines the
// readers make. Internal to the library.
namespace exchange::detail {

/// A converted point: its name, its coordinates as written and as numbers,
/// and its later columns.
struct PointRow {
    std::string name;
    std::array<std::string, 3> texts;
    std::array<double, 3> values{};
    int coordinates = 0; ///< 2 or 3
    /// A point of two coordinates whose line keeps the place of the height,
    /// empty, before its later columns (which do not include it).
    bool heightPlace = false;
    std::vector<std::string> later;
};

/// The points of converted lines and the captions of their columns, taken
/// apart one at a time by ForEach, so that a million points are never all
/// held at once.
struct PointRows {
    /// The header's cells when there is one (name, coordinates, later
    /// columns), else empty.
    std::vector<std::string> header;
    bool anyHeight = false;       ///< some point has three coordinates
    bool heightPlace = false;     ///< some point has an empty place of a height
    std::size_t laterColumns = 0; ///< the most later columns of any point
    std::size_t count = 0;        ///< how many points
    /// The smallest and the largest value of each coordinate (of the points
    /// that have it).
    std::array<double, 3> low{};
    std::array<double, 3> high{};
    /// How wide the text columns are shown, in the widths of a Latin
    /// letter (a Chinese character is two): [0] the widest name, [1 + k] the
    /// widest cell of later column k.
    std::vector<std::size_t> textWidths;
    /// The bytes of the longest cell of each text column, as textWidths.
    std::vector<std::size_t> textBytes;
    /// The most decimals each coordinate is written with (digits after the
    /// point), and how many points have a height.
    std::array<int, 3> decimals{};
    std::size_t withHeight = 0;

    /// Calls @p take with each point in turn (the row is reused).
    void ForEach(const std::function<void(const PointRow &)> &take) const;

    /// The converted lines, UTF-8, when they are held whole; else
    std::string_view text;
    /// where they are, in their encoding, read back in blocks.
    core::SpillFile *spill = nullptr;
    /// The encoding of the lines (the input's), which a CASS file is written in.
    core::TextEncoding encoding = core::TextEncoding::Utf8;
    const geodesy::Reference *reference = nullptr;
    int coordinates = 0;
    geodesy::AngleFormat angles = geodesy::AngleFormat::Degrees;
};

/// Takes the converted lines @p converted (UTF-8, which must outlive the
/// result, as must @p reference) apart: blank lines and comments skipped, a
/// header recognised as the converter does.
PointRows ReadConvertedRows(std::string_view converted, const geodesy::Reference &reference,
                            int coordinates, geodesy::AngleFormat angles);

/// ReadConvertedRows for the converted lines in @p converted, in the
/// encoding of the input, read back in blocks so that they are never all in
/// memory; @p converted must outlive the result.
PointRows ReadConvertedRows(core::SpillFile &converted, const geodesy::Reference &reference,
                            int coordinates, geodesy::AngleFormat angles);

/// The caption of column @p column (0: the name, then the coordinates, two
/// or three as PointRows::anyHeight says, then the later columns) of
/// @p rows: a coordinate's letter in @p reference ("B", "x", "X"…), else
/// the header's cell, else "name" or "column N" (N from 1).
std::string ColumnCaption(const PointRows &rows, const geodesy::Reference &reference,
                          std::size_t column);

/// Refuses the OUTPUT @p path of a file that is written whole (@p what: "a
/// workbook") when it is a device, a pipe or a socket, naming why.
/// @throws core::Error of kind NotARegularFile
void RefuseIrregularOutput(const std::string &path, const std::string &what);

/// How wide @p text (UTF-8) is shown, in the widths of a Latin letter: a
/// character of the East Asian scripts and full-width forms counts two.
std::size_t DisplayWidth(std::string_view text);

/// @p cells as one line of a geodetic file: each cell as
/// geodesy::CommaSeparatedField writes it (a cell starting with "#" quoted
/// too, so that it reads as no comment; line breaks in a cell as spaces),
/// joined by commas, then LF.
void AppendLine(std::string &text, const std::vector<std::string> &cells);

/// @p cells as AppendLine makes them, written to @p sink.
void WriteLine(core::ByteSink &sink, const std::vector<std::string> &cells);

/// A sink keeping what it is given in a string.
class StringSink : public core::ByteSink {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

/// The writer of a layer file: GDAL, in its module (gdal_module.h).
WriteSummary WriteLayerFile(const std::string &path, FileFormat format, const PointRows &rows,
                            const geodesy::Reference &reference);

/// The reader of a layer file: GDAL, in its module (gdal_module.h). The
/// lines go to @p lines as they are made (PointLines::text stays empty), so
/// that a spill file can take any number of points.
PointLines ReadLayerFile(const std::string &path, FileFormat format,
                         const geodesy::Reference &reference, const ReadOptions &options,
                         core::ByteSink &lines);

/// The CASS .dat reader and writer; the reader's lines go to @p lines, as
/// ReadLayerFile's.
PointLines ReadCassDat(const std::string &path, core::ByteSink &lines);
/// Writes @p rows as name,code,y,x,H lines ending in CR LF, the code the
/// first later column, in @p encoding.
std::size_t WriteCassDat(const std::string &path, const PointRows &rows,
                         core::TextEncoding encoding);

/// The whole of the file @p path, without a limit of size.
/// @throws core::Error `Cannot read file "PATH". reason`
std::string ReadFileBytes(const std::string &path);

/// The file @p path handed to @p take a block at a time, in order.
/// @throws core::Error as ReadFileBytes
void ReadFileBlocks(const std::string &path, const std::function<void(std::string_view)> &take);

} // namespace exchange::detail
