// Fuzz target: the reference parser. Any text is read or refused with
// core::Error; an accepted reference has finite values and its canonical
// text reads back to the same canonical text.
#include "geodesy/reference.h"

#include "core/error.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const geodesy::Reference ref = geodesy::ParseReference(text);
        if (!std::isfinite(ref.centralMeridian) || !std::isfinite(ref.k0) ||
            !std::isfinite(ref.falseEasting) || !std::isfinite(ref.falseNorthing) ||
            !(ref.ellipsoid.a > 0) || !(ref.ellipsoid.rf > 1)) {
            std::abort();
        }
        const std::string canonical = geodesy::ReferenceText(ref);
        if (geodesy::ReferenceText(geodesy::ParseReference(canonical)) != canonical) {
            std::abort();
        }
    } catch (const core::Error &) {
    }
    return 0;
}
