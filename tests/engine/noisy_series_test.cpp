// Host evaluations of heavy elements' L and M series on spectra of the program's own
// simulator with counting noise, the same detector handed to the simulator and to the
// engine: the noisy result agrees with the truth as the noise-free one does.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using simspec::Part;
using simspec::Window;

class NoisySeries : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

struct Specimen {
    const char* name;
    std::vector<Part> parts;
    float e0;
    Window window;
};

struct Result {
    std::vector<float> conc;  // normalised, specimen order
    std::vector<bool> scored; // 5 wt% or more and standing clear of the other parts' lines
};

// The host's loop on the simulated spectrum (noise-free with `noise` false), each element by
// the series a host takes for it.
Result HostResult(const Specimen& s, bool noise, std::uint64_t seed)
{
    const auto out = simspec::Run(s.parts, s.e0, s.window, noise, seed);
    std::vector<float> spectrum(simspec::kChannels, 0.0f);
    for (int c = 1; c < simspec::kChannels && c < static_cast<int>(out.spectrum.size()); ++c)
        spectrum[c] = static_cast<float>(out.spectrum[c]);
    auto e = simspec::FreshEngine();
    simspec::Transfer(*e, spectrum, s.e0, s.window, simspec::kGain, 0.0f, true);
    std::vector<std::pair<int, int>> list;
    for (const Part& p : s.parts) list.push_back({p.z, simspec::HostSeries(*e, p.z, s.e0)});
    simspec::List(*e, list);
    Result r;
    r.conc = simspec::EvaluateUntilSettled(*e).result.conc;
    for (size_t i = 0; i < s.parts.size(); ++i)
        r.scored.push_back(s.parts[i].conc >= 0.05f && simspec::StandsClear(*e, s.parts, s.e0, static_cast<int>(i)));
    return r;
}

// The cut net counts of every channel under a heavy element's many weak L or M lines read the
// element 6-24 % high on noisy spectra while the noise-free spectrum read right. Every
// element of 5 wt% or more whose line stands clear is within 5 % relative of the truth on
// each of three noisy spectra, and within 2 % on the noise-free one.
TEST_F(NoisySeries, HeavyElementsReadAsOnTheNoiseFreeSpectrum)
{
    const Specimen specimens[] = {
        {"Pb 15 wt% L in Ni, Be, 25 kV", {{28, 0.85f}, {82, 0.15f}}, 25, Window::Be},
        {"Au 10 wt% L in Cu, Be, 25 kV", {{29, 0.90f}, {79, 0.10f}}, 25, Window::Be},
        {"W 20 wt% L in Fe, Be, 25 kV", {{26, 0.80f}, {74, 0.20f}}, 25, Window::Be},
        {"Pt 20 wt% L in Co, Be, 30 kV", {{27, 0.80f}, {78, 0.20f}}, 30, Window::Be},
        {"Ag 15 wt% L in Cu, Be, 20 kV", {{29, 0.85f}, {47, 0.15f}}, 20, Window::Be},
        {"W 15 wt% M in Fe, Be, 15 kV", {{26, 0.85f}, {74, 0.15f}}, 15, Window::Be},
        {"U 15 wt% M in Al2O3, thin, 20 kV", {{13, 0.45f}, {8, 0.40f}, {92, 0.15f}}, 20, Window::Thin},
        {"Cr 20 wt% K in Fe, Be, 20 kV", {{26, 0.80f}, {24, 0.20f}}, 20, Window::Be},
    };
    const std::uint64_t seeds[] = {1001, 2002, 3003};
    for (const Specimen& s : specimens) {
        const Result free = HostResult(s, false, 0);
        ASSERT_EQ(free.conc.size(), s.parts.size()) << s.name;
        for (size_t i = 0; i < s.parts.size(); ++i) {
            if (!free.scored[i]) continue;
            EXPECT_NEAR(free.conc[i] / s.parts[i].conc, 1.0, 0.02)
                << s.name << ", noise-free, Z " << s.parts[i].z << ": " << free.conc[i];
        }
        for (std::uint64_t seed : seeds) {
            const Result noisy = HostResult(s, true, seed);
            ASSERT_EQ(noisy.conc.size(), s.parts.size()) << s.name;
            for (size_t i = 0; i < s.parts.size(); ++i) {
                if (!noisy.scored[i]) continue;
                EXPECT_NEAR(noisy.conc[i] / s.parts[i].conc, 1.0, 0.05)
                    << s.name << ", seed " << seed << ", Z " << s.parts[i].z << ": " << noisy.conc[i];
            }
        }
    }
}

// A background region on a weak line of a listed element that the peak search does not find
// (gold's L-beta lines, barium's L-gamma lines) lifts the background under the whole family:
// the noise-free spectrum read gold 5 wt% in silicon at a third of its content. The regions
// keep clear of the list's lines.
TEST_F(NoisySeries, BackgroundRegionsKeepClearOfTheListsWeakLines)
{
    const Specimen specimens[] = {
        {"Au 5 wt% L in Si, Be, 20 kV", {{14, 0.95f}, {79, 0.05f}}, 20, Window::Be},
        {"Ba 10 wt% L in SiO2, thin, 15 kV", {{14, 0.42f}, {8, 0.48f}, {56, 0.10f}}, 15, Window::Thin},
        {"Pb 10 wt% L in Cu, Be, 25 kV", {{29, 0.90f}, {82, 0.10f}}, 25, Window::Be},
    };
    for (const Specimen& s : specimens) {
        const Result free = HostResult(s, false, 0);
        ASSERT_EQ(free.conc.size(), s.parts.size()) << s.name;
        const size_t heavy = s.parts.size() - 1;
        EXPECT_NEAR(free.conc[heavy] / s.parts[heavy].conc, 1.0, 0.02) << s.name << ": " << free.conc[heavy];
    }
}

}  // namespace
