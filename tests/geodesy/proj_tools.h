#pragma once

// Runs PROJ's cct on a list of points through a pipe, for the comparisons.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace geodesy_test {

using Triple = std::array<double, 3>;

/// The output of a shell command.
inline std::string RunCommand(const std::string &command) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return output;
}

/// @p points through `cct -d 12 PIPELINE`, each as x y z (in cct's order).
inline std::vector<Triple> RunCct(const std::string &pipeline, const std::vector<Triple> &points) {
    char path[] = "/tmp/tessaro-cct-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_NE(fd, -1);
    close(fd);
    {
        std::ofstream file(path);
        file.precision(17);
        for (const Triple &p : points) {
            file << p[0] << ' ' << p[1] << ' ' << p[2] << " 0\n";
        }
    }
    const std::string output =
        RunCommand(std::string(TESSARO_CCT) + " -d 12 " + pipeline + " " + path);
    std::remove(path);
    std::vector<Triple> result;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Triple t{};
        fields >> t[0] >> t[1] >> t[2];
        result.push_back(t);
    }
    EXPECT_EQ(result.size(), points.size()) << pipeline;
    return result;
}

/// PROJ's ellipsoid parameters for a named ellipsoid.
inline std::string ProjEllipsoid(double a, double rf) {
    std::ostringstream text;
    text.precision(17);
    text << "+a=" << a << " +rf=" << rf;
    return text.str();
}

} // namespace geodesy_test
