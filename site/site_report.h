#pragma once

#include "site_solver.h"

#include <string>
#include <vector>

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
/// naming its figure: a scale beyond ±200 ppm (a scale K beyond 1 ± 1 % is
/// shown as K and said to be far from 1, with no ppm), points nearly on a
/// line, a height model lowered by the automatic choice, local x and y that
/// fit far better exchanged ("本地坐标 x、y 可能颠倒"), a Gauss–Krüger scale
/// varying across the area by more than 1:20 000, a quadratic height surface
/// over more than 20 km, names given twice. The calibrated area ("校正范围")
/// is stated under the heading: the hull of the points taking part, its
/// vertices, diameter and area, and the margin beyond it. Lengths
/// in metres with four decimals, σ written "±0.0123 m". The tables are laid
/// out for a fixed-pitch font in which a Chinese character takes two
/// columns.
std::string FormatSiteReport(const SiteSolution &solution);

/// The warnings of the report on the size and the fit of the site, in
/// English for the command line's standard error, each one line without its
/// end: local x and y exchanged, a scale K far from 1, a plane too wide for
/// one scale, a quadratic height surface over more than 20 km.
std::vector<std::string> SiteSolveWarnings(const SiteSolution &solution);

} // namespace site
