// The first evaluation of a spectrum computes its background with estimated concentrations.
// A host repeats background, deconvolution and evaluation while the evaluation sets its
// warning; the result it holds when the warning clears must be right, and the background
// recomputed with it must meet the simulated continuum. Spectra of the program's own
// simulator with known composition, the same detector handed to simulator and engine.
#include "engine/engine.h"
#include "simulation/random_source.h"
#include "simulation/simulation_driver.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using orvane::Engine;

namespace {

constexpr float kGain = 0.01f;
constexpr float kNoiseTerm = 55.0f;   // eV
const float kAngles[5] = {0, static_cast<float>(35.0 * std::numbers::pi / 180.0), 0, 0, 0};
// 8 um beryllium, gold contact.
constexpr float kBe[8] = {8, 79, 3, 0.02f, 0.1f, 0, 1, 0};
// Polymer window without beryllium.
constexpr float kThin[8] = {0, 79, 3, 0.02f, 0.1f, 2, 1, 0};
constexpr int kMaxPasses = 6;

struct Part {
    int z;
    float conc;   // weight fraction
};

struct Case {
    const char* name;
    std::vector<Part> specimen;   // in the list order handed to the engine
    bool thin;
    float e0;
    // The simulation draws escape, shelf and tail, and the engine is told the spectrum holds
    // them; otherwise neither.
    bool artefacts = false;
};

struct Simulated {
    std::vector<float> spectrum, continuum, lines;
};

Simulated Simulate(const Case& k, std::uint64_t seed)
{
    using namespace orvane::sim;
    DriverInput in;
    in.e0Text = QString::number(static_cast<double>(k.e0));
    in.tiltText = "0";
    in.takeOffSpin = 35;
    in.takeOffAngle = 35.0f;
    in.specimenTilt = 0.0f;
    const float* d = k.thin ? kThin : kBe;
    in.detector = {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]};
    in.thinWindow = k.thin;
    in.noiseTermEv = kNoiseTerm;
    in.engineDataLoaded = true;
    in.noise = true;
    in.fixCountRate = true;
    in.countRateCps = 5000.0f;
    in.countRateKcps = 5.0f;
    in.acqTimeText = "100";
    in.escape = in.shelf = in.tail = k.artefacts;
    in.specimenCount = static_cast<int>(k.specimen.size());
    for (size_t i = 0; i < k.specimen.size(); ++i) {
        in.specimenZ[i] = k.specimen[i].z;
        in.specimenConc[i] = k.specimen[i].conc;
    }
    SeededRandom rng(seed);
    const DriverOutput out = RunSimulation(in, rng);
    Simulated s{std::vector<float>(4096, 0.0f), std::vector<float>(4096, 0.0f), std::vector<float>(4096, 0.0f)};
    for (int c = 1; c < 4096; ++c) {
        if (c < static_cast<int>(out.spectrum.size())) s.spectrum[c] = static_cast<float>(out.spectrum[c]);
        if (c < static_cast<int>(out.continuum.size())) s.continuum[c] = static_cast<float>(out.continuum[c]);
        if (c < static_cast<int>(out.lines.size())) s.lines[c] = static_cast<float>(out.lines[c]);
    }
    return s;
}

std::unique_ptr<Engine> Loaded(const Case& k, const std::vector<float>& spectrum)
{
    auto e = std::make_unique<Engine>();
    for (int z = 0; z <= orvane::kMaxZ; ++z) {
        float rec[orvane::kAtomicValues];
        orvane::engine().DATA_TRANSFER_BACK_P(rec, z);
        e->DATA_TRANSFER_P(rec, z);
    }
    e->SPECTRUM_TRANSFER_P(spectrum.data(), 4096, 0, kGain, kNoiseTerm * kNoiseTerm, 2.54f, k.e0, false, kAngles,
                           k.thin ? kThin : kBe, !k.artefacts, !k.artefacts, !k.artefacts, false, true);
    std::int32_t z[30] = {}, series[30] = {};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    for (size_t i = 0; i < k.specimen.size(); ++i) {
        z[i] = k.specimen[i].z;
        series[i] = 1;
    }
    e->ELEMENTS_TRANSFER_P(static_cast<int>(k.specimen.size()), z, series, ea, eb, ex, false, oxy, fx, fc);
    return e;
}

// Normalised result of the last evaluation, per atomic number of the case's specimen.
std::vector<double> Result(const Engine& e, const Case& k)
{
    double total = 0;
    for (int i = 1; i <= e.element_count; ++i) total += e.result_conc[i];
    std::vector<double> out;
    for (const Part& p : k.specimen) {
        double c = 0;
        for (int i = 1; i <= e.element_count; ++i)
            if (e.element_list[i].z == p.z && total > 0) c = e.result_conc[i] / total;
        out.push_back(c);
    }
    return out;
}

std::string Describe(const std::vector<double>& r)
{
    std::string s;
    char buf[32];
    for (double v : r) {
        std::snprintf(buf, sizeof buf, " %.2f", 100 * v);
        s += buf;
    }
    return s;
}

const std::vector<Case>& Cases()
{
    static const std::vector<Part> alumina = {{8, 0.4707f}, {13, 0.5293f}};
    static const std::vector<Part> fe_ni = {{26, 0.70f}, {28, 0.30f}};
    static const std::vector<Part> five = {{13, 0.10f}, {14, 0.20f}, {22, 0.15f}, {26, 0.35f}, {29, 0.20f}};
    static const std::vector<Case> cases = {
        {"Al2O3, thin window", alumina, true, 20.0f},
        {"Fe 70 / Ni 30, thin window", fe_ni, true, 20.0f},
        {"Al Si Ti Fe Cu, beryllium", five, false, 20.0f},
        {"Al2O3, thin window, with artefacts", alumina, true, 20.0f, true},
        {"Fe 70 / Ni 30, thin window, with artefacts", fe_ni, true, 20.0f, true},
        {"Al Si Ti Fe Cu, beryllium, with artefacts", five, false, 20.0f, true},
    };
    return cases;
}

class BackgroundAgreement : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

// The host's sequence, repeated while the evaluation warns: the result it keeps lies within
// 5 % of the truth, and the background recomputed with that result meets the simulated
// continuum within 10 % wherever no line stands, from 0.8 keV up.
TEST_P(BackgroundAgreement, HostResultAndBackgroundMeetTheTruth)
{
    const Case& k = Cases()[GetParam()];
    SCOPED_TRACE(k.name);
    for (std::uint64_t seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        const Simulated sim = Simulate(k, seed);
        auto e = Loaded(k, sim.spectrum);
        int passes = 0;
        do {
            e->BREMSSTRAHLUNG_P();
            e->BAYES_DECONV_P(0, false, true, false);
            e->PU_ZAF_P(false, false);
            ++passes;
            std::printf("%s seed %d pass %d:%s warning %d\n", k.name, static_cast<int>(seed), passes,
                        Describe(Result(*e, k)).c_str(), e->result_warning ? 1 : 0);
        } while (e->result_warning && passes < kMaxPasses);
        EXPECT_FALSE(e->result_warning) << "still warning after " << passes << " passes";
        const std::vector<double> r = Result(*e, k);
        for (size_t i = 0; i < k.specimen.size(); ++i)
            EXPECT_NEAR(r[i], k.specimen[i].conc, 0.05 * k.specimen[i].conc) << "Z " << k.specimen[i].z;

        e->BREMSSTRAHLUNG_P();
        double worst = 0, worst_energy = 0;
        const int first = static_cast<int>(std::lround(0.8 / kGain));
        const int last = static_cast<int>(std::lround((k.e0 - 2.0) / kGain));
        for (int c = first; c <= last; ++c) {
            const double cont = sim.continuum[c];
            if (!(cont > 0) || sim.lines[c] > 0.01 * cont) continue;
            const double dev = e->spec_background[c] / cont - 1.0;
            if (std::fabs(dev) > std::fabs(worst)) {
                worst = dev;
                worst_energy = c * kGain;
            }
        }
        std::printf("%s seed %d: background worst %+.1f %% at %.2f keV\n", k.name, static_cast<int>(seed),
                    100 * worst, worst_energy);
        EXPECT_LT(std::fabs(worst), 0.10) << "at " << worst_energy << " keV";
    }
}

// The first background of a list is computed with estimated concentrations. Below the Al K
// edge of Al2O3 a line-free region holds it to the spectrum whatever the estimate; the
// region is the engine's own and not part of the host's region table.
TEST_F(BackgroundAgreement, FirstBackgroundHeldBelowTheAluminiumEdge)
{
    const Case& k = Cases()[0];
    const Simulated sim = Simulate(k, 21);
    auto e = Loaded(k, sim.spectrum);
    e->BREMSSTRAHLUNG_P();
    for (double energy : {1.0, 1.1, 1.2, 1.3}) {
        const long c = std::lround(energy / kGain);
        EXPECT_NEAR(e->spec_background[c] / sim.continuum[c], 1.0, 0.10) << energy << " keV";
    }
    std::int32_t a[50] = {}, b[50] = {}, n = 0;
    e->REGIONS_TRANSFER_BACK_P(a, b, n);
    for (int r = 0; r < n; ++r) EXPECT_GT(a[r] * kGain, 1.56) << "a host region below the edge";
}

// An evaluation whose result contradicts the concentrations its background was computed
// with sets the warning and hint 4; one that agrees with them does not.
TEST_F(BackgroundAgreement, ContradictedBackgroundSetsTheWarning)
{
    const Case& k = Cases()[0];
    const Simulated sim = Simulate(k, 22);
    struct Row {
        float o, al;   // fractions the background is computed with
        bool warning;
    };
    for (const Row& row : {Row{0.17f, 0.83f, true}, Row{0.30f, 0.70f, true}, Row{0.4707f, 0.5293f, false}}) {
        SCOPED_TRACE(row.o);
        auto e = Loaded(k, sim.spectrum);
        const float w[30] = {row.o, row.al};
        e->WEIGHT_FRACTIONS_TRANSFER_P(w);
        e->BREMSSTRAHLUNG_P();
        e->BAYES_DECONV_P(0, false, true, false);
        e->PU_ZAF_P(false, false);
        EXPECT_EQ(e->result_warning, row.warning);
        bool hint4 = false;
        for (int i = 1; i <= e->element_count; ++i) hint4 = hint4 || e->result_hint[i] == 4;
        EXPECT_EQ(hint4, row.warning);
    }
}

// The Al K edge of Al2O3 (beryllium window, whose detector has no Al edge): the jump of the
// background model across the edge against the jump of a Philibert-Duncumb-Heinrich
// absorption factor with xraylib's attenuation. The model's jump is larger (reported, not
// mended); an edge that is missing or far too large would be a fault.
TEST_F(BackgroundAgreement, AluminiumEdgeJumpAgainstXraylib)
{
    const Case k{"Al2O3, beryllium", {{8, 0.4707f}, {13, 0.5293f}}, false, 20.0f};
    const Simulated sim = Simulate(k, 5);
    auto e = Loaded(k, sim.spectrum);
    float w[30] = {0.4707f, 0.5293f};
    e->WEIGHT_FRACTIONS_TRANSFER_P(w);
    e->BREMSSTRAHLUNG_P();
    const double edge = EdgeEnergy(13, K_SHELL, nullptr);
    auto bg = [&](double energy) { return static_cast<double>(e->spec_background[std::lround(energy / kGain)]); };
    // Across the edge, divided by the same step just below it (the smooth trend).
    const double model_jump = (bg(edge - 0.01) / bg(edge + 0.02)) / (bg(edge - 0.04) / bg(edge - 0.01));

    const double csc = 1.0 / std::sin(35.0 * std::numbers::pi / 180.0);
    double h = 0;
    for (const Part& p : k.specimen) h += p.conc * 1.2 * AtomicWeight(p.z, nullptr) / (p.z * p.z);
    auto mu = [&](double energy) {
        double m = 0;
        for (const Part& p : k.specimen) m += p.conc * CS_Total(p.z, energy, nullptr);
        return m;
    };
    auto pdh = [&](double energy) {
        const double sigma = 4.5e5 / (std::pow(k.e0, 1.65) - std::pow(energy, 1.65));
        const double chi = mu(energy) * csc;
        return 1.0 / ((1 + chi / sigma) * (1 + h / (1 + h) * chi / sigma));
    };
    const double reference_jump = (pdh(edge - 0.01) / pdh(edge + 0.02)) / (pdh(edge - 0.04) / pdh(edge - 0.01));
    const double mu_jump = mu(edge + 0.001) / mu(edge - 0.001);
    std::printf("Al K edge of Al2O3 at 20 kV: model background jump x%.2f, xraylib PDH x%.2f, "
                "xraylib mu/rho jump x%.2f\n",
                model_jump, reference_jump, mu_jump);
    EXPECT_GT(model_jump, 1.0 + 0.5 * (reference_jump - 1.0));
    EXPECT_LT(model_jump, 2.0 * reference_jump);
}

INSTANTIATE_TEST_SUITE_P(Specimens, BackgroundAgreement, ::testing::Range(0, static_cast<int>(Cases().size())));

}  // namespace
