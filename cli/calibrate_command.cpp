#include "arguments.h"
#include "commands.h"

#include <ostream>

namespace cli {

namespace {

int RunCalibrate(const std::vector<std::string> &, std::ostream &, std::ostream &) {
    throw UsageError("this command is not available yet");
}

} // namespace

const Command kCalibrateCommand = {
    "calibrate",
    "(not available yet)",
    "Usage: tessaro-cli calibrate\n\nNot available yet.\n",
    RunCalibrate,
};

} // namespace cli
