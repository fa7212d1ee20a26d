#pragma once

#include "reference.h"
#include "shift_solver.h"

#include <string>

// The report of a solved datum shift, in Chinese, for the window and the
// command line alike.
namespace geodesy {

/// The report as text (UTF-8, LF line ends): the set as --shift text, the
/// parameters with their standard deviations, residuals by point name (vX
/// vY vZ and N E U with the horizontal component), σ₀ or "无多余观测", "超限"
/// marks, a line "注意：点名重复：…" naming the names that more than one
/// point has (the points are still used; names compared byte for byte) and,
/// for points spread too little, a warning naming the spread and
/// the correlation and suggesting four parameters on the plane. The tables
/// are laid out for a fixed-pitch font in which a Chinese character takes
/// two columns: numbers stand right-aligned under their headings.
std::string FormatShiftReport(const ShiftSolution &solution, const Reference &from,
                              const Reference &to);

} // namespace geodesy
