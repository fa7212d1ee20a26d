// Every file the program writes — the parameter file, the batch result file
// and tessaro-cli convert's output — is replaced whole or not at all. Under
// each fault (a read-only folder, a folder where the file should be, a full
// disk, a missing folder) the write fails with a text that names the file,
// an existing file keeps every byte, and no temporary file is left behind.
#include "batch/batch_log.h"
#include "batch/batch_result_writer.h"
#include "calibration/parameter_file.h"
#include "cli/cli.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include "tests/support/scratch_folder.h"

#include "tests/support/row_name.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

void Write(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

using testing_support::Names;
using testing_support::Slurp;

// What a write did: nothing thrown, or the error's text.
struct Outcome {
    bool failed = false;
    std::string text;
};

// Runs @p write in a child process, so that the limits it runs under end with
// it: as an unprivileged user when this process is root (root writes into
// read-only folders), and with a file-size limit when one is given (a write
// beyond it fails as on a full disk).
Outcome RunIsolated(const std::function<void()> &write, bool unprivileged, rlim_t fileSizeLimit) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        std::string report;
        if (unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            report = "!cannot drop privileges";
        } else {
            if (fileSizeLimit != RLIM_INFINITY) {
                signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            try {
                write();
                report = "+";
            } catch (const std::exception &e) {
                report = std::string("-") + e.what();
            }
        }
        const ssize_t ignored = ::write(pipeFds[1], report.data(), report.size());
        (void)ignored;
        _exit(0);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (report.empty() || report[0] == '!') {
        ADD_FAILURE() << "the child failed: " << report;
        return {};
    }
    return {report[0] == '-', report.substr(1)};
}

// One of the three writers, writing a file of a few kilobytes to @p path.
struct Writer {
    const char *name;
    std::function<void(const std::string &path, const std::string &folder)> write;
};

// Names the writer in test listings.
void PrintTo(const Writer &writer, std::ostream *os) {
    *os << writer.name;
}

void SaveParameters(const std::string &path, const std::string &) {
    core::ParameterStore store;
    store.Set(core::Slot::MN, {1.5L, -2.25L, 0.999L, 0.001L});
    calibration::SaveParameterFile(path, store);
}

void SaveBatchResult(const std::string &path, const std::string &) {
    batch::BatchLog log;
    for (int i = 1; i <= 400; ++i) {
        log.AddSource(i, 2570000 + i, 430000 - i);
        log.SetLastResult(40155.7325L + i, 43391.9779L - i);
    }
    batch::SaveBatchResult(path, log, ",");
}

// tessaro-cli convert of a source beside the target; a failure becomes an
// exception with the text the command printed.
void ConvertWithCli(const std::string &path, const std::string &folder) {
    const std::string source = folder + "/../source.csv";
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        cli::RunCli({"convert", "--from", "54", "--to", "CJ", source, path}, out, err);
    if (status != cli::kExitOk) {
        throw core::Error(err.str());
    }
}

const Writer kWriters[] = {
    {"parameter_file", SaveParameters},
    {"batch_result", SaveBatchResult},
    {"cli_convert", ConvertWithCli},
};

class WriteFaults : public testing::TestWithParam<Writer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Ok()); // reachable by an unprivileged child
        m_root = m_scratch.Path();
        m_folder = m_root + "/测量 数据";
        fs::create_directory(m_folder);
        chmod(m_folder.c_str(), 0777);
        std::string source;
        for (int i = 1; i <= 400; ++i) {
            source += std::to_string(i) + "," + std::to_string(2570000 + i) + ".1234," +
                      std::to_string(430000 - i) + ".5678\r\n";
        }
        Write(m_root + "/source.csv", source);
        chmod((m_root + "/source.csv").c_str(), 0644);
    }
    void TearDown() override {
        if (m_mounted) {
            umount2(m_folder.c_str(), MNT_DETACH);
        }
        chmod(m_folder.c_str(), 0777);
    }

    // An existing target the failed write must leave as it was.
    std::string PutOldTarget(const std::string &path) {
        const std::string old = "the old content\r\nstays byte for byte\r\n";
        Write(path, old);
        chmod(path.c_str(), 0666);
        return old;
    }

    void ExpectRefused(const Outcome &outcome, const std::string &path) {
        EXPECT_TRUE(outcome.failed) << "the write did not fail";
        EXPECT_NE(outcome.text.find(path), std::string::npos)
            << "the error does not name " << path << ": " << outcome.text;
    }

    testing_support::ScratchFolder m_scratch;
    std::string m_root;
    std::string m_folder;
    bool m_mounted = false;
};

TEST_P(WriteFaults, ReadOnlyFolderKeepsTheOldFile) {
    const std::string path = m_folder + "/结果 文件.txt";
    const std::string old = PutOldTarget(path);
    chmod(m_folder.c_str(), 0555);
    const Outcome outcome =
        RunIsolated([&] { GetParam().write(path, m_folder); }, true, RLIM_INFINITY);
    chmod(m_folder.c_str(), 0777);
    ExpectRefused(outcome, path);
    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(Names(m_folder), std::set<std::string>{"结果 文件.txt"});
}

TEST_P(WriteFaults, ReadOnlyFileIsNotReplaced) {
    const std::string path = m_folder + "/结果 文件.txt";
    const std::string old = PutOldTarget(path);
    chmod(path.c_str(), 0444);
    const Outcome outcome =
        RunIsolated([&] { GetParam().write(path, m_folder); }, true, RLIM_INFINITY);
    ExpectRefused(outcome, path);
    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(Names(m_folder), std::set<std::string>{"结果 文件.txt"});
}

TEST_P(WriteFaults, FolderWhereTheFileShouldBe) {
    const std::string path = m_folder + "/结果 文件.txt";
    fs::create_directory(path);
    Write(path + "/inside", "kept");
    const Outcome outcome =
        RunIsolated([&] { GetParam().write(path, m_folder); }, false, RLIM_INFINITY);
    ExpectRefused(outcome, path);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(Slurp(path + "/inside"), "kept");
    EXPECT_EQ(Names(m_folder), std::set<std::string>{"结果 文件.txt"});
}

TEST_P(WriteFaults, MissingFolder) {
    const std::string path = m_folder + "/没有的文件夹/结果.txt";
    const Outcome outcome =
        RunIsolated([&] { GetParam().write(path, m_folder); }, false, RLIM_INFINITY);
    ExpectRefused(outcome, path);
    EXPECT_TRUE(Names(m_folder).empty());
}

TEST_P(WriteFaults, DiskFullByFileSizeLimit) {
    // Every writer writes more than 256 bytes here; the old file is smaller.
    const std::string path = m_folder + "/结果 文件.txt";
    const std::string old = PutOldTarget(path);
    const Outcome outcome = RunIsolated([&] { GetParam().write(path, m_folder); }, false, 256);
    ExpectRefused(outcome, path);
    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(Names(m_folder), std::set<std::string>{"结果 文件.txt"});
}

TEST_P(WriteFaults, DiskFullOnASmallFileSystem) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root; the file-size limit covers a full disk";
    }
    if (mount("tmpfs", m_folder.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
        GTEST_SKIP() << "this machine does not allow mounting a tmpfs here";
    }
    m_mounted = true;
    const std::string path = m_folder + "/结果 文件.txt";
    const std::string old = PutOldTarget(path);
    {
        // Fill what is left.
        std::ofstream filler(m_folder + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && filler.write(block.data(), 4096); ++i) {
        }
    }
    const Outcome outcome =
        RunIsolated([&] { GetParam().write(path, m_folder); }, false, RLIM_INFINITY);
    ExpectRefused(outcome, path);
    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(Names(m_folder), (std::set<std::string>{"filler", "结果 文件.txt"}));
}

TEST_P(WriteFaults, ChineseNamesWithSpacesWork) {
    const std::string path = m_folder + "/结果 文件 (新).txt";
    const std::string old = PutOldTarget(path);
    const Outcome outcome =
        RunIsolated([&] { GetParam().write(path, m_folder); }, false, RLIM_INFINITY);
    EXPECT_FALSE(outcome.failed) << outcome.text;
    EXPECT_NE(Slurp(path), old);
    EXPECT_GT(Slurp(path).size(), 256u);
    EXPECT_EQ(Names(m_folder), std::set<std::string>{"结果 文件 (新).txt"});
}

INSTANTIATE_TEST_SUITE_P(Writers, WriteFaults, testing::ValuesIn(kWriters),
                         ::testing_support::RowName());

} // namespace
