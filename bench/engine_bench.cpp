// Engine benchmarks: the mass absorption model per call against xraylib's CS_Total in the
// same run, the peak search over a full 4096-channel spectrum, and one background and one
// evaluation of a Cu/Fe/Si spectrum as a host's loop runs them.
#include "engine/engine.h"
#include "engine_fixture.h"

#include <xraylib.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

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

// One full-range group: the K line sets of Cr, Mn and Fe (13 entries each) from the peak
// model at 20 kV, 10 eV per channel.
void BM_BAYES_iteration_group(benchmark::State& state)
{
    auto e = std::make_unique<orvane::Engine>();
    const float ka[3] = {5.415f, 5.899f, 6.404f}, kb[3] = {5.947f, 6.490f, 7.058f};
    float pos[3][orvane::kLineSetSize] = {}, inten[3][orvane::kLineSetSize] = {}, width[3][orvane::kLineSetSize] = {};
    for (int k = 0; k < 3; ++k) {
        pos[k][0] = ka[k] * 100;
        pos[k][2] = kb[k] * 100;
        inten[k][0] = 0.88f;
        inten[k][2] = 0.12f;
        width[k][0] = width[k][2] = 13.0f;
    }
    for (int c = 0; c < orvane::kChannels; ++c) {
        double v = 0;
        for (int k = 0; k < 3; ++k)
            for (int l : {0, 2})
                v += 2e4 * inten[k][l] * std::exp(-0.5 * std::pow((c - pos[k][l]) / 5.5, 2));
        e->spec_net[c] = static_cast<float>(v);
    }
    const std::int32_t z[3] = {24, 25, 26}, series[3] = {1, 1, 1};
    const double given[3] = {};
    const bool ratio[3] = {};
    for (auto _ : state) {
        double amp[3] = {1000, 1000, 1000}, totals[3], counts[3][orvane::kLineSetSize];
        e->BAYES_iteration(500, 760, 3, 26.0, amp, totals, counts, z, series, pos, inten, width, given, ratio);
        benchmark::DoNotOptimize(amp[0]);
    }
}
BENCHMARK(BM_BAYES_iteration_group)->Unit(benchmark::kMicrosecond);

// A 20 kV spectrum of 4096 channels of 10 eV: a falling continuum with the K lines of Si,
// Fe and Cu and counting noise; transferred with the list Si, Fe, Cu by K, its background,
// deconvolution and a first evaluation done.
std::unique_ptr<orvane::Engine> EvaluatedCuFeSi()
{
    auto e = engine_test::makeXraylibEngine();
    constexpr float gain = 0.01f;
    std::vector<float> s(orvane::kChannels, 0.0f);
    std::mt19937 rng(11);
    for (int c = 10; c < 2000; ++c) {
        const double energy = c * gain;
        double v = 300.0 * (20.0 - energy) / energy * (1.0 - std::exp(-energy * energy));
        for (const auto& [line, area] : {std::pair{1.740, 2e4}, {6.404, 6e4}, {7.058, 8e3}, {8.048, 8e4},
                                         {8.905, 1.1e4}}) {
            const double sigma = std::sqrt(2.54 * line * 1000 + 3025) / 1000 / gain / 2.3548;
            v += area * std::exp(-0.5 * std::pow((c - line / gain) / sigma, 2)) /
                 (sigma * std::sqrt(2 * std::numbers::pi));
        }
        s[c] = v > 0 ? static_cast<float>(std::poisson_distribution<long>(v)(rng)) : 0.0f;
    }
    const float angles[5] = {0, static_cast<float>(35.0 * std::numbers::pi / 180.0), 0, 0, 0};
    const float detector[8] = {8, 79, 3, 0.02f, 0.1f, 0, 1, 0};
    e->SPECTRUM_TRANSFER_P(s.data(), orvane::kChannels, 0, gain, 3025, 2.54f, 20, false, angles, detector, true,
                           true, true, true, true);
    const std::int32_t z[30] = {14, 26, 29}, series[30] = {1, 1, 1};
    float ea[30] = {-1}, eb[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    e->ELEMENTS_TRANSFER_P(3, z, series, ea, eb, ex, false, nullptr, fx, fc);
    e->BREMSSTRAHLUNG_P();
    e->BAYES_DECONV_P(0, false, true, false);
    e->PU_ZAF_P(false, false);
    return e;
}

void BM_BREMSSTRAHLUNG_P(benchmark::State& state)
{
    auto e = EvaluatedCuFeSi();
    for (auto _ : state) {
        e->BREMSSTRAHLUNG_P();
        benchmark::DoNotOptimize(e->spec_background[800]);
    }
}
BENCHMARK(BM_BREMSSTRAHLUNG_P)->Unit(benchmark::kMicrosecond);

void BM_PU_ZAF_P(benchmark::State& state)
{
    auto e = EvaluatedCuFeSi();
    for (auto _ : state) {
        e->PU_ZAF_P(false, false);
        benchmark::DoNotOptimize(e->result_conc[1]);
    }
}
BENCHMARK(BM_PU_ZAF_P)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
