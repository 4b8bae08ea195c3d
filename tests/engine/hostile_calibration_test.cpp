// Calibrations, resolutions and beam energies a host may hand over with its spectrum, however
// absurd, followed by the host's evaluation (background, deconvolution, quantification) and
// the detector fits. Every channel the engine computes from them stays inside its arrays and
// every conversion stays in range (the sanitizer build checks both); an evaluation on a
// calibration that puts no line into the spectrum ends with every entry read as 0 and a
// hint, never with a concentration made of nothing.
#include "engine_fixture.h"
#include "tests/support/steel_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using orvane::Engine;

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kMax = std::numeric_limits<float>::max();
const float kDenormal = std::numeric_limits<float>::denorm_min();

struct HostileCalibration {
    const char* name;
    float offset, gain, noise, fano, e0;  // keV, keV per channel, eV^2, eV, kV
    bool no_line;  // no line of the list lies inside the spectrum, or none is excited
};

void PrintTo(const HostileCalibration& k, std::ostream* os) { *os << k.name; }

// The work region's ends are channels of the spectrum, whatever the calibration.
void ExpectWorkRegionInside(const Engine& e)
{
    for (int c : {e.work_first_channel, e.work_last_channel}) {
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 4095);
    }
}

void EvaluateOn(const HostileCalibration& k)
{
    auto e = engine_test::makeXraylibEngine();
    const auto spectrum = orvane_test::SteelSpectrum();
    const float angles[5] = {0, 0.6109f, 0, 0, 0}, detector[8] = {8, 79, 3, 0.02f, 0.1f, 0, 1, 0};
    std::int32_t z[30] = {26, 24, 28}, series[30] = {1, 1, 1};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    // Twice: the second pass starts from the state the first left behind, and the engine
    // models and takes off the artefacts there.
    for (int pass = 0; pass < 2; ++pass) {
        const bool free = pass == 0;
        e->SPECTRUM_TRANSFER_P(spectrum.data(), 4096, k.offset, k.gain, k.noise, k.fano, k.e0, false, angles, detector,
                               free, free, free, free, true);
        e->ELEMENTS_TRANSFER_P(3, z, series, ea, eb, ex, false, oxy, fx, fc);
        e->get_work_region();
        ExpectWorkRegionInside(*e);
        if (!free) {
            e->ESCAPE_CORRECTION_P();
            e->SHELF_CORRECTION_P(1);
            e->TAIL_CORRECTION_P(1);
            ExpectWorkRegionInside(*e);
        }
        e->BREMSSTRAHLUNG_P();
        e->BAYES_DECONV_P(0, false, true, !free);
        e->PU_ZAF_P(false, false);
        for (float v : e->spec_background) ASSERT_TRUE(std::isfinite(v));
        for (float v : e->spec_second) ASSERT_TRUE(std::isfinite(v));
        ExpectWorkRegionInside(*e);
        if (k.no_line) {
            std::int32_t hints[30] = {}, n = 0, listed[30], listed_series[30];
            float conc[30] = {};
            e->GET_PUZAF_ERROR_HINTS_P(hints);
            e->GET_ELEM_AND_CONC_P(n, listed, listed_series, conc);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(conc[i], 0.0f) << "Z " << z[i];
                EXPECT_NE(hints[i], 0) << "Z " << z[i];
            }
        }
    }
    // The detector fits from there (on a hostile resolution each trial deconvolves the whole
    // spectrum: those are left to the fuzz target).
    if (!k.no_line) return;
    float fwhm = 0, gain = 0, offset = 0, e0 = 0, angle = 0;
    e->RESOL_OPT_P(fwhm);
    e->CALIB_OPT_P(gain, offset, true);
    e->BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(e0);
    e->BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(angle);
    e->e0_estimate();
    EXPECT_TRUE(std::isfinite(gain) && std::isfinite(offset) && std::isfinite(fwhm));
}

// Calibrations and beam energies.
class HostileCalibrationTable : public ::testing::TestWithParam<HostileCalibration> {};
TEST_P(HostileCalibrationTable, EvaluationEndsSafely) { EvaluateOn(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Crashes, HostileCalibrationTable,
    ::testing::Values(
        // A denormal gain with an offset below E0: a region width of 1.7e38 channels.
        HostileCalibration{"DenormalGainOffsetBelowE0", 7.97f, 1.5e-39f, 3025, 2.54f, 20, true},
        HostileCalibration{"SmallestGain", 0, kDenormal, 3025, 2.54f, 20, true},
        // The same above 25.5 kV, where the E0 fit widens its window: 2147483647 channels.
        HostileCalibration{"SmallestGainAbove25kV", 0, kDenormal, 3025, 2.54f, 30, true},
        HostileCalibration{"DenormalGainAbove25kV", 7.97f, 1.5e-39f, 3025, 2.54f, 30, true},
        HostileCalibration{"OffsetFarBeyondE0", 6.2e26f, 0.01f, 3025, 2.54f, 20, true},
        HostileCalibration{"OffsetFarBelowZero", -6.2e26f, 0.01f, 3025, 2.54f, 20, true},
        HostileCalibration{"OffsetJustBeyondE0", 25, 0.01f, 3025, 2.54f, 20, true},
        HostileCalibration{"GainPastEveryLine", 0, 1000, 3025, 2.54f, 20, true},
        HostileCalibration{"HugeGain", 0, kMax, 3025, 2.54f, 20, true},
        HostileCalibration{"NegativeGain", 0, -0.01f, 3025, 2.54f, 20, false},
        HostileCalibration{"NanEverywhere", kNan, kNan, kNan, kNan, kNan, false},
        HostileCalibration{"InfiniteEverywhere", kInf, kInf, kInf, kInf, kInf, false},
        HostileCalibration{"HugeE0", 0, 0.01f, 3025, 2.54f, kMax, false},
        HostileCalibration{"DenormalE0", 0, 0.01f, 3025, 2.54f, kDenormal, true}),
    [](const ::testing::TestParamInfo<HostileCalibration>& info) { return std::string(info.param.name); });

// Resolutions: a peak as wide as the spectrum makes every model cover all of it, which
// the sanitizer build takes its time over.
class HostileResolutionTable : public ::testing::TestWithParam<HostileCalibration> {};
TEST_P(HostileResolutionTable, EvaluationEndsSafely) { EvaluateOn(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Crashes, HostileResolutionTable,
    ::testing::Values(
        // A negative noise term is a FWHM of that many channels.
        HostileCalibration{"HugeNegativeNoise", 0, 0.01f, -1.7e38f, 2.54f, 20, false},
        HostileCalibration{"LargestNegativeNoise", 0, 0.01f, -kMax, 2.54f, 20, false},
        HostileCalibration{"HugeNegativeNoiseAbove25kV", 0, 0.01f, -2.5e38f, 2.54f, 30, false},
        HostileCalibration{"HugeNoise", 0, 0.01f, kMax, 2.54f, 20, false},
        HostileCalibration{"HugeFano", 0, 0.01f, 3025, kMax, 20, false},
        HostileCalibration{"HugeNegativeFano", 0, 0.01f, 3025, -kMax, 20, false}),
    [](const ::testing::TestParamInfo<HostileCalibration>& info) { return std::string(info.param.name); });

}  // namespace
