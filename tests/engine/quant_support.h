// Shared set-up of the quantification tests: a specimen simulated with the P/B entry and
// then evaluated from its own simulated net intensities, as a spectrum would deliver them.
#pragma once

#include "engine_fixture.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace quant_test {

inline constexpr float kElevation = static_cast<float>(35.0 * std::numbers::pi / 180.0);
inline constexpr float kGain = 0.01f;           // keV per channel
inline constexpr float kBackground = 100.0f;    // counts per channel of the background model
// Beryllium window 8 um, aluminium contact without thickness, 3 mm crystal, no dead layer,
// window code 0, thickness factor 1, no contamination.
inline constexpr float kDetector[8] = {8, 13, 3, 0, 0, 0, 1, 0};

struct Specimen {
    std::vector<std::int32_t> z;
    std::vector<std::int32_t> series;
    std::vector<float> conc;   // weight fractions
};

// P/B x c of every entry from the P/B entry of the engine.
inline std::vector<float> simulate(orvane::Engine& e, const Specimen& s, float e0,
                                   const float detector[8] = kDetector)
{
    std::int32_t z[30] = {}, series[30] = {};
    float conc[30] = {}, bg[30] = {}, light[30] = {}, pb[30] = {};
    for (size_t i = 0; i < s.z.size(); ++i) {
        z[i] = s.z[i];
        series[i] = s.series[i];
        conc[i] = s.conc[i];
        bg[i] = 1;
    }
    e.PU_ZAF_PBCalc_P(static_cast<int>(s.z.size()), z, series, conc, bg, e0, 0, kElevation, 0, detector,
                      light, pb, 0);
    return {pb, pb + s.z.size()};
}

// Loads a flat spectrum and the specimen's element list and gives each entry the net
// intensity (P/B x c) x background that its simulated P/B implies.
inline void prepare_evaluation(orvane::Engine& e, const Specimen& s, const std::vector<float>& pb, float e0,
                               const float detector[8] = kDetector)
{
    std::vector<float> spec(4096, kBackground);
    const float angles[5] = {0, kElevation, 0, 0, 0};
    e.SPECTRUM_TRANSFER_P(spec.data(), 4096, 0, kGain, 4900, 2.54f, e0, false, angles, detector, false, false,
                          false, false, true);
    std::int32_t z[30] = {}, series[30] = {};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    for (size_t i = 0; i < s.z.size(); ++i) {
        z[i] = s.z[i];
        series[i] = s.series[i];
    }
    e.ELEMENTS_TRANSFER_P(static_cast<int>(s.z.size()), z, series, ea, eb, ex, false, oxy, fx, fc);
    for (float& v : e.spec_background) v = kBackground;
    const double level = 0.02 * kBackground / kGain;   // background per 20 eV
    for (size_t i = 0; i < s.z.size(); ++i) {
        const int sr = s.series[i];
        e.element_list[i + 1].deconv_a[sr] = static_cast<float>(pb[i] * level);
    }
}

}  // namespace quant_test
