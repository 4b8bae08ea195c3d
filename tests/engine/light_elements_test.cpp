// Light elements and the detector entrance: window layers, the transmission of a beryllium
// window against xraylib, the low-energy factor, the remainder rule, and light elements
// quantified against a heavier reference element.
#include "quant_support.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>

using orvane::Engine;
using quant_test::Specimen;

namespace {

void set_detector(Engine& e, const float d[8])
{
    for (int k = 1; k <= 8; ++k) e.detector_params[k] = d[k - 1];
}

}  // namespace

TEST(LightElements, BerylliumWindowTransmissionFollowsBeersLaw)
{
    // Only 8 um of beryllium: the transmission is exp(-mu rho t) with mu/rho from xraylib.
    auto e = engine_test::makeXraylibEngine();
    const float d[8] = {8, 13, 3, 0, 0, 0, 1, 0};
    set_detector(*e, d);
    const double rho = 1.848, t_cm = 8e-4;
    for (double energy : {1.0, 1.5, 2.0, 3.0}) {
        const double expected = std::exp(-CS_Total(4, energy, nullptr) * rho * t_cm);
        EXPECT_NEAR(e->light_window_transmission(energy), expected, 0.015) << energy;
    }
    // Without an energy there is no transmission.
    EXPECT_EQ(e->light_window_transmission(0), 0.0);
    EXPECT_EQ(e->light_window_transmission(-1), 0.0);
}

TEST(LightElements, WindowLayersFromTheTypeTable)
{
    auto e = engine_test::makeXraylibEngine();
    struct Case {
        float code, factor, co2;
        float layers[6];
    } cases[] = {
        {3, 1, 0, {0, 0, 0, 0, 0, 0}},                 // no such type: no layers
        {7, 1, 0, {0, 0.04f, 0, 0.03f, 355, 0}},
        {2, 2, 0, {0.24f, 0.06f, 0.2f, 0.08f, 0, 0.03f}},
        {0, 1, 0.44f, {0.12f, 0, 0.32f, 0, 0, 0}},   // CO2 contamination: carbon and oxygen parts
    };
    for (const Case& c : cases) {
        const float d[8] = {0, 13, 3, 0, 0, c.code, c.factor, c.co2};
        set_detector(*e, d);
        e->build_window_layers();
        for (int k = 1; k <= 6; ++k)
            EXPECT_NEAR(e->window_layer_thickness[k], c.layers[k - 1], 1e-5) << c.code << " layer " << k;
    }
    // A tilted window: every layer grows by 1/cos of the incidence angle.
    const float d[8] = {0, 13, 3, 0, 0, 7, 1, 0};
    set_detector(*e, d);
    e->geometry_angles[5] = static_cast<float>(std::acos(0.5));
    e->build_window_layers();
    EXPECT_NEAR(e->window_layer_thickness[5], 710, 0.01);
}

TEST(LightElements, LowEnergyFactorByExcitation)
{
    auto e = engine_test::makeXraylibEngine();
    e->beam_energy = 10;
    EXPECT_NEAR(e->low_energy_factor(0.5f), 0.2722 / 0.125 + 0.91935, 1e-5);
    e->beam_energy = 20;
    EXPECT_NEAR(e->low_energy_factor(0.5f), 0.5738 / 0.125 + 0.98772, 1e-5);
    e->beam_energy = 30;
    EXPECT_NEAR(e->low_energy_factor(0.5f), 1.1549 / 0.125 + 0.6618, 1e-5);
    EXPECT_EQ(e->low_energy_factor(1.5f), 1.0f);
    EXPECT_EQ(e->low_energy_factor(0), 1.0f);
}

TEST(LightElements, RemainderRuleSharesTheRemainder)
{
    auto e = engine_test::makeXraylibEngine();
    e->beam_energy = 15;
    e->element_count = 3;
    const int zs[3] = {5, 6, 26};
    for (int i = 1; i <= 3; ++i) {
        e->element_list[i].z = zs[i - 1];
        e->element_list[i].series = 1;
        e->element_list[i].principal_energy = e->line_energy(zs[i - 1], 1);
        e->element_list[i].conc = 0.2f;
    }
    const int pos[2] = {1, 2};
    const float bg[30] = {100, 100, 100};
    const float ec[30] = {e->kant_energy(5, 1), e->kant_energy(6, 1), e->kant_energy(26, 1)};

    e->light_by_difference(false, false, 2, pos, 0.0005, bg, ec);
    EXPECT_EQ(e->result_conc[1], 0.0f);
    EXPECT_EQ(e->result_conc[2], 0.0f);
    EXPECT_EQ(e->light_route_code, 1);

    e->light_by_difference(false, false, 2, pos, 0.4, bg, ec);
    EXPECT_NEAR(e->result_conc[1] + e->result_conc[2], 0.4, 1e-6);

    e->elem_fixed[2] = true;
    e->elem_fixed_conc[2] = 0.05f;
    e->light_by_difference(false, false, 2, pos, 0.4, bg, ec);
    EXPECT_FLOAT_EQ(e->result_conc[2], 0.05f);

    // A single light entry takes exactly the remainder.
    e->elem_fixed[2] = false;
    e->light_by_difference(false, false, 1, pos, 0.3, bg, ec);
    EXPECT_NEAR(e->result_conc[1], 0.3, 1e-6);
}

// Al2O3 (47 % O) with a thin window: oxygen measured against aluminium, or given the
// remainder, comes back as it was simulated.
class Alumina : public testing::TestWithParam<bool> {};

TEST_P(Alumina, OxygenComesBackFromItsOwnIntensity)
{
    const bool by_difference = GetParam();
    auto e = engine_test::makeXraylibEngine();
    const float det[8] = {0, 13, 3, 0, 0, 2, 1, 0};   // window type 2 (thin polymer)
    const Specimen s{{8, 13}, {1, 1}, {0.47f, 0.53f}};
    std::int32_t z[30] = {8, 13}, series[30] = {1, 1};
    float c[30] = {0.47f, 0.53f}, bg[30] = {1, 1}, light[30] = {}, pb[30] = {};
    e->PU_ZAF_PBCalc_P(2, z, series, c, bg, 15, 0, quant_test::kElevation, 0, det, light, pb, 0);
    EXPECT_EQ(e->light_route_code, 13);   // aluminium is the reference
    ASSERT_GT(light[0], 0.0f);

    quant_test::prepare_evaluation(*e, s, {pb[0], pb[1]}, 15, det);
    e->element_list[1].deconv_a[1] = light[0] * (0.02f * quant_test::kBackground / quant_test::kGain);
    e->PU_ZAF_P(by_difference, false);
    EXPECT_NEAR(e->element_list[1].conc, 0.47, 0.005);
    EXPECT_NEAR(e->element_list[2].conc, 0.53, 0.005);
    EXPECT_EQ(e->light_route_code, by_difference ? 1 : 13);
    EXPECT_EQ(e->result_hint[1], by_difference ? 8 : 12);

    // The next specimen without light elements reports no light-element route.
    const Specimen feni{{26, 28}, {1, 1}, {0.7f, 0.3f}};
    quant_test::prepare_evaluation(*e, feni, quant_test::simulate(*e, feni, 20), 20);
    e->PU_ZAF_P(by_difference, false);
    EXPECT_EQ(e->light_route_code, 0);
}

INSTANTIATE_TEST_SUITE_P(LightElements, Alumina, testing::Bool());

TEST(LightElements, NoUsableReferenceFallsBackToMinusOne)
{
    // Boron carbide has no element above Z 10 to serve as reference.
    auto e = engine_test::makeXraylibEngine();
    const float det[8] = {0, 13, 3, 0, 0, 2, 1, 0};
    std::int32_t z[30] = {5, 6}, series[30] = {1, 1};
    float c[30] = {0.78f, 0.22f}, bg[30] = {1, 1}, light[30] = {}, pb[30] = {};
    e->PU_ZAF_PBCalc_P(2, z, series, c, bg, 10, 0, quant_test::kElevation, 0, det, light, pb, 0);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(light[i], -1.0f) << i;
}
