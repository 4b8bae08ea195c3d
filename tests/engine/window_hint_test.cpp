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
