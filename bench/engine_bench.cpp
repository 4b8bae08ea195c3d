// Engine benchmarks: the mass absorption model per call against xraylib's CS_Total in the
// same run, and the peak search over a full 4096-channel spectrum.
#include "engine/engine.h"

#include <xraylib.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Edges of iron (keV), the order of the engine's edge vector.
const double kFeEdges[16] = {7.112, 0.7079, 0.7199, 0.8461, 0.0528, 0.0528, 0.0542, 0.0542, 0.0911};

void BM_masco_RT_RAA_new(benchmark::State& state)
{
    orvane::Engine e;
    double energy = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.masco_RT_RAA_new(26, kFeEdges, energy));
        energy = energy < 20.0 ? energy + 0.01 : 1.0;
    }
}
BENCHMARK(BM_masco_RT_RAA_new);

void BM_xraylib_CS_Total(benchmark::State& state)
{
    double energy = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CS_Total(26, energy, nullptr));
        energy = energy < 20.0 ? energy + 0.01 : 1.0;
    }
}
BENCHMARK(BM_xraylib_CS_Total);

void BM_peak_search_4096(benchmark::State& state)
{
    auto e = std::make_unique<orvane::Engine>();
    e->energy_gain = 0.01f;
    for (int c = 0; c < orvane::kChannels; ++c) {
        double v = 200.0 * std::exp(-c / 1500.0);
        for (double centre : {52.0, 177.0, 640.0, 705.0, 804.0, 1490.0, 2210.0, 3360.0})
            v += 5000.0 * std::exp(-0.5 * std::pow((c - centre) / 6.0, 2));
        e->spec_work[c] = static_cast<float>(v);
    }
    e->work_first_channel = 2;
    e->work_last_channel = orvane::kChannels - 1;
    for (auto _ : state) {
        e->peak_search();
        benchmark::DoNotOptimize(e->peak_list.count);
    }
}
BENCHMARK(BM_peak_search_4096)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
