// Fuzz target: the angle reader in its three formats. Any text is read or
// refused with core::Error; an angle read is finite, a latitude within
// ±90°, and its text in every format can be written. Further:
// - an angle read has no ASCII sign after its first byte (inner signs would
//   be summed by GeographicLib, so they are refused);
// - the text and its PlainField form (full-width forms as ASCII) are read
//   alike: both refused, or both to the same angle;
// - the degrees, minutes and seconds written for an angle read back to it
//   within the half unit of their last decimal.
#include "geodesy/angle_text.h"
#include "geodesy/plain_text.h"

#include "core/error.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

std::optional<double> Read(const std::string &text, geodesy::AngleKind kind,
                           geodesy::AngleFormat format) {
    try {
        return geodesy::ReadAngle(text, kind, format);
    } catch (const core::Error &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string plain = geodesy::PlainField(text);
    for (auto format :
         {geodesy::AngleFormat::Degrees, geodesy::AngleFormat::Dms, geodesy::AngleFormat::DmsDot}) {
        for (auto kind : {geodesy::AngleKind::Latitude, geodesy::AngleKind::Longitude}) {
            const std::optional<double> value = Read(text, kind, format);
            const std::optional<double> plainValue = Read(plain, kind, format);
            if (value.has_value() != plainValue.has_value() ||
                (value && std::memcmp(&*value, &*plainValue, sizeof(double)) != 0)) {
                std::abort();
            }
            if (!value) {
                continue;
            }
            if (!std::isfinite(*value) ||
                (kind == geodesy::AngleKind::Latitude && std::fabs(*value) > 90) ||
                text.find_first_of("+-", 1) != std::string::npos) {
                std::abort();
            }
            for (auto out : {geodesy::AngleFormat::Degrees, geodesy::AngleFormat::Dms,
                             geodesy::AngleFormat::DmsDot}) {
                geodesy::FormatAngle(*value, out);
            }
            const std::string dms = geodesy::FormatAngle(*value, geodesy::AngleFormat::Dms);
            const std::optional<double> back = Read(dms, kind, geodesy::AngleFormat::Dms);
            // 0.5e-5″ is 1.4e-9°; a double at 10⁶° is good to 1.2e-10°.
            if (!back || std::fabs(*back - *value) > 2e-9) {
                std::abort();
            }
        }
    }
    return 0;
}
