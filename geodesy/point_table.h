#pragma once

#include "angle_text.h"
#include "chain.h"
#include "reference.h"

#include "core/error.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Points given as text, one a line: read by the rules of the geodetic file
// converter (line ends, header, fields, coordinates) for every caller that
// shows or converts single points.
namespace geodesy {

/// The cells of a row of a point table: a line holding a tab is split at
/// every tab, as a spreadsheet writes its rows (blanks around a cell
/// dropped, an empty cell kept); any other as the geodetic file converter
/// splits its lines (at commas when there is one, else at runs of blanks).
std::vector<std::string_view> RowCells(std::string_view line);

/// One point of a table: its name (a quoted cell's text without its quotes,
/// "" read as one quote) and up to three coordinate texts (empty where not
/// given).
struct TablePoint {
    std::string name;
    std::array<std::string_view, 3> coordinates;
};

/// The points of a text, and whether its first line was a header.
struct PointTable {
    std::vector<TablePoint> points;
    bool header = false;
};

/// Reads the points of @p text: one a line (core::SplitLines: LF, CR LF or a lone CR; RowCells),
/// the name and then up to three coordinates, later cells dropped. Blank lines and
/// "#" comments are skipped. The first line that is neither, and only it, is a
/// header when LooksLikeHeader says so in @p from; without a reference
/// (null) when its coordinate cells read neither as numbers nor as angles.
/// The coordinate texts point into @p text.
PointTable ReadPointTable(std::string_view text, const Reference *from, AngleFormat angles);

/// One common point of a table as given: its name and the texts of its
/// three coordinates on either side (empty where not given).
struct CommonPointTexts {
    std::string name;                            ///< as TablePoint::name
    std::array<std::string_view, 6> coordinates; ///< source, then target
    std::size_t line = 0;                        ///< the line it stands on, from 1
    std::size_t cells = 0;                       ///< how many cells the line has, the name included
};

/// The common points of a text, and whether its first line was a header.
struct CommonPointTable {
    std::vector<CommonPointTexts> points;
    bool header = false;
};

/// Reads common points for a shift solve as ReadPointTable reads points
/// (lines, cells, skipped lines and the header rule, decided on the source
/// coordinates in @p from): the name, three coordinates on the source side
/// and three on the target side, later cells dropped. The coordinate texts
/// point into @p text.
CommonPointTable ReadCommonPointTable(std::string_view text, const Reference *from,
                                      AngleFormat angles);

/// A point converted from the texts of its coordinates, or why it is not.
struct PointConversion {
    /// The converted coordinates as the file converter writes them: as many
    /// as given (three for a geocentric target), the others empty.
    std::array<std::string, 3> texts;
    Coordinates values{}; ///< the converted coordinates
    int written = 0;      ///< how many texts are written
    /// H = 0 was used for a point without height though the result depends
    /// on it.
    bool heightAssumed = false;
    /// Why the point is not converted (its kind and values as thrown), or
    /// nothing when it is.
    std::optional<core::Error> problem;
    /// The coordinate (0, 1, 2) that is missing or cannot be read; −1 for a
    /// point the chain refuses.
    int problemCoordinate = -1;
};

/// Converts the point whose coordinates are @p coordinates, in the order of
/// the chain's source reference. The first two are needed; an empty third
/// is a point without height (H = 0; refused for geocentric coordinates).
/// Texts are read with ReadCoordinateField in @p inputAngles and written
/// with AppendCoordinateField in @p outputAngles, so a point gives what a
/// file conversion gives.
/// A missing coordinate is an error of kind MissingCoordinate (a missing Z:
/// MissingHeight); one that cannot be read has ReadCoordinateField's.
PointConversion ConvertPointTexts(const Chain &chain,
                                  const std::array<std::string_view, 3> &coordinates,
                                  AngleFormat inputAngles, AngleFormat outputAngles);

} // namespace geodesy
