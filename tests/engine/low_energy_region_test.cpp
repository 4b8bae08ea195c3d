// The identification's modification switch 3 allows the internal background region that the
// region refinement places at a strong low-energy deficit of the model; with the switch off
// none is placed. A spectrum of the program's own simulator through a thin window.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

namespace {

using simspec::Window;

class LowEnergyRegion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

int InternalRegions(const orvane::Engine& e)
{
    int n = 0;
    for (int r = 1; r <= e.region_count; ++r)
        if (e.region_a[r] < 0) ++n;
    return n;
}

// PbS listed as O alone: without lead's M absorption the model overshoots the spectrum
// below 2.5 keV by far. The host's line marks cover 0.1-7 keV, so the automatic regions lie
// above 7 keV and the refinement searches its own below; while the identification runs it
// then adds the internal region between 1 and 2.8 keV, unless switch 3 is off.
TEST_F(LowEnergyRegion, SwitchThreeOffLeavesNoInternalRegion)
{
    // Oxygen is listed so that no major element has an edge in the measured range: the
    // internal regions the refinement places under such edges do not depend on the switch.
    const auto spectrum = simspec::Simulate({{82, 0.866f}, {16, 0.134f}}, 20, Window::Thin, 2801);
    int internal[2] = {};
    for (const bool switch_off : {false, true}) {
        auto e = simspec::FreshEngine();
        simspec::Transfer(*e, spectrum, 20, Window::Thin);
        simspec::List(*e, {{8, 1}});
        float marks[1000] = {};
        int n = 0;
        for (int c = 10; c <= 700; c += 10) marks[n++] = static_cast<float>(c);
        e->LINEMARK_TRANSFER_P(marks, n);
        if (switch_off) e->ELEMENT_MagicID_ModifReset_P(3);
        e->magicid_running = true;
        e->BREMSSTRAHLUNG_P();
        internal[switch_off ? 1 : 0] = InternalRegions(*e);
    }
    EXPECT_EQ(internal[0], 1) << "the case must reach the internal region";
    EXPECT_EQ(internal[1], 0);
}

}  // namespace
