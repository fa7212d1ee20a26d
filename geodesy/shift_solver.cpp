#include "shift_solver.h"

#include "chain.h"
#include "geodetic_lines.h"
#include "point_table.h"
#include "projection.h"

#include "core/error.h"
#include "core/least_squares.h"

#include <algorithm>
#include <cmath>

namespace geodesy {

namespace {

using core::Real;
using Matrix3 = std::array<std::array<Real, 3>, 3>;
using core::Square;

constexpr int kMaxIterations = 50;

Real Distance(const Xyz &a, const Xyz &b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

Xyz Multiply(const Matrix3 &m, const Xyz &v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

void CheckPoints(const std::vector<CommonPoint> &points, bool seven) {
    const std::size_t needed = seven ? 3 : 1;
    if (points.size() < needed) {
        throw core::Error(
            core::ErrorKind::TooFewCommonPoints,
            {seven ? "7" : "3", std::to_string(needed), std::to_string(points.size())},
            std::string(seven ? "seven parameters need at least three common points"
                              : "three parameters need at least one common point") +
                ", " + std::to_string(points.size()) + " given");
    }
    for (const CommonPoint &p : points) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (!core::InCoordinateRange(p.source[k]) || !core::InCoordinateRange(p.target[k])) {
                throw core::Error(core::ErrorKind::CommonPointOutOfRange, {p.name},
                                  "common point " + p.name + " has coordinates out of range");
            }
        }
    }
    // Two points in one place give no information about the rotation or the
    // scale and are most often a point typed twice: on either side.
    for (const bool target : {false, true}) {
        std::vector<Xyz> side;
        side.reserve(points.size());
        for (const CommonPoint &p : points) {
            side.push_back(target ? p.target : p.source);
        }
        if (const auto pair = core::FindCoincident(side)) {
            const CommonPoint &first = points[pair->first];
            const CommonPoint &second = points[pair->second];
            throw core::Error(core::ErrorKind::CommonPointsCoincide, {first.name, second.name},
                              "common points " + first.name + " and " + second.name + " coincide");
        }
    }
}

// Both point sets centred on their own centroids: raw geocentric coordinates
// make the normal matrix singular to working precision.
struct CentredPoints {
    Xyz sourceCentroid{0, 0, 0};
    Xyz targetCentroid{0, 0, 0};
    std::vector<Xyz> source;
    std::vector<Xyz> target;
};

CentredPoints Centre(const std::vector<CommonPoint> &points) {
    const std::size_t n = points.size();
    CentredPoints centred;
    Xyz &c1 = centred.sourceCentroid;
    Xyz &c2 = centred.targetCentroid;
    for (const CommonPoint &p : points) {
        for (std::size_t k = 0; k < 3; ++k) {
            c1[k] += p.source[k];
            c2[k] += p.target[k];
        }
    }
    for (std::size_t k = 0; k < 3; ++k) {
        c1[k] /= static_cast<Real>(n);
        c2[k] /= static_cast<Real>(n);
    }
    centred.source.resize(n);
    centred.target.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            centred.source[i][k] = points[i].source[k] - c1[k];
            centred.target[i][k] = points[i].target[k] - c2[k];
        }
    }
    return centred;
}

// The largest distance between two source points.
Real Extent(const std::vector<CommonPoint> &points) {
    Real extent = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            extent = std::max(extent, Distance(points[i].source, points[j].source));
        }
    }
    return extent;
}

// The unknowns of the centred problem: T' (the translation between the
// centred sets, m), ε (radians) and s (the scale difference), in that order.
using Unknowns = std::array<Real, 7>;

// The rotation matrix at the unknowns' ε and its derivatives ∂R/∂εk.
struct Rotation {
    Matrix3 matrix{};
    std::array<Matrix3, 3> derivative{};
};

// ∂R/∂εk: exact for the small-angle matrix, which is linear in ε; a central
// difference (error ~h²·ε) for the exact one.
Rotation RotationAt(const Unknowns &p, const ShiftSolveOptions &options) {
    Rotation rotation;
    rotation.matrix = RotationMatrix(p[3], p[4], p[5], options.convention, options.exact);
    constexpr Real h = 1e-6L;
    for (std::size_t k = 0; k < 3; ++k) {
        std::array<Real, 3> plus{p[3], p[4], p[5]}, minus{p[3], p[4], p[5]};
        plus[k] += h;
        minus[k] -= h;
        const Matrix3 a =
            RotationMatrix(plus[0], plus[1], plus[2], options.convention, options.exact);
        const Matrix3 b =
            RotationMatrix(minus[0], minus[1], minus[2], options.convention, options.exact);
        for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t c = 0; c < 3; ++c) {
                rotation.derivative[k][r][c] = (a[r][c] - b[r][c]) / (2 * h);
            }
        }
    }
    return rotation;
}

// The normal equations Aᵀ·A·δ = Aᵀ·w of the model linearised at @p p
// (u unknowns: 3 translations, or 7 with the rotation @p rotation at p).
struct NormalEquations {
    Square<7> matrix{};
    std::array<Real, 7> right{};
};

// The rows of the design matrix for the three components of a point at
// @p x1 (centred), and the point the model computes there.
struct DesignRows {
    std::array<std::array<Real, 7>, 3> a{};
    Xyz computed{};
};

DesignRows Design(const Xyz &x1, const Unknowns &p, std::size_t u, const Rotation &rotation) {
    DesignRows rows;
    rows.computed = {p[0] + x1[0], p[1] + x1[1], p[2] + x1[2]};
    for (std::size_t k = 0; k < 3; ++k) {
        rows.a[k][k] = 1;
    }
    if (u == 7) {
        const Xyz rx = Multiply(rotation.matrix, x1);
        for (std::size_t k = 0; k < 3; ++k) {
            rows.computed[k] = p[k] + (1 + p[6]) * rx[k];
            rows.a[k][6] = rx[k];
        }
        for (std::size_t e = 0; e < 3; ++e) {
            const Xyz d = Multiply(rotation.derivative[e], x1);
            for (std::size_t k = 0; k < 3; ++k) {
                rows.a[k][3 + e] = (1 + p[6]) * d[k];
            }
        }
    }
    return rows;
}

NormalEquations Normals(const CentredPoints &centred, const Unknowns &p, std::size_t u,
                        const Rotation &rotation) {
    NormalEquations normals;
    for (std::size_t i = 0; i < centred.source.size(); ++i) {
        const DesignRows rows = Design(centred.source[i], p, u, rotation);
        const auto &a = rows.a;
        for (std::size_t k = 0; k < 3; ++k) {
            const Real misclosure = centred.target[i][k] - rows.computed[k];
            for (std::size_t r = 0; r < u; ++r) {
                normals.right[r] += a[k][r] * misclosure;
                for (std::size_t c = 0; c < u; ++c) {
                    normals.matrix[r][c] += a[k][r] * a[k][c];
                }
            }
        }
    }
    return normals;
}

// The centred problem solved: the unknowns, the inverse normal matrix at
// them and the rotation there.
struct CentredSolution {
    Unknowns p{};
    Square<7> q{};
    Rotation rotation;
    int iterations = 0;
};

// Gauss–Newton until the corrections' effect at the points (@p size, the
// points' extent, turns radians into metres) falls below 10⁻¹² m; three
// parameters are linear and solved in one step.
CentredSolution SolveCentred(const CentredPoints &centred, const ShiftSolveOptions &options,
                             std::size_t u, Real size) {
    CentredSolution solution;
    Unknowns &p = solution.p;
    bool converged = false;
    for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
        solution.iterations = iteration;
        if (u == 7) {
            solution.rotation = RotationAt(p, options);
        }
        const NormalEquations normals = Normals(centred, p, u, solution.rotation);
        if (!core::InvertNormals(normals.matrix, u, solution.q)) {
            throw core::Error(core::ErrorKind::CommonPointsOnALine, {std::to_string(u)},
                              "the common points lie on one line (or too close together): " +
                                  std::string(u == 7 ? "seven" : "three") +
                                  " parameters cannot be solved from them");
        }
        Real largest = 0;
        for (std::size_t r = 0; r < u; ++r) {
            Real delta = 0;
            for (std::size_t c = 0; c < u; ++c) {
                delta += solution.q[r][c] * normals.right[c];
            }
            p[r] += delta;
            // The correction's effect at the points, in metres.
            largest = std::max(largest, std::fabs(delta) * (r < 3 ? 1 : size));
        }
        if (!std::isfinite(largest)) {
            break;
        }
        if (largest < 1e-12L) {
            converged = true;
            break;
        }
        if (u == 3) {
            converged = true; // linear: one step is the solution
            break;
        }
    }
    if (!converged) {
        throw core::Error(core::ErrorKind::ShiftSolveDiverges, {},
                          "the solution of the datum shift does not converge");
    }
    if (u == 7) {
        solution.rotation = RotationAt(p, options);
    } else {
        solution.rotation.matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    }
    return solution;
}

// The shift between the uncentred sets: T = c₂ + T' − (1 + s)·R·c₁.
Shift UncentredShift(const CentredSolution &solved, const CentredPoints &centred, std::size_t u,
                     const ShiftSolveOptions &options) {
    const Unknowns &p = solved.p;
    const Xyz &c2 = centred.targetCentroid;
    const Real scale = u == 7 ? 1 + p[6] : 1;
    const Xyz rc1 = Multiply(solved.rotation.matrix, centred.sourceCentroid);
    Shift shift;
    shift.sevenParameters = u == 7;
    shift.convention = options.convention;
    shift.exact = options.exact;
    shift.dx = c2[0] + p[0] - scale * rc1[0];
    shift.dy = c2[1] + p[1] - scale * rc1[1];
    shift.dz = c2[2] + p[2] - scale * rc1[2];
    if (u == 7) {
        shift.rx = p[3] / kRadiansPerArcSecond;
        shift.ry = p[4] / kRadiansPerArcSecond;
        shift.rz = p[5] / kRadiansPerArcSecond;
        shift.ppm = p[6] * 1e6L;
    }
    return shift;
}

// Fitted − given at every point, through the very set that is reported, as
// geocentric components and as east, north and up at the target point (the
// axes from GeographicLib's rotation matrix there).
std::vector<ShiftResidual> Residuals(const std::vector<CommonPoint> &points, const Shift &shift,
                                     const Ellipsoid &targetEllipsoid) {
    const PreparedShift prepared(shift);
    const GeocentricConverter converter(targetEllipsoid);
    std::vector<ShiftResidual> residuals;
    residuals.reserve(points.size());
    for (const CommonPoint &point : points) {
        const Xyz fitted = prepared.Apply(point.source);
        ShiftResidual r;
        r.name = point.name;
        r.vX = fitted[0] - point.target[0];
        r.vY = fitted[1] - point.target[1];
        r.vZ = fitted[2] - point.target[2];
        r.length = std::sqrt(r.vX * r.vX + r.vY * r.vY + r.vZ * r.vZ);
        const std::array<double, 9> m = converter.EastNorthUpAxes(
            static_cast<double>(point.target[0]), static_cast<double>(point.target[1]),
            static_cast<double>(point.target[2]));
        // The local components are the residual's projections on the axes,
        // the columns of the matrix.
        const auto along = [&](std::size_t column) {
            return static_cast<Real>(m[column]) * r.vX + static_cast<Real>(m[3 + column]) * r.vY +
                   static_cast<Real>(m[6 + column]) * r.vZ;
        };
        r.vE = along(0);
        r.vN = along(1);
        r.vU = along(2);
        r.horizontal = std::hypot(r.vN, r.vE);
        residuals.push_back(r);
    }
    return residuals;
}

// The covariance (in units of σ₀²) of (T, ε, s): J·Q·Jᵀ with
// J = ∂(T, ε, s)/∂(T', ε, s) and Q the inverse normal matrix of the centred
// problem.
Square<7> ParameterCovariance(const CentredSolution &solved, const Xyz &sourceCentroid,
                              std::size_t u) {
    const Square<7> &q = solved.q;
    Square<7> j{};
    for (std::size_t k = 0; k < u; ++k) {
        j[k][k] = 1;
    }
    if (u == 7) {
        const Real scale = 1 + solved.p[6];
        const Xyz rc1 = Multiply(solved.rotation.matrix, sourceCentroid);
        for (std::size_t e = 0; e < 3; ++e) {
            const Xyz d = Multiply(solved.rotation.derivative[e], sourceCentroid);
            for (std::size_t k = 0; k < 3; ++k) {
                j[k][3 + e] = -scale * d[k];
            }
        }
        for (std::size_t k = 0; k < 3; ++k) {
            j[k][6] = -rc1[k];
        }
    }
    Square<7> jq{}, cov{};
    for (std::size_t r = 0; r < u; ++r) {
        for (std::size_t c = 0; c < u; ++c) {
            for (std::size_t k = 0; k < u; ++k) {
                jq[r][c] += j[r][k] * q[k][c];
            }
        }
    }
    for (std::size_t r = 0; r < u; ++r) {
        for (std::size_t c = 0; c < u; ++c) {
            for (std::size_t k = 0; k < u; ++k) {
                cov[r][c] += jq[r][k] * j[c][k];
            }
        }
    }
    return cov;
}

// The standard deviations of the reported parameters: metres, arc seconds
// and ppm.
std::array<Real, 7> StandardDeviations(const Square<7> &cov, Real sigma0, std::size_t u) {
    std::array<Real, 7> deviations{};
    for (std::size_t k = 0; k < u; ++k) {
        deviations[k] = sigma0 * std::sqrt(std::max<Real>(cov[k][k], 0));
    }
    if (u == 7) {
        for (std::size_t k = 3; k < 6; ++k) {
            deviations[k] /= kRadiansPerArcSecond;
        }
        deviations[6] *= 1e6L;
    }
    return deviations;
}

// Each point's check residual judged by the one rule: with Hᵢ = Aᵢ·Q·Aᵢᵀ
// its block of the hat matrix and v its residual, the solve without it
// leaves the sum of squares Σ − vᵀ(I − Hᵢ)⁻¹v over 3 fewer degrees of
// freedom, and its check residual d = (I − Hᵢ)⁻¹v has the covariance
// σ²(I − Hᵢ)⁻¹.
void SnoopResiduals(std::vector<ShiftResidual> &residuals, const CentredPoints &centred,
                    const CentredSolution &solved, std::size_t u, Real squares, int redundancy) {
    for (std::size_t i = 0; i < residuals.size(); ++i) {
        ShiftResidual &r = residuals[i];
        const auto a = Design(centred.source[i], solved.p, u, solved.rotation).a;
        Matrix3 m{};
        for (std::size_t j = 0; j < 3; ++j) {
            for (std::size_t k = 0; k < 3; ++k) {
                Real h = 0;
                for (std::size_t x = 0; x < u; ++x) {
                    for (std::size_t y = 0; y < u; ++y) {
                        h += a[j][x] * solved.q[x][y] * a[k][y];
                    }
                }
                m[j][k] = (j == k ? 1 : 0) - h;
            }
        }
        // (I − Hᵢ)⁻¹ by its adjugate; a determinant near 0: the model needs
        // the point.
        const Real det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        if (!(det > 1e-9L)) {
            continue;
        }
        Matrix3 inverse{};
        for (std::size_t j = 0; j < 3; ++j) {
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t j1 = (k + 1) % 3, j2 = (k + 2) % 3;
                const std::size_t k1 = (j + 1) % 3, k2 = (j + 2) % 3;
                inverse[j][k] = (m[j1][k1] * m[j2][k2] - m[j1][k2] * m[j2][k1]) / det;
            }
        }
        const Xyz v{r.vX, r.vY, r.vZ};
        Real quadratic = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            for (std::size_t k = 0; k < 3; ++k) {
                quadratic += v[j] * inverse[j][k] * v[k];
            }
        }
        const int freedom = redundancy - 3;
        if (freedom < 1) {
            continue;
        }
        const Real without = std::max<Real>(squares - quadratic, 0);
        r.test = core::SnoopResidual(std::sqrt(std::max<Real>(quadratic, 0)),
                                     std::sqrt(without / freedom), freedom, 3);
        r.suspect = r.test && r.test->marked;
    }
}

// The largest correlation, in absolute value, between a translation and a
// rotation or the scale.
Real MaxTranslationCorrelation(const Square<7> &cov) {
    Real largest = 0;
    for (std::size_t t = 0; t < 3; ++t) {
        for (std::size_t e = 3; e < 7; ++e) {
            const Real denominator = std::sqrt(cov[t][t] * cov[e][e]);
            if (denominator > 0) {
                largest = std::max(largest, std::fabs(cov[t][e]) / denominator);
            }
        }
    }
    return largest;
}

// A solved set beyond its model (rotations of thousands of arc seconds, a
// scale of percents) comes from common points that are no datum shift,
// most often a mistyped point: refused, naming the point that fits worst,
// so that no set is written that --shift would not read back.
void RefuseSolutionBeyondModel(const ShiftSolution &solution) {
    const std::optional<ParameterBeyondModel> beyond = FindParameterBeyondModel(solution.shift);
    if (!beyond) {
        return;
    }
    const auto worst = std::max_element(
        solution.residuals.begin(), solution.residuals.end(),
        [](const ShiftResidual &a, const ShiftResidual &b) { return a.length < b.length; });
    const std::string value = FixedText(beyond->value, 3);
    const std::string what = beyond->name == "PPM" ? "scale" : "rotation";
    RefuseBeyondModel(*beyond, "the solved " + what + " " + beyond->name + " " + value, value,
                      worst != solution.residuals.end() ? worst->name : std::string());
}

} // namespace

ShiftSolution SolveShift(const std::vector<CommonPoint> &points, const ShiftSolveOptions &options,
                         const Ellipsoid &targetEllipsoid) {
    CheckPoints(points, options.sevenParameters);
    const std::size_t n = points.size();
    const std::size_t u = options.sevenParameters ? 7 : 3;
    const CentredPoints centred = Centre(points);

    ShiftSolution solution;
    solution.extent = Extent(points);
    const CentredSolution solved =
        SolveCentred(centred, options, u, std::max<Real>(solution.extent, 1));
    solution.iterations = solved.iterations;
    solution.shift = UncentredShift(solved, centred, u, options);
    solution.residuals = Residuals(points, solution.shift, targetEllipsoid);
    RefuseSolutionBeyondModel(solution);
    solution.redundancy = static_cast<int>(3 * n - u);
    solution.smallArea = u == 7 && solution.extent < kSmallAreaMetres;
    if (solution.redundancy == 0) {
        return solution;
    }

    Real sum = 0;
    for (const ShiftResidual &r : solution.residuals) {
        sum += r.length * r.length;
    }
    const Real sigma0 = std::sqrt(sum / static_cast<Real>(solution.redundancy));
    solution.sigma0 = sigma0;
    SnoopResiduals(solution.residuals, centred, solved, u, sum, solution.redundancy);
    const Square<7> cov = ParameterCovariance(solved, centred.sourceCentroid, u);
    solution.standardDeviations = StandardDeviations(cov, sigma0, u);
    if (u == 7) {
        solution.maxCorrelation = MaxTranslationCorrelation(cov);
    }
    return solution;
}

std::vector<CommonPoint> ReadCommonPoints(std::string_view text, const Reference &from,
                                          const Reference &to, AngleFormat angles) {
    Reference fromXyz = from;
    fromXyz.form = Form::Xyz;
    Reference toXyz = to;
    toXyz.form = Form::Xyz;
    const Chain fromChain(from, fromXyz);
    const Chain toChain(to, toXyz);
    const auto real = [](const Coordinates &c) {
        return Xyz{static_cast<core::Real>(c[0]), static_cast<core::Real>(c[1]),
                   static_cast<core::Real>(c[2])};
    };
    std::vector<CommonPoint> points;
    for (const CommonPointTexts &row : ReadCommonPointTable(text, &from, angles).points) {
        try {
            if (row.cells < 7) {
                throw core::Error(
                    "a common point needs a name and three coordinates on each side, " +
                    std::to_string(row.cells) + " fields found");
            }
            Coordinates source{}, target{};
            for (std::size_t k = 0; k < 3; ++k) {
                const int index = static_cast<int>(k);
                source[k] = ReadCoordinateField(row.coordinates[k], from, index, angles);
                target[k] = ReadCoordinateField(row.coordinates[k + 3], to, index, angles);
            }
            points.push_back({std::string(row.name), real(fromChain.Convert(source)),
                              real(toChain.Convert(target))});
        } catch (const core::Error &e) {
            throw e.WithPrefix("line " + std::to_string(row.line) + ": ");
        }
    }
    return points;
}

} // namespace geodesy
