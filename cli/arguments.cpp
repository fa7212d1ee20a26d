#include "arguments.h"

#include "core/ascii.h"

#include <algorithm>

namespace cli {

std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
    const auto it = values.find(name);
    if (it == values.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool ParsedArguments::Has(std::string_view name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

std::optional<core::CoordinateSystem> SystemFromArgument(std::string_view text) {
    for (core::CoordinateSystem system : core::kAllSystems) {
        if (core::EqualsIgnoringAsciiCase(text, core::ShortName(system))) {
            return system;
        }
    }
    return core::SystemFromCaption(text);
}

core::CoordinateSystem RequiredSystem(const ParsedArguments &parsed, std::string_view name) {
    const std::optional<std::string> value = parsed.Value(name);
    if (!value) {
        throw UsageError("option '" + std::string(name) + "' is required");
    }
    const std::optional<core::CoordinateSystem> system = SystemFromArgument(*value);
    if (!system) {
        throw UsageError("'" + *value + "' is no coordinate system (use 54, 80, CJ, M or N)");
    }
    return *system;
}

} // namespace cli
