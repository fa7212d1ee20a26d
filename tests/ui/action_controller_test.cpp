// The window's logic without widgets: page states and captions, the action
// dispatch, focus rules, the pairing of the custom systems, the field check
// and the conversion of two typed points.
#include "ui/action_controller.h"

#include "tests/ui/controller_fixture.h"

#include "core/error.h"
#include "ui/help_text.h"
#include "ui/ui_texts.h"

#include <gtest/gtest.h>

#include <functional>

namespace ui {
namespace {

// Drives an ActionController through its public calls and checks what it leaves in an in-memory
// form, in a list of scripted prompts and in its own state. Tables of rows cover page changes,
// focus, refusals, pairing, field checks, conversion and credit colours; single tests cover
// sequences that don't fit a row. A typical test enters a page, fills the form directly, sends one
// action tag and compares the outcome. Tags mean different actions on different pages, so the page
// entered first decides what a tag does. Texts are compared exactly, and a prompt that was not
// expected makes most tables fail.
class ControllerTest : public test_support::ControllerFixture<> {
protected:
    // Replaces the four source fields at once: point A's two coordinates, then point B's two. The
    // texts are stored as given, with no call to ValidateOnExit, so a test can hand the controller
    // "2570000" or "12a" as well as the normalised "2570000.0000". An empty string empties its
    // field.
    void TypeSource(const std::array<const char *, 4> &texts) {
        for (int i = 0; i < 4; ++i) {
            form.source[static_cast<std::size_t>(i)] =
                QString::fromUtf8(texts[static_cast<std::size_t>(i)]);
        }
    }
};

// --- Page states ------------------------------------------------------------------

using Steps = std::function<void(ActionController &, MemoryForm &)>;

// The steps of @p steps, one after another.
Steps Seq(std::initializer_list<Steps> steps) {
    // The steps are copied into a vector that the closure owns, because the array behind an
    // initializer_list ends with the full expression, long before a test runs the sequence. The
    // result is itself a Steps, so sequences nest: SingleCalibration holds EnterSingle, which
    // holds Start and Mode(0).
    return [list = std::vector<Steps>(steps)](ActionController &c, MemoryForm &f) {
        for (const Steps &step : list) {
            step(c, f);
        }
    };
}
Steps Press(int tag) {
    return [tag](ActionController &c, MemoryForm &) { c.DispatchAction(tag); };
}
// A step that enters a work mode: tag 0 leads to Single and tag 1 to Batch. The tables run it from
// Home, after Start or after a Press(3) that went back there.
Steps Mode(int tag) {
    return [tag](ActionController &c, MemoryForm &) { c.EnterMode(tag); };
}
// The first step of the sequences: showing the form leads to Home, where the "Home" row expects
// the timer to run.
void Start(ActionController &c, MemoryForm &) {
    c.FormShow();
}
// The same call goes in and out of help, so running this step twice after Start ends on Home again
// with the timer running, as the row "HelpAndBack" checks.
void ToggleHelp(ActionController &c, MemoryForm &) {
    c.ToggleHelp();
}
// "校验参数" with a pair of systems chosen.
void Calibrate(ActionController &c, MemoryForm &f) {
    // The pair has to be set before the action: with a prompt text or the same system on both
    // sides, tag 1 is refused with a message and the page stays as it was. Run this from Single or
    // Batch, since tag 1 is a different button once calibration is open.
    f.SetSystemText(SystemList::Source, k54);
    f.SetSystemText(SystemList::Target, k80);
    c.DispatchAction(1);
}
// Keep these four in this order. The two calibration sequences copy the two entry sequences while
// they are built, and variables of one source file are initialised from top to bottom, so a
// sequence moved above its parts would copy an object not yet constructed.
const Steps EnterSingle = Seq({Start, Mode(0)});
const Steps EnterBatch = Seq({Start, Mode(1)});
const Steps SingleCalibration = Seq({EnterSingle, Calibrate});
const Steps BatchCalibration = Seq({EnterBatch, Calibrate});

// Lists just the differences from a default WorkControls, which is what the Single rows expect
// with `.controls = {}`. A changed default therefore shifts the expectation for Single as well as
// for the fields not set here.
WorkControls BatchControls() {
    WorkControls controls;
    controls.pointAShown = false;
    controls.pointBShown = false;
    controls.distanceShown = false;
    controls.batchLogsShown = true;
    return controls;
}
// Shared by calibration from Single and from Batch, which must look the same. The batch logs are
// left at the default here, so a return to Batch has to show them again;
// "BackFromBatchCalibration" checks that by expecting BatchControls().
WorkControls CalibrationControls() {
    WorkControls controls;
    controls.systemListsEnabled = false;
    controls.pointBShown = false;
    controls.targetFieldsReadOnly = false;
    controls.distanceShown = false;
    controls.calibrationShown = true;
    return controls;
}

// One path through the pages and what must be seen at its end. The fields from modeFrame to
// controls are compared in work states alone, so the Home and Help rows leave them empty. Rows use
// designated initialisers, which must follow the order of declaration: a field moved here has to
// move in the rows too.
struct StateCase {
    const char *name;
    Steps steps;
    PageState state;
    QString modeFrame;
    // Empty in plain Single and Batch. In calibration it holds the plain name of the mode
    // underneath, while modeFrame holds that name with "[校验参数]" added.
    QString workPage;
    std::array<QString, 4> captions;
    // Indexed by action tag, like captions.
    std::array<bool, 4> enabled;
    WorkControls controls;
    bool timer;
};

// Indexed by action tag. The two-character captions have an ideographic space (U+3000) between the
// characters; the comparison is exact, so an ordinary space would fail.
const std::array<QString, 4> kSingleCaptions = {
    QStringLiteral("计\u3000算"), QStringLiteral("校验参数"), QStringLiteral("清\u3000空"),
    QStringLiteral("返\u3000回")};
// Differs from Single at tags 0 and 2: the third button saves the result here, where in Single it
// clears the fields.
const std::array<QString, 4> kBatchCaptions = {
    QStringLiteral("开始转换"), QStringLiteral("校验参数"), QStringLiteral("保存结果"),
    QStringLiteral("返\u3000回")};
// The same set for both calibration states, because the mode below shows in the frame and page
// captions and not on the buttons.
const std::array<QString, 4> kCalibrationCaptions = {
    QStringLiteral("载入参数"), QStringLiteral("确\u3000定"), QStringLiteral("保存参数"),
    QStringLiteral("返\u3000回")};
constexpr std::array<bool, 4> kAllEnabled = {true, true, true, true};
constexpr std::array<bool, 4> kSaveResultDisabled = {true, true, false, true};
// Does double duty in the rows: the frame caption of the plain mode, and in calibration both the
// page caption and the first part of the frame caption, "独立坐标转换[校验参数]".
const QString kSingle = QStringLiteral("独立坐标转换");
const QString kBatch = QStringLiteral("批量坐标转换");

// Mixes in WithParamInterface instead of deriving from TestWithParam, because ControllerTest
// already serves as a test fixture and TestWithParam would bring in a second ::testing::Test base.
// The other parameterised classes built on ControllerTest do the same.
class PageStateTest : public ControllerTest, public ::testing::WithParamInterface<StateCase> {};

// Runs the row's steps on a new controller and form, then compares the final state. Nothing is
// checked between steps, so a path that needs an intermediate check gets a row of its own, as
// "Help" and "HelpAndBack" do.
TEST_P(PageStateTest, CaptionsControlsAndTimer) {
    const StateCase &row = GetParam();
    row.steps(controller, form);
    EXPECT_EQ(controller.State(), row.state);
    // These paths must be silent. That includes entering calibration, since Calibrate chooses two
    // different systems first.
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(controller.TimerRunning(), row.timer);
    // Home and Help have no action buttons to describe and their rows hold empty placeholders, so
    // the comparison ends here for them.
    if (!IsWorkState(row.state)) {
        return;
    }
    EXPECT_EQ(controller.ModeFrameCaption(), row.modeFrame);
    EXPECT_EQ(controller.WorkPageCaption(), row.workPage);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(controller.ActionCaption(i), row.captions[static_cast<std::size_t>(i)]);
        EXPECT_EQ(controller.ActionEnabled(i), row.enabled[static_cast<std::size_t>(i)]);
    }
    // Compares the whole struct, so a control that changed without being named in the row also
    // fails.
    EXPECT_EQ(controller.Controls(), row.controls);
}

// Names the row in test listings.
void PrintTo(const StateCase &row, std::ostream *os) {
    *os << row.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Transitions, PageStateTest,
    ::testing::Values(
        StateCase{.name = "Home", .steps = Start, .state = PageState::Home, .modeFrame = {},
                  .workPage = {}, .captions = {}, .enabled = {}, .controls = {}, .timer = true},
        StateCase{.name = "Help", .steps = Seq({Start, ToggleHelp}), .state = PageState::Help,
                  .modeFrame = {}, .workPage = {}, .captions = {}, .enabled = {}, .controls = {},
                  .timer = false},
        StateCase{.name = "HelpAndBack", .steps = Seq({Start, ToggleHelp, ToggleHelp}),
                  .state = PageState::Home, .modeFrame = {}, .workPage = {}, .captions = {},
                  .enabled = {}, .controls = {}, .timer = true},
        StateCase{.name = "Single", .steps = EnterSingle, .state = PageState::Single,
                  .modeFrame = kSingle, .workPage = {}, .captions = kSingleCaptions,
                  .enabled = kAllEnabled, .controls = {}, .timer = false},
        StateCase{.name = "Batch", .steps = EnterBatch, .state = PageState::Batch,
                  .modeFrame = kBatch, .workPage = {}, .captions = kBatchCaptions,
                  .enabled = kSaveResultDisabled, .controls = BatchControls(), .timer = false},
        StateCase{.name = "SingleCalibration", .steps = SingleCalibration,
                  .state = PageState::SingleCalibration,
                  .modeFrame = kSingle + QStringLiteral("[校验参数]"), .workPage = kSingle,
                  .captions = kCalibrationCaptions, .enabled = kAllEnabled,
                  .controls = CalibrationControls(), .timer = false},
        // Calibration entered from Batch before any run: "保存参数" can
        // still be pressed.
        StateCase{.name = "BatchCalibration", .steps = BatchCalibration,
                  .state = PageState::BatchCalibration,
                  .modeFrame = kBatch + QStringLiteral("[校验参数]"), .workPage = kBatch,
                  .captions = kCalibrationCaptions, .enabled = kAllEnabled,
                  .controls = CalibrationControls(), .timer = false},
        StateCase{.name = "BackFromSingleCalibration", .steps = Seq({SingleCalibration, Press(3)}),
                  .state = PageState::Single, .modeFrame = kSingle, .workPage = {},
                  .captions = kSingleCaptions, .enabled = kAllEnabled, .controls = {},
                  .timer = false},
        // Back in Batch, "保存结果" still waits for a run.
        StateCase{.name = "BackFromBatchCalibration", .steps = Seq({BatchCalibration, Press(3)}),
                  .state = PageState::Batch, .modeFrame = kBatch, .workPage = {},
                  .captions = kBatchCaptions, .enabled = kSaveResultDisabled,
                  .controls = BatchControls(), .timer = false},
        StateCase{.name = "BackFromSingleToHome", .steps = Seq({EnterSingle, Press(3)}),
                  .state = PageState::Home, .modeFrame = {}, .workPage = {}, .captions = {},
                  .enabled = {}, .controls = {}, .timer = true},
        StateCase{.name = "BatchThenSingleEnablesClear",
                  .steps = Seq({EnterBatch, Press(3), Mode(0)}), .state = PageState::Single,
                  .modeFrame = kSingle, .workPage = {}, .captions = kSingleCaptions,
                  .enabled = kAllEnabled, .controls = {}, .timer = false}),
    ::testing_support::RowName());
// clang-format on

// --- Focus after each action -------------------------------------------------------------

struct FocusCase {
    // Splits a path in two: before brings the page up and may move the focus freely, action is the
    // step whose focus move is judged.
    const char *name;
    Steps before;
    Steps action;
    std::optional<FocusTarget> focus; ///< nothing: the focus does not move
};

class FocusTest : public ControllerTest, public ::testing::WithParamInterface<FocusCase> {};

// A row either names the target on which the focus must end, or says that the action must leave it
// alone.
TEST_P(FocusTest, MovesTheFocusAsTheActionSays) {
    const FocusCase &row = GetParam();
    row.before(controller, form);
    // The parameter file's dialogs are cancelled.
    prompts.fileAnswers.push_back(std::nullopt);
    // Taken after the row's first part, because entering a page moves the focus as well. Without
    // this baseline, "ConvertInSingle" would count the move made by entering Single.
    const std::size_t movesBefore = form.focusMoves.size();
    row.action(controller, form);
    if (row.focus) {
        // An assertion that ends the test, since back() on an empty list is undefined. It also
        // makes sure that the last entry comes from this action and not from the steps before it.
        ASSERT_GT(form.focusMoves.size(), movesBefore);
        // Looks at the last move, so an action may pass through other targets on its way.
        EXPECT_EQ(form.focusMoves.back(), *row.focus);
    } else {
        // Compares the count and not the target, so a move to the place that already had the focus
        // fails too.
        EXPECT_EQ(form.focusMoves.size(), movesBefore);
    }
}

// Names the row in test listings.
void PrintTo(const FocusCase &row, std::ostream *os) {
    *os << row.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Actions, FocusTest,
    ::testing::Values(
        FocusCase{.name = "EnterSingle", .before = Start, .action = Mode(0),
                  .focus = FocusTarget::SourceSystemList},
        FocusCase{.name = "EnterBatch", .before = Start, .action = Mode(1),
                  .focus = FocusTarget::SourceSystemList},
        FocusCase{.name = "BeginCalibration", .before = EnterSingle, .action = Calibrate,
                  .focus = FocusTarget::SourceField0},
        FocusCase{.name = "ClearInSingle", .before = EnterSingle, .action = Press(2),
                  .focus = FocusTarget::SourceField0},
        FocusCase{.name = "ConvertInSingle", .before = EnterSingle, .action = Press(0),
                  .focus = std::nullopt},
        FocusCase{.name = "LoadParameters", .before = SingleCalibration, .action = Press(0),
                  .focus = FocusTarget::FourthActionButton},
        FocusCase{.name = "SaveParameters", .before = BatchCalibration, .action = Press(2),
                  .focus = FocusTarget::FourthActionButton},
        FocusCase{.name = "BackFromSingleCalibration", .before = SingleCalibration,
                  .action = Press(3), .focus = FocusTarget::SourceField0},
        FocusCase{.name = "BackFromBatchCalibration", .before = BatchCalibration,
                  .action = Press(3), .focus = FocusTarget::FirstActionButton},
        FocusCase{.name = "BackFromSingle", .before = EnterSingle, .action = Press(3),
                  .focus = std::nullopt},
        FocusCase{.name = "IntoHelp", .before = Start, .action = ToggleHelp,
                  .focus = FocusTarget::HelpView},
        FocusCase{.name = "OutOfHelp", .before = Seq({Start, ToggleHelp}), .action = ToggleHelp,
                  .focus = std::nullopt}),
    ::testing_support::RowName());
// clang-format on

// --- Clearing, going back, entering calibration ----------------------------------------------

TEST_F(ControllerTest, ClearEmptiesEveryEntryFieldInOrder) {
    EnterSingle(controller, form);
    TypeSource({"1", "2", "3", "4"});
    // The target and distance fields get text as well, as after a conversion, so that a field the
    // action passed over would still hold its digit below.
    form.target = {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                   QStringLiteral("8")};
    form.distance = QStringLiteral("9");
    // Tag 2 clears in Single alone; in Batch and in calibration the same tag is a save button.
    controller.DispatchAction(2);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(form.source[i].isEmpty());
        EXPECT_TRUE(form.target[i].isEmpty());
    }
    EXPECT_TRUE(form.distance.isEmpty());
    // Clearing must not leave the page.
    EXPECT_EQ(controller.State(), PageState::Single);
}

TEST_F(ControllerTest, BackFromAModeResetsTheListsAndTheLineCountButKeepsTheRest) {
    EnterBatch(controller, form);
    Choose(k54, kCJ);
    // From here to the parameter set, one value is put into each part of the state, so that the
    // checks after going back can tell what was reset from what was kept.
    controller.BatchEntries().AddSource(1, 100.5L, 200.25L);
    controller.Batch().LineCount = 3;
    controller.Batch().SourceExtension = ".prn";
    controller.CommonPoints().Add(1, 2, 3, 4);
    controller.Store().Set(core::Slot::MN, {1, 2, 3, 4});
    // A copy taken before the action, not a reference, so the later comparison would notice a
    // changed parameter.
    const core::ParameterStore store = controller.Store();

    controller.DispatchAction(3);

    EXPECT_EQ(controller.State(), PageState::Home);
    // The lists return to their prompts, which count as no system chosen. The next mode therefore
    // starts without a pair.
    EXPECT_EQ(form.SystemText(SystemList::Source), texts::kSourcePrompt);
    EXPECT_EQ(form.SystemText(SystemList::Target), texts::kTargetPrompt);
    EXPECT_EQ(controller.Batch().LineCount, 0);
    EXPECT_EQ(controller.Batch().SourceExtension, ".prn");
    // The log outlives the way back to Home. It is emptied by the next entry into Batch, as the
    // end of this test shows.
    EXPECT_EQ(controller.BatchSourceLog().EntryCount(), 1u);
    EXPECT_EQ(controller.CommonPoints().PointCount(), 1);
    EXPECT_EQ(controller.Store(), store);

    // A new entry into Batch starts with empty logs and a reset state.
    const auto generation = controller.BatchLogGeneration();
    controller.EnterMode(1);
    EXPECT_EQ(controller.BatchSourceLog().EntryCount(), 0u);
    EXPECT_EQ(controller.Batch().SourceExtension, "");
    // Checks just that the number differs, not by how much. The entry count alone could not show
    // that the log was started anew if it had been empty before.
    EXPECT_NE(controller.BatchLogGeneration(), generation);
}

// The return from calibration must not reset as EnterMode(1) does: entering Batch empties the
// logs, coming back to it keeps the one entry added before calibration began.
TEST_F(ControllerTest, BackFromBatchCalibrationKeepsTheBatchLogs) {
    EnterBatch(controller, form);
    controller.BatchEntries().AddSource(1, 100.5L, 200.25L);
    Calibrate(controller, form);
    controller.DispatchAction(3);
    EXPECT_EQ(controller.State(), PageState::Batch);
    EXPECT_EQ(controller.BatchSourceLog().EntryCount(), 1u);
}

// A pair of list texts with which calibration must not start.
struct RefusedCalibrationCase {
    const char *name;
    QString source;
    QString target;
};

class RefusedCalibrationTest : public ControllerTest,
                               public ::testing::WithParamInterface<RefusedCalibrationCase> {};

// The source texts and the common point are there because a calibration that does start clears
// both. Finding "1" and one point afterwards shows that the refusal comes before the clearing.
TEST_P(RefusedCalibrationTest, AsksToChooseTheSystemsAndChangesNothing) {
    EnterSingle(controller, form);
    Choose(GetParam().source, GetParam().target);
    TypeSource({"1", "2", "3", "4"});
    controller.CommonPoints().Add(1, 2, 3, 4);

    controller.DispatchAction(1);

    // Compares the whole list, so a second message fails as well as a missing one.
    EXPECT_EQ(prompts.Messages(), QStringList{QStringLiteral("请先选择转换前后的坐标系")});
    EXPECT_EQ(controller.State(), PageState::Single);
    EXPECT_EQ(form.source[0], QStringLiteral("1"));
    EXPECT_EQ(controller.CommonPoints().PointCount(), 1);
}

// Names the row in test listings.
void PrintTo(const RefusedCalibrationCase &row, std::ostream *os) {
    *os << row.name;
}

// Covers the two reasons for a refusal: both lists on the same system, and a list still on its
// prompt, on either side or on both.
INSTANTIATE_TEST_SUITE_P(
    Pairs, RefusedCalibrationTest,
    ::testing::Values(RefusedCalibrationCase{"SameSystem", k54, k54},
                      RefusedCalibrationCase{"NoSource", texts::kSourcePrompt, k80},
                      RefusedCalibrationCase{"NoTarget", k54, texts::kTargetPrompt},
                      RefusedCalibrationCase{"NeitherChosen", texts::kSourcePrompt,
                                             texts::kTargetPrompt}),
    ::testing_support::RowName());

// Fills everything that an earlier calibration could leave behind, then checks that the start
// empties the fields, the points and the log but keeps the chosen pair. The pair is k80 to k54,
// the reverse of the one in Calibrate, so both directions are known to be accepted.
TEST_F(ControllerTest, CalibrationStartsEmptyEvenAfterAnEarlierOne) {
    EnterSingle(controller, form);
    Choose(k80, k54);
    TypeSource({"1", "2", "3", "4"});
    form.distance = QStringLiteral("5.0000");
    controller.CommonPoints().Add(1, 2, 3, 4);
    controller.SetCommonPointLog("\r\n第1点：\r\n");

    controller.DispatchAction(1);

    EXPECT_EQ(controller.State(), PageState::SingleCalibration);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(controller.CommonPoints().PointCount(), 0);
    EXPECT_EQ(controller.CommonPointLog(), "");
    EXPECT_TRUE(form.source[0].isEmpty());
    EXPECT_TRUE(form.distance.isEmpty());
    // The pair stays chosen for the whole calibration.
    EXPECT_EQ(form.SystemText(SystemList::Source), k80);
    // Later steps depend on the pair, so clearing the fields must not send the lists back to their
    // prompts.
    EXPECT_EQ(form.SystemText(SystemList::Target), k54);

    controller.SetCommonPointLog("\r\n第1点：\r\n");
    // The log is cleared on leaving as well as on starting. It is filled again just before,
    // because otherwise the empty log from the start would pass this check without proving
    // anything.
    controller.DispatchAction(3);
    EXPECT_EQ(controller.CommonPointLog(), "");
}

// On Home the tags must do nothing, including 2, which would clear the typed "1" in Single, and 1,
// which would ask for a pair of systems. The values 4 and -1 lie outside the four buttons and must
// be ignored too.
TEST_F(ControllerTest, ActionsOutsideTheWorkPageDoNothing) {
    Start(controller, form);
    TypeSource({"1", "2", "3", "4"});
    for (int tag : {0, 1, 2, 3, 4, -1}) {
        controller.DispatchAction(tag);
    }
    EXPECT_EQ(controller.State(), PageState::Home);
    EXPECT_EQ(form.source[0], QStringLiteral("1"));
    EXPECT_TRUE(prompts.asked.empty());
}

// --- The custom systems stay paired -----------------------------------------------------------

struct PairCase {
    // The texts of both lists before a choice, the choice itself, and both texts after the
    // pairing.
    const char *name;
    QString source; ///< before the choice
    QString target; ///< before the choice
    // 0 is the source list and 1 the target list. The test casts it to SystemList, so the values
    // have to match that enum.
    int tag;        ///< the list chosen from
    QString chosen; ///< the item chosen
    QString newSource;
    QString newTarget;
};

class PairCustomSystemsTest : public ControllerTest,
                              public ::testing::WithParamInterface<PairCase> {};

// Follows the order a list widget would give: the new item is in the list first, then
// PairCustomSystems is told which list changed. It reads that list and may rewrite the other one.
TEST_P(PairCustomSystemsTest, KeepsMAndNTogether) {
    const PairCase &row = GetParam();
    Choose(row.source, row.target);
    form.SetSystemText(static_cast<SystemList>(row.tag), row.chosen);
    controller.PairCustomSystems(row.tag);
    EXPECT_EQ(form.SystemText(SystemList::Source), row.newSource);
    EXPECT_EQ(form.SystemText(SystemList::Target), row.newTarget);
}

// Names the row in test listings.
void PrintTo(const PairCase &row, std::ostream *os) {
    *os << row.name;
}

// The rows state three rules. Choosing kM as source or kN as target brings in the other one.
// Leaving one of them sends the other list to its prompt: from kM and kN, choosing k54 as source
// gives k54 and the target prompt. Between other systems nothing is touched, not even when both
// lists end on k54; that pair is refused later, when it is used.
INSTANTIATE_TEST_SUITE_P(Choices, PairCustomSystemsTest,
                         ::testing::Values(PairCase{.name = "SourceMBringsN",
                                                    .source = texts::kSourcePrompt,
                                                    .target = texts::kTargetPrompt,
                                                    .tag = 0,
                                                    .chosen = kM,
                                                    .newSource = kM,
                                                    .newTarget = kN},
                                           PairCase{.name = "TargetNBringsM",
                                                    .source = texts::kSourcePrompt,
                                                    .target = k80,
                                                    .tag = 1,
                                                    .chosen = kN,
                                                    .newSource = kM,
                                                    .newTarget = kN},
                                           PairCase{.name = "SourceLeavesM",
                                                    .source = kM,
                                                    .target = kN,
                                                    .tag = 0,
                                                    .chosen = k54,
                                                    .newSource = k54,
                                                    .newTarget = texts::kTargetPrompt},
                                           PairCase{.name = "TargetLeavesN",
                                                    .source = kM,
                                                    .target = kN,
                                                    .tag = 1,
                                                    .chosen = k80,
                                                    .newSource = texts::kSourcePrompt,
                                                    .newTarget = k80},
                                           PairCase{.name = "FixedSourceKeepsTarget",
                                                    .source = k54,
                                                    .target = k80,
                                                    .tag = 0,
                                                    .chosen = kCJ,
                                                    .newSource = kCJ,
                                                    .newTarget = k80},
                                           PairCase{.name = "FixedTargetKeepsSource",
                                                    .source = k80,
                                                    .target = kCJ,
                                                    .tag = 1,
                                                    .chosen = k54,
                                                    .newSource = k80,
                                                    .newTarget = k54},
                                           PairCase{.name = "SameSystemIsLeftAlone",
                                                    .source = k54,
                                                    .target = k80,
                                                    .tag = 1,
                                                    .chosen = k54,
                                                    .newSource = k54,
                                                    .newTarget = k54}),
                         ::testing_support::RowName());

// --- Leaving an entry field ------------------------------------------------------------------

struct ExitCase {
    const char *name;
    const char *typed;
    // For a refused text this equals typed, because a refusal must leave the user's input for
    // correction.
    const char *shown; ///< the text after leaving
    bool accepted;
};

class ValidateOnExitTest : public ControllerTest, public ::testing::WithParamInterface<ExitCase> {};

// The text is passed by reference and rewritten in place, while the return value says whether it
// may stay. The prompt is checked with it: one message for a refusal, none for an accepted text.
TEST_P(ValidateOnExitTest, NormalisesOrRefuses) {
    const ExitCase &row = GetParam();
    QString text = QString::fromUtf8(row.typed);
    EXPECT_EQ(controller.ValidateOnExit(text), row.accepted);
    EXPECT_EQ(text, QString::fromUtf8(row.shown));
    EXPECT_EQ(prompts.Messages(),
              row.accepted ? QStringList() : QStringList{QStringLiteral("不允许输入非数字")});
}

// Names the row in test listings.
void PrintTo(const ExitCase &row, std::ostream *os) {
    *os << row.name;
}

// An accepted number is rewritten with four decimals, so "12.3" becomes "12.3000" and "1e3"
// becomes "1000.0000". An empty field is accepted and stays empty, but a lone blank is refused
// even though a blank before a digit is dropped. Only a point serves as decimal separator, and
// full-width digits do not count as digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, ValidateOnExitTest,
    ::testing::Values(
        ExitCase{.name = "Decimals", .typed = "12.3", .shown = "12.3000", .accepted = true},
        ExitCase{.name = "Negative", .typed = "-0.5", .shown = "-0.5000", .accepted = true},
        ExitCase{.name = "LeadingBlank", .typed = " 7", .shown = "7.0000", .accepted = true},
        ExitCase{.name = "Exponent", .typed = "1e3", .shown = "1000.0000", .accepted = true},
        ExitCase{.name = "RoundsToFourDecimals",
                 .typed = "2531725.21758066",
                 .shown = "2531725.2176",
                 .accepted = true},
        // The value goes through a double: 2.00005 lies just
        // below the half there, 1.00005 just above.
        ExitCase{
            .name = "HalfBelowInDouble", .typed = "2.00005", .shown = "2.0000", .accepted = true},
        ExitCase{
            .name = "HalfAboveInDouble", .typed = "1.00005", .shown = "1.0001", .accepted = true},
        ExitCase{.name = "Empty", .typed = "", .shown = "", .accepted = true},
        ExitCase{.name = "Unchanged", .typed = "100.0000", .shown = "100.0000", .accepted = true},
        ExitCase{.name = "Letter", .typed = "12a", .shown = "12a", .accepted = false},
        ExitCase{.name = "DecimalComma", .typed = "1,5", .shown = "1,5", .accepted = false},
        ExitCase{.name = "LoneBlank", .typed = " ", .shown = " ", .accepted = false},
        ExitCase{.name = "FullWidthDigits", .typed = "１２", .shown = "１２", .accepted = false}),
    ::testing_support::RowName());

// "1e400" is a well-formed number, but a double ends near 1.8e308. This case is raised as
// core::Error and not answered with the prompt for texts that are no number, and the field keeps
// its text.
TEST_F(ControllerTest, LeavingAFieldBeyondTheDoubleRangeIsAnOverflow) {
    QString text = QStringLiteral("1e400");
    try {
        controller.ValidateOnExit(text);
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test,
        // so the checks after the catch block are skipped in that case.
        FAIL() << "no error";
    } catch (const core::Error &error) {
        EXPECT_STREQ(error.what(), "Floating point overflow");
    }
    EXPECT_EQ(text, QStringLiteral("1e400"));
    EXPECT_TRUE(prompts.asked.empty());
}

// --- Converting two points ----------------------------------------------------------------

struct ConvertCase {
    // Two points, typed as A's pair and then B's pair, and what the run must leave in the form.
    const char *name;
    QString source;
    QString target;
    std::array<const char *, 4> typed;
    // Three outcomes are told apart: a number for a converted point, an empty text for a point
    // with an empty coordinate, and a stale text for a field the run did not write.
    std::array<const char *, 4> results; ///< the target fields afterwards
    // Written when both points were converted, otherwise the stale text stays. It is measured
    // between the typed coordinates: in "BeijingToGuangzhou" they differ by 30 and 40, giving
    // 50.0000, while the results there lie about 49.9963 apart.
    const char *distance;                ///< the distance field afterwards
    // Empty for a text that is no number and for an unusable pair, both of which pass in silence.
    // A number out of range does bring a message, as "1e5000" shows.
    QStringList messages;
};

// What the target fields and the distance showed before the run.
constexpr std::array<const char *, 4> kStale = {"stale0", "stale1", "stale2", "stale3"};
// None of the stale texts can come out of a conversion, so finding one proves that the field was
// not written. An empty start value could not be told from a result that was written empty.
constexpr const char *kStaleDistance = "stale";

class ConvertSinglePointsTest : public ControllerTest,
                                public ::testing::WithParamInterface<ConvertCase> {};

// Both points go through one press of tag 0 and are judged separately. In "OnlyA", B has just one
// coordinate, so both of its results become empty while A is converted as usual.
TEST_P(ConvertSinglePointsTest, WritesResultsAndTheSourceDistance) {
    const ConvertCase &row = GetParam();
    EnterSingle(controller, form);
    Choose(row.source, row.target);
    TypeSource(row.typed);
    for (std::size_t i = 0; i < 4; ++i) {
        form.target[i] = QString::fromUtf8(kStale[i]);
    }
    form.distance = QString::fromUtf8(kStaleDistance);
    // Counted after entering Single, which moves the focus itself; the conversion must add no
    // further move.
    const std::size_t focusMoves = form.focusMoves.size();

    controller.DispatchAction(0);

    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(form.target[i], QString::fromUtf8(row.results[i]));
    }
    EXPECT_EQ(form.distance, QString::fromUtf8(row.distance));
    EXPECT_EQ(prompts.Messages(), row.messages);
    EXPECT_EQ(form.focusMoves.size(), focusMoves);
    // A conversion leaves the choice in the source list as it was, even when the pair was
    // unusable.
    EXPECT_EQ(form.SystemText(SystemList::Source), row.source);
}

// Names the row in test listings.
void PrintTo(const ConvertCase &row, std::ostream *os) {
    *os << row.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Points, ConvertSinglePointsTest,
    ::testing::Values(
        ConvertCase{.name = "BeijingToGuangzhou", .source = k54, .target = kCJ,
                    .typed = {"2570000", "430000", "2570030", "430040"},
                    .results = {"40155.7325", "43391.9779", "40185.9255", "43431.8278"},
                    .distance = "50.0000", .messages = {}},
        ConvertCase{.name = "BeijingToXian", .source = k54, .target = k80,
                    .typed = {"2570000", "430000", "2570030", "430040"},
                    .results = {"2569941.6300", "429941.1900", "2569971.6300", "429981.1900"},
                    .distance = "50.0000", .messages = {}},
        ConvertCase{.name = "GuangzhouToBeijing", .source = kCJ, .target = k54,
                    .typed = {"40155.7325", "43391.9779", "", ""},
                    .results = {"2570000.0000", "430000.0000", "", ""}, .distance = kStaleDistance,
                    .messages = {}},
        ConvertCase{.name = "NormalisedTexts", .source = k54, .target = kCJ,
                    .typed = {"2570000.0000", "430000.0000", "2570030.0000", "430040.0000"},
                    .results = {"40155.7325", "43391.9779", "40185.9255", "43431.8278"},
                    .distance = "50.0000", .messages = {}},
        ConvertCase{.name = "OnlyA", .source = k54, .target = k80,
                    .typed = {"2570000", "430000", "", "430040"},
                    .results = {"2569941.6300", "429941.1900", "", ""}, .distance = kStaleDistance,
                    .messages = {}},
        ConvertCase{.name = "OnlyB", .source = k54, .target = k80,
                    .typed = {"", "", "2570030", "430040"},
                    .results = {"", "", "2569971.6300", "429981.1900"}, .distance = kStaleDistance,
                    .messages = {}},
        ConvertCase{.name = "BothEmpty", .source = k54, .target = k80, .typed = {"", "", "", ""},
                    .results = {"", "", "", ""}, .distance = kStaleDistance, .messages = {}},
        ConvertCase{.name = "CustomOnTheZeroSet", .source = kM, .target = kN,
                    .typed = {"2570000", "430000", "2570030", "430040"},
                    .results = {"0.0000", "0.0000", "0.0000", "0.0000"}, .distance = "50.0000",
                    .messages = {}},
        ConvertCase{.name = "SameSystem", .source = k54, .target = k54,
                    .typed = {"2570000", "430000", "2570030", "430040"}, .results = kStale,
                    .distance = kStaleDistance, .messages = {}},
        ConvertCase{.name = "SourceOnItsPrompt", .source = texts::kSourcePrompt, .target = k80,
                    .typed = {"2570000", "430000", "2570030", "430040"}, .results = kStale,
                    .distance = kStaleDistance, .messages = {}},
        ConvertCase{.name = "TargetOnItsPrompt", .source = k54, .target = texts::kTargetPrompt,
                    .typed = {"2570000", "430000", "2570030", "430040"}, .results = kStale,
                    .distance = kStaleDistance, .messages = {}},
        // A text that is no number skips its point without a word.
        ConvertCase{.name = "NotANumberSkipsThePoint", .source = k54, .target = k80,
                    .typed = {"12a", "430000", "2570030", "430040"},
                    .results = {"stale0", "stale1", "2569971.6300", "429981.1900"},
                    .distance = kStaleDistance, .messages = {}},
        // A number beyond the range asks for a number and does not count.
        ConvertCase{.name = "OutOfRangeAsksForANumber", .source = k54, .target = k80,
                    .typed = {"2570000", "430000", "1e5000", "1"},
                    .results = {"2569941.6300", "429941.1900", "stale2", "stale3"},
                    .distance = kStaleDistance, .messages = {QStringLiteral("请输入数字")}},
        ConvertCase{.name = "DistanceOfNegativeCoordinates", .source = k54, .target = k80,
                    .typed = {"-3", "0", "0", "-4"},
                    .results = {"-61.3700", "-58.8100", "-58.3700", "-62.8100"},
                    .distance = "5.0000", .messages = {}}),
    ::testing_support::RowName());
// clang-format on

TEST_F(ControllerTest, ConvertingTwiceWritesTheSameTexts) {
    // The second press starts with results and a distance already in the form. It must read the
    // source fields alone, so the texts cannot drift from one run to the next.
    EnterSingle(controller, form);
    Choose(k54, kCJ);
    TypeSource({"2570000", "430000", "2570030", "430040"});
    controller.DispatchAction(0);
    const auto first = form.target;
    controller.DispatchAction(0);
    EXPECT_EQ(form.target, first);
    EXPECT_EQ(form.distance, QStringLiteral("50.0000"));
}

// The inverse through a set whose c and d are zero is 0/0. The run stops at
// that point: what it wrote before stays, nothing after is written.
class InverseOnZeroSetTest : public ControllerTest {
protected:
    // The base SetUp runs first, since the lines after it use the controller and form. The
    // parameter set has to be overwritten with zeros here because it does not start that way: the
    // row "BeijingToXian" shifts its points by -58.3700 and -58.8100. The direction k80 to k54 is
    // the one that needs the inverse.
    void SetUp() override {
        ControllerTest::SetUp();
        EnterSingle(controller, form);
        controller.Store().Set(core::Slot::S54_80, {});
        Choose(k80, k54);
        for (std::size_t i = 0; i < 4; ++i) {
            form.target[i] = QString::fromUtf8(kStale[i]);
        }
        form.distance = QString::fromUtf8(kStaleDistance);
    }

    // Presses convert and checks what both tests share: the error text, a distance that was not
    // written, and a page that did not change. It returns void because FAIL needs that; FAIL
    // leaves this helper but not the test that called it, whose own checks still run.
    void ExpectInvalidOperation() {
        try {
            controller.DispatchAction(0);
            FAIL() << "no error";
        } catch (const core::Error &error) {
            EXPECT_STREQ(error.what(), "Invalid floating point operation");
        }
        EXPECT_EQ(form.distance, QString::fromUtf8(kStaleDistance));
        EXPECT_EQ(controller.State(), PageState::Single);
    }
};

// Point A is empty, so its results are written as empty texts without any arithmetic. That makes
// the order visible: A's stale texts are gone while B, where the division fails, keeps its own.
TEST_F(InverseOnZeroSetTest, StopsAtPointBWithPointAAlreadyWritten) {
    TypeSource({"", "", "2570030", "430040"});
    ExpectInvalidOperation();
    EXPECT_EQ(form.target[0], QString());
    EXPECT_EQ(form.target[1], QString());
    EXPECT_EQ(form.target[2], QStringLiteral("stale2"));
    EXPECT_EQ(form.target[3], QStringLiteral("stale3"));
}

// With B empty, a run that went on after the error would write empty texts for it. The remaining
// "stale3" shows that the run ended at A.
TEST_F(InverseOnZeroSetTest, StopsAtPointAAndLeavesPointB) {
    TypeSource({"2570000", "430000", "", ""});
    ExpectInvalidOperation();
    EXPECT_EQ(form.target[0], QStringLiteral("stale0"));
    EXPECT_EQ(form.target[3], QStringLiteral("stale3"));
}

TEST_F(ControllerTest, AFailureIsReportedWithAFullStop) {
    // The error texts of the core carry no full stop, as the exact comparisons above show. It is
    // added when the error is shown, so a message that already ended in one would get two.
    controller.ReportFailure(QStringLiteral("Invalid floating point operation"));
    // Ends the test if nothing was asked, because the next lines index the first prompt.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, ScriptedPrompts::Kind::Error);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Invalid floating point operation."));
}

// --- Credit line and about --------------------------------------------------------------------

struct ColourCase {
    // Three draws in the order they are taken, and the colour they must give, written as red,
    // green, blue.
    const char *name;
    std::array<int, 3> draws;
    RgbColour colour;
};

// Needs no controller or form, since PickCreditsColour is a free function that takes its source of
// numbers as an argument. Fixed draws make the result exact.
class CreditsColourTest : public ::testing::TestWithParam<ColourCase> {};

// Each component is its draw plus 3, and the draws fill blue, green and red in that order. In the
// row "Order" the draws 0, 100, 249 give blue 3, green 103 and red 252, so the colour reads {252,
// 103, 3}.
TEST_P(CreditsColourTest, FirstDrawIsBlueLastIsRed) {
    const ColourCase &row = GetParam();
    std::size_t next = 0;
    // at() throws if a fourth number is asked for, and the check on next catches a call that takes
    // fewer than three.
    const RgbColour colour = PickCreditsColour([&] { return row.draws.at(next++); });
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(colour, row.colour);
}

// Names the row in test listings.
void PrintTo(const ColourCase &row, std::ostream *os) {
    *os << row.name;
}

// The first two rows fix the ends of the range, 0 to 3 and 249 to 252. The last two use unequal
// draws, because equal ones could not reveal a swapped order.
INSTANTIATE_TEST_SUITE_P(Draws, CreditsColourTest,
                         ::testing::Values(ColourCase{"Lowest", {0, 0, 0}, {3, 3, 3}},
                                           ColourCase{"Highest", {249, 249, 249}, {252, 252, 252}},
                                           ColourCase{"Order", {0, 100, 249}, {252, 103, 3}},
                                           ColourCase{"Reversed", {249, 0, 10}, {13, 3, 252}}),
                         ::testing_support::RowName());

// Uses the controller's own source of numbers, so it can check the bounds but no particular
// colour. The bounds 3 and 252 are those of the rows "Lowest" and "Highest" above; many calls make
// a value outside them likely to show.
TEST_F(ControllerTest, CreditColoursStayWithinTheirRange) {
    for (int i = 0; i < 300; ++i) {
        const RgbColour colour = controller.NextCreditsColour();
        for (const int component : {colour.red, colour.green, colour.blue}) {
            ASSERT_GE(component, 3);
            ASSERT_LE(component, 252);
        }
    }
}

TEST_F(ControllerTest, AboutShowsTheAboutText) {
    controller.ShowAbout();
    // The expected text comes from the same function the window uses, so this checks that it is
    // shown once and unchanged, not what it says.
    EXPECT_EQ(prompts.Messages(), QStringList{AboutText()});
    // Shown as information, unlike ReportFailure, which asks with the kind Error.
    EXPECT_EQ(prompts.asked[0].kind, ScriptedPrompts::Kind::Inform);
}

} // namespace
} // namespace ui
