#pragma once

#include "batch/batch_log.h"
#include "batch/batch_state.h"
#include "calibration/common_point_list.h"
#include "core/parameter_store.h"
#include "ui/credits_colour.h"
#include "ui/form_view.h"
#include "ui/page_state.h"
#include "ui/prompts.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace ui {

/// Which controls of the work page show, and how, in the current state.
struct WorkControls {
    bool systemListsEnabled = true;   ///< both system lists can be changed
    bool pointAShown = true;          ///< point A's four fields and their labels
    bool pointBShown = true;          ///< point B's four fields and their labels
    bool targetFieldsReadOnly = true; ///< the four target fields refuse typing
    bool distanceShown = true;        ///< the distance field and its two labels
    bool batchLogsShown = false;      ///< both batch logs and their labels
    bool calibrationShown = false;    ///< the common-point log, "添加点" and "删除点"

    friend bool operator==(const WorkControls &, const WorkControls &) = default;
};

/// The filter entry (from 0) of the open dialog of "开始转换" that a
/// coordinate file dropped in Batch counts as picked with: 0 for a name ending
/// in ".prn", 1 ".txt", 2 ".csv", else 3 ("所有文件", which asks for the
/// separator). Letter case does not count, as for the batch reader, so
/// "a.PRN" gets 0.
int BatchFilterOfDroppedFile(const QString &path);

/// The logic of the main window, without widgets (QtCore only).
///
/// It owns the parameter store, the common-point list, the batch state and
/// the page state, and runs every operation of the window. Operations read
/// and write the window's texts through a FormView and ask every question
/// through Prompts. What the window shows besides (which page, captions,
/// enabled and visible controls, the timer) is derived from the state by the
/// const functions below; the window applies them after each handler.
///
/// Every operation may throw core::Error (or another std::exception). The
/// caller ends the operation there and passes the text to ReportFailure();
/// whatever the operation wrote before stays.
class ActionController {
public:
    /// @param[in] prompts every message box, question and file dialog
    /// @param[in] form the window's texts and focus
    ActionController(Prompts &prompts, FormView &form);

    ActionController(const ActionController &) = delete;
    ActionController &operator=(const ActionController &) = delete;

    // --- The state and what the window shows for it -----------------------

    PageState State() const;
    /// The mode frame's caption: "独立坐标转换", "批量坐标转换", either
    /// followed by "[校验参数]" in calibration, or a batch run's progress.
    QString ModeFrameCaption() const;
    /// What the mode frame's line shows at its right end: how to stop a
    /// batch run or save while one runs, else nothing.
    QString ModeFrameHint() const;
    /// The work page's caption, hidden under the mode frame: the mode's
    /// caption in calibration and during a batch run, else empty.
    QString WorkPageCaption() const;
    /// The caption of action button @p index (0 to 3).
    QString ActionCaption(int index) const;
    /// Whether action button @p index can be pressed.
    bool ActionEnabled(int index) const;
    /// The controls of the work page in the current (or last) work state.
    WorkControls Controls() const;
    /// Whether the credit line changes colour: on the home page only.
    bool TimerRunning() const { return State() == PageState::Home; }

    /// The common-point log: UTF-8, lines ended by CR LF, newest point first.
    const std::string &CommonPointLog() const { return m_commonPointLog; }
    /// Replaces the common-point log's text.
    void SetCommonPointLog(std::string text) { m_commonPointLog = std::move(text); }

    /// The entries of the batch run, which both batch logs list.
    batch::BatchLog &BatchEntries() { return m_batchLog; }
    const batch::BatchLog &BatchEntries() const { return m_batchLog; }
    /// The two batch logs ("转换前" and "转换后"), oldest entry first.
    const batch::EntrySource &BatchSourceLog() const { return m_batchLog.SourceEntries(); }
    const batch::EntrySource &BatchResultLog() const { return m_batchLog.ResultEntries(); }
    /// Empties both batch logs.
    void ClearBatchLogs();
    /// Changes whenever the batch logs are emptied.
    std::uint64_t BatchLogGeneration() const { return m_batchLogGeneration; }

    // --- The data of the run -----------------------------------------------

    core::ParameterStore &Store() { return m_store; }
    const core::ParameterStore &Store() const { return m_store; }
    calibration::CommonPointList &CommonPoints() { return m_points; }
    const calibration::CommonPointList &CommonPoints() const { return m_points; }
    batch::BatchState &Batch() { return m_batch; }
    const batch::BatchState &Batch() const { return m_batch; }

    // --- File dialogs ------------------------------------------------------

    /// The folder every open and save dialog starts in: the folder of the
    /// file last opened or saved in this run, at first the process's current
    /// folder. Nothing of it is kept between runs.
    QString DialogFolder() const;
    /// Notes the folder of @p path, a file just opened or saved.
    void RememberFile(const QString &path);

    // --- Handlers ----------------------------------------------------------

    /// Enters Home: the window's first showing, and "返　回" from a mode.
    void FormShow();
    /// A mode button: tag 0 enters Single, tag 1 Batch.
    void EnterMode(int tag);
    /// "说　明" on the home page, or a double-click in the instructions.
    void ToggleHelp();
    /// Action button @p tag pressed: runs the operation its caption names.
    void DispatchAction(int tag);
    /// An item chosen from system list @p tag: keeps M and N paired.
    void PairCustomSystems(int tag);
    /// The check of an entry field being left. An empty text stays; a
    /// number is rewritten with four decimals; anything else is refused with
    /// the message "不允许输入非数字" and stays as typed.
    /// @param[in,out] text the field's text
    /// @return false when refused: the focus must go back to the field
    /// @throws core::Error "Floating point overflow" beyond the double range
    bool ValidateOnExit(QString &text);
    /// The credit line's next colour; the random generator is seeded anew
    /// from the clock each time.
    RgbColour NextCreditsColour();
    /// The about message.
    void ShowAbout();
    /// The general error report: an error box with @p text and a full stop.
    void ReportFailure(const QString &text);

    // --- Operations --------------------------------------------------------

    /// "计　算": converts points A and B into the target system and shows
    /// their distance in the source system.
    void ConvertSinglePoints();
    /// "校验参数": enters calibration for the chosen pair of systems.
    void BeginCalibration();
    /// Switches the work page into calibration or back.
    void ToggleCalibration();
    /// Empties the four source fields, the four target fields and the distance.
    void ClearEntryFields();

    // Calibration (calibration_actions.cpp).
    void AddCommonPoint();
    void DeleteCommonPoint();
    void SolveParameterSet();
    void LoadParameterFile();
    void SaveParameterFile();

    // Batch conversion (batch_actions.cpp).
    void ConvertBatchFile();
    void SaveBatchResult();
    /// "开始转换" on the file at @p path, as if it had been chosen in the
    /// open dialog with filter entry @p filterIndex (from 0) selected: for a
    /// coordinate file dropped on the window in Batch.
    void ConvertBatchFileAt(const QString &path, int filterIndex);
    /// Esc during a batch run or save, and the window closing: a run stops
    /// after its current slice and keeps what it converted, as after an
    /// error; a save stops and leaves the target file as it was. Does nothing
    /// while no such operation runs.
    void CancelBatchOperation();
    /// Whether an operation that lets window events run is under way (the
    /// action buttons and system lists are then disabled).
    bool Busy() const { return m_busy > 0; }
    /// Records a batch run converts between two looks at the window's events.
    static constexpr std::size_t kBatchSliceRecords = 16384;

    // Files dropped on the window (calibration_actions.cpp).

    /// Files dropped on the window. In calibration one common-points file
    /// (lines "x y X Y" or "name x y X Y", see calibration::ReadCommonPointText)
    /// appends its points to the common-point list in file order and rebuilds
    /// the log; in Batch one coordinate file is converted by
    /// ConvertBatchFileAt with the filter entry of its extension (".prn",
    /// ".txt", ".csv", else "所有文件", which asks for the separator).
    /// Refused with a short message, changing nothing: a drop while an
    /// operation runs, in any other state, of more than one file, of a folder,
    /// and of a file without any point.
    /// @throws core::Error naming the file when it cannot be read, or naming
    ///         it and the first line that is no common point; then no point
    ///         of the file is added
    void DropFiles(const QStringList &paths);

private:
    /// While it lives, the four action buttons and both system lists are
    /// disabled: for operations that let window events run.
    class BusyScope {
    public:
        explicit BusyScope(ActionController &controller) : m_controller(controller) {
            ++m_controller.m_busy;
        }
        ~BusyScope() { --m_controller.m_busy; }
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        ActionController &m_controller;
    };

    /// During a batch run the mode frame shows @p progress (or, if empty,
    /// still the mode's caption) and the work page holds the mode's caption;
    /// nothing restores both.
    void SetRunCaption(std::optional<QString> progress);
    /// Lets "保存结果" be pressed in Batch (after a batch run).
    void EnableSaveResult() { m_saveResultEnabled = true; }

    enum class Page { Home, Help, Work };
    enum class Mode { Single, Batch };

    QString ModeCaption() const;
    /// ConvertBatchFile from the separator question on, for a file chosen
    /// in the open dialog or dropped on the window.
    void RunBatchFile(const QString &path, int filterIndex);
    /// The systems chosen in the two lists, unless they are the same text or
    /// a list shows its prompt.
    bool DifferentSystemsChosen() const;

    Prompts &m_prompts;
    FormView &m_form;

    core::ParameterStore m_store;
    calibration::CommonPointList m_points;
    batch::BatchState m_batch;
    std::string m_commonPointLog;
    batch::BatchLog m_batchLog;
    std::uint64_t m_batchLogGeneration = 0;

    Page m_page = Page::Home;
    Mode m_mode = Mode::Single;
    bool m_calibrating = false;
    bool m_saveResultEnabled = true;
    int m_busy = 0;
    bool m_cancelRequested = false; ///< Esc during a batch run or save
    std::optional<QString> m_runCaption;
    QString m_dialogFolder; ///< empty until a file was opened or saved

    std::mt19937 m_random;
};

} // namespace ui
