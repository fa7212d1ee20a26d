/*
 * Turns text into a list of common points, throwing at the first line it cannot read. Each line is
 * cut into fields that are views into the caller's text, and these decide whether the line is
 * skipped as blank, skipped as a header or added as a point. The list is returned only once the
 * whole text has read, so a caller gets no partial result.
 */
#include "common_point_text.h"

#include "core/byte_order_mark.h"
#include "core/error.h"
#include "core/number_text.h"
#include "core/text_lines.h"

#include <array>
#include <string>
#include <utility>

namespace calibration {

namespace {

bool IsSeparator(char c) {
    return c == ',' || core::IsBlank(c);
}

// A run of separators counts as one, so no field is empty: "1,,2" gives "1" and "2", and a line of
// commas gives none and is passed over like a blank one.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSeparator(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsSeparator(line[i])) {
            ++i;
        }
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
    return fields;
}

// Whether @p fields, those of the first line, are a header: none of the
// coordinate fields (the last four of four or five, else every one) reads
// as a number.
bool IsHeader(const std::vector<std::string_view> &fields) {
    // A name may itself be a number, so it is left out of the test: "7,x,y,X,Y" is still a header.
    const std::size_t first = fields.size() == 4 || fields.size() == 5 ? fields.size() - 4 : 0;
    for (std::size_t k = first; k < fields.size(); ++k) {
        if (core::IsNumber(fields[k])) {
            return false;
        }
    }
    return true;
}

} // namespace

CommonPointList ReadCommonPointText(std::string_view text) {
    text = core::WithoutByteOrderMark(text);
    CommonPointList points;
    const std::vector<std::string_view> lines = core::SplitLines(text);
    bool first = true;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view trimmed = core::TrimBlanks(lines[index]);
        if (trimmed.starts_with('#')) {
            continue;
        }
        const std::vector<std::string_view> fields = SplitFields(lines[index]);
        if (fields.empty()) {
            continue;
        }
        // The first line with fields clears the flag, header or not, so a later line of words is
        // refused. This stands before the field count so that a header of, say, three captions is
        // skipped.
        if (std::exchange(first, false) && IsHeader(fields)) {
            continue;
        }
        // Blank and comment lines count too, so the number is the line's place in the text.
        const std::string where = "line " + std::to_string(index + 1) + ": ";
        if (fields.size() != 4 && fields.size() != 5) {
            throw core::Error(where + "expected x y X Y, or a point name and x y X Y, but found " +
                              std::to_string(fields.size()) + " fields");
        }
        const std::size_t start = fields.size() - 4; // skips the point name
        std::array<core::Real, 4> values{};
        for (std::size_t k = 0; k < 4; ++k) {
            const std::string_view field = fields[start + k];
            if (!core::IsNumber(field)) {
                throw core::Error(where + "'" + std::string(field) + "' is not a number");
            }
            if (!core::ToNumber(field, values[k])) {
                throw core::Error(where + "'" + std::string(field) + "' is out of range");
            }
        }
        points.Add(values[0], values[1], values[2], values[3],
                   start == 1 ? std::string(fields[0]) : std::string());
    }
    return points;
}

} // namespace calibration
