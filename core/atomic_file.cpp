#include "atomic_file.h"

#include "error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Blocks from this size on are written without going through the buffer.
constexpr std::size_t kDirectBytes = 64 << 10;
// Writeback is started for every this many bytes written.
constexpr std::uint64_t kWritebackBytes = 4 << 20;

std::string Quoted(const std::string &path) {
    return "\"" + path + "\"";
}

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

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path)) {
    struct stat info {};
    if (stat(m_path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            Fail("Cannot create file", EISDIR);
        }
        // The rename would replace even a read-only file; a file the user
        // can't write must stay as it is.
        if (access(m_path.c_str(), W_OK) != 0) {
            Fail("Cannot write file", errno);
        }
    }
    std::string pattern = FolderOf(m_path) + "/." + NameOf(m_path) + ".XXXXXX";
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        Fail("Cannot create file", errno);
    }
    m_tempPath = pattern;
    m_buffer.reserve(kBufferSize);
}

AtomicFile::~AtomicFile() {
    if (m_fd >= 0) {
        close(m_fd);
    }
    if (!m_committed && !m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
    }
}

void AtomicFile::Write(std::string_view bytes) {
    if (m_buffer.size() + bytes.size() > kBufferSize) {
        Flush();
    }
    if (bytes.size() >= kDirectBytes) {
        // Large blocks go straight to the file, without a copy.
        WriteOut(bytes.data(), bytes.size());
        return;
    }
    m_buffer.append(bytes);
}

void AtomicFile::Flush() {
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
    if (m_written - m_writebackFrom >= kWritebackBytes) {
        // Start writing these bytes to the disk now, without waiting, so that
        // the sync of Commit() finds little left to do. Only a hint: where it
        // is not supported, Commit() syncs everything as before.
        sync_file_range(m_fd, static_cast<off_t>(m_writebackFrom),
                        static_cast<off_t>(m_written - m_writebackFrom), SYNC_FILE_RANGE_WRITE);
        m_writebackFrom = m_written;
    }
}

void AtomicFile::Commit() {
    Flush();
    struct stat existing {};
    const mode_t mode = stat(m_path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                             : (0666 & ~CurrentUmask());
    if (fchmod(m_fd, mode) != 0 || fsync(m_fd) != 0) {
        Fail("Cannot write file", errno);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0) {
        Fail("Cannot write file", errno);
    }
    if (rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        Fail("Cannot replace file", errno);
    }
    m_committed = true;
}

void AtomicFile::Fail(const char *what, int error) {
    throw Error(std::string(what) + " " + Quoted(m_path) + ". " + std::strerror(error));
}

std::string ReadWholeFile(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw Error("Cannot open file " + Quoted(path) + ". " + std::strerror(errno));
    }
    std::string content;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            close(fd);
            throw Error("Cannot read file " + Quoted(path) + ". " + std::strerror(error));
        }
        if (got == 0) {
            break;
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return content;
}

} // namespace core
