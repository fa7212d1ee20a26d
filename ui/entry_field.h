#pragma once

#include <QFocusEvent>
#include <QLineEdit>

#include <functional>

namespace ui {

/// A one-line coordinate field that tells when the focus enters or leaves it
/// within the window. Focus moving to or from another window (a message box
/// opening, the window being deactivated) does not count.
class EntryField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    /// Called after the focus entered the field.
    std::function<void(EntryField *)> onEnter;
    /// Called after the focus left the field.
    std::function<void(EntryField *)> onLeave;

protected:
    void focusInEvent(QFocusEvent *event) override {
        QLineEdit::focusInEvent(event);
        if (WithinWindow(event) && onEnter) {
            onEnter(this);
        }
    }
    void focusOutEvent(QFocusEvent *event) override {
        QLineEdit::focusOutEvent(event);
        if (WithinWindow(event) && onLeave) {
            onLeave(this);
        }
    }

private:
    static bool WithinWindow(const QFocusEvent *event) {
        return event->reason() != Qt::ActiveWindowFocusReason &&
               event->reason() != Qt::PopupFocusReason;
    }
};

} // namespace ui
