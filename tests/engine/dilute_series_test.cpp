// Dilute elements on spectra of the program's own simulator, the same detector handed to the
// simulator and to the engine.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using simspec::Part;
using simspec::Window;

class DiluteSeries : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

std::vector<float> Expected(const std::vector<Part>& sp, float e0, Window w)
{
    const auto out = simspec::Run(sp, e0, w, false, 0);
    std::vector<float> s(simspec::kChannels, 0.0f);
    for (int c = 1; c < simspec::kChannels && c < static_cast<int>(out.spectrum.size()); ++c)
        s[c] = static_cast<float>(out.spectrum[c]);
    return s;
}

struct SeriesCase {
    const char* name;
    std::vector<Part> specimen;
    std::vector<std::pair<int, int>> list;  // (Z, series) in specimen order
    float e0;
    Window window;
    int trace;                              // index of the dilute element
};

// On the expected spectrum (no counting noise) the deconvolution of a dilute element's series
// returns the net counts the simulator placed in that series, where the engine's background
// meets the simulated continuum under the lines: the line model and the split agree with the
// simulator's own lines, also for a weak L family spread over 9-15 keV.
TEST_F(DiluteSeries, NoiseFreeSeriesGiveTheSimulatorsNetCounts)
{
    const SeriesCase cases[] = {
        {"Pb 2 wt% L in Fe, Be, 25 kV", {{26, 0.98f}, {82, 0.02f}}, {{26, 1}, {82, 2}}, 25, Window::Be, 1},
        {"Pb 3 wt% L in Cu, thin, 30 kV", {{29, 0.97f}, {82, 0.03f}}, {{29, 1}, {82, 2}}, 30, Window::Thin, 1},
        {"Zn 2 wt% K in Fe2O3, Be, 25 kV", {{26, 0.68f}, {8, 0.30f}, {30, 0.02f}}, {{26, 1}, {8, 1}, {30, 1}}, 25,
         Window::Be, 2},
        {"Cr 5 wt% K in Ni, Be, 20 kV", {{28, 0.95f}, {24, 0.05f}}, {{28, 1}, {24, 1}}, 20, Window::Be, 1},
    };
    for (const SeriesCase& c : cases) {
        const auto out = simspec::Run(c.specimen, c.e0, c.window, false, 0);
        auto e = simspec::FreshEngine();
        simspec::Transfer(*e, Expected(c.specimen, c.e0, c.window), c.e0, c.window, simspec::kGain, 0.0f, true);
        simspec::List(*e, c.list);
        simspec::EvaluateUntilSettled(*e);
        const auto& en = e->element_list[c.trace + 1];
        const int s = en.series;
        const double placed = out.specimenNetCounts[static_cast<size_t>(c.trace)][static_cast<size_t>(s - 1)];
        ASSERT_GT(placed, 0) << c.name;
        EXPECT_NEAR(en.deconv_a[s] / placed, 1.0, 0.03) << c.name << ": " << en.deconv_a[s] << " for " << placed;
    }
}

}  // namespace
