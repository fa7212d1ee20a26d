// Fuzz target: the record reader of coordinate files, line by line, in every
// format and encoding. The first byte picks the format and the encoding; in
// the separator-split format the bytes up to the first 0x01 are the typed
// separator. Every line is blank, a record with finite coordinates, or
// refused with a describable reason; the fast reading of a line (the common
// form in one pass, the word-at-a-time field split) and the plain one (split
// byte by byte, then IsPointNumber and ToNumber) agree on every line, to the
// bit; the line counter agrees with a count line by line.
#include "batch/batch_reader.h"
#include "core/error.h"
#include "core/text_encoding.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
    const auto format = static_cast<batch::SourceFormat>(data[0] % 3);
    const core::TextEncoding encoding =
        (data[0] & 0x10) != 0 ? core::TextEncoding::Gbk : core::TextEncoding::Utf8;
    std::string separator;
    if (format == batch::SourceFormat::SeparatorSeparated) {
        const std::size_t end = input.find('\x01');
        if (end != std::string_view::npos) {
            try {
                separator = core::EncodeText(input.substr(0, end), encoding);
            } catch (const core::Error &) {
                return 0; // a separator with no GBK form is refused before any reading
            }
            input.remove_prefix(end + 1);
        }
    }
    (void)core::DetectEncoding(input);
    (void)core::DecodeText(input, encoding);
    const batch::RecordParser parser(format, separator, encoding);
    batch::LineCursor cursor(input);
    std::string_view line;
    std::int64_t lines = 0;
    std::int64_t records = 0;
    while (cursor.Next(line)) {
        ++lines;
        records += batch::IsBlankLine(line) ? 0 : 1;
        batch::SourcePoint point;
        batch::SourcePoint plainPoint;
        const batch::RecordParser::Result result = parser.Parse(line, point);
        if (parser.ParsePlain(line, plainPoint) != result) {
            std::abort();
        }
        if (result == batch::RecordParser::Result::Record &&
            (std::memcmp(&point.x, &plainPoint.x, 10) != 0 ||
             std::memcmp(&point.y, &plainPoint.y, 10) != 0)) {
            std::abort();
        }
        switch (result) {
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
    std::int64_t countedLines = 0;
    std::int64_t countedRecords = 0;
    batch::CountLines(input, countedLines, countedRecords);
    if (countedLines != lines || countedRecords != records) {
        std::abort();
    }
    return 0;
}
