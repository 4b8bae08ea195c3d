// Spectra of specimens of known composition from the program's own simulator (the specimen
// road, 35 degrees take-off, no tilt, 55 eV noise term, 5000 cps for 100 s, 4096 channels of
// 10 eV), handed to a fresh engine with the SAME detector the simulator used.
//
// The simulator reads the atomic data of the process-wide engine: a test suite calls
// enginetest::TransferGeneratedTablesToEngine() in SetUpTestSuite before the first spectrum.
#pragma once

#include "engine/engine.h"
#include "simulation/random_source.h"
#include "simulation/simulation_driver.h"

#include <QString>

#include <array>
#include <cmath>
#include <functional>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace simspec {

inline constexpr int kChannels = 4096;
inline constexpr float kGain = 0.01f;    // keV per channel
inline constexpr float kNoise = 3025.0f; // the noise term squared: 55 eV
inline constexpr float kFano = 2.54f;
inline const float kAngles[5] = {0, static_cast<float>(35.0 * std::numbers::pi / 180.0), 0, 0, 0};

// 8 um beryllium, gold contact; the simulator without its thin-window model.
inline constexpr std::array<float, 8> kBe = {8, 79, 3, 0.02f, 0.1f, 0, 1, 0};
// Polymer window (type 2), no beryllium; the simulator with its thin-window model.
inline constexpr std::array<float, 8> kThin = {0, 79, 3, 0.02f, 0.1f, 2, 1, 0};

enum class Window { Be, Thin };

inline const std::array<float, 8>& DetectorOf(Window w) { return w == Window::Be ? kBe : kThin; }

struct Part {
    int z;
    float conc;  // weight fraction
};

// The simulator's run for the specimen; `noise` false gives the expected counts; with
// `artefacts` the escape peaks, shelf and tail are drawn.
inline orvane::sim::DriverOutput Run(const std::vector<Part>& specimen, float e0, Window window, bool noise,
                                     std::uint64_t seed, float cps = 5000.0f, float seconds = 100.0f,
                                     bool artefacts = false)
{
    using namespace orvane::sim;
    DriverInput in;
    in.e0Text = QString::number(static_cast<double>(e0));
    in.tiltText = "0";
    in.takeOffSpin = 35;
    in.takeOffAngle = 35.0f;
    in.specimenTilt = 0.0f;
    in.detector = DetectorOf(window);
    in.thinWindow = window == Window::Thin;
    in.engineDataLoaded = true;
    in.noise = noise;
    in.fixCountRate = true;
    in.countRateCps = cps;
    in.countRateKcps = cps / 1000.0f;
    in.acqTimeText = QString::number(static_cast<double>(seconds));
    in.escape = in.shelf = in.tail = artefacts;
    in.specimenCount = static_cast<int>(specimen.size());
    for (size_t i = 0; i < specimen.size(); ++i) {
        in.specimenZ[i] = specimen[i].z;
        in.specimenConc[i] = specimen[i].conc;
    }
    SeededRandom rng(seed);
    return RunSimulation(in, rng);
}

// 4096 channels of 10 eV of the simulated spectrum, with counting noise.
inline std::vector<float> Simulate(const std::vector<Part>& specimen, float e0, Window window, std::uint64_t seed,
                                   float seconds = 100.0f)
{
    const auto out = Run(specimen, e0, window, true, seed, 5000.0f, seconds);
    std::vector<float> s(kChannels, 0.0f);
    for (int c = 1; c < kChannels && c < static_cast<int>(out.spectrum.size()); ++c)
        s[c] = static_cast<float>(out.spectrum[c]);
    return s;
}

// The expected spectrum resampled to another calibration (channel c at offset + c gain,
// keV), with counting noise drawn from a fixed seed: a spectrum whose true calibration is
// known while it is handed over as 10 eV per channel and offset 0.
inline std::vector<float> Recalibrated(const std::vector<Part>& specimen, float e0, Window window, double gain,
                                       double offset, unsigned seed, bool artefacts = false)
{
    const auto out = Run(specimen, e0, window, false, 0, 5000.0f, 100.0f, artefacts);
    const std::vector<double>& m = out.spectrum;
    const double width = out.channelWidthKeV;
    std::mt19937 rng(seed);
    std::vector<float> s(kChannels, 0.0f);
    for (int c = 1; c < kChannels; ++c) {
        const double x = (offset + c * gain) / width;
        const long i = static_cast<long>(std::floor(x));
        if (i < 0 || i + 1 >= static_cast<long>(m.size())) continue;
        const double f = x - static_cast<double>(i);
        const double v = ((1 - f) * m[i] + f * m[i + 1]) * gain / width;
        s[c] = v > 0 ? static_cast<float>(std::poisson_distribution<long>(v)(rng)) : 0.0f;
    }
    return s;
}

// A fresh engine with the program's atomic data (those of the process-wide engine).
inline std::unique_ptr<orvane::Engine> FreshEngine()
{
    auto e = std::make_unique<orvane::Engine>();
    for (int z = 0; z <= orvane::kMaxZ; ++z) {
        float rec[orvane::kAtomicValues];
        orvane::engine().DATA_TRANSFER_BACK_P(rec, z);
        e->DATA_TRANSFER_P(rec, z);
    }
    return e;
}

// The spectrum transfer as a host makes it: no artefact corrections (the engine models
// escape, shelf and tail unless `artefact_free`), a new element list due. An artefact-free
// spectrum is declared free of the low-energy peak shift as well: the simulator draws its
// lines at their table energies, and the engine's shift correction would move a line below
// 0.5 keV up by up to 20 eV (C K onto the L lines of calcium in CaCO3).
inline void Transfer(orvane::Engine& e, const std::vector<float>& spectrum, float e0, Window window,
                     float gain = kGain, float offset = 0.0f, bool artefact_free = false)
{
    e.SPECTRUM_TRANSFER_P(spectrum.data(), kChannels, offset, gain, kNoise, kFano, e0, false, kAngles,
                          DetectorOf(window).data(), artefact_free, artefact_free, artefact_free, artefact_free, true);
}

// The host's element list: (Z, series 1 K / 2 L / 3 M), line energies from the table.
inline void List(orvane::Engine& e, const std::vector<std::pair<int, int>>& list)
{
    std::int32_t z[30] = {}, series[30] = {};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    for (size_t i = 0; i < list.size(); ++i) {
        z[i] = list[i].first;
        series[i] = list[i].second;
    }
    e.ELEMENTS_TRANSFER_P(static_cast<int>(list.size()), z, series, ea, eb, ex, false, oxy, fx, fc);
}

// An identification as a host runs it (ELEMENT_MagicID_Auto_P, one call, mode 3) of the
// spectrum last transferred, at the given sensitivity level.
inline void Identify(orvane::Engine& e, int level = 1)
{
    std::int32_t result_code = 0, trial_z = 0, added_z = 0, stage_code = 0;
    float gain = 0, quality = 1, excess = 0;
    bool stays_removed = false, changed = false, refresh = false, done = true;
    e.ELEMENT_MagicID_Auto_P(level, 3, 0.2f, 0.2f, 0.5f, false, true, true, false, result_code, gain, trial_z,
                             stays_removed, added_z, quality, excess, stage_code, changed, refresh, done);
}

// Series a host evaluates an element by: K while its K edge is excited 1.5 times over, else
// L, else M.
inline int HostSeries(const orvane::Engine& e, int z, float e0)
{
    if (e.kant_energy(z, 1) * 1.5f < e0) return 1;
    if (e.kant_energy(z, 2) * 1.5f < e0) return 2;
    return 3;
}

// Whether the principal line of list entry i + 1 (specimen part i) stands clear of every
// line of the other parts (relative intensity 0.05 and more, below E0) by 1.5 times the
// detector's FWHM there.
inline bool StandsClear(const orvane::Engine& e, const std::vector<Part>& specimen, float e0, int i)
{
    const double el = e.element_list[i + 1].principal_energy;
    // FWHM^2 = noise term^2 + Fano term x E, in eV.
    const double fwhm = std::sqrt(kNoise + kFano * 1000.0 * el) / 1000.0;
    for (size_t j = 0; j < specimen.size(); ++j) {
        if (j == static_cast<size_t>(i)) continue;
        for (int line = 1; line <= orvane::kLineCount; ++line) {
            const double x = e.line_energy(specimen[j].z, line);
            if (x > 0 && x < e0 && e.line_ratio(specimen[j].z, line) >= 0.05 && std::fabs(x - el) < 1.5 * fwhm)
                return false;
        }
    }
    return true;
}

// The host's evaluation: background, deconvolution, P/B-ZAF; the results normalised to 1.
struct Evaluation {
    std::vector<float> conc;  // normalised weight fractions, list order
    std::vector<float> raw;   // the same before normalisation
    std::vector<std::int32_t> hints;
    bool warning = false;
    float total = 0;          // unnormalised sum
};

inline Evaluation Evaluate(orvane::Engine& e)
{
    e.BREMSSTRAHLUNG_P();
    e.BAYES_DECONV_P(0, false, true, false);
    e.PU_ZAF_P(false, false);
    float conc[30] = {}, pb[30] = {}, bs[30] = {}, ab[30] = {}, fl[30] = {}, er[30] = {}, es[30] = {}, et[30] = {};
    std::int32_t iterations = 0, by_difference = 0, hints[30] = {};
    bool warning = false;
    e.PUZAF_RESULT_TRANSFER_BACK_P(conc, pb, iterations, warning, by_difference, bs, ab, fl, er, es, et);
    e.GET_PUZAF_ERROR_HINTS_P(hints);
    Evaluation r;
    for (int i = 0; i < e.element_count && i < 30; ++i) {
        r.conc.push_back(conc[i] / 100.0f);
        r.raw.push_back(conc[i] / 100.0f);
        r.hints.push_back(hints[i]);
        r.total += conc[i] / 100.0f;
    }
    if (r.total > 0)
        for (float& c : r.conc) c /= r.total;
    r.warning = warning;
    return r;
}

// A host's loop: evaluations until one ends without the warning, at most `max_passes`; before
// every pass after the first, `before_pass` (a host that re-sends its spectrum or list, say).
struct HostLoop {
    int passes = 0;
    bool ended = false;
    Evaluation result;
};

inline HostLoop EvaluateUntilSettled(orvane::Engine& e, int max_passes = 40,
                                     const std::function<void()>& before_pass = {})
{
    HostLoop loop;
    while (loop.passes < max_passes && !loop.ended) {
        if (loop.passes > 0 && before_pass) before_pass();
        loop.result = Evaluate(e);
        ++loop.passes;
        loop.ended = !loop.result.warning;
    }
    return loop;
}

}  // namespace simspec
