#include "ui/qt_prompts.h"

#include "ui/residual_picture.h"
#include "ui/residual_picture_points.h"
#include "ui/ui_texts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace ui {
namespace {

// Gives the keyboard back to the window once a modal box has closed. A
// window manager does this by itself; without one (a bare X server) the
// focus would stay with the root window and the window's fields would no
// longer see the focus come and go.
void Reactivate(QWidget *parent) {
    if (parent != nullptr && parent->isVisible()) {
        parent->activateWindow();
    }
}

int ShowBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, DisplayLineBreaks(text), buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    Reactivate(parent);
    return answer;
}

// The fixed-pitch font of solve reports, whose Chinese characters take two
// columns, so that the columns of their tables line up.
QFont ReportFont() {
    QFont font(QStringLiteral("WenQuanYi Micro Hei Mono"));
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// The filters in Qt's form. The label stays as the user sees it; the
// pattern goes into a trailing "(…)" that the dialog reads and, with
// HideNameFilterDetails, does not show. "*.*" means every file, also one
// without a dot in its name, which Qt writes "*".
QStringList QtFilters(const std::vector<FileFilter> &filters) {
    QStringList list;
    for (const FileFilter &filter : filters) {
        const QString pattern =
            filter.pattern == QLatin1String("*.*") ? QStringLiteral("*") : filter.pattern;
        list << filter.label + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return list;
}

// The columns of QFileSystemModel: name, size, type, date modified.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

// Qt's file list writes sizes and dates in the machine's regional form
// ("27 bytes", "15 Dec 2026"); the window speaks Chinese wherever it runs,
// so its dialogs write them in the Chinese form ("27 字节", "2026/12/15").
class ChineseFileDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role == Qt::DisplayRole && files != nullptr) {
            const QModelIndex source = mapToSource(index);
            const QLocale chinese(QLocale::Chinese, QLocale::China);
            if (index.column() == kSizeColumn && !files->isDir(source)) {
                return chinese.formattedDataSize(files->size(source));
            }
            if (index.column() == kDateColumn) {
                return chinese.toString(files->lastModified(source), QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Qt sizes the size, type and date columns of the detailed list for short
// English texts ("128.88 GB", "10/29/81 02:02PM"); the Chinese ones are
// wider and came out cut in the middle ("2026/1… 01:18", "纯…档"). These
// columns take the width of what they show, the name column the rest.
void FitDetailColumns(QFileDialog &dialog) {
    auto *view = dialog.findChild<QTreeView *>();
    if (view == nullptr) {
        return;
    }
    QHeaderView *header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    for (const int column : {kSizeColumn, kTypeColumn, kDateColumn}) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

std::optional<FilePick> RunFileDialog(QWidget *parent, const FileDialogSpec &request,
                                      QFileDialog::AcceptMode mode) {
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(parent, request, mode);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    Reactivate(parent);
    if (!accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const auto index = QtFilters(request.filters).indexOf(dialog->selectedNameFilter());
    return FilePick{dialog->selectedFiles().first(), index < 0 ? 0 : static_cast<int>(index)};
}

} // namespace

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget *parent, const FileDialogSpec &request,
                                            QFileDialog::AcceptMode mode) {
    auto dialog = std::make_unique<QFileDialog>(parent, request.title, request.directory);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    // Qt's own dialog, not the desktop's: the desktop's speaks the machine's
    // language, and the window speaks Chinese wherever it runs.
    dialog->setOptions(QFileDialog::HideNameFilterDetails | QFileDialog::DontConfirmOverwrite |
                       QFileDialog::DontUseNativeDialog);
    dialog->setProxyModel(new ChineseFileDetails(dialog.get()));
    FitDetailColumns(*dialog);
    const QStringList filters = QtFilters(request.filters);
    dialog->setNameFilters(filters);
    if (request.selectedFilter >= 0 && request.selectedFilter < filters.size()) {
        dialog->selectNameFilter(filters[request.selectedFilter]);
    }
    if (!request.fileName.isEmpty()) {
        dialog->selectFile(request.fileName);
    }
    return dialog;
}

std::unique_ptr<QMessageBox> MakeDetailsBox(QWidget *parent, const QString &text,
                                            const QString &details) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, texts::kAppTitle,
                                             DisplayLineBreaks(text), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setDetailedText(details);
    // Details such as the calibration report are laid out in columns: show
    // them unwrapped, in a fixed-pitch font whose Chinese characters take two
    // columns, and make the box wide enough for them from the start.
    if (auto *view = box->findChild<QTextEdit *>()) {
        const QFont font = ReportFont();
        view->setFont(font);
        view->setLineWrapMode(QTextEdit::NoWrap);
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString &line : details.split(QLatin1Char('\n'))) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        view->setFixedHeight(16 * metrics.lineSpacing());
        if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
            grid->addItem(new QSpacerItem(std::min(widest + 40, 640), 0), grid->rowCount(), 0, 1,
                          grid->columnCount());
        }
    }
    return box;
}

std::unique_ptr<QDialog> MakePictureBox(QWidget *parent, Prompts &prompts, const QString &text,
                                        const QString &details,
                                        const std::vector<PicturePoint> &points) {
    auto box = std::make_unique<QDialog>(parent);
    box->setWindowTitle(texts::kAppTitle);
    auto *message = new QLabel(DisplayLineBreaks(text), box.get());
    message->setTextFormat(Qt::PlainText);

    auto *report = new QPlainTextEdit(box.get());
    const QFont font = ReportFont();
    report->setFont(font);
    report->setLineWrapMode(QPlainTextEdit::NoWrap);
    report->setReadOnly(true);
    // Read-only text keeps no visible cursor: the selected row is shown
    // selected, which needs the keyboard's cursor moves as well.
    report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    report->setPlainText(details);
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &line : details.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    report->setMinimumWidth(std::min(widest + 40, 640));
    report->setMinimumHeight(20 * metrics.lineSpacing());

    auto *picture = new ResidualPicture(prompts, box.get());
    picture->SetPoints(points);
    picture->setMinimumSize(460, 420);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, box.get(), &QDialog::accept);
    // Enter closes the box as it closes the message boxes, not "保存图片…".
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    picture->SaveButton->setAutoDefault(false);

    auto *middle = new QHBoxLayout;
    middle->addWidget(report, 1);
    middle->addWidget(picture, 1);
    auto *layout = new QVBoxLayout(box.get());
    layout->addWidget(message);
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);

    const std::vector<int> rows = ReportRowLines(details, points);
    QObject::connect(picture, &ResidualPicture::rowClicked, report, [report, rows](int row) {
        const int line = rows[static_cast<std::size_t>(row)];
        if (line < 0) {
            return;
        }
        QTextCursor cursor(report->document()->findBlockByNumber(line));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        report->setTextCursor(cursor);
        report->ensureCursorVisible();
    });
    QObject::connect(
        report, &QPlainTextEdit::cursorPositionChanged, picture, [report, picture, rows] {
            const int line = report->textCursor().blockNumber();
            const auto found = std::find(rows.begin(), rows.end(), line);
            picture->SelectRow(found == rows.end() ? -1 : static_cast<int>(found - rows.begin()));
        });
    return box;
}

QString DisplayLineBreaks(const QString &text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // A pair of different line-end characters is one line end.
            if (i + 1 < text.size() &&
                (text[i + 1] == QLatin1Char('\r') || text[i + 1] == QLatin1Char('\n')) &&
                text[i + 1] != c) {
                ++i;
            }
            result += QLatin1Char('\n');
        } else {
            result += c;
        }
    }
    return result;
}

void QtPrompts::inform(const QString &text) {
    ShowBox(m_parent, QMessageBox::NoIcon, texts::kAppTitle, text, QMessageBox::Ok,
            QMessageBox::Ok);
}

void QtPrompts::informWithDetails(const QString &text, const QString &details) {
    MakeDetailsBox(m_parent, text, details)->exec();
    Reactivate(m_parent);
}

void QtPrompts::informWithPicture(const QString &text, const QString &details,
                                  const std::vector<PicturePoint> &points) {
    // The picture's save dialog and error box belong to the box, so that
    // they come up over it.
    QtPrompts boxPrompts;
    const std::unique_ptr<QDialog> box =
        MakePictureBox(m_parent, boxPrompts, text, details, points);
    boxPrompts.SetParent(box.get());
    box->exec();
    Reactivate(m_parent);
}

void QtPrompts::reportError(const QString &text) {
    ShowBox(m_parent, QMessageBox::Critical, texts::kAppTitle, text, QMessageBox::Ok,
            QMessageBox::Ok);
}

bool QtPrompts::askYesNo(const QString &title, const QString &text) {
    return ShowBox(m_parent, QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<QString> QtPrompts::askText(const QString &title, const QString &prompt,
                                          const QString &preset) {
    bool ok = false;
    QString text = QInputDialog::getText(m_parent, title, prompt, QLineEdit::Normal, preset, &ok);
    Reactivate(m_parent);
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

std::optional<FilePick> QtPrompts::openFile(const FileDialogSpec &request) {
    return RunFileDialog(m_parent, request, QFileDialog::AcceptOpen);
}

std::optional<FilePick> QtPrompts::saveFile(const FileDialogSpec &request) {
    return RunFileDialog(m_parent, request, QFileDialog::AcceptSave);
}

} // namespace ui
