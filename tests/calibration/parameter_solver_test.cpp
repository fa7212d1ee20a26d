/*
 * Checks which parameter set a pair of coordinate systems calibrates, and then the least-squares
 * solve that yields the set. The solver is measured against small examples with exact answers,
 * against a separate solution in quad precision, and bit by bit against its order of operations
 * written out. MakePointSet supplies the larger point lists for the last two and gives the same
 * list for the same row and seed. The comparisons rely on an 80-bit long double and on __float128,
 * so they need a compiler and processor that offer both.
 */
#include "calibration/parameter_solver.h"

#include "core/error.h"
#include "core/four_parameter_transform.h"

#include "tests/support/row_name.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>
#include <utility>

namespace calibration {
namespace {

using core::CoordinateSystem;
using core::Real;
using core::Slot;

bool SameBits(Real a, Real b) {
    // An 80-bit value fills 10 bytes and the rest of its storage is padding with no fixed content,
    // so comparing sizeof(Real) bytes could fail for equal values. Unlike ==, this also tells -0
    // from +0.
    return std::memcmp(&a, &b, 10) == 0;
}

// |actual − expected| ≤ tolerance, in the full 80-bit precision.
testing::AssertionResult Near(Real actual, Real expected, Real tolerance) {
    // EXPECT_NEAR works on doubles and would round both values before comparing them.
    const Real difference = std::fabs(actual - expected);
    // A NaN on either side makes this comparison false, so it ends up as a failure and not as a
    // match.
    if (difference <= tolerance) {
        return testing::AssertionSuccess();
    }
    // 21 significant digits are enough to tell two neighbouring 80-bit values apart in the
    // message.
    return testing::AssertionFailure() << std::setprecision(21) << actual << " differs from "
                                       << expected << " by " << difference << " > " << tolerance;
}

CommonPointList Points(std::initializer_list<CommonPoint> points) {
    CommonPointList list;
    for (const CommonPoint &point : points) {
        list.Add(point);
    }
    return list;
}

TEST(CalibrationFor, NamesTheSetAndTheOrientation) {
    using enum CoordinateSystem;
    struct Row {
        CoordinateSystem source;
        CoordinateSystem target;
        Slot slot;
        PointOrientation orientation;
    };
    // Each set belongs to one pair of systems and serves both directions: the reverse direction
    // names the same slot and merely exchanges the roles of the entered points. The eight rows are
    // the four pairs, each both ways.
    const Row rows[] = {
        {System54, System80, Slot::S54_80, PointOrientation::AsEntered},
        {System80, System54, Slot::S54_80, PointOrientation::Exchanged},
        {System54, SystemCJ, Slot::S54_CJ, PointOrientation::AsEntered},
        {SystemCJ, System54, Slot::S54_CJ, PointOrientation::Exchanged},
        {System80, SystemCJ, Slot::S80_CJ, PointOrientation::AsEntered},
        {SystemCJ, System80, Slot::S80_CJ, PointOrientation::Exchanged},
        {SystemM, SystemN, Slot::MN, PointOrientation::AsEntered},
        {SystemN, SystemM, Slot::MN, PointOrientation::Exchanged},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(core::Caption(row.source)) + " -> " +
                     std::string(core::Caption(row.target)));
        EXPECT_EQ(CalibrationFor(row.source, row.target),
                  (CalibrationTarget{row.slot, row.orientation}));
    }
    // One system paired with itself has no set, and neither has M or N paired with one of the
    // other three systems.
    EXPECT_FALSE(CalibrationFor(System54, System54));
    EXPECT_FALSE(CalibrationFor(SystemM, System80));
    EXPECT_FALSE(CalibrationFor(SystemCJ, SystemN));
}

TEST(CalibrationFor, NeedsTwoDifferentCaptions) {
    struct Row {
        const char *name;
        const char *source;
        const char *target;
        bool chosen;
    };
    // Captions have to match in full, since a single missing space in the last row already leaves
    // no set. The refused rows other than the same-system one spoil one side at a time, which
    // shows that both captions are looked at.
    const Row rows[] = {
        {.name = "pair", .source = "1980西安坐标", .target = "1954北京坐标", .chosen = true},
        {.name = "custom_pair", .source = "自定义坐标 M", .target = "自定义坐标 N", .chosen = true},
        {.name = "same_system",
         .source = "1954北京坐标",
         .target = "1954北京坐标",
         .chosen = false},
        {.name = "source_prompt",
         .source = "转换前坐标系",
         .target = "1980西安坐标",
         .chosen = false},
        {.name = "target_prompt",
         .source = "1954北京坐标",
         .target = "转换后坐标系",
         .chosen = false},
        {.name = "caption_without_space",
         .source = "自定义坐标M",
         .target = "自定义坐标 N",
         .chosen = false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CalibrationForCaptions(row.source, row.target).has_value(), row.chosen);
    }
}

// The worked examples: small sets whose exact answer is known.
TEST(SolveParameterSet, GivesTheExactSetOfTheWorkedExamples) {
    struct Row {
        const char *name;
        CommonPointList points;
        PointOrientation orientation;
        core::ParameterSet set;
    };
    // The sets are given as a, b, c, d in X = a + c·x + d·y and Y = b + c·y − d·x. In the first
    // row the source mean is (50, 0) and the target mean (60, 20), so the deviations in x are -50
    // and 50 and W = 5000. Then c = (-50·10 + 50·110) / 5000 = 1 and d = 0, which leaves a = 60 -
    // 50 = 10 and b = 20. In the quarter turn d = 1 takes (0, 100) to (5 + 100, 7).
    const Row rows[] = {
        {"two_points_54_to_80",
         Points({{0, 0, 10, 20}, {100, 0, 110, 20}}),
         PointOrientation::AsEntered,
         {10, 20, 1, 0}},
        {"same_points_entered_80_to_54",
         Points({{10, 20, 0, 0}, {110, 20, 100, 0}}),
         PointOrientation::Exchanged,
         {10, 20, 1, 0}},
        {"quarter_turn_54_to_CJ",
         Points({{0, 0, 5, 7}, {0, 100, 105, 7}}),
         PointOrientation::AsEntered,
         {5, 7, 0, 1}},
        {"scale_two_four_points",
         Points({{0, 0, 1, 1}, {10, 0, 21, 1}, {0, 10, 1, 21}, {10, 10, 21, 21}}),
         PointOrientation::AsEntered,
         {1, 1, 2, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<core::ParameterSet> set =
            SolveParameterSet(row.points, row.orientation);
        ASSERT_TRUE(set);
        // Exact equality is fair here: the inputs are small integers, and the sums, products and
        // quotients of the solve stay integers too.
        EXPECT_EQ(*set, row.set);
    }
}

TEST(SolveParameterSet, NeedsTwoPoints) {
    // Each point gives two equations and there are four unknowns, so a single point cannot fix
    // them. Too few points give an empty result, whereas enough points in a hopeless position
    // throw, as the next test shows.
    EXPECT_FALSE(SolveParameterSet(CommonPointList(), PointOrientation::AsEntered));
    EXPECT_FALSE(SolveParameterSet(Points({{1, 2, 3, 4}}), PointOrientation::Exchanged));
}

TEST(SolveParameterSet, RefusesDegenerateSets) {
    struct Row {
        const char *name;
        CommonPointList points;
        PointOrientation orientation;
        const char *error;
    };
    // The text depends on how the division by W = Σ(du² + dv²) fails. Identical sources make W and
    // the numerators zero, and 0/0 is an invalid operation. Deviations of 5e-3001 have squares too
    // small for 80 bits, so W is zero under a numerator that is not, a division by zero. The
    // others pass the largest value, about 1.19e4932: the square of 1e4000 in the products, 1e4932
    // added twice in the sums, and 1e3000 / 1e-2000 in the coefficient.
    const Row rows[] = {
        {"same_source_twice", Points({{5, 5, 10, 20}, {5, 5, 110, 20}}),
         PointOrientation::AsEntered, core::kInvalidOperationText},
        {"same_target_twice_exchanged", Points({{0, 0, 7, 7}, {100, 0, 7, 7}}),
         PointOrientation::Exchanged, core::kInvalidOperationText},
        {"three_identical_points", Points({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}),
         PointOrientation::AsEntered, core::kInvalidOperationText},
        // A solve must never hand out an infinite or NaN value.
        {"squares_overflow", Points({{0, 0, 0, 0}, {1e4000L, 0, 1e4000L, 0}}),
         PointOrientation::AsEntered, core::kOverflowText},
        {"sums_overflow", Points({{1e4932L, 0, 0, 0}, {1e4932L, 1, 0, 1}}),
         PointOrientation::AsEntered, core::kOverflowText},
        {"coefficient_overflows", Points({{0, 0, 0, 0}, {1e-2000L, 0, 1e3000L, 0}}),
         PointOrientation::AsEntered, core::kOverflowText},
        {"squares_underflow_to_zero", Points({{0, 0, 0, 0}, {1e-3000L, 0, 1, 0}}),
         PointOrientation::AsEntered, core::kDivisionByZeroText},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            const auto set = SolveParameterSet(row.points, row.orientation);
            // The result may be empty as well as wrong, so it is tested before c is read for the
            // message.
            ADD_FAILURE() << "solved: c = " << (set ? set->c : 0);
        } catch (const core::Error &e) {
            EXPECT_STREQ(e.what(), row.error);
        }
    }
    // The same two sources solve as soon as the exchanged orientation makes
    // their different targets the solve's sources.
    EXPECT_TRUE(
        SolveParameterSet(Points({{5, 5, 10, 20}, {5, 5, 110, 20}}), PointOrientation::Exchanged));
}

// Survey-like point sets: n points spread over `spread` metres around
// (2570000, 430000), mapped through a set close to the default 54-CJ set,
// plus uniform noise of ±noise metres. Deterministic: a fixed seed and a
// mapping of the generator's raw output that does not depend on the library.
struct PointSetRow {
    const char *name;
    int count;
    // The full width of the area: 3000 puts x between 2568500 and 2571500.
    Real spread;
    // Largest error to either side, added to the mapped coordinates alone; x and y stay free of
    // noise.
    Real noise;
    PointOrientation orientation;
};

// Takes the centre (2570000, 430000) to about (40156, 43392), so the targets are far smaller than
// the sources. The turn is small, about 0.28 degrees.
const core::ParameterSet kTrueSet = {-2531725.21758066L, -374003.204136417L, 0.999913689648979L,
                                     0.00489015739401732L};

CommonPointList MakePointSet(const PointSetRow &row, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    const auto uniform = [&random]() { // in [-1, 1)
        // The shift leaves 53 random bits; times 2^-52 they cover [0, 2), and subtracting 1 gives
        // [-1, 1). The 64-bit mantissa of Real holds these values without rounding.
        return static_cast<Real>(random() >> 11) * 0x1p-52L - 1;
    };
    CommonPointList list;
    for (int i = 0; i < row.count; ++i) {
        // The four draws of a point are separate statements because the order in which function
        // arguments are evaluated is not fixed. The noise draws happen even when row.noise is 0,
        // so one seed gives the same x and y with and without noise.
        const Real x = 2570000 + row.spread / 2 * uniform();
        const Real y = 430000 + row.spread / 2 * uniform();
        const core::Point mapped =
            core::PreparedTransform(kTrueSet, core::TransformDirection::Forward).Apply(x, y);
        const Real X = mapped.first + row.noise * uniform();
        const Real Y = mapped.second + row.noise * uniform();
        if (row.orientation == PointOrientation::AsEntered) {
            list.Add(x, y, X, Y);
        } else {
            list.Add(X, Y, x, y); // typed the other way round
        }
    }
    return list;
}

// FollowsTheDocumentedOrderToTheBit picks the thousand-point row by its index 3, so a row inserted
// before it changes what that test looks at.
const PointSetRow kPointSets[] = {
    {.name = "two_points_3km",
     .count = 2,
     .spread = 3000,
     .noise = 0,
     .orientation = PointOrientation::AsEntered},
    {.name = "ten_points_5km_2cm_noise",
     .count = 10,
     .spread = 5000,
     .noise = 0.02L,
     .orientation = PointOrientation::AsEntered},
    {.name = "ten_points_5km_2cm_noise_exchanged",
     .count = 10,
     .spread = 5000,
     .noise = 0.02L,
     .orientation = PointOrientation::Exchanged},
    {.name = "thousand_points_20km_5cm_noise",
     .count = 1000,
     .spread = 20000,
     .noise = 0.05L,
     .orientation = PointOrientation::AsEntered},
    {.name = "six_points_800m_exact",
     .count = 6,
     .spread = 800,
     .noise = 0,
     .orientation = PointOrientation::Exchanged},
};

// The least-squares set computed another way: the 4 × 4 normal equations
// of the uncentred observations X = a + c·x + d·y, Y = b + c·y − d·x,
// solved by Gaussian elimination in 113-bit binary128 arithmetic.
core::ParameterSet ReferenceSolution(const CommonPointList &list, PointOrientation orientation) {
    using Quad = __float128;
    // With the exchanged orientation the entered targets are the x and y of the equations, and the
    // entered sources are what they should produce.
    const bool asEntered = orientation == PointOrientation::AsEntered;
    // The braces set the sums to zero, which matters because they are built up with +=. Column 4
    // holds the right-hand side.
    std::array<std::array<Quad, 5>, 4> m{}; // [N | n], unknowns a, b, c, d
    for (int i = 1; i <= list.PointCount(); ++i) {
        const CommonPoint p = list.Point(i);
        const Quad x = static_cast<Quad>(asEntered ? p.sourceX : p.targetX);
        const Quad y = static_cast<Quad>(asEntered ? p.sourceY : p.targetY);
        const Quad X = static_cast<Quad>(asEntered ? p.targetX : p.sourceX);
        const Quad Y = static_cast<Quad>(asEntered ? p.targetY : p.sourceY);
        // Each point adds two observation equations, with the factors of a, b, c and d in that
        // order: X uses 1, 0, x, y and Y uses 0, 1, y, -x.
        const std::array<std::pair<std::array<Quad, 4>, Quad>, 2> rows = {{
            {{1, 0, x, y}, X},
            {{0, 1, y, -x}, Y},
        }};
        for (const auto &[design, observed] : rows) {
            for (std::size_t r = 0; r < 4; ++r) {
                for (std::size_t c = 0; c < 4; ++c) {
                    // With x near 2.57e6 each square is about 6.6e12, while the deviations that
                    // determine c and d add at most 1.6e5 per point and axis in the 800 m set.
                    // Elimination has to recover that small part from the large sums, which is
                    // what the extra digits of binary128 are for.
                    m[r][c] += design[r] * design[c];
                }
                m[r][4] += design[r] * observed;
            }
        }
    }
    for (std::size_t k = 0; k < 4; ++k) {
        // Brings the largest remaining entry of the column to the diagonal, which keeps the
        // factors at 1 or below and so limits the growth of rounding errors.
        std::size_t pivot = k;
        for (std::size_t r = k + 1; r < 4; ++r) {
            const Quad candidate = m[r][k] < 0 ? -m[r][k] : m[r][k];
            const Quad best = m[pivot][k] < 0 ? -m[pivot][k] : m[pivot][k];
            if (candidate > best) {
                pivot = r;
            }
        }
        std::swap(m[k], m[pivot]);
        for (std::size_t r = k + 1; r < 4; ++r) {
            // The pivot is not zero as long as the list holds two different source points, which
            // is a condition for calling this function.
            const Quad factor = m[r][k] / m[k][k];
            // Runs to column 4 so that the right-hand side goes through the same row operations as
            // the matrix.
            for (std::size_t c = k; c < 5; ++c) {
                m[r][c] -= factor * m[k][c];
            }
        }
    }
    std::array<Quad, 4> p{};
    // Counts 3, 2, 1, 0. The index is unsigned, so a condition like k >= 0 would never end the
    // loop.
    for (std::size_t k = 4; k-- > 0;) {
        Quad sum = m[k][4];
        // Row k involves the unknowns from k upwards, and those after k are already solved, so
        // moving their share to the right leaves p[k] alone.
        for (std::size_t c = k + 1; c < 4; ++c) {
            sum -= m[k][c] * p[c];
        }
        p[k] = sum / m[k][k];
    }
    return {static_cast<Real>(p[0]), static_cast<Real>(p[1]), static_cast<Real>(p[2]),
            static_cast<Real>(p[3])};
}

// Both parameterised tests below run once for each of the five rows of kPointSets, ten tests in
// all.
class SolveSurvey : public testing::TestWithParam<PointSetRow> {};

// Tolerances: c and d within 1e-13, and the two sets place every common
// point within 1e-7 m of each other: a thousandth of the 0.1 mm the program
// promises. The products with the uncentred targets cost some digits of c
// and d: Σ du is zero only to about 1e-13 m for sources near 2.57e6 m, and
// that times targets of 4e4 m lands in P1 … P4, so c and d are good to a few
// 1e-15 on these sets (1e-13 is still 10 nm over 100 km).
TEST_P(SolveSurvey, AgreesWithTheNormalEquationsSolvedInQuadPrecision) {
    const PointSetRow &row = GetParam();
    const CommonPointList list = MakePointSet(row, 20261215);
    const std::optional<core::ParameterSet> solved = SolveParameterSet(list, row.orientation);
    ASSERT_TRUE(solved);
    const core::ParameterSet reference = ReferenceSolution(list, row.orientation);
    EXPECT_TRUE(Near(solved->c, reference.c, 1e-13L));
    EXPECT_TRUE(Near(solved->d, reference.d, 1e-13L));
    // a and b are not compared directly. They describe the origin, about 2.6e6 m away from the
    // points, where a difference of 1e-13 in c alone already moves a by 2.6e-7 m. What has to
    // agree is where the two sets place the points.
    const core::PreparedTransform ours(*solved, core::TransformDirection::Forward);
    const core::PreparedTransform theirs(reference, core::TransformDirection::Forward);
    const bool asEntered = row.orientation == PointOrientation::AsEntered;
    for (int i = 1; i <= list.PointCount(); ++i) {
        const CommonPoint p = list.Point(i);
        const Real x = asEntered ? p.sourceX : p.targetX;
        const Real y = asEntered ? p.sourceY : p.targetY;
        const core::Point a = ours.Apply(x, y);
        const core::Point b = theirs.Apply(x, y);
        EXPECT_TRUE(Near(a.first, b.first, 1e-7L)) << "point " << i;
        EXPECT_TRUE(Near(a.second, b.second, 1e-7L)) << "point " << i;
    }
}

// Without noise the set the points were made with comes back: c and d to
// 1e-13, the points onto their targets and back to 1e-7 m.
TEST_P(SolveSurvey, ReturnsTheSetThePointsWereMadeWith) {
    // A copy, since the parameter itself is const and the noise has to be switched off for this
    // test.
    PointSetRow row = GetParam();
    row.noise = 0;
    const CommonPointList list = MakePointSet(row, 7);
    const std::optional<core::ParameterSet> solved = SolveParameterSet(list, row.orientation);
    ASSERT_TRUE(solved);
    EXPECT_TRUE(Near(solved->c, kTrueSet.c, 1e-13L));
    EXPECT_TRUE(Near(solved->d, kTrueSet.d, 1e-13L));
    const core::PreparedTransform forward(*solved, core::TransformDirection::Forward);
    // One solved set serves both directions: forward takes the sources to the targets, and inverse
    // takes the targets back without a second solve.
    const core::PreparedTransform inverse(*solved, core::TransformDirection::Inverse);
    const bool asEntered = row.orientation == PointOrientation::AsEntered;
    for (int i = 1; i <= list.PointCount(); ++i) {
        const CommonPoint p = list.Point(i);
        const core::Point source =
            asEntered ? core::Point{p.sourceX, p.sourceY} : core::Point{p.targetX, p.targetY};
        const core::Point target =
            asEntered ? core::Point{p.targetX, p.targetY} : core::Point{p.sourceX, p.sourceY};
        const core::Point there = forward.Apply(source.first, source.second);
        const core::Point back = inverse.Apply(target.first, target.second);
        EXPECT_TRUE(Near(there.first, target.first, 1e-7L)) << "point " << i;
        EXPECT_TRUE(Near(there.second, target.second, 1e-7L)) << "point " << i;
        EXPECT_TRUE(Near(back.first, source.first, 1e-7L)) << "point " << i;
        EXPECT_TRUE(Near(back.second, source.second, 1e-7L)) << "point " << i;
    }
}

// Names the row in test listings.
void PrintTo(const PointSetRow &row, std::ostream *os) {
    *os << row.name;
}

INSTANTIATE_TEST_SUITE_P(PointSets, SolveSurvey, testing::ValuesIn(kPointSets),
                         ::testing_support::RowName());

// The documented order of operations, written out plainly: two passes in
// list order, the products with the uncentred targets. The solver must give
// these bits exactly.
core::ParameterSet SolveInTheDocumentedOrder(const CommonPointList &list) {
    const auto n = static_cast<Real>(list.PointCount());
    Real Su = 0, Sv = 0, SU = 0, SV = 0;
    for (int i = 1; i <= list.PointCount(); ++i) {
        const CommonPoint p = list.Point(i);
        Su = Su + p.sourceX;
        Sv = Sv + p.sourceY;
        SU = SU + p.targetX;
        SV = SV + p.targetY;
    }
    // The means have to be complete before the first deviation can be formed, hence the second
    // pass over the list.
    const Real mu = Su / n, mv = Sv / n, mU = SU / n, mV = SV / n;
    Real Quu = 0, Qvv = 0, P1 = 0, P2 = 0, P3 = 0, P4 = 0;
    for (int i = 1; i <= list.PointCount(); ++i) {
        const CommonPoint p = list.Point(i);
        const Real du = p.sourceX - mu;
        const Real dv = p.sourceY - mv;
        Quu = Quu + du * du;
        Qvv = Qvv + dv * dv;
        // The deviations add up to zero in exact arithmetic, so using the full target instead of
        // its deviation leaves the sum unchanged except for rounding.
        P1 = P1 + du * p.targetX;
        P2 = P2 + dv * p.targetY;
        P3 = P3 + du * p.targetY;
        P4 = P4 + dv * p.targetX;
    }
    const Real W = Quu + Qvv;
    // Setting the derivatives of the squared residuals to zero gives c = Σ(du·X + dv·Y) / W and d
    // = Σ(dv·X − du·Y) / W. The sums are kept apart as P1 to P4 because combining them earlier
    // would round differently.
    const Real c = (P1 + P2) / W;
    const Real d = (P4 - P3) / W;
    // The fitted set takes the mean of the sources to the mean of the targets, which yields a and
    // b once c and d are known. The brackets are part of what is checked, as another grouping can
    // change the last bits.
    return {(mU - c * mu) - d * mv, (d * mu + mV) - c * mv, c, d};
}

// The same, but with the targets centred first: equal in exact arithmetic,
// different in the last bits. Only used to show the data set tells the two
// apart.
core::ParameterSet SolveWithCentredTargets(const CommonPointList &list) {
    const auto n = static_cast<Real>(list.PointCount());
    Real Su = 0, Sv = 0, SU = 0, SV = 0;
    for (int i = 1; i <= list.PointCount(); ++i) {
        const CommonPoint p = list.Point(i);
        Su += p.sourceX;
        Sv += p.sourceY;
        SU += p.targetX;
        SV += p.targetY;
    }
    const Real mu = Su / n, mv = Sv / n, mU = SU / n, mV = SV / n;
    Real W = 0, C = 0, D = 0;
    for (int i = 1; i <= list.PointCount(); ++i) {
        const CommonPoint p = list.Point(i);
        const Real du = p.sourceX - mu, dv = p.sourceY - mv;
        // Centring here removes the product of the target mean with the sum of the source
        // deviations. That product is zero on paper but leaves a small remainder after rounding,
        // which is where the two versions part.
        const Real dU = p.targetX - mU, dV = p.targetY - mV;
        W += du * du + dv * dv;
        C += du * dU + dv * dV;
        D += dv * dU - du * dV;
    }
    const Real c = C / W;
    const Real d = D / W;
    return {(mU - c * mu) - d * mv, (d * mu + mV) - c * mv, c, d};
}

TEST(SolveParameterSet, FollowsTheDocumentedOrderToTheBit) {
    for (const PointSetRow &row : kPointSets) {
        SCOPED_TRACE(row.name);
        PointSetRow asEntered = row;
        // SolveInTheDocumentedOrder reads the source fields as x and y and knows no orientation,
        // so the rows with exchanged points have to be generated as entered here.
        asEntered.orientation = PointOrientation::AsEntered;
        const CommonPointList list = MakePointSet(asEntered, 42);
        const core::ParameterSet expected = SolveInTheDocumentedOrder(list);
        // The result can be used without a check because each row has at least two points.
        const core::ParameterSet solved = *SolveParameterSet(list, PointOrientation::AsEntered);
        EXPECT_TRUE(SameBits(solved.a, expected.a));
        EXPECT_TRUE(SameBits(solved.b, expected.b));
        EXPECT_TRUE(SameBits(solved.c, expected.c));
        EXPECT_TRUE(SameBits(solved.d, expected.d));

        // The exchanged orientation is the same solve with the roles swapped.
        CommonPointList swapped;
        for (int i = 1; i <= list.PointCount(); ++i) {
            const CommonPoint p = list.Point(i);
            swapped.Add(p.targetX, p.targetY, p.sourceX, p.sourceY);
        }
        EXPECT_EQ(*SolveParameterSet(swapped, PointOrientation::Exchanged), solved);
    }
    // The noisy kilometre set is one where the order shows in the bits.
    const CommonPointList list = MakePointSet(kPointSets[3], 42);
    // If both orders gave the same bits on this set, the comparison above could not tell which one
    // the solver follows. When the point sets or the seed change, this check shows whether the
    // data still separate them.
    EXPECT_NE(SolveWithCentredTargets(list), SolveInTheDocumentedOrder(list));
}

TEST(SolveParameterSet, GivesTheSameSetEveryTimeAndLeavesTheListAsItWas) {
    for (PointOrientation orientation :
         {PointOrientation::AsEntered, PointOrientation::Exchanged}) {
        const CommonPointList list =
            MakePointSet({"ten", 10, 5000, 0.02L, PointOrientation::AsEntered}, 3);
        // A separate copy made before the solves, to compare with afterwards.
        const CommonPointList before = list;
        // Two solves of one list in a row, so anything carried over from the first call would show
        // as a difference in the second.
        const auto first = SolveParameterSet(list, orientation);
        const auto second = SolveParameterSet(list, orientation);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(*first, *second);
        EXPECT_EQ(list.SourceX, before.SourceX);
        EXPECT_EQ(list.TargetY, before.TargetY);
    }
}

} // namespace
} // namespace calibration
