// What Qt draws itself reads Chinese: the open and save dialogs, the boxes'
// buttons, the details button, the context menus of the fields. Every dialog
// is shown without waiting on it, so a failing check never leaves a modal
// dialog open. With TESSARO_SCREENSHOT_DIR set, each is also saved as a PNG
// there for a person to look at.
#include "ui/qt_prompts.h"
#include "ui/translations.h"

#include "calibration/calibration_report.h"
#include "calibration/parameter_solver.h"
#include "tests/ui/qstring_printer.h"
#include "ui/entry_field.h"
#include "ui/file_texts.h"
#include "ui/ui_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include <memory>

namespace ui {
namespace {

// A string_view need not end in a NUL, so the length goes along with the pointer. The cast is
// there because size() is unsigned and qsizetype is signed.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Does nothing while the variable is unset or empty. No check depends on the picture, which is the
// widget rendered by grab() rather than a copy of the screen.
void SaveScreenshot(QWidget *widget, const QString &name) {
    const QString folder = qEnvironmentVariable("TESSARO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}

// The texts a person reads on @p widget's labels and buttons (tool tips of
// the buttons without text included), each without its "(&X)" mnemonic.
QStringList ShownTexts(const QWidget &widget) {
    // Takes out the bracketed shortcut wherever it stands: "文件名(&N)：" becomes "文件名：", with the
    // colon kept.
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    QStringList texts;
    // The search goes through all levels of children. isVisible() is true only once the widget and
    // its parents are shown, so the caller has to show the dialog first or the list comes back
    // empty.
    for (const QLabel *label : widget.findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            // remove() changes the string it is called on, hence the copy.
            texts << QString(label->text()).remove(mnemonic);
        }
    }
    for (const QAbstractButton *button : widget.findChildren<QAbstractButton *>()) {
        if (!button->isVisible()) {
            continue;
        }
        // Icon-only buttons have no text, so their tool tip stands in for it as what a person can
        // read.
        const QString text = button->text().isEmpty() ? button->toolTip() : button->text();
        if (!text.isEmpty()) {
            texts << QString(text).remove(mnemonic);
        }
    }
    return texts;
}

// A Latin letter marks a text left untranslated. Digits and punctuation pass. File names and
// filter patterns such as "*.prn" don't get in the way, because ShownTexts reads only labels and
// buttons.
bool HasLatinLetter(const QString &text) {
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    return text.contains(letter);
}

// Unlike ShownTexts, this keeps the "(&X)" shortcut and skips buttons without text, so expected
// texts must spell the shortcut out. The order is that of the child widgets, not of their places
// on screen.
QStringList ButtonTexts(const QWidget &widget) {
    QStringList texts;
    for (const QAbstractButton *button : widget.findChildren<QAbstractButton *>()) {
        if (button->isVisible() && !button->text().isEmpty()) {
            texts << button->text();
        }
    }
    return texts;
}

// The entries of a context menu, without separators and shortcut keys.
QStringList MenuEntries(const QMenu &menu) {
    QStringList entries;
    for (const QAction *action : menu.actions()) {
        if (!action->isSeparator()) {
            // Qt writes an entry's shortcut key after a tab: "复制(&C)\tCtrl+C" gives "复制(&C)". An
            // entry without a tab is kept whole.
            entries << action->text().section(QLatin1Char('\t'), 0, 0);
        }
    }
    return entries;
}

// The translations are installed once per test suite, before its first test. FileDialogTest
// inherits the set-up and is a suite of its own, so one run of the program can install them
// repeatedly; the second call checked in the first test stands for that case.
class ToolkitTextsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qtTranslationsFound = InstallChineseTranslations(); }

    static bool qtTranslationsFound;
};

bool ToolkitTextsTest::qtTranslationsFound = false;

TEST_F(ToolkitTextsTest, QtsOwnChineseTranslationsAreLoadedWhateverTheMachinesLanguage) {
    // The set-up installs them; the program still shows Chinese for the texts
    // below without them.
    EXPECT_TRUE(qtTranslationsFound);
    // A text only Qt's translations give.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Show &hidden files"),
              QStringLiteral("显示隐藏文件(&H)"));
    // A second call installs nothing more and reports the same.
    EXPECT_EQ(InstallChineseTranslations(), qtTranslationsFound);
}

TEST_F(ToolkitTextsTest, ProgramTextsReplaceQtsWhereTheyReadOddly) {
    struct Case {
        const char *context;
        const char *source;
        QString shown;
    };
    const Case cases[] = {
        {"QMessageBox", "Show Details...", QStringLiteral("显示详细信息…")},
        {"QMessageBox", "Hide Details...", QStringLiteral("隐藏详细信息…")},
        {"QFileSystemModel", "Size", QStringLiteral("大小")},
        {"QFileDialog", "File &name:", QStringLiteral("文件名(&N)：")},
        {"QAbstractFileIconProvider", "Folder", QStringLiteral("文件夹")},
    };
    // The context and source text together are the lookup key and must match Qt's spelling
    // exactly, "&" and "..." included. Qt asks the translator installed last first, so where both
    // know a text, the program's must be installed after Qt's to win.
    for (const Case &c : cases) {
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source), c.shown) << c.source;
    }
    // A text the program does not hold is left to Qt.
    ProgramTranslator translator;
    // This translator is asked directly and not installed, so Qt's own translations can't answer
    // in its place. Qt moves on to the next translator when one returns a null string.
    EXPECT_TRUE(translator.translate("QFileDialog", "Show &hidden files").isEmpty());
}

// A folder as a user has it: two coordinate files and a sub-folder.
class FileDialogTest : public ToolkitTextsTest {
protected:
    // Runs anew for each test, so a test may change the files, as the one on column widths does
    // with a file's date.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (const char *name : {"控制点.prn", "测区A.prn"}) {
            QFile file(folder.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // 27 bytes: 1 + 1 + 12 + 1 + 11 characters and the line end. The file is not opened in
            // text mode, so the line end stays one byte on every platform. ExpectChineseList looks
            // for this size, so a change here needs one there. The file is closed when it goes out
            // of scope.
            file.write("1 2570000.0000 430000.0000\n");
        }
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("2024测区")));
    }

    // The title is the only part that varies. Both files end in .prn, so the first filter keeps
    // them in the list.
    FileDialogSpec Request(std::string_view title) const {
        FileDialogSpec request;
        request.title = FromUtf8(title);
        request.directory = folder.path();
        request.filters = ParseFilterList(FromUtf8(texts::kBatchFileFilter));
        return request;
    }

    // Shows @p dialog in its detailed view and waits until it lists the
    // folder's three entries (the filter selected first is the .prn files').
    static void ShowListed(QFileDialog &dialog) {
        dialog.setViewMode(QFileDialog::Detail);
        dialog.show();
        // A failed ASSERT leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop their own test too.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto *view = dialog.findChild<QTreeView *>();
        ASSERT_NE(view, nullptr);
        // The file system model reads the folder in the background: rows can appear before their
        // details. Hence the wait for three rows, two files and a sub-folder, and for a text in
        // column 2, the type. The date is not waited for here.
        ASSERT_TRUE(QTest::qWaitFor([view] {
            return view->model()->rowCount(view->rootIndex()) == 3 &&
                   !view->model()->index(0, 2, view->rootIndex()).data().toString().isEmpty();
        }));
    }

    // The column headers, and the size, type and date of the entries.
    static void ExpectChineseList(const QFileDialog &dialog) {
        // Needs a dialog that ShowListed has filled; with no rows the loop below would check
        // nothing.
        auto *view = dialog.findChild<QTreeView *>();
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel &model = *view->model();
        QStringList headers;
        for (int column = 0; column < 4; ++column) {
            headers << model.headerData(column, Qt::Horizontal).toString();
        }
        EXPECT_EQ(headers, (QStringList{QStringLiteral("名称"), QStringLiteral("大小"),
                                        QStringLiteral("类型"), QStringLiteral("修改日期")}));
        // Month, day and hour may have one digit or two, the minutes always two: "2024/1/5 9:03"
        // and "2026/12/28 20:58" both match, while a date with a month name or AM/PM does not.
        static const QRegularExpression date(
            QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{2}$"));
        for (int row = 0; row < model.rowCount(view->rootIndex()); ++row) {
            const auto cell = [&](int column) {
                return model.index(row, column, view->rootIndex()).data().toString();
            };
            // The folder is recognised by name, as the order of the rows is not fixed here. It
            // shows no size, and its type is one of the program's own texts.
            if (cell(0) == QStringLiteral("2024测区")) {
                EXPECT_EQ(cell(1), QString());
                EXPECT_EQ(cell(2), QStringLiteral("文件夹"));
            } else {
                EXPECT_EQ(cell(1), QStringLiteral("27 字节")) << cell(0);
            }
            EXPECT_TRUE(date.match(cell(3)).hasMatch()) << cell(3);
        }
    }

    // Deleted with its contents when the fixture goes, after the test's own dialog is already
    // destroyed.
    QTemporaryDir folder;
};

TEST_F(FileDialogTest, OpenDialogSpeaksChinese) {
    const auto dialog =
        MakeFileDialog(nullptr, Request(texts::kOpenDialogTitle), QFileDialog::AcceptOpen);
    ASSERT_NO_FATAL_FAILURE(ShowListed(*dialog));
    const QStringList texts = ShownTexts(*dialog);
    // contains() compares whole entries, so each text here must be complete, with its full-width
    // colon but without its shortcut.
    for (const QString &text :
         {QStringLiteral("查找范围："), QStringLiteral("文件名："), QStringLiteral("文件类型："),
          QStringLiteral("打开"), QStringLiteral("取消"), QStringLiteral("后退")}) {
        EXPECT_TRUE(texts.contains(text)) << text << " not among " << texts.join('|');
    }
    // Catches untranslated texts that the list above does not name.
    for (const QString &text : texts) {
        EXPECT_FALSE(HasLatinLetter(text)) << text;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectChineseList(*dialog));
    SaveScreenshot(dialog.get(), QStringLiteral("open_dialog"));
}

TEST_F(FileDialogTest, SaveDialogSpeaksChinese) {
    // The accept button is what sets this dialog apart: it must read "保存" rather than "打开". The
    // file list is checked in the open dialog's test.
    const auto dialog =
        MakeFileDialog(nullptr, Request(texts::kSaveDialogTitle), QFileDialog::AcceptSave);
    ASSERT_NO_FATAL_FAILURE(ShowListed(*dialog));
    const QStringList texts = ShownTexts(*dialog);
    for (const QString &text :
         {QStringLiteral("查找范围："), QStringLiteral("文件名："), QStringLiteral("文件类型："),
          QStringLiteral("保存"), QStringLiteral("取消")}) {
        EXPECT_TRUE(texts.contains(text)) << text << " not among " << texts.join('|');
    }
    for (const QString &text : texts) {
        EXPECT_FALSE(HasLatinLetter(text)) << text;
    }
    SaveScreenshot(dialog.get(), QStringLiteral("save_dialog"));
}

TEST_F(FileDialogTest, DetailColumnsShowTheirTextsWhole) {
    // A date of the widest form: two-digit month, day and hour.
    const QDateTime modified(QDate(2026, 12, 28), QTime(20, 58));
    QFile file(folder.filePath(QStringLiteral("控制点.prn")));
    // ReadWrite keeps the contents, where WriteOnly would empty the file. setFileTime() needs the
    // file open.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    const auto dialog =
        MakeFileDialog(nullptr, Request(texts::kOpenDialogTitle), QFileDialog::AcceptOpen);
    ASSERT_NO_FATAL_FAILURE(ShowListed(*dialog));
    // Narrower than Qt makes it: the columns no longer fill the list's width
    // by themselves.
    dialog->resize(480, dialog->height());
    const auto *view = dialog->findChild<QTreeView *>();
    const QAbstractItemModel &model = *view->model();
    const QModelIndex root = view->rootIndex();
    // ShowListed does not wait for dates. Measuring before the widest one arrives would test the
    // columns against shorter texts.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (int row = 0; row < model.rowCount(root); ++row) {
            if (model.index(row, 3, root).data().toString() == QStringLiteral("2026/12/28 20:58")) {
                return true;
            }
        }
        return false;
    }));
    // Size, type and date are as wide as their widest cell needs, margins
    // included: Qt's own widths cut them ("2026/1… 20:58", "纯…档").
    const QAbstractItemView &items = *view;
    const QFontMetrics metrics(view->font());
    // Starts at 1 because column 0, the name, is not held to its full width.
    for (int column = 1; column < 4; ++column) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // Called through the base class because QTreeView makes sizeHintForColumn() protected.
            // The wait leaves time for widths that are adjusted after the cells arrive.
            return view->header()->sectionSize(column) >= items.sizeHintForColumn(column);
        }));
        for (int row = 0; row < model.rowCount(root); ++row) {
            const QString text = model.index(row, column, root).data().toString();
            // A second measure that does not rely on the view's own size hint. The bare text has
            // no margins, so the column must be strictly wider.
            EXPECT_GT(view->header()->sectionSize(column), metrics.horizontalAdvance(text)) << text;
        }
    }
    SaveScreenshot(dialog.get(), QStringLiteral("open_dialog_columns"));
}

TEST_F(ToolkitTextsTest, DetailsBoxButtonsSpeakChinese) {
    calibration::CommonPointList points;
    // The pairs differ by nearly one shift, 2570000 - 40155.7325 = 2529844.2675 for the first and
    // 2529844.1488 for the second, so they fit closely but not exactly. The three points do not
    // lie on one line.
    points.Add(2570000.0L, 430000.0L, 40155.7325L, 43391.9779L);
    points.Add(2571000.0L, 431000.0L, 41155.8512L, 44392.0413L);
    points.Add(2570500.0L, 432000.0L, 40655.9120L, 45391.9511L);
    const auto set =
        calibration::SolveParameterSet(points, calibration::PointOrientation::AsEntered);
    // The report below dereferences the set, so the test must stop here without one.
    ASSERT_TRUE(set.has_value());
    const QString details = QString::fromStdString(
        calibration::FormatCalibrationReport(calibration::BuildCalibrationReport(
            core::CoordinateSystem::System54, core::CoordinateSystem::SystemCJ, points, *set)));

    const auto box = MakeDetailsBox(nullptr, texts::kSolvedMessage, details);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    EXPECT_EQ(ButtonTexts(*box),
              (QStringList{QStringLiteral("确定"), QStringLiteral("显示详细信息…")}));

    QAbstractButton *detailsButton = nullptr;
    for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
        // Found by its role, since its text is under test and changes with the click.
        if (box->buttonRole(button) == QMessageBox::ActionRole) {
            detailsButton = button;
        }
    }
    ASSERT_NE(detailsButton, nullptr);
    QTest::mouseClick(detailsButton, Qt::LeftButton);
    auto *view = box->findChild<QTextEdit *>();
    ASSERT_NE(view, nullptr);
    // The details view exists before the click but is hidden until the box unfolds.
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }));
    EXPECT_EQ(detailsButton->text(), QStringLiteral("隐藏详细信息…"));
    // The report must reach the view unchanged, line breaks included.
    EXPECT_EQ(view->toPlainText(), details);
    SaveScreenshot(box.get(), QStringLiteral("calibration_box_details"));
}

TEST_F(ToolkitTextsTest, QuestionAndErrorBoxButtonsSpeakChinese) {
    struct Case {
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QStringList shown;
    };
    const Case cases[] = {
        {QMessageBox::NoIcon, QMessageBox::Ok, {QStringLiteral("确定")}},
        {QMessageBox::Critical, QMessageBox::Ok, {QStringLiteral("确定")}},
        {QMessageBox::NoIcon,
         QMessageBox::Yes | QMessageBox::No,
         {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}},
    };
    for (const Case &c : cases) {
        // Each box lives for one pass of the loop and closes when destroyed, so only one is open
        // at a time.
        QMessageBox box(c.icon, QStringLiteral("Tessaro"), QStringLiteral("？"), c.buttons);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        QStringList shown = ButtonTexts(box);
        // Both lists are sorted because the order of the Yes and No buttons is not what is tested.
        shown.sort();
        QStringList expected = c.shown;
        expected.sort();
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(ToolkitTextsTest, FieldContextMenusSpeakChinese) {
    EntryField field;
    field.setText(QStringLiteral("2570000.0000"));
    field.selectAll();
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    // The caller owns this menu. Declared after the field, it is destroyed first, while the field
    // still exists.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    EXPECT_EQ(MenuEntries(*menu),
              (QStringList{QStringLiteral("撤消(&U)"), QStringLiteral("重做(&R)"),
                           QStringLiteral("剪切(&T)"), QStringLiteral("复制(&C)"),
                           QStringLiteral("粘贴(&P)"), QStringLiteral("删除(&D)"),
                           QStringLiteral("全选(&A)")}));
    // popup() returns at once, where exec() would wait for a person to choose.
    menu->popup(field.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    SaveScreenshot(menu.get(), QStringLiteral("field_context_menu"));
    menu->close();

    // The read-only logs offer copying only.
    QPlainTextEdit log;
    log.setReadOnly(true);
    log.setPlainText(QStringLiteral("1 40155.7325 43391.9779"));
    // The menu is built without showing the log. Being read-only, the log gets no entries for
    // undo, redo, cut, paste or delete.
    const std::unique_ptr<QMenu> logMenu(log.createStandardContextMenu());
    EXPECT_EQ(MenuEntries(*logMenu),
              (QStringList{QStringLiteral("复制(&C)"), QStringLiteral("全选(&A)")}));
}

} // namespace
} // namespace ui
