#include "arguments.h"
#include "commands.h"

#include <ostream>

namespace cli {

namespace {

int RunParams(const std::vector<std::string> &, std::ostream &, std::ostream &) {
    throw UsageError("this command is not available yet");
}

} // namespace

const Command kParamsCommand = {
    "params",
    "(not available yet)",
    "Usage: tessaro-cli params\n\nNot available yet.\n",
    RunParams,
};

} // namespace cli
