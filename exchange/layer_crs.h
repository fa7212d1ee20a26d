#pragma once

#include "geodesy/reference.h"

#include <optional>
#include <string>

// The coordinate reference of a layer file. Internal to the library.
namespace exchange::detail {

/// Whether @p a and @p b give the same coordinates: the same ellipsoid and
/// form, and for the plane the same central meridian, scale and false
/// origin (a zone prefix counted into the false easting).
bool SameCoordinates(const geodesy::Reference &a, const geodesy::Reference &b);

/// The EPSG code of @p reference from geodesy's table (two-dimensional
/// codes before three-dimensional ones), or none (always for a local grid).
std::optional<int> EpsgCodeOf(const geodesy::Reference &reference);

/// @p reference as WKT (OGC WKT 1): what a layer file gets where no EPSG
/// code fits.
std::string WktOf(const geodesy::Reference &reference);

} // namespace exchange::detail
