// Command-line tests of tessaro-cli's convert commands.
#include "cli/cli.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>

namespace cli {
namespace {

using testing_support::ScratchFolder;
using testing_support::Slurp;

// The byte-for-byte fixtures of coordinate files. (Not found from __FILE__,
// which a compiler cache may make relative to the build folder.)
std::string DataDir() {
    // The build has to define this macro as a string literal. Returning std::string lets callers
    // append "/" and a fixture's name directly.
    return TESSARO_BATCH_DATA_DIR;
}

struct ConvertRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the command inside the test process: "convert" goes in front of the arguments, and RunCli
// writes to two string streams instead of the terminal. args is taken by value because the
// insertion changes it. No shell is involved, so arguments need no quoting here, unlike in the
// standard input test below.
ConvertRun Convert(std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli(args, out, err);
    return {status, out.str(), err.str()};
}

// One conversion with its input and expected result. Since an "@" picks a fixture, literal content
// in a row must not start with that character.
struct ConvertRow {
    const char *name;
    const char *file;  // the input's name in the scratch folder
    std::string bytes; // its content; a fixture's name when it starts with "@"
    std::vector<std::string> options;
    std::string expected; // the output; a fixture's name when it starts with "@"
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// rather than a dump of the struct's bytes.
void PrintTo(const ConvertRow &row, std::ostream *os) {
    *os << row.name;
}

class ConvertCommand : public testing::TestWithParam<ConvertRow> {};

// The output is what the window's "保存结果" writes in the same case, both to
// a file and to standard output.
TEST_P(ConvertCommand, WritesTheRecordsOfTheWindowsSave) {
    const ConvertRow &row = GetParam();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // "@two_points.prn" becomes the bytes of DataDir() + "/two_points.prn"; text without the mark,
    // the empty string included, is returned unchanged.
    const auto content = [](const std::string &text) {
        return text.starts_with("@") ? Slurp(DataDir() + "/" + text.substr(1)) : text;
    };
    // The name matters as well as the bytes: with no --format or --separator among the options,
    // the extension is what selects the separator, and "IN.TXT" checks that capitals do not
    // matter.
    const std::string input = folder.Put(row.file, content(row.bytes));
    const std::string expected = content(row.expected);
    std::vector<std::string> args = {"--from", "54", "--to", "80"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(input);

    const ConvertRun toStdout = Convert(args);
    EXPECT_EQ(toStdout.status, kExitOk) << toStdout.err;
    EXPECT_EQ(toStdout.out, expected);
    EXPECT_EQ(toStdout.err, "");

    // The output's name has no extension, so the expected separator cannot come from it; it has to
    // follow from the input's name and the options, as on standard output.
    const std::string output = folder.PathOf("out");
    args.push_back(output);
    const ConvertRun toFile = Convert(args);
    EXPECT_EQ(toFile.status, kExitOk) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(Slurp(output), expected);
}

// For 54 to 80 the rows expect a shift of -58.37 in x and -58.81 in y: 100.5 200.25 becomes
// 42.1300 141.4400. A record with both coordinates zero is dropped without renumbering, so points
// 1, 2, 3 come out as 1 and 3. Blank lines give no record. The lambda at the end makes each row's
// name part of a test's name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ConvertCommand,
    testing::Values(ConvertRow{.name = "prn_space",
                               .file = "in.prn",
                               .bytes = "@two_points.prn",
                               .options = {},
                               .expected = "@two_points_space.prn"},
                    ConvertRow{.name = "upper_case_txt_tab",
                               .file = "IN.TXT",
                               .bytes = "@two_points.prn",
                               .options = {},
                               .expected = "@two_points_tab.txt"},
                    ConvertRow{.name = "csv_comma",
                               .file = "in.csv",
                               .bytes = "1,100.5,200.25\r\n2,101,201\r\n",
                               .options = {},
                               .expected = "@two_points_comma.csv"},
                    ConvertRow{.name = "typed_separator",
                               .file = "in.dat",
                               .bytes = "1;100.5;200.25\r\n\r\n2;101;201",
                               .options = {"--separator", ";"},
                               .expected = "@two_points_semicolon.dat"},
                    ConvertRow{.name = "other_output_separator",
                               .file = "in.dat",
                               .bytes = "1|100.5|200.25\n2|101|201\n",
                               .options = {"--separator", "|", "--out-separator", ", "},
                               .expected = "@two_points_comma_space.dat"},
                    ConvertRow{.name = "format_in_capitals",
                               .file = "in.dat",
                               .bytes = "@two_points.prn",
                               .options = {"--format", "PRN"},
                               .expected = "@two_points_space.prn"},
                    ConvertRow{.name = "format_in_mixed_case",
                               .file = "in",
                               .bytes = "1,100.5,200.25\r\n2,101,201\r\n",
                               .options = {"--format", "Csv"},
                               .expected = "@two_points_comma.csv"},
                    ConvertRow{.name = "prn_ignores_a_separator",
                               .file = "in.prn",
                               .bytes = "@two_points.prn",
                               .options = {"--separator", ";"},
                               .expected = "@two_points_space.prn"},
                    ConvertRow{.name = "gbk_full_width_comma",
                               .file = "in.dat",
                               .bytes = "@gbk_full_width_comma.dat",
                               .options = {"--separator", "，"},
                               .expected = "@gbk_full_width_comma_result.dat"},
                    ConvertRow{.name = "zero_record_leaves_a_gap",
                               .file = "in.prn",
                               .bytes = "1 100.5 200.25\r\n2 0 0\r\n3 101 201\r\n",
                               .options = {},
                               .expected = "1 42.1300 141.4400\r\n3 42.6300 142.1900\r\n"},
                    ConvertRow{.name = "empty_file",
                               .file = "in.csv",
                               .bytes = "\r\n",
                               .options = {},
                               .expected = ""}),
    [](const testing::TestParamInfo<ConvertRow> &info) { return info.param.name; });

// The first two records are good and "3,7" lacks its y, so the failure comes at a point where
// output could already have been written.
TEST(ConvertCommandErrors, BadLineNamesFileAndLineAndLeavesNoOutput) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string input = folder.Put("in.csv", "1,100.5,200.25\r\n2,101,201\r\n3,7\r\n");
    // The output exists beforehand with known content, so the check below can tell a kept file
    // from a truncated or partly written one.
    const std::string output = folder.Put("out.csv", "old\r\n");
    const ConvertRun toFile = Convert({"--from", "54", "--to", "80", input, output});
    EXPECT_EQ(toFile.status, kExitError);
    EXPECT_EQ(toFile.err, "tessaro-cli convert: Line 3 of \"" + input +
                              "\": a record needs a point number, x and y separated by \",\", "
                              "but the line holds \"3,7\"\n");
    EXPECT_EQ(Slurp(output), "old\r\n");
    // Counts the entries of the scratch folder: in.csv and out.csv make 2, and a leftover
    // temporary file would make 3. PathOf("") names the folder itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.PathOf("")),
                            std::filesystem::directory_iterator()),
              2)
        << "no temporary file is left behind";

    // On standard output the records before the bad line stay.
    const ConvertRun toStdout = Convert({"--from", "54", "--to", "80", input});
    EXPECT_EQ(toStdout.status, kExitError);
    // The fixture is the result of the csv_comma row, whose two records are the same as the first
    // two here.
    EXPECT_EQ(toStdout.out, Slurp(DataDir() + "/two_points_comma.csv"));
}

TEST(ConvertCommandErrors, RefusedCommandLines) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string prn = folder.Put("in.prn", "1 100.5 200.25\r\n");
    const std::string dat = folder.Put("in.dat", "1;100.5;200.25\r\n");
    struct Row {
        const char *name;
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    const Row rows[] = {
        {.name = "separator_needed",
         .args = {"--from", "54", "--to", "80", dat},
         .status = kExitUsage,
         .message = "--separator"},
        {.name = "no_input",
         .args = {"--from", "54", "--to", "80"},
         .status = kExitUsage,
         .message = "input file"},
        {.name = "too_many_files",
         .args = {"--from", "54", "--to", "80", prn, "a", "b"},
         .status = kExitUsage,
         .message = "input file"},
        {.name = "no_route",
         .args = {"--from", "54", "--to", "N", prn},
         .status = kExitError,
         .message = "no conversion"},
        {.name = "missing_input",
         .args = {"--from", "54", "--to", "80", folder.PathOf("absent.prn")},
         .status = kExitError,
         .message = "absent.prn"},
        {.name = "output_folder_missing",
         .args = {"--from", "54", "--to", "80", prn, folder.PathOf("missing/out.prn")},
         .status = kExitError,
         .message = "missing/out.prn"},
        {.name = "inverse_of_all_zero_set",
         .args = {"--from", "N", "--to", "M", prn},
         .status = kExitError,
         .message = "Line 1 of"},
        {.name = "unknown_format",
         .args = {"--from", "54", "--to", "80", "--format", "xls", prn},
         .status = kExitUsage,
         .message = "'xls' is no file format"},
        // Output that would not read back: numbers run together or split.
        {.name = "empty_output_separator",
         .args = {"--from", "54", "--to", "80", "--out-separator", "", prn},
         .status = kExitUsage,
         .message = "--out-separator is empty"},
        {.name = "digit_in_output_separator",
         .args = {"--from", "54", "--to", "80", "--out-separator", "0", prn},
         .status = kExitUsage,
         .message = "--out-separator \"0\" holds a digit"},
        {.name = "minus_in_output_separator",
         .args = {"--from", "54", "--to", "80", "--out-separator", " - ", prn},
         .status = kExitUsage,
         .message = "--out-separator \" - \" holds a digit, '.', '-'"},
        {.name = "line_break_in_output_separator",
         .args = {"--from", "54", "--to", "80", "--out-separator", "\n", prn},
         .status = kExitUsage,
         .message = "or a line break"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ConvertRun run = Convert(row.args);
        EXPECT_EQ(run.status, row.status);
        // Holds for the row that fails at its first record too: nothing may reach standard output
        // ahead of the refusal.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    }
}

// Runs @p command with the shell; returns its exit status.
int Shell(const std::string &command) {
    const int status = std::system(command.c_str());
    // A command ended by a signal has no exit status; -1 stands for it because it cannot match a
    // real one, which lies between 0 and 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// @p text in single quotes for the shell.
std::string ShellQuoted(const std::string &text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Between single quotes the shell takes each character literally, except the single quote
        // itself. That one closes the string, is added escaped, and opens the string again: it's
        // becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Records of every kind over more than one block and more than the start
// that tells the encoding, with blank lines, zero records and a note.
std::string ManyRecords(const std::string &separator, const std::string &note,
                        const std::string &lineEnd) {
    std::string bytes;
    // Record 1 with a space as separator is "101 2570001.125 429999.5". At about 26 bytes a
    // record, 6000 of them make more than 150000 bytes. The first note comes with record 97, well
    // after the start of the data.
    for (int i = 1; i <= 6000; ++i) {
        bytes += std::to_string(100 + i) + separator + std::to_string(2570000 + i) + ".125" +
                 separator + std::to_string(430000 - i) + ".5";
        if (i % 97 == 0) {
            bytes += separator + note;
        }
        bytes += lineEnd;
        // Adds a blank line and a record "9 0 0" after records 13, 26, 39 and so on, so that lines
        // without a result are spread over the whole input.
        if (i % 13 == 0) {
            bytes += lineEnd + "9" + separator + "0" + separator + "0" + lineEnd;
        }
    }
    return bytes;
}

// "convert -" reads standard input as "convert FILE" reads the file, in every
// format, through a pipe (read once, no size known) and a redirected file,
// and writes the same bytes. A pipe used to be read to its end for the
// encoding before the records when a separator was not ASCII, giving nothing.
TEST(ConvertCommandStandardInput, GivesTheBytesOfTheNamedFile) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string gbkComma = "\xA3\xAC"; // "，" in GBK
    const std::string gbkNote = "\xB2\xE2\xB5\xE3";
    struct Row {
        const char *name;
        const char *file;
        std::string bytes;
        std::vector<std::string> options;      // for both runs
        std::vector<std::string> stdinOptions; // in place of the extension
    };
    // A row with --separator needs nothing more on standard input; the others name the format that
    // the file's extension gives in the named run. In gbk_separator the option is typed in UTF-8
    // while the data holds the two GBK bytes, so the encoding has to be known before a line can be
    // split.
    const Row rows[] = {
        {.name = "prn",
         .file = "in.prn",
         .bytes = ManyRecords(" ", "K1", "\r\n"),
         .options = {},
         .stdinOptions = {"--format", "prn"}},
        {.name = "txt",
         .file = "in.txt",
         .bytes = ManyRecords("\t", "K1", "\n"),
         .options = {},
         .stdinOptions = {"--format", "txt"}},
        {.name = "csv",
         .file = "in.csv",
         .bytes = ManyRecords(",", "K1", "\r\n"),
         .options = {},
         .stdinOptions = {"--format", "csv"}},
        {.name = "separator",
         .file = "in.dat",
         .bytes = ManyRecords(";;", "K1", "\r\n"),
         .options = {"--separator", ";;"},
         .stdinOptions = {}},
        {.name = "gbk_separator",
         .file = "in.dat",
         .bytes = ManyRecords(gbkComma, gbkNote, "\r\n"),
         .options = {"--separator", "，"},
         .stdinOptions = {}},
        {.name = "cr_line_ends",
         .file = "in.csv",
         .bytes = ManyRecords(",", "K1", "\r"),
         .options = {},
         .stdinOptions = {"--format", "csv"}},
        {.name = "utf8_mark",
         .file = "in.prn",
         .bytes = "\xEF\xBB\xBF" + ManyRecords(" ", "测点", "\r\n"),
         .options = {},
         .stdinOptions = {"--format", "prn"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = folder.Put(row.file, row.bytes);
        std::string options;
        for (const std::string &option : row.options) {
            options += " " + ShellQuoted(option);
        }
        std::string stdinOptions = options;
        for (const std::string &option : row.stdinOptions) {
            stdinOptions += " " + ShellQuoted(option);
        }
        const std::string cli = ShellQuoted(TESSARO_CLI_PATH) + " convert --from 54 --to CJ";
        const std::string named = folder.PathOf("named.out");
        // Fatal on failure, because named.out is reused by each row and a failed run could leave
        // the previous row's result to compare with.
        ASSERT_EQ(Shell(cli + options + " " + ShellQuoted(input) + " " + ShellQuoted(named)), 0);
        const std::string expected = Slurp(named);
        // Guards the comparisons below: two runs that both gave nothing would otherwise agree.
        ASSERT_GT(expected.size(), 100000u);
        const std::string piped = folder.PathOf("piped.out");
        // The shell reports the status of the last command of a pipeline, which is the converter
        // and not cat. The single "-" is the input; with no output operand the records go to
        // standard output, which the redirected run below names with a second "-".
        EXPECT_EQ(Shell("cat " + ShellQuoted(input) + " | " + cli + stdinOptions + " - > " +
                        ShellQuoted(piped)),
                  0);
        // A plain bool keeps GoogleTest from printing two texts of over 100000 bytes when they
        // differ.
        EXPECT_TRUE(Slurp(piped) == expected) << "through a pipe";
        const std::string redirected = folder.PathOf("redirected.out");
        EXPECT_EQ(Shell(cli + stdinOptions + " - - < " + ShellQuoted(input) + " > " +
                        ShellQuoted(redirected)),
                  0);
        EXPECT_TRUE(Slurp(redirected) == expected) << "from a redirected file";
    }
}

// Standard input has no file name and so no extension to choose a format by. "dat" does not help
// either: files with that extension need a separator, and it is not among the values of --format.
TEST(ConvertCommandStandardInput, NeedsAFormatOrASeparator) {
    const ConvertRun none = Convert({"--from", "54", "--to", "80", "-"});
    EXPECT_EQ(none.status, kExitUsage);
    EXPECT_NE(none.err.find("standard input needs --format prn|txt|csv or --separator"),
              std::string::npos)
        << none.err;
    const ConvertRun bad = Convert({"--from", "54", "--to", "80", "--format", "dat", "-"});
    EXPECT_EQ(bad.status, kExitUsage);
    EXPECT_NE(bad.err.find("'dat' is no file format"), std::string::npos) << bad.err;
}

// A lone CR ends a line: every record of such a file is converted (only the
// first used to be, with success reported).
TEST(ConvertCommandLineEnds, CrOnlyFileGivesEveryRecord) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string input = folder.Put("cr.prn", "1 100.5 200.25\r2 101 201\r3 102 202\r");
    const ConvertRun run = Convert({"--from", "54", "--to", "80", input});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    // The output has CR LF line ends although the input has lone CRs. The third record is 102 -
    // 58.37 = 43.63 and 202 - 58.81 = 143.19.
    EXPECT_EQ(run.out, "1 42.1300 141.4400\r\n2 42.6300 142.1900\r\n3 43.6300 143.1900\r\n");
}

// Help counts as success: it needs no --from, --to or input, and its text goes to standard output.
TEST(ConvertCommandHelp, DescribesTheCommand) {
    const ConvertRun run = Convert({"--help"});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_NE(run.out.find("Usage: tessaro-cli convert"), std::string::npos);
}

} // namespace
} // namespace cli
