#pragma once

#include "core/real.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

// The calibrated area of a site: where its common points lie, and how far
// beyond it a converted point falls.
namespace site {

/// A point x′ (north), y′ (east) on the site's Gauss–Krüger plane (m).
using PlanePosition = std::array<core::Real, 2>;

/// The convex hull of the common points taking part in a solve, on the
/// plane x′ y′ (after step 1 of the site, so that it means the same for
/// every conversion whatever its direction).
///
/// Its vertices run counter-clockwise seen with x′ north and y′ east (in
/// the x′-y′ axes taken as a mathematical x-y frame), without points on its
/// edges. Two points give a segment (two vertices), one a single vertex.
struct SiteArea {
    std::vector<PlanePosition> vertices;
};

/// A point converted through a site beyond its calibrated area by more than
/// this share of the area's diameter (the largest distance between two of
/// its points) is named, and never closer than kAreaMarginMetres: a site
/// predicts well a little beyond its outer points, and the four parameters
/// and above all a height plane or quadratic surface grow worse fast.
inline constexpr core::Real kAreaMarginShare = 0.10L;
/// The least margin beyond the calibrated area (m).
inline constexpr core::Real kAreaMarginMetres = 200;

/// The convex hull of @p points (Andrew's monotone chain, computed about
/// the first point so that coordinates with a zone prefix lose nothing).
/// Points within 1 mm of one another count once; points on an edge are
/// dropped. An empty @p points gives an empty area.
SiteArea ConvexHull(const std::vector<PlanePosition> &points);

/// The largest distance between two vertices of @p area (m); 0 for fewer
/// than two.
core::Real AreaDiameter(const SiteArea &area);

/// The area enclosed (m²); 0 for a segment or a single point.
core::Real AreaSize(const SiteArea &area);

/// The margin beyond @p area within which a point still counts as inside:
/// kAreaMarginShare of the diameter, at least kAreaMarginMetres (m).
core::Real AreaMargin(const SiteArea &area);

/// The distance of plane point @p x, @p y from @p area (m): 0 inside it or
/// on its edge.
core::Real DistanceFromArea(const SiteArea &area, core::Real x, core::Real y);

/// The test of a point against an area and its margin, prepared once and
/// applied to any number of points: for a point inside the area it costs two
/// products per edge of the hull (the signed distances to the
/// edges' lines); the distance itself is computed only for points outside.
/// Const, so one check serves several threads.
class AreaCheck {
public:
    /// @throws nothing; an empty @p area never marks a point
    explicit AreaCheck(const SiteArea &area);

    /// Whether plane point @p x, @p y lies beyond the area by more than
    /// Margin().
    bool Beyond(double x, double y) const;

    core::Real Margin() const { return m_margin; }
    bool Empty() const { return m_empty; }

private:
    // Edges relative to the centre: the point is inside a half-plane when
    // nx·x + ny·y ≤ c.
    struct Edge {
        double nx, ny, c;
    };
    SiteArea m_area;
    std::vector<Edge> m_edges;
    double m_centreX = 0, m_centreY = 0;
    double m_margin = 0;
    bool m_empty = true;
};

/// How many points a conversion took beyond a site's calibrated area: the
/// plane (the four parameters) and the height surface apart. Counted from
/// several threads at once.
struct AreaWatch {
    std::atomic<std::size_t> beyond{0};       ///< beyond the area of the plane points
    std::atomic<std::size_t> heightBeyond{0}; ///< beyond the area of the height points
};

} // namespace site
