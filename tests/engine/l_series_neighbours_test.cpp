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

struct ChannelCase {
    const char* name;
    std::vector<std::pair<int, int>> list;
    float line_kev;
    int channel;  // at 10 eV per channel, offset 0
};

// The background channel of a line: the nearest one unless an absorption edge of a listed
// element lies between, then the neighbour on the line's side, up or down.
TEST_F(LSeriesNeighbours, ALineTakesTheBackgroundOnItsOwnSideOfEveryEdge)
{
    const ChannelCase cases[] = {
        {"Co L-alpha under the Co L3 edge (0.779)", {{27, 2}}, 0.776f, 77},
        {"Co L-alpha without Co listed", {{26, 2}}, 0.776f, 78},
        {"Co L-alpha with Co listed second", {{26, 2}, {27, 2}}, 0.776f, 77},
        {"a line just above the Cu L3 edge (0.931)", {{29, 2}}, 0.932f, 94},
        {"a line just under the Cu L3 edge", {{29, 2}}, 0.929f, 93},
        {"Mn L-alpha at its L3 edge (0.640)", {{25, 2}}, 0.637f, 63},
        {"Fe L-alpha, no edge between", {{26, 2}}, 0.705f, 70},
    };
    const std::vector<float> flat(simspec::kChannels, 100.0f);
    for (const ChannelCase& c : cases) {
        auto e = simspec::FreshEngine();
        simspec::Transfer(*e, flat, 10, Window::Thin, simspec::kGain, 0, true);
        simspec::List(*e, c.list);
        EXPECT_EQ(e->line_background_channel(c.line_kev), c.channel) << c.name;
    }
}

}  // namespace
