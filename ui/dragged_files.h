#pragma once

#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace ui {

/// The files a drag carries, when it carries local files and nothing else;
/// empty otherwise.
inline QStringList DraggedFiles(const QMimeData *data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        paths << url.toLocalFile();
    }
    return paths;
}

} // namespace ui
