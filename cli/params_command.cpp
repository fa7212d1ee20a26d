#include "arguments.h"
#include "cli.h"
#include "commands.h"
#include "parameter_option.h"

#include "calibration/parameter_file.h"

#include <array>
#include <ostream>

namespace cli {

namespace {

constexpr std::array<OptionSpec, 1> kOptions = {{
    {"--params", true},
}};

int RunParams(const ParsedArguments &parsed, std::ostream &out, std::ostream &) {
    if (!parsed.positionals.empty()) {
        throw UsageError("unexpected argument '" + parsed.positionals.front() + "'");
    }
    out << calibration::NewParameterFileText(StoreFromOptions(parsed));
    return kExitOk;
}

} // namespace

const Command kParamsCommand = {
    "params",
    "print the parameter sets as a parameter file",
    "Usage: tessaro-cli params [--params FILE]\n"
    "\n"
    "Prints the four parameter sets 54-80, 54-CJ, 80-CJ and M-N as the text of a\n"
    "newly written parameter file: a section per set with the keys a, b, c, d,\n"
    "each value with up to 15 significant digits. Lines end with CR LF, as in\n"
    "the file, so 'tessaro-cli params > sets.pcs' writes a parameter file.\n"
    "\n"
    "  --params FILE  load the parameter sets from FILE over the defaults\n"
    "\n"
    "Example:\n"
    "  tessaro-cli params --params survey.pcs\n",
    kOptions,
    RunParams,
};

} // namespace cli
