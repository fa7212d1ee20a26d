// The "超限" rule on sites with one planted blunder and on clean ones: the
// culprit is marked alone, in the part it spoils, and a clean site marks
// nothing, across point counts and height models. Also the case that a
// fixed 3σ₀ of the fitted residuals missed: a blunder that spreads into its
// neighbours.
#include "site_points.h"

#include "site/site_solver.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using site::HeightRequest;
using site_test::KnownSite;

struct BlunderCase {
    int count;
    HeightRequest height;
    bool vertical; ///< the blunder is in H, else in x or y
};

std::string CaseName(const testing::TestParamInfo<BlunderCase> &info) {
    const char *heights[] = {"None", "Fixed", "Plane", "Quadratic", "Auto"};
    return std::to_string(info.param.count) + "Points" +
           heights[static_cast<int>(info.param.height)] +
           (info.param.vertical ? "Vertical" : "Horizontal");
}

class PlantedBlunder : public testing::TestWithParam<BlunderCase> {};

TEST_P(PlantedBlunder, MarksTheCulpritAndGoodPointsAtTheStatedRate) {
    const BlunderCase &c = GetParam();
    // Heights that the model asked for can fit: what a lower model leaves
    // is no blunder but the wrong model.
    KnownSite known;
    const int terms = c.height == HeightRequest::Fixed   ? 1
                      : c.height == HeightRequest::Plane ? 3
                      : c.height == HeightRequest::None  ? 0
                                                         : 6;
    for (int k = terms; k < 6; ++k) {
        known.anomaly[static_cast<std::size_t>(k)] = 0;
    }
    // Good points are marked with a probability of 0.27 % each, so some
    // are over twenty sites; a rule that judged by 3σ₀ of the fit, or by a
    // fixed 3 whatever the redundancy, marks far more (4 % at four degrees
    // of freedom) or misses the culprit.
    int judged = 0, falseMarks = 0, missed = 0;
    const auto count = [&](const site::SiteResidual &r, bool culpritHorizontal,
                           bool culpritVertical) {
        for (const auto &[test, culprit] : {std::pair{r.horizontalTest, culpritHorizontal},
                                            std::pair{r.heightTest, culpritVertical}}) {
            if (culprit) {
                missed += test && test->marked ? 0 : 1;
            } else if (test) {
                ++judged;
                falseMarks += test->marked ? 1 : 0;
            }
        }
    };
    for (unsigned seed = 1; seed <= 20; ++seed) {
        auto made = site_test::MakePoints(known, c.count, 0.08, 0.005, 0.01, seed);
        const auto options = site_test::OptionsOf(known, c.height);
        for (const site::SiteResidual &r : site::SolveSite(made.points, options).residuals) {
            count(r, false, false);
        }
        std::mt19937 random(seed);
        const auto culprit =
            static_cast<std::size_t>(std::uniform_int_distribution<int>(0, c.count - 1)(random));
        const long double size = std::uniform_real_distribution<double>(0.2, 0.3)(random);
        const auto component =
            c.vertical ? 2U
                       : static_cast<unsigned>(std::uniform_int_distribution<int>(0, 1)(random));
        made.points[culprit].local[component] += (seed % 2 == 0 ? size : -size);
        const site::SiteSolution spoiled = site::SolveSite(made.points, options);
        for (std::size_t i = 0; i < spoiled.residuals.size(); ++i) {
            count(spoiled.residuals[i], i == culprit && !c.vertical, i == culprit && c.vertical);
        }
    }
    EXPECT_EQ(missed, 0);
    EXPECT_GT(judged, 0);
    EXPECT_LE(falseMarks, judged / 100 + 1) << judged << " judged";
}

INSTANTIATE_TEST_SUITE_P(
    Sites, PlantedBlunder,
    testing::Values(
        // Horizontal blunders: the plane keeps 2n − 6 degrees of freedom
        // without the point, 4 at five points.
        BlunderCase{5, HeightRequest::Fixed, false}, BlunderCase{6, HeightRequest::Plane, false},
        BlunderCase{8, HeightRequest::Auto, false}, BlunderCase{12, HeightRequest::None, false},
        BlunderCase{12, HeightRequest::Quadratic, false},
        // Vertical blunders, where the height model leaves enough degrees of
        // freedom without the point that 0.2 m stands out of 1 cm of noise:
        // the limit of Student's t is 9.22 at three, 19.2 at two, 236 at one,
        // and a point of high leverage shows a blunder shrunk by √(1 − h),
        // so at three (seven points for a plane, ten for a quadratic) one
        // in ten goes unmarked.
        BlunderCase{5, HeightRequest::Fixed, true}, BlunderCase{9, HeightRequest::Plane, true},
        BlunderCase{12, HeightRequest::Quadratic, true},
        BlunderCase{12, HeightRequest::Auto, true}),
    CaseName);

TEST(PlantedBlunder, ABlunderThatSpreadsIntoItsNeighboursIsStillMarked) {
    // Eight points, 0.25 m in x: its fitted residual is about 3σ₀ of the fit,
    // as the blunder inflates σ₀; its studentized check residual is not.
    KnownSite known;
    auto made = site_test::MakePoints(known, 8, 0.08, 0.005, 0.01, 3);
    made.points[6].local[0] += 0.25L;
    const site::SiteSolution solution =
        site::SolveSite(made.points, site_test::OptionsOf(known, HeightRequest::Auto));
    ASSERT_TRUE(solution.residuals[6].horizontalTest);
    EXPECT_TRUE(solution.residuals[6].horizontalSuspect);
    EXPECT_GT(solution.residuals[6].horizontalTest->ratio,
              solution.residuals[6].horizontalTest->limit);
}

TEST(PlantedBlunder, APointLeftOutIsJudgedByThePredictionOfTheOthers) {
    KnownSite known;
    auto made = site_test::MakePoints(known, 9, 0.08, 0.005, 0.01, 5);
    made.points[2].used = false;
    made.points[7].used = false;
    made.points[7].local[1] += 0.2L;
    const site::SiteSolution solution =
        site::SolveSite(made.points, site_test::OptionsOf(known, HeightRequest::Plane));
    EXPECT_FALSE(solution.residuals[2].horizontalSuspect || solution.residuals[2].heightSuspect);
    EXPECT_TRUE(solution.residuals[7].horizontalSuspect);
    ASSERT_TRUE(solution.residuals[7].horizontalTest);
    // The others keep their 2·7 − 4 degrees of freedom.
    EXPECT_NEAR(static_cast<double>(solution.residuals[7].horizontalTest->limit),
                static_cast<double>(core::StudentizedLimit(10, 2)), 1e-12);
}

} // namespace
