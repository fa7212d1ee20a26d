/*
 * Joins the local grid of a site to an ordinary geodesy::Chain and words the warnings about points
 * beyond its calibrated area. SiteChain picks an anchor for each end, the reference at which the
 * grid meets the chain, builds the inner chain between the anchors, then puts OutOfGrid before it
 * or IntoGrid after it. As points pass, these steps add to the AreaWatch they share with the
 * caller. AreaWarnings works apart from the chain, from the findings handed to it.
 */
#include "site_chain.h"

#include "core/ascii.h"
#include "core/text_lines.h"
#include "geodesy/shift.h"

#include <algorithm>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace site {

namespace {

// Where a local grid meets the rest of a chain.
enum class Anchor {
    Plane,  ///< the site's plane: steps 2 and 3 alone
    Source, ///< the site's source reference: the whole site, its shift included
};

const geodesy::Reference &AnchorReference(const Site &site, Anchor anchor) {
    return anchor == Anchor::Plane ? site.plane : site.source;
}

// The areas of a site and the count of points beyond them.
class AreaCounter {
public:
    AreaCounter(const Site &site, std::shared_ptr<AreaWatch> watch)
        : m_check(site), m_watch(std::move(watch)) {}

    // Takes x′ y′ on the site's plane, where the hulls are kept, not source or local coordinates.
    // Without a watch the test is skipped altogether.
    void Count(const geodesy::Coordinates &plane) const {
        if (!m_watch) {
            return;
        }
        const AreaOutcome outcome = m_check.Check(plane[0], plane[1]);
        if (outcome.beyond) {
            // Relaxed order is enough, as each counter is a total of its own and no other data is
            // published through it.
            m_watch->beyond.fetch_add(1, std::memory_order_relaxed);
        }
        if (outcome.heightBeyond) {
            m_watch->heightBeyond.fetch_add(1, std::memory_order_relaxed);
        }
    }

private:
    SiteAreaCheck m_check;
    std::shared_ptr<AreaWatch> m_watch;
};

// From the anchor onto the local grid.
class IntoGrid : public geodesy::ChainStep {
public:
    IntoGrid(const Site &site, Anchor anchor, std::shared_ptr<AreaWatch> watch)
        : m_site(site), m_anchor(anchor), m_area(site, std::move(watch)) {}

    geodesy::Coordinates Apply(const geodesy::Coordinates &point) const override {
        const geodesy::Coordinates plane =
            m_anchor == Anchor::Plane ? point : m_site.ToPlane(point);
        const LocalCoordinates local = m_site.PlaneToLocal(plane);
        // Counted after PlaneToLocal, so a point for which that call throws is left out of the
        // totals.
        m_area.Count(plane);
        return {static_cast<double>(local[0]), static_cast<double>(local[1]),
                static_cast<double>(local[2])};
    }
    // Only with the site's shift inside this step does the height bear on the position, by way of
    // geocentric coordinates. From the plane, x and y follow from x′ and y′ alone.
    bool UsesHeight() const override {
        return m_anchor == Anchor::Source && m_site.Parameters().shift.has_value();
    }

private:
    SiteConverter m_site;
    Anchor m_anchor;
    AreaCounter m_area;
};

// From the local grid to the anchor.
class OutOfGrid : public geodesy::ChainStep {
public:
    OutOfGrid(const Site &site, Anchor anchor, std::shared_ptr<AreaWatch> watch)
        : m_site(site), m_anchor(anchor), m_area(site, std::move(watch)) {}

    geodesy::Coordinates Apply(const geodesy::Coordinates &point) const override {
        const LocalCoordinates local{static_cast<core::Real>(point[0]),
                                     static_cast<core::Real>(point[1]),
                                     static_cast<core::Real>(point[2])};
        const geodesy::Coordinates plane = m_site.LocalToPlane(local);
        // The plane point is at hand here whichever anchor follows, so both directions are tested
        // against the same hulls.
        m_area.Count(plane);
        return m_anchor == Anchor::Plane ? plane : m_site.FromPlane(plane);
    }
    bool UsesHeight() const override {
        return m_anchor == Anchor::Source && m_site.Parameters().shift.has_value();
    }

private:
    SiteConverter m_site;
    Anchor m_anchor;
    AreaCounter m_area;
};

// The anchors an end can meet the chain at, the preferred first: a
// reference is its own; a site meets it at its plane, or at its source
// when a shift lies between the two.
std::vector<std::pair<geodesy::Reference, Anchor>> Anchors(const ChainEnd &end) {
    if (!end.site) {
        // The anchor value is a mere filler here: SiteChain reads it only for an end that has a
        // site.
        return {{end.reference, Anchor::Plane}};
    }
    const Site &site = end.site->site;
    std::vector<std::pair<geodesy::Reference, Anchor>> anchors = {
        {AnchorReference(site, Anchor::Plane), Anchor::Plane}};
    // Without a shift the source must share the plane's ellipsoid, or SiteConverter refuses the
    // site, so a second anchor would add no ellipsoid to match.
    if (site.shift) {
        anchors.emplace_back(AnchorReference(site, Anchor::Source), Anchor::Source);
    }
    return anchors;
}

} // namespace

std::optional<std::string> LocalGridName(std::string_view text) {
    constexpr std::string_view kPrefix = "local:";
    if (text.size() < kPrefix.size() ||
        !core::EqualsIgnoringAsciiCase(text.substr(0, kPrefix.size()), kPrefix)) {
        return std::nullopt;
    }
    // "LOCAL: A " gives "A", while "local:" gives an empty name, which is not the same as nullopt.
    return std::string(core::TrimBlanks(text.substr(kPrefix.size())));
}

geodesy::Reference LocalGridReference(const Site &site) {
    // Starting from the plane carries its ellipsoid over; the zone fields are then cleared because
    // they do not apply to local x and y.
    geodesy::Reference reference = site.plane;
    reference.zoneWidth = 0;
    reference.zone = 0;
    reference.prefix = false;
    reference.localGrid = true;
    return reference;
}

ChainEnd ReferenceEnd(const geodesy::Reference &reference) {
    return {reference, std::nullopt, nullptr};
}

ChainEnd SiteEnd(const StoredSite &stored) {
    // The watch starts out null. A caller that wants counts must set it before SiteChain, which
    // hands the pointer to the steps as it builds them.
    return {LocalGridReference(stored.site), stored, nullptr};
}

std::string ChainEndText(const ChainEnd &end) {
    return end.site ? "local:" + end.site->name : geodesy::ReferenceText(end.reference);
}

geodesy::Chain SiteChain(const ChainEnd &from, const ChainEnd &to,
                         const std::optional<geodesy::Shift> &shift) {
    if (!from.site && !to.site) {
        return geodesy::Chain(from.reference, to.reference, shift);
    }
    const auto fromAnchors = Anchors(from);
    const auto toAnchors = Anchors(to);
    // A shift given joins the planes; without one, the first pair of
    // anchors on one ellipsoid, or the planes, whose chain then says what
    // is missing.
    std::pair<std::size_t, std::size_t> chosen{0, 0};
    if (!shift) {
        bool found = false;
        // Planes come first in both lists, so a match there wins. Take a site with its plane on
        // ellipsoid A and its source on B, going to a reference on B: i = 0 fails, i = 1 matches,
        // and {1, 0} makes OutOfGrid apply the site's own shift.
        for (std::size_t i = 0; i < fromAnchors.size() && !found; ++i) {
            for (std::size_t k = 0; k < toAnchors.size() && !found; ++k) {
                if (fromAnchors[i].first.ellipsoid.SameShape(toAnchors[k].first.ellipsoid)) {
                    chosen = {i, k};
                    found = true;
                }
            }
        }
    }
    const auto &[innerFrom, fromAnchor] = fromAnchors[chosen.first];
    const auto &[innerTo, toAnchor] = toAnchors[chosen.second];
    // Only the caller's shift goes in here; a site's own shift runs inside its grid step, when the
    // source anchor was chosen.
    geodesy::Chain chain(innerFrom, innerTo, shift);
    if (from.site) {
        chain.Prepend(std::make_shared<OutOfGrid>(from.site->site, fromAnchor, from.watch),
                      from.reference);
    }
    if (to.site) {
        chain.Append(std::make_shared<IntoGrid>(to.site->site, toAnchor, to.watch), to.reference);
    }
    return chain;
}

namespace {

// At most kNamesInWarning names, with "…" when the count exceeds those listed: seven named points
// give five names and "…", and a count of 3 with two known names gives both and "…". Without names
// the text stays empty.
std::string NameList(const std::vector<std::string> &names, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kNamesInWarning; ++i) {
        text += (i == 0 ? ": " : ", ") + names[i];
    }
    if (!text.empty() && count > std::min(names.size(), kNamesInWarning)) {
        text += ", …";
    }
    return text;
}

std::string Points(std::size_t count, bool named) {
    if (count == 1 && !named) {
        return "the point lies";
    }
    return std::to_string(count) + (count == 1 ? " point lies" : " points lie");
}

std::string Metres(core::Real value) {
    return geodesy::FixedText(value, 0) + " m";
}

} // namespace

std::vector<std::string> AreaWarnings(const StoredSite &stored, const AreaFindings &findings) {
    std::vector<std::string> lines;
    // Built for its margins and flags alone; no point is tested here again.
    const SiteAreaCheck check(stored.site);
    if (check.Empty()) {
        return lines;
    }
    const std::string surface = std::string(
        stored.site.height == HeightModel::Quadratic ? "quadratic height surface" : "height plane");
    // With one area for both, the points beyond it are also the heights beyond it, so a clause in
    // the first line replaces the second warning.
    const bool together = check.ChecksHeight() && !check.SeparateHeightArea();
    if (findings.beyond > 0) {
        std::string line = "warning: " + Points(findings.beyond, !findings.names.empty()) +
                           " beyond the calibrated area of site " + stored.name + " by more than " +
                           Metres(check.Margin());
        if (together) {
            line += findings.beyond == 1 ? ", its height from the site's " + surface + " too"
                                         : ", their heights from the site's " + surface + " too";
        }
        lines.push_back(line + NameList(findings.names, findings.beyond));
    }
    if (check.ChecksHeight() && !together && findings.heightBeyond > 0) {
        const std::size_t n = findings.heightBeyond;
        // A lone height without a name reads "the height comes"; with a name it is "1 height
        // comes", and three give "3 heights come".
        std::string line = "warning: " +
                           (n == 1 && findings.heightNames.empty()
                                ? std::string("the height")
                                : std::to_string(n) + (n == 1 ? " height" : " heights")) +
                           (n == 1 ? " comes" : " come") + " from the " + surface + " of site " +
                           stored.name + " beyond the area of its height points by more than " +
                           Metres(check.HeightMargin());
        lines.push_back(line + NameList(findings.heightNames, n));
    }
    return lines;
}

} // namespace site
