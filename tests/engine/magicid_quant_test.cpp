// Quantitative assessment of the identification: spectra of the program's simulation with a
// known composition are assessed with the true list plus elements that are not there; the
// element rules and guards on hand-made lists; hostile thresholds; step mode.
#include "engine/engine.h"
#include "support/engine_tables.h"
#include "simulation/random_source.h"
#include "simulation/simulation_driver.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

using orvane::Engine;

namespace {

constexpr float kGain = 0.01f;
const float kAngles[5] = {0, static_cast<float>(35.0 * std::numbers::pi / 180.0), 0, 0, 0};
constexpr float kDetector[8] = {8, 79, 3, 0.02f, 0.1f, 0, 1, 0};

struct Part {
    int z;
    float conc;
};

// 4096 channels of the simulated spectrum of a specimen: 5 * 10^5 counts with counting
// noise, no detector artefacts.
std::vector<float> Simulate(const std::vector<Part>& specimen, float e0, std::uint64_t seed)
{
    using namespace orvane::sim;
    DriverInput in;
    in.e0Text = QString::number(e0);
    in.detector = {kDetector[0], kDetector[1], kDetector[2], kDetector[3],
                   kDetector[4], kDetector[5], kDetector[6], kDetector[7]};
    in.thinWindow = false;
    in.engineDataLoaded = true;
    in.noise = true;
    in.fixCountRate = true;
    in.countRateCps = 5000.0f;
    in.acqTimeText = "100";
    in.specimenCount = static_cast<int>(specimen.size());
    for (size_t i = 0; i < specimen.size(); ++i) {
        in.specimenZ[i] = specimen[i].z;
        in.specimenConc[i] = specimen[i].conc;
    }
    SeededRandom rng(seed);
    const DriverOutput out = RunSimulation(in, rng);
    std::vector<float> s(4096, 0.0f);
    for (int c = 1; c < 4096 && c < static_cast<int>(out.spectrum.size()); ++c) s[c] = static_cast<float>(out.spectrum[c]);
    return s;
}

// An engine with the program's tables holding the spectrum and the list (series 1 K, 2 L,
// 3 M), with the run flags a driver sets at the start of a run.
std::unique_ptr<Engine> Loaded(const std::vector<float>& spectrum, float e0, const std::vector<std::pair<int, int>>& list)
{
    auto e = std::make_unique<Engine>();
    for (int z = 0; z <= orvane::kMaxZ; ++z) {
        float rec[orvane::kAtomicValues];
        orvane::engine().DATA_TRANSFER_BACK_P(rec, z);
        e->DATA_TRANSFER_P(rec, z);
    }
    e->SPECTRUM_TRANSFER_P(spectrum.data(), 4096, 0, kGain, 3025, 2.54f, e0, false, kAngles, kDetector, false, false,
                           false, false, true);
    std::int32_t z[30] = {}, series[30] = {};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    for (size_t i = 0; i < list.size(); ++i) {
        z[i] = list[i].first;
        series[i] = list[i].second;
    }
    e->ELEMENTS_TRANSFER_P(static_cast<int>(list.size()), z, series, ea, eb, ex, false, oxy, fx, fc);
    e->rare_earth_add_due = true;
    e->quant_beta_check_due = true;
    e->magicid_recass_threshold = 0.15f;
    return e;
}

struct Outcome {
    std::int32_t result_code = -1, trial_z = -1, added_z = -1;
    float max_excess = 0, quality = 1, excess_energy = 0;
    bool changed = false, refresh = false, done = false;
};

// A full run at the thresholds of level 1 unless given.
Outcome RunFull(Engine& e, int level = 1, float residual = 1.0f, float sigma = 5.0f, bool single_cycle = false)
{
    Outcome o;
    e.ELEMENT_MagicID_QuantAss_P(level, residual, sigma, 0.2f, 0.2f, 0.5f, single_cycle, false, false, o.result_code,
                                 o.max_excess, o.quality, o.excess_energy, o.trial_z, o.added_z, o.changed, o.refresh,
                                 o.done);
    return o;
}

std::vector<int> ListOf(const Engine& e)
{
    std::vector<int> z;
    for (int i = 1; i <= e.element_count; ++i) z.push_back(e.element_list[i].z);
    return z;
}

bool Listed(const Engine& e, int z)
{
    const auto l = ListOf(e);
    return std::find(l.begin(), l.end(), z) != l.end();
}

void ExpectSound(const Engine& e, const Outcome& o)
{
    EXPECT_TRUE(o.done);
    const auto l = ListOf(e);
    EXPECT_EQ(std::set<int>(l.begin(), l.end()).size(), l.size()) << "duplicate";
    for (int z : l) {
        EXPECT_GE(z, 1);
        EXPECT_LE(z, 95);
    }
    for (int i = 1; i <= e.element_count; ++i) EXPECT_TRUE(std::isfinite(e.element_list[i].conc));
    EXPECT_TRUE(std::isfinite(o.quality));
    EXPECT_GE(o.quality, 0.0f);
    EXPECT_LE(o.quality, 1.0f);
    EXPECT_TRUE(std::isfinite(o.max_excess));
    EXPECT_TRUE(std::isfinite(o.excess_energy));
    const std::set<int> codes = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
    EXPECT_TRUE(codes.count(o.result_code)) << o.result_code;
}

class QuantAss : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

}  // namespace

TEST_F(QuantAss, AbsentTraceElementsLeaveAndTheTrueOnesStay)
{
    const std::vector<Part> truth = {{26, 0.6f}, {24, 0.2f}, {28, 0.2f}};
    const auto spec = Simulate(truth, 20, 11);
    auto e = Loaded(spec, 20, {{22, 1}, {24, 1}, {26, 1}, {28, 1}, {42, 2}});
    const Outcome o = RunFull(*e);
    ExpectSound(*e, o);
    EXPECT_TRUE(Listed(*e, 26));
    EXPECT_TRUE(Listed(*e, 24));
    EXPECT_TRUE(Listed(*e, 28));
    EXPECT_FALSE(Listed(*e, 22));
    EXPECT_FALSE(Listed(*e, 42));
}
