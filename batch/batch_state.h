#pragma once

#include <cstdint>
#include <string>

namespace batch {

/// What a batch run leaves for the save, one per process.
struct BatchState {
    /// Reading passes of the current or last run: one per record read,
    /// skipped all-zero records and a record that stopped the run included;
    /// blank lines count none. It numbers the entries of its pass.
    std::int64_t LineCount = 0;
    /// Extension of the last source file's name with its dot, in the letter
    /// case of the name (".prn", ".PRN", ".dat"); empty without one.
    std::string SourceExtension;
    /// The separator the last source was read with, as typed (UTF-8): " " for
    /// ".prn", "\t" for ".txt", "," for ".csv" (any letter case), otherwise
    /// the separator typed for the run. Records saved "in the source's
    /// format" use it.
    std::string SourceSeparator;

    void Reset() {
        LineCount = 0;
        SourceExtension.clear();
        SourceSeparator.clear();
    }
};

} // namespace batch
