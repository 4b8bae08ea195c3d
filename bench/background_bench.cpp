// Background model, fits and deconvolution on a 4096-channel, 10 eV spectrum of Fe 0.5 / Si 0.5 at 20 kV
// (simulated continuum with Fe K and Si K lines and counting noise, about 5e5 counts).
#include "engine/engine.h"
#include "engine_fixture.h"
#include "simulation/continuum_efficiency.h"

#include <benchmark/benchmark.h>
#include <xraylib.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Times the engine's background, fit, deconvolution, evaluation and identification routines on one
// synthetic spectrum. Spectrum builds the counts, Loaded puts them with the measuring conditions
// and an element list into a new engine, and HostRegions adds fixed background regions where a
// benchmark wants them. This preparation mostly stands before the state loop and is not timed.
// Where a routine changes its own starting values, the loop sets them again, so that each pass
// does the same work. One result is handed to DoNotOptimize in each pass so that the compiler
// can't drop the computation.
constexpr float kGain = 0.01f;
// The 35 degrees, in radians, must agree with the 35 in the 1 / sin factor of Spectrum (about
// 1.743); likewise kDetector repeats the values of det there. Change them together, or the engine
// evaluates a geometry the spectrum was not simulated for.
const float kAngles[5] = {0, static_cast<float>(35.0 * std::numbers::pi / 180.0), 0, 0, 0};
constexpr float kDetector[8] = {0, 79, 3, 0, 0, 0, 1, 0};

// Simulates the continuum, scales it, adds Gaussian lines and finally draws counting noise. The
// noise has to come last, since it depends on the full content of each channel.
std::vector<float> Spectrum(bool oxygen)
{
    std::vector<double> s(12000, 0.0);
    std::vector<int> z(30, 0);
    std::vector<float> conc(30, 0.0f);
    std::vector<orvane::sim::SpecimenEdgeRow> edges(30);
    std::vector<orvane::sim::SpecimenLineRow> lines(30);
    const int shells[9] = {K_SHELL, L3_SHELL, L2_SHELL, L1_SHELL, M5_SHELL, M4_SHELL, M3_SHELL, M2_SHELL, M1_SHELL};
    const int zs[2] = {26, 14};
    for (int i = 0; i < 2; ++i) {
        z[i] = zs[i];
        conc[i] = 0.5f;
        // xraylib returns 0 for a shell the element does not have, such as the M5 edge of Si; the
        // null pointer means that no error object is wanted.
        for (int k = 0; k < 9; ++k) edges[i][k] = static_cast<float>(EdgeEnergy(zs[i], shells[k], nullptr));
    }
    const std::array<float, 8> det{0, 79, 3, 0, 0, 0, 1, 0};
    orvane::sim::SimulateSpectrum(s, 2, z, conc, 20.0f, edges, false, det,
                                  static_cast<float>(1.0 / std::sin(35.0 * std::numbers::pi / 180.0)), false,
                                  kGain, 6, lines, orvane::sim::ContinuumSettings{});
    std::vector<float> out(4096);
    double total = 0;
    // Only the 4096 channels that are kept are summed, not all 12000 simulated ones, so the
    // continuum in the result holds 3.5e5 counts. The lines of 6e4, 6e4 and 9e3 bring it to about
    // 4.8e5, and oxygen adds another 6e4.
    for (int c = 0; c < 4096; ++c) total += s[c];
    for (int c = 0; c < 4096; ++c) out[c] = static_cast<float>(s[c] * 3.5e5 / total);
    auto line = [&](double e, double area) {
        // The squared width in eV is 2.54 * E + 3025, the same two numbers Loaded gives the
        // engine. For 6.404 keV the width is about 139 eV, or 13.9 channels; divided by 2.3548
        // this gives a sigma of about 5.9 channels around channel 640.4.
        const double sigma = std::sqrt(2.54 * e * 1000 + 3025) / 1000 / kGain / 2.3548;
        for (int c = 0; c < 4096; ++c)
            out[c] += static_cast<float>(area * std::exp(-0.5 * std::pow((c - e / kGain) / sigma, 2)) /
                                         (sigma * std::sqrt(2 * std::numbers::pi)));
    };
    line(1.740, 6e4);
    line(6.404, 6e4);
    line(7.058, 9e3);
    if (oxygen) line(0.525, 6e4);
    // The fixed seed gives the same noise on each run with the same standard library, so timings
    // stay comparable. Channels at zero or below are skipped because a Poisson distribution needs
    // a positive mean.
    std::mt19937 rng(7);
    for (float& v : out)
        if (v > 0) v = static_cast<float>(std::poisson_distribution<long>(v)(rng));
    return out;
}

// The e0 given here is only what the engine is told; the spectrum is always simulated at 20 kV.
// Benchmarks that search for the beam energy pass a wrong value on purpose to give the search a
// distance to cover.
std::unique_ptr<orvane::Engine> Loaded(float e0, bool oxygen = false)
{
    auto e = engine_test::makeXraylibEngine();
    // Both spectra are built on the first call, whichever is asked for, and shared by all later
    // engines.
    static const std::vector<float> plain = Spectrum(false), with_oxygen = Spectrum(true);
    const std::vector<float>& spectrum = oxygen ? with_oxygen : plain;
    e->SPECTRUM_TRANSFER_P(spectrum.data(), 4096, 0, kGain, 3025, 2.54f, e0, false, kAngles, kDetector, true,
                           true, true, false, true);
    e->SPECTRUM2_TRANSFER_P(spectrum.data(), 4096);
    std::int32_t z[30] = {26, 14, 8}, series[30] = {1, 1, 1};
    float ea[30] = {-1}, eb[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    // The arrays name oxygen in third place, but the count of 2 leaves it out unless it is wanted.
    e->ELEMENTS_TRANSFER_P(oxygen ? 3 : 2, z, series, ea, eb, ex, false, nullptr, fx, fc);
    e->element_list[1].conc = e->element_list[2].conc = 0.5f;
    return e;
}

// Sets six regions of 10 channels to either side of a centre, for example 290 to 310, or 2.9 to
// 3.1 keV. They keep clear of the lines: the Fe lines near channels 640 and 706 fall in the gap
// between 510 and 840.
void HostRegions(orvane::Engine& e)
{
    std::int32_t a[50] = {}, b[50] = {}, c[50] = {}, d[50] = {};
    const int centres[6] = {300, 500, 850, 1200, 1500, 1700};
    for (int i = 0; i < 6; ++i) {
        a[i] = c[i] = centres[i] - 10;
        b[i] = d[i] = centres[i] + 10;
    }
    e.REGIONS_TRANSFER_P(a, b, c, d, 6);
}

// One pass with the line transmissions, without the smoothing of the display.
void BM_Bremsstrahlung_OnePass(benchmark::State& state)
{
    auto e = Loaded(20.0f);
    HostRegions(*e);
    // This flag is the only difference in setup from the next benchmark, so the two timings show
    // what the full run costs beyond one pass.
    e->magicid_running = true;
    for (auto _ : state) {
        e->BREMSSTRAHLUNG_P();
        benchmark::DoNotOptimize(e->spec_background[1000]);
    }
}
BENCHMARK(BM_Bremsstrahlung_OnePass)->Unit(benchmark::kMicrosecond);

void BM_Bremsstrahlung_HostRegions(benchmark::State& state)
{
    auto e = Loaded(20.0f);
    HostRegions(*e);
    for (auto _ : state) {
        e->BREMSSTRAHLUNG_P();
        benchmark::DoNotOptimize(e->spec_second[1000]);
    }
}
BENCHMARK(BM_Bremsstrahlung_HostRegions)->Unit(benchmark::kMicrosecond);

// Automatic regions and the E0 fit from 15 kV for the 20 kV spectrum.
void BM_Bremsstrahlung_AutoE0Fit(benchmark::State& state)
{
    auto e = Loaded(15.0f);
    for (auto _ : state) {
        // The fit moves the beam energy away from 15, and the run leaves regions and flags behind.
        // Without this reset, later passes would start from the fitted state and time a different,
        // probably shorter, job.
        e->region_count = 0;
        e->beam_energy = 15.0f;
        e->e0_deviation = e->e0_warning = false;
        e->BREMSSTRAHLUNG_P();
        benchmark::DoNotOptimize(e->beam_energy);
    }
}
BENCHMARK(BM_Bremsstrahlung_AutoE0Fit)->Unit(benchmark::kMillisecond);

void BM_HintergrundBereiche(benchmark::State& state)
{
    auto e = Loaded(20.0f);
    for (auto _ : state) {
        e->HINTERGRUND_BEREICHE_P(1, false);
        benchmark::DoNotOptimize(e->region_count);
    }
}
BENCHMARK(BM_HintergrundBereiche)->Unit(benchmark::kMicrosecond);

// Fit selects both the kind of regions prepared and the routine timed: 2 linear, 3 polynomial, 4
// the measured background. The regions are found once, outside the timing.
template <int Fit>
void BM_SimpleFit(benchmark::State& state)
{
    auto e = Loaded(20.0f);
    e->HINTERGRUND_BEREICHE_P(Fit == 4 ? 4 : Fit, false);
    for (auto _ : state) {
        if (Fit == 2) e->LINEAR_UNTERGRUND_P();
        else if (Fit == 3) e->POLYNOM_UNTERGRUND_P();
        else e->MESSUNTERGRUND_ANPASSUNG_P();
        benchmark::DoNotOptimize(e->spec_background[1000]);
    }
}
BENCHMARK(BM_SimpleFit<2>)->Name("BM_LinearUntergrund")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleFit<3>)->Name("BM_PolynomUntergrund")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleFit<4>)->Name("BM_MessuntergrundAnpassung")->Unit(benchmark::kMicrosecond);

// Deconvolution of a 10-element list (own series) after a bremsstrahlung background.
void BM_BAYES_DECONV_P_10(benchmark::State& state)
{
    auto e = Loaded(20.0f);
    std::int32_t z[30] = {26, 14, 24, 25, 28, 29, 13, 12, 22, 20}, series[30] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    float ea[30] = {-1}, eb[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    // Replaces the two elements from Loaded before the background is computed, so that background
    // and deconvolution both work with the ten-element list.
    e->ELEMENTS_TRANSFER_P(10, z, series, ea, eb, ex, false, nullptr, fx, fc);
    HostRegions(*e);
    e->BREMSSTRAHLUNG_P();
    for (auto _ : state) {
        e->BAYES_DECONV_P(0, false, true, false);
        benchmark::DoNotOptimize(e->element_list[1].deconv_a[1]);
    }
}
BENCHMARK(BM_BAYES_DECONV_P_10)->Unit(benchmark::kMicrosecond);

// One evaluation of Fe / Si / O after the background and the deconvolution: the P/B-ZAF
// iteration with oxygen measured against a heavier element of the list.
void BM_PU_ZAF_P_light(benchmark::State& state)
{
    auto e = Loaded(20.0f, true);
    HostRegions(*e);
    e->BREMSSTRAHLUNG_P();
    e->BAYES_DECONV_P(0, false, true, false);
    for (auto _ : state) {
        e->PU_ZAF_P(false, false);
        benchmark::DoNotOptimize(e->result_conc[3]);
    }
    // Read after the loop, so the counters describe the last pass.
    state.counters["iterations"] = e->result_iterations;
    state.counters["route"] = e->light_route_code;
}
BENCHMARK(BM_PU_ZAF_P_light)->Unit(benchmark::kMicrosecond);

// One model comparison: background over existing regions, deconvolution, residual.
void BM_model_spectrum(benchmark::State& state)
{
    auto e = Loaded(20.0f);
    HostRegions(*e);
    float change, excess, quality, energy;
    for (auto _ : state) {
        e->model_spectrum(true, false, false, false, 0, 0.5f, change, excess, quality, energy, false, 0);
        benchmark::DoNotOptimize(e->model_residual);
    }
}
BENCHMARK(BM_model_spectrum)->Unit(benchmark::kMicrosecond);

void BM_e0_estimate(benchmark::State& state)
{
    auto e = Loaded(30.0f);
    for (auto _ : state) {
        // The estimate overwrites this value, so each pass is put back to 30 for the 20 kV
        // spectrum.
        e->beam_energy = 30.0f;
        e->e0_estimate();
        benchmark::DoNotOptimize(e->beam_energy);
    }
}
BENCHMARK(BM_e0_estimate)->Unit(benchmark::kMicrosecond);

void BM_BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(benchmark::State& state)
{
    auto e = Loaded(18.0f);
    HostRegions(*e);
    float e0;
    for (auto _ : state) {
        e->BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(e0);
        benchmark::DoNotOptimize(e0);
    }
}
BENCHMARK(BM_BREMSSTRAHLUNG_OPTIMIERUNG_E0_P)->Unit(benchmark::kMillisecond);

void BM_BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(benchmark::State& state)
{
    auto e = Loaded(20.0f);
    float angle;
    for (auto _ : state) {
        // Set again inside the loop so that each pass begins with the same six regions; this small
        // transfer is therefore part of the measured time.
        HostRegions(*e);
        e->BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(angle);
        benchmark::DoNotOptimize(angle);
    }
}
BENCHMARK(BM_BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P)->Unit(benchmark::kMillisecond);

void BM_RESOL_OPT_P(benchmark::State& state)
{
    auto e = Loaded(20.0f);
    HostRegions(*e);
    // The spectrum was made with 3025 (55 eV squared); 6400 (80 eV squared) starts the search from
    // peaks that are too broad.
    e->fwhm_noise = 6400;
    for (auto _ : state) {
        float fwhm = 0;
        e->RESOL_OPT_P(fwhm);
        benchmark::DoNotOptimize(fwhm);
    }
}
BENCHMARK(BM_RESOL_OPT_P)->Unit(benchmark::kMillisecond);

// With the offset asked for, all five phases: Fe/Si (no line between 0.15 and 0.6 keV, so
// the offset is compared on the Si K peak), and the same with an O K line there.
void BM_CALIB_OPT_P_with_offset(benchmark::State& state)
{
    auto e = Loaded(20.0f, state.range(0) != 0);
    HostRegions(*e);
    // A gain 0.3 % too high: the Fe K peak at channel 640.4 reads as about 6.423 keV instead of
    // 6.404, which gives the calibration an error to find.
    e->energy_gain = 0.01003f;
    for (auto _ : state) {
        float gain = 0, offset = 0;
        e->CALIB_OPT_P(gain, offset, true);
        benchmark::DoNotOptimize(gain);
    }
    state.counters["offset_kept"] = e->calib_offset_kept ? 1 : 0;
    state.counters["gain_kept"] = e->calib_gain_kept ? 1 : 0;
}
BENCHMARK(BM_CALIB_OPT_P_with_offset)->Arg(0)->Arg(1)->ArgName("oxygen")->Unit(benchmark::kMillisecond);

// Rule-based identification: peak search, candidate windows and rules, list read back.
void BM_ELEMENT_autoID_P(benchmark::State& state)
{
    auto e = Loaded(20.0f);
    std::int32_t n = 0, z[30], series[30], peaks = 0, k[150], l[150], m[150];
    float energy[150];
    for (auto _ : state) {
        e->ELEMENT_autoID_P(1);
        e->ELEMENT_autoID_TRANSFER_BACK_P(n, z, series, peaks, energy, k, l, m);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ELEMENT_autoID_P)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs the benchmarks registered above. A name filter sees the names given
// with Name() and the argument, as in BM_CALIB_OPT_P_with_offset/oxygen:1.
BENCHMARK_MAIN();
