/*
 * Checks the way from a finished batch run to the file saved from it: how a dialog entry and a
 * typed name become a path and a separator, and how logged points become bytes. The save tests
 * first fill a BatchLog through a run, then hand that log to SaveBatchResult and compare the file
 * read back with literal text or a reference file. The log carries the points, their numbers and
 * the encoding, so the run has to come before the save. The last tests compare the two record
 * writers with the same record put together from its parts.
 */
#include "batch/batch_convert.h"
#include "batch/batch_result_writer.h"
#include "batch/batch_run.h"
#include "core/error.h"
#include "core/number_text.h"
#include "core/parameter_store.h"

#include "batch_test_support.h"

#include "tests/support/row_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace batch {
namespace {

using testing_support::ScratchFolder;
using testing_support::Slurp;

const std::string kDataDir = TESSARO_BATCH_DATA_DIR;

// In the checks below this transform amounts to a shift of -58.37 in x and -58.81 in y: the point
// (1, 1) becomes -57.3700 and -57.8100. The expected texts are tied to the default parameters of
// this slot, so other defaults would break them.
core::PreparedTransform From54To80() {
    return testing_support::DefaultForward(core::Slot::S54_80);
}

// Used for reading a saved file back. That test compares source entries, so the transform only has
// to succeed on each point; its results are not looked at.
core::PreparedTransform Identity() {
    return core::PreparedTransform(core::ParameterSet{0, 0, 1, 0},
                                   core::TransformDirection::Forward);
}

using testing_support::RunAll;

// The match ignores letter case but takes the whole extension: ".prn2" begins like ".prn" and
// still gets entry 4, which stands for whatever the first three do not cover, an empty extension
// included.
TEST(SaveDialog, PreselectsTheSourcesEntry) {
    struct Row {
        const char *extension;
        int entry;
    };
    // Dated 2026-12: ".PRN" and ".CSV" used to preselect the last entry.
    const Row rows[] = {{".prn", 1}, {".PRN", 1}, {".txt", 2}, {".TXT", 2}, {".csv", 3},
                        {".Csv", 3}, {".dat", 4}, {"", 4},     {".prn2", 4}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.extension);
        EXPECT_EQ(PreselectedFilterEntry(row.extension), row.entry);
    }
    // Entry 4 has no fixed separator to check here; ChooseResultFile takes it from the source or
    // from the user's answer.
    EXPECT_EQ(FilterEntrySeparator(1), " ");
    EXPECT_EQ(FilterEntrySeparator(2), "\t");
    EXPECT_EQ(FilterEntrySeparator(3), ",");
}

TEST(SaveDialog, CompletesTheName) {
    struct Row {
        const char *name;
        int entry;
        const char *completed;
    };
    // An ending is added, not exchanged: entry 1 turns "out.txt" into "out.txt.prn". An ending
    // that already fits, in whatever letter case, leaves the name as typed. Only the end of the
    // whole path counts, so the ".csv" in the folder "/a.csv" does not keep "b" from becoming
    // "b.csv". Entry 4 adds nothing at this stage.
    const Row rows[] = {
        {"out", 1, "out.prn"},       {"OUT.PRN", 1, "OUT.PRN"}, {"out.txt", 1, "out.txt.prn"},
        {"out", 2, "out.txt"},       {"out.CSV", 3, "out.CSV"}, {"out", 4, "out"},
        {"测量.prn", 1, "测量.prn"}, {"点", 1, "点.prn"},       {"/a.csv/b", 3, "/a.csv/b.csv"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CompleteResultName(row.name, row.entry), row.completed);
    }
}

// One outcome of the save dialog: the last four fields are expectations, the ones before them are
// inputs. The rows name their fields, which C++ accepts only in the order of declaration, so
// moving a field here means moving it in each row.
struct ChoiceRow {
    const char *name;
    int entry;
    const char *chosen;
    const char *sourceExtension;
    const char *sourceSeparator;
    // Has an effect only when the question is asked. The row "entry4_name_has_source_extension"
    // says no on purpose: an unwanted question would then also lead to the separator prompt and
    // turn the expected ";" into a space.
    bool answerYes;
    // No value stands for a cancelled separator prompt, an empty string for an empty answer. The
    // two must stay apart, because the first gives a space and the second an empty separator.
    std::optional<std::string> typed;
    bool asksQuestion;
    bool asksSeparator;
    const char *path;
    const char *separator;
};

// GoogleTest finds this overload through the namespace of the row type and prints the name in its
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const ChoiceRow &row, std::ostream *os) {
    *os << row.name;
}

class ChooseResultFileTest : public testing::TestWithParam<ChoiceRow> {};

TEST_P(ChooseResultFileTest, AsksOnlyWhatItNeeds) {
    const ChoiceRow &row = GetParam();
    // Only two fields of the state are filled in, so the choice has to follow from them, the name,
    // the entry and the two answers.
    BatchState state;
    state.SourceExtension = row.sourceExtension;
    state.SourceSeparator = row.sourceSeparator;
    // The lambdas take the place of the two prompts and note that they were called. This lets the
    // test fail on a needless prompt even when path and separator come out right.
    bool askedQuestion = false;
    bool askedSeparator = false;
    const ResultFileChoice choice = ChooseResultFile(
        row.chosen, row.entry, state,
        [&] {
            askedQuestion = true;
            return row.answerYes;
        },
        [&] {
            askedSeparator = true;
            return row.typed;
        });
    EXPECT_EQ(choice.path, row.path);
    EXPECT_EQ(choice.separator, row.separator);
    EXPECT_EQ(askedQuestion, row.asksQuestion);
    EXPECT_EQ(askedSeparator, row.asksSeparator);
}

// Entries 1 to 3 fix the separator and ask nothing, whatever the source was. Entry 4 compares the
// name's last four characters with the source's extension, and a match keeps name and separator
// without a question. Otherwise yes appends the source's extension and takes its separator, so
// "out" with ".dat" gives "out.dat" and ";;", while no keeps the name and prompts for a separator.
// A five-character extension such as ".data" can never equal four characters, so "out.data" asks
// and yes gives "out.data.data". An empty extension asks too, and yes then appends nothing.
INSTANTIATE_TEST_SUITE_P(
    Entries, ChooseResultFileTest,
    testing::Values(ChoiceRow{.name = "entry1_space",
                              .entry = 1,
                              .chosen = "out",
                              .sourceExtension = ".dat",
                              .sourceSeparator = ";",
                              .answerYes = true,
                              .typed = {},
                              .asksQuestion = false,
                              .asksSeparator = false,
                              .path = "out.prn",
                              .separator = " "},
                    ChoiceRow{.name = "entry2_tab",
                              .entry = 2,
                              .chosen = "out",
                              .sourceExtension = ".prn",
                              .sourceSeparator = " ",
                              .answerYes = true,
                              .typed = {},
                              .asksQuestion = false,
                              .asksSeparator = false,
                              .path = "out.txt",
                              .separator = "\t"},
                    ChoiceRow{.name = "entry3_comma",
                              .entry = 3,
                              .chosen = "out.csv",
                              .sourceExtension = ".prn",
                              .sourceSeparator = " ",
                              .answerYes = true,
                              .typed = {},
                              .asksQuestion = false,
                              .asksSeparator = false,
                              .path = "out.csv",
                              .separator = ","},
                    ChoiceRow{.name = "entry4_name_has_source_extension",
                              .entry = 4,
                              .chosen = "out.dat",
                              .sourceExtension = ".dat",
                              .sourceSeparator = ";",
                              .answerYes = false,
                              .typed = {},
                              .asksQuestion = false,
                              .asksSeparator = false,
                              .path = "out.dat",
                              .separator = ";"},
                    // The name's last four characters are lower-cased, the source's
                    // extension is not: ".DAT" against "out.dat" asks (an exact
                    // comparison again, after a while of ignoring letter case there).
                    ChoiceRow{.name = "entry4_extension_in_other_case_asks",
                              .entry = 4,
                              .chosen = "out.dat",
                              .sourceExtension = ".DAT",
                              .sourceSeparator = ";",
                              .answerYes = true,
                              .typed = {},
                              .asksQuestion = true,
                              .asksSeparator = false,
                              .path = "out.dat.DAT",
                              .separator = ";"},
                    ChoiceRow{.name = "entry4_upper_case_name_lower_case_source",
                              .entry = 4,
                              .chosen = "OUT.DAT",
                              .sourceExtension = ".dat",
                              .sourceSeparator = ";",
                              .answerYes = false,
                              .typed = {},
                              .asksQuestion = false,
                              .asksSeparator = false,
                              .path = "OUT.DAT",
                              .separator = ";"},
                    ChoiceRow{.name = "entry4_yes_appends_source_extension",
                              .entry = 4,
                              .chosen = "out",
                              .sourceExtension = ".dat",
                              .sourceSeparator = ";;",
                              .answerYes = true,
                              .typed = {},
                              .asksQuestion = true,
                              .asksSeparator = false,
                              .path = "out.dat",
                              .separator = ";;"},
                    ChoiceRow{.name = "entry4_yes_for_a_prn_source",
                              .entry = 4,
                              .chosen = "out",
                              .sourceExtension = ".prn",
                              .sourceSeparator = " ",
                              .answerYes = true,
                              .typed = {},
                              .asksQuestion = true,
                              .asksSeparator = false,
                              .path = "out.prn",
                              .separator = " "},
                    ChoiceRow{.name = "entry4_yes_for_a_txt_source",
                              .entry = 4,
                              .chosen = "out.txt",
                              .sourceExtension = ".TXT",
                              .sourceSeparator = "\t",
                              .answerYes = true,
                              .typed = {},
                              .asksQuestion = true,
                              .asksSeparator = false,
                              .path = "out.txt.TXT",
                              .separator = "\t"},
                    ChoiceRow{.name = "entry4_no_new_semicolon",
                              .entry = 4,
                              .chosen = "out",
                              .sourceExtension = ".dat",
                              .sourceSeparator = ";;",
                              .answerYes = false,
                              .typed = std::string(";"),
                              .asksQuestion = true,
                              .asksSeparator = true,
                              .path = "out",
                              .separator = ";"},
                    ChoiceRow{.name = "entry4_no_empty_separator",
                              .entry = 4,
                              .chosen = "out",
                              .sourceExtension = ".dat",
                              .sourceSeparator = ";;",
                              .answerYes = false,
                              .typed = std::string(),
                              .asksQuestion = true,
                              .asksSeparator = true,
                              .path = "out",
                              .separator = ""},
                    ChoiceRow{.name = "entry4_no_cancelled_gives_space",
                              .entry = 4,
                              .chosen = "out",
                              .sourceExtension = ".dat",
                              .sourceSeparator = ";;",
                              .answerYes = false,
                              .typed = std::nullopt,
                              .asksQuestion = true,
                              .asksSeparator = true,
                              .path = "out",
                              .separator = " "},
                    ChoiceRow{.name = "entry4_long_extension_always_asks",
                              .entry = 4,
                              .chosen = "out.data",
                              .sourceExtension = ".data",
                              .sourceSeparator = "|",
                              .answerYes = true,
                              .typed = {},
                              .asksQuestion = true,
                              .asksSeparator = false,
                              .path = "out.data.data",
                              .separator = "|"},
                    ChoiceRow{.name = "entry4_no_extension_asks",
                              .entry = 4,
                              .chosen = "out",
                              .sourceExtension = "",
                              .sourceSeparator = "|",
                              .answerYes = true,
                              .typed = {},
                              .asksQuestion = true,
                              .asksSeparator = false,
                              .path = "out",
                              .separator = "|"}),
    ::testing_support::RowName());

// The separator goes straight to SaveBatchResult, without ChooseResultFile in between;
// expectedFile is a name in the data folder.
struct SaveRow {
    const char *name;
    const char *separator;
    const char *expectedFile;
};

void PrintTo(const SaveRow &row, std::ostream *os) {
    *os << row.name;
}

class SaveBytesTest : public testing::TestWithParam<SaveRow> {};

// The source and the transform are the same for each row, so the saved files may differ by their
// separator alone. The comparison is byte for byte and covers the line ends too.
TEST_P(SaveBytesTest, WritesTheExpectedFile) {
    const SaveRow &row = GetParam();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    BatchState state;
    BatchLog log;
    // RunAll gives back the error text, and an empty one means success. The check has to be fatal,
    // because a run that fails halfway still leaves a log that can be saved. The typed separator
    // stays empty, as a .prn source brings its own.
    ASSERT_EQ(RunAll(kDataDir + "/two_points.prn", "", From54To80(), state, log), "");
    const std::string out = folder.PathOf("out");
    // True means that the save went through to the end; false is what a save cancelled by its
    // progress callback returns.
    ASSERT_TRUE(SaveBatchResult(out, log, row.separator));
    EXPECT_EQ(Slurp(out), Slurp(kDataDir + "/" + row.expectedFile));
}

// The last row saves with an empty separator: number, x and y then run together, and the writer
// accepts this. Reading is stricter, since a run that needs a typed separator and gets an empty
// one stops with an error.
INSTANTIATE_TEST_SUITE_P(
    Separators, SaveBytesTest,
    testing::Values(SaveRow{"entry1_space", " ", "two_points_space.prn"},
                    SaveRow{"entry2_tab", "\t", "two_points_tab.txt"},
                    SaveRow{"entry3_comma", ",", "two_points_comma.csv"},
                    SaveRow{"entry4_semicolon", ";", "two_points_semicolon.dat"},
                    SaveRow{"entry4_comma_and_space", ", ", "two_points_comma_space.dat"},
                    SaveRow{"entry4_empty", "", "two_points_no_separator.dat"}),
    ::testing_support::RowName());

// Common ground for tests that run a source and then save it. GoogleTest builds a new fixture
// object for each test, so state and log start out empty and a test depends on no other having run
// before it.
class SaveTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // without its folder.
    void SetUp() override { ASSERT_TRUE(m_folder.Ok()); }
    // Writes the bytes as a source file and runs it into m_state and m_log. A new run empties the
    // log first, so a second call in a test replaces the entries of the first. The separator can
    // stay empty for .prn, .txt and .csv names, which bring their own.
    std::string Run(const std::string &name, const std::string &bytes,
                    const std::string &separator = "") {
        const std::string path = m_folder.Put(name, bytes);
        // A failed run keeps what came before; the tests look at that.
        RunAll(path, separator, From54To80(), m_state, m_log);
        return path;
    }
    ScratchFolder m_folder;
    BatchState m_state;
    // What SaveBatchResult learns about the run comes from here; besides the log it gets just the
    // target, the separator and an optional callback.
    BatchLog m_log;
};

// The third record is 0 0 and is skipped, yet it uses up a number, so the last point is written as
// 4 and not as 3. Its values are 4 - 58.37 = -54.3700 and 4 - 58.81 = -54.8100.
TEST_F(SaveTest, SkippedRecordsLeaveGapsInTheNumbers) {
    Run("zero.prn", "1 1 1\r\n2 2 2\r\n3 0 0\r\n4 4 4\r\n");
    const std::string out = m_folder.PathOf("out.prn");
    SaveBatchResult(out, m_log, " ");
    EXPECT_EQ(Slurp(out), "1 -57.3700 -57.8100\r\n2 -56.3700 -56.8100\r\n"
                          "4 -54.3700 -54.8100\r\n");
}

// A run without records is still saved. If the save did nothing here, the file would go on showing
// points that belong to something else.
TEST_F(SaveTest, EmptyRunReplacesAnExistingFileWithAnEmptyOne) {
    Run("empty.prn", "");
    const std::string out = m_folder.Put("out.prn", "old content\r\n");
    SaveBatchResult(out, m_log, " ");
    EXPECT_EQ(Slurp(out), "");
}

// The log remembers the encoding of the source, and the save converts to it: the separator is
// passed as UTF-8 text, while the file receives its GBK bytes.
TEST_F(SaveTest, GbkSourceGivesAGbkResult) {
    RunAll(kDataDir + "/gbk_full_width_comma.dat", "，", From54To80(), m_state, m_log);
    ASSERT_EQ(m_log.Encoding(), core::TextEncoding::Gbk);
    const std::string out = m_folder.PathOf("out.dat");
    SaveBatchResult(out, m_log, m_state.SourceSeparator);
    EXPECT_EQ(Slurp(out), Slurp(kDataDir + "/gbk_full_width_comma_result.dat"));
    // A new full-width semicolon is written in GBK too (A3BB).
    SaveBatchResult(out, m_log, "；");
    // The literals are cut after each \xBB because a hex escape swallows all hex digits that
    // follow: "\xBB42" would be read as one escape, not as a byte and the text "42".
    EXPECT_EQ(Slurp(out), "1\xA3\xBB"
                          "42.1300\xA3\xBB"
                          "141.4400\r\n"
                          "2\xA3\xBB"
                          "42.6300\xA3\xBB"
                          "142.1900\r\n");
    // One without a GBK form stops the save before the file is touched.
    EXPECT_THROW(SaveBatchResult(out, m_log, "\xF0\x9F\x98\x80"), core::Error);
    // These two bytes come from the save before, which shows that the refused separator left the
    // file's content alone.
    EXPECT_EQ(Slurp(out).substr(0, 2), "1\xA3");
}

// A result file holds records only: a source's byte-order mark is not
// carried over (it used to be).
TEST_F(SaveTest, MarkedUtf8SourceGivesRecordsOnly) {
    // The mark stands in a literal of its own, as the "1" after it would otherwise join the escape
    // \xBF.
    Run("bom.csv", "\xEF\xBB\xBF"
                   "1,100.5,200.25\r\n");
    const std::string out = m_folder.PathOf("out.csv");
    SaveBatchResult(out, m_log, "，");
    EXPECT_EQ(Slurp(out), "1，42.1300，141.4400\r\n");
    // A source that holds nothing but the mark leaves the log without entries. The save below must
    // then cut the file to zero bytes, neither keeping the record from above nor writing a mark.
    Run("bom_only.csv", "\xEF\xBB\xBF");
    SaveBatchResult(out, m_log, "，");
    EXPECT_EQ(Slurp(out), "");
}

// The encoding of a save is the one of the entries saved: after a GBK run,
// a run that stops before reading (a cancelled dialog empties the logs)
// leaves UTF-8 entries, none.
TEST_F(SaveTest, EmptiedLogSavesInUtf8) {
    // The GBK run comes first so that the last check shows a change; on a log that is UTF-8 from
    // the start it would pass even if Clear left the encoding alone.
    RunAll(kDataDir + "/gbk_full_width_comma.dat", "，", From54To80(), m_state, m_log);
    ASSERT_EQ(m_log.Encoding(), core::TextEncoding::Gbk);
    m_log.Clear();
    EXPECT_EQ(m_log.Encoding(), core::TextEncoding::Utf8);
}

// The x field of the third record is no number, so the run stops there with two points in the log
// and does not reach the fourth record. The save then gives the same bytes as a run that had only
// those two points.
TEST_F(SaveTest, FailedRunSavesThePointsBeforeTheFailure) {
    Run("bad.csv", "1,100.5,200.25\r\n2,101,201\r\n3,x,5\r\n4,1,1\r\n");
    const std::string out = m_folder.PathOf("out.csv");
    SaveBatchResult(out, m_log, ",");
    EXPECT_EQ(Slurp(out), Slurp(kDataDir + "/two_points_comma.csv"));
}

TEST_F(SaveTest, ReadOnlyFolderKeepsTheOldFileAndNamesIt) {
    Run("two.prn", "1 100.5 200.25\r\n");
    const std::string folder = m_folder.PathOf("locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string out = folder + "/out.prn";
    // The old file has to be there before the folder is locked, because nothing can be created in
    // a folder without write permission.
    m_folder.Put("locked/out.prn", "old\r\n");
    // Mode 0555 forbids creating, renaming and deleting names in the folder; it does not by itself
    // forbid writing into a file already there. The save has to fail without having changed the
    // old content.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    {
        // Root is not held back by permission bits, so under that account the save would succeed
        // and the test would prove nothing. The block ends the life of this object before the mode
        // is restored and the file is read.
        testing_support::WithoutRoot user;
        if (!testing_support::WithoutRoot::PermissionsApply()) {
            GTEST_SKIP() << "cannot leave the root account";
        }
        try {
            SaveBatchResult(out, m_log, " ");
            ADD_FAILURE() << "wrote into a read-only folder";
        } catch (const core::Error &e) {
            // The quotes are part of the text searched for, so a message that names some longer
            // path beginning with the target does not pass.
            EXPECT_NE(std::string(e.what()).find("\"" + out + "\""), std::string::npos) << e.what();
        }
    }
    // With write permission back, the file in this folder can be deleted again.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(Slurp(out), "old\r\n");
}

TEST_F(SaveTest, UnwritableTargetsAreNamed) {
    Run("two.prn", "1 100.5 200.25\r\n");
    // The first target lies in a folder that does not exist, the second is an empty name in the
    // scratch folder. Both have to end in an error that quotes the target as it was passed in.
    for (const std::string &target : {m_folder.PathOf("missing/out.prn"), m_folder.PathOf("")}) {
        SCOPED_TRACE(target);
        try {
            SaveBatchResult(target, m_log, " ");
            ADD_FAILURE() << "wrote a file that cannot be";
        } catch (const core::Error &e) {
            EXPECT_NE(std::string(e.what()).find("\"" + target + "\""), std::string::npos)
                << e.what();
        }
    }
}

TEST_F(SaveTest, CancelledSaveLeavesTheTargetAsItWas) {
    std::string bytes;
    // 70000 records go a little past 65536, the count at which the callback is first called, so
    // the cancel comes while there are still records to write. With fewer than 65536 the callback
    // would not be reached.
    for (int i = 1; i <= 70000; ++i) {
        bytes += std::to_string(i) + ",1,1\r\n";
    }
    Run("many.csv", bytes);
    const std::string out = m_folder.Put("out.csv", "old\r\n");
    std::vector<std::size_t> reported;
    // Returning false ends the save: no second call follows, the function returns false, and the
    // old file is intact although 65536 records had already been worked through.
    EXPECT_FALSE(SaveBatchResult(out, m_log, ",", [&](std::size_t done) {
        reported.push_back(done);
        return false;
    }));
    EXPECT_EQ(reported, std::vector<std::size_t>{65536});
    EXPECT_EQ(Slurp(out), "old\r\n");
    EXPECT_TRUE(SaveBatchResult(out, m_log, ",", [](std::size_t) { return true; }));
    // A source line "n,1,1" becomes "n,-57.3700,-57.8100". Each coordinate grows from one
    // character to eight, which is 7 more per coordinate and 14 more per record.
    EXPECT_EQ(Slurp(out).size(), bytes.size() + 70000 * 14);
}

// A result file read again gives the same points: its records are a valid
// coordinate file of the same kind.
TEST_F(SaveTest, ResultFileReadAgainGivesTheSamePoints) {
    struct Row {
        const char *name;
        const char *file;
        const char *separator;
    };
    // For .prn, .txt and .csv the run takes the separator from the extension, so the one used for
    // saving has to agree with it; the .dat files are read with the separator given to RunAll. The
    // last two rows share a file name, and the later save replaces the earlier file.
    const Row rows[] = {{"prn", "again.prn", " "},
                        {"txt", "again.txt", "\t"},
                        {"csv", "again.csv", ","},
                        {"typed", "again.dat", "; "},
                        {"full_width", "again.dat", "，"}};
    // The points bring more than four decimals, negative values, an exponent and one 0 0 record.
    // That record is skipped, so three results remain, numbered 1, 2 and 4.
    Run("points.csv", "10,2570000.12345,430000.5\r\n20,-1.00005,0\r\n30,0,0\r\n"
                      "40,1e3,-7.25\r\n");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = m_folder.PathOf(row.file);
        SaveBatchResult(path, m_log, row.separator);
        BatchState state;
        BatchLog again;
        RunAll(path, row.separator, Identity(), state, again);
        // This has to be fatal, since the loop below uses one index for both logs.
        ASSERT_EQ(again.SourceCount(), m_log.ResultCount());
        for (std::size_t i = 0; i < again.SourceCount(); ++i) {
            // Renumbered by pass: the gap of the skipped record closes.
            const std::string expected = m_log.ResultEntries().EntryText(i);
            const std::string got = again.SourceEntries().EntryText(i);
            // The comparison starts at the colon, so the result numbered 4 in m_log can match the
            // entry numbered 3 in the log read again.
            EXPECT_EQ(got.substr(got.find(':')), expected.substr(expected.find(':')));
        }
    }
}

// A record is put together in a buffer when its parts fit; separators of any
// length and coordinates of any size give what the parts give one by one.
TEST(AppendResultRecord, SameBytesAsItsPartsOneByOne) {
    struct Row {
        const char *name;
        std::int64_t number;
        core::Real X;
        core::Real Y;
        std::string separator;
    };
    // Several rows sit on the limits of the in-place form: a separator of 32 bytes fits and one of
    // 33 does not, and 999999999999999999 fits while 1e18 does not. The suffix L matters there,
    // because as a double 999999999999999999 would be rounded to 1e18 and land on the wrong side.
    const Row rows[] = {
        {.name = "space", .number = 1, .X = 40155.73248L, .Y = 43391.97785L, .separator = " "},
        {.name = "no_separator",
         .number = 12,
         .X = 2570000.03125L,
         .Y = -0.00005L,
         .separator = ""},
        {.name = "gbk_separator", .number = 7, .X = 1.5L, .Y = 2.5L, .separator = "\xA1\xA1"},
        {.name = "longest_in_the_buffer",
         .number = 123,
         .X = -1.0L,
         .Y = 1.0L,
         .separator = std::string(32, ';')},
        {.name = "one_longer",
         .number = 123,
         .X = -1.0L,
         .Y = 1.0L,
         .separator = std::string(33, ';')},
        {.name = "long_separator",
         .number = 9,
         .X = 3.0L,
         .Y = 4.0L,
         .separator = std::string(200, '|')},
        {.name = "largest_number",
         .number = INT64_MAX,
         .X = -999999999999999999.0L,
         .Y = 999999999999999999.0L,
         .separator = ","},
        {.name = "x_from_1e18_on", .number = 5, .X = 1e30L, .Y = 2.0L, .separator = ","},
        {.name = "y_from_1e18_on", .number = 5, .X = 2.0L, .Y = -1e30L, .separator = "\t"},
        {.name = "both_huge",
         .number = 5,
         .X = std::numeric_limits<core::Real>::max(),
         .Y = 1e18L,
         .separator = " "},
        // Pass numbers below 10^8 are written eight digits at a time.
        {.name = "number_zero", .number = 0, .X = 1.0L, .Y = 2.0L, .separator = " "},
        {.name = "largest_eight_digit_number",
         .number = 99999999,
         .X = 1.0L,
         .Y = 2.0L,
         .separator = " "},
        {.name = "smallest_nine_digit_number",
         .number = 100000000,
         .X = 1.0L,
         .Y = 2.0L,
         .separator = " "},
        {.name = "negative_number", .number = -42, .X = 1.0L, .Y = 2.0L, .separator = " "},
        {.name = "smallest_number", .number = INT64_MIN, .X = 1.0L, .Y = 2.0L, .separator = " "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The coordinates come from FormatCoordinate here as well, so this test checks how the
        // record is put together, not whether the digits themselves are right.
        const std::string expected = std::to_string(row.number) + row.separator +
                                     core::FormatCoordinate(row.X) + row.separator +
                                     core::FormatCoordinate(row.Y) + "\r\n";
        // Text already in the string has to survive, as records are collected one after another in
        // the same string.
        std::string out = "before\n";
        AppendResultRecord(out, row.number, row.X, row.Y, row.separator);
        EXPECT_EQ(out, "before\n" + expected);
        // The form that writes in place gives the same bytes, or leaves the
        // record to AppendResultRecord.
        char buffer[kResultRecordBufferChars];
        const char *end = WriteResultRecord(buffer, row.number, row.X, row.Y, row.separator);
        // The limits are spelled out again so that both outcomes are checked, a null result
        // included. The number plays no part: INT64_MIN and INT64_MAX both fit.
        const bool fits =
            row.separator.size() <= 32 && std::fabs(row.X) < 1e18L && std::fabs(row.Y) < 1e18L;
        ASSERT_EQ(end != nullptr, fits);
        if (end != nullptr) {
            // The end pointer alone marks the length, so no terminating zero is needed. The cast
            // gives both pointers the same type, which the range constructor of std::string
            // requires.
            EXPECT_EQ(std::string(static_cast<const char *>(buffer), end), expected);
        }
    }
    // NaN is kept out of the table because AppendResultRecord throws for it, so there is no
    // expected text. Comparisons with NaN are false: a range check of the form "below the limit"
    // refuses it, one of the form "at or above the limit" would let it through.
    const core::Real nan = std::numeric_limits<core::Real>::quiet_NaN();
    char buffer[kResultRecordBufferChars];
    EXPECT_EQ(WriteResultRecord(buffer, 1, 1.0L, nan, ","), nullptr);
}

// A refused record stays half written: NaN in x leaves "3," and infinity in y leaves "4,1.0000,".
// A caller that catches the error and wants whole records has to cut the string back itself.
TEST(AppendResultRecord, RefusesNanAndInfinityAfterTheFieldsBefore) {
    const core::Real nan = std::numeric_limits<core::Real>::quiet_NaN();
    const core::Real inf = std::numeric_limits<core::Real>::infinity();
    std::string out;
    EXPECT_THROW(AppendResultRecord(out, 3, nan, 1.0L, ","), core::Error);
    EXPECT_EQ(out, "3,");
    out.clear();
    EXPECT_THROW(AppendResultRecord(out, 4, 1.0L, -inf, ","), core::Error);
    EXPECT_EQ(out, "4,1.0000,");
}

} // namespace
} // namespace batch
