#pragma once

#include "point_rows.h"

#include <string>

// DXF drawings for CAD, written as text of our own, without GDAL. Internal
// to the library.
namespace exchange::detail {

/// Writes @p rows, points of the plane @p reference, as the DXF drawing
/// @p path (AutoCAD R12, AC1009, read by every CAD program): for each point
/// a POINT at X east, Y north, Z the height, and a TEXT label with its name
/// beside it, both on one layer named after the file. A point without a
/// height is a POINT without a Z (which CAD takes as 0: DXF has no missing
/// value). Text is in the code page ANSI_936 (GBK), as Chinese CAD writes
/// it, a character GBK lacks as "\U+XXXX" (upper-case hex), which CAD
/// programs decode; one beyond U+FFFF, which no escape of four digits
/// holds, as U+FFFD. The header says metres ($INSUNITS 6, $MEASUREMENT 1),
/// draws points as a circle with a cross ($PDMODE 35) of a size fit for the
/// drawing's extent ($PDSIZE), and gives the extent. Numbers are written as
/// the converted coordinates are.
///
/// Written whole or not at all (core::AtomicFile).
/// @throws core::Error naming the file: a target that is a device or a
///         pipe, or any failure to write
std::size_t WriteDxfFile(const std::string &path, const PointRows &rows,
                         const geodesy::Reference &reference);

} // namespace exchange::detail
