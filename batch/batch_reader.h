#pragma once

#include "text_encoding.h"

#include "core/real.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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
    ///            the file's encoding (see EncodeText); ignored otherwise
    /// @param[in] encoding the file's encoding, for the texts of Describe()
    RecordParser(SourceFormat format, std::string separator, TextEncoding encoding);

    /// Reads @p line.
    /// @param[out] point the record's point for Result::Record; undefined
    ///            after Result::Refused, untouched after Result::Blank
    Result Parse(std::string_view line, SourcePoint &point) const;

    /// Why Parse() refused @p line, in words for the user (UTF-8), such as
    /// `x "2570000,5" is not a number`.
    std::string Describe(std::string_view line) const;

private:
    bool SplitFields(std::string_view line, std::string_view fields[3]) const;
    bool ParseCommon(std::string_view line, SourcePoint &point) const;

    SourceFormat m_format;
    std::string m_separator;
    TextEncoding m_encoding;
    /// For ParseCommon: the one-byte separator, unless it can be part of a
    /// number (a digit, the point or a sign); 0 otherwise.
    char m_fieldEnd = 0;
};

/// Whether @p line (without its LF) holds only spaces, tabs, CR and other
/// bytes up to the space.
bool IsBlankLine(std::string_view line);

/// Adds to @p lines the number of lines LineCursor gives for @p block, and
/// to @p records those that are not blank (the records and refused lines a
/// run counts). Sixteen bytes at a time where the processor allows: only the
/// lines that start with a byte up to the space are looked at whole.
void CountLines(std::string_view block, std::int64_t &lines, std::int64_t &records);

/// Reads a coordinate file in blocks of whole lines, so that memory stays
/// flat whatever the size of the file. A UTF-8 byte-order mark at the start
/// is dropped.
class SourceReader {
public:
    /// The longest line read; a longer one is refused.
    static constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;

    /// Opens @p path for reading.
    /// @throws core::Error `Cannot open file "PATH". <reason>`
    explicit SourceReader(std::string path, std::size_t blockBytes = std::size_t{1} << 20);
    ~SourceReader();
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    /// The next block of whole lines: it ends just after an LF, or at the end
    /// of the file. The view stays valid until the next call.
    /// @return false at the end of the file
    /// @throws core::Error naming the file when a read fails, a line is
    ///         longer than kMaxLineBytes, or the file became shorter while it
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

    /// The path as given.
    const std::string &Path() const { return m_path; }

    /// Whether the file started with a UTF-8 byte-order mark (known after the
    /// first NextBlock()).
    bool HadBom() const { return m_bom; }

    /// Bytes read from the file so far.
    std::uint64_t BytesRead() const { return m_bytesRead; }

private:
    bool Fill();
    /// One read of at most @p room bytes; 0 at the end of the file.
    std::size_t ReadSome(char *into, std::size_t room);
    /// Whether @p read, the bytes read so far, starts with a byte-order mark;
    /// asked once, after the first read.
    bool TakeBom(std::string_view read);
    /// Refuses a part line of @p filled bytes that may not grow any more.
    void CheckLineLength(std::size_t filled) const;

    std::string m_path;
    std::size_t m_blockBytes;
    int m_fd = -1;
    std::string m_buffer;
    std::size_t m_begin = 0; ///< start of the bytes not handed out yet
    std::size_t m_end = 0;   ///< end of the bytes read
    bool m_atEnd = false;
    bool m_first = true;
    bool m_bom = false;
    std::uint64_t m_bytesRead = 0;
    std::uint64_t m_sizeAtOpen = 0; ///< a regular file's size when it was opened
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

/// The start of an error text about line @p lineNumber of @p path:
/// `Line 12 of "data.csv": `.
std::string LinePrefix(const std::string &path, std::int64_t lineNumber);

} // namespace batch
