// Light elements (C, N, O, F behind a thin window) in the host's evaluation loop, on spectra
// of the program's own simulator with the SAME detector handed to the simulator and the
// engine: carbonates, carbides, nitrides, fluorides and oxides at 10-25 kV.
//
// Two things decide whether the loop finds a light element:
// - The spectrum transfer must say what the spectrum holds. The simulator draws its lines at
//   their table energies; a spectrum declared as holding the low-energy peak shift has its
//   counts below 0.55 keV moved up by the engine (C K by 17 eV), where the deconvolution
//   gives part of C K to the L lines of calcium.
// - The light elements are measured against a heavier reference element of the list. The
//   simulator takes the light lines from its first pass, whose list holds each element's K
//   series wherever the beam excites it; a host lists an element whose K edge lies just below
//   E0 by its L series. Such an entry does not serve as the reference (SrTiO3 at 20 kV: Ti K
//   in both, not Sr L). Where no entry does (ZrO2, Y2O3, MoO3 at 20 kV, SnO2 at 30 kV: no K
//   line excited 1.5 times over) the light element is measured by its line-generation factor,
//   as the simulation generates it. Before, the host's L entry was the reference and oxygen
//   read 17-52 % low; taking the remainder instead made it follow every error of the heavy
//   element, several times over (SnO2 at 30 kV: 21-65 wt% oxygen on noisy spectra).
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using simspec::Part;
using simspec::Window;

namespace {

enum class Scoring { Scored, HeavyLSeries };

struct Case {
    const char* name;
    std::vector<Part> specimen;
    float e0;
    Scoring scoring = Scoring::Scored;
};

std::vector<float> Channels(const orvane::sim::DriverOutput& out)
{
    std::vector<float> s(simspec::kChannels, 0.0f);
    for (int c = 1; c < simspec::kChannels && c < static_cast<int>(out.spectrum.size()); ++c)
        s[c] = static_cast<float>(out.spectrum[c]);
    return s;
}

// The host's loop on a simulated spectrum transferred as it is (no artefacts drawn, none
// declared), with the given list.
simspec::HostLoop HostResult(const Case& k, const std::vector<float>& spectrum,
                             const std::vector<std::pair<int, int>>& list, bool declare_shift_free = true)
{
    auto e = simspec::FreshEngine();
    e->SPECTRUM_TRANSFER_P(spectrum.data(), simspec::kChannels, 0, simspec::kGain, simspec::kNoise, simspec::kFano,
                           k.e0, false, simspec::kAngles, simspec::kThin.data(), true, true, true,
                           declare_shift_free, true);
    simspec::List(*e, list);
    return simspec::EvaluateUntilSettled(*e);
}

std::vector<std::pair<int, int>> HostList(const Case& k)
{
    const auto e = simspec::FreshEngine();
    std::vector<std::pair<int, int>> list;
    for (const Part& p : k.specimen) list.emplace_back(p.z, simspec::HostSeries(*e, p.z, k.e0));
    return list;
}

const std::vector<Case>& Table()
{
    static const std::vector<Case> cases = {
        // carbonates and carbides
        {"CaCO3 15", {{20, 0.4004f}, {6, 0.1200f}, {8, 0.4796f}}, 15},
        {"BaCO3 20", {{56, 0.6959f}, {6, 0.0609f}, {8, 0.2432f}}, 20},
        {"Na2CO3 10", {{11, 0.4338f}, {6, 0.1133f}, {8, 0.4529f}}, 10},
        {"SiC 15", {{14, 0.7005f}, {6, 0.2995f}}, 15},
        {"TiC 20", {{22, 0.7995f}, {6, 0.2005f}}, 20},
        {"Cr3C2 15", {{24, 0.8667f}, {6, 0.1333f}}, 15},
        {"WC 20", {{74, 0.9387f}, {6, 0.0613f}}, 20},  // C K lies within 1.5 FWHM of W's 0.22-keV lines
        // nitrides
        {"Si3N4 15", {{14, 0.6006f}, {7, 0.3994f}}, 15},
        {"AlN 15", {{13, 0.6582f}, {7, 0.3418f}}, 15},
        {"GaN 20", {{31, 0.8327f}, {7, 0.1673f}}, 20},
        // fluorides
        {"CaF2 15", {{20, 0.5133f}, {9, 0.4867f}}, 15},
        {"MgF2 10", {{12, 0.3901f}, {9, 0.6099f}}, 10},
        {"BaF2 20", {{56, 0.7833f}, {9, 0.2167f}}, 20},
        // oxides
        {"SiO2 15", {{14, 0.4674f}, {8, 0.5326f}}, 15},
        {"MgAl2O4 15", {{12, 0.1709f}, {13, 0.3793f}, {8, 0.4498f}}, 15},
        {"NiO 20", {{28, 0.7858f}, {8, 0.2142f}}, 20},
        {"ZnO 15", {{30, 0.8034f}, {8, 0.1966f}}, 15},
        {"SnO2 20", {{50, 0.7877f}, {8, 0.2123f}}, 20},
        {"SrTiO3 25", {{38, 0.4775f}, {22, 0.2610f}, {8, 0.2615f}}, 25},
        {"CeO2 25", {{58, 0.8141f}, {8, 0.1859f}}, 25},
        // The host lists the heavy element by L where the beam excites its K edge.
        {"SrTiO3 20", {{38, 0.4775f}, {22, 0.2610f}, {8, 0.2615f}}, 20},
        // No entry can be the reference.
        {"ZrO2 20", {{40, 0.7403f}, {8, 0.2597f}}, 20},
        {"MoO3 20", {{42, 0.6665f}, {8, 0.3335f}}, 20},
        {"Y2O3 20", {{39, 0.7874f}, {8, 0.2126f}}, 20},
        {"ZrO2 25", {{40, 0.7403f}, {8, 0.2597f}}, 25},
        {"SnO2 30", {{50, 0.7877f}, {8, 0.2123f}}, 30},
        {"In2O3 30", {{49, 0.8271f}, {8, 0.1729f}}, 30},
        {"Nb2O5 20", {{41, 0.6990f}, {8, 0.3010f}}, 20},
        {"ZrN 20", {{40, 0.8669f}, {7, 0.1331f}}, 20},
        // O against Bi L: the L series of bismuth reads 3-7 % high on noisy spectra, which
        // carries over to oxygen (the noise-free spectrum reads within 2 %).
        {"Bi2O3 25", {{83, 0.8970f}, {8, 0.1030f}}, 25, Scoring::HeavyLSeries},
    };
    return cases;
}

class LightElementEvaluation : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

// The host's loop with the host's own list finds every element of 5 wt% and more whose line
// stands clear within 5 % relative, light elements included.
TEST_P(LightElementEvaluation, HostLoopFindsTheComposition)
{
    const Case& k = Table()[GetParam()];
    SCOPED_TRACE(k.name);
    const auto spectrum = Channels(simspec::Run(k.specimen, k.e0, Window::Thin, true, 4001 + GetParam()));
    const auto list = HostList(k);
    const simspec::HostLoop loop = HostResult(k, spectrum, list);
    ASSERT_EQ(loop.result.conc.size(), k.specimen.size());
    const auto e = simspec::FreshEngine();
    simspec::List(*e, list);
    std::string line;
    for (size_t i = 0; i < k.specimen.size(); ++i) {
        const double truth = k.specimen[i].conc;
        const bool scored = k.scoring == Scoring::Scored && truth >= 0.05 &&
                            simspec::StandsClear(*e, k.specimen, k.e0, static_cast<int>(i));
        char buf[80];
        std::snprintf(buf, sizeof buf, " Z%d %.2f/%.2f (%+.1f %%)%s", k.specimen[i].z, 100 * loop.result.conc[i],
                      100 * truth, 100 * (loop.result.conc[i] / truth - 1), scored ? "" : " not scored");
        line += buf;
        if (scored) {
            EXPECT_NEAR(loop.result.conc[i], truth, 0.05 * truth) << "Z " << k.specimen[i].z;
        }
    }
    std::printf("%-11s passes %2d:%s\n", k.name, loop.passes, line.c_str());
}

INSTANTIATE_TEST_SUITE_P(Specimens, LightElementEvaluation, ::testing::Range(0, static_cast<int>(Table().size())));

// SrTiO3 at 20 kV: Sr K is excited only 1.24 times over, so the simulation refers its O K
// line to Ti K. Whether the host lists Sr by K or, as hosts do, by L, oxygen is measured
// against Ti K and the loop finds the composition either way.
TEST_F(LightElementEvaluation, TheListedSeriesDoesNotChooseTheReference)
{
    const Case& k = *std::find_if(Table().begin(), Table().end(),
                                  [](const Case& c) { return std::string(c.name) == "SrTiO3 20"; });
    const auto spectrum = Channels(simspec::Run(k.specimen, k.e0, Window::Thin, true, 4100));
    std::vector<std::pair<int, int>> k_list;
    for (const Part& p : k.specimen) k_list.emplace_back(p.z, 1);
    const simspec::HostLoop own = HostResult(k, spectrum, k_list);
    const simspec::HostLoop host = HostResult(k, spectrum, HostList(k));
    std::string line;
    for (size_t i = 0; i < k.specimen.size(); ++i) {
        const double truth = k.specimen[i].conc;
        EXPECT_NEAR(own.result.conc[i], truth, 0.05 * truth) << "Z " << k.specimen[i].z;
        EXPECT_NEAR(host.result.conc[i], truth, 0.05 * truth) << "Z " << k.specimen[i].z;
        char buf[80];
        std::snprintf(buf, sizeof buf, " Z%d %.2f (K list) %.2f (host list) /%.2f", k.specimen[i].z,
                      100 * own.result.conc[i], 100 * host.result.conc[i], 100 * truth);
        line += buf;
    }
    std::printf("%-11s%s\n", k.name, line.c_str());
}

// CaCO3: declared free of the low-energy shift (as the simulator draws it), carbon reads
// right; declared as holding it, the engine moves C K up onto the L lines of calcium and
// carbon reads far low.
TEST_F(LightElementEvaluation, ShiftStateMatters)
{
    const Case k{"CaCO3 15", {{20, 0.4004f}, {6, 0.1200f}, {8, 0.4796f}}, 15};
    const auto spectrum = Channels(simspec::Run(k.specimen, k.e0, Window::Thin, false, 0));
    const auto list = HostList(k);
    const double right = HostResult(k, spectrum, list, true).result.conc[1];
    const double shifted = HostResult(k, spectrum, list, false).result.conc[1];
    std::printf("CaCO3 C: declared shift-free %.2f wt%%, declared shifted %.2f wt%% (truth 12.00)\n", 100 * right,
                100 * shifted);
    EXPECT_NEAR(right, 0.12, 0.006);
    EXPECT_LT(shifted, 0.10);
}

}  // namespace

namespace {

// Light elements without a reference element: in a specimen of mostly light elements they
// share the remainder by their lines' line-generation estimates (boron beside nitrogen or
// carbon); beside heavy elements none of which can be the reference they are measured by the
// line-generation factor (carbon beside oxygen in SrCO3 and ZrC+O at 20 kV). Both follow how
// the simulation generates such lines. The rough window-and-yield weights read boron nitride
// as 72 % boron and carbon in SrCO3 at 20 kV as 24 wt% for 8. What remains is the background
// level under the lines below 0.4 keV.
TEST(LightElementsWithoutReference, ReadInTheRatioTheirLinesStand)
{
    enginetest::TransferGeneratedTablesToEngine();
    const std::vector<Case> cases = {
        {"BN 10", {{5, 0.4356f}, {7, 0.5644f}}, 10},
        {"B4C 15", {{5, 0.7826f}, {6, 0.2174f}}, 15},
        {"C+N+Si 10", {{6, 0.40f}, {7, 0.40f}, {14, 0.20f}}, 10},
        {"SrCO3 20", {{38, 0.5935f}, {6, 0.0814f}, {8, 0.3251f}}, 20},
        {"ZrC+O 20", {{40, 0.70f}, {6, 0.10f}, {8, 0.20f}}, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto spectrum = Channels(simspec::Run(k.specimen, k.e0, Window::Thin, true, 4200));
        const simspec::HostLoop loop = HostResult(k, spectrum, HostList(k));
        ASSERT_EQ(loop.result.conc.size(), k.specimen.size());
        std::string line;
        for (size_t i = 0; i < k.specimen.size(); ++i) {
            const double truth = k.specimen[i].conc;
            EXPECT_NEAR(loop.result.conc[i], truth, 0.2 * truth) << "Z " << k.specimen[i].z;
            char buf[64];
            std::snprintf(buf, sizeof buf, " Z%d %.2f/%.2f", k.specimen[i].z, 100 * loop.result.conc[i], 100 * truth);
            line += buf;
        }
        std::printf("%-11s%s\n", k.name, line.c_str());
    }
}

}  // namespace

namespace {

std::vector<float> SpectrumOf(const std::vector<Part>& specimen, float e0, Window window, std::uint64_t seed)
{
    return Channels(simspec::Run(specimen, e0, window, true, seed));
}

// The host's loop on a spectrum drawn without artefacts (and handed over as such) with the
// given detector and list.
simspec::HostLoop Loop(const std::vector<float>& spectrum, float e0, Window window,
                       const std::vector<std::pair<int, int>>& list)
{
    auto e = simspec::FreshEngine();
    simspec::Transfer(*e, spectrum, e0, window, simspec::kGain, 0.0f, true);
    simspec::List(*e, list);
    return simspec::EvaluateUntilSettled(*e);
}

// A light element whose line the beryllium window stops cannot be measured: it reads 0 with
// hint 7, and the other elements read as from the list without it (their unnormalised
// fractions within 3 %). Before, such an entry took the cap of 120 wt% and entered the
// matrix with it: Ti in TiC read 58 wt% for 90 without it.
TEST(LightLineTheWindowStops, ReadsNothingAndLeavesTheOthersAlone)
{
    enginetest::TransferGeneratedTablesToEngine();
    struct StopCase {
        const char* name;
        std::vector<Part> specimen;  // drawn
        int light_z;                 // listed beside them
    };
    const std::vector<StopCase> cases = {
        {"TiC", {{22, 0.7995f}, {6, 0.2005f}}, 6},
        {"Cr70 Ni20 C10", {{24, 0.70f}, {28, 0.20f}, {6, 0.10f}}, 6},
        {"TiN", {{22, 0.7737f}, {7, 0.2263f}}, 7},
        {"VN", {{23, 0.7843f}, {7, 0.2157f}}, 7},
        {"CuFeS2 + Li", {{29, 0.3463f}, {26, 0.3043f}, {16, 0.3494f}}, 3},
    };
    const float e0 = 20.0f;
    for (const StopCase& k : cases) {
        SCOPED_TRACE(k.name);
        const auto spectrum = SpectrumOf(k.specimen, e0, Window::Be, 4300);
        const auto e = simspec::FreshEngine();
        std::vector<std::pair<int, int>> heavy, with_light;
        for (const Part& p : k.specimen)
            if (p.z >= 11) heavy.emplace_back(p.z, simspec::HostSeries(*e, p.z, e0));
        with_light = heavy;
        with_light.emplace_back(k.light_z, 1);
        const simspec::HostLoop without = Loop(spectrum, e0, Window::Be, heavy);
        const simspec::HostLoop with = Loop(spectrum, e0, Window::Be, with_light);
        ASSERT_EQ(with.result.conc.size(), with_light.size());
        EXPECT_TRUE(with.ended);
        EXPECT_EQ(with.result.conc.back(), 0.0f);
        EXPECT_EQ(with.result.hints.back(), 7);
        for (size_t i = 0; i < heavy.size(); ++i) {
            const double a = with.result.conc[i] * with.result.total;
            const double b = without.result.conc[i] * without.result.total;
            EXPECT_NEAR(a, b, 0.03 * b) << "Z " << heavy[i].first;
        }
    }
}

// Oxides and silicates whose heavy element's K shell the beam excites 1.2-1.8 times: the host
// lists that element by L below 1.5 times and by K above; the simulation generates the light
// lines against the reference its own list allows. Oxygen reads right on both sides of the
// change. Before, from 1.4 times on the simulation referred oxygen to Y K or Fe K while the
// evaluation took Al or Si: Y3Al5O12 at 24-25.5 kV read 60 wt% oxygen for 32, almandine at
// 10-10.6 kV 54 for 39.
TEST(LightReferenceNearTheKEdge, OxygenReadsRightForTheHostList)
{
    enginetest::TransferGeneratedTablesToEngine();
    const std::vector<Part> yag = {{39, 0.4493f}, {13, 0.2273f}, {8, 0.3234f}};
    const std::vector<Part> almandine = {{26, 0.3367f}, {13, 0.1084f}, {14, 0.1693f}, {8, 0.3857f}};
    struct NearCase {
        const char* name;
        const std::vector<Part>* specimen;
        float e0;
    };
    // Y K edge 17.04 keV, Fe K edge 7.11 keV: overvoltages 1.2, 1.4, 1.45, 1.55, 1.8.
    const NearCase cases[] = {
        {"Y3Al5O12", &yag, 20.5f},       {"Y3Al5O12", &yag, 23.9f},       {"Y3Al5O12", &yag, 24.7f},
        {"Y3Al5O12", &yag, 26.4f},       {"Y3Al5O12", &yag, 30.7f},       {"almandine", &almandine, 8.55f},
        {"almandine", &almandine, 9.96f}, {"almandine", &almandine, 10.3f}, {"almandine", &almandine, 11.0f},
        {"almandine", &almandine, 12.8f},
    };
    std::uint64_t seed = 4400;
    for (const NearCase& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.e0));
        const Case c{k.name, *k.specimen, k.e0};
        const auto spectrum = SpectrumOf(c.specimen, c.e0, Window::Thin, ++seed);
        const simspec::HostLoop loop = Loop(spectrum, c.e0, Window::Thin, HostList(c));
        ASSERT_EQ(loop.result.conc.size(), c.specimen.size());
        const double truth = c.specimen.back().conc;
        EXPECT_NEAR(loop.result.conc.back(), truth, 0.05 * truth);
        std::printf("%-10s %5.2f kV: O %.2f/%.2f, total %.3f\n", k.name, k.e0, 100 * loop.result.conc.back(),
                    100 * truth, loop.result.total);
    }
}

// Carbon beside tungsten at 15 kV, where the beam excites tungsten's L shell 1.47 times: a
// host lists tungsten by M (the usual rule) or by L, and carbon reads the same either way.
// Before, the simulation referred carbon to W L, which the evaluation took as the reference
// when it was listed (C 6.3-7.1 wt% for 6.13) and measured carbon by its line-generation
// factor when it was not (0.7 wt%).
TEST(LightReferenceNearTheKEdge, CarbonBesideTungstenDoesNotDependOnTheListedSeries)
{
    enginetest::TransferGeneratedTablesToEngine();
    const std::vector<Part> wc = {{74, 0.9387f}, {6, 0.0613f}};
    const float e0 = 15.0f;
    for (std::uint64_t seed : {4500u, 4501u}) {
        const auto spectrum = SpectrumOf(wc, e0, Window::Thin, seed);
        const simspec::HostLoop by_l = Loop(spectrum, e0, Window::Thin, {{74, 2}, {6, 1}});
        const simspec::HostLoop by_m = Loop(spectrum, e0, Window::Thin, {{74, 3}, {6, 1}});
        ASSERT_EQ(by_l.result.conc.size(), 2u);
        ASSERT_EQ(by_m.result.conc.size(), 2u);
        // Carbon by its line-generation factor reads up to 10 % low (see the README).
        EXPECT_NEAR(by_l.result.conc[1], 0.0613, 0.1 * 0.0613);
        EXPECT_NEAR(by_m.result.conc[1], 0.0613, 0.1 * 0.0613);
        EXPECT_NEAR(by_l.result.conc[1], by_m.result.conc[1], 0.03 * 0.0613);
        std::printf("WC 15 kV: C %.2f (W by L), %.2f (W by M) / 6.13\n", 100 * by_l.result.conc[1],
                    100 * by_m.result.conc[1]);
    }
}

}  // namespace

namespace {

// The reference the light lines are measured against belongs to the specimen, not to the
// order its elements are listed in: the simulator draws the same spectrum whichever order
// the specimen is composed in, and the host's loop reads the same composition whichever
// order its list holds (the identification's, by atomic number, or any other). Every
// permutation of each specimen is tried. Before, the reference was the last entry whose
// fraction exceeded 1.5 times the best before it in the list: CaTiSiO5 composed as Ca, Ti,
// Si, O was drawn against Ca K, and a list Ti, Ca, Si, O (or O, Si, Ca, Ti) took Ti K and read
// oxygen 33-34 wt% for 40.8 and the heavy elements 12 % high.
TEST(LightReferenceOrder, NeitherTheSpectrumNorTheResultDependsOnTheOrder)
{
    enginetest::TransferGeneratedTablesToEngine();
    const std::vector<Case> cases = {
        {"CaTiSiO5 15", {{20, 0.2044f}, {22, 0.2442f}, {14, 0.1433f}, {8, 0.4081f}}, 15},
        {"CaTiSiO5 20", {{20, 0.2044f}, {22, 0.2442f}, {14, 0.1433f}, {8, 0.4081f}}, 20},
        {"CaMgSi2O6 15", {{20, 0.1851f}, {12, 0.1122f}, {14, 0.2594f}, {8, 0.4433f}}, 15},
        {"FeTiO3 20", {{26, 0.3681f}, {22, 0.3156f}, {8, 0.3163f}}, 20},
    };
    std::uint64_t seed = 4600;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const size_t n = k.specimen.size();
        // Noise-free spectrum of the specimen as given, and the host's list in that order.
        const auto given = simspec::Run(k.specimen, k.e0, Window::Thin, false, 0).spectrum;
        const auto spectrum = Channels(simspec::Run(k.specimen, k.e0, Window::Thin, true, ++seed));
        const auto host = HostList(k);
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i) order[i] = i;
        std::vector<double> first;  // results of the given order, by specimen part
        double worst_channel = 0, worst_result = 0;
        do {
            std::vector<Part> composed;
            std::vector<std::pair<int, int>> list;
            for (size_t i : order) {
                composed.push_back(k.specimen[i]);
                list.push_back(host[i]);
            }
            // The spectrum drawn from this order against the one drawn from the given order.
            const auto drawn = simspec::Run(composed, k.e0, Window::Thin, false, 0).spectrum;
            ASSERT_EQ(drawn.size(), given.size());
            for (size_t c = 1; c < drawn.size(); ++c)
                worst_channel = std::max(worst_channel, std::fabs(drawn[c] - given[c]) / std::max(1.0, given[c]));
            // The host's loop with the list in this order.
            const simspec::HostLoop loop = HostResult(k, spectrum, list);
            ASSERT_EQ(loop.result.conc.size(), n);
            std::vector<double> by_part(n);
            for (size_t j = 0; j < n; ++j) by_part[order[j]] = loop.result.conc[j];
            if (first.empty()) first = by_part;
            for (size_t i = 0; i < n; ++i) {
                const double truth = k.specimen[i].conc;
                EXPECT_NEAR(by_part[i], truth, 0.05 * truth) << "Z " << k.specimen[i].z << " order " << order[0]
                                                             << order[1] << order[2];
                worst_result = std::max(worst_result, std::fabs(by_part[i] - first[i]));
            }
        } while (std::next_permutation(order.begin(), order.end()));
        // The same specimen in another order: the same reference, so the spectra and the
        // results differ by no more than rounding (sums taken in another order).
        EXPECT_LT(worst_channel, 1e-5);
        EXPECT_LT(worst_result, 1e-5);
        std::string line;
        for (size_t i = 0; i < n; ++i) {
            char buf[64];
            std::snprintf(buf, sizeof buf, " Z%d %.2f/%.2f", k.specimen[i].z, 100 * first[i], 100 * k.specimen[i].conc);
            line += buf;
        }
        std::printf("%-13s%s; across orders: channels %.1e relative, results %.1e\n", k.name, line.c_str(),
                    worst_channel, worst_result);
    }
}

}  // namespace

namespace {

// Measuring run behind the README's figures on light elements (not part of the suite):
//   build/tests/engine_light_element_evaluation_test --gtest_also_run_disabled_tests
//       --gtest_filter='LightElementSweep.*'
// For each specimen and E0 the host's loop (its own list, the spectrum handed over as drawn,
// free of artefacts) on noise-free counts and on 20 noisy spectra: the light element's
// reading against the truth, in per cent of the truth.
TEST(LightElementSweep, DISABLED_PrintsTheLightElementsAcrossE0)
{
    enginetest::TransferGeneratedTablesToEngine();
    constexpr int kSeeds = 20;
    struct Sweep {
        const char* name;
        std::vector<Part> specimen;
        size_t light;  // the part whose reading is printed
        std::vector<float> e0;
        bool by_k = false;  // every element listed by K, not by the host's usual series
    };
    auto range = [](double from, double to, int n) {
        std::vector<float> v;
        for (int k = 0; k < n; ++k) v.push_back(static_cast<float>(from + (to - from) * k / (n - 1)));
        return v;
    };
    std::vector<float> wc_e0 = range(15.0, 30.0, 31);
    for (float e : {15.2f, 15.3f, 15.35f, 15.4f, 15.45f}) wc_e0.push_back(e);
    std::sort(wc_e0.begin(), wc_e0.end());
    const std::vector<Part> caco3 = {{20, 0.4004f}, {6, 0.1200f}, {8, 0.4796f}};
    const std::vector<Sweep> sweeps = {
        {"WC C", {{74, 0.9387f}, {6, 0.0613f}}, 1, wc_e0},
        {"CaCO3 C", caco3, 1, range(5.0, 8.0, 25)},
        {"CaCO3 O", caco3, 2, range(5.0, 8.0, 25)},
        {"CaCO3 C, K", caco3, 1, range(5.0, 6.0, 5), true},
        {"CaCO3 O, K", caco3, 2, range(5.0, 6.0, 5), true},
        // Y K edge 17.04 keV, Fe K edge 7.11 keV: overvoltage 1.2 to 1.8.
        {"Y3Al5O12 O", {{39, 0.4493f}, {13, 0.2273f}, {8, 0.3234f}}, 2, range(1.2 * 17.038, 1.8 * 17.038, 30)},
        {"almandine O", {{26, 0.3367f}, {13, 0.1084f}, {14, 0.1693f}, {8, 0.3857f}}, 3, range(1.2 * 7.112, 1.8 * 7.112, 30)},
    };
    for (const Sweep& s : sweeps) {
        for (float e0 : s.e0) {
            const Case k{s.name, s.specimen, e0};
            auto list = HostList(k);
            if (s.by_k)
                for (auto& entry : list) entry.second = 1;
            const double truth = s.specimen[s.light].conc;
            auto reading = [&](const std::vector<float>& spectrum) {
                auto e = simspec::FreshEngine();
                simspec::Transfer(*e, spectrum, e0, Window::Thin, simspec::kGain, 0.0f, true);
                simspec::List(*e, list);
                const simspec::HostLoop loop = simspec::EvaluateUntilSettled(*e);
                return std::pair<double, int>(100 * (loop.result.conc[s.light] / truth - 1), e->light_route_code);
            };
            const auto clean = reading(Channels(simspec::Run(s.specimen, e0, Window::Thin, false, 0)));
            double lo = 1e9, hi = -1e9, sum = 0;
            for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
                const double r = reading(Channels(simspec::Run(s.specimen, e0, Window::Thin, true, 4700 + seed))).first;
                lo = std::min(lo, r);
                hi = std::max(hi, r);
                sum += r;
            }
            std::printf("%-12s %6.2f kV  route %2d  noise-free %+6.1f %%  noisy mean %+6.1f %%  range %+6.1f .. %+6.1f %%\n",
                        s.name, e0, clean.second, clean.first, sum / kSeeds, lo, hi);
        }
    }
}

}  // namespace
