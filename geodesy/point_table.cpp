/*
 * Reads points from lines of text and converts single points from the texts of their coordinates.
 * Both table readers run ForEachPointRow, which drops blank lines, comments and a header and hands
 * over each remaining line with its cells; TakeCells then fills the name and the coordinate views.
 * Those views go to ConvertPointTexts as they are, so the text behind them must still exist at
 * that time. A point that fails to convert is reported in the result's problem field for the
 * errors of type core::Error caught there, so one bad row need not end a whole table.
 */
#include "point_table.h"

#include "fields.h"
#include "geodetic_lines.h"

#include "core/text_lines.h"

#include <utility>

namespace geodesy {

namespace {

// Whether @p line is a header when the source reference is not known:
// none of its coordinate fields reads as a number or as an angle.
bool LooksLikeHeaderOfAnyReference(std::string_view line, AngleFormat angles) {
    // Parsed on the first call and kept, so later tables do not parse the two references again.
    static const Reference geographic = ParseReference("wgs84:blh");
    static const Reference geocentric = ParseReference("wgs84:xyz");
    // Both readings must call the line a header; a row that passes as data under either one stays
    // a point.
    return LooksLikeHeader(line, geographic, 3, angles) &&
           LooksLikeHeader(line, geocentric, 3, angles);
}

} // namespace

std::vector<std::string_view> RowCells(std::string_view line) {
    // One tab anywhere decides for the whole line, so commas and blanks inside a cell then no
    // longer separate: "P 1\t30,5" has two cells.
    if (line.find('\t') == std::string_view::npos) {
        return detail::SplitFields(line);
    }
    std::vector<std::string_view> cells;
    while (true) {
        const std::size_t tab = line.find('\t');
        // Without a further tab, substr(0, npos) takes the rest, so the last cell is stored before
        // the return. "a\t\tb" gives three cells with an empty one between, and a closing tab adds
        // an empty last cell.
        cells.push_back(core::TrimBlanks(line.substr(0, tab)));
        if (tab == std::string_view::npos) {
            return cells;
        }
        line.remove_prefix(tab + 1);
    }
}

namespace {

// Calls @p row with the line, its cells and its number (from 1) of every line of
// @p text that holds a point: blank lines and comments skipped, and the
// first other line when it is a header. @return whether it was.
template <class Row>
bool ForEachPointRow(std::string_view text, const Reference *from, AngleFormat angles, Row row) {
    bool header = false;
    bool first = true;
    const std::vector<std::string_view> lines = core::SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (detail::IsBlankOrComment(line)) {
            continue;
        }
        // The flag is cleared before the header test runs, whatever its outcome, so a later line
        // that looks like a header reaches the callback as a point.
        if (std::exchange(first, false) &&
            (from != nullptr ? LooksLikeHeader(line, *from, 3, angles)
                             : LooksLikeHeaderOfAnyReference(line, angles))) {
            header = true;
            continue;
        }
        // The index counts skipped lines too, so the number matches the line's place in the text.
        row(line, RowCells(line), i + 1);
    }
    return header;
}

// The name and up to N coordinate texts of the @p cells of @p line.
template <std::size_t N>
void TakeCells(std::string_view line, const std::vector<std::string_view> &cells, std::string &name,
               std::array<std::string_view, N> &coordinates) {
    if (!cells.empty()) {
        name = detail::FieldText(line, cells[0]);
    }
    // The name takes cell 0, so coordinate k is cell k + 1. With N = 3 and the cells "P1", "30",
    // "114", coordinates 0 and 1 are filled and 2 stays empty.
    for (std::size_t k = 0; k < N && k + 1 < cells.size(); ++k) {
        coordinates[k] = cells[k + 1];
    }
}

} // namespace

PointTable ReadPointTable(std::string_view text, const Reference *from, AngleFormat angles) {
    PointTable table;
    table.header = ForEachPointRow(
        text, from, angles,
        [&](std::string_view line, const std::vector<std::string_view> &cells, std::size_t) {
            TablePoint point;
            TakeCells(line, cells, point.name, point.coordinates);
            table.points.push_back(point);
        });
    return table;
}

CommonPointTable ReadCommonPointTable(std::string_view text, const Reference *from,
                                      AngleFormat angles) {
    CommonPointTable table;
    table.header = ForEachPointRow(
        text, from, angles,
        [&](std::string_view line, const std::vector<std::string_view> &cells, std::size_t number) {
            CommonPointTexts point;
            TakeCells(line, cells, point.name, point.coordinates);
            point.line = number;
            // The full count, not capped at the seven cells in use, lets a caller tell a short or
            // overlong row from a complete one.
            point.cells = cells.size();
            table.points.push_back(point);
        });
    return table;
}

PointConversion ConvertPointTexts(const Chain &chain,
                                  const std::array<std::string_view, 3> &coordinates,
                                  AngleFormat inputAngles, AngleFormat outputAngles) {
    PointConversion conversion;
    const Reference &from = chain.From();
    const Reference &to = chain.To();
    const bool hasHeight = !coordinates[2].empty();
    // Tested before the loop, so a geocentric point that lacks both X and Z is reported for its
    // missing Z.
    if (!hasHeight && from.form == Form::Xyz) {
        conversion.problem = core::Error(core::ErrorKind::MissingHeight, {},
                                         "geocentric coordinates need X, Y and Z");
        conversion.problemCoordinate = 2;
        return conversion;
    }
    // With a count of 2 the third value is never read and stays at the 0 set below.
    const int count = hasHeight ? 3 : 2;
    Coordinates given{0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const std::string_view text = coordinates[static_cast<std::size_t>(i)];
        try {
            // Thrown inside the try so that a missing text and an unreadable one leave by the same
            // path, each with its coordinate's index.
            if (text.empty()) {
                throw core::Error(core::ErrorKind::MissingCoordinate, {}, "no value given");
            }
            given[static_cast<std::size_t>(i)] = ReadCoordinateField(text, from, i, inputAngles);
        } catch (const core::Error &e) {
            conversion.problem = e;
            conversion.problemCoordinate = i;
            return conversion;
        }
    }
    try {
        conversion.values = chain.Convert(given);
    } catch (const core::Error &e) {
        conversion.problem = e;
        return conversion;
    }
    conversion.heightAssumed = count == 2 && chain.UsesHeight();
    // B and L without a height give two texts for a plane target but three for a geocentric one,
    // where Z is a result in its own right.
    conversion.written = to.form == Form::Xyz ? 3 : count;
    for (int i = 0; i < conversion.written; ++i) {
        AppendCoordinateField(conversion.texts[static_cast<std::size_t>(i)],
                              conversion.values[static_cast<std::size_t>(i)], to, i, outputAngles);
    }
    return conversion;
}

} // namespace geodesy
