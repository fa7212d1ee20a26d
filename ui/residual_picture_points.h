#pragma once

#include "ui/residual_picture_layout.h"

#include "calibration/calibration_report.h"
#include "calibration/common_point_list.h"
#include "geodesy/ellipsoid.h"
#include "geodesy/shift_solver.h"
#include "site/site_solver.h"

#include <QString>

#include <vector>

// The points of the residual picture from each of the three solves that
// have one: the four-parameter calibration, the datum shift and the site.
namespace ui {

/// The points of a four-parameter calibration, in list order, on the plane
/// of the solve's target system (where its residuals are): the target X Y
/// of points used as entered, the source x y of exchanged ones. Named by
/// their report label, suspect as the report marks them.
std::vector<PicturePoint> CalibrationPicturePoints(const calibration::CommonPointList &points,
                                                   const calibration::CalibrationReport &report);

/// The points of a datum-shift solve, in their order, on the plane tangent
/// to @p targetEllipsoid at the centroid of the target points (north and
/// east of it, metres), with the north, east and up residuals; suspect as
/// the solve marks them.
std::vector<PicturePoint> ShiftPicturePoints(const std::vector<geodesy::CommonPoint> &points,
                                             const geodesy::ShiftSolution &solution,
                                             const geodesy::Ellipsoid &targetEllipsoid);

/// The points of a site solve on its local grid (x north, y east), where
/// its residuals are, in the order of @p points, the points it was solved
/// from: those left out of the solve (SitePoint::used false) are hollow and
/// show what the others predict for them. Vertical residuals when the site
/// fits heights; suspect beyond 3·σ₀ horizontally or in height, as the
/// solve marks them.
std::vector<PicturePoint> SitePicturePoints(const std::vector<site::SitePoint> &points,
                                            const site::SiteSolution &solution);

/// The line (from 0) of each point's row in @p report, the text of a solve
/// report whose residual table has a row for each of @p points, in their
/// order, starting with the point's name after any blanks: for each point
/// the first such line after the previous point's, the first point's below
/// the table's heading (the first line starting "点号" or "点名", if any);
/// −1 for a point without one (a point left out of the solve).
std::vector<int> ReportRowLines(const QString &report, const std::vector<PicturePoint> &points);

} // namespace ui
