// CASS .dat point files: one point a line, "name,code,y,x,H", the easting
// before the northing and the code often empty ("1,,50325.123,30256.456,
// 12.345"). Plain text read and written here, not through GDAL.
#include "point_rows.h"

#include "core/atomic_file.h"
#include "core/text_lines.h"

#include <string>
#include <vector>

namespace exchange::detail {

namespace {

// The fields of a .dat line: split at every comma, blanks around a field
// dropped (CASS quotes nothing).
std::vector<std::string> DatFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        fields.emplace_back(core::TrimBlanks(line.substr(start, end - start)));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

} // namespace

PointLines ReadCassDat(const std::string &path) {
    const std::string bytes = ReadFileBytes(path);
    PointLines lines;
    lines.coordinates = 3;
    // One line out for each line in, so that messages name the file's own
    // lines. The bytes stay in the file's encoding: a comma is a comma in
    // GBK too, and the converter tells the encoding as for any text.
    for (const std::string_view line : core::SplitLines(bytes)) {
        if (core::TrimBlanks(line).empty()) {
            lines.text += '\n';
            continue;
        }
        const std::vector<std::string> fields = DatFields(line);
        const auto field = [&fields](std::size_t i) {
            return i < fields.size() ? fields[i] : std::string();
        };
        std::vector<std::string> cells = {field(0), field(3), field(2)};
        if (!field(4).empty()) {
            cells.push_back(field(4));
        } else {
            // A point without a height: the converter then tells the third
            // field by what it holds, so an empty one keeps a code that
            // reads as a number from being taken for the height.
            lines.coordinates = 0;
            if (!field(1).empty()) {
                cells.emplace_back();
            }
        }
        if (!field(1).empty()) {
            cells.push_back(field(1));
        }
        AppendLine(lines.text, cells);
    }
    return lines;
}

std::size_t WriteCassDat(const std::string &path, const PointRows &rows,
                         core::TextEncoding encoding) {
    std::string text;
    rows.ForEach([&text](const PointRow &row) {
        text += row.name;
        text += ',';
        // The code: the first later column (after the empty one that stands
        // for a missing height).
        const std::size_t code =
            row.coordinates == 2 && row.later.size() > 1 && row.later.front().empty() ? 1 : 0;
        if (code < row.later.size()) {
            text += row.later[code];
        }
        text += ',';
        text += row.texts[1];
        text += ',';
        text += row.texts[0];
        text += ',';
        if (row.coordinates == 3) {
            text += row.texts[2];
        }
        text += "\r\n";
    });
    core::AtomicFile file(path);
    file.Write(encoding == core::TextEncoding::Gbk ? core::EncodeText(text, encoding) : text);
    file.Commit();
    return rows.count;
}

} // namespace exchange::detail
