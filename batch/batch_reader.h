#pragma once

#include "core/text_encoding.h"

#include "core/byte_stream.h"
#include "core/error.h"
#include "core/real.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

/// How the records of a coordinate file are laid out. Every record is one
/// line holding a point number, the northing x and the easting y.
enum class SourceFormat {
    /// Fields are runs of bytes above the space (tabs and spaces separate
    /// them); tokens after the third are ignored. Files ".prn" and ".txt".
    BlankSeparated,
    /// Fields are split at every ","; fields after the third are ignored.
    /// Files ".csv".
    CommaSeparated,
    /// Fields are split at every occurrence of a separator the user types,
    /// which may be several characters long or empty (an empty separator
    /// never splits). Every other extension, and none.
    SeparatorSeparated,
};

/// What a file's extension tells: the format it is read in, the separator
/// its records are written with "in the source's format", and its entry in
/// the filter of the open and save dialogs (the position in kFileKinds plus
/// one; the entry after the last is "all files").
struct FileKind {
    std::string_view extension; ///< lower case, dot included
    SourceFormat format;
    std::string_view separator;
};

/// The one table of the extensions a coordinate file is known by.
inline constexpr FileKind kFileKinds[] = {
    {".prn", SourceFormat::BlankSeparated, " "},
    {".txt", SourceFormat::BlankSeparated, "\t"},
    {".csv", SourceFormat::CommaSeparated, ","},
};

/// The number of entries of the open and save dialogs' filter: one for each
/// of kFileKinds, in its order, then "all files".
inline constexpr int kFilterEntryCount = static_cast<int>(std::size(kFileKinds)) + 1;

/// The entry of kFileKinds for @p extension, letter case ignored; nullptr
/// for any other extension.
const FileKind *FileKindOf(std::string_view extension);

/// The extension of the file name in @p path: from the last "." of the name
/// (the part after the last "/") on, dot included, in the letter case of the
/// name; empty when the name has no ".". "data.PRN" -> ".PRN", "a.b/c" -> "".
std::string ExtensionOf(std::string_view path);

/// The format a file with @p extension is read in. Letter case does not
/// matter: ".prn", ".PRN", ".Txt" are blank-separated, ".CSV" comma-separated,
/// anything else (".dat", "") separator-separated.
SourceFormat FormatForExtension(std::string_view extension);

/// The separator a file with @p extension was read with, for writing records
/// "in the source's format": " " for ".prn", "\t" for ".txt", "," for ".csv"
/// (any letter case), else @p typedSeparator, the one typed for the run.
std::string SourceFormatSeparator(std::string_view extension, std::string_view typedSeparator);

/// Splits @p text at every occurrence of @p delimiter, left to right.
///
/// An empty text gives no element at all. Otherwise the part before each
/// occurrence is an element, and what follows the last one is the last
/// element, even when empty. An empty delimiter never matches.
///
/// | text        | delimiter | elements        |
/// |-------------|-----------|-----------------|
/// | "1,2.5,3.5" | ","       | "1" "2.5" "3.5" |
/// | "1,2,"      | ","       | "1" "2" ""      |
/// | "7;;1;;2"   | ";;"      | "7" "1" "2"     |
/// | ""          | any       | (none)          |
/// | "1 2 3"     | ""        | "1 2 3"         |
///
/// The elements point into @p text.
std::vector<std::string_view> SplitByDelimiter(std::string_view text, std::string_view delimiter);

/// Reads a point number: leading spaces, an optional sign, at least one
/// digit and nothing after them, within the signed 32-bit range.
/// Accepted: "1", "  -7", "+12", "2147483647". Refused: "", "1 ", "1.0",
/// "K1", "2147483648", " ".
bool IsPointNumber(std::string_view text);

/// The point read from one record. Point numbers are checked but not kept:
/// entries are numbered by the pass in which their record was read.
struct SourcePoint {
    core::Real x = 0; ///< northing (metres)
    core::Real y = 0; ///< easting (metres)
};

/// Reads single lines of a coordinate file in one format.
///
/// A line is given without its LF; a CR before it is ignored. A line whose
/// bytes are all spaces, tabs or other control characters (an empty line
/// included) is blank: it holds no record and counts no pass. Every other
/// line is one record: a point number (IsPointNumber, or in the blank-separated
/// format the first token) and the coordinates x and y (core::ToNumber: the
/// point as decimal separator, spaces around it allowed in the split
/// formats). Fields after the third are ignored.
///
/// Refused lines (each stops a run): fewer than three fields; a point number
/// that is not a whole number; an x or y that is no number.
class RecordParser {
public:
    /// What a line turned out to be.
    enum class Result { Blank, Record, Refused };

    /// @param[in] format the file's format
    /// @param[in] separator the separator for SeparatorSeparated, as bytes in
    ///            the file's encoding (see core::EncodeText); ignored otherwise
    /// @param[in] encoding the file's encoding, for the texts of Describe()
    RecordParser(SourceFormat format, std::string separator, core::TextEncoding encoding);

    /// Reads @p line.
    /// @param[out] point the record's point for Result::Record; undefined
    ///            after Result::Refused, untouched after Result::Blank
    Result Parse(std::string_view line, SourcePoint &point) const;

    /// Why Parse() refused @p line, in words for the user (UTF-8), such as
    /// `x "2570000,5" is not a number`.
    std::string Describe(std::string_view line) const;

    /// Parse() without its fast paths: the line split into fields one byte
    /// at a time (blank runs, or SplitByDelimiter), the point number read by
    /// IsPointNumber and the coordinates by core::ToNumber. Gives the same
    /// result and the same point as Parse() for every line; kept beside it
    /// so that the fuzz targets and the tests can hold the two together.
    Result ParsePlain(std::string_view line, SourcePoint &point) const;

private:
    bool SplitFields(std::string_view line, std::string_view fields[3]) const;
    bool SplitPlain(std::string_view line, std::string_view fields[3]) const;
    /// The common record read in one pass (see the definition).
    bool ParseCommon(std::string_view line, SourcePoint &point) const;
    /// The general reading of a line that is not blank.
    Result ParseFields(std::string_view line, SourcePoint &point) const;

    SourceFormat m_format;
    std::string m_separator;
    core::TextEncoding m_encoding;
    /// For ParseCommon: the one-byte separator, unless it can be part of a
    /// number (a digit, the point or a sign); 0 otherwise.
    char m_fieldEnd = 0;
};

/// Whether @p line (without its LF) holds only spaces, tabs, CR and other
/// bytes up to the space; the empty line is blank. The one rule for blank
/// lines: the record parser, the line counter and the run all follow it.
bool IsBlankLine(std::string_view line);

/// Adds to @p lines the number of lines LineCursor gives for @p block, and
/// to @p records those that are not blank (the records and refused lines a
/// run counts). Sixteen bytes at a time where the processor allows: only the
/// lines that start with a byte up to the space are looked at whole.
void CountLines(std::string_view block, std::int64_t &lines, std::int64_t &records);

/// The file at @p path as a byte source. A regular file that turns out
/// shorter than it was when opened (cut by another program while it is
/// read) is refused rather than read as if complete.
/// @throws core::Error `Cannot open file "PATH". <reason>`
std::unique_ptr<core::ByteSource> OpenFileSource(const std::string &path);

/// Standard input as a byte source, named `standard input`.
std::unique_ptr<core::ByteSource> StandardInputSource();

/// Reads a coordinate file in blocks of whole lines, so that memory stays
/// flat whatever the size of the file. Each byte of the source is read once.
///
/// - The encoding is told from the first kStartBytes of the source
///   (core::DetectStartEncoding); a UTF-8 byte-order mark at the start is dropped.
/// - A line ends at LF, CR LF or a lone CR; a lone CR is handed out as an LF,
///   so the lines of a block always end with LF or CR LF.
class SourceReader {
public:
    /// How many bytes at the start tell the encoding.
    static constexpr std::size_t kStartBytes = std::size_t{64} << 10;

    /// Opens @p path for reading.
    /// @throws core::Error `Cannot open file "PATH". <reason>`
    explicit SourceReader(const std::string &path, std::size_t blockBytes = std::size_t{1} << 20);
    /// Reads @p source.
    explicit SourceReader(std::unique_ptr<core::ByteSource> source,
                          std::size_t blockBytes = std::size_t{1} << 20);
    ~SourceReader();
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    /// The next block of whole lines: it ends just after an LF, or at the end
    /// of the file. The view stays valid until the next call.
    /// @return false at the end of the file
    /// @throws core::Error naming the file when a read fails, a line is
    ///         longer than core::kMaxLineBytes, or the file became shorter while it
    ///         was read
    bool NextBlock(std::string_view &block);

    /// NextBlock() into a buffer of the caller's, sparing the copy of the
    /// block: the file is read straight into @p buffer, after the part line
    /// left over from the last read. @p buffer only grows, so a buffer that
    /// is used again needs no new memory; its bytes outside @p block are
    /// unspecified. Do not mix with NextBlock().
    /// @param[in,out] buffer where the block is read to
    /// @param[out] block the block, inside @p buffer
    /// @return false at the end of the file
    /// @throws core::Error as NextBlock()
    bool ReadBlock(std::string &buffer, std::string_view &block);

    /// How messages name the source (core::ByteSource::Name).
    const std::string &Name() const { return m_source->Name(); }

    /// The source's encoding; the first call reads the start of the source.
    /// @throws core::Error as NextBlock()
    core::TextEncoding Encoding();

    /// Whether the source started with a UTF-8 byte-order mark.
    /// @throws core::Error as NextBlock()
    bool HadBom() { return Encoding() == core::TextEncoding::Utf8WithBom; }

    /// Bytes of the source handed out so far (a byte-order mark counts).
    std::uint64_t BytesRead() const { return m_bytesRead; }

    /// The size of the source when it was opened (core::ByteSource::Size).
    std::uint64_t SourceSize() const { return m_source->Size(); }

private:
    bool Fill();
    /// Reads the start of the source and tells its encoding, once.
    void Start();
    /// Up to @p room bytes of the source, the start first; 0 at the end.
    std::size_t ReadRaw(char *into, std::size_t room);
    /// Up to @p room (at least 2) bytes with every lone CR made an LF; 0 at
    /// the end.
    std::size_t ReadSome(char *into, std::size_t room);
    /// Refuses a part line of @p filled bytes that may not grow any more.
    void CheckLineLength(std::size_t filled) const;

    std::unique_ptr<core::ByteSource> m_source;
    std::size_t m_blockBytes;
    std::string m_buffer;
    std::size_t m_begin = 0; ///< start of the bytes not handed out yet
    std::size_t m_end = 0;   ///< end of the bytes read
    bool m_atEnd = false;
    bool m_started = false;
    bool m_sourceEnd = false;
    bool m_heldCr = false; ///< a CR ended the last read; its next byte is not known yet
    core::TextEncoding m_encoding = core::TextEncoding::Utf8;
    std::string m_start;         ///< the start of the source, until handed out
    std::size_t m_startUsed = 0; ///< bytes of m_start handed out
    std::uint64_t m_bytesRead = 0;
};

/// Takes the lines of a block one by one.
class LineCursor {
public:
    explicit LineCursor(std::string_view block = {}) : m_rest(block) {}

    /// The next line, without its LF and a CR before it.
    /// @return false when the block is used up
    bool Next(std::string_view &line);

    /// Whether lines are left.
    bool Empty() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
};

// In the header: it runs once a line, and a call costs as much as the rest.
inline bool LineCursor::Next(std::string_view &line) {
    if (m_rest.empty()) {
        return false;
    }
    const void *lf = std::memchr(m_rest.data(), '\n', m_rest.size());
    if (lf == nullptr) {
        line = m_rest;
        m_rest = {};
    } else {
        const auto length = static_cast<std::size_t>(static_cast<const char *>(lf) - m_rest.data());
        line = m_rest.substr(0, length);
        m_rest.remove_prefix(length + 1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return true;
}

using core::LinePrefix;

/// Lines and records the record loop has read from a source so far.
struct RecordCount {
    std::int64_t lines = 0;  ///< lines, blank ones included
    std::int64_t passes = 0; ///< records: every line but the blank ones
};

/// Why ReadRecords stopped.
enum class RecordStop {
    LinesUsedUp, ///< the cursor has no line left
    Enough,      ///< @p maxRecords records were read
    Failed,      ///< a line was refused, or a point could not be taken
};

/// The record loop of every conversion: reads the lines of @p cursor with
/// @p parser, one pass per record. A blank line counts as a line but holds
/// no record; a record whose x and y are both exactly zero counts its pass
/// but is skipped; every other record goes to @p takePoint with its pass
/// number. A refused line counts its pass too, and stops the loop.
///
/// @param[in,out] cursor the lines
/// @param[in] parser reads a line
/// @param[in] maxRecords stop after this many records
/// @param[in,out] count the lines and passes so far; on Failed, lines is
///                the number of the line that failed
/// @param[out] reason on Failed, why: RecordParser::Describe, or the text
///             of the core::Error that @p takePoint threw
/// @param[in] takePoint called as takePoint(pass, point); may throw
///            core::Error to stop the loop at that line
template <class TakePoint>
RecordStop ReadRecords(LineCursor &cursor, const RecordParser &parser, std::size_t maxRecords,
                       RecordCount &count, std::string &reason, TakePoint &&takePoint) {
    SourcePoint point; // reused: zeroing 80-bit values a line costs time
    std::string_view line;
    std::size_t done = 0;
    try {
        while (done < maxRecords) {
            if (!cursor.Next(line)) {
                return RecordStop::LinesUsedUp;
            }
            ++count.lines;
            const RecordParser::Result result = parser.Parse(line, point);
            if (result == RecordParser::Result::Blank) {
                continue;
            }
            ++count.passes;
            ++done;
            if (result == RecordParser::Result::Refused) {
                reason = parser.Describe(line);
                return RecordStop::Failed;
            }
            if (point.x == 0 && point.y == 0) {
                continue; // skipped, but counted
            }
            takePoint(count.passes, point);
        }
    } catch (const core::Error &error) {
        reason = error.what();
        return RecordStop::Failed;
    }
    return RecordStop::Enough;
}

} // namespace batch
