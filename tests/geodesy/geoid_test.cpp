// Geoid models: EGM96 against PROJ's vgridshift across China and round the
// globe's seam, the grid's edges and holes, the reference option, and chains
// that give heights above the geoid.
#include "proj_tools.h"

#include "geodesy/chain.h"
#include "geodesy/geoid.h"
#include "geodesy/reference.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using geodesy_test::Triple;

// Checks geoid heights at three levels: a grid of nodes built in memory or read from a GTX file, a
// coordinate reference that names a model, and a chain that turns ellipsoidal heights into heights
// above the geoid. Small grids with heights known in advance give exact answers, while EGM96 is
// compared with PROJ's cct. The two tests that load EGM96 skip themselves when its grid file does
// not exist, so a run without it still passes. GTX files needed by a test are written to the
// temporary directory and removed at its end.
bool HaveEgm96() {
    return std::filesystem::exists(geodesy::Egm96Path());
}

TEST(Egm96, AgreesWithVgridshiftAcrossChinaToAMillimetre) {
    if (!HaveEgm96()) {
        GTEST_SKIP() << "no " << geodesy::Egm96Path();
    }
    const auto egm96 = geodesy::LoadGeoid("egm96");
    // Places across China, and random points over its extent, given to cct
    // as L B 0: with +multiplier=1 it prints N.
    std::vector<Triple> points = {{116.391, 39.907, 0}, {121.473, 31.230, 0}, {113.264, 23.129, 0},
                                  {104.066, 30.573, 0}, {87.617, 43.826, 0},  {91.117, 29.650, 0},
                                  {126.642, 45.757, 0}, {110.330, 20.031, 0}, {113.5, 22.25, 0},
                                  {75.98, 39.47, 0}};
    // The fixed seed gives the same sequence of random numbers in each run, so a failing point can
    // be found again.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> lon(73.5, 135.0), lat(18.0, 53.5);
    for (int i = 0; i < 200; ++i) {
        points.push_back({lon(random), lat(random), 0});
    }
    // The seam of the globe, where the grid wraps.
    points.push_back({179.9, 10.3, 0});
    points.push_back({-179.95, -20.1, 0});
    const std::vector<Triple> expected = geodesy_test::RunCct(
        "+proj=vgridshift +grids=" + geodesy::Egm96Path() + " +multiplier=1", points);
    // Stops here on a count mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(expected.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The points are stored as L B for cct, but Height takes latitude first, hence index 1
        // before index 0.
        EXPECT_NEAR(egm96->Height(points[i][1], points[i][0]), expected[i][2], 0.001)
            << "L " << points[i][0] << " B " << points[i][1];
    }
}

// A small grid of known heights: 3 × 3 nodes, 1° apart, from B 30 L 110.
geodesy::GeoidGrid SmallGrid(float hole = 0) {
    // Heights run along each row from west to east, rows from south to north, so a node holds 10 ×
    // row + column. Within the grid N is therefore 10 × (B − 30) + (L − 110), which makes expected
    // values easy to work out.
    geodesy::GeoidGrid::Nodes nodes;
    nodes.south = 30;
    nodes.west = 110;
    nodes.latStep = 1;
    nodes.lonStep = 1;
    nodes.rows = 3;
    nodes.columns = 3;
    // The last node, B 32 L 112, is the only one a caller can replace. Zero means no hole, so a
    // hole value of 0 leaves 22 there.
    nodes.heights = {0, 1, 2, 10, 11, 12, 20, 21, hole == 0 ? 22.0F : hole};
    return {"test", nodes};
}

TEST(GeoidGrid, InterpolatesBilinearlyAndRefusesOutsideAndHoles) {
    const geodesy::GeoidGrid grid = SmallGrid();
    struct Case {
        double lat, lon, n;
    };
    // At B 31.25 L 110.75 the answer is 10 × 1.25 + 0.75 = 13.25. B 32 L 112 and B 30 L 112 lie on
    // the outer edges, which still belong to the grid.
    for (const Case &c : {Case{30, 110, 0}, Case{30.5, 110.5, 5.5}, Case{32, 112, 22},
                          Case{31.25, 110.75, 13.25}, Case{30, 112, 2}}) {
        EXPECT_NEAR(grid.Height(c.lat, c.lon), c.n, 1e-12) << c.lat << " " << c.lon;
    }
    // Just south of the grid, just east of it, and a latitude that is not a number: NaN must be
    // refused like a point outside, not slip through the range comparisons.
    for (const auto &[lat, lon] :
         {std::pair{29.99, 111.0}, std::pair{31.0, 112.01}, std::pair{std::nan(""), 111.0}}) {
        try {
            (void)grid.Height(lat, lon);
            ADD_FAILURE() << lat << " " << lon;
        } catch (const core::Error &e) {
            EXPECT_EQ(e.Kind(), core::ErrorKind::GeoidOutsideGrid);
            EXPECT_NE(std::string(e.what()).find("outside the geoid model test"),
                      std::string::npos);
        }
    }
    // −88.8888 is the GTX mark for a node without a value.
    const geodesy::GeoidGrid holed = SmallGrid(-88.8888F);
    // This cell uses the nodes 0, 1, 10 and 11, so the hole in the opposite corner does not affect
    // it; the cell of the next check has the hole as a corner.
    EXPECT_NEAR(holed.Height(30.5, 110.5), 5.5, 1e-12);
    EXPECT_THROW((void)holed.Height(31.5, 111.5), core::Error);
}

// A GTX grid of @p rows × @p columns nodes 1° apart from B @p south,
// L @p west, written to @p path.
void WriteGtx(const std::string &path, double south, double west, std::int32_t rows,
              std::int32_t columns, const std::vector<float> &heights) {
    std::string bytes;
    // Appends a value with its bytes reversed. GTX is big-endian, so this gives the right order on
    // a little-endian host. The argument's type sets the width: 8 bytes for double, 4 for int32_t
    // and float.
    const auto put = [&bytes](auto value) {
        unsigned char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        // The test decrements after comparing, so the unsigned index runs from the last byte down
        // to 0 and ends without wrapping.
        for (std::size_t i = sizeof value; i-- > 0;) {
            bytes += static_cast<char>(raw[i]);
        }
    };
    // The header order is fixed: south, west, latitude step, longitude step, then rows and
    // columns, then the heights.
    for (const double v : {south, west, 1.0, 1.0}) {
        put(v);
    }
    put(rows);
    put(columns);
    for (const float v : heights) {
        put(v);
    }
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a caller reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(GeoidGrid, ReadsAGtxFileAndRefusesWhatIsNone) {
    const std::string path = testing::TempDir() + "tessaro-geoid-test.gtx";
    WriteGtx(path, 30, 110, 2, 2, {1, 2, 3, 4});
    const geodesy::GeoidGrid grid("gtx", geodesy::ReadGtx(path));
    // The middle of the only cell is the mean of its nodes: (1 + 2 + 3 + 4) / 4 = 2.5.
    EXPECT_NEAR(grid.Height(30.5, 110.5), 2.5, 1e-12);
    // One node short.
    WriteGtx(path, 30, 110, 2, 2, {1, 2, 3});
    // The header still announces 2 × 2 nodes, but only three heights follow.
    EXPECT_THROW(geodesy::ReadGtx(path), core::Error);
    std::filesystem::remove(path);
}

TEST(GeoidReference, ReadsWritesAndRefuses) {
    // The key and the model name are given in capitals and come back in small letters; k0=1 is
    // left out of the written text.
    const geodesy::Reference plane = geodesy::ParseReference("cgcs2000:gk3:38,k0=1,GEOID=EGM96");
    EXPECT_EQ(plane.geoid, "egm96");
    EXPECT_EQ(geodesy::ReferenceText(plane), "cgcs2000:gk3:38,geoid=egm96");
    EXPECT_EQ(geodesy::ReferenceText(geodesy::ParseReference("wgs84:blh,geoid=egm96")),
              "wgs84:blh,geoid=egm96");
    // A path takes the rest of the text, commas included.
    const geodesy::Reference path = geodesy::ParseReference("xa80:gk:114,geoid=/data/a,b.gtx");
    EXPECT_EQ(path.geoid, "/data/a,b.gtx");
    EXPECT_EQ(geodesy::ParseReference(geodesy::ReferenceText(path)).geoid, path.geoid);
    // A geoid is refused with geocentric X Y Z, with bj54, with an empty name, and where blh is
    // also given a k0.
    for (const char *refused : {"cgcs2000:xyz,geoid=egm96", "bj54:gk3:38,geoid=egm96",
                                "cgcs2000:blh,geoid=", "cgcs2000:blh,k0=1,geoid=egm96"}) {
        EXPECT_THROW(geodesy::ParseReference(refused), core::Error) << refused;
    }
    EXPECT_NE(geodesy::ReferenceCaption(plane).find("EGM96 大地水准面"), std::string::npos);
}

TEST(GeoidChain, HeightsAboveTheGeoidAreEllipsoidalHeightsLessN) {
    if (!HaveEgm96()) {
        GTEST_SKIP() << "no " << geodesy::Egm96Path();
    }
    // N at the test point, taken straight from the model, so the chain is checked against H = h −
    // N.
    const auto n = geodesy::LoadGeoid("egm96")->Height(30.5, 114.3);
    const geodesy::Reference blh = geodesy::ParseReference("cgcs2000:blh");
    const geodesy::Reference orthometric = geodesy::ParseReference("cgcs2000:blh,geoid=egm96");
    const geodesy::Reference plane = geodesy::ParseReference("cgcs2000:gk3:38,geoid=egm96");
    const geodesy::Coordinates h{30.5, 114.3, 50.0};
    const geodesy::Coordinates H = geodesy::Chain(blh, orthometric).Convert(h);
    EXPECT_DOUBLE_EQ(H[0], 30.5);
    EXPECT_NEAR(H[2], 50.0 - n, 1e-9);
    // Onto the plane with its geoid and back: the same H, the same h.
    const geodesy::Coordinates onPlane = geodesy::Chain(blh, plane).Convert(h);
    EXPECT_NEAR(onPlane[2], 50.0 - n, 1e-9);
    // Both ends use the same geoid, so H must come through unchanged.
    EXPECT_NEAR(geodesy::Chain(plane, orthometric).Convert(onPlane)[2], onPlane[2], 1e-9);
    const geodesy::Coordinates back = geodesy::Chain(plane, blh).Convert(onPlane);
    EXPECT_NEAR(back[2], 50.0, 1e-9);
    EXPECT_NEAR(back[0], 30.5, 1e-10);
    // Through geocentric coordinates, with a shift on the way.
    const geodesy::Coordinates xyz =
        geodesy::Chain(orthometric, geodesy::ParseReference("cgcs2000:xyz")).Convert(H);
    // The same point without the geoid: H + N is h again, so both routes must reach the same X Y
    // Z.
    const geodesy::Coordinates direct =
        geodesy::Chain(blh, geodesy::ParseReference("cgcs2000:xyz")).Convert(h);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(xyz[k], direct[k], 1e-8);
    }
    // Outside the grid a user's model refuses the point.
    const std::string path = testing::TempDir() + "tessaro-geoid-chain.gtx";
    // N is 1 at all four nodes, so h = 5 gives H = 4 anywhere in the cell.
    WriteGtx(path, 30, 110, 2, 2, {1, 1, 1, 1});
    const geodesy::Chain local(blh, geodesy::ParseReference("cgcs2000:blh,geoid=" + path));
    EXPECT_NEAR(local.Convert({30.5, 110.5, 5})[2], 4.0, 1e-12);
    // L 114.3 is east of this grid, which ends at L 111.
    try {
        (void)local.Convert({30.5, 114.3, 5});
        ADD_FAILURE();
    } catch (const core::Error &e) {
        EXPECT_EQ(e.Kind(), core::ErrorKind::GeoidOutsideGrid);
    }
    std::filesystem::remove(path);
}

} // namespace
