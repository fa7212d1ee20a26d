// Fuzz target: the angle reader in its three formats. Any text is read or
// refused with core::Error; an angle read is finite, a latitude within
// ±90°, and its text in every format can be written.
#include "geodesy/angle_text.h"

#include "core/error.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (auto format :
         {geodesy::AngleFormat::Degrees, geodesy::AngleFormat::Dms, geodesy::AngleFormat::DmsDot}) {
        for (auto kind : {geodesy::AngleKind::Latitude, geodesy::AngleKind::Longitude}) {
            try {
                const double value = geodesy::ReadAngle(text, kind, format);
                if (!std::isfinite(value) ||
                    (kind == geodesy::AngleKind::Latitude && std::fabs(value) > 90)) {
                    std::abort();
                }
                for (auto out : {geodesy::AngleFormat::Degrees, geodesy::AngleFormat::Dms,
                                 geodesy::AngleFormat::DmsDot}) {
                    geodesy::FormatAngle(value, out);
                }
            } catch (const core::Error &) {
            }
        }
    }
    return 0;
}
