// The conversion of a series' counts into a peak-to-background ratio, between the program's
// simulator (which places the P/B-ZAF core's ratio as counts over a series' lines) and the
// evaluation (which divides the deconvolved counts by the background under the principal
// line), on noise-free spectra with the same detector on both sides.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using simspec::Part;
using simspec::Window;

class SeriesConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

struct ConversionCase {
    const char* name;
    std::vector<Part> specimen;
    std::vector<std::pair<int, int>> list;  // (Z, series) in specimen order
    float e0;
    Window window;
    int entry;                              // specimen index of the element checked
};

// The series the simulator's pass for `series` hands the core for every element: that series,
// K for light elements, moved down where the table has no edge and up while E0 does not
// excite it.
std::vector<std::int32_t> PassSeries(const orvane::Engine& e, const ConversionCase& c, int series)
{
    std::vector<std::int32_t> out;
    for (const Part& p : c.specimen) {
        int s = p.z < 11 ? 1 : series;
        float ec = e.kant_energy(p.z, s);
        while (ec == 0.0f && s > 1) ec = e.kant_energy(p.z, --s);
        while (ec > c.e0 && s < 3) ec = e.kant_energy(p.z, ++s);
        out.push_back(s);
    }
    return out;
}

// P/B of the checked element's principal line from the core in P/B mode, for the specimen's
// composition and the given series of every element.
double CorePeakToBackground(const ConversionCase& c, const std::vector<std::int32_t>& series)
{
    auto e = simspec::FreshEngine();
    std::int32_t z[orvane::kListSize] = {}, s[orvane::kListSize] = {};
    float conc[orvane::kListSize] = {}, bg[orvane::kListSize] = {}, light[orvane::kListSize] = {},
          pb[orvane::kListSize] = {};
    for (size_t i = 0; i < c.specimen.size(); ++i) {
        z[i] = c.specimen[i].z;
        s[i] = series[i];
        conc[i] = c.specimen[i].conc;
        bg[i] = 1.0f;
    }
    e->PU_ZAF_PBCalc_P(static_cast<int>(c.specimen.size()), z, s, conc, bg, c.e0, 0.0f, simspec::kAngles[1], 0.0f,
                       simspec::DetectorOf(c.window).data(), light, pb, 1.0f);
    return pb[c.entry] / c.specimen[static_cast<size_t>(c.entry)].conc;
}

// The measured P/B of an L or M series (all its deconvolved counts over 0.02 keV of the
// background at the principal line) is the ratio the simulator placed, which is the core's
// ratio for the list the simulator's pass handed it: the counts are spread over the lines in
// the same proportions on both sides and referred to the same channel, whatever the number of
// lines, the series or the specimen. 2 % holds the deconvolution's split of the series (within
// 1 % of the placed counts here) and the background under the lines (within 0.5 % of the
// continuum here); a series referred to another of its lines (Pb L-l instead of L-alpha: 26 %
// more continuum), a factor 10 or a normalisation over another set of lines would be caught.
TEST_F(SeriesConversion, MeasuredPeakToBackgroundIsTheRatioTheSimulatorPlaced)
{
    const ConversionCase cases[] = {
        {"Pb 2 wt% L in Fe, Be, 25 kV", {{26, 0.98f}, {82, 0.02f}}, {{26, 1}, {82, 2}}, 25, Window::Be, 1},
        {"Pb 3 wt% L in Cu, thin, 30 kV", {{29, 0.97f}, {82, 0.03f}}, {{29, 1}, {82, 2}}, 30, Window::Thin, 1},
        {"W 3 wt% L in Al2O3, thin, 20 kV",
         {{13, 0.5141f}, {8, 0.4559f}, {74, 0.03f}},
         {{13, 1}, {8, 1}, {74, 2}},
         20,
         Window::Thin,
         2},
        {"Ag 3 wt% L in Fe, Be, 20 kV", {{26, 0.97f}, {47, 0.03f}}, {{26, 1}, {47, 2}}, 20, Window::Be, 1},
        {"Pb 30 wt% L in Cu, Be, 25 kV", {{29, 0.70f}, {82, 0.30f}}, {{29, 1}, {82, 2}}, 25, Window::Be, 1},
        {"Pb 30 wt% M in Cu, Be, 15 kV", {{29, 0.70f}, {82, 0.30f}}, {{29, 1}, {82, 3}}, 15, Window::Be, 1},
        {"Zn 2 wt% K in Fe, Be, 25 kV", {{26, 0.98f}, {30, 0.02f}}, {{26, 1}, {30, 1}}, 25, Window::Be, 1},
    };
    for (const ConversionCase& c : cases) {
        const auto out = simspec::Run(c.specimen, c.e0, c.window, false, 0);
        std::vector<float> spectrum(simspec::kChannels, 0.0f);
        for (int ch = 1; ch < simspec::kChannels && ch < static_cast<int>(out.spectrum.size()); ++ch)
            spectrum[static_cast<size_t>(ch)] = static_cast<float>(out.spectrum[static_cast<size_t>(ch)]);
        auto e = simspec::FreshEngine();
        simspec::Transfer(*e, spectrum, c.e0, c.window, simspec::kGain, 0.0f, true);
        simspec::List(*e, c.list);
        simspec::EvaluateUntilSettled(*e);
        const int series = e->element_list[c.entry + 1].series;
        const double placed = CorePeakToBackground(c, PassSeries(*e, c, series));
        const double measured = e->result_pb[c.entry + 1] / c.specimen[static_cast<size_t>(c.entry)].conc;
        ASSERT_GT(placed, 0) << c.name;
        EXPECT_NEAR(measured / placed, 1.0, 0.02) << c.name << ": P/B " << measured << " for " << placed;
    }
}

}  // namespace
