#pragma once

// A scratch folder for the tests of coordinate files, and the few file
// helpers they share.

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

} // namespace batch::testing_support
