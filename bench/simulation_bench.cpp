// Speed of the simulation physics on full spectra: the continuum of a 30-element specimen,
// counting noise and smoothing over 12000 channels, and the detector artefacts (escape,
// tail, shelf, pile-up) over the 6000 channels of the normal mode.
#include "simulation/continuum_efficiency.h"
#include "simulation/detector_artefacts.h"

#include <benchmark/benchmark.h>
#include <xraylib.h>

#include <cmath>
#include <vector>

using namespace orvane::sim;

namespace {

SpecimenEdgeRow EdgesOf(int z)
{
    const int shells[9] = {K_SHELL, L3_SHELL, L2_SHELL, L1_SHELL, M5_SHELL,
                           M4_SHELL, M3_SHELL, M2_SHELL, M1_SHELL};
    SpecimenEdgeRow row{};
    for (int k = 0; k < 9; ++k) row[k] = static_cast<float>(EdgeEnergy(z, shells[k], nullptr));
    return row;
}

struct Specimen {
    std::vector<int> z = std::vector<int>(30);
    std::vector<float> conc = std::vector<float>(30);
    std::vector<SpecimenEdgeRow> edges = std::vector<SpecimenEdgeRow>(30);
    std::vector<SpecimenLineRow> lines = std::vector<SpecimenLineRow>(30);
    explicit Specimen(int firstZ)
    {
        for (int i = 0; i < 30; ++i) {
            z[i] = firstZ + 2 * i;
            conc[i] = 1.0f / 30.0f;
            edges[i] = EdgesOf(z[i]);
            for (int j = 0; j < 26; ++j) lines[i][j].energy = 0.3 + 0.5 * j + 0.01 * i;
        }
    }
};

// Continuum to E0 with Gaussian lines, as the driver hands it to the artefacts.
std::vector<double> Spectrum(double e0, int channels, double width)
{
    std::vector<double> s(channels, 0.0);
    for (int c = 10; c < channels; ++c) {
        const double e = c * width;
        if (e < e0) s[c] = 150.0 * (e0 - e) / e;
    }
    const double lines[][2] = {{0.277, 2e4}, {1.74, 8e4}, {6.404, 1.5e5}, {7.058, 2e4}, {8.05, 5e4}};
    for (const auto& line : lines)
        for (int c = 1; c < channels; ++c) {
            const double d = (c * width - line[0]) / 0.05;
            if (std::fabs(d) < 6.0) s[c] += line[1] * width / 0.125 * std::exp(-0.5 * d * d);
        }
    return s;
}

void BM_Continuum30Elements(benchmark::State& state)
{
    Specimen sp(static_cast<int>(state.range(0)));
    std::vector<double> s(12000);
    const float det[8] = {0.0f, 79.0f, 0.45f, 20.0f, 0.1f, 2.0f, 1.0f, 0.0f};
    for (auto _ : state) {
        SimulateSpectrum(s, 30, sp.z, sp.conc, 20.0f, sp.edges, true, std::span<const float, 8>(det),
                         1.74f, true, 0.001f, 6, sp.lines, {});
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_Continuum30Elements)->Arg(6)->Arg(36)->Unit(benchmark::kMillisecond);

void BM_CountingNoise12000(benchmark::State& state)
{
    const auto clean = Spectrum(20.0, 12000, 0.001);
    std::vector<double> s;
    SeededRandom rng(1);
    for (auto _ : state) {
        s = clean;
        AddCountingNoise(s, rng);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_CountingNoise12000)->Unit(benchmark::kMillisecond);

void BM_Smooth12000(benchmark::State& state)
{
    const auto clean = Spectrum(20.0, 12000, 0.001);
    std::vector<double> s;
    for (auto _ : state) {
        s = clean;
        SmoothSavitzkyGolay9(s);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_Smooth12000)->Unit(benchmark::kMillisecond);

// All artefacts of the normal mode; the argument is E0 in keV (60: every channel filled).
void BM_AllArtefacts6000(benchmark::State& state)
{
    const auto clean = Spectrum(static_cast<double>(state.range(0)), 6000, 0.01);
    std::vector<double> background(clean.size());
    for (int c = 10; c < 6000; ++c) background[c] = c * 0.01 < state.range(0) ? 150.0 * (state.range(0) - c * 0.01) / (c * 0.01) : 0.0;
    std::vector<double> s;
    SeededRandom rng(1);
    for (auto _ : state) {
        s = clean;
        AddEscapePeaks(s, 0.01f);
        AddTail(s, background, 0.01f, 0.3f);
        AddShelf(s, 0.01f, 0.3f);
        AddPileUp(s, 2000.0f, 0.01f, 0.5f, 0.7f, rng);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_AllArtefacts6000)->Arg(20)->Arg(30)->Arg(61)->Unit(benchmark::kMillisecond);

void BM_PileUp6000(benchmark::State& state)
{
    const auto clean = Spectrum(static_cast<double>(state.range(0)), 6000, 0.01);
    std::vector<double> s;
    SeededRandom rng(1);
    for (auto _ : state) {
        s = clean;
        AddPileUp(s, 2000.0f, 0.01f, 0.5f, 0.7f, rng);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_PileUp6000)->Arg(20)->Arg(61)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
