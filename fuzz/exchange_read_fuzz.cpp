// Fuzz target: the readers of workbooks and KML (exchange::ReadPointFile,
// through the GDAL module loaded at run time). The first byte picks the kind
// (.xlsx, .kml or .kmz) and, for a workbook, whether its coordinates are
// taken as B L or as plane x y; the rest is the file. Whatever the bytes,
// the read gives points or a core::Error whose message names the file and
// holds no byte of a binary file (no NUL, no control character).
#include "exchange/point_file.h"

#include "core/error.h"
#include "geodesy/reference.h"

#include "fuzz_folder.h"
#include <cstdlib>
#include <cstring>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using fuzz::Folder;

// A message as the user may see it: text only, naming the file.
void CheckMessage(const std::string &message, const std::string &path) {
    if (message.empty() || message.find(path) == std::string::npos) {
        std::abort();
    }
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\n' && c != '\t') {
            std::abort();
        }
    }
}

} // namespace

// libkml, which GDAL reads KMZ with, leaks what it allocates for a zip it
// cannot open; the leak checker is to report our leaks, not its.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libkmlbase.so\nleak:libkmldom.so\nleak:libkmlengine.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    struct Kind {
        const char *extension;
        exchange::FileFormat format;
    };
    static const Kind kKinds[] = {{".xlsx", exchange::FileFormat::Xlsx},
                                  {".kml", exchange::FileFormat::Kml},
                                  {".kmz", exchange::FileFormat::Kmz}};
    const Kind &kind = kKinds[data[0] % 3];
    static const geodesy::Reference kGeodetic = geodesy::ParseReference("wgs84:blh");
    static const geodesy::Reference kPlane = geodesy::ParseReference("cgcs2000:gk3:38");
    const bool plane = kind.format == exchange::FileFormat::Xlsx && (data[0] & 0x10) != 0;
    const std::string path = Folder() + "/points" + kind.extension;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data) + 1,
                   static_cast<std::streamsize>(size - 1));
    }
    try {
        (void)exchange::ReadPointFile(path, kind.format, plane ? kPlane : kGeodetic);
    } catch (const core::Error &e) {
        CheckMessage(e.what(), path);
    }
    return 0;
}
