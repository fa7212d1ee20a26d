#pragma once

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace ui {

/// A UTF-8 text of the libraries as a QString.
inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The name the file system knows @p path by, for the libraries' file access.
inline std::string LocalPath(const QString &path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace ui
