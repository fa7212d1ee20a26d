/*
 * Builds the convex hull of plane points and tells how far other points lie outside it. ConvexHull
 * yields the counter-clockwise vertices on which DistanceFromArea and AreaCheck depend, since both
 * tell inside from outside by the direction of an edge. AreaCheck derives margin, centre and edge
 * lines from a hull once, and Beyond settles what it can from those lines in double. Where they
 * leave the answer open, it falls back on DistanceFromArea, which measures to the edges
 * themselves.
 */
#include "site_area.h"

#include <algorithm>
#include <cmath>

namespace site {

namespace {

using core::Real;

// Twice the signed area of the triangle o, a, b: positive for a left turn, zero for three points
// on one line. For (0,0), (1,0), (0,1) it is 1.
Real Cross(const PlanePosition &o, const PlanePosition &a, const PlanePosition &b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The distance of (x, y) from the segment a–b.
Real SegmentDistance(const PlanePosition &a, const PlanePosition &b, Real x, Real y) {
    const Real dx = b[0] - a[0];
    const Real dy = b[1] - a[1];
    const Real length2 = dx * dx + dy * dy;
    // The foot of the perpendicular as a fraction of the segment; the clamp measures a point past
    // an end to that end. Where a equals b, t stays 0 and nothing is divided by zero.
    Real t = 0;
    if (length2 > 0) {
        t = std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / length2, Real{0}, Real{1});
    }
    return std::hypot(x - (a[0] + t * dx), y - (a[1] + t * dy));
}

} // namespace

SiteArea ConvexHull(const std::vector<PlanePosition> &points) {
    SiteArea area;
    if (points.empty()) {
        return area;
    }
    const PlanePosition origin = points.front();
    std::vector<PlanePosition> sorted;
    sorted.reserve(points.size());
    for (const PlanePosition &p : points) {
        sorted.push_back({p[0] - origin[0], p[1] - origin[1]});
    }
    std::sort(sorted.begin(), sorted.end());
    // Within 1 mm of the point before: the same point.
    std::vector<PlanePosition> distinct;
    for (const PlanePosition &p : sorted) {
        if (distinct.empty() ||
            std::hypot(p[0] - distinct.back()[0], p[1] - distinct.back()[1]) >= 0.001L) {
            distinct.push_back(p);
        }
    }
    std::vector<PlanePosition> hull;
    if (distinct.size() < 3) {
        hull = distinct;
    } else {
        hull.resize(2 * distinct.size());
        std::size_t k = 0;
        for (const PlanePosition &p : distinct) {
            // Equality drops the middle of three points on one line: at (2,0), after (0,0) and
            // (1,0), the product is 0 and (1,0) goes.
            while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0) {
                --k;
            }
            hull[k++] = p;
        }
        // Keeps the second pass from removing vertices of the first. That pass starts at the last
        // point but one, as the last already ends the first chain.
        const std::size_t lower = k + 1;
        for (std::size_t i = distinct.size() - 1; i-- > 0;) {
            while (k >= lower && Cross(hull[k - 2], hull[k - 1], distinct[i]) <= 0) {
                --k;
            }
            hull[k++] = distinct[i];
        }
        hull.resize(k - 1); // the last is the first again
    }
    for (const PlanePosition &p : hull) {
        area.vertices.push_back({p[0] + origin[0], p[1] + origin[1]});
    }
    return area;
}

Real AreaDiameter(const SiteArea &area) {
    Real diameter = 0;
    const auto &v = area.vertices;
    for (std::size_t i = 0; i < v.size(); ++i) {
        for (std::size_t j = i + 1; j < v.size(); ++j) {
            diameter = std::max(diameter, std::hypot(v[i][0] - v[j][0], v[i][1] - v[j][1]));
        }
    }
    return diameter;
}

Real AreaSize(const SiteArea &area) {
    const auto &v = area.vertices;
    if (v.size() < 3) {
        return 0;
    }
    // The shoelace formula about the first vertex.
    Real twice = 0;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        twice += Cross(v[0], v[i], v[i + 1]);
    }
    return std::fabs(twice) / 2;
}

Real AreaMargin(const SiteArea &area) {
    // At 3000 m across the margin is 300 m; at 1500 m the share is only 150 m, so 200 m applies.
    return std::max(kAreaMarginShare * AreaDiameter(area), kAreaMarginMetres);
}

Real DistanceFromArea(const SiteArea &area, Real x, Real y) {
    const auto &v = area.vertices;
    if (v.empty()) {
        return 0;
    }
    if (v.size() == 1) {
        return std::hypot(x - v[0][0], y - v[0][1]);
    }
    bool inside = v.size() >= 3;
    Real nearest = SegmentDistance(v.back(), v.front(), x, y);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const PlanePosition &a = v[i];
        const PlanePosition &b = v[(i + 1) % v.size()];
        // Counter-clockwise: the inside lies to the left of every edge.
        if (Cross(a, b, {x, y}) < 0) {
            inside = false;
        }
        nearest = std::min(nearest, SegmentDistance(a, b, x, y));
    }
    return inside ? 0 : nearest;
}

AreaCheck::AreaCheck(const SiteArea &area) : m_area(area), m_empty(area.vertices.empty()) {
    if (m_empty) {
        return;
    }
    m_margin = static_cast<double>(AreaMargin(area));
    Real sx = 0, sy = 0;
    for (const PlanePosition &p : area.vertices) {
        sx += p[0];
        sy += p[1];
    }
    const auto count = static_cast<Real>(area.vertices.size());
    m_centreX = static_cast<double>(sx / count);
    m_centreY = static_cast<double>(sy / count);
    const auto &v = area.vertices;
    if (v.size() < 3) {
        return; // a point or a segment: the distance itself is cheap
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        const PlanePosition &a = v[i];
        const PlanePosition &b = v[(i + 1) % v.size()];
        const Real dx = b[0] - a[0];
        const Real dy = b[1] - a[1];
        const Real length = std::hypot(dx, dy);
        // The outward unit normal of a counter-clockwise edge.
        const Real nx = dy / length;
        const Real ny = -dx / length;
        // Measured from the centre as rounded to double, the same value Beyond subtracts, so that
        // both sides of the comparison share one origin.
        const Real c = nx * (a[0] - m_centreX) + ny * (a[1] - m_centreY);
        m_edges.push_back(
            {static_cast<double>(nx), static_cast<double>(ny), static_cast<double>(c)});
    }
}

bool AreaCheck::Beyond(double x, double y) const {
    if (m_empty) {
        return false;
    }
    const double u = x - m_centreX;
    const double v = y - m_centreY;
    if (!m_edges.empty()) {
        double farthest = -1;
        for (const Edge &edge : m_edges) {
            farthest = std::max(farthest, edge.nx * u + edge.ny * v - edge.c);
        }
        if (farthest <= 0) {
            return false; // inside
        }
        if (farthest > m_margin) {
            return true; // beyond one edge's line by more: farther from the area
        }
    }
    // Near a corner the distance exceeds that to either line: with a margin of 200 m, a point 150
    // m past two perpendicular edges is about 212 m from their corner and counts as beyond.
    return DistanceFromArea(m_area, x, y) > m_margin;
}

} // namespace site
