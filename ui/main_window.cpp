#include "ui/main_window.h"

#include "core/version.h"
#include "ui/batch_log_model.h"
#include "ui/dragged_files.h"
#include "ui/entry_field.h"
#include "ui/geodesy_window.h"
#include "ui/help_text.h"
#include "ui/ui_texts.h"
#include "ui/window_fonts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace ui {
namespace {

// The window's outer size, frame included, and the least inner size that
// holds the pages (they end 4 pixels short of the right and bottom edges).
constexpr int kOuterWidth = 400;
constexpr int kOuterHeight = 280;
constexpr int kLeastInnerWidth = 394;
constexpr int kLeastInnerHeight = 248;

const char *const kTag = "tag";

int Tag(const QObject *control) {
    return control->property(kTag).toInt();
}

void SetTag(QObject *control, int index) {
    control->setProperty(kTag, index);
}

QLabel *MakeLabel(QWidget *parent, const QString &caption, int left, int top, int width) {
    auto *label = new QLabel(caption, parent);
    label->setGeometry(left, top, width, label->sizeHint().height());
    return label;
}

// A label that sizes itself to its caption.
QLabel *MakeAutoSizeLabel(QWidget *parent, const QString &caption, int left, int top,
                          const QFont &font) {
    auto *label = new QLabel(caption, parent);
    label->setFont(font);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPushButton *MakeButton(QWidget *parent, const QString &caption, int index, QRect geometry) {
    auto *button = new QPushButton(caption, parent);
    SetTag(button, index);
    button->setGeometry(geometry);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The font of the coordinate fields and the batch logs.
QFont FieldFont() {
    return WindowFont(QStringLiteral("Times New Roman"), 11);
}

// The program's icon: a survey grid with a transformed point.
QIcon MakeWindowIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x5f, 0x9f));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(1, 1, 30, 30, 5, 5);
    painter.setPen(QPen(QColor(0xdd, 0xe8, 0xf4), 1.5));
    for (const int at : {9, 16, 23}) {
        painter.drawLine(at, 5, at, 27);
        painter.drawLine(5, at, 27, at);
    }
    painter.setPen(QPen(QColor(0xff, 0xc0, 0x40), 3));
    painter.drawLine(9, 23, 21, 11);
    painter.setBrush(QColor(0xff, 0xc0, 0x40));
    painter.drawEllipse(QPointF(22, 10), 3, 3);
    painter.end();
    return QIcon(pixmap);
}

// A group box that is opaque and carries its caption on its top frame
// line: laid over the top of another group box, it hides that box's caption
// and top frame line, and its own line passes above the controls near its
// top.
class CaptionFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        const QFontMetrics metrics(font());
        // A thin line, as light as the frame lines of the window's style.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(palette().color(QPalette::Window).darker(125));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(
            QRectF(rect().adjusted(0, metrics.height() / 2, -1, -1)).translated(0.5, 0.5), 2, 2);
        if (!title().isEmpty()) {
            const QRect caption(6, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
            painter.fillRect(caption, palette().window());
            style()->drawItemText(&painter, caption, Qt::AlignCenter, palette(), isEnabled(),
                                  title(), QPalette::WindowText);
        }
    }
};

// The rows of @p view selected, in the order it shows them, one per line.
// Walks the selection's ranges, so a log of millions of rows selected whole
// costs no index per row.
QString SelectedRowsText(const QAbstractItemView &view) {
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange &range : view.selectionModel()->selection()) {
        ranges.emplace_back(range.top(), range.bottom());
    }
    std::sort(ranges.begin(), ranges.end());
    QString text;
    int next = 0; // the first row not yet copied
    for (const auto &[top, bottom] : ranges) {
        for (int row = std::max(top, next); row <= bottom; ++row) {
            if (!text.isEmpty()) {
                text += QLatin1Char('\n');
            }
            text += view.model()->index(row, 0).data().toString();
        }
        next = std::max(next, bottom + 1);
    }
    return text;
}

// 复制 (Ctrl+C) and 全选 (Ctrl+A) for a batch log: its context menu and keys.
void AddCopyActions(QListView *log) {
    auto *copy = new QAction(texts::kCopy, log);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QAction::triggered, log, [log] {
        const QString text = SelectedRowsText(*log);
        if (!text.isEmpty()) {
            QGuiApplication::clipboard()->setText(text);
        }
    });
    auto *selectAll = new QAction(texts::kSelectAll, log);
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(selectAll, &QAction::triggered, log, [log] { log->selectAll(); });
    log->addAction(copy);
    log->addAction(selectAll);
    log->setContextMenuPolicy(Qt::ActionsContextMenu);
}

} // namespace

QString ReadVersionString() {
    return QString::fromLatin1(core::kVersionText);
}

QString WindowCaption() {
    return QStringLiteral("Tessaro Ver") + ReadVersionString() + QStringLiteral("\u3000") +
           texts::kEditionLabel;
}

// The window's texts and focus, as the controller sees them.
class TForm1::Form : public FormView {
public:
    explicit Form(TForm1 &window) : m_window(window) {}

    QString SystemText(SystemList list) const override {
        const QComboBox *combo = m_window.SystemLists[static_cast<std::size_t>(list)];
        return combo->currentIndex() < 0 ? SystemPrompt(list) : combo->currentText();
    }
    void SetSystemText(SystemList list, const QString &text) override {
        QComboBox *combo = m_window.SystemLists[static_cast<std::size_t>(list)];
        // Any text that is no item shows the prompt.
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    QString SourceText(int index) const override { return Field(m_window.SourceFields, index); }
    void SetSourceText(int index, const QString &text) override {
        SetField(m_window.SourceFields, index, text);
    }
    QString TargetText(int index) const override { return Field(m_window.TargetFields, index); }
    void SetTargetText(int index, const QString &text) override {
        SetField(m_window.TargetFields, index, text);
    }
    QString DistanceText() const override { return m_window.DistanceField->text(); }
    void SetDistanceText(const QString &text) override { m_window.DistanceField->setText(text); }

    void MoveFocus(FocusTarget target) override {
        m_window.ApplyView();
        QWidget *widget = nullptr;
        switch (target) {
        case FocusTarget::SourceSystemList:
            widget = m_window.SourceSystemList;
            break;
        case FocusTarget::SourceField0:
            widget = m_window.SourceFields[0];
            break;
        case FocusTarget::FirstActionButton:
            widget = m_window.ActionButtons[0];
            break;
        case FocusTarget::FourthActionButton:
            widget = m_window.ActionButtons[3];
            break;
        case FocusTarget::HelpView:
            widget = m_window.HelpView;
            break;
        }
        widget->setFocus(Qt::OtherFocusReason);
    }

    void ProcessPendingEvents() override {
        m_window.ApplyView();
        QCoreApplication::processEvents();
    }

private:
    static QString Field(const std::array<EntryField *, 4> &fields, int index) {
        return index >= 0 && index < 4 ? fields[static_cast<std::size_t>(index)]->text()
                                       : QString();
    }
    static void SetField(const std::array<EntryField *, 4> &fields, int index,
                         const QString &text) {
        if (index >= 0 && index < 4) {
            fields[static_cast<std::size_t>(index)]->setText(text);
        }
    }

    TForm1 &m_window;
};

TForm1::TForm1(Prompts &prompts, QWidget *parent)
    : QWidget(parent), m_form(std::make_unique<Form>(*this)), m_controller(prompts, *m_form),
      m_prompts(prompts) {
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    SetUpWindowFrame();
    CreatePages();
    CreateHomePage();
    CreateHelpPage();
    CreateCreditLine();
    CreateActionButtons();
    CreateSystemLists();
    CreatePointControls();
    CreateBatchLogs();
    CreateCalibrationControls();
    ChainTabOrder();
    CreateTimer();
    CreateCancelShortcut();
    // The default parameters, last: nothing before reads the store.
    m_controller.Store().SetDefaultParameters();
}

// A fixed window without system menu, so without close, minimise or maximise
// box; its font, icon and caption.
void TForm1::SetUpWindowFrame() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kOuterWidth, kOuterHeight);
    setFont(WindowFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowIcon(MakeWindowIcon());
    // Coordinate and common-point files can be dropped anywhere on it.
    setAcceptDrops(true);
    setWindowTitle(WindowCaption());
}

// The four pages, stacked at one place, and the run hint on the mode frame.
void TForm1::CreatePages() {
    HomePage = new QGroupBox(this);
    WorkPage = new QGroupBox(this);
    ModeFrame = new CaptionFrame(WorkPage);
    HelpPage = new QGroupBox(this);
    Pages = {HomePage, WorkPage, ModeFrame, HelpPage};
    for (std::size_t i = 0; i < Pages.size(); ++i) {
        SetTag(Pages[i], static_cast<int>(i));
        Pages[i]->setCursor(Qt::ArrowCursor);
    }
    HomePage->setGeometry(4, 0, 386, 244);
    WorkPage->setGeometry(4, 0, 386, 244);
    ModeFrame->setGeometry(0, 0, 386, 200);
    // On the frame line at the right, clear of the longest progress caption.
    RunHint = new QLabel(ModeFrame);
    RunHint->setAutoFillBackground(true);
    RunHint->setAlignment(Qt::AlignCenter);
    RunHint->hide();
    HelpPage->setGeometry(4, 0, 386, 244);
}

// The title, the mode buttons, help and exit, and the way to the geodetic
// window.
void TForm1::CreateHomePage() {
    TitleLabel = new QLabel(texts::kTitle, HomePage);
    TitleLabel->setFont(WindowFont(QStringLiteral("隶书"), 24));
    TitleLabel->setAlignment(Qt::AlignCenter);
    TitleLabel->setGeometry((HomePage->width() - 300) / 2, 35, 300,
                            TitleLabel->sizeHint().height());

    const QString modeCaptions[2] = {texts::kSingleMode, texts::kBatchMode};
    for (int i = 0; i < 2; ++i) {
        ModeButtons[static_cast<std::size_t>(i)] = MakeButton(
            HomePage, modeCaptions[i], i, QRect(40 + 105 * (i / 2), 95 + 45 * (i % 2), 156, 30));
        connect(ModeButtons[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
                &TForm1::EnterMode);
    }
    const QString helpExitCaptions[2] = {texts::kHelp, texts::kExit};
    for (int i = 0; i < 2; ++i) {
        HelpExitButtons[static_cast<std::size_t>(i)] =
            MakeButton(HomePage, helpExitCaptions[i], i,
                       QRect(270 + 100 * (i / 2), 95 + 45 * (i % 2), 75, 30));
    }
    HelpButton = HelpExitButtons[0];
    ExitButton = HelpExitButtons[1];
    connect(HelpButton, &QPushButton::clicked, this, &TForm1::ToggleHelp);
    connect(ExitButton, &QPushButton::clicked, this, &TForm1::ExitButtonClick);
    // On the row of the credit line, in the corner at its right: 15 pixels
    // clear of it and of the exit button above, the spacing of the button
    // rows. The corner is narrow, so the caption is short and the tool tip
    // names the window it opens.
    GeodesyButton = MakeButton(HomePage, QStringLiteral("大地坐标"), 0, QRect(310, 198, 66, 28));
    GeodesyButton->setToolTip(QStringLiteral("大地坐标转换"));
    connect(GeodesyButton, &QPushButton::clicked, this, &TForm1::OpenGeodesyWindow);
}

// The instructions view: wrapped at exactly 27 full-width characters, the
// line the text is laid out for.
void TForm1::CreateHelpPage() {
    HelpView = new QTextEdit(HelpPage);
    HelpView->setGeometry(4, 8, HelpPage->width() - 8, HelpPage->height() - 12);
    HelpView->setFont(WindowFont(QStringLiteral("宋体"), 10));
    HelpView->setReadOnly(true);
    HelpView->setAcceptRichText(false);
    constexpr int kHelpMargin = 2;
    HelpView->document()->setDocumentMargin(kHelpMargin);
    HelpView->setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The wrap width holds the document's margins on both sides.
    const qreal fullWidth = QFontMetricsF(HelpView->font()).horizontalAdvance(QChar(0x4E2D));
    HelpView->setLineWrapColumnOrWidth(static_cast<int>(std::ceil(kHelpColumns * fullWidth)) + 1 +
                                       2 * kHelpMargin);
    HelpView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    HelpView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    HelpView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HelpView->viewport()->installEventFilter(this);
}

// The credit line at the foot of the home page, in a random colour.
void TForm1::CreateCreditLine() {
    CreditsLabel = new QLabel(CreditsText(), HomePage);
    CreditsLabel->setFont(WindowFont(QStringLiteral("宋体"), 9));
    CreditsLabel->setAlignment(Qt::AlignCenter);
    CreditsLabel->setGeometry((HomePage->width() - 204) / 2, 205, 204,
                              CreditsLabel->sizeHint().height());
    CreditsLabel->setCursor(Qt::PointingHandCursor);
    CreditsLabel->installEventFilter(this);
    SetCreditsColour(m_controller.NextCreditsColour());
}

// The four action buttons below the mode frame, centred 12 pixels apart.
void TForm1::CreateActionButtons() {
    for (int i = 0; i < 4; ++i) {
        ActionButtons[static_cast<std::size_t>(i)] = MakeButton(
            WorkPage, QString(), i, QRect(WorkPage->width() / 2 + 84 * i - 162, 208, 72, 26));
        connect(ActionButtons[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
                &TForm1::DispatchAction);
    }
}

// The source and target system lists, showing their prompts.
void TForm1::CreateSystemLists() {
    const QFont listFont = WindowFont(QStringLiteral("隶书"), 12);
    for (int i = 0; i < 2; ++i) {
        const auto list = static_cast<SystemList>(i);
        auto *combo = new QComboBox(ModeFrame);
        SetTag(combo, i);
        combo->setFont(listFont);
        combo->setEditable(false);
        combo->setPlaceholderText(SystemPrompt(list));
        // The prompt in the list's own text colour: grey would look disabled.
        QPalette palette = combo->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::PlaceholderText,
                             palette.color(group, QPalette::ButtonText));
        }
        combo->setPalette(palette);
        combo->addItems(SystemItems(list));
        combo->setCurrentIndex(-1);
        combo->setGeometry(45 + 200 * i, 15, 126, std::min(combo->sizeHint().height(), 24));
        // The wheel never gives a list the focus (see eventFilter).
        combo->setFocusPolicy(Qt::StrongFocus);
        combo->installEventFilter(this);
        combo->view()->installEventFilter(this);
        connect(combo, &QComboBox::activated, this, &TForm1::PairCustomSystems);
        SystemLists[static_cast<std::size_t>(i)] = combo;
    }
    SourceSystemList = SystemLists[0];
    TargetSystemList = SystemLists[1];
}

// Points A and B on the mode frame: their labels, the distance labels, the
// source and target fields and the distance field.
void TForm1::CreatePointControls() {
    const QFont labelFont = WindowFont(QStringLiteral("宋体"), 10);
    for (int i = 0; i < 8; ++i) {
        auto *label = MakeLabel(ModeFrame, texts::kPointLabels[i], 10 + 200 * (i / 4),
                                45 + 26 * (i % 4) + 10 * (i / 2) - 20 * (i / 4), 60);
        label->setFont(labelFont);
        label->adjustSize();
        SetTag(label, i);
        PointLabels[static_cast<std::size_t>(i)] = label;
    }
    for (int i = 0; i < 2; ++i) {
        DistanceLabels[static_cast<std::size_t>(i)] =
            MakeAutoSizeLabel(ModeFrame, texts::kDistanceLabels[i], 45 + 280 * i, 170, labelFont);
        SetTag(DistanceLabels[static_cast<std::size_t>(i)], i);
    }
    for (int i = 0; i < 4; ++i) {
        const int top = 40 + 26 * i + 10 * (i / 2);
        EntryField *source = MakeEntryField(i, QRect(45, top, 130, 22), Qt::AlignRight);
        EntryField *target = MakeEntryField(i, QRect(245, top, 130, 22), Qt::AlignRight);
        target->setReadOnly(true);
        for (EntryField *field : {source, target}) {
            field->onLeave = [this](EntryField *left) {
                // Checked once the focus has arrived where it was going, so
                // that a message box never opens in the middle of a focus
                // change; or earlier, by a button's handler that comes first.
                if (m_refocusing) {
                    return; // left for a refused field that takes the focus back
                }
                m_pendingChecks.emplace_back(left);
                QMetaObject::invokeMethod(
                    this, [this] { RunPendingCheck(); }, Qt::QueuedConnection);
            };
        }
        SourceFields[static_cast<std::size_t>(i)] = source;
        TargetFields[static_cast<std::size_t>(i)] = target;
    }
    DistanceField = MakeEntryField(0, QRect(150, 165, 160, 22), Qt::AlignLeft);
    DistanceField->setReadOnly(true);
}

EntryField *TForm1::MakeEntryField(int index, QRect geometry, Qt::Alignment alignment) {
    auto *field = new EntryField(ModeFrame);
    SetTag(field, index);
    field->setFont(FieldFont());
    field->setGeometry(geometry);
    field->setAlignment(alignment);
    field->onEnter = [this](EntryField *entered) { SelectAllOnEnter(entered); };
    // A dropped file goes to the window, not as a path into a field.
    field->setAcceptDrops(false);
    return field;
}

// The batch source and result logs with their labels.
void TForm1::CreateBatchLogs() {
    for (int i = 0; i < 2; ++i) {
        auto *log = new QListView(ModeFrame);
        SetTag(log, i);
        log->setFont(FieldFont());
        log->setGeometry(60, 40 + 80 * i, 310, 75);
        log->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Ctrl+A, Ctrl+C and the context menu copy any rows at once.
        log->setSelectionMode(QAbstractItemView::ExtendedSelection);
        AddCopyActions(log);
        log->setUniformItemSizes(true);
        log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        log->viewport()->installEventFilter(this);
        auto *model = new BatchLogModel(log);
        log->setModel(model);
        BatchLogs[static_cast<std::size_t>(i)] = log;
        m_batchLogModels[static_cast<std::size_t>(i)] = model;
        auto *label = new QLabel(texts::kBatchLabels[i], ModeFrame);
        label->setGeometry(20, 70 + 80 * i, 5, 30);
        label->adjustSize();
        SetTag(label, i);
        BatchLabels[static_cast<std::size_t>(i)] = label;
    }
    BatchSourceLog = BatchLogs[0];
    BatchResultLog = BatchLogs[1];
}

// The common-point log and its two buttons, hidden until a calibration.
void TForm1::CreateCalibrationControls() {
    CommonPointLog = new QPlainTextEdit(ModeFrame);
    CommonPointLog->setFont(WindowFont(QStringLiteral("Times New Roman"), 9));
    CommonPointLog->setGeometry(10, 102, 300, 85);
    CommonPointLog->setReadOnly(true);
    CommonPointLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CommonPointLog->hide();
    for (int i = 0; i < 2; ++i) {
        auto *button =
            MakeButton(ModeFrame, texts::kPointButtons[i], i, QRect(315, 110 + 40 * i, 60, 25));
        button->hide();
        connect(button, &QPushButton::clicked, this, &TForm1::PointButtonClick);
        PointButtons[static_cast<std::size_t>(i)] = button;
    }
}

// The tab order of the work page: lists, source fields, target fields,
// distance, the common-point log, the batch logs, then the buttons below the
// frame.
void TForm1::ChainTabOrder() {
    QWidget *order[] = {SourceSystemList, TargetSystemList, SourceFields[0],  SourceFields[1],
                        SourceFields[2],  SourceFields[3],  TargetFields[0],  TargetFields[1],
                        TargetFields[2],  TargetFields[3],  DistanceField,    CommonPointLog,
                        BatchLogs[0],     BatchLogs[1],     PointButtons[0],  PointButtons[1],
                        ActionButtons[0], ActionButtons[1], ActionButtons[2], ActionButtons[3]};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

// The timer that recolours the credit line, off until the home page shows.
void TForm1::CreateTimer() {
    Timer1 = new QTimer(this);
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

// Esc stops a batch run or save (enabled by ApplyView while one runs).
void TForm1::CreateCancelShortcut() {
    m_cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelShortcut->setEnabled(false);
    connect(m_cancelShortcut, &QShortcut::activated, this,
            [this] { m_controller.CancelBatchOperation(); });
}

// --- Running handlers ----------------------------------------------------------------

template <class Operation> void TForm1::Run(Operation &&operation) {
    QString failure;
    try {
        operation();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unexpected failure");
    }
    ApplyView();
    if (!failure.isNull()) {
        m_controller.ReportFailure(failure);
        ApplyView();
    }
}

void TForm1::ApplyView() {
    const bool busy = m_controller.Busy();
    if (busy && !m_shownBusy) {
        m_focusBeforeBusy = focusWidget();
    }
    const PageState state = m_controller.State();
    HomePage->setVisible(state == PageState::Home);
    HelpPage->setVisible(state == PageState::Help);
    WorkPage->setVisible(IsWorkState(state));

    ModeFrame->setTitle(m_controller.ModeFrameCaption());
    const QString hint = m_controller.ModeFrameHint();
    if (hint != RunHint->text()) {
        RunHint->setText(hint);
        const QFontMetrics metrics(RunHint->font());
        const int width = metrics.horizontalAdvance(hint) + 8;
        RunHint->setGeometry(ModeFrame->width() - 8 - width, 0, width, metrics.height());
    }
    RunHint->setVisible(!hint.isEmpty());
    WorkPage->setTitle(m_controller.WorkPageCaption());
    for (int i = 0; i < 4; ++i) {
        ActionButtons[static_cast<std::size_t>(i)]->setText(m_controller.ActionCaption(i));
        ActionButtons[static_cast<std::size_t>(i)]->setEnabled(m_controller.ActionEnabled(i));
    }

    const WorkControls controls = m_controller.Controls();
    for (QComboBox *list : SystemLists) {
        list->setEnabled(controls.systemListsEnabled);
    }
    for (std::size_t point = 0; point < 2; ++point) {
        const bool shown = point == 0 ? controls.pointAShown : controls.pointBShown;
        for (std::size_t i = 2 * point; i < 2 * point + 2; ++i) {
            SourceFields[i]->setVisible(shown);
            TargetFields[i]->setVisible(shown);
            PointLabels[i]->setVisible(shown);
            PointLabels[i + 4]->setVisible(shown);
        }
    }
    for (EntryField *field : TargetFields) {
        field->setReadOnly(controls.targetFieldsReadOnly);
    }
    for (QLabel *label : DistanceLabels) {
        label->setVisible(controls.distanceShown);
    }
    DistanceField->setVisible(controls.distanceShown);
    for (std::size_t i = 0; i < 2; ++i) {
        BatchLabels[i]->setVisible(controls.batchLogsShown);
        BatchLogs[i]->setVisible(controls.batchLogsShown);
        PointButtons[i]->setVisible(controls.calibrationShown);
    }
    CommonPointLog->setVisible(controls.calibrationShown);

    if (m_controller.CommonPointLog() != m_shownCommonPointLog) {
        m_shownCommonPointLog = m_controller.CommonPointLog();
        QString text = QString::fromStdString(m_shownCommonPointLog);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        CommonPointLog->setPlainText(text);
    }
    const std::array<const batch::EntrySource *, 2> logs = {&m_controller.BatchSourceLog(),
                                                            &m_controller.BatchResultLog()};
    for (std::size_t i = 0; i < 2; ++i) {
        if (logs[i] != m_shownBatchLogs[i]) {
            m_shownBatchLogs[i] = logs[i];
            m_batchLogModels[i]->SetSource(logs[i]);
        }
        m_batchLogModels[i]->SetLiveRowLimit(busy ? BatchLogModel::kLiveRowLimit : 0);
        m_batchLogModels[i]->Sync(m_controller.BatchLogGeneration());
    }

    if (m_controller.TimerRunning() != Timer1->isActive()) {
        if (m_controller.TimerRunning()) {
            Timer1->start();
        } else {
            Timer1->stop();
        }
    }

    m_cancelShortcut->setEnabled(busy);
    if (!busy && m_shownBusy && m_focusBeforeBusy != nullptr && m_focusBeforeBusy->isEnabled() &&
        m_focusBeforeBusy->isVisible()) {
        m_focusBeforeBusy->setFocus(Qt::OtherFocusReason);
    }
    m_shownBusy = busy;
}

// --- Window events -----------------------------------------------------------------

void TForm1::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
        FitOuterSize();
    }
}

void TForm1::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    // A window manager reports its frame only after the window is mapped.
    FitOuterSize();
}

// Makes the outer size, frame included, 400 x 280 as far as the inner size
// still holds the pages, and centres the window on its screen: when first
// shown, and again when a window manager has put its frame around it.
void TForm1::FitOuterSize() {
    const QSize frame = frameGeometry().size() - geometry().size();
    if (m_centred && frame == m_frame) {
        return;
    }
    m_centred = true;
    m_frame = frame;
    const QSize inner(std::max(kOuterWidth - frame.width(), kLeastInnerWidth),
                      std::max(kOuterHeight - frame.height(), kLeastInnerHeight));
    if (inner != size()) {
        setFixedSize(inner);
    }
    if (screen() != nullptr) {
        const QRect desk = screen()->availableGeometry();
        const QSize outer = inner + frame;
        move(desk.left() + (desk.width() - outer.width()) / 2,
             desk.top() + (desk.height() - outer.height()) / 2);
    }
}

void TForm1::closeEvent(QCloseEvent *event) {
    // Whether by the exit button or by a window manager that offers a close
    // button all the same: the program ends, after a batch run or save
    // under way has stopped.
    m_controller.CancelBatchOperation();
    event->accept();
    QCoreApplication::quit();
}

void TForm1::dragEnterEvent(QDragEnterEvent *event) {
    if (!DraggedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent *event) {
    const QStringList paths = DraggedFiles(event->mimeData());
    if (paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // A message box or a whole batch run inside the drop would keep the
    // program the files came from waiting for the drop to end.
    QMetaObject::invokeMethod(
        this, [this, paths] { Run([&] { m_controller.DropFiles(paths); }); }, Qt::QueuedConnection);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    const bool onList = std::any_of(SystemLists.begin(), SystemLists.end(), [&](QComboBox *list) {
        return list != nullptr && (watched == list || watched == list->view());
    });
    if (onList && event->type() == QEvent::KeyPress) {
        // DiscardKey: a typed character never chooses an item; keys without
        // text (arrows, Tab, Enter, Escape) keep their usual effect.
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (!text.isEmpty() && text.at(0).isPrint()) {
            return true;
        }
    }
    if (event->type() == QEvent::Wheel &&
        std::find(SystemLists.begin(), SystemLists.end(), watched) != SystemLists.end()) {
        // Scrolling over the window must not change the pair of systems
        // unseen: only a list with the focus takes the wheel.
        if (!static_cast<QWidget *>(watched)->hasFocus()) {
            return true;
        }
    }
    if (m_shownBusy && event->type() == QEvent::MouseButtonPress &&
        std::any_of(BatchLogs.begin(), BatchLogs.end(),
                    [&](QListView *log) { return log != nullptr && watched == log->viewport(); })) {
        // A click in a log during a run puts the focus there on purpose: it
        // stays there when the run ends.
        m_focusBeforeBusy = nullptr;
    }
    if (HelpView != nullptr && watched == HelpView->viewport() &&
        event->type() == QEvent::MouseButtonDblClick) {
        ToggleHelp();
        return true;
    }
    if (watched == CreditsLabel && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            CreditsLabel->rect().contains(mouse->position().toPoint())) {
            ShowAbout();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Handlers --------------------------------------------------------------------------

void TForm1::FormShow() {
    Run([this] { m_controller.FormShow(); });
}

void TForm1::EnterMode() {
    const int tag = Tag(sender());
    Run([this, tag] { m_controller.EnterMode(tag); });
}

void TForm1::ToggleHelp() {
    if (HelpView->document()->isEmpty()) {
        HelpView->setPlainText(HelpText());
    }
    Run([this] { m_controller.ToggleHelp(); });
}

void TForm1::OpenGeodesyWindow() {
    if (m_geodesyWindow == nullptr) {
        m_geodesyWindow = new GeodesyWindow(m_prompts, this);
        m_geodesyWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_geodesyWindow->show();
    m_geodesyWindow->raise();
    m_geodesyWindow->activateWindow();
}

void TForm1::ExitButtonClick() {
    close();
}

void TForm1::DispatchAction() {
    const int tag = Tag(sender());
    if (!RunPendingCheck()) {
        return;
    }
    Run([this, tag] { m_controller.DispatchAction(tag); });
}

void TForm1::PairCustomSystems() {
    const int tag = Tag(sender());
    Run([this, tag] { m_controller.PairCustomSystems(tag); });
}

void TForm1::PointButtonClick() {
    const int tag = Tag(sender());
    if (!RunPendingCheck()) {
        return;
    }
    Run([this, tag] {
        if (tag == 0) {
            m_controller.AddCommonPoint();
        } else {
            m_controller.DeleteCommonPoint();
        }
    });
}

void TForm1::SelectAllOnEnter(EntryField *field) {
    field->selectAll();
}

bool TForm1::RunPendingCheck() {
    while (!m_pendingChecks.empty()) {
        const QPointer<EntryField> field = m_pendingChecks.front();
        m_pendingChecks.erase(m_pendingChecks.begin());
        if (field != nullptr && !ValidateOnExit(field)) {
            // The focus is back in the refused field; later checks are moot.
            m_pendingChecks.clear();
            return false;
        }
    }
    return true;
}

bool TForm1::ValidateOnExit(EntryField *field) {
    bool accepted = true;
    bool checked = false;
    Run([&] {
        QString text = field->text();
        accepted = m_controller.ValidateOnExit(text);
        if (accepted) {
            field->setText(text);
        }
        checked = true;
    });
    if (!accepted && field->isVisible()) {
        // The field the focus leaves now is not checked: its check could
        // send the focus back and forth.
        m_refocusing = true;
        field->setFocus(Qt::OtherFocusReason);
        m_refocusing = false;
        // As on entering: typing replaces the refused text. Selected here
        // because, once a message box has closed, the focus may only come
        // back with the window's reactivation, which is no entering.
        SelectAllOnEnter(field);
    }
    return accepted && checked;
}

void TForm1::Timer1Timer() {
    try {
        SetCreditsColour(m_controller.NextCreditsColour());
    } catch (...) {
        // The colour stays as it was.
    }
}

void TForm1::ShowAbout() {
    Run([this] { m_controller.ShowAbout(); });
}

void TForm1::SetCreditsColour(const RgbColour &colour) {
    QPalette palette = CreditsLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
    CreditsLabel->setPalette(palette);
}

} // namespace ui
