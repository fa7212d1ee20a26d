#include "ui/residual_picture_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {
namespace {

using core::Real;

// 1, 2 or 5 times a power of ten: the smallest such number not below
// @p needed (which is above 0).
Real RoundUp125(Real needed) {
    const Real decade = std::pow(10.0L, std::floor(std::log10(needed)));
    for (const Real step : {1.0L, 2.0L, 5.0L, 10.0L}) {
        // The tolerance keeps an exact 2 × 10⁻³ from going to 5 × 10⁻³ when
        // 10⁻³ is a hair below its decimal.
        if (step * decade >= needed * (1 - 1e-12L)) {
            return step * decade;
        }
    }
    return 10 * decade;
}

// 1, 2 or 5 times a power of ten: the largest such number not above
// @p limit (which is above 0).
Real RoundDown125(Real limit) {
    const Real decade = std::pow(10.0L, std::floor(std::log10(limit)));
    for (const Real step : {5.0L, 2.0L, 1.0L}) {
        if (step * decade <= limit * (1 + 1e-12L)) {
            return step * decade;
        }
    }
    return decade;
}

// A number of the 1-2-5 series as text with as many decimals as it needs.
QString SeriesText(Real value) {
    const int decimals = value >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(value) - 1e-9L));
    return QString::number(static_cast<double>(value), 'f', decimals);
}

QPointF Point(Real x, Real y) {
    return {static_cast<qreal>(x), static_cast<qreal>(y)};
}

// The two back ends of an arrow head at the end of @p arrow: 25° either
// side of the shaft, 8 px long or 0.4 of a shorter shaft; none (both at the
// tip) below 6 px.
std::array<QPointF, 2> ArrowHead(const QLineF &arrow) {
    const qreal length = arrow.length();
    if (length < 6) {
        return {arrow.p2(), arrow.p2()};
    }
    const qreal size = std::min<qreal>(8, 0.4 * length);
    const qreal angle = std::atan2(arrow.dy(), arrow.dx());
    const qreal spread = 25 * std::acos(-1.0) / 180;
    std::array<QPointF, 2> head{};
    for (int side = 0; side < 2; ++side) {
        const qreal a = angle + (side == 0 ? spread : -spread);
        head[static_cast<std::size_t>(side)] =
            arrow.p2() - QPointF(size * std::cos(a), size * std::sin(a));
    }
    return head;
}

} // namespace

Real RoundResidualFactor(Real largest) {
    if (!(largest > 0)) {
        return 1;
    }
    return RoundUp125(largest * 1000 / static_cast<Real>(kLongestArrowCm));
}

QString ResidualFactorText(Real millimetresPerCm) {
    return QStringLiteral("1 cm = %1 mm").arg(SeriesText(millimetresPerCm));
}

PictureLayout LayOutPicture(const std::vector<PicturePoint> &points, const PictureCanvas &canvas) {
    PictureLayout layout;
    const qreal width = canvas.size.width();
    const qreal height = canvas.size.height();
    const qreal areaWidth = std::max<qreal>(1, width - 2 * kPictureMargin);
    const qreal areaHeight = std::max<qreal>(1, height - 2 * kPictureMargin - kPictureBottomBand);

    Real minX = 0, maxX = 0, minY = 0, maxY = 0, largest = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PicturePoint &p = points[i];
        minX = i == 0 ? p.x : std::min(minX, p.x);
        maxX = i == 0 ? p.x : std::max(maxX, p.x);
        minY = i == 0 ? p.y : std::min(minY, p.y);
        maxY = i == 0 ? p.y : std::max(maxY, p.y);
        largest = std::max({largest, std::hypot(p.vx, p.vy), p.vh ? std::fabs(*p.vh) : Real(0)});
    }
    // North up, east to the right, one scale: the span that is tighter for
    // its side of the area decides.
    Real scale = std::numeric_limits<Real>::infinity();
    if (maxY > minY) {
        scale = std::min(scale, static_cast<Real>(areaWidth) / (maxY - minY));
    }
    if (maxX > minX) {
        scale = std::min(scale, static_cast<Real>(areaHeight) / (maxX - minX));
    }
    if (std::isinf(scale)) {
        scale = 1;
    }
    layout.pixelsPerMetre = static_cast<qreal>(scale);
    const Real middleX = (minX + maxX) / 2, middleY = (minY + maxY) / 2;
    const Real centreLeft = kPictureMargin + areaWidth / 2;
    const Real centreTop = kPictureMargin + areaHeight / 2;

    layout.millimetresPerCm = RoundResidualFactor(largest);
    // Pixels per metre of residual.
    const Real magnified = static_cast<Real>(canvas.pixelsPerCm) * 1000 / layout.millimetresPerCm;

    for (const PicturePoint &p : points) {
        PointFigure figure;
        const Real left = centreLeft + (p.y - middleY) * scale;
        const Real top = centreTop - (p.x - middleX) * scale;
        figure.centre = Point(left, top);
        figure.arrow =
            QLineF(figure.centre, Point(left + p.vy * magnified, top - p.vx * magnified));
        figure.head = ArrowHead(figure.arrow);
        if (p.vh) {
            // Beside the point, on its left, so that it does not hide the
            // arrow's start.
            const Real barLeft = left - 6;
            figure.heightBar = QLineF(Point(barLeft, top), Point(barLeft, top - *p.vh * magnified));
        }
        // Clear of the selection ring (10 px) and of a northward arrow.
        figure.nameAnchor = figure.centre + QPointF(11, -5);
        figure.suspect = p.suspect;
        figure.leftOut = p.leftOut;
        layout.points.push_back(figure);
    }

    const qreal barTop = height - kPictureBottomBand / 2;
    layout.residualBar = QLineF(QPointF(kPictureMargin / 2, barTop),
                                QPointF(kPictureMargin / 2 + canvas.pixelsPerCm, barTop));
    layout.residualText = ResidualFactorText(layout.millimetresPerCm);

    // The plane's bar: a round length of at most a quarter of the area.
    const Real planeLength = RoundDown125(static_cast<Real>(areaWidth) / 4 / scale);
    const qreal planePixels = static_cast<qreal>(planeLength * scale);
    const qreal planeRight = width - kPictureMargin / 2;
    layout.planeBar =
        QLineF(QPointF(planeRight - planePixels, barTop), QPointF(planeRight, barTop));
    layout.planeText = planeLength >= 1000 ? SeriesText(planeLength / 1000) + QStringLiteral(" km")
                                           : SeriesText(planeLength) + QStringLiteral(" m");

    // Top left: the names stand to the right of their points.
    layout.northBase = QPointF(24, 48);
    layout.northTip = QPointF(24, 16);
    return layout;
}

int PointAt(const PictureLayout &layout, QPointF position, qreal radius) {
    int nearest = -1;
    qreal best = radius;
    for (std::size_t i = 0; i < layout.points.size(); ++i) {
        const qreal distance = QLineF(layout.points[i].centre, position).length();
        if (distance <= best) {
            best = distance;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

} // namespace ui
