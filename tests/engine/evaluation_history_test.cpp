// An evaluation must not depend on the spectra and lists evaluated before it: the count of
// unstable evaluations and the results kept for their averaging belong to one spectrum and
// one element list. Spectra from the program's own simulator, evaluated as a host does.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

namespace {

using simspec::Part;
using simspec::Window;

const std::vector<Part> kSteel = {{26, 0.72f}, {24, 0.18f}, {28, 0.08f}, {25, 0.02f}};
const std::vector<std::pair<int, int>> kSteelList = {{24, 1}, {25, 1}, {26, 1}, {28, 1}};
const std::vector<Part> kFeNi = {{26, 0.70f}, {28, 0.30f}};
const std::vector<std::pair<int, int>> kFeNiList = {{26, 1}, {28, 1}};

class EvaluationHistory : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        enginetest::TransferGeneratedTablesToEngine();
        steel = new std::vector<float>(simspec::Simulate(kSteel, 20, Window::Be, 5));
        feni = new std::vector<float>(simspec::Simulate(kFeNi, 20, Window::Be, 2302));
    }
    static void TearDownTestSuite()
    {
        delete steel;
        delete feni;
        steel = feni = nullptr;
    }
    static simspec::Evaluation Alone(const std::vector<float>& s, const std::vector<std::pair<int, int>>& list)
    {
        auto e = simspec::FreshEngine();
        simspec::Transfer(*e, s, 20, Window::Be);
        simspec::List(*e, list);
        return simspec::Evaluate(*e);
    }
    static inline std::vector<float>* steel = nullptr;
    static inline std::vector<float>* feni = nullptr;
};

void ExpectSame(const simspec::Evaluation& got, const simspec::Evaluation& want, const char* what)
{
    ASSERT_EQ(got.conc.size(), want.conc.size()) << what;
    for (size_t i = 0; i < want.conc.size(); ++i)
        EXPECT_NEAR(got.conc[i], want.conc[i], 0.001) << what << ", entry " << i + 1;
}

// Fourteen evaluations of a steel, each ending with a warning (the host hands a start
// composition of equal parts before each), then a Fe/Ni spectrum: the Fe/Ni result is the one
// it gives alone (within 0.1 wt%), not a mixture with the steel's.
TEST_F(EvaluationHistory, ANewSpectrumStartsAFreshCount)
{
    const auto first = Alone(*feni, kFeNiList);
    ASSERT_NEAR(first.conc[0], 0.70, 0.02);

    auto e = simspec::FreshEngine();
    int warnings = 0;
    const float equal[30] = {0.25f, 0.25f, 0.25f, 0.25f};
    for (int k = 0; k < 14; ++k) {
        simspec::Transfer(*e, *steel, 20, Window::Be);
        simspec::List(*e, kSteelList);
        e->WEIGHT_FRACTIONS_TRANSFER_P(equal);
        warnings += simspec::Evaluate(*e).warning ? 1 : 0;
    }
    EXPECT_GE(e->quant_iteration, 12) << "the steel must leave the count where kept results act";
    simspec::Transfer(*e, *feni, 20, Window::Be);
    simspec::List(*e, kFeNiList);
    ExpectSame(simspec::Evaluate(*e), first, "Fe/Ni after 14 steels");
    EXPECT_GE(warnings, 12) << "the steel must leave the count where kept results act";
}

// A new element list on the same spectrum starts afresh too, whether the host hands it or
// the identification removes an element, while the count runs on across repeated
// evaluations of one spectrum and list. A host that hands a start composition (equal parts)
// before each evaluation of the steel keeps the evaluation unstable on one spectrum and
// list; the list without Mn that follows gives after 14 such evaluations what it gives
// after two.
TEST_F(EvaluationHistory, ANewListStartsAFreshCount)
{
    const std::vector<std::pair<int, int>> without_mn = {{24, 1}, {26, 1}, {28, 1}};
    for (const bool by_identification : {false, true}) {
        const char* what = by_identification ? "Mn removed by the identification after 14 evaluations"
                                             : "the list without Mn after 14 evaluations with it";
        auto after = [&](int evaluations) {
            auto e = simspec::FreshEngine();
            simspec::Transfer(*e, *steel, 20, Window::Be);
            simspec::List(*e, kSteelList);
            const float equal[30] = {0.25f, 0.25f, 0.25f, 0.25f};
            for (int k = 0; k < evaluations; ++k) {
                e->WEIGHT_FRACTIONS_TRANSFER_P(equal);
                simspec::Evaluate(*e);
            }
            EXPECT_EQ(e->quant_iteration, evaluations) << "every evaluation of the steel is unstable";
            if (by_identification) e->remove_list_element(25);
            else simspec::List(*e, without_mn);
            EXPECT_EQ(e->quant_iteration, 0) << what;
            return simspec::Evaluate(*e);
        };
        const auto first = after(2);
        ASSERT_NEAR(first.conc[1], 0.72, 0.02);
        ExpectSame(after(14), first, what);
    }
}

}  // namespace

namespace {

using simspec::HostLoop;

// A host's loop on a fresh engine: the spectrum and the list handed once before it, or again
// before each pass.
HostLoop RunHostLoop(const std::vector<float>& spectrum, float e0, Window window,
                     const std::vector<std::pair<int, int>>& list, bool resend_spectrum, bool resend_list)
{
    auto e = simspec::FreshEngine();
    simspec::Transfer(*e, spectrum, e0, window);
    simspec::List(*e, list);
    return simspec::EvaluateUntilSettled(*e, 40, [&] {
        if (resend_spectrum) simspec::Transfer(*e, spectrum, e0, window);
        if (resend_list) simspec::List(*e, list);
    });
}

struct ResendCase {
    const char* name;
    std::vector<Part> specimen;
    float e0;
    Window window;
    std::vector<std::pair<int, int>> list;
    std::uint64_t seed;
};

// A host that hands the same spectrum and list again before each pass evaluates one spectrum
// and one list: its loop ends where the loop that hands them once ends, with the same result.
TEST(EvaluationHistoryResend, TheSameSpectrumOrListHandedAgainKeepsTheCount)
{
    enginetest::TransferGeneratedTablesToEngine();
    const ResendCase cases[] = {
        {"Ti 90 / Al 6 / V 4 (Be, 20 kV)", {{22, 0.90f}, {13, 0.06f}, {23, 0.04f}}, 20, Window::Be,
         {{13, 1}, {22, 1}, {23, 1}}, 4711},
        {"MgO (thin, 15 kV, O measured)", {{12, 0.603f}, {8, 0.397f}}, 15, Window::Thin, {{8, 1}, {12, 1}}, 815},
    };
    for (const ResendCase& c : cases) {
        const auto spectrum = simspec::Simulate(c.specimen, c.e0, c.window, c.seed);
        const HostLoop once = RunHostLoop(spectrum, c.e0, c.window, c.list, false, false);
        ASSERT_TRUE(once.ended) << c.name;
        const struct {
            const char* what;
            bool spectrum, list;
        } resends[] = {{"spectrum re-sent", true, false}, {"list re-sent", false, true},
                       {"spectrum and list re-sent", true, true}};
        for (const auto& [what, resend_spectrum, resend_list] : resends) {
            const HostLoop again = RunHostLoop(spectrum, c.e0, c.window, c.list, resend_spectrum, resend_list);
            EXPECT_TRUE(again.ended) << c.name << ", " << what;
            EXPECT_EQ(again.passes, once.passes) << c.name << ", " << what;
            ExpectSame(again.result, once.result, what);
        }
    }
}

}  // namespace

namespace {

// An identification of one spectrum, as a host runs it (level 1, mode 3, one call).
void IdentifyOnEngine(orvane::Engine& e, const std::vector<float>& spectrum, float e0, Window window)
{
    simspec::Transfer(e, spectrum, e0, window);
    simspec::Identify(e);
    ASSERT_GT(e.element_count, 0);
}

struct AfterIdentificationCase {
    const char* name;
    std::vector<Part> specimen;
    float e0;
    Window window;
    std::vector<std::pair<int, int>> list;
    std::vector<Part> other;  // identified first
    float other_e0;
    Window other_window;
};

// What an identification leaves in the engine (its line marks, its E0) belongs to the spectrum
// it identified: the next spectrum's host loop and E0 fit give what they give on their own.
TEST(EvaluationHistoryIdentification, AnIdentificationLeavesNothingForTheNextSpectrum)
{
    enginetest::TransferGeneratedTablesToEngine();
    const AfterIdentificationCase cases[] = {
        {"Ti 90 / Al 6 / V 4 (Be) after SrTiO3 (thin)", {{22, 0.90f}, {13, 0.06f}, {23, 0.04f}}, 20, Window::Be,
         {{13, 1}, {22, 1}, {23, 1}}, {{38, 0.4775f}, {22, 0.2609f}, {8, 0.2616f}}, 20, Window::Thin},
        {"MgO (thin) after PbS (thin)", {{12, 0.603f}, {8, 0.397f}}, 15, Window::Thin, {{8, 1}, {12, 1}},
         {{82, 0.866f}, {16, 0.134f}}, 20, Window::Thin},
        {"Cu 65 / Zn 35 (Be) after WC (Be)", {{29, 0.65f}, {30, 0.35f}}, 20, Window::Be, {{29, 1}, {30, 1}},
         {{74, 0.9387f}, {6, 0.0613f}}, 20, Window::Be},
    };
    unsigned seed = 9100;
    for (const AfterIdentificationCase& c : cases) {
        const auto spectrum = simspec::Simulate(c.specimen, c.e0, c.window, ++seed);
        const auto other = simspec::Simulate(c.other, c.other_e0, c.other_window, ++seed);
        const HostLoop alone = RunHostLoop(spectrum, c.e0, c.window, c.list, false, false);
        ASSERT_TRUE(alone.ended) << c.name;

        auto e = simspec::FreshEngine();
        IdentifyOnEngine(*e, other, c.other_e0, c.other_window);
        simspec::Transfer(*e, spectrum, c.e0, c.window);
        simspec::List(*e, c.list);
        const HostLoop after = simspec::EvaluateUntilSettled(*e);
        EXPECT_EQ(after.passes, alone.passes) << c.name;
        ExpectSame(after.result, alone.result, c.name);
    }
}

// The E0 fit of a spectrum after an identification of another one finds what it finds alone.
TEST(EvaluationHistoryIdentification, TheE0FitAfterAnIdentificationIsTheFitAlone)
{
    enginetest::TransferGeneratedTablesToEngine();
    const auto spectrum = simspec::Simulate({{26, 0.70f}, {28, 0.30f}}, 18, Window::Be, 9301);
    const auto other = simspec::Simulate({{38, 0.4775f}, {22, 0.2609f}, {8, 0.2616f}}, 20, Window::Thin, 9302);
    auto fit = [&](bool identify_first) {
        auto e = simspec::FreshEngine();
        if (identify_first) IdentifyOnEngine(*e, other, 20, Window::Thin);
        simspec::Transfer(*e, spectrum, 18, Window::Be);
        simspec::List(*e, {{26, 1}, {28, 1}});
        e->BREMSSTRAHLUNG_P();
        float found = 0;
        e->BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(found);
        return found;
    };
    const float alone = fit(false);
    EXPECT_NEAR(alone, 18.0f, 0.5f);
    EXPECT_EQ(fit(true), alone);
}

}  // namespace

namespace {

// The simulator computes on the program's engine: an identification run on that engine before
// it (a host's) changes no simulated spectrum.
TEST(EvaluationHistoryIdentification, TheSimulationAfterAnIdentificationIsTheSimulationBefore)
{
    enginetest::TransferGeneratedTablesToEngine();
    auto simulate = [] {
        std::vector<std::vector<double>> out;
        for (const auto& specimen : std::vector<std::vector<Part>>{
                 {{26, 0.7f}, {28, 0.3f}}, {{12, 0.6f}, {8, 0.4f}}, {{47, 0.5f}, {57, 0.5f}}, {{6, 0.5f}, {74, 0.5f}}})
            for (const Window w : {Window::Be, Window::Thin})
                out.push_back(simspec::Run(specimen, 15, w, false, 0).spectrum);
        return out;
    };
    const auto before = simulate();
    IdentifyOnEngine(orvane::engine(), simspec::Simulate({{38, 0.4775f}, {22, 0.2609f}, {8, 0.2616f}}, 20,
                                                         Window::Thin, 78),
                     20, Window::Thin);
    EXPECT_TRUE(simulate() == before) << "the simulation took the identified list's line transmissions";
}

}  // namespace

namespace {

// Between two transfers of the same spectrum and list a host or the program may do other things
// with the engine. The same data handed again keeps the count only where nothing between changed
// what the evaluation rests on: a new calibration, a P/B calculation of another list (the
// simulation's, on the program's engine) or an identification makes it new data.
TEST_F(EvaluationHistory, WhatComesBetweenDecidesWhetherTheSameDataIsNew)
{
    const float equal[30] = {0.25f, 0.25f, 0.25f, 0.25f};
    const struct {
        const char* what;
        std::function<void(orvane::Engine&)> between;
        bool keeps;
    } cases[] = {
        {"nothing", [](orvane::Engine&) {}, true},
        {"a calibration transfer", [](orvane::Engine& e) { e.CALIBRATION_TRANSFER_P(0.005f, 0.01f, 3025, 2.54f); },
         false},
        {"a P/B calculation of another list",
         [](orvane::Engine& e) {
             const std::int32_t z[30] = {14, 8}, series[30] = {1, 1};
             const float conc[30] = {0.47f, 0.53f}, bg[30] = {100, 100};
             float light[30] = {}, pb[30] = {};
             e.PU_ZAF_PBCalc_P(2, z, series, conc, bg, 20, 0, simspec::kAngles[1], 0, simspec::kBe.data(), light, pb,
                               100);
         },
         false},
        {"an identification", [](orvane::Engine& e) { simspec::Identify(e); }, false},
    };
    for (const auto& c : cases) {
        auto e = simspec::FreshEngine();
        simspec::Transfer(*e, *steel, 20, Window::Be);
        simspec::List(*e, kSteelList);
        for (int k = 0; k < 3; ++k) {
            e->WEIGHT_FRACTIONS_TRANSFER_P(equal);
            simspec::Evaluate(*e);
        }
        ASSERT_EQ(e->quant_iteration, 3) << c.what;
        c.between(*e);
        simspec::Transfer(*e, *steel, 20, Window::Be);
        simspec::List(*e, kSteelList);
        EXPECT_EQ(e->quant_iteration, c.keeps ? 3 : 0) << c.what;
        // Whatever came between, the evaluation of the list handed again is the steel's.
        const auto r = simspec::EvaluateUntilSettled(*e).result;
        ASSERT_EQ(r.conc.size(), 4u) << c.what;
        EXPECT_NEAR(r.conc[2], 0.72, 0.02) << c.what;
    }
}

}  // namespace
