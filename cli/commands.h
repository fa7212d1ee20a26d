#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// One subcommand of tessaro-cli. Run throws UsageError for a wrong command
/// line and core::Error for a failure; RunCli turns both into a message and an
/// exit status.
struct Command {
    std::string_view name;
    std::string_view summary; ///< one line for the general help
    std::string_view help;    ///< the text of "tessaro-cli NAME --help"
    int (*run)(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
};

/// tessaro-cli point: converts one point.
extern const Command kPointCommand;
/// tessaro-cli params: prints the parameter sets as a parameter file.
extern const Command kParamsCommand;
/// tessaro-cli calibrate: solves a parameter set from common points.
extern const Command kCalibrateCommand;
/// tessaro-cli convert: converts a coordinate file.
extern const Command kConvertCommand;

} // namespace cli
