#include "arguments.h"

#include "core/ascii.h"
#include "core/number_text.h"

#include <algorithm>

namespace cli {

namespace {

bool IsOptionWord(const std::string &word) {
    if (word.size() < 2 || word[0] != '-') {
        return false;
    }
    core::Real ignored = 0;
    return !core::ToNumber(word, ignored);
}

} // namespace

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

ParsedArguments ParseArguments(const std::vector<std::string> &args,
                               std::span<const OptionSpec> options) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &word = args[i];
        if (optionsEnded || !IsOptionWord(word)) {
            parsed.positionals.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        if (name == "--help") {
            parsed.flags.push_back(name);
            continue;
        }
        const auto option = std::find_if(options.begin(), options.end(),
                                       [&](const OptionSpec &o) { return o.name == name; });
        if (option == options.end()) {
            throw UsageError("unknown option '" + name + "'");
        }
        if (!option->takesValue) {
            if (equals != std::string::npos) {
                throw UsageError("option '" + name + "' takes no value");
            }
            parsed.flags.push_back(name);
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            throw UsageError("option '" + name + "' needs a value");
        }
        if (!parsed.values.emplace(name, value).second) {
            throw UsageError("option '" + name + "' is given twice");
        }
    }
    return parsed;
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
