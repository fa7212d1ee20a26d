#include "parameter_option.h"

#include "calibration/parameter_file.h"
#include "core/error.h"

namespace cli {

core::ParameterStore StoreFromOptions(const ParsedArguments &parsed) {
    core::ParameterStore store;
    if (const std::optional<std::string> path = parsed.Value("--params")) {
        // A file that sets nothing (another file, a misspelt section) would
        // otherwise pass for the defaults unnoticed.
        if (calibration::LoadParameterFile(*path, store) == 0) {
            throw core::Error("no parameter value was read from " + core::Quoted(*path));
        }
    }
    return store;
}

} // namespace cli
