#pragma once

// Running tessaro-cli's commands in-process, as the command-line tests do.

#include "cli/cli.h"

#include <sstream>
#include <string>
#include <vector>

namespace cli {

/// What one run printed and returned.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

/// Runs the command line @p args (without the program's name) and keeps
/// what it writes to standard output and standard error.
inline CliRun Cli(const std::vector<std::string> &args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli(args, out, err);
    return {status, out.str(), err.str()};
}

/// The numbers of @p line separated by blanks, up to the first that is none.
inline std::vector<double> Numbers(const std::string &line) {
    std::istringstream in(line);
    std::vector<double> values;
    double v = 0;
    while (in >> v) {
        values.push_back(v);
    }
    return values;
}

} // namespace cli
