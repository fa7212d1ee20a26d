#include "parameter_option.h"

#include "calibration/parameter_file.h"

namespace cli {

core::ParameterStore StoreFromOptions(const ParsedArguments &parsed) {
    core::ParameterStore store;
    if (const std::optional<std::string> path = parsed.Value("--params")) {
        calibration::LoadParameterFile(*path, store);
    }
    return store;
}

} // namespace cli
