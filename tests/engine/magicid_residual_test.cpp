// Residual assessment of the identification: an element missing from the list is found in
// the residual of a simulated spectrum, and nothing is added when the list is complete;
// the candidate windows, the shape and decision rules, the pair rules, the one cap of the
// line list, the neighbour rule, and that a run (also an aborted step run) leaves nothing
// to the next spectrum. Spectra come from the program's simulator, and both the simulator
// and the engines under test read the program's generated atomic-data tables; line
// energies for the cases come from xraylib.
#include "support/generated_tables.h"
#include "elements/engine_data_file.h"
#include "engine/engine.h"
#include "simulation/random_source.h"
#include "simulation/simulation_driver.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

using orvane::Engine;

namespace {

constexpr float kGain = 0.01f;
constexpr float kNoise = 3025.0f;  // 55 eV squared
constexpr float kFano = 2.54f;
constexpr float kDetector[8] = {8, 79, 3, 0.02f, 0.1f, 0, 1, 0};
const float kTakeOff = static_cast<float>(35.0 * std::numbers::pi / 180.0);

using Spectrum = std::vector<float>;
using Composition = std::vector<std::pair<int, float>>;

// The 96 records of the program's generated tables (empty when they are missing).
const std::vector<std::array<float, 72>>& Tables()
{
    return enginetest::GeneratedTableRecords(QStringLiteral(ORVANE_BIN_DIR));
}

std::unique_ptr<Engine> MakeEngine()
{
    auto e = std::make_unique<Engine>();
    const auto& t = Tables();
    EXPECT_EQ(t.size(), 96u) << "the generated tables are missing: build the target orvane_tables";
    for (int z = 0; z < static_cast<int>(t.size()); ++z) e->DATA_TRANSFER_P(t[z].data(), z);
    return e;
}

// A specimen spectrum from the simulator: 5000 cps for 100 s with counting noise, the
// first 4096 channels of its 10 eV grid.
Spectrum Simulate(const Composition& comp, float e0, unsigned seed = 1)
{
    Tables();
    orvane::sim::DriverInput in;
    in.atNumberText = in.currentAtomicNumber = "26";
    in.elementSymbol = "Fe";
    in.e0Text = QString::number(e0);
    std::copy(std::begin(kDetector), std::end(kDetector), in.detector.begin());
    in.engineDataLoaded = true;
    in.specimenCount = static_cast<int>(comp.size());
    for (size_t i = 0; i < comp.size(); ++i) {
        in.specimenZ[i] = comp[i].first;
        in.specimenConc[i] = comp[i].second;
    }
    in.noise = true;
    in.fixCountRate = true;
    in.countRateCps = 5000.0f;
    in.acqTimeText = "100";
    orvane::sim::SeededRandom rng(seed);
    const auto out = orvane::sim::RunSimulation(in, rng);
    Spectrum s(4096, 0.0f);
    for (size_t c = 0; c < s.size() && c < out.spectrum.size(); ++c) s[c] = static_cast<float>(out.spectrum[c]);
    return s;
}

void Load(Engine& e, const Spectrum& s, float e0, float gain = kGain)
{
    const float angles[5] = {0, kTakeOff, 0, 0, 0};
    e.SPECTRUM_TRANSFER_P(s.data(), 4096, 0, gain, kNoise, kFano, e0, false, angles, kDetector, false, false, false,
                          false, true);
}

void SetList(Engine& e, const std::vector<int>& zs)
{
    std::int32_t z[30] = {}, series[30] = {};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    for (size_t i = 0; i < zs.size(); ++i) {
        z[i] = zs[i];
        series[i] = zs[i] < 51 ? 1 : 2;
    }
    e.ELEMENTS_TRANSFER_P(static_cast<int>(zs.size()), z, series, ea, eb, ex, false, oxy, fx, fc);
}

std::vector<int> ListOf(const Engine& e)
{
    std::vector<int> zs;
    for (int i = 1; i <= e.element_count; ++i) zs.push_back(e.element_list[i].z);
    return zs;
}

int SeriesOf(const Engine& e, int z)
{
    for (int i = 1; i <= e.element_count; ++i)
        if (e.element_list[i].z == z) return e.element_list[i].series;
    return 0;
}

std::vector<int> Cleared(const Engine& e)
{
    return {e.cleared_elements + 1, e.cleared_elements + 1 + std::clamp(e.cleared_count, 0, 150)};
}

struct Outcome {
    std::int32_t trial_z = -1, added_z = -1;
    bool list_done = false, lines_found = false, done = false;
};

Outcome Residual(Engine& e, float threshold, int mode, bool step)
{
    Outcome o;
    e.ELEMENT_MagicID_Residual_P(threshold, mode, 0.2f, 0.2f, 0.5f, step, o.trial_z, o.added_z, o.list_done,
                                 o.lines_found, o.done);
    return o;
}

// A full run in step mode; the calls it took.
int RunSteps(Engine& e, float threshold, int mode, std::vector<Outcome>* calls = nullptr)
{
    for (int n = 1; n <= 500; ++n) {
        const Outcome o = Residual(e, threshold, mode, true);
        if (calls) calls->push_back(o);
        if (o.done) return n;
    }
    return -1;
}

// Everything a run leaves that a caller reads.
struct Result {
    std::vector<int> list;
    std::vector<float> lines;
    bool copper = false, added = false;
    bool operator==(const Result&) const = default;
};

Result ResultOf(const Engine& e)
{
    Result r;
    r.list = ListOf(e);
    r.lines.assign(e.resid_lines + 1, e.resid_lines + 1 + e.resid_line_count);
    r.copper = e.copper_residual_seen;
    r.added = e.resid_element_added;
    return r;
}

// An engine on a flat spectrum, prepared to examine the residual lines given (keV) without
// a search: the state a search leaves behind.
std::unique_ptr<Engine> LinesOnly(const std::vector<float>& lines, float e0 = 20)
{
    auto e = MakeEngine();
    Load(*e, Spectrum(4096, 100.0f), e0);
    e->resid_line_count = e->resid_line_total = static_cast<int>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) e->resid_lines[i + 1] = lines[i];
    e->resid_line_index = 0;
    e->resid_low_energy = e0 > 9 ? 1.0f : 0.1f;
    e->resid_high_energy = 100.0f;
    e->resid_phase = 2;
    return e;
}

}  // namespace

// ---------------------------------------------------------------- simulated spectra

class ResidualOnSteel : public testing::Test {
protected:
    static void SetUpTestSuite() { fe_cu_ = new Spectrum(Simulate({{26, 0.6f}, {29, 0.4f}}, 20)); }
    static void TearDownTestSuite() { delete fe_cu_; }
    static Spectrum* fe_cu_;
};
Spectrum* ResidualOnSteel::fe_cu_ = nullptr;

TEST_F(ResidualOnSteel, FindsTheMissingCopperInKAndNothingElse)
{
    auto e = MakeEngine();
    Load(*e, *fe_cu_, 20);
    SetList(*e, {26});
    const Outcome o = Residual(*e, 1.0f, 1, false);
    EXPECT_TRUE(o.done);
    EXPECT_TRUE(o.lines_found);
    EXPECT_TRUE(o.list_done);
    EXPECT_EQ(o.trial_z, 0);
    EXPECT_EQ(o.added_z, 0);
    EXPECT_EQ(ListOf(*e), (std::vector<int>{26, 29}));
    EXPECT_EQ(SeriesOf(*e, 29), 1);
    EXPECT_TRUE(e->resid_element_added);
    EXPECT_TRUE(Cleared(*e).empty());  // recorded in step mode only
    EXPECT_EQ(e->resid_phase, 0);
    // spec_work is the corrected spectrum again, not the residual.
    const int cu = static_cast<int>(std::lround(LineEnergy(29, KL3_LINE, nullptr) / kGain));
    EXPECT_GT(e->spec_work[cu], 0.5f * (*fe_cu_)[cu]);
}

TEST_F(ResidualOnSteel, AddsNothingWhenTheListIsComplete)
{
    auto e = MakeEngine();
    Load(*e, *fe_cu_, 20);
    SetList(*e, {26, 29});
    const Outcome o = Residual(*e, 1.0f, 1, false);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(ListOf(*e), (std::vector<int>{26, 29}));
    EXPECT_FALSE(e->resid_element_added);
}

TEST_F(ResidualOnSteel, StepModeMakesOneTrialPerCallAndEndsWithTheFullRunsList)
{
    auto full = MakeEngine();
    Load(*full, *fe_cu_, 20);
    SetList(*full, {26});
    Residual(*full, 1.0f, 1, false);

    auto e = MakeEngine();
    Load(*e, *fe_cu_, 20);
    SetList(*e, {26});
    std::vector<Outcome> calls;
    const long before = e->model_spectrum_calls;
    const int n = RunSteps(*e, 1.0f, 1, &calls);
    ASSERT_GT(n, 2);
    EXPECT_EQ(ListOf(*e), ListOf(*full));
    // The first call searches (one model), every later call makes at most one trial or one
    // adoption (one model each).
    EXPECT_FALSE(calls.front().done);
    EXPECT_EQ(calls.front().trial_z, 0);
    EXPECT_LE(e->model_spectrum_calls - before, n);
    bool adopted_cu = false;
    for (const Outcome& o : calls) adopted_cu = adopted_cu || o.added_z == 29;
    EXPECT_TRUE(adopted_cu);
    EXPECT_EQ(Cleared(*e), std::vector<int>{-29});
    EXPECT_TRUE(calls.back().list_done);
    EXPECT_EQ(e->resid_phase, 0);
}

TEST_F(ResidualOnSteel, RunsLeaveNothingToTheNextSpectrum)
{
    const Spectrum b = Simulate({{22, 0.5f}, {28, 0.5f}}, 15, 7);
    auto e = MakeEngine();
    auto run_a = [&](bool step) {
        Load(*e, *fe_cu_, 20);
        SetList(*e, {26});
        if (step)
            RunSteps(*e, 1.0f, 1);
        else
            Residual(*e, 1.0f, 1, false);
        return ResultOf(*e);
    };
    for (bool step : {false, true}) {
        SCOPED_TRACE(step ? "step mode" : "one call");
        const Result first = run_a(step);
        // Spectrum B to the end.
        Load(*e, b, 15);
        SetList(*e, {22});
        if (step)
            RunSteps(*e, 1.0f, 1);
        else
            Residual(*e, 1.0f, 1, false);
        EXPECT_EQ(run_a(step), first);
        // Spectrum B in step mode, aborted after three calls (in the middle of a trial).
        Load(*e, b, 15);
        SetList(*e, {22});
        for (int i = 0; i < 3; ++i) Residual(*e, 1.0f, 1, true);
        EXPECT_EQ(run_a(step), first);
    }
}

// ---------------------------------------------------------------- candidate windows

TEST(ResidualCandidates, WindowWidthFollowsEnergyAndThreshold)
{
    const double co = LineEnergy(27, KL3_LINE, nullptr), zn = LineEnergy(30, KL3_LINE, nullptr);
    struct Case {
        double line;
        float threshold;
        int k_candidate;
    } cases[] = {
        {co + 0.070, 0.4f, 27},  // above 6 keV at threshold <= 0.5: 78 eV
        {co + 0.070, 0.6f, 0},   // threshold > 0.5 and below 8 keV: 26 eV
        {co + 0.020, 0.6f, 27},
        {co + 0.030, 0.6f, 0},
        {zn - 0.045, 0.6f, 30},  // above 8 keV at threshold > 0.5: 52 eV
        {zn - 0.060, 0.6f, 0},
        {zn - 0.075, 0.4f, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << " keV, threshold " << c.threshold);
        auto e = LinesOnly({static_cast<float>(c.line)});
        const Outcome o = Residual(*e, c.threshold, 3, true);
        EXPECT_EQ(e->resid_candidates[1], c.k_candidate);
        EXPECT_EQ(o.trial_z, c.k_candidate);  // a candidate not in the list is tried at once
    }
}

TEST(ResidualCandidates, HeaviestMatchPerSeriesAndLightElementsOnlyWithAWindow)
{
    // Na K (1.041) and Zn L (1.012) lie within 26 eV of 1.030 keV.
    auto e = LinesOnly({1.030f});
    Residual(*e, 0.6f, 1, true);
    EXPECT_EQ(e->resid_candidates[1], 11);
    EXPECT_EQ(e->resid_candidates[2], 30);

    // O K at 0.525 keV is a candidate only with a detector window; boron is tried only at
    // E0 <= 9 kV.
    for (bool window : {false, true}) {
        auto o = LinesOnly({0.525f}, 8);
        o->window_present = window;
        Residual(*o, 0.6f, 3, true);
        EXPECT_EQ(o->resid_candidates[1], window ? 8 : 0);
    }
    const double b = LineEnergy(5, KL3_LINE, nullptr);
    for (float e0 : {20.0f, 8.0f}) {
        auto o = LinesOnly({static_cast<float>(b)}, e0);
        o->window_present = true;
        o->resid_low_energy = 0.1f;
        const Outcome out = Residual(*o, 0.6f, 3, true);
        EXPECT_EQ(o->resid_candidates[1], 5);
        EXPECT_EQ(out.trial_z, e0 > 9 ? 0 : 5) << e0;
    }
}

TEST(ResidualCandidates, ForbiddenCandidatesAreTriedOnlyAsHeavyLOrMLines)
{
    auto table = MakeEngine();
    const float w_la = table->line_energy(74, 6), br_la = table->line_energy(35, 6);
    const float fe_ka = table->line_energy(26, 1);
    struct Case {
        const char* name;
        float line;
        int forbidden;
        std::vector<int> list;
        int first_trial;  // -Z: any trial but Z (another series' candidate may follow)
    } cases[] = {
        {"W L, Z >= 37: tried although forbidden", w_la, 74, {26}, 74},
        {"Br L allowed", br_la, 0, {13, 26}, 35},  // Al K shares the window and is listed
        {"Br L forbidden, Z < 37: not tried", br_la, 35, {13, 26}, -35},
        {"Fe K forbidden: not tried", fe_ka, 26, {29}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = LinesOnly({c.line});
        SetList(*e, c.list);
        if (c.forbidden) e->ELEMENT_autoID_SET_FORBIDDEN_P(c.forbidden, c.forbidden);
        const int trial = Residual(*e, 1.0f, 1, true).trial_z;
        if (c.first_trial >= 0)
            EXPECT_EQ(trial, c.first_trial);
        else
            EXPECT_NE(trial, -c.first_trial);
    }
}

TEST(ResidualCandidates, ModeTwoUsesTheLowBandAndKTrialsOnly)
{
    auto e = MakeEngine();
    Load(*e, Simulate({{26, 1.0f}}, 20), 20);
    SetList(*e, {26});
    Residual(*e, 1.0f, 2, true);
    EXPECT_FLOAT_EQ(e->resid_low_energy, 0.2f);
    EXPECT_FLOAT_EQ(e->resid_high_energy, 1.0f);

    // O K (0.525 keV) and V L (0.511 keV) share a window: mode 2 tries O only, mode 1 both.
    for (int mode : {2, 1}) {
        auto low = LinesOnly({0.525f}, 20);
        low->window_present = true;
        low->resid_low_energy = mode == 2 ? 0.2f : 0.1f;
        low->resid_high_energy = mode == 2 ? 1.0f : 100.0f;
        std::vector<Outcome> calls;
        ASSERT_GT(RunSteps(*low, 0.6f, mode, &calls), 0);
        std::set<int> tried;
        for (const Outcome& c : calls)
            if (c.trial_z > 0 && c.added_z == 0) tried.insert(c.trial_z);
        EXPECT_TRUE(tried.count(8)) << mode;
        EXPECT_EQ(tried.count(23), mode == 2 ? 0u : 1u) << mode;
        if (mode == 2) {
            EXPECT_EQ(tried.size(), 1u);
        }
    }
}

// ---------------------------------------------------------------- shape and decision

TEST(ResidualRules, ShapeTestRejectsLinesThatDoNotStandAboveTheirFlanks)
{
    auto e = MakeEngine();
    e->energy_gain = kGain;
    e->energy_offset = 0;
    e->beam_energy = 20;
    struct Case {
        float centre, left, right;
        bool rejected;
    } cases[] = {{100, 70, 10, true}, {100, 10, 70, true}, {100, 70, 70, true}, {100, 50, 50, false}};
    for (const Case& c : cases) {
        std::vector<float> r(4096, 0.0f);
        for (int k = 470; k <= 530; ++k) r[k] = c.centre;           // line at 5 keV, flanks 15 channels off
        for (int k = 470; k <= 492; ++k) r[k] = c.left;
        for (int k = 508; k <= 530; ++k) r[k] = c.right;
        EXPECT_EQ(e->residual_line_misshapen(r.data(), 5.0f), c.rejected) << c.centre << "/" << c.left << "/" << c.right;
    }
    // Flanks outside channels 5..4089: rejected without reading outside the spectrum.
    std::vector<float> r(4096, 100.0f);
    EXPECT_TRUE(e->residual_line_misshapen(r.data(), 0.12f));
    EXPECT_TRUE(e->residual_line_misshapen(r.data(), 40.9f));
    EXPECT_TRUE(e->residual_line_misshapen(r.data(), 1e9f));
    EXPECT_TRUE(e->residual_line_misshapen(r.data(), -1e9f));
    e->energy_gain = 0;
    EXPECT_TRUE(e->residual_line_misshapen(r.data(), 5.0f));
}

// An engine whose next call decides on the trial residuals given for the candidates given.
std::unique_ptr<Engine> Decision(int zk, int zl, int zm, float rk, float rl, float rm, const std::vector<int>& list)
{
    auto e = LinesOnly({5.0f});
    SetList(*e, list);
    e->resid_line_index = 1;
    e->resid_candidates[1] = zk;
    e->resid_candidates[2] = zl;
    e->resid_candidates[3] = zm;
    e->resid_trial_residual[1] = rk;
    e->resid_trial_residual[2] = rl;
    e->resid_trial_residual[3] = rm;
    e->resid_phase = 9;
    e->resid_model_residual = 2000;  // the list without a candidate
    e->resid_model_valid = true;
    return e;
}

TEST(ResidualRules, ALaterSeriesMustBeTenPercentBetter)
{
    struct Case {
        float k, l, m;
        int adopted;
    } cases[] = {
        {1000, 950, -1, 29},   // K kept
        {1000, 899, -1, 74},   // L clearly better
        {1000, 950, 850, 79},  // M better than K by more than 10 %
        {1000, 950, 910, 29},
        {0, 950, -1, 74},      // K not tried (listed or excluded)
        {-1, -1, -1, 0},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.k << " / " << c.l << " / " << c.m);
        auto e = Decision(29, 74, 79, c.k, c.l, c.m, {26});
        const Outcome o = Residual(*e, 1.0f, 3, true);
        EXPECT_EQ(o.added_z, c.adopted);
        std::vector<int> expected{26};
        if (c.adopted) expected.push_back(c.adopted);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ListOf(*e), expected);
        EXPECT_EQ(e->resid_element_added, c.adopted != 0);
    }
}

TEST(ResidualRules, NoCandidateWhoseTrialModelsWorseThanTheListWithoutIt)
{
    // A look-alike candidate (a K line on another element's L line, say) may give the
    // smallest trial residual of the three and still model the spectrum worse than the list
    // without it (2000 here): such a candidate is not adopted. An invalid model of the list
    // leaves the decision to the trials alone.
    struct Case {
        float k, l, m;
        bool list_model_valid;
        int adopted;
    } cases[] = {
        {2100, -1, -1, true, 0},     // K alone, worse
        {2100, 2050, 2010, true, 0},  // every series worse
        {2100, 1990, -1, true, 74},  // L improves, K does not
        {1999, -1, -1, true, 29},
        {2000, -1, -1, true, 0},     // equal is no improvement
        {2100, -1, -1, false, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.k << " / " << c.l << " / " << c.m << " valid " << c.list_model_valid);
        auto e = Decision(29, 74, 79, c.k, c.l, c.m, {26});
        e->resid_model_valid = c.list_model_valid;
        const Outcome o = Residual(*e, 1.0f, 3, true);
        EXPECT_EQ(o.added_z, c.adopted);
        EXPECT_EQ(e->resid_element_added, c.adopted != 0);
        std::vector<int> expected{26};
        if (c.adopted) expected.push_back(c.adopted);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ListOf(*e), expected);
    }
}

TEST(ResidualRules, PairRulesAddEachPartnerOnce)
{
    struct Case {
        int series, z;
        std::vector<int> before, after;
        int last;
    } cases[] = {
        {1, 16, {26}, {16, 26, 42}, 42},      // S through K adds Mo
        {1, 16, {26, 42}, {16, 26, 42}, 42},  // Mo already listed: no second Mo
        {2, 42, {26}, {16, 26, 42}, 16},      // Mo through L adds S
        {3, 82, {26}, {16, 26, 42, 82}, 42},  // Pb through M adds S and Mo
        {3, 81, {16, 26}, {16, 26, 42, 81}, 42},
        {1, 29, {26}, {26, 29}, 29},          // no pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Z " << c.z << " series " << c.series);
        int zs[4] = {0, 0, 0, 0};
        float rs[4] = {0, -1, -1, -1};
        zs[c.series] = c.z;
        rs[c.series] = 1000;
        auto e = Decision(zs[1], zs[2], zs[3], rs[1], rs[2], rs[3], c.before);
        const Outcome o = Residual(*e, 1.0f, 3, true);
        EXPECT_EQ(ListOf(*e), c.after);
        EXPECT_EQ(o.added_z, c.last);
        EXPECT_EQ(o.trial_z, c.last);
        EXPECT_EQ(e->overlap_pair_mode, c.z == 29 ? 0 : 2);
        EXPECT_TRUE(e->resid_element_added);
    }
}

TEST(ResidualRules, AForbiddenWinnerIsRecordedButNotAdded)
{
    // W (Z 74) is an L candidate that is tried although forbidden; when it wins nothing is
    // added and no element counts as adopted.
    auto e = Decision(0, 74, 0, -1, 1000, -1, {26});
    e->ELEMENT_autoID_SET_FORBIDDEN_P(74, 74);
    Residual(*e, 1.0f, 1, true);
    EXPECT_EQ(ListOf(*e), std::vector<int>{26});
    EXPECT_FALSE(e->resid_element_added);
    EXPECT_EQ(Cleared(*e), std::vector<int>{-74});

    // Forbidden S: Mo is still added as its partner.
    auto s = Decision(16, 0, 0, 1000, -1, -1, {26});
    s->ELEMENT_autoID_SET_FORBIDDEN_P(16, 16);
    Residual(*s, 1.0f, 1, true);
    EXPECT_EQ(ListOf(*s), (std::vector<int>{26, 42}));
    EXPECT_TRUE(s->resid_element_added);
    EXPECT_EQ(Cleared(*s), (std::vector<int>{-16, -42}));
}

TEST(ResidualRules, AFullCallInTheMiddleOfAStepRunLeavesNoTrialElement)
{
    auto e = LinesOnly({MakeEngine()->line_energy(29, 1)});
    SetList(*e, {26});
    const Outcome o = Residual(*e, 1.0f, 3, true);  // the Cu trial: Cu is in the list
    ASSERT_EQ(o.trial_z, 29);
    ASSERT_EQ(ListOf(*e), (std::vector<int>{26, 29}));
    // On this flat spectrum a run of its own adopts nothing.
    EXPECT_TRUE(Residual(*e, 1.0f, 3, false).done);
    EXPECT_EQ(ListOf(*e), std::vector<int>{26});
}

TEST(ResidualRules, NoTrialWithAFullList)
{
    std::vector<int> full;
    for (int z = 40; z < 70; ++z) full.push_back(z);
    auto e = LinesOnly({static_cast<float>(LineEnergy(29, KL3_LINE, nullptr))});
    SetList(*e, full);
    const long before = e->model_spectrum_calls;
    const Outcome o = Residual(*e, 1.0f, 3, true);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(o.trial_z, 0);
    EXPECT_EQ(e->model_spectrum_calls, before);
    EXPECT_EQ(ListOf(*e), full);
    EXPECT_FALSE(e->resid_element_added);
}

TEST(ResidualRules, AnInvalidTrialResidualDecidesNothing)
{
    // Mg K at 1.254 keV. At E0 = 20 kV the trial is taken (its residual is positive); at
    // E0 = 1.5 kV the model comparison has no channels left (up to E0 - 1.5 keV), so its
    // residual is invalid and nothing is adopted.
    const float mg = static_cast<float>(LineEnergy(12, KL3_LINE, nullptr));
    for (float e0 : {20.0f, 1.5f}) {
        auto e = LinesOnly({mg}, e0);
        e->resid_low_energy = 0.1f;
        SetList(*e, {26});
        const long before = e->model_spectrum_calls;
        RunSteps(*e, 1.0f, 3);
        EXPECT_GE(e->model_spectrum_calls - before, 1) << e0;  // the trial was made
        EXPECT_EQ(ListOf(*e), e0 > 9 ? (std::vector<int>{12, 26}) : std::vector<int>{26}) << e0;
    }
}

// ---------------------------------------------------------------- line list

TEST(ResidualSearch, TwoHundredBumpsKeepEveryLeadingLineUnderOneCap)
{
    // 200 narrow lines 0.18 keV apart between 1 and 36.8 keV over a smooth continuum at
    // 40 kV, the background locked to that continuum: the residual holds every line.
    Spectrum continuum(4096, 0.0f);
    for (int c = 30; c < 4000; ++c) continuum[c] = static_cast<float>(50.0 * (40.0 - c * 0.01) / (c * 0.01));
    Spectrum s = continuum;
    for (int i = 0; i < 200; ++i) {
        const double c0 = (1.0 + i * 0.18) / 0.01;
        for (int c = static_cast<int>(c0) - 8; c <= static_cast<int>(c0) + 8; ++c)
            s[c] += static_cast<float>(3000.0 * std::exp(-0.5 * (c - c0) * (c - c0) / 4.0));
    }
    auto e = MakeEngine();
    Load(*e, s, 40);
    SetList(*e, {14});
    std::copy(continuum.begin(), continuum.end(), e->spec_background_locked);
    e->hpd_locked = true;
    const Outcome o = Residual(*e, 0.1f, 3, true);  // the search alone
    ASSERT_FALSE(o.done);
    EXPECT_TRUE(o.lines_found);
    EXPECT_LE(e->resid_line_count, 150);
    EXPECT_EQ(e->resid_line_total, e->resid_line_count);
    // The leading entries are the peaks of the residual, every one of them kept.
    const int peaks = e->peak_list.count;
    ASSERT_GE(peaks, 120);
    ASSERT_LE(peaks, e->resid_line_count);
    for (int i = 1; i <= peaks; ++i)
        EXPECT_FLOAT_EQ(std::fabs(e->resid_lines[i]), e->peak_list.position[i] * 0.01f) << i;
}

TEST(ResidualSearch, NoLinesEndsTheRunAtOnceWithTheModelInSpecSecond)
{
    auto e = MakeEngine();
    Load(*e, Spectrum(4096, 0.0f), 20);
    SetList(*e, {26});
    const Outcome o = Residual(*e, 1.0f, 1, true);
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.lines_found);
    EXPECT_FALSE(o.list_done);
    EXPECT_EQ(e->resid_phase, 0);
    EXPECT_EQ(ListOf(*e), std::vector<int>{26});
}

TEST(ResidualSearch, ResultsAreTheModelAndTheCorrectedSpectrum)
{
    auto e = MakeEngine();
    const Spectrum s = Simulate({{26, 0.6f}, {29, 0.4f}}, 20, 5);
    Load(*e, s, 20);
    SetList(*e, {26, 29});
    Residual(*e, 1.0f, 1, false);
    const std::vector<float> second(e->spec_second, e->spec_second + 4096), work(e->spec_work, e->spec_work + 4096);
    // The model of the list in spec_second: a fresh comparison gives the same model.
    float cp = 0, me = 0, q = 0, ee = 0;
    e->model_spectrum(false, false, false, false, 1, 0.1f, cp, me, q, ee, false, 0);
    for (int c = 100; c < 1800; c += 7) EXPECT_NEAR(second[c], e->spec_second[c], 1 + 0.02f * second[c]) << c;
    EXPECT_EQ(work, std::vector<float>(e->spec_work, e->spec_work + 4096));
    EXPECT_TRUE(e->corrections_applied);
    EXPECT_TRUE(e->escape_on && e->shelf_on && e->tail_on && e->shift_on);
    // The corrections it made are undone with the others of the identification.
    e->ELEMENT_MagicID_CORR_RESET_P();
    EXPECT_EQ(std::vector<float>(e->spec_work, e->spec_work + 4096), s);
    EXPECT_FALSE(e->escape_on || e->shelf_on || e->tail_on || e->shift_on);
}

// ---------------------------------------------------------------- neighbour rule

TEST(ResidualNeighbourRule, AddsTheNextElementBesideAStrongCrOnlyWhenItsLineShows)
{
    // Channels from the program's table, as the engine reads it.
    const double cr = MakeEngine()->line_energy(24, 1), mn = MakeEngine()->line_energy(25, 1);
    struct Case {
        const char* name;
        float threshold;
        double mn_net;  // counts above the background at Mn K-alpha1, in 6.5 x threshold x sqrt(b)
        bool forbidden;
        float gain;
        std::vector<int> list;
        std::vector<int> cleared;
    } cases[] = {
        {"Mn line present", 0.4f, 1.2, false, kGain, {24, 25}, {-25}},
        {"Mn line absent", 0.4f, 0.0, false, kGain, {24}, {}},
        {"Mn line too weak", 0.4f, 0.8, false, kGain, {24}, {}},
        {"threshold 0", 0.0f, 1.2, false, kGain, {24}, {}},
        {"threshold -1", -1.0f, 1.2, false, kGain, {24}, {}},
        {"threshold NaN", std::numeric_limits<float>::quiet_NaN(), 1.2, false, kGain, {24}, {}},
        {"forbidden Mn", 0.4f, 1.2, true, kGain, {24}, {-25}},
        {"lines beyond the spectrum", 0.4f, 1.2, false, 0.001f, {24}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = LinesOnly({});
        e->energy_gain = c.gain;
        SetList(*e, {24});
        if (c.forbidden) e->ELEMENT_autoID_SET_FORBIDDEN_P(25, 25);
        const double b = 100;
        std::fill(std::begin(e->spec_work), std::end(e->spec_work), static_cast<float>(b));
        std::fill(std::begin(e->spec_background), std::end(e->spec_background), static_cast<float>(b));
        std::fill(std::begin(e->spec_second), std::end(e->spec_second), static_cast<float>(b));  // the model
        const long ccr = std::lround(cr / static_cast<double>(c.gain)), cmn = std::lround(mn / static_cast<double>(c.gain));
        if (ccr < 4096) e->spec_work[ccr] = 4 * b;  // (v - b) / b = 3
        const double t = std::isfinite(c.threshold) && c.threshold > 0 ? c.threshold : 0.4;
        if (cmn < 4096) e->spec_work[cmn] = static_cast<float>(b + c.mn_net * 6.5 * t * std::sqrt(b));
        // Nothing else to examine: the step goes straight to the neighbour rule.
        const Outcome o = Residual(*e, c.threshold, 1, true);
        EXPECT_TRUE(o.done);
        EXPECT_EQ(ListOf(*e), c.list);
        EXPECT_EQ(Cleared(*e), c.cleared);
        EXPECT_TRUE(e->neighbour_rule_done || !(c.threshold > 0));
    }
}

TEST(ResidualNeighbourRule, RunsOncePerClearingAndOnlyInModeOne)
{
    const double cr = MakeEngine()->line_energy(24, 1), mn = MakeEngine()->line_energy(25, 1);
    for (int mode : {1, 3}) {
        for (bool done_before : {false, true}) {
            auto e = LinesOnly({});
            SetList(*e, {24});
            e->neighbour_rule_done = done_before;
            std::fill(std::begin(e->spec_work), std::end(e->spec_work), 100.0f);
            std::fill(std::begin(e->spec_background), std::end(e->spec_background), 100.0f);
            std::fill(std::begin(e->spec_second), std::end(e->spec_second), 100.0f);
            e->spec_work[std::lround(cr / static_cast<double>(kGain))] = 400;
            e->spec_work[std::lround(mn / static_cast<double>(kGain))] = 200;
            Residual(*e, 0.4f, mode, true);
            const bool expect = mode == 1 && !done_before;
            EXPECT_EQ(ListOf(*e), expect ? (std::vector<int>{24, 25}) : std::vector<int>{24}) << mode << done_before;
        }
    }
}

// ---------------------------------------------------------------- hostile state

TEST(ResidualRobustness, HostileInputsReturnWithASoundList)
{
    struct Case {
        const char* name;
        float gain, e0, threshold;
        int mode;
        bool nan_channel, zero;
    } cases[] = {
        {"all zero", kGain, 20, 1.0f, 1, false, true},
        {"NaN channel", kGain, 20, 1.0f, 1, true, false},
        {"gain 0", 0.0f, 20, 1.0f, 1, false, false},
        {"E0 0", kGain, 0, 1.0f, 1, false, false},
        {"threshold NaN", kGain, 20, std::numeric_limits<float>::quiet_NaN(), 1, false, false},
        {"threshold -1", kGain, 20, -1.0f, 1, false, false},
        {"mode 7", kGain, 20, 1.0f, 7, false, false},
        {"20 eV", 0.02f, 20, 1.0f, 1, false, false},
    };
    const Spectrum base = Simulate({{26, 0.7f}, {24, 0.3f}}, 20, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spectrum s = c.zero ? Spectrum(4096, 0.0f) : base;
        if (c.nan_channel) s[600] = std::numeric_limits<float>::quiet_NaN();
        for (bool step : {false, true}) {
            auto e = MakeEngine();
            Load(*e, s, c.e0, c.gain);
            SetList(*e, {26});
            if (step)
                EXPECT_GT(RunSteps(*e, c.threshold, c.mode), 0);
            else
                EXPECT_TRUE(Residual(*e, c.threshold, c.mode, false).done);
            std::set<int> seen;
            for (int z : ListOf(*e)) {
                EXPECT_TRUE(z >= 1 && z <= 95) << z;
                EXPECT_TRUE(seen.insert(z).second) << "duplicate " << z;
            }
            EXPECT_LE(e->resid_line_count, 150);
            EXPECT_EQ(e->resid_phase, 0);
        }
    }
}

TEST(ResidualRobustness, AStalePhaseBeyondItsLinesStartsOver)
{
    auto e = LinesOnly({6.4f});
    e->resid_line_total = 0;
    e->resid_line_index = 40;
    e->resid_phase = 6;  // an L trial to undo, on lines that no longer exist
    const Outcome o = Residual(*e, 1.0f, 1, true);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(e->resid_phase, 0);
    e->resid_phase = 1234;  // no phase at all: the call searches
    const Outcome again = Residual(*e, 1.0f, 1, true);
    EXPECT_EQ(e->resid_phase, again.done ? 0 : 2);
}
