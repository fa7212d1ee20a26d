#include "core/atomic_file.h"
#include "core/error.h"

#include "tests/support/row_name.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace core {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.Ok()); }
    std::string PathOf(const std::string &name) const { return m_folder.PathOf(name); }
    std::vector<std::string> Names() const {
        const std::set<std::string> names = testing_support::Names(m_folder.Path());
        return {names.begin(), names.end()};
    }
    void Put(const std::string &name, const std::string &content) const {
        m_folder.Put(name, content);
    }

    testing_support::ScratchFolder m_folder;
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetWhole) {
    Put("out.txt", "old content");
    {
        AtomicFile file(PathOf("out.txt"));
        file.Write("new ");
        file.Write(std::string(3 << 20, 'x')); // larger than the buffer
        EXPECT_EQ(ReadWholeFile(PathOf("out.txt")), "old content");
        file.Commit();
    }
    const std::string content = ReadWholeFile(PathOf("out.txt"));
    EXPECT_EQ(content.size(), 4u + (3u << 20));
    EXPECT_EQ(content.substr(0, 4), "new ");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

TEST_F(AtomicFileTest, WithoutCommitNothingChangesAndNoTemporaryStays) {
    Put("out.txt", "old content");
    {
        AtomicFile file(PathOf("out.txt"));
        file.Write("half of it");
    }
    EXPECT_EQ(ReadWholeFile(PathOf("out.txt")), "old content");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

TEST_F(AtomicFileTest, KeepsThePermissionsOfAnExistingTarget) {
    Put("out.txt", "old");
    chmod(PathOf("out.txt").c_str(), 0640);
    AtomicFile file(PathOf("out.txt"));
    file.Write("new");
    file.Commit();
    struct stat info {};
    ASSERT_EQ(stat(PathOf("out.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(AtomicFileTest, FailuresNameTheFile) {
    fs::create_directory(PathOf("folder"));
    try {
        AtomicFile file(PathOf("folder"));
        ADD_FAILURE() << "a folder is no file";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find(PathOf("folder")), std::string::npos) << e.what();
    }
    try {
        AtomicFile file(PathOf("missing/out.txt"));
        ADD_FAILURE() << "the folder does not exist";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("missing/out.txt"), std::string::npos) << e.what();
        EXPECT_EQ(e.Kind(), ErrorKind::FileUnwritable);
        EXPECT_EQ(e.Value(0), PathOf("missing/out.txt"));
        EXPECT_EQ(e.Value(1), std::to_string(ENOENT));
    }
    try {
        ReadWholeFile(PathOf("absent.txt"));
        ADD_FAILURE() << "the file does not exist";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("absent.txt"), std::string::npos) << e.what();
        EXPECT_EQ(e.Kind(), ErrorKind::FileUnreadable);
        EXPECT_EQ(e.Value(1), std::to_string(ENOENT));
    }
}

TEST_F(AtomicFileTest, ALinkStaysALinkAndItsFileIsReplaced) {
    fs::create_directory(PathOf("data"));
    Put("data/real.txt", "old content");
    fs::create_symlink("data/real.txt", PathOf("link.txt"));
    AtomicFile file(PathOf("link.txt"));
    file.Write("new content");
    file.Commit();
    EXPECT_TRUE(fs::is_symlink(PathOf("link.txt")));
    EXPECT_EQ(ReadWholeFile(PathOf("data/real.txt")), "new content");
    EXPECT_EQ(Names(), (std::vector<std::string>{"data", "link.txt"}));
    EXPECT_EQ(fs::directory_iterator(PathOf("data"))->path().filename(), "real.txt");

    // A link to a file not there yet: the file is made where it leads.
    fs::create_symlink("data/new.txt", PathOf("new link.txt"));
    AtomicFile second(PathOf("new link.txt"));
    second.Write("first content");
    second.Commit();
    EXPECT_TRUE(fs::is_symlink(PathOf("new link.txt")));
    EXPECT_EQ(ReadWholeFile(PathOf("data/new.txt")), "first content");
}

// A pipe (like /dev/null, a device) cannot be replaced: it is written
// directly and stays what it was.
TEST_F(AtomicFileTest, APipeIsWrittenInPlace) {
    const std::string fifo = PathOf("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = testing_support::Slurp(fifo); });
    {
        AtomicFile file(fifo);
        file.Write("through ");
        file.Write(std::string(100000, 'p'));
        file.Commit();
    }
    reader.join();
    EXPECT_EQ(received, "through " + std::string(100000, 'p'));
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Names(), std::vector<std::string>{"pipe"});
}

// Files of many megabytes are synced in the background while they are
// written: the bytes must come out exactly as written, in small and large
// pieces, whether the file is committed, abandoned or fails half-way.
class LargeAtomicFileTest : public AtomicFileTest {
protected:
    static constexpr std::size_t kTotal = 14u << 20;

    // The file's content: no two nearby pieces alike, so that a piece lost,
    // doubled or moved shows.
    static std::string Content() {
        std::string content(kTotal, '\0');
        std::uint32_t state = 12345;
        for (char &c : content) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        return content;
    }

    // Writes @p content in pieces of 1 byte to 3 MiB.
    static void WriteInPieces(AtomicFile &file, std::string_view content) {
        const std::size_t sizes[] = {1, 700, 65536, 3u << 20, 4096, 100000, 1u << 20};
        std::size_t at = 0;
        for (std::size_t i = 0; at < content.size(); ++i) {
            const std::size_t size = std::min(sizes[i % std::size(sizes)], content.size() - at);
            file.Write(content.substr(at, size));
            at += size;
        }
    }
};

TEST_F(LargeAtomicFileTest, CommittedFileHasEveryByte) {
    Put("out.bin", "old content");
    const std::string content = Content();
    {
        AtomicFile file(PathOf("out.bin"));
        WriteInPieces(file, content);
        EXPECT_EQ(ReadWholeFile(PathOf("out.bin")), "old content");
        file.Commit();
    }
    EXPECT_TRUE(ReadWholeFile(PathOf("out.bin")) == content);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

TEST_F(LargeAtomicFileTest, AbandonedFileLeavesNothing) {
    Put("out.bin", "old content");
    {
        AtomicFile file(PathOf("out.bin"));
        WriteInPieces(file, Content());
    }
    EXPECT_EQ(ReadWholeFile(PathOf("out.bin")), "old content");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

TEST_F(LargeAtomicFileTest, DiskFullHalfWayKeepsTheOldFile) {
    Put("out.bin", "old content");
    // In a child process, whose file-size limit (a full disk after 9 MiB)
    // ends with it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
        const rlimit limit{9u << 20, 9u << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        int status = 1;
        try {
            AtomicFile file(PathOf("out.bin"));
            WriteInPieces(file, Content());
            file.Commit();
        } catch (const Error &e) {
            status = std::string(e.what()).find(PathOf("out.bin")) != std::string::npos ? 0 : 2;
        }
        _exit(status);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write did not fail; 2: the error names no file";
    EXPECT_EQ(ReadWholeFile(PathOf("out.bin")), "old content");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

TEST_F(AtomicFileTest, ReadOnlyFolderKeepsTheOldFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    Put("out.txt", "old");
    chmod(m_folder.Path().c_str(), 0500);
    EXPECT_THROW(AtomicFile(PathOf("out.txt")), Error);
    chmod(m_folder.Path().c_str(), 0700);
    EXPECT_EQ(ReadWholeFile(PathOf("out.txt")), "old");
}

// Whether the file system of @p folder makes files without a name.
bool MakesUnnamedFiles(const std::string &folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

TEST_F(AtomicFileTest, TheTemporaryFileHasNoNameWhileItIsWritten) {
    if (!MakesUnnamedFiles(m_folder.Path())) {
        GTEST_SKIP() << "this file system makes no file without a name";
    }
    Put("out.txt", "old content");
    AtomicFile file(PathOf("out.txt"));
    file.Write(std::string(3 << 20, 'x'));
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
    file.Commit();
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(ReadWholeFile(PathOf("out.txt")).size(), 3u << 20);
}

// The two kinds of temporary file: without a name (O_TMPFILE), and the
// hidden named one of file systems that cannot make the first.
struct TemporaryKind {
    const char *name;
    bool named;
};

const TemporaryKind kTemporaryKinds[] = {{"unnamed", false}, {"named", true}};

class TemporaryFileTest : public AtomicFileTest, public testing::WithParamInterface<TemporaryKind> {
protected:
    void SetUp() override {
        AtomicFileTest::SetUp();
        if (!GetParam().named && !MakesUnnamedFiles(m_folder.Path())) {
            GTEST_SKIP() << "this file system makes no file without a name";
        }
        UseNamedTemporaryFilesForTesting(GetParam().named);
    }
    void TearDown() override { UseNamedTemporaryFilesForTesting(false); }

    // Whether the folder holds out.txt and, when the temporary file is
    // named, the hidden ".out.txt.XXXXXX" beside it.
    void ExpectTemporaryWhileWritten() const {
        const std::vector<std::string> names = Names();
        if (!GetParam().named) {
            EXPECT_EQ(names, std::vector<std::string>{"out.txt"});
            return;
        }
        ASSERT_EQ(names.size(), 2u);
        EXPECT_TRUE(names[0].starts_with(".out.txt.") && names[0].size() == 15) << names[0];
        EXPECT_EQ(names[1], "out.txt");
    }
};

TEST_P(TemporaryFileTest, CommittedOrAbandonedLeavesOnlyTheTarget) {
    Put("out.txt", "old content");
    {
        AtomicFile file(PathOf("out.txt"));
        file.Write("half of it");
        ExpectTemporaryWhileWritten();
    }
    EXPECT_EQ(ReadWholeFile(PathOf("out.txt")), "old content");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});

    chmod(PathOf("out.txt").c_str(), 0640);
    {
        AtomicFile file(PathOf("out.txt"));
        file.Write("new content");
        file.Commit();
    }
    EXPECT_EQ(ReadWholeFile(PathOf("out.txt")), "new content");
    struct stat info {};
    ASSERT_EQ(stat(PathOf("out.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    AtomicFile fresh(PathOf("new.txt"));
    fresh.Write("first content");
    fresh.Commit();
    EXPECT_EQ(ReadWholeFile(PathOf("new.txt")), "first content");
    EXPECT_EQ(Names(), (std::vector<std::string>{"new.txt", "out.txt"}));
}

// A signal that ends the process while a file is written leaves nothing of
// it behind: the kernel removes a file without a name with its process; a
// named one is removed by the handler of SIGINT, SIGTERM and SIGHUP, which
// then ends the process by the signal as before. (SIGKILL cannot be
// handled: only a file without a name survives it cleanly.)
struct Interruption {
    const char *name;
    int signal;
    bool named;
};

void PrintTo(const Interruption &row, std::ostream *os) {
    *os << row.name;
}

const Interruption kInterruptions[] = {
    {"unnamed_sigint", SIGINT, false}, {"unnamed_sigterm", SIGTERM, false},
    {"unnamed_sighup", SIGHUP, false}, {"unnamed_sigkill", SIGKILL, false},
    {"named_sigint", SIGINT, true},    {"named_sigterm", SIGTERM, true},
    {"named_sighup", SIGHUP, true},
};

class InterruptedWrite : public AtomicFileTest, public testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedWrite, LeavesNothingBehind) {
    const Interruption &row = GetParam();
    if (!row.named && !MakesUnnamedFiles(m_folder.Path())) {
        GTEST_SKIP() << "this file system makes no file without a name";
    }
    Put("out.txt", "old content");
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signal, SIG_DFL); // as a program starts
        }
        UseNamedTemporaryFilesForTesting(row.named);
        try {
            AtomicFile file(PathOf("out.txt"));
            file.Write(std::string(3 << 20, 'x')); // past the buffer: on the disk
            const ssize_t ignored = write(ready[1], "w", 1);
            (void)ignored;
            // Waits for the signal; the end of the pipe comes only after it.
            char byte = 0;
            while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
            }
        } catch (...) {
            _exit(2);
        }
        _exit(3); // the signal did not end the process
    }
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child could not write the file";
    close(ready[0]);
    // The temporary file is there while the writer waits.
    if (row.named) {
        EXPECT_EQ(Names().size(), 2u);
    }
    kill(child, row.signal);
    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), row.signal);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(ReadWholeFile(PathOf("out.txt")), "old content");
}

INSTANTIATE_TEST_SUITE_P(Kinds, TemporaryFileTest, testing::ValuesIn(kTemporaryKinds),
                         ::testing_support::RowName());
INSTANTIATE_TEST_SUITE_P(Signals, InterruptedWrite, testing::ValuesIn(kInterruptions),
                         ::testing_support::RowName());

// A file that is to be read and written back must be one: a device or a
// pipe is refused before it is opened (opening a pipe would wait for its
// reader), a folder as before; without the restriction a device is written
// in place.
TEST_F(AtomicFileTest, ARegularFileTargetRefusesDevicesAndPipes) {
    ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0600), 0);
    for (const std::string &path : {std::string("/dev/null"), PathOf("pipe")}) {
        SCOPED_TRACE(path);
        try {
            AtomicFile file(path, AtomicFile::Target::RegularFile);
            ADD_FAILURE() << "not refused";
        } catch (const Error &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::NotARegularFile);
            EXPECT_EQ(e.Value(0), path);
            EXPECT_EQ(std::string(e.what()),
                      "Cannot write file \"" + path + "\". It is not a regular file");
        }
    }
    AtomicFile device("/dev/null");
    device.Write("gone");
    device.Commit();
    AtomicFile regular(PathOf("out.txt"), AtomicFile::Target::RegularFile);
    regular.Write("kept");
    regular.Commit();
    EXPECT_EQ(ReadWholeFile(PathOf("out.txt")), "kept");
}

// ReadWholeFile reads parameter files and files of common points, which hold
// kilobytes: a device that never ends and a file beyond the limit are
// refused with a message naming them, at once and without the memory
// they would take.
struct WholeFileCase {
    const char *name;
    /// Makes the file in @p folder and returns its path.
    std::function<std::string(const testing_support::ScratchFolder &folder)> make;
    ErrorKind kind; ///< Unspecified: the file is read
    const char *message;
    std::size_t size; ///< of a file that is read
};

void PrintTo(const WholeFileCase &row, std::ostream *os) {
    *os << row.name;
}

// A file of @p size bytes that takes no room on the disk.
std::string SparseFile(const testing_support::ScratchFolder &folder, std::uint64_t size) {
    const std::string path = folder.Put("big.pcs", "");
    if (truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
        ADD_FAILURE() << "cannot make " << path;
    }
    return path;
}

const WholeFileCase kWholeFileCases[] = {
    {"endless_device", [](const auto &) { return std::string("/dev/zero"); },
     ErrorKind::NotARegularFile, "It is not a regular file", 0},
    {"full_device", [](const auto &) { return std::string("/dev/full"); },
     ErrorKind::NotARegularFile, "It is not a regular file", 0},
    {"folder",
     [](const testing_support::ScratchFolder &folder) {
         fs::create_directory(folder.PathOf("folder"));
         return folder.PathOf("folder");
     },
     ErrorKind::FileUnreadable, "Is a directory", 0},
    {"beyond_the_limit",
     [](const testing_support::ScratchFolder &folder) {
         return SparseFile(folder, kMaxWholeFileBytes + 1);
     },
     ErrorKind::FileTooLarge, "It is larger than 64 MiB", 0},
    {"at_the_limit",
     [](const testing_support::ScratchFolder &folder) {
         return SparseFile(folder, kMaxWholeFileBytes);
     },
     ErrorKind::Unspecified, nullptr, kMaxWholeFileBytes},
    // A file the system gives as empty yet holding text is read whole.
    {"size_told_as_zero", [](const auto &) { return std::string("/proc/self/status"); },
     ErrorKind::Unspecified, nullptr, 0},
};

class ReadWholeFileLimits : public AtomicFileTest,
                            public testing::WithParamInterface<WholeFileCase> {};

TEST_P(ReadWholeFileLimits, RefusesWhatIsNoFileToReadWhole) {
    const WholeFileCase &row = GetParam();
    const std::string path = row.make(m_folder);
    try {
        const std::string content = ReadWholeFile(path);
        ASSERT_EQ(row.kind, ErrorKind::Unspecified) << "not refused";
        if (row.size > 0) {
            EXPECT_EQ(content.size(), row.size);
        } else {
            EXPECT_NE(content.find("Name:"), std::string::npos) << content;
        }
    } catch (const Error &e) {
        ASSERT_NE(row.kind, ErrorKind::Unspecified) << e.what();
        EXPECT_EQ(e.Kind(), row.kind);
        EXPECT_EQ(e.Value(0), path);
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read file \"" + path + "\". " + std::string(row.message));
        if (row.kind == ErrorKind::FileTooLarge) {
            EXPECT_EQ(e.Value(1), "64");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadWholeFileLimits, testing::ValuesIn(kWholeFileCases),
                         ::testing_support::RowName());

// A pipe ("--params <(…)", which the shell passes as /dev/fd/N) is read to
// its end, and held to the same limit while it is read, as its size is never
// known; a named pipe without a writer reads as empty rather than waiting.
TEST_F(AtomicFileTest, APipeIsReadWholeUpToTheLimit) {
    const std::string fifo = PathOf("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(fifo), "");

    // The writer ends when the reader closes early (a broken pipe), which is
    // what the endless one below does.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const auto readFed = [](std::uint64_t bytes) {
        int ends[2];
        if (pipe(ends) != 0) {
            ADD_FAILURE() << "no pipe";
            return std::string();
        }
        std::thread writer([bytes, out = ends[1]] {
            const std::string chunk(std::size_t{1} << 16, 'x');
            for (std::uint64_t sent = 0; sent < bytes; sent += chunk.size()) {
                if (write(out, chunk.data(), chunk.size()) < 0) {
                    break;
                }
            }
            close(out);
        });
        std::string content;
        try {
            content = ReadWholeFile("/dev/fd/" + std::to_string(ends[0]));
        } catch (...) {
            close(ends[0]); // ends the writer
            writer.join();
            throw;
        }
        close(ends[0]);
        writer.join();
        return content;
    };
    EXPECT_EQ(readFed(std::uint64_t{1} << 20).size(), std::size_t{1} << 20);
    try {
        readFed(kMaxWholeFileBytes * 2);
        ADD_FAILURE() << "an endless pipe was read";
    } catch (const Error &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::FileTooLarge) << e.what();
    }
    std::signal(SIGPIPE, previous);
}

} // namespace
} // namespace core
