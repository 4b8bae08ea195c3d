// Spectra of known composition for the identification's tests and benchmarks: the
// simulation's continuum (its own physics) with series drawn by the engine's line shapes
// and counting noise from a fixed seed, and host lists in the series the excitation rules
// choose.
#pragma once

#include "engine_fixture.h"
#include "simulation/continuum_efficiency.h"

#include <xraylib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace magicid_test {

inline constexpr float kNoise = 3025.0f;  // 55 eV squared
inline constexpr float kFano = 2.54f;
inline const float kAngles[5] = {0, static_cast<float>(35.0 * std::numbers::pi / 180.0), 0, 0, 0};
inline const float kSimDetector[8] = {8, 13, 3, 0, 0, 0, 1, 0};

struct Series {
    int z;
    int series;     // 1 K, 2 L, 3 M
    double counts;  // counts of the whole series
};

inline orvane::sim::SpecimenEdgeRow EdgesOf(int z)
{
    const int shells[9] = {K_SHELL, L3_SHELL, L2_SHELL, L1_SHELL, M5_SHELL, M4_SHELL, M3_SHELL, M2_SHELL, M1_SHELL};
    orvane::sim::SpecimenEdgeRow row{};
    for (int k = 0; k < 9; ++k) row[k] = static_cast<float>(EdgeEnergy(z, shells[k], nullptr));
    return row;
}

// A spectrum of a specimen of known composition: the simulation's continuum (its own
// physics) scaled to `continuum_counts`, the series drawn with the engine's line shapes,
// and counting noise with a fixed seed.
inline std::vector<float> Simulated(const std::vector<std::pair<int, float>>& composition, const std::vector<Series>& lines,
                             float e0, float gain, unsigned seed, double continuum_counts = 3e5)
{
    std::vector<double> c(12000, 0.0);
    std::vector<int> z(30, 0);
    std::vector<float> conc(30, 0.0f);
    std::vector<orvane::sim::SpecimenEdgeRow> edges(30);
    std::vector<orvane::sim::SpecimenLineRow> rows(30);
    for (size_t i = 0; i < composition.size(); ++i) {
        z[i] = composition[i].first;
        conc[i] = composition[i].second;
        edges[i] = EdgesOf(z[i]);
    }
    const std::array<float, 8> det{kSimDetector[0], kSimDetector[1], kSimDetector[2], kSimDetector[3],
                                   kSimDetector[4], kSimDetector[5], kSimDetector[6], kSimDetector[7]};
    const float path = static_cast<float>(1.0 / std::sin(35.0 * std::numbers::pi / 180.0));
    orvane::sim::SimulateSpectrum(c, static_cast<int>(composition.size()), z, conc, e0, edges, false, det, path, false,
                                  gain, 6, rows, orvane::sim::ContinuumSettings{});
    double sum = 0;
    for (int i = 1; i < 4095; ++i) sum += c[i];
    std::vector<double> s(4096, 0.0);
    for (int i = 1; i < 4095; ++i) s[i] = sum > 0 ? c[i] * continuum_counts / sum : 0;

    auto e = engine_test::makeXraylibEngine();
    std::vector<float> flat(4096, 0.0f);
    e->SPECTRUM_TRANSFER_P(flat.data(), 4096, 0, gain, kNoise, kFano, e0, false, kAngles, kSimDetector, true, true,
                           true, true, true);
    for (const Series& l : lines) {
        float pos[13], inten[13], width[13];
        std::int32_t series = l.series;
        e->PEAK_MODEL(l.z, series, pos, inten, width, false);
        for (int i = 1; i < 4095; ++i) s[i] += e->element_model_value(l.counts, pos, inten, width, i, 1e9);
    }
    std::mt19937 rng(seed);
    std::vector<float> out(4096, 0.0f);
    for (int i = 1; i < 4095; ++i)
        out[i] = s[i] > 0 ? static_cast<float>(std::poisson_distribution<long>(s[i])(rng)) : 0.0f;
    return out;
}

inline void LoadSpectrum(orvane::Engine& e, const std::vector<float>& s, float e0, float gain, bool corrected = false)
{
    e.SPECTRUM_TRANSFER_P(s.data(), 4096, 0, gain, kNoise, kFano, e0, false, kAngles, kSimDetector, corrected,
                          corrected, corrected, corrected, true);
}

// Host list with each element in the series the excitation rules choose.
inline void RuleList(orvane::Engine& e, const std::vector<int>& zs)
{
    std::int32_t z[30] = {}, series[30] = {};
    float ea[30] = {-1}, eb[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    for (size_t i = 0; i < zs.size(); ++i) {
        z[i] = zs[i];
        series[i] = e.magicid_series(zs[i]);
    }
    e.ELEMENTS_TRANSFER_P(static_cast<int>(zs.size()), z, series, ea, eb, ex, false, nullptr, fx, fc);
}

// The two specimens of the identification's benchmarks (a steel, and Si/Cu/Pb) with the
// lines their spectra are simulated with; each benchmark adds the list it starts from.
struct BenchSpecimen {
    std::vector<std::pair<int, float>> composition;
    std::vector<Series> lines;
};

inline const BenchSpecimen& BenchSpecimenOf(int i)
{
    static const BenchSpecimen specimens[2] = {
        {{{24, 0.19f}, {26, 0.70f}, {28, 0.11f}}, {{24, 1, 6e4}, {26, 1, 1.6e5}, {28, 1, 2.5e4}}},
        {{{14, 0.3f}, {29, 0.5f}, {82, 0.2f}}, {{14, 1, 8e4}, {29, 1, 1.2e5}, {82, 2, 3e4}}},
    };
    return specimens[i];
}

}  // namespace magicid_test
