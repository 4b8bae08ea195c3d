// The calibration fit on spectra of the program's own simulator whose true calibration is
// known: resampled to it, with counting noise, and handed over as 10 eV per channel and
// offset 0.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

namespace {

using simspec::Part;
using simspec::Window;

const std::vector<Part> kFeNi = {{26, 0.70f}, {28, 0.30f}};
const std::vector<Part> kSteel = {{26, 0.72f}, {24, 0.18f}, {28, 0.08f}, {25, 0.02f}};
const std::vector<Part> kDiopside = {{20, 0.1851f}, {12, 0.1122f}, {14, 0.2594f}, {8, 0.4433f}};

struct Case {
    const char* name;
    const std::vector<Part>* specimen;
    std::vector<std::pair<int, int>> list;
    Window window;
    double gain_ev, offset_ev;  // true calibration
    bool offset_kept;           // next to no counts between 0.15 and 0.6 keV
};

class CalibrationFit : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

// With the offset fitted, a spectrum behind beryllium (next to no counts below 0.6 keV)
// keeps its offset, says so and fits the gain: the lines stay on their peaks. A spectrum
// with real low-energy lines (diopside through a thin window) fits both as before.
TEST_P(CalibrationFit, KeepsARightCalibration)
{
    const Case& k = GetParam();
    const auto spectrum =
        simspec::Recalibrated(*k.specimen, 20, k.window, k.gain_ev / 1000.0, k.offset_ev / 1000.0, 2601);
    auto e = simspec::FreshEngine();
    simspec::Transfer(*e, spectrum, 20, k.window);
    simspec::List(*e, k.list);
    float gain = 0, offset = 0;
    e->CALIB_OPT_P(gain, offset, true);
    EXPECT_EQ(e->calib_offset_kept, k.offset_kept);
    if (k.offset_kept) {
        EXPECT_EQ(offset, 0.0f) << "the offset comes back as handed over";
    }
    EXPECT_NEAR(offset, k.offset_ev, 5.0);
    // The found calibration puts the true channel of each list line within 5 eV of it.
    for (const auto& [z, series] : k.list) {
        const double line = e->line_energy(z, series == 1 ? 1 : 6) * 1000.0;  // eV
        if (line < 1000) continue;  // the light elements' lines sit in the offset range itself
        const double channel = (line - k.offset_ev) / k.gain_ev;
        EXPECT_NEAR(offset + channel * gain, line, 5.0) << "Z " << z;
    }
    // A kept offset of 0 where the truth is +5 eV leaves the gain to take up those 5 eV at
    // the K lines (about 0.008 eV per channel); elsewhere the gain itself is right.
    if (!k.offset_kept || k.offset_ev == 0) {
        EXPECT_NEAR(gain, k.gain_ev, 0.005);
    }
    // The engine's own calibration is put back.
    EXPECT_EQ(e->energy_gain, simspec::kGain);
    EXPECT_EQ(e->energy_offset, 0.0f);
}

const std::vector<std::pair<int, int>> kFeNiList = {{26, 1}, {28, 1}};
const std::vector<std::pair<int, int>> kSteelList = {{24, 1}, {25, 1}, {26, 1}, {28, 1}};
const std::vector<std::pair<int, int>> kDiopsideList = {{8, 1}, {12, 1}, {14, 1}, {20, 1}};

INSTANTIATE_TEST_SUITE_P(
    Specimens, CalibrationFit,
    ::testing::Values(Case{"FeNiBe", &kFeNi, kFeNiList, Window::Be, 10.00, 0, true},
                      Case{"FeNiBeShifted", &kFeNi, kFeNiList, Window::Be, 10.02, 5, true},
                      Case{"SteelBe", &kSteel, kSteelList, Window::Be, 10.00, 0, true},
                      Case{"SteelBeShifted", &kSteel, kSteelList, Window::Be, 10.02, 5, true},
                      Case{"DiopsideThin", &kDiopside, kDiopsideList, Window::Thin, 10.00, 0, false},
                      Case{"DiopsideThinShifted", &kDiopside, kDiopsideList, Window::Thin, 10.02, 5, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
