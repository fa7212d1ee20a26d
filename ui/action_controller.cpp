/*
 * Turns button presses, list choices and field exits into changes of a small state (page, mode,
 * calibration flag, busy counter) and into texts written through the form. The const functions
 * read that state and compute captions, enabled buttons and visible controls from it, so a handler
 * changes the state and does not touch the controls themselves. DispatchAction is the hub: it maps
 * a button's position and the current state to an operation, here or in the batch and calibration
 * parts of the class. Conversion takes its route from the captions in the two system lists and its
 * parameters from the shared store. An exception leaves a handler at once, so the order of steps
 * decides what has already changed by then.
 */
#include "ui/action_controller.h"

#include "core/conversion_route.h"
#include "core/coordinate_system.h"
#include "core/error.h"
#include "core/four_parameter_transform.h"
#include "core/number_text.h"
#include "ui/help_text.h"
#include "ui/text_conversion.h"
#include "ui/ui_texts.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cmath>

namespace ui {
namespace {

QString CaptionOf(core::CoordinateSystem system) {
    return FromUtf8(core::Caption(system));
}

QString Format(core::Real value) {
    return QString::fromStdString(core::FormatCoordinate(value));
}

} // namespace

ActionController::ActionController(Prompts &prompts, FormView &form)
    : m_prompts(prompts), m_form(form) {}

// --- File dialogs ------------------------------------------------------------

QString ActionController::DialogFolder() const {
    return m_dialogFolder.isEmpty() ? QDir::currentPath() : m_dialogFolder;
}

void ActionController::RememberFile(const QString &path) {
    // The path is made absolute now, so a later change of the process's current folder does not
    // move the remembered one.
    m_dialogFolder = QFileInfo(path).absolutePath();
}

// --- State and view -----------------------------------------------------------

PageState ActionController::State() const {
    // The mode and the calibration flag count only on the work page; on Home and Help they keep
    // their last values without effect.
    switch (m_page) {
    case Page::Home:
        return PageState::Home;
    case Page::Help:
        return PageState::Help;
    case Page::Work:
        break;
    }
    if (m_mode == Mode::Single) {
        return m_calibrating ? PageState::SingleCalibration : PageState::Single;
    }
    return m_calibrating ? PageState::BatchCalibration : PageState::Batch;
}

QString ActionController::ModeCaption() const {
    return m_mode == Mode::Single ? texts::kSingleMode : texts::kBatchMode;
}

QString ActionController::ModeFrameCaption() const {
    // Three cases: no value means no run, an empty text means a run that has no progress to show
    // yet, and any other text is the progress itself.
    if (m_runCaption) {
        return m_runCaption->isEmpty() ? ModeCaption() : *m_runCaption;
    }
    return m_calibrating ? ModeCaption() + texts::kCalibrationSuffix : ModeCaption();
}

QString ActionController::ModeFrameHint() const {
    return m_runCaption ? texts::kEscStopsRun : QString();
}

QString ActionController::WorkPageCaption() const {
    return m_calibrating || m_runCaption ? ModeCaption() : QString();
}

// The position in each table is the tag that DispatchAction switches on, so reordering captions
// here needs the same change there.
QString ActionController::ActionCaption(int index) const {
    static const QString kSingle[4] = {texts::kConvert, texts::kCalibrate, texts::kClear,
                                       texts::kBack};
    static const QString kBatch[4] = {texts::kStartBatch, texts::kCalibrate, texts::kSaveResult,
                                      texts::kBack};
    static const QString kCalibration[4] = {texts::kLoadParameters, texts::kSolve,
                                            texts::kSaveParameters, texts::kBack};
    if (index < 0 || index > 3) {
        return {};
    }
    if (m_calibrating) {
        return kCalibration[index];
    }
    return m_mode == Mode::Single ? kSingle[index] : kBatch[index];
}

bool ActionController::ActionEnabled(int index) const {
    // The counter is tested first, so a running operation disables all four buttons, whatever the
    // mode.
    if (m_busy > 0) {
        return false;
    }
    // "保存结果" waits for a batch run. In calibration the same button saves
    // the parameters, which needs no run, so there it is always enabled.
    if (index == 2 && m_mode == Mode::Batch && !m_calibrating) {
        return m_saveResultEnabled;
    }
    return true;
}

WorkControls ActionController::Controls() const {
    // The defaults describe Single, so that mode needs no branch. Calibration is tested before
    // Batch because calibration started from Batch also needs point A's fields, which Batch hides.
    WorkControls controls;
    if (m_calibrating) {
        controls.systemListsEnabled = false;
        controls.pointBShown = false;
        controls.targetFieldsReadOnly = false;
        controls.distanceShown = false;
        controls.calibrationShown = true;
    } else if (m_mode == Mode::Batch) {
        controls.pointAShown = false;
        controls.pointBShown = false;
        controls.distanceShown = false;
        controls.batchLogsShown = true;
    }
    if (m_busy > 0) {
        controls.systemListsEnabled = false;
    }
    return controls;
}

void ActionController::ClearBatchLogs() {
    m_batchLog.Clear();
    // BatchLogModel::Sync needs the new number to tell a refilled log from a grown one. If 5
    // entries were replaced by 8 between two looks, the counts alone would suggest 3 new rows
    // above 5 unchanged ones.
    ++m_batchLogGeneration;
}

void ActionController::SetRunCaption(std::optional<QString> progress) {
    m_runCaption = std::move(progress);
}

// --- Handlers -------------------------------------------------------------------

void ActionController::FormShow() {
    m_page = Page::Home;
}

void ActionController::EnterMode(int tag) {
    // An unknown tag is refused before anything changes.
    if (tag != 0 && tag != 1) {
        return;
    }
    m_page = Page::Work;
    m_calibrating = false;
    if (tag == 0) {
        m_mode = Mode::Single;
    } else {
        m_mode = Mode::Batch;
        ClearBatchLogs();
        m_batch.Reset();
        // Saving stays disabled until a batch run ends and calls EnableSaveResult.
        m_saveResultEnabled = false;
    }
    m_form.MoveFocus(FocusTarget::SourceSystemList);
}

void ActionController::ToggleHelp() {
    m_page = m_page == Page::Help ? Page::Home : Page::Help;
    if (m_page == Page::Help) {
        m_form.MoveFocus(FocusTarget::HelpView);
    }
}

void ActionController::DispatchAction(int tag) {
    // The state is read once, before any operation can change it; the cases below rely on the
    // state at the moment of the press.
    const PageState state = State();
    if (!IsWorkState(state)) {
        return;
    }
    const bool calibration = IsCalibration(state);
    switch (tag) {
    case 0:
        if (calibration) {
            // If loading throws, the two steps after it are skipped and the entry fields keep
            // their texts.
            LoadParameterFile();
            ClearEntryFields();
            m_form.MoveFocus(FocusTarget::FourthActionButton);
        } else if (state == PageState::Single) {
            ConvertSinglePoints();
        } else {
            ConvertBatchFile();
        }
        break;
    case 1:
        if (calibration) {
            SolveParameterSet();
        } else {
            BeginCalibration();
        }
        break;
    case 2:
        ClearEntryFields();
        if (calibration) {
            SaveParameterFile();
            m_form.MoveFocus(FocusTarget::FourthActionButton);
        } else if (state == PageState::Single) {
            m_form.MoveFocus(FocusTarget::SourceField0);
        } else {
            SaveBatchResult();
        }
        break;
    case 3:
        ClearEntryFields();
        if (calibration) {
            ToggleCalibration();
            // State() is asked again because the toggle has just left calibration: the focus
            // depends on the mode returned to, which the earlier copy does not tell.
            m_form.MoveFocus(State() == PageState::Single ? FocusTarget::SourceField0
                                                          : FocusTarget::FirstActionButton);
        } else {
            // With the prompts back in both lists, DifferentSystemsChosen refuses a conversion
            // until a new pair is chosen.
            m_form.SetSystemText(SystemList::Source, texts::kSourcePrompt);
            m_form.SetSystemText(SystemList::Target, texts::kTargetPrompt);
            m_batch.LineCount = 0;
            FormShow();
        }
        break;
    default:
        break;
    }
}

void ActionController::PairCustomSystems(int tag) {
    const QString m = CaptionOf(core::CoordinateSystem::SystemM);
    const QString n = CaptionOf(core::CoordinateSystem::SystemN);
    // Read once before any list is written, so all four tests below judge the user's choice and
    // not a text set here.
    const QString sender = m_form.SystemText(tag == 0 ? SystemList::Source : SystemList::Target);
    if (sender == m) {
        m_form.SetSystemText(SystemList::Target, n);
    }
    if (sender == n) {
        m_form.SetSystemText(SystemList::Source, m);
    }
    // Breaks up a pair that lost one half: with M and N shown, choosing another source leaves N
    // without its partner, so the target returns to its prompt. The next test does the same for
    // the other list.
    if (tag == 0 && sender != m && m_form.SystemText(SystemList::Target) == n) {
        m_form.SetSystemText(SystemList::Target, texts::kTargetPrompt);
    }
    if (tag == 1 && sender != n && m_form.SystemText(SystemList::Source) == m) {
        m_form.SetSystemText(SystemList::Source, texts::kSourcePrompt);
    }
}

bool ActionController::ValidateOnExit(QString &text) {
    if (text.isEmpty()) {
        return true;
    }
    // A separate string takes the result, so the field's text is untouched if the number is
    // refused or the call throws.
    std::string normalised;
    if (!core::NormalizeNumberText(text.toStdString(), normalised)) {
        m_prompts.inform(texts::kNotANumber);
        return false;
    }
    text = QString::fromStdString(normalised);
    return true;
}

RgbColour ActionController::NextCreditsColour() {
    m_random.seed(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    // Both bounds are included, so a draw gives 0 to 249.
    std::uniform_int_distribution<int> below250(0, 249);
    return PickCreditsColour([&] { return below250(m_random); });
}

void ActionController::ShowAbout() {
    m_prompts.inform(AboutText());
}

void ActionController::ReportFailure(const QString &text) {
    m_prompts.reportError(text + QLatin1Char('.'));
}

// --- Operations -------------------------------------------------------------------

bool ActionController::DifferentSystemsChosen() const {
    const QString source = m_form.SystemText(SystemList::Source);
    const QString target = m_form.SystemText(SystemList::Target);
    // Comparing the two texts is not enough: a prompt beside a real system also differs, so each
    // list is checked against its own prompt.
    return source != target && source != texts::kSourcePrompt && target != texts::kTargetPrompt;
}

void ActionController::ConvertSinglePoints() {
    if (!DifferentSystemsChosen()) {
        return;
    }
    const auto source =
        core::SystemFromCaption(m_form.SystemText(SystemList::Source).toStdString());
    const auto target =
        core::SystemFromCaption(m_form.SystemText(SystemList::Target).toStdString());
    // Both captions must name a system before they are dereferenced; otherwise the route stays
    // empty and the test below ends the operation.
    const auto route =
        source && target ? core::ConversionRoute(*source, *target) : std::optional<core::Route>();
    if (!route) {
        return; // the lists never offer a pair without a route
    }

    // Counts the points converted in this run; a distance needs two.
    int given = 0;
    core::Point first; // source values of the point given first in this run
    for (int point = 0; point < 2; ++point) {
        // Point 0 uses fields 0 and 1, point 1 uses fields 2 and 3, for source and target alike.
        const int ix = 2 * point;
        const int iy = 2 * point + 1;
        const std::string textX = m_form.SourceText(ix).toStdString();
        const std::string textY = m_form.SourceText(iy).toStdString();
        // One missing coordinate makes the point absent: both its target fields are emptied and
        // the loop goes on with the other point.
        if (textX.empty() || textY.empty()) {
            m_form.SetTargetText(ix, QString());
            m_form.SetTargetText(iy, QString());
            continue;
        }
        if (!core::IsNumber(textX) || !core::IsNumber(textY)) {
            continue;
        }
        core::Real x = 0;
        core::Real y = 0;
        // IsNumber passes numbers beyond the range that ToNumber refuses.
        if (!core::ToNumber(textX, x) || !core::ToNumber(textY, y)) {
            m_prompts.inform(texts::kEnterNumber);
            continue;
        }
        ++given;
        const core::Point result =
            core::FourParameterTransform(m_store, route->slot, route->direction, x, y);
        m_form.SetTargetText(ix, Format(result.first));
        m_form.SetTargetText(iy, Format(result.second));
        if (given == 1) {
            first = {x, y};
        } else {
            // The distance before conversion, from the values as typed.
            const core::Real dx = first.first - x;
            const core::Real dy = first.second - y;
            const core::Real distance = std::sqrt(dx * dx + dy * dy);
            // Stops an infinite result before it is formatted. Both points' converted values are
            // already in the target fields and stay there.
            if (!std::isfinite(distance)) {
                throw core::Error(core::kOverflowText);
            }
            m_form.SetDistanceText(Format(distance));
        }
    }
}

void ActionController::BeginCalibration() {
    if (!DifferentSystemsChosen()) {
        m_prompts.inform(texts::kChooseSystemsMessage);
        return;
    }
    // Nothing has changed up to here, so a refused pair leaves the page as it was. The toggle
    // empties only the log text; the list of points behind it is cleared separately below, so that
    // both start empty together.
    ToggleCalibration();
    ClearEntryFields();
    m_points.Clear();
    m_form.MoveFocus(FocusTarget::SourceField0);
}

void ActionController::ToggleCalibration() {
    m_calibrating = !m_calibrating;
    m_commonPointLog.clear();
}

void ActionController::ClearEntryFields() {
    for (int i = 0; i < 4; ++i) {
        m_form.SetSourceText(i, QString());
    }
    for (int i = 0; i < 4; ++i) {
        m_form.SetTargetText(i, QString());
    }
    m_form.SetDistanceText(QString());
}

} // namespace ui
