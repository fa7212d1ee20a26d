#pragma once

#include "angle_text.h"
#include "ellipsoid.h"

#include <span>
#include <string>
#include <string_view>

// Coordinate references (REF): an ellipsoid and a form of coordinates.
namespace geodesy {

/// The form of the coordinates of a reference.
enum class Form {
    Blh, ///< geodetic latitude B, longitude L (degrees, north and east positive), height H (m)
    Xyz, ///< geocentric X, Y, Z (m)
    Gk,  ///< Gauss–Krüger plane: x northing, y easting (m), height H passed through
};

/// A coordinate reference, as the text
///
///   DATUM:blh | DATUM:xyz | DATUM:gk:L0 | DATUM:gk3:N | DATUM:gk6:N   [,OPTION…]
///   EPSG:N
///
/// DATUM is an ellipsoid (ParseEllipsoid). `gk:L0` is a Gauss–Krüger plane
/// with central meridian L0 (decimal degrees or DMS) and y = easting +
/// 500 000 m; `gk3:N` has central meridian 3N°, `gk6:N` 6N − 3°, and their
/// y carries the zone prefix: y = N·1 000 000 + 500 000 + easting. Options
/// of the Gauss–Krüger forms: `k0=K` (scale on the central meridian, default
/// 1), `fe=M` and `fn=M` (false easting and northing in metres, defaults
/// 500 000 and 0), `prefix` and `noprefix` (the zone prefix; `prefix` needs a
/// zone). Coordinates of the plane forms: x (northing) first.
///
/// The geodetic and Gauss–Krüger forms take `geoid=MODEL` as their last
/// option: their H is then the height above that geoid, H = h − N, with N
/// from the model (LoadGeoid): `geoid=egm96` (EGM96, on the WGS 84 and
/// CGCS2000 ellipsoids only) or `geoid=PATH`, a grid file (GTX, or a GeoTIFF
/// where the program reads it through GDAL); everything after
/// "geoid=" is the model, commas included.
///
/// Accepted: "cgcs2000:blh", "XA80:GK3:38", "bj54:gk:114", "bj54:gk:114°30′",
/// "cgcs2000:gk6:20,noprefix", "a=6378137,rf=298.257:gk:117,k0=0.9996,fe=0",
/// "EPSG:4490", "EPSG:4480", "epsg:2383". Refused: "cgcs2000", "cgcs2000:gk", "cgcs2000:gk3:0",
/// "cgcs2000:gk3:121", "cgcs2000:gk:200", "cgcs2000:blh,k0=1", "cgcs2000:gk:114,prefix",
/// "cgcs2000:gk:114,k0=0", "cgcs2000:gk:114,k0=1,k0=1", "EPSG:3857".
struct Reference {
    Ellipsoid ellipsoid;
    Form form = Form::Blh;
    double centralMeridian = 0; ///< L0 (degrees), Gauss–Krüger only
    int zoneWidth = 0;          ///< 3 or 6 for gk3 and gk6, 0 for gk:L0
    int zone = 0;               ///< N of gk3 and gk6
    double k0 = 1;              ///< scale on the central meridian
    double falseEasting = 500000;
    double falseNorthing = 0;
    bool prefix = false; ///< y carries zone·1 000 000
    /// The geoid H is measured above: "" (H is the ellipsoidal height h),
    /// "egm96", or the path of a grid.
    std::string geoid;
    /// The coordinates are those of a local grid (a site's) beyond this
    /// plane, read and written in the plane's form: they have no coordinate
    /// reference of their own, so no EPSG code or WKT describes them. Never
    /// set by ParseReference.
    bool localGrid = false;
};

/// The reference of @p form on @p ellipsoid, every option at its default.
inline Reference ReferenceOf(const Ellipsoid &ellipsoid, Form form) {
    Reference reference;
    reference.ellipsoid = ellipsoid;
    reference.form = form;
    return reference;
}

/// Reads a reference text (see Reference).
/// @throws core::Error naming the text and what is wrong
Reference ParseReference(std::string_view text);

/// The canonical text of @p reference, which ParseReference reads back to
/// the same reference: "cgcs2000:gk3:38", "bj54:gk:114.5,k0=0.9996",
/// "cgcs2000:gk6:20,noprefix". An EPSG code is written as its reference.
std::string ReferenceText(const Reference &reference);

/// The caption of a reference for reports: "CGCS2000 大地坐标 (B L H)",
/// "西安80 高斯平面坐标 (x y H) 3°带 38 带 中央子午线 114°".
std::string ReferenceCaption(const Reference &reference);

/// One row of the EPSG table.
struct EpsgEntry {
    int code;
    std::string reference; ///< the reference text the code stands for
};

/// The geographic, geocentric and Gauss–Krüger CRSs of the four named
/// datums: 4214, 4610, 4490, 4326 and the three-dimensional 4480
/// (CGCS2000) and 4979 (WGS 84), all B L H; 4479, 4978; CGCS2000
/// 4491–4554, Xi'an 1980 2327–2390, Beijing 1954 2401–2442, 21413–21423 and
/// 21453–21463.
std::span<const EpsgEntry> EpsgTable();

/// The reference of EPSG code @p code.
/// @throws core::Error "EPSG:N is not a supported code …"
Reference ReferenceFromEpsg(int code);

/// The 3° zone of longitude @p longitude (degrees): ⌊(L + 1.5)/3⌋, taken
/// round the globe into 1–120, the zones `gk3:N` accepts; its central
/// meridian is 3N° (zone 120: 360°, the meridian 0°). West of −1.5° the
/// zones count down from 120: L = −30° is zone 110 (330°, that is −30°).
/// @throws core::Error for a value that is not finite or beyond ±10⁶°
int Zone3(double longitude);
/// The 6° zone of longitude @p longitude (degrees): ⌊L/6⌋ + 1, taken round
/// the globe into 1–60 as `gk6:N` accepts; its central meridian is 6N − 3°
/// (zone 60: 357°, that is −3°).
/// @throws core::Error as Zone3
int Zone6(double longitude);

/// Whether a point at longitude @p longitude (degrees) lies outside the
/// zone of @p reference, a 3° or 6° zone (`gk3:N`, `gk6:N`, with or without
/// the prefix): whether Zone3 or Zone6 gives another zone, that is more
/// than 1.5° (3°) from its central meridian, the eastern edge belonging to
/// the next zone. False for a reference without a zone and for a longitude
/// that is not finite.
bool OutsideItsZone(const Reference &reference, double longitude);

} // namespace geodesy
