// Files dropped on the window, through the controller: which drops are
// taken in which state, and a common-points file read into the list.
#include "ui/action_controller.h"

#include "tests/ui/controller_fixture.h"

#include "core/error.h"
#include "ui/ui_texts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <string>

namespace ui {
namespace {

// Joins the compile-time data folder and a name. The slash is added here, so the name is relative
// and has none in front: "ui/common_points.txt" becomes the data folder, "/", then that text.
QString DataPath(const char *name) {
    return QString::fromUtf8(TESSARO_UI_DATA_DIR) + QLatin1Char('/') + QString::fromUtf8(name);
}

// Holds three points. The count checks below rest on this: 0 + 3 = 3 in the route rows and 1 + 3 =
// 4 after the point typed in PointsDropTest.
const QString kPointsFile = DataPath("ui/common_points.txt");

// A form that can run a step while an operation lets window events run, as
// the window does during a batch run.
class EventForm : public MemoryForm {
public:
    // Runs once, at the next ProcessPendingEvents. Empty means that no step is waiting.
    std::function<void()> duringEvents;

    void ProcessPendingEvents() override {
        MemoryForm::ProcessPendingEvents();
        if (duringEvents) {
            // The step is taken out and the member cleared before the call, so a step that itself
            // ends up in ProcessPendingEvents does not start again. The explicit nullptr is needed
            // because a moved-from std::function is left in an unspecified state.
            const std::function<void()> step = std::move(duringEvents);
            duringEvents = nullptr;
            step();
        }
    }
};

class DropTest : public test_support::ControllerFixture<EventForm> {
protected:
    void Choose54To80() { Choose(k54, k80); }
};

// --- Which drops are taken ----------------------------------------------------------------

enum class At { Home, Help, Single, Batch, SingleCalibration, BatchCalibration };

struct RouteCase {
    const char *name;
    // The page that Reach sets up before the drop; the drop has to leave it unchanged.
    At state;
    QStringList paths; ///< "FOLDER" stands for a folder
    // The full list of messages expected, in order. Empty means that the drop must pass without a
    // message.
    QStringList messages;
    int points; ///< common points afterwards
};

class DropRouteTest : public DropTest, public ::testing::WithParamInterface<RouteCase> {
protected:
    // Walks a new controller to the wanted page by the steps a user would take. Home is where
    // FormShow leaves it, and help is toggled from there. The other four enter a mode and choose
    // the systems first; BatchCalibration, for example, is EnterMode(1), the choice of 54 and 80,
    // then DispatchAction(1).
    void Reach(At state) {
        controller.FormShow();
        if (state == At::Help) {
            controller.ToggleHelp();
        }
        if (state == At::Home || state == At::Help) {
            return;
        }
        const bool batch = state == At::Batch || state == At::BatchCalibration;
        controller.EnterMode(batch ? 1 : 0);
        Choose54To80();
        if (state == At::SingleCalibration || state == At::BatchCalibration) {
            controller.DispatchAction(1);
        }
    }
};

TEST_P(DropRouteTest, TakesOneFileInCalibrationOrBatchOnly) {
    const RouteCase &row = GetParam();
    Reach(row.state);
    // Read after Reach and before the drop, so the last check compares the page with itself rather
    // than with a value in the row.
    const PageState state = controller.State();
    QStringList paths = row.paths;
    // The rows can't name the fixture's folder, which belongs to the running test, so the marker
    // is replaced here. It is done on a copy because the row is const.
    paths.replaceInStrings(QStringLiteral("FOLDER"), folder.path());

    controller.DropFiles(paths);

    // Compares the whole list, so an extra message fails the row as well as a missing one.
    EXPECT_EQ(prompts.Messages(), row.messages);
    EXPECT_EQ(controller.CommonPoints().PointCount(), row.points);
    // Holds for accepted drops too: reading points in must not leave the calibration page.
    EXPECT_EQ(controller.State(), state);
}

// Names the row in test listings.
void PrintTo(const RouteCase &row, std::ostream *os) {
    *os << row.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    States, DropRouteTest,
    ::testing::Values(
        RouteCase{.name = "PointsInSingleCalibration", .state = At::SingleCalibration,
                  .paths = {kPointsFile}, .messages = {}, .points = 3},
        RouteCase{.name = "PointsInBatchCalibration", .state = At::BatchCalibration,
                  .paths = {kPointsFile}, .messages = {}, .points = 3},
        RouteCase{.name = "AtHome", .state = At::Home, .paths = {kPointsFile},
                  .messages = {texts::kDropWrongState}, .points = 0},
        RouteCase{.name = "InHelp", .state = At::Help, .paths = {kPointsFile},
                  .messages = {texts::kDropWrongState}, .points = 0},
        RouteCase{.name = "InSingle", .state = At::Single, .paths = {kPointsFile},
                  .messages = {texts::kDropWrongState}, .points = 0},
        RouteCase{.name = "TwoFilesInCalibration", .state = At::SingleCalibration,
                  .paths = {kPointsFile, kPointsFile}, .messages = {texts::kDropOneFile},
                  .points = 0},
        RouteCase{.name = "TwoFilesInBatch", .state = At::Batch,
                  .paths = {kPointsFile, kPointsFile}, .messages = {texts::kDropOneFile},
                  .points = 0},
        RouteCase{.name = "FolderInCalibration", .state = At::BatchCalibration,
                  .paths = {QStringLiteral("FOLDER")}, .messages = {texts::kDropNoFolder},
                  .points = 0},
        RouteCase{.name = "FolderInBatch", .state = At::Batch, .paths = {QStringLiteral("FOLDER")},
                  .messages = {texts::kDropNoFolder}, .points = 0},
        RouteCase{.name = "NothingDropped", .state = At::SingleCalibration, .paths = {},
                  .messages = {}, .points = 0}),
    ::testing_support::RowName());
// clang-format on

struct FilterCase {
    const char *name;
    const char *path;
    // The expected filter index: 0 for .prn, 1 for .txt, 2 for .csv and 3 for anything else,
    // including no extension.
    int filter;
};

// Needs no controller or form, since the function under test takes just a path.
class DroppedBatchFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DroppedBatchFilterTest, FollowsTheExtensionAsTheReaderDoes) {
    // None of these paths is created, so the answer has to come from the text of the path. Only
    // the last dot of the file name counts: "a.b.csv" gives 2, while "/d.csv/points" gives 3
    // because its dot is in the folder.
    EXPECT_EQ(BatchFilterOfDroppedFile(QString::fromUtf8(GetParam().path)), GetParam().filter);
}

// Names the row in test listings.
void PrintTo(const FilterCase &row, std::ostream *os) {
    *os << row.name;
}

INSTANTIATE_TEST_SUITE_P(Names, DroppedBatchFilterTest,
                         ::testing::Values(FilterCase{"Prn", "/d/points.prn", 0},
                                           FilterCase{"Txt", "/d/points.txt", 1},
                                           FilterCase{"Csv", "/d/a.b.csv", 2},
                                           // Fixed 2026-12-15: a dropped points.PRN
                                           // asked for a separator it does not need.
                                           FilterCase{"UpperCase", "/d/points.PRN", 0},
                                           FilterCase{"MixedCase", "/d/points.Csv", 2},
                                           FilterCase{"Other", "/d/points.dat", 3},
                                           FilterCase{"NoExtension", "/d/points", 3},
                                           FilterCase{"DotInFolderOnly", "/d.csv/points", 3}),
                         ::testing_support::RowName());

// A drop while a batch run lets window events run is refused; the run goes on.
TEST_F(DropTest, ADropDuringARunIsRefused) {
    controller.FormShow();
    controller.EnterMode(1);
    Choose54To80();
    // Has to be set before the outer drop, which runs the batch before it returns. The inner
    // DropFiles is then called from within the outer one.
    form.duringEvents = [this] { controller.DropFiles({kPointsFile}); };
    controller.DropFiles({DataPath("batch/two_points.prn")});
    // Without a call to ProcessPendingEvents the inner drop never happened, and the checks below
    // would say nothing about it.
    if (form.pendingEventRuns == 0) {
        GTEST_SKIP() << "the batch run lets no window events run";
    }
    // Looks for the refusal among the messages instead of comparing the list, so messages of the
    // run itself don't matter.
    EXPECT_TRUE(prompts.Messages().contains(texts::kDropWhileBusy)) << prompts.Messages().join('|');
    EXPECT_EQ(controller.CommonPoints().PointCount(), 0);
}

// --- A common-points file -------------------------------------------------------------------

class PointsDropTest : public DropTest {
protected:
    // Brings the controller to single calibration with one point in the list. Starting from one
    // instead of none lets the tests tell appending from replacing, and a refused file from a
    // cleared list.
    void SetUp() override {
        DropTest::SetUp();
        controller.FormShow();
        controller.EnterMode(0);
        Choose54To80();
        controller.DispatchAction(1);
        // One point typed before the drop.
        form.source = {QStringLiteral("1"), QStringLiteral("2"), {}, {}};
        form.target = {QStringLiteral("3"), QStringLiteral("4"), {}, {}};
        // Takes the point from the form's fields, so they have to be filled first; here (1, 2)
        // goes to (3, 4).
        controller.AddCommonPoint();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on this
        // one point.
        ASSERT_EQ(controller.CommonPoints().PointCount(), 1);
        log = controller.CommonPointLog();
    }

    QString Write(const char *name, const char *bytes) {
        return Put(QString::fromUtf8(name), bytes);
    }

    // Drops @p path and expects an error that names it and holds @p what.
    void ExpectRefused(const QString &path, const char *what) {
        try {
            controller.DropFiles({path});
            // Reached only if the drop didn't throw. It records a failure without leaving, so the
            // state checks below still run.
            ADD_FAILURE() << "no error";
        } catch (const core::Error &error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.contains(path)) << text;
            EXPECT_TRUE(text.contains(QString::fromUtf8(what))) << text;
        }
        // A refused file leaves no trace: the count, the log and the folder for the next dialog
        // are as they were before the drop.
        EXPECT_EQ(controller.CommonPoints().PointCount(), 1);
        EXPECT_EQ(controller.CommonPointLog(), log);
        EXPECT_EQ(controller.DialogFolder(), QDir::currentPath());
    }

    // The log as it stood after the typed point and before any drop.
    std::string log;
};

TEST_F(PointsDropTest, AppendsThePointsInFileOrder) {
    controller.DropFiles({kPointsFile});

    EXPECT_TRUE(prompts.asked.empty());
    const calibration::CommonPointList &points = controller.CommonPoints();
    // Fatal, because the checks below read points up to number 4.
    ASSERT_EQ(points.PointCount(), 4);
    // Points are numbered from 1, and the typed point keeps its place ahead of those from the
    // file.
    EXPECT_EQ(points.Point(1), (calibration::CommonPoint{1, 2, 3, 4}));
    // The comparison is exact. 2569941.63 has no exact binary form, so the L suffix matters: a
    // double literal could differ from a value held in higher precision.
    EXPECT_EQ(points.Point(2),
              (calibration::CommonPoint{2570000, 430000, 2569941.63L, 429941.19L}));
    EXPECT_EQ(points.Point(4),
              (calibration::CommonPoint{2572000.5L, 431000.25L, 2571942.13L, 430941.44L}));
    EXPECT_EQ(controller.CommonPointLog(), calibration::CommonPointLog(points));
    // The log puts the newest point on top, so it opens with point 4, the last in the list.
    // Coordinates are shown with four decimals: 431000.25 becomes 431000.2500.
    EXPECT_TRUE(controller.CommonPointLog().starts_with("\r\n第4点：\r\n"
                                                        "\u3000转前：(x, y)=( 2572000.5000, "
                                                        "431000.2500 )\r\n"));
    // The next dialog starts where the file came from.
    EXPECT_EQ(controller.DialogFolder(), QFileInfo(kPointsFile).absolutePath());
}

TEST_F(PointsDropTest, ALineThatIsNoPointIsNamedAndNothingIsAdded) {
    ExpectRefused(DataPath("ui/common_points_bad_line.txt"), "line 3: 'abc' is not a number");
}

TEST_F(PointsDropTest, AMissingFileIsNamed) {
    // Nothing writes gone.txt into the test's folder, so opening it has to fail.
    ExpectRefused(folder.filePath(QStringLiteral("gone.txt")), "Cannot open file");
}

TEST_F(PointsDropTest, AFileWithoutPointsSaysSo) {
    // Blank lines are no error, unlike a line that can't be read: the drop ends in a message and
    // doesn't throw.
    controller.DropFiles({Write("blank.txt", "\r\n  \r\n")});
    EXPECT_EQ(prompts.Messages(), QStringList{texts::kDropNoCommonPoints});
    EXPECT_EQ(controller.CommonPoints().PointCount(), 1);
    EXPECT_EQ(controller.CommonPointLog(), log);
}

} // namespace
} // namespace ui
