#include "core/atomic_file.h"
#include "core/error.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <csignal>
#include <dirent.h>
#include <filesystem>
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
    std::thread reader([&] { received = ReadWholeFile(fifo); });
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

} // namespace
} // namespace core
