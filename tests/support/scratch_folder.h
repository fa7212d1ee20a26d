#pragma once

// A scratch folder for tests that write files, and the two file helpers that
// go with it: the whole content of a file, and the names in a folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

/// A fresh folder under the test's temporary folder, removed with everything
/// in it at the end, even where a test took a write permission away.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = ::testing::TempDir() + "tessaro-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            m_dir = pattern;
            chmod(m_dir.c_str(), 0755); // readable by the user a test switches to
        }
    }
    ~ScratchFolder() {
        if (m_dir.empty()) {
            return;
        }
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(m_dir, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(m_dir, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    /// Whether the folder could be made.
    bool Ok() const { return !m_dir.empty(); }
    /// The folder itself, without a trailing slash.
    const std::string &Path() const { return m_dir; }
    /// The path of @p name inside the folder (a name may hold a subfolder).
    std::string PathOf(const std::string &name) const { return m_dir + "/" + name; }

    /// Writes @p bytes to the file @p name, replacing it, and returns its path.
    std::string Put(const std::string &name, const std::string &bytes) const {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

private:
    std::string m_dir;
};

/// The whole content of @p path, or "(missing)" when it cannot be read (a
/// folder cannot).
inline std::string Slurp(const std::string &path) {
    std::error_code ignored;
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path, ignored)) {
        return "(missing)";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The names in @p folder, sorted: to see that no temporary file was left.
inline std::set<std::string> Names(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

} // namespace testing_support
