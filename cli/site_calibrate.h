#pragma once

#include "arguments.h"

#include <iosfwd>

namespace cli {

/// Whether the command line asks for a site calibration: "--to local".
bool AsksForSite(const ParsedArguments &parsed);

/// tessaro-cli calibrate --from REF --to local --plane PLANE [--shift SHIFT]
/// [--height MODEL] [--angles FMT] [--save FILE --name NAME] POINTS: solves
/// the site from its common points, prints the report and saves the site
/// when asked (nothing is written when the solve fails); the report's
/// warnings on the size and the fit of the site (site::SiteSolveWarnings)
/// also go to @p err.
/// @throws UsageError for a wrong command line; core::Error for points,
///         a plane or a shift that cannot be used
int RunSiteCalibrate(const ParsedArguments &parsed, std::ostream &out, std::ostream &err);

} // namespace cli
