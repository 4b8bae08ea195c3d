// Concentration helpers: normalisation, transition factors, start concentrations and the
// line-generation factor.
#include "engine_fixture.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <vector>

using orvane::Engine;

namespace {

// Turns short vectors into the fixed 30-entry arrays of the transfer, where vector entry 0 becomes
// element_list[1]. series needs at least as many entries as zs, and zs at most 30, as nothing here
// checks. The transfer also sets the start concentrations, so the spectrum and its peaks must be
// in place before this is called.
void load_list(Engine& e, std::vector<std::int32_t> zs, std::vector<std::int32_t> series,
               std::vector<float> oxygen_ratio = {})
{
    std::int32_t z[30] = {}, s[30] = {};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    for (size_t i = 0; i < zs.size(); ++i) {
        z[i] = zs[i];
        s[i] = series[i];
    }
    for (size_t i = 0; i < oxygen_ratio.size(); ++i) oxy[i] = oxygen_ratio[i];
    // A non-empty oxygen_ratio switches on oxygen by stoichiometry; without it the flag stays
    // false and the ratios are zeros.
    e.ELEMENTS_TRANSFER_P(static_cast<int>(zs.size()), z, s, ea, eb, ex, !oxygen_ratio.empty(), oxy, fx, fc);
}

// Loads 4096 equal channels at 10 eV each and 20 kV. Tests then raise single channels of spec_work
// to make peaks of known height, which has to happen after this call, since it loads the spectrum
// anew.
void flat_spectrum(Engine& e, float level)
{
    std::vector<float> spec(4096, level);
    // 0.6108652 rad is 35 degrees.
    const float angles[5] = {0, 0.6108652f, 0, 0, 0};
    const float detector[8] = {8, 13, 3, 20, 0.1f, 0, 1, 0};
    e.SPECTRUM_TRANSFER_P(spec.data(), 4096, 0, 0.01f, 4900, 2.54f, 20, false, angles, detector, false,
                          false, false, false, true);
}

}  // namespace

TEST(Concentrations, NormalisationLeavesAnAllZeroListAlone)
{
    Engine e;
    e.element_count = 3;
    // The sum is 0 here, and dividing by it would turn the entries into NaN, which the comparison
    // with 0 would catch.
    e.normconc();
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(e.element_list[i].conc, 0.0f);
    e.element_list[1].conc = 1;
    e.element_list[2].conc = 3;
    e.normconc();
    // The sum is 1 + 3 + 0 = 4, so 1 becomes 0.25 and 3 becomes 0.75.
    EXPECT_FLOAT_EQ(e.element_list[1].conc, 0.25f);
    EXPECT_FLOAT_EQ(e.element_list[2].conc, 0.75f);
}

TEST(Concentrations, TransitionFactorsOfKAndLSeries)
{
    Engine e;
    e.element_count = 5;
    const std::int32_t z[] = {20, 10, 50, 93, 40};
    const std::int32_t s[] = {1, 1, 2, 1, 3};
    for (int i = 1; i <= 5; ++i) {
        e.element_list[i].z = z[i - 1];
        e.element_list[i].series = s[i - 1];
        e.element_list[i].transition_on = true;
    }
    e.uebergangswahrscheinlichkeiten();
    EXPECT_NEAR(e.transition_state[1], 0.88285, 1e-6);
    EXPECT_NEAR(e.transition_state[2], 1.052 - 0.0439, 1e-6);
    // The polynomial is written out for Z = 50, with 2500 as its square: 1.9266 - 1.836 + 0.75875
    // = 0.84935.
    EXPECT_NEAR(e.transition_state[3], 1.9266 - 0.03672 * 50 + 0.0003035 * 2500, 1e-6);
    EXPECT_EQ(e.transition_state[4], 1.0f);  // beyond the fitted range
    EXPECT_EQ(e.transition_state[5], 1.0f);  // M series
    // A second call must overwrite the factor of the first, so that a switched-off element goes
    // back to 1 and does not keep 0.88285.
    e.element_list[1].transition_on = false;
    e.uebergangswahrscheinlichkeiten();
    EXPECT_EQ(e.transition_state[1], 1.0f);
}

TEST(Concentrations, StartConcentrationsGiveSilicaItsOxygenByStoichiometry)
{
    auto e = engine_test::makeXraylibEngine();
    flat_spectrum(*e, 100);
    // Si K-alpha ten times above the background.
    e->spec_work[e->energy_channel(e->line_energy(14, 1))] = 1100;
    // The ratio 2 stands for two oxygen atoms per silicon atom. Oxygen has no peak in the flat
    // spectrum, so its share can come only from this ratio.
    load_list(*e, {14, 8}, {1, 1}, {2, 0});
    ASSERT_EQ(e->oxygen_index, 2);
    // Oxygen of SiO2 by mass: 2 x 16 / (28.0855 + 2 x 16).
    EXPECT_NEAR(e->element_list[2].conc, 32.0 / (28.0855 + 32.0), 2e-4);
    // Oxygen takes about 0.533 and silicon the remaining 0.467.
    EXPECT_NEAR(e->element_list[1].conc + e->element_list[2].conc, 1.0, 1e-6);
    // given_fractions is indexed by atomic number, element_list by position in the list, hence 8
    // on one side and 2 on the other.
    EXPECT_EQ(e->given_fractions[8], e->element_list[2].conc);
    EXPECT_TRUE(e->start_conc_done);
}

TEST(Concentrations, StartConcentrationsFromPeakToBackground)
{
    auto e = engine_test::makeXraylibEngine();
    flat_spectrum(*e, 100);
    e->spec_work[e->energy_channel(e->line_energy(26, 1))] = 1100;   // Fe: P/B - 1 = 10
    e->spec_work[e->energy_channel(e->line_energy(79, 6))] = 300;    // Au L: P/B - 1 = 2
    load_list(*e, {26, 79, 6}, {1, 2, 1});
    // Fe 10, Au 2 x 2.7 (an L series), C without a peak 0.01; then normalised.
    const double total = 10 + 2 * 2.7 + 0.01;
    // The total is 15.41, which gives iron about 0.649, gold 0.350 and carbon 0.00065.
    EXPECT_NEAR(e->element_list[1].conc, 10 / total, 1e-6);
    EXPECT_NEAR(e->element_list[2].conc, 5.4 / total, 1e-6);
    EXPECT_NEAR(e->element_list[3].conc, 0.01 / total, 1e-6);
}

TEST(Concentrations, GenerationFactorFollowsOvervoltageAndElementFactors)
{
    auto e = engine_test::makeXraylibEngine();
    e->element_count = 2;
    e->element_list[1].z = 25;
    e->element_list[1].series = 2;
    e->element_list[1].conc = 0.5f;
    e->element_list[2].z = 26;
    e->element_list[2].series = 2;
    // These arrays count from 0 while the list counts from 1, so edges[0], weighted[0] and
    // factors[0] belong to list position 1.
    const float edges[30] = {e->kant_energy(25, 2), e->kant_energy(26, 2)};
    float weighted[30] = {}, factors[30] = {};

    e->beam_energy = 10;
    e->SET_MODEL_VERSION_P(6);
    e->line_generation_factor(1, edges, weighted, factors);
    e->line_generation_factor(2, edges, weighted, factors);
    const float mn6 = factors[0], fe6 = factors[1];
    e->SET_MODEL_VERSION_P(7);
    e->line_generation_factor(1, edges, weighted, factors);
    e->line_generation_factor(2, edges, weighted, factors);
    // Dividing the version 7 factor by the version 6 factor at the same energy cancels the shared
    // terms and leaves just the element factor.
    EXPECT_NEAR(factors[0] / mn6, 0.92 * 0.95, 1e-6);  // Mn L: 0.874
    EXPECT_NEAR(factors[1] / fe6, 1.0, 1e-6);          // Fe L: no element factor
    EXPECT_NEAR(weighted[0], factors[0] * 0.5, 1e-6 * factors[0]);

    // Ionisation cross-section law: (U - 1)^0.67.
    const double ec = edges[1];
    e->beam_energy = 20;
    e->line_generation_factor(2, edges, weighted, factors);
    const double f20 = factors[1];
    e->beam_energy = 5;
    e->line_generation_factor(2, edges, weighted, factors);
    // The ratio of two energies for the same element leaves only the overvoltage term. With an
    // edge at 1 keV it would be (19 / 4)^0.67, about 2.84.
    EXPECT_NEAR(f20 / factors[1], std::pow((20 / ec - 1) / (5 / ec - 1), 0.67), 1e-5);

    // No ionisation at or below the edge, and list positions outside 1..30 write nothing.
    e->beam_energy = edges[1];
    e->line_generation_factor(2, edges, weighted, factors);
    EXPECT_EQ(factors[1], 0.0f);
    // Positions 0 and 31 would map to array indexes -1 and 30, both outside the 30 entries. The 99
    // shows that position 0 is not taken for the first element either.
    factors[0] = 99;
    e->line_generation_factor(0, edges, weighted, factors);
    e->line_generation_factor(31, edges, weighted, factors);
    EXPECT_EQ(factors[0], 99.0f);
}

TEST(LineGenerationFactor, YieldOfTheSeriesFromTheTable)
{
    // (U - 1)^0.67 / Z^2 x series factor x fluorescence yield x 1084208.81787; the yield is
    // the table's: omega L3 (xraylib) for L, the M value of the record for M.
    auto e = engine_test::makeXraylibEngine();
    struct Case {
        int z, series;
        float e0;
        double edge, series_factor, yield;
    };
    const Case cases[] = {
        {79, 2, 25.0f, EdgeEnergy(79, L3_SHELL, nullptr), 2.7, FluorYield(79, L3_SHELL, nullptr)},
        {47, 2, 20.0f, EdgeEnergy(47, L3_SHELL, nullptr), 2.7, FluorYield(47, L3_SHELL, nullptr)},
        {82, 3, 20.0f, EdgeEnergy(82, M5_SHELL, nullptr), 10.0, e->atom_data[82].v[42]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        e->element_count = 1;
        e->element_list[1].z = c.z;
        e->element_list[1].series = c.series;
        e->element_list[1].conc = 1;
        e->beam_energy = c.e0;
        e->model_version = 7;
        float edges[30] = {static_cast<float>(c.edge)}, weighted[30] = {}, factors[30] = {};
        e->line_generation_factor(1, edges, weighted, factors);
        // The edge is rounded to float just as in the array passed to the engine, so both sides
        // use the same overvoltage. For gold at 25 kV and an L3 edge near 11.92 keV, U is about
        // 2.10 and (U - 1)^0.67 about 1.06.
        const double u = c.e0 / static_cast<float>(c.edge);
        const double hand = std::pow(u - 1, 0.67) / (c.z * c.z) * c.series_factor * c.yield * 1084208.81787;
        EXPECT_NEAR(factors[0] / hand, 1.0, 1e-5);
    }
}
