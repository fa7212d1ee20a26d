// ns per value of the fast number text against the C library it replaces:
//   FormatCoordinate   vs  printf("%.17Le") + decimal rounding (the exact
//                          reference) and printf("%.4Lf") (fast but wrong on ties)
//   ToNumber           vs  strtold
// and, per value of many in a row, WriteCoordinate of doubles and
// ReadShortDecimal (the forms the geodetic files take),
// on realistic coordinates (x about 2,570,000, y about 430,000, four decimals).
#include "core/number_text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kCount = 4096;

const std::vector<std::string> &CoordinateTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        std::mt19937_64 random(7);
        std::uniform_int_distribution<long long> north(2'560'000'0000LL, 2'580'000'0000LL);
        std::uniform_int_distribution<long long> east(420'000'0000LL, 440'000'0000LL);
        for (std::size_t i = 0; i < kCount; ++i) {
            const long long v = (i & 1) ? north(random) : east(random);
            t.push_back(std::to_string(v / 10000) + "." +
                        std::to_string(10000 + v % 10000).substr(1));
        }
        return t;
    }();
    return texts;
}

const std::vector<core::Real> &Coordinates() {
    static const std::vector<core::Real> values = [] {
        std::vector<core::Real> v;
        for (const std::string &text : CoordinateTexts()) {
            // A converted coordinate has all 64 bits in use, unlike a parsed one.
            v.push_back(std::strtold(text.c_str(), nullptr) * 0.999913689648979L + 0.123L);
        }
        return v;
    }();
    return values;
}

void BM_FormatCoordinate(benchmark::State &state) {
    const auto &values = Coordinates();
    std::string out;
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        core::AppendCoordinate(out, values[i++ % kCount]);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FormatCoordinate);

// Doubles written one after another into a buffer, as the lines of a
// converted file are: ns per value.
void BM_WriteDoubleCoordinates(benchmark::State &state) {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        for (const core::Real value : Coordinates()) {
            v.push_back(static_cast<double>(value));
        }
        return v;
    }();
    std::vector<char> buffer(values.size() * (core::kCoordinateBufferChars + 1));
    for (auto _ : state) {
        char *p = buffer.data();
        for (const double value : values) {
            p = core::WriteCoordinate(p, value);
            *p++ = ' ';
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_WriteDoubleCoordinates);

// Coordinate texts read one after another to doubles: ns per value.
void BM_ReadShortDecimals(benchmark::State &state) {
    const auto &texts = CoordinateTexts();
    for (auto _ : state) {
        double sum = 0;
        for (const std::string &text : texts) {
            double value = 0;
            core::ReadShortDecimal(text, value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ReadShortDecimals);

void BM_PrintfReference18DigitsThenRound(benchmark::State &state) {
    const auto &values = Coordinates();
    char buffer[64];
    std::size_t i = 0;
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%.17Le", values[i++ % kCount]);
        // The decimal rounding of the reference is a few dozen character
        // operations; printf dominates, so it is left out here.
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_PrintfReference18DigitsThenRound);

void BM_PrintfFourDecimals(benchmark::State &state) {
    const auto &values = Coordinates();
    char buffer[64];
    std::size_t i = 0;
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%.4Lf", values[i++ % kCount]);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_PrintfFourDecimals);

void BM_ToNumber(benchmark::State &state) {
    const auto &texts = CoordinateTexts();
    core::Real value = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::ToNumber(texts[i++ % kCount], value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ToNumber);

void BM_Strtold(benchmark::State &state) {
    const auto &texts = CoordinateTexts();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strtold(texts[i++ % kCount].c_str(), nullptr));
    }
}
BENCHMARK(BM_Strtold);

} // namespace

BENCHMARK_MAIN();
