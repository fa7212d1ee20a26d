/*
 * Splits a filter list at each bar and pairs neighbouring parts, so "a|b|c" yields just {a, b}.
 */
#include "ui/prompts.h"

#include <QStringList>

namespace ui {

std::vector<FileFilter> ParseFilterList(const QString &list) {
    const QStringList parts = list.split(QLatin1Char('|'));
    std::vector<FileFilter> filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters.push_back({parts[i], parts[i + 1]});
    }
    return filters;
}

} // namespace ui
