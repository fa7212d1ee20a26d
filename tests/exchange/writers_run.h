#pragma once

// The real program run in a test's folder, and Python scripts run against
// what it wrote, for the writers' tests.

#include "exchange_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace exchange::testing {

inline std::string ShellQuoted(const std::string &text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

class WriterFolder : public ExchangeFolder {
protected:
    struct Run {
        int status;
        std::string out;
        std::string err;
    };

    // @p command run by bash in the test's folder; its output and errors kept.
    Run Shell(const std::string &command) {
        const std::string line =
            "cd " + ShellQuoted(PathOf("")) + " && { " + command + " ; } > .run-out 2> .run-err";
        const int status = std::system(("bash -c " + ShellQuoted(line)).c_str());
        Run run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(PathOf(".run-out")),
                Slurp(PathOf(".run-err"))};
        std::filesystem::remove(PathOf(".run-out"));
        std::filesystem::remove(PathOf(".run-err"));
        return run;
    }

    // A file system of 64 KiB mounted at the folder @p name, where mounting
    // works (as root); false where it does not. Unmounted after the test.
    bool MountSmallDisk(const std::string &name) {
        std::filesystem::create_directory(PathOf(name));
        const std::string mount =
            "mount -t tmpfs -o size=64k tmpfs " + ShellQuoted(PathOf(name)) + " 2> /dev/null";
        if (std::system(mount.c_str()) != 0) {
            return false;
        }
        m_mounted.push_back(PathOf(name));
        return true;
    }

    void TearDown() override {
        for (const std::string &folder : m_mounted) {
            EXPECT_EQ(std::system(("umount " + ShellQuoted(folder)).c_str()), 0);
        }
        ExchangeFolder::TearDown();
    }

    // The names in the folder @p name of the test's folder.
    std::vector<std::string> NamesIn(const std::string &name) const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(PathOf(name))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A disk that fills up while a file of @p extension is written over
    // @p old: the old file stays, and nothing else is left on the disk.
    void ExpectAFullDiskKeepsTheOldFile(const std::string &extension, const std::string &old) {
        if (!MountSmallDisk("disk")) {
            GTEST_SKIP() << "no file system can be mounted here";
        }
        {
            std::ofstream big(PathOf("big.csv"));
            for (int i = 0; i < 60000; ++i) {
                big << "P" << i << "," << 3378000 + i << ".125,38500000." << i % 1000 << ","
                    << i % 97 << ".5\n";
            }
        }
        const std::string target = "disk/old." + extension;
        Put(target, old);
        const Run run = Convert("--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 big.csv " + target);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.starts_with("tessaro-cli convert: Cannot write file \"" + target +
                                        "\". No space left on device"))
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(Slurp(PathOf(target)) == old);
        EXPECT_EQ(NamesIn("disk"), std::vector<std::string>{"old." + extension});
    }

    // tessaro-cli convert with @p arguments, in the test's folder.
    Run Convert(const std::string &arguments, const std::string &before = "") {
        return Shell(before + " " + ShellQuoted(TESSARO_CLI_PATH) + " convert " + arguments);
    }

    // Whether a python3 can import @p module, the client a test checks
    // with: the one on the PATH, else the system's (whose Debian packages
    // another python3 first on the PATH does not see). Python() runs it.
    bool HasPython(const std::string &module) {
        for (const std::string python : {"python3", "/usr/bin/python3"}) {
            const std::string check = python + " -c 'import " + module + "' > /dev/null 2>&1";
            if (std::system(check.c_str()) == 0) {
                m_python = python;
                return true;
            }
        }
        return false;
    }

    // The Python script @p script run on the file @p name; what it prints.
    Run Python(const std::string &script, const std::string &name) {
        Put(".check.py", script);
        return Shell("PYTHONIOENCODING=utf-8 " + m_python + " .check.py " + ShellQuoted(name));
    }

private:
    std::string m_python = "python3";
    std::vector<std::string> m_mounted;
};

} // namespace exchange::testing
