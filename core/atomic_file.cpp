#include "atomic_file.h"

#include "error.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace core {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Blocks from this size on are written without going through the buffer.
constexpr std::size_t kDirectBytes = 64 << 10;
// Writeback is started for every this many bytes written, and a background
// sync asked for every kWritebacksPerSync times.
constexpr std::uint64_t kWritebackBytes = 1 << 20;
constexpr unsigned kWritebacksPerSync = 4;

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where @p path leads when it is a symbolic link (the file is replaced there
// and the link stays a link): the final file of a chain of links, or, for a
// link to a file not yet there, the name it holds. @p path itself otherwise.
std::string LinkTarget(const std::string &path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return path;
    }
    if (char *resolved = realpath(path.c_str(), nullptr)) {
        std::string target = resolved;
        std::free(resolved);
        return target;
    }
    std::string target(static_cast<std::size_t>(link.st_size) + 1, '\0');
    const ssize_t size = readlink(path.c_str(), target.data(), target.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= target.size()) {
        return path;
    }
    target.resize(static_cast<std::size_t>(size));
    return target.front() == '/' ? target : FolderOf(path) + "/" + target;
}

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

std::atomic<bool> g_namedTemporaries{false};

// Hidden names of temporary files that a signal must remove: a fixed table,
// so that the handler reads it without taking a lock or touching the heap.
// A slot is Free, Filling while its name is copied in, or Ready.
enum SlotState : int { kFree, kFilling, kReady };
struct CleanupSlot {
    std::atomic<int> state{kFree};
    bool folder = false; ///< a folder whose files go with it
    char path[PATH_MAX] = {};
};
// As many named temporary files at once as a program writes; a file beyond
// them is still removed by its writer, only not by a signal.
constexpr std::size_t kCleanupSlots = 16;
CleanupSlot g_cleanup[kCleanupSlots];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the folder @p path and the files in it, with system calls only
// (readdir may take a lock): the entries are read with getdents64 and
// removed, again from the start until the folder can go.
void RemoveFolderOnSignal(const char *path) {
    for (int round = 0; round < 16 && rmdir(path) != 0; ++round) {
        const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        alignas(8) char entries[4096];
        long got = 0;
        while ((got = syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0) {
            for (long at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const struct dirent64 *>(entries + at);
                const char *name = entry->d_name;
                if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) {
                    unlinkat(fd, name, 0);
                }
                at += entry->d_reclen;
            }
        }
        close(fd);
    }
}

extern "C" void RemoveTemporariesAndEnd(int signal) {
    // unlink and raise are async-signal-safe; the handler was reset to the
    // default action on entry (SA_RESETHAND), so the signal raised again
    // ends the process as it would have without the handler, once this
    // returns.
    for (CleanupSlot &slot : g_cleanup) {
        if (slot.state.load(std::memory_order_acquire) == kReady) {
            if (slot.folder) {
                RemoveFolderOnSignal(slot.path);
            } else {
                unlink(slot.path);
            }
        }
    }
    raise(signal);
}

// Installs the handler for each signal at its default action: one the
// program ignores (nohup ignores SIGHUP) or handles itself stays so. Asked
// at every registration, as the program may have changed an action since.
void InstallCleanupHandler() {
    for (const int signal : kCleanupSignals) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
            old.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
}

// Puts @p path where a signal finds it; returns its slot, or -1 when the
// table is full or the path too long (the writer still removes the file).
int RegisterForCleanup(const std::string &path, bool folder = false) {
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    InstallCleanupHandler();
    for (std::size_t i = 0; i < kCleanupSlots; ++i) {
        int expected = kFree;
        if (g_cleanup[i].state.compare_exchange_strong(expected, kFilling,
                                                       std::memory_order_acquire)) {
            std::memcpy(g_cleanup[i].path, path.c_str(), path.size() + 1);
            g_cleanup[i].folder = folder;
            g_cleanup[i].state.store(kReady, std::memory_order_release);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Unregister(int &slot) {
    if (slot >= 0) {
        g_cleanup[slot].state.store(kFree, std::memory_order_release);
        slot = -1;
    }
}

// Whether a file opened with O_TMPFILE can be given a name: linkat() finds
// it through /proc/self/fd (linking the descriptor itself, AT_EMPTY_PATH,
// needs a privilege on most kernels).
bool CanLinkOpenFiles() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

// A hidden name beside @p target that is not in use yet, for the link.
std::string HiddenName(const std::string &target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t bits =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
            0x9E3779B97F4A7C15u ^
        (static_cast<std::uint64_t>(getpid()) << 32) ^ counter++ ^ attempt;
    std::string name = FolderOf(target) + "/." + NameOf(target) + ".";
    for (int i = 0; i < 6; ++i) {
        name += kLetters[bits % (sizeof kLetters - 1)];
        bits /= sizeof kLetters - 1;
    }
    return name;
}

} // namespace

std::string ReplacedFile(const std::string &path) {
    return LinkTarget(path);
}

namespace {

int AddFolder(const char *folder) {
    return RegisterForCleanup(folder, true);
}

void RemoveSlot(int slot) {
    Unregister(slot);
}

std::atomic<int (*)(const char *)> g_addFolder{AddFolder};
std::atomic<void (*)(int)> g_removeSlot{RemoveSlot};

} // namespace

SignalCleanup ThisSignalCleanup() {
    return {AddFolder, RemoveSlot};
}

void UseSignalCleanup(const SignalCleanup &cleanup) {
    g_removeSlot = cleanup.remove;
    g_addFolder = cleanup.add;
}

FolderRemovedOnSignal::FolderRemovedOnSignal(const std::string &folder)
    : m_remove(g_removeSlot.load()), m_slot(g_addFolder.load()(folder.c_str())) {}

FolderRemovedOnSignal::~FolderRemovedOnSignal() {
    if (m_slot >= 0) {
        m_remove(m_slot);
    }
}

void UseNamedTemporaryFilesForTesting(bool on) {
    g_namedTemporaries = on;
}

// Syncs the file's data to the disk on a thread of its own while the writer
// goes on, so that the sync of Commit() finds only the last bytes left to
// wait for. Syncing a large file at the end costs tens of milliseconds (the
// disk has to take all of it at once); spread over the run it costs the
// writer nothing. Requests that come while a sync is under way are merged
// into the next one.
class AtomicFile::BackgroundSync {
public:
    explicit BackgroundSync(int fd) : m_fd(fd), m_thread([this] { Run(); }) {}
    ~BackgroundSync() { Finish(); }
    BackgroundSync(const BackgroundSync &) = delete;
    BackgroundSync &operator=(const BackgroundSync &) = delete;

    void Request() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_requested = true;
        }
        m_wake.notify_one();
    }

    /// Waits for a sync under way, stops the thread and returns the error of
    /// the first sync that failed, or 0. A failed sync must fail the commit:
    /// the kernel reports a lost write to one sync only.
    int Finish() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_error;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_requested || m_stop; });
            if (m_stop) {
                // A request still pending is covered by the commit's sync.
                return;
            }
            m_requested = false;
            lock.unlock();
            const int error = fdatasync(m_fd) == 0 ? 0 : errno;
            lock.lock();
            if (m_error == 0) {
                m_error = error;
            }
        }
    }

    int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stop = false;
    int m_error = 0;
    std::thread m_thread; ///< last: starts once the rest is in place
};

AtomicFile::AtomicFile(std::string path, Target target)
    : m_path(std::move(path)), m_target(LinkTarget(m_path)) {
    struct stat info {};
    if (stat(m_target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            Fail("Cannot create file", EISDIR);
        }
        if (target == Target::RegularFile && !S_ISREG(info.st_mode)) {
            // Checked before the open, which would wait for a pipe's reader.
            throw Error(ErrorKind::NotARegularFile, {m_path},
                        "Cannot write file " + Quoted(m_path) + ". It is not a regular file");
        }
        // The rename would replace even a read-only file; a file the user
        // can't write must stay as it is.
        if (access(m_target.c_str(), W_OK) != 0) {
            Fail("Cannot write file", errno);
        }
        if (!S_ISREG(info.st_mode)) {
            // A device or a pipe, such as /dev/null: there is no file to
            // replace, and a rename would put a plain file in its place.
            m_fd = open(m_target.c_str(), O_WRONLY | O_CLOEXEC);
            if (m_fd < 0) {
                Fail("Cannot write file", errno);
            }
            m_inPlace = true;
        }
    }
    if (!m_inPlace) {
        CreateTemporary();
    }
    m_buffer.reserve(kBufferSize);
}

AtomicFile::~AtomicFile() {
    // The sync thread uses the descriptor: it stops before it is closed.
    m_sync.reset();
    if (m_fd >= 0) {
        close(m_fd);
    }
    if (!m_committed && !m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
    }
    Unregister(m_cleanupSlot);
}

void AtomicFile::CreateTemporary() {
    const std::string folder = FolderOf(m_target);
    if (!g_namedTemporaries && CanLinkOpenFiles()) {
        // A file without a name: the kernel removes it with the process,
        // however the process ends.
        m_fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            return;
        }
        // The file system cannot (EOPNOTSUPP), the kernel is older than
        // O_TMPFILE (EISDIR, EINVAL), or the folder refuses a new file: the
        // named file below then fails for the same reason, and says it.
    }
    std::string pattern = folder + "/." + NameOf(m_target) + ".XXXXXX";
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        Fail("Cannot create file", errno);
    }
    m_tempPath = pattern;
    m_cleanupSlot = RegisterForCleanup(m_tempPath);
}

// Gives the unnamed temporary file a hidden name, from which Commit()
// renames it over the target: linkat() cannot replace a file. A signal
// between the two removes the name.
void AtomicFile::LinkTemporary() {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    for (unsigned attempt = 0;; ++attempt) {
        std::string name = HiddenName(m_target, attempt);
        const int slot = RegisterForCleanup(name);
        int error = 0;
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            error = errno;
            // Where /proc does not lead to the file, the descriptor itself
            // is linked, where the process is allowed to (AT_EMPTY_PATH).
            if (error != EEXIST && linkat(m_fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
                error = 0;
            }
        }
        if (error == 0) {
            m_tempPath = std::move(name);
            m_cleanupSlot = slot;
            return;
        }
        int unused = slot;
        Unregister(unused);
        if (error != EEXIST || attempt == 100) {
            Fail("Cannot replace file", error);
        }
    }
}

void AtomicFile::Write(std::string_view bytes) {
    if (bytes.size() >= kDirectBytes) {
        // Large blocks go straight to the file, without a copy, after what
        // the buffer holds.
        Flush();
        WriteOut(bytes.data(), bytes.size());
        return;
    }
    if (m_buffer.size() + bytes.size() > kBufferSize) {
        Flush();
    }
    m_buffer.append(bytes);
}

void AtomicFile::Flush() {
    if (m_buffer.empty()) {
        return;
    }
    WriteOut(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}

void AtomicFile::WriteOut(const char *p, std::size_t left) {
    while (left > 0) {
        const ssize_t written = write(m_fd, p, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("Cannot write file", errno);
        }
        p += written;
        left -= static_cast<std::size_t>(written);
        m_written += static_cast<std::uint64_t>(written);
    }
    if (!m_inPlace && m_written - m_writebackFrom >= kWritebackBytes) {
        // Start writing these bytes to the disk now, without waiting, so that
        // the sync of Commit() finds little left to do. Only a hint: where it
        // is not supported, Commit() syncs everything as before.
        sync_file_range(m_fd, static_cast<off_t>(m_writebackFrom),
                        static_cast<off_t>(m_written - m_writebackFrom), SYNC_FILE_RANGE_WRITE);
        m_writebackFrom = m_written;
        if (++m_writebacks % kWritebacksPerSync == 0) {
            RequestSync();
        }
    }
}

void AtomicFile::RequestSync() {
    if (!m_sync) {
        try {
            m_sync = std::make_unique<BackgroundSync>(m_fd);
        } catch (const std::system_error &) {
            // No thread to be had: Commit() syncs everything itself.
            return;
        }
    }
    m_sync->Request();
}

void AtomicFile::Commit() {
    Flush();
    if (m_sync) {
        const int error = m_sync->Finish();
        m_sync.reset();
        if (error != 0) {
            Fail("Cannot write file", error);
        }
    }
    const int fd = m_fd;
    m_fd = -1;
    if (m_inPlace) {
        if (close(fd) != 0) {
            Fail("Cannot write file", errno);
        }
        m_committed = true;
        return;
    }
    struct stat existing {};
    const mode_t mode = stat(m_target.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                               : (0666 & ~CurrentUmask());
    if (fchmod(fd, mode) != 0 || fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        Fail("Cannot write file", error);
    }
    if (m_tempPath.empty()) {
        m_fd = fd; // closed by the destructor when the link fails
        LinkTemporary();
        m_fd = -1;
    }
    if (close(fd) != 0) {
        Fail("Cannot write file", errno);
    }
    if (rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        Fail("Cannot replace file", errno);
    }
    m_committed = true;
    Unregister(m_cleanupSlot);
}

void AtomicFile::Fail(const char *what, int error) {
    throw Error(ErrorKind::FileUnwritable, {m_path, std::to_string(error)},
                std::string(what) + " " + Quoted(m_path) + ". " + std::strerror(error));
}

namespace {

[[noreturn]] void FailToRead(int fd, const std::string &path, const char *what, int error) {
    close(fd);
    throw Error(ErrorKind::FileUnreadable, {path, std::to_string(error)},
                std::string(what) + " " + Quoted(path) + ". " + std::strerror(error));
}

[[noreturn]] void FailTooLarge(int fd, const std::string &path) {
    close(fd);
    const std::string mebibytes = std::to_string(kMaxWholeFileBytes >> 20);
    throw Error(ErrorKind::FileTooLarge, {path, mebibytes},
                "Cannot read file " + Quoted(path) + ". It is larger than " + mebibytes + " MiB");
}

} // namespace

std::string ReadWholeFile(const std::string &path) {
    // Without waiting for a writer when it is a pipe.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        throw Error(ErrorKind::FileUnreadable, {path, std::to_string(error)},
                    "Cannot open file " + Quoted(path) + ". " + std::strerror(error));
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        FailToRead(fd, path, "Cannot read file", errno);
    }
    if (S_ISDIR(info.st_mode)) {
        FailToRead(fd, path, "Cannot read file", EISDIR);
    }
    if (S_ISFIFO(info.st_mode)) {
        // A pipe ("<(sort points.txt)") is read to its end, held to the limit
        // below; one without a writer ends at once.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            FailToRead(fd, path, "Cannot read file", errno);
        }
    } else if (!S_ISREG(info.st_mode)) {
        close(fd);
        throw Error(ErrorKind::NotARegularFile, {path},
                    "Cannot read file " + Quoted(path) + ". It is not a regular file");
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxWholeFileBytes) {
        FailTooLarge(fd, path);
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailToRead(fd, path, "Cannot read file", errno);
        }
        if (got == 0) {
            break;
        }
        // A file that grows while it is read (or tells no size) is held to
        // the limit as well.
        if (content.size() + static_cast<std::size_t>(got) > kMaxWholeFileBytes) {
            FailTooLarge(fd, path);
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return content;
}

} // namespace core
