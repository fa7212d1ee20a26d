#pragma once

// What the tests of coordinate files share: the scratch folder, a user
// without root, the default transform and a whole run.

#include "batch/batch_run.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace batch::testing_support {

using ::testing_support::ScratchFolder;
using ::testing_support::Slurp;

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
