/*
 * Ties one shared watch to the site ends of a conversion, then turns the growth of its counts
 * across a single point into a note on that point, which the two tests at the end tell from other
 * remarks.
 */
#include "ui/geodesy_site_area.h"

namespace ui {

std::shared_ptr<site::AreaWatch> WatchSiteAreas(std::optional<site::ChainEnd> &from,
                                                std::optional<site::ChainEnd> &to) {
    std::shared_ptr<site::AreaWatch> watch;
    for (std::optional<site::ChainEnd> *end : {&from, &to}) {
        if (*end && (*end)->site) {
            if (!watch) {
                watch = std::make_shared<site::AreaWatch>();
            }
            (*end)->watch = watch;
        }
    }
    return watch;
}

AreaCounts ReadAreaWatch(const site::AreaWatch *watch) {
    if (watch == nullptr) {
        return {};
    }
    return {watch->beyond.load(), watch->heightBeyond.load()};
}

void AddAreaNote(QString &note, const site::AreaWatch *watch, AreaCounts before) {
    const AreaCounts after = ReadAreaWatch(watch);
    QString words;
    if (after.beyond > before.beyond) {
        words = QString::fromUtf16(kBeyondAreaNote);
    } else if (after.heightBeyond > before.heightBeyond) {
        words = QString::fromUtf16(kHeightBeyondAreaNote);
    } else {
        return;
    }
    note += (note.isEmpty() ? QString() : QStringLiteral("；")) + words;
}

bool HasAreaNote(const QString &note) {
    // The height note ends in these same words, so this one search finds either note.
    return note.contains(QString::fromUtf16(kBeyondAreaNote));
}

bool HasOtherNote(const QString &note) {
    QString rest = note;
    // The longer note goes first: taking "超出校正范围" out of it would leave "高程", which would pass for
    // another remark.
    rest.remove(QString::fromUtf16(kHeightBeyondAreaNote));
    rest.remove(QString::fromUtf16(kBeyondAreaNote));
    rest.remove(QStringLiteral("；"));
    return !rest.isEmpty();
}

} // namespace ui
