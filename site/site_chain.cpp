#include "site_chain.h"

#include "core/ascii.h"
#include "core/text_lines.h"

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

// From the anchor onto the local grid.
class IntoGrid : public geodesy::ChainStep {
public:
    IntoGrid(const Site &site, Anchor anchor) : m_site(site), m_anchor(anchor) {}

    geodesy::Coordinates Apply(const geodesy::Coordinates &point) const override {
        const LocalCoordinates local =
            m_anchor == Anchor::Plane ? m_site.PlaneToLocal(point) : m_site.Forward(point);
        return {static_cast<double>(local[0]), static_cast<double>(local[1]),
                static_cast<double>(local[2])};
    }
    bool UsesHeight() const override {
        return m_anchor == Anchor::Source && m_site.Parameters().shift.has_value();
    }

private:
    SiteConverter m_site;
    Anchor m_anchor;
};

// From the local grid to the anchor.
class OutOfGrid : public geodesy::ChainStep {
public:
    OutOfGrid(const Site &site, Anchor anchor) : m_site(site), m_anchor(anchor) {}

    geodesy::Coordinates Apply(const geodesy::Coordinates &point) const override {
        const LocalCoordinates local{static_cast<core::Real>(point[0]),
                                     static_cast<core::Real>(point[1]),
                                     static_cast<core::Real>(point[2])};
        return m_anchor == Anchor::Plane ? m_site.LocalToPlane(local) : m_site.Inverse(local);
    }
    bool UsesHeight() const override {
        return m_anchor == Anchor::Source && m_site.Parameters().shift.has_value();
    }

private:
    SiteConverter m_site;
    Anchor m_anchor;
};

// The anchors an end can meet the chain at, the preferred first: a
// reference is its own; a site meets it at its plane, or at its source
// when a shift lies between the two.
std::vector<std::pair<geodesy::Reference, Anchor>> Anchors(const ChainEnd &end) {
    if (!end.site) {
        return {{end.reference, Anchor::Plane}};
    }
    const Site &site = end.site->site;
    std::vector<std::pair<geodesy::Reference, Anchor>> anchors = {
        {AnchorReference(site, Anchor::Plane), Anchor::Plane}};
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
    return std::string(core::TrimBlanks(text.substr(kPrefix.size())));
}

geodesy::Reference LocalGridReference(const Site &site) {
    geodesy::Reference reference = site.plane;
    reference.zoneWidth = 0;
    reference.zone = 0;
    reference.prefix = false;
    reference.localGrid = true;
    return reference;
}

ChainEnd ReferenceEnd(const geodesy::Reference &reference) {
    return {reference, std::nullopt};
}

ChainEnd SiteEnd(const StoredSite &stored) {
    return {LocalGridReference(stored.site), stored};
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
    geodesy::Chain chain(innerFrom, innerTo, shift);
    if (from.site) {
        chain.Prepend(std::make_shared<OutOfGrid>(from.site->site, fromAnchor), from.reference);
    }
    if (to.site) {
        chain.Append(std::make_shared<IntoGrid>(to.site->site, toAnchor), to.reference);
    }
    return chain;
}

} // namespace site
