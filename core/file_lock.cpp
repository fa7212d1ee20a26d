#include "file_lock.h"

#include "error.h"

#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace core {

namespace {

[[noreturn]] void FailToLock(const std::string &path, const std::string &lockPath, int error,
                             const std::string &reason) {
    throw Error(ErrorKind::FileUnwritable, {path, std::to_string(error)},
                "Cannot lock file " + Quoted(path) + " for writing (lock file " + Quoted(lockPath) +
                    "). " + reason);
}

} // namespace

std::string FileLock::LockPathOf(const std::string &path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(nameStart);
    // A name near the longest a folder takes (255 bytes) leaves no room for
    // ".lock": it is cut, at a character of UTF-8. Files whose names then
    // agree share a lock, which only makes their saves take turns.
    constexpr std::size_t kRoom = 255 - std::string_view("..lock").size();
    if (name.size() > kRoom) {
        std::size_t cut = kRoom;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return path.substr(0, nameStart) + "." + name + ".lock";
}

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string &utf8) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

} // namespace

FileLock::FileLock(const std::string &path, Wait wait) : m_lockPath(LockPathOf(path)) {
    // The lock file stays: a file that is open cannot lose its name on
    // Windows without every other opener allowing it, so removing it would
    // only make the next opener fail.
    HANDLE handle = CreateFileW(Wide(m_lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const auto error = static_cast<int>(GetLastError());
        FailToLock(path, m_lockPath, error, std::system_category().message(error));
    }
    OVERLAPPED at{};
    const DWORD flags =
        LOCKFILE_EXCLUSIVE_LOCK | (wait == Wait::No ? LOCKFILE_FAIL_IMMEDIATELY : DWORD{0});
    if (!LockFileEx(handle, flags, 0, 1, 0, &at)) {
        const auto error = static_cast<int>(GetLastError());
        CloseHandle(handle);
        if (wait == Wait::No && error == ERROR_LOCK_VIOLATION) {
            return;
        }
        FailToLock(path, m_lockPath, error, std::system_category().message(error));
    }
    m_handle = handle;
    m_held = true;
}

FileLock::~FileLock() {
    if (m_held) {
        OVERLAPPED at{};
        UnlockFileEx(m_handle, 0, 1, 0, &at);
        CloseHandle(m_handle);
    }
}

#else

FileLock::FileLock(const std::string &path, Wait wait) : m_lockPath(LockPathOf(path)) {
    const auto fail = [&](int error) { FailToLock(path, m_lockPath, error, std::strerror(error)); };
    for (;;) {
        // O_NOFOLLOW: a link planted under the lock file's name leads
        // nowhere. A lock file another user left may be read-only to us;
        // flock() needs no write access.
        int fd = open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EACCES) {
            fd = open(m_lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (fd < 0) {
            fail(errno);
        }
        int locked = 0;
        do {
            locked = flock(fd, LOCK_EX | (wait == Wait::No ? LOCK_NB : 0));
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            close(fd);
            if (wait == Wait::No && error == EWOULDBLOCK) {
                return;
            }
            fail(error);
        }
        // The lock counts only on the file that still bears the name: the
        // holder before removed it before letting go, and whoever opened
        // the name since has locked another file.
        struct stat held {};
        struct stat named {};
        if (fstat(fd, &held) != 0) {
            const int error = errno;
            close(fd);
            fail(error);
        }
        const int error = lstat(m_lockPath.c_str(), &named) == 0 ? 0 : errno;
        if (error == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            m_fd = fd;
            m_held = true;
            return;
        }
        close(fd);
        if (error != 0 && error != ENOENT) {
            fail(error);
        }
    }
}

FileLock::~FileLock() {
    if (m_held) {
        // Removed while still held, so that no one takes the lock of a file
        // that then loses its name (see the constructor). A file that
        // cannot be removed (another user's, in a folder with the sticky
        // bit) stays and serves the next holder all the same.
        unlink(m_lockPath.c_str());
        close(m_fd);
    }
}

#endif

} // namespace core
