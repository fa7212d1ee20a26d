// Fuzz target: the datum-shift parser. Any text is read or refused with
// core::Error; an accepted set is finite, its text reads back to the same
// text, it prepares (a text within the model is never singular), and
// applying it to a point gives finite coordinates.
#include "geodesy/shift.h"

#include "core/error.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const geodesy::ShiftLookup lookup = [](std::string_view name) -> std::optional<geodesy::Shift> {
        if (name == "A") {
            return geodesy::ParseShift("3p:1,2,3");
        }
        return std::nullopt;
    };
    geodesy::Shift shift;
    try {
        shift = geodesy::ParseShift(text, lookup);
    } catch (const core::Error &) {
        return 0;
    }
    try {
        const std::string canonical = geodesy::ShiftText(shift);
        if (geodesy::ShiftText(geodesy::ParseShift(canonical)) != canonical) {
            std::abort();
        }
        const geodesy::Xyz p = geodesy::PreparedShift(shift).Apply({-2.2e6L, 5.0e6L, 3.2e6L});
        for (core::Real c : p) {
            if (!std::isfinite(c)) {
                std::abort();
            }
        }
    } catch (const core::Error &) {
        std::abort(); // what was read writes, reads back and prepares
    }
    return 0;
}
