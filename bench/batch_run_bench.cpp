// The library side of a batch run in the window: a BatchRun stepped in
// slices of records as a timer would, keeping every entry, then the save.
// Prints the times and the memory the kept entries take per point.
//
//   batch_run_bench FILE [RECORDS_PER_STEP]
#include "batch/batch_result_writer.h"
#include "batch/batch_run.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Resident memory of this process in bytes, from /proc/self/statm.
long long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: batch_run_bench FILE [RECORDS_PER_STEP]\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::size_t perStep = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 50000;
    const core::PreparedTransform transform(core::ParameterStore().Get(core::Slot::S54_CJ),
                                            core::TransformDirection::Forward);
    try {
        batch::BatchState state;
        batch::BatchLog log;
        const long long before = ResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        batch::BatchRun run(path, "", transform, state, log);
        std::size_t steps = 0;
        while (!run.Step(perStep)) {
            ++steps;
        }
        const double runSeconds = SecondsSince(start);
        const long long kept = ResidentBytes() - before;

        const std::string out = path + ".saved";
        const auto saveStart = std::chrono::steady_clock::now();
        batch::SaveBatchResult(out, log, state.SourceSeparator);
        const double saveSeconds = SecondsSince(saveStart);
        unlink(out.c_str());

        const double points = static_cast<double>(log.ResultCount());
        std::printf("run:  %.3f s for %lld points in %zu steps of %zu (%.2f million points/s)\n",
                    runSeconds, static_cast<long long>(state.LineCount), steps + 1, perStep,
                    points / runSeconds / 1e6);
        std::printf("kept: %.1f bytes a point (resident memory grew by %.1f MiB)\n",
                    static_cast<double>(kept) / points, static_cast<double>(kept) / 1048576.0);
        std::printf("save: %.3f s (%.2f million points/s)\n", saveSeconds,
                    points / saveSeconds / 1e6);
        return 0;
    } catch (const core::Error &e) {
        std::fprintf(stderr, "batch_run_bench: %s\n", e.what());
        return 1;
    }
}
