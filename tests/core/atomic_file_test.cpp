#include "core/atomic_file.h"
#include "core/error.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessaro-atomic-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        chmod(m_dir.c_str(), 0700);
        fs::remove_all(m_dir);
    }
    std::string PathOf(const std::string &name) const { return m_dir + "/" + name; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(m_dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void Put(const std::string &name, const std::string &content) const {
        std::ofstream(PathOf(name), std::ios::binary) << content;
    }

    std::string m_dir;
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
    }
    try {
        ReadWholeFile(PathOf("absent.txt"));
        ADD_FAILURE() << "the file does not exist";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("absent.txt"), std::string::npos) << e.what();
    }
}

TEST_F(AtomicFileTest, ReadOnlyFolderKeepsTheOldFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    Put("out.txt", "old");
    chmod(m_dir.c_str(), 0500);
    EXPECT_THROW(AtomicFile(PathOf("out.txt")), Error);
    chmod(m_dir.c_str(), 0700);
    EXPECT_EQ(ReadWholeFile(PathOf("out.txt")), "old");
}

} // namespace
} // namespace core
