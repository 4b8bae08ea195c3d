// Tests of the automatic identification driver on simulated spectra of known composition:
// hostile runs, the driver's edge cases, step mode and determinism between runs.
#include "magicid_corpus_set.h"
#include "magicid_tables.h"

#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace orvane;

namespace {

using magicid_test::Tables;

std::unique_ptr<Engine> Fresh()
{
    auto e = std::make_unique<Engine>();
    for (int z = 0; z <= 95; ++z) e->DATA_TRANSFER_P(Tables()[z].v, z);
    return e;
}

std::vector<float> Simulate(const std::vector<int>& z, const std::vector<float>& w, float e0, unsigned seed = 7)
{
    Tables();
    return magicid_corpus::Simulate(z, w, e0, false, seed);
}

struct Geometry {
    int channels = magicid_corpus::kChannels;
    float gain = magicid_corpus::kGain;
    float e0 = 20.0f;
    float takeOffDeg = magicid_corpus::kTakeOffDeg;
    std::array<float, 8> detector = magicid_corpus::kDetector;
    bool artefactFree = false;  // handed with the escape, shelf, tail and shift switches set
};

void Transfer(Engine& e, const std::vector<float>& counts, const Geometry& g)
{
    std::vector<float> spectrum(kChannels, 0.0f);
    std::copy_n(counts.begin(), std::min<std::size_t>(counts.size(), kChannels), spectrum.begin());
    const float angles[5] = {0.0f, g.takeOffDeg * 3.14159265f / 180.0f, 0.0f, 0.0f, 0.0f};
    const bool f = g.artefactFree;
    e.SPECTRUM_TRANSFER_P(spectrum.data(), g.channels, 0.0f, g.gain, 55.0f * 55.0f, 2.54f, g.e0, false, angles,
                          g.detector.data(), f, f, f, f, true);
}

struct Call {
    int level = 1, mode = 3;
    bool step = false, bayes = true, newList = true, fitAbsorption = false;
    // in/out
    std::int32_t resultCode = 0;
    float gain = 0.0f;
    std::int32_t trialZ = 0;
    bool staysRemoved = false;
    std::int32_t addedZ = 0;
    float quality = 1.0f, excess = 0.0f;
    std::int32_t stageCode = -1;
    bool changed = false, refresh = false, done = true;

    void Run(Engine& e)
    {
        e.ELEMENT_MagicID_Auto_P(level, mode, 0.2f, 0.2f, 0.5f, step, bayes, newList, fitAbsorption, resultCode, gain,
                                 trialZ, staysRemoved, addedZ, quality, excess, stageCode, changed, refresh, done);
    }

    // A run from its start to the call that returns done, as a host steps it (one call
    // without step); the number of calls it took.
    int RunToEnd(Engine& e)
    {
        done = true;
        int calls = 0;
        do {
            Run(e);
            ++calls;
        } while (!done && calls < 5000);
        return calls;
    }
};

struct Result {
    std::vector<int> z, series;
    std::vector<float> conc, error;
    float gain = 0;
    std::int32_t resultCode = 0;
    bool operator==(const Result&) const = default;
};

Result Back(Engine& e, const Call& c)
{
    std::int32_t n = 0, z[kListSize] = {}, series[kListSize] = {};
    float conc[kListSize] = {}, error[kListSize] = {};
    e.ELEMENT_MagicID_TRANSFER_BACK_P(n, z, series, conc, error);
    Result r;
    for (int i = 0; i < std::clamp<std::int32_t>(n, 0, kListSize); ++i) {
        r.z.push_back(z[i]);
        r.series.push_back(series[i]);
        r.conc.push_back(conc[i]);
        r.error.push_back(error[i]);
    }
    r.gain = c.gain;
    r.resultCode = c.resultCode;
    return r;
}

// The list invariants: Z 1..95, no duplicate, at most 30 entries, finite concentrations in 0..1.
void ExpectInvariants(Engine& e, const std::string& what)
{
    ASSERT_GE(e.element_count, 0) << what;
    ASSERT_LE(e.element_count, kListSize) << what;
    std::set<int> seen;
    for (int i = 1; i <= e.element_count; ++i) {
        const ElementEntry& entry = e.element_list[i];
        EXPECT_GE(entry.z, 1) << what;
        EXPECT_LE(entry.z, 95) << what;
        EXPECT_TRUE(seen.insert(entry.z).second) << what << ": Z " << entry.z << " twice";
        EXPECT_TRUE(std::isfinite(entry.conc) && entry.conc >= 0.0f && entry.conc <= 1.0f)
            << what << ": Z " << entry.z << " conc " << entry.conc;
    }
}

bool Listed(const Engine& e, int z)
{
    for (int i = 1; i <= e.element_count; ++i)
        if (e.element_list[i].z == z) return true;
    return false;
}

// Iron, chromium and nickel at 20 kV: a steel.
std::vector<float> Steel(unsigned seed = 7) { return Simulate({26, 24, 28}, {0.7f, 0.18f, 0.12f}, 20.0f, seed); }
// Copper and zinc with some lead at 25 kV: a brass.
std::vector<float> Brass(unsigned seed = 11) { return Simulate({29, 30, 82}, {0.6f, 0.35f, 0.05f}, 25.0f, seed); }

}  // namespace

// Hostile input: every run returns, with a finished run and the list invariants.
TEST(MagicIdDriver, HostileRunsReturnWithTheInvariants)
{
    struct Case {
        const char* name;
        std::vector<float> counts;
        Geometry geometry;
        int level = 1, mode = 3;
    };
    std::vector<float> nan = Steel();
    nan[640] = std::nanf("");
    std::vector<float> rebinned(kChannels, 0.0f);
    const std::vector<float> steel = Steel();
    for (int c = 0; c < 2048; ++c) rebinned[c] = steel[2 * c] + steel[2 * c + 1];
    Geometry g0, gainZero, e0Zero, coarse;
    gainZero.gain = 0.0f;
    e0Zero.e0 = 0.0f;
    coarse.channels = 2048;
    coarse.gain = 0.02f;
    std::vector<Case> cases = {
        {"all-zero spectrum", std::vector<float>(kChannels, 0.0f), g0},
        {"NaN channel", nan, g0},
        {"gain 0", steel, gainZero},
        {"E0 0", steel, e0Zero},
        {"2048 channels of 20 eV", rebinned, coarse},
        {"level 9", steel, g0, 9, 3},
        {"mode -3", steel, g0, 1, -3},
        {"mode 1", steel, g0, 1, 1},
        {"mode 2", steel, g0, 1, 2},
    };
    for (const Case& c : cases) {
        auto e = Fresh();
        Transfer(*e, c.counts, c.geometry);
        Call call;
        call.level = c.level;
        call.mode = c.mode;
        call.Run(*e);
        EXPECT_TRUE(call.done) << c.name;
        EXPECT_EQ(call.stageCode, 0) << c.name;
        EXPECT_TRUE(std::isfinite(call.quality) && std::isfinite(call.excess) && std::isfinite(call.gain)) << c.name;
        ExpectInvariants(*e, c.name);
        EXPECT_FALSE(e->pileup_always) << c.name << ": the host's pile-up switch is given back";
        EXPECT_FALSE(e->magicid_running) << c.name;
    }
}

// Below the take-off limit nothing is identified: with a new list the list is emptied (the
// previous spectrum's list must not read as this one's) and quality 0 signals the failure.
TEST(MagicIdDriver, NoTakeOffEmptiesANewList)
{
    auto e = Fresh();
    Transfer(*e, Steel(), Geometry{});
    Call first;
    first.Run(*e);
    ASSERT_GT(e->element_count, 0);
    Geometry flat;
    flat.takeOffDeg = 0.5f;  // sin 0.5 deg < 0.017
    Transfer(*e, Steel(), flat);
    Call call;
    call.quality = 0.8f;
    call.excess = 3.0f;
    call.Run(*e);
    EXPECT_TRUE(call.done);
    EXPECT_EQ(call.quality, 0.0f);
    EXPECT_EQ(call.excess, 0.0f);
    EXPECT_EQ(e->element_count, 0);
}

// Modes other than 1..3 (also negative) are refused: list, result code and thresholds stay.
TEST(MagicIdDriver, ModesOutsideOneToThreeAreRefused)
{
    auto e = Fresh();
    Transfer(*e, Steel(), Geometry{});
    Call first;
    first.Run(*e);
    const Result before = Back(*e, first);
    ASSERT_FALSE(before.z.empty());
    for (int mode : {0, 4, -4, 17}) {
        Call call;
        call.mode = mode;
        call.resultCode = 77;
        call.done = true;
        call.step = true;
        call.Run(*e);
        EXPECT_TRUE(call.done) << mode;
        EXPECT_EQ(call.resultCode, 77) << mode;
        Result after = Back(*e, call);
        after.gain = before.gain;
        after.resultCode = before.resultCode;
        EXPECT_EQ(after, before) << mode;
        EXPECT_FALSE(e->pileup_always) << mode;
    }
}

// Levels: a negative level on an engine whose thresholds were never set takes level 0's row
// (the program-start zeros would remove every element in the Bayes stage); afterwards a
// negative level keeps the last thresholds. Above 6 a level counts as 6 with step and as 5
// without.
TEST(MagicIdDriver, LevelTable)
{
    auto e = Fresh();
    Transfer(*e, Steel(), Geometry{});
    Call fresh;
    fresh.level = -1;
    fresh.Run(*e);
    EXPECT_FLOAT_EQ(e->magicid_recass_threshold, 0.15f);
    EXPECT_FLOAT_EQ(e->magicid_residual_threshold, 1.0f);
    EXPECT_FLOAT_EQ(e->magicid_sigma_factor, 5.0f);
    EXPECT_FLOAT_EQ(e->magicid_bayes_threshold, 0.3f);  // level 0 in mode 3
    for (int z : {24, 26, 28}) EXPECT_TRUE(Listed(*e, z)) << z;

    Call five;
    five.level = 9;
    five.Run(*e);
    EXPECT_FLOAT_EQ(e->magicid_recass_threshold, -0.03f);
    EXPECT_FLOAT_EQ(e->magicid_residual_threshold, 0.4f);
    EXPECT_FLOAT_EQ(e->magicid_sigma_factor, 1.0f);
    EXPECT_FLOAT_EQ(e->magicid_bayes_threshold, 1.0f);

    Call keep;
    keep.level = -3;
    keep.Run(*e);
    EXPECT_FLOAT_EQ(e->magicid_recass_threshold, -0.03f);

    Call six;
    six.level = 9;
    six.step = true;
    six.Run(*e);  // first step call: the list is built with the thresholds of level 6
    EXPECT_FLOAT_EQ(e->magicid_recass_threshold, -0.07f);
    EXPECT_FLOAT_EQ(e->magicid_residual_threshold, 0.01f);
    EXPECT_FLOAT_EQ(e->magicid_sigma_factor, 0.5f);
    EXPECT_FLOAT_EQ(e->magicid_bayes_threshold, 1.0f);

    Call zero;
    zero.level = 0;
    zero.mode = 1;
    zero.Run(*e);
    EXPECT_FLOAT_EQ(e->magicid_bayes_threshold, 0.05f);  // level 0 outside mode 3
}

// Mode -3 runs as mode 3 with the pile-up correction for the run, and gives the host's
// switch back at the end.
TEST(MagicIdDriver, NegativeModeSwitchesPileUpForTheRunOnly)
{
    auto e = Fresh();
    Transfer(*e, Steel(), Geometry{});
    e->pileup_always_magicid = false;
    Call call;
    call.mode = -3;
    call.step = true;
    call.Run(*e);
    EXPECT_TRUE(e->pileup_always);  // during the run
    for (int i = 0; i < 2000 && !call.done; ++i) call.Run(*e);
    ASSERT_TRUE(call.done);
    EXPECT_FALSE(e->pileup_always);
    e->pileup_always_magicid = true;
    Call again;
    again.mode = 2;
    again.Run(*e);
    EXPECT_TRUE(e->pileup_always);
}

// Mode 1 with step goes on after the list building like the other modes (its first call reports
// the list with the run not done); the quick list of the rule-based candidates with a
// deconvolution is mode 2 without the Bayes stage, which ends in the call after the list.
TEST(MagicIdDriver, ModeOneWithStepGoesOnAndModeTwoGivesTheQuickList)
{
    {
        auto e = Fresh();
        Transfer(*e, Steel(), Geometry{});
        Call call;
        call.mode = 1;
        call.step = true;
        call.Run(*e);
        EXPECT_FALSE(call.done);
        EXPECT_EQ(call.stageCode, 1);
        for (int z : {24, 26, 28}) EXPECT_TRUE(Listed(*e, z)) << z;
    }
    auto e = Fresh();
    Transfer(*e, Steel(), Geometry{});
    Call quick;
    quick.mode = 2;
    quick.bayes = false;
    quick.step = true;
    quick.Run(*e);
    EXPECT_FALSE(quick.done);
    EXPECT_EQ(quick.stageCode, 1);
    quick.Run(*e);
    EXPECT_TRUE(quick.done);
    EXPECT_TRUE(quick.refresh);
    for (int z : {24, 26, 28}) EXPECT_TRUE(Listed(*e, z)) << z;
    EXPECT_FALSE(e->corrections_applied);
}

// Step mode walks the one call's stages: per sweep the list (1), the Bayes passes (2, the first
// reported even when it removes nothing), a call that only added titanium or barium (0), one
// pass of the removal test (3), the residual assessment (4), and the quantitative assessment,
// which reports 5 where a second sweep follows (starting again at 1) and ends the run with 0.
// After each call but a list building, the elements the call took out (Z) and put in (-Z),
// read back one by one, lead from the list before the call to the list after it.
TEST(MagicIdDriver, StepModeWalksTheStagesInOrder)
{
    struct Case {
        std::vector<float> counts;
        float e0;
        magicid_corpus::Detector detector = magicid_corpus::kBe;
    };
    Tables();
    // Na-Eu-Ca behind a thin window: manganese comes in for europium, and a second sweep follows.
    const Case naEuCa{magicid_corpus::Simulate({11, 63, 20}, {0.3231f, 0.5396f, 0.1373f}, 20.0f, false, 400040,
                                               magicid_corpus::kThin),
                      20.0f, magicid_corpus::kThin};
    for (const Case& c : {Case{Steel(), 20.0f}, Case{Brass(), 25.0f}, naEuCa}) {
        auto e = Fresh();
        Transfer(*e, c.counts, Geometry{.e0 = c.e0, .detector = c.detector.values, .artefactFree = true});
        Call call;
        call.step = true;
        std::vector<int> codes;
        int calls = 0;
        auto listed = [&] {
            std::set<int> z;
            for (int i = 1; i <= std::clamp(e->element_count, 0, kListSize); ++i) z.insert(e->element_list[i].z);
            return z;
        };
        do {
            std::set<int> followed = listed();
            call.Run(*e);
            ++calls;
            codes.push_back(call.stageCode);
            ExpectInvariants(*e, "step " + std::to_string(calls));
            std::int32_t z = 0;
            for (int k = 0; k < 200; ++k) {
                e->ELEMENT_MagicID_Elements_Cleared_BACK_P(z);
                if (z == 0) break;
                if (z > 0) followed.erase(z);
                else followed.insert(-z);
            }
            if (call.stageCode != 1)
                EXPECT_EQ(followed, listed()) << "call " << calls << ", stage " << call.stageCode;
        } while (!call.done && calls < 2000);
        ASSERT_TRUE(call.done) << "no end after 2000 calls";
        std::string walk;
        for (int c : codes) walk += std::to_string(c);
        // One sweep: 1, 2 at least once, perhaps 0, then 3 and 4; the run ends with 0 after
        // the last sweep, a 5 between two sweeps.
        const std::string sweep = "12+0?34";
        EXPECT_TRUE(std::regex_match(walk, std::regex(sweep + "(5" + sweep + ")?0"))) << walk;
    }
}

// Step mode runs the one call's identification: a host that steps a run to its end, in any
// mode, ends with the list, concentrations, evaluation and codes of the same run in one call,
// bit for bit. Specimens behind beryllium and behind a thin window, handed as the simulator drew
// them (without artefacts); in one of them the first sweep leaves an excess, and a second sweep
// follows.
TEST(MagicIdDriver, StepRunEndsWithTheOneCallResult)
{
    struct Specimen {
        const char* name;
        std::vector<int> z;
        std::vector<float> w;
        float e0;
        magicid_corpus::Detector detector;
        unsigned seed = 23;
    };
    const std::vector<Specimen> specimens = {
        {"steel with 2 wt% Mn", {26, 24, 28, 25}, {0.70f, 0.18f, 0.10f, 0.02f}, 20.0f, magicid_corpus::kBe},
        {"Al-Si-Ti-Fe oxide, thin window", {8, 14, 13, 22, 26}, {0.45f, 0.25f, 0.15f, 0.10f, 0.05f}, 15.0f,
         magicid_corpus::kThin},
        {"brass with lead", {29, 30, 82}, {0.6f, 0.35f, 0.05f}, 25.0f, magicid_corpus::kBe},
        {"Na-Eu-Ca, thin window", {11, 63, 20}, {0.3231f, 0.5396f, 0.1373f}, 20.0f, magicid_corpus::kThin, 400040},
    };
    bool secondSweep = false;
    struct Outcome {
        Result list;
        std::vector<float> evaluated;  // the last evaluation's concentrations of the list
        float quality = 0, excess = 0;
        bool operator==(const Outcome&) const = default;
    };
    for (const Specimen& sp : specimens) {
        Tables();
        const std::vector<float> counts = magicid_corpus::Simulate(sp.z, sp.w, sp.e0, false, sp.seed, sp.detector);
        Geometry g;
        g.e0 = sp.e0;
        g.detector = sp.detector.values;
        g.artefactFree = true;
        for (int mode : {1, 2, 3, -3}) {
            for (int level : {0, 1, 3, 5}) {
                const std::string what =
                    std::string(sp.name) + ", mode " + std::to_string(mode) + ", level " + std::to_string(level);
                auto run = [&](bool step, int& calls) {
                    auto e = Fresh();
                    Transfer(*e, counts, g);
                    Call c;
                    c.mode = mode;
                    c.level = level;
                    c.step = step;
                    calls = 0;
                    c.done = true;
                    do {
                        c.Run(*e);
                        ++calls;
                        if (c.stageCode == 5) secondSweep = true;
                    } while (!c.done && calls < 5000);
                    Outcome o;
                    o.list = Back(*e, c);
                    for (int i = 1; i <= std::clamp(e->element_count, 0, kListSize); ++i)
                        o.evaluated.push_back(e->result_conc[i]);
                    o.quality = c.quality;
                    o.excess = c.excess;
                    EXPECT_TRUE(c.done) << what << (step ? ", stepped" : "");
                    EXPECT_EQ(c.stageCode, 0) << what << (step ? ", stepped" : "");
                    return o;
                };
                int oneCalls = 0, stepCalls = 0;
                const Outcome one = run(false, oneCalls);
                const Outcome stepped = run(true, stepCalls);
                EXPECT_EQ(oneCalls, 1) << what;
                EXPECT_GT(stepCalls, 1) << what;
                EXPECT_TRUE(stepped == one) << what << ": stepped list " << ::testing::PrintToString(stepped.list.z)
                                            << " against " << ::testing::PrintToString(one.list.z);
            }
        }
    }
    EXPECT_TRUE(secondSweep) << "no stepped run went through a second sweep";
}

// The same with the other switches: a run from the host's list (new_list clear, the list with a
// false entry), without the Bayes stage, with the absorption fit, and with artefacts handed
// uncorrected (the run takes them off with its factors), after a run on another spectrum (a
// stepped one left unfinished, or a whole one); and a stepped run at level 6 (a stepped
// run's only level) comes to its end with a sound list.
TEST(MagicIdDriver, StepRunWithTheOtherSwitchesEndsWithTheOneCallResult)
{
    Tables();
    const std::vector<int> z = {26, 24, 28, 25};
    const std::vector<float> w = {0.70f, 0.18f, 0.10f, 0.02f};
    const std::vector<float> clean = magicid_corpus::Simulate(z, w, 20.0f, false, 31);
    const std::vector<float> drawn = magicid_corpus::Simulate(z, w, 20.0f, true, 31);
    struct Case {
        const char* name;
        int mode;
        bool bayes = true, newList = true, fitAbsorption = false, artefacts = false;
        int before = 0;  // calls of a stepped run on the brass before (-1: a whole run)
    };
    const Case cases[] = {
        {"host list, mode 3", 3, true, false},
        {"host list, mode 1", 1, true, false},
        {"no Bayes stage, mode 3", 3, false},
        {"no Bayes stage, mode 2", 2, false},
        {"absorption fit", 3, true, true, true},
        {"artefacts taken off by the run", 3, true, true, false, true},
        {"after a stepped run on another spectrum, left unfinished", 3, true, true, false, false, 4},
        {"after a whole run on another spectrum", 1, true, true, false, false, -1},
    };
    for (const Case& c : cases) {
        auto run = [&](bool step) {
            auto e = Fresh();
            if (c.before != 0) {
                Transfer(*e, Brass(), Geometry{.e0 = 25.0f, .artefactFree = true});
                Call other;
                other.step = c.before > 0;
                for (int i = 0; i < std::abs(c.before); ++i) other.Run(*e);
            }
            Geometry g;
            g.artefactFree = !c.artefacts;
            Transfer(*e, c.artefacts ? drawn : clean, g);
            const std::int32_t list[kListSize] = {24, 26, 28, 29};  // copper is not in the specimen
            const std::int32_t series[kListSize] = {1, 1, 1, 1};
            const float zeros[kListSize] = {};
            const bool no[kListSize] = {};
            e->ELEMENTS_TRANSFER_P(4, list, series, zeros, zeros, no, false, zeros, no, zeros);
            Call call;
            call.mode = c.mode;
            call.bayes = c.bayes;
            call.newList = c.newList;
            call.fitAbsorption = c.fitAbsorption;
            call.step = step;
            call.RunToEnd(*e);
            EXPECT_TRUE(call.done) << c.name;
            std::vector<float> evaluated(e->result_conc + 1, e->result_conc + 1 + std::clamp(e->element_count, 0, kListSize));
            std::vector<float> angles(e->geometry_angles, e->geometry_angles + 6);
            return std::make_tuple(Back(*e, call), evaluated, call.quality, call.excess, angles);
        };
        const auto one = run(false);
        const auto stepped = run(true);
        EXPECT_TRUE(stepped == one) << c.name << ": stepped list " << ::testing::PrintToString(std::get<0>(stepped).z)
                                    << " against " << ::testing::PrintToString(std::get<0>(one).z);
    }

    auto e = Fresh();
    Transfer(*e, clean, Geometry{.artefactFree = true});
    Call six;
    six.level = 6;
    six.step = true;
    EXPECT_GT(six.RunToEnd(*e), 1);
    EXPECT_TRUE(six.done);
    EXPECT_EQ(six.stageCode, 0);
    ExpectInvariants(*e, "level 6");
    for (int zz : {24, 26, 28}) EXPECT_TRUE(Listed(*e, zz)) << zz;
}

// Titanium / barium: a weak titanium gets barium beside it (and the pair is kept together),
// a strong one does not, whatever quality the host passes.
TEST(MagicIdDriver, TitaniumBariumRule)
{
    struct Case {
        float tiConc;
        float hostQuality;
        bool baAdded;
    };
    for (const Case& c : {Case{0.03f, 1.0f, true}, Case{0.5f, 0.0f, false}, Case{0.5f, 1.0f, false}}) {
        auto e = Fresh();
        Transfer(*e, Simulate({22, 26}, {0.5f, 0.5f}, 20.0f), Geometry{});
        const std::int32_t z[kListSize] = {22, 26};
        const std::int32_t series[kListSize] = {1, 1};
        const float zeros[kListSize] = {};
        const bool no[kListSize] = {};
        e->ELEMENTS_TRANSFER_P(2, z, series, zeros, zeros, no, false, zeros, no, zeros);
        e->element_list[1].conc = c.tiConc;
        e->element_list[2].conc = 1.0f - c.tiConc;
        Call call;
        call.newList = false;
        call.bayes = false;
        call.step = true;
        call.quality = c.hostQuality;
        call.Run(*e);
        EXPECT_EQ(Listed(*e, 56), c.baAdded) << c.tiConc << " " << c.hostQuality;
        if (c.baAdded) {
            EXPECT_EQ(e->overlap_pair_mode, 3);
            EXPECT_EQ(call.stageCode, 0);
            EXPECT_FALSE(call.done);
        }
        ExpectInvariants(*e, "Ti/Ba");
    }
}

// Switch 10 keeps the noble gases out at the start of every run.
TEST(MagicIdDriver, SwitchTenForbidsTheNobleGases)
{
    auto e = Fresh();
    Transfer(*e, Steel(), Geometry{});
    Call plain;
    plain.mode = 1;
    plain.step = true;
    plain.Run(*e);
    for (int z : {10, 18, 36, 54, 86}) EXPECT_FALSE(e->autoid_forbidden[z]) << z;
    e->magicid_switches[10] = true;
    Call call;
    call.mode = 1;
    call.step = true;
    call.Run(*e);
    for (int z : {10, 18, 36, 54, 86}) EXPECT_TRUE(e->autoid_forbidden[z]) << z;
}

// After a full run the calibration is the one of the start, while `gain` carries the
// optimised gain, and the spectrum is the transferred one again.
TEST(MagicIdDriver, RunLeavesCalibrationAndSpectrum)
{
    auto e = Fresh();
    const std::vector<float> steel = Steel();
    Transfer(*e, steel, Geometry{});
    std::vector<float> transferred(e->spec_work, e->spec_work + kChannels);
    Call call;
    call.Run(*e);
    EXPECT_EQ(e->energy_gain, magicid_corpus::kGain);
    EXPECT_NEAR(call.gain, magicid_corpus::kGain, 0.005f * magicid_corpus::kGain);
    e->ELEMENT_MagicID_CORR_RESET_P();
    EXPECT_TRUE(std::equal(transferred.begin(), transferred.end(), e->spec_work));
    EXPECT_FALSE(e->magicid_running);
    EXPECT_FALSE(e->e0_trusted);
}

// Nothing of a run reaches the next: A, B, A give the same A twice, and so does an A after
// a step run on B aborted after three calls.
TEST(MagicIdDriver, RunsDoNotInheritState)
{
    auto e = Fresh();
    const std::vector<float> a = Steel();
    const std::vector<float> b = Brass();
    auto full = [&](const std::vector<float>& counts, float e0) {
        Geometry g;
        g.e0 = e0;
        Transfer(*e, counts, g);
        Call call;
        call.Run(*e);
        EXPECT_TRUE(call.done);
        return Back(*e, call);
    };
    const Result first = full(a, 20.0f);
    const Result brass = full(b, 25.0f);
    EXPECT_NE(first, brass);
    EXPECT_EQ(full(a, 20.0f), first);

    Geometry g;
    g.e0 = 25.0f;
    Transfer(*e, b, g);
    Call step;
    step.step = true;
    for (int i = 0; i < 3; ++i) step.Run(*e);
    EXPECT_FALSE(step.done);
    EXPECT_EQ(full(a, 20.0f), first);
}

// Wished elements come back after the residual stage, but only those with atomic data: a
// wish for Z 96..100 never puts such an element into the list.
TEST(MagicIdDriver, WishedElementsAboveNinetyFiveStayOut)
{
    auto e = Fresh();
    Transfer(*e, Steel(), Geometry{});
    e->ELEMENT_autoID_SET_WISHED_P(96, 100);
    e->ELEMENT_autoID_SET_WISHED_P(29, 29);
    Call call;
    call.Run(*e);
    EXPECT_TRUE(call.done);
    ExpectInvariants(*e, "wished 96..100");
    EXPECT_TRUE(Listed(*e, 29));  // a wished element with data is kept
    for (int z : {24, 26, 28}) EXPECT_TRUE(Listed(*e, z)) << z;
}

// The closing check of a run: an entry whose principal line another listed element's line
// covers (S K alpha 2.307 keV under Mo L alpha 2.293 keV) leaves the list when the model does as
// well without it, whether or not the last evaluation gave it a concentration (the removal test
// judged it against the list's model as it stood then); the element whose line it is stays. Where
// the specimen holds sulphur, the model needs it and it stays.
TEST(MagicIdDriver, ClosingCheckRemovesEntriesAnotherElementExplains)
{
    struct Case {
        int zeroZ;         // entry whose result concentration is 0
        float otherConc;   // result concentration of the other entries
        bool sulfurKept;
        bool molybdenumKept;
        float sulfur = 0;  // weight fraction of sulphur in the specimen
    };
    for (const Case& c : {Case{16, 0.3f, false, true}, Case{0, 0.3f, false, true}, Case{0, 0.3f, true, true, 0.1f}}) {
        auto e = Fresh();
        const std::vector<float> counts = c.sulfur > 0
                                              ? Simulate({26, 42, 16}, {0.6f, 0.3f, c.sulfur}, 20.0f)
                                              : Simulate({26, 42}, {0.7f, 0.3f}, 20.0f);
        Transfer(*e, counts, Geometry{});
        const std::int32_t z[kListSize] = {16, 26, 42};
        const std::int32_t series[kListSize] = {1, 1, 2};
        const float zeros[kListSize] = {};
        const bool no[kListSize] = {};
        e->ELEMENTS_TRANSFER_P(3, z, series, zeros, zeros, no, false, zeros, no, zeros);
        for (int i = 1; i <= 3; ++i) {
            e->element_list[i].conc = 0.3f;
            e->result_conc[i] = e->element_list[i].z == c.zeroZ ? 0.0f : c.otherConc;
            e->recass_judged[e->element_list[i].z] = true;  // every entry went through the removal test
        }
        const bool removed = e->magicid_final_check(false);
        EXPECT_EQ(Listed(*e, 16), c.sulfurKept) << c.zeroZ;
        EXPECT_EQ(Listed(*e, 42), c.molybdenumKept) << c.zeroZ;
        EXPECT_TRUE(Listed(*e, 26)) << c.zeroZ;
        EXPECT_EQ(removed, !c.sulfurKept || !c.molybdenumKept) << c.zeroZ;
        ExpectInvariants(*e, "closing check");
    }
}

// Aluminium K alpha (1.487 keV) lies on Br L alpha (1.481 keV). In a bromine specimen without
// aluminium the closing check takes aluminium out of the list, though the removal test judged it,
// unless switch 5 (aluminium beside bromine stays below 19 kV) keeps it.
TEST(MagicIdDriver, ClosingCheckJudgesAluminiumBesideBromineUnlessSwitchFiveKeepsIt)
{
    for (const bool switch5 : {true, false}) {
        auto e = Fresh();
        if (!switch5) e->ELEMENT_MagicID_ModifReset_P(5);
        e->magicid_set_level(1, 3);  // the removal test's threshold of level 1
        Geometry g;
        g.e0 = 15.0f;
        Transfer(*e, Simulate({35, 20, 28}, {0.4f, 0.4f, 0.2f}, 15.0f), g);
        const std::int32_t z[kListSize] = {13, 20, 28, 35};
        const std::int32_t series[kListSize] = {1, 1, 1, 2};
        const float zeros[kListSize] = {};
        const bool no[kListSize] = {};
        e->ELEMENTS_TRANSFER_P(4, z, series, zeros, zeros, no, false, zeros, no, zeros);
        for (int i = 1; i <= 4; ++i) {
            e->element_list[i].conc = 0.25f;
            e->result_conc[i] = 0.25f;
            e->recass_judged[e->element_list[i].z] = true;
        }
        e->magicid_final_check(false);
        EXPECT_EQ(Listed(*e, 13), switch5) << "switch 5 " << switch5;
        for (int zz : {20, 28, 35}) EXPECT_TRUE(Listed(*e, zz)) << zz << ", switch 5 " << switch5;
        ExpectInvariants(*e, "closing check, Al beside Br");
    }
}

// The closing check judges the entries the removal test never saw (added by the later stages):
// strontium, which the iron-molybdenum spectrum lacks, leaves the list then; once judged by the
// removal test it is not judged again, and the present elements stay either way.
TEST(MagicIdDriver, ClosingCheckJudgesEntriesAddedAfterTheRemovalTest)
{
    for (const bool judged : {false, true}) {
        auto e = Fresh();
        Transfer(*e, Simulate({26, 42}, {0.7f, 0.3f}, 20.0f), Geometry{});
        const std::int32_t z[kListSize] = {26, 38, 42};
        const std::int32_t series[kListSize] = {1, 2, 2};
        const float zeros[kListSize] = {};
        const bool no[kListSize] = {};
        e->ELEMENTS_TRANSFER_P(3, z, series, zeros, zeros, no, false, zeros, no, zeros);
        for (int i = 1; i <= 3; ++i) e->result_conc[i] = e->element_list[i].conc = 0.3f;
        e->magicid_recass_threshold = 0.15f;
        e->recass_judged[26] = e->recass_judged[42] = true;
        e->recass_judged[38] = judged;
        EXPECT_EQ(e->magicid_final_check(false), !judged);
        EXPECT_EQ(Listed(*e, 38), judged);
        EXPECT_TRUE(Listed(*e, 26));
        EXPECT_TRUE(Listed(*e, 42));
        ExpectInvariants(*e, "closing check, unjudged");
    }
}

// The look-alike check: at 10 kV a Ca-Ta-Nb-Sr specimen shows Ta M alpha (1.710 keV) and Sr L
// alpha (1.806 keV) as one blend, which a list with Rb L alpha (1.694 keV) and W M alpha
// (1.775 keV) in their places also covers; one look-alike (Rb for Ta) or both are exchanged
// for the elements of the specimen, and the true list stays as it is.
TEST(MagicIdDriver, LookAlikeCheckExchangesBlendedLines)
{
    struct Case {
        std::vector<int> list;
        bool exchanged;
    };
    const std::vector<int> truth = {20, 38, 41, 73};
    const auto spectrum = Simulate({20, 73, 41, 38}, {0.23f, 0.22f, 0.36f, 0.19f}, 10.0f);
    for (const Case& c : {Case{{20, 37, 41, 74}, true}, Case{{20, 37, 41, 38}, true}, Case{truth, false}}) {
        auto e = Fresh();
        Transfer(*e, spectrum, Geometry{.e0 = 10.0f});
        std::int32_t z[kListSize] = {}, series[kListSize] = {};
        for (std::size_t i = 0; i < c.list.size(); ++i) {
            z[i] = c.list[i];
            series[i] = e->new_entry_series(c.list[i]);
        }
        const float zeros[kListSize] = {};
        const bool no[kListSize] = {};
        e->ELEMENTS_TRANSFER_P(static_cast<std::int32_t>(c.list.size()), z, series, zeros, zeros, no, false, zeros,
                               no, zeros);
        const std::string what = "list starting with Z " + std::to_string(c.list[1]);
        EXPECT_EQ(e->magicid_swap_check(false), c.exchanged) << what;
        std::vector<int> listed;
        for (int i = 1; i <= e->element_count; ++i) listed.push_back(e->element_list[i].z);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, truth) << what;
        ExpectInvariants(*e, "look-alike check");
    }
}
