// A light element whose line the detector window stops is reported with the hint of a line
// the detector cannot see. Al2O3 from the program's own simulator, O measured.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

namespace {

using simspec::Window;

class WindowHint : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

// Behind 8 um beryllium the oxygen line keeps well under 1 % of its intensity: O gets hint
// 7 (and errors 0, as the hint says), in either list order. Through a thin window it keeps
// its hint as before.
TEST_F(WindowHint, OxygenBehindBerylliumCannotBeMeasured)
{
    const std::vector<simspec::Part> alumina = {{13, 0.5293f}, {8, 0.4707f}};
    for (const Window window : {Window::Be, Window::Thin}) {
        const auto spectrum = simspec::Simulate(alumina, 20, window, 2701);
        for (const bool oxygen_first : {false, true}) {
            auto e = simspec::FreshEngine();
            simspec::Transfer(*e, spectrum, 20, window);
            if (oxygen_first) simspec::List(*e, {{8, 1}, {13, 1}});
            else simspec::List(*e, {{13, 1}, {8, 1}});
            const auto r = simspec::Evaluate(*e);
            const int o = oxygen_first ? 0 : 1, al = 1 - o;
            SCOPED_TRACE(window == Window::Be ? "beryllium" : "thin window");
            SCOPED_TRACE(oxygen_first ? "O first" : "Al first");
            if (window == Window::Be) {
                EXPECT_EQ(r.hints[o], 7);
                EXPECT_EQ(e->result_error[o + 1], 0.0f);
            } else {
                EXPECT_NE(r.hints[o], 7);
            }
            EXPECT_NE(r.hints[al], 7);
        }
    }
}

}  // namespace

namespace {

// An entry whose series the beam cannot excite (Mo K, edge 20.0 keV, at 20 kV) is left out: it
// reads 0 with hint 1, and the others are evaluated.
TEST_F(WindowHint, AnUnexcitedSeriesIsLeftOut)
{
    const std::vector<simspec::Part> alloy = {{28, 0.55f}, {24, 0.20f}, {27, 0.10f}, {42, 0.08f}, {26, 0.05f},
                                              {22, 0.02f}};
    const auto spectrum = simspec::Simulate(alloy, 20, Window::Be, 2711);
    auto e = simspec::FreshEngine();
    simspec::Transfer(*e, spectrum, 20, Window::Be);
    simspec::List(*e, {{22, 1}, {24, 1}, {26, 1}, {27, 1}, {28, 1}, {42, 1}});
    const auto r = simspec::Evaluate(*e);
    EXPECT_GT(r.total, 0.5f);
    ASSERT_EQ(r.hints.size(), 6u);
    EXPECT_EQ(r.hints[5], 1);
    EXPECT_EQ(r.conc[5], 0.0f);
    // Mo in L is excited: the same alloy evaluates with it.
    simspec::List(*e, {{22, 1}, {24, 1}, {26, 1}, {27, 1}, {28, 1}, {42, 2}});
    EXPECT_GT(simspec::Evaluate(*e).conc[5], 0.05f);
}

// Hint 4 (the background basis contradicted) goes to entries without another remark: an entry at
// an overvoltage below 1.4 keeps hint 1, one whose edge lies at or below 1 keV (Cu and Ni in L)
// hint 6, through every pass of a host's loop; whenever an entry carries hint 4 the warning is set.
TEST_F(WindowHint, TheBackgroundHintLeavesAMoreSpecificHint)
{
    const struct {
        std::vector<simspec::Part> specimen;
        std::vector<std::pair<int, int>> list;
        float e0;
        Window window;
    } cases[] = {
        {{{29, 0.60f}, {13, 0.40f}}, {{13, 1}, {29, 1}}, 12, Window::Be},
        {{{26, 0.50f}, {14, 0.30f}, {8, 0.20f}}, {{8, 1}, {14, 1}, {26, 1}}, 10, Window::Thin},
        {{{30, 0.50f}, {16, 0.20f}, {12, 0.30f}}, {{12, 1}, {16, 1}, {30, 1}}, 12, Window::Thin},
        {{{29, 0.80f}, {8, 0.20f}}, {{8, 1}, {29, 2}}, 10, Window::Thin},
        {{{28, 0.79f}, {8, 0.21f}}, {{8, 1}, {28, 2}}, 8, Window::Thin},
        {{{29, 0.40f}, {28, 0.30f}, {13, 0.10f}, {8, 0.20f}}, {{8, 1}, {13, 1}, {28, 2}, {29, 2}}, 6, Window::Thin},
    };
    unsigned seed = 2720;
    for (const auto& c : cases) {
        auto e = simspec::FreshEngine();
        simspec::Transfer(*e, simspec::Simulate(c.specimen, c.e0, c.window, ++seed), c.e0, c.window);
        simspec::List(*e, c.list);
        for (int pass = 0; pass < 6; ++pass) {
            const auto r = simspec::Evaluate(*e);
            for (size_t i = 0; i < r.hints.size(); ++i) {
                const int z = c.list[i].first;
                const float edge = e->kant_energy(z, c.list[i].second);
                if (z > 10 && edge > 1.0f && c.e0 / edge < 1.4f) {
                    EXPECT_EQ(r.hints[i], 1) << "Z " << z << ", pass " << pass + 1;
                }
                if (z > 10 && edge <= 1.0f) {
                    EXPECT_EQ(r.hints[i], 6) << "Z " << z << ", pass " << pass + 1;
                }
                if (r.hints[i] == 4) {
                    EXPECT_TRUE(r.warning) << "Z " << z << ", pass " << pass + 1;
                }
            }
        }
    }
}

}  // namespace
