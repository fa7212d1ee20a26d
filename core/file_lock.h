#pragma once

#include <string>

namespace core {

/// An advisory lock for a read-modify-write of one file, so that programs
/// saving into the same file at once take turns: each reads the file as the
/// one before it left it, and no save is lost.
///
/// The lock is not taken on the file itself: AtomicFile replaces the file by
/// a rename, and a lock on the old file would then guard a file no longer
/// there while the next writer locks the new one. It is taken on a lock file
/// beside it, ".NAME.lock" in the same folder (which a save has to be able
/// to write anyway), created when missing:
///
/// - POSIX: flock() on the lock file, held by the open file description, so
///   that two holders in one process exclude each other as two processes do
///   (fcntl() locks would not). The holder removes the lock file before it
///   lets go, so none is left behind; a waiter that then gets the lock of a
///   file no longer at that name opens the name again. A lock file left by
///   a program that was killed is taken over and removed by the next holder.
/// - Windows: LockFileEx() on the lock file, which stays (hidden).
///
/// Only programs that take this lock are held back: it is advisory. Readers
/// need none, as a save replaces the file whole.
class FileLock {
public:
    /// Whether to wait for another holder.
    enum class Wait { Yes, No };

    /// Takes the lock of @p path (the file the program reads and writes
    /// back, not the lock file). With Wait::Yes waits as long as another
    /// holder has it; with Wait::No returns at once, and Held() tells.
    /// @throws Error naming @p path (ErrorKind::FileUnwritable with the
    ///         system's error number) when the lock file cannot be made or
    ///         locked, such as in a folder the user may not write
    explicit FileLock(const std::string &path, Wait wait = Wait::Yes);

    /// Lets go of the lock, also when an exception unwinds the holder.
    ~FileLock();

    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    /// Whether this holds the lock (always, after Wait::Yes).
    bool Held() const { return m_held; }

    /// The lock file of @p path: ".NAME.lock" in the folder of @p path, NAME
    /// cut to fit 255 bytes in all (at a character of UTF-8).
    static std::string LockPathOf(const std::string &path);

private:
    std::string m_lockPath;
#ifdef _WIN32
    void *m_handle = nullptr; ///< the lock file's HANDLE
#else
    int m_fd = -1; ///< the lock file, open
#endif
    bool m_held = false;
};

} // namespace core
