#pragma once

#include <cstdint>
#include <string>

namespace batch {

/// What a batch run leaves for the save, one per process.
struct BatchState {
    /// Reading passes of the current or last run: one per record read,
    /// skipped all-zero records included. It numbers the entries of its pass.
    std::int64_t LineCount = 0;
    /// Extension of the last source file's name with its dot, in the letter
    /// case of the name (".prn", ".PRN", ".dat"); empty without one.
    std::string SourceExtension;

    void Reset() {
        LineCount = 0;
        SourceExtension.clear();
    }
};

} // namespace batch
