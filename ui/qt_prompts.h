#pragma once

#include "ui/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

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
    void informWithPicture(const QString &text, const QString &details,
                           const std::vector<PicturePoint> &points) override;
    void reportError(const QString &text) override;
    bool askYesNo(const QString &title, const QString &text) override;
    std::optional<QString> askText(const QString &title, const QString &prompt,
                                   const QString &preset) override;
    std::optional<FilePick> openFile(const FileDialogSpec &request) override;
    std::optional<FilePick> saveFile(const FileDialogSpec &request) override;

private:
    QPointer<QWidget> m_parent;
};

/// The open or save dialog that QtPrompts runs for @p request, built but not
/// shown; tests show it without waiting on it.
/// @param[in] mode AcceptOpen for an existing file, AcceptSave for any name
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget *parent, const FileDialogSpec &request,
                                            QFileDialog::AcceptMode mode);

/// The box of QtPrompts::informWithDetails, built but not shown.
std::unique_ptr<QMessageBox> MakeDetailsBox(QWidget *parent, const QString &text,
                                            const QString &details);

/// The box of QtPrompts::informWithPicture, built but not shown: @p text
/// above, the report @p details on the left in the fixed-pitch font, the
/// ResidualPicture of @p points on the right (its save dialog asked through
/// @p prompts), OK below. A click on a point selects its row of the report;
/// the cursor put on a row highlights its point.
std::unique_ptr<QDialog> MakePictureBox(QWidget *parent, Prompts &prompts, const QString &text,
                                        const QString &details,
                                        const std::vector<PicturePoint> &points);

/// @p text with every line end (CR LF, LF CR, a lone LF or CR) made one LF,
/// the form a Qt label breaks lines at.
QString DisplayLineBreaks(const QString &text);

} // namespace ui
