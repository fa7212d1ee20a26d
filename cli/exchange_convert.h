#pragma once

#include "arguments.h"

#include "geodesy/chain.h"
#include "geodesy/geodetic_lines.h"

#include <optional>
#include <ostream>

namespace cli {

/// The geodetic conversion of a file that is no text file on either side:
/// INPUT read by its extension (a workbook, KML, a GIS layer, CASS .dat
/// for a plane reference), OUTPUT written by its extension or by
/// "--output-format", through @p chain with @p options. Standard output
/// stays text.
/// @return the exit status, or none when both sides are text, which the
///         streaming converter handles
/// @throws UsageError for an unknown format, a format standard output
///         cannot take, "--sheet" for an input that is no workbook
/// @throws core::Error as exchange::ConvertPointFile
std::optional<int> RunExchangeConvert(const ParsedArguments &parsed, const geodesy::Chain &chain,
                                      const geodesy::GeodeticLineOptions &options,
                                      std::ostream &out, std::ostream &err);

} // namespace cli
