// calibrate --to local --geoid: the site's height surface fitted on top of a
// geoid, saved with it, and used by point as the library's site does.
#include "cli/cli.h"
#include "tests/cli/cli_run.h"

#include "geodesy/geoid.h"
#include "site/site.h"
#include "site/site_file.h"
#include "tests/site/site_points.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace cli {
namespace {

using testing_support::ScratchFolder;
using testing_support::Slurp;

using site_test::Fixed;

// Makes nine points of a known site, has calibrate solve and save a site from them, then checks
// that point converts with the saved site as SiteConverter does. The later steps read the file
// saved by the first, so its failure ends the test.
TEST(SiteGeoidCli, SolvedOnTheGeoidSavedAndConverted) {
    // The geoid grid is a file that may not be installed, and without it nothing here can be
    // solved, so the test is skipped rather than failed.
    if (!std::filesystem::exists(geodesy::Egm96Path())) {
        GTEST_SKIP() << "no " << geodesy::Egm96Path();
    }
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    site_test::KnownSite known;
    // The points are made on the plane with its geoid, while calibrate below gets the plane and
    // the geoid as separate options. The saved file must hold them joined, in this same text.
    known.plane = "cgcs2000:gk:114,geoid=egm96";
    const site_test::MadePoints made = site_test::MakePoints(known, 9, 0.2, 0.004, 0.01);
    std::string text = "点名 B L h x y H\n";
    for (const site::SitePoint &point : made.points) {
        text += point.name + " " + Fixed(point.source[0], 10) + " " + Fixed(point.source[1], 10) +
                " " + Fixed(point.source[2], 4);
        for (std::size_t k = 0; k < 3; ++k) {
            text += " " + Fixed(static_cast<double>(point.local[k]), 4);
        }
        text += "\n";
    }
    const std::string points = folder.Put("site.txt", text);
    const std::string params = folder.PathOf("survey.pcs");
    const CliRun solved =
        Cli({"calibrate", "--from", "cgcs2000:blh", "--to", "local", "--plane", "cgcs2000:gk:114",
             "--geoid", "egm96", "--save", params, "--name", "A", points});
    ASSERT_EQ(solved.status, kExitOk) << solved.err;
    EXPECT_NE(solved.out.find("EGM96 大地水准面"), std::string::npos) << solved.out;
    const std::string file = Slurp(params);
    EXPECT_NE(file.find("cgcs2000:gk:114,geoid=egm96"), std::string::npos) << file;
    const std::optional<site::StoredSite> stored = site::FindSite(file, "A");
    ASSERT_TRUE(stored);
    const site::SiteConverter converter(stored->site);
    // The fifth of the nine made points stands for the rest.
    const site::SitePoint &point = made.points[4];
    const CliRun forward =
        Cli({"point", "--from", "cgcs2000:blh", "--to", "local:A", "--params", params,
             Fixed(point.source[0], 10), Fixed(point.source[1], 10), Fixed(point.source[2], 4)});
    ASSERT_EQ(forward.status, kExitOk) << forward.err;
    const std::vector<double> local = Numbers(forward.out);
    ASSERT_EQ(local.size(), 3u) << forward.out;
    // The library gets the numbers back from the same rounded text as the command line, so the
    // rounding of the input cannot make the two results differ.
    const site::LocalCoordinates expected = converter.Forward(
        {std::stod(Fixed(point.source[0], 10)), std::stod(Fixed(point.source[1], 10)),
         std::stod(Fixed(point.source[2], 4))});
    for (std::size_t k = 0; k < 3; ++k) {
        // Half a unit of the fourth decimal: 12.34567 printed as 12.3457 is off by 0.00003 and
        // passes.
        EXPECT_NEAR(local[k], static_cast<double>(expected[k]), 0.00005);
    }

    struct Refused {
        std::vector<std::string> arguments;
        int status;
        const char *says;
    };
    // Nothing creates this file in the scratch folder, so opening it must fail.
    const std::string missing = folder.PathOf("none.gtx");
    // The first two rows contradict themselves in their arguments and end as usage errors: a geoid
    // with a target that is not local, and a geoid both in the plane's text and as an option. The
    // third is well formed and fails only on its grid file, hence the other status.
    for (const Refused &r : {
             Refused{{"calibrate", "--from", "cgcs2000:blh", "--to", "cgcs2000:xyz", "--geoid",
                      "egm96", points},
                     kExitUsage,
                     "--geoid belongs to a site calibration"},
             Refused{{"calibrate", "--from", "cgcs2000:blh", "--to", "local", "--plane",
                      "cgcs2000:gk:114,geoid=egm96", "--geoid", "egm96", points},
                     kExitUsage,
                     "--geoid is given twice"},
             Refused{{"calibrate", "--from", "cgcs2000:blh", "--to", "local", "--plane",
                      "cgcs2000:gk:114", "--geoid", missing, points},
                     kExitError,
                     "none.gtx"},
         }) {
        const CliRun run = Cli(r.arguments);
        EXPECT_EQ(run.status, r.status) << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace cli
