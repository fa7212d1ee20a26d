#include "shift_solver.h"

#include "chain.h"
#include "fields.h"
#include "geodetic_lines.h"
#include "projection.h"

#include "core/error.h"
#include "core/number_text.h"
#include "core/text_columns.h"

#include <algorithm>
#include <cmath>

namespace geodesy {

namespace {

using core::Real;
using Matrix3 = std::array<std::array<Real, 3>, 3>;
template <std::size_t N> using Square = std::array<std::array<Real, N>, N>;

constexpr int kMaxIterations = 50;
constexpr Real kCoincidentMetres = 0.001L;

Real Distance(const Xyz &a, const Xyz &b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

Xyz Multiply(const Matrix3 &m, const Xyz &v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Inverts the symmetric positive definite @p n (size u ≤ 7) by Cholesky.
// Returns false when a pivot is not clearly positive: the normal matrix is
// singular, the points do not determine the parameters.
bool InvertSymmetric(Square<7> n, std::size_t u, Square<7> &inverse) {
    Square<7> l{};
    for (std::size_t j = 0; j < u; ++j) {
        Real d = n[j][j];
        for (std::size_t k = 0; k < j; ++k) {
            d -= l[j][k] * l[j][k];
        }
        if (!(d > n[j][j] * 1e-15L) || !std::isfinite(d)) {
            return false;
        }
        l[j][j] = std::sqrt(d);
        for (std::size_t i = j + 1; i < u; ++i) {
            Real s = n[i][j];
            for (std::size_t k = 0; k < j; ++k) {
                s -= l[i][k] * l[j][k];
            }
            l[i][j] = s / l[j][j];
        }
    }
    // Columns of the inverse: solve L·Lᵀ·x = eᵢ.
    for (std::size_t c = 0; c < u; ++c) {
        std::array<Real, 7> y{};
        for (std::size_t i = 0; i < u; ++i) {
            Real s = i == c ? 1 : 0;
            for (std::size_t k = 0; k < i; ++k) {
                s -= l[i][k] * y[k];
            }
            y[i] = s / l[i][i];
        }
        for (std::size_t ii = u; ii-- > 0;) {
            Real s = y[ii];
            for (std::size_t k = ii + 1; k < u; ++k) {
                s -= l[k][ii] * inverse[k][c];
            }
            inverse[ii][c] = s / l[ii][ii];
        }
    }
    return true;
}

void CheckPoints(const std::vector<CommonPoint> &points, bool seven) {
    const std::size_t needed = seven ? 3 : 1;
    if (points.size() < needed) {
        throw core::Error(std::string(seven ? "seven parameters need at least three common points"
                                            : "three parameters need at least one common point") +
                          ", " + std::to_string(points.size()) + " given");
    }
    for (const CommonPoint &p : points) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (!(std::fabs(p.source[k]) <= 1e9L) || !(std::fabs(p.target[k]) <= 1e9L)) {
                throw core::Error("common point " + p.name + " has coordinates out of range");
            }
        }
    }
    // Two points in one place give no information about the rotation or the
    // scale and are most often a point typed twice.
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return points[a].source[0] < points[b].source[0];
    });
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            const CommonPoint &a = points[order[i]];
            const CommonPoint &b = points[order[j]];
            if (b.source[0] - a.source[0] > kCoincidentMetres) {
                break;
            }
            if (Distance(a.source, b.source) < kCoincidentMetres) {
                const CommonPoint &first = order[i] < order[j] ? a : b;
                const CommonPoint &second = order[i] < order[j] ? b : a;
                throw core::Error("common points " + first.name + " and " + second.name +
                                  " coincide");
            }
        }
    }
}

// North, east and up components of @p v at geocentric point @p at.
void ToLocal(const GeocentricFrame &frame, const Xyz &at, const Xyz &v, ShiftResidual &r) {
    double lat = 0, lon = 0, h = 0;
    frame.Reverse(static_cast<double>(at[0]), static_cast<double>(at[1]),
                  static_cast<double>(at[2]), lat, lon, h);
    const Real phi = static_cast<Real>(lat) * 3.14159265358979323846264338327950288L / 180;
    const Real lambda = static_cast<Real>(lon) * 3.14159265358979323846264338327950288L / 180;
    const Real sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lambda), cl = std::cos(lambda);
    r.vN = -sp * cl * v[0] - sp * sl * v[1] + cp * v[2];
    r.vE = -sl * v[0] + cl * v[1];
    r.vU = cp * cl * v[0] + cp * sl * v[1] + sp * v[2];
    r.horizontal = std::hypot(r.vN, r.vE);
}

} // namespace

ShiftSolution SolveShift(const std::vector<CommonPoint> &points, const ShiftSolveOptions &options,
                         const Ellipsoid &targetEllipsoid) {
    CheckPoints(points, options.sevenParameters);
    const std::size_t n = points.size();
    const std::size_t u = options.sevenParameters ? 7 : 3;

    Xyz c1{0, 0, 0}, c2{0, 0, 0};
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
    std::vector<Xyz> x1(n), x2(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            x1[i][k] = points[i].source[k] - c1[k];
            x2[i][k] = points[i].target[k] - c2[k];
        }
    }
    ShiftSolution solution;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            solution.extent =
                std::max(solution.extent, Distance(points[i].source, points[j].source));
        }
    }

    // Unknowns: T' (the translation between the centred sets), ε (radians), s.
    std::array<Real, 7> p{};
    Square<7> q{}; // the inverse normal matrix at the solution
    Matrix3 rotation{};
    std::array<Matrix3, 3> derivative{}; // ∂R/∂εk
    auto prepare = [&] {
        rotation = RotationMatrix(p[3], p[4], p[5], options.convention, options.exact);
        // ∂R/∂εk: exact for the small-angle matrix, which is linear in ε;
        // a central difference (error ~h²·ε) for the exact one.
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
                    derivative[k][r][c] = (a[r][c] - b[r][c]) / (2 * h);
                }
            }
        }
    };
    const Real size = std::max<Real>(solution.extent, 1);
    bool converged = false;
    for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
        solution.iterations = iteration;
        if (u == 7) {
            prepare();
        }
        Square<7> normal{};
        std::array<Real, 7> right{};
        for (std::size_t i = 0; i < n; ++i) {
            // Rows of the design matrix for the three components of point i.
            std::array<std::array<Real, 7>, 3> a{};
            Xyz computed{p[0] + x1[i][0], p[1] + x1[i][1], p[2] + x1[i][2]};
            for (std::size_t k = 0; k < 3; ++k) {
                a[k][k] = 1;
            }
            if (u == 7) {
                const Xyz rx = Multiply(rotation, x1[i]);
                for (std::size_t k = 0; k < 3; ++k) {
                    computed[k] = p[k] + (1 + p[6]) * rx[k];
                    a[k][6] = rx[k];
                }
                for (std::size_t e = 0; e < 3; ++e) {
                    const Xyz d = Multiply(derivative[e], x1[i]);
                    for (std::size_t k = 0; k < 3; ++k) {
                        a[k][3 + e] = (1 + p[6]) * d[k];
                    }
                }
            }
            for (std::size_t k = 0; k < 3; ++k) {
                const Real misclosure = x2[i][k] - computed[k];
                for (std::size_t r = 0; r < u; ++r) {
                    right[r] += a[k][r] * misclosure;
                    for (std::size_t c = 0; c < u; ++c) {
                        normal[r][c] += a[k][r] * a[k][c];
                    }
                }
            }
        }
        if (!InvertSymmetric(normal, u, q)) {
            throw core::Error("the common points lie on one line (or too close together): " +
                              std::string(u == 7 ? "seven" : "three") +
                              " parameters cannot be solved from them");
        }
        Real largest = 0;
        for (std::size_t r = 0; r < u; ++r) {
            Real delta = 0;
            for (std::size_t c = 0; c < u; ++c) {
                delta += q[r][c] * right[c];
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
        throw core::Error("the solution of the datum shift does not converge");
    }
    if (u == 7) {
        prepare();
    } else {
        rotation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    }
    const Real scale = u == 7 ? 1 + p[6] : 1;

    // T = c₂ + T' − (1 + s)·R·c₁.
    const Xyz rc1 = Multiply(rotation, c1);
    Shift &shift = solution.shift;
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

    // Residuals: fitted − given, through the very set that is reported.
    const PreparedShift prepared(shift);
    const GeocentricFrame frame(targetEllipsoid);
    Real sum = 0;
    for (const CommonPoint &point : points) {
        const Xyz fitted = prepared.Apply(point.source);
        ShiftResidual r;
        r.name = point.name;
        r.vX = fitted[0] - point.target[0];
        r.vY = fitted[1] - point.target[1];
        r.vZ = fitted[2] - point.target[2];
        r.length = std::sqrt(r.vX * r.vX + r.vY * r.vY + r.vZ * r.vZ);
        ToLocal(frame, point.target, {r.vX, r.vY, r.vZ}, r);
        sum += r.length * r.length;
        solution.residuals.push_back(r);
    }
    solution.redundancy = static_cast<int>(3 * n - u);
    if (solution.redundancy > 0) {
        const Real sigma0 = std::sqrt(sum / static_cast<Real>(solution.redundancy));
        solution.sigma0 = sigma0;
        for (ShiftResidual &r : solution.residuals) {
            r.suspect = sigma0 > 0 && r.length > 3 * sigma0;
        }
        // Covariance of (T, ε, s): J·Q·Jᵀ with J = ∂(T, ε, s)/∂(T', ε, s).
        Square<7> j{};
        for (std::size_t k = 0; k < u; ++k) {
            j[k][k] = 1;
        }
        if (u == 7) {
            for (std::size_t e = 0; e < 3; ++e) {
                const Xyz d = Multiply(derivative[e], c1);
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
        std::array<Real, 7> deviations{};
        for (std::size_t k = 0; k < u; ++k) {
            deviations[k] = sigma0 * std::sqrt(std::max<Real>(cov[k][k], 0));
        }
        for (std::size_t k = 3; k < 6 && u == 7; ++k) {
            deviations[k] /= kRadiansPerArcSecond;
        }
        if (u == 7) {
            deviations[6] *= 1e6L;
            for (std::size_t t = 0; t < 3; ++t) {
                for (std::size_t e = 3; e < 7; ++e) {
                    const Real denominator = std::sqrt(cov[t][t] * cov[e][e]);
                    if (denominator > 0) {
                        solution.maxCorrelation =
                            std::max(solution.maxCorrelation, std::fabs(cov[t][e]) / denominator);
                    }
                }
            }
        }
        solution.standardDeviations = deviations;
    }
    solution.smallArea = u == 7 && solution.extent < kSmallAreaMetres;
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
    std::vector<CommonPoint> points;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // A line ends at LF, CR LF or a lone CR.
        const std::size_t at = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, at);
        if (at == std::string_view::npos) {
            text = {};
        } else {
            text.remove_prefix(
                at + (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1));
        }
        ++lineNumber;
        if (detail::IsBlankOrComment(line)) {
            continue;
        }
        // Only the first line may be a header, and only when none of its
        // coordinates reads as a number.
        const bool mayBeHeader = lineNumber == 1;
        try {
            const std::vector<std::string_view> fields = detail::SplitFields(line);
            if (fields.size() < 7) {
                throw core::Error(
                    "a common point needs a name and three coordinates on each side, " +
                    std::to_string(fields.size()) + " fields found");
            }
            Coordinates source{}, target{};
            try {
                for (int k = 0; k < 3; ++k) {
                    source[static_cast<std::size_t>(k)] = ReadCoordinateField(
                        fields[static_cast<std::size_t>(k) + 1], from, k, angles);
                    target[static_cast<std::size_t>(k)] =
                        ReadCoordinateField(fields[static_cast<std::size_t>(k) + 4], to, k, angles);
                }
            } catch (const core::Error &) {
                if (mayBeHeader && LooksLikeHeader(line, from, 3, angles)) {
                    continue;
                }
                throw;
            }
            const Coordinates s = fromChain.Convert(source);
            const Coordinates t = toChain.Convert(target);
            const auto real = [](const Coordinates &c) {
                return Xyz{static_cast<core::Real>(c[0]), static_cast<core::Real>(c[1]),
                           static_cast<core::Real>(c[2])};
            };
            points.push_back({std::string(fields[0]), real(s), real(t)});
        } catch (const core::Error &e) {
            throw core::Error("line " + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    return points;
}

std::string FormatShiftReport(const ShiftSolution &solution, const Reference &from,
                              const Reference &to) {
    const Shift &shift = solution.shift;
    const bool seven = shift.sevenParameters;
    std::string text;
    text += seven ? "七参数解算报告\n" : "三参数解算报告\n";
    text += "转换前：" + ReferenceCaption(from) + "（" + ReferenceText(from) + "）\n";
    text += "转换后：" + ReferenceCaption(to) + "（" + ReferenceText(to) + "）\n";
    if (seven) {
        text += "模型：X₂ = T + (1 + m·10⁻⁶)·R·X₁，";
        text += shift.convention == RotationConvention::CoordinateFrame ? "坐标框架旋转 (cf)"
                                                                        : "位置矢量旋转 (pv)";
        text += shift.exact ? "，严密旋转矩阵\n" : "，小角度旋转矩阵\n";
    } else {
        text += "模型：X₂ = T + X₁\n";
    }
    text += "参数：" + ShiftText(shift) + "\n";
    text += "\n";
    const auto &sd = solution.standardDeviations;
    struct Row {
        const char *name;
        core::Real value;
        int decimals;
    };
    const Row rows[7] = {{"ΔX (m)", shift.dx, 4},  {"ΔY (m)", shift.dy, 4}, {"ΔZ (m)", shift.dz, 4},
                         {"εx (″)", shift.rx, 6},  {"εy (″)", shift.ry, 6}, {"εz (″)", shift.rz, 6},
                         {"m (ppm)", shift.ppm, 6}};
    // Columns as a fixed-pitch font shows them, Chinese characters two wide.
    constexpr std::size_t kNameColumns = 9;
    constexpr std::size_t kValueColumns = 16;
    constexpr std::size_t kResidualColumns = 10;
    const auto number = [](core::Real value, int decimals) {
        return decimals == 4 ? core::FormatCoordinate(value) : FixedText(value, decimals);
    };
    text += core::PadRightColumns("参数", kNameColumns) +
            core::PadLeftColumns("值", kValueColumns) + "   中误差\n";
    for (std::size_t k = 0; k < (seven ? 7U : 3U); ++k) {
        std::string line =
            core::PadRightColumns(rows[k].name, kNameColumns) +
            core::PadLeftColumns(number(rows[k].value, rows[k].decimals), kValueColumns);
        line += sd ? "   ±" + number((*sd)[k], rows[k].decimals) : "   —";
        text += line + "\n";
    }
    text += "\n";
    text += "残差（拟合值 − 已知值，单位 m；N E U 为目标点处的北、东、天向分量）：\n";
    std::size_t nameWidth = core::DisplayColumns("点名");
    for (const ShiftResidual &r : solution.residuals) {
        nameWidth = std::max(nameWidth, core::DisplayColumns(r.name));
    }
    text += core::PadRightColumns("点名", nameWidth);
    for (const char *heading : {"vX", "vY", "vZ", "vN", "vE", "vU", "水平"}) {
        text += core::PadLeftColumns(heading, kResidualColumns);
    }
    text += "\n";
    for (const ShiftResidual &r : solution.residuals) {
        std::string line = core::PadRightColumns(r.name, nameWidth);
        for (core::Real v : {r.vX, r.vY, r.vZ, r.vN, r.vE, r.vU, r.horizontal}) {
            line += core::PadLeftColumns(core::FormatCoordinate(v), kResidualColumns);
        }
        if (r.suspect) {
            line += "  超限";
        }
        text += line + "\n";
    }
    const std::size_t n = solution.residuals.size();
    if (solution.sigma0) {
        text += "单位权中误差：σ₀ = ±" + core::FormatCoordinate(*solution.sigma0) + " m（" +
                std::to_string(n) + " 个公共点，多余观测数 " + std::to_string(solution.redundancy) +
                "）\n";
        bool anySuspect = false;
        for (const ShiftResidual &r : solution.residuals) {
            anySuspect = anySuspect || r.suspect;
        }
        if (anySuspect) {
            text += "标有“超限”的点残差长度 > 3σ₀，可能含粗差：可删除后重新计算。\n";
        }
    } else {
        text += "单位权中误差：无多余观测（" + std::to_string(n) +
                " 个公共点，参数由公共点唯一确定）\n";
    }
    if (solution.smallArea) {
        text += "注意：公共点分布范围仅 " + FixedText(solution.extent / 1000, 3) +
                " km（最大点间距），平移与旋转、尺度参数强相关";
        if (solution.sigma0) {
            text += "（最大相关系数 " + FixedText(solution.maxCorrelation, 6) + "）";
        }
        text += "，七参数难以分离；小范围内建议在平面上用四参数转换。\n";
    }
    return text;
}

} // namespace geodesy
