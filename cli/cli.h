#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

/// Exit statuses of tessaro-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1; ///< the work failed (bad data, no route, a file)
inline constexpr int kExitUsage = 2; ///< the command line is wrong

/// Runs tessaro-cli with @p args (the words after the program name).
/// Results go to @p out, which is flushed at the end; errors, one line each,
/// to @p err. A write to @p out that throws core::Error (as tessaro-cli's
/// standard output does when a write fails: "cannot write to standard
/// output: No space left on device") ends the command with that message and
/// kExitError, like any other failure.
/// @return the exit status
int RunCli(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace cli
