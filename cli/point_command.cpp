#include "arguments.h"
#include "cli.h"
#include "commands.h"
#include "core/conversion_route.h"
#include "core/error.h"
#include "core/number_text.h"
#include "parameter_option.h"

#include <array>
#include <ostream>

namespace cli {

namespace {

constexpr std::array<OptionSpec, 3> kOptions = {{
    {"--from", true},
    {"--to", true},
    {"--params", true},
}};

core::Real Coordinate(const std::string &text, std::string_view name) {
    core::Real value = 0;
    if (!core::ToNumber(text, value)) {
        if (core::IsNumber(text)) {
            throw core::Error(std::string(name) + " is out of range: '" + text + "'");
        }
        throw core::Error(std::string(name) + " is not a number: '" + text + "'");
    }
    return value;
}

int RunPoint(const ParsedArguments &parsed, std::ostream &out, std::ostream &) {
    const core::CoordinateSystem source = RequiredSystem(parsed, "--from");
    const core::CoordinateSystem target = RequiredSystem(parsed, "--to");
    const core::ParameterStore store = StoreFromOptions(parsed);
    if (parsed.positionals.size() != 2) {
        throw UsageError("expected two coordinates, x (northing) and y (easting)");
    }
    const std::optional<core::Route> route = core::ConversionRoute(source, target);
    if (!route) {
        throw core::Error("there is no conversion from " + std::string(core::Caption(source)) +
                          " to " + std::string(core::Caption(target)));
    }
    const core::Real x = Coordinate(parsed.positionals[0], "x");
    const core::Real y = Coordinate(parsed.positionals[1], "y");
    const core::Point result =
        core::PreparedTransform(store.Get(route->slot), route->direction).Apply(x, y);
    std::string line = core::FormatCoordinate(result.first);
    line += ' ';
    core::AppendCoordinate(line, result.second);
    line += '\n';
    out << line;
    return kExitOk;
}

} // namespace

const Command kPointCommand = {
    "point",
    "convert one point from one system to another",
    "Usage: tessaro-cli point --from SYS --to SYS [--params FILE] [--] x y\n"
    "\n"
    "Converts the point (x, y) of system --from into system --to and prints the\n"
    "result as two numbers with four decimals, X then Y, separated by a space.\n"
    "x and X are northings, y and Y eastings, in metres. With the default\n"
    "parameters an easting is written without its leading zone digits \"38\".\n"
    "\n"
    "  --from SYS     the system of x and y: 54, 80, CJ or M\n"
    "  --to SYS       the system to convert into: 54, 80, CJ or N\n"
    "  --params FILE  load the parameter sets from FILE over the defaults\n"
    "\n"
    "A negative coordinate needs no '--': '-58.37' is read as a number.\n"
    "\n"
    "Example:\n"
    "  tessaro-cli point --from 54 --to CJ 2570000 430000\n"
    "  40155.7325 43391.9779\n",
    kOptions,
    RunPoint,
};

} // namespace cli
