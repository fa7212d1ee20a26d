/*
 * Builds the window that converts coordinates between two reference systems, solves datum-shift
 * parameters from common points and fits a site's local grid. SettingsChanged gathers the widgets
 * into texts, hands them to the controller, then lets ShowShift and ShowStatus paint the outcome
 * back. The three tabs share the two pickers on top, and a solved shift or site reaches the
 * conversion by being written into those same widgets. Code that sets several widgets together
 * raises m_applying meanwhile, so that half-set states are not applied, and SettingsChanged has to
 * run once after it.
 */
#include "ui/geodesy_window.h"

#include "geodesy/ellipsoid.h"
#include "geodesy/shift.h"
#include "site/site.h"
#include "ui/dragged_files.h"
#include "ui/residual_picture_points.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

namespace ui {
namespace {

// A field for a value: never narrower than @p longest, the longest value it
// is to show whole; wider as its row grows.
QLineEdit *MakeEdit(const QString &text, const QString &longest, QWidget *parent) {
    // The minimum is the advance of the longest text plus 8 pixels, to which the style adds its
    // own frame and margins through sizeFromContents. Asking the style rather than adding a fixed
    // border keeps the text whole under styles with thick frames.
    auto *edit = new QLineEdit(text, parent);
    edit->setAlignment(Qt::AlignRight);
    QStyleOptionFrame option;
    option.initFrom(edit);
    const QSize content(edit->fontMetrics().horizontalAdvance(longest) + 8,
                        edit->fontMetrics().height());
    edit->setMinimumWidth(
        edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, edit).width());
    return edit;
}

// Gives a view the look shared by the tables set up here: whole-row selection, 130-pixel columns
// and rows 6 pixels taller than the font. A caller that wants something else, such as cell
// selection or narrower columns, must set it after this call, or it is overwritten.
void SetUpTable(QTableView *view, QAbstractItemModel *model) {
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setDefaultSectionSize(130);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
}

// The height of @p view showing its header and @p rows rows.
int TableHeight(const QTableView *view, int rows) {
    // Reads the default row height, so that must be set before. The horizontal scroll bar is
    // counted even while it is hidden, so its coming does not cover a row. With a header of 24, 5
    // rows of 22, a frame of 1 and a bar of 14 pixels the result is 24 + 110 + 2 + 14 = 150.
    return view->horizontalHeader()->sizeHint().height() +
           rows * view->verticalHeader()->defaultSectionSize() + 2 * view->frameWidth() +
           view->horizontalScrollBar()->sizeHint().height();
}

// A full line of @p view's text in @p colour, for its extra selections.
QTextEdit::ExtraSelection LineMark(QPlainTextEdit *view, int line, const QColor &colour) {
    // The line number counts text blocks from 0; in a view that holds plain text with one block a
    // line it is the line of the report.
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(view->document()->findBlockByNumber(line));
    mark.format.setBackground(colour);
    // The cursor selects no characters, so without this property nothing would be coloured; with
    // it the background runs across the width of the view.
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    return mark;
}

// Marks the report row of point @p index of @p points (−1: none) over
// @p marks and brings it into sight, so that a point chosen in the table or
// the picture is found in the report too.
void ShowReportRow(QPlainTextEdit *view, QList<QTextEdit::ExtraSelection> marks,
                   const std::vector<PicturePoint> &points, int index) {
    // The marks are taken by value and extended, since setExtraSelections replaces what the view
    // had: whatever the caller wants to stay coloured has to be in the list it passes. The solve
    // tab passes an empty list, the site tab its rows over the limit.
    const std::vector<int> lines = ReportRowLines(view->toPlainText(), points);
    // Three cases leave the view where it is: no point chosen (−1), an index beyond the lines
    // found, and a point whose line is given as negative.
    if (index >= 0 && static_cast<std::size_t>(index) < lines.size() &&
        lines[static_cast<std::size_t>(index)] >= 0) {
        const int line = lines[static_cast<std::size_t>(index)];
        marks << LineMark(view, line, QColor(0xc8, 0xdc, 0xf8));
        // ensureCursorVisible scrolls to the text cursor, so the cursor has to be moved to the
        // line first.
        view->setTextCursor(QTextCursor(view->document()->findBlockByNumber(line)));
        view->ensureCursorVisible();
    }
    // Done also when no line was found, which takes the highlight of the previously chosen point
    // away.
    view->setExtraSelections(marks);
}

QTableView *MakeTable(QAbstractItemModel *model, QWidget *parent) {
    auto *view = new QTableView(parent);
    SetUpTable(view, model);
    return view;
}

// The filter of the parameter files' dialogs; patterns within an entry are
// separated by blanks, the only separator Qt's dialogs read.
const QString kParameterFileFilter =
    QStringLiteral("坐标参数文件(*.pcs *.ini)|*.pcs *.ini|所有文件(*.*)|*.*");

// The index is the position in the OutputAngles list, whose order this switch must follow: 0
// decimal degrees, 1 degrees-minutes-seconds, 2 the dotted form. An index of −1 (nothing chosen)
// falls to decimal degrees as well.
geodesy::AngleFormat OutputFormatAt(int index) {
    switch (index) {
    case 1:
        return geodesy::AngleFormat::Dms;
    case 2:
        return geodesy::AngleFormat::DmsDot;
    default:
        return geodesy::AngleFormat::Degrees;
    }
}

// The delegate of an EntryTableView: Enter ends the cell and goes on to
// the next row, Ctrl+Tab ends it and leaves the table.
class EntryDelegate : public QStyledItemDelegate {
public:
    // The callbacks capture the view that is also passed as the parent, so the delegate is deleted
    // with the view and does not outlive what it calls.
    EntryDelegate(std::function<void()> onEnter, std::function<void(bool)> onLeave, QObject *parent)
        : QStyledItemDelegate(parent), m_onEnter(std::move(onEnter)),
          m_onLeave(std::move(onLeave)) {}

protected:
    // Qt passes the events of an open cell editor through its delegate, which is why these keys
    // are caught here; the view's own keyPressEvent handles the same keys when no editor is open.
    bool eventFilter(QObject *object, QEvent *event) override {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor != nullptr && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Shift+Tab arrives as Key_Backtab, so both key codes are tested; otherwise
            // Ctrl+Shift+Tab would not be seen.
            const bool controlTab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                                    key->modifiers().testFlag(Qt::ControlModifier);
            if (enter || controlTab) {
                // The order matters: commitData writes the editor's text to the model while the
                // editor still exists, closeEditor then ends it, and only after that does the
                // callback move on. NoHint keeps the view from choosing a next cell of its own.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (enter) {
                    m_onEnter();
                } else {
                    // The direction is forward for Ctrl+Tab alone. Key_Backtab, or Tab with Shift
                    // held, passes false and goes back to the widget before the table.
                    m_onLeave(key->key() == Qt::Key_Tab &&
                              !key->modifiers().testFlag(Qt::ShiftModifier));
                }
                // The key is used up here; passed on, the base class would treat Enter as a second
                // request to commit and close the same editor.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // Run after the cell has been committed and closed by Enter.
    std::function<void()> m_onEnter;
    // Run after Ctrl+Tab has closed the cell; true means on to the next widget, false back to the
    // previous one.
    std::function<void(bool)> m_onLeave;
};

// A solve's report: read-only, unwrapped, laid out in columns in a
// fixed-pitch font whose Chinese characters take two columns, as in the
// plane calibration's report.
QPlainTextEdit *MakeReportView(QWidget *parent) {
    auto *view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    // Wrapping would break a row of columns over two lines, so long rows are reached with the
    // horizontal scroll bar.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("WenQuanYi Micro Hei Mono"));
    // Where the named font is not installed, the hint leads Qt to look for another
    // typewriter-style font, as the columns are aligned by character widths.
    font.setStyleHint(QFont::TypeWriter);
    view->setFont(font);
    // Room for six lines, measured after setFont so that it follows the report's font and not the
    // window's.
    view->setMinimumHeight(6 * view->fontMetrics().lineSpacing());
    return view;
}

// A solve's points table above, its report and picture side by side below.
// The picture wants height to show the points apart: the report and the
// picture take more of it than the table, and the splitter gives the user
// the rest.
QSplitter *TableOverReport(QWidget *table, QPlainTextEdit *report, ResidualPicture *picture,
                           QWidget *parent) {
    auto *split = new QSplitter(Qt::Vertical, parent);
    split->addWidget(table);
    auto *reports = new QWidget(parent);
    auto *row = new QHBoxLayout(reports);
    row->setContentsMargins(0, 0, 0, 0);
    // The report and the picture share the width 3 to 2.
    row->addWidget(report, 3);
    row->addWidget(picture, 2);
    split->addWidget(reports);
    // Extra height is shared 2 to 3 between the table and the lower pane: of 500 spare pixels the
    // table gets 200. The minimum heights of the widgets still hold.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // Dragging the splitter stops at the minimum heights, so neither pane can be folded away to
    // nothing.
    split->setChildrenCollapsible(false);
    return split;
}

} // namespace

// Both callbacks lead to the methods that keyPressEvent uses, so Enter and Ctrl+Tab act alike
// whether or not a cell is being edited.
EntryTableView::EntryTableView(QWidget *parent) : QTableView(parent) {
    setItemDelegate(new EntryDelegate([this] { GoToNextRow(); },
                                      [this](bool forward) { Leave(forward); }, this));
    // Becoming the current cell is not among the triggers: Enter and Tab move to a cell without
    // opening it, and the first key typed there opens the editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // focusNextPrevChild asks for this setting; switched off, Tab would leave the table at once
    // instead of walking through the cells.
    setTabKeyNavigation(true);
}

// Walks row by row from the cell beside the given one and returns the first cell that is editable
// in a column not hidden. If, say, only columns 0 to 3 of 7 are editable, going forward from row
// 2, column 3 passes 4, 5 and 6 and returns row 3, column 0. The result is invalid past either end
// or without a model, which callers take as the sign to leave the table.
QModelIndex EntryTableView::NextEditable(const QModelIndex &from, bool forward) const {
    const QAbstractItemModel *items = model();
    if (items == nullptr) {
        return {};
    }
    const int rows = items->rowCount(rootIndex());
    const int columns = items->columnCount(rootIndex());
    // Without a valid start the walk begins at the very first cell, or going back at the very last
    // one.
    int row = from.isValid() ? from.row() : (forward ? 0 : rows - 1);
    // May give −1 or the column count when the start is at a row's edge; the inner loop then does
    // not run and the walk passes to the neighbouring row.
    int column = from.isValid() ? from.column() + (forward ? 1 : -1) : (forward ? 0 : columns - 1);
    while (row >= 0 && row < rows) {
        for (; column >= 0 && column < columns; column += forward ? 1 : -1) {
            const QModelIndex cell = items->index(row, column, rootIndex());
            if (!isColumnHidden(column) && items->flags(cell).testFlag(Qt::ItemIsEditable)) {
                return cell;
            }
        }
        row += forward ? 1 : -1;
        // A new row is entered from its near edge: the left one going forward, the right one going
        // back.
        column = forward ? 0 : columns - 1;
    }
    return {};
}

// The base class also asks this for the cell to open after an editor closes with a next or
// previous hint, so Tab skips the read-only cells both while editing and while not. Arrow keys and
// paging keep the table's usual behaviour.
QModelIndex EntryTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action == MoveNext || action == MovePrevious) {
        return NextEditable(currentIndex(), action == MoveNext);
    }
    return QTableView::moveCursor(action, modifiers);
}

// Qt calls this for Tab (true) and Shift+Tab (false) before moving the focus. Returning true tells
// it that the key was used inside the table; from the last editable cell forward, or the first one
// back, no target is found and the focus moves on, so the keyboard is not caught in the table.
bool EntryTableView::focusNextPrevChild(bool next) {
    if (tabKeyNavigation() && isEnabled()) {
        const QModelIndex target = NextEditable(currentIndex(), next);
        if (target.isValid()) {
            setCurrentIndex(target);
            return true;
        }
    }
    // Past the last (or first) cell to type in: on to the next widget.
    return QWidget::focusNextPrevChild(next);
}

// Handles the keys that arrive while no cell editor has the focus. Ctrl+Tab leaves the table from
// whichever cell is current, without walking to its end.
void EntryTableView::keyPressEvent(QKeyEvent *event) {
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && event->modifiers().testFlag(Qt::ControlModifier)) {
        Leave(event->key() == Qt::Key_Tab && !event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    }
    // Enter that ends an edit is dealt with by the delegate; the state test keeps that same Enter
    // from moving down here as well.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != EditingState) {
        GoToNextRow();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Tab in an open editor ends it with a hint to edit the next or previous cell. When there is such
// a cell the base class opens it through moveCursor; when there is none, the hint is replaced by
// NoHint and the focus leaves the table, as it does when Tab is pressed outside an editor.
void EntryTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem) {
        const bool forward = hint == QAbstractItemDelegate::EditNextItem;
        if (!NextEditable(currentIndex(), forward).isValid()) {
            // The editor is closed before the focus moves, so that no open cell is left behind in
            // the table.
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            Leave(forward);
            return;
        }
    }
    QTableView::closeEditor(editor, hint);
}

// Goes to the first column whatever column was current, ready for the next point. With no current
// cell row() is −1, so the target is row 0; on the last row nothing moves.
void EntryTableView::GoToNextRow() {
    const int row = currentIndex().row() + 1;
    if (model() != nullptr && row < model()->rowCount(rootIndex())) {
        setCurrentIndex(model()->index(row, 0, rootIndex()));
    }
}

// Names QWidget's version on purpose: the override in this class would look for the next cell and
// stay in the table.
void EntryTableView::Leave(bool forward) {
    QWidget::focusNextPrevChild(forward);
}

// Creates the fields with their starting values first and connects them afterwards, so building
// the picker sends no change. The combo boxes carry meaning by position: Choice casts their
// indexes to enums, so an item may not be added or moved without the enum changing alike.
ReferencePicker::ReferencePicker(const QString &title, QWidget *parent) : QGroupBox(title, parent) {
    auto *form = new QFormLayout(this);
    // The fields grow with the window; each is wide enough for its longest
    // value at the least.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    Ellipsoid = new QComboBox(this);
    // The first four stand in the order in which UpdateEnabled lists the named ellipsoids, and the
    // last is the custom one.
    Ellipsoid->addItems({QStringLiteral("北京54"), QStringLiteral("西安80"),
                         QStringLiteral("CGCS2000"), QStringLiteral("WGS84"),
                         QStringLiteral("自定义椭球")});
    Ellipsoid->setCurrentIndex(2);
    CustomA = MakeEdit(QStringLiteral("6378137"), QStringLiteral("6378137.0000"), this);
    CustomRf = MakeEdit(QStringLiteral("298.257222101"), QStringLiteral("298.2572221010"), this);
    auto *ellipsoidRow = new QHBoxLayout;
    ellipsoidRow->addWidget(Ellipsoid);
    ellipsoidRow->addWidget(new QLabel(QStringLiteral("a"), this));
    ellipsoidRow->addWidget(CustomA, 1);
    ellipsoidRow->addWidget(new QLabel(QStringLiteral("1/f"), this));
    ellipsoidRow->addWidget(CustomRf, 1);
    form->addRow(QStringLiteral("椭球"), ellipsoidRow);

    Form = new QComboBox(this);
    Form->addItems({QStringLiteral("大地坐标 (B L H)"), QStringLiteral("空间直角坐标 (X Y Z)"),
                    QStringLiteral("高斯平面坐标 (x y H)")});
    form->addRow(QStringLiteral("坐标形式"), Form);

    ZoneKind = new QComboBox(this);
    ZoneKind->addItems(
        {QStringLiteral("3°带"), QStringLiteral("6°带"), QStringLiteral("任意中央子午线")});
    Zone = new QSpinBox(this);
    // 120 is the number of 3° zones around the globe (360 / 3). The box keeps the same range for
    // 6° zones, of which there are 60.
    Zone->setRange(1, 120);
    // In 3° zones number 38 has its central meridian at 3 × 38 = 114°, which agrees with the
    // starting text of the meridian field.
    Zone->setValue(38);
    Prefix = new QCheckBox(QStringLiteral("y 含带号"), this);
    Prefix->setChecked(true);
    auto *zoneRow = new QHBoxLayout;
    zoneRow->addWidget(ZoneKind);
    zoneRow->addWidget(new QLabel(QStringLiteral("带号"), this));
    zoneRow->addWidget(Zone);
    zoneRow->addWidget(Prefix);
    zoneRow->addStretch();
    form->addRow(QStringLiteral("分带"), zoneRow);

    CentralMeridian = MakeEdit(QStringLiteral("114"), QStringLiteral("114°30′30.5″"), this);
    K0 = MakeEdit(QStringLiteral("1"), QStringLiteral("0.99960"), this);
    FalseEasting = MakeEdit(QStringLiteral("500000"), QStringLiteral("5000000"), this);
    auto *meridianRow = new QHBoxLayout;
    meridianRow->addWidget(CentralMeridian, 2);
    meridianRow->addWidget(new QLabel(QStringLiteral("k0"), this));
    meridianRow->addWidget(K0, 1);
    meridianRow->addWidget(new QLabel(QStringLiteral("东偏 (m)"), this));
    meridianRow->addWidget(FalseEasting, 1);
    form->addRow(QStringLiteral("中央子午线"), meridianRow);

    SiteList = new QComboBox(this);
    // The first entry means that no site is used, so throughout the picker an index above 0 stands
    // for a chosen site.
    SiteList->addItem(QStringLiteral("（不用）"));
    form->addRow(QStringLiteral("点校正"), SiteList);

    UseEpsg = new QCheckBox(QStringLiteral("按 EPSG 代码"), this);
    EpsgCode = MakeEdit(QString(), QStringLiteral("EPSG:21463"), this);
    EpsgCode->setPlaceholderText(QStringLiteral("如 4490"));
    auto *epsgRow = new QHBoxLayout;
    epsgRow->addWidget(UseEpsg);
    epsgRow->addWidget(EpsgCode, 1);
    form->addRow(QStringLiteral("EPSG"), epsgRow);

    for (QComboBox *combo : {Ellipsoid, Form, SiteList}) {
        connect(combo, &QComboBox::currentIndexChanged, this, &ReferencePicker::Refresh);
    }
    // A new zone width takes a zone of its own: a 3° zone number kept as a
    // 6° one would put the central meridian elsewhere (40 → 237°).
    connect(ZoneKind, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The list already shows the new width here, while the zone number still belongs to the
        // old one. Putting the remembered width back gives WithZoneWidth a matching pair to
        // convert from.
        ReferenceChoice before = Choice();
        before.zoneChoice = m_zoneKind;
        ShowFields(WithZoneWidth(before, static_cast<ZoneChoice>(index),
                                 m_firstLongitude ? m_firstLongitude() : std::nullopt));
        // ShowFields blocks the widgets' signals, so the change has to be announced by this call.
        Refresh();
    });
    connect(Zone, &QSpinBox::valueChanged, this, &ReferencePicker::Refresh);
    for (QCheckBox *box : {Prefix, UseEpsg}) {
        connect(box, &QCheckBox::toggled, this, &ReferencePicker::Refresh);
    }
    // editingFinished also comes when the focus merely leaves a field. Typing sets the modified
    // flag and setText clears it, so testing it lets through only what the user typed and spares a
    // new conversion for each field passed with Tab.
    for (QLineEdit *edit : {CustomA, CustomRf, CentralMeridian, K0, FalseEasting, EpsgCode}) {
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            if (edit->isModified()) {
                // Cleared before Refresh: ShowFields leaves a field alone when its text is
                // unchanged, so the flag would otherwise stay set and the next loss of focus would
                // count as another edit.
                edit->setModified(false);
                Refresh();
            }
        });
    }
    // Fills in what follows from the starting choice and sets m_zoneKind, which the handler of the
    // zone width depends on. No change is announced; the owner applies the first settings itself.
    ShowFields(ShownChoice(Choice()));
    UpdateEnabled();
}

// The function is asked each time the zone width changes, so it may answer differently as points
// come and go. An empty answer, or no function set, means that no longitude is known.
void ReferencePicker::SetFirstLongitude(std::function<std::optional<double>()> firstLongitude) {
    m_firstLongitude = std::move(firstLongitude);
}

// Reads the fields, lets ShownChoice settle them, writes the result back, greys what does not
// apply and only then tells listeners, who therefore read settled fields. It does not call itself,
// because ShowFields blocks the signals that lead here.
void ReferencePicker::Refresh() {
    ShowFields(ShownChoice(Choice()));
    UpdateEnabled();
    emit changed();
}

// Takes every field as it stands, greyed or not; which of them count is decided where the choice
// is turned into text. The casts rely on the order of the list entries.
ReferenceChoice ReferencePicker::Choice() const {
    ReferenceChoice choice;
    choice.useEpsg = UseEpsg->isChecked();
    choice.epsgCode = EpsgCode->text();
    choice.ellipsoid = static_cast<EllipsoidChoice>(Ellipsoid->currentIndex());
    choice.customA = CustomA->text();
    choice.customRf = CustomRf->text();
    choice.form = static_cast<geodesy::Form>(Form->currentIndex());
    choice.zoneChoice = static_cast<ZoneChoice>(ZoneKind->currentIndex());
    choice.zone = Zone->value();
    choice.centralMeridian = CentralMeridian->text();
    choice.prefix = Prefix->isChecked();
    choice.k0 = K0->text();
    choice.falseEasting = FalseEasting->text();
    choice.site = SiteList->currentIndex() > 0 ? SiteList->currentText() : QString();
    return choice;
}

// Replaces the names while keeping the chosen one by its text, since its position may differ in
// the new list.
void ReferencePicker::SetSites(const QStringList &names) {
    const QString chosen = SiteList->currentIndex() > 0 ? SiteList->currentText() : QString();
    {
        // clear and addItem change the current index; unblocked, each change would run Refresh on
        // a half-filled list.
        const QSignalBlocker block(SiteList);
        SiteList->clear();
        SiteList->addItem(QStringLiteral("（不用）"));
        SiteList->addItems(names);
        // indexOf counts from 0 and the list has the "not used" entry in front, hence the + 1: a
        // name at 2 is entry 3. A name that is gone gives −1 + 1 = 0, which is "not used".
        SiteList->setCurrentIndex(std::max(0, static_cast<int>(names.indexOf(chosen)) + 1));
    }
    // When the chosen site has vanished the reference is a different one, so listeners are told;
    // in the other cases only the greying is brought up to date.
    if (!chosen.isEmpty() && !names.contains(chosen)) {
        Refresh();
    } else {
        UpdateEnabled();
    }
}

// Announces the change even when the choice equals what was shown. A caller that sets both pickers
// has to hold back the reaction in between, as SwapReferences does with m_applying.
void ReferencePicker::SetChoice(const ReferenceChoice &choice) {
    ShowFields(ShownChoice(choice));
    UpdateEnabled();
    emit changed();
}

// Writes a choice into the widgets without announcing it; Refresh, SetChoice and the zone width
// handler do that themselves. UpdateEnabled has to follow, as greying is not touched here.
void ReferencePicker::ShowFields(const ReferenceChoice &choice) {
    // The blockers last to the end of the method. The line edits need none: setText does not emit
    // editingFinished, the one signal of theirs that is connected.
    const QSignalBlocker blockers[] = {QSignalBlocker(UseEpsg), QSignalBlocker(Ellipsoid),
                                       QSignalBlocker(Form),    QSignalBlocker(ZoneKind),
                                       QSignalBlocker(Zone),    QSignalBlocker(Prefix),
                                       QSignalBlocker(SiteList)};
    // A site whose name is not in the list is shown as "not used", since findText gives −1; the
    // names must therefore be set before a choice that uses them.
    SiteList->setCurrentIndex(choice.site.isEmpty() ? 0
                                                    : std::max(0, SiteList->findText(choice.site)));
    UseEpsg->setChecked(choice.useEpsg);
    EpsgCode->setText(choice.epsgCode);
    Ellipsoid->setCurrentIndex(static_cast<int>(choice.ellipsoid));
    Form->setCurrentIndex(static_cast<int>(choice.form));
    ZoneKind->setCurrentIndex(static_cast<int>(choice.zoneChoice));
    // Remembered for the next change of width, when the list itself no longer tells which width
    // the zone number was meant for.
    m_zoneKind = choice.zoneChoice;
    Zone->setValue(choice.zone);
    Prefix->setChecked(choice.prefix);
    const std::pair<QLineEdit *, const QString &> texts[] = {
        {CustomA, choice.customA},
        {CustomRf, choice.customRf},
        {CentralMeridian, choice.centralMeridian},
        {K0, choice.k0},
        {FalseEasting, choice.falseEasting}};
    // An empty text in the choice leaves the field as it was, so a default-made choice does not
    // wipe these five fields. An equal text is not set again, which would reset the cursor and the
    // modified flag. The EPSG code above is treated otherwise: an empty one empties its field.
    for (const auto &[edit, text] : texts) {
        if (!text.isEmpty() && edit->text() != text) {
            edit->setText(text);
        }
    }
}

// Enables just the fields that take part in the reference. There are three ways to give it: a
// site, an EPSG code, or its parts; a site outranks the code, and the code outranks the parts.
void ReferencePicker::UpdateEnabled() {
    // A site's local grid is all the reference.
    const bool local = SiteList->currentIndex() > 0;
    UseEpsg->setEnabled(!local);
    const bool byParts = !UseEpsg->isChecked() && !local;
    const bool custom = Ellipsoid->currentIndex() == static_cast<int>(EllipsoidChoice::Custom);
    const bool plane = Form->currentIndex() == static_cast<int>(geodesy::Form::Gk);
    const bool anyMeridian =
        ZoneKind->currentIndex() == static_cast<int>(ZoneChoice::CentralMeridian);
    if (!custom) {
        // The named ellipsoid's figures, shown greyed; a custom one starts
        // from them.
        const geodesy::Ellipsoid *named[] = {&geodesy::Beijing1954(), &geodesy::Xian1980(),
                                             &geodesy::Cgcs2000(), &geodesy::Wgs84()};
        // The index is clamped so that −1, a list without a choice, reads the first entry and not
        // memory before the array. The custom entry does not get here.
        const geodesy::Ellipsoid &shown = *named[std::clamp(Ellipsoid->currentIndex(), 0, 3)];
        CustomA->setText(QString::fromStdString(geodesy::ShortestText(shown.a)));
        CustomRf->setText(QString::fromStdString(geodesy::ShortestText(shown.rf)));
    }
    // Neither by parts nor by site leaves one case, that the EPSG box is ticked.
    EpsgCode->setEnabled(!byParts && !local);
    Ellipsoid->setEnabled(byParts);
    Form->setEnabled(byParts);
    CustomA->setEnabled(byParts && custom);
    CustomRf->setEnabled(byParts && custom);
    ZoneKind->setEnabled(byParts && plane);
    // The zone number and the typed meridian exclude each other: a zone gives its own central
    // meridian, so just one of the two can be filled in.
    Zone->setEnabled(byParts && plane && !anyMeridian);
    Prefix->setEnabled(byParts && plane && !anyMeridian);
    CentralMeridian->setEnabled(byParts && plane && anyMeridian);
    // The scale and the false easting belong to the plane form whichever way its meridian is
    // given.
    K0->setEnabled(byParts && plane);
    FalseEasting->setEnabled(byParts && plane);
}

// The pickers and tabs are built before anything is connected to SettingsChanged from here,
// because that method reads widgets from all over the window. Its first call comes at the end,
// when they all exist.
GeodesyWindow::GeodesyWindow(Prompts &prompts, QWidget *parent)
    : QWidget(parent, Qt::Window), m_prompts(prompts), m_controller(prompts), m_solve(prompts),
      m_site(prompts) {
    setWindowTitle(QStringLiteral("大地坐标转换"));
    setAcceptDrops(true);
    resize(1180, 760);

    auto *layout = new QVBoxLayout(this);
    auto *references = new QHBoxLayout;
    Source = new ReferencePicker(QStringLiteral("转换前坐标系"), this);
    Target = new ReferencePicker(QStringLiteral("转换后坐标系"), this);
    // The target starts as a Gauss plane on CGCS2000 with the other values at their defaults.
    // Nothing listens to the picker yet, so this does not start a conversion.
    ReferenceChoice target;
    target.ellipsoid = EllipsoidChoice::Cgcs2000;
    target.form = geodesy::Form::Gk;
    Target->SetChoice(target);
    SwapButton = new QPushButton(QStringLiteral("⇄"), this);
    SwapButton->setToolTip(QStringLiteral("互换转换前、后坐标系（反向转换）  Alt+W"));
    SwapButton->setShortcut(QKeySequence(QStringLiteral("Alt+W")));
    SwapButton->setFixedWidth(SwapButton->fontMetrics().horizontalAdvance(QStringLiteral("⇄⇄⇄")) +
                              12);
    references->addWidget(Source, 1);
    references->addWidget(SwapButton);
    references->addWidget(Target, 1);
    // The target's new zone width takes the zone of the first point.
    Target->SetFirstLongitude([this] { return m_controller.FirstPointLongitude(); });
    layout->addLayout(references);

    auto *offerRow = new QHBoxLayout;
    ZoneOffer = new QLabel(this);
    UseOfferedZone = new QPushButton(QStringLiteral("转换后采用此 3°带"), this);
    // The row keeps its height while there is nothing to offer, so the
    // table below does not jump when the first point comes.
    QSizePolicy offerPolicy = UseOfferedZone->sizePolicy();
    offerPolicy.setRetainSizeWhenHidden(true);
    UseOfferedZone->setSizePolicy(offerPolicy);
    UseOfferedZone->setVisible(false);
    offerRow->addWidget(ZoneOffer);
    offerRow->addWidget(UseOfferedZone);
    offerRow->addStretch();
    offerRow->addWidget(new QLabel(QStringLiteral("输入角度"), this));
    InputAngles = new QComboBox(this);
    InputAngles->addItems({QStringLiteral("十进制度或度分秒"), QStringLiteral("度.分秒")});
    offerRow->addWidget(InputAngles);
    offerRow->addWidget(new QLabel(QStringLiteral("结果角度"), this));
    OutputAngles = new QComboBox(this);
    OutputAngles->addItems(
        {QStringLiteral("十进制度"), QStringLiteral("度分秒 (DMS)"), QStringLiteral("度.分秒")});
    offerRow->addWidget(OutputAngles);
    layout->addLayout(offerRow);

    Tabs = new QTabWidget(this);
    // The positions are used as numbers elsewhere: UseSolution and UseSite switch to tab 0, and
    // dropEvent takes tab 2 to be the site calibration.
    Tabs->addTab(MakeConversionTab(), QStringLiteral("坐标转换"));
    Tabs->addTab(MakeSolveTab(), QStringLiteral("七参数 / 三参数解算"));
    Tabs->addTab(MakeSiteTab(), QStringLiteral("点校正"));
    layout->addWidget(Tabs, 1);

    connect(Source, &ReferencePicker::changed, this, &GeodesyWindow::SettingsChanged);
    connect(Target, &ReferencePicker::changed, this, &GeodesyWindow::SettingsChanged);
    connect(InputAngles, &QComboBox::currentIndexChanged, this, &GeodesyWindow::SettingsChanged);
    connect(OutputAngles, &QComboBox::currentIndexChanged, this, &GeodesyWindow::SettingsChanged);
    connect(&m_controller, &GeodesyController::statusChanged, this, &GeodesyWindow::ShowStatus);
    // ShowStatus is called on every step, as it is what makes the bar visible and refreshes the
    // status text.
    connect(&m_controller, &GeodesyController::conversionProgress, this,
            [this](qsizetype done, qsizetype total) {
                Progress->setMaximum(static_cast<int>(total));
                Progress->setValue(static_cast<int>(done));
                ShowStatus();
            });
    connect(&m_controller, &GeodesyController::conversionFinished, this,
            &GeodesyWindow::ShowStatus);
    connect(SwapButton, &QPushButton::clicked, this, &GeodesyWindow::SwapReferences);
    connect(UseOfferedZone, &QPushButton::clicked, this, [this] {
        // Asked afresh rather than kept from when the offer was painted, as the first point may
        // have changed or gone since.
        const std::optional<double> longitude = m_controller.FirstPointLongitude();
        if (!longitude) {
            return;
        }
        ReferenceChoice choice = Target->Choice();
        // Zone and form count only for a reference given by its parts, so the EPSG choice has to
        // give way for the offered zone to take effect.
        choice.useEpsg = false;
        choice.form = geodesy::Form::Gk;
        // In the usual numbering a longitude of 114.3° lies in 3° zone 38 (114.3 / 3 rounded) and
        // in 6° zone 20 (the whole part of 114.3 / 6, plus 1), so the number has to be worked out
        // for the width that is in use.
        choice.zone = choice.zoneChoice == ZoneChoice::Six ? geodesy::Zone6(*longitude)
                                                           : geodesy::Zone3(*longitude);
        // A free central meridian has no zone number; it becomes a 3° zone, for which the number
        // above was computed.
        if (choice.zoneChoice == ZoneChoice::CentralMeridian) {
            choice.zoneChoice = ZoneChoice::Three;
        }
        Target->SetChoice(choice);
    });
    // Applies the starting values, so that the controller, the site and solve models and the
    // captions agree with the widgets before the user touches anything.
    SettingsChanged();
    // The layout keeps the window from becoming smaller than shows every
    // field whole (each has a minimum width for its longest value) and some
    // rows of each table (their minimum heights).
}

// Both choices are read before either is written, since writing the first picker would lose its
// old value.
void GeodesyWindow::SwapReferences() {
    const ReferenceChoice source = Source->Choice();
    const ReferenceChoice target = Target->Choice();
    // Without the flag the first SetChoice would apply a state in which both pickers hold the same
    // reference, and the table would be converted for it.
    m_applying = true;
    Source->SetChoice(target);
    Target->SetChoice(source);
    m_applying = false;
    SettingsChanged();
    const auto kind = static_cast<ShiftKind>(ShiftKindList->currentIndex());
    // A stored set is left out of the message because the controller tracks whether it is applied
    // inverted (ShiftInverted).
    if (kind == ShiftKind::Seven || kind == ShiftKind::Three) {
        // A typed set carries no direction: it goes on being applied as
        // typed, now the other way round.
        m_prompts.inform(QStringLiteral(
            "已互换转换前、后坐标系。输入的参数仍按输入的方向使用：反向转换请输入反方向的参数，"
            "或将参数保存到参数文件，参数文件中的参数组按其方向自动正向或反向使用。"));
    }
}

// Builds the fields for the shift and connects them to SettingsChanged. ShowShift later enables,
// fills or empties them for the kind chosen, so no field is greyed here.
QGroupBox *GeodesyWindow::MakeShiftBox() {
    auto *box = new QGroupBox(QStringLiteral("转换参数（椭球不同时必须给出）"), this);
    auto *layout = new QVBoxLayout(box);
    // The seven values in two rows (translations; rotations and scale),
    // each field wide enough for a value as a stored set shows it.
    auto *grid = new QGridLayout;
    ShiftKindList = new QComboBox(box);
    // The order must be that of ShiftKind, as the index is cast to it and back.
    ShiftKindList->addItems({QStringLiteral("无"), QStringLiteral("七参数"),
                             QStringLiteral("三参数"), QStringLiteral("参数文件中的参数组")});
    grid->addWidget(ShiftKindList, 0, 0);
    const QString captions[7] = {QStringLiteral("ΔX (m)"), QStringLiteral("ΔY (m)"),
                                 QStringLiteral("ΔZ (m)"), QStringLiteral("εx (″)"),
                                 QStringLiteral("εy (″)"), QStringLiteral("εz (″)"),
                                 QStringLiteral("m (ppm)")};
    // Each value takes two grid columns, caption then field, to the right of the kind list in
    // column 0. The first three go to row 0, the other four to row 1: value 5 (εz) has its caption
    // in column 1 + 2 × 2 = 5 and its field in column 6. The order (three translations, three
    // rotations, scale) is the one ShowShift and UseSolution write in.
    for (std::size_t i = 0; i < ShiftValues.size(); ++i) {
        const int row = i < 3 ? 0 : 1;
        const int column = 1 + 2 * static_cast<int>(i < 3 ? i : i - 3);
        auto *label = new QLabel(captions[i], box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, column);
        ShiftValues[i] = MakeEdit(QString(), QStringLiteral("-1234.123456789"), box);
        grid->addWidget(ShiftValues[i], row, column + 1);
        grid->setColumnStretch(column + 1, 1);
        // Only typed changes are applied; texts put in by ShowShift or UseSolution do not set the
        // modified flag. The index is captured by value, since the loop variable is gone when the
        // signal comes.
        connect(ShiftValues[i], &QLineEdit::editingFinished, this, [this, i] {
            if (ShiftValues[i]->isModified()) {
                ShiftValues[i]->setModified(false);
                SettingsChanged();
            }
        });
    }
    layout->addLayout(grid);

    auto *second = new QHBoxLayout;
    ConventionList = new QComboBox(box);
    ConventionList->addItems(
        {QStringLiteral("坐标框架旋转 (cf)"), QStringLiteral("位置矢量旋转 (pv)")});
    ExactRotation = new QCheckBox(QStringLiteral("严密旋转矩阵"), box);
    ZeroShiftConfirmed = new QCheckBox(QStringLiteral("参数全为 0 也转换"), box);
    LoadParametersButton = new QPushButton(QStringLiteral("载入参数文件(&L)…"), box);
    StoredShiftList = new QComboBox(box);
    // A set's name shows whole, and more of it as the window grows.
    StoredShiftList->setMinimumContentsLength(16);
    // The list's size hint comes from the 16 characters, not from the longest name, so a parameter
    // file with very long names does not force the window wider.
    StoredShiftList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    StoredShiftList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    second->addWidget(new QLabel(QStringLiteral("旋转约定"), box));
    second->addWidget(ConventionList);
    second->addWidget(ExactRotation);
    second->addWidget(ZeroShiftConfirmed);
    second->addSpacing(20);
    second->addWidget(LoadParametersButton);
    second->addWidget(StoredShiftList, 1);
    layout->addLayout(second);

    auto *current = new QHBoxLayout;
    auto *currentLabel = new QLabel(QStringLiteral("当前参数"), box);
    currentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ParameterTable = new QLabel(box);
    ParameterTable->setTextFormat(Qt::RichText);
    ParameterTable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ParameterTable->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ConventionCaption = new QLabel(box);
    // A long reason wraps rather than widening the window.
    ConventionCaption->setWordWrap(true);
    ConventionCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ConventionCaption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Two lines always (names over values), so the controls below stay
    // where they are whether or not a set is in use.
    const int twoLines = 2 * ParameterTable->fontMetrics().lineSpacing() + 10;
    ParameterTable->setFixedHeight(twoLines);
    ConventionCaption->setFixedHeight(twoLines);
    current->addWidget(currentLabel);
    current->addWidget(ParameterTable);
    current->addSpacing(12);
    current->addWidget(ConventionCaption, 1);
    layout->addLayout(current);
    auto *textRow = new QHBoxLayout;
    // Read-only and not disabled, so that the text can still be selected and copied.
    ShiftTextField = new QLineEdit(box);
    ShiftTextField->setReadOnly(true);
    ShiftTextField->setToolTip(QStringLiteral("参数的文本形式，可复制到命令行的 --shift"));
    textRow->addWidget(new QLabel(QStringLiteral("文本形式"), box));
    textRow->addWidget(ShiftTextField, 1);
    layout->addLayout(textRow);

    connect(ShiftKindList, &QComboBox::currentIndexChanged, this, &GeodesyWindow::SettingsChanged);
    connect(ConventionList, &QComboBox::currentIndexChanged, this, &GeodesyWindow::SettingsChanged);
    connect(ExactRotation, &QCheckBox::toggled, this, &GeodesyWindow::SettingsChanged);
    connect(ZeroShiftConfirmed, &QCheckBox::toggled, this, &GeodesyWindow::SettingsChanged);
    connect(StoredShiftList, &QComboBox::currentIndexChanged, this,
            &GeodesyWindow::SettingsChanged);
    connect(LoadParametersButton, &QPushButton::clicked, this, &GeodesyWindow::LoadParameterFile);
    return box;
}

// Lays out the shift box, the buttons, the points table and the status row. The points table is
// the one place where a row being typed is tracked: the connections below tell the controller when
// such a row begins and when it is left.
QWidget *GeodesyWindow::MakeConversionTab() {
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(MakeShiftBox());

    auto *buttons = new QHBoxLayout;
    PasteButton = new QPushButton(QStringLiteral("粘贴(&V)"), tab);
    CopyButton = new QPushButton(QStringLiteral("复制结果(&C)"), tab);
    OpenButton = new QPushButton(QStringLiteral("打开文件(&O)…"), tab);
    SaveButton = new QPushButton(QStringLiteral("保存结果(&S)…"), tab);
    DeleteButton = new QPushButton(QStringLiteral("删除所选行(&D)"), tab);
    ClearButton = new QPushButton(QStringLiteral("清空(&E)"), tab);
    for (QPushButton *button :
         {PasteButton, CopyButton, OpenButton, SaveButton, DeleteButton, ClearButton}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    PointsView = new EntryTableView(tab);
    SetUpTable(PointsView, &m_controller.Model());
    // Cells are chosen one by one (a row by its header), so that Delete can
    // empty cells and remove rows selected whole.
    PointsView->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Routes paste, copy, delete and undo to the window's eventFilter before the table sees them.
    PointsView->installEventFilter(this);
    PointsView->setMinimumHeight(TableHeight(PointsView, 5));
    // The row being typed is judged when it is left.
    connect(&m_controller.Model(), &GeodesyPointsModel::pointEdited, this, [this](int row) {
        // An edit that reaches a row other than the current one is not being typed, so it does not
        // mark that row as in progress.
        if (PointsView->currentIndex().row() == row) {
            m_controller.SetRowInEdit(row);
        }
    });
    // Leaving the table leaves the row too.
    m_focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            // Leaving needs all four conditions. A null widget means that the application itself
            // lost the focus, as when the user looks up a number elsewhere, and the row stays in
            // progress. The cell editor is a descendant of the table, so opening it does not count
            // as leaving.
            if (m_controller.Model().RowInEdit() >= 0 && now != nullptr && now != PointsView &&
                !PointsView->isAncestorOf(now)) {
                m_controller.SetRowInEdit(-1);
            }
        });
    connect(PointsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                // −1 ends the row in progress. The test against the row in edit lets a move that
                // lands on that same row pass without judging it.
                if (m_controller.Model().RowInEdit() >= 0 &&
                    current.row() != m_controller.Model().RowInEdit()) {
                    m_controller.SetRowInEdit(-1);
                }
            });
    layout->addWidget(PointsView, 1);

    auto *statusRow = new QHBoxLayout;
    Status = new QLabel(tab);
    Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Progress = new QProgressBar(tab);
    Progress->setMaximumWidth(240);
    Progress->setVisible(false);
    statusRow->addWidget(Status, 1);
    statusRow->addWidget(Progress);
    layout->addLayout(statusRow);

    connect(PasteButton, &QPushButton::clicked, this, &GeodesyWindow::PasteClipboard);
    connect(CopyButton, &QPushButton::clicked, this, &GeodesyWindow::CopyResults);
    connect(OpenButton, &QPushButton::clicked, &m_controller, &GeodesyController::OpenFile);
    connect(SaveButton, &QPushButton::clicked, &m_controller, &GeodesyController::SaveFile);
    connect(DeleteButton, &QPushButton::clicked, this, &GeodesyWindow::DeleteSelectedPoints);
    connect(ClearButton, &QPushButton::clicked, &m_controller, &GeodesyController::ClearTable);
    return tab;
}

// Lays out the common points above their report and picture. The table, the picture and the report
// are kept on the same point by the two connections that follow the splitter.
QWidget *GeodesyWindow::MakeSolveTab() {
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    auto *buttons = new QHBoxLayout;
    PasteCommonButton = new QPushButton(QStringLiteral("粘贴公共点(&P)"), tab);
    DeleteCommonButton = new QPushButton(QStringLiteral("删除所选点(&R)"), tab);
    ClearCommonButton = new QPushButton(QStringLiteral("清空(&K)"), tab);
    SolveModelList = new QComboBox(tab);
    // Solve reads these lists by index: 0 is seven parameters here, and 1 in the next list is the
    // position vector convention.
    SolveModelList->addItems({QStringLiteral("七参数"), QStringLiteral("三参数")});
    SolveConventionList = new QComboBox(tab);
    SolveConventionList->addItems(
        {QStringLiteral("坐标框架旋转 (cf)"), QStringLiteral("位置矢量旋转 (pv)")});
    SolveButton = new QPushButton(QStringLiteral("解　算(&J)"), tab);
    UseSolutionButton = new QPushButton(QStringLiteral("用于坐标转换(&U)"), tab);
    SaveSolutionButton = new QPushButton(QStringLiteral("保存到参数文件(&F)…"), tab);
    SaveReportButton = new QPushButton(QStringLiteral("保存报告(&B)…"), tab);
    buttons->addWidget(PasteCommonButton);
    buttons->addWidget(DeleteCommonButton);
    buttons->addWidget(ClearCommonButton);
    buttons->addSpacing(20);
    buttons->addWidget(SolveModelList);
    buttons->addWidget(SolveConventionList);
    buttons->addWidget(SolveButton);
    buttons->addWidget(UseSolutionButton);
    buttons->addWidget(SaveSolutionButton);
    buttons->addWidget(SaveReportButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(
        QStringLiteral("每行一个公共点：点名、转换前三个坐标、转换后三个坐标（坐标系见上方）"),
        tab));
    CommonPointsView = MakeTable(&m_solve, tab);
    // Replaces the 130 pixels given by MakeTable, as this table has 11 columns to show.
    CommonPointsView->horizontalHeader()->setDefaultSectionSize(100);
    // The check box column as wide as its caption, so that it shows without
    // scrolling.
    CommonPointsView->horizontalHeader()->setSectionResizeMode(GeodesySolveModel::kUsedColumn,
                                                               QHeaderView::ResizeToContents);
    // The check box column is the last one; stretching would override the width it takes from its
    // contents.
    CommonPointsView->horizontalHeader()->setStretchLastSection(false);
    CommonPointsView->installEventFilter(this);
    CommonPointsView->setMinimumHeight(TableHeight(CommonPointsView, 4));
    ReportView = MakeReportView(tab);
    SolvePicture = new ResidualPicture(m_prompts, tab);
    layout->addWidget(TableOverReport(CommonPointsView, ReportView, SolvePicture, tab), 1);
    // The picture counts the solved points, the table all rows, and the two differ once a point is
    // left out: with row 1 of four unticked, picture point 1 is table row 2. Selecting the row
    // raises currentRowChanged, which then marks the picture and the report.
    connect(SolvePicture, &ResidualPicture::rowClicked, this, [this](int index) {
        const int row = m_solve.RowOfSolved(index);
        if (row >= 0) {
            CommonPointsView->selectRow(row);
        }
    });
    connect(CommonPointsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // −1 for a row left out of the solve, or for no row at all, clears the mark in the
                // picture and in the report.
                const int index = m_solve.SolvedOfRow(current.row());
                SolvePicture->SelectRow(index);
                ShowReportRow(ReportView, {}, SolvePicture->Points(), index);
            });

    connect(PasteCommonButton, &QPushButton::clicked, this, &GeodesyWindow::PasteCommonPoints);
    connect(DeleteCommonButton, &QPushButton::clicked, this,
            &GeodesyWindow::DeleteSelectedCommonPoints);
    connect(ClearCommonButton, &QPushButton::clicked, this, [this] {
        // An empty table is cleared without a question, as there is nothing to lose.
        if (!m_solve.Points().empty() &&
            !m_prompts.askYesNo(
                QStringLiteral("清空"),
                QStringLiteral("清空全部 %1 个公共点？").arg(m_solve.Points().size()))) {
            return;
        }
        m_solve.Clear();
        ReportView->setPlainText(m_solve.Report());
    });
    connect(SolveButton, &QPushButton::clicked, this, &GeodesyWindow::Solve);
    connect(UseSolutionButton, &QPushButton::clicked, this, &GeodesyWindow::UseSolution);
    connect(SaveSolutionButton, &QPushButton::clicked, this, &GeodesyWindow::SaveSolution);
    connect(SaveReportButton, &QPushButton::clicked, this, &GeodesyWindow::SaveReport);
    connect(&m_solve, &GeodesySolveModel::reportChanged, this, &GeodesyWindow::ShowSolveReport);
    return tab;
}

// The one road from the widgets to the conversion: collects the choices, turns them into texts,
// applies them, then hands the results on to the two solvers and the display. The later steps read
// what ApplySettings has left in the controller, so they have to stay after it.
void GeodesyWindow::SettingsChanged() {
    // Set while several widgets are being changed together; whoever sets it has to see to it that
    // this method runs after clearing it, or the controller keeps the old settings.
    if (m_applying) {
        return;
    }
    ShiftChoice shift;
    shift.kind = static_cast<ShiftKind>(ShiftKindList->currentIndex());
    // All seven texts are taken whatever the kind, in the order of the fields.
    for (std::size_t i = 0; i < ShiftValues.size(); ++i) {
        shift.values[i] = ShiftValues[i]->text();
    }
    shift.convention = ConventionList->currentIndex() == 1
                           ? geodesy::RotationConvention::PositionVector
                           : geodesy::RotationConvention::CoordinateFrame;
    shift.exact = ExactRotation->isChecked();
    // Passed on for every kind; it is an empty text while no parameter file has filled the list.
    shift.storedName = StoredShiftList->currentText();

    GeodesySettings settings;
    settings.from = ReferenceChoiceText(Source->Choice());
    settings.to = ReferenceChoiceText(Target->Choice());
    settings.shift = ShiftChoiceText(shift);
    settings.inputAngles = InputAngles->currentIndex() == 1 ? geodesy::AngleFormat::DmsDot
                                                            : geodesy::AngleFormat::Degrees;
    settings.outputAngles = OutputFormatAt(OutputAngles->currentIndex());
    settings.zeroShiftConfirmed = ZeroShiftConfirmed->isChecked();
    m_controller.ApplySettings(settings);
    // The site solve needs the reference the common points are measured in. When the source picker
    // shows a site's local grid, as for stakeout, that is not it, so the last source without a
    // site is kept.
    if (Source->Choice().site.isEmpty()) {
        m_siteSource = settings.from;
    }
    m_site.SetSource(m_siteSource, settings.inputAngles);
    // The captions come from the conversion table's model, so the common points are headed in the
    // same form (B L H, X Y Z or x y H) as the references just applied.
    m_solve.SetAxisNames(m_controller.Model().SourceAxisNames(),
                         m_controller.Model().TargetAxisNames());
    ShowShift(shift.kind);
    ShowStatus();
}

// Shows the shift the controller holds after ApplySettings: which fields can be typed in, the
// values of a stored set, the table of parameters or the reason why none is applied, and the text
// for the command line. It reads the controller's state and does not change it.
void GeodesyWindow::ShowShift(ShiftKind kind) {
    const bool typed = kind == ShiftKind::Seven || kind == ShiftKind::Three;
    const std::optional<geodesy::Shift> &current = m_controller.CurrentShift();
    {
        // Setting the convention or the exact box below would otherwise call SettingsChanged and
        // come back here before this pass is done.
        const QSignalBlocker blockConvention(ConventionList);
        const QSignalBlocker blockExact(ExactRotation);
        for (std::size_t i = 0; i < ShiftValues.size(); ++i) {
            // Seven parameters open all fields, three parameters just the translations at 0 to 2,
            // and the other kinds none.
            const bool typing = kind == ShiftKind::Seven || (kind == ShiftKind::Three && i < 3);
            ShiftValues[i]->setEnabled(typing);
            // An empty field to type in stands for 0; a greyed one shows
            // nothing that is not applied.
            ShiftValues[i]->setPlaceholderText(typing ? QStringLiteral("0") : QString());
        }
        if (kind == ShiftKind::None) {
            // Nothing is applied: no values stand in the fields.
            for (QLineEdit *edit : ShiftValues) {
                edit->clear();
            }
        } else if (kind == ShiftKind::Stored && current) {
            // The greyed fields show the stored set in use.
            const core::Real values[7] = {current->dx, current->dy, current->dz, current->rx,
                                          current->ry, current->rz, current->ppm};
            // Translations show 6 decimals, rotations and scale 9. For a stored three-parameter
            // set the last four fields are blank rather than zero, as it has no such values. The
            // texts stay when the kind is switched to seven parameters, so a stored set can be
            // taken as the start of a typed one.
            for (std::size_t i = 0; i < ShiftValues.size(); ++i) {
                ShiftValues[i]->setText(
                    i < 3 || current->sevenParameters
                        ? QString::fromStdString(geodesy::FixedText(values[i], i < 3 ? 6 : 9))
                        : QString());
            }
            ConventionList->setCurrentIndex(
                current->convention == geodesy::RotationConvention::PositionVector ? 1 : 0);
            ExactRotation->setChecked(current->exact);
        }
    }
    // The convention tells the sense of the rotations, and the exact matrix is built from them; a
    // three-parameter shift has none, and a stored set brings its own.
    ConventionList->setEnabled(kind == ShiftKind::Seven);
    ExactRotation->setEnabled(kind == ShiftKind::Seven);
    ZeroShiftConfirmed->setEnabled(typed);
    StoredShiftList->setEnabled(kind == ShiftKind::Stored);

    const QString &problem = m_controller.ShiftProblem();
    // The controller may hold a shift and still report a problem with it; the table and the text
    // are then left empty, so that nothing shown looks as if it were in use.
    const bool applied = current && problem.isEmpty();
    QString table;
    if (applied) {
        QString names;
        QString values;
        for (const ShiftParameterText &parameter : ShiftParameterTexts(*current)) {
            names += QStringLiteral("<td align=\"right\">%1</td>").arg(parameter.name);
            // Seconds of arc stand close to their number, units apart.
            const QString gap =
                parameter.unit == QStringLiteral("″") ? QString() : QStringLiteral("&nbsp;");
            values += QStringLiteral("<td align=\"right\">%1%2%3</td>")
                          .arg(parameter.value, gap, parameter.unit);
        }
        // The replacement runs on the finished text and so pads the cells of both rows; the table
        // tag itself is not touched, as it does not begin with the same three characters.
        table = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\" "
                               "style=\"margin-left: 4px\"><tr>%1</tr><tr>%2</tr></table>")
                    .arg(names, values)
                    .replace(QStringLiteral("<td"), QStringLiteral("<td style=\"padding: 0 "
                                                                   "10px 0 0\""));
    }
    ParameterTable->setText(table);
    if (!problem.isEmpty()) {
        ConventionCaption->setStyleSheet(QStringLiteral("color: #b00000"));
        ConventionCaption->setText(problem);
    } else {
        // Takes back the red of an earlier problem, which would otherwise stay on the label.
        ConventionCaption->setStyleSheet(QString());
        if (current) {
            QString caption = ShiftConventionCaption(*current);
            const QString direction = ShiftDirectionCaption(*current, m_controller.ShiftInverted());
            if (!direction.isEmpty()) {
                caption += QStringLiteral("；") + direction;
            }
            ConventionCaption->setText(caption);
        } else {
            ConventionCaption->setText(QStringLiteral("无转换参数（只能在同一椭球上转换）"));
        }
    }
    // A stored set by its name, which applies it the way it goes (forward
    // or inverted) wherever the parameter file is given; its figures alone
    // would always apply forward.
    QString text;
    // A set from a parameter file gives "@" and its name, a typed one its figures; with no shift
    // applied the field is empty.
    if (applied) {
        text = current->saved ? QStringLiteral("@") + QString::fromStdString(current->saved->name)
                              : QString::fromStdString(geodesy::ShiftText(*current));
    }
    ShiftTextField->setText(text);
    ShiftTextField->setToolTip(
        applied && current->saved
            ? QStringLiteral(
                  "参数组的文本形式，可复制到命令行的 --shift（与 --params 参数文件一起）")
            : QStringLiteral("参数的文本形式，可复制到命令行的 --shift"));
}

// Brings the status text, the progress bar, the buttons and the zone offer into step with the
// controller. It is called for each sign of progress as well as after a change of settings, so it
// just reads state.
void GeodesyWindow::ShowStatus() {
    Status->setText(m_controller.StatusText());
    const bool busy = m_controller.Busy();
    Progress->setVisible(busy);
    // The result table is incomplete while a conversion runs, so neither copying nor saving is
    // offered until it ends.
    CopyButton->setEnabled(!busy);
    SaveButton->setEnabled(!busy);
    // No longitude is asked for during a conversion or with an empty table; the offer then
    // disappears until there is a first point again.
    const std::optional<double> longitude = busy || m_controller.Model().PointCount() == 0
                                                ? std::nullopt
                                                : m_controller.FirstPointLongitude();
    if (longitude) {
        ZoneOffer->setText(ZoneOfferText(*longitude));
        // Index 1 is the 6° width. The other two read 3°, in line with the click handler, which
        // turns a free meridian into a 3° zone.
        UseOfferedZone->setText(Target->ZoneKind->currentIndex() == 1
                                    ? QStringLiteral("转换后采用此 6°带")
                                    : QStringLiteral("转换后采用此 3°带"));
    } else {
        ZoneOffer->clear();
    }
    // A site's local grid has no zone to take instead.
    UseOfferedZone->setVisible(longitude.has_value() && Target->Choice().site.isEmpty());
}

// Serves both the button and the paste key. A count of 0 means that no line gave a point, and the
// user is told, since the table would look as if nothing had been pressed.
void GeodesyWindow::PasteClipboard() {
    const QString text = QApplication::clipboard()->text();
    if (m_controller.PasteText(text) == 0) {
        m_prompts.inform(QStringLiteral("剪贴板中没有坐标"));
    }
}

void GeodesyWindow::CopyResults() {
    // The button is disabled while busy, but the copy key comes through eventFilter and does not
    // pass the button, so the test is needed here too.
    if (m_controller.Busy()) {
        return;
    }
    QApplication::clipboard()->setText(m_controller.ResultTableText());
}

// Removes each row in which at least one cell is selected, and lists a row once for each such
// cell: three cells of row 4 give 4, 4, 4. The Delete key goes to DeleteSelection instead, which
// tells cells from whole rows.
void GeodesyWindow::DeleteSelectedPoints() {
    std::vector<int> rows;
    for (const QModelIndex &index : PointsView->selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    m_controller.RemoveRows(std::move(rows));
}

void GeodesyWindow::DeleteSelection() {
    // selectedRows lists only rows selected in every column. If there is one, rows are removed and
    // single cells selected elsewhere are left as they are; if there is none, the selected cells
    // are emptied and their rows stay. Row 2 selected whole together with one cell of row 5 thus
    // removes row 2 and leaves row 5 alone.
    const QModelIndexList whole = PointsView->selectionModel()->selectedRows();
    if (!whole.isEmpty()) {
        std::vector<int> rows;
        for (const QModelIndex &index : whole) {
            rows.push_back(index.row());
        }
        m_controller.RemoveRows(std::move(rows));
        return;
    }
    std::vector<std::pair<int, int>> cells;
    for (const QModelIndex &index : PointsView->selectionModel()->selectedIndexes()) {
        cells.emplace_back(index.row(), index.column());
    }
    m_controller.ClearCells(cells);
}

void GeodesyWindow::DeleteSelectedCommonPoints() {
    std::vector<int> rows;
    // The table selects by rows, so each row comes once for each of its columns, up to 11 times;
    // the list is neither sorted nor free of repeats.
    for (const QModelIndex &index : CommonPointsView->selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    if (rows.empty()) {
        return;
    }
    m_solve.RemovePoints(rows);
    ReportView->setPlainText(m_solve.Report());
}

// A cancelled dialog or a file that does not load leaves both lists as they were. The sites are
// shown first because ShowSites applies nothing by itself; ShowStoredShifts ends with the one
// SettingsChanged that covers both.
void GeodesyWindow::LoadParameterFile() {
    FileDialogSpec request;
    request.title = QStringLiteral("载入参数文件");
    request.filters = ParseFilterList(kParameterFileFilter);
    const std::optional<FilePick> pick = m_prompts.openFile(request);
    if (pick && m_controller.LoadParameterFile(pick->path)) {
        ShowSites();
        ShowStoredShifts();
    }
}

void GeodesyWindow::ShowStoredShifts() {
    // Clearing the list and adding the first name both change its current entry, and each change
    // would be applied.
    m_applying = true;
    StoredShiftList->clear();
    for (const geodesy::StoredShift &stored : m_controller.StoredShifts()) {
        StoredShiftList->addItem(QString::fromStdString(stored.name));
    }
    // A file with stored sets switches the shift to them, starting with the first set, which
    // becomes current as it is added to the empty list. A file without any leaves the kind as it
    // was.
    if (!m_controller.StoredShifts().empty()) {
        ShiftKindList->setCurrentIndex(static_cast<int>(ShiftKind::Stored));
    }
    m_applying = false;
    SettingsChanged();
}

void GeodesyWindow::PasteCommonPoints() {
    // The source reference and the input angles are passed along because the first line is judged
    // a header by whether its coordinates read in them.
    if (m_solve.PasteText(QApplication::clipboard()->text(), m_controller.Settings().from,
                          m_controller.Settings().inputAngles) == 0) {
        m_prompts.inform(QStringLiteral("剪贴板中没有公共点"));
    }
    ReportView->setPlainText(m_solve.Report());
}

// Takes the references and the angle format from the settings last applied, not from the widgets.
// A failure has been told through the prompts by then, so the return value is not used and the
// report view is refreshed in both cases.
void GeodesyWindow::Solve() {
    geodesy::ShiftSolveOptions options;
    options.sevenParameters = SolveModelList->currentIndex() == 0;
    options.convention = SolveConventionList->currentIndex() == 1
                             ? geodesy::RotationConvention::PositionVector
                             : geodesy::RotationConvention::CoordinateFrame;
    m_solve.Solve(m_controller.Settings().from, m_controller.Settings().to, options,
                  m_controller.Settings().inputAngles);
    ReportView->setPlainText(m_solve.Report());
}

// Copies the solution into the typed fields and applies it from there, as if the user had entered
// it. What is applied is thus the text shown, translations with 6 decimals and rotations and scale
// with 9.
void GeodesyWindow::UseSolution() {
    if (!m_solve.Solution()) {
        m_prompts.inform(QStringLiteral("请先解算参数"));
        return;
    }
    const geodesy::Shift &shift = m_solve.Solution()->shift;
    // Eight to ten widgets change here; the flag turns them into a single conversion instead of
    // one for each signal.
    m_applying = true;
    ShiftKindList->setCurrentIndex(
        static_cast<int>(shift.sevenParameters ? ShiftKind::Seven : ShiftKind::Three));
    const core::Real values[7] = {shift.dx, shift.dy, shift.dz, shift.rx,
                                  shift.ry, shift.rz, shift.ppm};
    for (std::size_t i = 0; i < ShiftValues.size(); ++i) {
        ShiftValues[i]->setText(
            QString::fromStdString(geodesy::FixedText(values[i], i < 3 ? 6 : 9)));
    }
    ConventionList->setCurrentIndex(
        shift.convention == geodesy::RotationConvention::PositionVector ? 1 : 0);
    // The exact box has to follow the solution: the same seven numbers give slightly different
    // coordinates with the exact and with the small-angle matrix.
    ExactRotation->setChecked(shift.exact);
    m_applying = false;
    SettingsChanged();
    Tabs->setCurrentIndex(0);
}

// Asks for the file, then for the name, and a cancel at either point ends it before anything is
// written.
void GeodesyWindow::SaveSolution() {
    if (!m_solve.Solution()) {
        m_prompts.inform(QStringLiteral("请先解算参数"));
        return;
    }
    FileDialogSpec request;
    request.title = QStringLiteral("保存到参数文件");
    request.filters = ParseFilterList(kParameterFileFilter);
    const std::optional<FilePick> pick = m_prompts.saveFile(request);
    if (!pick) {
        return;
    }
    // The suggestion is the file name without its last suffix: "north.2.pcs" gives "north.2".
    const std::optional<QString> name =
        m_prompts.askText(QStringLiteral("保存到参数文件"), QStringLiteral("参数组名称"),
                          QFileInfo(pick->path).completeBaseName());
    if (!name) {
        return;
    }
    if (!m_solve.SaveSolution(pick->path, name->trimmed())) {
        return;
    }
    m_prompts.inform(QStringLiteral("参数组“%1”已保存到：%2")
                         .arg(name->trimmed(),
                              QDir::toNativeSeparators(QFileInfo(pick->path).absoluteFilePath())));
    // When the set went into the very file that is loaded, by the same path text, the file is read
    // again so that the list offers the new set. That also switches the shift to the stored kind,
    // through ShowStoredShifts.
    if (m_controller.ParameterFile() == pick->path && m_controller.LoadParameterFile(pick->path)) {
        ShowStoredShifts();
    }
}

void GeodesyWindow::SaveReport() {
    if (!m_solve.Solution()) {
        m_prompts.inform(QStringLiteral("请先解算参数"));
        return;
    }
    FileDialogSpec request;
    request.title = QStringLiteral("保存解算报告");
    request.filters = ParseFilterList(QStringLiteral("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"));
    const std::optional<FilePick> pick = m_prompts.saveFile(request);
    if (!pick) {
        return;
    }
    QString path = pick->path;
    // The suffix is added only under the text file filter and when the name has none: "result"
    // becomes "result.txt", while "result.log", or a name picked under "all files", stays as
    // given.
    if (pick->filterIndex == 0 && QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".txt");
    }
    if (m_solve.SaveReport(path)) {
        m_prompts.inform(QStringLiteral("已保存到：") +
                         QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    }
}

// The connection is on the application object, which outlives the window. Destroying the child
// widgets can move the focus, and by then the members that the handler uses are already gone, so
// it is cut here, while they still exist.
GeodesyWindow::~GeodesyWindow() {
    disconnect(m_focusWatch);
}

// Just one file is accepted, as one load replaces or fills one table; a drag with none or several
// is not accepted.
void GeodesyWindow::dragEnterEvent(QDragEnterEvent *event) {
    if (DraggedFiles(event->mimeData()).size() == 1) {
        event->acceptProposedAction();
    }
}

void GeodesyWindow::dropEvent(QDropEvent *event) {
    const QStringList files = DraggedFiles(event->mimeData());
    if (files.size() == 1) {
        event->acceptProposedAction();
        // The tab in front decides: on the site tab the file is read as site points, on the other
        // two as points to convert.
        if (Tabs->currentIndex() == 2) {
            m_site.LoadFile(files.front());
        } else {
            m_controller.LoadFile(files.front());
        }
    }
}

// Sees the keys of the three tables before they do. Returning true ends the key there; anything
// not listed goes on to the table, so typing and moving work as usual.
bool GeodesyWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == SitePointsView && key->matches(QKeySequence::Paste)) {
            m_site.PasteText(QApplication::clipboard()->text());
            return true;
        }
        if (watched == SitePointsView && key->matches(QKeySequence::Delete)) {
            // Goes through the button so that the key and the click share one handler.
            DeleteSiteButton->click();
            return true;
        }
        if (watched == PointsView && key->matches(QKeySequence::Paste)) {
            PasteClipboard();
            return true;
        }
        if (watched == PointsView && key->matches(QKeySequence::Copy)) {
            CopyResults();
            return true;
        }
        // While a cell is edited its editor has the keys, not the view.
        if (watched == PointsView && key->matches(QKeySequence::Delete)) {
            DeleteSelection();
            return true;
        }
        // Undo exists for the conversion table alone; in the other two tables the key passes
        // through.
        if (watched == PointsView && key->matches(QKeySequence::Undo)) {
            m_controller.Undo();
            return true;
        }
        if (watched == CommonPointsView && key->matches(QKeySequence::Paste)) {
            PasteCommonPoints();
            return true;
        }
        if (watched == CommonPointsView && key->matches(QKeySequence::Delete)) {
            DeleteSelectedCommonPoints();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Lays out the plane of the local grid, the buttons and the common points over their report and
// picture. The plane's fields are not connected to SettingsChanged: SiteSettings reads them at the
// moment of solving.
QWidget *GeodesyWindow::MakeSiteTab() {
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);

    auto *planeRow = new QHBoxLayout;
    planeRow->addWidget(new QLabel(QStringLiteral("平面：椭球"), tab));
    SiteEllipsoid = new QComboBox(tab);
    // The entries have to keep the order of EllipsoidChoice, to which SiteSettings casts the
    // index; a custom ellipsoid is not offered here.
    SiteEllipsoid->addItems({QStringLiteral("北京54"), QStringLiteral("西安80"),
                             QStringLiteral("CGCS2000"), QStringLiteral("WGS84")});
    SiteEllipsoid->setCurrentIndex(2);
    planeRow->addWidget(SiteEllipsoid);
    planeRow->addWidget(new QLabel(QStringLiteral("中央子午线"), tab));
    // Left empty on purpose: the placeholder then shows the meridian that is taken when none is
    // typed, and it is updated whenever the model is reset.
    SiteMeridian = MakeEdit(QString(), QStringLiteral("114°30′30.5″"), tab);
    planeRow->addWidget(SiteMeridian, 1);
    planeRow->addWidget(new QLabel(QStringLiteral("k0"), tab));
    SiteK0 = MakeEdit(QStringLiteral("1"), QStringLiteral("0.99960"), tab);
    planeRow->addWidget(SiteK0, 1);
    planeRow->addWidget(new QLabel(QStringLiteral("东偏 (m)"), tab));
    SiteFalseEasting = MakeEdit(QStringLiteral("500000"), QStringLiteral("5000000"), tab);
    planeRow->addWidget(SiteFalseEasting, 1);
    SiteShifted = new QCheckBox(QStringLiteral("经上方转换参数至平面椭球"), tab);
    planeRow->addWidget(SiteShifted);
    planeRow->addWidget(new QLabel(QStringLiteral("高程拟合"), tab));
    SiteHeightList = new QComboBox(tab);
    // SiteSettings maps these positions to the kinds of height fit, so both lists must be changed
    // together.
    SiteHeightList->addItems({QStringLiteral("自动"), QStringLiteral("固定差"),
                              QStringLiteral("平面拟合"), QStringLiteral("曲面拟合"),
                              QStringLiteral("不拟合")});
    planeRow->addWidget(SiteHeightList);
    layout->addLayout(planeRow);

    auto *buttons = new QHBoxLayout;
    PasteSiteButton = new QPushButton(QStringLiteral("粘贴公共点"), tab);
    OpenSiteButton = new QPushButton(QStringLiteral("打开…"), tab);
    DeleteSiteButton = new QPushButton(QStringLiteral("删除所选点"), tab);
    ClearSiteButton = new QPushButton(QStringLiteral("清空"), tab);
    SiteSolveButton = new QPushButton(QStringLiteral("解　算"), tab);
    UseSiteButton = new QToolButton(tab);
    UseSiteButton->setText(QStringLiteral("用于坐标转换"));
    // The button's face and its arrow act apart: a click on the face converts from source to
    // local, the arrow opens the menu with both directions.
    UseSiteButton->setPopupMode(QToolButton::MenuButtonPopup);
    auto *useMenu = new QMenu(UseSiteButton);
    useMenu->addAction(QStringLiteral("源坐标 → 局部坐标"), this, [this] { UseSite(false); });
    useMenu->addAction(QStringLiteral("局部坐标 → 源坐标（放样）"), this,
                       [this] { UseSite(true); });
    UseSiteButton->setMenu(useMenu);
    SaveSiteButton = new QPushButton(QStringLiteral("保存到参数文件…"), tab);
    for (QWidget *button : std::initializer_list<QWidget *>{
             PasteSiteButton, OpenSiteButton, DeleteSiteButton, ClearSiteButton, SiteSolveButton,
             UseSiteButton, SaveSiteButton}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(
        new QLabel(QStringLiteral("每行一个公共点：点名、源坐标三个值（坐标系同上方“转换前”）、"
                                  "局部 x y H；不参与解算的点仍显示其检核残差"),
                   tab));

    SitePointsView = new EntryTableView(tab);
    SitePointsView->setModel(&m_site);
    SitePointsView->horizontalHeader()->setDefaultSectionSize(84);
    SitePointsView->horizontalHeader()->setSectionResizeMode(GeodesySiteModel::kUsedColumn,
                                                             QHeaderView::ResizeToContents);
    SitePointsView->installEventFilter(this);
    SitePointsView->setMinimumHeight(TableHeight(SitePointsView, 4));

    SiteReportView = MakeReportView(tab);
    SitePicture = new ResidualPicture(m_prompts, tab);
    layout->addWidget(TableOverReport(SitePointsView, SiteReportView, SitePicture, tab), 1);

    connect(PasteSiteButton, &QPushButton::clicked, this, [this] {
        if (m_site.PasteText(QApplication::clipboard()->text()) == 0) {
            m_prompts.inform(QStringLiteral("剪贴板中没有公共点"));
        }
    });
    connect(OpenSiteButton, &QPushButton::clicked, this, [this] {
        FileDialogSpec request;
        request.title = QStringLiteral("打开公共点文件");
        request.filters = ParseFilterList(
            QStringLiteral("坐标文件(*.txt;*.csv;*.dat)|*.txt;*.csv;*.dat|所有文件(*.*)|*.*"));
        if (const std::optional<FilePick> pick = m_prompts.openFile(request)) {
            m_site.LoadFile(pick->path);
        }
    });
    connect(DeleteSiteButton, &QPushButton::clicked, this, [this] {
        std::vector<int> rows;
        for (const QModelIndex &index : SitePointsView->selectionModel()->selectedIndexes()) {
            rows.push_back(index.row());
        }
        m_site.RemovePoints(rows);
    });
    connect(ClearSiteButton, &QPushButton::clicked, this, [this] {
        // The question is asked only when there are points to lose.
        if (!m_site.Points().empty() &&
            !m_prompts.askYesNo(
                QStringLiteral("清空"),
                QStringLiteral("清空全部 %1 个公共点？").arg(m_site.Points().size()))) {
            return;
        }
        m_site.Clear();
    });
    connect(SiteSolveButton, &QPushButton::clicked, this, &GeodesyWindow::SolveSite);
    connect(UseSiteButton, &QToolButton::clicked, this, [this] { UseSite(false); });
    connect(SaveSiteButton, &QPushButton::clicked, this, &GeodesyWindow::SaveSite);
    connect(&m_site, &GeodesySiteModel::reportChanged, this, &GeodesyWindow::ShowSiteReport);
    // The central meridian the plane takes when none is typed.
    connect(&m_site, &QAbstractItemModel::modelReset, this, [this] {
        // A site has tens of points: their coordinates shown whole.
        for (int column = 0; column < GeodesySiteModel::kFirstLocalColumn + 3; ++column) {
            SitePointsView->resizeColumnToContents(column);
        }
        const std::optional<double> meridian = m_site.DefaultMeridian();
        // The bracketed word marks the value as the centroid's, so that it is not taken for a
        // typed one. Without a meridian to show, just the rule is named.
        SiteMeridian->setPlaceholderText(
            meridian ? QStringLiteral("%1（重心）")
                           .arg(QString::fromStdString(geodesy::ShortestText(*meridian)))
                     : QStringLiteral("重心经度"));
    });
    connect(SitePicture, &ResidualPicture::rowClicked, this, [this](int index) {
        const std::vector<int> &rows = m_site.SolvedRows();
        // The picture's index counts the solved points, and the bounds test covers both −1 and a
        // solution that has been dropped since the picture was drawn.
        if (index >= 0 && static_cast<std::size_t>(index) < rows.size()) {
            SitePointsView->selectRow(rows[static_cast<std::size_t>(index)]);
        }
    });
    connect(SitePointsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                const std::vector<int> &rows = m_site.SolvedRows();
                // The way back from table row to picture point: with solved rows 0, 2 and 3, row 2
                // is point 1, and row 1 is not found and gives −1.
                const auto at = std::find(rows.begin(), rows.end(), current.row());
                const int index = at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
                SitePicture->SelectRow(index);
                // The marks of the rows over their limit are passed in again, because the new list
                // replaces the old one in the view.
                ShowReportRow(SiteReportView, SiteMarks(), SitePicture->Points(), index);
            });
    return tab;
}

// Gathers what a site solve needs. The plane has the Gauss form with its own central meridian, so
// the zone fields of the choice do not matter, and an empty meridian text stands for the default
// one.
SiteSolveSettings GeodesyWindow::SiteSettings() const {
    SiteSolveSettings settings;
    // Not the text of the source picker, which may at this time show the local grid itself.
    settings.source = m_siteSource;
    settings.angles = m_controller.Settings().inputAngles;
    settings.plane.ellipsoid = static_cast<EllipsoidChoice>(SiteEllipsoid->currentIndex());
    settings.plane.form = geodesy::Form::Gk;
    settings.plane.zoneChoice = ZoneChoice::CentralMeridian;
    settings.plane.centralMeridian = SiteMeridian->text();
    settings.plane.k0 = SiteK0->text();
    settings.plane.falseEasting = SiteFalseEasting->text();
    // Stays empty when the box is not ticked; when it is, the controller may still have no shift
    // to give, which SolveSite tests beforehand.
    if (SiteShifted->isChecked()) {
        settings.shift = m_controller.CurrentShift();
    }
    const site::HeightRequest heights[] = {
        site::HeightRequest::Auto, site::HeightRequest::Fixed, site::HeightRequest::Plane,
        site::HeightRequest::Quadratic, site::HeightRequest::None};
    // The clamp keeps an index of −1 within the five entries; it then reads as the automatic fit.
    settings.height = heights[std::clamp(SiteHeightList->currentIndex(), 0, 4)];
    return settings;
}

void GeodesyWindow::SolveSite() {
    // Stopped here because SiteSettings would pass an empty shift on, which looks the same as a
    // solve that was not meant to use one.
    if (SiteShifted->isChecked() && !m_controller.CurrentShift()) {
        m_prompts.reportError(QStringLiteral("无法解算：上方没有可用的转换参数"));
        return;
    }
    // The outcome arrives through the reportChanged signal, which leads to ShowSiteReport, so
    // nothing is read from the return here.
    m_site.Solve(SiteSettings());
}

QList<QTextEdit::ExtraSelection> GeodesyWindow::SiteMarks() const {
    // The rows over their limit, coloured as in the table.
    QList<QTextEdit::ExtraSelection> marks;
    for (const int line : m_site.SuspectReportLines()) {
        marks << LineMark(SiteReportView, line, QColor(0xf4, 0xb4, 0xb4));
    }
    return marks;
}

// Brings the report, the table and the picture into line with the site model after a solve, and
// also when its solution has been dropped.
void GeodesyWindow::ShowSiteReport() {
    SiteReportView->setPlainText(m_site.Report());
    // After the text, since the marks are cursors into the document and setPlainText replaces its
    // contents.
    SiteReportView->setExtraSelections(SiteMarks());
    // The first point over its limit in sight in the table, once the table
    // has laid out its new rows (a scroll before that lands short).
    for (int row = 0; row < static_cast<int>(m_site.Points().size()); ++row) {
        if (m_site.RowSuspect(row)) {
            // A delay of 0 runs this once the events now waiting are done. The view is given as
            // the context, so the call is dropped if the view is destroyed first, and the model
            // index is made only when it runs.
            QTimer::singleShot(0, SitePointsView, [this, row] {
                SitePointsView->scrollTo(m_site.index(row, 0), QAbstractItemView::PositionAtCenter);
            });
            // Only the first such point is brought into sight; further ones would scroll it away
            // again.
            break;
        }
    }
    // An empty list clears the picture when there is no solution, so no residuals of an earlier
    // solve stay beside an empty report.
    SitePicture->SetPoints(m_site.Solution()
                               ? SitePicturePoints(m_site.SolvedPoints(), *m_site.Solution())
                               : std::vector<PicturePoint>{});
}

// The points, the solution and the target's ellipsoid are taken from the model together, as they
// were kept at the solve; settings changed since then do not enter the picture.
void GeodesyWindow::ShowSolveReport() {
    ReportView->setPlainText(m_solve.Report());
    SolvePicture->SetPoints(m_solve.Solution()
                                ? ShiftPicturePoints(m_solve.SolvedPoints(), *m_solve.Solution(),
                                                     m_solve.TargetEllipsoid())
                                : std::vector<PicturePoint>{});
}

void GeodesyWindow::ShowSites() {
    QStringList names;
    for (const site::StoredSite &stored : m_controller.StoredSites()) {
        names << QString::fromStdString(stored.name);
    }
    // Changes of the pickers are held back and not applied here either. The callers do that:
    // ShowStoredShifts when a file is loaded, UseSite after it has set both pickers.
    m_applying = true;
    Source->SetSites(names);
    Target->SetSites(names);
    m_applying = false;
}

// Makes the solved site one end of the conversion and the source it was solved from the other. The
// site is first given to the controller, then named in the lists, then chosen in a picker, and
// each step needs the one before it.
void GeodesyWindow::UseSite(bool stakeout) {
    if (!m_site.Solution()) {
        m_prompts.inform(QStringLiteral("请先解算"));
        return;
    }
    // The name is asked for once; later uses, and uses after SaveSite, take the remembered one and
    // replace the site in place.
    QString name = m_siteName;
    if (name.isEmpty()) {
        const std::optional<QString> asked = m_prompts.askText(
            QStringLiteral("用于坐标转换"), QStringLiteral("点校正名称"), QStringLiteral("工地"));
        if (!asked) {
            return;
        }
        name = asked->trimmed();
    }
    const std::optional<site::StoredSite> stored = m_site.Named(name);
    // No site under this name: the pickers stay untouched and the name is not remembered, so the
    // next try asks again.
    if (!stored) {
        return;
    }
    m_siteName = name;
    const QString source = m_siteSource;
    m_controller.UseSite(*stored);
    // The lists must hold the name before SetChoice, as ShowFields shows an unknown site as "not
    // used".
    ShowSites();
    // The other end is the site's source as it was solved; the local grid
    // takes the place of the target, or of the source for stakeout.
    // The greyed fields of the local grid's picker show the site's plane.
    ReferenceChoice local = SiteSettings().plane;
    // The meridian is taken from the solved site, since the field is empty when the default one
    // was used. The false easting and the scale come from the tab's fields.
    local.centralMeridian =
        QString::fromStdString(geodesy::ShortestText(stored->site.plane.centralMeridian));
    local.site = QString::fromStdString(stored->name);
    ReferenceChoice other = Source->Choice();
    other.site.clear();
    m_applying = true;
    if (stakeout) {
        Target->SetChoice(other);
        Source->SetChoice(local);
    } else {
        Source->SetChoice(other);
        Target->SetChoice(local);
    }
    m_applying = false;
    // Put back before SettingsChanged, which keeps it when the source picker shows a site and
    // otherwise replaces it with the source just set.
    m_siteSource = source;
    SettingsChanged();
    Tabs->setCurrentIndex(0);
}

void GeodesyWindow::SaveSite() {
    if (!m_site.Solution()) {
        m_prompts.inform(QStringLiteral("请先解算"));
        return;
    }
    FileDialogSpec request;
    request.title = QStringLiteral("保存到参数文件");
    request.filters = ParseFilterList(kParameterFileFilter);
    const std::optional<FilePick> pick = m_prompts.saveFile(request);
    if (!pick) {
        return;
    }
    // Suggests the name already in use for this site, and the file's base name when there is none
    // yet.
    const std::optional<QString> name = m_prompts.askText(
        QStringLiteral("保存到参数文件"), QStringLiteral("点校正名称"),
        m_siteName.isEmpty() ? QFileInfo(pick->path).completeBaseName() : m_siteName);
    // The order of the test matters: a cancelled question ends it before the name is read, and a
    // save that fails ends it before the success message and before the name is remembered.
    if (!name || !m_site.SaveSite(pick->path, name->trimmed())) {
        return;
    }
    // From here on UseSite takes this name without asking, so the site in the file and the one in
    // the conversion are called alike.
    m_siteName = name->trimmed();
    m_prompts.inform(
        QStringLiteral("点校正“%1”已保存到：%2")
            .arg(m_siteName, QDir::toNativeSeparators(QFileInfo(pick->path).absoluteFilePath())));
    // A file that is loaded is read again, so that the pickers offer the site as saved.
    // ShowStoredShifts comes last because it is the one that applies the settings.
    if (m_controller.ParameterFile() == pick->path && m_controller.LoadParameterFile(pick->path)) {
        ShowSites();
        ShowStoredShifts();
    }
}

} // namespace ui
