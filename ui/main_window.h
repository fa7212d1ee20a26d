#pragma once

#include "ui/action_controller.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QShortcut;
class QTimer;

namespace ui {

class BatchLogModel;
class EntryField;

/// The window caption: "Tessaro Ver", the version of the build, a
/// full-width space and the edition label.
QString WindowCaption();

/// The version of this build, "3.0.0.0" for this release.
QString ReadVersionString();

/// The main window: a home page, a work page and an instructions page,
/// stacked at the same place, one shown at a time.
///
/// The window is thin: each handler calls one ActionController function
/// inside Run(), which reports any failure in an error box, and then shows
/// the controller's state. Controls are created in FormCreate and held in
/// lists addressed by index; each control's "tag" property is its index.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    /// Builds the window (FormCreate). @p prompts answers every dialog.
    explicit TForm1(Prompts &prompts, QWidget *parent = nullptr);
    ~TForm1() override;

    ActionController &Controller() { return m_controller; }

    /// The pages, in order of creation: HomePage, WorkPage, ModeFrame, HelpPage.
    std::array<QGroupBox *, 4> Pages{};
    QGroupBox *HomePage = nullptr;
    QGroupBox *WorkPage = nullptr;
    QGroupBox *ModeFrame = nullptr; ///< the top of the work page, holding its controls
    QLabel *RunHint = nullptr;      ///< on the mode frame's line: how to stop a run
    QGroupBox *HelpPage = nullptr;

    // Home page.
    QLabel *TitleLabel = nullptr;
    std::array<QPushButton *, 2> ModeButtons{};     ///< "独立坐标转换", "批量坐标转换"
    std::array<QPushButton *, 2> HelpExitButtons{}; ///< "说　明", "退　出"
    QPushButton *HelpButton = nullptr;
    QPushButton *ExitButton = nullptr;
    QLabel *CreditsLabel = nullptr;
    QPushButton *GeodesyButton = nullptr; ///< "大地坐标": opens the geodetic window

    // Help page.
    QTextEdit *HelpView = nullptr;

    // Work page.
    std::array<QPushButton *, 4> ActionButtons{};
    std::array<QComboBox *, 2> SystemLists{}; ///< source, target
    QComboBox *SourceSystemList = nullptr;
    QComboBox *TargetSystemList = nullptr;
    std::array<QLabel *, 8> PointLabels{};
    std::array<QLabel *, 2> DistanceLabels{};
    std::array<EntryField *, 4> SourceFields{};
    std::array<EntryField *, 4> TargetFields{};
    EntryField *DistanceField = nullptr;
    std::array<QListView *, 2> BatchLogs{}; ///< "转换前", "转换后"
    QListView *BatchSourceLog = nullptr;
    QListView *BatchResultLog = nullptr;
    std::array<QLabel *, 2> BatchLabels{};
    QPlainTextEdit *CommonPointLog = nullptr;
    std::array<QPushButton *, 2> PointButtons{}; ///< "添加点", "删除点"

    QTimer *Timer1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    /// Takes a drag that carries local files, wherever it enters the window.
    void dragEnterEvent(QDragEnterEvent *event) override;
    /// Hands the dropped files to ActionController::DropFiles, once the drop
    /// has ended, so the program the files came from need not wait.
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void EnterMode();
    void ToggleHelp();
    void ExitButtonClick();
    void DispatchAction();
    void PairCustomSystems();
    void PointButtonClick();
    void Timer1Timer();
    void OpenGeodesyWindow();

private:
    class Form;
    friend class Form;

    /// Builds the window, one area after the other, and fills the parameter
    /// store with the defaults last.
    void FormCreate();
    void SetUpWindowFrame();
    void CreatePages();
    void CreateHomePage();
    void CreateHelpPage();
    void CreateCreditLine();
    void CreateActionButtons();
    void CreateSystemLists();
    void CreatePointControls();
    /// A coordinate field on the mode frame that selects its text when
    /// entered; @p index is its tag.
    EntryField *MakeEntryField(int index, QRect geometry, Qt::Alignment alignment);
    void CreateBatchLogs();
    void CreateCalibrationControls();
    void ChainTabOrder();
    void CreateTimer();
    void CreateCancelShortcut();
    void FormShow();
    void SelectAllOnEnter(EntryField *field);
    /// The check of a field the focus has left.
    /// @return false when the text was refused or the check failed
    bool ValidateOnExit(EntryField *field);
    /// Runs the checks of fields left whose queued run has not come yet: a
    /// button's handler calls it first, since a click whose press and release
    /// arrive together runs before them.
    /// @return false when a check refused: the operation must not run
    bool RunPendingCheck();
    void ShowAbout();

    /// Runs one handler's operation. A failure ends it there: the window
    /// shows what was written so far, then the error box.
    template <class Operation> void Run(Operation &&operation);
    /// Shows the controller's state: page, captions, controls, logs, timer.
    void ApplyView();
    void SetCreditsColour(const RgbColour &colour);
    void FitOuterSize();

    std::unique_ptr<FormView> m_form;
    ActionController m_controller;
    std::array<BatchLogModel *, 2> m_batchLogModels{};
    std::array<const batch::EntrySource *, 2> m_shownBatchLogs{};
    std::string m_shownCommonPointLog;
    bool m_shown = false;
    bool m_centred = false;
    QSize m_frame;
    bool m_refocusing = false;
    /// Fields left whose check has not run yet, oldest first.
    std::vector<QPointer<EntryField>> m_pendingChecks;
    /// Esc: stops a batch run or save; live only while one runs.
    QShortcut *m_cancelShortcut = nullptr;
    /// Whether the last ApplyView showed an operation under way, and the
    /// control that had the focus when it began: disabling the focused
    /// button pushes the focus on, and it goes back when the operation ends,
    /// unless the user clicked into a log meanwhile.
    bool m_shownBusy = false;
    QPointer<QWidget> m_focusBeforeBusy;
    Prompts &m_prompts;
    /// The geodetic conversion window, made when first asked for.
    QPointer<QWidget> m_geodesyWindow;
};

} // namespace ui
