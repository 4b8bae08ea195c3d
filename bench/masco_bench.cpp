// Speed of the mass absorption curve: the element window's MAC button computes all 4990
// points in its click handler without returning to the message loop, and the element
// follows every step of the atomic-number spin button, so it has to stay well under 2 ms.
// Also one value with its texts, as the energy spin button computes it on every step.
#include "elements/mass_absorption_view.h"

#include <benchmark/benchmark.h>

namespace {

using orvane::elements::EdgeVector;

// Iron and gold (K, L3, L2, L1, M5..M1, N7..N1; keV): few and many edges.
constexpr EdgeVector kIron = {7.112, 0.707, 0.720, 0.846, 0, 0, 0, 0, 0.091};
constexpr EdgeVector kGold = {80.725, 11.919, 13.734, 14.353, 2.206, 2.291, 2.743, 3.148,
                              3.425, 0.083, 0.087, 0.334, 0.352, 0.546, 0.644, 0.759};

void BM_MascoCurve(benchmark::State& state, int z, const EdgeVector& edges)
{
    for (auto _ : state) {
        orvane::elements::MascoCurvePoints c = orvane::elements::MascoCurve(z, edges);
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(state.iterations() * orvane::elements::kMascoCurvePoints);
}

void BM_MascoValueAndTransmission(benchmark::State& state)
{
    orvane::elements::MascoInput in;
    in.z = 26;
    in.edges = kIron;
    in.energyText = QStringLiteral("6.404");
    in.densityText = QStringLiteral("7.87");
    in.thicknessText = QStringLiteral("10");
    for (auto _ : state) {
        orvane::elements::MascoResult r = orvane::elements::ComputeMasco(in);
        benchmark::DoNotOptimize(r);
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_MascoCurve, Iron, 26, kIron)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MascoCurve, Gold, 79, kGold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MascoValueAndTransmission)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
