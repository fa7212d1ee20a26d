// Solving datum shifts: known parameters come back from exact data; noisy
// data gives what an independent least-squares solution gives, with its σ₀
// and standard deviations; gross errors are marked; bad point sets refused.
#include "geodesy/chain.h"
#include "geodesy/point_table.h"
#include "geodesy/shift_report.h"
#include "geodesy/shift_solver.h"

#include "core/error.h"
#include "core/text_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using geodesy::CommonPoint;
using geodesy::ParseShift;
using geodesy::Shift;
using geodesy::ShiftSolution;
using geodesy::Xyz;
using Real = long double;

// Common points: CGCS2000 geocentric points around (lat, lon) within
// @p spread degrees, and their images through @p shift, plus noise of
// standard deviation @p noise (metres) on the target side.
std::vector<CommonPoint> MakePoints(const Shift &shift, int count, double lat, double lon,
                                    double spread, double noise, unsigned seed) {
    // The converter and the prepared shift are built once, before the loop; the engine is seeded
    // on each call, so a repeated call with the same arguments gives the same points.
    const geodesy::GeocentricConverter geocentric(geodesy::Cgcs2000());
    const geodesy::PreparedShift prepared(shift);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> offset(-spread, spread);
    std::uniform_real_distribution<double> height(0, 800);
    std::normal_distribution<double> error(0, noise);
    std::vector<CommonPoint> points;
    for (int i = 0; i < count; ++i) {
        double X = 0, Y = 0, Z = 0;
        // The draws share one engine and C++ leaves the order of argument evaluation open, so the
        // coordinates behind a seed may differ between compilers. Expectations should rest on the
        // spread and the noise, not on particular coordinates.
        geocentric.Forward(lat + offset(random), lon + offset(random), height(random), X, Y, Z);
        CommonPoint p;
        // Names count from one while the vector counts from zero: points[3] is P4. The tests that
        // spoil a point by index and then look for its name depend on this.
        p.name = "P" + std::to_string(i + 1);
        p.source = {X, Y, Z};
        p.target = prepared.Apply(p.source);
        // Without noise nothing is drawn here and the target stays exactly what Apply returned.
        // With noise the draws come from the same engine, so from P2 on the positions also differ
        // from those of a noise-free call with the same seed.
        if (noise > 0) {
            for (auto &c : p.target) {
                c += error(random);
            }
        }
        points.push_back(p);
    }
    return points;
}

// Takes one tolerance per unit: metres for the translations, arc-seconds for the rotations, ppm
// for the scale. The values are narrowed to double because EXPECT_NEAR compares doubles.
void ExpectParameters(const Shift &got, const Shift &want, double metres, double seconds,
                      double ppm) {
    EXPECT_NEAR(static_cast<double>(got.dx), static_cast<double>(want.dx), metres);
    EXPECT_NEAR(static_cast<double>(got.dy), static_cast<double>(want.dy), metres);
    EXPECT_NEAR(static_cast<double>(got.dz), static_cast<double>(want.dz), metres);
    EXPECT_NEAR(static_cast<double>(got.rx), static_cast<double>(want.rx), seconds);
    EXPECT_NEAR(static_cast<double>(got.ry), static_cast<double>(want.ry), seconds);
    EXPECT_NEAR(static_cast<double>(got.rz), static_cast<double>(want.rz), seconds);
    EXPECT_NEAR(static_cast<double>(got.ppm), static_cast<double>(want.ppm), ppm);
}

// Parses a known set, maps points through it without noise and solves from the pairs, so the
// parsed set itself is the expected answer.
TEST(ShiftSolver, ExactDataGivesTheParametersBack) {
    struct Row {
        const char *name;
        const char *shift;
        int points;
        double spread;
    };
    // The smallest sets are here on purpose: three points give 9 equations for 7 unknowns, and one
    // point gives 3 equations for 3 unknowns, which leaves no redundancy. The large-angle row
    // turns by up to 3600″, one degree, and so needs the exact matrix.
    const Row rows[] = {
        {"cf small angles, 3 points", "7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2", 3, 1.0},
        {"cf small angles, 12 points", "7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2", 12, 2.0},
        {"pv small angles", "7p:25,-141,-78.5,12.5,-35,40,5,pv", 8, 1.5},
        {"cf exact", "7p:25,-141,-78.5,12.5,-35,40,5,exact", 8, 1.5},
        {"pv exact, large angles", "7p:100,-200,300,3600,-1800,900,50,pv,exact", 8, 3.0},
        {"three parameters, one point", "3p:15.8,-154.4,-82.3", 1, 1.0},
        {"three parameters, 5 points", "3p:15.8,-154.4,-82.3", 5, 1.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Shift want = ParseShift(row.shift);
        const auto points = MakePoints(want, row.points, 32.0, 114.0, row.spread, 0, 1);
        // The points do not say which model made them, so the solver has to be told. With the
        // other convention the same data would give rotations of opposite sign.
        geodesy::ShiftSolveOptions options;
        options.sevenParameters = want.sevenParameters;
        options.convention = want.convention;
        options.exact = want.exact;
        const ShiftSolution got = geodesy::SolveShift(points, options, geodesy::Cgcs2000());
        // The tolerances are of similar weight on the ground: at 6.4e6 m from the centre 1e-7″
        // moves a point by about 3e-6 m, and 1e-7 ppm by about 6e-7 m.
        ExpectParameters(got.shift, want, 1e-6, 1e-7, 1e-7);
        EXPECT_EQ(got.shift.convention, want.convention);
        EXPECT_EQ(got.shift.exact, want.exact);
        for (const auto &r : got.residuals) {
            EXPECT_LT(static_cast<double>(r.length), 1e-7) << r.name;
        }
        // σ₀ is missing when there is no redundancy, as in the row with one point, so it is
        // checked only where it exists.
        if (got.sigma0) {
            EXPECT_LT(static_cast<double>(*got.sigma0), 1e-7);
        }
    }
}

// An independent solve: the un-centred small-angle coordinate-frame model,
// Gauss–Newton on the plain normal equations in long double, with the
// rotations and the scale as ε·R₀ and s·R₀ so that the columns are alike.
struct Independent {
    std::array<Real, 7> parameters; // dx dy dz (m), rx ry rz (″), ppm
    // Same order and units as the parameters.
    std::array<Real, 7> deviations;
    // Standard deviation of unit weight in metres, as the coordinates enter with equal weight.
    Real sigma0;
};

// Repeats linearise, accumulate and solve from a zero start, then inverts the last normal matrix
// for the deviations. It needs at least three points that are not on one line, or the elimination
// meets a vanishing pivot.
Independent SolveIndependently(const std::vector<CommonPoint> &points) {
    // Only a scale for the unknowns: it brings the rotation and scale columns to the order of one,
    // like the translation columns, and is divided out again at the end. Unscaled, those columns
    // would be about 6e6 times larger and their squares would dominate the matrix.
    const Real r0 = 6.4e6L;
    std::array<Real, 7> p{}; // T, ε·R₀, s·R₀
    std::array<std::array<Real, 8>, 7> n{};
    Real vtv = 0;
    // A fixed number of passes replaces a convergence test. The model is nearly linear, its only
    // products being scale times rotation, so the steps shrink very fast.
    for (int iteration = 0; iteration < 8; ++iteration) {
        // Both sums start afresh in each pass, since they belong to the current p. What the last
        // pass leaves in them is used after the loop for σ₀ and the deviations.
        n = {};
        vtv = 0;
        const Real ex = p[3] / r0, ey = p[4] / r0, ez = p[5] / r0, k = 1 + p[6] / r0;
        for (const CommonPoint &pt : points) {
            const Real x = pt.source[0], y = pt.source[1], z = pt.source[2];
            // The target predicted by the current parameters: the translation plus k times the
            // small-angle coordinate-frame matrix applied to the source.
            const Real f[3] = {p[0] + k * (x + ez * y - ey * z), p[1] + k * (-ez * x + y + ex * z),
                               p[2] + k * (ey * x - ex * y + z)};
            // The partial derivatives of f by the seven unknowns, a row for each coordinate. The
            // division by r0 follows from the unknowns being ε·R₀ and s·R₀; the last column is the
            // rotated point itself, as the derivative by the scale.
            const Real a[3][7] = {
                {1, 0, 0, 0, -k * z / r0, k * y / r0, (x + ez * y - ey * z) / r0},
                {0, 1, 0, k * z / r0, 0, -k * x / r0, (-ez * x + y + ex * z) / r0},
                {0, 0, 1, -k * y / r0, k * x / r0, 0, (ey * x - ex * y + z) / r0},
            };
            for (int c = 0; c < 3; ++c) {
                // Observed minus computed. It must keep this sign, because the solved step is
                // added to p.
                const Real l = pt.target[static_cast<std::size_t>(c)] - f[c];
                vtv += l * l;
                for (std::size_t i = 0; i < 7; ++i) {
                    for (std::size_t j = 0; j < 7; ++j) {
                        // Accumulates AᵀA in the first seven columns, and Aᵀl in the eighth, with
                        // equal weights.
                        n[i][j] += a[c][i] * a[c][j];
                    }
                    n[i][7] += a[c][i] * l;
                }
            }
        }
        // Gauss–Jordan with partial pivoting on [N | u].
        auto m = n;
        // Each column is cleared above and below its pivot, which leaves a diagonal matrix and
        // needs no back substitution. Only rows are swapped, so after the loop row i still belongs
        // to unknown i.
        for (std::size_t c = 0; c < 7; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < 7; ++r) {
                if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) {
                    pivot = r;
                }
            }
            std::swap(m[c], m[pivot]);
            for (std::size_t r = 0; r < 7; ++r) {
                if (r != c) {
                    const Real f = m[r][c] / m[c][c];
                    // Starting at c is enough: the pivot row is already zero in the columns to its
                    // left.
                    for (std::size_t j = c; j < 8; ++j) {
                        m[r][j] -= f * m[c][j];
                    }
                }
            }
        }
        for (std::size_t i = 0; i < 7; ++i) {
            p[i] += m[i][7] / m[i][i];
        }
    }
    // vᵀv at the solution (the last pass computed it before the last, vanishing step).
    Independent result;
    // Redundancy is three equations per point less seven unknowns: 15 points give 45 - 7 = 38. The
    // subtraction is unsigned, so fewer than three points would wrap instead of going negative.
    result.sigma0 = std::sqrt(vtv / static_cast<Real>(3 * points.size() - 7));
    // The diagonal of N⁻¹, column by column.
    for (std::size_t e = 0; e < 7; ++e) {
        // Solves N·q = e-th unit vector, of which only component e is wanted: that is the e-th
        // diagonal element of N⁻¹. The matrix is copied from n for each e because the elimination
        // destroys it.
        std::array<std::array<Real, 8>, 7> m{};
        for (std::size_t i = 0; i < 7; ++i) {
            for (std::size_t j = 0; j < 7; ++j) {
                m[i][j] = n[i][j];
            }
            m[i][7] = i == e ? 1 : 0;
        }
        for (std::size_t c = 0; c < 7; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < 7; ++r) {
                if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) {
                    pivot = r;
                }
            }
            std::swap(m[c], m[pivot]);
            for (std::size_t r = 0; r < 7; ++r) {
                if (r != c) {
                    const Real f = m[r][c] / m[c][c];
                    for (std::size_t j = c; j < 8; ++j) {
                        m[r][j] -= f * m[c][j];
                    }
                }
            }
        }
        // After the elimination row e holds unknown e alone, so the quotient is the cofactor, and
        // the deviation is σ₀ times its root.
        result.deviations[e] = result.sigma0 * std::sqrt(m[e][7] / m[e][e]);
    }
    // Turns ε·R₀ in metres back into arc-seconds: 1 m at 6.4e6 m is 1.5625e-7 rad, about 0.032″.
    // The scale is converted likewise, 1 m being 0.15625 ppm.
    const Real toSeconds = 1 / (r0 * geodesy::kRadiansPerArcSecond);
    result.parameters = {
        p[0], p[1], p[2], p[3] * toSeconds, p[4] * toSeconds, p[5] * toSeconds, p[6] / r0 * 1e6L};
    // The deviations take the same factors as their parameters; the first three are already in
    // metres.
    for (std::size_t i = 3; i < 6; ++i) {
        result.deviations[i] *= toSeconds;
    }
    result.deviations[6] *= 1e6L / r0;
    return result;
}

// Compares the solver with the plain solution on three noisy sets. Agreement with the true
// parameters is not asked for, as the noise shifts both solutions alike.
TEST(ShiftSolver, NoisyDataMatchesAnIndependentSolution) {
    const Shift truth = ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2");
    for (unsigned seed : {11U, 12U, 13U}) {
        SCOPED_TRACE(seed);
        const auto points = MakePoints(truth, 15, 30.5, 114.3, 1.5, 0.02, seed);
        // The empty options must mean seven parameters, small angles and the coordinate-frame
        // convention, since the independent solution is written for that model only.
        const ShiftSolution got = geodesy::SolveShift(points, {}, geodesy::Cgcs2000());
        const Independent want = SolveIndependently(points);
        const Real ours[7] = {got.shift.dx, got.shift.dy, got.shift.dz, got.shift.rx,
                              got.shift.ry, got.shift.rz, got.shift.ppm};
        const double tolerance[7] = {1e-5, 1e-5, 1e-5, 1e-7, 1e-7, 1e-7, 1e-7};
        for (std::size_t k = 0; k < 7; ++k) {
            EXPECT_NEAR(static_cast<double>(ours[k]), static_cast<double>(want.parameters[k]),
                        tolerance[k])
                << "parameter " << k;
            // Stops the test before the optional is dereferenced. The deviations are then compared
            // relatively, to one part in a million, because their units and sizes differ.
            ASSERT_TRUE(got.standardDeviations.has_value());
            EXPECT_NEAR(static_cast<double>((*got.standardDeviations)[k]),
                        static_cast<double>(want.deviations[k]),
                        1e-6 * static_cast<double>(want.deviations[k]))
                << "standard deviation " << k;
        }
        ASSERT_TRUE(got.sigma0.has_value());
        EXPECT_NEAR(static_cast<double>(*got.sigma0), static_cast<double>(want.sigma0), 1e-9);
        EXPECT_EQ(got.redundancy, 3 * 15 - 7);
        // A coarse check against the noise put in, 0.02 m. With 38 redundant equations σ₀ scatters
        // by roughly 1/√76, some 11 percent, so half and twice the noise are wide limits.
        EXPECT_GT(static_cast<double>(*got.sigma0), 0.01);
        EXPECT_LT(static_cast<double>(*got.sigma0), 0.04);
    }
}

TEST(ShiftSolver, GrossErrorIsMarked) {
    const Shift truth = ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2");
    auto points = MakePoints(truth, 10, 30.5, 114.3, 1.0, 0.01, 5);
    // Half a metre on the Z of P4 is fifty times the noise. Least squares spreads part of it over
    // the other points, which must still not be marked.
    points[3].target[2] += 0.5;
    const ShiftSolution got = geodesy::SolveShift(points, {}, geodesy::Cgcs2000());
    for (const auto &r : got.residuals) {
        // Tests both directions: P4 has to be marked and the others have to stay unmarked.
        EXPECT_EQ(r.suspect, r.name == "P4") << r.name;
        const double horizontal = std::hypot(static_cast<double>(r.vN), static_cast<double>(r.vE));
        EXPECT_NEAR(static_cast<double>(r.horizontal), horizontal, 1e-12);
        // N E U is a rotation of vX vY vZ: the same length.
        EXPECT_NEAR(std::hypot(horizontal, static_cast<double>(r.vU)),
                    static_cast<double>(r.length), 1e-9);
    }
    // The references only enter the report; the solve has used nothing but the geocentric
    // coordinates and the ellipsoid.
    const std::string report = geodesy::FormatShiftReport(
        got, geodesy::ParseReference("cgcs2000:xyz"), geodesy::ParseReference("xa80:xyz"));
    EXPECT_NE(report.find("P4"), std::string::npos);
    EXPECT_NE(report.find("超限"), std::string::npos);
    EXPECT_NE(report.find("σ₀ = ±"), std::string::npos);
    EXPECT_NE(report.find("参数：7p:"), std::string::npos);
    EXPECT_EQ(report.find("建议"), std::string::npos); // 200 km: no small-area warning
}

// The report's tables line up in a fixed-pitch font, where a Chinese
// character takes two columns: headings over their columns, point names of
// any script padded alike.
TEST(ShiftSolver, ReportColumnsLineUp) {
    const Shift truth = ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2");
    auto points = MakePoints(truth, 6, 30.5, 114.3, 1.0, 0.01, 5);
    // Takes 7 columns, 4 characters and 10 bytes in UTF-8, so padding by characters or by bytes
    // would push this row out of line.
    points[0].name = "控制点1";
    points[2].target[0] += 0.5; // marked 超限
    const ShiftSolution got = geodesy::SolveShift(points, {}, geodesy::Cgcs2000());
    const std::string report = geodesy::FormatShiftReport(
        got, geodesy::ParseReference("cgcs2000:xyz"), geodesy::ParseReference("xa80:xyz"));
    std::vector<std::string> lines;
    // Splits the report at its newlines and relies on the text ending in one. Blank lines are kept
    // as empty strings, which the residual loop below uses as an end mark.
    for (std::size_t at = 0; at < report.size();) {
        const std::size_t end = report.find('\n', at);
        lines.push_back(report.substr(at, end - at));
        at = end + 1;
    }
    // Turns a byte offset into a display column by measuring the text before it. An offset of npos
    // measures the whole line, as substr cuts the length to what is there.
    const auto columns = [](const std::string &text, std::size_t end) {
        return core::DisplayColumns(std::string_view(text).substr(0, end));
    };
    const auto heading = [&](const char *start) {
        // A search with rfind from position 0 can match only at the start, so this finds the first
        // line that begins with the given text.
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.rfind(start, 0) == 0;
        });
        EXPECT_NE(found, lines.end()) << start;
        return found;
    };

    // The value and its deviation, the last two fields, end where their headings end.
    const auto fieldEnds = [&](const std::string &line) {
        // Example: in "dx  1.5  0.2" the last field starts at 9, the field before it ends at 7 and
        // the line at 12, so the pair is (7, 12).
        const std::size_t last = line.find_last_of(' ') + 1;
        return std::pair(columns(line, line.find_last_not_of(' ', last - 1) + 1),
                         columns(line, std::string::npos));
    };
    // The two spaces tell the table heading from the text "参数：7p:", which begins with the same
    // word.
    const auto parameters = heading("参数  ");
    // Seven rows follow the heading, one for each parameter.
    for (auto row = parameters + 1; row != parameters + 8; ++row) {
        EXPECT_EQ(fieldEnds(*row), fieldEnds(*parameters)) << *row;
    }

    const auto residuals = heading("点名");
    const std::size_t width = columns(*residuals, std::string::npos);
    int rows = 0;
    // The table ends at a blank line, at the end of the report or at a line starting with 单位权,
    // where rfind returns 0 and so stops the loop.
    for (auto row = residuals + 1; row != lines.end() && !row->empty() && row->rfind("单位权", 0);
         ++row, ++rows) {
        // In a marked row the mark has to begin just where the heading ends. In an unmarked row
        // find gives npos, and the full row is measured instead.
        EXPECT_EQ(columns(*row, row->find("  超限")), width) << *row;
    }
    // Without this count a loop that stopped at once would pass without comparing a row.
    EXPECT_EQ(rows, 6);
    EXPECT_NE(report.find("控制点1"), std::string::npos);
}

// One point and three parameters leave 3 - 3 = 0 redundant equations, so there is nothing to
// estimate an accuracy from: the optionals stay empty and the report says so instead.
TEST(ShiftSolver, ReportWithoutRedundancy) {
    const Shift truth = ParseShift("3p:15.8,-154.4,-82.3");
    const auto points = MakePoints(truth, 1, 30.5, 114.3, 1.0, 0, 5);
    geodesy::ShiftSolveOptions options;
    options.sevenParameters = false;
    const ShiftSolution got = geodesy::SolveShift(points, options, geodesy::Cgcs2000());
    EXPECT_FALSE(got.sigma0.has_value());
    EXPECT_FALSE(got.standardDeviations.has_value());
    const std::string report = geodesy::FormatShiftReport(got, geodesy::ParseReference("wgs84:blh"),
                                                          geodesy::ParseReference("bj54:gk3:38"));
    EXPECT_NE(report.find("无多余观测"), std::string::npos);
    EXPECT_NE(report.find("参数：3p:15.800000,-154.400000,-82.300000"), std::string::npos);
}

// Over a few kilometres a small rotation about the Earth's centre moves the points almost as a
// translation does. The data can hardly separate the two, which shows as correlations close to
// one.
TEST(ShiftSolver, SmallAreaIsWarned) {
    const Shift truth = ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2");
    const auto points = MakePoints(truth, 6, 30.5, 114.3, 0.02, 0.01, 9); // about 4 km
    const ShiftSolution got = geodesy::SolveShift(points, {}, geodesy::Cgcs2000());
    EXPECT_TRUE(got.smallArea);
    EXPECT_GT(static_cast<double>(got.maxCorrelation), 0.9);
    // Rounding must not lift the coefficient above one either.
    EXPECT_LE(static_cast<double>(got.maxCorrelation), 1.0);
    const std::string report = geodesy::FormatShiftReport(
        got, geodesy::ParseReference("cgcs2000:xyz"), geodesy::ParseReference("xa80:xyz"));
    EXPECT_NE(report.find("四参数"), std::string::npos);
    EXPECT_NE(report.find("最大相关系数"), std::string::npos);
}

TEST(ShiftSolver, RefusesBadPointSets) {
    const Shift truth = ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2");
    // Two points give six equations, one short of seven parameters.
    auto two = MakePoints(truth, 2, 30.5, 114.3, 1.0, 0, 1);
    EXPECT_THROW(geodesy::SolveShift(two, {}, geodesy::Cgcs2000()), core::Error);
    geodesy::ShiftSolveOptions three;
    three.sevenParameters = false;
    EXPECT_THROW(geodesy::SolveShift({}, three, geodesy::Cgcs2000()), core::Error);

    auto repeated = MakePoints(truth, 5, 30.5, 114.3, 1.0, 0, 1);
    // Only the source is repeated; P5 keeps a target of its own. Equal sources alone are enough
    // for the refusal, which names the points in list order.
    repeated[4].source = repeated[1].source;
    try {
        geodesy::SolveShift(repeated, {}, geodesy::Cgcs2000());
        FAIL();
    } catch (const core::Error &e) {
        EXPECT_STREQ(e.what(), "common points P2 and P5 coincide");
    }

    // Three points on one line through the centre of the Earth: no rotation about it.
    std::vector<CommonPoint> line;
    // The points are 1/4, 2/4, 3/4 and 4/4 of one vector. There are enough equations by number, 12
    // for 7, but a turn about that line moves none of the points and so cannot be determined.
    for (int i = 1; i <= 4; ++i) {
        const Xyz p{-2.1e6L * i / 4, 4.4e6L * i / 4, 4.0e6L * i / 4};
        line.push_back({"L" + std::to_string(i), p, geodesy::PreparedShift(truth).Apply(p)});
    }
    try {
        geodesy::SolveShift(line, {}, geodesy::Cgcs2000());
        FAIL();
    } catch (const core::Error &e) {
        EXPECT_EQ(e.Kind(), core::ErrorKind::CommonPointsOnALine);
        // The parameter count comes first, as in the refusal of too few points.
        EXPECT_EQ(e.Value(0), "7");
    }
}

// The refusals carry their kind and values for a caller that words them
// itself, and keep the command line's texts.
TEST(ShiftSolver, RefusalsCarryTheirKind) {
    const Shift truth = ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2");
    geodesy::ShiftSolveOptions three;
    three.sevenParameters = false;
    auto far = MakePoints(truth, 4, 30.5, 114.3, 1.0, 0, 1);
    // A single target coordinate of two million kilometres is enough to have P3 refused.
    far[2].target[1] = 2e9L;
    auto repeated = MakePoints(truth, 5, 30.5, 114.3, 1.0, 0, 1);
    // Here both sides are copied, unlike in the test above, where only the source is.
    repeated[3].target = repeated[0].target;
    repeated[3].source = repeated[0].source;
    struct Case {
        std::vector<CommonPoint> points;
        geodesy::ShiftSolveOptions options;
        core::ErrorKind kind;
        // For too few points these are the parameters solved for, the points needed and the points
        // given; otherwise they are the names of the points concerned.
        std::vector<std::string> values;
        const char *text;
    };
    const Case cases[] = {
        {MakePoints(truth, 2, 30.5, 114.3, 1.0, 0, 1),
         {},
         core::ErrorKind::TooFewCommonPoints,
         {"7", "3", "2"},
         "seven parameters need at least three common points, 2 given"},
        {{},
         three,
         core::ErrorKind::TooFewCommonPoints,
         {"3", "1", "0"},
         "three parameters need at least one common point, 0 given"},
        {far,
         {},
         core::ErrorKind::CommonPointOutOfRange,
         {"P3"},
         "common point P3 has coordinates out of range"},
        {repeated,
         {},
         core::ErrorKind::CommonPointsCoincide,
         {"P1", "P4"},
         "common points P1 and P4 coincide"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text);
        try {
            geodesy::SolveShift(row.points, row.options, geodesy::Cgcs2000());
            FAIL();
        } catch (const core::Error &e) {
            EXPECT_STREQ(e.what(), row.text);
            EXPECT_EQ(e.Kind(), row.kind);
            // Compares the values listed in the row and leaves further ones unchecked.
            for (std::size_t i = 0; i < row.values.size(); ++i) {
                EXPECT_EQ(e.Value(i), row.values[i]);
            }
        }
    }
}

TEST(ShiftSolver, ReadsCommonPointsInAnyReference) {
    const geodesy::Reference from = geodesy::ParseReference("cgcs2000:blh");
    const geodesy::Reference to = geodesy::ParseReference("xa80:gk3:38");
    // Mixes what a file may hold: a header, a comment, a blank line, cells parted by commas or by
    // spaces, and a CRLF end. The second point writes its latitude as 30°30′, which has to read as
    // 30.5 even with the format given as degrees.
    const std::string text = "name,B,L,H,x,y,H\n"
                             "# a comment\n"
                             "P1,30.5,114.3,20,3378000.1,38471000.2,20\n"
                             "\n"
                             "P2 30°30′ 114.4 20 3379000.1 38481000.2 25\r\n";
    const auto points = geodesy::ReadCommonPoints(text, from, to, geodesy::AngleFormat::Degrees);
    ASSERT_EQ(points.size(), 2U);
    EXPECT_EQ(points[1].name, "P2");
    double X = 0, Y = 0, Z = 0;
    geodesy::GeocentricConverter(geodesy::Cgcs2000()).Forward(30.5, 114.4, 20, X, Y, Z);
    EXPECT_NEAR(static_cast<double>(points[1].source[0]), X, 1e-9);
    try {
        // Five numbers follow the name where six are needed, three for each side.
        geodesy::ReadCommonPoints("P1 30.5 114.3 20 1 2\n", from, to,
                                  geodesy::AngleFormat::Degrees);
        FAIL();
    } catch (const core::Error &e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 8), "line 1: ");
    }
    try {
        // The first line is good, so the number in the message has to count lines and not
        // failures.
        geodesy::ReadCommonPoints(
            "P1 30.5 114.3 20 3378000 38471000 20\nP2 95 114 0 1 38471000 2\n", from, to,
            geodesy::AngleFormat::Degrees);
        FAIL();
    } catch (const core::Error &e) {
        EXPECT_STREQ(e.what(), "line 2: latitude '95' is beyond ±90°");
    }
}

// Lines end as in every geodetic file, and only the first line that is
// neither blank nor a comment may be a header, as in the window's pasted
// common points.
TEST(ShiftSolver, CommonPointLinesAndHeader) {
    const geodesy::Reference from = geodesy::ParseReference("cgcs2000:blh");
    const geodesy::Reference to = geodesy::ParseReference("xa80:gk3:38");
    const std::string p1 = "P1 30.5 114.3 20 3378000.1 38471000.2 20";
    const std::string p2 = "P2\t30.6\t114.4\t25\t3379000.1\t38481000.2\t25";
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> names; // none: refused
    };
    // The second row also leaves out the newline after its last point. In the last row the header
    // text comes after a point and so counts as a point line, which fails to read as numbers.
    const Case cases[] = {
        {"lone CR line ends", p1 + "\r" + p2 + "\r", {"P1", "P2"}},
        {"a header of seven cells", "点名 B L H x y h\r\n" + p1 + "\r\n", {"P1"}},
        {"a header of fewer cells", "点名 B L H\n" + p1 + "\n" + p2, {"P1", "P2"}},
        {"a header after a comment", "# 公共点\n\n点名 B L H x y h\n" + p1 + "\n", {"P1"}},
        {"a header after a point", p1 + "\n点名 B L H x y h\n", {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The table is read separately because it keeps the cells as text and reports whether a
        // header was seen. It does not throw for the misplaced header, while the conversion to
        // points does.
        const geodesy::CommonPointTable table =
            geodesy::ReadCommonPointTable(row.text, &from, geodesy::AngleFormat::Degrees);
        if (row.names.empty()) {
            EXPECT_FALSE(table.header);
            EXPECT_THROW(
                geodesy::ReadCommonPoints(row.text, from, to, geodesy::AngleFormat::Degrees),
                core::Error);
            continue;
        }
        const auto points =
            geodesy::ReadCommonPoints(row.text, from, to, geodesy::AngleFormat::Degrees);
        std::vector<std::string> names;
        for (const CommonPoint &point : points) {
            names.push_back(point.name);
        }
        EXPECT_EQ(names, row.names);
        ASSERT_EQ(table.points.size(), names.size());
        // Index 5 is the sixth cell after the name, the height on the target side, kept as typed.
        EXPECT_EQ(table.points[0].coordinates[5], "20");
    }
}

// Common points that are no datum shift, most often through a mistyped
// coordinate, solve to rotations and a scale the model does not mean: the
// solve is refused as a shift text of those figures would be, naming the
// point that fits worst; the exact model takes the rotations, not the scale.
TEST(ShiftSolver, SolutionBeyondTheModelIsRefused) {
    Shift stretching = ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,0,exact");
    // Set after parsing, because a shift text with this scale is refused.
    stretching.ppm = 20000; // two percent, as no datum shift scales
    const Shift plain = ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2");
    struct Row {
        const char *name;
        const Shift *shift;
        bool exact;
        Real typo;          // metres added to X of the target of P3
        const char *beyond; // the parameter named, nullptr when solved
        const char *worst;  // the point named
    };
    // The points lie within 0.2°, some 22 km, of the centre. A 20 km error there can only be met
    // by a huge rotation, while 2 m over about 40 km turns by some 10″, which the small-angle
    // model allows.
    const Row rows[] = {
        {"small angles, 20 km typo", &plain, false, 20000, "RX", "P3"},
        {"small angles, 2 m typo", &plain, false, 2, nullptr, nullptr},
        {"exact, two percent scale", &stretching, true, 0, "PPM", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<CommonPoint> points = MakePoints(*row.shift, 5, 30, 114, 0.2, 0, 3);
        points[2].target[0] += row.typo;
        geodesy::ShiftSolveOptions options;
        options.exact = row.exact;
        try {
            const ShiftSolution solution =
                geodesy::SolveShift(points, options, geodesy::Cgcs2000());
            // Reached only when the solve succeeded, so a row that expects a refusal fails here
            // and shows the set that was found.
            EXPECT_EQ(row.beyond, nullptr) << geodesy::ShiftText(solution.shift);
            // What is solved reads back as a shift text.
            EXPECT_NO_THROW(ParseShift(geodesy::ShiftText(solution.shift)));
        } catch (const core::Error &e) {
            ASSERT_NE(row.beyond, nullptr) << e.what();
            EXPECT_EQ(e.Kind(), core::ErrorKind::ShiftBeyondModel) << e.what();
            EXPECT_EQ(e.Value(0), row.beyond) << e.what();
            // With the uniform stretch the points fit equally well and the worst one is left to
            // rounding, so only its presence in the message is checked.
            if (row.worst != nullptr) {
                EXPECT_EQ(e.Value(3), row.worst) << e.what();
            }
            EXPECT_NE(std::string(e.what()).find(e.Value(3)), std::string::npos) << e.what();
        }
    }
}

} // namespace
