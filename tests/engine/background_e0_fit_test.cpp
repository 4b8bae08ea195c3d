// The E0 fit by model comparison on spectra of the program's own simulator: it finds the
// beam energy whether or not a background run placed the background regions before it.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

namespace {

using simspec::Part;
using simspec::Window;

class BackgroundE0Fit : public ::testing::TestWithParam<float> {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

// Fe 70 / Ni 30 wt% behind beryllium: the fit right after the transfers and the fit after
// one BREMSSTRAHLUNG_P both land within 0.5 kV of the simulated E0, and E0 itself is kept.
TEST_P(BackgroundE0Fit, FindsTheBeamEnergyFreshAndAfterABackgroundRun)
{
    const float e0 = GetParam();
    const auto spectrum =
        simspec::Simulate({{26, 0.70f}, {28, 0.30f}}, e0, Window::Be, 2500 + static_cast<unsigned>(e0));
    for (const bool background_first : {false, true}) {
        auto e = simspec::FreshEngine();
        simspec::Transfer(*e, spectrum, e0, Window::Be);
        simspec::List(*e, {{26, 1}, {28, 1}});
        if (background_first) e->BREMSSTRAHLUNG_P();
        float found = 0;
        e->BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(found);
        EXPECT_NEAR(found, e0, 0.5) << (background_first ? "after BREMSSTRAHLUNG_P" : "right after the transfers");
        EXPECT_EQ(e->beam_energy, e0);
    }
}

INSTANTIATE_TEST_SUITE_P(BeamEnergies, BackgroundE0Fit, ::testing::Values(10.0f, 15.0f, 20.0f, 25.0f, 30.0f));

}  // namespace
