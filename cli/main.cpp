#include "cli.h"

#include "core/error.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Standard output in large writes to descriptor 1. A write the system
// refuses (a full disk, /dev/full, a closed descriptor) throws core::Error
// with its reason; the stream over it passes that on (badbit is among its
// exceptions), so the command stops at the first lost byte and RunCli says
// why, instead of the bytes being dropped with the exit status 0.
class StandardOutputBuffer : public std::streambuf {
public:
    StandardOutputBuffer() { setp(m_buffer, m_buffer + sizeof m_buffer); }

protected:
    int_type overflow(int_type c) override {
        Drain();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char *bytes, std::streamsize count) override {
        if (count < static_cast<std::streamsize>(sizeof m_buffer)) {
            return std::streambuf::xsputn(bytes, count);
        }
        Drain();
        WriteAll(bytes, static_cast<std::size_t>(count));
        return count;
    }

    int sync() override {
        Drain();
        return 0;
    }

private:
    void Drain() {
        const char *begin = pbase();
        const auto size = static_cast<std::size_t>(pptr() - begin);
        setp(m_buffer, m_buffer + sizeof m_buffer); // what fails is not tried again
        WriteAll(begin, size);
    }

    static void WriteAll(const char *bytes, std::size_t left) {
        while (left > 0) {
            const ssize_t written = write(STDOUT_FILENO, bytes, left);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw core::Error(std::string("cannot write to standard output: ") +
                                  std::strerror(errno));
            }
            bytes += written;
            left -= static_cast<std::size_t>(written);
        }
    }

    char m_buffer[1 << 16];
};

} // namespace

int main(int argc, char **argv) {
    std::ios::sync_with_stdio(false);
    StandardOutputBuffer buffer;
    std::ostream out(&buffer);
    out.exceptions(std::ios::badbit);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = cli::RunCli(args, out, std::cerr); // flushes out
    // A file system may report a lost write only when the file is closed
    // (NFS does). Standard output closed from the start is no error when
    // nothing was written to it: a write would have failed above.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF) {
        std::cerr << "tessaro-cli: cannot write to standard output: " << std::strerror(errno)
                  << '\n';
        return cli::kExitError;
    }
    return status;
}
