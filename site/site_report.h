#pragma once

#include "site_solver.h"

#include <string>

// The report of a solved site, in Chinese, for the window and the command
// line alike.
namespace site {

/// The report as text (UTF-8, LF line ends): the source, the shift, the
/// plane and the height model; the four parameters as ΔX, ΔY, rotation
/// (seconds, degrees-minutes-seconds and radians) and scale with their
/// standard deviations, and the height coefficients with theirs; per point
/// by name vx, vy, the horizontal residual, vh and the check residuals
/// (horizontal and vertical, "—" where the other points cannot solve the
/// site), "超限" after a point whose horizontal or vertical residual exceeds
/// 3σ₀ of its kind; σ₀ of the plane and of the height, or "无多余观测";
/// the points with the largest check residuals; and the warnings, each
/// naming its figure: a scale beyond ±200 ppm, points nearly on a line, a
/// height model lowered by the automatic choice, names given twice. Lengths
/// in metres with four decimals, σ written "±0.0123 m". The tables are laid
/// out for a fixed-pitch font in which a Chinese character takes two
/// columns.
std::string FormatSiteReport(const SiteSolution &solution);

} // namespace site
