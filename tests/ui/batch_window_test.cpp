// Batch conversion in the real window, offscreen: the buttons and lists
// during a run, the captions, the logs newest first, the error box, Esc and
// closing the window during a run, and files saved in every format that
// hold exactly the bytes tessaro-cli convert writes for the same choices.
#include "ui/main_window.h"

#include "tests/ui/controller_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

const QString kDataDir = QStringLiteral(TESSARO_UI_DATA_DIR);
const QString kBatch = QStringLiteral("批量坐标转换");

// What the window showed at one moment of an operation.
struct Look {
    QString modeFrame;
    QString runHint; ///< the hint on the mode frame's line, when shown
    QString workPage;
    std::array<bool, 4> actionsEnabled{};
    std::array<bool, 2> listsEnabled{};
};

class BatchWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<TForm1>(prompts);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        Click(window->ModeButtons[1]);
        Choose(window->SourceSystemList, k54);
        Choose(window->TargetSystemList, k80);
    }

    void Click(QWidget *widget) {
        QTest::mouseClick(widget, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    void Choose(QComboBox *list, const QString &caption) {
        const int index = list->findText(caption);
        ASSERT_GE(index, 0) << caption;
        list->setCurrentIndex(index);
        emit list->activated(index);
        QCoreApplication::processEvents();
    }

    QString Copy(const QString &relative) {
        const QString path = folder.filePath(QFileInfo(relative).fileName());
        EXPECT_TRUE(QFile::copy(kDataDir + QStringLiteral("/") + relative, path)) << relative;
        return path;
    }

    QString Write(const QString &name, const std::string &bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Runs @p action while a timer, firing whenever the window lets events
    // run, notes what it shows during an operation and calls @p during.
    void WhileBusy(const std::function<void()> &action, const std::function<void()> &during = {}) {
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!window->Controller().Busy()) {
                return;
            }
            Look look{window->ModeFrame->title(),
                      window->RunHint->isVisible() ? window->RunHint->text() : QString(),
                      window->WorkPage->title(),
                      {},
                      {}};
            for (std::size_t i = 0; i < 4; ++i) {
                look.actionsEnabled[i] = window->ActionButtons[i]->isEnabled();
            }
            for (std::size_t i = 0; i < 2; ++i) {
                look.listsEnabled[i] = window->SystemLists[i]->isEnabled();
            }
            looks.push_back(look);
            if (during) {
                during();
            }
        });
        timer.start();
        action();
        timer.stop();
    }

    // "开始转换" on @p path picked with filter entry @p filterIndex.
    void Convert(const QString &path, int filterIndex,
                 std::optional<QString> separator = std::nullopt) {
        prompts.fileAnswers.push_back(FilePick{path, filterIndex});
        if (separator) {
            prompts.textAnswers.push_back(*separator);
        }
        Click(window->ActionButtons[0]);
    }

    // "保存结果" to @p path with filter entry @p filterIndex.
    void Save(const QString &path, int filterIndex) {
        prompts.fileAnswers.push_back(FilePick{path, filterIndex});
        Click(window->ActionButtons[2]);
    }

    static QStringList Rows(const QListView *view) {
        QStringList rows;
        const QAbstractItemModel *model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            rows << model->data(model->index(row, 0)).toString();
        }
        return rows;
    }

    void ExpectIdle() {
        EXPECT_EQ(window->ModeFrame->title(), kBatch);
        EXPECT_EQ(window->WorkPage->title(), QString());
        for (QPushButton *button : window->ActionButtons) {
            EXPECT_TRUE(button->isEnabled()) << button->text();
        }
        for (QComboBox *list : window->SystemLists) {
            EXPECT_TRUE(list->isEnabled());
        }
    }

    QTemporaryDir folder;
    ScriptedPrompts prompts;
    std::unique_ptr<TForm1> window;
    std::vector<Look> looks;
};

TEST_F(BatchWindowTest, TwoPointRunShowsProgressThenTheLogsNewestFirst) {
    const QString path = Copy(QStringLiteral("ui/batch/two_points.prn"));
    ASSERT_FALSE(window->ActionButtons[2]->isEnabled()); // "保存结果" waits for a run
    WhileBusy([&] { Convert(path, 0); });

    ASSERT_FALSE(looks.empty());
    for (const Look &look : looks) {
        EXPECT_EQ(look.workPage, kBatch);
        EXPECT_EQ(look.actionsEnabled, (std::array<bool, 4>{false, false, false, false}));
        EXPECT_EQ(look.listsEnabled, (std::array<bool, 2>{false, false}));
    }
    EXPECT_EQ(looks.back().modeFrame, QStringLiteral("批量坐标转换→已转换：2个坐标"));
    EXPECT_EQ(looks.back().runHint, QStringLiteral("按Esc键停止"));
    EXPECT_FALSE(window->RunHint->isVisible()); // gone with the run

    ExpectIdle();
    EXPECT_EQ(QApplication::focusWidget(), window->ActionButtons[0]); // the focus stays
    EXPECT_EQ(Rows(window->BatchSourceLog), (QStringList{QStringLiteral("2:(101.0000,201.0000)"),
                                                         QStringLiteral("1:(100.5000,200.2500)")}));
    EXPECT_EQ(Rows(window->BatchResultLog), (QStringList{QStringLiteral("2:(42.6300,142.1900)"),
                                                         QStringLiteral("1:(42.1300,141.4400)")}));
    EXPECT_TRUE(prompts.Messages().isEmpty());
}

// A click in a log while the run still goes (the events of a run's last
// slice are handled before it ends) makes that row current for good: the
// end of the run keeps the row and the focus, so Ctrl+C copies the row.
TEST_F(BatchWindowTest, RowClickedDuringTheRunStaysCurrentAndIsCopied) {
    const QString path = Copy(QStringLiteral("ui/batch/two_points.prn"));
    QListView *log = window->BatchSourceLog;
    bool clicked = false;
    WhileBusy([&] { Convert(path, 0); },
              [&] {
                  if (!clicked && log->model()->rowCount() > 0) {
                      clicked = true;
                      const QRect row = log->visualRect(log->model()->index(0, 0));
                      QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, row.center());
                  }
              });
    ASSERT_TRUE(clicked);
    ExpectIdle();
    EXPECT_EQ(QApplication::focusWidget(), log);
    EXPECT_EQ(log->currentIndex().row(), 0);
    QApplication::clipboard()->clear();
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2:(101.0000,201.0000)"));
}

// All results at once: Ctrl+A then Ctrl+C, or 全选 and 复制 from the
// context menu, copy the rows as the log shows them, one per line.
TEST_F(BatchWindowTest, LogsCopyAllRowsOrTheSelectedOnes) {
    Convert(Copy(QStringLiteral("ui/batch/two_points.prn")), 0);
    QListView *log = window->BatchResultLog;
    log->setFocus();
    QClipboard *clipboard = QApplication::clipboard();

    clipboard->clear();
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("2:(42.6300,142.1900)\n1:(42.1300,141.4400)"));

    // One row clicked: that row.
    const QRect oldest = log->visualRect(log->model()->index(1, 0));
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, oldest.center());
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("1:(42.1300,141.4400)"));

    // The context menu's entries.
    QAction *copy = nullptr;
    QAction *selectAll = nullptr;
    for (QAction *action : window->BatchSourceLog->actions()) {
        (action->text() == QStringLiteral("复制") ? copy : selectAll) = action;
    }
    EXPECT_EQ(window->BatchSourceLog->contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(selectAll, nullptr);
    EXPECT_EQ(selectAll->text(), QStringLiteral("全选"));
    selectAll->trigger();
    copy->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("2:(101.0000,201.0000)\n1:(100.5000,200.2500)"));
}

TEST_F(BatchWindowTest, ErrorBoxNamesFileAndLineAndTheEntriesStay) {
    const QString path = Copy(QStringLiteral("ui/batch/bad_x.csv"));
    Convert(path, 2);
    EXPECT_EQ(
        prompts.Errors(),
        QStringList{QStringLiteral("Line 3 of \"%1\": x \"abc\" is not a number.").arg(path)});
    ExpectIdle();
    EXPECT_EQ(Rows(window->BatchResultLog).size(), 2);

    // What was converted can be saved.
    const QString out = folder.filePath(QStringLiteral("kept.csv"));
    Save(out, 2);
    EXPECT_EQ(Slurp(out), "1,42.1300,141.4400\r\n2,42.6300,142.1900\r\n");
}

TEST_F(BatchWindowTest, SaveOntoAFolderShowsTheErrorBoxAndKeepsTheFolder) {
    Convert(Copy(QStringLiteral("ui/batch/two_points.prn")), 0);
    const QString taken = folder.filePath(QStringLiteral("taken.prn"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken.prn")));
    Save(taken, 0);
    ASSERT_EQ(prompts.Errors().size(), 1);
    EXPECT_TRUE(prompts.Errors()[0].contains(QLatin1Char('"') + taken + QLatin1Char('"')))
        << prompts.Errors()[0];
    EXPECT_TRUE(prompts.Errors()[0].endsWith(QLatin1Char('.')));
    EXPECT_TRUE(QFileInfo(taken).isDir());
    ExpectIdle();
}

// --- Stopping a long run ----------------------------------------------------------------------

struct StopCase {
    const char *name;
    std::function<void(TForm1 &)> stop; ///< what the user does during the run
};

class StopRunTest : public BatchWindowTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopRunTest, KeepsWhatWasConverted) {
    const int total = 4 * static_cast<int>(ActionController::kBatchSliceRecords);
    std::string bytes;
    for (int i = 1; i <= total; ++i) {
        bytes += std::to_string(i) + " " + std::to_string(2570000 + i) + ".125 430000.5\r\n";
    }
    const QString path = Write(QStringLiteral("many.prn"), bytes);
    int paintsWhileBusy = 0;
    struct PaintCounter : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint) {
                onPaint();
            }
            return false;
        }
    } counter;
    counter.onPaint = [&] { paintsWhileBusy += window->Controller().Busy() ? 1 : 0; };
    window->ModeFrame->installEventFilter(&counter);
    bool stopped = false;

    WhileBusy([&] { Convert(path, 0); },
              [&] {
                  if (!stopped && window->Controller().Batch().LineCount > 0) {
                      stopped = true;
                      GetParam().stop(*window);
                  }
              });
    window->ModeFrame->removeEventFilter(&counter);

    ASSERT_TRUE(stopped);
    const auto kept = window->Controller().BatchResultLog().EntryCount();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, static_cast<std::size_t>(total));
    EXPECT_TRUE(prompts.Messages().isEmpty());
    EXPECT_GT(paintsWhileBusy, 0); // the progress was drawn during the run
    EXPECT_EQ(window->ModeFrame->title(), kBatch);
    EXPECT_EQ(window->WorkPage->title(), QString());
    EXPECT_TRUE(window->ActionButtons[2]->isEnabled());
    EXPECT_EQ(window->BatchResultLog->model()->rowCount(), static_cast<int>(kept));
}

// Names the row in test listings.
void PrintTo(const StopCase &row, std::ostream *os) {
    *os << row.name;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StopRunTest,
    ::testing::Values(StopCase{"Esc",
                               [](TForm1 &window) { QTest::keyClick(&window, Qt::Key_Escape); }},
                      // The exit path: the run stops before the program ends.
                      StopCase{"ClosingTheWindow", [](TForm1 &window) { window.close(); }}),
    ::testing_support::RowName());

// --- The same bytes as the command line -------------------------------------------------------

// One kind of source file: its name, how its records are laid out and what
// the user does in the open dialog.
struct SourceKind {
    const char *name;
    const char *file;
    const char *separator; ///< between the fields
    int openFilter;
    std::optional<QString> typed; ///< typed into the separator box
};

// One save choice and the command line's equivalent.
struct SaveKind {
    const char *name;
    int saveFilter;
    std::optional<QString> outSeparator; ///< --out-separator; nothing: the source's
};

const SourceKind kSources[] = {
    {.name = "Prn", .file = "points.prn", .separator = " ", .openFilter = 0, .typed = std::nullopt},
    {.name = "Txt",
     .file = "points.txt",
     .separator = "\t",
     .openFilter = 1,
     .typed = std::nullopt},
    {.name = "Csv", .file = "points.csv", .separator = ",", .openFilter = 2, .typed = std::nullopt},
    {.name = "Custom",
     .file = "points.dat",
     .separator = " | ",
     .openFilter = 3,
     .typed = QStringLiteral(" | ")},
};
const SaveKind kSaves[] = {
    {"AsPrn", 0, QStringLiteral(" ")},
    {"AsTxt", 1, QStringLiteral("\t")},
    {"AsCsv", 2, QStringLiteral(",")},
    {"AsSourceFormat", 3, std::nullopt}, // "所有文件", then Yes
};

class SameBytesAsCliTest : public BatchWindowTest,
                           public ::testing::WithParamInterface<std::tuple<SourceKind, SaveKind>> {
};

TEST_P(SameBytesAsCliTest, SavedFileEqualsTessaroCliConvert) {
    const auto &[source, save] = GetParam();
    // Realistic coordinates with four decimals, one of them the zero point.
    std::string bytes;
    for (int i = 1; i <= 500; ++i) {
        const std::string x = i == 7 ? "0"
                                     : std::to_string(2570000 + i * 37) + "." +
                                           std::to_string(1000 + (i * 7919) % 9000);
        const std::string y = i == 7 ? "0.0000"
                                     : std::to_string(430000 + i * 53) + "." +
                                           std::to_string(1000 + (i * 104729) % 9000);
        bytes += std::to_string(100 + i) + source.separator + x + source.separator + y + "\r\n";
    }
    const QString input = Write(QString::fromUtf8(source.file), bytes);
    Choose(window->TargetSystemList, kCJ);
    Convert(input, source.openFilter, source.typed);

    const QString out = folder.filePath(QStringLiteral("window"));
    if (save.saveFilter == 3) {
        prompts.yesNoAnswers.push_back(true);
    }
    Save(out, save.saveFilter);
    ASSERT_TRUE(prompts.Messages().isEmpty()) << prompts.Messages().join(QLatin1Char('\n'));
    const QString saved =
        out + (save.saveFilter == 3
                   ? QString::fromStdString(window->Controller().Batch().SourceExtension)
                   : QStringList{".prn", ".txt", ".csv"}[save.saveFilter]);

    QStringList arguments = {QStringLiteral("convert"), QStringLiteral("--from"),
                             QStringLiteral("54"), QStringLiteral("--to"), QStringLiteral("CJ")};
    if (source.typed) {
        arguments << QStringLiteral("--separator") << *source.typed;
    }
    if (save.outSeparator) {
        arguments << QStringLiteral("--out-separator") << *save.outSeparator;
    }
    const QString cliOut = folder.filePath(QStringLiteral("cli.out"));
    arguments << input << cliOut;
    QProcess cli;
    cli.start(QStringLiteral(TESSARO_CLI), arguments);
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    const std::string windowBytes = Slurp(saved);
    EXPECT_EQ(std::count(windowBytes.begin(), windowBytes.end(), '\n'), 499);
    EXPECT_EQ(windowBytes, Slurp(cliOut));
}

// Names the row in test listings.
void PrintTo(const SourceKind &row, std::ostream *os) {
    *os << row.name;
}

// Names the row in test listings.
void PrintTo(const SaveKind &row, std::ostream *os) {
    *os << row.name;
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SameBytesAsCliTest,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kSaves)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

} // namespace
} // namespace ui
