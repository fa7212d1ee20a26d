#include "arguments.h"
#include "commands.h"

#include <ostream>

namespace cli {

namespace {

int RunConvert(const std::vector<std::string> &, std::ostream &, std::ostream &) {
    throw UsageError("this command is not available yet");
}

} // namespace

const Command kConvertCommand = {
    "convert",
    "(not available yet)",
    "Usage: tessaro-cli convert\n\nNot available yet.\n",
    RunConvert,
};

} // namespace cli
