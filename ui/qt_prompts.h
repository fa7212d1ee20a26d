#pragma once

#include "ui/prompts.h"

#include <QPointer>
#include <QWidget>

namespace ui {

/// The prompts of the running program: QMessageBox, QInputDialog and
/// QFileDialog, each modal to the main window.
class QtPrompts : public Prompts {
public:
    /// @param[in] parent the window the boxes belong to; may be set later
    explicit QtPrompts(QWidget *parent = nullptr) : m_parent(parent) {}

    void SetParent(QWidget *parent) { m_parent = parent; }

    void inform(const QString &text) override;
    void informWithDetails(const QString &text, const QString &details) override;
    void reportError(const QString &text) override;
    bool askYesNo(const QString &title, const QString &text) override;
    std::optional<QString> askText(const QString &title, const QString &prompt,
                                   const QString &preset) override;
    std::optional<FilePick> openFile(const FileDialogSpec &request) override;
    std::optional<FilePick> saveFile(const FileDialogSpec &request) override;

private:
    QPointer<QWidget> m_parent;
};

/// @p text with every line end (CR LF, LF CR, a lone LF or CR) made one LF,
/// the form a Qt label breaks lines at.
QString DisplayLineBreaks(const QString &text);

} // namespace ui
