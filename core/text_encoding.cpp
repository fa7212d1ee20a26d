#include "text_encoding.h"

#include "core/ascii.h"
#include "core/byte_order_mark.h"
#include "core/error.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>

namespace core {

namespace {

// Length of the UTF-8 sequence that starts with @p lead, 0 for a byte that
// cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Length of a complete, valid sequence at @p p (n bytes left), 0 if invalid,
// or n + 1 when the bytes end before the sequence does but are valid so far.
std::size_t CheckSequence(const unsigned char *p, std::size_t n) {
    const std::size_t length = SequenceLength(p[0]);
    if (length == 0) {
        return 0;
    }
    // The range of the second byte rules out overlong forms, surrogates and
    // values beyond U+10FFFF (RFC 3629, section 4).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (p[0] == 0xE0) {
        low = 0xA0;
    } else if (p[0] == 0xED) {
        high = 0x9F;
    } else if (p[0] == 0xF0) {
        low = 0x90;
    } else if (p[0] == 0xF4) {
        high = 0x8F;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= n) {
            return n + 1;
        }
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (p[i] < lo || p[i] > hi) {
            return 0;
        }
    }
    return length;
}

// Validates @p bytes; an unfinished sequence at the end is left in @p rest
// (when given) instead of counting as invalid.
bool ValidatePrefix(std::string_view bytes, std::string *rest) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII bytes: the common case by far.
        i += core::AsciiPrefixLength(bytes.substr(i));
        if (i == n) {
            break;
        }
        const std::size_t length = CheckSequence(p + i, n - i);
        if (length == 0) {
            return false;
        }
        if (length > n - i) {
            if (rest == nullptr) {
                return false;
            }
            rest->assign(bytes.substr(i));
            return true;
        }
        i += length;
    }
    if (rest != nullptr) {
        rest->clear();
    }
    return true;
}

// One direction of iconv over text that may come in pieces: the bytes of a
// character cut at the end of one piece are held back for the next.
class Iconv {
public:
    Iconv(const char *to, const char *from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            throw core::Error(std::string("The conversion from ") + from + " to " + to +
                              " is not available");
        }
    }
    ~Iconv() { iconv_close(m_cd); }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    // Converts the bytes held back and then @p piece, appending to @p out,
    // up to the end or the first byte that is no character of the source
    // encoding. A character cut at the end is held back unless @p last.
    // false at such a byte (a cut character when @p last), which Held()
    // then starts with.
    bool Convert(std::string_view piece, bool last, std::string &out) {
        m_held += piece;
        char *in = m_held.data();
        std::size_t inLeft = m_held.size();
        char buffer[4096];
        bool converted = true;
        while (inLeft > 0) {
            char *to = buffer;
            std::size_t toLeft = sizeof buffer;
            const std::size_t done = iconv(m_cd, &in, &inLeft, &to, &toLeft);
            const int error = errno;
            out.append(buffer, static_cast<std::size_t>(to - buffer));
            if (done != static_cast<std::size_t>(-1) || error == E2BIG) {
                continue;
            }
            // EINVAL: the first bytes of a character whose end is to come.
            converted = error == EINVAL && !last;
            break;
        }
        m_held.erase(0, m_held.size() - inLeft);
        return converted;
    }

    // The bytes not converted yet.
    std::string_view Held() const { return m_held; }

    // Drops the first held byte, one that is no character.
    void SkipByte() { m_held.erase(0, 1); }

private:
    iconv_t m_cd;
    std::string m_held;
};

} // namespace

TextEncoding DetectEncoding(std::string_view bytes) {
    if (bytes.starts_with(core::kByteOrderMark)) {
        return TextEncoding::Utf8WithBom;
    }
    return IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Gbk;
}

bool IsValidUtf8(std::string_view bytes) {
    return ValidatePrefix(bytes, nullptr);
}

TextEncoding DetectStartEncoding(std::string_view start, bool whole) {
    if (whole || start.starts_with(core::kByteOrderMark)) {
        return DetectEncoding(start);
    }
    std::string cut;
    return ValidatePrefix(start, &cut) ? TextEncoding::Utf8 : TextEncoding::Gbk;
}

std::string EncodeText(std::string_view text, TextEncoding encoding) {
    if (encoding != TextEncoding::Gbk) {
        return std::string(text);
    }
    std::string output;
    Iconv converter("GBK", "UTF-8");
    if (!converter.Convert(text, true, output)) {
        throw core::Error("The text " + core::Quoted(text) + " cannot be written in GBK");
    }
    return output;
}

std::string DecodeText(std::string_view bytes, TextEncoding encoding) {
    if (encoding != TextEncoding::Gbk) {
        if (IsValidUtf8(bytes)) {
            return std::string(bytes);
        }
        std::string output;
        for (const char c : bytes) {
            output += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        }
        return output;
    }
    std::string output;
    Iconv converter("UTF-8", "GBK");
    for (std::string_view rest = bytes; !converter.Convert(rest, true, output); rest = {}) {
        output += '?';
        converter.SkipByte();
    }
    return output;
}

bool LooksLikeUtf16(std::string_view start) {
    if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
        return true;
    }
    const std::size_t pairs = std::min<std::size_t>(start.size(), 1024) / 2;
    std::size_t first = 0;
    std::size_t second = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        first += start[2 * i] == '\0' ? 1 : 0;
        second += start[2 * i + 1] == '\0' ? 1 : 0;
    }
    const std::size_t nuls = std::max(first, second);
    return pairs > 0 && std::min(first, second) == 0 && 2 * nuls >= pairs;
}

Error Utf16Error(const std::string &name) {
    return Error(ErrorKind::Utf16Text, {name}, name + " is UTF-16 text; save it as UTF-8 or GBK");
}

std::string TextOfFile(std::string_view bytes, const std::string &name) {
    if (LooksLikeUtf16(bytes)) {
        throw Utf16Error(name);
    }
    const TextEncoding encoding = DetectEncoding(bytes);
    return DecodeText(WithoutByteOrderMark(bytes), encoding);
}

std::string_view EncodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf8WithBom:
        return "UTF-8 (BOM)";
    case TextEncoding::Gbk:
        return "GBK";
    }
    return "UTF-8";
}

} // namespace core

namespace core {

namespace {

// The bytes of one GBK character at most, and more: what is held back of a
// character cut between two reads or writes.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;

// Where a line ends in @p bytes, counted across calls: LF, CR LF or a lone
// CR, as everywhere in the program.
class LineCounter {
public:
    void Count(std::string_view bytes) {
        for (const char c : bytes) {
            if (c == '\n') {
                m_lines += m_afterCr ? 0 : 1;
                m_afterCr = false;
            } else {
                m_afterCr = c == '\r';
                m_lines += m_afterCr ? 1 : 0;
            }
        }
    }
    // The number (from 1) of the line the next byte is on.
    std::size_t Line() const { return m_lines + 1; }

private:
    std::size_t m_lines = 0;
    bool m_afterCr = false;
};

// Whether @p bytes, the first bytes of a source (@p whole: all of it), are
// GBK throughout (a character cut at the end counts when more is to come).
bool IsGbkStart(std::string_view bytes, bool whole) {
    Iconv converter("UTF-8", "GBK");
    std::string converted;
    return converter.Convert(bytes, whole, converted);
}

} // namespace

// Converts GBK to UTF-8, keeping a character cut at the end of one piece for
// the next.
class Utf8Source::Decoder {
public:
    explicit Decoder(std::string name) : m_name(std::move(name)) {}

    // Appends @p raw, converted, to @p out; a character cut at the end is
    // held back unless @p last.
    void Convert(std::string_view raw, bool last, std::string &out) {
        const std::size_t before = out.size();
        const bool converted = m_iconv.Convert(raw, last, out);
        m_lines.Count(std::string_view(out).substr(before));
        if (!converted) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(m_iconv.Held()[0])));
            throw EncodingError(m_name, m_lines.Line(),
                                std::string("the byte ") + hex +
                                    " is no character of GBK, the encoding the start of the file "
                                    "is in");
        }
    }

private:
    std::string m_name;
    Iconv m_iconv{"UTF-8", "GBK"};
    LineCounter m_lines;
};

Utf8Source::Utf8Source(ByteSource &source) : m_source(source) {
    m_start.resize(kEncodingProbeBytes);
    std::size_t filled = 0;
    bool whole = false;
    while (filled < m_start.size()) {
        const std::size_t got = m_source.Read(m_start.data() + filled, m_start.size() - filled);
        if (got == 0) {
            whole = true;
            break;
        }
        filled += got;
    }
    m_start.resize(filled);
    if (LooksLikeUtf16(m_start)) {
        throw Utf16Error(m_source.Name());
    }
    m_encoding = DetectStartEncoding(m_start, whole);
    if (m_encoding == TextEncoding::Utf8WithBom) {
        m_startAt = kByteOrderMark.size();
    } else if (m_encoding == TextEncoding::Gbk) {
        if (IsGbkStart(m_start, whole)) {
            m_decoder = std::make_unique<Decoder>(m_source.Name());
            const std::string raw = std::move(m_start);
            m_start.clear();
            m_atEnd = whole;
            m_decoder->Convert(raw, whole, m_start);
        } else {
            m_encoding = TextEncoding::Utf8; // neither: the bytes as they stand
        }
    }
}

Utf8Source::~Utf8Source() = default;

std::size_t Utf8Source::ReadRaw(char *into, std::size_t room) {
    if (m_startAt < m_start.size()) {
        const std::size_t n = std::min(room, m_start.size() - m_startAt);
        std::memcpy(into, m_start.data() + m_startAt, n);
        m_startAt += n;
        if (m_startAt == m_start.size()) {
            m_start = std::string();
            m_startAt = 0;
        }
        return n;
    }
    return m_source.Read(into, room);
}

std::size_t Utf8Source::Read(char *into, std::size_t room) {
    if (!m_decoder) {
        return room == 0 ? 0 : ReadRaw(into, room);
    }
    // The converted bytes not yet handed out wait in m_start.
    while (m_start.size() - m_startAt == 0) {
        if (room == 0 || m_atEnd) {
            return 0;
        }
        m_start.clear();
        m_startAt = 0;
        std::string raw(kPieceBytes, '\0');
        raw.resize(m_source.Read(raw.data(), raw.size()));
        m_atEnd = raw.empty();
        m_decoder->Convert(raw, m_atEnd, m_start);
    }
    const std::size_t n = std::min(room, m_start.size() - m_startAt);
    std::memcpy(into, m_start.data() + m_startAt, n);
    m_startAt += n;
    return n;
}

// Converts UTF-8 to GBK, keeping a character cut at the end of one piece for
// the next.
class Utf8SinkIn::Encoder {
public:
    // @p text converted; a character cut at the end held back unless
    // @p last.
    std::string Convert(std::string_view text, bool last) {
        std::string out;
        if (!m_iconv.Convert(text, last, out)) {
            const std::string_view rest = m_iconv.Held();
            throw Error("The text " +
                        Quoted(rest.substr(0, std::min<std::size_t>(rest.size(), 4))) +
                        " cannot be written in GBK");
        }
        return out;
    }

private:
    Iconv m_iconv{"GBK", "UTF-8"};
};

Utf8SinkIn::Utf8SinkIn(ByteSink &sink, TextEncoding encoding) : m_sink(sink) {
    if (encoding == TextEncoding::Utf8WithBom) {
        m_sink.Write(kByteOrderMark);
    } else if (encoding == TextEncoding::Gbk) {
        m_encoder = std::make_unique<Encoder>();
    }
}

Utf8SinkIn::~Utf8SinkIn() = default;

void Utf8SinkIn::Write(std::string_view bytes) {
    if (m_encoder) {
        m_sink.Write(m_encoder->Convert(bytes, false));
    } else {
        m_sink.Write(bytes);
    }
}

void Utf8SinkIn::Finish() {
    if (m_encoder) {
        m_sink.Write(m_encoder->Convert({}, true));
    }
}

} // namespace core
