// Quantitative assessment of the identification: spectra of the program's simulation with a
// known composition are assessed with the true list plus elements that are not there; the
// element rules and guards on hand-made lists; hostile thresholds; step mode.
#include "engine/engine.h"
#include "simulated_specimen.h"
#include "support/engine_tables.h"
#include "simulation/random_source.h"
#include "simulation/simulation_driver.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <algorithm>
#include <cstdio>
#include <limits>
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
    simspec::List(*e, list);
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

namespace {

// An engine with the program's tables, a flat spectrum of 1000 counts per channel at E0 and
// the list {Z, series, conc, result_error, result_conc}; the significance factor of level 1.
struct Entry {
    int z, series;
    float conc, error, result;
};

std::unique_ptr<Engine> HandList(float e0, const std::vector<Entry>& list)
{
    std::vector<std::pair<int, int>> zs;
    for (const Entry& en : list) zs.push_back({en.z, en.series});
    auto e = Loaded(std::vector<float>(4096, 1000.0f), e0, zs);
    for (size_t i = 0; i < list.size(); ++i) {
        e->element_list[i + 1].conc = list[i].conc;
        e->result_error[i + 1] = list[i].error;
        e->result_conc[i + 1] = list[i].result;
    }
    e->quantass_sigma = 5.0f;
    e->stat_error_mode = 1;
    return e;
}

std::vector<int> Removed(const std::vector<Entry>& before, const Engine& e)
{
    std::vector<int> gone;
    for (const Entry& en : before)
        if (!Listed(e, en.z)) gone.push_back(en.z);
    return gone;
}

// A residual stage that finds nothing and counts its calls by mode.
struct ResidualCalls {
    int mode1 = 0, mode2 = 0;
    float last_threshold = 0;
};
ResidualCalls g_calls;

void CountingResidual(Engine&, float threshold, int mode, float, float, float, bool, std::int32_t& trial_z,
                      std::int32_t& added_z, bool& list_done, bool& lines_found, bool& done)
{
    (mode == 1 ? g_calls.mode1 : g_calls.mode2)++;
    g_calls.last_threshold = threshold;
    trial_z = added_z = 0;
    list_done = lines_found = false;
    done = true;
}

}  // namespace

// The error stage's rules and guards on hand-made lists (x = error x 1 / 5 before the
// factors; an element above 0.2 % is no candidate unless a partner rule applies).
TEST_F(QuantAss, ErrorStageGuards)
{
    struct Case {
        const char* what;
        float e0;
        std::vector<Entry> list;
        std::vector<int> removed;
        float coat = 0;
        int wished_fixed = 0;
        int pair_mode = 0;
        bool switch14 = true;
        float sigma = 5.0f;
    };
    const std::vector<Case> cases = {
        {"0.3 % with a large error stays", 20, {{26, 1, 0.997f, 0.01f, 0}, {22, 1, 0.003f, 10.0f, 0}}, {}},
        {"0.03 % is a candidate", 20, {{26, 1, 0.9997f, 0.01f, 0}, {22, 1, 0.0003f, 0.0f, 0}}, {22}},
        {"F beside Ba", 20, {{9, 1, 0.003f, 0.01f, 0}, {26, 1, 0.497f, 0.01f, 0}, {56, 2, 0.5f, 0.01f, 0}}, {9}},
        {"F beside La", 20, {{9, 1, 0.003f, 0.01f, 0}, {26, 1, 0.497f, 0.01f, 0}, {57, 2, 0.5f, 0.01f, 0}}, {9}},
        {"F without Ba or La", 20, {{9, 1, 0.003f, 0.01f, 0}, {26, 1, 0.997f, 0.01f, 0}}, {}},
        {"F beside Ba without switch 14", 20,
         {{9, 1, 0.003f, 0.01f, 0}, {26, 1, 0.497f, 0.01f, 0}, {56, 2, 0.5f, 0.01f, 0}}, {}, 0, 0, 0, false},
        {"Ne beside Ce", 20, {{10, 1, 0.003f, 0.01f, 0}, {26, 1, 0.497f, 0.01f, 0}, {58, 2, 0.5f, 0.01f, 0}}, {10}},
        {"Ne beside Pr", 20, {{10, 1, 0.003f, 0.01f, 0}, {26, 1, 0.497f, 0.01f, 0}, {59, 2, 0.5f, 0.01f, 0}}, {10}},
        {"Ne without Ce or Pr", 20, {{10, 1, 0.003f, 0.01f, 0}, {26, 1, 0.997f, 0.01f, 0}}, {}},
        {"E0 9 kV: no light element leaves", 9, {{6, 1, 0.0003f, 1.0f, 0}, {29, 2, 0.9997f, 0.01f, 0}}, {}},
        {"E0 20 kV: the same carbon leaves", 20, {{6, 1, 0.0003f, 1.0f, 0}, {29, 2, 0.9997f, 0.01f, 0}}, {6}},
        {"carbon under a coat stays", 20, {{6, 1, 0.0003f, 1.0f, 0}, {29, 2, 0.9997f, 0.01f, 0}}, {}, 0.02f},
        {"a wished element stays", 20, {{22, 1, 0.0003f, 1.0f, 0}, {26, 1, 0.9997f, 0.01f, 0}}, {}, 0, 22},
        {"overlap pair 1 keeps sulphur", 20, {{16, 1, 0.0003f, 1.0f, 0}, {26, 1, 0.9997f, 0.01f, 0}}, {}, 0, 0, 1},
        {"without the pair sulphur leaves", 20, {{16, 1, 0.0003f, 1.0f, 0}, {26, 1, 0.9997f, 0.01f, 0}}, {16}},
        {"an unexcited entry is skipped", 20, {{74, 1, 0.0003f, 1.0f, 0}, {26, 1, 0.9997f, 0.01f, 0}}, {}},
        {"a large relative error of a major element", 20, {{26, 1, 0.0015f, 6.0f, 0}, {28, 1, 0.9985f, 0.01f, 0}},
         {26}},
        // t = mode / sigma: a larger sigma removes less (x = 6 / 20 x 2 = 0.6).
        {"the same at sigma 20", 20, {{26, 1, 0.0015f, 6.0f, 0}, {28, 1, 0.9985f, 0.01f, 0}}, {}, 0, 0, 0, true,
         20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = HandList(c.e0, c.list);
        e->carbon_coat_thickness = c.coat;
        e->overlap_pair_mode = c.pair_mode;
        e->magicid_switches[14] = c.switch14;
        e->quantass_sigma = c.sigma;
        if (c.wished_fixed) e->ELEMENT_autoID_SET_WISHED_P(c.wished_fixed, c.wished_fixed);
        const bool removed = e->quantass_error_stage(1.0f, false);
        EXPECT_EQ(Removed(c.list, *e), c.removed);
        EXPECT_EQ(removed, !c.removed.empty());
    }
}

// The final error test (x = error x 100 x 5, candidates below 20 % in result_conc) and its
// overlap-pair bookkeeping.
TEST_F(QuantAss, FinalErrorTestGuardsAndPairMode)
{
    struct Case {
        const char* what;
        float e0;
        std::vector<Entry> list;
        std::vector<int> removed;
        int pair_before, pair_after;
        float sigma = 5.0f;
        float coat = 0;
    };
    const std::vector<Case> cases = {
        {"sulphur leaves and the pair mark with it", 20,
         {{16, 1, 0.01f, 1.0f, 0.01f}, {26, 1, 0.99f, 0.01f, 0.99f}}, {16}, 11, 10},
        {"21 becomes 20", 20, {{42, 2, 0.01f, 1.0f, 0.01f}, {26, 1, 0.99f, 0.01f, 0.99f}}, {42}, 21, 20},
        {"no candidate keeps the pair mark", 20, {{16, 1, 0.05f, 0.01f, 0.05f}, {26, 1, 0.95f, 0.01f, 0.95f}}, {}, 11,
         11},
        {"pair mode 2 keeps sulphur", 20, {{16, 1, 0.01f, 1.0f, 0.01f}, {26, 1, 0.99f, 0.01f, 0.99f}}, {}, 2, 2},
        {"pair mode 3 keeps titanium", 20, {{22, 1, 0.01f, 1.0f, 0.01f}, {26, 1, 0.99f, 0.01f, 0.99f}}, {}, 3, 3},
        {"sigma below 1: a large error no longer counts", 20,
         {{22, 1, 0.01f, 1.0f, 0.01f}, {26, 1, 0.99f, 0.01f, 0.99f}}, {}, 0, 0, 0.5f},
        {"sigma below 1: an unexplained entry leaves", 20,
         {{23, 1, 0.01f, 0.0f, 0.0f}, {26, 1, 0.99f, 0.01f, 0.99f}}, {23}, 0, 0, 0.5f},
        // x = error x 100 x sigma / mode: a larger sigma removes more (0.1 x 100 x 5 = 50 stays).
        {"error 0.1 at sigma 5 stays", 20, {{22, 1, 0.01f, 0.1f, 0.01f}, {26, 1, 0.99f, 0.01f, 0.99f}}, {}, 0, 0},
        {"error 0.1 at sigma 20 leaves", 20, {{22, 1, 0.01f, 0.1f, 0.01f}, {26, 1, 0.99f, 0.01f, 0.99f}}, {22}, 0, 0,
         20.0f},
        {"20 % or more stays", 20, {{22, 1, 0.2f, 1.0f, 0.2f}, {26, 1, 0.8f, 0.01f, 0.8f}}, {}, 0, 0},
        {"E0 9 kV keeps carbon", 9, {{6, 1, 0.01f, 1.0f, 0.0f}, {29, 2, 0.99f, 0.01f, 0.99f}}, {}, 0, 0},
        {"the coat keeps carbon", 20, {{6, 1, 0.01f, 1.0f, 0.0f}, {29, 2, 0.99f, 0.01f, 0.99f}}, {}, 0, 0, 5.0f, 0.02f},
        {"aluminium below 19 kV stays", 15, {{13, 1, 0.01f, 1.0f, 0.01f}, {26, 1, 0.99f, 0.01f, 0.99f}}, {}, 0, 0},
        {"aluminium at 20 kV leaves", 20, {{13, 1, 0.01f, 1.0f, 0.01f}, {26, 1, 0.99f, 0.01f, 0.99f}}, {13}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = HandList(c.e0, c.list);
        e->carbon_coat_thickness = c.coat;
        e->overlap_pair_mode = c.pair_before;
        e->quantass_sigma = c.sigma;
        e->quantass_final_error_test(1.0f, c.sigma, false);
        EXPECT_EQ(Removed(c.list, *e), c.removed);
        EXPECT_EQ(e->overlap_pair_mode, c.pair_after);
    }
}

// Missing light lines: measured far below the model at the line's channel; the channel is
// clamped to the spectrum whatever the energy or gain.
TEST_F(QuantAss, MissingLightLines)
{
    auto setup = [](float e0, float energy, float gain) {
        auto e = HandList(e0, {{8, 1, 0.01f, 0, 0}, {26, 1, 0.99f, 0, 0}});
        e->energy_gain = gain;
        e->element_list[1].principal_energy = energy;
        std::fill(std::begin(e->spec_work), std::end(e->spec_work), 10.0f);
        std::fill(std::begin(e->spec_second), std::end(e->spec_second), 200.0f);
        std::fill(std::begin(e->spec_background), std::end(e->spec_background), 20.0f);
        return e;
    };
    {
        SCOPED_TRACE("oxygen without its line leaves");
        auto e = setup(20, 0.525f, kGain);
        EXPECT_TRUE(e->quantass_missing_light_lines(true));
        EXPECT_FALSE(Listed(*e, 8));
        EXPECT_EQ(e->cleared_count, 1);
        EXPECT_EQ(e->cleared_elements[1], 8);
    }
    {
        SCOPED_TRACE("E0 9 kV: it stays");
        auto e = setup(9, 0.525f, kGain);
        EXPECT_TRUE(e->quantass_missing_light_lines(false));
        EXPECT_TRUE(Listed(*e, 8));
    }
    {
        SCOPED_TRACE("the line is there");
        auto e = setup(20, 0.525f, kGain);
        e->spec_work[53] = e->spec_work[52] = 190.0f;
        EXPECT_FALSE(e->quantass_missing_light_lines(false));
        EXPECT_TRUE(Listed(*e, 8));
    }
    for (float energy : {-5.0f, 0.0f, 80.0f, 1e30f}) {
        SCOPED_TRACE(energy);
        auto e = setup(20, energy, kGain);
        e->quantass_missing_light_lines(false);
        EXPECT_FALSE(Listed(*e, 8));
    }
    for (float gain : {0.0f, -0.01f}) {
        SCOPED_TRACE(gain);
        auto e = setup(20, 0.525f, gain);
        e->spec_work[1] = 10.0f;
        e->quantass_missing_light_lines(false);
        EXPECT_FALSE(Listed(*e, 8));
    }
}

// The beta-line check: a heavy line whose beta line the model expects and the spectrum
// lacks; entries without a beta line or with it outside the spectrum are skipped.
TEST_F(QuantAss, BetaLineCheck)
{
    auto setup = [](float work_at_beta) {
        auto e = HandList(20, {{26, 1, 0.5f, 0, 0}, {28, 1, 0.5f, 0, 0}});
        std::fill(std::begin(e->spec_work), std::end(e->spec_work), 200.0f);
        std::fill(std::begin(e->spec_second), std::end(e->spec_second), 200.0f);
        std::fill(std::begin(e->spec_background), std::end(e->spec_background), 200.0f);
        const int c = e->energy_channel(e->line_energy(26, orvane::K_BETA1));
        for (int k = c - 1; k <= c + 1; ++k) {
            e->spec_work[k] = work_at_beta;
            e->spec_second[k] = 400.0f;
        }
        return e;
    };
    bool changed = false;
    {
        SCOPED_TRACE("iron without its K-beta line leaves");
        auto e = setup(200.0f);
        e->quantass_beta_check(5.0f, true, changed);
        EXPECT_FALSE(Listed(*e, 26));
        EXPECT_TRUE(Listed(*e, 28));
        EXPECT_TRUE(changed);
        EXPECT_EQ(e->cleared_elements[1], 26);
    }
    {
        SCOPED_TRACE("the K-beta line is there");
        auto e = setup(400.0f);
        e->quantass_beta_check(5.0f, false, changed);
        EXPECT_TRUE(Listed(*e, 26));
    }
    {
        SCOPED_TRACE("a wished element stays");
        auto e = setup(200.0f);
        e->ELEMENT_autoID_SET_WISHED_P(26, 26);
        e->quantass_beta_check(5.0f, false, changed);
        EXPECT_TRUE(Listed(*e, 26));
    }
    {
        SCOPED_TRACE("no beta line in the table");
        auto e = setup(200.0f);
        e->atom_data[26].v[9 + orvane::K_BETA1] = 0;
        e->quantass_beta_check(5.0f, false, changed);
        EXPECT_TRUE(Listed(*e, 26));
    }
    {
        SCOPED_TRACE("beta line beyond the last channel");
        auto e = setup(200.0f);
        e->energy_gain = 0.0017f;  // K-beta at channel 4150
        e->quantass_beta_check(5.0f, false, changed);
        EXPECT_TRUE(Listed(*e, 26));
    }
}

// The rare-earth rule never lists an element twice, and the excess search never removes an
// element it did not add.
TEST_F(QuantAss, RareEarthRuleAndExcessSearchKeepTheListSound)
{
    {
        SCOPED_TRACE("rare earths with neodymium listed");
        auto e = HandList(20, {{47, 2, 0.1f, 0, 0}, {57, 2, 0.2f, 0, 0}, {60, 2, 0.1f, 0, 0}, {26, 1, 0.6f, 0, 0}});
        e->rare_earth_add_due = true;
        EXPECT_TRUE(e->quantass_rare_earth_rule());
        EXPECT_FALSE(Listed(*e, 47));
        for (int z : {26, 57, 60, 61, 62, 90, 92}) EXPECT_TRUE(Listed(*e, z)) << z;
        EXPECT_EQ(e->element_count, 7);
        EXPECT_FALSE(e->rare_earth_add_due);
        EXPECT_TRUE(e->recass_rerun_request);
        EXPECT_FALSE(e->quantass_rare_earth_rule());
        EXPECT_EQ(e->element_count, 7);
    }
    {
        SCOPED_TRACE("excess at Fe K-alpha with iron listed");
        auto e = HandList(20, {{24, 1, 0.3f, 0, 0}, {26, 1, 0.7f, 0, 0}});
        float excess = 1.2f, quality = 0.3f, energy = static_cast<float>(LineEnergy(26, KL3_LINE, nullptr));
        std::int32_t added = 0;
        EXPECT_FALSE(e->quantass_excess_search(false, excess, quality, energy, added));
        EXPECT_EQ(ListOf(*e), (std::vector<int>{24, 26}));
        EXPECT_EQ(added, 0);
    }
    {
        SCOPED_TRACE("a full list takes no trial");
        std::vector<Entry> list;
        for (int z = 11; z <= 40; ++z)
            if (z != 29) list.push_back({z, 1, 1.0f / 30, 0, 0});
        list.push_back({50, 2, 1.0f / 30, 0, 0});
        auto e = HandList(20, list);
        ASSERT_EQ(e->element_count, 30);
        float excess = 1.2f, quality = 0.3f, energy = static_cast<float>(LineEnergy(29, KL3_LINE, nullptr));
        std::int32_t added = 0;
        EXPECT_FALSE(e->quantass_excess_search(false, excess, quality, energy, added));
        EXPECT_EQ(e->element_count, 30);
        EXPECT_FALSE(Listed(*e, 29));
    }
    {
        SCOPED_TRACE("the missing iron is found at its excess");
        const auto spec = Simulate({{26, 0.6f}, {24, 0.2f}, {28, 0.2f}}, 20, 5);
        auto e = Loaded(spec, 20, {{24, 1}, {28, 1}});
        float excess = 0, quality = 0, energy = 0, change = 0;
        e->model_spectrum(true, false, false, false, 1, 0.1f, change, excess, quality, energy, false, 0);
        EXPECT_NEAR(energy, LineEnergy(26, KL3_LINE, nullptr), 0.03);
        EXPECT_LT(quality, 0.8f);
        std::int32_t added = 0;
        EXPECT_TRUE(e->quantass_excess_search(true, excess, quality, energy, added));
        EXPECT_EQ(added, -26);
        EXPECT_TRUE(Listed(*e, 26));
        EXPECT_EQ(e->cleared_elements[e->cleared_count], -26);
    }
}

// An entry that is not excited (W in K at 10 kV) stops the evaluation with every result 0:
// the other entries must not be judged on those zeros.
TEST_F(QuantAss, UnexcitedEntryDoesNotEmptyTheList)
{
    const auto spec = Simulate({{26, 0.7f}, {28, 0.1f}, {24, 0.2f}}, 10, 21);
    auto e = Loaded(spec, 10, {{24, 1}, {26, 1}, {28, 1}, {74, 1}});
    const Outcome o = RunFull(*e);
    ExpectSound(*e, o);
    for (int z : {24, 26, 28}) EXPECT_TRUE(Listed(*e, z)) << z;
}

// Thresholds a host may pass: the call returns with finite outputs and a known result
// code, and the residual searches stay bounded.
TEST_F(QuantAss, HostileThresholds)
{
    const auto spec = Simulate({{26, 0.6f}, {24, 0.2f}, {28, 0.2f}}, 20, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<float, float>> cases = {
        {nan, 5.0f}, {0.0f, 5.0f}, {-1.0f, 5.0f}, {1.0f, 0.0f}, {nan, nan}, {inf, -inf}, {-inf, inf}};
    for (auto [threshold, sigma] : cases) {
        SCOPED_TRACE(::testing::Message() << threshold << " " << sigma);
        // Iron left out: a large excess, so the repeat search runs as well.
        auto e = Loaded(spec, 20, {{24, 1}, {28, 1}, {22, 1}});
        e->quantass_residual_stage = CountingResidual;
        e->magicid_switches[9] = false;
        g_calls = {};
        const Outcome o = RunFull(*e, 1, threshold, sigma);
        ExpectSound(*e, o);
        EXPECT_GT(o.max_excess, 0.75f);
        EXPECT_LE(g_calls.mode2, 4);
        EXPECT_LE(g_calls.mode1, 4 + 21);
        EXPECT_GT(g_calls.last_threshold, 0.0f);
        EXPECT_TRUE(std::isfinite(g_calls.last_threshold));
    }
    {
        SCOPED_TRACE("an empty spectrum, a NaN channel, gain 0, an empty list");
        std::vector<float> nan_channel = spec;
        nan_channel[640] = nan;
        for (int k = 0; k < 4; ++k) {
            auto e = Loaded(k == 0 ? std::vector<float>(4096, 0.0f) : (k == 1 ? nan_channel : spec), 20,
                            k == 3 ? std::vector<std::pair<int, int>>{} : std::vector<std::pair<int, int>>{{24, 1}, {26, 1}});
            if (k == 2) e->energy_gain = 0;
            const Outcome o = RunFull(*e);
            ExpectSound(*e, o);
        }
    }
    {
        SCOPED_TRACE("NaN quality and excess energy from the host");
        auto e = Loaded(spec, 20, {{24, 1}, {26, 1}, {28, 1}});
        Outcome o;
        o.quality = nan;
        o.excess_energy = nan;
        o.max_excess = nan;
        e->ELEMENT_MagicID_QuantAss_P(1, 1.0f, 5.0f, 0.2f, 0.2f, 0.5f, false, false, false, o.result_code,
                                      o.max_excess, o.quality, o.excess_energy, o.trial_z, o.added_z, o.changed,
                                      o.refresh, o.done);
        ExpectSound(*e, o);
    }
}

// Residual cycles: at most four in a full run, one with single_cycle (and then no repeat
// search); each cycle at 0.7 times the thresholds of the one before.
TEST_F(QuantAss, ResidualCycles)
{
    const auto spec = Simulate({{26, 0.6f}, {24, 0.2f}, {28, 0.2f}}, 20, 4);
    for (bool single : {true, false}) {
        SCOPED_TRACE(single);
        // Iron left out: the list explains less than 96 % and leaves a large excess.
        auto e = Loaded(spec, 20, {{24, 1}, {28, 1}});
        e->quantass_residual_stage = CountingResidual;
        e->magicid_switches[9] = false;
        g_calls = {};
        const Outcome o = RunFull(*e, 1, 1.0f, 5.0f, single);
        ExpectSound(*e, o);
        if (single) {
            EXPECT_EQ(g_calls.mode2, 1);
            EXPECT_EQ(g_calls.mode1, 1);
            EXPECT_FLOAT_EQ(g_calls.last_threshold, 1.0f);
        } else {
            EXPECT_EQ(g_calls.mode2, 4);
            // Four cycles, then the repeat search from 0.8 down to below 0.05 (0.8 x 0.8^13).
            EXPECT_EQ(g_calls.mode1, 4 + 14);
            EXPECT_LT(g_calls.last_threshold, 0.05f);
        }
    }
}

// Step mode: one phase per call; level 6 leaves out the error stage, which at level 1
// removes the absent titanium in the first call. A new spectrum starts a pending step run
// afresh.
TEST_F(QuantAss, StepModeAndLevelSix)
{
    const auto spec = Simulate({{26, 0.6f}, {24, 0.2f}, {28, 0.2f}}, 20, 8);
    for (int level : {1, 6}) {
        SCOPED_TRACE(level);
        auto e = Loaded(spec, 20, {{22, 1}, {24, 1}, {26, 1}, {28, 1}});
        // The phases of this stage alone: the residual stage (which reports its own trials
        // in step mode) finds nothing here.
        e->quantass_residual_stage = nullptr;
        Outcome o;
        auto call = [&] {
            e->ELEMENT_MagicID_QuantAss_P(level, 1.0f, 5.0f, 0.2f, 0.2f, 0.5f, false, true, false, o.result_code,
                                          o.max_excess, o.quality, o.excess_energy, o.trial_z, o.added_z, o.changed,
                                          o.refresh, o.done);
        };
        call();
        EXPECT_FALSE(o.done);
        EXPECT_EQ(o.trial_z, 0);
        if (level == 1) {
            EXPECT_FALSE(Listed(*e, 22));
            EXPECT_EQ(e->quantass_phase, 2);
            EXPECT_TRUE(o.changed);
            EXPECT_TRUE(o.refresh);
            EXPECT_EQ(e->cleared_elements[1], 22);
        } else {
            EXPECT_TRUE(Listed(*e, 22));
            EXPECT_EQ(e->quantass_phase, 4);
        }
        int calls = 1;
        while (!o.done && calls < 50) {
            call();
            ++calls;
            if (!o.done) {
                EXPECT_EQ(o.trial_z, 0);
            }
        }
        EXPECT_LT(calls, 50);
        ExpectSound(*e, o);
        EXPECT_EQ(e->quantass_phase, 0);
        EXPECT_FALSE(Listed(*e, 22));
        for (int z : {24, 26, 28}) EXPECT_TRUE(Listed(*e, z)) << z;
    }
    {
        SCOPED_TRACE("a new spectrum");
        auto e = Loaded(spec, 20, {{22, 1}, {24, 1}, {26, 1}, {28, 1}});
        Outcome o;
        e->ELEMENT_MagicID_QuantAss_P(1, 1.0f, 5.0f, 0.2f, 0.2f, 0.5f, false, true, false, o.result_code,
                                      o.max_excess, o.quality, o.excess_energy, o.trial_z, o.added_z, o.changed,
                                      o.refresh, o.done);
        ASSERT_NE(e->quantass_phase, 0);
        e->SPECTRUM_TRANSFER_P(spec.data(), 4096, 0, kGain, 3025, 2.54f, 20, false, kAngles, kDetector, false, false,
                               false, false, true);
        EXPECT_EQ(e->quantass_phase, 0);
    }
}

// Light elements are left out of the first evaluation; when the others explain at least
// 90 %, a step call returns after the light-element stage even when nothing left.
TEST_F(QuantAss, LightElementStageInStepMode)
{
    const auto spec = Simulate({{26, 0.6f}, {24, 0.2f}, {28, 0.2f}}, 20, 9);
    auto e = Loaded(spec, 20, {{8, 1}, {24, 1}, {26, 1}, {28, 1}});
    e->ELEMENT_autoID_SET_WISHED_P(8, 8);  // oxygen is kept: nothing leaves
    Outcome o;
    e->ELEMENT_MagicID_QuantAss_P(1, 1.0f, 5.0f, 0.2f, 0.2f, 0.5f, false, true, false, o.result_code, o.max_excess,
                                  o.quality, o.excess_energy, o.trial_z, o.added_z, o.changed, o.refresh, o.done);
    EXPECT_EQ(e->quantass_phase, 1);
    EXPECT_TRUE(o.refresh);
    EXPECT_TRUE(o.changed);
    EXPECT_FALSE(o.done);
    EXPECT_EQ(ListOf(*e), (std::vector<int>{8, 24, 26, 28}));
    for (int i = 1; i <= e->element_count; ++i) EXPECT_FALSE(e->elem_excluded[i]);
}

// Level 0 removes the elements below its content limits (1.5 % from Z 40) and lowers the
// quality by 0.1 for each one selected, also for wished ones, which stay. The background
// stays locked until the next spectrum.
TEST_F(QuantAss, LowContentRuleAtLevelZero)
{
    const std::vector<Part> truth = {{26, 0.964f}, {40, 0.012f}, {42, 0.012f}, {47, 0.012f}};
    const auto spec = Simulate(truth, 20, 13);
    const std::vector<std::pair<int, int>> list = {{26, 1}, {40, 2}, {42, 2}, {47, 2}};
    {
        SCOPED_TRACE("selected and removed");
        auto e1 = Loaded(spec, 20, list);
        const Outcome o1 = RunFull(*e1, 1);
        auto e0 = Loaded(spec, 20, list);
        const Outcome o0 = RunFull(*e0, 0);
        ExpectSound(*e0, o0);
        ExpectSound(*e1, o1);
        // Zirconium (1.2 %) passes the error tests and is removed by the content limit only.
        EXPECT_TRUE(Listed(*e1, 40));
        EXPECT_FALSE(Listed(*e0, 40));
        EXPECT_TRUE(Listed(*e0, 26));
        for (int z : ListOf(*e0)) EXPECT_TRUE(Listed(*e1, z)) << z;
        EXPECT_TRUE(e0->hpd_locked);
        e0->SPECTRUM_TRANSFER_P(spec.data(), 4096, 0, kGain, 3025, 2.54f, 20, false, kAngles, kDetector, false,
                                false, false, false, true);
        EXPECT_FALSE(e0->hpd_locked);
    }
    {
        SCOPED_TRACE("selected and wished: they stay and count");
        auto e1 = Loaded(spec, 20, list);
        e1->ELEMENT_autoID_SET_WISHED_P(40, 47);
        const Outcome o1 = RunFull(*e1, 1);
        auto e0 = Loaded(spec, 20, list);
        e0->ELEMENT_autoID_SET_WISHED_P(40, 47);
        const Outcome o0 = RunFull(*e0, 0);
        EXPECT_EQ(ListOf(*e0), ListOf(*e1));
        EXPECT_NEAR(o0.quality, std::max(0.0f, o1.quality - 0.3f), 1e-4);
    }
}

// The closing removes the marked background regions (negative start); the later regions
// move up with all four bounds.
TEST_F(QuantAss, MarkedRegionsLeaveWithAllTheirBounds)
{
    auto e = HandList(20, {{26, 1, 1.0f, 0, 0}});
    const std::int32_t a[5] = {10, -20, 30, -40, 50};
    e->region_count = 5;
    for (int r = 1; r <= 5; ++r) {
        e->region_a[r] = a[r - 1];
        e->region_b[r] = std::abs(a[r - 1]) + 5;
        e->region_c[r] = 100 * r;
        e->region_d[r] = 1000 * r;
    }
    e->quantass_drop_marked_regions();
    ASSERT_EQ(e->region_count, 3);
    const int kept[3] = {1, 3, 5};
    for (int r = 1; r <= 3; ++r) {
        const int from = kept[r - 1];
        EXPECT_EQ(e->region_a[r], a[from - 1]);
        EXPECT_EQ(e->region_b[r], std::abs(a[from - 1]) + 5);
        EXPECT_EQ(e->region_c[r], 100 * from);
        EXPECT_EQ(e->region_d[r], 1000 * from);
    }
}

// The result code's tens tell this assessment's analytical total: a code left by an earlier
// assessment of the run (a second sweep) keeps its overlap digit but not its tens.
TEST_F(QuantAss, ResultCodeTensAreNotCarriedOver)
{
    const auto spec = Simulate({{26, 0.6f}, {24, 0.2f}, {28, 0.2f}}, 20, 17);
    for (int before : {12, 22}) {
        SCOPED_TRACE(before);
        auto e = Loaded(spec, 20, {{24, 1}, {26, 1}, {28, 1}});
        e->overlap_pair_mode = before;
        const Outcome o = RunFull(*e);
        ExpectSound(*e, o);
        ASSERT_GE(e->analytical_total, 0.65f);
        ASSERT_LE(e->analytical_total, 1.15f);
        EXPECT_EQ(o.result_code, o.max_excess > 0.75f ? 1 : 2);
        EXPECT_EQ(e->overlap_pair_mode, o.result_code);
    }
}
