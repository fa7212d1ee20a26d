// Command-line tests of the parameter file option and the params and
// calibrate commands.
#include "cli/cli.h"

#include "calibration/parameter_file.h"
#include "core/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace cli {
namespace {

namespace fs = std::filesystem;

// Run fills this by position, so the order status, out, err has to stay: the two strings share a
// type, and swapping them would still compile.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// A fresh folder per test for the parameter and point files; the command
// lines name files in it by "@name".
class CalibrationCli : public testing::Test {
protected:
    // mkdtemp overwrites the six X characters in place, so it is given the writable buffer of a
    // local string, which afterwards holds the real folder name. The assertion is fatal: when no
    // folder can be made, the test body does not run with an empty m_folder.
    void SetUp() override {
        std::string pattern = testing::TempDir() + "tessaro_calibration_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Error messages quote the full path, so tests build the text they expect with the same
    // function that Run uses to expand "@name".
    std::string PathOf(const std::string &name) const { return (m_folder / name).string(); }

    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // bytes are complete before a following Run opens the file. Binary mode keeps "\r\n" and "\n"
    // as given, which the byte comparisons need. A file of the same name is replaced, and the
    // loops over rows rely on that.
    void Write(const std::string &name, const std::string &bytes) const {
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
    }

    std::string Read(const std::string &name) const { return core::ReadWholeFile(PathOf(name)); }

    // Lists the direct entries of the folder, subfolders included. Directory iteration has no
    // fixed order, so a set makes the result comparable; comparing the whole set also reveals an
    // extra file left beside a saved one.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(m_folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Runs tessaro-cli; "@name" in @p args, alone or after "--option=",
    // stands for the file name in the folder.
    Outcome Run(std::vector<std::string> args) const {
        // Works on the copy taken by value, so the rows of a test keep their "@" forms.
        for (std::string &arg : args) {
            // An argument that begins with "@" gives 0; otherwise the position of the '=' in "=@"
            // is taken, or npos for an argument to be left alone.
            const std::size_t at = arg.starts_with("@") ? 0 : arg.find("=@");
            if (at != std::string::npos) {
                // Index of the first character after the '@'. For "--params=@mn.pcs" the '=' is at
                // 8, so name is 10: the first 9 characters, "--params=", are kept, the '@' is
                // dropped and "mn.pcs" becomes a path. For "@mn.pcs" name is 1 and nothing is kept
                // in front.
                const std::size_t name = arg[at] == '@' ? at + 1 : at + 2;
                arg = arg.substr(0, name - 1) + PathOf(arg.substr(name));
            }
        }
        std::ostringstream out;
        std::ostringstream err;
        const int status = RunCli(args, out, err);
        return {status, out.str(), err.str()};
    }

    fs::path m_folder;
};

// The set's section that calibrate prints before its report.
std::string SectionOf(const std::string &out) {
    // The section's last line ends in "\r\n" and the blank line after it is a bare "\n", so the
    // first "\r\n\n" marks the end of the section. Adding 2 keeps the line's own "\r\n" and drops
    // the blank line. Without the marker the whole output is returned, so a failed comparison
    // shows what was printed.
    const std::size_t end = out.find("\r\n\n");
    return end == std::string::npos ? out : out.substr(0, end + 2);
}

// The text of a new parameter file for the defaults with one set replaced.
std::string FileWith(core::Slot slot, const core::ParameterSet &set) {
    // Starts from the built-in values, so sets other than the given slot appear in the text with
    // their defaults.
    core::ParameterStore store;
    store.Set(slot, set);
    return calibration::NewParameterFileText(store);
}

TEST_F(CalibrationCli, ParamsPrintsTheDefaultsAsANewParameterFile) {
    const Outcome run = Run({"params"});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out, calibration::NewParameterFileText(core::ParameterStore()));
    // The line above compares two results of the same text function; this literal fixes the
    // section header, the line ends and the digits independently of it.
    EXPECT_TRUE(run.out.starts_with("[54-80]\r\na=-58.3699999984192\r\n")) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_F(CalibrationCli, ParamsOptionLoadsTheFileOverTheDefaults) {
    // The first file gives each of the four values of M-N. The second gives only c and writes the
    // section name in lower case, so its row shows both that case is ignored and that a, b and d
    // keep their default of 0.
    Write("mn.pcs", "[M-N]\r\na=10\r\nb=20\r\nc=1\r\nd=0\r\n");
    Write("lower.ini", "[m-n]\r\nc=2.5\r\n");
    struct Row {
        const char *name;
        std::vector<std::string> args;
        std::string out;
    };
    // With a=10, b=20, c=1 and d=0 the forward row turns (1, 2) into (1 + 10, 2 + 20) = (11, 22),
    // and the inverse row into (1 - 10, 2 - 20) = (-9, -18). The two point rows also place the
    // option after and before --from and --to, once with a separate value and once in the "="
    // form.
    const Row rows[] = {
        {"params_lower_case_section",
         {"params", "--params", "@lower.ini"},
         FileWith(core::Slot::MN, {0, 0, 2.5L, 0})},
        {"point_forward",
         {"point", "--from", "M", "--to", "N", "--params", "@mn.pcs", "1", "2"},
         "11.0000 22.0000\n"},
        {"point_inverse",
         {"point", "--params=@mn.pcs", "--from", "N", "--to", "M", "1", "2"},
         "-9.0000 -18.0000\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome run = Run(row.args);
        EXPECT_EQ(run.status, kExitOk) << run.err;
        EXPECT_EQ(run.out, row.out);
    }
}

TEST_F(CalibrationCli, CalibratePrintsTheSolvedSection) {
    struct Row {
        const char *name;
        const char *from;
        const char *to;
        const char *points;
        const char *section;
    };
    // Both points move by (10, 20) and their distance stays 100, hence a=10, b=20, c=1, d=0.
    const char *const set54_80 = "[54-80]\r\na=10\r\nb=20\r\nc=1\r\nd=0\r\n";
    // A set is printed in its own direction, whichever way the pair was typed: the exchanged and
    // reversed rows swap both the names and the columns and must give the same section. In
    // quarter_turn a source y of 100 moves the target x from 5 to 105 while y stays 7, so c is 0
    // and d is 1; its last line also has no line end. The names_commas_tabs_crlf row mixes
    // separators and has point names and an empty line.
    const Row rows[] = {
        {.name = "two_points",
         .from = "54",
         .to = "80",
         .points = "0 0 10 20\n100 0 110 20\n",
         .section = set54_80},
        {.name = "exchanged_pair",
         .from = "80",
         .to = "54",
         .points = "10 20 0 0\n110 20 100 0\n",
         .section = set54_80},
        {.name = "names_commas_tabs_crlf",
         .from = "54",
         .to = "80",
         .points = "P1, 0, 0, 10, 20\r\n\r\nP2\t100\t0\t110\t20\r\n",
         .section = set54_80},
        {.name = "quarter_turn",
         .from = "54",
         .to = "CJ",
         .points = "0 0 5 7\n0 100 105 7",
         .section = "[54-CJ]\r\na=5\r\nb=7\r\nc=0\r\nd=1\r\n"},
        {.name = "custom_pair",
         .from = "M",
         .to = "N",
         .points = "0 0 10 20\n100 0 110 20\n",
         .section = "[M-N]\r\na=10\r\nb=20\r\nc=1\r\nd=0\r\n"},
        {.name = "custom_pair_reversed",
         .from = "N",
         .to = "M",
         .points = "10 20 0 0\n110 20 100 0\n",
         .section = "[M-N]\r\na=10\r\nb=20\r\nc=1\r\nd=0\r\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Write("points.txt", row.points);
        const Outcome run = Run({"calibrate", "--from", row.from, "--to", row.to, "@points.txt"});
        EXPECT_EQ(run.status, kExitOk) << run.err;
        EXPECT_EQ(SectionOf(run.out), row.section);
        // Requires the report heading directly after the blank line that SectionOf cuts at, so the
        // section and the report stay separable.
        EXPECT_NE(run.out.find("\r\n\n参数校验报告\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(CalibrationCli, CalibrateSavesANewFile) {
    Write("points.txt", "0 0 10 20\n100 0 110 20\n");
    const Outcome run =
        Run({"calibrate", "--from", "80", "--to", "54", "--save", "@new.pcs", "@points.txt"});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    // Typed 80 -> 54, so the set 54-80 maps (10, 20) onto (0, 0).
    EXPECT_EQ(SectionOf(run.out), "[54-80]\r\na=-10\r\nb=-20\r\nc=1\r\nd=0\r\n");
    // A file that did not exist before receives the complete text: the solved set plus the
    // defaults of the other sets.
    EXPECT_EQ(Read("new.pcs"), FileWith(core::Slot::S54_80, {-10, -20, 1, 0}));
    // Exact match of the folder's entries, so the save may leave nothing but its target.
    EXPECT_EQ(Names(), (std::set<std::string>{"new.pcs", "points.txt"}));
}

TEST_F(CalibrationCli, CalibrateSavesIntoAnExistingFileKeepingItsOtherContent) {
    // Holds a comment, a section that is no parameter set, and an M-N section with c alone. The
    // missing a, b and d must not be filled in by the save.
    const std::string existing = "; harbour survey\r\n[Project]\r\nname=Harbour\r\n\r\n"
                                 "[M-N]\r\nc=3\r\n";
    Write("survey.ini", existing);
    Write("points.txt", "0 0 5 7\n0 100 105 7\n");
    // The same file is read through --params and written through --save, so its values must be
    // loaded before the new content replaces them.
    const Outcome run = Run({"calibrate", "--from", "54", "--to", "CJ", "--params", "@survey.ini",
                             "--save", "@survey.ini", "@points.txt"});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    // Only the solved set is written: M-N stays as it stood.
    EXPECT_EQ(Read("survey.ini"), existing + "[54-CJ]\r\na=5\r\nb=7\r\nc=0\r\nd=1\r\n");
    EXPECT_EQ(Names(), (std::set<std::string>{"points.txt", "survey.ini"}));
}

// Without --params, a save used to write the defaults of every other set
// into the file: a set solved before was reset to the built-in values.
TEST_F(CalibrationCli, CalibrateKeepsTheOtherSetsOfAnExistingFile) {
    Write("mn.txt", "0 0 10 20\n100 0 110 20\n");
    Write("54_80.txt", "0 0 5 7\n100 0 105 7\n");
    // Fatal, because the second run only means something if this one created the file with the
    // solved M-N set.
    ASSERT_EQ(
        Run({"calibrate", "--from", "M", "--to", "N", "--save", "@survey.pcs", "@mn.txt"}).status,
        kExitOk);
    core::ParameterStore expected;
    expected.Set(core::Slot::MN, {10, 20, 1, 0});
    EXPECT_EQ(Read("survey.pcs"), calibration::NewParameterFileText(expected));

    // Given no --params, this run knows M-N only from the file it saves into. The result must
    // equal a fresh file holding both solved sets, so the 54-80 section already there is updated
    // where it stands rather than appended again.
    const Outcome run =
        Run({"calibrate", "--from", "54", "--to", "80", "--save", "@survey.pcs", "@54_80.txt"});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    expected.Set(core::Slot::S54_80, {5, 7, 1, 0});
    EXPECT_EQ(Read("survey.pcs"), calibration::NewParameterFileText(expected));
}

// A value that does not read used to leave the built-in value in place
// without a word: 24.7 m off for the decimal comma below.
TEST_F(CalibrationCli, AParameterFileWithAValueThatDoesNotReadIsRefused) {
    // Two faults in different sections: a decimal comma, and a comment after a value, which counts
    // as part of the value. The valid b between them is not reported.
    Write("typo.pcs", "[54-CJ]\r\na=-2531700,5\r\nb=-374003.204136417\r\n"
                      "[M-N]\r\nc=1 ; scale\r\n");
    Write("points.txt", "0 0 5 7\n0 100 105 7\n");
    const std::string saved = calibration::NewParameterFileText(core::ParameterStore());
    Write("old.pcs", saved);
    // The last command solves 54-80, which the faulty file does not mention, and is refused all
    // the same: one unreadable value rejects the file as a whole, not just the set it belongs to.
    const std::vector<std::vector<std::string>> commands = {
        {"point", "--params", "@typo.pcs", "--from", "54", "--to", "CJ", "2570000", "430000"},
        {"params", "--params", "@typo.pcs"},
        {"calibrate", "--from", "80", "--to", "54", "--params", "@typo.pcs", "--save", "@old.pcs",
         "@points.txt"},
    };
    for (const std::vector<std::string> &args : commands) {
        SCOPED_TRACE(args.front());
        const Outcome run = Run(args);
        EXPECT_EQ(run.status, kExitError);
        EXPECT_EQ(run.out, "");
        // Compares the full message, so both faults have to be named in file order, joined by ";
        // ", on a single line.
        EXPECT_EQ(run.err, "tessaro-cli " + args.front() + ": cannot use the parameter file \"" +
                               PathOf("typo.pcs") +
                               "\": section [54-CJ], key a: '-2531700,5' is not a number; "
                               "section [M-N], key c: '1 ; scale' is not a number\n");
        // The calibrate command names this file as its save target, so the refusal has to come
        // before the save.
        EXPECT_EQ(Read("old.pcs"), saved);
    }
}

// A value that is a number by its form but no value of a parameter is named
// for what it is, not called "no number".
TEST_F(CalibrationCli, AParameterFileWithAValueOutOfRangeOrNotFiniteSaysWhich) {
    struct Row {
        const char *value;
        const char *why;
    };
    // 1e400 lies beyond the largest double, about 1.8e308, and -1E5000 beyond an 80-bit long
    // double as well; both get the same wording. The words for infinity and NaN match in any case
    // but only as a whole, so "infinite" is no number.
    const Row rows[] = {
        {"1e400", "is out of range (beyond ±1e308)"},
        {"-1E5000", "is out of range (beyond ±1e308)"},
        {"inf", "is not finite"},
        {"-Infinity", "is not finite"},
        {"NaN", "is not finite"},
        {"infinite", "is not a number"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value);
        Write("range.pcs", std::string("[M-N]\r\na=1\r\nc=") + row.value + "\r\n");
        const Outcome run = Run({"params", "--params", "@range.pcs"});
        EXPECT_EQ(run.status, kExitError);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tessaro-cli params: cannot use the parameter file \"" +
                               PathOf("range.pcs") + "\": section [M-N], key c: '" + row.value +
                               "' " + row.why + "\n");
    }
}

TEST_F(CalibrationCli, FailuresSayWhatIsWrongAndTouchNoFile) {
    const std::string saved = calibration::NewParameterFileText(core::ParameterStore());
    struct Row {
        const char *name;
        const char *points;
        std::vector<std::string> args;
        int status;
        const char *errContains;
    };
    // Shared by the rows that differ only in their points. It names old.pcs as the save target,
    // which lets the checks below prove that a failed run leaves that file alone.
    const std::vector<std::string> save54to80 = {"calibrate", "--from", "54",       "--to",
                                                 "80",        "--save", "@old.pcs", "@points.txt"};
    const Row rows[] = {
        {.name = "one_point",
         .points = "0 0 10 20\n",
         .args = save54to80,
         .status = kExitError,
         .errContains = "at least two common points are needed to solve a set; "},
        {.name = "no_point",
         .points = "\n\n",
         .args = save54to80,
         .status = kExitError,
         .errContains = "holds 0"},
        {.name = "line_that_does_not_read",
         .points = "0 0 10 20\n\n1 2 3\n",
         .args = save54to80,
         .status = kExitError,
         .errContains = "points.txt\", line 3: expected x y X Y"},
        {.name = "number_that_does_not_read",
         .points = "0 0 10 20\n1 2 3 4x\n",
         .args = save54to80,
         .status = kExitError,
         .errContains = "line 2: '4x' is not a number"},
        {.name = "same_source_twice",
         .points = "5 5 10 20\n5 5 110 20\n",
         .args = save54to80,
         .status = kExitError,
         .errContains = "cannot solve the set 54-80 from"},
        {.name = "same_target_twice_exchanged",
         .points = "0 0 7 7\n100 0 7 7\n",
         .args = {"calibrate", "--from", "80", "--to", "54", "--save", "@old.pcs", "@points.txt"},
         .status = kExitError,
         .errContains = "Invalid floating point operation (all points have the same X Y)"},
        // c = d = 0 (every point has the same target) is refused before the
        // report, which would fail (no inverse); the file used to be saved
        // before it.
        {.name = "report_fails_after_the_solve",
         .points = "0 0 7 7\n100 0 7 7\n",
         .args = save54to80,
         .status = kExitError,
         .errContains = "has a scale K of zero"},
        // A file that sets no value used to give the defaults silently.
        {.name = "params_file_sets_no_value",
         .points = "0 0 10 20\n100 0 110 20\n",
         .args = {"point", "--from", "54", "--to", "80", "--params", "@points.txt", "1", "2"},
         .status = kExitError,
         .errContains = "no parameter value was read from \""},
        {.name = "params_file_sets_no_value_calibrate",
         .points = "0 0 10 20\n100 0 110 20\n",
         .args = {"calibrate", "--from", "54", "--to", "80", "--params", "@points.txt", "--save",
                  "@old.pcs", "@points.txt"},
         .status = kExitError,
         .errContains = "points.txt\""},
        {.name = "no_set_joins_the_pair",
         .points = "0 0 10 20\n100 0 110 20\n",
         .args = {"calibrate", "--from", "M", "--to", "80", "--save", "@old.pcs", "@points.txt"},
         .status = kExitError,
         .errContains = "no parameter set joins 自定义坐标 M and 1980西安坐标"},
        {.name = "missing_points_file",
         .points = "",
         .args = {"calibrate", "--from", "54", "--to", "80", "--save", "@old.pcs", "@none.txt"},
         .status = kExitError,
         .errContains = "Cannot open file"},
        {.name = "missing_params_file",
         .points = "0 0 10 20\n100 0 110 20\n",
         .args = {"calibrate", "--from", "54", "--to", "80", "--params", "@none.pcs", "--save",
                  "@old.pcs", "@points.txt"},
         .status = kExitError,
         .errContains = "none.pcs"},
        {.name = "save_into_a_missing_folder",
         .points = "0 0 10 20\n100 0 110 20\n",
         .args = {"calibrate", "--from", "54", "--to", "80", "--save", "@missing/new.pcs",
                  "@points.txt"},
         .status = kExitError,
         .errContains = "missing/new.pcs"},
        {.name = "no_points_argument",
         .points = "",
         .args = {"calibrate", "--from", "54", "--to", "80"},
         .status = kExitUsage,
         .errContains = "expected one file of common points"},
        {.name = "missing_to",
         .points = "",
         .args = {"calibrate", "--from", "54", "@points.txt"},
         .status = kExitUsage,
         .errContains = "'--to' is required"},
        {.name = "params_with_an_argument",
         .points = "",
         .args = {"params", "extra"},
         .status = kExitUsage,
         .errContains = "unexpected argument 'extra'"},
        {.name = "params_missing_file",
         .points = "",
         .args = {"params", "--params", "@none.pcs"},
         .status = kExitError,
         .errContains = "Cannot open file"},
        {.name = "point_missing_params_file",
         .points = "",
         .args = {"point", "--from", "54", "--to", "80", "--params", "@none.pcs", "1", "2"},
         .status = kExitError,
         .errContains = "none.pcs"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both files are rewritten for each row, so one row cannot affect the next. Rows without
        // points still get an empty points.txt, which keeps the expected folder listing the same
        // for the whole table.
        Write("old.pcs", saved);
        Write("points.txt", row.points);
        const Outcome run = Run(row.args);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(row.errContains), std::string::npos) << run.err;
        // The first line end must be the last character, so the message is one line. For an empty
        // text both sides would equal npos and match; the check above, which demands some text,
        // rules that out.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(Read("old.pcs"), saved);
        // A folder or partial file created on the way would show up here, for example "missing" in
        // the row that saves into a folder that does not exist.
        EXPECT_EQ(Names(), (std::set<std::string>{"old.pcs", "points.txt"}));
    }
}

TEST_F(CalibrationCli, HelpDescribesBothCommands) {
    // Help is a success and goes to standard output, unlike the usage errors, which leave it
    // empty.
    const Outcome params = Run({"params", "--help"});
    EXPECT_EQ(params.status, kExitOk);
    EXPECT_NE(params.out.find("Usage: tessaro-cli params [--params FILE]"), std::string::npos);
    const Outcome calibrate = Run({"calibrate", "--help"});
    EXPECT_EQ(calibrate.status, kExitOk);
    EXPECT_NE(calibrate.out.find("Usage: tessaro-cli calibrate --from SYS --to SYS"),
              std::string::npos);
    const Outcome general = Run({"--help"});
    EXPECT_NE(general.out.find("solve a parameter set from common points"), std::string::npos);
}

} // namespace
} // namespace cli
