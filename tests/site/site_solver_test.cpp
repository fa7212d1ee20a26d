// Solving sites: the four parameters, the height coefficients, σ₀ and the
// standard deviations agree with an independent least-squares solution
// written here; exact data gives the known parameters back; the check
// residuals are those of solves without the point; a planted blunder is
// marked and stands out; bad point sets are refused, naming the fault.
#include "site_points.h"

#include "site/site_report.h"
#include "site/site_solver.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using site::HeightModel;
using site::HeightRequest;
using site::SiteSolution;
using site_test::KnownSite;
using site_test::MakePoints;
using Real = long double;

// Least squares by the plain normal equations, Gauss–Jordan with partial
// pivoting on [N | Aᵀl | I]: the solution, σ₀ and the standard deviations.
struct Independent {
    // In the order of the columns of A.
    std::vector<Real> unknowns;
    // Empty when there are just as many equations as unknowns.
    std::optional<Real> sigma0;
    // σ₀·√Qᵣᵣ for each unknown; left empty whenever σ₀ is.
    std::vector<Real> deviations;
    // Kept whole, not just its diagonal, because SolvePlane needs the covariances to carry the
    // deviations to another origin.
    std::vector<std::vector<Real>> inverse; // (AᵀA)⁻¹
};

// Each entry of rows is one equation of A and l holds its observed value; all weights are equal.
// The matrix m has u rows and 2u + 1 columns: N in columns 0 to u − 1, Aᵀl in column u and the
// identity after it. There must be at least one row, and the columns of A must be independent, or
// a pivot comes out as zero.
Independent SolveNormals(const std::vector<std::vector<Real>> &rows, const std::vector<Real> &l) {
    const std::size_t u = rows.front().size();
    std::vector<std::vector<Real>> m(u, std::vector<Real>(2 * u + 1, 0));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t r = 0; r < u; ++r) {
            for (std::size_t c = 0; c < u; ++c) {
                m[r][c] += rows[i][r] * rows[i][c];
            }
            m[r][u] += rows[i][r] * l[i];
        }
    }
    // The elimination turns this identity into the inverse of N, while column u turns into the
    // solution.
    for (std::size_t r = 0; r < u; ++r) {
        m[r][u + 1 + r] = 1;
    }
    // Clears column c in every other row, above as well as below, so no back substitution follows.
    for (std::size_t c = 0; c < u; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < u; ++r) {
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) {
                pivot = r;
            }
        }
        // Whole rows change places, right-hand side and identity part included, so the order of
        // the unknowns is not disturbed.
        std::swap(m[c], m[pivot]);
        for (std::size_t r = 0; r < u; ++r) {
            if (r != c) {
                // Taken before the inner loop, whose first step, j = c, sets m[r][c] to zero.
                const Real f = m[r][c] / m[c][c];
                // Columns left of c are already zero in the pivot row, so starting at c loses
                // nothing.
                for (std::size_t j = c; j < 2 * u + 1; ++j) {
                    m[r][j] -= f * m[c][j];
                }
            }
        }
    }
    Independent result;
    // The pivots were never scaled to 1, so N is now diagonal rather than the identity, and each
    // row still has to be divided by its own m[r][r].
    for (std::size_t r = 0; r < u; ++r) {
        result.unknowns.push_back(m[r][u] / m[r][r]);
        result.inverse.emplace_back();
        for (std::size_t c = 0; c < u; ++c) {
            result.inverse.back().push_back(m[r][u + 1 + c] / m[r][r]);
        }
    }
    // The sum of squares comes from the residuals of the original equations, fitted minus
    // observed, not from the reduced matrix.
    Real vtv = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Real fitted = 0;
        for (std::size_t r = 0; r < u; ++r) {
            fitted += rows[i][r] * result.unknowns[r];
        }
        vtv += (fitted - l[i]) * (fitted - l[i]);
    }
    // σ₀ = √(vᵀv / (n − u)). Six points on the plane give 12 − 4 = 8 in the denominator; with n =
    // u it would be zero, so σ₀ and the deviations stay empty.
    if (rows.size() > u) {
        result.sigma0 = std::sqrt(vtv / static_cast<Real>(rows.size() - u));
        for (std::size_t r = 0; r < u; ++r) {
            result.deviations.push_back(*result.sigma0 * std::sqrt(m[r][u + 1 + r] / m[r][r]));
        }
    }
    return result;
}

// The plane: x = a + c·x′ + d·y′, y = b + c·y′ − d·x′, with the unknowns
// about an origin of the test's own (the first point to the whole
// kilometre) so that the normal equations stay well conditioned without the
// library's centring.
Independent SolvePlane(const site_test::MadePoints &made) {
    // An x′ of 3 376 123 m, for example, gives an origin of 3 376 000 m and leaves 123 m in the
    // equations. Squares of the full coordinate would be near 10¹³, beside the ones in the columns
    // of a and b.
    const Real x0 = std::round(made.plane[0][0] / 1000) * 1000;
    const Real y0 = std::round(made.plane[0][1] / 1000) * 1000;
    std::vector<std::vector<Real>> rows;
    std::vector<Real> l;
    for (std::size_t i = 0; i < made.points.size(); ++i) {
        const Real x = made.plane[i][0] - x0, y = made.plane[i][1] - y0;
        // Two equations for each point, with the unknowns in the order a, b, c, d. The minus sign
        // belongs to the y equation; it is what ties the two rows into a similarity with one
        // rotation and one scale.
        rows.push_back({1, 0, x, y});
        l.push_back(made.points[i].local[0]);
        rows.push_back({0, 1, y, -x});
        l.push_back(made.points[i].local[1]);
    }
    Independent result = SolveNormals(rows, l);
    // Back to the plane's origin: a = a₀ − c·x0 − d·y0, b = b₀ − c·y0 + d·x0,
    // and their deviations by the law of propagation, g·Q·gᵀ.
    const Real c = result.unknowns[2], d = result.unknowns[3];
    // c and d do not depend on the origin, so only the two translations are changed.
    result.unknowns[0] -= c * x0 + d * y0;
    result.unknowns[1] -= c * y0 - d * x0;
    // g holds the derivatives of the wanted value by the four unknowns about the test's origin,
    // since result.inverse still belongs to that origin. It reads σ₀, so SolvePlane needs at least
    // three points: two give four equations for four unknowns and no σ₀.
    const auto propagated = [&](const std::array<Real, 4> &g) {
        Real sum = 0;
        for (std::size_t r = 0; r < 4; ++r) {
            for (std::size_t k = 0; k < 4; ++k) {
                sum += g[r] * result.inverse[r][k] * g[k];
            }
        }
        return *result.sigma0 * std::sqrt(sum);
    };
    // The long lever x0 brings the uncertainty of c and d into a and b, so these deviations are
    // much larger than those about the nearby origin.
    result.deviations[0] = propagated({1, 0, -x0, -y0});
    result.deviations[1] = propagated({0, 1, -y0, x0});
    return result;
}

// Fits ζ = h′ − h with the first 1, 3 or 6 terms of the quadratic, which are the fixed, plane and
// quadratic models. The count must not be 0, as SolveNormals would then have no unknowns; the
// caller deals with the model None by itself.
Independent SolveHeight(const site_test::MadePoints &made, int coefficients) {
    std::vector<std::vector<Real>> rows;
    std::vector<Real> l;
    for (std::size_t i = 0; i < made.points.size(); ++i) {
        // Kilometres from the centroid, the same u and v in which the known anomaly is written, so
        // the coefficients can be compared directly.
        const Real u = (made.plane[i][0] - made.centreX) / 1000;
        const Real v = (made.plane[i][1] - made.centreY) / 1000;
        const std::vector<Real> all = {1, u, v, u * u, u * v, v * v};
        // The terms are ordered by degree, so a lower model is simply a prefix: 3 coefficients
        // keep 1, u and v.
        rows.emplace_back(all.begin(), all.begin() + coefficients);
        l.push_back(made.plane[i][2] - made.points[i].local[2]);
    }
    return SolveNormals(rows, l);
}

// Turns the model a solve arrived at into the request that asks for just that model, so that a
// second solve with fewer points cannot choose another.
HeightRequest RequestOf(HeightModel model) {
    switch (model) {
    case HeightModel::None:
        return HeightRequest::None;
    case HeightModel::Fixed:
        return HeightRequest::Fixed;
    case HeightModel::Plane:
        return HeightRequest::Plane;
    case HeightModel::Quadratic:
        return HeightRequest::Quadratic;
    }
    // Reached only by a value that is none of the four models above.
    return HeightRequest::Auto;
}

// One site for the tests that run over kSolveRows: how its points are made, what is asked for and
// which model must come out.
struct SolveRow {
    const char *name;
    // Empty for no datum shift.
    const char *shift;
    const char *plane;
    HeightRequest height;
    int points;
    // Differs from the request only in the Auto rows, where it states the model to be chosen for
    // that number of points.
    HeightModel expected;
};

// Every row has at least three points and more points than its height model has coefficients. The
// comparison needs that for σ₀ in plane and height, and the check residuals need it so that the
// site can still be solved with one point removed. The tightest row is the one with 3 points:
// without one of them, 2 points still give 4 equations for the 4 plane parameters.
const SolveRow kSolveRows[] = {
    {"none", "", "cgcs2000:gk:114", HeightRequest::None, 6, HeightModel::None},
    {"fixed", "", "cgcs2000:gk:114", HeightRequest::Fixed, 6, HeightModel::Fixed},
    {"plane", "", "cgcs2000:gk:114", HeightRequest::Plane, 6, HeightModel::Plane},
    {"quadratic", "", "cgcs2000:gk:114", HeightRequest::Quadratic, 9, HeightModel::Quadratic},
    {"auto with 3 points", "", "cgcs2000:gk:114", HeightRequest::Auto, 3, HeightModel::Fixed},
    {"auto with 5 points", "", "cgcs2000:gk:114", HeightRequest::Auto, 5, HeightModel::Plane},
    {"auto with 12 points", "", "cgcs2000:gk:114", HeightRequest::Auto, 12, HeightModel::Quadratic},
    {"seven parameters, fixed", "7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2", "xa80:gk3:38",
     HeightRequest::Fixed, 6, HeightModel::Fixed},
    {"seven parameters, quadratic", "7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2", "xa80:gk3:38",
     HeightRequest::Quadratic, 9, HeightModel::Quadratic},
    {"three parameters, plane", "3p:15.8,-154.4,-82.3", "bj54:gk:114,k0=0.9999,fe=40000",
     HeightRequest::Plane, 8, HeightModel::Plane},
};

TEST(SiteSolver, AgreesWithAnIndependentLeastSquaresSolution) {
    for (const SolveRow &row : kSolveRows) {
        SCOPED_TRACE(row.name);
        KnownSite known;
        known.shift = row.shift;
        known.plane = row.plane;
        const auto made = MakePoints(known, row.points, 0.12, 0.004, 0.012);
        const SiteSolution got = site::SolveSite(made.points, OptionsOf(known, row.height));
        // The coefficient count below is taken from the solved model, so a wrong model ends the
        // test here instead of failing in every later comparison.
        ASSERT_EQ(got.site.height, row.expected);

        const Independent plane = SolvePlane(made);
        const core::ParameterSet &set = got.site.parameters;
        // a and b are values at the plane's origin, far from the points, so their bound is wider
        // than that of c and d: a change of 10⁻¹⁴ in c, times an x′ of 3 376 km, already moves a
        // by about 3·10⁻⁸ m.
        EXPECT_NEAR(static_cast<double>(set.a), static_cast<double>(plane.unknowns[0]), 1e-6);
        EXPECT_NEAR(static_cast<double>(set.b), static_cast<double>(plane.unknowns[1]), 1e-6);
        EXPECT_NEAR(static_cast<double>(set.c), static_cast<double>(plane.unknowns[2]), 1e-14);
        EXPECT_NEAR(static_cast<double>(set.d), static_cast<double>(plane.unknowns[3]), 1e-14);
        ASSERT_TRUE(got.planeSigma0.has_value());
        EXPECT_NEAR(static_cast<double>(*got.planeSigma0), static_cast<double>(*plane.sigma0),
                    1e-12);
        ASSERT_TRUE(got.planeDeviations.has_value());
        // The order is a, b, θ, K, with θ in arc seconds.
        const auto &sd = *got.planeDeviations;
        EXPECT_NEAR(static_cast<double>(sd[0]), static_cast<double>(plane.deviations[0]), 1e-6);
        EXPECT_NEAR(static_cast<double>(sd[1]), static_cast<double>(plane.deviations[1]), 1e-6);
        // σK = σc = σd; σθ = σK / K in radians.
        EXPECT_NEAR(static_cast<double>(sd[3]), static_cast<double>(plane.deviations[2]), 1e-15);
        EXPECT_NEAR(static_cast<double>(sd[3]), static_cast<double>(plane.deviations[3]), 1e-15);
        // 206264.8 arc seconds make a radian: a σK of 10⁻⁶ at K = 1 gives a σθ of about 0.21″.
        EXPECT_NEAR(static_cast<double>(sd[2]),
                    static_cast<double>(plane.deviations[2] / got.scale * 206264.80624709636L),
                    1e-9);
        EXPECT_EQ(got.planeRedundancy, 2 * row.points - 4);

        const int m = site::CoefficientCount(got.site.height);
        // With the model None m is 0, so every point counts as redundant.
        EXPECT_EQ(got.heightRedundancy, row.points - m);
        EXPECT_EQ(static_cast<double>(got.site.centreX), static_cast<double>(made.centreX));
        EXPECT_EQ(static_cast<double>(got.site.centreY), static_cast<double>(made.centreY));
        // Without a height model nothing is estimated: vh is the plain difference h′ − h, and σ₀
        // divides by the number of points, not by one less.
        if (m == 0) {
            Real squares = 0;
            for (std::size_t i = 0; i < made.points.size(); ++i) {
                const Real vh = made.plane[i][2] - made.points[i].local[2];
                squares += vh * vh;
                EXPECT_NEAR(static_cast<double>(got.residuals[i].vh), static_cast<double>(vh),
                            1e-12);
            }
            EXPECT_NEAR(static_cast<double>(*got.heightSigma0),
                        static_cast<double>(std::sqrt(squares / row.points)), 1e-12);
            // SolveHeight cannot be called with no coefficients, and the model None has none to
            // compare.
            continue;
        }
        const Independent height = SolveHeight(made, m);
        // All six places are checked: those beyond the model must be zero. A plane, for instance,
        // has values in a0 to a2 and zeros in a3 to a5.
        for (int k = 0; k < 6; ++k) {
            const auto index = static_cast<std::size_t>(k);
            const Real want = k < m ? height.unknowns[index] : 0;
            EXPECT_NEAR(static_cast<double>(got.site.coefficients[index]),
                        static_cast<double>(want), 1e-10)
                << "a" << k;
        }
        ASSERT_TRUE(got.heightSigma0.has_value());
        EXPECT_NEAR(static_cast<double>(*got.heightSigma0), static_cast<double>(*height.sigma0),
                    1e-12);
        ASSERT_TRUE(got.heightDeviations.has_value());
        for (std::size_t k = 0; k < static_cast<std::size_t>(m); ++k) {
            EXPECT_NEAR(static_cast<double>((*got.heightDeviations)[k]),
                        static_cast<double>(height.deviations[k]), 1e-10)
                << "σ a" << k;
        }
    }
}

// Without noise the known similarity fits every point, whichever height model is used, so the
// plane parameters must come back in all rows. The height coefficients come back only where the
// fitted model can hold the known quadratic anomaly.
TEST(SiteSolver, ExactDataGivesTheKnownParametersBack) {
    for (const SolveRow &row : kSolveRows) {
        SCOPED_TRACE(row.name);
        KnownSite known;
        known.shift = row.shift;
        known.plane = row.plane;
        const auto made = MakePoints(known, row.points, 0.12, 0, 0);
        const SiteSolution got = site::SolveSite(made.points, OptionsOf(known, row.height));
        const core::ParameterSet &set = got.site.parameters;
        EXPECT_NEAR(static_cast<double>(set.a), static_cast<double>(known.parameters.a), 1e-7);
        EXPECT_NEAR(static_cast<double>(set.b), static_cast<double>(known.parameters.b), 1e-7);
        EXPECT_NEAR(static_cast<double>(set.c), static_cast<double>(known.parameters.c), 1e-15);
        EXPECT_NEAR(static_cast<double>(set.d), static_cast<double>(known.parameters.d), 1e-15);
        const int m = site::CoefficientCount(got.site.height);
        for (std::size_t k = 0; k < static_cast<std::size_t>(m); ++k) {
            // A lower model than the anomaly's fits it with other values.
            if (m == 6) {
                EXPECT_NEAR(static_cast<double>(got.site.coefficients[k]),
                            static_cast<double>(known.anomaly[k]), 1e-10)
                    << "a" << k;
            }
        }
        for (const site::SiteResidual &r : got.residuals) {
            // The horizontal residual vanishes in every row. The height residual does so only for
            // the quadratic, because lower models leave the curvature of the anomaly in vh.
            EXPECT_LT(static_cast<double>(r.horizontal), 1e-8) << r.name;
            if (m == 6) {
                EXPECT_LT(std::fabs(static_cast<double>(r.vh)), 1e-8) << r.name;
            }
        }
    }
}

// The site solved again without each point, by a whole new solve, predicts
// the point as the check residual says.
TEST(SiteSolver, CheckResidualsAreThoseOfSolvesWithoutThePoint) {
    for (const SolveRow &row : kSolveRows) {
        SCOPED_TRACE(row.name);
        KnownSite known;
        known.shift = row.shift;
        known.plane = row.plane;
        const auto made = MakePoints(known, row.points, 0.12, 0.004, 0.012);
        const SiteSolution got = site::SolveSite(made.points, OptionsOf(known, row.height));
        // The model is fixed to the one the full solve ended with. Under Auto, a solve with one
        // point fewer could settle on a lower model, and its prediction would not be comparable.
        const HeightRequest same = RequestOf(got.site.height);
        for (std::size_t i = 0; i < made.points.size(); ++i) {
            SCOPED_TRACE(made.points[i].name);
            const site::SiteResidual &r = got.residuals[i];
            // A copy, because each pass removes a different point from the full set.
            std::vector<site::SitePoint> others = made.points;
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
            const SiteSolution without = site::SolveSite(others, OptionsOf(known, same));
            // Forward starts from the point's source coordinates, so the prediction runs through
            // the datum shift, the projection, the similarity and the height model of the reduced
            // site.
            const site::LocalCoordinates predicted =
                site::SiteConverter(without.site).Forward(made.points[i].source);
            const auto &given = made.points[i].local;
            // All four are read below; they exist because every row keeps redundancy in plane and
            // height.
            ASSERT_TRUE(r.checkX && r.checkY && r.checkHorizontal && r.checkH);
            // The sign is predicted minus given, the same as for the ordinary residuals.
            EXPECT_NEAR(static_cast<double>(*r.checkX),
                        static_cast<double>(predicted[0] - given[0]), 1e-9);
            EXPECT_NEAR(static_cast<double>(*r.checkY),
                        static_cast<double>(predicted[1] - given[1]), 1e-9);
            EXPECT_NEAR(
                static_cast<double>(*r.checkHorizontal),
                static_cast<double>(std::hypot(predicted[0] - given[0], predicted[1] - given[1])),
                1e-9);
            EXPECT_NEAR(static_cast<double>(*r.checkH),
                        static_cast<double>(predicted[2] - given[2]), 1e-9);
        }
    }
}

// A point left out of the solve (参与解算 unticked) stays in the table: the
// site is the one the others give, and the point's residual is its
// prediction by that site, which is its check residual when it took part.
TEST(SiteSolver, LeftOutPointIsPredictedBySiteOfTheOthers) {
    KnownSite known;
    auto made = MakePoints(known, 9, 0.1, 0.003, 0.01);
    made.points[2].local[0] += 0.25L; // a blunder, then left out
    // Solved while P3 still takes part: its check residuals here are what the solve without it has
    // to show as plain residuals.
    const SiteSolution all = site::SolveSite(made.points, OptionsOf(known, HeightRequest::Plane));
    made.points[2].used = false;
    const SiteSolution some = site::SolveSite(made.points, OptionsOf(known, HeightRequest::Plane));
    std::vector<site::SitePoint> others = made.points;
    // The point is removed altogether this time, which gives the reference for a point that is
    // only marked as unused.
    others.erase(others.begin() + 2);
    const SiteSolution without = site::SolveSite(others, OptionsOf(known, HeightRequest::Plane));

    EXPECT_EQ(some.usedCount, 8u);
    ASSERT_EQ(some.residuals.size(), 9u);
    // Compared for equality, without a tolerance: an unused point must not enter any sum, the
    // centroid included, so both solves run on the same numbers.
    EXPECT_EQ(some.site.parameters.c, without.site.parameters.c);
    EXPECT_EQ(some.site.coefficients, without.site.coefficients);
    EXPECT_EQ(some.planeSigma0, without.planeSigma0);
    const site::SiteResidual &out = some.residuals[2];
    EXPECT_FALSE(out.used);
    EXPECT_EQ(out.name, made.points[2].name);
    // The left-out point had no part in the fit, so its residual is already a prediction and
    // equals the check residual from the full solve.
    EXPECT_NEAR(static_cast<double>(out.vx), static_cast<double>(*all.residuals[2].checkX), 1e-9);
    EXPECT_NEAR(static_cast<double>(out.vh), static_cast<double>(*all.residuals[2].checkH), 1e-9);
    // For the same reason its own check residual is no different from its residual.
    EXPECT_EQ(out.checkHorizontal, out.horizontal);
    // A point that is left out is still judged, so the 0.25 m stays visible as a mark.
    EXPECT_TRUE(out.horizontalSuspect);
    for (std::size_t i = 0; i < 9; ++i) {
        if (i != 2) {
            EXPECT_TRUE(some.residuals[i].used);
            EXPECT_FALSE(some.residuals[i].horizontalSuspect) << some.residuals[i].name;
        }
    }
    const std::string report = site::FormatSiteReport(some);
    // The row carries both marks, that it took no part and that it is over the limit.
    EXPECT_NE(report.find("  未参与  超限\n"), std::string::npos) << report;
    // 2·8 − 4 = 12: the ninth row of the table does not count.
    EXPECT_NE(report.find("（8 个公共点，多余观测数 12）"), std::string::npos) << report;

    // Too few taking part is refused by the count of those.
    for (auto &point : made.points) {
        point.used = false;
    }
    // One point of nine takes part, so the message must say 1 and not 9.
    made.points[0].used = true;
    try {
        site::SolveSite(made.points, OptionsOf(known, HeightRequest::None));
        FAIL() << "no error";
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find("at least 2 common points, 1 given"),
                  std::string::npos)
            << e.what();
    }
}

// The same 0.25 m is put on the middle point in two directions, so that the marking cannot depend
// on x alone.
TEST(SiteSolver, PlantedBlunderIsMarkedAndHasTheLargestCheckResidual) {
    struct Row {
        const char *name;
        std::size_t point; // index of the blundered point
        // Metres added to the local x and y. The second row's 0.1767767 in each gives 0.1767767·√2
        // = 0.25 in length.
        Real dx, dy;
    };
    const Row rows[] = {
        {"0.25 m north at the middle point", 4, 0.25L, 0},
        {"0.25 m across at the middle point", 4, 0.1767767L, -0.1767767L},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        KnownSite known;
        auto made = MakePoints(known, 9, 0.1, 0.003, 0.01);
        made.points[row.point].local[0] += row.dx;
        made.points[row.point].local[1] += row.dy;
        const SiteSolution got =
            site::SolveSite(made.points, OptionsOf(known, HeightRequest::Auto));
        for (std::size_t i = 0; i < got.residuals.size(); ++i) {
            // Holds for all nine points at once: the blundered one is marked and the other eight
            // are not.
            EXPECT_EQ(got.residuals[i].horizontalSuspect, i == row.point) << got.residuals[i].name;
        }
        // The check residuals can be read without a test here, since nine points leave each of
        // them one.
        const auto largest = std::max_element(
            got.residuals.begin(), got.residuals.end(),
            [](const auto &a, const auto &b) { return *a.checkHorizontal < *b.checkHorizontal; });
        EXPECT_EQ(largest->name, made.points[row.point].name);
        // The blunder is spread over the neighbours in the fit; the check
        // residual shows nearly all of it.
        EXPECT_GT(static_cast<double>(*largest->checkHorizontal), 0.22);
        // A point near the centroid of nine pulls the fit by about a ninth of its error, so its
        // ordinary residual keeps some 0.25·8/9 = 0.222 m, while its check residual stays near the
        // full 0.25 m.
        EXPECT_LT(static_cast<double>(largest->horizontal), 0.23);
    }
}

TEST(SiteSolver, RefusesWhatCannotBeSolved) {
    struct Row {
        const char *name;
        int points;
        const char *plane;
        HeightRequest height;
        // Null leaves the points as MakePoints gave them; otherwise this is the reference in which
        // the points on the line are written.
        const char *sourceOverride; // points given on a plane, on one line
        const char *message;
        core::ErrorKind kind;
        // It names what could not be solved: the parameters, the height model or the plane as it
        // was given.
        const char *value; // the error's first value
    };
    // The counts lie just below what is needed: one point for a minimum of 2, two for 3, five for
    // 6. The rows with points on a line have enough points, so it is their position that is
    // refused and not their number.
    const Row rows[] = {
        {"one point", 1, "cgcs2000:gk:114", HeightRequest::None, nullptr,
         "the four plane parameters of a site needs at least 2 common points, 1 given",
         core::ErrorKind::SiteTooFewPoints, "4p"},
        {"quadratic from five", 5, "cgcs2000:gk:114", HeightRequest::Quadratic, nullptr,
         "the height model quadratic needs at least 6 common points, 5 given",
         core::ErrorKind::SiteTooFewPoints, "quadratic"},
        {"plane from two", 2, "cgcs2000:gk:114", HeightRequest::Plane, nullptr,
         "the height model plane needs at least 3 common points, 2 given",
         core::ErrorKind::SiteTooFewPoints, "plane"},
        {"plane that is no Gauss–Krüger form", 4, "cgcs2000:blh", HeightRequest::Auto, nullptr,
         "'cgcs2000:blh' is no Gauss–Krüger plane", core::ErrorKind::NotAGaussKrugerPlane,
         "cgcs2000:blh"},
        {"a height plane from points on a line", 5, "cgcs2000:gk:114", HeightRequest::Plane,
         "cgcs2000:gk:114", "the common points do not determine a height plane: they lie on a line",
         core::ErrorKind::SitePointsOnALine, "plane"},
        {"a quadratic from points on a line", 7, "cgcs2000:gk:114", HeightRequest::Quadratic,
         "cgcs2000:gk:114",
         "the common points do not determine a quadratic height surface: they lie on a line",
         core::ErrorKind::SitePointsOnALine, "quadratic"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        KnownSite known;
        auto made = MakePoints(known, row.points, 0.1, 0.003, 0.01);
        site::SiteSolveOptions options = OptionsOf(known, row.height);
        // Set only after the points are made. MakePoints projects with the plane of the known
        // site, which stays a Gauss–Krüger plane, so the unsuitable one reaches the solver alone.
        options.plane = geodesy::ParseReference(row.plane);
        if (row.sourceOverride != nullptr) {
            options.source = geodesy::ParseReference(row.sourceOverride);
            for (std::size_t i = 0; i < made.points.size(); ++i) {
                const double t = static_cast<double>(i);
                // Steps of 120.5 m north and 310.25 m east keep the points on one line but well
                // apart, so they are not refused as coincident.
                made.points[i].source = {3376000.0 + 120.5 * t, 532000.0 + 310.25 * t, 40.0 + t};
            }
        }
        // ADD_FAILURE notes a solve that went through and lets the remaining rows run.
        try {
            site::SolveSite(made.points, options);
            ADD_FAILURE() << "not refused";
        } catch (const core::Error &e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
            EXPECT_EQ(e.Kind(), row.kind);
            EXPECT_EQ(e.Value(0), row.value);
        }
    }
}

// Points that share their local x y give c = d = 0: a site that maps every
// point onto one. It used to be saved and then refused by every use.
TEST(SiteSolver, RefusesAScaleOfZero) {
    KnownSite known;
    for (const int count : {2, 3, 6}) {
        SCOPED_TRACE(count);
        auto made = MakePoints(known, count, 0.1, 0, 0);
        for (site::SitePoint &point : made.points) {
            // The source points stay apart and only the local ones fall together. With c = d = 0
            // the translation alone meets every point, so the plane residuals are zero and could
            // not reveal the fault; the scale itself has to be tested.
            point.local = {3376123.4567L, 412345.678L, 40.0L};
        }
        try {
            site::SolveSite(made.points, OptionsOf(known, HeightRequest::Auto));
            ADD_FAILURE() << "not refused";
        } catch (const core::Error &e) {
            EXPECT_EQ(e.Kind(), core::ErrorKind::ZeroScale);
            EXPECT_NE(std::string(e.what()).find("the site has a scale K of zero"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(SiteSolver, RefusesLocalCoordinatesOutOfRange) {
    KnownSite known;
    auto made = MakePoints(known, 4, 0.1, 0.003, 0.01);
    // Only the height of P3 is infinite; its x and y are left as they were, so the range test has
    // to cover the third coordinate too.
    made.points[2].local[2] = std::numeric_limits<Real>::infinity();
    try {
        site::SolveSite(made.points, OptionsOf(known, HeightRequest::Auto));
        ADD_FAILURE() << "not refused";
    } catch (const core::Error &e) {
        EXPECT_STREQ(e.what(), "common point P3 has local coordinates out of range");
        EXPECT_EQ(e.Kind(), core::ErrorKind::CommonPointOutOfRange);
    }
}

TEST(SiteSolver, RefusesCoincidentPointsNamingBoth) {
    KnownSite known;
    auto made = MakePoints(known, 5, 0.1, 0.003, 0.01);
    // Only the source position is copied. The local coordinates of P2 and P4 still differ, so it
    // is the source side that shows them as one point.
    made.points[3].source = made.points[1].source;
    // The source is in degrees: 3·10⁻⁹° of latitude at about 111 km a degree is 0.33 mm, close but
    // not equal.
    made.points[3].source[0] += 3e-9; // 0.3 mm north
    try {
        site::SolveSite(made.points, OptionsOf(known, HeightRequest::Auto));
        ADD_FAILURE() << "not refused";
    } catch (const core::Error &e) {
        EXPECT_EQ(e.Kind(), core::ErrorKind::CommonPointsCoincide);
        // The two names come in the order of the points in the list.
        EXPECT_EQ(e.Value(0), "P2");
        EXPECT_EQ(e.Value(1), "P4");
    }
}

// Points along a road: the automatic choice takes the highest height model
// they determine and says so; the plane is solved and the line is warned of.
TEST(SiteSolver, AutoStepsDownOnALine) {
    KnownSite known;
    // A source on the plane lets the line be written straight in metres.
    known.source = "cgcs2000:gk:114";
    auto made = MakePoints(known, 8, 0.1, 0.003, 0.01);
    for (std::size_t i = 0; i < made.points.size(); ++i) {
        const double t = static_cast<double>(i);
        // The height rises along the line, but that does not help: a plane or a quadratic also
        // needs points to the side of it.
        made.points[i].source = {3376000.0 + 120.5 * t, 532000.0 + 310.25 * t, 40.0 + t};
    }
    const SiteSolution got = site::SolveSite(made.points, OptionsOf(known, HeightRequest::Auto));
    // Both the quadratic and the plane fail on a line, so the choice goes down two steps, to the
    // constant, which needs no spread.
    EXPECT_EQ(got.site.height, HeightModel::Fixed);
    ASSERT_TRUE(got.steppedDownFrom.has_value());
    // Holds the model first chosen for eight points, not the plane passed on the way down.
    EXPECT_EQ(*got.steppedDownFrom, HeightModel::Quadratic);
    EXPECT_TRUE(got.nearlyOnALine);
    // The extent at right angles to the main direction; what is left on an exact line is rounding.
    EXPECT_LT(static_cast<double>(got.spreadAcross), 1e-6);
}

TEST(SiteSolver, WarnsOfAScaleBeyond200Ppm) {
    struct Row {
        const char *name;
        Real scale;
        bool warned;
    };
    // (1.00015 − 1)·10⁶ = 150 lies within the limit and (0.99975 − 1)·10⁶ = −250 beyond it. The
    // negative row shows that the size of the deviation counts, not its sign.
    const Row rows[] = {{"150 ppm", 1.00015L, false}, {"-250 ppm", 0.99975L, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        KnownSite known;
        known.parameters.c = row.scale;
        // Without rotation K equals c, so the row's scale is the scale of the site.
        known.parameters.d = 0;
        // No noise, so that the solved scale matches the row's to a millionth of a ppm.
        const auto made = MakePoints(known, 4, 0.1, 0, 0);
        const SiteSolution got =
            site::SolveSite(made.points, OptionsOf(known, HeightRequest::Auto));
        EXPECT_EQ(got.scaleWarning, row.warned);
        EXPECT_NEAR(static_cast<double>(got.scalePpm), static_cast<double>((row.scale - 1) * 1e6L),
                    1e-6);
    }
}

} // namespace
