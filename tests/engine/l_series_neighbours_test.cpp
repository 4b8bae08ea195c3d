// The L series of chromium to copper at 10 kV (where a host lists cobalt by L; its neighbours
// are listed by L alike here): each L-alpha line lies a few eV under its own L3 edge, half a channel or less, so the background it is referred to
// must be the one below that edge. Spectra of the program's own simulator (expected counts,
// no artefacts, handed as free of them, the simulator's detector handed to the engine),
// evaluated in a host's loop.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using simspec::Part;
using simspec::Window;

class LSeriesNeighbours : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

// The expected counts of the simulator's run: the mean of the spectra a measurement gives.
std::vector<float> ExpectedSpectrum(const std::vector<Part>& specimen, float e0, Window window)
{
    const auto out = simspec::Run(specimen, e0, window, false, 0);
    std::vector<float> s(simspec::kChannels, 0.0f);
    for (int c = 1; c < simspec::kChannels && c < static_cast<int>(out.spectrum.size()); ++c)
        s[c] = static_cast<float>(out.spectrum[c]);
    return s;
}

struct NeighbourCase {
    const char* name;
    std::vector<Part> specimen;
    Window window;
};

// Every metal listed by L (oxygen by K) reads, before
// normalisation, within three times its own statistical error of the truth: the mean spectrum
// must read as true within the counting noise of one measurement. Cobalt by L read twice its
// content (pure Co 2.09, Co3O4 1.32 with no oxygen left) while its neighbours read within 2 %:
// its L-alpha line was referred to the background above its L3 edge.
TEST_F(LSeriesNeighbours, ReadTheirContentAt10kV)
{
    constexpr float kE0 = 10;
    const NeighbourCase cases[] = {
        {"Cr, thin window", {{24, 1.0f}}, Window::Thin},
        {"Mn, thin window", {{25, 1.0f}}, Window::Thin},
        {"Fe, thin window", {{26, 1.0f}}, Window::Thin},
        {"Co, thin window", {{27, 1.0f}}, Window::Thin},
        {"Ni, thin window", {{28, 1.0f}}, Window::Thin},
        {"Cu, thin window", {{29, 1.0f}}, Window::Thin},
        {"Co 60 Fe 40, thin window", {{27, 0.6f}, {26, 0.4f}}, Window::Thin},
        {"Ni 50 Co 50, thin window", {{28, 0.5f}, {27, 0.5f}}, Window::Thin},
        {"Co3O4, thin window", {{27, 0.7342f}, {8, 0.2658f}}, Window::Thin},
        {"Mn, Be window", {{25, 1.0f}}, Window::Be},
        {"Co, Be window", {{27, 1.0f}}, Window::Be},
        {"Ni, Be window", {{28, 1.0f}}, Window::Be},
        {"Co 60 Fe 40, Be window", {{27, 0.6f}, {26, 0.4f}}, Window::Be},
    };
    for (const NeighbourCase& c : cases) {
        const auto spectrum = ExpectedSpectrum(c.specimen, kE0, c.window);
        auto e = simspec::FreshEngine();
        std::vector<std::pair<int, int>> list;
        for (const Part& p : c.specimen) list.push_back({p.z, p.z < 11 ? 1 : 2});
        simspec::Transfer(*e, spectrum, kE0, c.window, simspec::kGain, 0, true);
        simspec::List(*e, list);
        const auto loop = simspec::EvaluateUntilSettled(*e);
        ASSERT_TRUE(loop.ended) << c.name;
        ASSERT_EQ(loop.result.conc.size(), c.specimen.size()) << c.name;
        for (size_t i = 0; i < c.specimen.size(); ++i) {
            if (c.specimen[i].z < 11) continue;  // the light element's reference is checked elsewhere
            const std::string what = std::string(c.name) + ", Z " + std::to_string(c.specimen[i].z);
            const double raw = loop.result.conc[i] * loop.result.total;
            const double truth = c.specimen[i].conc;
            const double sigma = e->result_error_stat[i + 1];  // relative, of one measurement
            ASSERT_GT(sigma, 0.0) << what;
            EXPECT_NEAR(raw, truth, 3 * sigma * truth) << what << " (statistical error " << sigma << ")";
        }
    }
}

}  // namespace
