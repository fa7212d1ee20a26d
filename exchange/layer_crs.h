#pragma once

#include "geodesy/reference.h"

#include <ogr_srs_api.h>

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

/// The reference @p srs describes by its parameters: a geographic or
/// geocentric system on its ellipsoid, or a transverse Mercator plane in
/// metres (central meridian, scale, false easting and northing; a zone
/// prefix read from the false easting where it fits the meridian's 3° or 6°
/// zone). None for any other system (another projection, other units, a
/// local one).
std::optional<geodesy::Reference> ReferenceOfSrs(OGRSpatialReferenceH srs);

/// Whether @p a and @p b give the same coordinates as SameCoordinates says,
/// within what WKT's decimals keep of the parameters (0.1 mm, 1e-9°, 1e-12
/// of scale).
bool SameParameters(const geodesy::Reference &a, const geodesy::Reference &b);

} // namespace exchange::detail
