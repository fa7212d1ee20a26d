#pragma once

#include "angle_text.h"
#include "chain.h"
#include "reference.h"

#include "core/byte_stream.h"
#include "core/error.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Conversion of the lines of a geodetic coordinate file: a point name, the
// coordinates in the source reference, and any further columns.
namespace geodesy {

/// How the lines are read and written.
struct GeodeticLineOptions {
    AngleFormat inputAngles = AngleFormat::Degrees;  ///< B and L read
    AngleFormat outputAngles = AngleFormat::Degrees; ///< B and L written
    /// How many coordinates a line holds: 2 or 3, or 0 for "the third field
    /// is H (or Z) when it is written as a number, else the first later
    /// column". Written as a number: an optional sign (+, -, − or a
    /// full-width one), then a digit, or a point and a digit (full-width
    /// ones too); such a field that does not read as a number ("13.5m") is
    /// refused as any bad coordinate is. A field of text ("水准点", "CP")
    /// is a later column, so that two-coordinate files with a description
    /// column convert.
    int coordinates = 0;
    /// Whether the first line of the text that is neither blank nor a
    /// comment may be a header. false for a piece of a file other than its
    /// start (a file cut into pieces for several machines), where every
    /// such line is a point, to be converted or refused.
    bool header = true;
};

/// Reads coordinate @p index (0, 1, 2) of a point in @p reference from
/// @p text: B and L as ReadAngle in @p angles, every other value as
/// core::ToNumber (finite, at most 10⁹ in magnitude), full-width digits,
/// point and signs and the minus sign "−" read as ASCII (PlainField):
/// "１２．５" is 12.5.
/// @throws core::Error naming the value ("'abc' is no longitude", "'1e999'
///         is no number")
double ReadCoordinateField(std::string_view text, const Reference &reference, int index,
                           AngleFormat angles);

/// Appends coordinate @p index of a point in @p reference: B and L with
/// FormatAngle in @p angles, every other value with core::FormatCoordinate
/// (four decimals, halves away from zero).
void AppendCoordinateField(std::string &out, double value, const Reference &reference, int index,
                           AngleFormat angles);

/// A line of a geodetic file that cannot be converted: its number (from 1)
/// and the reason. what() is "line N: reason".
class GeodeticLineError : public core::Error {
public:
    GeodeticLineError(std::size_t line, const std::string &reason)
        : core::Error("line " + std::to_string(line) + ": " + reason), m_line(line),
          m_reason(reason) {}
    std::size_t Line() const { return m_line; }
    const std::string &Reason() const { return m_reason; }

private:
    std::size_t m_line;
    std::string m_reason;
};

/// Whether none of the coordinate fields of @p line reads as a number or an
/// angle: the first line of a file that is neither blank nor a comment is
/// a header when it is of that kind ("点名,B,L,H"). A line with one of them
/// a number ("P1,95,114,0") is a point, to be converted or refused.
bool LooksLikeHeader(std::string_view line, const Reference &from, int coordinates,
                     AngleFormat angles);

/// What one line was.
enum class GeodeticLineKind {
    Point,  ///< a point, converted
    Copied, ///< a blank line, a "#" comment or the header, copied as it stands
};

/// What GeodeticLineConverter::ConvertLines did with a run of lines.
struct LinesOutcome {
    std::size_t lines = 0;      ///< lines converted or copied before any failure
    bool heightAssumed = false; ///< some point had no height though it mattered
    bool failed = false;        ///< a line could not be converted
    std::size_t failedLine = 0; ///< which: the number of lines before it in the run
    std::string reason;         ///< why, without the line's number
};

/// @p text as a field of a comma-separated line: in double quotes, each
/// quote doubled, when it holds a separator ("," or "，") or a quote, or
/// starts or ends with a blank; else as it stands. What a name written
/// afresh into such a line needs, so that it reads back whole.
std::string CommaSeparatedField(std::string_view text);

/// The texts of the fields of @p line as the converter splits it: a quoted
/// field without its quotes and with each "" as one quote, any other as it
/// stands. What a reader of converted lines needs to take them apart again.
std::vector<std::string> FieldTexts(std::string_view line);

/// Whether the converter copies @p line as blank or a "#" comment.
bool IsBlankOrCommentLine(std::string_view line);

/// Converts single lines through a Chain.
///
/// A line is a point name and the coordinates, then any later columns.
/// Fields are separated by "," or the full-width "，" when the line holds
/// one (blanks around a field kept, outside it), else by blanks; blanks are
/// spaces, tabs and the ideographic space U+3000. In a comma-separated
/// line a field may be quoted as spreadsheets write it ("P,1" or "say ""x"""):
/// separators inside belong to it, and a quoted coordinate is written back
/// inside its quotes. The converted line is the input line with
/// only the coordinate fields rewritten: the name, every separator and every
/// later column stay byte for byte. A point given with two coordinates gets
/// H = 0 for the conversion and keeps two in the output, unless the target
/// is X Y Z, when the third is added after the second with the separator
/// that stood before the second. Blank lines and "#" comments are copied;
/// so is the header: the first line of the file that is neither blank nor
/// a comment, when none of its coordinate fields reads as a number
/// (LooksLikeHeader), except that when the target's form differs from the
/// source's the captions of its coordinates become the target's (B L H,
/// X Y Z or x y H; a third caption only when it names a height, "H" or
/// "高程", or the points have three coordinates), the name's caption, the
/// separators and the later columns' captions kept: "点名,纬度,经度,备注"
/// to a plane is "点名,x,y,备注". Any other line that cannot be read is an
/// error.
///
/// Const, so one converter serves several threads.
class GeodeticLineConverter {
public:
    GeodeticLineConverter(const Chain &chain, GeodeticLineOptions options);

    /// Converts @p line (without its line end) and appends the result.
    /// @param[in] mayBeHeader true for the first line of the file that is
    ///            neither blank nor a comment
    /// @param[out] heightAssumed set to true when the point had no height
    ///             and the result depends on it (never reset)
    /// @throws core::Error describing what is wrong with the line (without
    ///         its number: the caller adds "line N: ")
    GeodeticLineKind ConvertLine(std::string_view line, bool mayBeHeader, std::string &out,
                                 bool &heightAssumed) const;

    /// Converts the lines of @p bytes, none of them the line that may be a
    /// header, and appends them with their line ends to @p out, stopping at the
    /// first that cannot be converted. Lines end as in ConvertGeodeticStream;
    /// the last may have no end.
    LinesOutcome ConvertLines(std::string_view bytes, std::string &out) const;

private:
    const Chain &m_chain;
    GeodeticLineOptions m_options;
};

/// The bytes of the complete lines at the start of @p bytes when more input
/// is to come: up to the last line end whose next byte is known (a CR at
/// the end may be the first half of CR LF). 0 when no line is complete.
std::size_t CompleteLineBytes(std::string_view bytes);

/// The bytes of the first line of @p bytes with its end (CR LF, LF or a
/// lone CR); all of them when no line end is found.
std::size_t FirstLineBytes(std::string_view bytes);

/// What ConvertGeodeticStream did.
struct GeodeticStreamSummary {
    std::size_t lines = 0;      ///< lines converted or copied
    bool heightAssumed = false; ///< some point had no height though it mattered
};

/// Converts the geodetic coordinate file @p source line by line through
/// @p chain (GeodeticLineConverter: names, later columns, separators, a
/// header line, "#" comments and line ends kept) and writes the result to
/// @p sink in order, so that memory stays flat whatever the size of the file.
///
/// Lines end with LF, CR LF or a lone CR (as everywhere in the program),
/// kept as they are; a last line without an end stays without. A line is at
/// most core::kMaxLineBytes long. The file is read in pieces of whole lines
/// of about @p blockBytes, converted on @p threads threads (0: one per core;
/// core::StreamBlocks); the output does not depend on either.
///
/// The encoding is told from the first 64 KiB as for the plane files
/// (core::Utf8Source): UTF-8 (with or without the byte-order mark, kept) is
/// read as it stands; GBK, what Chinese spreadsheets save, is read as UTF-8
/// and the result written back in GBK, so names, later columns and the
/// marks ° ′ ″ come out as they went in; a start that is neither passes
/// through byte for byte. UTF-16 is refused ("line 1: the file is UTF-16
/// text; ..."), and so are bytes of a GBK file that are no GBK character,
/// naming their line.
/// @throws core::Error `Line N of "FILE": reason` for the first line that
///         cannot be converted, every line before it written to @p sink; the
///         source's or the sink's error when a read or a write fails
GeodeticStreamSummary
ConvertGeodeticStream(std::unique_ptr<core::ByteSource> source, const Chain &chain,
                      const GeodeticLineOptions &options, core::ByteSink &sink,
                      const std::function<void(const core::StreamProgress &)> &progress = {},
                      int threads = 0, std::size_t blockBytes = std::size_t{256} << 10);

/// The whole of @p text converted as ConvertGeodeticStream converts a file
/// (encoding included).
/// @param[out] heightAssumed optional, as GeodeticStreamSummary::heightAssumed
/// @throws GeodeticLineError "line N: …" for the first line that cannot be
///         converted
std::string ConvertGeodeticText(std::string_view text, const Chain &chain,
                                GeodeticLineOptions options, int threads = 0,
                                bool *heightAssumed = nullptr);

} // namespace geodesy
