#include "batch_reader.h"

#include "core/ascii.h"
#include "core/byte_order_mark.h"
#include "core/byte_words.h"
#include "core/error.h"
#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace batch {

namespace {

bool IsBlankByte(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

using core::words::Word;

// The end of the token at @p p: the first byte up to the space at or after
// it, or @p end. The line runs from @p begin to @p end.
const char *TokenEnd(const char *p, const char *begin, const char *end) {
    for (;;) {
        // Bytes past the end load as zeros, which are blank: the loop stops
        // at the end at the latest.
        const Word marks = core::words::BlankMarks(core::words::Load(p, begin, end));
        if (marks != 0) {
            return p + core::words::FirstMarked(marks);
        }
        p += 8;
    }
}

// The first @p byte at or after @p p, or @p end.
const char *FindByte(const char *p, const char *begin, const char *end, unsigned char byte) {
    while (p < end) {
        const Word marks = core::words::ByteMarks(core::words::Load(p, begin, end), byte);
        if (marks != 0) {
            const char *found = p + core::words::FirstMarked(marks);
            return found < end ? found : end; // a zero byte may match the padding
        }
        p += 8;
    }
    return end;
}

// Up to three tokens of a blank-separated line; returns how many were found.
int Tokens(std::string_view line, std::string_view fields[3]) {
    const char *const begin = line.data();
    const char *p = begin;
    const char *const end = p + line.size();
    int count = 0;
    while (count < 3) {
        while (p < end && IsBlankByte(*p)) {
            ++p;
        }
        if (p == end) {
            break;
        }
        const char *start = p;
        p = TokenEnd(p, begin, end);
        fields[count++] = std::string_view(start, static_cast<std::size_t>(p - start));
    }
    return count;
}

// Whether the @p size bytes at @p p (a field of the line from @p begin to
// @p end) are 1 to 9 digits: a point number within range whatever the digits.
bool IsShortPointNumber(const char *p, std::size_t size, const char *begin, const char *end) {
    if (size == 0 || size > 9) {
        return false;
    }
    const unsigned run = core::words::LeadingDigits(core::words::Load(p, begin, end));
    return run >= size || (size == 9 && run == 8 && static_cast<unsigned>(p[8] - '0') < 10);
}

// The text of a line for a message: UTF-8, at most about 80 characters.
std::string Shown(std::string_view bytes, core::TextEncoding encoding) {
    constexpr std::size_t kLimit = 80;
    std::string text = core::DecodeText(bytes.substr(0, 4 * kLimit), encoding);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++characters > kLimit) {
            text.resize(i);
            text += "…";
            break;
        }
    }
    return "\"" + text + "\"";
}

} // namespace

std::string ExtensionOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

const FileKind *FileKindOf(std::string_view extension) {
    for (const FileKind &kind : kFileKinds) {
        if (core::EqualsIgnoringAsciiCase(extension, kind.extension)) {
            return &kind;
        }
    }
    return nullptr;
}

SourceFormat FormatForExtension(std::string_view extension) {
    const FileKind *kind = FileKindOf(extension);
    return kind != nullptr ? kind->format : SourceFormat::SeparatorSeparated;
}

std::string SourceFormatSeparator(std::string_view extension, std::string_view typedSeparator) {
    const FileKind *kind = FileKindOf(extension);
    return std::string(kind != nullptr ? kind->separator : typedSeparator);
}

std::vector<std::string_view> SplitByDelimiter(std::string_view text, std::string_view delimiter) {
    std::vector<std::string_view> elements;
    if (text.empty()) {
        return elements;
    }
    if (!delimiter.empty()) {
        std::size_t at = 0;
        while ((at = text.find(delimiter)) != std::string_view::npos) {
            elements.push_back(text.substr(0, at));
            text.remove_prefix(at + delimiter.size());
        }
    }
    elements.push_back(text);
    return elements;
}

bool IsPointNumber(std::string_view text) {
    if (IsShortPointNumber(text.data(), text.size(), text.data(), text.data() + text.size())) {
        return true;
    }
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n) {
        return false;
    }
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        if (value > std::int64_t{2147483648}) {
            return false;
        }
    }
    return negative ? value <= std::int64_t{2147483648} : value <= std::int64_t{2147483647};
}

bool IsBlankLine(std::string_view line) {
    for (const char c : line) {
        if (!IsBlankByte(c)) {
            return false;
        }
    }
    return true;
}

#if defined(__SSE2__)
// The number of bits set in each byte value (a call to the library's
// popcount costs more than the lookups without a processor flag for it).
constexpr std::array<std::uint8_t, 256> kBitsSet = [] {
    std::array<std::uint8_t, 256> bits{};
    for (std::size_t i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<std::uint8_t>((i & 1) + bits[i / 2]);
    }
    return bits;
}();
#endif

void CountLines(std::string_view block, std::int64_t &lines, std::int64_t &records) {
    const char *const begin = block.data();
    const std::size_t size = block.size();
    if (size == 0) {
        return;
    }
    std::int64_t ends = 0;
    std::int64_t blanks = 0;
    // A line may be blank only when its first byte is; such a line (rare in
    // a coordinate file) is looked at whole. The CR before an LF is a byte
    // up to the space too, so it needs no care.
    const auto lookAtLine = [&](std::size_t start) {
        const char *p = begin + start;
        const char *const end = begin + size;
        const void *lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char *const stop = lf != nullptr ? static_cast<const char *>(lf) : end;
        if (IsBlankLine(std::string_view(p, static_cast<std::size_t>(stop - p)))) {
            ++blanks;
        }
    };
    if (IsBlankByte(begin[0])) {
        lookAtLine(0);
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i space = _mm_set1_epi8(' ');
    for (; i + 17 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin + i));
        const auto lineEnds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        if (lineEnds == 0) {
            continue;
        }
        ends += kBitsSet[lineEnds & 0xFF] + kBitsSet[lineEnds >> 8];
        // The bytes after these, up to the space (unsigned).
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin + i + 1));
        const auto lowNext = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(next, space), next)));
        for (unsigned starts = lineEnds & lowNext; starts != 0; starts &= starts - 1) {
            lookAtLine(i + static_cast<std::size_t>(__builtin_ctz(starts)) + 1);
        }
    }
#endif
    for (; i < size; ++i) {
        if (begin[i] == '\n') {
            ++ends;
            if (i + 1 < size && IsBlankByte(begin[i + 1])) {
                lookAtLine(i + 1);
            }
        }
    }
    const std::int64_t count = ends + (begin[size - 1] != '\n' ? 1 : 0);
    lines += count;
    records += count - blanks;
}

RecordParser::RecordParser(SourceFormat format, std::string separator, core::TextEncoding encoding)
    : m_format(format), m_separator(format == SourceFormat::CommaSeparated ? "," : separator),
      m_encoding(encoding) {
    if (m_format != SourceFormat::BlankSeparated && m_separator.size() == 1 &&
        std::string_view("0123456789.+-").find(m_separator[0]) == std::string_view::npos) {
        m_fieldEnd = m_separator[0];
    }
}

// The common record read in one pass, without splitting the line first: a
// point number of 1 to 8 digits, then x and y in the short form of
// core::ReadShortNumber, each field ending where the format ends it. Any
// other line is left to the general reading, which gives the same result
// for these.
bool RecordParser::ParseCommon(std::string_view line, SourcePoint &point) const {
    const char *const begin = line.data();
    const char *const end = begin + line.size();
    const char *p = begin + core::words::LeadingDigits(core::words::Load(begin, begin, end));
    if (p == begin || p == end) {
        return false;
    }
    if (m_format == SourceFormat::BlankSeparated) {
        if (!IsBlankByte(*p)) {
            return false;
        }
        do {
            ++p;
        } while (p != end && IsBlankByte(*p));
        p = core::ReadShortNumber(p, begin, end, point.x);
        if (p == nullptr || p == end || !IsBlankByte(*p)) {
            return false;
        }
        do {
            ++p;
        } while (p != end && IsBlankByte(*p));
        p = core::ReadShortNumber(p, begin, end, point.y);
        return p != nullptr && (p == end || IsBlankByte(*p));
    }
    if (m_fieldEnd == 0 || *p != m_fieldEnd) {
        return false;
    }
    p = core::ReadShortNumber(p + 1, begin, end, point.x);
    if (p == nullptr || p == end || *p != m_fieldEnd) {
        return false;
    }
    p = core::ReadShortNumber(p + 1, begin, end, point.y);
    return p != nullptr && (p == end || *p == m_fieldEnd);
}

bool RecordParser::SplitFields(std::string_view line, std::string_view fields[3]) const {
    if (m_format == SourceFormat::BlankSeparated) {
        return Tokens(line, fields) == 3;
    }
    if (m_separator.empty()) {
        return false; // the whole line is one field
    }
    if (m_separator.size() == 1) {
        const auto separator = static_cast<unsigned char>(m_separator[0]);
        const char *const begin = line.data();
        const char *const end = begin + line.size();
        const char *p = begin;
        for (int i = 0; i < 2; ++i) {
            const char *at = FindByte(p, begin, end, separator);
            if (at == end) {
                return false;
            }
            fields[i] = std::string_view(p, static_cast<std::size_t>(at - p));
            p = at + 1;
        }
        fields[2] =
            std::string_view(p, static_cast<std::size_t>(FindByte(p, begin, end, separator) - p));
        return true;
    }
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = line.find(m_separator);
        if (at == std::string_view::npos) {
            return false;
        }
        fields[i] = line.substr(0, at);
        line.remove_prefix(at + m_separator.size());
    }
    const std::size_t at = line.find(m_separator);
    fields[2] = at == std::string_view::npos ? line : line.substr(0, at);
    return true;
}

RecordParser::Result RecordParser::Parse(std::string_view line, SourcePoint &point) const {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // Nearly every line starts with a digit, which ends the blank test at once.
    if (IsBlankLine(line)) {
        return Result::Blank;
    }
    if (ParseCommon(line, point)) {
        return Result::Record;
    }
    return ParseFields(line, point);
}

RecordParser::Result RecordParser::ParsePlain(std::string_view line, SourcePoint &point) const {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (IsBlankLine(line)) {
        return Result::Blank;
    }
    std::string_view fields[3];
    if (!SplitPlain(line, fields) || !IsPointNumber(fields[0])) {
        return Result::Refused;
    }
    if (!core::ToNumber(fields[1], point.x) || !core::ToNumber(fields[2], point.y)) {
        return Result::Refused;
    }
    return Result::Record;
}

bool RecordParser::SplitPlain(std::string_view line, std::string_view fields[3]) const {
    std::vector<std::string_view> parts;
    if (m_format == SourceFormat::BlankSeparated) {
        std::size_t i = 0;
        while (parts.size() < 3) {
            while (i < line.size() && IsBlankByte(line[i])) {
                ++i;
            }
            if (i == line.size()) {
                break;
            }
            const std::size_t start = i;
            while (i < line.size() && !IsBlankByte(line[i])) {
                ++i;
            }
            parts.push_back(line.substr(start, i - start));
        }
    } else {
        parts = SplitByDelimiter(line, m_separator);
    }
    if (parts.size() < 3) {
        return false;
    }
    std::copy_n(parts.begin(), 3, fields);
    return true;
}

RecordParser::Result RecordParser::ParseFields(std::string_view line, SourcePoint &point) const {
    std::string_view fields[3];
    if (!SplitFields(line, fields)) {
        return Result::Refused;
    }
    if (!IsShortPointNumber(fields[0].data(), fields[0].size(), line.data(),
                            line.data() + line.size()) &&
        !IsPointNumber(fields[0])) {
        return Result::Refused;
    }
    // Straight into the point: a copy of an 80-bit value costs a store and
    // a load that the processor cannot forward quickly.
    if (!core::ToNumber(fields[1], point.x) || !core::ToNumber(fields[2], point.y)) {
        return Result::Refused;
    }
    return Result::Record;
}

std::string RecordParser::Describe(std::string_view line) const {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::string_view fields[3];
    if (!SplitFields(line, fields)) {
        if (m_format == SourceFormat::SeparatorSeparated && m_separator.empty()) {
            return "no separator was given, so the line " + Shown(line, m_encoding) +
                   " is a single field, but a record needs a point number, x and y";
        }
        const std::string by = m_format == SourceFormat::BlankSeparated
                                   ? std::string()
                                   : " separated by " + Shown(m_separator, m_encoding);
        return "a record needs a point number, x and y" + by + ", but the line holds " +
               Shown(line, m_encoding);
    }
    if (!IsPointNumber(fields[0])) {
        return "the point number " + Shown(fields[0], m_encoding) + " is not a whole number";
    }
    core::Real value = 0;
    if (!core::ToNumber(fields[1], value)) {
        return "x " + Shown(fields[1], m_encoding) + " is not a number";
    }
    if (!core::ToNumber(fields[2], value)) {
        return "y " + Shown(fields[2], m_encoding) + " is not a number";
    }
    return "the line " + Shown(line, m_encoding) + " cannot be read";
}

namespace {

// A file descriptor read to its end.
class DescriptorSource : public core::ByteSource {
public:
    DescriptorSource(int fd, bool owned, std::string name, std::uint64_t size)
        : m_fd(fd), m_owned(owned), m_name(std::move(name)), m_size(size) {}
    ~DescriptorSource() override {
        if (m_owned) {
            close(m_fd);
        }
    }
    DescriptorSource(const DescriptorSource &) = delete;
    DescriptorSource &operator=(const DescriptorSource &) = delete;

    std::size_t Read(char *into, std::size_t room) override {
        for (;;) {
            const ssize_t got = read(m_fd, into, room);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw core::Error("Cannot read " + Described() + ". " + std::strerror(errno));
            }
            if (got == 0 && m_read < m_size) {
                // A file cut short while it is read (by another program, or
                // a copy that failed) would otherwise end the run early as
                // if complete. A file that vanished is still read whole from
                // the open descriptor.
                throw core::Error("File " + m_name + " became shorter while it was read");
            }
            m_read += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
    }
    const std::string &Name() const override { return m_name; }
    std::uint64_t Size() const override { return m_size; }

private:
    std::string Described() const { return m_owned ? "file " + m_name : m_name; }

    int m_fd;
    bool m_owned;
    std::string m_name;
    std::uint64_t m_size;
    std::uint64_t m_read = 0;
};

// The size of the regular file open at @p fd; 0 for anything else.
std::uint64_t RegularFileSize(int fd) {
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        return static_cast<std::uint64_t>(info.st_size);
    }
    return 0;
}

// Makes every CR of @p bytes that no LF follows an LF. The last byte is no
// CR (the caller holds such a CR back until its next byte is known).
void EndLinesAtLoneCr(char *bytes, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the CRs, and whether an LF follows each (the
    // byte after them is read before any of them is changed, as below).
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 17 <= size; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, cr)));
        if (crs == 0) {
            continue;
        }
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i + 1));
        const auto lfNext = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(next, lf)));
        for (unsigned lone = crs & ~lfNext; lone != 0; lone &= lone - 1) {
            bytes[i + static_cast<std::size_t>(__builtin_ctz(lone))] = '\n';
        }
    }
#endif
    for (; i < size; ++i) {
        if (bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n')) {
            bytes[i] = '\n';
        }
    }
}

} // namespace

std::unique_ptr<core::ByteSource> OpenFileSource(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw core::Error("Cannot open file " + core::Quoted(path) + ". " + std::strerror(errno));
    }
    return std::make_unique<DescriptorSource>(fd, true, core::Quoted(path), RegularFileSize(fd));
}

std::unique_ptr<core::ByteSource> StandardInputSource() {
    return std::make_unique<DescriptorSource>(STDIN_FILENO, false, "standard input",
                                              RegularFileSize(STDIN_FILENO));
}

SourceReader::SourceReader(const std::string &path, std::size_t blockBytes)
    : SourceReader(OpenFileSource(path), blockBytes) {}

SourceReader::SourceReader(std::unique_ptr<core::ByteSource> source, std::size_t blockBytes)
    : m_source(std::move(source)), m_blockBytes(blockBytes < 16 ? 16 : blockBytes) {}

SourceReader::~SourceReader() = default;

core::TextEncoding SourceReader::Encoding() {
    Start();
    return m_encoding;
}

void SourceReader::Start() {
    if (m_started) {
        return;
    }
    m_started = true;
    // Read whatever the reads give (a pipe gives a few kilobytes at a time)
    // until the start is complete, so that the encoding does not depend on
    // how the source is fed.
    m_start.resize(kStartBytes);
    std::size_t size = 0;
    while (size < kStartBytes) {
        const std::size_t got = m_source->Read(m_start.data() + size, kStartBytes - size);
        if (got == 0) {
            m_sourceEnd = true;
            break;
        }
        size += got;
    }
    m_start.resize(size);
    m_encoding = core::DetectStartEncoding(m_start, m_sourceEnd);
    if (m_encoding == core::TextEncoding::Utf8WithBom) {
        m_startUsed = core::kByteOrderMark.size();
        m_bytesRead = core::kByteOrderMark.size();
    }
}

std::size_t SourceReader::ReadRaw(char *into, std::size_t room) {
    Start();
    if (m_startUsed < m_start.size()) {
        const std::size_t n = std::min(room, m_start.size() - m_startUsed);
        std::memcpy(into, m_start.data() + m_startUsed, n);
        m_startUsed += n;
        m_bytesRead += n;
        if (m_startUsed == m_start.size()) {
            m_start = std::string();
            m_startUsed = 0;
        }
        return n;
    }
    if (m_sourceEnd) {
        return 0;
    }
    const std::size_t got = m_source->Read(into, room);
    if (got == 0) {
        m_sourceEnd = true;
    }
    m_bytesRead += got;
    return got;
}

std::size_t SourceReader::ReadSome(char *into, std::size_t room) {
    for (;;) {
        std::size_t size = 0;
        if (m_heldCr) {
            into[0] = '\r';
            size = 1;
            m_heldCr = false;
        }
        const std::size_t got = ReadRaw(into + size, room - size);
        size += got;
        if (got == 0) {
            if (size == 1) {
                into[0] = '\n'; // a CR at the very end ends the last line
            }
            return size;
        }
        if (into[size - 1] == '\r') {
            m_heldCr = true; // CR LF or a lone CR: the next read tells
            --size;
        }
        EndLinesAtLoneCr(into, size);
        if (size > 0) {
            return size;
        }
    }
}

void SourceReader::CheckLineLength(std::size_t filled) const {
    if (filled >= core::kMaxLineBytes) {
        throw core::Error("File " + Name() + " has a line longer than " +
                          std::to_string(core::kMaxLineBytes >> 20) + " MiB");
    }
}

bool SourceReader::Fill() {
    if (m_buffer.empty()) {
        m_buffer.resize(m_blockBytes);
    }
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_buffer.size() - m_end < 2) {
        // What is left is one line without its end.
        CheckLineLength(m_end);
        m_buffer.resize(std::min(2 * m_buffer.size(), core::kMaxLineBytes + 1));
    }
    const std::size_t got = ReadSome(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got == 0) {
        m_atEnd = true;
        return false;
    }
    m_end += got;
    return true;
}

bool SourceReader::NextBlock(std::string_view &block) {
    for (;;) {
        // The last LF of what was read ends the block; a partial last line
        // waits for the next read.
        const char *start = m_buffer.data() + m_begin;
        const std::size_t size = m_end - m_begin;
        const void *lastLf = size == 0 ? nullptr : memrchr(start, '\n', size);
        if (lastLf != nullptr) {
            const std::size_t length =
                static_cast<std::size_t>(static_cast<const char *>(lastLf) - start) + 1;
            block = std::string_view(start, length);
            m_begin += length;
            return true;
        }
        if (m_atEnd || !Fill()) {
            if (m_end > m_begin) {
                block = std::string_view(m_buffer.data() + m_begin, m_end - m_begin);
                m_begin = m_end;
                return true;
            }
            return false;
        }
    }
}

bool SourceReader::ReadBlock(std::string &buffer, std::string_view &block) {
    // The part line after the last LF of the previous read starts the block.
    const std::size_t carried = m_end - m_begin;
    if (buffer.size() < carried + m_blockBytes) {
        buffer.resize(carried + m_blockBytes);
    }
    std::memcpy(buffer.data(), m_buffer.data() + m_begin, carried);
    m_begin = 0;
    m_end = 0;
    std::size_t size = carried;
    while (!m_atEnd) {
        if (buffer.size() - size < 2) {
            // The buffer holds one line without its end.
            CheckLineLength(size);
            buffer.resize(std::min(2 * buffer.size(), core::kMaxLineBytes + 1));
        }
        const std::size_t got = ReadSome(buffer.data() + size, buffer.size() - size);
        if (got == 0) {
            m_atEnd = true;
            break;
        }
        const std::size_t searchFrom = size;
        size += got;
        // The new bytes only: the carried part holds no LF.
        const char *from = buffer.data() + searchFrom;
        const char *const stop = buffer.data() + size;
        const void *lastLf = memrchr(from, '\n', static_cast<std::size_t>(stop - from));
        if (lastLf != nullptr) {
            const char *const blockEnd = static_cast<const char *>(lastLf) + 1;
            // Keep the part line for the next block.
            const auto rest = static_cast<std::size_t>(stop - blockEnd);
            if (m_buffer.size() < rest) {
                m_buffer.resize(rest);
            }
            std::memcpy(m_buffer.data(), blockEnd, rest);
            m_end = rest;
            block =
                std::string_view(buffer.data(), static_cast<std::size_t>(blockEnd - buffer.data()));
            return true;
        }
    }
    if (size > 0) {
        block = std::string_view(buffer.data(), size);
        return true;
    }
    return false;
}

} // namespace batch
