// CASS .dat point files: one point a line, "name,code,y,x,H", the easting
// before the northing and the code often empty ("1,,50325.123,30256.456,
// 12.345"). Plain text read and written here, not through GDAL.
#include "point_rows.h"

#include "core/atomic_file.h"
#include "core/error.h"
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

PointLines ReadCassDat(const std::string &path, core::ByteSink &out) {
    PointLines lines;
    lines.coordinates = 3;
    // One line out for each line in, so that messages name the file's own
    // lines. The bytes stay in the file's encoding: a comma is a comma in
    // GBK too, and the converter tells the encoding as for any text.
    const auto take = [&lines, &out](std::string_view line) {
        if (core::TrimBlanks(line).empty()) {
            out.Write("\n");
            return;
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
        WriteLine(out, cells);
    };
    // Read in blocks, each taken up to its last LF (a CR before it stays
    // with it), the rest kept for the next.
    std::string pending;
    ReadFileBlocks(path, [&pending, &take](std::string_view block) {
        pending.append(block);
        const std::size_t last = pending.rfind('\n');
        if (last == std::string::npos) {
            return;
        }
        for (const std::string_view line :
             core::SplitLines(std::string_view(pending).substr(0, last + 1))) {
            take(line);
        }
        pending.erase(0, last + 1);
    });
    for (const std::string_view line : core::SplitLines(pending)) {
        take(line);
    }
    return lines;
}

std::size_t WriteCassDat(const std::string &path, const PointRows &rows,
                         core::TextEncoding encoding) {
    // Written as the points come, a block of lines at a time (whole lines,
    // so that GBK characters are never cut).
    core::AtomicFile file(path);
    std::string text;
    const auto flush = [&file, &text, encoding] {
        file.Write(encoding == core::TextEncoding::Gbk ? core::EncodeText(text, encoding) : text);
        text.clear();
    };
    rows.ForEach([&text, &path, &flush](const PointRow &row) {
        // CASS splits a line at every comma and knows no quotes: a name or a
        // code holding one would not read back, in CASS or here.
        const std::string_view codeText =
            row.later.empty() ? std::string_view() : std::string_view(row.later.front());
        if (row.name.find(',') != std::string::npos || codeText.find(',') != std::string::npos) {
            throw core::Error("Cannot write file " + core::Quoted(path) + ". The " +
                              (row.name.find(',') != std::string::npos ? "name" : "code") +
                              " of point " + core::Quoted(row.name) +
                              " holds a comma, which a CASS .dat file cannot hold (it splits "
                              "its lines at every comma); rename the point or write a .csv file");
        }
        text += row.name;
        text += ',';
        // The code: the first later column.
        text += codeText;
        text += ',';
        text += row.texts[1];
        text += ',';
        text += row.texts[0];
        text += ',';
        if (row.coordinates == 3) {
            text += row.texts[2];
        }
        text += "\r\n";
        if (text.size() >= (std::size_t{1} << 20)) {
            flush();
        }
    });
    flush();
    file.Commit();
    return rows.count;
}

} // namespace exchange::detail
