/*
 * Runs command lines in-process through Cli and checks the exit status, standard output and
 * standard error together. The point command is covered by two tables: PointRow lists conversions
 * with their exact output, FailureRow lists bad calls with their status and a part of the message.
 * Each table feeds one parameterized test, so a new case is one more row. The remaining tests
 * check that help and version are answered wherever they are typed, and what a call without
 * arguments does.
 */
#include "cli/cli.h"
#include "tests/cli/cli_run.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cli {
namespace {

// The name becomes part of the test's name, so it must be unique within its table and consist of
// letters, digits and underscores. The output is compared whole, including four decimals and the
// line end.
struct PointRow {
    const char *name;
    std::vector<std::string> args;
    const char *out;
};

// Names the row in test listings.
void PrintTo(const PointRow &row, std::ostream *os) {
    *os << row.name;
}

// Carries no state. The two tables have different row types, and a parameterized fixture accepts
// one type, hence a fixture for each.
class PointCommand : public testing::TestWithParam<PointRow> {};

TEST_P(PointCommand, PrintsTheConvertedPoint) {
    const PointRow &row = GetParam();
    const CliRun run = Cli(row.args);
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, "");
}

// With the built-in values 54 to 80 subtracts 58.37 and 58.81, so 2570000 becomes 2569941.63, and
// 80 to 54 adds them back. The from80_toCJ result agrees with going to 54 first, (2570058.37,
// 430058.81), and from there to CJ. M to N is zero by default, which maps any point onto (0, 0).
// In the negative row "-1e2" is read as -100, not as an option, and gives -100 - 58.81 = -158.81.
INSTANTIATE_TEST_SUITE_P(
    Routes, PointCommand,
    testing::Values(
        PointRow{"from54_to80",
                 {"point", "--from", "54", "--to", "80", "2570000", "430000"},
                 "2569941.6300 429941.1900\n"},
        PointRow{"from80_to54",
                 {"point", "--from", "80", "--to", "54", "2570000", "430000"},
                 "2570058.3700 430058.8100\n"},
        PointRow{
            "origin", {"point", "--from", "54", "--to", "80", "0", "0"}, "-58.3700 -58.8100\n"},
        PointRow{"from54_toCJ",
                 {"point", "--from", "54", "--to", "CJ", "2570000", "430000"},
                 "40155.7325 43391.9779\n"},
        PointRow{"fromCJ_to54",
                 {"point", "--from", "CJ", "--to", "54", "40155.7325", "43391.9779"},
                 "2570000.0000 430000.0000\n"},
        PointRow{"from80_toCJ",
                 {"point", "--from", "80", "--to", "CJ", "2570000", "430000"},
                 "40214.3850 43450.4974\n"},
        PointRow{"fromM_toN_all_zero",
                 {"point", "--from", "M", "--to", "N", "123", "456"},
                 "0.0000 0.0000\n"},
        PointRow{"lower_case_names",
                 {"point", "--from", "cj", "--to", "54", "40155.7325", "43391.9779"},
                 "2570000.0000 430000.0000\n"},
        PointRow{"captions_as_names",
                 {"point", "--from", "1954北京坐标", "--to", "广州城建坐标", "2570000", "430000"},
                 "40155.7325 43391.9779\n"},
        PointRow{"equals_form",
                 {"point", "--from=54", "--to=CJ", "2570000", "430000"},
                 "40155.7325 43391.9779\n"},
        PointRow{"negative_coordinates_are_numbers",
                 {"point", "--from", "54", "--to", "80", "-58.37", "-1e2"},
                 "-116.7400 -158.8100\n"},
        PointRow{"double_dash_ends_options",
                 {"point", "--from", "54", "--to", "80", "--", "0", "0"},
                 "-58.3700 -58.8100\n"},
        PointRow{"blanks_around_numbers",
                 {"point", "--from", "54", "--to", "80", " 0 ", "0"},
                 "-58.3700 -58.8100\n"}),
    [](const testing::TestParamInfo<PointRow> &info) { return info.param.name; });

// errContains is a fragment of the message, so a row pins down only the words that matter to it.
struct FailureRow {
    const char *name;
    std::vector<std::string> args;
    int status;
    const char *errContains;
};

// Names the row in test listings.
void PrintTo(const FailureRow &row, std::ostream *os) {
    *os << row.name;
}

// Separate from PointCommand because its rows carry a status and a fragment instead of an output.
class PointCommandFailure : public testing::TestWithParam<FailureRow> {};

TEST_P(PointCommandFailure, SaysWhatIsWrongOnOneLine) {
    const FailureRow &row = GetParam();
    const CliRun run = Cli(row.args);
    EXPECT_EQ(run.status, row.status);
    // A failed command prints no partial result, so a script that reads standard output cannot
    // take one for a point.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(row.errContains), std::string::npos) << run.err;
    // Allows a single line end, at the very end of the message.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

// Rows with kExitError have a well-formed command line whose pair or numbers cannot be used; rows
// with kExitUsage fail on the command line itself. The all-zero default of M-N converts forward
// but has no inverse, so N to M fails. In option_without_value "--from" stands last, because any
// word after it would be a candidate for its value.
INSTANTIATE_TEST_SUITE_P(
    Errors, PointCommandFailure,
    testing::Values(
        FailureRow{.name = "inverse_of_all_zero_set",
                   .args = {"point", "--from", "N", "--to", "M", "1", "2"},
                   .status = kExitError,
                   .errContains = "Invalid floating point operation"},
        FailureRow{.name = "same_system_twice",
                   .args = {"point", "--from", "54", "--to", "54", "1", "2"},
                   .status = kExitError,
                   .errContains = "no conversion from 1954北京坐标 to 1954北京坐标"},
        FailureRow{.name = "custom_with_fixed",
                   .args = {"point", "--from", "M", "--to", "80", "1", "2"},
                   .status = kExitError,
                   .errContains = "no conversion"},
        FailureRow{.name = "x_not_a_number",
                   .args = {"point", "--from", "54", "--to", "80", "12a", "2"},
                   .status = kExitError,
                   .errContains = "x is not a number: '12a'"},
        FailureRow{.name = "y_comma_decimal",
                   .args = {"point", "--from", "54", "--to", "80", "1", "2,5"},
                   .status = kExitError,
                   .errContains = "y is not a number: '2,5'"},
        FailureRow{.name = "y_overflows",
                   .args = {"point", "--from", "54", "--to", "80", "1", "1e5000"},
                   .status = kExitError,
                   .errContains = "y is out of range: '1e5000'"},
        FailureRow{.name = "unknown_system",
                   .args = {"point", "--from", "55", "--to", "80", "1", "2"},
                   .status = kExitUsage,
                   .errContains = "'55' is no coordinate system"},
        FailureRow{.name = "missing_to",
                   .args = {"point", "--from", "54", "1", "2"},
                   .status = kExitUsage,
                   .errContains = "'--to' is required"},
        FailureRow{.name = "one_coordinate",
                   .args = {"point", "--from", "54", "--to", "80", "1"},
                   .status = kExitUsage,
                   .errContains = "expected two coordinates"},
        FailureRow{
            .name = "unknown_option",
            .args = {"point", "--form", "54", "--to", "80", "1", "2"},
            .status = kExitUsage,
            .errContains = "tessaro-cli point: an option the command does not know: The following "
                           "argument was not expected: --form"},
        FailureRow{.name = "option_given_twice",
                   .args = {"point", "--from", "54", "--from", "80", "--to", "CJ", "1", "2"},
                   .status = kExitUsage,
                   .errContains = "an option is given more than once: --from: At Most 1 "
                                  "required but received 2"},
        FailureRow{
            .name = "option_without_value",
            .args = {"point", "--to", "80", "1", "2", "--from"},
            .status = kExitUsage,
            .errContains = "tessaro-cli point: an option lacks its value: --from: 1 required "
                           "TEXT missing"},
        FailureRow{.name = "option_of_another_command",
                   .args = {"point", "--from", "54", "--to", "80", "--save", "a.pcs", "1", "2"},
                   .status = kExitUsage,
                   .errContains = "see 'tessaro-cli point --help'"},
        FailureRow{.name = "unknown_command",
                   .args = {"pointz"},
                   .status = kExitUsage,
                   .errContains = "unknown command 'pointz'"}),
    [](const testing::TestParamInfo<FailureRow> &info) { return info.param.name; });

// Help and version wherever they are typed: "-h" used to be an unknown
// option of a command, and "--version" worked only as the first word.
TEST(CliHelp, HelpAndVersionAnywhere) {
    struct Row {
        const char *name;
        std::vector<std::string> args;
        const char *outStarts;
    };
    // Some of these lines would be errors without the help or version option: "55" is no
    // coordinate system, and "point --from 54" lacks --to. The request has to win over such faults
    // and still give kExitOk with nothing on standard error.
    const Row rows[] = {
        {"short_help_of_a_command", {"point", "-h"}, "Usage: tessaro-cli point "},
        {"help_after_options",
         {"convert", "--from", "54", "--help"},
         "Usage: tessaro-cli convert "},
        {"help_among_bad_options",
         {"calibrate", "--from", "55", "-h"},
         "Usage: tessaro-cli calibrate "},
        {"short_help_alone", {"-h"}, "Usage: tessaro-cli COMMAND"},
        {"help_word", {"help"}, "Usage: tessaro-cli COMMAND"},
        {"version_alone", {"--version"}, "tessaro-cli "},
        {"version_after_a_command", {"params", "--version"}, "tessaro-cli "},
        {"version_among_options", {"point", "--from", "54", "--version", "1"}, "tessaro-cli "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun run = Cli(row.args);
        EXPECT_EQ(run.status, kExitOk);
        // Searching backwards from position 0 can match only at 0, so this tests for a prefix.
        EXPECT_EQ(run.out.rfind(row.outStarts, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    const CliRun version = Cli({"point", "--version"});
    // The table checks only how the version text starts; this adds that it is exactly one line.
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
}

TEST(CliHelp, DocumentsTheCommands) {
    const CliRun general = Cli({"--help"});
    EXPECT_EQ(general.status, kExitOk);
    EXPECT_NE(general.out.find("point"), std::string::npos);
    const CliRun point = Cli({"point", "--help"});
    EXPECT_EQ(point.status, kExitOk);
    EXPECT_NE(point.out.find("Usage: tessaro-cli point --from SYS --to SYS"), std::string::npos);
    // An empty command line gets the usage text too, but as an error: on standard error and with
    // kExitUsage, where --help succeeds.
    const CliRun none = Cli({});
    EXPECT_EQ(none.status, kExitUsage);
    EXPECT_NE(none.err.find("Usage:"), std::string::npos);
}

} // namespace
} // namespace cli
