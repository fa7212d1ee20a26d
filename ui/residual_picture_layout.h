#pragma once

#include "core/real.h"

#include <QLineF>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

// Where the residual picture of a solve puts each of its marks, without
// painting: the common points on the plane, north up and east to the right
// at one scale for both axes, each point's horizontal residual as an arrow
// and its vertical residual as a bar, both magnified by one round factor the
// picture states ("1 cm = 10 mm"). QtCore only, so the geometry is tested
// without pixels.
namespace ui {

/// One common point of a solve as the picture shows it.
struct PicturePoint {
    std::string name;             ///< shown beside the point
    core::Real x = 0;             ///< northing on the plane (m)
    core::Real y = 0;             ///< easting on the plane (m)
    core::Real vx = 0;            ///< residual along x, fitted − given (m)
    core::Real vy = 0;            ///< residual along y, fitted − given (m)
    std::optional<core::Real> vh; ///< vertical residual (m), if the solve has heights
    bool suspect = false;         ///< beyond 3·σ₀: drawn in red
    bool leftOut = false;         ///< not taking part in the solve: drawn hollow

    friend bool operator==(const PicturePoint &, const PicturePoint &) = default;
};

/// The canvas a picture is laid out on.
struct PictureCanvas {
    QSizeF size{640, 480}; ///< pixels
    /// Pixels in one centimetre of the picture: the device's dots per inch
    /// over 2.54 (96 dpi, the screen's and the saved files' usual figure, is
    /// 37.8 px).
    qreal pixelsPerCm = 96 / 2.54;
};

/// Where one point's marks land (pixels, y downwards as on a screen).
struct PointFigure {
    QPointF centre; ///< the point itself
    QLineF arrow;   ///< from the point to the magnified residual's tip
    /// The two back ends of the arrow head; both at the tip when the arrow
    /// is too short for a head.
    std::array<QPointF, 2> head{};
    /// The vertical residual, magnified like the arrow: from beside the
    /// point upwards for a positive residual, downwards for a negative one.
    std::optional<QLineF> heightBar;
    QPointF nameAnchor; ///< the left end of the name's base line
    bool suspect = false;
    bool leftOut = false;
};

/// A whole picture: the points and the two scale bars.
struct PictureLayout {
    std::vector<PointFigure> points; ///< in the order of the input
    qreal pixelsPerMetre = 0;        ///< the plane's scale, the same along both axes
    /// The residual factor: 1 cm of the picture stands for this many
    /// millimetres of residual (a 1, 2 or 5 times a power of ten).
    core::Real millimetresPerCm = 1;
    QLineF residualBar;   ///< 1 cm long, at the bottom left, its text to its right
    QString residualText; ///< "1 cm = 10 mm"
    QLineF planeBar;      ///< a round length of the plane, at the bottom right
    QString planeText;    ///< "500 m"
    QPointF northTip;     ///< the north arrow, at the top left: its tip
    QPointF northBase;    ///< and its foot
};

/// Margins around the points, in pixels: room for the arrows, the names
/// and, at the bottom, the scale bars.
inline constexpr qreal kPictureMargin = 60;
inline constexpr qreal kPictureBottomBand = 48;
/// The longest arrow is drawn at most this long (cm) and, for a residual
/// that is not zero, longer than 0.4 of it.
inline constexpr qreal kLongestArrowCm = 1.5;

/// The round factor for residuals up to @p largest metres: the smallest
/// 1, 2 or 5 times a power of ten of millimetres per centimetre that keeps
/// the longest arrow within kLongestArrowCm. 1 mm per cm when @p largest is 0.
core::Real RoundResidualFactor(core::Real largest);

/// @p millimetresPerCm as the scale bar states it: "1 cm = 10 mm",
/// "1 cm = 0.5 mm", "1 cm = 2000 mm".
QString ResidualFactorText(core::Real millimetresPerCm);

/// Lays out @p points on @p canvas: the bounding box of the points, with
/// the margins, fills the canvas at the largest scale that is the same along
/// both axes, centred; x (north) grows upwards, y (east) to the right. One
/// point alone, or points all at one place, sit in the middle at 1 px/m.
PictureLayout LayOutPicture(const std::vector<PicturePoint> &points, const PictureCanvas &canvas);

/// The point a click at @p position picks: the nearest whose centre is
/// within @p radius pixels, or −1.
int PointAt(const PictureLayout &layout, QPointF position, qreal radius = 8);

} // namespace ui
