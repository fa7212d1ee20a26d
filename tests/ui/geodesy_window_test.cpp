// The geodetic conversion window itself, offscreen: a pasted table with a bad
// cell (the row says why, the others convert) and a seven-parameter solve from
// pasted common points (the report shows, by point name). With
// TESSARO_SCREENSHOT_DIR set, each state is saved there as a picture.
#include "ui/geodesy_window.h"

#include "ui/qt_prompts.h"

#include "geodesy/shift.h"
#include "geodesy/shift_file.h"

#include "tests/site/site_points.h"
#include "tests/ui/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeView>

namespace ui {
namespace {

using test_support::ScriptedPrompts;

void Choose(QComboBox *list, const QString &text) {
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
}

void SaveScreenshot(QWidget &window, const char *name) {
    const QByteArray folder = qgetenv("TESSARO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // Layouts settle on posted events: the picture shows them settled.
        QCoreApplication::processEvents();
        QDir().mkpath(QString::fromLocal8Bit(folder));
        window.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/geodesy_") +
                           QString::fromLatin1(name) + QStringLiteral(".png"));
    }
}

class GeodesyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1180, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void WaitForConversion() {
        GeodesyController &controller = window.Controller();
        if (controller.Busy()) {
            QEventLoop loop;
            QObject::connect(&controller, &GeodesyController::conversionFinished, &loop,
                             &QEventLoop::quit);
            loop.exec();
        }
        QCoreApplication::processEvents();
    }

    // The target reference: Gauss–Krüger of @p ellipsoid, central meridian 114°
    // without a zone prefix.
    void TargetPlane(const QString &ellipsoid) {
        Choose(window.Target->Ellipsoid, ellipsoid);
        Choose(window.Target->Form, QStringLiteral("高斯平面坐标 (x y H)"));
        Choose(window.Target->ZoneKind, QStringLiteral("任意中央子午线"));
        window.Target->CentralMeridian->setText(QStringLiteral("114"));
        emit window.Target->CentralMeridian->editingFinished();
    }

    ScriptedPrompts prompts;
    GeodesyWindow window{prompts};
};

TEST_F(GeodesyWindowTest, BadCellSaysWhyAndTheOtherRowsConvert) {
    TargetPlane(QStringLiteral("CGCS2000"));
    QApplication::clipboard()->setText(QStringLiteral("点名\tB\tL\tH\n"
                                                      "P1\t30.5\t114.2\t25.3\n"
                                                      "P2\t30.6\tabc\t20\n"
                                                      "P3\t30.7\t113.9\t18\n"));
    window.PasteButton->click();
    WaitForConversion();

    const QStringList lines = window.Controller().ResultTableText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    const QStringList p1 = lines[1].split(QLatin1Char('\t'));
    const QStringList p2 = lines[2].split(QLatin1Char('\t'));
    const QStringList p3 = lines[3].split(QLatin1Char('\t'));
    EXPECT_EQ(p1.value(0), QStringLiteral("P1"));
    EXPECT_FALSE(p1.value(1).isEmpty()); // converted
    EXPECT_EQ(p2.value(0), QStringLiteral("P2"));
    EXPECT_TRUE(p2.value(1).isEmpty()); // not converted ...
    EXPECT_TRUE(p2.value(4).contains(QStringLiteral("abc"))) << p2.value(4).toStdString();
    EXPECT_FALSE(p3.value(1).isEmpty()); // ... and the row after it still is
    SaveScreenshot(window, "bad_cell");
}

TEST_F(GeodesyWindowTest, SevenParameterSolveShowsItsReportByPointName) {
    TargetPlane(QStringLiteral("北京54"));
    window.Tabs->setCurrentIndex(1);
    // CGCS2000 B L H and Beijing 1954 x y H (central meridian 114°) of six
    // points, the targets made with a known seven-parameter set.
    QApplication::clipboard()->setText(
        QStringLiteral("P1\t30.5\t114.2\t25\t3375614.4808\t519139.7421\t85.5724\n"
                       "P2\t30.7\t113.9\t40\t3397774.0177\t490360.0435\t100.8076\n"
                       "P3\t30.3\t114.5\t22\t3353531.7621\t548037.3104\t82.3304\n"
                       "P4\t30.9\t114.4\t31\t3420011.2833\t538181.3799\t91.4401\n"
                       "P5\t30.4\t113.8\t18\t3364528.5494\t480720.9364\t78.8659\n"
                       "P6\t30.6\t114.05\t27\t3386684.5911\t504735.1179\t87.6908\n"));
    window.PasteCommonButton->click();
    window.SolveButton->click();
    QCoreApplication::processEvents();

    const QString report = window.ReportView->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("七参数解算报告"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("7p:-15.41"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\nP6 "))) << report.toStdString();
    EXPECT_TRUE(prompts.asked.empty());
    // The picture beside the report: a point clicked selects its row, and
    // a row chosen in the table rings its point.
    ASSERT_EQ(window.SolvePicture->Points().size(), 6U);
    const QPointF p4 = window.SolvePicture->Layout().points[3].centre;
    QTest::mouseClick(window.SolvePicture->Canvas(), Qt::LeftButton, {}, p4.toPoint());
    EXPECT_EQ(window.CommonPointsView->currentIndex().row(), 3);
    window.CommonPointsView->selectRow(1);
    EXPECT_EQ(window.SolvePicture->SelectedRow(), 1);
    // ... and its report row.
    EXPECT_TRUE(window.ReportView->textCursor().block().text().startsWith(QStringLiteral("P2 ")))
        << window.ReportView->textCursor().block().text().toStdString();
    SaveScreenshot(window, "solve");

    // The report saved as text, the set into a parameter file: each says
    // where it went.
    QTemporaryDir dir;
    prompts.fileAnswers = {FilePick{dir.filePath(QStringLiteral("报告")), 0},
                           FilePick{dir.filePath(QStringLiteral("参数.pcs")), 0}};
    prompts.textAnswers = {QStringLiteral("武汉")};
    window.SaveReportButton->click();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("报告.txt"))));
    window.SaveSolutionButton->click();
    EXPECT_EQ(
        prompts.Messages(),
        QStringList({QStringLiteral("已保存到：") +
                         QDir::toNativeSeparators(dir.filePath(QStringLiteral("报告.txt"))),
                     QStringLiteral("参数组“武汉”已保存到：") +
                         QDir::toNativeSeparators(dir.filePath(QStringLiteral("参数.pcs")))}));
}

// The greyed central meridian shows the one the conversion uses: after a
// step of the zone, after the offered zone is taken, at the other zone width
// (whose zone is the first point's) and with an EPSG code.
TEST_F(GeodesyWindowTest, CentralMeridianFieldFollowsTheZone) {
    ReferencePicker &target = *window.Target;
    const auto expectZone = [&](int zone, const char *meridian, const char *reference) {
        EXPECT_EQ(target.Zone->value(), zone);
        EXPECT_EQ(target.CentralMeridian->text().toStdString(), meridian);
        EXPECT_EQ(window.Controller().Settings().to.toStdString(), reference);
    };
    expectZone(38, "114", "cgcs2000:gk3:38");
    target.Zone->setValue(40);
    expectZone(40, "120", "cgcs2000:gk3:40");

    QApplication::clipboard()->setText(QStringLiteral("P1\t30.5\t117.3\t25\n"));
    window.PasteButton->click();
    WaitForConversion();
    ASSERT_TRUE(window.UseOfferedZone->isVisible());
    window.UseOfferedZone->click();
    expectZone(39, "117", "cgcs2000:gk3:39");

    Choose(target.ZoneKind, QStringLiteral("6°带"));
    expectZone(20, "117", "cgcs2000:gk6:20");
    Choose(target.ZoneKind, QStringLiteral("3°带"));
    expectZone(39, "117", "cgcs2000:gk3:39");

    target.UseEpsg->setChecked(true);
    target.EpsgCode->setText(QStringLiteral("4528"));
    target.EpsgCode->setModified(true);
    emit target.EpsgCode->editingFinished();
    expectZone(40, "120", "EPSG:4528");
    EXPECT_FALSE(target.CentralMeridian->isEnabled());
    WaitForConversion();
    SaveScreenshot(window, "epsg_zone");
}

// A point typed as in a form: Tab from cell to cell along the row, Enter to
// the next row, and the row judged only once it is left. Tab skips the
// results and leaves the table past its last cell, as Ctrl+Tab does at once.
// Delete empties the selected cells, removes rows selected whole, and
// Ctrl+Z takes each back.
TEST_F(GeodesyWindowTest, PointsAreTypedWithTheKeyboard) {
    TargetPlane(QStringLiteral("CGCS2000"));
    EntryTableView *view = window.PointsView;
    GeodesyPointsModel &model = window.Controller().Model();
    view->setFocus();
    view->setCurrentIndex(model.index(0, 0));
    // Keys go where the window's focus is: the table, or the cell's editor.
    const auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.focusWidget(), key, modifiers);
    };
    const auto type = [this](const char *text) {
        for (const char *c = text; *c != 0; ++c) {
            QTest::keyClick(window.focusWidget(), *c);
        }
    };
    type("T1");
    press(Qt::Key_Tab);
    type("30.5");
    press(Qt::Key_Tab);
    WaitForConversion();
    ASSERT_EQ(model.PointCount(), 1U);
    EXPECT_EQ(view->currentIndex(), model.index(0, 2));
    // L is still to come: no problem is shown yet.
    EXPECT_TRUE(model.data(model.index(0, GeodesyPointsModel::kNoteColumn), Qt::DisplayRole)
                    .toString()
                    .isEmpty());
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::BackgroundRole).isValid());
    type("114.2");
    press(Qt::Key_Tab);
    type("25");
    press(Qt::Key_Enter);
    WaitForConversion();
    ASSERT_EQ(model.PointCount(), 1U);
    EXPECT_EQ(model.Points()[0], (GeodesyInputRow{QStringLiteral("T1"),
                                                  {QStringLiteral("30.5"), QStringLiteral("114.2"),
                                                   QStringLiteral("25")}}));
    EXPECT_EQ(view->currentIndex(), model.index(1, 0));
    EXPECT_TRUE(model.Results()[0].problem.isEmpty()) << model.Results()[0].problem.toStdString();
    EXPECT_FALSE(model.Results()[0].values[0].isEmpty());

    // A row left for another control is judged too.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    view->setCurrentIndex(model.index(1, 0));
    type("T2");
    press(Qt::Key_Tab);
    WaitForConversion();
    ASSERT_EQ(model.PointCount(), 2U);
    const QModelIndex secondNote = model.index(1, GeodesyPointsModel::kNoteColumn);
    EXPECT_TRUE(model.data(secondNote, Qt::DisplayRole).toString().isEmpty());
    press(Qt::Key_Escape);
    window.PasteButton->setFocus();
    EXPECT_EQ(model.data(secondNote, Qt::DisplayRole).toString(), QStringLiteral("缺少 B"));
    window.Controller().RemovePoints(1, 1);
    view->setFocus();

    // Tab past the last coordinate goes on to the next row's name.
    view->setCurrentIndex(model.index(0, 3));
    press(Qt::Key_Tab);
    EXPECT_EQ(view->currentIndex(), model.index(1, 0));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view->currentIndex(), model.index(0, 3));
    // Past the last cell to type in, and with Ctrl+Tab, the table is left.
    view->setCurrentIndex(model.index(1, 3));
    press(Qt::Key_Tab);
    EXPECT_NE(window.focusWidget(), view);
    view->setFocus();
    view->setCurrentIndex(model.index(0, 0));
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(window.focusWidget(), view);
    view->setFocus();

    // Delete on a cell empties that cell; on a row selected whole removes
    // the row; Ctrl+Z takes each back.
    view->selectionModel()->setCurrentIndex(model.index(0, 2), QItemSelectionModel::ClearAndSelect);
    press(Qt::Key_Delete);
    ASSERT_EQ(model.PointCount(), 1U);
    EXPECT_TRUE(model.Points()[0].coordinates[1].isEmpty());
    EXPECT_EQ(model.Points()[0].name, QStringLiteral("T1"));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model.Points()[0].coordinates[1], QStringLiteral("114.2"));
    view->selectionModel()->select(model.index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    press(Qt::Key_Delete);
    EXPECT_EQ(model.PointCount(), 0U);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model.PointCount(), 1U);
    WaitForConversion();
    SaveScreenshot(window, "typed_point");
}

// In the common points' table Delete removes the selected points, and 清空
// asks before it empties the table.
TEST_F(GeodesyWindowTest, CommonPointsAreDeletedAndCleared) {
    window.Tabs->setCurrentIndex(1);
    QApplication::clipboard()->setText(
        QStringLiteral("P1\t30.5\t114.2\t25\t3375614.4808\t519139.7421\t85.5724\n"
                       "P2\t30.7\t113.9\t40\t3397774.0177\t490360.0435\t100.8076\n"));
    window.PasteCommonButton->click();
    ASSERT_EQ(window.SolveModel().Points().size(), 2U);
    window.CommonPointsView->setCurrentIndex(window.SolveModel().index(0, 3));
    QTest::keyClick(window.CommonPointsView, Qt::Key_Delete);
    ASSERT_EQ(window.SolveModel().Points().size(), 1U);
    EXPECT_EQ(window.SolveModel().Points()[0].name, QStringLiteral("P2"));
    prompts.yesNoAnswers = {false, true};
    window.ClearCommonButton->click();
    EXPECT_EQ(window.SolveModel().Points().size(), 1U);
    window.ClearCommonButton->click();
    EXPECT_TRUE(window.SolveModel().Points().empty());
    EXPECT_EQ(prompts.asked.size(), 2U);
}

// ⇄ swaps the two references for the way back; a typed set, which has no
// direction, is said to go on as typed.
TEST_F(GeodesyWindowTest, SwapButtonSwapsTheReferences) {
    TargetPlane(QStringLiteral("西安80"));
    Choose(window.ShiftKindList, QStringLiteral("七参数"));
    window.ShiftValues[0]->setText(QStringLiteral("-15.415"));
    window.ShiftValues[0]->setModified(true);
    emit window.ShiftValues[0]->editingFinished();
    const QString from = window.Controller().Settings().from;
    const QString to = window.Controller().Settings().to;
    EXPECT_EQ(to, QStringLiteral("xa80:gk:114"));
    window.SwapButton->click();
    EXPECT_EQ(window.Controller().Settings().from, to);
    EXPECT_EQ(window.Controller().Settings().to, from);
    EXPECT_TRUE(window.Controller().SettingsProblem().isEmpty());
    ASSERT_EQ(prompts.Messages().size(), 1);
    EXPECT_TRUE(prompts.Messages()[0].startsWith(QStringLiteral("已互换转换前、后坐标系")));
    window.SwapButton->click();
    EXPECT_EQ(window.Controller().Settings().from, from);
    EXPECT_EQ(window.Controller().Settings().to, to);
}

// The window cannot be made so small that fields or the table are cut, and
// the table stays where it is when the zone of the first point is offered.
TEST_F(GeodesyWindowTest, LayoutKeepsFieldsWholeAndStill) {
    window.resize(500, 350);
    QCoreApplication::processEvents();
    EXPECT_GE(window.width(), window.minimumSizeHint().width());
    EXPECT_GE(window.height(), window.minimumSizeHint().height());
    EXPECT_GE(window.PointsView->height(), window.PointsView->minimumHeight());
    EXPECT_GT(window.PointsView->minimumHeight(), 100);
    for (QLineEdit *edit : window.findChildren<QLineEdit *>()) {
        if (edit->isVisibleTo(&window) && edit->minimumWidth() > 0) {
            EXPECT_GE(edit->width(), edit->minimumWidth()) << edit->text().toStdString();
        }
    }
    SaveScreenshot(window, "minimum_size");

    // A set with a long name, shown whole in the wide window.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("params.pcs"));
    geodesy::SaveShift(path.toStdString(),
                       {"武汉CGCS2000至西安80城区",
                        geodesy::ParseShift("7p:-15.415,157.025,94.74,0.312,-0.1,0.25,-1.2"),
                        "cgcs2000:blh", "xa80:gk3:38"});
    prompts.fileAnswers.push_back(FilePick{path, 0});
    window.LoadParametersButton->click();
    Choose(window.Target->Ellipsoid, QStringLiteral("西安80"));
    window.resize(1400, 1000);
    QCoreApplication::processEvents();
    const int narrow = window.Target->CentralMeridian->width();
    EXPECT_GT(window.StoredShiftList->width(), 200);
    EXPECT_GE(window.StoredShiftList->width(),
              window.StoredShiftList->fontMetrics().horizontalAdvance(
                  window.StoredShiftList->currentText()));
    SaveScreenshot(window, "1400x1000");
    window.resize(1180, 760);
    QCoreApplication::processEvents();
    EXPECT_LE(window.Target->CentralMeridian->width(), narrow);
    const int top = window.PointsView->mapTo(&window, QPoint(0, 0)).y();
    QApplication::clipboard()->setText(QStringLiteral("P1\t30.5\t114.2\t25\n"));
    window.PasteButton->click();
    WaitForConversion();
    ASSERT_TRUE(window.UseOfferedZone->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.PointsView->mapTo(&window, QPoint(0, 0)).y(), top);
}

// A header in 经度 纬度 order puts each column where it says.
TEST_F(GeodesyWindowTest, PastedHeaderNamesTheColumns) {
    TargetPlane(QStringLiteral("CGCS2000"));
    QApplication::clipboard()->setText(QStringLiteral("点名\t经度\t纬度\t高程\n"
                                                      "P1\t114.2\t30.5\t25.3\n"
                                                      "P2\t114.3\t30.6\t20\n"));
    window.PasteButton->click();
    WaitForConversion();
    const GeodesyPointsModel &model = window.Controller().Model();
    ASSERT_EQ(model.PointCount(), 2U);
    EXPECT_EQ(model.Points()[0].coordinates[0], QStringLiteral("30.5"));
    EXPECT_EQ(model.Points()[0].coordinates[1], QStringLiteral("114.2"));
    EXPECT_EQ(window.Controller().ProblemCount(), 0U);
    SaveScreenshot(window, "pasted_longitude_latitude");
}

// The shift box shows what converts: a set of zeros waits for values or a
// confirmation, with 无 no values stand in the fields, the set in use is
// shown as a table and as text, and a stored set says which way it goes or
// why it cannot go between the systems chosen.
TEST_F(GeodesyWindowTest, ShiftBoxShowsTheSetInUse) {
    Choose(window.Target->Ellipsoid, QStringLiteral("西安80"));
    Choose(window.ShiftKindList, QStringLiteral("七参数"));
    const QString zeros = QStringLiteral("七参数全为 0：请输入参数，或确认使用零参数");
    EXPECT_EQ(window.ConventionCaption->text(), zeros);
    EXPECT_EQ(window.Status->text(), zeros);
    EXPECT_TRUE(window.ShiftTextField->text().isEmpty());
    window.ZeroShiftConfirmed->setChecked(true);
    EXPECT_TRUE(window.Controller().SettingsProblem().isEmpty());
    EXPECT_EQ(window.ShiftTextField->text(),
              QStringLiteral("7p:0.000000,0.000000,0.000000,0.000000000,0.000000000,0.000000000,"
                             "0.000000000,cf"));
    window.ZeroShiftConfirmed->setChecked(false);

    window.ShiftValues[0]->setText(QStringLiteral("-15.415"));
    window.ShiftValues[0]->setModified(true);
    emit window.ShiftValues[0]->editingFinished();
    EXPECT_TRUE(window.Controller().SettingsProblem().isEmpty());
    EXPECT_TRUE(window.ParameterTable->text().contains(QStringLiteral("-15.415&nbsp;m")))
        << window.ParameterTable->text().toStdString();
    EXPECT_TRUE(window.ParameterTable->text().contains(QStringLiteral("εx")));
    EXPECT_TRUE(window.ConventionCaption->text().contains(QStringLiteral("坐标框架旋转")));
    EXPECT_TRUE(window.ShiftTextField->text().startsWith(QStringLiteral("7p:-15.415000,")));

    Choose(window.ShiftKindList, QStringLiteral("无"));
    for (QLineEdit *edit : window.ShiftValues) {
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_FALSE(edit->isEnabled());
    }
    EXPECT_TRUE(window.ParameterTable->text().isEmpty());
    EXPECT_TRUE(window.ShiftTextField->text().isEmpty());
    EXPECT_EQ(window.ConventionCaption->text(),
              QStringLiteral("两个坐标系的椭球不同，须给出七参数或三参数"));

    // A set stored for CGCS2000 → Xi'an 80.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("params.pcs"));
    geodesy::SaveShift(path.toStdString(),
                       {"武汉",
                        geodesy::ParseShift("7p:-15.415,157.025,94.74,0.312,-0.1,0.25,-1.2"),
                        "cgcs2000:blh", "xa80:blh"});
    prompts.fileAnswers.push_back(FilePick{path, 0});
    window.LoadParametersButton->click();
    EXPECT_EQ(window.ShiftKindList->currentIndex(), static_cast<int>(ShiftKind::Stored));
    EXPECT_EQ(window.ShiftValues[3]->text(), QStringLiteral("0.312000000"));
    EXPECT_FALSE(window.ShiftValues[3]->isEnabled());
    EXPECT_TRUE(window.ConventionCaption->text().contains(
        QStringLiteral("按参数组“武汉”的方向使用（CGCS2000 → 西安80）")))
        << window.ConventionCaption->text().toStdString();

    Choose(window.Target->Ellipsoid, QStringLiteral("北京54"));
    EXPECT_TRUE(window.ConventionCaption->text().startsWith(
        QStringLiteral("转换参数有误：转换参数“武汉”是从 CGCS2000")))
        << window.ConventionCaption->text().toStdString();
    EXPECT_TRUE(window.ParameterTable->text().isEmpty());
    Choose(window.Target->Ellipsoid, QStringLiteral("CGCS2000"));
    EXPECT_FALSE(window.Controller().CurrentChain());

    Choose(window.Source->Ellipsoid, QStringLiteral("西安80"));
    EXPECT_TRUE(window.Controller().SettingsProblem().isEmpty());
    EXPECT_TRUE(window.ConventionCaption->text().contains(
        QStringLiteral("按参数组“武汉”的反方向使用（逆变换：西安80 → CGCS2000）")))
        << window.ConventionCaption->text().toStdString();
    EXPECT_TRUE(window.ParameterTable->text().contains(QStringLiteral(">0.312″<")))
        << window.ParameterTable->text().toStdString();
    EXPECT_EQ(window.ShiftTextField->text(), QStringLiteral("@武汉"));
    SaveScreenshot(window, "stored_set_inverted");
}

// The files each open dialog offers are listed under its first entry, as
// Qt's dialog reads the entry's patterns: a .csv among coordinate files, a
// .ini among parameter files.
TEST_F(GeodesyWindowTest, OpenDialogsListTheFilesTheyOffer) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char *name : {"控制点.csv", "参数.ini"}) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("P1 30.5 114.2 25.3\n");
    }
    const struct {
        QPushButton *button;
        const char *offered;
        const char *picture;
    } cases[] = {{window.OpenButton, "控制点.csv", "open_points_dialog"},
                 {window.LoadParametersButton, "参数.ini", "open_parameters_dialog"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offered);
        prompts.fileAnswers.push_back(std::nullopt);
        c.button->click();
        ASSERT_FALSE(prompts.asked.empty());
        FileDialogSpec request = prompts.asked.back().dialog;
        request.directory = folder.path();
        const auto dialog = MakeFileDialog(&window, request, QFileDialog::AcceptOpen);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        auto *view = dialog->findChild<QTreeView *>();
        ASSERT_NE(view, nullptr);
        const auto listed = [view] {
            QStringList names;
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                names << view->model()->index(row, 0, view->rootIndex()).data().toString();
            }
            return names;
        };
        // The folder is read in the background: wait for the offered file.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return listed().contains(QString::fromUtf8(c.offered));
        })) << listed().join(u'|').toStdString();
        SaveScreenshot(*dialog, c.picture);
    }
}

// Nine common points of a known site, as a spreadsheet copies them; point
// @p blunder (from 0, −1 for none) moved 0.3 m north.
QString SitePointsText(int blunder = -1) {
    const site_test::MadePoints made = site_test::MakePoints({}, 9, 0.1, 0.005, 0.01);
    QString text = QStringLiteral("点名\tB\tL\th\tx\ty\tH\n");
    for (std::size_t i = 0; i < made.points.size(); ++i) {
        const site::SitePoint &point = made.points[i];
        text += QString::fromStdString(point.name);
        for (std::size_t c = 0; c < 3; ++c) {
            text += QStringLiteral("\t%1").arg(point.source[c], 0, 'f', 10);
        }
        for (std::size_t c = 0; c < 3; ++c) {
            const double moved = static_cast<int>(i) == blunder && c == 0 ? 0.3 : 0;
            text +=
                QStringLiteral("\t%1").arg(static_cast<double>(point.local[c]) + moved, 0, 'f', 4);
        }
        text += u'\n';
    }
    return text;
}

TEST_F(GeodesyWindowTest, SiteIsSolvedPicturedAndUsedForConversion) {
    window.Tabs->setCurrentIndex(2);
    window.SiteMeridian->setText(QStringLiteral("114"));
    QApplication::clipboard()->setText(SitePointsText());
    window.PasteSiteButton->click();
    ASSERT_EQ(window.SiteModel().Points().size(), 9U);
    window.SiteSolveButton->click();
    QCoreApplication::processEvents();
    const QString report = window.SiteReportView->toPlainText();
    ASSERT_FALSE(report.isEmpty()) << prompts.Messages().join(u'\n').toStdString();
    EXPECT_EQ(report, window.SiteModel().Report());
    EXPECT_TRUE(window.SiteReportView->extraSelections().isEmpty());
    ASSERT_EQ(window.SitePicture->Points().size(), 9U);
    const QPointF p7 = window.SitePicture->Layout().points[6].centre;
    QTest::mouseClick(window.SitePicture->Canvas(), Qt::LeftButton, {}, p7.toPoint());
    EXPECT_EQ(window.SitePointsView->currentIndex().row(), 6);
    window.SitePointsView->selectRow(2);
    EXPECT_EQ(window.SitePicture->SelectedRow(), 2);
    ASSERT_EQ(window.SiteReportView->extraSelections().size(), 1);
    EXPECT_TRUE(
        window.SiteReportView->extraSelections()[0].cursor.block().text().trimmed().startsWith(
            QStringLiteral("P3 ")))
        << window.SiteReportView->extraSelections()[0].cursor.block().text().toStdString();
    SaveScreenshot(window, "site");

    // Used for conversion: the local grid becomes the target, under the name
    // asked for, and the table converts onto it.
    prompts.textAnswers.push_back(QStringLiteral("工地A"));
    window.UseSiteButton->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Tabs->currentIndex(), 0);
    EXPECT_EQ(window.Controller().Settings().to, QStringLiteral("local:工地A"));
    EXPECT_EQ(window.Controller().Settings().from, QStringLiteral("cgcs2000:blh"));
    EXPECT_EQ(window.Target->SiteList->currentText(), QStringLiteral("工地A"));
    EXPECT_TRUE(window.Controller().SettingsProblem().isEmpty())
        << window.Controller().SettingsProblem().toStdString();
    QApplication::clipboard()->setText(QStringLiteral("A\t30.47\t114.28\t35.5\n"));
    window.PasteButton->click();
    WaitForConversion();
    ASSERT_EQ(window.Controller().Model().Results().size(), 1U);
    EXPECT_TRUE(window.Controller().Model().Results()[0].problem.isEmpty());
    SaveScreenshot(window, "site_in_use");
}

TEST_F(GeodesyWindowTest, SiteBlunderIsColouredInTheReportAndRedInThePicture) {
    window.Tabs->setCurrentIndex(2);
    window.SiteMeridian->setText(QStringLiteral("114"));
    QApplication::clipboard()->setText(SitePointsText(4));
    window.PasteSiteButton->click();
    window.SiteSolveButton->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.SiteReportView->extraSelections().isEmpty());
    ASSERT_EQ(window.SitePicture->Points().size(), 9U);
    EXPECT_TRUE(window.SitePicture->Layout().points[4].suspect);
    EXPECT_FALSE(window.SitePicture->Layout().points[0].suspect);
    SaveScreenshot(window, "site_blunder");
    window.resize(1400, 1000);
    SaveScreenshot(window, "site_blunder_1400x1000");
    window.resize(1180, 760);
    // Left out, the blunder is hollow and the others fit.
    window.SiteModel().setData(window.SiteModel().index(4, GeodesySiteModel::kUsedColumn),
                               Qt::Unchecked, Qt::CheckStateRole);
    window.SiteSolveButton->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(window.SitePicture->Points().size(), 9U);
    EXPECT_TRUE(window.SitePicture->Layout().points[4].leftOut);
    SaveScreenshot(window, "site_blunder_left_out");
}

TEST_F(GeodesyWindowTest, SavedSiteIsOfferedByTheLoadedParameterFile) {
    window.Tabs->setCurrentIndex(2);
    window.SiteMeridian->setText(QStringLiteral("114"));
    QApplication::clipboard()->setText(SitePointsText());
    window.PasteSiteButton->click();
    window.SiteSolveButton->click();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("参数.pcs"));
    prompts.fileAnswers.push_back(FilePick{path, 0});
    prompts.textAnswers.push_back(QStringLiteral("工地B"));
    window.SaveSiteButton->click();
    ASSERT_TRUE(prompts.Errors().isEmpty()) << prompts.Errors().join(u'\n').toStdString();
    ASSERT_TRUE(QFile::exists(path));

    prompts.fileAnswers.push_back(FilePick{path, 0});
    window.LoadParametersButton->click();
    for (ReferencePicker *picker : {window.Source, window.Target}) {
        EXPECT_GE(picker->SiteList->findText(QStringLiteral("工地B")), 1);
    }
    Choose(window.Source->SiteList, QStringLiteral("工地B"));
    EXPECT_EQ(window.Controller().Settings().from, QStringLiteral("local:工地B"));
    EXPECT_TRUE(window.Controller().SettingsProblem().isEmpty())
        << window.Controller().SettingsProblem().toStdString();
    // The site tab keeps solving from the source it had.
    EXPECT_EQ(window.SiteSettings().source, QStringLiteral("cgcs2000:blh"));
}

} // namespace
} // namespace ui
