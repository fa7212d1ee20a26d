// Files from anywhere: whatever a coordinate file holds, tessaro-cli convert
// and the window's run end in a correct result or in a clear message that
// names the file — never a crash, a hang, "nan" or "inf" in a result, or a
// half-written output file. Nor does a device, a pipe or a huge file given
// for a parameter file or a file of common points, or an OUTPUT that is the
// INPUT file.
#include "batch/batch_log.h"
#include "batch/batch_run.h"
#include "batch/batch_state.h"
#include "cli/cli.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include "tests/support/scratch_folder.h"

#include "tests/support/row_name.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// One row feeds both tests below: each writes the content to a file named "source" plus the
// extension and converts it from 54 to CJ, once through the command line and once through the
// window's run. The tests branch on error alone, and the command line test makes a std::string of
// output, so a row must set output whenever error is nullptr.
struct HostileFile {
    const char *name;
    const char *extension;
    // A function rather than a string: the ten-megabyte texts are built when a test asks for them,
    // not kept in the table. The std::string it returns carries NUL bytes, which a plain C string
    // would end at.
    std::function<std::string()> content;
    /// The text an error must hold, or nullptr when the file converts.
    const char *error;
    /// For a file that converts (error is nullptr): how its output begins.
    const char *output;
};

// Names the row in test listings.
void PrintTo(const HostileFile &row, std::ostream *os) {
    *os << row.name;
}

// Used for files of many equal lines: ",,,,,,\r\n" is 8 characters, so 1000 times gives 8000
// bytes, reserved once before the loop. Zero times gives an empty text.
std::string Repeat(const std::string &text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

const HostileFile kFiles[] = {
    {.name = "ten_megabyte_line",
     .extension = ".csv",
     // 4…4 (about 10^10485759) is beyond the 80-bit range: no number
     .content = [] { return "1,2570000," + std::string(10 << 20, '4') + "\r\n"; },
     .error = "Line 1",
     .output = nullptr},
    {.name = "ten_megabyte_line_of_digits_fits",
     .extension = ".prn",
     .content = [] { return "1 2570000 0." + std::string(10 << 20, '4') + "\r\n"; },
     .error = nullptr,
     .output = "1 38052.9670 -386570.4642\r\n"},
    {.name = "nul_bytes_in_a_line",
     .extension = ".csv",
     .content = [] { return "1,2570"s + '\0' + "0,430000\r\n"; },
     .error = "Line 1",
     .output = nullptr},
    {.name = "nul_bytes_between_records",
     .extension = ".prn",
     .content =
         [] { return "1 2570000 430000\r\n"s + std::string(3, '\0') + "\r\n2 2570030 430040\r\n"; },
     .error = nullptr,
     .output = "1 40155.7325 43391.9779\r\n2 40185.9255 43431.8278\r\n"},
    {.name = "binary_file",
     .extension = ".csv",
     .content =
         [] {
             std::string bytes;
             // 7919 is odd, so i * 7919 modulo 256 takes every byte value once in each 256 steps:
             // 0, 239, 222 and so on, 16 rounds in 4096 bytes. The content is the same in each run
             // and holds NUL, CR, LF and bytes beyond ASCII. The largest product, 4095 * 7919, is
             // about 32 million and fits an int.
             for (int i = 0; i < 4096; ++i) {
                 bytes += static_cast<char>((i * 7919) % 256);
             }
             return bytes;
         },
     .error = "Line ",
     .output = nullptr},
    {.name = "only_separators",
     .extension = ".csv",
     .content = [] { return Repeat(",,,,,,\r\n", 1000); },
     .error = "Line 1",
     .output = nullptr},
    {.name = "only_blanks",
     .extension = ".prn",
     .content = [] { return Repeat("  \t \r\n", 1000); },
     .error = nullptr,
     .output = ""},
    // Near the top of the range the result is still finite, and written in full.
    {.name = "at_the_top_of_the_range",
     .extension = ".csv",
     .content = [] { return "1,1e4932,0\r\n"; },
     .error = nullptr,
     .output = "1,9999136896489790000000000000000000000000"},
    {.name = "beyond_the_range",
     .extension = ".csv",
     .content = [] { return "1,1e4933,0\r\n"; },
     .error = "Line 1",
     .output = nullptr},
    {.name = "subnormal_coordinates",
     .extension = ".csv",
     .content = [] { return "1,1e-4950,1e-4950\r\n"; },
     .error = nullptr,
     .output = "1,-2531725.2176,-374003.2041\r\n"},
    {.name = "results_beyond_1e18",
     .extension = ".csv",
     .content = [] { return "1,1e20,-3e19\r\n"; },
     .error = nullptr,
     .output = "1,99844664243074848700.0000,-30486426428871476000.0000\r\n"},
};

// Each test gets a folder of its own, holding nothing but what the test writes; the count of
// directory entries in the command line test depends on that.
class HostileInput : public testing::TestWithParam<HostileFile> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test writes to paths of
        // a folder that was not made.
        ASSERT_TRUE(m_scratch.Ok());
        m_folder = m_scratch.Path();
    }

    testing_support::ScratchFolder m_scratch;
    std::string m_folder;
};

// RunCli runs inside this process with string streams for its output, so a crash would end the
// test program itself, and the messages can be searched afterwards.
TEST_P(HostileInput, CommandLineEndsCleanly) {
    const HostileFile &row = GetParam();
    const std::string source = m_folder + "/source" + row.extension;
    const std::string output = m_folder + "/out" + row.extension;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before RunCli opens it. Binary mode keeps the bytes as the row gives them.
    std::ofstream(source, std::ios::binary) << row.content();
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        cli::RunCli({"convert", "--from", "54", "--to", "CJ", source, output}, out, err);
    if (row.error != nullptr) {
        EXPECT_EQ(status, cli::kExitError) << err.str();
        EXPECT_NE(err.str().find(row.error), std::string::npos) << err.str();
        // The message must name the file by the path given on the command line, besides the line
        // at fault.
        EXPECT_NE(err.str().find(source), std::string::npos) << err.str();
        EXPECT_FALSE(fs::exists(output)) << "a partial output file was left";
    } else {
        ASSERT_EQ(status, cli::kExitOk) << err.str();
        const std::string text = core::ReadWholeFile(output);
        // Searching the whole text for these letters works because the rows that convert use
        // digits as point names; a name such as "nancy" in a new row would fail here.
        EXPECT_EQ(text.find("nan"), std::string::npos);
        EXPECT_EQ(text.find("inf"), std::string::npos);
        // Only the beginning is compared, as long as the row's text:
        // "1,9999136896489790000000000000000000000000" stands for a number of thousands of digits.
        EXPECT_EQ(text.substr(0, std::string(row.output).size()), row.output);
    }
    // The source alone counts 1, the source and a finished output 2. Anything more is a file the
    // conversion made on its way and did not remove.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()),
              fs::exists(output) ? 2 : 1)
        << "a temporary file was left";
}

// The same rows without the command line: the slot S54_CJ taken forward stands for "--from 54 --to
// CJ", and errors arrive as core::Error instead of an exit status.
TEST_P(HostileInput, WindowRunEndsCleanly) {
    const HostileFile &row = GetParam();
    const std::string source = m_folder + "/source" + row.extension;
    std::ofstream(source, std::ios::binary) << row.content();
    const core::ParameterStore store;
    const core::PreparedTransform transform(store.Get(core::Slot::S54_CJ),
                                            core::TransformDirection::Forward);
    // Declared outside the try block: the log is read after the run has ended or thrown, when the
    // run object is already gone.
    batch::BatchState state;
    batch::BatchLog log;
    try {
        batch::BatchRun run(source, "", transform, state, log);
        int steps = 0;
        // Step returns true once the run is over. The bound on the number of calls turns a run
        // that makes no progress into a failure instead of an endless loop.
        while (!run.Step(1000)) {
            ASSERT_LT(++steps, 1'000'000) << "the run does not end";
        }
        EXPECT_EQ(row.error, nullptr) << "the run ended without the expected error";
    } catch (const core::Error &e) {
        // Checked with ASSERT, since the next line would otherwise search for a null pointer.
        ASSERT_NE(row.error, nullptr) << "unexpected error: " << e.what();
        EXPECT_NE(std::string(e.what()).find(row.error), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(source), std::string::npos) << e.what();
    }
    // Reached after an error too, so results logged before the bad line are checked as well.
    for (std::size_t i = 0; i < log.ResultEntries().EntryCount(); ++i) {
        const std::string entry = log.ResultEntries().EntryText(i);
        EXPECT_EQ(entry.find("nan"), std::string::npos) << entry;
        EXPECT_EQ(entry.find("inf"), std::string::npos) << entry;
    }
}

// Every row runs through both tests, so a new row must hold for the command line and for the
// window's run alike.
INSTANTIATE_TEST_SUITE_P(Files, HostileInput, testing::ValuesIn(kFiles),
                         ::testing_support::RowName());

// A command given a file it must refuse; "%name" stands for a file of the
// fixture, in the arguments and in the message.
struct RefusedFile {
    const char *name;
    // Only an argument that begins with "%" is expanded; the devices in /dev are therefore written
    // plainly. In the message "%" may stand anywhere, but its name must end at a quotation mark or
    // at the end of the text.
    std::vector<std::string> args;
    const char *message;
    const char *standardInput = nullptr; ///< a file of the fixture, or none
};

void PrintTo(const RefusedFile &row, std::ostream *os) {
    *os << row.name;
}

// The rows where OUTPUT is INPUT reach one file by the same path, another spelling, a hard link, a
// symbolic link and standard input. Comparing the two arguments as text would find only the first.
const RefusedFile kRefusedFiles[] = {
    // Read whole, they would never end or take all the memory.
    {"parameter_file_endless_device",
     {"point", "--params", "/dev/zero", "--from", "54", "--to", "CJ", "1", "2"},
     "Cannot read file \"/dev/zero\". It is not a regular file"},
    {"parameter_file_beyond_the_limit",
     {"point", "--params", "%big.pcs", "--from", "54", "--to", "CJ", "1", "2"},
     "Cannot read file \"%big.pcs\". It is larger than 64 MiB"},
    {"parameter_file_folder",
     {"point", "--params", "%folder", "--from", "54", "--to", "CJ", "1", "2"},
     "Cannot read file \"%folder\". Is a directory"},
    {"saved_shift_from_endless_device",
     {"point", "--from", "cgcs2000:blh", "--to", "bj54:blh", "--shift", "@K", "--params",
      "/dev/zero", "30", "114", "10"},
     "Cannot read file \"/dev/zero\". It is not a regular file"},
    {"common_points_endless_device",
     {"calibrate", "--from", "54", "--to", "CJ", "/dev/zero"},
     "Cannot read file \"/dev/zero\". It is not a regular file"},
    {"geodetic_common_points_endless_device",
     {"calibrate", "--from", "cgcs2000:xyz", "--to", "xa80:xyz", "--model", "3p", "/dev/zero"},
     "Cannot read file \"/dev/zero\". It is not a regular file"},
    // A parameter file is read and written back: a device cannot be one.
    {"save_into_endless_device",
     {"calibrate", "--from", "54", "--to", "CJ", "--save", "/dev/zero", "%common.txt"},
     "Cannot write file \"/dev/zero\". It is not a regular file"},
    {"save_into_full_device",
     {"calibrate", "--from", "54", "--to", "CJ", "--save", "/dev/full", "%common.txt"},
     "Cannot write file \"/dev/full\". It is not a regular file"},
    {"save_into_pipe_without_reader",
     {"calibrate", "--from", "54", "--to", "CJ", "--save", "%pipe", "%common.txt"},
     "Cannot write file \"%pipe\". It is not a regular file"},
    {"save_shift_into_full_device",
     {"calibrate", "--from", "cgcs2000:xyz", "--to", "xa80:xyz", "--model", "3p", "--save",
      "/dev/full", "--name", "K", "%common3d.txt"},
     "Cannot write file \"/dev/full\". It is not a regular file"},
    // The conversion would replace the only copy of the points.
    {"output_is_input",
     {"convert", "--from", "54", "--to", "CJ", "%same.prn", "%same.prn"},
     "OUTPUT \"%same.prn\" is the INPUT file \"%same.prn\""},
    {"output_is_input_by_another_path",
     {"convert", "--from", "54", "--to", "CJ", "%same.prn", "%./same.prn"},
     "OUTPUT \"%./same.prn\" is the INPUT file \"%same.prn\""},
    {"output_is_a_hard_link_of_input",
     {"convert", "--from", "54", "--to", "CJ", "%same.prn", "%hard.prn"},
     "OUTPUT \"%hard.prn\" is the INPUT file \"%same.prn\""},
    {"output_is_a_symbolic_link_to_input",
     {"convert", "--from", "54", "--to", "CJ", "%same.prn", "%link.prn"},
     "OUTPUT \"%link.prn\" is the INPUT file \"%same.prn\""},
    {"output_is_the_file_standard_input_reads",
     {"convert", "--from", "54", "--to", "CJ", "--format", "prn", "-", "%same.prn"},
     "OUTPUT \"%same.prn\" is the file standard input reads",
     "same.prn"},
    {"geodetic_output_is_input",
     {"convert", "--from", "cgcs2000:blh", "--to", "cgcs2000:xyz", "%gnss.csv", "%gnss.csv"},
     "OUTPUT \"%gnss.csv\" is the INPUT file \"%gnss.csv\""},
};

// Makes every file the rows name with "%", anew for each test. A file added here also enters the
// snapshot compared before and after the command.
class RefusedFiles : public testing::TestWithParam<RefusedFile> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Ok());
        m_folder = m_scratch.Path();
        m_scratch.Put("same.prn", "1 2570000 430000\r\n");
        m_scratch.Put("gnss.csv", "P1,30.5,114.3,12.5\r\n");
        // Three pairs of points for the rows that save a calibration, whose expected message is
        // about the target of --save and not about these points.
        m_scratch.Put("common.txt", "1 2570000 430000 40155.7325 43391.9779\r\n"
                                    "2 2570030 430040 40185.9255 43431.8278\r\n"
                                    "3 2570100 430000 40255.7400 43391.9900\r\n");
        m_scratch.Put("common3d.txt", "A -2148744 4426641 4044655 -2148700 4426520 4044610\n");
        ASSERT_EQ(link(Path("same.prn").c_str(), Path("hard.prn").c_str()), 0);
        // The link's target is relative and so resolves in the folder of the link itself.
        fs::create_symlink("same.prn", Path("link.prn"));
        // Nobody opens the pipe for reading, so a plain blocking open for writing would wait
        // forever; the command has to refuse it before that.
        ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
        fs::create_directory(Path("folder"));
        // Beyond the limit without taking room on the disk.
        ASSERT_EQ(truncate(m_scratch.Put("big.pcs", "").c_str(), (64 << 20) + 1), 0);
    }

    std::string Path(const std::string &name) const { return m_scratch.PathOf(name); }

    // Replaces each "%name" by the path of that file in the scratch folder. The name runs to the
    // next quotation mark or the end: in OUTPUT "%./same.prn" is the INPUT file "%same.prn" the
    // first name is ./same.prn, the second same.prn, while the argument %same.prn is taken to its
    // end.
    std::string Expand(std::string text) const {
        for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
            std::size_t end = at + 1;
            while (end < text.size() && text[end] != '"') {
                ++end;
            }
            const std::string path = Path(text.substr(at + 1, end - at - 1));
            text.replace(at, end - at, path);
            // Goes on behind the inserted path, so a "%" within the path itself is not expanded
            // again.
            at += path.size();
        }
        return text;
    }

    // The names and the small files' contents: what must stay as it was.
    std::string Snapshot() const {
        std::string snapshot;
        for (const auto &entry : fs::directory_iterator(m_folder)) {
            const std::string name = entry.path().filename().string();
            snapshot += name + "\n";
            // The endings also decide what is opened at all: reading the pipe would block, the
            // folder has no contents to read, and big.pcs is over 64 MiB. hard.prn and link.prn
            // are read too, so a link replaced by a file of other content shows up.
            if (name.ends_with(".prn") || name.ends_with(".csv") || name.ends_with(".txt")) {
                snapshot += testing_support::Slurp(entry.path().string());
            }
        }
        return snapshot;
    }

    testing_support::ScratchFolder m_scratch;
    std::string m_folder;
};

// Runs the command in this process and requires the error status, the expanded message, nothing on
// standard output and an unchanged folder.
TEST_P(RefusedFiles, EndAtOnceNamingTheFile) {
    const RefusedFile &row = GetParam();
    std::vector<std::string> args;
    for (const std::string &arg : row.args) {
        args.push_back(arg.starts_with('%') ? Expand(arg) : arg);
    }
    const std::string before = Snapshot();
    int savedInput = -1;
    if (row.standardInput != nullptr) {
        // Standard input belongs to the whole test process, so it is kept under another descriptor
        // and put back after the command; otherwise later tests would go on reading the row's
        // file.
        savedInput = dup(STDIN_FILENO);
        const int file = open(Path(row.standardInput).c_str(), O_RDONLY | O_CLOEXEC);
        // The copy made by dup2 does not inherit O_CLOEXEC and stays open when the first
        // descriptor is closed on the next line.
        dup2(file, STDIN_FILENO);
        close(file);
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::RunCli(args, out, err);
    if (savedInput >= 0) {
        dup2(savedInput, STDIN_FILENO);
        close(savedInput);
    }
    EXPECT_EQ(status, cli::kExitError) << err.str();
    EXPECT_NE(err.str().find(Expand(row.message)), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
    // Equal snapshots mean that no temporary file was left, no name vanished and the points in
    // same.prn and gnss.csv kept their bytes.
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFiles, testing::ValuesIn(kRefusedFiles),
                         ::testing_support::RowName());

} // namespace
