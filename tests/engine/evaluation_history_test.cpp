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

// Fourteen evaluations of a steel, each ending with a warning, then a Fe/Ni spectrum: the
// Fe/Ni result is the one it gives alone (within 0.1 wt%), not a mixture with the steel's.
TEST_F(EvaluationHistory, ANewSpectrumStartsAFreshCount)
{
    const auto first = Alone(*feni, kFeNiList);
    ASSERT_NEAR(first.conc[0], 0.70, 0.02);

    auto e = simspec::FreshEngine();
    int warnings = 0;
    for (int k = 0; k < 14; ++k) {
        simspec::Transfer(*e, *steel, 20, Window::Be);
        simspec::List(*e, kSteelList);
        warnings += simspec::Evaluate(*e).warning ? 1 : 0;
    }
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
