// Calibration in the window, through the controller: adding and deleting
// common points, the solve and its report, saving and loading parameter
// files, and later conversions using the solved set.
#include "ui/action_controller.h"
#include "ui/residual_picture_points.h"

#include "tests/ui/controller_fixture.h"

#include "calibration/calibration_report.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/four_parameter_transform.h"
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace ui {
namespace {

// The checks compare these texts in full with what the scripted prompts recorded, so a change of
// wording in the controller has to be made here as well.
const QString kSolved = QStringLiteral("参数校验完成");
const QString kAddRefused = QStringLiteral("请正确输入转换前后的公共点坐标后再点击“添加点”按钮");
const QString kNoValidNumber = QStringLiteral("请输入有效的校验点序号");
const QString kNoSuchPoint = QStringLiteral("请选择已输入的校验点");

/// A common point as typed: "点A_x", "点A_y", "点A_X", "点A_Y".
using Typed = std::array<const char *, 4>;

// Returns the expected bytes unchanged. The name is relative to the test data folder, whose path
// is compiled in through TESSARO_UI_DATA_DIR.
std::string DataFile(const char *name) {
    return core::ReadWholeFile(std::string(TESSARO_UI_DATA_DIR) + "/" + name);
}

// The common-point log of @p points (numbered from 1, as typed), newest first.
std::string ExpectedLog(const std::vector<Typed> &points) {
    std::string log;
    // Counts down from the size to 1, so the unsigned index never wraps below zero and an empty
    // list gives an empty string.
    for (std::size_t k = points.size(); k >= 1; --k) {
        const Typed &p = points[k - 1];
        // An entry opens with a line break of its own, so the log of even a single point starts
        // with an empty line.
        log += "\r\n第" + std::to_string(k) + "点：\r\n";
        // The full-width indent and the blank after the comma belong to the expected bytes. The
        // line after this one has no blank in "(X,Y)", and evening the two out would break the
        // comparison.
        log += std::string("\u3000转前：(x, y)=( ") + p[0] + ", " + p[1] + " )\r\n";
        log += std::string("\u3000转后：(X,Y)=( ") + p[2] + ", " + p[3] + " )\r\n";
    }
    return log;
}

// Drives the controller through the fixture's form and scripted prompts. An answer has to be
// queued before the action that asks for it, which is why Save and Load push theirs first and the
// delete tests do the same by hand.
class CalibrationTest : public test_support::ControllerFixture<> {
protected:
    // The base set-up comes first, then the store is filled with the default sets and copied. The
    // copy has to be taken before a test solves or loads anything, because expected stores are
    // built from it.
    void SetUp() override {
        ControllerFixture::SetUp();
        controller.Store().SetDefaultParameters();
        defaults = controller.Store();
    }

    // Into Single (mode 0) or Batch (mode 1), then "校验参数" for the pair.
    void Enter(const QString &source, const QString &target, int mode = 0) {
        // The mode is entered and both systems are chosen before the action is sent, as
        // calibration works on the pair selected at that moment. The ASSERT at the end leaves just
        // this helper, so a failure here does not stop the calling test.
        controller.FormShow();
        controller.EnterMode(mode);
        form.SetSystemText(SystemList::Source, source);
        form.SetSystemText(SystemList::Target, target);
        controller.DispatchAction(1);
        ASSERT_TRUE(IsCalibration(controller.State()));
    }

    // Types a point into point A's four fields and presses "添加点".
    void Add(const Typed &point) {
        // Indexes 0 and 1 hold point A. Indexes 2 and 3 belong to the second point of the single
        // conversion and are left alone here.
        form.source[0] = QString::fromUtf8(point[0]);
        form.source[1] = QString::fromUtf8(point[1]);
        form.target[0] = QString::fromUtf8(point[2]);
        form.target[1] = QString::fromUtf8(point[3]);
        controller.AddCommonPoint();
    }

    // This is the same action number that Enter uses to open calibration; the page state decides
    // which of the two happens. Calling Solve before Enter would therefore not solve.
    void Solve() { controller.DispatchAction(1); }

    // "保存参数" with @p name typed and filter entry @p filter (from 0).
    void Save(const QString &name, int filter = 0) {
        // The name is placed in the temporary folder without its extension being completed, so
        // tests see what the controller itself adds to it.
        prompts.fileAnswers.push_back(FilePick{folder.filePath(name), filter});
        controller.DispatchAction(2);
    }

    // "载入参数" picking @p path.
    void Load(const QString &path) {
        // Takes a full path, unlike Save, so that files from the test data folder can be loaded
        // too.
        prompts.fileAnswers.push_back(FilePick{path, 0});
        controller.DispatchAction(0);
    }

    std::string Read(const QString &name) const { return test_support::Slurp(PathOf(name)); }

    // Needs at least one recorded prompt, since back() of an empty container is undefined. Tests
    // that go on to cause more prompts copy what they need from the record.
    const ScriptedPrompts::Record &LastRecord() const { return prompts.asked.back(); }

    // The store as it stood after SetUp. Comparing whole stores against a changed copy of it shows
    // a wrong write to any other set as well.
    core::ParameterStore defaults;
};

// --- Adding points ------------------------------------------------------------------

TEST_F(CalibrationTest, AddedPointsStandNewestFirstAndTheFieldsEmpty) {
    Enter(k54, k80);
    Add({"100", "200", "110", "220"});
    // Typed as "100" but expected as "100.0000": the log shows the number that was read, formatted
    // to four decimals, and not the typed text.
    EXPECT_EQ(controller.CommonPointLog(),
              ExpectedLog({{"100.0000", "200.0000", "110.0000", "220.0000"}}));
    // The focus returns to the first field so that the next point can be typed at once.
    EXPECT_EQ(form.focusMoves.back(), FocusTarget::SourceField0);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(form.source[i].isEmpty());
        EXPECT_TRUE(form.target[i].isEmpty());
    }

    Add({"300.0000", "400.0000", "310.0000", "420.0000"});
    // Written out instead of built by ExpectedLog, so this check also pins the layout which that
    // helper produces for the other tests.
    EXPECT_EQ(controller.CommonPointLog(), "\r\n第2点：\r\n"
                                           "\u3000转前：(x, y)=( 300.0000, 400.0000 )\r\n"
                                           "\u3000转后：(X,Y)=( 310.0000, 420.0000 )\r\n"
                                           "\r\n第1点：\r\n"
                                           "\u3000转前：(x, y)=( 100.0000, 200.0000 )\r\n"
                                           "\u3000转后：(X,Y)=( 110.0000, 220.0000 )\r\n");
    EXPECT_EQ(controller.CommonPoints().PointCount(), 2);
    // Points are stored in the order they were typed, though the log lists them in reverse. Index
    // 1 is the second point, whose typed Y was 420.0000.
    EXPECT_EQ(controller.CommonPoints().TargetY[1], 420);
    // A successful add shows no box, which later tests rely on when they take the first recorded
    // prompt as the one they caused.
    EXPECT_TRUE(prompts.asked.empty());
}

// A point with at least one field that cannot be used as a coordinate.
struct RefusedAddCase {
    const char *name;
    Typed typed;
};

class RefusedAddTest : public CalibrationTest,
                       public ::testing::WithParamInterface<RefusedAddCase> {};

TEST_P(RefusedAddTest, ShowsTheAddMessageAndChangesNothing) {
    Enter(k54, k80);
    // One good point goes in first, so that a refusal that cleared or extended the list would be
    // seen.
    Add({"1", "2", "3", "4"});
    const std::string log = controller.CommonPointLog();
    // Counted after the good add, because that add moves the focus itself.
    const std::size_t focusMoves = form.focusMoves.size();

    Add(GetParam().typed);

    EXPECT_EQ(prompts.Messages(), QStringList{kAddRefused});
    EXPECT_EQ(controller.CommonPoints().PointCount(), 1);
    EXPECT_EQ(controller.CommonPointLog(), log);
    EXPECT_EQ(form.focusMoves.size(), focusMoves);
    // The refused text stays in the fields for correction: in the "Letters" row, for example, the
    // second source field still reads "2a".
    EXPECT_EQ(form.source[0], QString::fromUtf8(GetParam().typed[0]));
    EXPECT_EQ(form.source[1], QString::fromUtf8(GetParam().typed[1]));
    EXPECT_EQ(form.target[0], QString::fromUtf8(GetParam().typed[2]));
}

// Names the row in test listings.
void PrintTo(const RefusedAddCase &row, std::ostream *os) {
    *os << row.name;
}

// The rows cover a gap in the last field alone, no input, a number with trailing letters, and
// "1e5000", which is well formed but beyond even the 80-bit long double with its limit near
// 1.19e4932.
INSTANTIATE_TEST_SUITE_P(Fields, RefusedAddTest,
                         ::testing::Values(RefusedAddCase{"TargetYEmpty", {"1", "2", "3", ""}},
                                           RefusedAddCase{"AllEmpty", {"", "", "", ""}},
                                           RefusedAddCase{"Letters", {"1", "2a", "3", "4"}},
                                           RefusedAddCase{"OutOfRange", {"1e5000", "2", "3", "4"}}),
                         ::testing_support::RowName());

// --- Deleting points -------------------------------------------------------------------

const std::vector<Typed> kThreePoints = {{"1.0000", "2.0000", "3.0000", "4.0000"},
                                         {"5.0000", "6.0000", "7.0000", "8.0000"},
                                         {"9.0000", "10.0000", "11.0000", "12.0000"}};

// One answer to the delete box, with the message and the list it must lead to. Text that is not a
// whole number and a whole number outside the list give different messages.
struct DeleteCase {
    const char *name;
    std::optional<QString> answer; ///< nothing: the input box is cancelled
    QStringList messages;
    std::vector<Typed> left; ///< the points afterwards, in order
};

class DeleteTest : public CalibrationTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, AsksForTheNumberAndRemovesOnlyAPointOfTheList) {
    const DeleteCase &row = GetParam();
    Enter(k54, k80);
    for (const Typed &point : kThreePoints) {
        Add(point);
    }
    // The adds before this have emptied the field, so a marker is needed to show whether the
    // delete clears it.
    form.source[0] = QStringLiteral("kept");
    const std::size_t focusMoves = form.focusMoves.size();
    // An empty optional plays the cancelled box, while an empty string plays OK pressed on an
    // empty field. The first ends silently and the second gives a message.
    prompts.textAnswers.push_back(row.answer);

    controller.DeleteCommonPoint();

    ASSERT_FALSE(prompts.asked.empty());
    // The adds recorded no prompt, so the first record is the input box. A refusal message would
    // come after it.
    const ScriptedPrompts::Record &box = prompts.asked.front();
    EXPECT_EQ(box.kind, ScriptedPrompts::Kind::Text);
    EXPECT_EQ(box.title, QStringLiteral("删除公共校验点"));
    EXPECT_EQ(box.text, QStringLiteral("请输入需要删除的点号"));
    // The proposed number is that of the newest point, which equals the number of points: three
    // here.
    EXPECT_EQ(box.preset, QStringLiteral("3"));
    EXPECT_EQ(prompts.Messages(), row.messages);
    EXPECT_EQ(controller.CommonPoints().PointCount(), static_cast<int>(row.left.size()));
    // ExpectedLog numbers the remaining points from 1 again. After point 1 is deleted, the point
    // 5.0000, 6.0000 must stand as number 1 and 9.0000, 10.0000 as number 2.
    EXPECT_EQ(controller.CommonPointLog(), ExpectedLog(row.left));
    // A delete leaves point A's fields and the focus alone.
    EXPECT_EQ(form.source[0], QStringLiteral("kept"));
    EXPECT_EQ(form.focusMoves.size(), focusMoves);
}

// Names the row in test listings.
void PrintTo(const DeleteCase &row, std::ostream *os) {
    *os << row.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Answers, DeleteTest,
    ::testing::Values(
        DeleteCase{.name = "TheProposedNewest", .answer = QStringLiteral("3"), .messages = {},
                   .left = {kThreePoints[0], kThreePoints[1]}},
        DeleteCase{.name = "TheFirstRenumbersTheRest", .answer = QStringLiteral("1"),
                   .messages = {}, .left = {kThreePoints[1], kThreePoints[2]}},
        DeleteCase{.name = "BlanksAroundTheNumber", .answer = QStringLiteral(" 2 "), .messages = {},
                   .left = {kThreePoints[0], kThreePoints[2]}},
        DeleteCase{.name = "Cancelled", .answer = std::nullopt, .messages = {},
                   .left = kThreePoints},
        DeleteCase{.name = "Letters", .answer = QStringLiteral("abc"), .messages = {kNoValidNumber},
                   .left = kThreePoints},
        DeleteCase{.name = "Nothing", .answer = QStringLiteral(""), .messages = {kNoValidNumber},
                   .left = kThreePoints},
        DeleteCase{.name = "Decimal", .answer = QStringLiteral("2.0"), .messages = {kNoValidNumber},
                   .left = kThreePoints},
        DeleteCase{.name = "OneAboveTheList", .answer = QStringLiteral("4"),
                   .messages = {kNoSuchPoint}, .left = kThreePoints},
        DeleteCase{.name = "Zero", .answer = QStringLiteral("0"), .messages = {kNoSuchPoint},
                   .left = kThreePoints},
        DeleteCase{.name = "Negative", .answer = QStringLiteral("-1"), .messages = {kNoSuchPoint},
                   .left = kThreePoints},
        DeleteCase{.name = "Huge", .answer = QStringLiteral("99999999999999999999"),
                   .messages = {kNoSuchPoint}, .left = kThreePoints}),
    ::testing_support::RowName());
// clang-format on

TEST_F(CalibrationTest, DeletingProposesTheNewestNumberDownToAnEmptyList) {
    Enter(k54, k80);
    Add(kThreePoints[0]);
    Add(kThreePoints[1]);
    // Accepts the proposal each time. With two points it is "2", and after that delete one point
    // is left and it is "1".
    for (const char *proposal : {"2", "1"}) {
        prompts.textAnswers.push_back(QString::fromUtf8(proposal));
        controller.DeleteCommonPoint();
        EXPECT_EQ(LastRecord().preset, QString::fromUtf8(proposal));
    }
    EXPECT_EQ(controller.CommonPoints().PointCount(), 0);
    EXPECT_EQ(controller.CommonPointLog(), "");

    // No answer is queued for this call, because on an empty list the controller shows a message
    // in place of the input box. As Messages() holds this one text, the two deletes before it were
    // silent.
    controller.DeleteCommonPoint();
    EXPECT_EQ(prompts.Messages(), QStringList{QStringLiteral("尚未输入公共校验点坐标，无法删除")});
    EXPECT_EQ(LastRecord().kind, ScriptedPrompts::Kind::Inform);
}

// --- Solving ------------------------------------------------------------------------------

struct SolveCase {
    const char *name;
    QString source;
    QString target;
    int mode; ///< entered from Single (0) or Batch (1)
    std::vector<Typed> points;
    // The place where the set is stored. Both orders of a pair share one slot: 54 to 80 and 80 to
    // 54 both use S54_80, with the set kept in the direction from 54 to 80.
    core::Slot slot;
    // The numbers are a, b, c, d in that order. In the "QuarterTurn" row {5, 7, 0, 1} takes x = 0,
    // y = 100 to X = 5 + 0*0 + 1*100 = 105 and Y = 7 + 0*100 - 1*0 = 7, the typed target.
    core::ParameterSet set;
};

class SolveTest : public CalibrationTest, public ::testing::WithParamInterface<SolveCase> {};

TEST_P(SolveTest, ReplacesOnlyThePairsSetAndShowsTheReport) {
    const SolveCase &row = GetParam();
    Enter(row.source, row.target, row.mode);
    for (const Typed &point : row.points) {
        Add(point);
    }
    const std::string log = controller.CommonPointLog();
    form.source[0] = QStringLiteral("kept");

    // Twice in a row: the same values both times.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Solve();
        // Built afresh from the defaults with one slot replaced, so the comparison fails if the
        // solve touches any other set or if the second run builds on the first.
        core::ParameterStore expected = defaults;
        expected.Set(row.slot, row.set);
        EXPECT_EQ(controller.Store(), expected);
        // A solve shows exactly one box, so the count is 1 after the first run and 2 after the
        // second. It is an ASSERT because LastRecord needs a record to return.
        ASSERT_EQ(prompts.asked.size(), static_cast<std::size_t>(run + 1));
        EXPECT_EQ(LastRecord().kind, ScriptedPrompts::Kind::Inform);
        EXPECT_EQ(LastRecord().text, kSolved);
    }
    // The details are the report of the set just solved.
    const auto source = core::SystemFromCaption(row.source.toStdString());
    const auto target = core::SystemFromCaption(row.target.toStdString());
    // Uses the row's expected set instead of the stored one, and the systems in the order the user
    // chose them. For an exchanged pair that order is the reverse of the direction in which the
    // set is kept.
    const calibration::CalibrationReport report =
        calibration::BuildCalibrationReport(*source, *target, controller.CommonPoints(), row.set);
    EXPECT_EQ(LastRecord().details.toStdString(), calibration::FormatCalibrationReport(report));
    // Beside it, the picture of the same residuals, once per solve.
    ASSERT_EQ(prompts.pictures.size(), 2U);
    // Computed from the same report as the details, so that the text and the picture cannot show
    // different residuals.
    EXPECT_EQ(prompts.pictures.back(),
              ui::CalibrationPicturePoints(controller.CommonPoints(), report));
    EXPECT_TRUE(IsCalibration(controller.State()));
    EXPECT_EQ(controller.CommonPointLog(), log);
    // Unlike adding a point, solving leaves half-typed input in the fields.
    EXPECT_EQ(form.source[0], QStringLiteral("kept"));

    // "返　回" goes back to the mode and keeps the list.
    controller.DispatchAction(3);
    EXPECT_EQ(controller.State(), row.mode == 0 ? PageState::Single : PageState::Batch);
    EXPECT_EQ(controller.CommonPoints().PointCount(), static_cast<int>(row.points.size()));
    // Leaving calibration must not drop or reset the solved set, as the conversions that follow
    // read it from the store.
    EXPECT_EQ(controller.Store().Get(row.slot), row.set);
}

// Names the row in test listings.
void PrintTo(const SolveCase &row, std::ostream *os) {
    *os << row.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, SolveTest,
    ::testing::Values(
        SolveCase{.name = "TwoPoints", .source = k54, .target = k80, .mode = 0,
                  .points = {{"0", "0", "10", "20"}, {"100", "0", "110", "20"}},
                  .slot = core::Slot::S54_80, .set = {10, 20, 1, 0}},
        // The same points typed the other way round for the opposite pair
        // solve the same set.
        SolveCase{.name = "ExchangedPair", .source = k80, .target = k54, .mode = 0,
                  .points = {{"10", "20", "0", "0"}, {"110", "20", "100", "0"}},
                  .slot = core::Slot::S54_80, .set = {10, 20, 1, 0}},
        SolveCase{.name = "QuarterTurn", .source = k54, .target = kCJ, .mode = 1,
                  .points = {{"0", "0", "5", "7"}, {"0", "100", "105", "7"}},
                  .slot = core::Slot::S54_CJ, .set = {5, 7, 0, 1}},
        SolveCase{.name = "ExchangedFromBatch", .source = kCJ, .target = k80, .mode = 1,
                  .points = {{"10", "20", "0", "0"}, {"110", "20", "100", "0"}},
                  .slot = core::Slot::S80_CJ, .set = {10, 20, 1, 0}},
        SolveCase{.name = "CustomSystems", .source = kM, .target = kN, .mode = 0,
                  .points = {{"0", "0", "1", "2"}, {"2", "0", "5", "2"}, {"0", "2", "1", "6"},
                             {"2", "2", "5", "6"}},
                  .slot = core::Slot::MN, .set = {1, 2, 2, 0}}),
    ::testing_support::RowName());
// clang-format on

struct RefusedSolveCase {
    const char *name;
    QString source;
    QString target;
    std::vector<Typed> points;
    QStringList messages;
    // A solve is refused in one of two ways. Too few points give a message and a normal return;
    // points that coincide on the solve's source side leave no distance to derive scale and turn
    // from, and core::Error is thrown with no message shown.
    const char *error; ///< the error the solve ends with, or nullptr
};

class RefusedSolveTest : public CalibrationTest,
                         public ::testing::WithParamInterface<RefusedSolveCase> {};

TEST_P(RefusedSolveTest, ChangesNoSet) {
    const RefusedSolveCase &row = GetParam();
    Enter(row.source, row.target);
    for (const Typed &point : row.points) {
        Add(point);
    }
    const std::string log = controller.CommonPointLog();
    // The error leaves DispatchAction as an exception, so it is caught here to let the checks
    // below run for both kinds of refusal.
    try {
        Solve();
        // Reached when the solve returned normally, which is right just for the rows that expect
        // no error.
        EXPECT_EQ(row.error, nullptr) << "no error";
    } catch (const core::Error &error) {
        ASSERT_NE(row.error, nullptr) << error.what();
        EXPECT_STREQ(error.what(), row.error);
    }
    EXPECT_EQ(prompts.Messages(), row.messages);
    // The whole store is compared, so a solve that wrote part of its result before failing would
    // be noticed.
    EXPECT_EQ(controller.Store(), defaults);
    EXPECT_EQ(controller.CommonPointLog(), log);
    EXPECT_TRUE(IsCalibration(controller.State()));
}

// Two points are the least that can work: the set has four unknowns and one common point supplies
// two equations.
const QString kTooFew = QStringLiteral("请至少输入两组校验用公共点方可计算转换参数");

// Names the row in test listings.
void PrintTo(const RefusedSolveCase &row, std::ostream *os) {
    *os << row.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedSolveTest,
    ::testing::Values(
        RefusedSolveCase{.name = "NoPoint", .source = k54, .target = k80, .points = {},
                         .messages = {kTooFew}, .error = nullptr},
        RefusedSolveCase{.name = "OnePoint", .source = k54, .target = k80,
                         .points = {{"0", "0", "10", "20"}}, .messages = {kTooFew},
                         .error = nullptr},
        RefusedSolveCase{.name = "OneSourcePoint", .source = k54, .target = k80,
                         .points = {{"5", "5", "10", "20"}, {"5", "5", "110", "20"},
                                    {"5", "5", "7", "9"}},
                         .messages = {}, .error = "Invalid floating point operation"},
        // Exchanged: the typed targets are the solve's sources.
        RefusedSolveCase{.name = "OneTargetPointOfAnExchangedPair", .source = k80, .target = k54,
                         .points = {{"10", "20", "5", "5"}, {"110", "20", "5", "5"}},
                         .messages = {}, .error = "Invalid floating point operation"}),
    ::testing_support::RowName());
// clang-format on

TEST_F(CalibrationTest, ASetWithoutInverseIsStoredAndTheDetailsSayWhyNoReport) {
    // Every point has the same target: c = d = 0, which no point can be
    // converted back through.
    Enter(k54, k80);
    // The sources lie 100 apart, so the solve itself succeeds. The targets coincide, and the one
    // set that takes both points to (10, 20) has a = 10, b = 20 and nothing depending on x or y.
    Add({"0", "0", "10", "20"});
    Add({"100", "0", "10", "20"});
    Solve();
    // The set is stored even though no report can be made from it. The report is the step that
    // needs the way back from target to source, so it alone fails.
    EXPECT_EQ(controller.Store().Get(core::Slot::S54_80), (core::ParameterSet{10, 20, 0, 0}));
    // The text is the same as after a full success; the missing report shows in the details alone.
    EXPECT_EQ(LastRecord().text, kSolved);
    EXPECT_EQ(LastRecord().details,
              QStringLiteral("无法生成校验报告：Invalid floating point operation"));
    // Nor is there a picture.
    EXPECT_TRUE(prompts.pictures.empty());
}

// Ties the two pages together: the set solved in calibration is the one a single conversion then
// applies, with no save or reload in between.
TEST_F(CalibrationTest, LaterConversionsUseTheSolvedSet) {
    Enter(k54, k80);
    Add({"0", "0", "10", "20"});
    Add({"100", "0", "110", "20"});
    Solve();
    // Has to come before the next action 0, which converts on the Single page but opens the load
    // dialog during calibration.
    controller.DispatchAction(3);
    ASSERT_EQ(controller.State(), PageState::Single);

    // Both points of the page are filled: x and y of the first, then x and y of the second.
    form.source = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("-3.5"),
                   QStringLiteral("4")};
    controller.DispatchAction(0);
    // The solved set {10, 20, 1, 0} is a plain shift, so 1 + 10 = 11 and 2 + 20 = 22, and for the
    // second point -3.5 + 10 = 6.5 and 4 + 20 = 24.
    EXPECT_EQ(form.target[0], QStringLiteral("11.0000"));
    EXPECT_EQ(form.target[1], QStringLiteral("22.0000"));
    EXPECT_EQ(form.target[2], QStringLiteral("6.5000"));
    EXPECT_EQ(form.target[3], QStringLiteral("24.0000"));
}

// A new user's calibration: ten common points, one with a 10 cm blunder in
// X. The report marks it; once deleted, the next solve fits better.
class BlunderTest : public CalibrationTest {
protected:
    // σ₀ as the details show it.
    static double Sigma0(const QString &details) {
        // Captures the digits and dots between "±" and " m". If the report's wording changes, the
        // check below fails and prints the details, and the returned value is then 0.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("σ₀ = ±([0-9.]+) m")).match(details);
        EXPECT_TRUE(match.hasMatch()) << details;
        return match.captured(1).toDouble();
    }
    // The residual lines of the details marked "超限", by point number.
    static QStringList Suspects(const QString &details) {
        // Depends on the report ending its lines with a bare line feed and putting the mark last;
        // anything after the mark, even a carriage return, would hide the line.
        QStringList numbers;
        for (const QString &line : details.split(QLatin1Char('\n'))) {
            if (line.endsWith(QStringLiteral("超限"))) {
                // The columns are padded with blanks. simplified() trims the line and folds runs
                // of blanks into one, so the first field is the point number.
                numbers << line.simplified().section(QLatin1Char(' '), 0, 0);
            }
        }
        return numbers;
    }
};

TEST_F(BlunderTest, TheReportMarksTheBlunderAndDeletingItLowersSigma0) {
    // Points 54 -> 80 on a 3 x 4 km area through a slightly turned and
    // scaled set, with millimetre noise; point 6 is 10 cm off in X.
    const core::ParameterSet truth{-58.37L, -58.81L, 1.0000042L, 0.0000173L};
    // Produces the targets from the known set. The same object later gives the exact position that
    // the solved set is measured against.
    const core::PreparedTransform forward(truth, core::TransformDirection::Forward);
    // Millimetres added to X and Y, one row per point. They stay within 3 mm, far below the 100 mm
    // blunder.
    const double noiseMm[10][2] = {{2, -1}, {-3, 2},  {1, 3}, {-2, -2}, {3, 0},
                                   {0, 1},  {-1, -3}, {2, 2}, {-3, 1},  {1, -2}};
    Enter(k54, k80);
    for (int i = 0; i < 10; ++i) {
        // Four columns 1000 m apart, with a step of 37 m per point so that the grid is not
        // perfectly regular. For i = 5 this gives x = 2570000 + 1000 + 185 = 2571185.
        const core::Real x = 2570000.0L + 1000.0L * (i % 4) + 37.0L * i;
        // The integer division i / 4 picks the row. For i = 5 it is 1, so y = 430000 + 1500 - 105
        // = 431395.
        const core::Real y = 430000.0L + 1500.0L * (i / 4) - 21.0L * i;
        core::Point target = forward.Apply(x, y);
        // Index 5 is the sixth point added and so number 6 in the list. Its noise in X is 0, which
        // leaves the blunder at exactly 0.1 m.
        target.first += static_cast<core::Real>(noiseMm[i][0]) / 1000 + (i == 5 ? 0.1L : 0);
        target.second += static_cast<core::Real>(noiseMm[i][1]) / 1000;
        // Typed holds plain pointers, so the texts are kept in an array that outlives the call to
        // Add.
        const std::string texts[4] = {core::FormatCoordinate(x), core::FormatCoordinate(y),
                                      core::FormatCoordinate(target.first),
                                      core::FormatCoordinate(target.second)};
        Add({texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str()});
    }
    ASSERT_EQ(controller.CommonPoints().PointCount(), 10);

    Solve();
    ASSERT_EQ(LastRecord().text, kSolved);
    // Copied, because the second solve replaces the last record.
    const QString first = LastRecord().details;
    // The list must be exactly "6". A blunder also pulls the fitted set towards itself and
    // enlarges the other residuals, and none of those may be marked.
    EXPECT_EQ(Suspects(first), QStringList{QStringLiteral("6")}) << first;
    const double sigmaWithBlunder = Sigma0(first);

    // The points after number 6 move up by one, so the good point that was number 7 is number 6 in
    // the second report.
    prompts.textAnswers.push_back(QStringLiteral("6"));
    controller.DeleteCommonPoint();
    ASSERT_EQ(controller.CommonPoints().PointCount(), 9);
    Solve();
    const QString second = LastRecord().details;
    EXPECT_TRUE(Suspects(second).isEmpty()) << second;
    const double sigmaWithout = Sigma0(second);
    EXPECT_LT(sigmaWithout, sigmaWithBlunder / 5);
    // With noise of at most 3 mm per coordinate, a fit without the blunder should stay below 5 mm.
    EXPECT_LT(sigmaWithout, 0.005);
    // The set now lies within a few millimetres of the truth over the area.
    const core::Point check = core::FourParameterTransform(
        controller.Store(), core::Slot::S54_80, core::TransformDirection::Forward, 2571500, 431000);
    // Positions are compared rather than the four parameters. So far from the origin, a change of
    // 0.000001 in c moves X by about 2.57 m, which a offsets, so single parameters may differ
    // although the positions inside the area agree.
    const core::Point exact = forward.Apply(2571500, 431000);
    EXPECT_NEAR(static_cast<double>(check.first - exact.first), 0, 0.005);
    EXPECT_NEAR(static_cast<double>(check.second - exact.second), 0, 0.005);
}

// --- The parameter file -------------------------------------------------------------------

TEST_F(CalibrationTest, SaveLoadSaveGivesTheSameFile) {
    Enter(k54, kCJ);
    Add({"1", "2", "3", "4"});
    // Typed without an extension; the first file type completes it to defaults.pcs.
    Save(QStringLiteral("defaults"));

    const QString saved = folder.filePath(QStringLiteral("defaults.pcs"));
    // A successful save leaves two records, the dialog and then the message, and the indexes used
    // below build on that.
    ASSERT_EQ(prompts.asked.size(), 2u);
    // A copy and not a reference, because more prompts are recorded before it is compared with the
    // open dialog.
    const FileDialogSpec dialog = prompts.asked[0].dialog;
    EXPECT_EQ(prompts.asked[0].kind, ScriptedPrompts::Kind::SaveFile);
    EXPECT_EQ(dialog.title, QStringLiteral("保存配置参数文件"));
    // Until a file has been picked, the dialogs start in the current directory.
    EXPECT_EQ(dialog.directory, QDir::currentPath());
    EXPECT_EQ(dialog.filters, (std::vector<FileFilter>{
                                  {QStringLiteral("坐标参数文件(*.pcs)"), QStringLiteral("*.pcs")},
                                  {QStringLiteral("标准配置文件(*.ini)"), QStringLiteral("*.ini")},
                                  {QStringLiteral("所有文件(*.*)"), QStringLiteral("*.*")}}));
    EXPECT_EQ(dialog.selectedFilter, 0);
    // The path follows "\n\r", in that order, unlike the "\r\n" of the point log.
    EXPECT_EQ(prompts.Messages(),
              QStringList{QStringLiteral("参数已保存到：\n\r") +
                          QDir::toNativeSeparators(QFileInfo(saved).absoluteFilePath())});
    // Compared byte for byte with the stored file, so section order, number format and line ends
    // are fixed too. The common point added above must not appear in it.
    EXPECT_EQ(Read(QStringLiteral("defaults.pcs")), DataFile("calibration/defaults.pcs"));
    EXPECT_EQ(form.focusMoves.back(), FocusTarget::FourthActionButton);

    // Loading brings the saved values back, keeps the points and empties
    // the fields.
    controller.Store().Set(core::Slot::MN, {1, 2, 3, 4});
    // Two sets are now wrong, one of them outside the chosen pair, so the load has to restore more
    // than the pair being calibrated.
    controller.Store().Set(core::Slot::S54_80, {});
    form.source[0] = QStringLiteral("12.0000");
    Load(saved);
    // Records 0 and 1 are the save dialog and its message, so the open dialog is number 2.
    EXPECT_EQ(prompts.asked[2].kind, ScriptedPrompts::Kind::OpenFile);
    EXPECT_EQ(prompts.asked[2].dialog.title, QStringLiteral("打开配置参数文件"));
    EXPECT_EQ(prompts.asked[2].dialog.filters, dialog.filters);
    EXPECT_EQ(prompts.asked[2].dialog.selectedFilter, 0);
    EXPECT_EQ(LastRecord().text, QStringLiteral("转换参数已加载"));
    EXPECT_TRUE(form.source[0].isEmpty());
    EXPECT_EQ(form.focusMoves.back(), FocusTarget::FourthActionButton);
    EXPECT_EQ(controller.CommonPoints().PointCount(), 1);
    EXPECT_FALSE(controller.CommonPointLog().empty());

    Save(QStringLiteral("again.pcs"));
    // Shows that reading and writing lose no digits: the values came from the first file and give
    // the same bytes again.
    EXPECT_EQ(Read(QStringLiteral("again.pcs")), Read(QStringLiteral("defaults.pcs")));
}

struct NameCase {
    const char *name;
    const char *typed;
    // 0 is *.pcs, 1 is *.ini and 2 is all files, in the order the dialog lists them.
    int filter; ///< from 0
    const char *written;
};

class SaveNameTest : public CalibrationTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SaveNameTest, CompletesTheNameByTheChosenFileType) {
    const NameCase &row = GetParam();
    Enter(k54, k80);
    Save(QString::fromUtf8(row.typed), row.filter);
    const QString written = folder.filePath(QString::fromUtf8(row.written));
    EXPECT_TRUE(QFileInfo(written).isFile());
    // The folder must hold this one name, so neither a file under the uncompleted name nor a
    // temporary file may be left behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              QStringList{QString::fromUtf8(row.written)});
    EXPECT_EQ(prompts.Messages(),
              QStringList{QStringLiteral("参数已保存到：\n\r") +
                          QDir::toNativeSeparators(QFileInfo(written).absoluteFilePath())});
}

// Names the row in test listings.
void PrintTo(const NameCase &row, std::ostream *os) {
    *os << row.name;
}

// The extension is compared without regard to case, so "abc.PCS" stays as it is. A different
// extension is extended and not replaced: "abc.ini" saved as *.pcs becomes "abc.ini.pcs". The last
// file type adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, SaveNameTest,
    ::testing::Values(
        NameCase{.name = "PcsAdded", .typed = "abc", .filter = 0, .written = "abc.pcs"},
        NameCase{.name = "UpperPcsKept", .typed = "abc.PCS", .filter = 0, .written = "abc.PCS"},
        NameCase{.name = "IniGetsPcs", .typed = "abc.ini", .filter = 0, .written = "abc.ini.pcs"},
        NameCase{.name = "IniAdded", .typed = "abc", .filter = 1, .written = "abc.ini"},
        NameCase{.name = "AllFilesAsTyped", .typed = "abc", .filter = 2, .written = "abc"},
        NameCase{.name = "ChineseName", .typed = "参数", .filter = 0, .written = "参数.pcs"}),
    ::testing_support::RowName());

struct FailedSaveCase {
    const char *name;
    const char *typed; ///< saved with the third file type, so as typed
    // True for the row that relies on the system refusing a write into a read-only folder.
    bool needsPermissions;
};

class FailedSaveTest : public CalibrationTest,
                       public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSaveTest, LeavesTheOldFileTheFolderAndTheFocus) {
    const FailedSaveCase &row = GetParam();
    // Permission bits do not stop root, so the save would succeed there and the row could not show
    // a failure.
    if (row.needsPermissions && geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    const std::string old = "[54-80]\r\na=1\r\n";
    // A name the file system takes, but with no room for the temporary
    // file's longer name beside it.
    const QString longName(250, QLatin1Char('p'));
    // Common Linux file systems allow 255 bytes per name, so 250 letters fit while anything more
    // than five bytes longer does not.
    Put(longName, old);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.pcs")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("read_only")));
    Put(QStringLiteral("read_only/in_folder.pcs"), old);
    // Has to come after the file was put inside, since taking away the write permission also stops
    // new files from being created there.
    QFile::setPermissions(folder.filePath(QStringLiteral("read_only")),
                          QFile::ReadOwner | QFile::ExeOwner);

    Enter(k54, k80);
    // Taken after Enter, so that a difference later on can come from the failed save alone.
    const QString folderBefore = controller.DialogFolder();
    const std::size_t focusMoves = form.focusMoves.size();
    // The row holds the short word LONG in place of the 250 letters; the other names do not
    // contain it and pass unchanged.
    const QString typed = QString::fromUtf8(row.typed).replace(QStringLiteral("LONG"), longName);
    try {
        Save(typed, 2);
        ADD_FAILURE() << "saved";
    } catch (const core::Error &error) {
        // The error has to name the file the user asked for by its full path, and not just the
        // temporary file written beside it.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(folder.filePath(typed)))
            << error.what();
    }
    // The permission is given back before the checks, in every row, so that the temporary folder
    // with the file inside can be removed at the end.
    QFile::setPermissions(folder.filePath(QStringLiteral("read_only")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The controller shows no box for this failure; it lets the error pass to its caller.
    EXPECT_EQ(prompts.Messages(), QStringList());
    EXPECT_EQ(form.focusMoves.size(), focusMoves);
    EXPECT_EQ(controller.DialogFolder(), folderBefore);
    EXPECT_EQ(Read(longName), old);
    EXPECT_EQ(Read(QStringLiteral("read_only/in_folder.pcs")), old);
    // The three entries are the long-named file, folder.pcs and read_only. A fourth would be a
    // leftover temporary file or a created "missing" folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
}

// Names the row in test listings.
void PrintTo(const FailedSaveCase &row, std::ostream *os) {
    *os << row.name;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FailedSaveTest,
    ::testing::Values(FailedSaveCase{"NoRoomForTheTemporaryFile", "LONG", false},
                      FailedSaveCase{"AFolderOfThatName", "folder.pcs", false},
                      FailedSaveCase{"MissingFolder", "missing/p.pcs", false},
                      FailedSaveCase{"ReadOnlyFolder", "read_only/in_folder.pcs", true}),
    ::testing_support::RowName());

TEST_F(CalibrationTest, LoadingALowerCaseSectionChangesOnlyItsKey) {
    Enter(kM, kN);
    Load(QString::fromStdString(std::string(TESSARO_UI_DATA_DIR) + "/ui/lower_case_mn.ini"));
    core::ParameterStore expected = defaults;
    // The expected store is the defaults with one value changed, so a load merges what the file
    // contains and does not reset the keys it leaves out.
    expected.SetValue(core::Slot::MN, core::ParameterField::C, 2.5L);
    EXPECT_EQ(controller.Store(), expected);
    EXPECT_EQ(prompts.Messages(), QStringList{QStringLiteral("转换参数已加载")});
}

// A value that does not read used to be skipped without a word, the load
// reported as complete: the message now names each such key. The other keys
// are read all the same, and a key that is missing is no fault.
TEST_F(CalibrationTest, LoadingNamesTheValuesThatDoNotRead) {
    Enter(kM, kN);
    // Three values do not read: one with a decimal comma, one with text after the number, and one
    // written as the full-width zero that the message shows. Line b stands between them and must
    // still be taken.
    const QString path = Put(QStringLiteral("typo.pcs"), "[54-CJ]\r\n"
                                                         "a=-2531700,5\r\n"
                                                         "b=-374000\r\n"
                                                         "[m-n]\r\n"
                                                         "C = 1 ; 比例\r\n"
                                                         "d=\xEF\xBC\x90\r\n");
    Load(path);
    core::ParameterStore expected = defaults;
    expected.SetValue(core::Slot::S54_CJ, core::ParameterField::B, -374000);
    EXPECT_EQ(controller.Store(), expected);
    // The section and key names keep the file's own spelling, but blanks around the equals sign
    // are dropped: "C = 1 ; 比例" is reported as "C=1 ; 比例".
    EXPECT_EQ(prompts.Messages(), QStringList{QStringLiteral("转换参数已加载\n"
                                                             "以下参数无法读取，保持原值：\n"
                                                             "[54-CJ] a=-2531700,5\n"
                                                             "[m-n] C=1 ; 比例\n"
                                                             "[m-n] d=０")});
    // Unreadable values do not make the load a failure, so the focus moves on just as after a
    // complete one.
    EXPECT_EQ(form.focusMoves.back(), FocusTarget::FourthActionButton);
}

TEST_F(CalibrationTest, CancelledDialogsChangeNothing) {
    Enter(k54, k80);
    // A set that differs from the defaults, so that a cancelled load that reset the store would be
    // noticed.
    controller.Store().Set(core::Slot::MN, {1, 2, 3, 4});
    const core::ParameterStore store = controller.Store();
    // One cancelled answer for the load and one for the save, used in that order by the two
    // actions below.
    prompts.fileAnswers = {std::nullopt, std::nullopt};
    controller.DispatchAction(0);
    controller.DispatchAction(2);
    EXPECT_EQ(controller.Store(), store);
    EXPECT_EQ(prompts.Messages(), QStringList());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(controller.DialogFolder(), QDir::currentPath());
}

TEST_F(CalibrationTest, EachDialogStartsWhereTheLastFileWas) {
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    Enter(k54, k80);
    Save(QStringLiteral("first.pcs"));
    // Queued by hand, because Save places its names in the fixture's own folder and this file has
    // to go somewhere else.
    prompts.fileAnswers.push_back(FilePick{other.filePath(QStringLiteral("second.ini")), 1});
    controller.DispatchAction(2);
    // A save records a dialog and a message, so the dialogs are numbers 0, 2 and 4. The second one
    // starts where first.pcs was written.
    EXPECT_EQ(prompts.asked[2].dialog.directory, QFileInfo(folder.path()).absoluteFilePath());

    Load(folder.filePath(QStringLiteral("first.pcs")));
    // Saving and loading share one remembered folder: the open dialog starts where second.ini was
    // saved, and the file picked in it then moves the folder back.
    EXPECT_EQ(prompts.asked[4].dialog.directory, QFileInfo(other.path()).absoluteFilePath());
    EXPECT_EQ(controller.DialogFolder(), QFileInfo(folder.path()).absoluteFilePath());
}

} // namespace
} // namespace ui
