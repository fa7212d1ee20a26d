#include "text_encoding.h"

#include "core/ascii.h"
#include "core/byte_order_mark.h"
#include "core/error.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace batch {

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

class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            throw core::Error(std::string("The conversion from ") + from + " to " + to +
                              " is not available");
        }
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts @p input; a byte sequence that cannot be converted gives
    // false, unless @p replace, which writes "?" and skips one byte.
    bool Convert(std::string_view input, std::string &output, bool replace) {
        output.clear();
        char *in = const_cast<char *>(input.data());
        std::size_t inLeft = input.size();
        char buffer[256];
        while (inLeft > 0) {
            char *out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t done = iconv(m_cd, &in, &inLeft, &out, &outLeft);
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            if (done != static_cast<std::size_t>(-1)) {
                continue;
            }
            if (errno == E2BIG) {
                continue;
            }
            if (!replace) {
                return false;
            }
            output += '?';
            if (errno == EINVAL) { // an unfinished character at the end
                break;
            }
            ++in;
            --inLeft;
        }
        return true;
    }

private:
    iconv_t m_cd;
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
    Converter converter("GBK", "UTF-8");
    if (!converter.Convert(text, output, false)) {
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
    Converter converter("UTF-8", "GBK");
    converter.Convert(bytes, output, true);
    return output;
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

} // namespace batch
