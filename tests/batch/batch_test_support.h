#pragma once

// A scratch folder for the tests of coordinate files, and the few file
// helpers they share.

#include "batch/batch_run.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace batch::testing_support {

/// A fresh folder under /tmp, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/tessaro-batch-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            m_dir = pattern;
            chmod(m_dir.c_str(), 0755); // readable by the user a test switches to
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool Ok() const { return !m_dir.empty(); }
    std::string PathOf(const std::string &name) const { return m_dir + "/" + name; }

    /// Writes @p bytes to the file @p name and returns its path.
    std::string Put(const std::string &name, const std::string &bytes) const {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::string m_dir;
};

/// The whole content of @p path, or "(missing)" when it cannot be read.
inline std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "(missing)";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Runs as an unprivileged user for its lifetime when the tests run as root,
/// so that the permission bits of a folder apply.
class WithoutRoot {
public:
    WithoutRoot() : m_wasRoot(geteuid() == 0) {
        if (m_wasRoot && seteuid(65534) != 0) {
            m_wasRoot = false;
        }
    }
    ~WithoutRoot() {
        if (m_wasRoot && seteuid(0) != 0) {
            std::abort();
        }
    }
    WithoutRoot(const WithoutRoot &) = delete;
    WithoutRoot &operator=(const WithoutRoot &) = delete;

    /// Whether permission bits now apply (not root, or root could step down).
    static bool PermissionsApply() { return geteuid() != 0; }

private:
    bool m_wasRoot;
};

/// The default set of @p slot, forward. For "54-80" and the small coordinates
/// of the tests: (x, y) -> (x - 58.37, y - 58.81) to four decimals.
inline core::PreparedTransform DefaultForward(core::Slot slot) {
    return core::PreparedTransform(core::ParameterStore().Get(slot),
                                   core::TransformDirection::Forward);
}

/// Runs the file at @p path to its end, or to the error that stops it.
/// @return the error's text, empty when there was none
inline std::string RunAll(const std::string &path, const std::string &separator,
                          const core::PreparedTransform &transform, BatchState &state,
                          BatchLog &log) {
    try {
        BatchRun run(path, separator, transform, state, log);
        while (!run.Step(1000)) {
        }
    } catch (const core::Error &e) {
        return e.what();
    }
    return {};
}

} // namespace batch::testing_support
