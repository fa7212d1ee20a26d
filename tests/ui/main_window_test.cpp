// The real window, driven through its widgets with Qt Test: layout, page
// states and focus, the system lists, the entry fields, the conversion and
// the error report, the instructions and the credit line.
#include "ui/main_window.h"

#include "tests/ui/controller_fixture.h"

#include "ui/entry_field.h"
#include "ui/help_text.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

#include <memory>
#include <utility>

namespace ui {
namespace {

// Drives a shown TForm1 with mouse, key, wheel and focus events and compares what its widgets then
// show with literal texts, rectangles and states. Each test gets a window of its own, built on a
// ScriptedPrompts object whose record of messages and errors is compared afterwards. Click, Choose
// and Tab finish by running queued events, because the check of a field that loses the focus waits
// in the queue; Type does not, so a test can act while that check is still pending. FieldTest
// starts from the single mode, and TapTest runs a table of cases on top of it.
class WindowTest : public ::testing::Test {
protected:
    // Prepares the window for tests that ask for the focus widget: QApplication::focusWidget()
    // reports a widget of the active window, so the focus checks mean nothing until activation has
    // happened.
    void SetUp() override {
        window = std::make_unique<TForm1>(prompts);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    TForm1 &w() { return *window; }

    // Lets queued work run: the check of a field that was just left.
    static void Settle() { QCoreApplication::processEvents(); }

    void Click(QWidget *widget) {
        QTest::mouseClick(widget, Qt::LeftButton);
        Settle();
    }

    // Chooses an item of a list as the user does, with the item-chosen event.
    void Choose(QComboBox *list, const QString &caption) {
        // findText() gives -1 for an unknown caption; the fatal check then leaves the helper
        // before that -1 could clear the list's choice.
        const int index = list->findText(caption);
        ASSERT_GE(index, 0) << caption;
        list->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the
        // user, so the helper emits it to set off whatever the window has tied to a choice.
        emit list->activated(index);
        Settle();
    }

    // Runs no queued events, so the text stays as typed until a later call takes the focus
    // elsewhere. Focus set here may itself put the check of the previous field in the queue.
    void Type(QWidget *field, const QString &text) {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // Sends the key to the field being left and then lets its check run; by the time this returns,
    // the field is rewritten or has the focus back.
    void Tab(QWidget *from) {
        QTest::keyClick(from, Qt::Key_Tab);
        Settle();
    }

    // Gives what the user sees in the list. With index -1 nothing is chosen and currentText()
    // would be empty, so the prompt is returned instead.
    QString ListText(const QComboBox *list) const {
        return list->currentIndex() < 0 ? list->placeholderText() : list->currentText();
    }

    // Declared ahead of window, so it is built first and destroyed last; the window is constructed
    // with it and must not outlive it.
    ScriptedPrompts prompts;
    std::unique_ptr<TForm1> window;
};

// --- Layout ------------------------------------------------------------------------------

TEST_F(WindowTest, IsAFixedWindowWithoutSystemMenu) {
    // The frame is included here, so 400 by 280 is the outer size and the client area is smaller
    // by the title bar and borders.
    EXPECT_EQ(w().frameGeometry().size(), QSize(400, 280));
    // Equal minimum and maximum sizes are what stops the user from resizing the window.
    EXPECT_EQ(w().minimumSize(), w().maximumSize());
    const Qt::WindowFlags flags = w().windowFlags();
    // This hint turns off the default title-bar decorations, after which each wanted one has to be
    // requested. The title is requested, while the system menu and the three buttons must stay
    // absent.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    for (const Qt::WindowType hint : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                      Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint}) {
        EXPECT_FALSE(flags.testFlag(hint)) << hint;
    }
    EXPECT_EQ(w().windowTitle(), QStringLiteral("Tessaro Ver3.0.0.0\u3000正式版"));
}

TEST_F(WindowTest, ControlsStandWhereTheLayoutPutsThem) {
    // One row of the layout table; the name is there for the failure report alone.
    struct Place {
        const char *name;
        QWidget *control;
        QRect rect; ///< a width or height of 0 is not checked
    };
    // Positions are relative to each control's parent, not to the window. The action buttons step
    // by 84, from 31 to 115, 199 and 283. The point labels stand 5 below the tops of their fields:
    // 40 gives 45, 66 gives 71, 102 gives 107 and 128 gives 133. A moved row therefore needs its
    // labels and its fields changed together.
    const Place places[] = {
        {"HomePage", w().HomePage, {4, 0, 386, 244}},
        {"WorkPage", w().WorkPage, {4, 0, 386, 244}},
        {"ModeFrame", w().ModeFrame, {0, 0, 386, 200}},
        {"HelpPage", w().HelpPage, {4, 0, 386, 244}},
        {"TitleLabel", w().TitleLabel, {43, 35, 300, 0}},
        {"ModeButton0", w().ModeButtons[0], {40, 95, 156, 30}},
        {"ModeButton1", w().ModeButtons[1], {40, 140, 156, 30}},
        {"HelpButton", w().HelpButton, {270, 95, 75, 30}},
        {"ExitButton", w().ExitButton, {270, 140, 75, 30}},
        {"CreditsLabel", w().CreditsLabel, {91, 205, 204, 0}},
        {"HelpView", w().HelpView, {4, 8, 378, 232}},
        {"ActionButton0", w().ActionButtons[0], {31, 208, 72, 26}},
        {"ActionButton1", w().ActionButtons[1], {115, 208, 72, 26}},
        {"ActionButton2", w().ActionButtons[2], {199, 208, 72, 26}},
        {"ActionButton3", w().ActionButtons[3], {283, 208, 72, 26}},
        {"SourceSystemList", w().SourceSystemList, {45, 15, 126, 0}},
        {"TargetSystemList", w().TargetSystemList, {245, 15, 126, 0}},
        {"PointLabel0", w().PointLabels[0], {10, 45, 0, 0}},
        {"PointLabel1", w().PointLabels[1], {10, 71, 0, 0}},
        {"PointLabel2", w().PointLabels[2], {10, 107, 0, 0}},
        {"PointLabel3", w().PointLabels[3], {10, 133, 0, 0}},
        {"PointLabel4", w().PointLabels[4], {210, 45, 0, 0}},
        {"PointLabel7", w().PointLabels[7], {210, 133, 0, 0}},
        {"DistanceLabel0", w().DistanceLabels[0], {45, 170, 0, 0}},
        {"DistanceLabel1", w().DistanceLabels[1], {325, 170, 0, 0}},
        {"SourceField0", w().SourceFields[0], {45, 40, 130, 22}},
        {"SourceField1", w().SourceFields[1], {45, 66, 130, 22}},
        {"SourceField2", w().SourceFields[2], {45, 102, 130, 22}},
        {"SourceField3", w().SourceFields[3], {45, 128, 130, 22}},
        {"TargetField0", w().TargetFields[0], {245, 40, 130, 22}},
        {"TargetField3", w().TargetFields[3], {245, 128, 130, 22}},
        {"DistanceField", w().DistanceField, {150, 165, 160, 22}},
        {"BatchSourceLog", w().BatchSourceLog, {60, 40, 310, 75}},
        {"BatchResultLog", w().BatchResultLog, {60, 120, 310, 75}},
        {"BatchLabel0", w().BatchLabels[0], {20, 70, 0, 0}},
        {"BatchLabel1", w().BatchLabels[1], {20, 150, 0, 0}},
        {"CommonPointLog", w().CommonPointLog, {10, 102, 300, 85}},
        {"PointButton0", w().PointButtons[0], {315, 110, 60, 25}},
        {"PointButton1", w().PointButtons[1], {315, 150, 60, 25}},
    };
    for (const Place &place : places) {
        // Adds the control's name to every failure in this pass, since the rectangles alone would
        // not tell which row went wrong.
        SCOPED_TRACE(place.name);
        const QRect actual = place.control->geometry();
        EXPECT_EQ(actual.topLeft(), place.rect.topLeft());
        // Text-dependent sizes vary with the fonts installed, hence the 0 entries. TitleLabel,
        // given as {43, 35, 300, 0}, has its width compared with 300 and its height left alone.
        if (place.rect.width() > 0) {
            EXPECT_EQ(actual.width(), place.rect.width());
        }
        if (place.rect.height() > 0) {
            EXPECT_EQ(actual.height(), place.rect.height());
        }
    }
}

TEST_F(WindowTest, GeodesyButtonStandsClearOfTheHomePagesControls) {
    // The spacing of the button rows on the home page.
    constexpr int kGap = 15;
    const QRect button = w().GeodesyButton->geometry();
    // geometry() is relative to the parent, so the comparisons below make sense only when the
    // button belongs to the same page as the controls it is compared with.
    EXPECT_EQ(w().GeodesyButton->parentWidget(), w().HomePage);
    EXPECT_TRUE(w().HomePage->contentsRect().contains(button)) << button.x() << "," << button.y();
    const std::pair<const char *, const QWidget *> others[] = {
        {"TitleLabel", w().TitleLabel},      {"ModeButton0", w().ModeButtons[0]},
        {"ModeButton1", w().ModeButtons[1]}, {"HelpButton", w().HelpButton},
        {"ExitButton", w().ExitButton},      {"CreditsLabel", w().CreditsLabel}};
    for (const auto &[name, other] : others) {
        // The button's rectangle is widened by kGap on each side before the overlap test. A
        // neighbour exactly 15 pixels away still passes, as the mode buttons stand to each other
        // (95 + 30 + 15 = 140); one 14 pixels away fails.
        EXPECT_FALSE(button.marginsAdded({kGap, kGap, kGap, kGap}).intersects(other->geometry()))
            << name;
    }
    // Its caption fits between the button's margins.
    const QPushButton &geodesy = *w().GeodesyButton;
    EXPECT_GE(button.width(),
              geodesy.fontMetrics().horizontalAdvance(geodesy.text()) +
                  2 * geodesy.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &geodesy));
}

// Ties each control's tag to its place in its array, so reordering an array without renumbering
// the tags fails here.
TEST_F(WindowTest, EachControlsTagIsItsIndex) {
    // Generic because the arrays hold different widget types and differ in length; the name and
    // index in the message identify the control.
    auto expectTags = [](const auto &list, const char *name) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i]->property("tag").toInt(), static_cast<int>(i)) << name << i;
        }
    };
    expectTags(w().Pages, "Pages");
    expectTags(w().ModeButtons, "ModeButtons");
    expectTags(w().HelpExitButtons, "HelpExitButtons");
    expectTags(w().ActionButtons, "ActionButtons");
    expectTags(w().SystemLists, "SystemLists");
    expectTags(w().PointLabels, "PointLabels");
    expectTags(w().SourceFields, "SourceFields");
    expectTags(w().TargetFields, "TargetFields");
    expectTags(w().BatchLogs, "BatchLogs");
    expectTags(w().PointButtons, "PointButtons");
}

TEST_F(WindowTest, FontsAskForTheirFamilyFirst) {
    // families() gives the families asked for, not the font Qt finally picked, so these checks
    // hold on a machine without the Chinese fonts. value(0) yields an empty string for an empty
    // list, which fails the comparison instead of reading out of range.
    EXPECT_EQ(w().TitleLabel->font().families().value(0), QStringLiteral("隶书"));
    EXPECT_EQ(w().SourceSystemList->font().families().value(0), QStringLiteral("隶书"));
    EXPECT_EQ(w().HelpView->font().families().value(0), QStringLiteral("宋体"));
    EXPECT_EQ(w().PointLabels[0]->font().families().value(0), QStringLiteral("宋体"));
    EXPECT_EQ(w().SourceFields[0]->font().families().value(0), QStringLiteral("Times New Roman"));
    EXPECT_EQ(w().font().families().value(0), QStringLiteral("MS Sans Serif"));
    // pixelSize() is -1 for a font sized in points, so this also demands that the size was set in
    // pixels.
    EXPECT_EQ(w().font().pixelSize(), 11);
}

// Both lists offer the same first three systems and differ in the fourth: M can only be a source
// and N only a target.
TEST_F(WindowTest, ListsShowTheirPromptsAndOfferFourSystems) {
    const QStringList source = {k54, k80, kCJ, kM};
    const QStringList target = {k54, k80, kCJ, kN};
    for (QComboBox *list : w().SystemLists) {
        const QStringList &wanted = list == w().SourceSystemList ? source : target;
        ASSERT_EQ(list->count(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(list->itemText(i), wanted[i]);
        }
        // The items are there but none is chosen, which is the state in which a combo box shows
        // its placeholder.
        EXPECT_EQ(list->currentIndex(), -1);
    }
    EXPECT_EQ(ListText(w().SourceSystemList), QStringLiteral("转换前坐标系"));
    EXPECT_EQ(ListText(w().TargetSystemList), QStringLiteral("转换后坐标系"));
}

// --- States -------------------------------------------------------------------------------

TEST_F(WindowTest, StartsOnTheHomePageWithTheTimerRunning) {
    EXPECT_TRUE(w().HomePage->isVisible());
    EXPECT_FALSE(w().WorkPage->isVisible());
    EXPECT_FALSE(w().HelpPage->isVisible());
    EXPECT_TRUE(w().Timer1->isActive());
    EXPECT_EQ(w().Timer1->interval(), 2000);
    // The instructions are not in the view yet at start; the text is expected there after the help
    // button was clicked.
    EXPECT_TRUE(w().HelpView->toPlainText().isEmpty());
    EXPECT_TRUE(prompts.asked.empty());
}

// Entering a mode has to swap the page, stop the timer and place the focus, all within one click.
TEST_F(WindowTest, SingleModeShowsThePointsAndFocusesTheSourceList) {
    Click(w().ModeButtons[0]);
    EXPECT_FALSE(w().HomePage->isVisible());
    EXPECT_TRUE(w().WorkPage->isVisible());
    EXPECT_FALSE(w().Timer1->isActive());
    EXPECT_EQ(w().ModeFrame->title(), QStringLiteral("独立坐标转换"));
    EXPECT_EQ(w().ActionButtons[0]->text(), QStringLiteral("计\u3000算"));
    EXPECT_EQ(QApplication::focusWidget(), w().SourceSystemList);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(w().SourceFields[i]->isVisible());
        // In this mode the target fields hold results, so typing into them is blocked; calibration
        // lifts this, as the next test shows.
        EXPECT_TRUE(w().TargetFields[i]->isReadOnly());
    }
    EXPECT_TRUE(w().DistanceField->isVisible());
    EXPECT_FALSE(w().BatchSourceLog->isVisible());
    EXPECT_FALSE(w().CommonPointLog->isVisible());
    EXPECT_FALSE(w().PointButtons[0]->isVisible());
}

// Follows calibration in and out again, checking that each thing it hides, locks or empties is
// brought back, while the chosen pair of systems survives.
TEST_F(WindowTest, CalibrationFromSingleAndBack) {
    Click(w().ModeButtons[0]);
    Choose(w().SourceSystemList, k54);
    Choose(w().TargetSystemList, k80);
    // Leaves a text in a field of the second point, which calibration hides; further down that
    // field must be found empty.
    Type(w().SourceFields[2], QStringLiteral("5"));
    Click(w().ActionButtons[1]);

    EXPECT_EQ(w().ModeFrame->title(), QStringLiteral("独立坐标转换[校验参数]"));
    // The group box of the page names the mode calibration was entered from, and is blank again
    // after the way back.
    EXPECT_EQ(w().WorkPage->title(), QStringLiteral("独立坐标转换"));
    EXPECT_EQ(w().ActionButtons[0]->text(), QStringLiteral("载入参数"));
    EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[0]);
    EXPECT_TRUE(w().SourceFields[0]->isVisible());
    EXPECT_FALSE(w().SourceFields[2]->isVisible());
    EXPECT_FALSE(w().PointLabels[6]->isVisible());
    EXPECT_FALSE(w().DistanceField->isVisible());
    EXPECT_TRUE(w().CommonPointLog->isVisible());
    EXPECT_TRUE(w().PointButtons[1]->isVisible());
    // A common point needs its coordinates in both systems, so the target side has to accept
    // typing here.
    EXPECT_FALSE(w().TargetFields[0]->isReadOnly());
    // The lists are locked for the length of the calibration, which keeps the pair of systems the
    // points belong to from changing midway.
    EXPECT_FALSE(w().SourceSystemList->isEnabled());
    EXPECT_FALSE(w().TargetSystemList->isEnabled());
    EXPECT_TRUE(w().SourceFields[2]->text().isEmpty());

    // The common-point log shows the controller's text with its line breaks.
    w().Controller().SetCommonPointLog("\r\n第1点：\r\n\u3000转前：(x, y)=( 1.0000, 2.0000 )\r\n");
    // Nothing has been typed, so the point is refused, yet the click still brings the log text set
    // on the controller into the view. The view stores the \r\n pairs as single line breaks, hence
    // the plain \n in the expected text.
    Click(w().PointButtons[0]);
    EXPECT_EQ(w().CommonPointLog->toPlainText(),
              QStringLiteral("\n第1点：\n\u3000转前：(x, y)=( 1.0000, 2.0000 )\n"));

    Click(w().ActionButtons[3]);
    EXPECT_EQ(w().ModeFrame->title(), QStringLiteral("独立坐标转换"));
    EXPECT_TRUE(w().WorkPage->title().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[0]);
    EXPECT_TRUE(w().SourceFields[2]->isVisible());
    EXPECT_TRUE(w().DistanceField->isVisible());
    EXPECT_FALSE(w().CommonPointLog->isVisible());
    EXPECT_TRUE(w().CommonPointLog->toPlainText().isEmpty());
    EXPECT_TRUE(w().TargetFields[0]->isReadOnly());
    EXPECT_TRUE(w().SourceSystemList->isEnabled());
    // Leaving calibration keeps the pair, unlike leaving for the home page, which puts the prompts
    // back.
    EXPECT_EQ(ListText(w().SourceSystemList), k54);
    // "添加点" with point A's fields empty refused the point.
    EXPECT_EQ(prompts.Messages(),
              QStringList{QStringLiteral("请正确输入转换前后的公共点坐标后再点击“添加点”按钮")});
}

// The third action button is shared: it saves results in Batch, saves parameters in calibration
// and clears the fields in Single. Its enabled state must therefore be set anew at every change of
// mode, and this test goes through all three.
TEST_F(WindowTest, BatchKeepsSaveResultDisabledUntilARun) {
    Click(w().ModeButtons[1]);
    EXPECT_EQ(w().ModeFrame->title(), QStringLiteral("批量坐标转换"));
    EXPECT_TRUE(w().BatchSourceLog->isVisible());
    EXPECT_TRUE(w().BatchLabels[1]->isVisible());
    EXPECT_FALSE(w().SourceFields[0]->isVisible());
    EXPECT_FALSE(w().DistanceField->isVisible());
    EXPECT_EQ(w().ActionButtons[2]->text(), QStringLiteral("保存结果"));
    EXPECT_FALSE(w().ActionButtons[2]->isEnabled());

    // Writes straight into the controller's log through the reference, so entries exist without a
    // source file and without a run.
    batch::BatchLog &log = w().Controller().BatchEntries();
    log.AddSource(1, 100.5L, 200.25L);
    log.AddSource(2, 101, 201);

    // Calibration from Batch before any run: "保存参数" can be pressed.
    Choose(w().SourceSystemList, k54);
    Choose(w().TargetSystemList, kCJ);
    Click(w().ActionButtons[1]);
    EXPECT_EQ(w().ModeFrame->title(), QStringLiteral("批量坐标转换[校验参数]"));
    EXPECT_EQ(w().ActionButtons[2]->text(), QStringLiteral("保存参数"));
    EXPECT_TRUE(w().ActionButtons[2]->isEnabled());
    EXPECT_TRUE(w().SourceFields[0]->isVisible());
    EXPECT_FALSE(w().SourceFields[2]->isVisible());
    EXPECT_FALSE(w().BatchSourceLog->isVisible());

    // Back in Batch: the logs with their entries, newest first, and
    // "保存结果" disabled again.
    Click(w().ActionButtons[3]);
    EXPECT_EQ(QApplication::focusWidget(), w().ActionButtons[0]);
    EXPECT_TRUE(w().BatchSourceLog->isVisible());
    EXPECT_FALSE(w().SourceFields[0]->isVisible());
    EXPECT_FALSE(w().ActionButtons[2]->isEnabled());
    const QAbstractItemModel *model = w().BatchSourceLog->model();
    ASSERT_EQ(model->rowCount(), 2);
    // The entry added last stands in row 0. The values 101 and 201 are shown with four decimals,
    // behind the entry's number 2.
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("2:(101.0000,201.0000)"));

    // Home and back into Batch: empty logs. Into Single: "清　空" enabled.
    Click(w().ActionButtons[3]);
    // The way home takes two clicks on the same button, the first out of calibration and the
    // second out of Batch.
    EXPECT_TRUE(w().HomePage->isVisible());
    EXPECT_EQ(ListText(w().SourceSystemList), QStringLiteral("转换前坐标系"));
    Click(w().ModeButtons[1]);
    EXPECT_EQ(w().BatchSourceLog->model()->rowCount(), 0);
    Click(w().ActionButtons[3]);
    Click(w().ModeButtons[0]);
    // The button was disabled in Batch a moment ago; a state carried over would leave the user
    // unable to clear the fields.
    EXPECT_TRUE(w().ActionButtons[2]->isEnabled());
}

// --- System lists -----------------------------------------------------------------------------

TEST_F(WindowTest, TypingNeverChangesAListButArrowsChooseAndPair) {
    Click(w().ModeButtons[0]);
    QComboBox *source = w().SourceSystemList;
    // A plain combo box treats typed letters as a search among its items, so "1" could pick one of
    // the first two, and a space opens its popup. Both must be without effect here.
    QTest::keyClicks(source, QStringLiteral("1ab "));
    EXPECT_EQ(source->currentIndex(), -1);
    EXPECT_EQ(ListText(source), QStringLiteral("转换前坐标系"));

    // Down four times: 1954, 1980, 广州, M. Choosing M brings N.
    for (int i = 0; i < 4; ++i) {
        // With nothing chosen the first Down goes from -1 to 0, so four presses end at index 3.
        // The keys also have to trigger the pairing, not merely move the index.
        QTest::keyClick(source, Qt::Key_Down);
    }
    Settle();
    EXPECT_EQ(ListText(source), kM);
    EXPECT_EQ(ListText(w().TargetSystemList), kN);

    // Leaving M for a fixed system sends the target back to its prompt.
    QTest::keyClick(source, Qt::Key_Up);
    Settle();
    EXPECT_EQ(ListText(source), kCJ);
    EXPECT_EQ(ListText(w().TargetSystemList), QStringLiteral("转换后坐标系"));
    // Pairing and unpairing happen silently, without a message to the user.
    EXPECT_TRUE(prompts.asked.empty());
}

// Scrolling over the window never changes the pair of systems behind the
// user's back: only the list that has the focus takes the wheel.
TEST_F(WindowTest, OnlyAListWithTheFocusTakesTheWheel) {
    Click(w().ModeButtons[0]);
    Choose(w().SourceSystemList, k54);
    Choose(w().TargetSystemList, kCJ);
    auto wheelDown = [](QComboBox *list) {
        const QPointF at(list->width() / 2.0, list->height() / 2.0);
        // An angle delta of -120 is one notch of a usual wheel, turned towards the user, which
        // moves a list that accepts it one item down.
        QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() delivers before it returns, so an event living on the stack is enough;
        // postEvent() would need one on the heap.
        QApplication::sendEvent(list, &wheel);
        Settle();
    };

    // Puts the focus on a field so that neither list holds it while the wheel turns over both.
    w().SourceFields[0]->setFocus();
    for (QComboBox *list : w().SystemLists) {
        wheelDown(list);
    }
    EXPECT_EQ(ListText(w().SourceSystemList), k54);
    EXPECT_EQ(ListText(w().TargetSystemList), kCJ);
    EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[0]); // nor takes the focus

    w().SourceSystemList->setFocus();
    wheelDown(w().SourceSystemList);
    // One notch takes the focused list from index 0 to index 1, which also proves that the event
    // built above is one a list reacts to; otherwise the unchanged lists would say little.
    EXPECT_EQ(ListText(w().SourceSystemList), k80);
}

// A list's prompt is drawn like the list's own text, not greyed as if the
// list were disabled; a disabled list greys it as it greys its text.
TEST_F(WindowTest, PromptsAreDrawnInTheListsTextColour) {
    for (QComboBox *list : w().SystemLists) {
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            // The colours are compared within each palette group, so a placeholder set for the
            // active state alone fails in the other two.
            EXPECT_EQ(list->palette().color(group, QPalette::PlaceholderText),
                      list->palette().color(group, QPalette::ButtonText))
                << list->placeholderText().toStdString() << " group " << group;
        }
    }
}

// The mirror case of choosing M: the target list drives the source list, and giving up N clears
// the M that came with it.
TEST_F(WindowTest, ChoosingNInTheTargetBringsM) {
    Click(w().ModeButtons[0]);
    Choose(w().TargetSystemList, kN);
    EXPECT_EQ(ListText(w().SourceSystemList), kM);
    Choose(w().TargetSystemList, k80);
    EXPECT_EQ(ListText(w().SourceSystemList), QStringLiteral("转换前坐标系"));
}

// --- Entry fields -------------------------------------------------------------------------------

class FieldTest : public WindowTest {
protected:
    // The base set-up comes first because it creates the window whose button is clicked next.
    void SetUp() override {
        WindowTest::SetUp();
        Click(w().ModeButtons[0]);
    }
};

// Leaving a field rewrites a valid number, so 12.3 becomes 12.3000, and lets the focus go on; an
// empty field is accepted without a word and stays empty.
TEST_F(FieldTest, LeavingAFieldWritesFourDecimals) {
    Type(w().SourceFields[0], QStringLiteral("12.3"));
    Tab(w().SourceFields[0]);
    EXPECT_EQ(w().SourceFields[0]->text(), QStringLiteral("12.3000"));
    EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[1]);
    // Leaving an empty field says nothing.
    Tab(w().SourceFields[1]);
    EXPECT_TRUE(w().SourceFields[1]->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[2]);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(FieldTest, ARefusedTextKeepsTheFocusUntilItIsANumber) {
    Type(w().SourceFields[0], QStringLiteral("12a"));
    Tab(w().SourceFields[0]);
    EXPECT_EQ(prompts.Messages(), QStringList{QStringLiteral("不允许输入非数字")});
    // The refusal has to arrive as information, a kind of prompt kept apart from the errors that
    // the overflow test reads.
    EXPECT_EQ(prompts.asked[0].kind, ScriptedPrompts::Kind::Inform);
    EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[0]);
    EXPECT_EQ(w().SourceFields[0]->text(), QStringLiteral("12a"));

    // Again on the next try.
    Tab(w().SourceFields[0]);
    // The refused text was left as it was, so leaving the field again repeats the check and gives
    // a second message.
    EXPECT_EQ(prompts.Messages().size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[0]);

    // Back in the field its text is selected: typing replaces it.
    EXPECT_EQ(w().SourceFields[0]->selectedText(), QStringLiteral("12a"));
    QTest::keyClicks(w().SourceFields[0], QStringLiteral("7"));
    Tab(w().SourceFields[0]);
    // Had the old text not been replaced, the field would hold 12a7 and be refused a third time.
    EXPECT_EQ(w().SourceFields[0]->text(), QStringLiteral("7.0000"));
    EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[1]);
    EXPECT_EQ(prompts.Messages().size(), 2);
}

// 1e400 is written like a number but exceeds the largest double, about 1.8e308. Unlike a refused
// text it gives an error, and the focus moves on with the text unchanged.
TEST_F(FieldTest, ANumberBeyondTheDoubleRangeIsReportedAsAnError) {
    Type(w().SourceFields[0], QStringLiteral("1e400"));
    Tab(w().SourceFields[0]);
    EXPECT_EQ(prompts.Errors(), QStringList{QStringLiteral("Floating point overflow.")});
    EXPECT_EQ(w().SourceFields[0]->text(), QStringLiteral("1e400"));
    EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[1]);
}

TEST_F(FieldTest, EnteringAFieldSelectsItsText) {
    // setText() fills the field without any focus change, so no check runs and the selection seen
    // later comes from entering the field alone.
    w().SourceFields[1]->setText(QStringLiteral("100.0000"));
    w().SourceFields[0]->setFocus();
    Tab(w().SourceFields[0]);
    EXPECT_EQ(w().SourceFields[1]->selectedText(), QStringLiteral("100.0000"));
    QTest::keyClicks(w().SourceFields[1], QStringLiteral("200"));
    // Typing three digits leaves exactly these three, because the first one replaced the selected
    // 100.0000.
    EXPECT_EQ(w().SourceFields[1]->text(), QStringLiteral("200"));

    w().DistanceField->setText(QStringLiteral("50.0000"));
    // The target field is read-only in this mode but can still hold the focus, and the tab order
    // leads from the last one to the distance field.
    w().TargetFields[3]->setFocus();
    Tab(w().TargetFields[3]);
    EXPECT_EQ(QApplication::focusWidget(), w().DistanceField);
    EXPECT_EQ(w().DistanceField->selectedText(), QStringLiteral("50.0000"));
}

// Calibration makes the target fields writable, so they need the same two outcomes as the source
// fields: rewritten with four decimals, or refused with the focus returned.
TEST_F(FieldTest, TargetFieldsAreCheckedWhenTheyAcceptTyping) {
    Choose(w().SourceSystemList, k54);
    Choose(w().TargetSystemList, k80);
    Click(w().ActionButtons[1]);
    Type(w().TargetFields[0], QStringLiteral("110"));
    Tab(w().TargetFields[0]);
    EXPECT_EQ(w().TargetFields[0]->text(), QStringLiteral("110.0000"));
    Type(w().TargetFields[1], QStringLiteral("x"));
    Tab(w().TargetFields[1]);
    EXPECT_EQ(prompts.Messages(), QStringList{QStringLiteral("不允许输入非数字")});
    EXPECT_EQ(QApplication::focusWidget(), w().TargetFields[1]);
}

// --- Converting two points ---------------------------------------------------------------------

TEST_F(FieldTest, ConvertsTwoTypedPoints) {
    Choose(w().SourceSystemList, k54);
    Choose(w().TargetSystemList, kCJ);
    Type(w().SourceFields[0], QStringLiteral("2570000"));
    Tab(w().SourceFields[0]);
    // Typed straight in, because the Tab before has already moved the focus to this field.
    QTest::keyClicks(w().SourceFields[1], QStringLiteral("430000"));
    Tab(w().SourceFields[1]);
    QTest::keyClicks(w().SourceFields[2], QStringLiteral("2570030"));
    Tab(w().SourceFields[2]);
    QTest::keyClicks(w().SourceFields[3], QStringLiteral("430040"));
    Tab(w().SourceFields[3]);
    Click(w().ActionButtons[0]);

    EXPECT_EQ(w().SourceFields[0]->text(), QStringLiteral("2570000.0000"));
    EXPECT_EQ(w().TargetFields[0]->text(), QStringLiteral("40155.7325"));
    EXPECT_EQ(w().TargetFields[1]->text(), QStringLiteral("43391.9779"));
    EXPECT_EQ(w().TargetFields[2]->text(), QStringLiteral("40185.9255"));
    EXPECT_EQ(w().TargetFields[3]->text(), QStringLiteral("43431.8278"));
    // The source points differ by 30 and 40, so their distance is exactly 50. The converted points
    // differ by 30.1930 and 39.8499, which gives about 49.9963, so the field shows the distance
    // before the conversion.
    EXPECT_EQ(w().DistanceField->text(), QStringLiteral("50.0000"));
    EXPECT_TRUE(prompts.asked.empty());

    // "清　空" empties the eight fields and the distance.
    Click(w().ActionButtons[2]);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(w().SourceFields[i]->text().isEmpty());
        EXPECT_TRUE(w().TargetFields[i]->text().isEmpty());
    }
    EXPECT_TRUE(w().DistanceField->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[0]);
}

// A tap (press and release arrive together, as from a touchpad, a remote
// desktop or a loaded machine) on a button right after typing: the check of
// the field the press leaves runs before the button's operation, which
// reads the four-decimal text, and a refused text stops the operation.
struct TapCase {
    const char *name;
    bool calibration;  ///< tapped in calibration, else in Single
    int button;        ///< 0-3 an action button, 4 "添加点"
    const char *typed; ///< into "点A_x" just before the tap
    // The text expected in the typed field after the tap: rewritten, left as typed, or empty once
    // the point was added.
    const char *fieldAfter;
    const char *targetAfter; ///< "点A_X" afterwards (Single)
    int commonPoints;        ///< common points afterwards (calibration)
    bool refused;
};

// GoogleTest finds this overload by the type of its argument and prints the case's name in reports
// instead of the raw bytes of the structure.
void PrintTo(const TapCase &c, std::ostream *out) {
    *out << c.name;
}

// WithParamInterface adds the parameter to a fixture that already descends from ::testing::Test;
// TestWithParam would bring in that base a second time.
class TapTest : public FieldTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapTest, TheFieldIsCheckedBeforeTheOperation) {
    const TapCase &c = GetParam();
    Choose(w().SourceSystemList, k54);
    Choose(w().TargetSystemList, kCJ);
    if (c.calibration) {
        Click(w().ActionButtons[1]);
        // The other coordinates are set directly in checked form, so the one typed just before the
        // tap is the only text whose check can decide the outcome.
        w().TargetFields[0]->setText(QStringLiteral("40155.7325"));
        w().TargetFields[1]->setText(QStringLiteral("43391.9779"));
    }
    w().SourceFields[1]->setText(QStringLiteral("430000.0000"));
    Type(w().SourceFields[0], QString::fromUtf8(c.typed));
    // Values 0 to 3 index the action buttons; the table's remaining value, 4, stands for the
    // button that adds a point.
    QPushButton *button =
        c.button < 4 ? w().ActionButtons[static_cast<std::size_t>(c.button)] : w().PointButtons[0];
    // Must not become Click with a Settle before it: running events between typing and the press
    // would finish the check early, and the order under test would no longer occur.
    QTest::mouseClick(button, Qt::LeftButton); // no events run in between
    Settle();

    EXPECT_EQ(w().SourceFields[0]->text(), QString::fromUtf8(c.fieldAfter));
    if (c.calibration) {
        // Calibration is judged by the number of points taken over, Single by the first target
        // field, so each row has one expected value that its mode does not read.
        EXPECT_EQ(w().Controller().CommonPoints().PointCount(), c.commonPoints);
    } else {
        EXPECT_EQ(w().TargetFields[0]->text(), QString::fromUtf8(c.targetAfter));
    }
    if (c.refused) {
        // One message, no dialog after it, and the field has the focus back.
        EXPECT_EQ(prompts.Messages(), QStringList{QStringLiteral("不允许输入非数字")});
        // asked counts prompts of every kind, so a file dialog or an error box after the refusal
        // would raise it above one, even though the list of messages stayed the same.
        EXPECT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(QApplication::focusWidget(), w().SourceFields[0]);
    } else {
        EXPECT_TRUE(prompts.asked.empty()) << prompts.Messages().join(QLatin1Char('\n'));
    }
}

// Converting and adding a point each appear with a text the check rewrites and one it refuses.
// Loading parameters appears with the refused one alone, as it takes nothing from the field and
// just has to be stopped.
INSTANTIATE_TEST_SUITE_P(
    Buttons, TapTest,
    ::testing::Values(
        // A trailing blank: no number for the conversion, 2570000.0000 once checked.
        TapCase{.name = "ConvertReadsTheCheckedText",
                .calibration = false,
                .button = 0,
                .typed = "2570000 ",
                .fieldAfter = "2570000.0000",
                .targetAfter = "40155.7325",
                .commonPoints = 0,
                .refused = false},
        TapCase{.name = "ConvertStopsOnARefusedText",
                .calibration = false,
                .button = 0,
                .typed = "12a",
                .fieldAfter = "12a",
                .targetAfter = "",
                .commonPoints = 0,
                .refused = true},
        // Once added, the point's fields are emptied for the next one.
        TapCase{.name = "AddPointReadsTheCheckedText",
                .calibration = true,
                .button = 4,
                .typed = "2570000 ",
                .fieldAfter = "",
                .targetAfter = "",
                .commonPoints = 1,
                .refused = false},
        TapCase{.name = "AddPointStopsOnARefusedText",
                .calibration = true,
                .button = 4,
                .typed = "12a",
                .fieldAfter = "12a",
                .targetAfter = "",
                .commonPoints = 0,
                .refused = true},
        // The refusal comes before the open dialog, which then does not open.
        TapCase{.name = "LoadParametersStopsOnARefusedText",
                .calibration = true,
                .button = 0,
                .typed = "12a",
                .fieldAfter = "12a",
                .targetAfter = "",
                .commonPoints = 0,
                .refused = true}),
    ::testing_support::RowName());

// The inverse through an all-zero set: the error box shows after point A's
// fields were written, the rest keeps its text, and the window goes on.
TEST_F(FieldTest, AFaultEndsTheConversionWithTheErrorBox) {
    // With c and d both zero the inverse divides by c^2+d^2 = 0, and its numerators are zero as
    // well, so it computes 0/0, an invalid operation rather than a division overflow.
    w().Controller().Store().Set(core::Slot::S54_80, {});
    // The slot is stored for 54 to 80, so choosing 80 as the source is what calls for the inverse;
    // the forward direction has no division.
    Choose(w().SourceSystemList, k80);
    Choose(w().TargetSystemList, k54);
    w().SourceFields[2]->setText(QStringLiteral("2570030.0000"));
    w().SourceFields[3]->setText(QStringLiteral("430040.0000"));
    for (std::size_t i = 0; i < 4; ++i) {
        // A marker no conversion could produce, which tells a field that was emptied from one that
        // was not reached.
        w().TargetFields[i]->setText(QStringLiteral("old"));
    }
    w().DistanceField->setText(QStringLiteral("old"));

    Click(w().ActionButtons[0]);

    EXPECT_EQ(prompts.Errors(), QStringList{QStringLiteral("Invalid floating point operation.")});
    EXPECT_TRUE(w().TargetFields[0]->text().isEmpty());
    EXPECT_TRUE(w().TargetFields[1]->text().isEmpty());
    EXPECT_EQ(w().TargetFields[2]->text(), QStringLiteral("old"));
    EXPECT_EQ(w().DistanceField->text(), QStringLiteral("old"));
    // The fault must not leave the button with another caption or disabled, or the user could not
    // start a new conversion.
    EXPECT_EQ(w().ActionButtons[0]->text(), QStringLiteral("计\u3000算"));
    EXPECT_TRUE(w().ActionButtons[0]->isEnabled());

    // Shows that the window still reacts to its buttons after the error.
    Click(w().ActionButtons[3]);
    EXPECT_TRUE(w().HomePage->isVisible());
}

// --- Instructions, credit line, exit ------------------------------------------------------------

TEST_F(WindowTest, InstructionsOpenWithTheButtonAndCloseWithADoubleClick) {
    Click(w().HelpButton);
    EXPECT_FALSE(w().HomePage->isVisible());
    EXPECT_TRUE(w().HelpPage->isVisible());
    EXPECT_FALSE(w().Timer1->isActive());
    // The focus goes to the view so that the keyboard can scroll the text at once.
    EXPECT_EQ(QApplication::focusWidget(), w().HelpView);
    const QString text = w().HelpView->toPlainText();
    // Compares the whole text, so any change made to it on the way into the document, such as a
    // lost space or line break, fails.
    EXPECT_EQ(text, HelpText());
    EXPECT_TRUE(text.trimmed().startsWith(QStringLiteral("（双击本说明文本可以退出说明界面）")));

    // A text edit receives its mouse events through the viewport, so the double click is sent
    // there and not to the view itself.
    QTest::mouseDClick(w().HelpView->viewport(), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(w().HomePage->isVisible());
    EXPECT_FALSE(w().HelpPage->isVisible());
    EXPECT_TRUE(w().Timer1->isActive());

    // A second visit shows the same text once.
    Click(w().HelpButton);
    EXPECT_EQ(w().HelpView->toPlainText(), text);
    EXPECT_TRUE(prompts.asked.empty());
}

// Measures in pixels of the view's own font, so the test holds whichever font stands in for the
// one requested.
TEST_F(WindowTest, TheInstructionsWrapAtTwentySevenColumns) {
    Click(w().HelpButton);
    // Every line of the text fits the view; a rule is exactly one line.
    const QFontMetricsF metrics(w().HelpView->font());
    const qreal rule = metrics.horizontalAdvance(QString(kHelpColumns, QChar(0x2501)));
    const qreal wrap =
        w().HelpView->lineWrapColumnOrWidth() - 2 * w().HelpView->document()->documentMargin();
    EXPECT_GE(wrap, rule);
    // Together with the check before, this puts the width between kHelpColumns characters and one
    // more: a rule fits on one line, but a further full-width character would not.
    EXPECT_LT(wrap, rule + metrics.horizontalAdvance(QChar(0x2501)));
    // A wrap width beyond the viewport would bring in sideways scrolling.
    EXPECT_LE(w().HelpView->lineWrapColumnOrWidth(), w().HelpView->viewport()->width());
}

// A single full-width space inside a paragraph moves the rest of it to the
// next line: in the view it ends a line, it never leaves a gap inside one.
TEST_F(WindowTest, InnerFullWidthSpacesEndALineOfTheInstructions) {
    Click(w().HelpButton);
    const QTextDocument *document = w().HelpView->document();
    int inner = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.contains(QStringLiteral("<分隔符>"))) {
            continue; // the file format, whose spaces stand between the fields
        }
        const QTextLayout *layout = block.layout();
        // Starts at 1 and stops before the last character, so both neighbours read below exist.
        // Blocks shorter than three characters are passed over.
        for (int i = 1; i + 1 < text.size(); ++i) {
            if (text[i] != QChar(0x3000) || text[i - 1] == QChar(0x3000) ||
                text[i + 1] == QChar(0x3000)) {
                continue;
            }
            ++inner;
            const QTextLine line = layout->lineForTextPosition(i);
            ASSERT_TRUE(line.isValid());
            // The line's end is counted from the start of the block, one past its last character.
            // In a line that starts at 0 and holds 27 characters, a space at index 26 gives 27 on
            // both sides and passes; a space at 20 would leave a gap and fail.
            EXPECT_EQ(line.textStart() + line.textLength(), i + 1)
                << "a gap inside a line: " << text.toStdString();
        }
    }
    // Makes sure the loop met at least one such space, since a text without them would pass
    // unexamined.
    EXPECT_GT(inner, 0);
}

TEST_F(WindowTest, TheCreditLineChangesColourOnlyOnTheHomePage) {
    // Reads the palette anew at each call, because every tick may set another colour.
    auto colour = [&] { return w().CreditsLabel->palette().color(QPalette::WindowText); };
    for (int tick = 0; tick < 20; ++tick) {
        // Fires the timer's signal directly; waiting for 20 real ticks at 2000 ms would take 40
        // seconds.
        QMetaObject::invokeMethod(w().Timer1, "timeout");
        for (const int component : {colour().red(), colour().green(), colour().blue()}) {
            // The range leaves out both ends of 0 to 255. Twenty ticks sample the colours without
            // proving the limits, so a component near the edge may show up as an occasional
            // failure.
            ASSERT_GE(component, 3);
            ASSERT_LE(component, 252);
        }
    }
    Click(w().ModeButtons[0]);
    EXPECT_FALSE(w().Timer1->isActive());
    Click(w().ActionButtons[3]);
    // Returning home has to start the timer again, or the credit line would keep one colour from
    // the first visit to a mode onwards.
    EXPECT_TRUE(w().Timer1->isActive());
}

TEST_F(WindowTest, ClickingTheCreditLineShowsTheAboutMessage) {
    Click(w().CreditsLabel);
    // Exactly one message is expected, equal to the complete about text, so a second box would
    // fail too.
    EXPECT_EQ(prompts.Messages(), QStringList{AboutText()});
}

TEST_F(WindowTest, TheExitButtonClosesTheWindow) {
    Click(w().ExitButton);
    // The fixture still owns the window after it closes, so its visibility can be read; this
    // relies on closing not deleting the object.
    EXPECT_FALSE(w().isVisible());
}

TEST_F(WindowTest, ACloseRequestIsAccepted) {
    // close() returns false when the window ignores the close event. The title bar has no close
    // button, but the system can still ask the window to close, and that request must be granted.
    EXPECT_TRUE(w().close());
    EXPECT_FALSE(w().isVisible());
}

} // namespace
} // namespace ui
