#pragma once

#include "point_rows.h"

#include <cstdint>
#include <string>

// Excel workbooks written by libxlsxwriter, without GDAL. Internal to the
// library.
namespace exchange::detail {

/// The most rows a sheet of Excel holds, the header row included.
inline constexpr std::uint64_t kMaxWorkbookRows = 1048576;

/// Writes @p rows, points in @p reference, as the one sheet of the workbook
/// @p path: a bold header row that stays in view (the name, the
/// coordinates' captions, the later columns' captions), then a row a point.
/// Coordinates are number cells shown with fixed decimals ("0.0000" for
/// metres, "0.000000000" for degrees); a missing height is an empty cell.
/// The name and the later columns are text cells, whatever they hold, so
/// that a code such as "007" keeps its zeros. Columns are as wide as their
/// widest cell (up to a limit).
///
/// The workbook is written whole or not at all (core::AtomicFile): made in
/// a file without a name beside @p path and copied into place only when
/// complete.
/// @throws core::Error naming the file: more rows than a sheet holds
///         (before anything is written, suggesting a .csv file), a target
///         that is a device or a pipe, or any failure to write
std::size_t WriteXlsxFile(const std::string &path, const PointRows &rows,
                          const geodesy::Reference &reference);

} // namespace exchange::detail
