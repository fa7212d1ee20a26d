// Fuzz target: the record reader of coordinate files, line by line, in every
// format and encoding. The first byte picks the format and the encoding; in
// the separator-split format the bytes up to the first 0x01 are the typed
// separator. Every line is blank, a record with finite coordinates, or
// refused with a describable reason.
#include "batch/batch_reader.h"
#include "batch/text_encoding.h"
#include "core/error.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
    const auto format = static_cast<batch::SourceFormat>(data[0] % 3);
    const batch::TextEncoding encoding =
        (data[0] & 0x10) != 0 ? batch::TextEncoding::Gbk : batch::TextEncoding::Utf8;
    std::string separator;
    if (format == batch::SourceFormat::SeparatorSeparated) {
        const std::size_t end = input.find('\x01');
        if (end != std::string_view::npos) {
            try {
                separator = batch::EncodeText(input.substr(0, end), encoding);
            } catch (const core::Error &) {
                return 0; // a separator with no GBK form is refused before any reading
            }
            input.remove_prefix(end + 1);
        }
    }
    (void)batch::DetectEncoding(input);
    (void)batch::DecodeText(input, encoding);
    const batch::RecordParser parser(format, separator, encoding);
    batch::LineCursor cursor(input);
    std::string_view line;
    while (cursor.Next(line)) {
        batch::SourcePoint point;
        switch (parser.Parse(line, point)) {
        case batch::RecordParser::Result::Record:
            if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
                std::abort();
            }
            break;
        case batch::RecordParser::Result::Refused:
            if (parser.Describe(line).empty()) {
                std::abort();
            }
            break;
        case batch::RecordParser::Result::Blank:
            break;
        }
    }
    return 0;
}
