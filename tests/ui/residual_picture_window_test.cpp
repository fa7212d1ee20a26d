// The residual picture offscreen: "保存图片…" writing PNG and SVG through
// the save dialog, a click on a point selecting its report row and a row
// selecting its point, and the box the calibration report is shown in.
// With TESSARO_SCREENSHOT_DIR set, the tests leave pictures of a site with a
// blunder and of the calibration beside the main window there.
#include "ui/main_window.h"
#include "ui/qt_prompts.h"
#include "ui/residual_picture.h"
#include "ui/residual_picture_points.h"

#include "tests/site/site_points.h"

#include "geodesy/projection.h"
#include "geodesy/shift_report.h"
#include "geodesy/shift_solver.h"
#include "tests/ui/qstring_printer.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/ui/system_captions.h"
#include "tests/ui/window_driver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>
#include <vector>

namespace ui {
namespace {

using test_support::Choose;
using test_support::Click;
using test_support::ScriptedPrompts;
using test_support::ShowActive;

void SaveScreenshot(const QImage &image, const char *name) {
    const QByteArray folder = qgetenv("TESSARO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        image.save(QString::fromLocal8Bit(folder) + QStringLiteral("/picture_") +
                   QString::fromLatin1(name) + QStringLiteral(".png"));
    }
}

// Four points with one off by 6 cm: names in both scripts.
std::vector<PicturePoint> FourPoints() {
    return {
        {"K1", 2570000, 430000, 0.004L, -0.003L, 0.002L, false, false},
        {"控制点2", 2571000, 430000, -0.002L, 0.001L, -0.004L, false, false},
        {"K3", 2570000, 431200, 0.06L, 0.01L, std::nullopt, true, false},
        {"K4", 2571000, 431200, 0.001L, 0.002L, std::nullopt, false, true},
    };
}

QByteArray ReadAll(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

quint32 BigEndian(const QByteArray &bytes, int at) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<quint8>(bytes[at + i]);
    }
    return value;
}

class ResidualPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        picture.SetPoints(FourPoints());
        picture.SetFolder(folder.path());
        picture.resize(640, 520);
    }

    QString Path(const QString &name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    ScriptedPrompts prompts;
    ResidualPicture picture{prompts};
};

TEST_F(ResidualPictureTest, SavesPngOrSvgByNameOrFilter) {
    struct Row {
        const char *name;
        const char *typed; // as typed in the dialog
        int filter;        // 0 PNG, 1 SVG
        const char *written;
        bool svg;
    };
    const Row rows[] = {
        {"a PNG name", "a.png", 0, "a.png", false},
        {"an SVG name under the PNG filter", "b.svg", 0, "b.svg", true},
        {"capitals", "C.PNG", 1, "C.PNG", false},
        {"no extension, SVG filter", "d", 1, "d.svg", true},
        {"no extension, PNG filter", "e", 0, "e.png", false},
        {"another extension", "f.txt", 1, "f.txt.svg", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prompts.fileAnswers.push_back(FilePick{Path(QString::fromUtf8(row.typed)), row.filter});
        Click(picture.SaveButton);
        ASSERT_EQ(prompts.asked.back().kind, ScriptedPrompts::Kind::SaveFile);
        const QByteArray bytes = ReadAll(Path(QString::fromUtf8(row.written)));
        if (row.svg) {
            EXPECT_TRUE(bytes.startsWith("<?xml")) << bytes.left(40).toStdString();
            const QString text = QString::fromUtf8(bytes);
            EXPECT_TRUE(text.contains(QStringLiteral("<svg")));
            // A name in two scripts may come in two pieces of text, each
            // in the font that has its glyphs.
            for (const char *name : {"K1", "控制点", "K3", "K4", "1 cm = 50 mm", "北"}) {
                EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name;
            }
        } else {
            // The signature, then the header chunk with width and height.
            ASSERT_GT(bytes.size(), 24);
            EXPECT_EQ(bytes.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(bytes.mid(12, 4), QByteArray("IHDR"));
            EXPECT_EQ(BigEndian(bytes, 16), 960U);
            EXPECT_EQ(BigEndian(bytes, 20), 720U);
            const QImage image = QImage::fromData(bytes);
            EXPECT_EQ(image.size(), kSavedPictureSize);
            EXPECT_EQ(image.dotsPerMeterX(), 3780);
        }
    }
    EXPECT_TRUE(prompts.Errors().isEmpty()) << prompts.Errors().join('|').toStdString();
    // The dialog offers both types, PNG first, in the folder given.
    const FileDialogSpec &dialog = prompts.asked.front().dialog;
    EXPECT_EQ(dialog.title, QStringLiteral("保存图片"));
    EXPECT_EQ(dialog.directory, folder.path());
    ASSERT_EQ(dialog.filters.size(), 2U);
    EXPECT_EQ(dialog.filters[0].pattern, QStringLiteral("*.png"));
    EXPECT_EQ(dialog.filters[1].pattern, QStringLiteral("*.svg"));
    EXPECT_EQ(dialog.selectedFilter, 0);
}

// The residual factor's text once stood centred over its bar at the left
// edge and was cut there; now nothing is drawn in the outer 10 px, even for
// the long text of a blunder of metres.
TEST(ResidualPicturePainting, KeepsEveryTextWithinThePicture) {
    std::vector<PicturePoint> points = FourPoints();
    points[2].vx = 2.5L; // "1 cm = 2000 mm"
    for (const QSize size : {QSize(460, 420), kSavedPictureSize}) {
        SCOPED_TRACE(size.width());
        const QImage image = QImage::fromData(ResidualPicturePng(points, size, -1));
        ASSERT_EQ(image.size(), size);
        for (int column = 0; column < size.width(); ++column) {
            if (column == 10) {
                column = size.width() - 10;
            }
            for (int row = 0; row < size.height(); ++row) {
                ASSERT_EQ(image.pixel(column, row), qRgb(255, 255, 255))
                    << "ink at " << column << ", " << row;
            }
        }
    }
}

// Before a solve there is nothing to picture: no scale bars or north arrow
// for no points.
TEST(ResidualPicturePainting, NoPointsLeaveThePictureBlank) {
    const QImage image = QImage::fromData(ResidualPicturePng({}, QSize(300, 240), -1));
    ASSERT_EQ(image.size(), QSize(300, 240));
    for (int column = 0; column < image.width(); ++column) {
        for (int row = 0; row < image.height(); ++row) {
            ASSERT_EQ(image.pixel(column, row), qRgb(255, 255, 255))
                << "ink at " << column << ", " << row;
        }
    }
}

TEST_F(ResidualPictureTest, WritesNothingWhenCancelledOrTheFolderIsMissing) {
    prompts.fileAnswers.push_back(std::nullopt);
    Click(picture.SaveButton);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(prompts.Errors().isEmpty());

    prompts.fileAnswers.push_back(FilePick{Path(QStringLiteral("missing/p.png")), 0});
    Click(picture.SaveButton);
    ASSERT_EQ(prompts.Errors().size(), 1);
    EXPECT_TRUE(prompts.Errors()[0].contains(QStringLiteral("p.png"))) << prompts.Errors()[0];
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("missing/p.png"))));

    // An existing file is replaced whole.
    QFile old(Path(QStringLiteral("old.svg")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();
    prompts.fileAnswers.push_back(FilePick{Path(QStringLiteral("old.svg")), 1});
    Click(picture.SaveButton);
    const QByteArray bytes = ReadAll(Path(QStringLiteral("old.svg")));
    EXPECT_TRUE(bytes.startsWith("<?xml"));
    EXPECT_FALSE(bytes.contains("xxxx"));
}

TEST_F(ResidualPictureTest, AClickSelectsAPointAndARowFromOutsideHighlightsIt) {
    ShowActive(picture);
    QSignalSpy clicked(&picture, &ResidualPicture::rowClicked);
    const PictureLayout layout = picture.Layout();
    QTest::mouseClick(picture.Canvas(), Qt::LeftButton, Qt::NoModifier,
                      (layout.points[2].centre + QPointF(2, -1)).toPoint());
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 2);
    EXPECT_EQ(picture.SelectedRow(), 2);

    // Empty ground keeps the selection and says nothing.
    QTest::mouseClick(picture.Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(picture.SelectedRow(), 2);

    picture.SelectRow(1);
    EXPECT_EQ(picture.SelectedRow(), 1);
    EXPECT_EQ(clicked.size(), 1);
    picture.SelectRow(7);
    EXPECT_EQ(picture.SelectedRow(), -1);
}

// --- The calibration report's box -------------------------------------------------------

class CalibrationPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<TForm1>(prompts);
        ShowActive(*window);
        Click(window->ModeButtons[0]);
        Choose(window->SourceSystemList, test_support::k54);
        Choose(window->TargetSystemList, test_support::k80);
        Click(window->ActionButtons[1]);
        // Nine points on a 3 × 3 grid of 1 km through a known set, with a
        // few millimetres of noise, P5 in the middle 8 cm off. (Below seven
        // points no residual can pass 3σ₀: vP² ≤ Σv² = (2n − 4)·σ₀².)
        const core::Real c = 1.0000123L, d = 0.0000456L;
        const core::Real noise[] = {0.003L, -0.002L, 0.001L, -0.003L, 0.002L, 0.0015L, -0.001L};
        for (int i = 0; i < 9; ++i) {
            const core::Real x = 2570000 + 1000 * (i / 3), y = 430000 + 1000 * (i % 3);
            core::Real X = 60.5L + c * x + d * y, Y = -58.8L + c * y - d * x;
            X += i == 4 ? 0.08L : noise[i % 7];
            Y += noise[(i + 3) % 7];
            window->Controller().CommonPoints().Add(x, y, X, Y, "P" + std::to_string(i + 1));
        }
        window->Controller().SetCommonPointLog(
            calibration::CommonPointLog(window->Controller().CommonPoints()));
        Click(window->ActionButtons[1]); // "确　定"
    }

    ScriptedPrompts prompts;
    std::unique_ptr<TForm1> window;
};

TEST_F(CalibrationPictureTest, TheReportBoxSelectsRowsAndPointsBothWays) {
    ASSERT_EQ(prompts.pictures.size(), 1U);
    const std::vector<PicturePoint> &points = prompts.pictures[0];
    ASSERT_EQ(points.size(), 9U);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].suspect, i == 4) << points[i].name;
    }
    const QString details = prompts.asked.back().details;
    const std::unique_ptr<QDialog> box =
        MakePictureBox(window.get(), prompts, prompts.asked.back().text, details, points);
    box->resize(1100, 560);
    ShowActive(*box);
    auto *picture = box->findChild<ResidualPicture *>();
    auto *report = box->findChild<QPlainTextEdit *>();
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->toPlainText(), details);
    const std::vector<int> rows = ReportRowLines(details, points);

    // A point clicked: its row selected in the report.
    for (const int row : {4, 0, 8}) {
        SCOPED_TRACE(row);
        const QPointF centre = picture->Layout().points[static_cast<std::size_t>(row)].centre;
        QTest::mouseClick(picture->Canvas(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        EXPECT_EQ(picture->SelectedRow(), row);
        EXPECT_EQ(report->textCursor().blockNumber(), rows[static_cast<std::size_t>(row)]);
        EXPECT_TRUE(report->textCursor().selectedText().trimmed().startsWith(
            QString::fromStdString(points[static_cast<std::size_t>(row)].name)));
    }
    // The cursor put on a row: its point highlighted; on another line, none.
    QTextCursor cursor(report->document()->findBlockByNumber(rows[1]));
    report->setTextCursor(cursor);
    EXPECT_EQ(picture->SelectedRow(), 1);
    report->setTextCursor(QTextCursor(report->document()->findBlockByNumber(0)));
    EXPECT_EQ(picture->SelectedRow(), -1);

    // Pictures to look at: the window beside the box, the selection on P5.
    QTest::mouseClick(picture->Canvas(), Qt::LeftButton, Qt::NoModifier,
                      picture->Layout().points[4].centre.toPoint());
    const QImage shownWindow = window->grab().toImage();
    const QImage shownBox = box->grab().toImage();
    QImage both(shownWindow.width() + shownBox.width() + 10,
                std::max(shownWindow.height(), shownBox.height()), QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    {
        QPainter painter(&both);
        painter.drawImage(0, 0, shownWindow);
        painter.drawImage(shownWindow.width() + 10, 0, shownBox);
    }
    SaveScreenshot(both, "calibration");

    // Enter closes the box, even from "保存图片…", which asks nothing then.
    const std::size_t asked = prompts.asked.size();
    picture->SaveButton->setFocus();
    QTest::keyClick(picture->SaveButton, Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), QDialog::Accepted);
    EXPECT_EQ(prompts.asked.size(), asked);
}

TEST(ResidualPictureSite, ShowsAPlantedBlunder) {
    site_test::KnownSite known;
    auto made = site_test::MakePoints(known, 9, 0.1, 0.003, 0.01);
    made.points[4].local[0] += 0.25L;
    made.points[4].local[2] -= 0.08L;
    made.points.back().used = false; // P9 stays out of the solve
    const site::SiteSolution solution =
        site::SolveSite(made.points, site_test::OptionsOf(known, site::HeightRequest::Plane));
    ScriptedPrompts prompts;
    ResidualPicture picture(prompts);
    picture.SetPoints(SitePicturePoints(made.points, solution));
    picture.resize(720, 600);
    ShowActive(picture);
    const PictureLayout layout = picture.Layout();
    // The blunder's arrow is the longest and points south (down): the
    // point was given north of where the site puts it.
    const QLineF blunder = layout.points[4].arrow;
    for (const PointFigure &figure : layout.points) {
        EXPECT_LE(figure.arrow.length(), blunder.length() + 1e-9);
    }
    EXPECT_GT(blunder.dy(), 0);
    EXPECT_TRUE(layout.points[4].suspect);
    EXPECT_TRUE(layout.points.back().leftOut);
    SaveScreenshot(picture.grab().toImage(), "site_blunder");
    SaveScreenshot(QImage::fromData(ResidualPicturePng(picture.Points(), kSavedPictureSize, 4)),
                   "site_blunder_saved");
}

TEST(ResidualPictureShift, ShowsAPlantedBlunderWithItsHeight) {
    // Eight points around B 30°, L 114° within 0.15°, through a known
    // seven-parameter set, a few millimetres of noise, S3 15 cm off in X.
    geodesy::Shift shift;
    shift.dx = 12.3L;
    shift.dy = -45.6L;
    shift.dz = 7.8L;
    shift.rz = 1.2L;
    shift.ppm = 2.5L;
    const geodesy::PreparedShift prepared(shift);
    const geodesy::GeocentricConverter geocentric(geodesy::Cgcs2000());
    const double north[] = {0, 0.1, 0.15, -0.1, -0.12, 0.05, -0.02, 0.13};
    const double east[] = {0, 0.12, -0.1, 0.14, -0.11, -0.15, 0.08, 0.02};
    std::vector<geodesy::CommonPoint> points;
    for (int i = 0; i < 8; ++i) {
        double X = 0, Y = 0, Z = 0;
        geocentric.Forward(30 + north[i], 114 + east[i], 50.0 + 20 * i, X, Y, Z);
        geodesy::CommonPoint point;
        point.name = "S" + std::to_string(i + 1);
        point.source = {X, Y, Z};
        point.target = prepared.Apply(point.source);
        point.target[0] += i == 2 ? 0.15L : 0.002L * ((i % 3) - 1);
        point.target[2] += 0.003L * ((i % 2) * 2 - 1);
        points.push_back(point);
    }
    const geodesy::ShiftSolution solution =
        geodesy::SolveShift(points, geodesy::ShiftSolveOptions{}, geodesy::Cgcs2000());
    ScriptedPrompts prompts;
    ResidualPicture picture(prompts);
    picture.SetPoints(ShiftPicturePoints(points, solution, geodesy::Cgcs2000()));
    picture.resize(720, 600);
    ShowActive(picture);
    const PictureLayout layout = picture.Layout();
    for (std::size_t i = 0; i < layout.points.size(); ++i) {
        EXPECT_EQ(layout.points[i].suspect, solution.residuals[i].suspect);
        EXPECT_TRUE(layout.points[i].heightBar.has_value());
    }
    EXPECT_TRUE(layout.points[2].suspect);
    // Each point's row in the solve's report, for selecting it.
    const QString report = QString::fromStdString(
        geodesy::FormatShiftReport(solution, geodesy::ParseReference("cgcs2000:xyz"),
                                   geodesy::ParseReference("cgcs2000:xyz")));
    const std::vector<int> rows = ReportRowLines(report, picture.Points());
    const QStringList lines = report.split(QLatin1Char('\n'));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_GE(rows[i], 0) << report.toStdString();
        EXPECT_TRUE(lines[rows[i]].startsWith(QString::fromStdString(points[i].name) + u' '));
    }
    SaveScreenshot(picture.grab().toImage(), "shift_blunder");
}

} // namespace
} // namespace ui
