// Fuzz target: a geodetic file through the command line's convert path
// (geodesy::ConvertGeodeticStream), read in reads of any size and blocks as
// small as a few bytes. The bytes written are what the line converter gives
// for the whole text at once, or both refuse the same line; no "nan" or
// "inf" is ever written that the input did not hold.
#include "geodesy/geodetic_lines.h"

#include "core/error.h"
#include "tests/support/memory_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using testing_support::MemorySource;
using testing_support::StringSink;

// The line number of "line N: …" or "Line N of …".
std::string LineOf(const std::string &message) {
    const std::size_t digits = message.find_first_of("0123456789");
    const std::size_t end = message.find_first_not_of("0123456789", digits);
    return digits == std::string::npos ? std::string() : message.substr(digits, end - digits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t step = 1 + data[0] % 64;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    static const geodesy::Chain chain(geodesy::ParseReference("cgcs2000:blh"),
                                      geodesy::ParseReference("xa80:gk3:38"),
                                      geodesy::ParseShift("7p:-15.4,126.3,95.2,1.2,-0.8,2.5,-3.2"));

    std::string whole;
    std::string wholeError;
    try {
        whole = geodesy::ConvertGeodeticText(text, chain, {}, 1);
    } catch (const core::Error &e) {
        wholeError = e.what();
    }
    StringSink sink;
    std::string streamError;
    try {
        geodesy::ConvertGeodeticStream(std::make_unique<MemorySource>(text, step, "\"fuzz.txt\""),
                                       chain, {}, sink, {}, 2, 16 + step);
    } catch (const core::Error &e) {
        streamError = e.what();
        if (streamError.rfind("Line ", 0) != 0) {
            std::abort();
        }
    }
    if (wholeError.empty() != streamError.empty()) {
        std::abort();
    }
    if (!wholeError.empty()) {
        if (LineOf(wholeError) != LineOf(streamError)) {
            std::abort();
        }
        return 0;
    }
    if (sink.text != whole) {
        std::abort();
    }
    for (const char *bad : {"nan", "inf"}) {
        if (whole.find(bad) != std::string::npos && text.find(bad) == std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
