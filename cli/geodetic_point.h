#pragma once

#include "arguments.h"

#include "geodesy/chain.h"
#include "site/site_chain.h"

#include <string>
#include <vector>

namespace cli {

/// The conversion between the ends of "--from" and "--to" (references or
/// sites' local grids, site::SiteChain) with the shift of "--shift" (a
/// saved set applied in its direction or inverted, as geodesy::Chain
/// decides).
/// @throws core::Error when the ellipsoids differ and no shift is given
///         (naming "--shift"), for a saved set used between other ellipsoids
///         than its own (naming "--shift"), or as ShiftFromOptions
geodesy::Chain ChainFromOptions(const ParsedArguments &parsed, const site::ChainEnd &from,
                                const site::ChainEnd &to);

/// The note for points converted without a height though the result
/// depends on it.
inline constexpr const char *kHeightAssumedNote =
    "note: points without a height were converted with H = 0";

/// Converts the point given as the words @p coordinates (two or three, in
/// the order of the source reference) and returns the result's text: the
/// coordinates separated by one space, as many as given (three for a
/// geocentric target), then a line end.
/// @param[out] heightAssumed true when H = 0 was used though the result
///             depends on it
/// @throws core::Error naming the coordinate that cannot be read or the
///         point that cannot be converted
std::string ConvertPointText(const geodesy::Chain &chain,
                             const std::vector<std::string> &coordinates,
                             geodesy::AngleFormat angles, bool &heightAssumed);

} // namespace cli
