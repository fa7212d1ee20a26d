#include "site_solver.h"

#include "calibration/common_point_list.h"
#include "calibration/parameter_solver.h"

#include "core/error.h"
#include "core/four_parameter_transform.h"
#include "core/least_squares.h"
#include "geodesy/geodetic_lines.h"
#include "geodesy/point_table.h"

#include <algorithm>
#include <cmath>

namespace site {

namespace {

using core::Real;
using Square = core::Square<6>;

using core::kSecondsPerRadian;
/// A point whose leverage leaves less than this to the others cannot be
/// predicted from them (hᵢᵢ = 1: the model needs it).
constexpr Real kNoCheck = 1e-9L;

// A plane point of a common point: x′ y′ h′ after step 1.
struct PlanePoint {
    Real x = 0;
    Real y = 0;
    Real h = 0;
};

std::string Count(std::size_t n) {
    return std::to_string(n);
}

HeightModel AutoModel(std::size_t n) {
    if (n <= 3) {
        return HeightModel::Fixed;
    }
    return n <= 6 ? HeightModel::Plane : HeightModel::Quadratic;
}

HeightModel Lower(HeightModel model) {
    return model == HeightModel::Quadratic ? HeightModel::Plane : HeightModel::Fixed;
}

// @p kind is "4p" for the plane, else the height model's text.
void RefuseTooFew(std::string_view kind, std::string_view what, int needed, std::size_t given) {
    throw core::Error(core::ErrorKind::SiteTooFewPoints,
                      {std::string(kind), std::to_string(needed), Count(given)},
                      std::string(what) + " needs at least " + std::to_string(needed) +
                          " common points, " + Count(given) + " given");
}

// Two points within 1 mm of each other on the plane are most often one
// point typed twice; they tell nothing of the rotation or the scale.
void RefuseCoincident(const std::vector<SitePoint> &points, const std::vector<PlanePoint> &plane) {
    std::vector<std::array<Real, 2>> xy;
    xy.reserve(plane.size());
    for (const PlanePoint &p : plane) {
        xy.push_back({p.x, p.y});
    }
    if (const auto pair = core::FindCoincident(xy)) {
        const std::string &first = points[pair->first].name;
        const std::string &second = points[pair->second].name;
        throw core::Error(core::ErrorKind::CommonPointsCoincide, {first, second},
                          "common points " + first + " and " + second + " coincide on the plane");
    }
}

// The design row of the height model at u, v (km).
std::array<Real, 6> HeightRow(Real u, Real v) {
    return {1, u, v, u * u, u * v, v * v};
}

// The height fit: coefficients, the inverse normal matrix and the design
// rows, or nothing when the points do not determine the model.
struct HeightFit {
    std::array<Real, 6> coefficients{};
    Square q{};
    std::vector<std::array<Real, 6>> rows;
};

std::optional<HeightFit> FitHeight(const std::vector<PlanePoint> &plane,
                                   const std::vector<Real> &anomaly, Real centreX, Real centreY,
                                   HeightModel model) {
    const auto m = static_cast<std::size_t>(CoefficientCount(model));
    HeightFit fit;
    Square n{};
    std::array<Real, 6> right{};
    for (std::size_t i = 0; i < plane.size(); ++i) {
        const std::array<Real, 6> row =
            HeightRow((plane[i].x - centreX) / 1000, (plane[i].y - centreY) / 1000);
        fit.rows.push_back(row);
        for (std::size_t r = 0; r < m; ++r) {
            right[r] += row[r] * anomaly[i];
            for (std::size_t c = 0; c < m; ++c) {
                n[r][c] += row[r] * row[c];
            }
        }
    }
    if (!core::InvertNormals(n, m, fit.q)) {
        return std::nullopt;
    }
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t c = 0; c < m; ++c) {
            fit.coefficients[r] += fit.q[r][c] * right[c];
        }
    }
    return fit;
}

// The variance factor a·Q·aᵀ of the height surface at the design row @p row.
Real HeightFactor(const HeightFit &fit, const std::array<Real, 6> &row, std::size_t m) {
    Real factor = 0;
    for (std::size_t a = 0; a < m; ++a) {
        for (std::size_t b = 0; b < m; ++b) {
            factor += row[a] * fit.q[a][b] * row[b];
        }
    }
    return factor;
}

// What the prediction at a point not in the solve needs: the centroid and
// W of the plane, the height fit.
struct Prediction {
    Real count = 0;
    Real w = 0;
    std::optional<HeightFit> fit;
    std::size_t m = 0;
};

// The studentized check residual of a point in the solve: the sum of
// squares without it is @p squares − v²/(1 − leverage) over @p freedom.
std::optional<core::SnoopedResidual> SnoopInSolve(const std::optional<Real> &check, Real v2,
                                                  Real leverage, Real squares, int freedom,
                                                  int components) {
    if (!check || freedom < 1) {
        return std::nullopt;
    }
    const Real without = std::max<Real>(squares - v2 / (1 - leverage), 0);
    const Real sigma = std::sqrt(without / freedom) / std::sqrt(1 - leverage);
    return core::SnoopResidual(*check, sigma, freedom, components);
}

std::string_view ModelWords(HeightModel model) {
    return model == HeightModel::Quadratic ? "a quadratic height surface" : "a height plane";
}

// Σ(vx² + vy²) of the four parameters fitted to @p plane and @p local, the
// local x and y exchanged when @p swap; none when they cannot be fitted.
std::optional<Real> PlaneSquares(const std::vector<PlanePoint> &plane,
                                 const std::vector<SitePoint> &points, bool swap) {
    const Real x0 = std::round(plane[0].x), y0 = std::round(plane[0].y);
    const std::size_t ix = swap ? 1 : 0, iy = swap ? 0 : 1;
    const Real X0 = std::round(points[0].local[ix]), Y0 = std::round(points[0].local[iy]);
    calibration::CommonPointList list;
    for (std::size_t i = 0; i < plane.size(); ++i) {
        list.Add(plane[i].x - x0, plane[i].y - y0, points[i].local[ix] - X0,
                 points[i].local[iy] - Y0, points[i].name);
    }
    std::optional<core::ParameterSet> set;
    try {
        set = calibration::SolveParameterSet(list, calibration::PointOrientation::AsEntered);
    } catch (const core::Error &) {
        return std::nullopt;
    }
    if (!set) {
        return std::nullopt;
    }
    const core::PreparedTransform forward(*set, core::TransformDirection::Forward);
    Real squares = 0;
    for (std::size_t i = 0; i < plane.size(); ++i) {
        const core::Point fitted = forward.Apply(plane[i].x - x0, plane[i].y - y0);
        const Real vx = fitted.first - (points[i].local[ix] - X0);
        const Real vy = fitted.second - (points[i].local[iy] - Y0);
        squares += vx * vx + vy * vy;
    }
    return squares;
}

// The distance of easting @p y from the central meridian of @p plane (m).
Real FromCentralMeridian(const geodesy::Reference &plane, Real y) {
    Real prefix = 0;
    if (plane.prefix && plane.zone > 0) {
        prefix = static_cast<Real>(plane.zone) * 1000000;
    }
    return (y - prefix - plane.falseEasting) / plane.k0;
}

// What the size of the site tells of its model: the Gauss–Krüger scale
// across the calibrated area and the spread of a quadratic height surface.
void JudgeSize(SiteSolution &solution) {
    const Site &site = solution.site;
    const Real r2 = 2 * kEarthRadiusMetres * kEarthRadiusMetres;
    const Real yc = FromCentralMeridian(site.plane, site.centreY);
    Real distortion = 0;
    for (const PlanePosition &v : site.area.vertices) {
        const Real y = FromCentralMeridian(site.plane, v[1]);
        distortion = std::max(distortion, std::fabs(y * y - yc * yc) / r2);
    }
    solution.planeDistortion = distortion;
    solution.planeDistortionWarning = distortion > kPlaneDistortionLimit;
    solution.quadraticTooLarge = site.height == HeightModel::Quadratic &&
                                 AreaDiameter(HeightArea(site)) > kQuadraticSpreadMetres;
}

} // namespace

namespace {

SiteSolution SolveFromAll(const std::vector<SitePoint> &points, const SiteSolveOptions &options,
                          Prediction &prediction) {
    RequireGaussKrugerPlane(options.plane, geodesy::ReferenceText(options.plane));
    const std::size_t n = points.size();
    if (n < 2) {
        RefuseTooFew("4p", "the four plane parameters of a site", 2, n);
    }
    SiteSolution solution;
    solution.requested = options.height;
    Site &site = solution.site;
    site.source = options.source;
    site.plane = options.plane;
    site.shift = options.shift;
    if (site.shift) {
        site.shiftInverted =
            geodesy::ShiftUsedInverted(*site.shift, site.source.ellipsoid, site.plane.ellipsoid);
    }

    HeightModel model = HeightModel::None;
    switch (options.height) {
    case HeightRequest::None:
        model = HeightModel::None;
        break;
    case HeightRequest::Fixed:
        model = HeightModel::Fixed;
        break;
    case HeightRequest::Plane:
        model = HeightModel::Plane;
        break;
    case HeightRequest::Quadratic:
        model = HeightModel::Quadratic;
        break;
    case HeightRequest::Auto:
        model = AutoModel(n);
        break;
    }
    if (n < static_cast<std::size_t>(CoefficientCount(model))) {
        RefuseTooFew(HeightModelText(model),
                     "the height model " + std::string(HeightModelText(model)),
                     CoefficientCount(model), n);
    }

    // Step 1: every point onto the plane.
    Site planeOnly = site;
    planeOnly.parameters = {0, 0, 1, 0};
    const SiteConverter toPlane(planeOnly);
    std::vector<PlanePoint> plane(n);
    for (std::size_t i = 0; i < n; ++i) {
        try {
            const geodesy::Coordinates p = toPlane.ToPlane(points[i].source);
            plane[i] = {p[0], p[1], p[2]};
        } catch (const core::Error &e) {
            throw e.WithPrefix("common point " + points[i].name + ": ");
        }
    }
    for (const SitePoint &point : points) {
        for (const Real c : point.local) {
            if (!core::InCoordinateRange(c)) {
                throw core::Error(core::ErrorKind::CommonPointOutOfRange, {point.name},
                                  "common point " + point.name +
                                      " has local coordinates out of range");
            }
        }
    }
    RefuseCoincident(points, plane);

    // Step 2: the four parameters by the least squares of the
    // four-parameter sets, about a false origin on either side (the first
    // point to the whole metre). That solver centres the sources but takes
    // the targets as they are, so that a y′ with a zone prefix (3.8·10⁷ m)
    // times the rounding left in Σ(y′ − ȳ′) costs c some 10⁻¹²; about the
    // false origin the differences are exact and that loss is gone.
    const Real x0 = std::round(plane[0].x), y0 = std::round(plane[0].y);
    const Real X0 = std::round(points[0].local[0]), Y0 = std::round(points[0].local[1]);
    calibration::CommonPointList list;
    for (std::size_t i = 0; i < n; ++i) {
        list.Add(plane[i].x - x0, plane[i].y - y0, points[i].local[0] - X0, points[i].local[1] - Y0,
                 points[i].name);
    }
    const core::ParameterSet reduced =
        *calibration::SolveParameterSet(list, calibration::PointOrientation::AsEntered);
    // X − X0 = a′ + c·(x′ − x0) + d·(y′ − y0): back to the plane's origin.
    site.parameters.c = reduced.c;
    site.parameters.d = reduced.d;
    site.parameters.a = X0 + ((reduced.a - reduced.c * x0) - reduced.d * y0);
    site.parameters.b = Y0 + ((reduced.b - reduced.c * y0) + reduced.d * x0);
    const core::ParameterSet &set = site.parameters;
    calibration::RequireScale(set, "the site");
    solution.scale = std::sqrt(set.c * set.c + set.d * set.d);
    solution.scalePpm = (solution.scale - 1) * 1e6L;
    solution.rotationSeconds = std::atan2(set.d, set.c) * kSecondsPerRadian;
    solution.scaleWarning = std::fabs(solution.scalePpm) > kScaleWarningPpm;
    solution.scaleFarFromOne = std::fabs(solution.scale - 1) > kScaleFarFromOne;

    // The centroid, and the moments about it: W for the plane's normal
    // matrix, the axes of inertia for the spread.
    Real sumX = 0, sumY = 0;
    for (const PlanePoint &p : plane) {
        sumX += p.x;
        sumY += p.y;
    }
    const Real count = static_cast<Real>(n);
    site.centreX = sumX / count;
    site.centreY = sumY / count;
    Real sxx = 0, syy = 0, sxy = 0;
    for (const PlanePoint &p : plane) {
        const Real dx = p.x - site.centreX;
        const Real dy = p.y - site.centreY;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const Real w = sxx + syy;
    const Real half = std::hypot((sxx - syy) / 2, sxy);
    const Real largest = w / 2 + half;
    const Real smallest = std::max<Real>(w / 2 - half, 0);
    solution.spreadAlong = std::sqrt(largest / count);
    solution.spreadAcross = std::sqrt(smallest / count);
    solution.nearlyOnALine =
        n >= 3 && solution.spreadAcross < kNearlyOnALine * solution.spreadAlong;

    // The calibrated area: every point here takes part in both the plane
    // and the height surface, so one hull serves both.
    std::vector<PlanePosition> positions;
    positions.reserve(n);
    for (const PlanePoint &p : plane) {
        positions.push_back({p.x, p.y});
    }
    site.area = ConvexHull(positions);
    site.heightArea.reset();

    const core::PreparedTransform forward(set, core::TransformDirection::Forward);
    solution.residuals.resize(n);
    solution.usedCount = n;
    Real planeSquares = 0;
    std::vector<Real> planeLeverage(n);
    for (std::size_t i = 0; i < n; ++i) {
        SiteResidual &r = solution.residuals[i];
        r.name = points[i].name;
        const core::Point fitted = forward.Apply(plane[i].x, plane[i].y);
        r.vx = fitted.first - points[i].local[0];
        r.vy = fitted.second - points[i].local[1];
        r.horizontal = std::hypot(r.vx, r.vy);
        planeSquares += r.vx * r.vx + r.vy * r.vy;
        const Real dx = plane[i].x - site.centreX;
        const Real dy = plane[i].y - site.centreY;
        const Real leverage = 1 / count + (dx * dx + dy * dy) / w;
        planeLeverage[i] = leverage;
        if (1 - leverage > kNoCheck) {
            r.checkX = r.vx / (1 - leverage);
            r.checkY = r.vy / (1 - leverage);
            r.checkHorizontal = r.horizontal / (1 - leverage);
        }
    }
    solution.planeRedundancy = static_cast<int>(2 * n) - 4;
    if (solution.planeRedundancy > 0) {
        const Real sigma0 = std::sqrt(planeSquares / solution.planeRedundancy);
        solution.planeSigma0 = sigma0;
        // a = a′ − c·x̄′ − d·ȳ′ with a′ the translation at the centroid; a′,
        // c and d are uncorrelated with variances σ₀²/n, σ₀²/W, σ₀²/W.
        const Real atOrigin =
            sigma0 *
            std::sqrt(1 / count + (site.centreX * site.centreX + site.centreY * site.centreY) / w);
        const Real factor = sigma0 / std::sqrt(w);
        solution.planeDeviations = std::array<Real, 4>{
            atOrigin, atOrigin, factor / solution.scale * kSecondsPerRadian, factor};
    }
    // Local x and y given the wrong way round make a mirror image, which no
    // similarity fits: the plane fitted to them exchanged tells.
    if (solution.planeRedundancy > 0) {
        if (const std::optional<Real> swapped = PlaneSquares(plane, points, true)) {
            solution.swappedSigma0 = std::sqrt(*swapped / solution.planeRedundancy);
            solution.swapWarning = !solution.nearlyOnALine &&
                                   *solution.planeSigma0 >= kSwapSigmaFloor &&
                                   *solution.swappedSigma0 * kSwapRatio < *solution.planeSigma0;
        }
    }
    // Without a point the plane loses its two equations.
    for (std::size_t i = 0; i < n; ++i) {
        SiteResidual &r = solution.residuals[i];
        r.horizontalTest =
            SnoopInSolve(r.checkHorizontal, r.horizontal * r.horizontal, planeLeverage[i],
                         planeSquares, solution.planeRedundancy - 2, 2);
        r.horizontalSuspect = r.horizontalTest && r.horizontalTest->marked;
    }

    // Step 3: the height anomaly.
    std::vector<Real> anomaly(n);
    for (std::size_t i = 0; i < n; ++i) {
        anomaly[i] = plane[i].h - points[i].local[2];
    }
    std::optional<HeightFit> fit;
    if (model != HeightModel::None) {
        fit = FitHeight(plane, anomaly, site.centreX, site.centreY, model);
        while (!fit && options.height == HeightRequest::Auto && model != HeightModel::Fixed) {
            if (!solution.steppedDownFrom) {
                solution.steppedDownFrom = model;
            }
            model = Lower(model);
            fit = FitHeight(plane, anomaly, site.centreX, site.centreY, model);
        }
        if (!fit) {
            throw core::Error(
                core::ErrorKind::SitePointsOnALine, {std::string(HeightModelText(model))},
                "the common points do not determine " + std::string(ModelWords(model)) +
                    ": they lie on a line (or close to one)" +
                    (model == HeightModel::Quadratic ? " or a conic" : "") +
                    "; use a lower height model, or add points off it");
        }
    }
    site.height = model;
    const auto m = static_cast<std::size_t>(CoefficientCount(model));
    if (fit) {
        site.coefficients = fit->coefficients;
    }
    Real heightSquares = 0;
    std::vector<Real> heightLeverage(n);
    for (std::size_t i = 0; i < n; ++i) {
        SiteResidual &r = solution.residuals[i];
        const Real zeta = HeightAnomaly(site, plane[i].x, plane[i].y);
        r.vh = anomaly[i] - zeta; // (h′ − ζ) − H
        heightSquares += r.vh * r.vh;
        const Real leverage = fit ? HeightFactor(*fit, fit->rows[i], m) : 0;
        heightLeverage[i] = leverage;
        if (1 - leverage > kNoCheck) {
            r.checkH = r.vh / (1 - leverage);
        }
    }
    solution.heightRedundancy = static_cast<int>(n - m);
    if (solution.heightRedundancy > 0) {
        const Real sigma0 = std::sqrt(heightSquares / solution.heightRedundancy);
        solution.heightSigma0 = sigma0;
        if (fit) {
            std::array<Real, 6> deviations{};
            for (std::size_t k = 0; k < m; ++k) {
                deviations[k] = sigma0 * std::sqrt(std::max<Real>(fit->q[k][k], 0));
            }
            solution.heightDeviations = deviations;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        SiteResidual &r = solution.residuals[i];
        // Without a height model the residual is the height anomaly itself:
        // nothing was fitted that a point could spoil.
        if (model != HeightModel::None) {
            r.heightTest = SnoopInSolve(r.checkH, r.vh * r.vh, heightLeverage[i], heightSquares,
                                        solution.heightRedundancy - 1, 1);
        }
        r.heightSuspect = r.heightTest && r.heightTest->marked;
    }
    JudgeSize(solution);
    prediction.count = count;
    prediction.w = w;
    prediction.fit = std::move(fit);
    prediction.m = m;
    return solution;
}

} // namespace

SiteSolution SolveSite(const std::vector<SitePoint> &points, const SiteSolveOptions &options) {
    std::vector<SitePoint> used;
    for (const SitePoint &point : points) {
        if (point.used) {
            used.push_back(point);
        }
    }
    Prediction prediction;
    SiteSolution solution = SolveFromAll(used, options, prediction);
    if (used.size() == points.size()) {
        return solution;
    }
    // The points left out, predicted by the site.
    const Site &site = solution.site;
    const SiteConverter converter(site);
    Site planeOnly = site;
    planeOnly.parameters = {0, 0, 1, 0};
    const SiteConverter toPlane(planeOnly);
    std::vector<SiteResidual> residuals;
    std::size_t next = 0;
    for (const SitePoint &point : points) {
        if (point.used) {
            residuals.push_back(std::move(solution.residuals[next++]));
            continue;
        }
        SiteResidual r;
        r.name = point.name;
        r.used = false;
        LocalCoordinates predicted{};
        geodesy::Coordinates onPlane{};
        try {
            predicted = converter.Forward(point.source);
            onPlane = toPlane.ToPlane(point.source);
        } catch (const core::Error &e) {
            throw e.WithPrefix("common point " + point.name + ": ");
        }
        r.vx = predicted[0] - point.local[0];
        r.vy = predicted[1] - point.local[1];
        r.horizontal = std::hypot(r.vx, r.vy);
        r.vh = predicted[2] - point.local[2];
        r.checkX = r.vx;
        r.checkY = r.vy;
        r.checkHorizontal = r.horizontal;
        r.checkH = r.vh;
        const Real dx = onPlane[0] - site.centreX;
        const Real dy = onPlane[1] - site.centreY;
        if (solution.planeSigma0) {
            const Real q = 1 / prediction.count + (dx * dx + dy * dy) / prediction.w;
            r.horizontalTest =
                core::SnoopResidual(r.horizontal, *solution.planeSigma0 * std::sqrt(1 + q),
                                    solution.planeRedundancy, 2);
        }
        if (solution.heightSigma0 && site.height != HeightModel::None) {
            const Real q =
                prediction.fit
                    ? HeightFactor(*prediction.fit, HeightRow(dx / 1000, dy / 1000), prediction.m)
                    : 0;
            r.heightTest = core::SnoopResidual(r.vh, *solution.heightSigma0 * std::sqrt(1 + q),
                                               solution.heightRedundancy, 1);
        }
        r.horizontalSuspect = r.horizontalTest && r.horizontalTest->marked;
        r.heightSuspect = r.heightTest && r.heightTest->marked;
        residuals.push_back(std::move(r));
    }
    solution.residuals = std::move(residuals);
    return solution;
}

double CentroidMeridian(const std::vector<SitePoint> &points, const geodesy::Reference &source) {
    if (points.empty()) {
        throw core::Error("no common point gives a central meridian");
    }
    geodesy::Reference blh;
    blh.ellipsoid = source.ellipsoid;
    blh.form = geodesy::Form::Blh;
    const geodesy::Chain toBlh(source, blh);
    Real sum = 0;
    for (const SitePoint &point : points) {
        try {
            sum += toBlh.Convert(point.source)[1];
        } catch (const core::Error &e) {
            throw e.WithPrefix("common point " + point.name + ": ");
        }
    }
    const Real minutes = std::round(sum / static_cast<Real>(points.size()) * 60);
    return static_cast<double>(minutes / 60);
}

std::vector<SitePoint> ReadSitePoints(std::string_view text, const geodesy::Reference &source,
                                      geodesy::AngleFormat angles) {
    // The local x y H read as the numbers of a plane.
    geodesy::Reference local = source;
    local.form = geodesy::Form::Gk;
    std::vector<SitePoint> points;
    for (const geodesy::CommonPointTexts &row :
         geodesy::ReadCommonPointTable(text, &source, angles).points) {
        try {
            if (row.cells < 7) {
                throw core::Error("a common point needs a name, three source coordinates and "
                                  "the local x y H, " +
                                  std::to_string(row.cells) + " fields found");
            }
            SitePoint point;
            point.name = row.name;
            for (std::size_t k = 0; k < 3; ++k) {
                const int index = static_cast<int>(k);
                point.source[k] =
                    geodesy::ReadCoordinateField(row.coordinates[k], source, index, angles);
                point.local[k] =
                    geodesy::ReadCoordinateField(row.coordinates[k + 3], local, index, angles);
            }
            points.push_back(std::move(point));
        } catch (const core::Error &e) {
            throw e.WithPrefix("line " + std::to_string(row.line) + ": ");
        }
    }
    return points;
}

} // namespace site
