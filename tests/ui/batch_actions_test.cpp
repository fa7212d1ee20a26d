// The batch operations of the window without widgets: "开始转换" reads a
// coordinate file into the two logs, "保存结果" writes the result file. The
// dialogs are scripted; the files live in a fresh temporary folder.
#include "ui/action_controller.h"

#include "tests/ui/controller_fixture.h"

#include "core/error.h"
#include "ui/ui_texts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

// The build supplies the path as a narrow string literal, which QStringLiteral needs. Users append
// a slash and the relative path, so the value needs no slash at its end.
const QString kDataDir = QStringLiteral(TESSARO_UI_DATA_DIR);

// The expected captions are spelled out as literals, so a changed wording in the controller makes
// the comparisons below fail.
const QString kOpenTitle = QStringLiteral("打开批量坐标文件");
const QString kSaveTitle = QStringLiteral("保存批量坐标文件");
const QString kSeparatorCaption = QStringLiteral("坐标分隔符");
const QString kSeparatorPrompt = QStringLiteral("请输入您用于分隔坐标的分隔符");
const QString kSameFormatCaption = QStringLiteral("确认坐标文件格式");
const QString kSameFormatText = QStringLiteral("是否要以与源坐标文件相同的格式保存坐标？");
const QString kNewSeparatorCaption = QStringLiteral("新坐标文件分隔符");
const QString kNewSeparatorPrompt = QStringLiteral("请指定坐标文件的分隔符");
const QString kBatch = QStringLiteral("批量坐标转换");

// The position in this list is the filterIndex used by the helpers and tables below: 0 for .prn, 1
// for .txt, 2 for .csv and 3 for all files. The dialogs' filters are compared with the whole list,
// so text, pattern and order all have to match, and a reordering would shift the indices in the
// tables.
const std::vector<FileFilter> kFilters = {
    {QStringLiteral("带格式的文本文件(空格分隔)(*.prn)"), QStringLiteral("*.prn")},
    {QStringLiteral("文本文件(制表符分隔)(*.txt)"), QStringLiteral("*.txt")},
    {QStringLiteral("CSV文件(逗号分隔)(*.csv)"), QStringLiteral("*.csv")},
    {QStringLiteral("所有文件(*.*)"), QStringLiteral("*.*")},
};

// The two points of most fixtures, 1954 -> 1980 (a = -58.37, b = -58.81).
const std::vector<std::string> kTwoSources = {"1:(100.5000,200.2500)", "2:(101.0000,201.0000)"};
// Adding a and b to the sources gives these values: 100.5000 - 58.37 = 42.1300 and 200.2500 -
// 58.81 = 141.4400 for the first point, 101 - 58.37 = 42.6300 and 201 - 58.81 = 142.1900 for the
// second.
const std::vector<std::string> kTwoResults = {"1:(42.1300,141.4400)", "2:(42.6300,142.1900)"};

// What the window showed each time the controller let it catch up.
struct Look {
    QString modeFrame;
    QString hint;
    QString workPage;
    // Indexed by the action number that DispatchAction() takes; 0 starts a conversion and 2 a
    // save.
    std::array<bool, 4> actionsEnabled{};
    bool listsEnabled = true;
};

// A MemoryForm that notes what the window would show whenever a long
// operation lets window events run, and can act then, as a user pressing Esc.
class WatchedForm : public MemoryForm {
public:
    // Not owned. ProcessPendingEvents() dereferences it without a check, so it has to be set
    // before any call that may let events run; SetUp() does that.
    const ActionController *controller = nullptr;
    // Grows over the whole test, oldest first, and is not cleared between operations. A test that
    // wants the looks of one operation remembers the size before it.
    std::vector<Look> looks;
    // Runs after the look has been recorded, so a look shows the window as it was before the hook
    // acted. While it is empty, events pass without any action.
    std::function<void()> onEvents;

    // The controller calls this in the middle of a long operation, so the captions and enabled
    // states read here are those of the running operation and not those left at its end.
    void ProcessPendingEvents() override {
        MemoryForm::ProcessPendingEvents();
        // The empty array and the true are placeholders that complete the aggregate; both are
        // overwritten below before the look is stored.
        Look look{controller->ModeFrameCaption(),
                  controller->ModeFrameHint(),
                  controller->WorkPageCaption(),
                  {},
                  true};
        for (int i = 0; i < 4; ++i) {
            look.actionsEnabled[static_cast<std::size_t>(i)] = controller->ActionEnabled(i);
        }
        look.listsEnabled = controller->Controls().systemListsEnabled;
        looks.push_back(look);
        if (onEvents) {
            onEvents();
        }
    }
};

// Reads a log through its index interface into a plain vector, so that a whole log can be compared
// in one expectation and a mismatch prints all its entries.
std::vector<std::string> Entries(const batch::EntrySource &log) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < log.EntryCount(); ++i) {
        entries.push_back(log.EntryText(i));
    }
    return entries;
}

// Leaves each test in the batch mode with the pair k54 to k80 chosen. The helpers first queue the
// answers for the boxes an operation will ask, then dispatch the action, because the action runs
// to its end inside the call and nothing can be answered from outside afterwards.
class BatchActionsTest : public test_support::ControllerFixture<WatchedForm> {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        // Set before the controller is first used, because the form reads the controller as soon
        // as an operation lets events run.
        form.controller = &controller;
        controller.FormShow();
        controller.EnterMode(1);
        // This pair shifts points by a = -58.37 and b = -58.81, on which the expected results
        // rest. Tests that need another direction or an invalid pair call Choose() again.
        Choose(k54, k80);
    }

    // Copies the fixture at @p relative (below the test data folder) into the
    // folder.
    QString Fixture(const QString &relative) {
        // Only the file name survives, so "ui/batch/two_points.prn" lands as "two_points.prn"
        // directly in the folder. Two fixtures of the same name in different subfolders would
        // replace each other.
        const QString path = PathOf(QFileInfo(relative).fileName());
        // QFile::copy() refuses to overwrite, so a copy from an earlier pass of the same test has
        // to go first, as when a loop converts the same fixture for every row. The result is
        // ignored because the file is usually not there yet.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(kDataDir + QStringLiteral("/") + relative, path)) << relative;
        return path;
    }
    QString UiFixture(const char *name) {
        return Fixture(QStringLiteral("ui/batch/") + QString::fromUtf8(name));
    }

    // A file of @p count points "n,x,y", none of them zero.
    QString ManyPoints(const QString &name, int count) {
        // The first record is "1,2570001.25,430001.5". Staying clear of zero matters because a
        // zero record is counted but gets no log entry, which would make the line count and the
        // number of entries differ.
        std::string bytes;
        for (int i = 1; i <= count; ++i) {
            bytes += std::to_string(i) + "," + std::to_string(2570000 + i) + ".25," +
                     std::to_string(430000 + i) + ".5\r\n";
        }
        return Put(name, bytes);
    }

    // "开始转换", picking @p path with filter entry @p filterIndex (from 0) and
    // typing @p separator if the separator box is asked.
    void Convert(const QString &path, int filterIndex,
                 std::optional<QString> separator = std::nullopt) {
        // Queued before the dispatch, which takes it as the answer to the open dialog.
        prompts.fileAnswers.push_back(FilePick{path, filterIndex});
        // No value means that no answer is queued, which differs from an empty string, the answer
        // of a user who confirms an empty box. A cancelled box can't be expressed here; tests for
        // it put std::nullopt into textAnswers themselves.
        if (separator) {
            prompts.textAnswers.push_back(*separator);
        }
        controller.DispatchAction(0);
    }

    // Convert(), expecting it to stop with an error; returns the error text.
    std::string ConvertFailing(const QString &path, int filterIndex,
                               std::optional<QString> separator = std::nullopt) {
        // Relies on core::Error passing out of DispatchAction(). An exception of another type
        // isn't caught here and fails the test by itself.
        try {
            Convert(path, filterIndex, std::move(separator));
        } catch (const core::Error &error) {
            return error.what();
        }
        // Marks the test as failed but lets it go on; the empty string returned then also fails
        // the caller's comparison with the expected message.
        ADD_FAILURE() << "no error";
        return {};
    }

    // "保存结果", naming @p path in the dialog with filter entry @p filterIndex.
    void Save(const QString &path, int filterIndex) {
        // The path is what the user typed, before the controller completes the extension. Answers
        // to the format question and the new separator box have to be queued before this call.
        prompts.fileAnswers.push_back(FilePick{path, filterIndex});
        controller.DispatchAction(2);
    }

    // The counterpart of ConvertFailing() for the save: returns the error text, or fails the test
    // when the save goes through.
    std::string SaveFailing(const QString &path, int filterIndex) {
        try {
            Save(path, filterIndex);
        } catch (const core::Error &error) {
            return error.what();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    std::vector<std::string> SourceLog() const { return Entries(controller.BatchSourceLog()); }
    std::vector<std::string> ResultLog() const { return Entries(controller.BatchResultLog()); }

    // The kinds and titles of the boxes asked since @p from.
    std::vector<std::pair<ScriptedPrompts::Kind, QString>> AskedSince(std::size_t from) const {
        std::vector<std::pair<ScriptedPrompts::Kind, QString>> asked;
        // Passing 0 covers the whole test; passing the size taken before an operation leaves out
        // the boxes of earlier ones.
        for (std::size_t i = from; i < prompts.asked.size(); ++i) {
            asked.emplace_back(prompts.asked[i].kind, prompts.asked[i].title);
        }
        return asked;
    }

    // Holds after a run that reached the reading, whether it ended, failed or was cancelled by
    // Esc. It doesn't hold before the first run, because the save, action 2, is still disabled
    // then.
    void ExpectIdleAfterRun() {
        EXPECT_FALSE(controller.Busy());
        EXPECT_EQ(controller.ModeFrameCaption(), kBatch);
        EXPECT_EQ(controller.WorkPageCaption(), QString());
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(controller.ActionEnabled(i)) << i;
        }
        EXPECT_TRUE(controller.Controls().systemListsEnabled);
    }
};

using Kind = ScriptedPrompts::Kind;

// --- A run ---------------------------------------------------------------------------

TEST_F(BatchActionsTest, TwoPointPrnFillsBothLogsAndShowsItsProgress) {
    const QString path = UiFixture("two_points.prn");
    // Counted before the run, since the set-up may already have moved the focus; the comparison at
    // the end shows that the run itself moved none.
    const std::size_t focusMovesBefore = form.focusMoves.size();
    Convert(path, 0);

    ASSERT_EQ(prompts.asked.size(), 1u); // the open dialog only, no message at the end
    const FileDialogSpec &dialog = prompts.asked[0].dialog;
    EXPECT_EQ(prompts.asked[0].kind, Kind::OpenFile);
    EXPECT_EQ(dialog.title, kOpenTitle);
    // No file has been used yet, so the dialog starts in the current directory of the process.
    EXPECT_EQ(dialog.directory, QDir::currentPath());
    EXPECT_EQ(dialog.filters, kFilters);
    EXPECT_EQ(dialog.selectedFilter, 0);

    EXPECT_EQ(SourceLog(), kTwoSources);
    EXPECT_EQ(ResultLog(), kTwoResults);
    EXPECT_EQ(controller.Batch().LineCount, 2);
    EXPECT_EQ(controller.Batch().SourceExtension, ".prn");

    // During the run: the progress in the mode frame, the mode's caption in
    // the work page, nothing to press and no system to change.
    ASSERT_FALSE(form.looks.empty());
    for (const Look &look : form.looks) {
        EXPECT_EQ(look.workPage, kBatch);
        EXPECT_EQ(look.actionsEnabled, (std::array<bool, 4>{false, false, false, false}));
        EXPECT_FALSE(look.listsEnabled);
    }
    // The last look is taken while the run is still busy but after the last record, so it carries
    // the final count of 2.
    EXPECT_EQ(form.looks.back().modeFrame, QStringLiteral("批量坐标转换→已转换：2个坐标"));
    EXPECT_EQ(form.looks.back().hint, QStringLiteral("按Esc键停止"));
    ExpectIdleAfterRun();
    EXPECT_EQ(controller.ModeFrameHint(), QString());
    EXPECT_EQ(form.focusMoves.size(), focusMovesBefore);
}

// One file and what reading it must leave behind. lineCount and the lengths of the logs are
// separate values because they can differ: a zero record and a record that stops the run are both
// counted, yet the zero record enters neither log.
struct ReadCase {
    const char *name;
    const char *fixture;                ///< in tests/data/ui/batch
    int filterIndex;                    ///< the open dialog's entry, from 0
    std::optional<QString> separator;   ///< typed into the separator box; nothing: not asked
    std::vector<std::string> sourceLog; ///< oldest first
    std::vector<std::string> resultLog;
    std::int64_t lineCount;
    int errorLine;         ///< 0: no error
    const char *errorText; ///< after `Line N of "PATH": `
};

// WithParamInterface adds only the parameter to the fixture. TestWithParam would bring in a second
// ::testing::Test base next to the one of BatchActionsTest.
class ReadTest : public BatchActionsTest, public ::testing::WithParamInterface<ReadCase> {};

// Converts the fixture and then makes the same checks for good and failing files, so a failing row
// also pins down which records before the error stay in the logs.
TEST_P(ReadTest, FillsTheLogsAsTheFileSays) {
    const ReadCase &row = GetParam();
    const QString path = UiFixture(row.fixture);
    if (row.errorLine == 0) {
        Convert(path, row.filterIndex, row.separator);
    } else {
        EXPECT_EQ(ConvertFailing(path, row.filterIndex, row.separator),
                  "Line " + std::to_string(row.errorLine) + " of \"" + path.toStdString() +
                      "\": " + row.errorText);
    }
    std::vector<std::pair<Kind, QString>> asked = {{Kind::OpenFile, kOpenTitle}};
    if (row.separator) {
        asked.emplace_back(Kind::Text, kSeparatorCaption);
        // The separator box is the last one a run asks, so back() is its record. The empty preset
        // shows that no separator is suggested.
        EXPECT_EQ(prompts.asked.back().text, kSeparatorPrompt);
        EXPECT_EQ(prompts.asked.back().preset, QString());
    }
    EXPECT_EQ(AskedSince(0), asked);
    EXPECT_EQ(SourceLog(), row.sourceLog);
    EXPECT_EQ(ResultLog(), row.resultLog);
    EXPECT_EQ(controller.Batch().LineCount, row.lineCount);
    // After an error as after the end: captions back, "保存结果" enabled.
    ExpectIdleAfterRun();
}

// Names the row in test listings.
void PrintTo(const ReadCase &row, std::ostream *os) {
    *os << row.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, ReadTest,
    ::testing::Values(
        ReadCase{.name = "ZeroRecordIsCountedButNotShown", .fixture = "zero_third.prn",
                 .filterIndex = 0, .separator = std::nullopt,
                 .sourceLog = {"1:(100.5000,200.2500)", "2:(101.0000,201.0000)",
                               "4:(102.0000,202.0000)"},
                 .resultLog = {"1:(42.1300,141.4400)", "2:(42.6300,142.1900)",
                               "4:(43.6300,143.1900)"},
                 .lineCount = 4, .errorLine = 0, .errorText = ""},
        ReadCase{.name = "EntriesAreNumberedByPass", .fixture = "renumbered.csv", .filterIndex = 2,
                 .separator = std::nullopt,
                 .sourceLog = {"1:(100.5000,200.2500)", "2:(101.0000,201.0000)",
                               "3:(102.0000,202.0000)"},
                 .resultLog = {"1:(42.1300,141.4400)", "2:(42.6300,142.1900)",
                               "3:(43.6300,143.1900)"},
                 .lineCount = 3, .errorLine = 0, .errorText = ""},
        ReadCase{.name = "SeparatorOfTwoCharacters", .fixture = "semicolons.dat", .filterIndex = 3,
                 .separator = QStringLiteral(";;"), .sourceLog = kTwoSources,
                 .resultLog = kTwoResults, .lineCount = 2, .errorLine = 0, .errorText = ""},
        ReadCase{.name = "TabsAndAFourthToken", .fixture = "fourth_token.txt", .filterIndex = 1,
                 .separator = std::nullopt, .sourceLog = kTwoSources, .resultLog = kTwoResults,
                 .lineCount = 2, .errorLine = 0, .errorText = ""},
        ReadCase{.name = "EmptyFile", .fixture = "empty.prn", .filterIndex = 0,
                 .separator = std::nullopt, .sourceLog = {}, .resultLog = {}, .lineCount = 0,
                 .errorLine = 0, .errorText = ""},
        // 2026-12-15: a blank last line of a .csv no longer stops the run.
        ReadCase{.name = "CsvWithTrailingBlankLine", .fixture = "trailing_blank.csv",
                 .filterIndex = 2, .separator = std::nullopt, .sourceLog = kTwoSources,
                 .resultLog = kTwoResults, .lineCount = 2, .errorLine = 0, .errorText = ""},
        // 2026-12-15: the extension's letter case no longer matters.
        ReadCase{.name = "UpperCasePrnIsBlankSeparated", .fixture = "DATA.PRN", .filterIndex = 0,
                 .separator = std::nullopt, .sourceLog = kTwoSources, .resultLog = kTwoResults,
                 .lineCount = 2, .errorLine = 0, .errorText = ""},
        // The separator is asked for, but a .prn is read blank-separated.
        ReadCase{.name = "PrnUnderAllFiles", .fixture = "two_points.prn", .filterIndex = 3,
                 .separator = QStringLiteral(","), .sourceLog = kTwoSources,
                 .resultLog = kTwoResults, .lineCount = 2, .errorLine = 0, .errorText = ""},
        ReadCase{.name = "LfLinesWithoutFinalLineEnd", .fixture = "lf_no_final_end.csv",
                 .filterIndex = 2, .separator = std::nullopt, .sourceLog = kTwoSources,
                 .resultLog = kTwoResults, .lineCount = 2, .errorLine = 0, .errorText = ""},
        // 2026-12-15: an x that is no number stops the run instead of taking
        // the previous record's x.
        ReadCase{.name = "XNotANumberStopsAtItsLine", .fixture = "bad_x.csv", .filterIndex = 2,
                 .separator = std::nullopt, .sourceLog = kTwoSources, .resultLog = kTwoResults,
                 .lineCount = 3, .errorLine = 3, .errorText = "x \"abc\" is not a number"},
        // 2026-12-15: a blank-separated record is one line; its y is no longer
        // taken from the next line.
        ReadCase{.name = "TwoTokensStopAtTheirLine", .fixture = "two_tokens.prn", .filterIndex = 0,
                 .separator = std::nullopt, .sourceLog = {"1:(100.5000,200.2500)"},
                 .resultLog = {"1:(42.1300,141.4400)"}, .lineCount = 2, .errorLine = 2,
                 .errorText =
                     "a record needs a point number, x and y, but the line holds \"2 101\""},
        ReadCase{.name = "PointNumberMustBeWhole", .fixture = "fractional_number.csv",
                 .filterIndex = 2, .separator = std::nullopt, .sourceLog = {}, .resultLog = {},
                 .lineCount = 1, .errorLine = 1,
                 .errorText = "the point number \"1.5\" is not a whole number"},
        ReadCase{.name = "OtherExtensionWithoutSeparator", .fixture = "semicolons.dat",
                 .filterIndex = 0, .separator = std::nullopt, .sourceLog = {}, .resultLog = {},
                 .lineCount = 1, .errorLine = 1,
                 .errorText = "no separator was given, so the line \"7;;100.5;;200.25\" is a "
                              "single field, but a record needs a point number, x and y"}),
    ::testing_support::RowName());
// clang-format on

TEST_F(BatchActionsTest, FailedConversionKeepsTheRecordInTheSourceLogOnly) {
    // Clears the stored 1954 to 1980 parameters, which the opposite direction is derived from; the
    // division then raises the error in the conversion and not in the reading.
    controller.Store().Set(core::Slot::S54_80, {}); // 1980 -> 1954 is then 0/0
    Choose(k80, k54);
    const QString path = UiFixture("two_points.prn");
    EXPECT_EQ(ConvertFailing(path, 0),
              "Line 1 of \"" + path.toStdString() + "\": Invalid floating point operation");
    // The record enters the source log before it is converted, so a failed conversion leaves the
    // source log one entry longer than the result log. The line has been counted by then too.
    EXPECT_EQ(SourceLog(), std::vector<std::string>{"1:(100.5000,200.2500)"});
    EXPECT_EQ(ResultLog(), std::vector<std::string>{});
    EXPECT_EQ(controller.Batch().LineCount, 1);
    ExpectIdleAfterRun();
}

// The source's extension is already recorded and the save already enabled when opening the file
// fails, so a later save still has an extension to go by. ExpectIdleAfterRun() covers the enabled
// action.
TEST_F(BatchActionsTest, MissingFileIsReportedAndEnablesTheSave) {
    const QString path = PathOf(QStringLiteral("gone.prn"));
    EXPECT_EQ(ConvertFailing(path, 0),
              "Cannot open file \"" + path.toStdString() + "\". No such file or directory");
    EXPECT_EQ(controller.Batch().SourceExtension, ".prn");
    ExpectIdleAfterRun();
}

// The encoding found while reading stays with the entries and is used again by the save, so the
// typed full-width separator has to survive both directions.
TEST_F(BatchActionsTest, GbkFileWithFullWidthSeparatorIsSavedInGbk) {
    // This fixture lies under "batch" and not under "ui/batch", so UiFixture() can't be used.
    const QString path = Fixture(QStringLiteral("batch/gbk_full_width_comma.dat"));
    Convert(path, 3, QStringLiteral("，"));
    EXPECT_EQ(SourceLog(), kTwoSources);
    EXPECT_EQ(controller.BatchEntries().Encoding(), core::TextEncoding::Gbk);

    // Saved under "所有文件" with the source's extension: its format, no question.
    const QString out = PathOf(QStringLiteral("out.dat"));
    Save(out, 3);
    // Compared byte for byte with a stored file, which checks the encoding of the separator
    // together with the numbers and line ends.
    EXPECT_EQ(Slurp(out),
              Slurp(kDataDir + QStringLiteral("/batch/gbk_full_width_comma_result.dat")));
}

// --- Runs that stop before reading -----------------------------------------------------------

struct StopCase {
    const char *name;
    QString source;
    QString target;
    // One answer for each open dialog expected; std::nullopt stands for a cancelled dialog, an
    // empty vector for no dialog at all. The answers in texts work the same way for the separator
    // box.
    std::vector<std::optional<FilePick>> files;
    std::vector<std::optional<QString>> texts;
    // True for the rows that get as far as the open dialog. The logs are emptied once the pair of
    // systems is accepted and stay empty even if the user then cancels.
    bool logsEmptied;
    std::vector<std::pair<ScriptedPrompts::Kind, QString>> asked;
};

class StopBeforeReadingTest : public BatchActionsTest,
                              public ::testing::WithParamInterface<StopCase> {};

// Every row ends before the file is opened. The state that must survive is the line count, the
// captions and the disabled save; whether the log entries survive depends on how far the row gets.
TEST_P(StopBeforeReadingTest, ChangesNoStateAndKeepsTheSaveDisabled) {
    const StopCase &row = GetParam();
    // A known entry and a line count of 5 make a reset visible. With an empty log and a count of
    // 0, emptying them would look the same as leaving them alone.
    controller.BatchEntries().AddSource(1, 1, 2);
    controller.Batch().LineCount = 5;
    Choose(row.source, row.target);
    prompts.fileAnswers.assign(row.files.begin(), row.files.end());
    prompts.textAnswers.assign(row.texts.begin(), row.texts.end());

    controller.DispatchAction(0);

    EXPECT_EQ(AskedSince(0), row.asked);
    EXPECT_EQ(controller.BatchSourceLog().EntryCount(), row.logsEmptied ? 0u : 1u);
    // Stays 5 in the rows that empty the logs too, so the count is reset later than the logs, only
    // when reading really begins.
    EXPECT_EQ(controller.Batch().LineCount, 5);
    EXPECT_FALSE(controller.ActionEnabled(2));
    // No event run means that the stop came before the first progress report, so no running state
    // was ever shown.
    EXPECT_EQ(form.pendingEventRuns, 0);
    EXPECT_EQ(controller.ModeFrameCaption(), kBatch);
}

// The file doesn't have to exist, because the run is cancelled at the separator box before
// anything is opened. Entry 3 is what brings that box up.
const FilePick kAnyDat{QStringLiteral("any.dat"), 3};

// Names the row in test listings.
void PrintTo(const StopCase &row, std::ostream *os) {
    *os << row.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Stops, StopBeforeReadingTest,
    ::testing::Values(
        StopCase{.name = "SameSystem", .source = k54, .target = k54, .files = {}, .texts = {},
                 .logsEmptied = false, .asked = {}},
        StopCase{.name = "NoSourceSystem", .source = texts::kSourcePrompt, .target = k80,
                 .files = {}, .texts = {}, .logsEmptied = false, .asked = {}},
        StopCase{.name = "NoTargetSystem", .source = k54, .target = texts::kTargetPrompt,
                 .files = {}, .texts = {}, .logsEmptied = false, .asked = {}},
        StopCase{.name = "OpenDialogCancelled", .source = k54, .target = kCJ,
                 .files = {std::nullopt}, .texts = {}, .logsEmptied = true,
                 .asked = {{Kind::OpenFile, kOpenTitle}}},
        StopCase{.name = "SeparatorBoxCancelled", .source = k54, .target = kCJ, .files = {kAnyDat},
                 .texts = {std::nullopt}, .logsEmptied = true,
                 .asked = {{Kind::OpenFile, kOpenTitle}, {Kind::Text, kSeparatorCaption}}}),
    ::testing_support::RowName());
// clang-format on

// --- Esc -------------------------------------------------------------------------------------

TEST_F(BatchActionsTest, EscKeepsWhatWasConvertedForTheSave) {
    // More than three slices, so that a stop at an early event run leaves records unread and the
    // upper bound on the kept entries means something.
    const int total = 3 * static_cast<int>(ActionController::kBatchSliceRecords) + 5;
    const QString path = ManyPoints(QStringLiteral("many.csv"), total);
    // Waits for the first counted record; a cancel at an event run before that could leave nothing
    // to save.
    form.onEvents = [this] {
        if (controller.Batch().LineCount > 0) {
            controller.CancelBatchOperation();
        }
    };
    Convert(path, 2);
    // The line count stays above zero after the run, so a hook left in place would also cancel the
    // save below if that lets events run.
    form.onEvents = nullptr;

    // The exact number depends on the slice size, so it is only bounded here. The checks below tie
    // both logs, the line count and the caption to this one value.
    const std::size_t kept = controller.BatchResultLog().EntryCount();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, static_cast<std::size_t>(total));
    EXPECT_EQ(controller.BatchSourceLog().EntryCount(), kept);
    EXPECT_EQ(controller.Batch().LineCount, static_cast<std::int64_t>(kept));
    // The last look was recorded just before the cancel. Its count equals the number kept, so no
    // record was converted after the Esc.
    EXPECT_EQ(form.looks.back().modeFrame,
              QStringLiteral("批量坐标转换→已转换：%1个坐标").arg(kept));
    EXPECT_EQ(prompts.asked.size(), 1u);
    ExpectIdleAfterRun();

    const QString out = PathOf(QStringLiteral("kept.csv"));
    Save(out, 2);
    const std::string saved = Slurp(out);
    // Each record ends in one line feed, so counting them counts the records saved.
    EXPECT_EQ(static_cast<std::size_t>(std::count(saved.begin(), saved.end(), '\n')), kept);
    // Record 1 is 2570001.25 - 58.37 = 2569942.88 and 430001.5 - 58.81 = 429942.69, written with
    // four decimals. The + 1 keeps the line feed, so the line end is compared as well.
    EXPECT_EQ(saved.substr(0, saved.find('\n') + 1), "1,2569942.8800,429942.6900\r\n");
}

// A cancel without a running operation must not be remembered, or the next conversion would stop
// at once.
TEST_F(BatchActionsTest, EscBeforeARunDoesNotStopIt) {
    controller.CancelBatchOperation();
    Convert(UiFixture("two_points.prn"), 0);
    EXPECT_EQ(SourceLog(), kTwoSources);
}

// An aborted save must neither truncate nor replace an existing target.
TEST_F(BatchActionsTest, EscDuringASaveLeavesTheTargetAsItWas) {
    const int total = 70000; // more than one progress report of the save
    Convert(ManyPoints(QStringLiteral("many.csv"), total), 2);
    // An assertion and not an expectation, because a shorter log might be saved without a progress
    // report, and the cancel would then never be made.
    ASSERT_EQ(controller.BatchResultLog().EntryCount(), static_cast<std::size_t>(total));
    const QString out = Put(QStringLiteral("out.csv"), "old");
    const QStringList before = QDir(folder.path()).entryList(QDir::Files);
    const std::size_t looksBefore = form.looks.size();
    // Set only after the conversion, which it would otherwise stop as well. It cancels at the
    // first event run of the save.
    form.onEvents = [this] { controller.CancelBatchOperation(); };

    Save(out, 2);

    // Guards the loop below: without a new look the loop would check nothing, and the hook would
    // not have run either.
    EXPECT_GT(form.looks.size(), looksBefore);
    for (std::size_t i = looksBefore; i < form.looks.size(); ++i) {
        EXPECT_FALSE(form.looks[i].actionsEnabled[0]);
        EXPECT_FALSE(form.looks[i].listsEnabled);
    }
    EXPECT_EQ(Slurp(out), "old");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), before); // no temporary file left
    EXPECT_FALSE(controller.Busy());
}

// --- The save --------------------------------------------------------------------------------

struct SaveCase {
    const char *name;
    const char *fixture; ///< converted first
    int openFilter;      ///< its open dialog entry
    std::optional<QString> openSeparator;
    // Follows from the source's extension without regard to letter case: .prn gives 0, .txt 1,
    // .csv 2 and the .dat fixture 3.
    int preselected;                                  ///< the save dialog's entry at the start
    const char *typedName;                            ///< the name chosen in the save dialog
    int saveFilter;                                   ///< the entry selected when it closed
    // Empty means that the question must not appear. It is expected when entry 3 is chosen and the
    // typed name doesn't end in the source's extension.
    std::vector<bool> yesNo;                          ///< answers to "确认坐标文件格式"
    // Empty means that the box must not appear. An element without a value cancels the box and
    // yields one space as separator, while an empty string is taken literally and joins the fields
    // with nothing between them.
    std::vector<std::optional<QString>> newSeparator; ///< answers to "新坐标文件分隔符"
    // Under the .prn entry "out" becomes "out.prn" and "out.txt" becomes "out.txt.prn", while
    // "OUT.PRN" already has the extension and stays as typed.
    const char *savedName;                            ///< the file written
    const char *bytes;                                ///< its content
};

class SaveTest : public BatchActionsTest, public ::testing::WithParamInterface<SaveCase> {};

// Converts the fixture, scripts the save's boxes and then checks three things: which boxes came up
// and in what order, the exact bytes written, and that the folder gained no other file.
TEST_P(SaveTest, CompletesTheNameAndWritesTheRecords) {
    const SaveCase &row = GetParam();
    Convert(UiFixture(row.fixture), row.openFilter, row.openSeparator);
    // Taken after the conversion, so its open dialog and separator box stay out of the comparison.
    const std::size_t from = prompts.asked.size();
    // The answers are assigned after Convert() has used up its own separator. Assigned earlier,
    // they would stand in the queue before it and be given to the wrong box.
    prompts.yesNoAnswers.assign(row.yesNo.begin(), row.yesNo.end());
    prompts.textAnswers.assign(row.newSeparator.begin(), row.newSeparator.end());
    const QStringList before = QDir(folder.path()).entryList(QDir::Files);
    const std::size_t focusMovesBefore = form.focusMoves.size();

    Save(PathOf(QString::fromUtf8(row.typedName)), row.saveFilter);

    // at() throws when no box was asked, which fails the row instead of reading past the end.
    const ScriptedPrompts::Record &dialog = prompts.asked.at(from);
    EXPECT_EQ(dialog.kind, Kind::SaveFile);
    EXPECT_EQ(dialog.title, kSaveTitle);
    EXPECT_EQ(dialog.dialog.directory, folder.path()); // where the source came from
    EXPECT_EQ(dialog.dialog.fileName, QString());
    EXPECT_EQ(dialog.dialog.filters, kFilters);
    EXPECT_EQ(dialog.dialog.selectedFilter, row.preselected);
    std::vector<std::pair<Kind, QString>> asked = {{Kind::SaveFile, kSaveTitle}};
    if (!row.yesNo.empty()) {
        asked.emplace_back(Kind::YesNo, kSameFormatCaption);
        EXPECT_EQ(prompts.asked.at(from + 1).text, kSameFormatText);
    }
    if (!row.newSeparator.empty()) {
        asked.emplace_back(Kind::Text, kNewSeparatorCaption);
        EXPECT_EQ(prompts.asked.back().text, kNewSeparatorPrompt);
        EXPECT_EQ(prompts.asked.back().preset, QString());
    }
    EXPECT_EQ(AskedSince(from), asked); // and no message at the end

    const QString saved = QString::fromUtf8(row.savedName);
    EXPECT_EQ(Slurp(PathOf(saved)), row.bytes);
    // The expected listing is the old one plus the saved file, unless the save replaced a file
    // already there. Equality therefore also shows that no temporary file was left behind.
    QStringList after = before;
    if (!after.contains(saved)) {
        after << saved;
    }
    // The lists are compared position by position, so the appended name has to move to its place
    // in the name order of the listing.
    after.sort();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), after);
    EXPECT_EQ(form.focusMoves.size(), focusMovesBefore);
    EXPECT_FALSE(controller.Busy());
}

// Builds the expected bytes by joining adjacent string literals, so the argument has to be a
// literal itself. TWO(";") gives "1;42.1300;141.4400\r\n2;42.6300;142.1900\r\n", and TWO("") makes
// the first line "142.1300141.4400".
#define TWO(sep) "1" sep "42.1300" sep "141.4400\r\n2" sep "42.6300" sep "142.1900\r\n"

// Names the row in test listings.
void PrintTo(const SaveCase &row, std::ostream *os) {
    *os << row.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Choices, SaveTest,
    ::testing::Values(
        SaveCase{.name = "PrnEntryCompletesTheName", .fixture = "two_points.prn", .openFilter = 0,
                 .openSeparator = std::nullopt, .preselected = 0, .typedName = "out",
                 .saveFilter = 0, .yesNo = {}, .newSeparator = {}, .savedName = "out.prn",
                 .bytes = TWO(" ")},
        SaveCase{.name = "PrnEntryKeepsAnUpperCaseName", .fixture = "two_points.prn",
                 .openFilter = 0, .openSeparator = std::nullopt, .preselected = 0,
                 .typedName = "OUT.PRN", .saveFilter = 0, .yesNo = {}, .newSeparator = {},
                 .savedName = "OUT.PRN", .bytes = TWO(" ")},
        SaveCase{.name = "PrnEntryAfterAnotherExtension", .fixture = "two_points.prn",
                 .openFilter = 0, .openSeparator = std::nullopt, .preselected = 0,
                 .typedName = "out.txt", .saveFilter = 0, .yesNo = {}, .newSeparator = {},
                 .savedName = "out.txt.prn", .bytes = TWO(" ")},
        SaveCase{.name = "TxtEntryWritesTabs", .fixture = "two_points.prn", .openFilter = 0,
                 .openSeparator = std::nullopt, .preselected = 0, .typedName = "out",
                 .saveFilter = 1, .yesNo = {}, .newSeparator = {}, .savedName = "out.txt",
                 .bytes = TWO("\t")},
        SaveCase{.name = "CsvEntryWritesCommas", .fixture = "two_points.prn", .openFilter = 0,
                 .openSeparator = std::nullopt, .preselected = 0, .typedName = "out",
                 .saveFilter = 2, .yesNo = {}, .newSeparator = {}, .savedName = "out.csv",
                 .bytes = TWO(",")},
        SaveCase{.name = "AllFilesNewSemicolon", .fixture = "two_points.prn", .openFilter = 0,
                 .openSeparator = std::nullopt, .preselected = 0, .typedName = "out.dat",
                 .saveFilter = 3, .yesNo = {false}, .newSeparator = {QStringLiteral(";")},
                 .savedName = "out.dat", .bytes = TWO(";")},
        SaveCase{.name = "AllFilesEmptySeparator", .fixture = "two_points.prn", .openFilter = 0,
                 .openSeparator = std::nullopt, .preselected = 0, .typedName = "out.dat",
                 .saveFilter = 3, .yesNo = {false}, .newSeparator = {QString()},
                 .savedName = "out.dat", .bytes = TWO("")},
        SaveCase{.name = "AllFilesSeparatorBoxCancelled", .fixture = "two_points.prn",
                 .openFilter = 0, .openSeparator = std::nullopt, .preselected = 0,
                 .typedName = "out.dat", .saveFilter = 3, .yesNo = {false},
                 .newSeparator = {std::nullopt}, .savedName = "out.dat", .bytes = TWO(" ")},
        SaveCase{.name = "AllFilesSeparatorWithComma", .fixture = "two_points.prn", .openFilter = 0,
                 .openSeparator = std::nullopt, .preselected = 0, .typedName = "out.dat",
                 .saveFilter = 3, .yesNo = {false}, .newSeparator = {QStringLiteral(", ")},
                 .savedName = "out.dat", .bytes = TWO(", ")},
        SaveCase{.name = "AllFilesYesTakesThePrnFormat", .fixture = "two_points.prn",
                 .openFilter = 0, .openSeparator = std::nullopt, .preselected = 0,
                 .typedName = "out", .saveFilter = 3, .yesNo = {true}, .newSeparator = {},
                 .savedName = "out.prn", .bytes = TWO(" ")},
        SaveCase{.name = "AllFilesYesTakesTheTxtFormat", .fixture = "fourth_token.txt",
                 .openFilter = 1, .openSeparator = std::nullopt, .preselected = 1,
                 .typedName = "out", .saveFilter = 3, .yesNo = {true}, .newSeparator = {},
                 .savedName = "out.txt", .bytes = TWO("\t")},
        SaveCase{.name = "AllFilesYesTakesTheCsvFormat", .fixture = "lf_no_final_end.csv",
                 .openFilter = 2, .openSeparator = std::nullopt, .preselected = 2,
                 .typedName = "out", .saveFilter = 3, .yesNo = {true}, .newSeparator = {},
                 .savedName = "out.csv", .bytes = TWO(",")},
        SaveCase{.name = "AllFilesNameEndingInTheSourceExtension", .fixture = "two_points.prn",
                 .openFilter = 0, .openSeparator = std::nullopt, .preselected = 0,
                 .typedName = "res.prn", .saveFilter = 3, .yesNo = {}, .newSeparator = {},
                 .savedName = "res.prn", .bytes = TWO(" ")},
        // 2026-12-15: the typed separator of the source, not one space.
        SaveCase{.name = "AllFilesKeepsTheTypedSeparator", .fixture = "semicolons.dat",
                 .openFilter = 3, .openSeparator = QStringLiteral(";;"), .preselected = 3,
                 .typedName = "res.dat", .saveFilter = 3, .yesNo = {}, .newSeparator = {},
                 .savedName = "res.dat", .bytes = TWO(";;")},
        // Letter case is ignored in the preselection; the name's lower-cased
        // ending is compared with the source's extension exactly, so ".prn"
        // against ".PRN" asks (it did not for a while).
        SaveCase{.name = "UpperCaseSourceExtensionAsks", .fixture = "DATA.PRN", .openFilter = 0,
                 .openSeparator = std::nullopt, .preselected = 0, .typedName = "res.prn",
                 .saveFilter = 3, .yesNo = {true}, .newSeparator = {}, .savedName = "res.prn.PRN",
                 .bytes = TWO(" ")}),
    ::testing_support::RowName());
// clang-format on

#undef TWO

// Empty logs are no reason to refuse the save: an existing target is replaced by a file of length
// zero.
TEST_F(BatchActionsTest, SaveWithoutEntriesWritesAnEmptyFile) {
    struct Row {
        const char *name;
        std::function<void()> run;
    };
    const Row rows[] = {
        {"EmptySource", [this] { Convert(UiFixture("empty.prn"), 0); }},
        {"OpenDialogCancelled",
         [this] {
             // The first run is needed to enable the save. The cancelled dialog of the second then
             // empties the logs but leaves the save enabled, which is the state under test.
             Convert(UiFixture("two_points.prn"), 0);
             prompts.fileAnswers.push_back(std::nullopt);
             controller.DispatchAction(0);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.run();
        // Written anew for each row, so an empty file left by the previous row can't pass for the
        // result of this one.
        const QString out = Put(QStringLiteral("out.prn"), "old");
        Save(out, 0);
        EXPECT_EQ(Slurp(out), "");
    }
}

// The look count stays at the single one of the conversion, so the cancelled save didn't start any
// work that reports progress.
TEST_F(BatchActionsTest, CancelledSaveDialogWritesNothing) {
    Convert(UiFixture("two_points.prn"), 0);
    const QStringList before = QDir(folder.path()).entryList(QDir::Files);
    prompts.fileAnswers.push_back(std::nullopt);
    controller.DispatchAction(2);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), before);
    EXPECT_EQ(form.looks.size(), 1u); // only the run's
}

// Each row prepares a target that can't be written, for a different reason. The error has to name
// the path and the reason, the target has to keep its content, and the controller has to be ready
// for the next attempt.
TEST_F(BatchActionsTest, UnwritableTargetIsReportedAndLeftAsItWas) {
    Convert(UiFixture("two_points.prn"), 0);
    struct Row {
        const char *name;
        std::function<QString()> make; ///< makes the target, returns its path
        const char *reason;            ///< the system's reason, in the error text
        bool permissions;              ///< root writes anyway: not tested as root
    };
    const Row rows[] = {
        {.name = "ReadOnlyFile",
         .make =
             [this] {
                 const QString path = Put(QStringLiteral("locked.prn"), "old");
                 // Setting only the read permissions takes the write permission away, so opening
                 // the file for writing fails for an ordinary user.
                 QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
                 return path;
             },
         .reason = "Permission denied",
         .permissions = true},
        {.name = "Folder",
         .make =
             [this] {
                 QDir(folder.path()).mkdir(QStringLiteral("taken.prn"));
                 return PathOf(QStringLiteral("taken.prn"));
             },
         .reason = "Is a directory",
         .permissions = false},
        {.name = "MissingFolder",
         .make = [this] { return PathOf(QStringLiteral("gone/out.prn")); },
         .reason = "No such file or directory",
         .permissions = false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Permission bits don't hold root back, so as root the save would succeed and
        // SaveFailing() would report a missing error.
        if (row.permissions && geteuid() == 0) {
            continue;
        }
        const QString path = row.make();
        const std::string before = Slurp(path);
        // The rows' names already end in .prn, so entry 0 leaves them as they are and the error
        // quotes exactly this path.
        const std::string error = SaveFailing(path, 0);
        EXPECT_NE(error.find("\"" + path.toStdString() + "\""), std::string::npos) << error;
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        EXPECT_EQ(Slurp(path), before);
        EXPECT_FALSE(controller.Busy());
        // The next row relies on this too, because it saves the same entries again without a new
        // conversion.
        EXPECT_TRUE(controller.ActionEnabled(2));
    }
}

// Saves the results of one run and reads them back as the sources of the next, so the writing and
// the reading have to agree on separator and number format.
TEST_F(BatchActionsTest, SavedFileReadAgainGivesTheSamePointsRenumbered) {
    struct Row {
        const char *name;
        int saveFilter;
        const char *file; ///< the name written
        // Typed twice: into the new separator box of the save and into the separator box of the
        // second conversion.
        std::optional<QString> separator;
    };
    const Row rows[] = {
        {.name = "Prn", .saveFilter = 0, .file = "round.prn", .separator = std::nullopt},
        {.name = "Txt", .saveFilter = 1, .file = "round.txt", .separator = std::nullopt},
        {.name = "Csv", .saveFilter = 2, .file = "round.csv", .separator = std::nullopt},
        {.name = "NewSeparator",
         .saveFilter = 3,
         .file = "round.dat",
         .separator = QStringLiteral("; ")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Repeated for each row, because reading the saved file back replaces the logs.
        Convert(UiFixture("zero_third.prn"), 0); // numbers 1, 2, 4
        const std::vector<std::string> results = ResultLog();
        if (row.separator) {
            // "round.dat" doesn't end in the source's .prn, so the save asks whether to keep the
            // format. Only the answer no leads on to the box for a new separator.
            prompts.yesNoAnswers.push_back(false);
            prompts.textAnswers.push_back(*row.separator);
        }
        Save(PathOf(QString::fromUtf8(row.file)), row.saveFilter);

        // The same index serves both dialogs, since they offer the same list of filters.
        Convert(PathOf(QString::fromUtf8(row.file)), row.saveFilter, row.separator);
        // The saved results are the sources now. The point that was entry 4 in the first run comes
        // back as 3, because the zero record isn't in the saved file.
        EXPECT_EQ(SourceLog(),
                  (std::vector<std::string>{"1:(42.1300,141.4400)", "2:(42.6300,142.1900)",
                                            "3:(43.6300,143.1900)"}));
        // Stops the test before results[2] could be read past the end of a shorter log.
        ASSERT_EQ(results.size(), 3u);
        EXPECT_EQ(results[2], "4:(43.6300,143.1900)");
    }
}

// --- Where the dialogs start, and dropped files --------------------------------------------

TEST_F(BatchActionsTest, DialogsStartWhereTheLastFileWas) {
    // Source and target lie in different subfolders, so the directory of each later dialog tells
    // which of the two files it was taken from.
    QDir(folder.path()).mkdir(QStringLiteral("in"));
    QDir(folder.path()).mkdir(QStringLiteral("out"));
    const QString source = PathOf(QStringLiteral("in/two.prn"));
    // Fixture() would put the copy directly into the temporary folder, so the file is copied by
    // hand here.
    ASSERT_TRUE(QFile::copy(kDataDir + QStringLiteral("/ui/batch/two_points.prn"), source));

    Convert(source, 0);
    Save(PathOf(QStringLiteral("out/result")), 0);
    // The third dialog only has to show where it starts, so it is cancelled.
    prompts.fileAnswers.push_back(std::nullopt);
    controller.DispatchAction(0);

    ASSERT_EQ(prompts.asked.size(), 3u);
    EXPECT_EQ(prompts.asked[0].dialog.directory, QDir::currentPath());
    EXPECT_EQ(prompts.asked[1].dialog.directory, PathOf(QStringLiteral("in")));
    EXPECT_EQ(prompts.asked[2].dialog.directory, PathOf(QStringLiteral("out")));
    EXPECT_EQ(Slurp(PathOf(QStringLiteral("out/result.prn"))),
              "1 42.1300 141.4400\r\n2 42.6300 142.1900\r\n");
}

// A file handed over without the open dialog; the filter index stands for the entry the user would
// have chosen there. The row's fixture has to hold the two points of kTwoSources, since the test
// compares with them.
struct DropCase {
    const char *name;
    const char *fixture;
    int filterIndex;
    std::optional<QString> separator;
};

class DroppedFileTest : public BatchActionsTest, public ::testing::WithParamInterface<DropCase> {};

// No file answer is queued, because the path comes with the call. The expected boxes therefore
// start empty, and the separator box is added only for the row that types a separator.
TEST_P(DroppedFileTest, RunsAsIfChosenInTheDialog) {
    const DropCase &row = GetParam();
    if (row.separator) {
        prompts.textAnswers.push_back(*row.separator);
    }
    controller.ConvertBatchFileAt(UiFixture(row.fixture), row.filterIndex);
    std::vector<std::pair<Kind, QString>> asked;
    if (row.separator) {
        asked.emplace_back(Kind::Text, kSeparatorCaption);
    }
    EXPECT_EQ(AskedSince(0), asked);
    EXPECT_EQ(SourceLog(), kTwoSources);
    ExpectIdleAfterRun();

    // Then the save starts where the dropped file was.
    prompts.fileAnswers.push_back(std::nullopt);
    // The save dialog is cancelled at once; only its starting directory matters, and that has to
    // come from the dropped path as it does from a chosen one.
    controller.DispatchAction(2);
    EXPECT_EQ(prompts.asked.back().dialog.directory, folder.path());
}

// Names the row in test listings.
void PrintTo(const DropCase &row, std::ostream *os) {
    *os << row.name;
}

// One row has its separator settled by the .csv entry, the other has to ask for it.
INSTANTIATE_TEST_SUITE_P(Drops, DroppedFileTest,
                         ::testing::Values(DropCase{.name = "Csv",
                                                    .fixture = "trailing_blank.csv",
                                                    .filterIndex = 2,
                                                    .separator = std::nullopt},
                                           DropCase{.name = "OtherExtensionAsksTheSeparator",
                                                    .fixture = "semicolons.dat",
                                                    .filterIndex = 3,
                                                    .separator = QStringLiteral(";;")}),
                         ::testing_support::RowName());

// With the same system on both sides the call returns before any box is asked and before the logs
// are emptied, so the entry added first is still there.
TEST_F(BatchActionsTest, DroppedFileWithoutAPairOfSystemsDoesNothing) {
    controller.BatchEntries().AddSource(1, 1, 2);
    Choose(k54, k54);
    controller.ConvertBatchFileAt(UiFixture("two_points.prn"), 0);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(controller.BatchSourceLog().EntryCount(), 1u);
}

} // namespace
} // namespace ui
