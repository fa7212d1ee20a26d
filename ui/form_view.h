#pragma once

#include <QString>
#include <QStringList>

namespace ui {

/// The two drop-down lists of coordinate systems; the value is the list's tag.
enum class SystemList { Source = 0, Target = 1 };

/// Controls the operations move the keyboard focus to.
enum class FocusTarget {
    SourceSystemList,   ///< the source system list
    SourceField0,       ///< point A's source x field ("点A_x")
    FirstActionButton,  ///< the first action button
    FourthActionButton, ///< the fourth action button ("返　回")
    HelpView,           ///< the instructions text
};

/// The items a system list offers, in order: the three fixed systems, then
/// "自定义坐标 M" (source list only) or "自定义坐标 N" (target list only).
QStringList SystemItems(SystemList list);

/// The prompt a list shows while no system is chosen.
QString SystemPrompt(SystemList list);

/// What the operations see of the window: the texts they read and write,
/// the focus, and a way to let the window catch up during a long run. The
/// window implements it over its widgets; tests implement it in memory.
///
/// The operations write through it at once, so a result written before a
/// message box or a failure is already on screen and stays there.
class FormView {
public:
    virtual ~FormView() = default;

    /// The text a system list shows: a system's caption, or the list's prompt.
    virtual QString SystemText(SystemList list) const = 0;
    /// Shows the item whose caption is @p text, or the prompt for any other text.
    virtual void SetSystemText(SystemList list, const QString &text) = 0;

    /// Source field @p index: 0 point A x, 1 point A y, 2 point B x, 3 point B y.
    virtual QString SourceText(int index) const = 0;
    virtual void SetSourceText(int index, const QString &text) = 0;
    /// Target field @p index, in the order of the source fields.
    virtual QString TargetText(int index) const = 0;
    virtual void SetTargetText(int index, const QString &text) = 0;
    /// The distance field.
    virtual QString DistanceText() const = 0;
    virtual void SetDistanceText(const QString &text) = 0;

    /// Brings the window up to the controller's state, then moves the focus.
    virtual void MoveFocus(FocusTarget target) = 0;

    /// Brings the window up to the controller's state (captions, enabled
    /// controls, logs) and lets pending window events run once. Long
    /// operations call it once per record so the window repaints.
    virtual void ProcessPendingEvents() = 0;
};

} // namespace ui
