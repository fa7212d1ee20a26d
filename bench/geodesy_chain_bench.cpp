// The geodesy chain CGCS2000 B L H → seven parameters → Xi'an 1980
// Gauss–Krüger 3° zone 38 at library level:
//   build/bench/geodesy_chain_bench
// ChainPoint converts one point, ChainPoints the points of the file one by
// one (read beforehand), ConvertLines the lines on one thread into a kept
// output, CopyLines the same for lines "name X Y Z" written unchanged (the
// reading and writing alone); ConvertFile/T converts a text of 200 000
// lines "name B L H" on T threads (items per second = lines per second).
#include "geodesy/geodetic_lines.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

const geodesy::Chain &TheChain() {
    static const geodesy::Chain chain(
        geodesy::ParseReference("cgcs2000:blh"), geodesy::ParseReference("xa80:gk3:38"),
        geodesy::ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2"));
    return chain;
}

const std::string &TheFile() {
    static const std::string text = [] {
        std::mt19937_64 random(1);
        std::uniform_real_distribution<double> lat(18, 54), lon(112.6, 115.4), h(0, 3000);
        std::string out;
        char line[128];
        for (int i = 1; i <= 200000; ++i) {
            std::snprintf(line, sizeof line, "P%d %.10f %.10f %.4f\n", i, lat(random), lon(random),
                          h(random));
            out += line;
        }
        return out;
    }();
    return text;
}

void ChainPoint(benchmark::State &state) {
    const geodesy::Chain &chain = TheChain();
    geodesy::Coordinates p{30.5, 114.3, 25.0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.Convert(p));
        p[0] += 1e-9;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ChainPoint);

// The same over the points of the file, read beforehand: the chain's part
// of ConvertFile/1.
void ChainPoints(benchmark::State &state) {
    const geodesy::Chain &chain = TheChain();
    std::vector<geodesy::Coordinates> points;
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> lat(18, 54), lon(112.6, 115.4), h(0, 3000);
    for (int i = 0; i < 200000; ++i) {
        points.push_back({lat(random), lon(random), h(random)});
    }
    for (auto _ : state) {
        for (const geodesy::Coordinates &p : points) {
            benchmark::DoNotOptimize(chain.Convert(p));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(ChainPoints)->Unit(benchmark::kMillisecond);

// The lines of the file on this thread into an output kept from one pass to
// the next, as each thread of the command line's stream converts its pieces:
// ChainPoints plus the reading and writing of the lines.
void ConvertLines(benchmark::State &state) {
    const std::string &text = TheFile();
    const geodesy::GeodeticLineConverter converter(TheChain(), {});
    std::string out;
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(converter.ConvertLines(text, out));
    }
    state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(ConvertLines)->Unit(benchmark::kMillisecond);

// The reading and writing of the lines alone: geocentric X Y Z in and out
// unchanged, short lines on one thread.
void CopyLines(benchmark::State &state) {
    static const std::string text = [] {
        std::mt19937_64 random(1);
        std::uniform_real_distribution<double> x(-2.5e6, -1.5e6), y(4.5e6, 5.5e6), z(2e6, 4e6);
        std::string out;
        char line[128];
        for (int i = 1; i <= 200000; ++i) {
            std::snprintf(line, sizeof line, "P%d %.4f %.4f %.4f\n", i, x(random), y(random),
                          z(random));
            out += line;
        }
        return out;
    }();
    const geodesy::Chain chain(geodesy::ParseReference("cgcs2000:xyz"),
                               geodesy::ParseReference("cgcs2000:xyz"), std::nullopt);
    const geodesy::GeodeticLineConverter converter(chain, {});
    std::string out;
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(converter.ConvertLines(text, out));
    }
    state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(CopyLines)->Unit(benchmark::kMillisecond);

void ConvertFile(benchmark::State &state) {
    const std::string &text = TheFile();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string out = geodesy::ConvertGeodeticText(text, TheChain(), {}, threads);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 200000);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ConvertFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
