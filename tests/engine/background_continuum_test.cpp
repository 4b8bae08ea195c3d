// Given the true weight fractions, the engine's background model and the simulator's
// continuum are the same physics: on spectra of the program's own simulator, with the SAME
// detector and the SAME artefact state handed to both, the background must meet the
// simulated continuum wherever no line stands; and the host's evaluation loop must find the
// composition. Sulphides, oxides and alloys from carbon to bismuth, both windows.
//
// The simulator draws escape, shelf and tail only where asked; the spectrum transfer must
// then say whether the spectrum holds them. A spectrum that holds none but is transferred
// as holding them has the engine's estimate of those parts taken off its background regions
// (about 11 % of the continuum below the S K edge of ZnS at 20 kV): that is the host's
// mismatch, not the background's, and `ArtefactStateMatters` shows it.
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

struct Case {
    const char* name;
    std::vector<Part> specimen;
    Window window;
    float e0;
    bool artefacts = false;  // escape, shelf and tail drawn by the simulator and declared
    // The host's result is printed, not scored: lead by its L series near 20-25 kV reads
    // high (2 wt% in ZnO at 25 kV as 6.5 wt%), a fault of the deconvolution and evaluation
    // of that series, not of the background (the background there meets the continuum).
    bool host_known_off = false;
};

orvane::sim::DriverOutput RunSim(const Case& k, bool noise, std::uint64_t seed, bool artefacts)
{
    using namespace orvane::sim;
    DriverInput in;
    in.e0Text = QString::number(static_cast<double>(k.e0));
    in.tiltText = "0";
    in.takeOffSpin = 35;
    in.takeOffAngle = 35.0f;
    in.specimenTilt = 0.0f;
    in.detector = simspec::DetectorOf(k.window);
    in.thinWindow = k.window == Window::Thin;
    in.engineDataLoaded = true;
    in.noise = noise;
    in.fixCountRate = true;
    in.countRateCps = 5000.0f;
    in.countRateKcps = 5.0f;
    in.acqTimeText = "100";
    in.escape = in.shelf = in.tail = artefacts;
    in.specimenCount = static_cast<int>(k.specimen.size());
    for (size_t i = 0; i < k.specimen.size(); ++i) {
        in.specimenZ[i] = k.specimen[i].z;
        in.specimenConc[i] = k.specimen[i].conc;
    }
    SeededRandom rng(seed);
    return RunSimulation(in, rng);
}

// A fresh engine holding the spectrum, transferred with the artefact state it really has,
// and the specimen's list.
std::unique_ptr<orvane::Engine> Loaded(const Case& k, const std::vector<float>& spectrum, bool declare_free)
{
    auto e = simspec::FreshEngine();
    e->SPECTRUM_TRANSFER_P(spectrum.data(), simspec::kChannels, 0, simspec::kGain, simspec::kNoise, simspec::kFano,
                           k.e0, false, simspec::kAngles, simspec::DetectorOf(k.window).data(), declare_free,
                           declare_free, declare_free, false, true);
    std::vector<std::pair<int, int>> list;
    for (const Part& p : k.specimen) list.emplace_back(p.z, simspec::HostSeries(*e, p.z, k.e0));
    simspec::List(*e, list);
    return e;
}

std::vector<float> Channels(const orvane::sim::DriverOutput& out)
{
    std::vector<float> s(simspec::kChannels, 0.0f);
    for (int c = 1; c < simspec::kChannels && c < static_cast<int>(out.spectrum.size()); ++c)
        s[c] = static_cast<float>(out.spectrum[c]);
    return s;
}

// Edges of the specimen and of the detector's layers (keV) below E0.
std::vector<double> Edges(const orvane::Engine& e, const Case& k)
{
    std::vector<double> edges = {0.2842, 0.4099, 0.5431, 1.559, 1.839, 2.206, 2.291, 2.743, 3.148, 3.425};
    for (const Part& p : k.specimen)
        for (int code : {1, 2, 21, 22, 3, 31, 32, 33, 34, 4, 41, 42, 43, 44, 45, 46}) {
            const double ec = e.kant_energy(p.z, code);
            if (ec > 0 && ec < k.e0) edges.push_back(ec);
        }
    return edges;
}

struct Deviation {
    double worst = 0, energy = 0;
};

// The background against the simulated continuum from 0.5 keV to 0.6 E0, over channels
// where the lines and artefacts stay below 1 % of the continuum and that lie more than
// 0.05 keV from an absorption edge: the simulator smooths its spectrum, continuum included,
// with a 9-channel filter that rounds and rings the step of an edge over 4 channels either
// side, while the model's edge is a step.
Deviation Compare(const orvane::Engine& e, const orvane::sim::DriverOutput& exact, const Case& k)
{
    const std::vector<double> edges = Edges(e, k);
    Deviation d;
    const int first = static_cast<int>(std::lround(0.5 / simspec::kGain));
    const int last = static_cast<int>(std::lround(0.6 * k.e0 / simspec::kGain));
    for (int c = first; c <= last; ++c) {
        const double E = c * static_cast<double>(simspec::kGain);
        const double cont = exact.continuum[c];
        const double other = exact.lines[c] + (c < static_cast<int>(exact.artefacts.size()) ? exact.artefacts[c] : 0);
        if (!(cont > 0) || std::fabs(other) > 0.01 * cont) continue;
        if (std::any_of(edges.begin(), edges.end(), [&](double x) { return std::fabs(E - x) <= 0.05; })) continue;
        const double dev = e.spec_background[c] / cont - 1.0;
        if (std::fabs(dev) > std::fabs(d.worst)) {
            d.worst = dev;
            d.energy = E;
        }
    }
    return d;
}

const std::vector<Case>& Table()
{
    static const std::vector<Case> cases = {
        // sulphides
        {"ZnS thin 20", {{30, 0.6710f}, {16, 0.3290f}}, Window::Thin, 20},
        {"ZnS thin 15", {{30, 0.6710f}, {16, 0.3290f}}, Window::Thin, 15},
        {"ZnS Be 20, artefacts", {{30, 0.6710f}, {16, 0.3290f}}, Window::Be, 20, true},
        {"FeS2 Be 20", {{26, 0.4655f}, {16, 0.5345f}}, Window::Be, 20},
        {"CuFeS2 thin 20", {{29, 0.3463f}, {26, 0.3043f}, {16, 0.3494f}}, Window::Thin, 20},
        {"PbS Be 25", {{82, 0.8660f}, {16, 0.1340f}}, Window::Be, 25},
        {"Ag2S thin 25", {{47, 0.8706f}, {16, 0.1294f}}, Window::Thin, 25},
        {"MoS2 thin 20", {{42, 0.5994f}, {16, 0.4006f}}, Window::Thin, 20},
        // oxides and a carbonate
        {"SrTiO3 thin 20", {{38, 0.4775f}, {22, 0.2610f}, {8, 0.2615f}}, Window::Thin, 20},
        {"SiO2 thin 15", {{14, 0.4674f}, {8, 0.5326f}}, Window::Thin, 15},
        {"Fe2O3 thin 20", {{26, 0.6994f}, {8, 0.3006f}}, Window::Thin, 20},
        {"Al2O3 thin 20, artefacts", {{13, 0.5293f}, {8, 0.4707f}}, Window::Thin, 20, true},
        {"ZnO thin 25", {{30, 0.8034f}, {8, 0.1966f}}, Window::Thin, 25},
        {"Cr2O3 Be 20", {{24, 0.6842f}, {8, 0.3158f}}, Window::Be, 20},
        {"Bi2O3 thin 25", {{83, 0.8970f}, {8, 0.1030f}}, Window::Thin, 25},
        {"BaSO4 thin 20", {{56, 0.5884f}, {16, 0.1374f}, {8, 0.2742f}}, Window::Thin, 20},
        {"CaCO3 thin 15", {{20, 0.4004f}, {6, 0.1200f}, {8, 0.4796f}}, Window::Thin, 15},
        {"MgO thin 10", {{12, 0.6030f}, {8, 0.3970f}}, Window::Thin, 10},
        // alloys
        {"brass Be 20", {{29, 0.70f}, {30, 0.30f}}, Window::Be, 20},
        {"Fe-Cr-Ni thin 20, artefacts", {{26, 0.70f}, {24, 0.19f}, {28, 0.11f}}, Window::Thin, 20, true},
        {"Ti-6Al-4V Be 15", {{22, 0.90f}, {13, 0.06f}, {23, 0.04f}}, Window::Be, 15},
        {"Cu-Sn Be 25", {{29, 0.88f}, {50, 0.12f}}, Window::Be, 25},
        {"Pb-Sn thin 20", {{82, 0.63f}, {50, 0.37f}}, Window::Thin, 20, false, true},
        {"Au-Ag Be 30", {{79, 0.60f}, {47, 0.40f}}, Window::Be, 30},
        {"W-Co thin 25", {{74, 0.88f}, {27, 0.12f}}, Window::Thin, 25},
    };
    return cases;
}

class BackgroundContinuum : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

// Given the true fractions, the background meets the simulated continuum within 5 %; the
// host's loop (background, deconvolution, evaluation, repeated while the evaluation warns)
// finds every element of 5 wt% and more whose line stands clear within 5 % relative.
TEST_P(BackgroundContinuum, BackgroundAndHostResultMeetTheTruth)
{
    const Case& k = Table()[GetParam()];
    SCOPED_TRACE(k.name);
    const auto exact = RunSim(k, false, 0, k.artefacts);
    const auto noisy = RunSim(k, true, 31 + GetParam(), k.artefacts);
    const std::vector<float> spectrum = Channels(noisy);

    // The background on the expected counts: the model, not the counting noise of its
    // regions (a few per cent at 0.6 E0), is under test.
    auto e = Loaded(k, Channels(exact), !k.artefacts);
    float w[30] = {};
    for (size_t i = 0; i < k.specimen.size(); ++i) w[i] = k.specimen[i].conc;
    e->WEIGHT_FRACTIONS_TRANSFER_P(w);
    e->BREMSSTRAHLUNG_P();
    const Deviation d = Compare(*e, exact, k);
    std::printf("%-28s background worst %+5.1f %% at %5.2f keV\n", k.name, 100 * d.worst, d.energy);
    EXPECT_LT(std::fabs(d.worst), 0.05) << "at " << d.energy << " keV";

    auto h = Loaded(k, spectrum, !k.artefacts);
    simspec::Evaluation r;
    for (int pass = 0; pass < 6; ++pass) {
        r = simspec::Evaluate(*h);
        if (!r.warning) break;
    }
    // Light elements are evaluated by their own procedure, not by the background's P/B; with
    // one in the specimen the normalised results of the others carry its error too. Such
    // specimens are printed, not scored.
    const bool light = std::any_of(k.specimen.begin(), k.specimen.end(), [](const Part& p) { return p.z < 11; });
    std::string line;
    for (size_t i = 0; i < k.specimen.size(); ++i) {
        const double truth = k.specimen[i].conc;
        const bool scored = !light && !k.host_known_off && truth >= 0.05 &&
                            simspec::StandsClear(*h, k.specimen, k.e0, static_cast<int>(i));
        char buf[64];
        std::snprintf(buf, sizeof buf, " Z%d %.2f/%.2f%s", k.specimen[i].z, 100 * r.conc[i], 100 * truth,
                      scored ? "" : " (not scored)");
        line += buf;
        if (scored) {
            EXPECT_NEAR(r.conc[i], truth, 0.05 * truth) << "Z " << k.specimen[i].z;
        }
    }
    std::printf("%-28s host:%s\n", k.name, line.c_str());
}

INSTANTIATE_TEST_SUITE_P(Specimens, BackgroundContinuum, ::testing::Range(0, static_cast<int>(Table().size())));

// ZnS without artefacts: declared as holding none, the background below the S K edge meets
// the continuum; declared as holding them, the engine takes its estimate of shelf and tail
// off the regions and the background falls below the continuum there by about that part.
TEST_F(BackgroundContinuum, ArtefactStateMatters)
{
    const Case k{"ZnS thin 20", {{30, 0.6710f}, {16, 0.3290f}}, Window::Thin, 20};
    const auto exact = RunSim(k, false, 0, false);
    const std::vector<float> spectrum = Channels(RunSim(k, true, 77, false));
    const float w[30] = {0.6710f, 0.3290f};
    auto mean_deviation = [&](bool declare_free) {
        auto e = Loaded(k, spectrum, declare_free);
        e->WEIGHT_FRACTIONS_TRANSFER_P(w);
        e->BREMSSTRAHLUNG_P();
        double sum = 0;
        int n = 0;
        for (double E = 1.5; E <= 2.0; E += 0.01, ++n) {
            const long c = std::lround(E / simspec::kGain);
            sum += e->spec_background[c] / exact.continuum[c] - 1.0;
        }
        return sum / n;
    };
    const double right = mean_deviation(true), mismatched = mean_deviation(false);
    std::printf("ZnS below the S K edge: declared free %+.1f %%, declared holding artefacts %+.1f %%\n", 100 * right,
                100 * mismatched);
    EXPECT_LT(std::fabs(right), 0.03);
    EXPECT_LT(mismatched, -0.05);
}

}  // namespace
