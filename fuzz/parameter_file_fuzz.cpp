// Fuzz target: the parameter-file reader and writer. Loading arbitrary bytes
// never fails or stores a non-finite value; saving the loaded store into the
// same text and loading that again gives the same values within the
// 15-significant-digit rounding of the file, none of them unreadable, and
// saving once more changes nothing (the written text is a fixed point).
#include "calibration/parameter_file.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool CloseTo15Digits(core::Real a, core::Real b) {
    if (a == b) {
        return true;
    }
    const core::Real scale = std::fmax(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= scale * 1e-14L; // half a unit in the 15th digit, and then some
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    core::ParameterStore store;
    calibration::LoadParameterText(text, store);
    if (text.find('\0') != std::string::npos) {
        // No text file: refused, never rewritten.
        try {
            (void)calibration::UpdateParameterFileText(text, store);
        } catch (const core::Error &) {
            return 0;
        }
        std::abort();
    }
    const std::string saved = calibration::UpdateParameterFileText(text, store);
    core::ParameterStore again;
    again.Set(core::Slot::MN, {1, 2, 3, 4}); // every value must come from the file
    if (!calibration::LoadParameterText(saved, again).unreadable.empty()) {
        std::abort(); // every value a save writes reads back
    }
    for (core::Slot slot : core::kAllSlots) {
        for (auto field : {core::ParameterField::A, core::ParameterField::B,
                           core::ParameterField::C, core::ParameterField::D}) {
            const core::Real before = store.Value(slot, field);
            const core::Real after = again.Value(slot, field);
            if (!std::isfinite(before) || !std::isfinite(after) ||
                !CloseTo15Digits(before, after)) {
                std::abort();
            }
        }
    }
    if (calibration::UpdateParameterFileText(saved, again) != saved) {
        std::abort();
    }
    return 0;
}
