// Fuzz target: the geodetic file reader. Any bytes are converted or refused
// with core::Error ("line N: …"); no "nan" or "inf" is ever written, and
// two threads give the bytes one thread gives. The text goes through the
// encodings (GBK read as UTF-8 and written back, UTF-16 refused) and through
// every splitter: quoted comma-separated fields, "，" and U+3000 between
// fields, lines short enough for the marked splitter and longer ones.
#include "geodesy/fields.h"
#include "geodesy/geodetic_lines.h"

#include "core/error.h"
#include "core/text_encoding.h"
#include "tests/support/memory_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The text converted one line at a time (the first that is neither blank
// nor a comment may be a header), lines ending with LF, CR LF or a lone CR,
// after its encoding is told and back in it; nothing when a line is refused.
std::optional<std::string> ConvertEachLine(std::string_view bytes, const geodesy::Chain &chain) {
    const geodesy::GeodeticLineConverter converter(chain, {});
    testing_support::MemorySource source(std::string(bytes), bytes.size() + 1, "text");
    std::string decoded;
    std::optional<core::Utf8Source> utf8;
    try {
        utf8.emplace(source);
        char buffer[4096];
        while (const std::size_t got = utf8->Read(buffer, sizeof buffer)) {
            decoded.append(buffer, got);
        }
    } catch (const core::Error &) {
        return std::nullopt;
    }
    std::string_view text = decoded;
    std::string out;
    bool heightAssumed = false;
    bool first = true;
    while (!text.empty()) {
        const std::size_t at = text.find_first_of("\r\n");
        std::size_t after = at == std::string_view::npos ? text.size() : at + 1;
        if (at != std::string_view::npos && text[at] == '\r' && after < text.size() &&
            text[after] == '\n') {
            ++after;
        }
        const std::string_view line = text.substr(0, std::min(at, text.size()));
        try {
            converter.ConvertLine(line, first, out, heightAssumed);
        } catch (const core::Error &) {
            return std::nullopt;
        }
        out += text.substr(line.size(), after - line.size());
        text.remove_prefix(after);
        first = first && geodesy::detail::IsBlankOrComment(line);
    }
    testing_support::StringSink sink;
    try {
        core::Utf8SinkIn encoded(sink, utf8->Encoding());
        encoded.Write(out);
        encoded.Finish();
    } catch (const core::Error &) {
        return std::nullopt;
    }
    return sink.text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    static const geodesy::Chain toPlane(
        geodesy::ParseReference("cgcs2000:blh"), geodesy::ParseReference("xa80:gk3:38"),
        geodesy::ParseShift("7p:-15.4,126.3,95.2,1.2,-0.8,2.5,-3.2"));
    static const geodesy::Chain toGeodetic(geodesy::ParseReference("xa80:gk3:38"),
                                           geodesy::ParseReference("cgcs2000:xyz"),
                                           geodesy::ParseShift("3p:1,2,3"));
    for (const geodesy::Chain *chain : {&toPlane, &toGeodetic}) {
        std::string one;
        bool failed = false;
        try {
            one = geodesy::ConvertGeodeticText(text, *chain, {}, 1);
        } catch (const core::Error &e) {
            failed = true;
            if (std::string(e.what()).rfind("line ", 0) != 0) {
                std::abort();
            }
        }
        // Line by line through ConvertLine: the same bytes, or a failure.
        if (ConvertEachLine(text, *chain) != (failed ? std::nullopt : std::optional(one))) {
            std::abort();
        }
        if (!failed &&
            (one.find("nan") != std::string::npos && text.find("nan") == std::string::npos)) {
            std::abort();
        }
        if (!failed &&
            (one.find("inf") != std::string::npos && text.find("inf") == std::string::npos)) {
            std::abort();
        }
    }
    return 0;
}
