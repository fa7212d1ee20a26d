#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace core {

/// Writes a file so that it is either wholly replaced or left as it was.
///
/// The bytes go to a temporary file in the target's folder (so the final
/// rename stays on one file system); Commit() flushes it to disk and renames
/// it over the target. Until then an existing target is untouched, and a
/// writer destroyed without Commit() removes its temporary file. Writes are
/// buffered, so millions of small Write() calls are cheap.
///
/// Nothing of a write that never commits remains, even when the process is
/// killed: the temporary file has no name (Linux O_TMPFILE) until Commit()
/// links it in under a hidden name (".NAME.XXXXXX") and renames that over
/// the target. Where the file system cannot make a file without a name, the
/// temporary file gets its hidden name at once, and SIGINT, SIGTERM and
/// SIGHUP (where the program left them to their default action) remove it
/// before they end the process as they would have.
///
/// A symbolic link stays a link: the file it leads to is replaced. A device
/// or a pipe (such as /dev/null) is written directly, as it cannot be
/// replaced, unless Target::RegularFile refuses it.
///
/// Every failure throws Error with a text that names the target, such as
/// `Cannot create file "out.csv". Permission denied`.
class AtomicFile {
public:
    /// What the target may be.
    enum class Target {
        Any,         ///< a regular file, a device or a pipe
        RegularFile, ///< a regular file only: one that is read and written back
    };

    /// Creates the temporary file beside @p path.
    /// @throws Error when @p path is a folder or a file the user may not
    ///         write, or when its folder does not allow a new file; with
    ///         Target::RegularFile also when it is a device, a pipe or a
    ///         socket (ErrorKind::NotARegularFile), before it is opened
    explicit AtomicFile(std::string path, Target target = Target::Any);
    ~AtomicFile();

    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    /// Appends @p bytes.
    /// @throws Error when the disk is full or the write fails
    void Write(std::string_view bytes);

    /// Flushes, syncs and renames the file over the target. A target that
    /// existed keeps its permission bits; a new one gets the usual 0666 less
    /// the umask.
    /// @throws Error when any step fails; the target is then as it was
    void Commit();

    /// The target's path.
    const std::string &Path() const { return m_path; }

    /// The file Commit() replaces: where Path() leads when it is a
    /// symbolic link, else Path().
    const std::string &ReplacedPath() const { return m_target; }

private:
    class BackgroundSync;

    void CreateTemporary();
    void LinkTemporary();
    void Flush();
    void WriteOut(const char *bytes, std::size_t size);
    void RequestSync();
    [[noreturn]] void Fail(const char *what, int error);

    std::string m_path;     ///< as given, for the messages
    std::string m_target;   ///< the file replaced: where a link leads
    std::string m_tempPath; ///< the hidden name, once the temporary file has one
    int m_fd = -1;
    int m_cleanupSlot = -1; ///< where a signal finds m_tempPath, or -1
    std::string m_buffer;
    std::uint64_t m_written = 0;       ///< bytes written to the temporary file
    std::uint64_t m_writebackFrom = 0; ///< bytes before it are being written back
    unsigned m_writebacks = 0;         ///< writebacks started
    bool m_committed = false;
    bool m_inPlace = false; ///< a device or a pipe, written directly
    /// Syncs what was written so far while more is written; started once
    /// the file grows past a few megabytes.
    std::unique_ptr<BackgroundSync> m_sync;
};

/// The largest file ReadWholeFile reads. Parameter files and files of
/// common points hold kilobytes; anything beyond this is a wrong file, and
/// reading it whole would only exhaust the memory.
inline constexpr std::uint64_t kMaxWholeFileBytes = std::uint64_t{64} << 20;

/// The whole content of the regular file or pipe at @p path (a link is
/// followed); a named pipe without a writer reads as empty.
/// @throws Error naming the file when it cannot be opened or read
///         (ErrorKind::FileUnreadable; a folder gives EISDIR), when it is a
///         device or a socket (ErrorKind::NotARegularFile: /dev/zero would
///         never end), or when it holds more than kMaxWholeFileBytes
///         (ErrorKind::FileTooLarge), a pipe as soon as it has given more
std::string ReadWholeFile(const std::string &path);

/// The file a write to @p path replaces: where a symbolic link (or a chain
/// of them) leads, else @p path itself, as AtomicFile replaces it.
std::string ReplacedFile(const std::string &path);

/// For as long as it lives, SIGINT, SIGTERM and SIGHUP (where the program
/// left them to their default action) remove the folder @p folder and the
/// files in it before they end the process, as they remove AtomicFile's
/// temporary files: for writers that make several files in a folder of
/// their own. The owner still removes the folder itself on every other
/// path.
class FolderRemovedOnSignal {
public:
    explicit FolderRemovedOnSignal(const std::string &folder);
    ~FolderRemovedOnSignal();
    FolderRemovedOnSignal(const FolderRemovedOnSignal &) = delete;
    FolderRemovedOnSignal &operator=(const FolderRemovedOnSignal &) = delete;

private:
    void (*m_remove)(int);
    int m_slot = -1;
};

/// The registration behind FolderRemovedOnSignal. A module that links a
/// copy of core of its own (the GDAL module) is handed the program's, so
/// that one table and one handler serve both: the handler of whichever copy
/// came first would otherwise leave the other's folders behind.
struct SignalCleanup {
    int (*add)(const char *folder); ///< a slot, or -1
    void (*remove)(int slot);
};

/// This copy's registration, to hand to a module.
SignalCleanup ThisSignalCleanup();

/// Makes FolderRemovedOnSignal of this copy register with @p cleanup.
void UseSignalCleanup(const SignalCleanup &cleanup);

/// For tests of the fallback only: with @p on, AtomicFile names its
/// temporary files from the start, as on a file system without O_TMPFILE.
void UseNamedTemporaryFilesForTesting(bool on);

} // namespace core
