// The geodetic conversion window itself, offscreen: a pasted table with a bad
// cell (the row says why, the others convert) and a seven-parameter solve from
// pasted common points (the report shows, by point name). With
// TESSARO_SCREENSHOT_DIR set, each state is saved there as a picture.
#include "ui/geodesy_window.h"

#include "ui/qt_prompts.h"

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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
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
    SaveScreenshot(window, "solve");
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

} // namespace
} // namespace ui
