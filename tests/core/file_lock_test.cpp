// The lock a read-modify-write of a file holds: holders take turns, in one
// process and across processes, the lock file goes with the last holder,
// and one a killed program left behind is taken over.
#include "core/file_lock.h"

#include "core/error.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace core {
namespace {

class FileLockTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.Ok()); }
    std::string PathOf(const std::string &name) const { return m_scratch.PathOf(name); }
    std::set<std::string> Names() const { return testing_support::Names(m_scratch.Path()); }

    testing_support::ScratchFolder m_scratch;
};

TEST(FileLockPath, IsAHiddenFileBesideTheFile) {
    EXPECT_EQ(FileLock::LockPathOf("survey.pcs"), ".survey.pcs.lock");
    EXPECT_EQ(FileLock::LockPathOf("a/b/工程.ini"), "a/b/.工程.ini.lock");
    EXPECT_EQ(FileLock::LockPathOf("/p.pcs"), "/.p.pcs.lock");
    // The longest name a folder takes still has a lock file, its name cut
    // before a character rather than inside one.
    const std::string longest = std::string(1, 'a') + [] {
        std::string chinese;
        for (int i = 0; i < 84; ++i) {
            chinese += "点";
        }
        return chinese;
    }() + "b";
    ASSERT_EQ(longest.size(), 254u);
    const std::string lock = FileLock::LockPathOf("d/" + longest);
    EXPECT_EQ(lock, "d/." + longest.substr(0, 247) + ".lock");
    EXPECT_LE(lock.size() - 2, 255u);
}

TEST_F(FileLockTest, ASecondHolderWaitsUntilTheFirstLetsGo) {
    const std::string path = PathOf("p.pcs");
    std::optional<FileLock> first(std::in_place, path);
    ASSERT_TRUE(first->Held());
    EXPECT_EQ(Names(), std::set<std::string>{".p.pcs.lock"});
    {
        const FileLock second(path, FileLock::Wait::No);
        EXPECT_FALSE(second.Held());
    }
    // Another file has a lock of its own.
    EXPECT_TRUE(FileLock(PathOf("q.pcs"), FileLock::Wait::No).Held());

    std::atomic<bool> got{false};
    std::thread waiter([&] {
        const FileLock lock(path);
        got = lock.Held();
    });
    EXPECT_FALSE(got.load()); // cannot have it while the first holds it
    first.reset();
    waiter.join();
    EXPECT_TRUE(got.load());
    // The last holder takes the lock file with it.
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(FileLock(path, FileLock::Wait::No).Held());
}

// Many holders in many threads, each taking the lock again and again (so
// that waiters often find the lock file of the holder before gone): never
// two inside at once, and every turn taken.
TEST_F(FileLockTest, HoldersNeverOverlap) {
    const std::string path = PathOf("p.pcs");
    constexpr int kThreads = 8;
    constexpr int kTurns = 200;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    int turns = 0; // written only under the lock
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kTurns; ++i) {
                const FileLock lock(path);
                if (inside.fetch_add(1) != 0) {
                    overlapped = true;
                }
                ++turns;
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(turns, kThreads * kTurns);
    EXPECT_TRUE(Names().empty());
}

// What a child process finds while this one holds the lock, and after.
TEST_F(FileLockTest, AnotherProcessWaitsForTheHolder) {
    const std::string path = PathOf("p.pcs");
    const auto childHolds = [&] {
        const pid_t child = fork();
        if (child == 0) {
            int status = 2;
            try {
                status = FileLock(path, FileLock::Wait::No).Held() ? 0 : 1;
            } catch (...) {
            }
            _exit(status);
        }
        int status = -1;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        return WEXITSTATUS(status);
    };
    {
        const FileLock lock(path);
        EXPECT_EQ(childHolds(), 1);
    }
    EXPECT_EQ(childHolds(), 0);
}

TEST_F(FileLockTest, ALockFileLeftBehindIsTakenOverAndRemoved) {
    const std::string path = PathOf("p.pcs");
    m_scratch.Put(".p.pcs.lock", "");
    {
        const FileLock lock(path, FileLock::Wait::No);
        EXPECT_TRUE(lock.Held());
    }
    EXPECT_TRUE(Names().empty());
}

TEST_F(FileLockTest, TheLongestNameHasALock) {
    const std::string longest(255, 'n');
    EXPECT_TRUE(FileLock(PathOf(longest), FileLock::Wait::No).Held());
    EXPECT_TRUE(Names().empty());
}

TEST_F(FileLockTest, ALockFileThatCannotBeMadeIsNamed) {
    const std::string path = PathOf("p.pcs");
    std::filesystem::create_directory(PathOf(".p.pcs.lock"));
    try {
        const FileLock lock(path);
        ADD_FAILURE() << "locked";
    } catch (const Error &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::FileUnwritable);
        EXPECT_EQ(e.Value(0), path);
        EXPECT_NE(std::string(e.what()).find("Cannot lock file " + Quoted(path)), std::string::npos)
            << e.what();
    }
}

} // namespace
} // namespace core
