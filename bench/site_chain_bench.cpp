// A site's local grid at library level, point by point:
//   build/bench/site_chain_bench
// PlanePoints converts points of B L H on CGCS2000 to the Gauss–Krüger plane
// of the site; SitePoints the same points on to the site's grid (four
// plane parameters and a quadratic height surface in 80-bit precision);
// SiteBackPoints from the grid back to B L H. The difference of the first
// two is the site step. SiteOnGeoidPoints and SiteOnGeoidBackPoints are the
// same site fitted on top of EGM96: each point also takes a bilinear
// interpolation in the geoid grid.
#include "site/site_chain.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

site::StoredSite TheSite(const char *plane = "cgcs2000:gk:114") {
    site::StoredSite stored;
    stored.name = "bench";
    site::Site &site = stored.site;
    site.source = geodesy::ParseReference("cgcs2000:blh");
    site.plane = geodesy::ParseReference(plane);
    site.parameters = {-3365123.4567L, -412345.678L, 0.99999858L, 0.00523606L};
    site.height = site::HeightModel::Quadratic;
    site.coefficients = {-10.25L, 0.031L, -0.022L, 0.0011L, 0.0005L, -0.0021L};
    site.centreX = 3375000;
    site.centreY = 528000;
    return stored;
}

const std::vector<geodesy::Coordinates> &ThePoints() {
    static const std::vector<geodesy::Coordinates> points = [] {
        std::mt19937_64 random(1);
        std::uniform_real_distribution<double> lat(30.3, 30.7), lon(114.1, 114.5), h(0, 100);
        std::vector<geodesy::Coordinates> out(100000);
        for (auto &p : out) {
            p = {lat(random), lon(random), h(random)};
        }
        return out;
    }();
    return points;
}

void Run(benchmark::State &state, const geodesy::Chain &chain,
         const std::vector<geodesy::Coordinates> &points) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.Convert(points[i]));
        i = i + 1 == points.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void PlanePoints(benchmark::State &state) {
    const geodesy::Chain chain(geodesy::ParseReference("cgcs2000:blh"),
                               geodesy::ParseReference("cgcs2000:gk:114"));
    Run(state, chain, ThePoints());
}
BENCHMARK(PlanePoints);

void SitePoints(benchmark::State &state) {
    const geodesy::Chain chain = site::SiteChain(
        site::ReferenceEnd(geodesy::ParseReference("cgcs2000:blh")), site::SiteEnd(TheSite()), {});
    Run(state, chain, ThePoints());
}
BENCHMARK(SitePoints);

void SiteOnGeoidPoints(benchmark::State &state) {
    const geodesy::Chain chain =
        site::SiteChain(site::ReferenceEnd(geodesy::ParseReference("cgcs2000:blh")),
                        site::SiteEnd(TheSite("cgcs2000:gk:114,geoid=egm96")), {});
    Run(state, chain, ThePoints());
}
BENCHMARK(SiteOnGeoidPoints);

void SiteBack(benchmark::State &state, const char *plane) {
    const site::StoredSite stored = TheSite(plane);
    const geodesy::Chain there = site::SiteChain(
        site::ReferenceEnd(geodesy::ParseReference("cgcs2000:blh")), site::SiteEnd(stored), {});
    std::vector<geodesy::Coordinates> local;
    for (const auto &p : ThePoints()) {
        local.push_back(there.Convert(p));
    }
    const geodesy::Chain back = site::SiteChain(
        site::SiteEnd(stored), site::ReferenceEnd(geodesy::ParseReference("cgcs2000:blh")), {});
    Run(state, back, local);
}

void SiteBackPoints(benchmark::State &state) {
    SiteBack(state, "cgcs2000:gk:114");
}
BENCHMARK(SiteBackPoints);

void SiteOnGeoidBackPoints(benchmark::State &state) {
    SiteBack(state, "cgcs2000:gk:114,geoid=egm96");
}
BENCHMARK(SiteOnGeoidBackPoints);

} // namespace

BENCHMARK_MAIN();
