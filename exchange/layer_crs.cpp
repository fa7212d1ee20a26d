/*
 * Translates between geodesy::Reference and the coordinate systems of GDAL: EpsgCodeOf and WktOf
 * lead out to a layer file, ReferenceOfSrs leads back from one. SameCoordinates compares exactly
 * and serves the EPSG lookup, while SameParameters allows for what the decimals of WKT lose. Both
 * comparisons and WktOf take the false easting through FalseEasting, so a zone prefix counts the
 * same in each.
 */
#include "layer_crs.h"

#include "core/error.h"

#include <cmath>
#include <cpl_conv.h>
#include <cstring>
#include <ogr_srs_api.h>

namespace exchange::detail {

namespace {

// Zone 38 with a prefix and a false easting of 500000 gives 38500000, the same as a reference that
// has 38500000 as its plain false easting.
double FalseEasting(const geodesy::Reference &reference) {
    return reference.falseEasting + (reference.prefix ? reference.zone * 1e6 : 0.0);
}

std::string DatumName(const geodesy::Reference &reference) {
    return reference.ellipsoid.name.empty() ? "unnamed" : reference.ellipsoid.name;
}

} // namespace

bool SameCoordinates(const geodesy::Reference &a, const geodesy::Reference &b) {
    if (a.localGrid != b.localGrid || a.form != b.form || !a.ellipsoid.SameShape(b.ellipsoid)) {
        return false;
    }
    // Meridian, scale and false origin count for the plane form alone; the other forms are settled
    // by the ellipsoid and form compared above.
    return a.form != geodesy::Form::Gk ||
           (a.centralMeridian == b.centralMeridian && a.k0 == b.k0 &&
            a.falseNorthing == b.falseNorthing && FalseEasting(a) == FalseEasting(b));
}

bool SameParameters(const geodesy::Reference &a, const geodesy::Reference &b) {
    const auto near = [](double x, double y, double within) { return std::fabs(x - y) <= within; };
    if (a.localGrid != b.localGrid || a.form != b.form ||
        !near(a.ellipsoid.a, b.ellipsoid.a, 1e-4) || !near(a.ellipsoid.rf, b.ellipsoid.rf, 1e-8)) {
        return false;
    }
    return a.form != geodesy::Form::Gk ||
           (near(a.centralMeridian, b.centralMeridian, 1e-9) && near(a.k0, b.k0, 1e-12) &&
            near(a.falseNorthing, b.falseNorthing, 1e-4) &&
            near(FalseEasting(a), FalseEasting(b), 1e-4));
}

std::optional<geodesy::Reference> ReferenceOfSrs(OGRSpatialReferenceH srs) {
    if (srs == nullptr || OSRIsLocal(srs)) {
        return std::nullopt;
    }
    OGRErr status = OGRERR_NONE;
    geodesy::Reference reference;
    reference.ellipsoid.a = OSRGetSemiMajor(srs, &status);
    if (status != OGRERR_NONE) {
        return std::nullopt;
    }
    reference.ellipsoid.rf = OSRGetInvFlattening(srs, &status);
    if (status != OGRERR_NONE) {
        return std::nullopt;
    }
    // Takes over the named ellipsoid whole, with its name and exact constants, so that the exact
    // comparisons elsewhere can match. CGCS2000 and WGS 84 share their semi-major axis and differ
    // in inverse flattening by about 1.5e-6, far more than 1e-8, so one is not taken for the
    // other.
    for (const geodesy::Ellipsoid *named :
         {&geodesy::Cgcs2000(), &geodesy::Wgs84(), &geodesy::Xian1980(), &geodesy::Beijing1954()}) {
        if (std::fabs(named->a - reference.ellipsoid.a) <= 1e-4 &&
            std::fabs(named->rf - reference.ellipsoid.rf) <= 1e-8) {
            reference.ellipsoid = *named;
        }
    }
    if (OSRIsGeocentric(srs)) {
        reference.form = geodesy::Form::Xyz;
        return reference;
    }
    if (!OSRIsProjected(srs)) {
        reference.form = geodesy::Form::Blh;
        return OSRIsGeographic(srs) ? std::optional(reference) : std::nullopt;
    }
    const char *projection = OSRGetAttrValue(srs, "PROJECTION", 0);
    // Linear units are metres per unit, so 1.0 means metres. A latitude of origin other than 0 has
    // no place in the reference that is built here, and WktOf writes 0 for it.
    if (projection == nullptr || std::strcmp(projection, SRS_PT_TRANSVERSE_MERCATOR) != 0 ||
        std::fabs(OSRGetLinearUnits(srs, nullptr) - 1.0) > 1e-12 ||
        OSRGetProjParm(srs, SRS_PP_LATITUDE_OF_ORIGIN, 0.0, nullptr) != 0.0) {
        return std::nullopt;
    }
    reference.form = geodesy::Form::Gk;
    reference.centralMeridian = OSRGetProjParm(srs, SRS_PP_CENTRAL_MERIDIAN, 0.0, nullptr);
    reference.k0 = OSRGetProjParm(srs, SRS_PP_SCALE_FACTOR, 1.0, nullptr);
    reference.falseEasting = OSRGetProjParm(srs, SRS_PP_FALSE_EASTING, 0.0, nullptr);
    reference.falseNorthing = OSRGetProjParm(srs, SRS_PP_FALSE_NORTHING, 0.0, nullptr);
    // A zone prefix: 38 500 000 on the meridian of zone 38.
    const double zone = std::round((reference.falseEasting - 500000) / 1e6);
    // For 38500000 the zone is (38500000 - 500000) / 1e6 = 38; a meridian of 114 = 3 * 38 makes it
    // a 3° zone. For 20500000 a meridian of 117 = 6 * 20 - 3 makes it a 6° zone. Zone 1 on
    // meridian 3 fits both and is read as 3°. Where neither fits, the false easting stays whole,
    // without a prefix.
    if (zone >= 1 && zone <= 120 && reference.falseEasting == zone * 1e6 + 500000) {
        const int n = static_cast<int>(zone);
        const int width = reference.centralMeridian == 3.0 * n         ? 3
                          : reference.centralMeridian == 6.0 * n - 3.0 ? 6
                                                                       : 0;
        if (width != 0) {
            reference.zoneWidth = width;
            reference.zone = n;
            reference.prefix = true;
            reference.falseEasting = 500000;
        }
    }
    return reference;
}

std::optional<int> EpsgCodeOf(const geodesy::Reference &reference) {
    if (reference.localGrid) {
        return std::nullopt;
    }
    for (const geodesy::EpsgEntry &entry : geodesy::EpsgTable()) {
        // The first match in table order wins, so the order of the table decides between codes
        // that give the same coordinates.
        if (SameCoordinates(geodesy::ParseReference(entry.reference), reference)) {
            return entry.code;
        }
    }
    return std::nullopt;
}

std::string WktOf(const geodesy::Reference &reference) {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    const std::string datum = DatumName(reference);
    const std::string name = geodesy::ReferenceText(reference);
    OGRErr status = OGRERR_NONE;
    // Makes the system geocentric first; OSRSetGeogCS then fills in the datum beneath it. The
    // reference's own name goes to the outermost system, which is the geographic one for Blh
    // alone.
    if (reference.form == geodesy::Form::Xyz) {
        OSRSetGeocCS(srs, name.c_str());
    }
    status =
        OSRSetGeogCS(srs, reference.form == geodesy::Form::Blh ? name.c_str() : datum.c_str(),
                     datum.c_str(), datum.c_str(), reference.ellipsoid.a, reference.ellipsoid.rf,
                     "Greenwich", 0.0, SRS_UA_DEGREE, CPLAtof(SRS_UA_DEGREE_CONV));
    if (status == OGRERR_NONE && reference.form == geodesy::Form::Gk) {
        OSRSetProjCS(srs, name.c_str());
        status = OSRSetTM(srs, 0.0, reference.centralMeridian, reference.k0,
                          FalseEasting(reference), reference.falseNorthing);
    }
    char *wkt = nullptr;
    if (status == OGRERR_NONE) {
        status = OSRExportToWkt(srs, &wkt);
    }
    // The text is copied before CPLFree, and both GDAL objects are released before the throw
    // below, so a failure leaks neither.
    std::string text = status == OGRERR_NONE && wkt != nullptr ? wkt : "";
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    if (text.empty()) {
        throw core::Error("Cannot describe " + name + " as a coordinate reference for GDAL");
    }
    return text;
}

} // namespace exchange::detail
