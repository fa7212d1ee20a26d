#pragma once

#include "site/site_area.h"
#include "site/site_chain.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

// The conversion window's word on points converted beyond a site's
// calibrated area: the note "超出校正范围" in the 说明 column, by the count
// the command line keeps (site::AreaWatch).
namespace ui {

/// The note of a point beyond the calibrated area of a site on either side.
inline constexpr char16_t kBeyondAreaNote[] = u"超出校正范围";
/// The note of a point whose height alone comes from the height surface
/// beyond the area of the height points.
inline constexpr char16_t kHeightBeyondAreaNote[] = u"高程超出校正范围";

/// Gives the site ends among @p from and @p to one watch, which it returns;
/// none when neither is a site.
std::shared_ptr<site::AreaWatch> WatchSiteAreas(std::optional<site::ChainEnd> &from,
                                                std::optional<site::ChainEnd> &to);

/// The counts of @p watch (zeros for none).
struct AreaCounts {
    std::size_t beyond = 0;
    std::size_t heightBeyond = 0;
};
AreaCounts ReadAreaWatch(const site::AreaWatch *watch);

/// Adds to @p note the area note of the one point converted since @p before
/// was read from @p watch (one conversion at a time on a watch): "超出校正范围"
/// or "高程超出校正范围", after "；" when @p note holds another remark.
void AddAreaNote(QString &note, const site::AreaWatch *watch, AreaCounts before);

/// Whether @p note holds an area note.
bool HasAreaNote(const QString &note);
/// Whether @p note holds a remark other than the area notes (a point outside
/// its zone).
bool HasOtherNote(const QString &note);

} // namespace ui
