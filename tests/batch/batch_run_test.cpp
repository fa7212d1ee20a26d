/*
 * Runs small coordinate files and checks what is left in the state and the log. Building a
 * BatchRun resets the line count and empties the log; Step then reads up to a given number of
 * records and tells whether the run is over, while RunAll is used where the stopping point does
 * not matter and gives back the error text. A record counts a pass, then adds a source entry, then
 * receives its result, and the point at which it fails on that path decides what is kept. Further
 * tests cover the log on its own and how the encoding is told.
 */
#include "batch/batch_run.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include "batch_test_support.h"

#include "tests/support/row_name.h"

#include <gtest/gtest.h>

namespace batch {
namespace {

using testing_support::RunAll;

core::PreparedTransform From54To80() {
    return testing_support::DefaultForward(core::Slot::S54_80);
}

// Collects the texts so that one comparison covers their number, order and content. Index 0 is the
// oldest entry.
std::vector<std::string> Texts(const EntrySource &entries) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < entries.EntryCount(); ++i) {
        texts.push_back(entries.EntryText(i));
    }
    return texts;
}

// One source file and what its run should leave behind. As the rows name their fields, the order
// of declaration here binds them too.
struct RunRow {
    const char *name;
    const char *file; // name in the scratch folder
    std::string bytes;
    // Matters for extensions other than .prn, .txt and .csv; the ";" typed for "two.prn" has no
    // effect.
    const char *separator;            // typed for the run
    std::vector<std::string> sources; // source log, oldest first
    std::vector<std::string> results; // result log, oldest first
    // Counts passes, which are neither physical lines nor entries: a 0 0 record and a record that
    // fails are counted, a blank line is not.
    std::int64_t lineCount;
    const char *error; // part of the error text; empty for none
    // The separator the run settled on, not the one typed: the .prn row with a typed ";" expects a
    // space. It stays UTF-8 text even when the file is GBK.
    const char *sourceSeparator;
    core::TextEncoding encoding;
};

// Without this overload a failing row would be printed as raw bytes.
void PrintTo(const RunRow &row, std::ostream *os) {
    *os << row.name;
}

class BatchRunTest : public testing::TestWithParam<RunRow> {};

TEST_P(BatchRunTest, KeepsTheEntriesOfEveryPass) {
    const RunRow &row = GetParam();
    testing_support::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.Put(row.file, row.bytes);
    BatchState state;
    BatchLog log;
    // The error comes back as text and not as an exception, so the checks of log and state below
    // also run for the files that fail.
    const std::string error = RunAll(path, row.separator, From54To80(), state, log);
    // Besides the part named in the row, an error has to begin with the line and quote the path,
    // so that the user can find the place in the file.
    if (*row.error == '\0') {
        EXPECT_EQ(error, "");
    } else {
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        EXPECT_EQ(error.rfind("Line ", 0), 0u) << error;
        EXPECT_NE(error.find("\"" + path + "\""), std::string::npos) << error;
    }
    EXPECT_EQ(Texts(log.SourceEntries()), row.sources);
    EXPECT_EQ(Texts(log.ResultEntries()), row.results);
    EXPECT_EQ(state.LineCount, row.lineCount);
    EXPECT_EQ(state.SourceExtension, ExtensionOf(row.file));
    EXPECT_EQ(state.SourceSeparator, row.sourceSeparator);
    EXPECT_EQ(log.Encoding(), row.encoding);
}

// Shared by the rows that write the same two points in different formats. Entry texts have four
// decimals, so 101 is shown as 101.0000 and its result 101 - 58.37 as 42.6300.
const std::vector<std::string> kTwoSources = {"1:(100.5000,200.2500)", "2:(101.0000,201.0000)"};
const std::vector<std::string> kTwoResults = {"1:(42.1300,141.4400)", "2:(42.6300,142.1900)"};
constexpr auto kUtf8 = core::TextEncoding::Utf8;

INSTANTIATE_TEST_SUITE_P(
    Files, BatchRunTest,
    testing::Values(
        RunRow{.name = "two_record_prn",
               .file = "two.prn",
               .bytes = "1 100.5 200.25\r\n2 101 201\r\n",
               .separator = "",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = " ",
               .encoding = kUtf8},
        RunRow{.name = "txt_tabs_and_a_fourth_token",
               .file = "two.txt",
               .bytes = "1\t100.5\t200.25\tK1\r\n2\t101\t201\r\n",
               .separator = "",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = "\t",
               .encoding = kUtf8},
        RunRow{.name = "csv_without_final_line_end",
               .file = "two.csv",
               .bytes = "1,100.5,200.25\r\n2,101,201",
               .separator = "",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = ",",
               .encoding = kUtf8},
        // A lone CR ends a line (it used to leave one record of the file).
        RunRow{.name = "prn_with_cr_line_ends",
               .file = "cr.prn",
               .bytes = "1 100.5 200.25\r2 101 201\r",
               .separator = "",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = " ",
               .encoding = kUtf8},
        RunRow{.name = "csv_with_cr_line_ends",
               .file = "cr.csv",
               .bytes = "1,100.5,200.25\r2,101,201",
               .separator = "",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = ",",
               .encoding = kUtf8},
        RunRow{.name = "dat_with_mixed_line_ends",
               .file = "mixed.dat",
               .bytes = "1;100.5;200.25\r\r\n\r2;101;201\n",
               .separator = ";",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = ";",
               .encoding = kUtf8},
        RunRow{.name = "zero_record_skipped_but_counted",
               .file = "zero.prn",
               .bytes = "1 100.5 200.25\n2 101 201\n3 0 -0\n4 1 0\n",
               .separator = "",
               .sources = {"1:(100.5000,200.2500)", "2:(101.0000,201.0000)", "4:(1.0000,0.0000)"},
               .results = {"1:(42.1300,141.4400)", "2:(42.6300,142.1900)", "4:(-57.3700,-58.8100)"},
               .lineCount = 4,
               .error = "",
               .sourceSeparator = " ",
               .encoding = kUtf8},
        RunRow{
            .name = "numbered_by_pass_not_by_file",
            .file = "n.prn",
            .bytes = "101 1 1\n205 2 2\n309 3 3\n",
            .separator = "",
            .sources = {"1:(1.0000,1.0000)", "2:(2.0000,2.0000)", "3:(3.0000,3.0000)"},
            .results = {"1:(-57.3700,-57.8100)", "2:(-56.3700,-56.8100)", "3:(-55.3700,-55.8100)"},
            .lineCount = 3,
            .error = "",
            .sourceSeparator = " ",
            .encoding = kUtf8},
        RunRow{.name = "two_semicolon_separator",
               .file = "two.dat",
               .bytes = "1;;100.5;;200.25\r\n2;;101;;201\r\n",
               .separator = ";;",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = ";;",
               .encoding = kUtf8},
        // Dated 2026-12: blank lines used to count a pass (blank-separated) or
        // stop the run (split formats).
        RunRow{.name = "blank_lines_count_no_pass",
               .file = "blank.prn",
               .bytes = "\r\n1 100.5 200.25\r\n  \t \r\n2 101 201\r\n\r\n   \r\n",
               .separator = "",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = " ",
               .encoding = kUtf8},
        RunRow{.name = "csv_trailing_blank_line",
               .file = "blank.csv",
               .bytes = "1,100.5,200.25\r\n2,101,201\r\n\r\n",
               .separator = "",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = ",",
               .encoding = kUtf8},
        RunRow{.name = "upper_case_prn_read_blank_separated",
               .file = "DATA.PRN",
               .bytes = "1 100.5 200.25\r\n2 101 201\r\n",
               .separator = "",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = " ",
               .encoding = kUtf8},
        RunRow{.name = "prn_chosen_with_a_separator_typed",
               .file = "two.prn",
               .bytes = "1 100.5 200.25\r\n2 101 201\r\n",
               .separator = ";",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = " ",
               .encoding = kUtf8},
        RunRow{.name = "empty_file",
               .file = "empty.csv",
               .bytes = "",
               .separator = "",
               .sources = {},
               .results = {},
               .lineCount = 0,
               .error = "",
               .sourceSeparator = ",",
               .encoding = kUtf8},
        // Dated 2026-12: a short line used to take y from the next line.
        RunRow{.name = "short_line_stops_with_its_number",
               .file = "short.prn",
               .bytes = "1 100.5 200.25\r\n\r\n2 101\r\n3 5 5\r\n",
               .separator = "",
               .sources = {"1:(100.5000,200.2500)"},
               .results = {"1:(42.1300,141.4400)"},
               .lineCount = 2,
               .error = "Line 3 of",
               .sourceSeparator = " ",
               .encoding = kUtf8},
        // Dated 2026-12: a field that is no number used to repeat the last value.
        RunRow{.name = "csv_bad_x_stops",
               .file = "bad.csv",
               .bytes = "1,100.5,200.25\n2,1OO,5\n3,5,5\n",
               .separator = "",
               .sources = {"1:(100.5000,200.2500)"},
               .results = {"1:(42.1300,141.4400)"},
               .lineCount = 2,
               .error = "Line 2 of",
               .sourceSeparator = ",",
               .encoding = kUtf8},
        RunRow{.name = "point_name_stops",
               .file = "name.csv",
               .bytes = "K1,100.5,200.25\n",
               .separator = "",
               .sources = {},
               .results = {},
               .lineCount = 1,
               .error = "the point number \"K1\" is not a whole number",
               .sourceSeparator = ",",
               .encoding = kUtf8},
        RunRow{.name = "empty_separator_stops_at_first_line",
               .file = "nosep.dat",
               .bytes = "1 2 3\r\n",
               .separator = "",
               .sources = {},
               .results = {},
               .lineCount = 1,
               .error = "no separator was given",
               .sourceSeparator = "",
               .encoding = kUtf8},
        RunRow{.name = "gbk_with_full_width_comma",
               .file = "gbk.dat",
               .bytes = "1\xA3\xAC"
                        "100.5\xA3\xAC"
                        "200.25\xA3\xAC\xB2\xE2\xB5\xE3\r\n"
                        "2\xA3\xAC"
                        "101\xA3\xAC"
                        "201\r\n",
               .separator = "，",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = "，",
               .encoding = core::TextEncoding::Gbk},
        RunRow{.name = "utf8_with_full_width_comma",
               .file = "utf8.dat",
               .bytes = "1，100.5，200.25，测点\r\n2，101，201\r\n",
               .separator = "，",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = "，",
               .encoding = kUtf8},
        RunRow{.name = "utf8_with_mark",
               .file = "bom.csv",
               .bytes = "\xEF\xBB\xBF"
                        "1,100.5,200.25\r\n2,101,201\r\n",
               .separator = "",
               .sources = kTwoSources,
               .results = kTwoResults,
               .lineCount = 2,
               .error = "",
               .sourceSeparator = ",",
               .encoding = core::TextEncoding::Utf8WithBom}),
    ::testing_support::RowName());

TEST(BatchRun, ShortLineErrorShowsTheLine) {
    testing_support::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.Put("short.prn", "1 100.5 200.25\r\n\r\n2 101\r\n");
    BatchState state;
    BatchLog log;
    EXPECT_EQ(RunAll(path, "", From54To80(), state, log),
              "Line 3 of \"" + path +
                  "\": a record needs a point number, x and y, but the line holds \"2 101\"");
}

// The record 1 0 0 is skipped before any conversion, so the failure comes with the second one. Its
// source entry is added before the conversion and stays behind without a result; the third record
// is not reached.
TEST(BatchRun, FailedConversionKeepsTheSourceEntryOnly) {
    testing_support::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.Put("n.prn", "1 0 0\n2 5 6\n3 7 8\n");
    // The inverse of the all-zero "M-N" set is 0/0.
    const core::PreparedTransform inverse(core::ParameterStore().Get(core::Slot::MN),
                                          core::TransformDirection::Inverse);
    BatchState state;
    BatchLog log;
    EXPECT_EQ(RunAll(path, "", inverse, state, log),
              "Line 2 of \"" + path + "\": Invalid floating point operation");
    EXPECT_EQ(Texts(log.SourceEntries()), std::vector<std::string>{"2:(5.0000,6.0000)"});
    // After a failed conversion there is one source entry more than there are results, so code
    // that pairs the two has to go by the result count.
    EXPECT_EQ(log.ResultCount(), 0u);
    EXPECT_EQ(state.LineCount, 2);
}

TEST(BatchRun, StepsCanStopAnywhereAndKeepTheEntries) {
    testing_support::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    std::string bytes;
    for (int i = 1; i <= 10; ++i) {
        bytes += std::to_string(i) + " " + std::to_string(i) + " 1\r\n";
        bytes += "\r\n"; // blank lines count no record of a step
    }
    const std::string path = folder.Put("ten.prn", bytes);
    BatchState state;
    BatchLog log;
    {
        BatchRun run(path, "", From54To80(), state, log);
        // False means that the end of the file has not been met yet. The limit of 3 applies to
        // records; the blank lines between them are passed over without using it up.
        EXPECT_FALSE(run.Step(3));
        EXPECT_EQ(state.LineCount, 3);
        EXPECT_EQ(log.SourceCount(), 3u);
        EXPECT_EQ(log.ResultCount(), 3u);
        EXPECT_FALSE(run.Step(4));
        EXPECT_EQ(state.LineCount, 7);
        EXPECT_EQ(run.LinesRead(), 13);
        // Cancelled here: the run is dropped.
    }
    // The entries belong to the log and outlive the run, so the points of a cancelled run are
    // still there. For the seventh, 7 - 58.37 = -51.3700 and 1 - 58.81 = -57.8100.
    EXPECT_EQ(log.ResultEntries().EntryText(6), "7:(-51.3700,-57.8100)");

    // State and log are the ones used above, still holding seven entries. Building the run has to
    // empty the log by itself, before any step is taken.
    BatchRun again(path, "", From54To80(), state, log);
    EXPECT_EQ(log.SourceCount(), 0u) << "a new run starts with empty logs";
    // The file holds ten records and all are read here, but the step ends at its limit before it
    // meets the end of the file, so it returns false. The next step finds no further record and
    // returns true. A calling loop therefore has to go on until it gets true and not stop at a
    // count.
    EXPECT_FALSE(again.Step(10));
    EXPECT_TRUE(again.Step(10));
    EXPECT_TRUE(again.Finished());
    // A step after the end is allowed: it returns true again and leaves the count at 10.
    EXPECT_TRUE(again.Step(10));
    EXPECT_EQ(state.LineCount, 10);
}

// The first line has only two fields; its pass is counted and the step throws. From then on the
// run is finished: a further step returns true without throwing again, and the second line, which
// is valid, is not read.
TEST(BatchRun, IsOverAfterAnError) {
    testing_support::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.Put("bad.csv", "1,2\n2,3,4\n");
    BatchState state;
    BatchLog log;
    BatchRun run(path, "", From54To80(), state, log);
    EXPECT_THROW(run.Step(10), core::Error);
    EXPECT_TRUE(run.Finished());
    EXPECT_TRUE(run.Step(10));
    EXPECT_EQ(state.LineCount, 1);
}

TEST(BatchRun, MissingFileNamesIt) {
    BatchState state;
    // Stands for a count left over from an earlier run, to show that it is cleared even when the
    // file cannot be opened.
    state.LineCount = 9;
    BatchLog log;
    try {
        // The file is opened while the run is being built, so the error comes before there is an
        // object to step.
        BatchRun run("/nonexistent/points.prn", "", From54To80(), state, log);
        ADD_FAILURE() << "opened a missing file";
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find("\"/nonexistent/points.prn\""), std::string::npos);
    }
    // The extension is set and the count cleared before the open fails, so after this error the
    // state already describes the new file and not the run before it.
    EXPECT_EQ(state.SourceExtension, ".prn");
    EXPECT_EQ(state.LineCount, 0);
}

// The typed separator is UTF-8 and has to be converted for a GBK file. Building the run succeeds
// here; the error comes with the first step, so callers have to expect it there.
TEST(BatchRun, SeparatorWithoutGbkFormIsRefused) {
    testing_support::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // Each literal ends right after \xAC, because the digit that follows would otherwise be taken
    // into the hex escape.
    const std::string path = folder.Put("gbk.dat", "1\xA3\xAC"
                                                   "2\xA3\xAC"
                                                   "3\r\n");
    BatchState state;
    BatchLog log;
    BatchRun run(path, "\xF0\x9F\x98\x80", From54To80(), state, log);
    EXPECT_THROW(run.Step(10), core::Error);
    EXPECT_TRUE(run.Finished());
}

// On x86-64 an 80-bit long double takes 16 bytes: four of them make 64, the 8-byte number makes
// 72, and alignment to 16 rounds this up to 80. Anything more than the 8 bytes of padding would
// break the limit.
TEST(BatchLog, EntriesStayCompact) {
    // Four 80-bit coordinates and a number; the entry texts are made on demand.
    EXPECT_LE(sizeof(BatchEntry), 80u);
    BatchLog log;
    for (int i = 1; i <= 70000; ++i) {
        // SetLastResult fills in the entry added last, so it has to follow the AddSource it
        // belongs to.
        log.AddSource(i, i, -i);
        log.SetLastResult(0.5L * i, 0.00005L);
    }
    EXPECT_EQ(log.SourceEntries().EntryCount(), 70000u);
    EXPECT_EQ(log.SourceEntries().EntryText(69999), "70000:(70000.0000,-70000.0000)");
    // The first result is 0.5 * 1 = 0.5000, and 0.00005 is rounded up to 0.0001 in the text.
    EXPECT_EQ(log.ResultEntries().EntryText(0), "1:(0.5000,0.0001)");
    // One call has to empty both views; results left behind would have no source entries to go
    // with.
    log.Clear();
    EXPECT_EQ(log.SourceCount(), 0u);
    EXPECT_EQ(log.ResultEntries().EntryCount(), 0u);
}

} // namespace
} // namespace batch

namespace batch {
namespace {

// The encoding is told from the start of the file, which is read once: a
// large file does not hold up the window before its first record, and a
// GBK note far down the file changes nothing of its records.
TEST(BatchRun, TellsTheEncodingFromTheStartOfTheFile) {
    testing_support::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    std::string bytes;
    // A record takes 28 bytes, so 112348 of them are needed to reach 3 MiB (3145728 bytes). That
    // is more than one step of 100000 records can read.
    while (bytes.size() < (std::size_t{3} << 20)) {
        bytes += "1,2570000.1234,430000.5678\r\n";
    }
    // The byte \xB2 cannot begin a character in UTF-8, so this line is the only one that tells the
    // two encodings apart. As a fourth field it has no influence on x and y.
    const std::string note = "2,1,1,\xB2\xE2\xB5\xE3\r\n";
    struct Row {
        const char *name;
        std::string bytes;
        core::TextEncoding encoding;
    };
    // Both files hold the same lines and differ in where the note stands. After 3 MiB it lies
    // beyond the part that is examined, so the file counts as UTF-8, and the run must still read
    // the note's record without an error.
    const Row rows[] = {
        {"note_at_the_start", note + bytes, core::TextEncoding::Gbk},
        {"note_after_3_mib", bytes + note, core::TextEncoding::Utf8},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder.Put(std::string(row.name) + ".csv", row.bytes);
        BatchState state;
        BatchLog log;
        BatchRun run(path, "", From54To80(), state, log);
        // The encoding has to be settled after a single record. It is checked here and again after
        // the whole file, so that the note at the end cannot change it on the way.
        EXPECT_FALSE(run.Step(1));
        EXPECT_EQ(state.LineCount, 1) << "the first step reads a record";
        EXPECT_EQ(log.Encoding(), row.encoding);
        // The work is done in the condition: each call reads up to 100000 records, and the loop
        // ends once a step meets the end of the file.
        while (!run.Step(100000)) {
        }
        // No record in these files is 0 0, so each pass adds a source entry and the two counts
        // have to agree.
        EXPECT_EQ(static_cast<std::size_t>(state.LineCount), log.SourceCount());
        EXPECT_EQ(log.Encoding(), row.encoding);
    }
}

} // namespace
} // namespace batch
