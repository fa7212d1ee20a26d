/*
 * Collects bytes in one string until a limit is passed, then moves them to a temporary file, with
 * that same string serving as the write buffer from then on. Reader ends the writing phase: it
 * hands out a view of the string, or empties the buffer into the file, rewinds it and reads from
 * there. Both kinds of reader borrow the SpillFile's storage, so it must outlive them.
 */
#include "spill_file.h"

#include "error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace core {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

[[noreturn]] void Fail(const char *what, int error) {
    throw Error(std::string("Cannot ") + what + " the temporary file of the points. " +
                std::strerror(error));
}

} // namespace

class SpillFile::FileReader : public ByteSource {
public:
    FileReader(std::FILE *file, std::string name, std::uint64_t size)
        : m_file(file), m_name(std::move(name)), m_size(size) {}

    std::size_t Read(char *into, std::size_t room) override {
        const std::size_t got = std::fread(into, 1, room, m_file);
        // fread gives zero at the end and on failure alike; ferror tells them apart.
        if (got == 0 && std::ferror(m_file) != 0) {
            Fail("read", errno);
        }
        return got;
    }
    const std::string &Name() const override { return m_name; }
    std::uint64_t Size() const override { return m_size; }

private:
    std::FILE *m_file;
    std::string m_name;
    std::uint64_t m_size;
};

namespace {

// A source of the bytes of a string view that outlives it.
class ViewReader : public ByteSource {
public:
    ViewReader(std::string_view bytes, std::string name)
        : m_bytes(bytes), m_name(std::move(name)) {}

    std::size_t Read(char *into, std::size_t room) override {
        const std::size_t n = std::min(room, m_bytes.size() - m_at);
        std::memcpy(into, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }
    const std::string &Name() const override { return m_name; }
    std::uint64_t Size() const override { return m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::string m_name;
    std::size_t m_at = 0;
};

} // namespace

SpillFile::SpillFile(std::size_t memoryBytes) : m_memoryBytes(memoryBytes) {}

SpillFile::~SpillFile() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

void SpillFile::Spill() {
    // tmpfile need not set errno when it fails, so a stale value is cleared first and zero falls
    // back to EIO.
    errno = 0;
    m_file = std::tmpfile();
    if (m_file == nullptr) {
        Fail("make", errno != 0 ? errno : EIO);
    }
}

void SpillFile::Write(std::string_view bytes) {
    m_size += bytes.size();
    if (m_file == nullptr && m_memory.size() + bytes.size() <= m_memoryBytes) {
        m_memory.append(bytes);
        return;
    }
    if (m_file == nullptr) {
        Spill();
    }
    // Right after a spill m_memory still holds all the earlier bytes, so appending keeps the
    // order. With the default 4 MiB limit they already exceed kBufferBytes and go out in this same
    // call.
    m_memory.append(bytes);
    if (m_memory.size() >= kBufferBytes) {
        if (std::fwrite(m_memory.data(), 1, m_memory.size(), m_file) != m_memory.size()) {
            Fail("write", errno != 0 ? errno : ENOSPC);
        }
        m_memory.clear();
        // clear keeps the capacity, so a large block left from the in-memory phase is given back
        // here, while a buffer of normal size stays for reuse.
        if (m_memory.capacity() > 2 * kBufferBytes) {
            m_memory.shrink_to_fit();
        }
    }
}

std::unique_ptr<ByteSource> SpillFile::Reader(std::string name) {
    if (m_file == nullptr) {
        return std::make_unique<ViewReader>(m_memory, std::move(name));
    }
    if (!m_memory.empty()) {
        if (std::fwrite(m_memory.data(), 1, m_memory.size(), m_file) != m_memory.size()) {
            Fail("write", errno != 0 ? errno : ENOSPC);
        }
        m_memory.clear();
        m_memory.shrink_to_fit();
    }
    // Delayed write errors must surface here, because rewind reports none and clears the stream's
    // error flag.
    if (std::fflush(m_file) != 0) {
        Fail("write", errno != 0 ? errno : EIO);
    }
    std::rewind(m_file);
    return std::make_unique<FileReader>(m_file, std::move(name), m_size);
}

} // namespace core
