#include "parameter_option.h"

namespace cli {

core::ParameterStore StoreFromOptions(const ParsedArguments &parsed) {
    if (parsed.Value("--params")) {
        throw UsageError("--params: parameter files are not supported by this version yet");
    }
    return core::ParameterStore();
}

} // namespace cli
