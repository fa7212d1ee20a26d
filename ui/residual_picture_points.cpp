/*
 * Turns the results of three kinds of solve into the point records that the residual picture lays
 * out, and finds each point's row in a report's text. The three builders share no state: each
 * walks the solve's residuals in order and pairs every one with its coordinates, by number for a
 * calibration and by index for the other two. Positions and residuals of a record are put on the
 * same axes, x north and y east, in metres. The row finder takes the finished records and relies
 * on their names and order matching the report's table.
 */
#include "ui/residual_picture_points.h"

#include "geodesy/projection.h"

#include <QStringList>

#include <cmath>
#include <string>

namespace ui {

using core::Real;

std::vector<PicturePoint> CalibrationPicturePoints(const calibration::CommonPointList &points,
                                                   const calibration::CalibrationReport &report) {
    const bool asEntered = report.orientation == calibration::PointOrientation::AsEntered;
    std::vector<PicturePoint> result;
    for (const calibration::PointResidual &residual : report.residuals) {
        // Looked up by the residual's own number, not by loop position, so the list must still be
        // the one the report was made from.
        const calibration::CommonPoint point = points.Point(residual.number);
        PicturePoint shown;
        shown.name = residual.label.empty() ? std::to_string(residual.number) : residual.label;
        // Exchanged points were solved towards their source system, so their residuals belong to
        // the source coordinates. No vh is set here, so these points get no vertical bar.
        shown.x = asEntered ? point.targetX : point.sourceX;
        shown.y = asEntered ? point.targetY : point.sourceY;
        shown.vx = residual.vX;
        shown.vy = residual.vY;
        shown.suspect = residual.suspect;
        result.push_back(shown);
    }
    return result;
}

std::vector<PicturePoint> ShiftPicturePoints(const std::vector<geodesy::CommonPoint> &points,
                                             const geodesy::ShiftSolution &solution,
                                             const geodesy::Ellipsoid &targetEllipsoid) {
    std::vector<PicturePoint> result;
    // An empty list has no centroid: centre would stay at the origin, where latitude and longitude
    // mean nothing.
    if (points.empty()) {
        return result;
    }
    geodesy::Xyz centre{};
    for (const geodesy::CommonPoint &point : points) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            centre[axis] += point.target[axis] / static_cast<Real>(points.size());
        }
    }
    // Only the direction of the centroid is needed for the rotation below; height is filled in but
    // not used.
    double latitude = 0, longitude = 0, height = 0;
    geodesy::GeocentricConverter(targetEllipsoid)
        .Reverse(static_cast<double>(centre[0]), static_cast<double>(centre[1]),
                 static_cast<double>(centre[2]), latitude, longitude, height);
    const Real degree = std::acos(-1.0L) / 180;
    const Real sinB = std::sin(latitude * degree), cosB = std::cos(latitude * degree);
    const Real sinL = std::sin(longitude * degree), cosL = std::cos(longitude * degree);
    for (std::size_t i = 0; i < points.size() && i < solution.residuals.size(); ++i) {
        const geodesy::ShiftResidual &residual = solution.residuals[i];
        const Real dX = points[i].target[0] - centre[0];
        const Real dY = points[i].target[1] - centre[1];
        const Real dZ = points[i].target[2] - centre[2];
        PicturePoint shown;
        shown.name = residual.name;
        // Rotates the offset from the centroid into north and east; the up part is dropped. At
        // latitude 0 and longitude 90°, for example, x is dZ and y is -dX.
        shown.x = -sinB * cosL * dX - sinB * sinL * dY + cosB * dZ;
        shown.y = -sinL * dX + cosL * dY;
        shown.vx = residual.vN;
        shown.vy = residual.vE;
        shown.vh = residual.vU;
        shown.suspect = residual.suspect;
        result.push_back(shown);
    }
    return result;
}

std::vector<PicturePoint> SitePicturePoints(const std::vector<site::SitePoint> &points,
                                            const site::SiteSolution &solution) {
    // Without a height model the "residual" would be the whole anomaly.
    const bool heights = solution.site.height != site::HeightModel::None;
    std::vector<PicturePoint> result;
    for (std::size_t i = 0; i < points.size() && i < solution.residuals.size(); ++i) {
        const site::SiteResidual &residual = solution.residuals[i];
        PicturePoint shown;
        shown.name = points[i].name;
        shown.x = points[i].local[0];
        shown.y = points[i].local[1];
        shown.vx = residual.vx;
        shown.vy = residual.vy;
        if (heights) {
            shown.vh = residual.vh;
        }
        // The picture has one colour per point, so either flag alone turns it red.
        shown.suspect = residual.horizontalSuspect || residual.heightSuspect;
        shown.leftOut = !residual.used;
        result.push_back(shown);
    }
    return result;
}

std::vector<int> ReportRowLines(const QString &report, const std::vector<PicturePoint> &points) {
    const QStringList lines = report.split(QLatin1Char('\n'));
    std::vector<int> rows;
    // Below the residual table's heading, so that a point named like a
    // parameter ("a", "K") does not take the parameter's row.
    qsizetype next = 0;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        const QString text = lines[line].trimmed();
        if (text.startsWith(QStringLiteral("点号")) || text.startsWith(QStringLiteral("点名"))) {
            next = line + 1;
            break;
        }
    }
    for (const PicturePoint &point : points) {
        const QString name = QString::fromStdString(point.name);
        int found = -1;
        for (qsizetype line = next; line < lines.size() && found < 0; ++line) {
            const QString text = lines[line].trimmed();
            // An empty name would match every line, so it is ruled out first. The character after
            // the name must be a blank, or "P1" would take the row of "P10"; the size test comes
            // first so that a name filling the line is not read past its end.
            if (!name.isEmpty() && text.startsWith(name) &&
                (text.size() == name.size() || text[name.size()].isSpace())) {
                found = static_cast<int>(line);
            }
        }
        rows.push_back(found);
        // Moving past the match gives two points of the same name successive rows. A point without
        // a row leaves next alone, so the points after it are still found.
        if (found >= 0) {
            next = found + 1;
        }
    }
    return rows;
}

} // namespace ui
