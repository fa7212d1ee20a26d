#include "geodetic_lines.h"

#include "fields.h"

#include "core/error.h"
#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

namespace geodesy {

namespace {

constexpr double kMaxLinear = 1e9;

// Below this many bytes a block is converted on the calling thread alone.
constexpr std::size_t kParallelBytes = 64 * 1024;
// Pieces of a block for each thread.
constexpr std::size_t kPiecesPerThread = 8;

bool IsAngle(const Reference &reference, int index) {
    return reference.form == Form::Blh && index < 2;
}

// Reads @p text as a number to the nearest double: a short plain decimal
// directly, any other number through the Real reading. false for no number.
bool ReadLinear(std::string_view text, double &value) {
    if (core::ReadShortDecimal(text, value)) {
        return true;
    }
    core::Real real = 0;
    if (text.empty() || !core::ToNumber(text, real)) {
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
[[gnu::always_inline]] inline bool ReadPlainCoordinate(std::string_view text,
                                                       const Reference &reference, int index,
                                                       AngleFormat angles, double &value) {
    if (IsAngle(reference, index)) {
        return ReadPlainAngle(text, index == 0 ? AngleKind::Latitude : AngleKind::Longitude, angles,
                              value);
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
        thirdRead = fieldCount >= 4 && ReadLinear(fields[3], third);
        count = thirdRead ? 3 : 2;
    }
    if (fieldCount < static_cast<std::size_t>(count) + 1) {
        if (mayBeHeader && LooksLikeHeader(line, from, count, options.inputAngles)) {
            return false;
        }
        throw core::Error("a point name and " + std::to_string(count) +
                          " coordinates are needed, " + std::to_string(fieldCount) +
                          " fields found");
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
            } else if (!ReadPlainCoordinate(field, from, i, options.inputAngles, value)) {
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
    // Inlined whole: the write position stays in a register instead of
    // going through memory between the parts.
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

} // namespace

GeodeticLineKind GeodeticLineConverter::ConvertLine(std::string_view line, bool mayBeHeader,
                                                    std::string &out, bool &heightAssumed) const {
    PointLine point;
    if (!ReadPointLine(m_chain, m_options, line, mayBeHeader, point, heightAssumed)) {
        out += line;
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

GeodeticFileConverter::GeodeticFileConverter(const Chain &chain, GeodeticLineOptions options,
                                             int threads)
    : m_converter(chain, options),
      m_threads(threads > 0 ? threads
                            : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()))) {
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

// One piece of a block, converted on one thread. Each on its own cache
// lines: the threads write their pieces' outputs side by side.
struct alignas(64) Piece {
    std::string_view bytes;
    std::string out;
    LinesOutcome outcome;
};

} // namespace

LinesOutcome GeodeticLineConverter::ConvertLines(std::string_view bytes, std::string &out) const {
    LinesOutcome outcome;
    // Without a CR anywhere (the common case) a line ends at the next LF:
    // the LFs, blanks and commas of all the lines are then marked in one
    // pass, and each line takes its own from there.
    const bool marked = bytes.empty() || std::memchr(bytes.data(), '\r', bytes.size()) == nullptr;
    // Kept from one call to the next on this thread: no memory to clear.
    // After a large text (more than kKeptMarkWords words of marks, 4 MiB of
    // text) the memory is given back below.
    thread_local detail::TextMarks marks;
    if (marked) {
        detail::MarkText(bytes, marks);
    }
    std::size_t at = 0;            // where the next line starts when marked
    std::string_view rest = bytes; // what is left when not
    const bool shortForm = m_chain.To().form != Form::Blh;
    // Short converted lines gather here and go to @p out in runs.
    char run[kRunBytes];
    char *p = run;
    const auto flush = [&out, &run, &p] {
        out.append(run, static_cast<std::size_t>(p - run));
        p = run;
    };
    const auto more = [&] { return marked ? at < bytes.size() : !rest.empty(); };
    // The next line, and its marks when known.
    detail::ShortLineMarks lineMarks;
    const auto nextLine = [&](LineSpan &line) -> const detail::ShortLineMarks * {
        if (!marked) {
            line = NextLine(rest);
            return nullptr;
        }
        const std::size_t end = marks.NextLineFeed(at, bytes.size());
        line.content = bytes.substr(at, end - at);
        line.end = bytes.substr(end, end < bytes.size() ? 1 : 0);
        const std::size_t start = at;
        at = end + 1;
        if (line.content.size() > detail::kShortLineBytes) {
            return nullptr;
        }
        lineMarks = marks.Of(start, line.content.size());
        return &lineMarks;
    };
    // Short point lines go in batches: read, then converted, then written,
    // each step over the whole batch.
    std::array<PointLine, kBatchLines> batch;
    std::array<LineSpan, kBatchLines> batchLines;
    try {
        while (more()) {
            std::size_t size = 0;
            // The line that ends the batch before kBatchLines, and what it is.
            LineSpan line;
            enum class Ending { None, Copied, Long, Bad } ending = Ending::None;
            std::exception_ptr bad;
            while (size < kBatchLines && more()) {
                const detail::ShortLineMarks *known = nextLine(line);
                if (!shortForm || line.content.size() > kShortLine) {
                    ending = Ending::Long;
                    break;
                }
                try {
                    if (!ReadPoint(m_chain, m_options, line.content, false, batch[size],
                                   outcome.heightAssumed, known)) {
                        ending = Ending::Copied; // blank, comment
                        break;
                    }
                } catch (const core::Error &) {
                    bad = std::current_exception();
                    ending = Ending::Bad;
                    break;
                }
                batchLines[size++] = line;
            }
            for (std::size_t i = 0; i < size; ++i) {
                try {
                    batch[i].result = m_chain.Convert(batch[i].given);
                } catch (const core::Error &) {
                    outcome.lines += i;
                    throw;
                }
            }
            for (std::size_t i = 0; i < size; ++i) {
                if (static_cast<std::size_t>(run + sizeof run - p) < kShortLineRoom + 2) {
                    flush();
                }
                const LineSpan &written = batchLines[i];
                if (char *end = WriteShortPoint(p, written.content, batch[i])) {
                    p = CopyBytes(end, written.end);
                } else {
                    flush();
                    AppendPoint(out, written.content, batch[i], m_chain.To(),
                                m_options.outputAngles);
                    out += written.end;
                }
            }
            outcome.lines += size;
            if (ending == Ending::Bad) {
                std::rethrow_exception(bad);
            }
            if (ending == Ending::None) {
                continue;
            }
            flush();
            if (ending == Ending::Copied) {
                out += line.content;
            } else {
                ConvertLine(line.content, false, out, outcome.heightAssumed);
            }
            out += line.end;
            ++outcome.lines;
        }
    } catch (const core::Error &e) {
        outcome.failed = true;
        outcome.failedLine = outcome.lines;
        outcome.reason = e.what();
    }
    flush();
    if (marks.lineFeeds.capacity() > kKeptMarkWords) {
        marks = detail::TextMarks{};
    }
    return outcome;
}

std::size_t GeodeticFileConverter::ConvertBlock(std::string_view bytes, bool endOfInput,
                                                std::string &out) {
    const std::size_t usable = endOfInput ? bytes.size() : CompleteLineBytes(bytes);
    if (!endOfInput && usable == 0 && bytes.size() > kMaxLineBytes) {
        throw GeodeticLineError(m_lines + 1, "the line is longer than " +
                                                 std::to_string(kMaxLineBytes >> 20) + " MiB");
    }
    std::string_view rest = bytes.substr(0, usable);
    // The first line of the file alone: it may be a header.
    if (!m_headerDecided && !rest.empty()) {
        const LineSpan line = NextLine(rest);
        ++m_lines;
        m_headerDecided = true;
        try {
            m_converter.ConvertLine(line.content, true, out, m_heightAssumed);
        } catch (const core::Error &e) {
            throw GeodeticLineError(m_lines, e.what());
        }
        out += line.end;
    }
    // The rest in pieces cut at line ends, several for each thread: the
    // threads take the next piece as they get free, so one that the machine
    // holds back (other work running) delays the block by one piece only.
    const std::size_t threadCount =
        rest.size() < kParallelBytes ? 1 : static_cast<std::size_t>(std::max(1, m_threads));
    const std::size_t pieces = threadCount == 1 ? 1 : threadCount * kPiecesPerThread;
    std::vector<Piece> work(pieces);
    std::size_t start = 0;
    for (std::size_t k = 0; k < pieces; ++k) {
        std::size_t end = k + 1 == pieces ? rest.size() : rest.size() * (k + 1) / pieces;
        if (end < rest.size()) {
            const std::size_t at = FindLineEnd(rest, std::max(end, start));
            end = at == std::string_view::npos ? rest.size() : AfterLineEnd(rest, at);
        }
        end = std::max(end, start);
        work[k].bytes = rest.substr(start, end - start);
        start = end;
    }
    std::atomic<std::size_t> next{0};
    const auto worker = [this, &work, &next] {
        for (std::size_t k = next++; k < work.size(); k = next++) {
            Piece &piece = work[k];
            piece.out.reserve(piece.bytes.size() + piece.bytes.size() / 4);
            piece.outcome = m_converter.ConvertLines(piece.bytes, piece.out);
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < threadCount; ++t) {
        threads.emplace_back(worker);
    }
    worker();
    for (std::thread &t : threads) {
        t.join();
    }
    for (Piece &piece : work) {
        if (piece.outcome.failed) {
            throw GeodeticLineError(m_lines + piece.outcome.failedLine + 1, piece.outcome.reason);
        }
        m_lines += piece.outcome.lines;
        m_heightAssumed = m_heightAssumed || piece.outcome.heightAssumed;
        out += piece.out;
    }
    return usable;
}

std::string ConvertGeodeticText(std::string_view text, const Chain &chain,
                                GeodeticLineOptions options, int threads, bool *heightAssumed) {
    GeodeticFileConverter converter(chain, options, threads);
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    converter.ConvertBlock(text, true, out);
    if (heightAssumed != nullptr) {
        *heightAssumed = converter.HeightAssumed();
    }
    return out;
}

} // namespace geodesy
