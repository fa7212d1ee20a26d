#pragma once

#include "ui/residual_picture_layout.h"

#include <QString>

#include <optional>
#include <vector>

namespace ui {

/// One entry of a file dialog's filter list.
struct FileFilter {
    QString label;   ///< what the list shows, such as "坐标参数文件(*.pcs)"
    QString pattern; ///< the names it matches, such as "*.pcs"; "*.*" matches every name

    friend bool operator==(const FileFilter &, const FileFilter &) = default;
};

/// The filter entries of a list written as "label|pattern|label|pattern…".
/// A trailing label without a pattern is dropped.
std::vector<FileFilter> ParseFilterList(const QString &list);

/// What an open or save dialog asks.
struct FileDialogSpec {
    QString title;                   ///< the dialog's caption
    QString directory;               ///< the folder it starts in
    std::vector<FileFilter> filters; ///< the filter list
    int selectedFilter = 0;          ///< the entry selected at the start, from 0
    QString fileName;                ///< the name proposed at the start (save)
};

/// The user's answer to a file dialog.
struct FilePick {
    QString path;        ///< the chosen file, as typed or picked (no extension added)
    int filterIndex = 0; ///< the filter entry selected when the dialog closed, from 0

    friend bool operator==(const FilePick &, const FilePick &) = default;
};

/// Every modal question and message of the window. The window uses
/// QtPrompts; tests answer from a script, so no test waits on a dialog.
/// Every box has the application title "Tessaro" unless a title is given.
class Prompts {
public:
    virtual ~Prompts() = default;

    /// A plain message box with an OK button and no icon. Line ends in
    /// @p text (LF, CR LF, LF CR) each show as one line break.
    virtual void inform(const QString &text) = 0;
    /// The same box with @p details behind a button that shows them, as
    /// plain text the user can select and copy.
    virtual void informWithDetails(const QString &text, const QString &details) = 0;
    /// The box of informWithDetails with the residual picture of @p points
    /// beside the details, a solve's report whose residual table has a row
    /// for each point; a click on a point selects its row and back. Prompts
    /// that show no pictures show the details alone.
    virtual void informWithPicture(const QString &text, const QString &details,
                                   const std::vector<PicturePoint> &points) {
        static_cast<void>(points);
        informWithDetails(text, details);
    }
    /// An error box: error icon, OK button, @p text as it stands.
    virtual void reportError(const QString &text) = 0;
    /// A yes/no question without icon, Yes the default button.
    /// @return true for Yes
    virtual bool askYesNo(const QString &title, const QString &text) = 0;
    /// An input box with OK and Cancel, prefilled with @p preset.
    /// @return the text typed (possibly empty), or nothing when cancelled
    virtual std::optional<QString> askText(const QString &title, const QString &prompt,
                                           const QString &preset) = 0;
    /// An open-file dialog that accepts only an existing file.
    /// @return the file and the filter entry, or nothing when cancelled
    virtual std::optional<FilePick> openFile(const FileDialogSpec &request) = 0;
    /// A save-file dialog that adds no extension and asks nothing before
    /// replacing an existing file.
    /// @return the file and the filter entry, or nothing when cancelled
    virtual std::optional<FilePick> saveFile(const FileDialogSpec &request) = 0;
};

} // namespace ui
