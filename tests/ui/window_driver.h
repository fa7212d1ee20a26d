#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

// Driving the real window in a test as a user does: clicks, choices from a
// list and typing, each followed by the work they queue.
namespace ui::test_support {

/// Lets queued work run, such as the check of a field just left.
inline void Settle() {
    QCoreApplication::processEvents();
}

/// Shows @p window and waits until it is the active window.
inline void ShowActive(QWidget &window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

inline void Click(QWidget *widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
    Settle();
}

/// Chooses the item @p caption of @p list, with the item-chosen signal.
inline void Choose(QComboBox *list, const QString &caption) {
    const int index = list->findText(caption);
    ASSERT_GE(index, 0) << caption.toStdString();
    list->setCurrentIndex(index);
    emit list->activated(index);
    Settle();
}

/// Gives @p field the focus and types @p text into it.
inline void Type(QWidget *field, const QString &text) {
    field->setFocus();
    QTest::keyClicks(field, text);
    Settle();
}

} // namespace ui::test_support
