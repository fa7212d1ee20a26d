#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest print QString values in failure messages. QString lives in
// the global namespace, so the printer must too, to be found.
inline std::ostream &operator<<(std::ostream &out, const QString &text) {
    return out << '"' << text.toStdString() << '"';
}
