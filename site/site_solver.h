#pragma once

#include "site.h"

#include "geodesy/angle_text.h"
#include "geodesy/chain.h"
#include "geodesy/reference.h"
#include "geodesy/shift.h"

#include "core/data_snooping.h"
#include "core/real.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The least-squares solution of a site from common points, with the check
// residual of every point.
namespace site {

/// One common point of a site: its coordinates in the source reference
/// (already read as numbers, in the order of that reference) and on the
/// local grid.
struct SitePoint {
    std::string name;
    geodesy::Coordinates source{};
    LocalCoordinates local{}; ///< x (north), y (east), H (m)
    /// Whether the point takes part in the solve (参与解算). One left out
    /// is predicted by the site the others give: its residuals tell how
    /// well the site fits a point it has not seen.
    bool used = true;
};

/// Reads the common points of a site from @p text, one a line: the name,
/// the three coordinates in @p source (B L h, X Y Z or x y h; angles as
/// geodesy::ReadAngle in @p angles) and the local x y H, separated as the
/// rows of geodesy::ReadCommonPointTable (commas or blanks; tabs keep empty
/// cells), blank lines and "#" comments skipped, a first line whose source
/// coordinates are not numbers taken as a header. Later fields are dropped.
/// @throws core::Error "line N: …" for a line that cannot be read
std::vector<SitePoint> ReadSitePoints(std::string_view text, const geodesy::Reference &source,
                                      geodesy::AngleFormat angles);

/// The central meridian a site's plane takes unless told otherwise: the
/// mean longitude of @p points (given in @p source, any form) rounded to
/// the whole minute, in degrees; so the plane's scale error over the site
/// stays at its least. Points left out of the solve count too.
/// @throws core::Error when there is no point, or as geodesy::Chain for a
///         point that cannot be converted (naming it)
double CentroidMeridian(const std::vector<SitePoint> &points, const geodesy::Reference &source);

/// What to solve.
struct SiteSolveOptions {
    geodesy::Reference source;
    std::optional<geodesy::Shift> shift; ///< to the plane's ellipsoid
    geodesy::Reference plane;            ///< a Gauss–Krüger reference
    HeightRequest height = HeightRequest::Auto;
};

/// How one common point fits the site: fitted − given (metres), and its
/// check residual, the same for the site solved again without the point.
struct SiteResidual {
    std::string name;
    /// Whether the point took part in the solve; for one that did not, the
    /// residuals are those of the site solved from the others, and so are
    /// the check residuals.
    bool used = true;
    core::Real vx = 0, vy = 0;
    core::Real horizontal = 0; ///< √(vx² + vy²)
    core::Real vh = 0;
    /// The check residuals; none where the other points cannot solve the
    /// site (its model needs this point: two points for the plane, the
    /// height model's minimum, or the others on a line).
    std::optional<core::Real> checkX, checkY, checkHorizontal;
    std::optional<core::Real> checkH;
    /// The check residuals judged by core::SnoopResidual: divided by their
    /// standard deviations from the solve without the point (for a point
    /// left out, from the solve itself, the prediction's variance included),
    /// with the limit they are judged against; none where that solve leaves
    /// no degree of freedom to judge them by.
    std::optional<core::SnoopedResidual> horizontalTest, heightTest;
    bool horizontalSuspect = false; ///< horizontalTest marked it ("超限")
    bool heightSuspect = false;     ///< heightTest marked it ("超限")
};

/// Above this scale difference the plane fit most likely joins points on
/// different ellipsoids or projected about another central meridian.
inline constexpr core::Real kScaleWarningPpm = 200;

/// Points whose spread across their main direction is below this share of
/// the spread along it lie nearly on a line.
inline constexpr core::Real kNearlyOnALine = 0.05L;

/// Beyond this scale difference |K − 1| (1 %, 10 000 ppm) the scale is no
/// small correction: the report gives K itself and says it is far from 1
/// (local coordinates in other units, or points matched wrongly), not a
/// number of ppm.
inline constexpr core::Real kScaleFarFromOne = 0.01L;

/// A quadratic height surface is trusted over at most this diameter of the
/// area of its points (m): beyond some 20 km the height anomaly of a
/// Chinese site (a geoid slope of up to some 10⁻⁵, bending over tens of
/// kilometres) is no longer a quadratic, and the surface fits the points
/// while it swings between them.
inline constexpr core::Real kQuadraticSpreadMetres = 20000;

/// The four parameters carry one scale across the site, while the
/// Gauss–Krüger scale grows as 1 + y²/(2R²) with the distance y from the
/// central meridian. Above this difference of that scale between a corner
/// of the calibrated area and its centroid the plane cannot follow it.
inline constexpr core::Real kPlaneDistortionLimit = 1.0L / 20000;

/// R of the Gauss–Krüger scale 1 + y²/(2R²): the mean radius of the earth
/// (m). The limit above needs no better than 1 % of it.
inline constexpr core::Real kEarthRadiusMetres = 6371000;

/// When the plane fitted with the local x and y exchanged has a σ₀ this many
/// times smaller, the local coordinates were most likely given as y x.
inline constexpr core::Real kSwapRatio = 100;

/// ... and only when the plane's σ₀ itself is at least this (m): a site
/// that fits to a centimetre is no swapped one.
inline constexpr core::Real kSwapSigmaFloor = 0.01L;

/// A solved site and its report figures.
struct SiteSolution {
    Site site;
    HeightRequest requested = HeightRequest::Auto;
    /// Auto chose a lower model than its rule because the points do not
    /// determine the higher one (they lie on a line): the model it would
    /// have taken.
    std::optional<HeightModel> steppedDownFrom;

    core::Real scale = 0;           ///< K = √(c² + d²)
    core::Real scalePpm = 0;        ///< (K − 1)·10⁶
    core::Real rotationSeconds = 0; ///< θ = atan2(d, c) in arc seconds
    /// Standard deviations of a, b (m), θ (″) and K; none without
    /// redundancy (two points).
    std::optional<std::array<core::Real, 4>> planeDeviations;
    /// Standard deviations of the height coefficients (as many as the
    /// model has); none without redundancy.
    std::optional<std::array<core::Real, 6>> heightDeviations;

    std::optional<core::Real> planeSigma0;  ///< √(Σ(vx² + vy²)/(2n − 4))
    int planeRedundancy = 0;                ///< 2n − 4
    std::optional<core::Real> heightSigma0; ///< √(Σvh²/(n − m))
    int heightRedundancy = 0;               ///< n − m

    std::vector<SiteResidual> residuals; ///< in the order of the points
    std::size_t usedCount = 0;           ///< the points that took part

    /// The spread of the plane points (x′ y′) along and across their main
    /// direction: the root mean square distances from the centroid along
    /// the two axes of inertia (m).
    core::Real spreadAlong = 0;
    core::Real spreadAcross = 0;
    bool nearlyOnALine = false; ///< spreadAcross < kNearlyOnALine · spreadAlong
    bool scaleWarning = false;  ///< |scalePpm| > kScaleWarningPpm
    /// |K − 1| > kScaleFarFromOne: K shown as it is, not in ppm.
    bool scaleFarFromOne = false;

    /// The largest difference of the Gauss–Krüger scale 1 + y²/(2R²)
    /// between a vertex of the calibrated area and its centroid (y from the
    /// central meridian, R = kEarthRadiusMetres), and whether it exceeds
    /// kPlaneDistortionLimit.
    core::Real planeDistortion = 0;
    bool planeDistortionWarning = false;
    /// The height surface is quadratic and its points spread over more than
    /// kQuadraticSpreadMetres (the diameter of their area).
    bool quadraticTooLarge = false;
    /// σ₀ of the plane fitted with the local x and y exchanged (with
    /// redundancy), and whether it is kSwapRatio times smaller than
    /// planeSigma0 (which is at least kSwapSigmaFloor, and the points not
    /// nearly on a line): "本地坐标 x、y 可能颠倒".
    std::optional<core::Real> swappedSigma0;
    bool swapWarning = false;
};

/// Solves a site from @p points.
///
/// Step 1 takes every point through SiteConverter::ToPlane. Step 2 solves
/// the four parameters by calibration::SolveParameterSet, the unweighted
/// least squares of the four-parameter sets (2n equations, centred on the
/// centroid); its normal matrix about the centroid is diag(n, n, W, W) with
/// W = Σ(Δx′² + Δy′²), from which the standard deviations follow. Step 3
/// fits the height anomaly ζ = h′ − H by unweighted least squares on u, v
/// (kilometres from the centroid of x′ y′), the normal equations solved by
/// Cholesky in 80-bit precision.
///
/// The check residual of a point is the residual of the site solved without
/// it, from the hat matrix H = A·(AᵀA)⁻¹·Aᵀ rather than n new solves: for
/// the height e′ = e / (1 − hᵢᵢ); for the plane the 2×2 block of point i is
/// hᵢ·I with hᵢ = 1/n + (Δx′ᵢ² + Δy′ᵢ²)/W, so (vx, vy)′ = (vx, vy)/(1 − hᵢ).
/// The check uses the model the site was solved with.
///
/// A point is marked "超限" by core::SnoopResidual: its check residual over
/// that residual's standard deviation σ_d = σ₀⁽⁻ⁱ⁾/√(1 − hᵢ), σ₀⁽⁻ⁱ⁾ the
/// unit-weight σ of the solve without it (Σv² − v²ᵢ/(1 − hᵢ) over the
/// redundancy less what the point gave: 2 for the plane, 1 for the height),
/// horizontally and vertically apart.
///
/// Only the points marked used take part; a point left out gets, as its
/// residuals and its check residuals alike, the misfit of the site solved
/// from the others, judged against σ₀·√(1 + q) with q the variance factor
/// of the prediction at the point. The counts of points the refusals speak
/// of are those taking part.
///
/// The calibrated area (Site::area) is the convex hull of the points taking
/// part, on the plane x′ y′. Besides the fit the solve judges the site's
/// size and the local coordinates: the Gauss–Krüger scale across that area
/// (kPlaneDistortionLimit), a quadratic surface over more than
/// kQuadraticSpreadMetres, a scale far from 1 (kScaleFarFromOne), and the
/// plane fitted once more with the local x and y exchanged (kSwapRatio).
///
/// @throws core::Error for a plane that is no Gauss–Krüger form, a point
///         step 1 cannot convert (naming it), fewer points than the plane
///         (2) or the height model asked for (1, 3, 6) needs, two points
///         closer than 1 mm on the plane (naming both), points on a line for
///         a height plane or that do not determine a quadratic surface, a
///         scale K of zero (calibration::RequireScale: all local x y alike)
SiteSolution SolveSite(const std::vector<SitePoint> &points, const SiteSolveOptions &options);

} // namespace site
