#include "layer_crs.h"

#include "core/error.h"

#include <cpl_conv.h>
#include <ogr_srs_api.h>

namespace exchange::detail {

namespace {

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
    return a.form != geodesy::Form::Gk ||
           (a.centralMeridian == b.centralMeridian && a.k0 == b.k0 &&
            a.falseNorthing == b.falseNorthing && FalseEasting(a) == FalseEasting(b));
}

std::optional<int> EpsgCodeOf(const geodesy::Reference &reference) {
    if (reference.localGrid) {
        return std::nullopt;
    }
    for (const geodesy::EpsgEntry &entry : geodesy::EpsgTable()) {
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
    std::string text = status == OGRERR_NONE && wkt != nullptr ? wkt : "";
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    if (text.empty()) {
        throw core::Error("Cannot describe " + name + " as a coordinate reference for GDAL");
    }
    return text;
}

} // namespace exchange::detail
