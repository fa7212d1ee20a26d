// Fuzz target: FormatCoordinate against the slow printf reference, and the
// fast WriteCoordinate against the plain form beside it, on the 80-bit value
// whose bytes the input gives (or the text it reads as); where a double
// holds that value, AppendCoordinate of the double gives the same text.
#include "core/error.h"
#include "core/number_text.h"
#include "tests/support/reference_number_text.h"

#include <cmath>
#include <cstdint>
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
    const std::string text = core::FormatCoordinate(value);
    if (text != testing_support::ReferenceFormat(value)) {
        std::abort();
    }
    std::string plain;
    core::number_text_detail::AppendCoordinatePlain(plain, value);
    char buffer[core::kCoordinateBufferChars];
    const char *end = core::WriteCoordinate(buffer, value);
    if (plain != text ||
        (end != nullptr && std::string(static_cast<const char *>(buffer), end) != text)) {
        std::abort();
    }
    // A double of the value (where it holds it) reads its own bits: the same text.
    const auto asDouble = static_cast<double>(value);
    if (static_cast<core::Real>(asDouble) == value) {
        std::string fromDouble;
        core::AppendCoordinate(fromDouble, asDouble);
        if (fromDouble != text) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    if (size >= 10) {
        // The x87 layout: 64-bit significand with an explicit integer bit,
        // then sign and 15-bit exponent. Encodings whose integer bit
        // contradicts the exponent (unnormals, pseudo-denormals) are no
        // values the arithmetic ever produces; they are left out.
        std::uint64_t significand = 0;
        std::uint16_t exponent = 0;
        std::memcpy(&significand, data, 8);
        std::memcpy(&exponent, data + 8, 2);
        exponent &= 0x7fff;
        const bool integerBit = (significand >> 63) != 0;
        if ((exponent != 0 && integerBit) || (exponent == 0 && !integerBit)) {
            core::Real value = 0;
            std::memcpy(&value, data, 10);
            Check(value);
        }
    }
    core::Real parsed = 0;
    if (core::ToNumber(std::string(reinterpret_cast<const char *>(data), size), parsed)) {
        Check(parsed);
    }
    return 0;
}
