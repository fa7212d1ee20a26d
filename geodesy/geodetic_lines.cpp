#include "geodetic_lines.h"

#include "fields.h"
#include "plain_text.h"

#include "core/ascii.h"
#include "core/block_stream.h"
#include "core/error.h"
#include "core/number_text.h"
#include "core/text_encoding.h"
#include "core/text_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

namespace geodesy {

namespace {

constexpr double kMaxLinear = 1e9;

bool IsAngle(const Reference &reference, int index) {
    return reference.form == Form::Blh && index < 2;
}

// Reads @p text as a number to the nearest double: a short plain decimal
// directly, any other number through the Real reading, and a text with
// full-width digits, point or signs ("１２．５", "−３") as its plain form.
// false for no number.
bool ReadLinear(std::string_view text, double &value) {
    if (core::ReadShortDecimal(text, value)) {
        return true;
    }
    core::Real real = 0;
    if (text.empty() ||
        (!core::ToNumber(text, real) && (core::AsciiPrefixLength(text) == text.size() ||
                                         !core::ToNumber(PlainField(text), real)))) {
        return false;
    }
    value = static_cast<double>(real);
    return true;
}

// Where the converted line ends and the rest of the input starts.
struct LineSpan {
    std::string_view content; // without its end
    std::string_view end;     // "\n", "\r\n", "\r" or "" at the end of the input
};

// Whether @p text starts as a number is written: an optional sign (+, -,
// the minus sign U+2212 or a full-width sign), then a digit, or a point
// followed by a digit (full-width digits and point too).
bool StartsLikeNumber(std::string_view text) {
    // The ASCII character that the character at @p at stands for, and its
    // length in @p length; '\0' for any other.
    const auto plain = [&text](std::size_t at, std::size_t &length) -> char {
        length = 1;
        if (at >= text.size()) {
            return '\0';
        }
        const char c = text[at];
        if (static_cast<unsigned char>(c) < 0x80) {
            return c;
        }
        length = 3;
        const std::string_view three = text.substr(at, 3);
        if (three == "\xE2\x88\x92") { // −
            return '-';
        }
        if (three.size() == 3 && three[0] == '\xEF' && three[1] == '\xBC') {
            const auto last = static_cast<unsigned char>(three[2]);
            if (last >= 0x90 && last <= 0x99) { // ０ to ９
                return static_cast<char>('0' + (last - 0x90));
            }
            if (last == 0x8B || last == 0x8D || last == 0x8E) { // ＋ － ．
                return last == 0x8B ? '+' : last == 0x8D ? '-' : '.';
            }
        }
        return '\0';
    };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t at = 0;
    std::size_t length = 0;
    char c = plain(at, length);
    if (c == '+' || c == '-') {
        at += length;
        c = plain(at, length);
    }
    if (isDigit(c)) {
        return true;
    }
    return c == '.' && isDigit(plain(at + length, length));
}

// Whether coordinate field @p text reads as a number or an angle, whatever
// its range.
bool ReadsAsCoordinate(std::string_view text, const Reference &from, int index,
                       AngleFormat angles) {
    double value = 0;
    if (ReadLinear(text, value)) {
        return true;
    }
    if (!IsAngle(from, index)) {
        return false;
    }
    try {
        ReadAngle(text, AngleKind::Longitude, angles);
        return true;
    } catch (const core::Error &) {
    }
    try {
        ReadAngle(text, AngleKind::Latitude, angles);
        return true;
    } catch (const core::Error &) {
        return false;
    }
}

} // namespace

bool LooksLikeHeader(std::string_view line, const Reference &from, int coordinates,
                     AngleFormat angles) {
    const std::vector<std::string_view> fields = detail::SplitFields(line);
    const std::size_t last =
        std::min<std::size_t>(fields.size(), static_cast<std::size_t>(coordinates) + 1);
    for (std::size_t i = 1; i < last; ++i) {
        if (ReadsAsCoordinate(fields[i], from, static_cast<int>(i) - 1, angles)) {
            return false;
        }
    }
    return true;
}

namespace {

// The length @p value read from @p text, refused when out of range.
double LinearInRange(std::string_view text, double value) {
    if (!(std::fabs(value) <= kMaxLinear)) {
        throw core::Error(core::ErrorKind::OutOfRange, {std::string(text)},
                          "'" + std::string(text) + "' is out of range");
    }
    return value;
}

// ReadCoordinateField for the common field, without a call: a plain decimal
// within range, as every form reads it. false for any other text, which
// ReadCoordinateField then reads or refuses.
inline bool ReadShortDecimalCoordinate(std::string_view text, const Reference &reference, int index,
                                       AngleFormat angles, double &value) {
    if (IsAngle(reference, index)) {
        return ReadShortDecimalAngle(text, index == 0 ? AngleKind::Latitude : AngleKind::Longitude,
                                     angles, value);
    }
    return core::ReadShortDecimal(text, value) && std::fabs(value) <= kMaxLinear;
}

} // namespace

double ReadCoordinateField(std::string_view text, const Reference &reference, int index,
                           AngleFormat angles) {
    if (IsAngle(reference, index)) {
        return ReadAngle(text, index == 0 ? AngleKind::Latitude : AngleKind::Longitude, angles);
    }
    double value = 0;
    if (!ReadLinear(text, value)) {
        throw core::Error(core::ErrorKind::NotANumber, {std::string(text)},
                          "'" + std::string(text) + "' is no number");
    }
    return LinearInRange(text, value);
}

std::string CommaSeparatedField(std::string_view text) {
    const bool quote =
        text.find('"') != std::string_view::npos || detail::HasSeparator(text) ||
        (!text.empty() && (detail::BlankAt(text, 0) != 0 || detail::BlankBefore(text) != 0));
    if (!quote) {
        return std::string(text);
    }
    std::string field = "\"";
    for (const char c : text) {
        field += c;
        if (c == '"') {
            field += '"';
        }
    }
    return field + '"';
}

std::vector<std::string> FieldTexts(std::string_view line) {
    std::vector<std::string> texts;
    detail::ForEachField(
        line, [&](std::string_view field) { texts.push_back(detail::FieldText(line, field)); });
    return texts;
}

bool IsBlankOrCommentLine(std::string_view line) {
    return detail::IsBlankOrComment(line);
}

void AppendCoordinateField(std::string &out, double value, const Reference &reference, int index,
                           AngleFormat angles) {
    if (IsAngle(reference, index)) {
        AppendAngle(out, value, angles);
    } else {
        core::AppendCoordinate(out, value);
    }
}

namespace {

// The longest line whose conversion is put together on the stack.
constexpr std::size_t kShortLine = 200;
// The converted short lines gathered on the stack before they are appended.
constexpr std::size_t kRunBytes = 16 * 1024;
// The most short point lines read before their points are converted.
constexpr std::size_t kBatchLines = 32;
// The most words of line marks a thread keeps between two texts.
constexpr std::size_t kKeptMarkWords = 64 * 1024;

// Copies @p bytes to @p to and returns the end: the few bytes between two
// fields one by one, without a call.
char *CopyBytes(char *to, std::string_view bytes) {
    if (bytes.size() > 16) {
        std::memcpy(to, bytes.data(), bytes.size());
        return to + bytes.size();
    }
    for (const char c : bytes) {
        *to++ = c;
    }
    return to;
}

// Hands out the converted @p line in order: @p bytes gets the bytes between
// the coordinate fields as they stand, @p coordinate the index of the result
// that replaces a field. Two coordinates given and X Y Z written (@p written
// 3): the third follows the second after the separator that stood before
// the second. Stops when @p coordinate returns false, and returns that.
template <class Bytes, class Coordinate>
[[gnu::always_inline]] inline bool
ForEachPart(std::string_view line, const std::array<std::string_view, 4> &fields, int count,
            int written, Bytes &&bytes, Coordinate &&coordinate) {
    const char *const base = line.data();
    std::size_t position = 0;
    for (int i = 0; i < count; ++i) {
        const std::string_view field = fields[static_cast<std::size_t>(i) + 1];
        const auto begin = static_cast<std::size_t>(field.data() - base);
        bytes(line.substr(position, begin - position));
        if (!coordinate(static_cast<std::size_t>(i))) {
            return false;
        }
        position = begin + field.size();
    }
    if (written > count) {
        const auto firstEnd = static_cast<std::size_t>(fields[1].data() - base) + fields[1].size();
        const auto secondBegin = static_cast<std::size_t>(fields[2].data() - base);
        bytes(line.substr(firstEnd, secondBegin - firstEnd));
        if (!coordinate(2)) {
            return false;
        }
    }
    bytes(line.substr(position));
    return true;
}

} // namespace

GeodeticLineConverter::GeodeticLineConverter(const Chain &chain, GeodeticLineOptions options)
    : m_chain(chain), m_options(options) {}

namespace {

// A line read as a point: its first fields, how many coordinates it holds,
// how many the result has, and the result.
struct PointLine {
    std::array<std::string_view, 4> fields;
    int count = 0;
    int written = 0;
    Coordinates given{};
    Coordinates result{};
};

// Room for a converted short line: its bytes, a separator written twice at
// most and three coordinates.
constexpr std::size_t kShortLineRoom = 2 * kShortLine + 3 * core::kCoordinateBufferChars;

// Reads the point of @p line into @p point (its fields and given
// coordinates, not yet converted); false for a line that is copied as it
// stands (blank, comment, header).
// @p marks, when known, holds the blanks and commas of the line.
bool ReadPoint(const Chain &chain, const GeodeticLineOptions &options, std::string_view line,
               bool mayBeHeader, PointLine &point, bool &heightAssumed,
               const detail::ShortLineMarks *marks = nullptr) {
    if (detail::IsBlankOrComment(line)) {
        return false;
    }
    const Reference &from = chain.From();
    const Reference &to = chain.To();
    // The name and at most three coordinates matter; later columns are
    // only counted.
    std::array<std::string_view, 4> &fields = point.fields;
    const std::size_t fieldCount = detail::SplitFields(line, fields, marks);
    // The number of coordinates this line holds.
    int count = options.coordinates;
    // In the "auto" test the third coordinate (never an angle) is read once.
    double third = 0;
    bool thirdRead = false;
    if (count == 0) {
        // A third field written as a number that does not read as one is
        // H (or Z) written wrong, read below to be refused; a text is a
        // later column.
        thirdRead = fieldCount >= 4 && ReadLinear(fields[3], third);
        count = thirdRead || (fieldCount >= 4 && StartsLikeNumber(fields[3])) ? 3 : 2;
    }
    if (fieldCount < static_cast<std::size_t>(count) + 1) {
        if (mayBeHeader && LooksLikeHeader(line, from, count, options.inputAngles)) {
            return false;
        }
        throw core::Error("a point name and " + std::to_string(count) +
                          " coordinates are needed, " + std::to_string(fieldCount) +
                          " fields found");
    }
    // An empty height before later columns is a missing height, its place
    // kept (as an empty cell of a workbook or a layer gives it): the point
    // converts as one of two coordinates, the empty field and the later
    // columns staying where they are.
    if (count == 3 && fieldCount >= 4 && from.form != Form::Xyz &&
        core::TrimBlanks(fields[3]).empty()) {
        count = 2;
    }
    if (count == 2 && from.form == Form::Xyz) {
        throw core::Error(core::ErrorKind::MissingHeight, {},
                          "geocentric coordinates need X, Y and Z");
    }
    Coordinates &given = point.given;
    given = {0, 0, 0};
    try {
        for (int i = 0; i < count; ++i) {
            const std::string_view field = fields[static_cast<std::size_t>(i) + 1];
            double &value = given[static_cast<std::size_t>(i)];
            if (i == 2 && thirdRead) {
                value = LinearInRange(field, third);
            } else if (!ReadShortDecimalCoordinate(field, from, i, options.inputAngles, value)) {
                value = ReadCoordinateField(field, from, i, options.inputAngles);
            }
        }
    } catch (const core::Error &) {
        if (mayBeHeader && LooksLikeHeader(line, from, count, options.inputAngles)) {
            return false;
        }
        throw;
    }
    if (count == 2 && chain.UsesHeight()) {
        heightAssumed = true;
    }
    point.count = count;
    point.written = to.form == Form::Xyz ? 3 : count;
    return true;
}

// ReadPoint, and the point converted into point.result.
bool ReadPointLine(const Chain &chain, const GeodeticLineOptions &options, std::string_view line,
                   bool mayBeHeader, PointLine &point, bool &heightAssumed) {
    if (!ReadPoint(chain, options, line, mayBeHeader, point, heightAssumed)) {
        return false;
    }
    point.result = chain.Convert(point.given);
    return true;
}

// Writes the converted short @p line (at most kShortLine bytes, no angles
// written) at @p out, which has kShortLineRoom bytes, and returns the end;
// nullptr when a value needs AppendPoint.
char *WriteShortPoint(char *out, std::string_view line, const PointLine &point) {
    char *p = out;
    // ForEachPart and both steps inlined into one loop: 1.3 % fewer
    // instructions for the conversion of bench/geodesy.sh (callgrind).
    const bool written = ForEachPart(
        line, point.fields, point.count, point.written,
        [&p](std::string_view bytes) __attribute__((always_inline)) { p = CopyBytes(p, bytes); },
        [&p, &point ](std::size_t i) __attribute__((always_inline)) {
            p = core::WriteCoordinate(p, point.result[i]);
            return p != nullptr;
        });
    return written ? p : nullptr;
}

// Appends the converted @p line: the coordinate fields rewritten, everything
// between them as it stands.
void AppendPoint(std::string &out, std::string_view line, const PointLine &point,
                 const Reference &to, AngleFormat angles) {
    ForEachPart(
        line, point.fields, point.count, point.written,
        [&out](std::string_view bytes) { out.append(bytes); },
        [&](std::size_t i) {
            AppendCoordinateField(out, point.result[i], to, static_cast<int>(i), angles);
            return true;
        });
}

// The caption of coordinate @p index in @p reference: B L H, X Y Z, x y H.
std::string_view CoordinateCaption(const Reference &reference, std::size_t index) {
    static constexpr std::array<std::array<std::string_view, 3>, 3> kCaptions = {{
        {"B", "L", "H"},
        {"X", "Y", "Z"},
        {"x", "y", "H"},
    }};
    return kCaptions[static_cast<std::size_t>(reference.form)][index];
}

// Whether the caption @p text names a height: the header's third coordinate
// is told by its caption where the points may or may not have one.
bool IsHeightCaption(std::string_view text) {
    const std::string lower = core::LowerAscii(core::TrimBlanks(text));
    static constexpr std::array<std::string_view, 14> kHeights = {
        "h",    "z",      "height", "elevation", "elev", "alt",  "altitude",
        "高程", "大地高", "高",     "正常高",    "高度", "h(m)", "高程(m)"};
    return std::find(kHeights.begin(), kHeights.end(), lower) != kHeights.end();
}

// Appends the header @p line with the captions of its coordinates those of
// @p to (the converted points' form); the name's caption, the separators
// and the later columns' captions as they stand. A header whose coordinates
// are already of @p to's form stays as it is.
void AppendHeader(std::string &out, std::string_view line, const Reference &from,
                  const Reference &to, int coordinates) {
    if (from.form == to.form) {
        out += line;
        return;
    }
    std::array<std::string_view, 4> fields;
    const std::size_t count = detail::SplitFields(line, fields);
    std::size_t written = 2;
    if (coordinates == 3 || from.form == Form::Xyz ||
        (coordinates == 0 && count >= 4 && IsHeightCaption(fields[3]))) {
        written = 3;
    }
    if (count < written + 1) {
        out += line;
        return;
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < written; ++i) {
        const std::string_view field = fields[i + 1];
        const auto begin = static_cast<std::size_t>(field.data() - line.data());
        out.append(line.substr(at, begin - at));
        out += CoordinateCaption(to, i);
        at = begin + field.size();
    }
    // A point of two coordinates gets a Z in X Y Z: so does the header, after
    // the second with the separator before it.
    if (written == 2 && to.form == Form::Xyz) {
        const auto second = static_cast<std::size_t>(fields[2].data() - line.data());
        const auto firstEnd =
            static_cast<std::size_t>(fields[1].data() - line.data()) + fields[1].size();
        out.append(line.substr(firstEnd, second - firstEnd));
        out += CoordinateCaption(to, 2);
    }
    out.append(line.substr(at));
}

} // namespace

GeodeticLineKind GeodeticLineConverter::ConvertLine(std::string_view line, bool mayBeHeader,
                                                    std::string &out, bool &heightAssumed) const {
    PointLine point;
    if (!ReadPointLine(m_chain, m_options, line, mayBeHeader, point, heightAssumed)) {
        if (mayBeHeader && !detail::IsBlankOrComment(line)) {
            AppendHeader(out, line, m_chain.From(), m_chain.To(), m_options.coordinates);
        } else {
            out += line;
        }
        return GeodeticLineKind::Copied;
    }
    // A short line without angles is put together on the stack and appended
    // in one piece.
    if (m_chain.To().form != Form::Blh && line.size() <= kShortLine) {
        char buffer[kShortLineRoom];
        if (const char *end = WriteShortPoint(buffer, line, point)) {
            out.append(buffer, static_cast<std::size_t>(end - buffer));
            return GeodeticLineKind::Point;
        }
    }
    AppendPoint(out, line, point, m_chain.To(), m_options.outputAngles);
    return GeodeticLineKind::Point;
}

namespace {

// Where the first CR or LF of @p bytes at or after @p from is, or npos: two
// memchr scans (string_view::find_first_of calls memchr for every byte).
std::size_t FindLineEnd(std::string_view bytes, std::size_t from) {
    if (from >= bytes.size()) {
        return std::string_view::npos;
    }
    const char *const begin = bytes.data() + from;
    const std::size_t length = bytes.size() - from;
    const void *lf = std::memchr(begin, '\n', length);
    const std::size_t lfLength =
        lf == nullptr ? length : static_cast<std::size_t>(static_cast<const char *>(lf) - begin);
    const void *cr = std::memchr(begin, '\r', lfLength);
    if (cr != nullptr) {
        return from + static_cast<std::size_t>(static_cast<const char *>(cr) - begin);
    }
    return lf == nullptr ? std::string_view::npos : from + lfLength;
}

// The index just after the line end that starts at @p at in @p bytes: a CR
// LF pair, or one LF or CR.
std::size_t AfterLineEnd(std::string_view bytes, std::size_t at) {
    if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
        return at + 2;
    }
    return at + 1;
}

// Splits off the next line of @p rest (which must hold a whole line when
// not at the end; a CR as its last byte ends a line).
LineSpan NextLine(std::string_view &rest) {
    const std::size_t at = FindLineEnd(rest, 0);
    LineSpan span;
    if (at == std::string_view::npos) {
        span.content = rest;
        rest = {};
        return span;
    }
    const std::size_t after = AfterLineEnd(rest, at);
    span.content = rest.substr(0, at);
    span.end = rest.substr(at, after - at);
    rest.remove_prefix(after);
    return span;
}

} // namespace

std::size_t CompleteLineBytes(std::string_view bytes) {
    std::string_view known = bytes;
    if (!known.empty() && known.back() == '\r') {
        known.remove_suffix(1);
    }
    for (std::size_t i = known.size(); i > 0; --i) {
        if (known[i - 1] == '\n' || known[i - 1] == '\r') {
            return i;
        }
    }
    return 0;
}

std::size_t FirstLineBytes(std::string_view bytes) {
    const std::size_t at = FindLineEnd(bytes, 0);
    return at == std::string_view::npos ? bytes.size() : AfterLineEnd(bytes, at);
}

namespace {

// The lines of a run of bytes, one after the other, with their marks where
// they are known.
class LineWalk {
public:
    explicit LineWalk(std::string_view bytes)
        : m_bytes(bytes), m_rest(bytes), m_marks(KeptMarks()),
          // Without a CR anywhere (the common case) a line ends at the next
          // LF: the LFs, blanks and commas of all the lines are then marked
          // in one pass, and each line takes its own from there.
          m_marked(bytes.empty() || std::memchr(bytes.data(), '\r', bytes.size()) == nullptr) {
        if (m_marked) {
            detail::MarkText(bytes, m_marks);
        }
    }
    ~LineWalk() {
        // After a large text (more than kKeptMarkWords words of marks, 4 MiB
        // of text) the memory is given back.
        if (m_marks.lineFeeds.capacity() > kKeptMarkWords) {
            m_marks = detail::TextMarks{};
        }
    }
    LineWalk(const LineWalk &) = delete;
    LineWalk &operator=(const LineWalk &) = delete;

    bool More() const { return m_marked ? m_at < m_bytes.size() : !m_rest.empty(); }

    // The next line, and its marks; nullptr when they are not known.
    const detail::ShortLineMarks *Next(LineSpan &line) {
        if (!m_marked) {
            line = NextLine(m_rest);
            return nullptr;
        }
        const std::size_t end = m_marks.NextLineFeed(m_at, m_bytes.size());
        line.content = m_bytes.substr(m_at, end - m_at);
        line.end = m_bytes.substr(end, end < m_bytes.size() ? 1 : 0);
        const std::size_t start = m_at;
        m_at = end + 1;
        if (line.content.size() > detail::kShortLineBytes) {
            return nullptr;
        }
        m_lineMarks = m_marks.Of(start, line.content.size());
        return &m_lineMarks;
    }

private:
    // Kept from one run to the next on this thread: no memory to clear.
    static detail::TextMarks &KeptMarks() {
        thread_local detail::TextMarks marks;
        return marks;
    }

    std::string_view m_bytes;
    std::string_view m_rest; // what is left when not marked
    detail::TextMarks &m_marks;
    bool m_marked;
    std::size_t m_at = 0; // where the next line starts when marked
    detail::ShortLineMarks m_lineMarks;
};

// Converted lines on their way to the output: short ones gather on the stack
// and go in runs of up to kRunBytes.
class RunWriter {
public:
    explicit RunWriter(std::string &out) : m_out(out) {}
    RunWriter(const RunWriter &) = delete;
    RunWriter &operator=(const RunWriter &) = delete;

    // Writes the converted point @p line with its end.
    void WritePoint(const LineSpan &line, const PointLine &point, const Reference &to,
                    AngleFormat angles) {
        if (static_cast<std::size_t>(m_run + sizeof m_run - m_p) < kShortLineRoom + 2) {
            Flush();
        }
        if (char *end = WriteShortPoint(m_p, line.content, point)) {
            m_p = CopyBytes(end, line.end);
            return;
        }
        Flush();
        AppendPoint(m_out, line.content, point, to, angles);
        m_out += line.end;
    }

    // The output, with every line written so far.
    std::string &Flushed() {
        Flush();
        return m_out;
    }

private:
    void Flush() {
        m_out.append(m_run, static_cast<std::size_t>(m_p - m_run));
        m_p = m_run;
    }

    std::string &m_out;
    char m_run[kRunBytes];
    char *m_p = m_run;
};

// Short point lines taken together: read, then converted, then written, each
// step over the whole batch.
struct PointBatch {
    std::array<PointLine, kBatchLines> points;
    std::array<LineSpan, kBatchLines> lines;
    std::size_t size = 0;
};

// What ended a batch.
enum class BatchEnd {
    Full,   // kBatchLines lines read, or the run used up
    Copied, // a blank line or a comment
    Long,   // a line too long to be put together on the stack, or angles written
    Bad,    // a line that cannot be read
};

// Reads the short point lines of @p walk into @p batch until it is full or a
// line of another kind comes: @p line is then that line, and @p bad its error
// when it cannot be read.
BatchEnd ReadBatch(const Chain &chain, const GeodeticLineOptions &options, LineWalk &walk,
                   PointBatch &batch, LineSpan &line, std::exception_ptr &bad,
                   bool &heightAssumed) {
    const bool shortForm = chain.To().form != Form::Blh;
    batch.size = 0;
    while (batch.size < kBatchLines && walk.More()) {
        const detail::ShortLineMarks *marks = walk.Next(line);
        if (!shortForm || line.content.size() > kShortLine) {
            return BatchEnd::Long;
        }
        try {
            if (!ReadPoint(chain, options, line.content, false, batch.points[batch.size],
                           heightAssumed, marks)) {
                return BatchEnd::Copied;
            }
        } catch (const core::Error &) {
            bad = std::current_exception();
            return BatchEnd::Bad;
        }
        batch.lines[batch.size++] = line;
    }
    return BatchEnd::Full;
}

// Converts the points of @p batch in order, up to the first that cannot be
// converted (its error in @p fault); returns how many were converted.
std::size_t ConvertBatch(const Chain &chain, PointBatch &batch, std::exception_ptr &fault) {
    for (std::size_t i = 0; i < batch.size; ++i) {
        try {
            batch.points[i].result = chain.Convert(batch.points[i].given);
        } catch (const core::Error &) {
            fault = std::current_exception();
            return i;
        }
    }
    return batch.size;
}

} // namespace

LinesOutcome GeodeticLineConverter::ConvertLines(std::string_view bytes, std::string &out) const {
    LinesOutcome outcome;
    LineWalk walk(bytes);
    RunWriter writer(out);
    PointBatch batch;
    try {
        while (walk.More()) {
            LineSpan line;
            std::exception_ptr error;
            const BatchEnd end =
                ReadBatch(m_chain, m_options, walk, batch, line, error, outcome.heightAssumed);
            std::exception_ptr fault;
            const std::size_t converted = ConvertBatch(m_chain, batch, fault);
            for (std::size_t i = 0; i < converted; ++i) {
                writer.WritePoint(batch.lines[i], batch.points[i], m_chain.To(),
                                  m_options.outputAngles);
            }
            outcome.lines += converted;
            // The first line that failed: a point of the batch before the
            // line that ended it.
            if (fault || end == BatchEnd::Bad) {
                std::rethrow_exception(fault ? fault : error);
            }
            if (end == BatchEnd::Full) {
                continue;
            }
            std::string &flushed = writer.Flushed();
            if (end == BatchEnd::Copied) {
                flushed += line.content;
            } else {
                ConvertLine(line.content, false, flushed, outcome.heightAssumed);
            }
            flushed += line.end;
            ++outcome.lines;
        }
    } catch (const core::Error &e) {
        outcome.failed = true;
        outcome.failedLine = outcome.lines;
        outcome.reason = e.what();
    }
    writer.Flushed();
    return outcome;
}

namespace {

// A piece of a geodetic file on its way through core::StreamBlocks: whole
// lines read, converted on a worker, written in turn.
struct Piece {
    std::string input;           // the bytes read; the first `size` are whole lines
    std::size_t size = 0;        //
    bool tooLong = false;        // instead of lines: a line longer than core::kMaxLineBytes
    std::uint64_t bytesDone = 0; // bytes of the file up to the end of the piece
    std::string output;
    LinesOutcome outcome;
    // Where the first line of the file that is neither blank nor a comment
    // starts, when it is in the piece: it may be a header. npos otherwise.
    std::size_t headerAt = std::string_view::npos;
};

// Reads a source into pieces of whole lines.
class PieceReader {
public:
    // @p header: whether the first line that is neither blank nor a comment
    // may be a header.
    PieceReader(core::ByteSource &source, std::size_t pieceBytes, bool header)
        : m_source(source), m_pieceBytes(std::max<std::size_t>(pieceBytes, 1)),
          m_pastHeader(!header) {}

    // Fills @p piece with the part line left from the piece before and new
    // bytes, at least m_pieceBytes of them and on to a line end (all that is
    // left at the end of the input). false when nothing was left.
    bool Fill(Piece &piece) {
        if (m_atEnd && m_carry.empty()) {
            return false;
        }
        piece.headerAt = std::string_view::npos;
        piece.tooLong = false;
        // The piece keeps its buffer (at its full size) from one use to the
        // next: no new memory to allocate, clear and fault in for each.
        std::size_t filled = m_carry.size();
        std::size_t want = filled + m_pieceBytes;
        if (piece.input.size() < want) {
            piece.input.resize(want);
        }
        std::memcpy(piece.input.data(), m_carry.data(), filled);
        m_carry.clear();
        std::size_t whole = 0;
        for (;;) {
            if (piece.input.size() < want) {
                piece.input.resize(want);
            }
            while (!m_atEnd && filled < want) {
                const std::size_t got = m_source.Read(piece.input.data() + filled, want - filled);
                if (got == 0) {
                    m_atEnd = true;
                }
                filled += got;
                m_read += got;
            }
            whole = m_atEnd ? filled : CompleteLineBytes({piece.input.data(), filled});
            if (whole > 0 || m_atEnd) {
                break;
            }
            if (filled > core::kMaxLineBytes) {
                // Nothing after it is read.
                piece.tooLong = true;
                piece.size = 0;
                m_atEnd = true;
                return true;
            }
            want = filled + m_pieceBytes; // no line end yet: read on
        }
        m_carry.assign(piece.input.data() + whole, filled - whole);
        piece.size = whole;
        piece.bytesDone = m_read - m_carry.size();
        if (!m_pastHeader) {
            FindHeader(piece);
        }
        return whole > 0;
    }

private:
    // Sets piece.headerAt when the first line that is neither blank nor a
    // comment is in @p piece. Pieces are filled in order, so only lines
    // before it are looked at.
    void FindHeader(Piece &piece) {
        std::string_view rest(piece.input.data(), piece.size);
        while (!rest.empty()) {
            const std::size_t at = piece.size - rest.size();
            if (!detail::IsBlankOrComment(NextLine(rest).content)) {
                piece.headerAt = at;
                m_pastHeader = true;
                return;
            }
        }
    }

    core::ByteSource &m_source;
    std::size_t m_pieceBytes;
    std::string m_carry; // the part line the last piece ended with
    std::uint64_t m_read = 0;
    bool m_atEnd = false;
    bool m_pastHeader; // whether the line that may be a header was found, or none may be
};

// Converts the lines of @p piece; the line that may be a header alone.
void ConvertPiece(const GeodeticLineConverter &converter, Piece &piece) {
    piece.output.clear();
    piece.outcome = LinesOutcome{};
    if (piece.tooLong) {
        return;
    }
    std::string_view rest(piece.input.data(), piece.size);
    std::size_t before = 0;
    if (piece.headerAt != std::string_view::npos) {
        // Blank lines and comments, copied.
        before = converter.ConvertLines(rest.substr(0, piece.headerAt), piece.output).lines;
        rest.remove_prefix(piece.headerAt);
        const LineSpan line = NextLine(rest);
        try {
            converter.ConvertLine(line.content, true, piece.output, piece.outcome.heightAssumed);
        } catch (const core::Error &e) {
            piece.outcome.failed = true;
            piece.outcome.failedLine = before;
            piece.outcome.reason = e.what();
            return;
        }
        piece.output += line.end;
        ++before;
    }
    const LinesOutcome outcome = converter.ConvertLines(rest, piece.output);
    piece.outcome.lines = before + outcome.lines;
    piece.outcome.heightAssumed = piece.outcome.heightAssumed || outcome.heightAssumed;
    piece.outcome.failed = outcome.failed;
    piece.outcome.failedLine = before + outcome.failedLine;
    piece.outcome.reason = outcome.reason;
}

// ConvertGeodeticStream, with the error of a line as GeodeticLineError.
GeodeticStreamSummary
StreamGeodeticLines(core::ByteSource &source, const Chain &chain,
                    const GeodeticLineOptions &options, core::ByteSink &sink,
                    const std::function<void(const core::StreamProgress &)> &progress, int threads,
                    std::size_t blockBytes) {
    // The text as UTF-8, written back in the encoding it came in.
    std::optional<core::Utf8Source> text;
    try {
        text.emplace(source);
    } catch (const core::Error &e) {
        if (e.Kind() == core::ErrorKind::Utf16Text) {
            throw GeodeticLineError(1, "the file is UTF-16 text; save it as UTF-8 or GBK");
        }
        throw;
    }
    core::Utf8SinkIn out(sink, text->Encoding());
    const GeodeticLineConverter converter(chain, options);
    PieceReader reader(*text, blockBytes, options.header);
    core::StreamProgress done;
    done.fileBytes = source.Size();
    GeodeticStreamSummary summary;
    core::StreamBlocks<Piece>(
        static_cast<unsigned>(std::max(threads, 0)),
        [&reader](Piece &piece) {
            try {
                return reader.Fill(piece);
            } catch (const core::EncodingError &e) {
                throw GeodeticLineError(e.Line(), e.Reason());
            }
        },
        [&converter](Piece &piece) { ConvertPiece(converter, piece); },
        [&](Piece &piece) {
            if (piece.tooLong) {
                throw GeodeticLineError(summary.lines + 1,
                                        "the line is longer than " +
                                            std::to_string(core::kMaxLineBytes >> 20) + " MiB");
            }
            // The lines before a line that failed are written too.
            out.Write(piece.output);
            if (piece.outcome.failed) {
                throw GeodeticLineError(summary.lines + piece.outcome.failedLine + 1,
                                        piece.outcome.reason);
            }
            summary.lines += piece.outcome.lines;
            summary.heightAssumed = summary.heightAssumed || piece.outcome.heightAssumed;
            done.bytesDone = piece.bytesDone;
            if (progress) {
                progress(done);
            }
        });
    out.Finish();
    return summary;
}

// The bytes of a text, handed out at once.
class TextSource : public core::ByteSource {
public:
    explicit TextSource(std::string_view text) : m_rest(text) {}
    std::size_t Read(char *into, std::size_t room) override {
        const std::size_t n = std::min(room, m_rest.size());
        if (n == 0) {
            return 0; // an empty text's data may be null, which memcpy may not be given
        }
        std::memcpy(into, m_rest.data(), n);
        m_rest.remove_prefix(n);
        return n;
    }
    const std::string &Name() const override { return m_name; }

private:
    std::string_view m_rest;
    std::string m_name = "text";
};

// Keeps the bytes written.
class TextSink : public core::ByteSink {
public:
    explicit TextSink(std::string &text) : m_text(text) {}
    void Write(std::string_view bytes) override { m_text += bytes; }

private:
    std::string &m_text;
};

} // namespace

GeodeticStreamSummary
ConvertGeodeticStream(std::unique_ptr<core::ByteSource> source, const Chain &chain,
                      const GeodeticLineOptions &options, core::ByteSink &sink,
                      const std::function<void(const core::StreamProgress &)> &progress,
                      int threads, std::size_t blockBytes) {
    try {
        return StreamGeodeticLines(*source, chain, options, sink, progress, threads, blockBytes);
    } catch (const GeodeticLineError &e) {
        throw core::Error(core::LinePrefix(source->Name(), static_cast<std::int64_t>(e.Line())) +
                          e.Reason());
    }
}

std::string ConvertGeodeticText(std::string_view text, const Chain &chain,
                                GeodeticLineOptions options, int threads, bool *heightAssumed) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    TextSource source(text);
    TextSink sink(out);
    const GeodeticStreamSummary summary =
        StreamGeodeticLines(source, chain, options, sink, {}, threads, std::size_t{256} << 10);
    if (heightAssumed != nullptr) {
        *heightAssumed = summary.heightAssumed;
    }
    return out;
}

} // namespace geodesy
