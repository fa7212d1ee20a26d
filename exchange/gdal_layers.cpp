// Workbooks (read), KML and GIS layers through GDAL/OGR: the only file of the
// program that talks to GDAL (with layer_crs.cpp). GDAL's messages are
// caught and become the reasons of our errors; GDAL prints nothing.
#include "gdal_module.h"
#include "layer_crs.h"
#include "point_rows.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/text_lines.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_minixml.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace exchange::detail {

namespace {

// The drivers the program reads and writes with (the /vsizip/ and such
// file systems need none), by the functions that register them, in the
// order GDALAllRegister takes them: a file is opened by the first that
// reads it, and LIBKML, before KML, reads a placemark's extended data.
constexpr std::array<std::pair<const char *, const char *>, 9> kDrivers = {{
    {"GTiff", "GDALRegister_GTiff"},
    {"GPKG", "RegisterOGRGeoPackage"},
    {"ESRI Shapefile", "RegisterOGRShape"},
    {"GeoJSON", "RegisterOGRGeoJSON"},
    {"LIBKML", "RegisterOGRLIBKML"},
    {"KML", "RegisterOGRKML"},
    {"XLSX", "RegisterOGRXLSX"},
    {"ODS", "RegisterOGRODS"},
    {"XLS", "RegisterOGRXLS"},
}};

// Registers the drivers of kDrivers alone: GDALAllRegister registers two
// hundred and loads their plugins, some 10 MiB more memory for every run.
// A GDAL built without one of them (or with it as a plugin) gets all.
void RegisterDrivers() {
    static std::once_flag once;
    std::call_once(once, [] {
        CPLSetConfigOption("CPL_DEBUG", "OFF");
        // The registering functions looked up in GDAL's own library, so
        // that one a build lacks is no error of linking.
        Dl_info info{};
        void *gdal = nullptr;
        if (dladdr(reinterpret_cast<void *>(&GDALAllRegister), &info) != 0 &&
            info.dli_fname != nullptr) {
            gdal = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        }
        bool all = gdal != nullptr;
        for (const auto &[name, function] : kDrivers) {
            if (!all || GDALGetDriverByName(name) != nullptr) {
                continue;
            }
            void *address = dlsym(gdal, function);
            if (address == nullptr) {
                all = false;
                break;
            }
            reinterpret_cast<void (*)()>(address)();
            all = GDALGetDriverByName(name) != nullptr;
        }
        if (gdal != nullptr) {
            dlclose(gdal);
        }
        if (!all) {
            GDALAllRegister();
        }
    });
}

// Catches GDAL's messages on this thread for as long as it lives.
class GdalMessages {
public:
    GdalMessages() { CPLPushErrorHandlerEx(&GdalMessages::Take, this); }
    ~GdalMessages() { CPLPopErrorHandler(); }
    GdalMessages(const GdalMessages &) = delete;
    GdalMessages &operator=(const GdalMessages &) = delete;

    bool Failed() const { return !m_failures.empty(); }

    // GDAL's warnings, each once.
    std::vector<std::string> Warnings() const {
        std::vector<std::string> said;
        for (const std::string &line : m_warnings) {
            if (std::find(said.begin(), said.end(), line) == said.end()) {
                said.push_back(line);
            }
        }
        return said;
    }

    // @p what, then GDAL's failures (else its warnings) after a colon.
    std::string Reason(const std::string &what) const {
        const std::vector<std::string> &said = m_failures.empty() ? m_warnings : m_failures;
        if (said.empty()) {
            return what;
        }
        std::string text;
        for (const std::string &line : said) {
            text += (text.empty() ? "" : "; ") + line;
        }
        return what + ": " + text;
    }

private:
    static void CPL_STDCALL Take(CPLErr kind, CPLErrorNum, const char *message) {
        auto *self = static_cast<GdalMessages *>(CPLGetErrorHandlerUserData());
        if (self == nullptr || message == nullptr) {
            return;
        }
        if (kind == CE_Failure || kind == CE_Fatal) {
            self->m_failures.emplace_back(message);
        } else if (kind == CE_Warning) {
            self->m_warnings.emplace_back(message);
        }
    }

    std::vector<std::string> m_failures;
    std::vector<std::string> m_warnings;
};

const char *DriverName(FileFormat format) {
    switch (format) {
    case FileFormat::Kml:
    case FileFormat::Kmz:
        // GDAL's KML driver writes as it goes; LIBKML builds the whole
        // document first and took 300 s for 20 000 placemarks.
        return "KML";
    case FileFormat::GeoPackage:
        return "GPKG";
    case FileFormat::Shapefile:
        return "ESRI Shapefile";
    case FileFormat::GeoJson:
        return "GeoJSON";
    case FileFormat::Text:
    case FileFormat::CassDat:
    case FileFormat::Xlsx: // read by the workbook drivers, written by libxlsxwriter
    case FileFormat::Dxf:  // written by a writer of our own, not read
        break;
    }
    return "";
}

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemOf(const std::string &path) {
    const std::string base = BaseOf(path);
    const std::size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

[[noreturn]] void FailToWrite(const std::string &path, const char *what, int error) {
    throw core::Error(core::ErrorKind::FileUnwritable, {path, std::to_string(error)},
                      std::string(what) + " " + core::Quoted(path) + ". " + std::strerror(error));
}

// Files GDAL writes through "/vsitessaro/PATH": plain system calls behind a
// buffer of our own, which remember the first write, flush or close that
// failed. GDAL's GeoJSON and KML writers and its zip writer drop the result
// of their writes (a full disk gave a truncated file and exit 0); through
// these files no failure goes unseen.
constexpr const char *kCheckedPrefix = "/vsitessaro/";
thread_local int t_checkedError = 0;

struct CheckedFile {
    int fd = -1;
    std::string buffer;
    bool eof = false;
};

void Remember(int error) {
    if (t_checkedError == 0) {
        t_checkedError = error;
    }
}

const char *CheckedName(const char *name) {
    const std::size_t prefix = std::strlen(kCheckedPrefix);
    return std::strncmp(name, kCheckedPrefix, prefix) == 0 ? name + prefix : name;
}

bool DrainBuffer(CheckedFile &file) {
    const char *p = file.buffer.data();
    std::size_t left = file.buffer.size();
    while (left > 0) {
        const ssize_t written = write(file.fd, p, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Remember(errno);
            file.buffer.clear();
            return false;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    file.buffer.clear();
    return true;
}

int CheckedStat(void *, const char *name, VSIStatBufL *info, int) {
    return stat64(CheckedName(name), info);
}

int CheckedUnlink(void *, const char *name) {
    return unlink(CheckedName(name));
}

void *CheckedOpen(void *, const char *name, const char *access) {
    const std::string mode = access;
    const bool plus = mode.find('+') != std::string::npos;
    int flags = O_CLOEXEC;
    if (mode.starts_with('r')) {
        flags |= plus ? O_RDWR : O_RDONLY;
    } else if (mode.starts_with('w')) {
        flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    } else if (mode.starts_with('a')) {
        flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    } else {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = open(CheckedName(name), flags, 0666);
    if (fd < 0) {
        if (flags & O_CREAT) {
            Remember(errno);
        }
        return nullptr;
    }
    auto *file = new CheckedFile;
    file->fd = fd;
    return file;
}

vsi_l_offset CheckedTell(void *handle) {
    auto &file = *static_cast<CheckedFile *>(handle);
    const off_t at = lseek(file.fd, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<vsi_l_offset>(at) + file.buffer.size();
}

int CheckedSeek(void *handle, vsi_l_offset offset, int whence) {
    auto &file = *static_cast<CheckedFile *>(handle);
    if (!DrainBuffer(file)) {
        return -1;
    }
    file.eof = false;
    return lseek(file.fd, static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
}

size_t CheckedRead(void *handle, void *buffer, size_t size, size_t count) {
    auto &file = *static_cast<CheckedFile *>(handle);
    if (!DrainBuffer(file) || size == 0) {
        return 0;
    }
    auto *p = static_cast<char *>(buffer);
    std::size_t got = 0;
    const std::size_t wanted = size * count;
    while (got < wanted) {
        const ssize_t n = read(file.fd, p + got, wanted - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            file.eof = n == 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got / size;
}

int CheckedEof(void *handle) {
    return static_cast<CheckedFile *>(handle)->eof ? 1 : 0;
}

size_t CheckedWrite(void *handle, const void *bytes, size_t size, size_t count) {
    auto &file = *static_cast<CheckedFile *>(handle);
    file.buffer.append(static_cast<const char *>(bytes), size * count);
    if (file.buffer.size() >= (std::size_t{1} << 20) && !DrainBuffer(file)) {
        return 0;
    }
    return count;
}

int CheckedFlush(void *handle) {
    return DrainBuffer(*static_cast<CheckedFile *>(handle)) ? 0 : -1;
}

int CheckedTruncate(void *handle, vsi_l_offset size) {
    auto &file = *static_cast<CheckedFile *>(handle);
    if (!DrainBuffer(file) || ftruncate(file.fd, static_cast<off_t>(size)) != 0) {
        Remember(errno);
        return -1;
    }
    return 0;
}

int CheckedClose(void *handle) {
    auto *file = static_cast<CheckedFile *>(handle);
    bool ok = DrainBuffer(*file);
    if (close(file->fd) != 0) {
        Remember(errno);
        ok = false;
    }
    delete file;
    return ok ? 0 : -1;
}

void InstallCheckedFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        VSIFilesystemPluginCallbacksStruct *callbacks = VSIAllocFilesystemPluginCallbacksStruct();
        callbacks->stat = CheckedStat;
        callbacks->unlink = CheckedUnlink;
        callbacks->open = CheckedOpen;
        callbacks->tell = CheckedTell;
        callbacks->seek = CheckedSeek;
        callbacks->read = CheckedRead;
        callbacks->eof = CheckedEof;
        callbacks->write = CheckedWrite;
        callbacks->flush = CheckedFlush;
        callbacks->truncate = CheckedTruncate;
        callbacks->close = CheckedClose;
        VSIInstallPluginHandler(kCheckedPrefix, callbacks);
        VSIFreeFilesystemPluginCallbacksStruct(callbacks);
    });
}

// The files of a Shapefile beside its .shp.
bool IsShapefilePart(const std::string &extension) {
    static constexpr const char *kParts[] = {"shp", "shx", "dbf", "prj",    "cpg",
                                             "qix", "sbn", "sbx", "shp.xml"};
    return std::any_of(std::begin(kParts), std::end(kParts), [&](const char *part) {
        return core::EqualsIgnoringAsciiCase(extension, part);
    });
}

// SIGINT, SIGTERM and SIGHUP held back on this thread while it lives;
// one that came meanwhile is delivered at its end.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &held, &m_previous);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    HeldSignals(const HeldSignals &) = delete;
    HeldSignals &operator=(const HeldSignals &) = delete;

private:
    sigset_t m_previous{};
};

// The files GDAL writes for one target, made in a hidden folder beside it
// and moved into place by Commit() only; the folder and whatever is in it
// go when the object does, and on SIGINT, SIGTERM and SIGHUP.
class StagedOutput {
public:
    StagedOutput(std::string path, std::string_view kind)
        : m_path(std::move(path)), m_target(core::ReplacedFile(m_path)) {
        struct stat target {};
        if (stat(m_target.c_str(), &target) == 0) {
            if (S_ISDIR(target.st_mode)) {
                FailToWrite(m_path, "Cannot create file", EISDIR);
            }
            if (!S_ISREG(target.st_mode)) {
                // A device or a pipe cannot be replaced, and a layer is no
                // stream to send through it.
                throw core::Error(core::ErrorKind::NotARegularFile, {m_path},
                                  "Cannot write file " + core::Quoted(m_path) +
                                      ". It is not a regular file, and " + std::string(kind) +
                                      " is written whole as files of its own and moved into "
                                      "place: write it to a file");
            }
            if (access(m_target.c_str(), W_OK) != 0) {
                FailToWrite(m_path, "Cannot write file", errno);
            }
        }
        m_folder = FolderOf(m_target);
        if (char *real = realpath(m_folder.c_str(), nullptr)) {
            const std::string folder = real;
            std::free(real);
            if (folder == "/dev" || folder.starts_with("/dev/")) {
                throw core::Error(core::ErrorKind::FileUnwritable, {m_path, "0"},
                                  "Cannot create file " + core::Quoted(m_path) +
                                      ". /dev holds devices, not files of points");
            }
        }
        // The folder is made and handed to the signals' cleanup with those
        // signals held back, so that none comes between the two.
        bool made = false;
        int error = 0;
        {
            const HeldSignals held;
            std::string pattern = m_folder + "/.tessaro-XXXXXX";
            made = mkdtemp(pattern.data()) != nullptr;
            error = errno;
            if (made) {
                m_staging = pattern;
                m_signal = std::make_unique<core::FolderRemovedOnSignal>(m_staging);
            }
        }
        if (!made) {
            FailToWrite(m_path, "Cannot create file", error);
        }
    }
    ~StagedOutput() {
        for (const std::string &name : Files(m_staging)) {
            unlink((m_staging + "/" + name).c_str());
        }
        rmdir(m_staging.c_str());
    }
    StagedOutput(const StagedOutput &) = delete;
    StagedOutput &operator=(const StagedOutput &) = delete;

    // Where GDAL writes the target (named as the file a link leads to).
    std::string StagedPath() const { return m_staging + "/" + BaseOf(m_target); }
    // The folder it is written in.
    const std::string &Folder() const { return m_staging; }

    // Syncs every file made and renames it beside the target, the target
    // itself last; with @p shapefile, the parts of an older Shapefile of
    // that name that the new one has not (a .prj of another reference, an
    // index) are removed before the .shp goes in.
    void Commit(bool shapefile) {
        std::vector<std::string> names = Files(m_staging);
        const std::string base = BaseOf(m_target);
        std::erase(names, base);
        names.push_back(base);
        for (const std::string &name : names) {
            const std::string from = m_staging + "/" + name;
            const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || fsync(fd) != 0) {
                const int error = errno;
                if (fd >= 0) {
                    close(fd);
                }
                FailToWrite(m_path, "Cannot write file", error);
            }
            if (close(fd) != 0) {
                FailToWrite(m_path, "Cannot write file", errno);
            }
        }
        // The files go in with the signals held back, so that none leaves
        // a Shapefile of new and old parts.
        const HeldSignals held;
        for (const std::string &name : names) {
            if (name == base && shapefile) {
                RemoveStaleParts(names);
            }
            const std::string to = m_folder + "/" + name;
            if (rename((m_staging + "/" + name).c_str(), to.c_str()) != 0) {
                FailToWrite(m_path, "Cannot replace file", errno);
            }
        }
    }

private:
    void RemoveStaleParts(const std::vector<std::string> &made) const {
        const std::string stem = StemOf(m_target);
        for (const std::string &name : Files(m_folder)) {
            if (name.size() <= stem.size() + 1 || !name.starts_with(stem) ||
                name[stem.size()] != '.' || !IsShapefilePart(name.substr(stem.size() + 1)) ||
                std::find(made.begin(), made.end(), name) != made.end()) {
                continue;
            }
            unlink((m_folder + "/" + name).c_str());
        }
    }

    static std::vector<std::string> Files(const std::string &folder) {
        std::vector<std::string> names;
        if (DIR *dir = opendir(folder.c_str())) {
            while (const dirent *entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            closedir(dir);
        }
        return names;
    }

    std::string m_path;
    std::string m_target; ///< the file replaced: where a link leads
    std::string m_folder;
    std::string m_staging;
    std::unique_ptr<core::FolderRemovedOnSignal> m_signal;
};

// Zips the file @p document into a new zip file @p zip (a checked file) as
// "doc.kml", as KMZ holds it. Returns false when a step failed.
bool ZipDocument(const std::string &document, const std::string &zip) {
    void *archive = CPLCreateZip(zip.c_str(), nullptr);
    if (archive == nullptr) {
        return false;
    }
    bool ok = CPLCreateFileInZip(archive, "doc.kml", nullptr) == CE_None;
    if (ok) {
        VSILFILE *in = VSIFOpenL(document.c_str(), "rb");
        ok = in != nullptr;
        if (in != nullptr) {
            std::vector<char> buffer(std::size_t{1} << 20);
            std::size_t got = 0;
            while (ok && (got = VSIFReadL(buffer.data(), 1, buffer.size(), in)) > 0) {
                ok = CPLWriteFileInZip(archive, buffer.data(), static_cast<int>(got)) == CE_None;
            }
            ok = ok && VSIFEofL(in) != 0;
            VSIFCloseL(in);
        }
        ok = CPLCloseFileInZip(archive) == CE_None && ok;
    }
    return CPLCloseZip(archive) == CE_None && ok;
}

// The most bytes a text field of a Shapefile's .dbf holds.
constexpr std::size_t kDbfTextBytes = 254;

// How many points a GDAL transaction takes (ogr2ogr's group).
constexpr std::size_t kPointsPerTransaction = 100000;

// Field names made unique as GIS layers need them ("name", "name_2").
std::vector<std::string> UniqueNames(std::vector<std::string> names) {
    std::set<std::string> seen;
    for (std::string &name : names) {
        std::string candidate = name;
        for (int k = 2; !seen.insert(candidate).second; ++k) {
            candidate = name + "_" + std::to_string(k);
        }
        name = candidate;
    }
    return names;
}

// The length of the longest start of @p text, at most @p bytes long, that
// ends between two UTF-8 characters.
std::size_t CutAtCharacter(const std::string &text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text.size();
    }
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

// Field names of a Shapefile: at most ten bytes each, cut between two
// characters (never inside a Chinese one), and unique ("name", "name_2").
std::vector<std::string> ShapefileFieldNames(std::vector<std::string> names) {
    constexpr std::size_t kBytes = 10;
    std::set<std::string> seen;
    for (std::string &name : names) {
        std::string candidate = name.substr(0, CutAtCharacter(name, kBytes));
        for (int k = 2; !seen.insert(candidate).second; ++k) {
            const std::string suffix = "_" + std::to_string(k);
            candidate = name.substr(0, CutAtCharacter(name, kBytes - suffix.size())) + suffix;
        }
        name = candidate;
    }
    return names;
}

// A point's east and north (or X and Y) and height for a geometry, from its
// coordinates in the order of @p reference.
std::array<double, 3> GeometryOrder(const geodesy::Reference &reference,
                                    const std::array<double, 3> &values) {
    if (reference.form == geodesy::Form::Xyz) {
        return values;
    }
    return {values[1], values[0], values[2]};
}

// A configuration option of GDAL set on this thread while it lives (some
// drivers read options only so).
class ThreadOption {
public:
    ThreadOption(const char *key, const char *value) : m_key(key) {
        if (const char *old = CPLGetThreadLocalConfigOption(key, nullptr)) {
            m_old = old;
        }
        CPLSetThreadLocalConfigOption(key, value);
    }
    ~ThreadOption() { CPLSetThreadLocalConfigOption(m_key, m_old ? m_old->c_str() : nullptr); }
    ThreadOption(const ThreadOption &) = delete;
    ThreadOption &operator=(const ThreadOption &) = delete;

private:
    const char *m_key;
    std::optional<std::string> m_old;
};

struct Dataset {
    GDALDatasetH handle = nullptr;
    ~Dataset() {
        if (handle != nullptr) {
            GDALClose(handle);
        }
    }
    // Closes it, which is when most drivers write their file.
    void Close() {
        GDALClose(handle);
        handle = nullptr;
    }
};

struct Feature {
    OGRFeatureH handle;
    explicit Feature(OGRFeatureH h) : handle(h) {}
    ~Feature() {
        if (handle != nullptr) {
            OGR_F_Destroy(handle);
        }
    }
    Feature(const Feature &) = delete;
    Feature &operator=(const Feature &) = delete;
};

} // namespace

WriteSummary GdalWriteLayerFile(const std::string &path, FileFormat format, const PointRows &rows,
                                const geodesy::Reference &reference) {
    RegisterDrivers();
    InstallCheckedFiles();
    GdalMessages messages;
    t_checkedError = 0;
    std::string stagingFolder;
    const auto fail = [&](const std::string &what) {
        if (t_checkedError != 0) {
            FailToWrite(path, "Cannot write file", t_checkedError);
        }
        // SQLite and the Shapefile writer tell of a full disk in words of
        // their own ("Failure seeking to position before writing DBF
        // record"): said plainly first.
        struct statvfs space {};
        const bool full = !stagingFolder.empty() && statvfs(stagingFolder.c_str(), &space) == 0 &&
                          space.f_bavail == 0;
        throw core::Error(core::ErrorKind::FileUnwritable, {path, full ? "28" : "0"},
                          "Cannot write file " + core::Quoted(path) + ". " +
                              (full ? std::string(std::strerror(ENOSPC)) + ": " : "") +
                              messages.Reason(what));
    };
    GDALDriverH driver = GDALGetDriverByName(DriverName(format));
    if (driver == nullptr) {
        fail(std::string("GDAL has no ") + DriverName(format) + " driver");
    }
    const bool kml = format == FileFormat::Kml || format == FileFormat::Kmz;
    const bool shapefile = format == FileFormat::Shapefile;
    const bool geojson = format == FileFormat::GeoJson;
    StagedOutput staged(path,
                        kml ? "a KML file" : "a " + std::string(FormatName(format)) + " layer");
    stagingFolder = staged.Folder();
    // SQLite's page cache for a GeoPackage: with its default of a few
    // megabytes the spatial index of 300 000 points took 14.7 s, with 64 MB
    // 7.2 s.
    const ThreadOption cache("OGR_SQLITE_CACHE", "64");

    // What the points hold: the most decimals of each coordinate as written
    // (GeoJSON's precision, a Shapefile's height field) and how many have a
    // height, told beforehand.
    const std::array<int, 3> &decimals = rows.decimals;
    const std::size_t withHeight = rows.withHeight;
    const bool height = rows.anyHeight || reference.form == geodesy::Form::Xyz;
    // A point without a height stays without one: a two-dimensional point
    // in a GeoPackage, GeoJSON or KML layer of three; a Shapefile, whose
    // points have a Z each or none, keeps its points flat and the heights
    // in a column where a missing one is empty (NULL).
    const bool heightColumn =
        shapefile && height && reference.form != geodesy::Form::Xyz && withHeight < rows.count;
    const bool lonLat = reference.form == geodesy::Form::Blh && !reference.localGrid;
    // GeoJSON of longitude and latitude as RFC 7946 has it (WGS 84, no
    // "crs" member) where the ellipsoid is WGS 84's or CGCS2000's; GDAL
    // would move any other datum's coordinates to WGS 84.
    const bool rfc7946 = geojson && lonLat &&
                         (reference.ellipsoid.SameShape(geodesy::Wgs84()) ||
                          reference.ellipsoid.SameShape(geodesy::Cgcs2000()));

    char **datasetOptions = nullptr;
    if (kml && height) {
        // Heights above the ellipsoid (KML's "absolute"), not on the ground.
        datasetOptions = CSLSetNameValue(datasetOptions, "AltitudeMode", "absolute");
    }
    Dataset dataset;
    // KMZ: the KML document written as doc.kml, then zipped.
    const std::string document = staged.Folder() + "/doc.kml";
    const bool checked = geojson || kml;
    const std::string target = (checked ? kCheckedPrefix : "") +
                               (format == FileFormat::Kmz ? document : staged.StagedPath());
    dataset.handle = GDALCreate(driver, target.c_str(), 0, 0, 0, GDT_Unknown, datasetOptions);
    CSLDestroy(datasetOptions);
    if (dataset.handle == nullptr) {
        fail("GDAL cannot create it");
    }

    OGRSpatialReferenceH srs = nullptr;
    {
        srs = OSRNewSpatialReference(nullptr);
        OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
        OGRErr status = OGRERR_NONE;
        std::string named;
        if (reference.localGrid) {
            // A site's local grid: metres of no reference, which a
            // GeoPackage tags as its undefined Cartesian system (srs_id
            // -1); the other formats name none.
            if (format == FileFormat::GeoPackage) {
                status = OSRSetLocalCS(srs, "Undefined Cartesian SRS");
                named = "an undefined Cartesian system";
            } else {
                OSRDestroySpatialReference(srs);
                srs = nullptr;
            }
        } else {
            const std::optional<int> code =
                kml || rfc7946 ? std::optional<int>(4326) : EpsgCodeOf(reference);
            const std::string wkt = code ? std::string() : WktOf(reference);
            status = code ? OSRImportFromEPSG(srs, *code) : OSRSetFromUserInput(srs, wkt.c_str());
            named = code ? "EPSG:" + std::to_string(*code) : geodesy::ReferenceText(reference);
        }
        if (status != OGRERR_NONE) {
            OSRDestroySpatialReference(srs);
            fail("GDAL does not know the coordinate reference " + named);
        }
    }
    std::vector<std::string> notes;
    if (reference.localGrid) {
        notes.push_back("note: the coordinates of a site's local grid have no coordinate "
                        "reference of their own: " +
                        core::Quoted(path) + " names none");
    } else if (geojson && !rfc7946 && !EpsgCodeOf(reference)) {
        notes.push_back("note: GeoJSON names its coordinate reference by an EPSG code, and " +
                        geodesy::ReferenceText(reference) + " has none: " + core::Quoted(path) +
                        " names no reference, and GIS programs take it for WGS 84");
    }
    const OGRwkbGeometryType geometry = height && !heightColumn ? wkbPoint25D : wkbPoint;
    char **layerOptions = nullptr;
    if (shapefile) {
        layerOptions = CSLSetNameValue(layerOptions, "ENCODING", "UTF-8");
        layerOptions = CSLSetNameValue(layerOptions, "RESIZE", "YES");
    }
    if (geojson) {
        if (rfc7946) {
            layerOptions = CSLSetNameValue(layerOptions, "RFC7946", "YES");
        }
        // The decimals the points were written with, and no more (GDAL
        // would print 38505996.166199997067451 for 38505996.1662).
        const int places = std::clamp(*std::max_element(decimals.begin(), decimals.end()), 0, 15);
        layerOptions =
            CSLSetNameValue(layerOptions, "COORDINATE_PRECISION", std::to_string(places).c_str());
    }
    const std::string layerName = StemOf(path);
    OGRLayerH layer =
        GDALDatasetCreateLayer(dataset.handle, layerName.c_str(), srs, geometry, layerOptions);
    CSLDestroy(layerOptions);
    if (srs != nullptr) {
        OSRRelease(srs);
    }
    if (layer == nullptr) {
        fail("GDAL cannot make the layer");
    }

    // The columns: the name (the coordinates are the geometries; a
    // Shapefile's heights a column when some are missing), then the later
    // columns.
    const std::size_t coordinates = height ? 3 : 2;
    std::vector<std::string> captions;
    captions.push_back(kml ? "Name" : ColumnCaption(rows, reference, 0));
    if (heightColumn) {
        captions.push_back(ColumnCaption(rows, reference, 3));
    }
    for (std::size_t k = 0; k < rows.laterColumns; ++k) {
        captions.push_back(ColumnCaption(rows, reference, 1 + coordinates + k));
    }
    captions = shapefile ? ShapefileFieldNames(captions) : UniqueNames(captions);
    // Where each column is among the layer's fields: KML layers come with
    // their Name and Description, and names may be laundered, so a new
    // field is taken as the last one.
    std::vector<int> fields;
    {
        for (std::size_t i = 0; i < captions.size(); ++i) {
            OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
            if (kml && i == 0) {
                fields.push_back(OGR_FD_GetFieldIndex(definition, "Name"));
                if (fields.back() >= 0) {
                    continue;
                }
                fields.pop_back();
            }
            const bool number = heightColumn && i == 1;
            OGRFieldDefnH field = OGR_Fld_Create(captions[i].c_str(), number ? OFTReal : OFTString);
            if (heightColumn && i == 1) {
                OGR_Fld_SetWidth(field, 24);
                OGR_Fld_SetPrecision(field, decimals[2]);
            } else if (shapefile && !number) {
                // A .dbf text field holds 80 bytes unless told: a longer
                // remark would be cut. As wide as the longest value, which
                // the points told beforehand (a field of the most it can
                // hold, narrowed when the file is closed, had the whole .dbf
                // written twice: 2.7 times ogr2ogr's time); RESIZE narrows
                // what is left as before.
                const std::size_t text = i == 0 ? 0 : i - (heightColumn ? 2 : 1) + 1;
                const std::size_t longest =
                    text < rows.textBytes.size() ? rows.textBytes[text] : kDbfTextBytes;
                OGR_Fld_SetWidth(
                    field, static_cast<int>(std::clamp<std::size_t>(longest, 1, kDbfTextBytes)));
            }
            const OGRErr status = OGR_L_CreateField(layer, field, TRUE);
            OGR_Fld_Destroy(field);
            if (status != OGRERR_NONE) {
                fail("GDAL cannot make the column " + core::Quoted(captions[i]));
            }
            fields.push_back(OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer)) - 1);
        }
    }

    const bool transaction = GDALDatasetStartTransaction(dataset.handle, FALSE) == OGRERR_NONE;
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    std::size_t written = 0;
    std::size_t flat = 0; // points without a height
    const auto add = [&](OGRFeatureH feature) {
        // Every point checked: a failure GDAL only reports (a full disk
        // under a Shapefile's .dbf) ends the write as one it returns.
        if (OGR_L_CreateFeature(layer, feature) != OGRERR_NONE || messages.Failed() ||
            t_checkedError != 0) {
            fail("GDAL cannot write point " + std::to_string(written + 1));
        }
    };
    rows.ForEach([&](const PointRow &row) {
        const std::array<double, 3> at = GeometryOrder(reference, row.values);
        const bool z = row.coordinates == 3 && geometry == wkbPoint25D;
        const auto point = [&] {
            OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
            if (z) {
                OGR_G_SetPoint(g, 0, at[0], at[1], at[2]);
            } else {
                OGR_G_SetPoint_2D(g, 0, at[0], at[1]);
            }
            return g;
        };
        Feature feature(OGR_F_Create(definition));
        std::size_t column = 0;
        OGR_F_SetFieldString(feature.handle, fields[column++], row.name.c_str());
        OGR_F_SetGeometryDirectly(feature.handle, point());
        if (heightColumn) {
            if (row.coordinates == 3) {
                OGR_F_SetFieldDouble(feature.handle, fields[column], row.values[2]);
            } else {
                OGR_F_SetFieldNull(feature.handle, fields[column]);
            }
            ++column;
        }
        for (const std::string &cell : row.later) {
            if (column < fields.size()) {
                if (shapefile && cell.size() > kDbfTextBytes) {
                    // GDAL would cut it, and warn once.
                    fail("Point " + std::to_string(written + 1) + " (" + row.name +
                         ") has a value of " + std::to_string(cell.size()) + " bytes in column " +
                         core::Quoted(captions[column]) + ", more than the " +
                         std::to_string(kDbfTextBytes) +
                         " a Shapefile's field holds: write a GeoPackage (.gpkg)");
                }
                OGR_F_SetFieldString(feature.handle, fields[column++], cell.c_str());
            }
        }
        add(feature.handle);
        ++written;
        flat += z ? 0 : 1;
        if (transaction && written % kPointsPerTransaction == 0) {
            // Committed in groups, as ogr2ogr does: one transaction of
            // millions of points spills SQLite's dirty pages over and over
            // (the staged file is dropped on any failure all the same).
            if (GDALDatasetCommitTransaction(dataset.handle) != OGRERR_NONE ||
                GDALDatasetStartTransaction(dataset.handle, FALSE) != OGRERR_NONE) {
                fail("GDAL cannot write point " + std::to_string(written));
            }
        }
    });
    if (format == FileFormat::GeoPackage && geometry == wkbPoint25D && flat > 0) {
        // Points without a height among those with one: the layer's heights
        // are optional (z = 2), not mandatory as GDAL tags a layer of
        // three dimensions.
        std::string table;
        for (const char c : std::string(OGR_L_GetName(layer))) {
            table += c == '\'' ? std::string("''") : std::string(1, c);
        }
        const std::string update =
            "UPDATE gpkg_geometry_columns SET z = 2 WHERE table_name = '" + table + "'";
        GDALDatasetExecuteSQL(dataset.handle, update.c_str(), nullptr, nullptr);
        if (messages.Failed()) {
            fail("GDAL cannot mark the heights optional");
        }
    }
    if (transaction && GDALDatasetCommitTransaction(dataset.handle) != OGRERR_NONE) {
        fail("GDAL cannot finish the file");
    }
    // GDALClose of GDAL 3.6 returns nothing: what went wrong in it is in
    // GDAL's messages and in the checked files.
    dataset.Close();
    if (messages.Failed() || t_checkedError != 0) {
        fail("GDAL cannot finish the file");
    }
    if (format == FileFormat::Kmz) {
        const bool zipped = ZipDocument(document, kCheckedPrefix + staged.StagedPath());
        unlink(document.c_str());
        if (!zipped || messages.Failed() || t_checkedError != 0) {
            fail("GDAL cannot zip the document");
        }
    }
    // What GDAL warned of (a value cut to a field's width) is said, never
    // dropped.
    for (const std::string &warning : messages.Warnings()) {
        notes.push_back(
            "note: writing " + core::Quoted(path) + ", GDAL warned: " +
            (warning.size() > 300 ? warning.substr(0, warning.rfind(' ', 300)) + " …" : warning));
    }
    staged.Commit(shapefile);
    return {rows.count, notes};
}

namespace {

// The fields a KML layer of GDAL's LIBKML driver has for every placemark,
// none of them a column of ours but the description.
bool IsKmlStandardField(const std::string &name) {
    static const std::set<std::string> kNames = {
        "timestamp",
        "begin",
        "end",
        "altitudeMode",
        "tessellate",
        "extrude",
        "visibility",
        "drawOrder",
        "icon",
        "snippet",
        "heading",
        "tilt",
        "roll",
        "scale",
        "model",
        "networklink",
        "photooverlay",
        "imagepyramid_tilesize",
        "imagepyramid_maxwidth",
        "imagepyramid_maxheight",
        "imagepyramid_gridorigin",
        "shape",
        "leftfov",
        "rightfov",
        "bottomfov",
        "topfov",
        "near",
        "camera_longitude",
        "camera_latitude",
        "camera_altitude",
        "camera_altitudemode",
        "camera_heading",
        "camera_tilt",
        "camera_roll",
        "networklink_refreshvisibility",
        "networklink_flytoview",
        "networklink_refreshMode",
        "networklink_refreshInterval",
        "networklink_viewRefreshMode",
        "networklink_viewRefreshTime",
        "networklink_viewBoundScale",
        "networklink_viewFormat",
        "networklink_httpQuery",
        "iconstyle_scale",
        "iconstyle_heading",
    };
    return kNames.count(name) != 0 || name.starts_with("networklink") ||
           name.starts_with("camera_") || name.starts_with("imagepyramid_") ||
           name.starts_with("photooverlay");
}

[[noreturn]] void FailToRead(const std::string &path, const std::string &reason) {
    throw core::Error(core::ErrorKind::FileUnreadable, {path, "0"},
                      "Cannot read file " + core::Quoted(path) + ". " + reason);
}

// A file GDAL may open, said in our words before GDAL's: one that is
// missing or may not be read. (A pipe or a device, which would hang GDAL,
// is refused before any reader by ReadPointFile.)
void CheckReadable(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        const int error = errno;
        throw core::Error(core::ErrorKind::FileUnreadable, {path, std::to_string(error)},
                          "Cannot read file " + core::Quoted(path) + ". " + std::strerror(error));
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        throw core::Error(core::ErrorKind::FileUnreadable, {path, std::to_string(error)},
                          "Cannot read file " + core::Quoted(path) + ". " + std::strerror(error));
    }
    close(fd);
}

// The most one part of a workbook or KMZ (a zip file) may inflate to, and
// all its parts together: a sheet of a million points takes some 60 MiB.
// Told by the zip's central directory, before anything is inflated; GDAL
// inflates a part no further than the size the directory gives.
constexpr vsi_l_offset kMaxPartBytes = vsi_l_offset{256} << 20;
constexpr vsi_l_offset kMaxZipBytes = vsi_l_offset{1} << 30;

void CheckZipParts(const std::string &path) {
    const std::string root = "/vsizip/" + path;
    // No zip (an old .xls, a KMZ that is none): GDAL's driver says so.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    char **names = VSIReadDirRecursive(root.c_str());
    CPLPopErrorHandler();
    vsi_l_offset total = 0;
    std::string refusal;
    for (int i = 0; names != nullptr && names[i] != nullptr && refusal.empty(); ++i) {
        VSIStatBufL info{};
        if (VSIStatL((root + "/" + names[i]).c_str(), &info) != 0 || !VSI_ISREG(info.st_mode)) {
            continue;
        }
        const auto size = static_cast<vsi_l_offset>(info.st_size);
        total += size;
        if (size > kMaxPartBytes) {
            refusal = "Its part " + core::Quoted(names[i]) + " would inflate to " +
                      std::to_string(size >> 20) + " MiB, more than the " +
                      std::to_string(kMaxPartBytes >> 20) + " MiB a part may hold";
        } else if (total > kMaxZipBytes) {
            refusal = "Its parts would inflate to more than " + std::to_string(kMaxZipBytes >> 20) +
                      " MiB";
        }
    }
    CSLDestroy(names);
    if (!refusal.empty()) {
        FailToRead(path, refusal);
    }
}

std::string FieldText(OGRFeatureH feature, int field) {
    return OGR_F_IsFieldSetAndNotNull(feature, field) ? OGR_F_GetFieldAsString(feature, field) : "";
}

// Whether field @p field of @p feature is a set date, time or date and time.
bool IsDateField(OGRFeatureH feature, int field) {
    if (!OGR_F_IsFieldSetAndNotNull(feature, field)) {
        return false;
    }
    const OGRFieldType type = OGR_Fld_GetType(OGR_F_GetFieldDefnRef(feature, field));
    return type == OFTDate || type == OFTTime || type == OFTDateTime;
}

// Whether @p text is a date as GDAL writes a workbook's date cell in a
// column of text: "2024/05/01", "2024/05/01 08:30:00". (A time alone is no
// test: "30:30:30.5" is an angle.)
bool IsDateText(std::string_view text) {
    text = core::TrimBlanks(text);
    std::size_t at = 0;
    const auto digits = [&](std::size_t least, std::size_t most) {
        std::size_t n = 0;
        while (at < text.size() && n < most && text[at] >= '0' && text[at] <= '9') {
            ++at;
            ++n;
        }
        return n >= least;
    };
    const auto mark = [&](char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    if (!digits(4, 4) || !mark('/') || !digits(1, 2) || !mark('/') || !digits(1, 2)) {
        return false;
    }
    if (at == text.size()) {
        return true;
    }
    if (!mark(' ') || !digits(1, 2) || !mark(':') || !digits(2, 2)) {
        return false;
    }
    if (mark(':') && (!digits(2, 2) || (mark('.') && !digits(1, 9)))) {
        return false;
    }
    return at == text.size();
}

// A number a workbook gives in scientific notation ("1e-05", "1.143E2") as
// plain decimals ("0.00001", "114.3"), digit for digit; any other text as
// it is.
std::string PlainDecimal(const std::string &cell) {
    const std::string text(core::TrimBlanks(cell));
    const std::size_t e = text.find_first_of("eE");
    if (e == std::string::npos || e == 0 || e + 1 >= text.size()) {
        return cell;
    }
    std::string mantissa = text.substr(0, e);
    std::string sign;
    if (mantissa[0] == '-' || mantissa[0] == '+') {
        sign = mantissa[0] == '-' ? "-" : "";
        mantissa.erase(0, 1);
    }
    const std::size_t point = mantissa.find('.');
    std::string digits = mantissa;
    if (point != std::string::npos) {
        digits.erase(point, 1);
    }
    const std::string exponentText = text.substr(e + 1);
    std::size_t k = exponentText[0] == '-' || exponentText[0] == '+' ? 1 : 0;
    if (digits.empty() || k >= exponentText.size() || exponentText.size() - k > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !std::all_of(exponentText.begin() + static_cast<std::ptrdiff_t>(k), exponentText.end(),
                     [](char c) { return c >= '0' && c <= '9'; }) ||
        (point != std::string::npos && mantissa.find('.', point + 1) != std::string::npos)) {
        return cell;
    }
    const long exponent = std::strtol(exponentText.c_str(), nullptr, 10);
    // Where the decimal point goes among the digits.
    long at = static_cast<long>(point == std::string::npos ? mantissa.size() : point) + exponent;
    if (at <= 0) {
        digits.insert(0, static_cast<std::size_t>(-at) + 1, '0');
        at = 1;
    }
    if (static_cast<std::size_t>(at) > digits.size()) {
        digits.append(static_cast<std::size_t>(at) - digits.size(), '0');
    }
    std::string plain = digits.substr(0, static_cast<std::size_t>(at));
    const std::string fraction = digits.substr(static_cast<std::size_t>(at));
    while (plain.size() > 1 && plain[0] == '0') {
        plain.erase(0, 1);
    }
    if (!fraction.empty()) {
        plain += "." + fraction;
    }
    return sign + plain;
}

// The cells of an Excel workbook's sheet that hold booleans ('b') or errors
// ('e'), by (row, column) from 1 and 0: GDAL gives TRUE as "1", which would
// read as 1°. Told by the sheet's XML (t="b", t="e"), read a block at a
// time. Empty for any other workbook.
std::map<std::pair<long, int>, char> TypedCells(const std::string &path, const std::string &sheet) {
    std::map<std::pair<long, int>, char> cells;
    const std::string root = "/vsizip/" + path + "/";
    VSIStatBufL info{};
    CPLPushErrorHandler(CPLQuietErrorHandler);
    if (VSIStatL((root + "xl/workbook.xml").c_str(), &info) != 0) {
        CPLPopErrorHandler();
        return cells; // no Excel workbook: a LibreOffice one, or an old .xls
    }
    CPLXMLNode *book = CPLParseXMLFile((root + "xl/workbook.xml").c_str());
    CPLXMLNode *links = CPLParseXMLFile((root + "xl/_rels/workbook.xml.rels").c_str());
    CPLPopErrorHandler();
    std::string id;
    std::string target;
    if (CPLXMLNode *sheets = book ? CPLSearchXMLNode(book, "=sheets") : nullptr) {
        for (CPLXMLNode *node = sheets->psChild; node != nullptr; node = node->psNext) {
            if (node->eType == CXT_Element && std::strcmp(node->pszValue, "sheet") == 0 &&
                sheet == CPLGetXMLValue(node, "name", "")) {
                id = CPLGetXMLValue(node, "r:id", "");
            }
        }
    }
    if (CPLXMLNode *relationships = links ? CPLSearchXMLNode(links, "=Relationships") : nullptr) {
        for (CPLXMLNode *node = relationships->psChild; node != nullptr; node = node->psNext) {
            if (node->eType == CXT_Element && !id.empty() && id == CPLGetXMLValue(node, "Id", "")) {
                target = CPLGetXMLValue(node, "Target", "");
            }
        }
    }
    if (book != nullptr) {
        CPLDestroyXMLNode(book);
    }
    if (links != nullptr) {
        CPLDestroyXMLNode(links);
    }
    if (target.empty()) {
        return cells;
    }
    const std::string part =
        target.front() == '/' ? root + target.substr(1) : root + "xl/" + target;
    VSILFILE *file = VSIFOpenL(part.c_str(), "rb");
    if (file == nullptr) {
        return cells;
    }
    // Each <c ...> tag: its r="B4" and t="b".
    const auto attribute = [](std::string_view tag, std::string_view name) {
        const std::string key = " " + std::string(name) + "=\"";
        const std::size_t at = tag.find(key);
        if (at == std::string_view::npos) {
            return std::string_view();
        }
        const std::size_t from = at + key.size();
        const std::size_t to = tag.find('"', from);
        return to == std::string_view::npos ? std::string_view() : tag.substr(from, to - from);
    };
    std::string text;
    std::vector<char> block(std::size_t{1} << 20);
    std::size_t got = 0;
    while ((got = VSIFReadL(block.data(), 1, block.size(), file)) > 0) {
        text.append(block.data(), got);
        std::size_t at = 0;
        std::size_t kept = 0;
        while ((at = text.find("<c ", at)) != std::string::npos) {
            const std::size_t end = text.find('>', at);
            if (end == std::string::npos) {
                break;
            }
            const std::string_view tag(text.data() + at, end - at);
            const std::string_view type = attribute(tag, "t");
            if (type == "b" || type == "e") {
                const std::string_view ref = attribute(tag, "r");
                int column = 0;
                std::size_t k = 0;
                for (; k < ref.size() && ref[k] >= 'A' && ref[k] <= 'Z'; ++k) {
                    column = column * 26 + (ref[k] - 'A' + 1);
                }
                const long row = std::strtol(std::string(ref.substr(k)).c_str(), nullptr, 10);
                if (column > 0 && row > 0) {
                    cells[{row, column - 1}] = type[0];
                }
            }
            at = end;
            kept = end;
        }
        // What follows the last whole tag waits for the next block.
        const std::size_t open = text.find("<c ", kept);
        text.erase(0, open == std::string::npos
                          ? std::max(kept, text.size() > 2 ? text.size() - 2 : 0)
                          : open);
    }
    VSIFCloseL(file);
    return cells;
}

// Everything written to @p spill, passed on to @p out.
void CopyAll(core::SpillFile &spill, core::ByteSink &out) {
    const std::unique_ptr<core::ByteSource> source = spill.Reader("lines read");
    std::vector<char> buffer(std::size_t{1} << 20);
    while (const std::size_t got = source->Read(buffer.data(), buffer.size())) {
        out.Write(std::string_view(buffer.data(), got));
    }
}

// The points of a layer as read, waiting in a spill file until the header
// and the number of coordinates are known: the coordinates and whether the
// point has a height, then its cells (name first), each by its length.
class PointRecords {
public:
    void Add(const std::array<double, 3> &at, bool height, const std::vector<std::string> &cells) {
        m_record.clear();
        m_record.append(reinterpret_cast<const char *>(at.data()), sizeof(double) * 3);
        m_record.push_back(height ? '\1' : '\0');
        AppendCount(cells.size());
        for (const std::string &cell : cells) {
            AppendCount(cell.size());
            m_record += cell;
        }
        m_spill.Write(m_record);
        ++m_count;
    }
    std::size_t Count() const { return m_count; }

    // Calls @p take with each point in the order they were added.
    void ForEach(const std::function<void(const std::array<double, 3> &, bool,
                                          const std::vector<std::string> &)> &take) {
        const std::unique_ptr<core::ByteSource> source = m_spill.Reader("points read");
        std::array<double, 3> at{};
        std::vector<std::string> cells;
        for (std::size_t p = 0; p < m_count; ++p) {
            Exact(*source, reinterpret_cast<char *>(at.data()), sizeof(double) * 3);
            char height = 0;
            Exact(*source, &height, 1);
            cells.resize(Count(*source));
            for (std::string &cell : cells) {
                cell.resize(Count(*source));
                Exact(*source, cell.data(), cell.size());
            }
            take(at, height != 0, cells);
        }
    }

private:
    void AppendCount(std::size_t n) {
        const auto value = static_cast<std::uint32_t>(n);
        m_record.append(reinterpret_cast<const char *>(&value), sizeof value);
    }
    static std::size_t Count(core::ByteSource &source) {
        std::uint32_t value = 0;
        Exact(source, reinterpret_cast<char *>(&value), sizeof value);
        return value;
    }
    static void Exact(core::ByteSource &source, char *into, std::size_t size) {
        while (size > 0) {
            const std::size_t got = source.Read(into, size);
            if (got == 0) {
                throw core::Error("The points read were cut short in their temporary file");
            }
            into += got;
            size -= got;
        }
    }

    core::SpillFile m_spill;
    std::string m_record;
    std::size_t m_count = 0;
};

// A workbook sheet as lines: one line for each row, its cells as they
// stand (numbers in scientific notation where coordinates stand as plain
// decimals); rows before the first of three cells or more (a title such as
// "XX 成果表", notes) as blank lines. @p points counts the rows with a name and two coordinates
// at least, less a first one that is a header.
PointLines SheetOf(const std::string &path, OGRLayerH layer, const geodesy::Reference &reference,
                   const ReadOptions &options, std::size_t &points, core::ByteSink &out) {
    const std::map<std::pair<long, int>, char> typed = TypedCells(path, OGR_L_GetName(layer));
    PointLines lines;
    lines.lineName = "row";
    std::string text; // the line made last
    std::size_t written = 0;
    bool firstSeen = false;
    points = 0;
    OGR_L_ResetReading(layer);
    while (OGRFeatureH handle = OGR_L_GetNextFeature(layer)) {
        Feature feature(handle);
        // The rows keep their numbers: a feature's id is its row.
        const GIntBig row = OGR_F_GetFID(handle);
        while (row > 0 && written + 1 < static_cast<std::size_t>(row)) {
            out.Write("\n");
            ++written;
        }
        std::vector<std::string> cells;
        std::size_t filled = 0;
        for (int i = 0; i < OGR_F_GetFieldCount(handle); ++i) {
            // Where a coordinate may stand: a name or a code such as "1E5"
            // stays as written.
            cells.push_back(i >= 1 && i <= 3 ? PlainDecimal(FieldText(handle, i))
                                             : FieldText(handle, i));
            filled += core::TrimBlanks(cells.back()).empty() ? 0 : 1;
        }
        while (!cells.empty() && core::TrimBlanks(cells.back()).empty()) {
            cells.pop_back();
        }
        ++written;
        // A boolean or an error where a coordinate may stand (TRUE would be
        // 1°).
        for (int column = 1; column <= 3 && !typed.empty(); ++column) {
            const auto cell = typed.find({static_cast<long>(written), column});
            if (cell != typed.end() && (firstSeen || filled >= 3)) {
                throw core::Error("Row " + std::to_string(written) + " of " + core::Quoted(path) +
                                  ", column " + std::string(1, static_cast<char>('A' + column)) +
                                  (cell->second == 'b'
                                       ? ": the cell holds TRUE or FALSE, not a coordinate"
                                       : ": the cell holds an error of a formula, not a "
                                         "coordinate"));
            }
        }
        // A date or a time where a coordinate may stand: GDAL gives it as
        // "2024/05/01", which no coordinate is.
        for (int column = 1; column <= 3 && column < OGR_F_GetFieldCount(handle); ++column) {
            if ((firstSeen || filled >= 3) &&
                (IsDateField(handle, column) || IsDateText(FieldText(handle, column)))) {
                throw core::Error("Row " + std::to_string(written) + " of " + core::Quoted(path) +
                                  ", column " + std::string(1, static_cast<char>('A' + column)) +
                                  ": the cell holds a date or a time, not a coordinate");
            }
        }
        if (!firstSeen && filled < 3) {
            out.Write("\n");
            continue;
        }
        text.clear();
        AppendLine(text, cells);
        out.Write(text);
        if (cells.size() >= 3) {
            const std::string_view line(text.data(), text.size() - 1);
            if (firstSeen || !geodesy::LooksLikeHeader(line, reference, 3, options.angles)) {
                ++points;
            }
            firstSeen = true;
        }
    }
    return lines;
}

// The sheet ReadOptions::sheet names, else the first that holds points.
PointLines SheetLines(const std::string &path, GDALDatasetH dataset,
                      const geodesy::Reference &reference, const ReadOptions &options,
                      const GdalMessages &messages, core::ByteSink &out) {
    std::vector<OGRLayerH> sheets;
    std::string names;
    for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
        names += (names.empty() ? "" : ", ") + core::Quoted(OGR_L_GetName(layer));
        if (options.sheet.empty() || options.sheet == OGR_L_GetName(layer)) {
            sheets.push_back(layer);
        }
    }
    if (!options.sheet.empty() && sheets.empty()) {
        throw core::Error("The workbook " + core::Quoted(path) + " has no sheet " +
                          core::Quoted(options.sheet) + " (it has " +
                          (names.empty() ? std::string("none") : names) + ")");
    }
    for (OGRLayerH sheet : sheets) {
        std::size_t points = 0;
        // A sheet's lines wait until it is known to hold points.
        core::SpillFile sheetLines;
        PointLines lines = SheetOf(path, sheet, reference, options, points, sheetLines);
        if (messages.Failed()) {
            FailToRead(path, messages.Reason("GDAL cannot read sheet " +
                                             core::Quoted(OGR_L_GetName(sheet))));
        }
        if (points > 0) {
            CopyAll(sheetLines, out);
            return lines;
        }
    }
    throw core::Error("The workbook " + core::Quoted(path) +
                      (options.sheet.empty()
                           ? " has no sheet of points"
                           : " has no points in sheet " + core::Quoted(options.sheet)) +
                      " (rows of a name and two or three coordinates)");
}

// The refusal of a layer whose coordinate reference @p srs is not
// @p reference, or empty. An EPSG code geodesy knows is compared as its
// reference; any other reference by its parameters.
std::string ReferenceRefusal(const std::string &path, FileFormat format, OGRSpatialReferenceH srs,
                             const geodesy::Reference &reference) {
    const char *authority = OSRGetAuthorityName(srs, nullptr);
    const char *code = OSRGetAuthorityCode(srs, nullptr);
    const bool epsg = authority != nullptr && code != nullptr && std::string(authority) == "EPSG";
    // A GeoJSON file that names no reference is WGS 84 to GDAL: taken as the
    // user says.
    if (format == FileFormat::GeoJson && epsg &&
        (std::string(code) == "4326" || std::string(code) == "4979")) {
        return "";
    }
    if (epsg) {
        try {
            const geodesy::Reference layerReference = geodesy::ReferenceFromEpsg(std::stoi(code));
            if (SameCoordinates(layerReference, reference)) {
                return "";
            }
            return core::Quoted(path) + " holds EPSG:" + code + " (" +
                   geodesy::ReferenceText(layerReference) + ") coordinates, not " +
                   geodesy::ReferenceText(reference) + ": read it --from EPSG:" + code;
        } catch (const std::exception &) {
            // A code geodesy does not know: compared by its parameters.
        }
    }
    const char *name = OSRGetName(srs);
    const std::string called = name != nullptr && *name != '\0' ? core::Quoted(name) : "unnamed";
    if (OSRIsLocal(srs)) {
        return ""; // metres of no reference: taken as the user says
    }
    const std::optional<geodesy::Reference> layerReference = ReferenceOfSrs(srs);
    if (!layerReference) {
        return core::Quoted(path) + " holds coordinates in the reference " + called +
               ", which is no geographic, geocentric or Gauss–Krüger (transverse Mercator, "
               "metres) one: not " +
               geodesy::ReferenceText(reference);
    }
    if (SameParameters(*layerReference, reference)) {
        return "";
    }
    const std::string text = geodesy::ReferenceText(*layerReference);
    return core::Quoted(path) + " holds coordinates in " + called + " (" + text + "), not " +
           geodesy::ReferenceText(reference) + ": read it --from " + text;
}

// The point features of the layers of @p dataset as lines: a header of
// the field names, then a line for each point (each point of a MultiPoint,
// named NAME.1, NAME.2…). A point without a height has an empty height.
PointLines LayerLines(const std::string &path, FileFormat format, GDALDatasetH dataset,
                      const geodesy::Reference &reference, const GdalMessages &messages,
                      core::ByteSink &out) {
    static constexpr std::array<std::array<const char *, 3>, 3> kLetters = {{
        {"B", "L", "H"},
        {"X", "Y", "Z"},
        {"x", "y", "H"},
    }};
    const auto &letters = kLetters[static_cast<std::size_t>(reference.form)];
    const bool kml = format == FileFormat::Kml || format == FileFormat::Kmz;
    PointRecords points;
    std::vector<std::string> header;
    bool anyHeight = false;
    bool anyMissing = false;  // a point without a height
    std::vector<bool> filled; // the cells a point fills, by column
    std::string refusal;
    std::map<std::string, std::size_t> others; // features that are no points, by kind
    for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
        if (!kml && points.Count() > 0) {
            break; // the first point layer
        }
        // A local grid is taken as the user says, whatever the layer names.
        if (!kml && !reference.localGrid) {
            if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer)) {
                const std::string why = ReferenceRefusal(path, format, srs, reference);
                if (!why.empty()) {
                    refusal = why;
                    continue;
                }
            }
        }
        OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
        const int fieldCount = OGR_FD_GetFieldCount(definition);
        int nameField = -1;
        // The heights of a flat layer with some missing (as a Shapefile is
        // written): a number column named as the height.
        int heightField = -1;
        const bool flat = !OGR_GT_HasZ(OGR_L_GetGeomType(layer));
        std::vector<int> later;
        for (int f = 0; f < fieldCount; ++f) {
            OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, f);
            const std::string name = OGR_Fld_GetNameRef(field);
            if (nameField < 0 && (core::EqualsIgnoringAsciiCase(name, "name") || name == "点名")) {
                nameField = f;
            }
            if (heightField < 0 && flat && !kml && OGR_Fld_GetType(field) == OFTReal &&
                core::EqualsIgnoringAsciiCase(name, letters[2])) {
                heightField = f;
            }
        }
        for (int f = 0; f < fieldCount; ++f) {
            const std::string name = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f));
            if (nameField < 0 && OGR_Fld_GetType(OGR_FD_GetFieldDefn(definition, f)) == OFTString) {
                nameField = f;
            } else if (f != nameField && f != heightField && !(kml && IsKmlStandardField(name))) {
                later.push_back(f);
            }
        }
        if (header.empty()) {
            header.push_back(nameField >= 0
                                 ? OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, nameField))
                                 : "name");
            for (const int f : later) {
                header.push_back(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, f)));
            }
        }
        OGR_L_ResetReading(layer);
        std::vector<std::string> cells;
        while (OGRFeatureH handle = OGR_L_GetNextFeature(layer)) {
            Feature feature(handle);
            OGRGeometryH geometry = OGR_F_GetGeometryRef(handle);
            const OGRwkbGeometryType kind =
                geometry == nullptr ? wkbNone : wkbFlatten(OGR_G_GetGeometryType(geometry));
            if (kind != wkbPoint && kind != wkbMultiPoint) {
                ++others[geometry == nullptr ? std::string("without a geometry")
                                             : OGRGeometryTypeToName(kind)];
                continue;
            }
            const std::string name = nameField >= 0 ? FieldText(handle, nameField)
                                                    : std::to_string(OGR_F_GetFID(handle));
            std::vector<std::string> rest;
            for (const int f : later) {
                rest.push_back(FieldText(handle, f));
            }
            const int parts = kind == wkbPoint ? 1 : OGR_G_GetGeometryCount(geometry);
            for (int part = 0; part < parts; ++part) {
                OGRGeometryH at =
                    kind == wkbPoint ? geometry : OGR_G_GetGeometryRef(geometry, part);
                if (at == nullptr || OGR_G_IsEmpty(at)) {
                    ++others["empty point"];
                    continue;
                }
                bool z = OGR_G_Is3D(at) != 0;
                double h = z ? OGR_G_GetZ(at, 0) : 0.0;
                if (heightField >= 0) {
                    z = OGR_F_IsFieldSetAndNotNull(handle, heightField) != 0;
                    h = z ? OGR_F_GetFieldAsDouble(handle, heightField) : 0.0;
                    anyHeight = true;
                }
                anyHeight = anyHeight || z;
                anyMissing = anyMissing || !z;
                cells.clear();
                cells.push_back(kind == wkbPoint ? name : name + "." + std::to_string(part + 1));
                cells.insert(cells.end(), rest.begin(), rest.end());
                if (filled.size() < cells.size()) {
                    filled.resize(cells.size());
                }
                for (std::size_t c = 0; c < cells.size(); ++c) {
                    filled[c] = filled[c] || !cells[c].empty();
                }
                points.Add({OGR_G_GetX(at, 0), OGR_G_GetY(at, 0), h}, z, cells);
            }
        }
        if (messages.Failed()) {
            FailToRead(path, messages.Reason("GDAL cannot read feature " +
                                             std::to_string(points.Count() + 1) + " of layer " +
                                             core::Quoted(OGR_L_GetName(layer))));
        }
    }
    if (points.Count() == 0) {
        if (!refusal.empty()) {
            throw core::Error(refusal);
        }
        throw core::Error(core::Quoted(path) +
                          (kml ? " has no point placemarks" : " has no points") + " to convert");
    }
    PointLines lines;
    if (!others.empty()) {
        std::size_t count = 0;
        std::string kinds;
        for (const auto &[kind, n] : others) {
            count += n;
            kinds += (kinds.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
        }
        lines.notes.push_back("note: " + core::Quoted(path) + " holds " + std::to_string(count) +
                              (count == 1 ? " feature" : " features") + " that " +
                              (count == 1 ? "is" : "are") + " no point (" + kinds +
                              "): not converted");
    }
    // A placemark's description and such that no point fills are no
    // columns of the points.
    std::vector<bool> dropped(header.size());
    if (kml) {
        for (std::size_t c = 1; c < header.size(); ++c) {
            dropped[c] = c >= filled.size() || !filled[c];
        }
    }
    std::vector<std::string> kept;
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (!dropped[c]) {
            kept.push_back(header[c]);
        }
    }
    header = std::move(kept);
    const int count = anyHeight || reference.form == geodesy::Form::Xyz ? 3 : 2;
    lines.lineName = "point";
    lines.linesBefore = 1;
    // Points without a height among those with one: each line tells how
    // many coordinates it has, where no later column follows them.
    const bool someMissing = count == 3 && reference.form != geodesy::Form::Xyz && anyMissing;
    lines.coordinates = someMissing && header.size() == 1 ? 0 : count;
    std::vector<std::string> headerCells = {header.front()};
    for (int i = 0; i < count; ++i) {
        headerCells.emplace_back(letters[static_cast<std::size_t>(i)]);
    }
    headerCells.insert(headerCells.end(), header.begin() + 1, header.end());
    WriteLine(out, headerCells);
    std::vector<std::string> cells;
    points.ForEach([&](const std::array<double, 3> &at, bool height,
                       const std::vector<std::string> &read) {
        // Back from east, north (or X, Y) into the reference's order.
        const std::array<double, 3> ordered =
            reference.form == geodesy::Form::Xyz ? at : std::array<double, 3>{at[1], at[0], at[2]};
        std::size_t later = 0; // the point's later cells, those dropped left out
        for (std::size_t c = 1; c < read.size(); ++c) {
            later += c < dropped.size() && dropped[c] ? 0 : 1;
        }
        cells.assign(1, read.front());
        for (int i = 0; i < count; ++i) {
            // A height that is missing stays missing: no cell, or an empty
            // one before later columns, which keeps them under their
            // captions.
            const bool missing = i == 2 && !height;
            if (missing && later == 0) {
                break;
            }
            cells.push_back(missing ? std::string()
                                    : geodesy::ShortestText(ordered[static_cast<std::size_t>(i)]));
        }
        for (std::size_t c = 1; c < read.size(); ++c) {
            if (!(c < dropped.size() && dropped[c])) {
                cells.push_back(read[c]);
            }
        }
        WriteLine(out, cells);
    });
    return lines;
}

} // namespace

PointLines GdalReadLayerFile(const std::string &path, FileFormat format,
                             const geodesy::Reference &reference, const ReadOptions &options,
                             core::ByteSink &out) {
    RegisterDrivers();
    CheckReadable(path);
    GdalMessages messages;
    const bool sheet = format == FileFormat::Xlsx;
    if (sheet || format == FileFormat::Kmz) {
        CheckZipParts(path);
    }
    const char *kmlDrivers[] = {"KML", "LIBKML", nullptr};
    // A workbook of Excel or LibreOffice, whichever its name says.
    const char *sheetDrivers[] = {"XLSX", "ODS", "XLS", nullptr};
    const char *oneDriver[] = {DriverName(format), nullptr};
    const char *const *drivers = format == FileFormat::Kml || format == FileFormat::Kmz ? kmlDrivers
                                 : sheet ? sheetDrivers
                                         : oneDriver;
    // A workbook's cells as they stand, the first row too: the header is
    // told by the converter's rule.
    const ThreadOption headers("OGR_XLSX_HEADERS", "DISABLE");
    const ThreadOption types("OGR_XLSX_FIELD_TYPES", "STRING");
    const ThreadOption odsHeaders("OGR_ODS_HEADERS", "DISABLE");
    const ThreadOption odsTypes("OGR_ODS_FIELD_TYPES", "STRING");
    const ThreadOption xlsHeaders("OGR_XLS_HEADERS", "DISABLE");
    const ThreadOption xlsTypes("OGR_XLS_FIELD_TYPES", "STRING");
    Dataset dataset;
    if (format == FileFormat::Kmz) {
        // The document of a KMZ read as a KML file (LIBKML reading the KMZ
        // itself loses the extended data of its schema), else whatever
        // LIBKML makes of the KMZ.
        const char *kml[] = {"LIBKML", nullptr};
        const std::string document = "/vsizip/" + path + "/doc.kml";
        CPLPushErrorHandler(CPLQuietErrorHandler);
        dataset.handle =
            GDALOpenEx(document.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, kml, nullptr, nullptr);
        CPLPopErrorHandler();
    }
    if (dataset.handle == nullptr) {
        dataset.handle =
            GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    }
    if (dataset.handle == nullptr) {
        FailToRead(path, messages.Reason("It is no " + std::string(FormatName(format)) +
                                         " file GDAL can open"));
    }
    if (messages.Failed()) {
        FailToRead(path, messages.Reason("GDAL cannot read it"));
    }
    return sheet ? SheetLines(path, dataset.handle, reference, options, messages, out)
                 : LayerLines(path, format, dataset.handle, reference, messages, out);
}

// A geoid grid in a raster GDAL reads (a GeoTIFF): its first band, nodes
// at the pixels' centres, rows turned to run from the south.
geodesy::GeoidGrid::Nodes GdalReadGeoidGrid(const std::string &path) {
    RegisterDrivers();
    const std::string name = "the geoid model " + core::Quoted(path);
    GDALDatasetH dataset =
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (dataset == nullptr) {
        throw core::Error("Cannot read " + name + ": " +
                          (CPLGetLastErrorMsg()[0] != '\0' ? std::string(CPLGetLastErrorMsg())
                                                           : std::string("GDAL cannot open it")));
    }
    struct Close {
        GDALDatasetH handle;
        ~Close() { GDALClose(handle); }
    } close{dataset};
    std::array<double, 6> transform{};
    if (GDALGetRasterCount(dataset) < 1 ||
        GDALGetGeoTransform(dataset, transform.data()) != CE_None || transform[2] != 0 ||
        transform[4] != 0 || !(transform[1] > 0) || !(transform[5] < 0)) {
        throw core::Error(name + " is no grid of latitude and longitude with north up");
    }
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
        srs != nullptr && OSRIsGeographic(srs) == 0) {
        throw core::Error(name + " is not in latitude and longitude");
    }
    geodesy::GeoidGrid::Nodes nodes;
    nodes.columns = GDALGetRasterXSize(dataset);
    nodes.rows = GDALGetRasterYSize(dataset);
    nodes.lonStep = transform[1];
    nodes.latStep = -transform[5];
    nodes.west = transform[0] + transform[1] / 2;
    nodes.south = transform[3] + (nodes.rows - 0.5) * transform[5];
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    nodes.noData =
        hasNoData != 0 ? static_cast<float>(noData) : std::numeric_limits<float>::quiet_NaN();
    const auto columns = static_cast<std::size_t>(nodes.columns);
    nodes.heights.resize(static_cast<std::size_t>(nodes.rows) * columns);
    std::vector<float> row(columns);
    for (int r = 0; r < nodes.rows; ++r) {
        if (GDALRasterIO(band, GF_Read, 0, r, nodes.columns, 1, row.data(), nodes.columns, 1,
                         GDT_Float32, 0, 0) != CE_None) {
            throw core::Error("Cannot read " + name + ": " + CPLGetLastErrorMsg());
        }
        std::copy(row.begin(), row.end(),
                  nodes.heights.begin() +
                      static_cast<std::ptrdiff_t>(static_cast<std::size_t>(nodes.rows - 1 - r) *
                                                  columns));
    }
    return nodes;
}

} // namespace exchange::detail

extern "C" __attribute__((visibility("default"))) const exchange::detail::LayerFunctions *
tessaro_gdal_layer_functions() {
    static const exchange::detail::LayerFunctions functions = {
        core::UseSignalCleanup, exchange::detail::GdalWriteLayerFile,
        exchange::detail::GdalReadLayerFile, exchange::detail::GdalReadGeoidGrid};
    return &functions;
}
