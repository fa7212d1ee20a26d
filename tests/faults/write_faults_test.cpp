// Every file the program writes — the parameter file, the batch result file
// and tessaro-cli convert's output — is replaced whole or not at all. Under
// each fault (a read-only folder, a folder where the file should be, a full
// disk, a missing folder) the write fails with a text that names the file,
// an existing file keeps every byte, and no temporary file is left behind;
// nor when tessaro-cli convert is ended by a signal half-way. Every command
// of tessaro-cli whose standard output cannot be written says so and exits
// with 1.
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

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// What a run of the real tessaro-cli did.
struct ProgramRun {
    int status = -1; ///< the exit status, or -1 when a signal ended it
    std::string err; ///< standard error
};

// Starts tessaro-cli with @p args, standard input from @p input (-1: none),
// standard output to @p output and standard error to @p errPipe; in the
// child, @p prepare runs first. Signals start at their default action, as
// from a shell.
pid_t StartCli(const std::vector<std::string> &args, int input, int output, int errPipe,
               const std::function<void()> &prepare = {}) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(TESSARO_CLI_PATH));
    for (const std::string &arg : args) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            std::signal(signal, SIG_DFL);
        }
        if (prepare) {
            prepare();
        }
        const int null = open("/dev/null", O_RDWR);
        dup2(input >= 0 ? input : null, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(errPipe >= 0 ? errPipe : null, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Runs tessaro-cli to its end with its standard output on @p output.
ProgramRun RunCliTo(const std::vector<std::string> &args, int output,
                    const std::function<void()> &prepare = {}) {
    int errPipe[2];
    if (pipe(errPipe) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = StartCli(args, -1, output, errPipe[1], prepare);
    close(errPipe[1]);
    ProgramRun run;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(errPipe[0], buffer, sizeof buffer)) > 0) {
        run.err.append(buffer, static_cast<std::size_t>(got));
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// One command of tessaro-cli that writes to standard output; "@name" stands
// for a file of the fixture.
struct OutputCommand {
    const char *name;
    std::vector<std::string> args;
};

void PrintTo(const OutputCommand &row, std::ostream *os) {
    *os << row.name;
}

const OutputCommand kOutputCommands[] = {
    {"params", {"params"}},
    {"point", {"point", "--from", "54", "--to", "CJ", "2570000", "430000"}},
    {"geodetic_point",
     {"point", "--from", "cgcs2000:blh", "--to", "cgcs2000:xyz", "30", "114", "10"}},
    {"convert", {"convert", "--from", "54", "--to", "CJ", "@points.prn"}},
    // Large enough to fail long before its end.
    {"convert_large", {"convert", "--from", "54", "--to", "CJ", "@large.prn"}},
    {"geodetic_convert",
     {"convert", "--from", "cgcs2000:blh", "--to", "cgcs2000:xyz", "@gnss.csv"}},
    {"calibrate", {"calibrate", "--from", "54", "--to", "CJ", "@common.txt"}},
    {"geodetic_calibrate",
     {"calibrate", "--from", "cgcs2000:xyz", "--to", "xa80:xyz", "--model", "3p", "@common3d.txt"}},
    {"zone", {"zone", "--ellipsoid", "cgcs2000", "--", "30.5", "114.3"}},
    {"help", {"--help"}},
    {"command_help", {"convert", "--help"}},
    {"version", {"--version"}},
};

// Where standard output goes, and the reason its failure must name.
struct OutputFault {
    const char *name;
    int error;
};

const OutputFault kOutputFaults[] = {
    {"full_device", ENOSPC},      // /dev/full
    {"file_on_full_disk", EFBIG}, // a file under a file-size limit of 0 bytes
};

class StandardOutputFaults : public testing::TestWithParam<OutputCommand> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Ok());
        m_scratch.Put("points.prn", "1 2570000 430000\r\n2 2570030 430040\r\n");
        std::string large;
        for (int i = 1; i <= 100000; ++i) {
            large += std::to_string(i) + " 2570000 430000\r\n";
        }
        m_scratch.Put("large.prn", large);
        m_scratch.Put("gnss.csv", "P1,30.5,114.3,12.5\r\nP2,30.6,114.4,13.5\r\n");
        m_scratch.Put("common.txt", "1 2570000 430000 40155.7325 43391.9779\r\n"
                                    "2 2570030 430040 40185.9255 43431.8278\r\n"
                                    "3 2570100 430000 40255.7400 43391.9900\r\n");
        m_scratch.Put("common3d.txt", "A -2148744 4426641 4044655 -2148700 4426520 4044610\n"
                                      "B -2148000 4427000 4044000 -2147956 4426879 4043955\n");
    }

    std::vector<std::string> Args() const {
        std::vector<std::string> args = GetParam().args;
        for (std::string &arg : args) {
            if (arg.starts_with('@')) {
                arg = m_scratch.PathOf(arg.substr(1));
            }
        }
        return args;
    }

    testing_support::ScratchFolder m_scratch;
};

TEST_P(StandardOutputFaults, ExitWithTheReason) {
    // The command works where its output can be written.
    const std::string written = m_scratch.PathOf("written.txt");
    const int good = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(good, 0);
    const ProgramRun ok = RunCliTo(Args(), good);
    close(good);
    ASSERT_EQ(ok.status, 0) << ok.err;
    ASSERT_GT(Slurp(written).size(), 0u);

    for (const OutputFault &fault : kOutputFaults) {
        SCOPED_TRACE(fault.name);
        const std::string path =
            fault.error == ENOSPC ? std::string("/dev/full") : m_scratch.PathOf("out.txt");
        const int output = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(output, 0) << path;
        const ProgramRun run = RunCliTo(Args(), output, [&] {
            if (fault.error == EFBIG) {
                std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
                const rlimit limit{0, 0};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
        });
        close(output);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("cannot write to standard output: " +
                               std::string(std::strerror(fault.error))),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, StandardOutputFaults, testing::ValuesIn(kOutputCommands),
                         ::testing_support::RowName());

// tessaro-cli convert ended by a signal while it writes OUTPUT: the old
// file keeps every byte, and nothing else is left in its folder. The input
// comes through a pipe that is never closed, so the conversion is still
// under way when the signal comes, whatever the speed of the machine.
struct Interruption {
    const char *name;
    int signal;
};

void PrintTo(const Interruption &row, std::ostream *os) {
    *os << row.name;
}

const Interruption kInterruptions[] = {
    {"ctrl_c", SIGINT},
    {"terminate", SIGTERM},
    {"hang_up", SIGHUP},
    {"kill", SIGKILL},
};

// The size of the temporary file tessaro-cli @p child writes in @p folder,
// from its open descriptors, or -1 while there is none. A file without a
// name is listed as "FOLDER/#INODE (deleted)"; a named one as
// "FOLDER/.out.prn.XXXXXX".
long long TemporaryFileSize(pid_t child, const std::string &folder) {
    const std::string fds = "/proc/" + std::to_string(child) + "/fd";
    DIR *dir = opendir(fds.c_str());
    if (dir == nullptr) {
        return -1;
    }
    long long size = -1;
    while (const dirent *entry = readdir(dir)) {
        const std::string link = fds + "/" + entry->d_name;
        char target[4096];
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            continue;
        }
        const std::string name(target, static_cast<std::size_t>(length));
        struct stat info {};
        if ((name.starts_with(folder + "/#") || name.starts_with(folder + "/.out.prn.")) &&
            stat(link.c_str(), &info) == 0) {
            size = static_cast<long long>(info.st_size);
        }
    }
    closedir(dir);
    return size;
}

class InterruptedConvert : public testing::TestWithParam<Interruption> {};

TEST_P(InterruptedConvert, LeavesTheOldOutputAndNothingElse) {
    testing_support::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string folder = scratch.PathOf("结果");
    fs::create_directory(folder);
    const std::string output = folder + "/out.prn";
    const std::string old = "1 40155.7325 43391.9779\r\n";
    Write(output, old);

    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t child =
        StartCli({"convert", "--from", "54", "--to", "CJ", "--format", "prn", "-", output},
                 input[0], null, -1);
    close(null);
    close(input[0]);
    ASSERT_GT(child, 0);

    // Records are fed until the temporary file holds some of their results;
    // the feeder stops when the child's end of the pipe is gone.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::thread feeder([fd = input[1]] {
        std::string block;
        for (int i = 1; i <= 20000; ++i) {
            block += std::to_string(i) + " 2570000.1234 430000.5678\r\n";
        }
        while (write(fd, block.data(), block.size()) > 0) {
        }
    });
    bool running = true;
    int status = 0;
    while (TemporaryFileSize(child, folder) <= 0) {
        if (waitpid(child, &status, WNOHANG) == child) {
            running = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (running) {
        kill(child, GetParam().signal);
        waitpid(child, &status, 0);
    }
    feeder.join();
    close(input[1]);
    std::signal(SIGPIPE, previous);

    ASSERT_TRUE(running) << "the conversion ended before the signal";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    EXPECT_EQ(Slurp(output), old);
    EXPECT_EQ(Names(folder), std::set<std::string>{"out.prn"});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedConvert, testing::ValuesIn(kInterruptions),
                         ::testing_support::RowName());

} // namespace
