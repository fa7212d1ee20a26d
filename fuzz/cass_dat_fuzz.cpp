// Fuzz target: a CASS .dat file (name,code,y,x,H) converted into a .dat file
// of the same plane reference, and that file converted again. Whatever the
// bytes, a run gives a file or a core::Error naming the input; and what the
// first run wrote reads back and is written again byte for byte: no name,
// code or height is lost or moved on the way back.
#include "exchange/point_file.h"

#include "core/atomic_file.h"
#include "core/error.h"
#include "geodesy/chain.h"
#include "geodesy/reference.h"

#include "fuzz_folder.h"
#include <cstdlib>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using fuzz::Folder;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    static const geodesy::Reference kPlane = geodesy::ParseReference("cgcs2000:gk3:38");
    static const geodesy::Chain kChain(kPlane, kPlane);
    const std::string input = Folder() + "/input.dat";
    const std::string first = Folder() + "/first.dat";
    const std::string second = Folder() + "/second.dat";
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    unlink(first.c_str());
    try {
        exchange::ConvertPointFile(input, exchange::FileFormat::CassDat, first,
                                   exchange::FileFormat::CassDat, kChain, {});
    } catch (const core::Error &e) {
        if (std::string(e.what()).find("input.dat") == std::string::npos) {
            std::abort();
        }
        return 0;
    }
    try {
        exchange::ConvertPointFile(first, exchange::FileFormat::CassDat, second,
                                   exchange::FileFormat::CassDat, kChain, {});
    } catch (const core::Error &) {
        std::abort(); // what was written does not read back
    }
    if (core::ReadWholeFile(first) != core::ReadWholeFile(second)) {
        std::abort();
    }
    return 0;
}
