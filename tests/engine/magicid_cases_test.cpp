// The identification on specimens it used to get wrong, simulated by the program's own
// simulator with the detector the engine is told about.
#include "magicid_corpus_set.h"
#include "magicid_tables.h"

#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace orvane;

namespace {

using magicid_test::Tables;

struct Specimen {
    const char* name;
    std::vector<int> z;
    std::vector<float> w;
    float e0;
    magicid_corpus::Detector detector;
    float seconds = 100.0f;  // at 5000 counts per second
    // Drawn with the detector's escape, shelf and tail, which the identification's clear switches
    // then correct; otherwise drawn without them (and still handed with the switches clear).
    bool artefacts = false;
};

// The list `ELEMENT_MagicID_Auto_P` (mode 3, one call; level 1 unless said) gives on the engine
// for a spectrum taken at E0 with the detector, the engine told that detector; the run's result
// code goes to `code` where one is handed.
std::vector<int> Identify(Engine& engine, const std::vector<float>& counts, float e0,
                          const magicid_corpus::Detector& detector, int level = 1, std::int32_t* code = nullptr)
{
    Engine* e = &engine;
    std::vector<float> spectrum(kChannels, 0.0f);
    std::copy_n(counts.begin(), std::min<std::size_t>(counts.size(), kChannels), spectrum.begin());
    const float angles[5] = {0.0f, magicid_corpus::kTakeOffDeg * 3.14159265f / 180.0f, 0.0f, 0.0f, 0.0f};
    e->SPECTRUM_TRANSFER_P(spectrum.data(), kChannels, 0.0f, magicid_corpus::kGain, 55.0f * 55.0f, 2.54f, e0, false,
                           angles, detector.values.data(), false, false, false, false, true);
    std::int32_t resultCode = 0, trialZ = 0, addedZ = 0, stageCode = 0;
    float gain = 0.0f, quality = 1.0f, excess = 0.0f;
    bool staysRemoved = false, changed = false, refresh = false, done = true;
    e->ELEMENT_MagicID_Auto_P(level, 3, 0.2f, 0.2f, 0.5f, false, true, true, false, resultCode, gain, trialZ,
                              staysRemoved, addedZ, quality, excess, stageCode, changed, refresh, done);
    if (code) *code = resultCode;
    std::vector<int> list;
    for (int i = 1; i <= std::clamp(e->element_count, 0, kListSize); ++i) list.push_back(e->element_list[i].z);
    return list;
}

// The same on an engine of its own; `switch7` false turns the rare-earth rule off.
std::vector<int> Identify(const std::vector<float>& counts, float e0, const magicid_corpus::Detector& detector,
                          int level = 1, bool switch7 = true)
{
    const magicid_corpus::Table& table = Tables();
    auto e = std::make_unique<Engine>();
    for (int z = 0; z <= 95; ++z) e->DATA_TRANSFER_P(table[z].v, z);
    if (!switch7) e->ELEMENT_MagicID_ModifReset_P(7);
    return Identify(*e, counts, e0, detector, level);
}

// The same for one spectrum of the specimen, its counting noise drawn from `seed`.
std::vector<int> Identify(const Specimen& s, unsigned seed, int level = 1, bool switch7 = true)
{
    Tables();
    return Identify(magicid_corpus::Simulate(s.z, s.w, s.e0, s.artefacts, seed, s.detector, s.seconds), s.e0, s.detector,
                    level, switch7);
}

std::string Text(const std::vector<int>& z)
{
    std::string s;
    for (int v : z) s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}

bool Has(const std::vector<int>& list, int z) { return std::find(list.begin(), list.end(), z) != list.end(); }

// A specimen with the elements its list must hold in every seed and those it must hold in none.
struct ListCase {
    Specimen specimen;
    std::vector<int> expected;
    std::vector<int> refused;
};

void ExpectLists(const std::vector<ListCase>& cases, std::initializer_list<unsigned> seeds)
{
    for (const ListCase& c : cases)
        for (unsigned seed : seeds) {
            const std::vector<int> list = Identify(c.specimen, seed);
            for (int z : c.expected)
                EXPECT_TRUE(Has(list, z)) << c.specimen.name << ", seed " << seed << ": Z " << z << " missing from "
                                          << Text(list);
            for (int z : c.refused)
                EXPECT_FALSE(Has(list, z)) << c.specimen.name << ", seed " << seed << ": Z " << z << " listed in "
                                           << Text(list);
        }
}

}  // namespace

// Each specimen's elements stand clearly in its spectrum; each must be listed, in every seed.
TEST(MagicIdCases, ListsWhatStandsInTheSpectrum)
{
    struct Case {
        Specimen specimen;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        // Pb M and Mo L share the peak at 2.3 keV; O K stands alone at 0.52 keV.
        {{"PbMoO4, thin window, 20 kV", {82, 42, 8}, {0.564f, 0.261f, 0.175f}, 20.0f, magicid_corpus::kThin},
         {82, 42, 8}},
        // 20 000 counts: Ni K-alpha stands some 40 sigma above the continuum.
        {{"steel, Be, 20 kV, 4 s", {26, 24, 28, 25}, {0.72f, 0.18f, 0.08f, 0.02f}, 20.0f, magicid_corpus::kBe, 4.0f},
         {26, 24, 28}},
        {{"Ni 1 wt% in Cu, Be, 20 kV", {29, 28}, {0.99f, 0.01f}, 20.0f, magicid_corpus::kBe}, {29, 28}},
        {{"CaCO3, thin window, 15 kV", {20, 6, 8}, {0.4004f, 0.12f, 0.4796f}, 15.0f, magicid_corpus::kThin},
         {20, 6, 8}},
    };
    for (const Case& c : cases)
        for (unsigned seed : {1u, 2u}) {
            const std::vector<int> list = Identify(c.specimen, seed);
            for (int z : c.expected)
                EXPECT_TRUE(Has(list, z)) << c.specimen.name << ", seed " << seed << ": Z " << z << " missing from "
                                          << Text(list);
        }
}

// Behind a thin window the low-energy end carries the L and M lines of heavier elements, where
// a trial light element always lowers the residual a little: vanadium's L lines (0.45-0.52 keV)
// lie beside the oxygen K line (0.525 keV). A light element stays listed only where its line
// stands clear of the model without it, and the spectra of set T (set A's kind behind a thin
// window) list no boron.
TEST(MagicIdCases, LightElementsOnlyWhereTheirLineStandsClear)
{
    const magicid_corpus::Table& table = Tables();
    struct Case {
        Specimen specimen;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {{"V, thin window, 25 kV", {23}, {1.0f}, 25.0f, magicid_corpus::kThin}, {23}},
        {{"V/Pd/Sm, thin window, 20 kV", {23, 46, 62}, {0.25f, 0.52f, 0.23f}, 20.0f, magicid_corpus::kThin},
         {23, 46, 62}},
    };
    for (const Case& c : cases)
        for (unsigned seed : {1u, 2u}) EXPECT_EQ(Identify(c.specimen, seed), c.expected) << c.specimen.name << ", seed " << seed;
    for (const magicid_corpus::Spectrum& s : magicid_corpus::MakeSet(table, 'T', 12)) {
        const std::vector<int> list = Identify(s.counts, s.e0, s.detector);
        EXPECT_FALSE(Has(list, 5)) << "T" << s.index << " lists boron: " << Text(list);
    }
}

// At low counts a nitride's or carbide's K line stands on the bare background, many times the
// model's counts there but short of the 10 sigma asked of a line beside strong neighbours:
// it must still be listed.
TEST(MagicIdCases, LightLineOnBareBackgroundAtLowCounts)
{
    const std::vector<Specimen> cases = {
        {"La/Re nitride, thin window, 30 kV, 27 s", {57, 75, 7}, {0.44f, 0.50f, 0.06f}, 30.0f, magicid_corpus::kThin, 27.0f},
        {"Nb/Rb nitride, thin window, 25 kV, 5 s", {41, 37, 7}, {0.40f, 0.49f, 0.11f}, 25.0f, magicid_corpus::kThin, 5.0f},
        {"Ta/Eu carbide, thin window, 20 kV, 5 s", {73, 63, 6}, {0.83f, 0.12f, 0.05f}, 20.0f, magicid_corpus::kThin, 5.0f},
    };
    for (const Specimen& c : cases)
        for (unsigned seed : {1u, 2u}) {
            const std::vector<int> list = Identify(c, seed);
            EXPECT_TRUE(Has(list, c.z.back())) << c.name << ", seed " << seed << ": Z " << c.z.back()
                                               << " missing from " << Text(list);
        }
}

// A trace of 1-2 wt% whose principal line stands on the background above 2 keV, some 5-10
// sigma and a good part of the model's counts above the model at a few 100 000 counts, short of
// the 10 sigma and 0.6 of the model's counts asked of a line beside strong neighbours: at level 3,
// where a host asks for traces, it must be listed, and nothing else with it.
TEST(MagicIdCases, TraceOnTheBackgroundIsListed)
{
    struct Case {
        Specimen specimen;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        // Pb L-alpha at 10.55 keV, far from Zn K (8.64 / 9.57 keV).
        {{"Pb 2 wt% in ZnO, thin window, 25 kV, 60 s", {30, 8, 82}, {0.787f, 0.193f, 0.02f}, 25.0f, magicid_corpus::kThin,
          60.0f},
         {8, 30, 82}},
        // Cr K-alpha at 5.41 keV, above the Nb L lines (2.2-2.5 keV).
        {{"Cr 1 wt% in Nb2O5, thin window, 15 kV, 50 s", {41, 8, 24}, {0.692f, 0.298f, 0.01f}, 15.0f,
          magicid_corpus::kThin, 50.0f},
         {8, 24, 41}},
    };
    for (const Case& c : cases)
        for (unsigned seed : {1u, 2u}) {
            std::vector<int> list = Identify(c.specimen, seed, 3);
            std::sort(list.begin(), list.end());
            EXPECT_EQ(list, c.expected) << c.specimen.name << ", seed " << seed << ": " << Text(list);
        }
}

// Th M alpha, beta, gamma (2.996, 3.146, 3.335 keV) lie on Ag L alpha, beta1, beta2 (2.984, 3.151,
// 3.348 keV). At 20-25 kV the beam excites Th's L3 shell (16.30 keV), so a specimen holding Th
// shows its L-alpha at 12.97 keV; where that line is absent, the peak at 3 keV is silver's. A real
// Th specimen keeps Th, beside silver too (silver itself may then be missed: Th's M lines explain
// its peak); so does a real Zr, listed in L (2.04 keV) at 25 kV with its K shell (18.00 keV)
// excited. Beside La-Nd the rare-earth rule (switch 7) takes silver for thorium and uranium
// whatever the spectrum shows; those cases are identified as by a host that wants silver there,
// with the switch off.
TEST(MagicIdCases, LowerSeriesLineWithoutItsHigherSeriesIsALookAlike)
{
    struct Case {
        Specimen specimen;
        std::vector<int> listed, absent;
    };
    const std::vector<Case> cases = {
        {{"La 55, Ag 45 wt%, Be, 25 kV", {57, 47}, {0.55f, 0.45f}, 25.0f, magicid_corpus::kBe}, {47, 57}, {90}},
        {{"Sm 31, Ce 27, Mo 14, Ag 28 wt%, Be, 25 kV", {62, 58, 42, 47}, {0.31f, 0.27f, 0.14f, 0.28f}, 25.0f,
          magicid_corpus::kBe},
         {42, 47, 58, 62},
         {90}},
        {{"Th 60, Fe 40 wt%, Be, 20 kV", {90, 26}, {0.6f, 0.4f}, 20.0f, magicid_corpus::kBe}, {26, 90}, {}},
        {{"Th 30, Ag 20, Cu 50 wt%, Be, 25 kV", {90, 47, 29}, {0.3f, 0.2f, 0.5f}, 25.0f, magicid_corpus::kBe},
         {29, 90},
         {}},
        {{"Zr 40, Ni 60 wt%, Be, 25 kV", {40, 28}, {0.4f, 0.6f}, 25.0f, magicid_corpus::kBe}, {28, 40}, {}},
    };
    for (const Case& c : cases)
        for (unsigned seed : {11u, 12u, 13u}) {
            const bool rare_earths = std::any_of(c.specimen.z.begin(), c.specimen.z.end(),
                                                 [](int z) { return z >= 57 && z <= 60; });
            const std::vector<int> list = Identify(c.specimen, seed, 1, !rare_earths);
            for (int z : c.listed)
                EXPECT_TRUE(Has(list, z)) << c.specimen.name << ", seed " << seed << ": Z " << z << " missing from "
                                          << Text(list);
            for (int z : c.absent)
                EXPECT_FALSE(Has(list, z)) << c.specimen.name << ", seed " << seed << ": Z " << z << " listed in "
                                           << Text(list);
        }
}

// Mo L alpha (2.293 keV) lies on S K alpha (2.307 keV). The first list takes the peak for sulphur;
// the residual assessment adds molybdenum for its L beta and K lines after the removal test has
// judged sulphur against a list without it. Sulphur must be judged again against the list that
// holds molybdenum; where the specimen holds sulphur beside molybdenum, both stay.
TEST(MagicIdCases, LineOfALaterElementJudgesAnEarlierOneAgain)
{
    struct Case {
        Specimen specimen;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {{"Mo 30, Fe 70 wt%, Be, 25 kV", {42, 26}, {0.3f, 0.7f}, 25.0f, magicid_corpus::kBe}, {26, 42}},
        {{"Mo 60, S 40 wt%, Be, 25 kV", {42, 16}, {0.6f, 0.4f}, 25.0f, magicid_corpus::kBe}, {16, 42}},
        {{"Mo 30, S 10, Fe 60 wt%, Be, 25 kV", {42, 16, 26}, {0.3f, 0.1f, 0.6f}, 25.0f, magicid_corpus::kBe},
         {16, 26, 42}},
    };
    for (const Case& c : cases)
        for (unsigned seed : {21u, 22u, 23u}) {
            std::vector<int> list = Identify(c.specimen, seed);
            std::sort(list.begin(), list.end());
            EXPECT_EQ(list, c.expected) << c.specimen.name << ", seed " << seed << ": " << Text(list);
        }
}

// The look-alike check tries each listed element's look-alikes in its place. Trials it does not
// keep must leave no trace: after the check, the model of the list is the model it had before.
// (Putting back only the list left a trial's internal lines and kept results behind; on the
// europium nitrides below the model then changed.)
TEST(MagicIdCases, TrialsThatAreNotKeptLeaveTheModelAsItWas)
{
    const magicid_corpus::Table& table = Tables();
    const Specimen specimens[] = {
        {"Mo 30, Fe 70 wt%, Be, 25 kV", {42, 26}, {0.3f, 0.7f}, 25.0f, magicid_corpus::kBe},
        {"Eu 94, N 6 wt%, thin window, 15 kV", {63, 7}, {0.94f, 0.06f}, 15.0f, magicid_corpus::kThin, 14.0f},
        {"Cl 27, Eu 62, N 11 wt%, thin window, 15 kV", {17, 63, 7}, {0.27f, 0.62f, 0.11f}, 15.0f, magicid_corpus::kThin, 30.0f},
    };
    for (const Specimen& s : specimens) {
        auto e = std::make_unique<Engine>();
        for (int z = 0; z <= 95; ++z) e->DATA_TRANSFER_P(table[z].v, z);
        const std::vector<int> list =
            Identify(*e, magicid_corpus::Simulate(s.z, s.w, s.e0, false, 7u, s.detector, s.seconds), s.e0, s.detector);
        auto model = [](Engine& en) {
            float change = 0, excess = 0, quality = 0, energy = 0;
            en.model_spectrum(false, false, false, false, 1, 0.1f, change, excess, quality, energy, false, 0);
            return std::vector<float>(en.spec_second, en.spec_second + kChannels);
        };
        // The run ends with an evaluation of its list; the check starts from a model of it.
        model(*e);
        auto checked = std::make_unique<Engine>(*e);
        const std::vector<float> before = model(*e);
        ASSERT_FALSE(checked->magicid_swap_check(false)) << s.name << ": the case should keep its list " << Text(list);
        EXPECT_EQ(model(*checked), before) << s.name;
    }
}

// Behind a thin window the M lines of Y, Zr, Rh and Ag (and the minor M lines of the rare
// earths) stand at the K lines of B, C and Ne in strengths the peak model's line ratios do not
// hold: the counts the model leaves there are the listed elements' own, not a light element's,
// a noble gas's or an element's without a stable isotope. A light element of the specimen
// beside them is still listed.
TEST(MagicIdCases, ThinWindowLowLinesOfListedElements)
{
    using Case = ListCase;
    const std::vector<int> light = {5, 6, 7, 8, 9};
    const std::vector<Case> cases = {
        {{"Rh, thin window, 20 kV", {45}, {1.0f}, 20.0f, magicid_corpus::kThin}, {45}, light},
        {{"Rh + Ag, thin window, 20 kV", {45, 47}, {0.5f, 0.5f}, 20.0f, magicid_corpus::kThin}, {45, 47}, light},
        {{"Y, thin window, 25 kV", {39}, {1.0f}, 25.0f, magicid_corpus::kThin}, {39}, light},
        {{"Eu, thin window, 15 kV", {63}, {1.0f}, 15.0f, magicid_corpus::kThin}, {63}, {10}},
        {{"S/Fe/Ge/Pr, thin window, 20 kV", {16, 26, 32, 59}, {0.48f, 0.24f, 0.20f, 0.08f}, 20.0f,
          magicid_corpus::kThin},
         {16, 26, 32, 59},
         {43, 61, 84, 85, 86, 87, 88, 89}},
        {{"NbC, thin window, 15 kV", {41, 6}, {0.886f, 0.114f}, 15.0f, magicid_corpus::kThin}, {41, 6}, {5}},
        {{"Mo2C, thin window, 15 kV", {42, 6}, {0.94f, 0.06f}, 15.0f, magicid_corpus::kThin}, {42, 6}, {5}},
        {{"Rh2O3, thin window, 20 kV", {45, 8}, {0.81f, 0.19f}, 20.0f, magicid_corpus::kThin}, {45, 8}, {5, 6}},
    };
    ExpectLists(cases, {11u, 12u, 13u});
}

// The low-energy shift correction moves the working spectrum's counts below 0.55 keV up (some
// 19 eV at 0.2 keV); the simulator draws its lines at their table energies, where the model holds
// them. The big M lines of Mo, Re, Nb and Os then stand some 20 eV above the model's, and the
// excess above them reaches the C K line in tens of standard deviations: every count of it is the
// listed elements' own, and no light element is listed for it. A light element whose line stands
// beside a listed element's unmodelled line (C K beside the N lines of Th, the M lines of Y) and
// whose excess is centred on its own line is listed.
TEST(MagicIdCases, LightLinesBesideTheListedElementsMovedLines)
{
    using Case = ListCase;
    const std::vector<int> light = {5, 6, 7, 8, 9};
    const std::vector<Case> cases = {
        {{"Mo, thin window, 20 kV", {42}, {1.0f}, 20.0f, magicid_corpus::kThin}, {42}, light},
        {{"Mo 40, Re 60 wt%, thin window, 20 kV", {42, 75}, {0.4f, 0.6f}, 20.0f, magicid_corpus::kThin}, {42, 75}, light},
        {{"Sm 36, Al 10, Th 41, Cl 5, C 8 wt%, thin window, 15 kV", {62, 13, 90, 17, 6}, {0.36f, 0.10f, 0.41f, 0.05f, 0.08f},
          15.0f, magicid_corpus::kThin},
         {6, 13, 17, 62, 90},
         {5, 7, 9}},
        {{"Y 86, Si 8, C 6 wt%, thin window, 30 kV, with escape", {39, 14, 6}, {0.86f, 0.08f, 0.06f}, 30.0f,
          magicid_corpus::kThin, 100.0f, true},
         {6, 14, 39},
         {5, 7, 8, 9}},
    };
    ExpectLists(cases, {31u, 32u, 33u});
}

// Bi M alpha (2.423 keV) and Tc L alpha (2.424 keV) coincide, and so do their beta lines. At 15 kV
// and a few 10 000 counts bismuth, whose L lines the beam does not excite, may be taken for
// technetium, which has no stable isotope: the element that explains the line as well and can
// be in a specimen takes its place.
TEST(MagicIdCases, StableElementInPlaceOfItsUnstableLookAlike)
{
    const Specimen s{"Ge 60, Bi 15, Mg 12, O 13 wt%, thin window, 15 kV, 6 s", {32, 83, 12, 8}, {0.60f, 0.15f, 0.12f, 0.13f},
                     15.0f, magicid_corpus::kThin, 6.0f};
    for (unsigned seed : {41u, 42u, 43u, 44u}) {
        const std::vector<int> list = Identify(s, seed);
        EXPECT_TRUE(Has(list, 83)) << s.name << ", seed " << seed << ": Bi missing from " << Text(list);
        EXPECT_FALSE(Has(list, 43)) << s.name << ", seed " << seed << ": Tc listed in " << Text(list);
    }
}

// Mo L alpha (2.293 keV) lies on S K alpha (2.307 keV). At 30 kV and some 45 000 counts the
// first list may take the peak for sulphur; molybdenum's principal line is then explained, but its
// K alpha line (17.48 keV), which the beam excites, stands unexplained on the background: it calls
// for molybdenum, and sulphur, whose line molybdenum then explains, leaves the list.
TEST(MagicIdCases, HigherSeriesLineCallsForTheHeavierElement)
{
    const Specimen s{"Mo 22, Cu 28, Cl 10, Gd 33, C 7 wt%, thin window, 30 kV, 9 s", {42, 29, 17, 64, 6},
                     {0.22f, 0.28f, 0.10f, 0.33f, 0.07f}, 30.0f, magicid_corpus::kThin, 9.0f};
    for (unsigned seed : {54u, 55u, 56u}) {
        const std::vector<int> list = Identify(s, seed);
        EXPECT_TRUE(Has(list, 42)) << s.name << ", seed " << seed << ": Mo missing from " << Text(list);
        EXPECT_FALSE(Has(list, 16)) << s.name << ", seed " << seed << ": S listed in " << Text(list);
    }
}

// A run judges E0 once, from the end of the continuum, and its stages keep what it settled. On
// spectra of a few seconds at 30 kV, with a count or two per channel near the continuum's end,
// the backgrounds of the quantitative assessment fitted E0 down to 21-26 kV (a Poisson count of
// mean 1 lies at or below its mean three times in four); the run kept that E0, reported it as a
// deviation and judged its list there.
TEST(MagicIdCases, RunKeepsTheE0ItsStartSettled)
{
    const magicid_corpus::Table& table = Tables();
    struct Row {
        float seconds;
        unsigned seed;
    };
    for (const Row& r : {Row{6, 49}, Row{9, 55}, Row{9, 58}, Row{9, 65}, Row{12, 43}}) {
        const std::string name = "Mo 22, Cu 28, Cl 10, Gd 33, C 7 wt%, thin window, 30 kV, " +
                                 std::to_string(static_cast<int>(r.seconds)) + " s, seed " + std::to_string(r.seed);
        const std::vector<float> counts = magicid_corpus::Simulate({42, 29, 17, 64, 6}, {0.22f, 0.28f, 0.10f, 0.33f, 0.07f},
                                                                   30.0f, false, r.seed, magicid_corpus::kThin, r.seconds);
        auto e = std::make_unique<Engine>();
        for (int z = 0; z <= 95; ++z) e->DATA_TRANSFER_P(table[z].v, z);
        std::int32_t code = 0;
        Identify(*e, counts, 30.0f, magicid_corpus::kThin, 1, &code);
        EXPECT_FLOAT_EQ(e->beam_energy, 30.0f) << name;
        EXPECT_FALSE(e->e0_deviation) << name;
        EXPECT_LT(code, 100) << name;
    }
}

// N K (0.392 keV) lies on Ti L-l and L-eta (0.395 and 0.401 keV), lines the model of titanium,
// listed in K, leaves out. What titanium's own L lines put there follows from its L alpha and
// beta lines (0.452 and 0.458 keV) at the table's ratios; the counts beyond that are nitrogen's.
TEST(MagicIdCases, NitrogenBesideTitaniumLLines)
{
    const std::vector<Specimen> cases = {
        {"Ti 85, N 15 wt%, thin window, 25 kV, 20 s", {22, 7}, {0.85f, 0.15f}, 25.0f, magicid_corpus::kThin, 20.0f},
        {"Ti 55, Si 35, N 10 wt%, thin window, 30 kV, 20 s", {22, 14, 7}, {0.55f, 0.35f, 0.10f}, 30.0f,
         magicid_corpus::kThin, 20.0f},
    };
    for (const Specimen& s : cases)
        for (unsigned seed : {61u, 62u, 63u}) {
            const std::vector<int> list = Identify(s, seed);
            EXPECT_TRUE(Has(list, 7)) << s.name << ", seed " << seed << ": N missing from " << Text(list);
        }
    // Without nitrogen the titanium L lines call for none.
    const Specimen ti{"Ti, thin window, 25 kV", {22}, {1.0f}, 25.0f, magicid_corpus::kThin};
    for (unsigned seed : {61u, 62u, 63u}) {
        const std::vector<int> list = Identify(ti, seed);
        EXPECT_FALSE(Has(list, 7)) << ti.name << ", seed " << seed << ": N listed in " << Text(list);
    }
}

// Pt M alpha, beta, gamma (2.048, 2.127, 2.333 keV) lie on Zr L alpha, beta1, gamma1 (2.042,
// 2.124, 2.303 keV). At 15-17 kV the beam excites platinum's L3 shell (11.56 keV), weakly, and not
// zirconium's K shell (18.00 keV): a specimen holding platinum shows Pt L alpha at 9.44 keV, and
// that line, not the residual of the peaks at 2 keV, tells the two apart.
TEST(MagicIdCases, HigherSeriesLineTellsLookAlikesApart)
{
    using Case = ListCase;
    const std::vector<Case> cases = {
        {{"Pt 7, Eu 35, Te 7, Mn 19, S 32 wt%, Be, 15 kV", {78, 63, 52, 25, 16}, {0.07f, 0.35f, 0.07f, 0.19f, 0.32f},
          15.0f, magicid_corpus::kBe},
         {16, 25, 52, 63, 78},
         {40}},
        {{"Pt 5, Fe 70, S 25 wt%, Be, 15 kV", {78, 26, 16}, {0.05f, 0.70f, 0.25f}, 15.0f, magicid_corpus::kBe},
         {16, 26, 78},
         {40}},
        {{"Zr 7, Eu 35, Te 7, Mn 19, S 32 wt%, Be, 15 kV", {40, 63, 52, 25, 16}, {0.07f, 0.35f, 0.07f, 0.19f, 0.32f},
          15.0f, magicid_corpus::kBe},
         {16, 25, 40, 52, 63},
         {78}},
        {{"Zr 5, Fe 70, S 25 wt%, Be, 15 kV", {40, 26, 16}, {0.05f, 0.70f, 0.25f}, 15.0f, magicid_corpus::kBe},
         {16, 26, 40},
         {78}},
        {{"Zr 40, Cu 60 wt%, Be, 17 kV", {40, 29}, {0.4f, 0.6f}, 17.0f, magicid_corpus::kBe}, {29, 40}, {78}},
    };
    ExpectLists(cases, {5u, 7u, 15u});
}

// Ar K alpha (2.957 keV) lies within a FWHM of Ag L alpha (2.984 keV), a line the model of silver
// holds: argon is judged by what its counts add to the model, as every element is, and listed
// from a few wt% on. A noble gas whose line lies on a line the model leaves out (Ne K beside the
// M lines of barium, listed in L, where the counts are nickel's L lines) is not. With
// switch 10 on the noble gases stay out whatever their counts.
TEST(MagicIdCases, NobleGasBesideAModelledLineIsJudgedByItsCounts)
{
    using Case = ListCase;
    const std::vector<Case> cases = {
        {{"Ag 90, Ar 10 wt%, Be, 15 kV", {47, 18}, {0.90f, 0.10f}, 15.0f, magicid_corpus::kBe}, {47, 18}, {}},
        {{"Ag 97, Ar 3 wt%, Be, 15 kV", {47, 18}, {0.97f, 0.03f}, 15.0f, magicid_corpus::kBe}, {47, 18}, {}},
        {{"Ag, Be, 15 kV", {47}, {1.0f}, 15.0f, magicid_corpus::kBe}, {47}, {18}},
        {{"Eu, Be, 15 kV", {63}, {1.0f}, 15.0f, magicid_corpus::kBe}, {63}, {10}},
    };
    ExpectLists(cases, {21u, 22u, 23u});

    const magicid_corpus::Table& table = Tables();
    // Set C's spectrum 63: Ni 9, Ba 56, In 25, O 9 wt% at 10 kV, some 48 000 counts.
    const magicid_corpus::Spectrum c63 = magicid_corpus::MakeSet(table, 'C', 64).back();
    ASSERT_EQ(c63.z, (std::vector<int>{28, 56, 49, 8}));
    const std::vector<int> c63_list = Identify(c63.counts, c63.e0, c63.detector, 1, false);
    EXPECT_FALSE(Has(c63_list, 10)) << "Ni/Ba/In/O: Ne listed in " << Text(c63_list);
    for (unsigned seed : {21u, 22u}) {
        auto e = std::make_unique<Engine>();
        for (int z = 0; z <= 95; ++z) e->DATA_TRANSFER_P(table[z].v, z);
        e->ELEMENT_MagicID_ModifReset_P(10);
        const std::vector<int> list =
            Identify(*e, magicid_corpus::Simulate({47, 18}, {0.9f, 0.1f}, 15.0f, false, seed, magicid_corpus::kBe), 15.0f,
                     magicid_corpus::kBe);
        EXPECT_TRUE(Has(list, 47)) << "switch 10, seed " << seed << ": " << Text(list);
        EXPECT_FALSE(Has(list, 18)) << "switch 10, seed " << seed << ": " << Text(list);
    }
}

// Carbon beside Zr, Nb, Mo or Y behind a thin window stays listed at every level, also where the
// stages list a heavier element for the carbon peak alone (Pd M-zeta at 0.284 keV beside Mo, Po or
// W N lines beside Zr, Rh beside Nb): such an element, which the spectrum above 0.95 keV does
// without, leaves instead of the carbon. Where a listed element's own lines make the low peak (Rh,
// Rh + Ag, Y; Pt and Ta, whose false Pb or Ir gives way to no light element), none is listed.
TEST(MagicIdCases, CarbonBesideAHeavierElementsLowLines)
{
    const std::vector<Specimen> carbides = {
        {"Zr 80, C 20 wt%, thin window, 10 kV", {40, 6}, {0.80f, 0.20f}, 10.0f, magicid_corpus::kThin},
        {"Nb 80, C 20 wt%, thin window, 15 kV", {41, 6}, {0.80f, 0.20f}, 15.0f, magicid_corpus::kThin},
        {"Mo 80, C 20 wt%, thin window, 10 kV", {42, 6}, {0.80f, 0.20f}, 10.0f, magicid_corpus::kThin},
        {"Mo 50, Cu 20, C 30 wt%, thin window, 15 kV", {42, 29, 6}, {0.50f, 0.20f, 0.30f}, 15.0f, magicid_corpus::kThin},
        {"Y 40, Mn 30, C 30 wt%, thin window, 10 kV", {39, 25, 6}, {0.40f, 0.30f, 0.30f}, 10.0f, magicid_corpus::kThin},
    };
    for (const Specimen& s : carbides)
        for (unsigned seed = 1; seed <= 3; ++seed)
            for (int level = 1; level <= 5; ++level) {
                const std::vector<int> list = Identify(s, seed, level);
                EXPECT_TRUE(Has(list, 6)) << s.name << ", seed " << seed << ", level " << level << ": " << Text(list);
            }
    const std::vector<std::pair<Specimen, unsigned>> pure = {
        {{"Rh, thin window, 20 kV", {45}, {1.0f}, 20.0f, magicid_corpus::kThin}, 1},
        {{"Rh + Ag, thin window, 20 kV", {45, 47}, {0.5f, 0.5f}, 20.0f, magicid_corpus::kThin}, 1},
        {{"Y, thin window, 25 kV", {39}, {1.0f}, 25.0f, magicid_corpus::kThin}, 1},
        {{"Pt, thin window, 20 kV", {78}, {1.0f}, 20.0f, magicid_corpus::kThin}, 1},
        {{"Ta, thin window, 15 kV", {73}, {1.0f}, 15.0f, magicid_corpus::kThin}, 3},
    };
    for (const auto& [s, seed] : pure)
        for (int level = 1; level <= 5; ++level) {
            const std::vector<int> list = Identify(s, seed, level);
            for (int light : {5, 6, 7, 8, 9})
                EXPECT_FALSE(Has(list, light)) << s.name << ", level " << level << ": " << Text(list);
        }
}

// A carbon peak beside listed elements whose lines lie within a FWHM of it (Ar L at 0.22 keV,
// Zr's minor M lines, W N at 0.21-0.22 keV) is carbon's where those lines cannot carry it: a
// listed line takes no more than its series' principal line gives it, and elements listed for
// the carbon peak alone (Mo, Au, Hg, Tl beside W at level 5) give way to the carbon. Specimens
// with the same heavier elements and no carbon gain no light element.
TEST(MagicIdCases, CarbonBesideListedLinesThatCannotCarryIt)
{
    const magicid_corpus::Detector thin = magicid_corpus::kThin;
    const std::vector<ListCase> carbon = {
        {{"C 16, O 2, Al 5, Mn 40, Cu 16, Zr 20, Ar 1 wt%, 10 kV", {6, 8, 13, 25, 29, 40, 18},
          {0.16f, 0.02f, 0.05f, 0.40f, 0.16f, 0.20f, 0.01f}, 10.0f, thin},
         {6},
         {}},
        {{"C 16, O 2, Al 5, Mn 39, Cu 16, Zr 20, Ar 2 wt%, 10 kV", {6, 8, 13, 25, 29, 40, 18},
          {0.16f, 0.02f, 0.05f, 0.39f, 0.16f, 0.20f, 0.02f}, 10.0f, thin},
         {6},
         {}},
        {{"C 30, Zr 40, Cu 28, Ar 2 wt%, 10 kV", {6, 40, 29, 18}, {0.30f, 0.40f, 0.28f, 0.02f}, 10.0f, thin}, {6}, {}},
        {{"WC, 14 kV", {74, 6}, {0.939f, 0.061f}, 14.0f, thin}, {6, 74}, {42, 79, 80, 81}},
        {{"WC, 15 kV", {74, 6}, {0.939f, 0.061f}, 15.0f, thin}, {6, 74}, {42, 79, 80, 81}},
    };
    const std::vector<ListCase> without_carbon = {
        {{"Cu 98, Ar 2 wt%, 10 kV", {29, 18}, {0.98f, 0.02f}, 10.0f, thin}, {}, {}},
        {{"Mn 45, Cu 25, Zr 28, Ar 2 wt%, 10 kV", {25, 29, 40, 18}, {0.45f, 0.25f, 0.28f, 0.02f}, 10.0f, thin}, {}, {}},
        {{"W, 14 kV", {74}, {1.0f}, 14.0f, thin}, {}, {}},
        {{"W, 15 kV", {74}, {1.0f}, 15.0f, thin}, {}, {}},
        {{"Zr, 10 kV", {40}, {1.0f}, 10.0f, thin}, {}, {}},
        {{"Mo, 10 kV", {42}, {1.0f}, 10.0f, thin}, {}, {}},
    };
    for (const ListCase& c : carbon)
        for (unsigned seed : {1u, 2u})
            for (int level = 1; level <= 5; ++level) {
                const std::vector<int> list = Identify(c.specimen, seed, level);
                for (int z : c.expected)
                    EXPECT_TRUE(Has(list, z)) << c.specimen.name << ", seed " << seed << ", level " << level << ": Z "
                                              << z << " missing from " << Text(list);
                for (int z : c.refused)
                    EXPECT_FALSE(Has(list, z)) << c.specimen.name << ", seed " << seed << ", level " << level
                                               << ": Z " << z << " listed in " << Text(list);
            }
    for (const ListCase& c : without_carbon)
        for (unsigned seed : {1u, 2u})
            for (int level = 1; level <= 5; ++level) {
                const std::vector<int> list = Identify(c.specimen, seed, level);
                for (int light : {4, 5, 6, 7, 8, 9})
                    EXPECT_FALSE(Has(list, light)) << c.specimen.name << ", seed " << seed << ", level " << level
                                                   << ": " << Text(list);
            }
}
