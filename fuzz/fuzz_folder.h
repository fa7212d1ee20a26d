#pragma once

// The folder a fuzz target writes its files in: made once per run, in memory
// where possible (a written file is synced to disk).

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

inline const std::string &Folder() {
    static const std::string folder = [] {
        char shm[] = "/dev/shm/tessaro-fuzz-XXXXXX";
        if (mkdtemp(shm) != nullptr) {
            return std::string(shm);
        }
        char tmp[] = "/tmp/tessaro-fuzz-XXXXXX";
        if (mkdtemp(tmp) == nullptr) {
            std::abort();
        }
        return std::string(tmp);
    }();
    return folder;
}

} // namespace fuzz
