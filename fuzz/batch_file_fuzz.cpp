// Fuzz target: a whole conversion run over a file, then the save of its
// results. The first byte picks the extension (.prn, .txt, .csv or .dat with
// the separator ";"); the rest is the file. Whatever the bytes, the run ends
// at the file's end or with an error naming a line, and the result file holds
// only well-formed records: no "nan", no "inf", nothing half-written.
#include "batch/batch_log.h"
#include "batch/batch_result_writer.h"
#include "batch/batch_run.h"
#include "batch/batch_state.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include "fuzz_folder.h"
#include <cstdlib>
#include <cstring>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using fuzz::Folder;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const char *const kExtensions[] = {".prn", ".txt", ".csv", ".dat"};
    const std::string source = Folder() + "/source" + kExtensions[data[0] % 4];
    {
        std::ofstream file(source, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data) + 1,
                   static_cast<std::streamsize>(size - 1));
    }
    const core::ParameterStore store;
    const core::PreparedTransform transform(
        store.Get(core::Slot::S54_CJ), (data[0] & 0x10) != 0 ? core::TransformDirection::Inverse
                                                             : core::TransformDirection::Forward);
    batch::BatchState state;
    batch::BatchLog log;
    try {
        batch::BatchRun run(source, ";", transform, state, log);
        while (!run.Step(4096)) {
        }
    } catch (const core::Error &e) {
        if (std::strlen(e.what()) == 0) {
            std::abort();
        }
    }
    if (log.ResultEntries().EntryCount() > log.SourceEntries().EntryCount()) {
        std::abort();
    }
    const std::string result = Folder() + "/result.txt";
    try {
        batch::SaveBatchResult(result, log, ",");
    } catch (const core::Error &) {
        return 0;
    }
    std::string text = core::ReadWholeFile(result);
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3); // a source with a byte-order mark gives a result with one
    }
    if (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos ||
        (!text.empty() && !text.ends_with("\r\n"))) {
        std::abort();
    }
    return 0;
}
