#pragma once

#include "arguments.h"

#include <iosfwd>
#include <span>
#include <string_view>

namespace cli {

/// One subcommand of tessaro-cli. RunCli registers its options with the
/// command-line parser, and handles "-h"/"--help" and "--version" for it.
/// Run gets what was parsed; it throws UsageError for a wrong command line
/// and core::Error for a failure, which RunCli turns into a message naming
/// the command and an exit status.
struct Command {
    std::string_view name;
    std::string_view summary;            ///< one line for the general help
    std::string_view help;               ///< the text of "tessaro-cli NAME --help"
    std::span<const OptionSpec> options; ///< every option it accepts
    int (*run)(const ParsedArguments &parsed, std::ostream &out, std::ostream &err);
};

/// tessaro-cli point: converts one point.
extern const Command kPointCommand;
/// tessaro-cli params: prints the parameter sets as a parameter file.
extern const Command kParamsCommand;
/// tessaro-cli calibrate: solves a parameter set from common points.
extern const Command kCalibrateCommand;
/// tessaro-cli convert: converts a coordinate file.
extern const Command kConvertCommand;
/// tessaro-cli zone: the Gauss–Krüger zones of a point.
extern const Command kZoneCommand;

} // namespace cli
