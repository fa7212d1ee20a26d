// Fuzz target: FormatCoordinate against the slow printf reference, on the
// 80-bit value whose bytes the input gives (or the text it reads as).
#include "core/error.h"
#include "core/number_text.h"
#include "tests/support/reference_number_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(core::Real value) {
    if (!std::isfinite(value)) {
        try {
            core::FormatCoordinate(value);
        } catch (const core::Error &) {
            return;
        }
        std::abort(); // NaN or infinity must never become text
    }
    if (core::FormatCoordinate(value) != testing_support::ReferenceFormat(value)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    if (size >= 10) {
        core::Real value = 0;
        std::memcpy(&value, data, 10); // the x87 layout: significand, then sign and exponent
        Check(value);
    }
    core::Real parsed = 0;
    if (core::ToNumber(std::string(reinterpret_cast<const char *>(data), size), parsed)) {
        Check(parsed);
    }
    return 0;
}
