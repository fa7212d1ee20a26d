// A site fitted on top of a geoid: the height surface models what EGM96
// leaves, the site keeps its geoid through the parameter file, and its
// conversions give heights above the geoid back to h.
#include "site_points.h"

#include "site/site.h"
#include "site/site_file.h"
#include "site/site_solver.h"

#include "geodesy/geoid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using site::HeightRequest;
using site_test::KnownSite;

TEST(SiteWithGeoid, FitsWhatTheGeoidLeavesAndKeepsItsGeoid) {
    if (!std::filesystem::exists(geodesy::Egm96Path())) {
        GTEST_SKIP() << "no " << geodesy::Egm96Path();
    }
    // Local heights planted as H = (h − N) − ζ′ with a plane ζ′: the site
    // fitted on the plane with the geoid gets ζ′ back exactly; without the
    // geoid the plane surface misses N's curvature over 20 km.
    KnownSite known;
    known.plane = "cgcs2000:gk:114,geoid=egm96";
    known.anomaly = {0.35L, 0.004L, -0.003L, 0, 0, 0};
    const auto made = site_test::MakePoints(known, 16, 0.2, 0, 0);
    const site::SiteSolution withGeoid =
        site::SolveSite(made.points, site_test::OptionsOf(known, HeightRequest::Plane));
    EXPECT_EQ(withGeoid.site.plane.geoid, "egm96");
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(static_cast<double>(withGeoid.site.coefficients[k]),
                    static_cast<double>(known.anomaly[k]), 1e-9)
            << "a" << k;
    }
    for (const site::SiteResidual &r : withGeoid.residuals) {
        EXPECT_LT(std::fabs(static_cast<double>(r.vh)), 1e-8) << r.name;
    }
    KnownSite plain = known;
    plain.plane = "cgcs2000:gk:114";
    const site::SiteSolution without =
        site::SolveSite(made.points, site_test::OptionsOf(plain, HeightRequest::Plane));
    ASSERT_TRUE(without.heightSigma0);
    EXPECT_GT(static_cast<double>(*without.heightSigma0), 0.001);

    // Saved and loaded, the site converts with its geoid: onto the grid and
    // back gives h again.
    site::StoredSite stored;
    stored.name = "geoid";
    stored.site = withGeoid.site;
    const std::string text = site::UpdateSiteText("", stored);
    EXPECT_NE(text.find("geoid=egm96"), std::string::npos) << text;
    const auto loaded = site::FindSite(text, "geoid");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->site.plane.geoid, "egm96");
    const site::SiteConverter converter(loaded->site);
    for (std::size_t i = 0; i < made.points.size(); i += 5) {
        const site::LocalCoordinates local = converter.Forward(made.points[i].source);
        EXPECT_NEAR(static_cast<double>(local[2]), static_cast<double>(made.points[i].local[2]),
                    1e-6);
        const geodesy::Coordinates back = converter.Inverse(local);
        EXPECT_NEAR(back[2], made.points[i].source[2], 1e-6);
    }
}

} // namespace
