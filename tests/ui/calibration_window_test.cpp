// Calibration in the real window, offscreen: points typed into the fields,
// the solve and a later conversion, and files dragged onto the window.
#include "ui/main_window.h"

#include "tests/ui/qstring_printer.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/ui/system_captions.h"
#include "tests/ui/window_driver.h"
#include "ui/entry_field.h"
#include "ui/ui_texts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <memory>

namespace ui {
namespace {

using test_support::Choose;
using test_support::Click;
using test_support::ScriptedPrompts;
using test_support::Settle;
using test_support::ShowActive;
using test_support::Type;

using test_support::k54;
using test_support::k80;

const QString kPointsFile =
    QString::fromUtf8(TESSARO_UI_DATA_DIR) + QStringLiteral("/ui/common_points.txt");

class CalibrationWindowTest : public ::testing::Test {
protected:
    // Each test gets its own window, shown and active before the first click, since focus is
    // checked later.
    void SetUp() override {
        window = std::make_unique<TForm1>(prompts);
        ShowActive(*window);
    }

    TForm1 &w() { return *window; }

    // Single mode, 54 -> 80, "校验参数".
    void EnterCalibration() {
        Click(w().ModeButtons[0]);
        Choose(w().SourceSystemList, k54);
        Choose(w().TargetSystemList, k80);
        Click(w().ActionButtons[1]);
        // The later steps use the same buttons for other work, so the page is checked before they
        // go on.
        ASSERT_EQ(w().Controller().State(), PageState::SingleCalibration);
    }

    // Types a point into point A's four fields and clicks "添加点".
    void AddPoint(const QString &x, const QString &y, const QString &X, const QString &Y) {
        Type(w().SourceFields[0], x);
        Type(w().SourceFields[1], y);
        Type(w().TargetFields[0], X);
        Type(w().TargetFields[1], Y);
        Click(w().PointButtons[0]);
    }

    // The caller owns the result. The drag and drop events keep only a pointer to it, so it has to
    // outlive them; a temporary in a call such as Drop(*Files(...)) lasts until that whole
    // statement ends.
    static std::unique_ptr<QMimeData> Files(const QStringList &paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        data->setUrls(urls);
        return data;
    }

    // Drags @p data onto the window and drops it there.
    bool DragEnter(const QMimeData &data) {
        QDragEnterEvent enter(QPoint(200, 100), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        // Starts as not accepted, so a true result has to come from the handling of the event.
        enter.setAccepted(false);
        QApplication::sendEvent(window.get(), &enter);
        return enter.isAccepted();
    }
    void Drop(const QMimeData &data) {
        // A drop always follows the drag's entering, as Qt expects.
        ASSERT_TRUE(DragEnter(data));
        QDropEvent drop(QPointF(200, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        Settle();
    }

    // Declared before the window, so it is destroyed after it; the window is constructed with
    // these prompts.
    ScriptedPrompts prompts;
    std::unique_ptr<TForm1> window;
};

TEST_F(CalibrationWindowTest, TypedPointsSolveTheSetThatTheNextConversionUses) {
    EnterCalibration();
    // Both points are moved by the same amount: (0, 0) to (10, 20) and (100, 0) to (110, 20). The
    // solution is a plain shift of 10 and 20, without rotation or scaling, which makes the later
    // results easy to work out.
    AddPoint(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("20"));
    // After a point is added the focus is back on the first field and the entries are cleared,
    // ready for the next point.
    EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[0]);
    EXPECT_TRUE(w().TargetFields[1]->text().isEmpty());
    AddPoint(QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("110"),
             QStringLiteral("20"));
    // The newest point comes first. Line ends are plain \n here because the text is read back from
    // the text widget, while the controller's log has \r\n.
    EXPECT_TRUE(w().CommonPointLog->toPlainText().startsWith(
        QStringLiteral("\n第2点：\n\u3000转前：(x, y)=( 100.0000, 0.0000 )\n")))
        << w().CommonPointLog->toPlainText();

    // The button that opened calibration now runs the solve.
    Click(w().ActionButtons[1]);
    // Fatal, because the next lines read the first entry.
    ASSERT_EQ(prompts.asked.size(), 1u) << prompts.Messages().join('|');
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("参数校验完成"));
    EXPECT_TRUE(prompts.asked[0].details.contains(QStringLiteral("a=10\n")))
        << prompts.asked[0].details;

    Click(w().ActionButtons[3]);
    Type(w().SourceFields[0], QStringLiteral("1"));
    Type(w().SourceFields[1], QStringLiteral("2"));
    Click(w().ActionButtons[0]);
    // The solved shift is applied to (1, 2): 1 + 10 = 11 and 2 + 20 = 22, shown with four
    // decimals.
    EXPECT_EQ(w().TargetFields[0]->text(), QStringLiteral("11.0000"));
    EXPECT_EQ(w().TargetFields[1]->text(), QStringLiteral("22.0000"));
}

TEST_F(CalibrationWindowTest, TakesDraggedLocalFilesOnly) {
    EXPECT_TRUE(w().acceptDrops());
    // No mode has been entered, and the drag is still accepted. Entering looks at what is dragged;
    // whether the page can take the file is decided at the drop.
    EXPECT_TRUE(DragEnter(*Files({kPointsFile})));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/points.txt"))});
    // Having URLs is not enough; this one is refused because it is no local file.
    EXPECT_FALSE(DragEnter(web));
    QMimeData text;
    text.setText(QStringLiteral("1 2 3 4"));
    EXPECT_FALSE(DragEnter(text));
    // A file dropped on an entry field goes to the window, not into the field.
    EXPECT_FALSE(w().SourceFields[0]->acceptDrops());
}

TEST_F(CalibrationWindowTest, ADroppedPointsFileFillsTheLog) {
    EnterCalibration();
    Drop(*Files({kPointsFile}));
    EXPECT_TRUE(prompts.asked.empty()) << prompts.Messages().join('|');
    EXPECT_EQ(w().Controller().CommonPoints().PointCount(), 3);
    // Point 3 is the last one read, so it stands at the top of the log.
    EXPECT_TRUE(w().CommonPointLog->toPlainText().startsWith(QStringLiteral("\n第3点：\n")));

    // Two files pass the drag check inside Drop and are refused only at the drop, with a message.
    // The three points already read stay.
    Drop(*Files({kPointsFile, kPointsFile}));
    EXPECT_EQ(prompts.Messages(), QStringList{texts::kDropOneFile});
    EXPECT_EQ(w().Controller().CommonPoints().PointCount(), 3);
}

TEST_F(CalibrationWindowTest, ABadPointsFileEndsInTheErrorBox) {
    EnterCalibration();
    Drop(*Files({QString::fromUtf8(TESSARO_UI_DATA_DIR) +
                 QStringLiteral("/ui/common_points_bad_line.txt")}));
    // The controller reports a bad file by throwing; in the window the same failure has to arrive
    // as exactly one error prompt.
    ASSERT_EQ(prompts.Errors().size(), 1);
    EXPECT_TRUE(prompts.Errors()[0].contains(QStringLiteral("line 3")));
    EXPECT_TRUE(prompts.Errors()[0].endsWith(QLatin1Char('.')));
    // No point was typed before this drop, so an empty log shows that nothing from the file was
    // added.
    EXPECT_TRUE(w().CommonPointLog->toPlainText().isEmpty());
}

} // namespace
} // namespace ui
