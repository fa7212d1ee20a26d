#pragma once

#include "ui/form_view.h"

#include <QString>

#include <array>
#include <vector>

namespace ui::test_support {

/// The window's texts in memory, for testing the controller without widgets.
/// The system lists behave as the window's: they show an item's caption or
/// their prompt, never any other text.
class MemoryForm : public FormView {
public:
    MemoryForm() {
        m_systems[0] = SystemPrompt(SystemList::Source);
        m_systems[1] = SystemPrompt(SystemList::Target);
    }

    std::array<QString, 4> source;
    std::array<QString, 4> target;
    QString distance;
    /// Every focus move, in order.
    std::vector<FocusTarget> focusMoves;
    int pendingEventRuns = 0;

    QString SystemText(SystemList list) const override {
        return m_systems[static_cast<std::size_t>(list)];
    }
    void SetSystemText(SystemList list, const QString &text) override {
        m_systems[static_cast<std::size_t>(list)] =
            SystemItems(list).contains(text) ? text : SystemPrompt(list);
    }
    QString SourceText(int index) const override { return source.at(Index(index)); }
    void SetSourceText(int index, const QString &text) override { source.at(Index(index)) = text; }
    QString TargetText(int index) const override { return target.at(Index(index)); }
    void SetTargetText(int index, const QString &text) override { target.at(Index(index)) = text; }
    QString DistanceText() const override { return distance; }
    void SetDistanceText(const QString &text) override { distance = text; }
    void MoveFocus(FocusTarget focus) override { focusMoves.push_back(focus); }
    void ProcessPendingEvents() override { ++pendingEventRuns; }

private:
    static std::size_t Index(int index) { return static_cast<std::size_t>(index); }

    std::array<QString, 2> m_systems;
};

} // namespace ui::test_support
