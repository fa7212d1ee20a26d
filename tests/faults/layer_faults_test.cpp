// Layer files (GeoPackage, Shapefile, GeoJSON, KML, KMZ) are written whole
// or not at all by the real tessaro-cli: on a full disk, into a read-only
// folder, onto a device or a pipe, and when a signal ends the run half-way,
// the old file keeps every byte and no hidden staging folder is left. A
// symbolic link is written through; replacing a Shapefile leaves none of the
// old one's parts behind.
#include "tests/support/row_name.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testing_support::Names;
using testing_support::Slurp;

constexpr uid_t kNobody = 65534;

struct LayerFormat {
    const char *name;
    const char *file; ///< the output's name
    const char *full; ///< what the message says of a full disk
};

const LayerFormat kLayers[] = {
    // SQLite rolls back before the message, and says it in its words.
    {"gpkg", "结果.gpkg", "database or disk is full"},
    {"shp", "结果.shp", "No space left on device"},
    {"geojson", "结果.geojson", "No space left on device"},
    {"kml", "结果.kml", "No space left on device"},
    {"kmz", "结果.kmz", "No space left on device"},
};

void PrintTo(const LayerFormat &row, std::ostream *os) {
    *os << row.name;
}

// @p count points of WGS 84 longitude and latitude with heights, as text.
std::string Points(int count) {
    std::string text = "name,B,L,H\n";
    for (int i = 1; i <= count; ++i) {
        text += "P" + std::to_string(i) + "," + std::to_string(30 + i % 1000 * 0.0001) + "," +
                std::to_string(114 + i % 997 * 0.0001) + "," + std::to_string(i % 100) + ".25\n";
    }
    return text;
}

struct CliRun {
    int status = -1; ///< the exit status, or -1 when a signal ended it
    int signal = 0;
    std::string err;
};

// Starts tessaro-cli convert with @p args, standard error into @p errFile;
// as the user @p user when not root.
pid_t Start(const std::vector<std::string> &args, const std::string &errFile, uid_t user = 0,
            rlim_t fileSize = RLIM_INFINITY) {
    std::vector<std::string> all = {TESSARO_CLI_PATH, "convert"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            std::signal(signal, SIG_DFL);
        }
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (user != 0 && (setgid(user) != 0 || setuid(user) != 0)) {
            _exit(126);
        }
        if (fileSize != RLIM_INFINITY) {
            // A write beyond the limit fails with EFBIG, as on a full disk,
            // instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSize, fileSize};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(125);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

CliRun Finish(pid_t child, const std::string &errFile) {
    int status = 0;
    waitpid(child, &status, 0);
    CliRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.err = Slurp(errFile);
    fs::remove(errFile);
    return run;
}

// The arguments converting @p input (WGS 84 B L H) to @p output.
std::vector<std::string> Arguments(const std::string &input, const std::string &output) {
    return {"--from", "wgs84:blh", "--to", "wgs84:blh", input, output};
}

// Whether a name is one a writer leaves behind: its hidden staging folder
// or a temporary file.
bool Hidden(const std::string &name) {
    return name.starts_with(".");
}

class LayerFaults : public testing::TestWithParam<LayerFormat> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Ok());
        m_input = m_scratch.Put("points.csv", Points(20000));
        m_folder = m_scratch.PathOf("out");
        fs::create_directory(m_folder);
        chmod(m_folder.c_str(), 0777);
        m_output = m_folder + "/" + GetParam().file;
    }
    void TearDown() override {
        if (m_mounted) {
            umount2(m_folder.c_str(), MNT_DETACH);
        }
    }

    CliRun Convert(const std::string &output, uid_t user = 0, bool named = false,
                   rlim_t fileSize = RLIM_INFINITY) {
        const std::string err = m_scratch.PathOf("err.txt");
        std::vector<std::string> args = Arguments(m_input, output);
        if (named) {
            // The format named, for a name without its extension.
            args.insert(args.begin(), {"--output-format", GetParam().name});
        }
        return Finish(Start(args, err, user, fileSize), err);
    }

    static void ExpectRefused(const CliRun &run, const std::string &output) {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("\"" + output + "\""), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("ERROR "), std::string::npos) << "GDAL printed: " << run.err;
    }

    testing_support::ScratchFolder m_scratch;
    std::string m_input;
    std::string m_folder;
    std::string m_output;
    bool m_mounted = false;
};

TEST_P(LayerFaults, FullDiskKeepsTheOldFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    if (mount("tmpfs", m_folder.c_str(), "tmpfs", 0, "size=1m,mode=0777") != 0) {
        GTEST_SKIP() << "this machine does not allow mounting a tmpfs here";
    }
    m_mounted = true;
    // More than the megabyte holds in every format (a Shapefile takes some
    // 40 bytes a point).
    m_input = m_scratch.Put("points.csv", Points(60000));
    const std::string old = "the old file\n";
    std::ofstream(m_output, std::ios::binary) << old;
    const CliRun run = Convert(m_output);
    ExpectRefused(run, m_output);
    EXPECT_NE(run.err.find(GetParam().full), std::string::npos) << run.err;
    EXPECT_EQ(Slurp(m_output), old);
    EXPECT_EQ(Names(m_folder), std::set<std::string>{GetParam().file});
}

// A full disk where no tmpfs can be mounted: a limit of the file size.
TEST_P(LayerFaults, FileSizeLimitKeepsTheOldFile) {
    const std::string old = "the old file\n";
    std::ofstream(m_output, std::ios::binary) << old;
    const CliRun run = Convert(m_output, 0, false, 256u << 10);
    ExpectRefused(run, m_output);
    EXPECT_EQ(Slurp(m_output), old);
    EXPECT_EQ(Names(m_folder), std::set<std::string>{GetParam().file});
}

TEST_P(LayerFaults, ReadOnlyFolderKeepsTheOldFile) {
    const std::string old = "the old file\n";
    std::ofstream(m_output, std::ios::binary) << old;
    chmod(m_input.c_str(), 0644);
    chmod(m_folder.c_str(), 0555);
    const CliRun run = Convert(m_output, geteuid() == 0 ? kNobody : 0);
    chmod(m_folder.c_str(), 0777);
    ExpectRefused(run, m_output);
    EXPECT_EQ(Slurp(m_output), old);
    EXPECT_EQ(Names(m_folder), std::set<std::string>{GetParam().file});
}

// A device or a named pipe cannot be replaced, and a layer is no stream:
// refused at once (a pipe without a reader would otherwise hang the run),
// and the pipe stays a pipe.
TEST_P(LayerFaults, DeviceOrPipeIsRefused) {
    const std::string pipe = m_folder + "/pipe." + GetParam().name;
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
    for (const std::string &output : {std::string("/dev/null"), pipe}) {
        SCOPED_TRACE(output);
        const CliRun run = Convert(output, 0, true);
        ExpectRefused(run, output);
        EXPECT_NE(run.err.find("It is not a regular file"), std::string::npos) << run.err;
    }
    struct stat info {};
    ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
    for (const std::string &name : Names("/dev")) {
        EXPECT_FALSE(name.starts_with(".tessaro-")) << "left in /dev: " << name;
    }
    // A new file in /dev is refused too: no staging folder is made there.
    const std::string inDev = std::string("/dev/tessaro-test-") + GetParam().file;
    const CliRun run = Convert(inDev);
    ExpectRefused(run, inDev);
    EXPECT_FALSE(fs::exists(inDev));
    std::error_code ignored;
    fs::remove(inDev, ignored);
}

// A symbolic link stays a link, and the file it leads to gets the layer.
TEST_P(LayerFaults, LinkIsWrittenThrough) {
    const std::string real = m_scratch.PathOf("real");
    fs::create_directory(real);
    const std::string target = real + "/" + GetParam().file;
    std::ofstream(target, std::ios::binary) << "the old file\n";
    fs::create_symlink(target, m_output);
    const CliRun run = Convert(m_output);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(m_output));
    EXPECT_NE(Slurp(target), "the old file\n");
    EXPECT_GT(fs::file_size(target), 1000u);
    for (const std::string &name : Names(real)) {
        EXPECT_FALSE(Hidden(name)) << "left behind: " << name;
    }
    EXPECT_EQ(Names(m_folder), std::set<std::string>{GetParam().file});
}

INSTANTIATE_TEST_SUITE_P(Layers, LayerFaults, testing::ValuesIn(kLayers),
                         testing_support::RowName());

// Replacing a Shapefile: the new one's parts replace the old one's, and the
// old one's other parts (an index, a .prj in other letters) go.
TEST(LayerShapefile, ReplacingRemovesTheOldParts) {
    testing_support::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string input = scratch.Put("points.csv", Points(3));
    const std::string folder = scratch.PathOf("out");
    fs::create_directory(folder);
    for (const char *part : {"a.shp", "a.shx", "a.dbf", "a.PRJ", "a.qix", "A.sbn", "a.SBX", "a.cpg",
                             "a.txt", "ab.qix"}) {
        std::ofstream(folder + "/" + part) << "old";
    }
    const std::string err = scratch.PathOf("err.txt");
    const CliRun run = Finish(Start(Arguments(input, folder + "/a.shp"), err), err);
    ASSERT_EQ(run.status, 0) << run.err;
    // A.sbn belongs to another stem on a file system that tells letter cases
    // apart; a.txt and ab.qix are no parts of a.shp.
    EXPECT_EQ(Names(folder), (std::set<std::string>{"A.sbn", "a.cpg", "a.dbf", "a.prj", "a.shp",
                                                    "a.shx", "a.txt", "ab.qix"}));
}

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
};

// Whether the hidden staging folder in @p folder holds a file GDAL has
// written some of (64 KiB at least).
bool StagingUnderWay(const std::string &folder) {
    for (const std::string &name : Names(folder)) {
        if (!name.starts_with(".tessaro-")) {
            continue;
        }
        std::error_code ignored;
        for (const auto &entry : fs::directory_iterator(folder + "/" + name, ignored)) {
            if (entry.file_size(ignored) >= (64u << 10)) {
                return true;
            }
        }
    }
    return false;
}

class InterruptedLayer : public testing::TestWithParam<Interruption> {};

// The signal comes once GDAL is writing into the staging folder: the
// folder and what is in it go, the old layer stays.
TEST_P(InterruptedLayer, LeavesTheOldLayerAndNothingElse) {
    testing_support::ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string input = scratch.Put("points.csv", Points(400000));
    const std::string folder = scratch.PathOf("out");
    fs::create_directory(folder);
    const std::string output = folder + "/out.shp";
    std::ofstream(output, std::ios::binary) << "the old file\n";
    const std::string err = scratch.PathOf("err.txt");
    const pid_t child = Start(Arguments(input, output), err);
    ASSERT_GT(child, 0);
    bool running = true;
    int status = 0;
    while (!StagingUnderWay(folder)) {
        if (waitpid(child, &status, WNOHANG) == child) {
            running = false;
            break;
        }
        sched_yield();
    }
    if (running) {
        kill(child, GetParam().signal);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(running) << "the conversion ended before the signal";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    EXPECT_EQ(Slurp(output), "the old file\n");
    EXPECT_EQ(Names(folder), std::set<std::string>{"out.shp"});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedLayer, testing::ValuesIn(kInterruptions),
                         testing_support::RowName());

} // namespace
