/*
 * Finds libtessaro_gdal.so near the running program, opens it and forwards layer reads, layer
 * writes and geoid grid reads through the function table its entry point returns. The forwarding
 * functions go through Load, which searches until one search succeeds and from then on hands out
 * the stored table, all under a mutex. A failed search is not remembered, so a later call tries
 * again. Geoid grids take this path once ReadGeoidGridsThroughGdal has registered its reader.
 */
#include "gdal_module.h"

#include "core/error.h"

#include <array>
#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace exchange::detail {

namespace {

constexpr const char *kModule = "libtessaro_gdal.so";

// The folder of the running program.
std::string ProgramFolder() {
    std::array<char, PATH_MAX> path{};
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return ".";
    }
    const std::string program(path.data(), static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

// The module beside the program: lib/tessaro/ of an installed program, or
// exchange/ of the build tree (whose programs lie one to three folders down).
const LayerFunctions &Load() {
    static std::mutex mutex;
    static const LayerFunctions *functions = nullptr;
    const std::lock_guard lock(mutex);
    if (functions != nullptr) {
        return *functions;
    }
    const std::string folder = ProgramFolder();
    const std::string candidates[] = {
        folder + "/../lib/tessaro/" + kModule, folder + "/../exchange/" + kModule,
        folder + "/../../exchange/" + kModule, folder + "/../../../exchange/" + kModule};
    std::string failures;
    for (const std::string &candidate : candidates) {
        if (access(candidate.c_str(), F_OK) != 0) {
            continue;
        }
        // RTLD_NOW resolves the module's symbols here, so a missing GDAL library shows as a failed
        // open whose reason joins the final message, not as a crash in a later call. The handle
        // stays open because the table points into the module.
        void *module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            failures += std::string("; ") + dlerror();
            continue;
        }
        using Entry = const LayerFunctions *(*)();
        auto entry = reinterpret_cast<Entry>(dlsym(module, "tessaro_gdal_layer_functions"));
        if (entry == nullptr) {
            failures += std::string("; ") + dlerror();
            continue;
        }
        functions = entry();
        functions->useSignalCleanup(core::ThisSignalCleanup());
        return *functions;
    }
    throw core::Error("workbooks, KML, DXF and GIS layers are read and written by " +
                      std::string(kModule) + ", which is not installed beside the program (" +
                      folder + "/../lib/tessaro/)" + failures);
}

} // namespace

WriteSummary WriteLayerFile(const std::string &path, FileFormat format, const PointRows &rows,
                            const geodesy::Reference &reference) {
    return Load().write(path, format, rows, reference);
}

PointLines ReadLayerFile(const std::string &path, FileFormat format,
                         const geodesy::Reference &reference, const ReadOptions &options,
                         core::ByteSink &lines) {
    return Load().read(path, format, reference, options, lines);
}

} // namespace exchange::detail

namespace exchange {

void ReadGeoidGridsThroughGdal() {
    // Registering does not load the module; that waits for the first grid the reader is called
    // for.
    geodesy::SetGeoidReader([](const std::string &path) { return detail::Load().readGrid(path); });
}

} // namespace exchange
