#pragma once

#include "core/coordinate_system.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// A command line that does not follow a command's usage (exit status 2).
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string &text) : std::runtime_error(text) {}
};

/// An option a command accepts: "--name VALUE" (or "--name=VALUE") when it
/// takes a value, "--name" alone otherwise.
struct OptionSpec {
    std::string_view name; ///< with its leading "--"
    bool takesValue;
};

/// A command line as the parser left it: the options given and the
/// positional arguments.
struct ParsedArguments {
    std::map<std::string, std::string, std::less<>> values; ///< options with a value
    std::vector<std::string> flags;                         ///< options without one
    std::vector<std::string> positionals;

    /// The value of @p name, if given.
    std::optional<std::string> Value(std::string_view name) const;
    /// Whether the flag @p name was given.
    bool Has(std::string_view name) const;
};

/// The system named by a command-line word: "54", "80", "CJ", "M" or "N" in
/// any letter case, or a system's exact caption ("1954北京坐标").
std::optional<core::CoordinateSystem> SystemFromArgument(std::string_view text);

/// The system of the required option @p name (such as "--from").
/// @throws UsageError when it is missing or names no system
core::CoordinateSystem RequiredSystem(const ParsedArguments &parsed, std::string_view name);

} // namespace cli
