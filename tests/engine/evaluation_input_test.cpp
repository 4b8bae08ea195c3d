// Input a host should not send, in the host's evaluation loop on spectra of the program's own
// simulator (Be window, 35 degrees, 5000 cps for 100 s, the simulator's detector handed to
// the engine, the spectrum handed as free of artefacts): an entry that cannot be evaluated
// (no data, an element listed twice, a series the beam does not excite) gets 0 and its hint,
// the rest of the list reads as it reads without it, and the loop ends. A host that leaves
// its angles unset gets the program's own geometry.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

using simspec::Part;
using simspec::Window;

struct Entry {
    int z, series;
};

constexpr int kPassCap = 40;

simspec::HostLoop HostLoop(const std::vector<float>& spectrum, float e0, const std::vector<Entry>& list,
                           const float angles[5] = simspec::kAngles)
{
    auto e = simspec::FreshEngine();
    e->SPECTRUM_TRANSFER_P(spectrum.data(), simspec::kChannels, 0, simspec::kGain, simspec::kNoise, simspec::kFano,
                           e0, false, angles, simspec::kBe.data(), true, true, true, true, true);
    std::int32_t z[30] = {}, series[30] = {};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    for (size_t i = 0; i < list.size(); ++i) {
        z[i] = list[i].z;
        series[i] = list[i].series;
    }
    e->ELEMENTS_TRANSFER_P(static_cast<int>(list.size()), z, series, ea, eb, ex, false, oxy, fx, fc);
    return simspec::EvaluateUntilSettled(*e, kPassCap);
}

class EvaluationInput : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        enginetest::TransferGeneratedTablesToEngine();
        cufe = new std::vector<float>(simspec::Simulate({{29, 0.6f}, {26, 0.4f}}, 20, Window::Be, 3801));
        alloy = new std::vector<float>(simspec::Simulate(
            {{28, 0.5f}, {24, 0.2f}, {27, 0.12f}, {42, 0.08f}, {26, 0.06f}, {22, 0.04f}}, 20, Window::Be, 3803));
    }
    static void TearDownTestSuite()
    {
        delete cufe;
        delete alloy;
        cufe = alloy = nullptr;
    }
    static inline std::vector<float>* cufe = nullptr;
    static inline std::vector<float>* alloy = nullptr;
};

struct LeftOutCase {
    const char* name;
    const std::vector<float>* const* spectrum;
    std::vector<Entry> list;
    std::vector<int> hints;  // per entry: the hint of an entry left out, -1 for one evaluated
};

// Every entry that can be evaluated reads (normalised) within 2 % of what the list without the
// others gives; the others read 0 with their hint; the loop ends.
TEST_F(EvaluationInput, AnEntryThatCannotBeEvaluatedLeavesTheOthersAsWithoutIt)
{
    constexpr int E = -1;  // evaluated
    std::vector<Entry> padded = {{29, 1}, {26, 1}};
    padded.resize(30, {0, 1});
    std::vector<int> padded_hints = {E, E};
    padded_hints.resize(30, orvane::kHintNoElementData);
    const std::vector<LeftOutCase> cases = {
        {"hydrogen first", &cufe, {{1, 1}, {29, 1}, {26, 1}}, {orvane::kHintNoElementData, E, E}},
        {"helium", &cufe, {{29, 1}, {26, 1}, {2, 1}}, {E, E, orvane::kHintNoElementData}},
        {"Z 0", &cufe, {{29, 1}, {26, 1}, {0, 1}}, {E, E, orvane::kHintNoElementData}},
        {"Z -5", &cufe, {{29, 1}, {-5, 1}, {26, 1}}, {E, orvane::kHintNoElementData, E}},
        {"Z 96 first", &cufe, {{96, 1}, {29, 1}, {26, 1}}, {orvane::kHintNoElementData, E, E}},
        {"Z 120", &cufe, {{29, 1}, {26, 1}, {120, 2}}, {E, E, orvane::kHintNoElementData}},
        {"padded with Z 0", &cufe, padded, padded_hints},
        {"Cu by K twice", &cufe, {{29, 1}, {26, 1}, {29, 1}}, {E, E, orvane::kHintRepeatedElement}},
        {"Cu by K and by L", &cufe, {{29, 1}, {26, 1}, {29, 2}}, {E, E, orvane::kHintRepeatedElement}},
        {"Mo by K at 20 kV", &alloy, {{28, 1}, {24, 1}, {27, 1}, {42, 1}, {26, 1}, {22, 1}}, {E, E, E, 1, E, E}},
    };
    for (const LeftOutCase& c : cases) {
        ASSERT_EQ(c.list.size(), c.hints.size()) << c.name;
        std::vector<Entry> evaluated;
        for (size_t i = 0; i < c.list.size(); ++i)
            if (c.hints[i] == E) evaluated.push_back(c.list[i]);
        const auto without = HostLoop(**c.spectrum, 20, evaluated);
        ASSERT_TRUE(without.ended) << c.name;

        const auto with = HostLoop(**c.spectrum, 20, c.list);
        EXPECT_TRUE(with.ended) << c.name << ": the warning stayed for " << with.passes << " passes";
        ASSERT_EQ(with.result.conc.size(), c.list.size()) << c.name;
        for (size_t i = 0, k = 0; i < c.list.size(); ++i) {
            const std::string what = std::string(c.name) + ", entry " + std::to_string(i + 1);
            if (c.hints[i] == E) {
                const double want = without.result.conc[k++];
                EXPECT_NEAR(with.result.conc[i], want, 0.02 * want) << what;
            } else {
                EXPECT_EQ(with.result.conc[i], 0.0f) << what;
                EXPECT_EQ(with.result.hints[i], c.hints[i]) << what;
            }
        }
    }
}

// E0 below every edge of the list: nothing to evaluate, every entry 0 with hint 1, and no pass
// asks for another.
TEST_F(EvaluationInput, NothingExcitedEndsTheLoopWithHintOne)
{
    const auto low = simspec::Simulate({{29, 0.6f}, {26, 0.4f}}, 6, Window::Be, 3802);
    const auto loop = HostLoop(low, 6, {{29, 1}, {26, 1}});
    EXPECT_TRUE(loop.ended);
    EXPECT_EQ(loop.passes, 1);
    for (size_t i = 0; i < loop.result.hints.size(); ++i) {
        EXPECT_EQ(loop.result.hints[i], 1) << "entry " << i + 1;
        EXPECT_EQ(loop.result.conc[i], 0.0f) << "entry " << i + 1;
    }
}

// Angles left unset (all 0, what a C host's {0} hands over) take the program's own geometry,
// 35 degrees of elevation: the result is the one the true angles give, not zeros.
TEST_F(EvaluationInput, UnsetAnglesTakeTheProgramsGeometry)
{
    const float unset[5] = {};
    const auto given = HostLoop(*cufe, 20, {{29, 1}, {26, 1}});
    const auto defaulted = HostLoop(*cufe, 20, {{29, 1}, {26, 1}}, unset);
    ASSERT_TRUE(given.ended);
    EXPECT_TRUE(defaulted.ended);
    EXPECT_EQ(defaulted.passes, given.passes);
    ASSERT_EQ(defaulted.result.conc.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(defaulted.result.conc[i], given.result.conc[i], 1e-4) << i;
    EXPECT_NEAR(defaulted.result.total, given.result.total, 1e-4);
}

// A take-off below one degree, at which no line leaves the specimen to be measured, gives zeros;
// no further pass can change them, so the warning comes back clear whatever the host's variable
// held: a loop that starts with its warning set ends.
TEST_F(EvaluationInput, AGrazingTakeOffEndsTheLoop)
{
    const float grazing[5] = {0.0f, 0.5f * 3.14159265f / 180.0f, 0.0f, 0.0f, 0.0f};
    auto e = simspec::FreshEngine();
    e->SPECTRUM_TRANSFER_P(cufe->data(), simspec::kChannels, 0, simspec::kGain, simspec::kNoise, simspec::kFano, 20,
                           false, grazing, simspec::kBe.data(), true, true, true, true, true);
    std::int32_t z[30] = {29, 26}, series[30] = {1, 1};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    e->ELEMENTS_TRANSFER_P(2, z, series, ea, eb, ex, false, oxy, fx, fc);
    e->BREMSSTRAHLUNG_P();
    e->BAYES_DECONV_P(0, false, true, false);
    e->PU_ZAF_P(false, false);
    float conc[30], pb[30], bs[30], ab[30], fl[30], er[30], es[30], et[30];
    std::fill(std::begin(conc), std::end(conc), -1.0f);
    std::int32_t iterations = 0, by_difference = 0;
    bool warning = true;
    e->PUZAF_RESULT_TRANSFER_BACK_P(conc, pb, iterations, warning, by_difference, bs, ab, fl, er, es, et);
    EXPECT_FALSE(warning);
    EXPECT_EQ(conc[0], 0.0f);
    EXPECT_EQ(conc[1], 0.0f);
}

// From the 16th unsettled evaluation on, the light elements keep the reference element chosen
// before. A repetition of that element is left out and reads 0; oxygen stays measured against the
// entry that is evaluated, as in the evaluations before.
TEST_F(EvaluationInput, ARepeatedReferenceElementLeavesTheLightElementsAlone)
{
    const auto fe2o3 = simspec::Simulate({{26, 0.6994f}, {8, 0.3006f}}, 20, Window::Thin, 3804);
    auto e = simspec::FreshEngine();
    e->SPECTRUM_TRANSFER_P(fe2o3.data(), simspec::kChannels, 0, simspec::kGain, simspec::kNoise, simspec::kFano, 20,
                           false, simspec::kAngles, simspec::kThin.data(), true, true, true, true, true);
    std::int32_t z[30] = {26, 8, 26}, series[30] = {1, 1, 1};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    e->ELEMENTS_TRANSFER_P(3, z, series, ea, eb, ex, false, oxy, fx, fc);
    const simspec::HostLoop first = simspec::EvaluateUntilSettled(*e, kPassCap);
    ASSERT_TRUE(first.ended);
    ASSERT_EQ(first.result.conc.size(), 3u);
    EXPECT_EQ(first.result.hints[2], 97);
    EXPECT_NEAR(first.result.conc[1], 0.3006f, 0.03f);
    e->quant_iteration = 20;  // as after 20 evaluations that did not settle
    const simspec::Evaluation late = simspec::Evaluate(*e);
    ASSERT_EQ(late.conc.size(), 3u);
    EXPECT_NEAR(late.conc[1], first.result.conc[1], 0.005f);
    EXPECT_EQ(late.conc[2], 0.0f);
}

}  // namespace
