// What the evaluation's warning tells a host, pass by pass in a host's loop: an entry with
// hint 4 comes with the warning set, and a result no weight fraction can have (beyond 1e12,
// or not a number) never comes with the warning clear. Spectra of the program's own simulator
// (Be window, 35 degrees, 5000 cps for 100 s, no artefacts, handed as free of them).
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using simspec::Part;
using simspec::Window;

// Almandine, Fe3Al2Si3O12.
const std::vector<Part> kAlmandine = {{26, 0.3364f}, {13, 0.1084f}, {14, 0.1692f}, {8, 0.3860f}};
const std::vector<std::pair<int, int>> kAlmandineList = {{26, 1}, {13, 1}, {14, 1}, {8, 1}};

void Hand(orvane::Engine& e, const std::vector<float>& spectrum, float e0, const std::array<float, 8>& detector)
{
    e.SPECTRUM_TRANSFER_P(spectrum.data(), simspec::kChannels, 0, simspec::kGain, simspec::kNoise, simspec::kFano, e0,
                          false, simspec::kAngles, detector.data(), true, true, true, true, true);
    simspec::List(e, kAlmandineList);
}

bool NoWeightFraction(float v) { return !(std::fabs(v) <= 1e12f); }

class EvaluationWarning : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

struct WindowCase {
    const char* name;
    float e0;
    float handed_be_um;     // beryllium the host hands; the spectrum was drawn behind 8 um
    bool diverges;          // the case yields results beyond 1e12
};

// On every pass of a host's loop (40 at most): hint 4 comes with the warning, and so does any
// result beyond 1e12. Almandine handed with 1000 um of beryllium read Al 3e12 and Si 2e7 with
// hints 4 and the warning clear on the first pass (the warning was dropped for results beyond
// 1e12), and Al 1.6e12 with hint 0 and the warning clear on the second. Handed with its true
// window the loop ends without the warning and with every result a weight fraction.
TEST_F(EvaluationWarning, NeverClearWithHintFourOrAResultBeyondAnyWeightFraction)
{
    const WindowCase cases[] = {
        {"almandine, 15 kV, handed with 1000 um Be", 15, 1000, true},
        {"almandine, 20 kV, handed with 1000 um Be", 20, 1000, true},
        {"almandine, 20 kV, handed with its 8 um Be", 20, 8, false},
    };
    for (const WindowCase& c : cases) {
        const auto spectrum = simspec::Simulate(kAlmandine, c.e0, Window::Be, 6101);
        std::array<float, 8> detector = simspec::kBe;
        detector[0] = c.handed_be_um;
        auto e = simspec::FreshEngine();
        Hand(*e, spectrum, c.e0, detector);
        bool ended = false, beyond = false;
        for (int pass = 1; pass <= 40 && !ended; ++pass) {
            const simspec::Evaluation p = simspec::Evaluate(*e);
            const std::string what = std::string(c.name) + ", pass " + std::to_string(pass);
            for (size_t i = 0; i < p.raw.size(); ++i) {
                if (p.hints[i] == 4) EXPECT_TRUE(p.warning) << what << ", entry " << i + 1 << " has hint 4";
                if (NoWeightFraction(p.raw[i])) {
                    beyond = true;
                    EXPECT_TRUE(p.warning) << what << ", entry " << i + 1 << " reads " << p.raw[i];
                    EXPECT_EQ(p.hints[i], 4) << what << ", entry " << i + 1;
                }
            }
            ended = !p.warning;
        }
        EXPECT_EQ(beyond, c.diverges) << c.name;
        EXPECT_EQ(ended, !c.diverges) << c.name;
    }
}

// The warning kept for such a result holds nothing over to the next spectrum: the same
// engine, handed the spectrum again with its true window, ends its loop as a fresh engine
// does, with the same composition.
TEST_F(EvaluationWarning, AKeptWarningLeavesTheNextSpectrumAsInAFreshEngine)
{
    const auto spectrum = simspec::Simulate(kAlmandine, 20, Window::Be, 6102);
    std::array<float, 8> thick = simspec::kBe;
    thick[0] = 1000;

    auto fresh = simspec::FreshEngine();
    Hand(*fresh, spectrum, 20, simspec::kBe);
    const auto want = simspec::EvaluateUntilSettled(*fresh);
    ASSERT_TRUE(want.ended);

    auto e = simspec::FreshEngine();
    Hand(*e, spectrum, 20, thick);
    const auto stuck = simspec::EvaluateUntilSettled(*e, 15);
    ASSERT_FALSE(stuck.ended);
    Hand(*e, spectrum, 20, simspec::kBe);
    const auto got = simspec::EvaluateUntilSettled(*e);
    EXPECT_TRUE(got.ended);
    EXPECT_EQ(got.passes, want.passes);
    ASSERT_EQ(got.result.conc.size(), want.result.conc.size());
    for (size_t i = 0; i < want.result.conc.size(); ++i)
        EXPECT_NEAR(got.result.conc[i], want.result.conc[i], 1e-5) << "entry " << i + 1;
    EXPECT_NEAR(got.result.total, want.result.total, 1e-5);
}

}  // namespace
