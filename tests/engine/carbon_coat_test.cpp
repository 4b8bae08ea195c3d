// Carbon coat: the thickness estimated from the measured carbon line, the carbon line the
// coat itself produces (the two are inverse to each other), the background level written
// for it, and the transmission of each line through the coat against xraylib.
#include "engine_fixture.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using orvane::Engine;

namespace {

constexpr double kGain = 0.01;  // keV per channel: 5 keV is channel 500

// A specimen of carbon (5 %), iron (70 %) and silicon (25 %) at E0 = 20 kV, 10 eV channels,
// the background model flat at 100 counts per channel (200 per 20 eV).
std::unique_ptr<Engine> specimen(double carbon_net = 5000)
{
    auto e = engine_test::makeXraylibEngine();
    e->energy_gain = static_cast<float>(kGain);
    e->beam_energy = 20;
    e->element_count = 3;
    const int z[3] = {6, 26, 14};
    const float conc[3] = {0.05f, 0.7f, 0.25f};
    for (int i = 1; i <= 3; ++i) {
        e->element_list[i].z = z[i - 1];
        e->element_list[i].series = 1;
        e->element_list[i].conc = conc[i - 1];
    }
    e->element_list[1].deconv_a[1] = static_cast<float>(carbon_net);
    for (float& v : e->spec_background_quant) v = 100;
    return e;
}

// Thickness (um) from the carbon counts n, the background b per 20 eV at 5 keV, the mean
// atomic number zm of the other elements and E0.
double thickness(double n, double b, double zm, double e0)
{
    return n / b * zm * e0 * (e0 >= 6 ? e0 - 5 : 1) / std::log(e0 / 0.284) / 330000 / 1.7;
}

// Carbon counts of a coat of t um from the background b per 20 eV, sum(Z c) zs and E0.
double coat_line(double t, double b, double zs, double e0)
{
    return std::log(e0 / 0.284) * 1.7 * t * 330000 * b / (zs * e0 * (e0 >= 6 ? e0 - 5 : 1));
}

const double kZMean = (26 * 0.7 + 14 * 0.25) / 0.95;    // iron and silicon only
const double kZSum = 6 * 0.05 + 26 * 0.7 + 14 * 0.25;   // all three

}  // namespace

TEST(CarbonCoat, ThicknessFromTheMeasuredCarbonLine)
{
    auto e = specimen();
    const double t = thickness(5000, 200, kZMean, 20);
    EXPECT_NEAR(t, 0.0718, 0.0001);  // about 72 nm
    EXPECT_NEAR(e->GET_CARBON_COAT_THICKNESS_P(), t, 1e-6 * t);
    EXPECT_NEAR(e->carbon_coat_thickness, t, 1e-6 * t);  // kept as the setting

    // The background is the mean of the five channels around 5 keV.
    for (int ch = 495; ch <= 505; ++ch) e->spec_background_quant[ch] = 1e6f;
    const float five[5] = {10, 20, 30, 40, 50};
    for (int k = 0; k < 5; ++k) e->spec_background_quant[498 + k] = five[k];
    EXPECT_NEAR(e->GET_CARBON_COAT_THICKNESS_P(), thickness(5000, 60, kZMean, 20), 1e-5);
}

TEST(CarbonCoat, ThicknessCases)
{
    struct Case {
        const char* what;
        void (*change)(Engine&);
        double result;
        double setting;  // -1: unchanged
    } cases[] = {
        {"E0 9.5 kV", [](Engine& e) { e.beam_energy = 9.5f; }, 0, -1},
        {"E0 10 kV without carbon counts", [](Engine& e) { e.beam_energy = 10; e.element_list[1].deconv_a[1] = 0; }, 0, 0},
        {"no carbon in the list", [](Engine& e) { e.element_list[1].z = 5; }, 0, 0},
        {"the last carbon entry counts",
         [](Engine& e) {
             e.element_count = 4;
             e.element_list[4] = e.element_list[1];
             e.element_list[4].conc = 0;
             e.element_list[4].deconv_a[1] = 10000;
         },
         thickness(10000, 200, kZMean, 20), thickness(10000, 200, kZMean, 20)},
        {"gain 0", [](Engine& e) { e.energy_gain = 0; }, 0, -1},
        {"negative gain", [](Engine& e) { e.energy_gain = -0.01f; }, 0, -1},
        {"no background at 5 keV", [](Engine& e) { for (int c = 498; c <= 502; ++c) e.spec_background_quant[c] = 0; }, 0, 0},
        {"5 keV beyond the spectrum", [](Engine& e) { e.energy_gain = 0.001f; }, 0, 0},
        {"nothing but carbon", [](Engine& e) { e.element_count = 1; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = specimen();
        e->carbon_coat_thickness = 0.123f;
        c.change(*e);
        EXPECT_NEAR(e->GET_CARBON_COAT_THICKNESS_P(), c.result, 1e-6);
        EXPECT_NEAR(e->carbon_coat_thickness, c.setting < 0 ? 0.123 : c.setting, 1e-6);
    }
}

TEST(CarbonCoat, CoatLineAndItsReferenceEnergy)
{
    auto e = specimen();
    e->carbon_coat_thickness = 0.02f;
    const double n = coat_line(0.02, 200, kZSum, 20);
    EXPECT_NEAR(n, 1446.5, 0.1);
    EXPECT_NEAR(e->GET_CARBON_COAT_NET_P(), n, 1e-5 * n);

    // Below 6 kV the background is read half a kV below E0: with a background of one count
    // per channel and keV x 100, 4.5 keV reads 900 per 20 eV.
    for (int ch = 0; ch < orvane::kChannels; ++ch) e->spec_background_quant[ch] = static_cast<float>(ch);
    for (double e0 : {5.0, 5.9, 6.0, 12.0}) {
        SCOPED_TRACE(e0);
        e->beam_energy = static_cast<float>(e0);
        const double b = (e0 < 6 ? (e0 - 0.5) * 100 : 500) * 2;
        const double expected = coat_line(0.02, b, kZSum, e0);
        EXPECT_NEAR(e->GET_CARBON_COAT_NET_P(), expected, 1e-5 * expected);
    }
}

TEST(CarbonCoat, CoatLineCases)
{
    struct Case {
        const char* what;
        void (*change)(Engine&);
        double result;
    } cases[] = {
        {"background below one count counts as one",
         [](Engine& e) { for (float& v : e.spec_background_quant) v = 0.1f; }, coat_line(0.02, 1, kZSum, 20)},
        {"no background", [](Engine& e) { for (float& v : e.spec_background_quant) v = 0; }, coat_line(0.02, 1, kZSum, 20)},
        {"gain 0", [](Engine& e) { e.energy_gain = 0; }, 0},
        {"empty list", [](Engine& e) { e.element_count = 0; }, 0},
        {"list count beyond 30", [](Engine& e) { e.element_count = 1 << 30; }, coat_line(0.02, 200, kZSum, 20)},
        {"E0 0", [](Engine& e) { e.beam_energy = 0; }, 0},
        {"E0 below the carbon K edge", [](Engine& e) { e.beam_energy = 0.25f; }, 0},
        {"no coat", [](Engine& e) { e.carbon_coat_thickness = 0; }, 0},
        {"negative coat", [](Engine& e) { e.carbon_coat_thickness = -0.02f; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = specimen();
        e->carbon_coat_thickness = 0.02f;
        c.change(*e);
        EXPECT_NEAR(e->GET_CARBON_COAT_NET_P(), c.result, 1e-5 * std::max(1.0, c.result));
    }
}

TEST(CarbonCoat, ThicknessOfTheCoatsOwnLineIsTheCoat)
{
    // Without carbon in the specimen itself the estimate inverts the coat line.
    for (double e0 : {10.0, 15.0, 25.0}) {
        SCOPED_TRACE(e0);
        auto e = specimen();
        e->element_list[1].conc = 0;
        e->element_list[3].conc = 0.3f;
        e->beam_energy = static_cast<float>(e0);
        e->carbon_coat_thickness = 0.03f;
        e->element_list[1].deconv_a[1] = e->GET_CARBON_COAT_NET_P();
        e->carbon_coat_thickness = 0;
        EXPECT_NEAR(e->GET_CARBON_COAT_THICKNESS_P(), 0.03, 1e-6);
    }
}

TEST(CarbonCoat, CoatLineForAGivenBackgroundLevel)
{
    auto e = specimen();
    e->carbon_coat_thickness = 0.02f;
    for (float& v : e->spec_background_quant) v = 5;
    const double n = coat_line(0.02, 80, kZSum, 20);
    EXPECT_NEAR(e->GET_CARBON_COAT_NET_calc_P(40), n, 1e-5 * n);
    for (int ch = 490; ch <= 510; ++ch)
        EXPECT_EQ(e->spec_background_quant[ch], ch >= 497 && ch <= 503 ? 40.0f : 5.0f) << ch;

    // Below 6 kV the level goes around E0 - 0.5 kV, where the coat line reads it.
    e->beam_energy = 4;
    const double n4 = coat_line(0.02, 120, kZSum, 4);
    EXPECT_NEAR(e->GET_CARBON_COAT_NET_calc_P(60), n4, 1e-5 * n4);
    EXPECT_EQ(e->spec_background_quant[350], 60.0f);
    EXPECT_EQ(e->spec_background_quant[346], 5.0f);

    // Without a positive gain nothing is written.
    const std::vector<float> before(std::begin(e->spec_background_quant), std::end(e->spec_background_quant));
    auto unchanged = [&] {
        return std::equal(before.begin(), before.end(), std::begin(e->spec_background_quant));
    };
    e->energy_gain = 0;
    EXPECT_EQ(e->GET_CARBON_COAT_NET_calc_P(70), 0.0f);
    EXPECT_TRUE(unchanged());

    // A reference energy outside the spectrum writes nothing either.
    e->energy_gain = 0.0005f;  // 5 keV is channel 10000
    e->beam_energy = 20;
    e->GET_CARBON_COAT_NET_calc_P(70);
    e->beam_energy = 0.3f;  // 0.3 kV: the reference energy is below 0
    e->energy_gain = static_cast<float>(kGain);
    e->GET_CARBON_COAT_NET_calc_P(70);
    e->energy_offset = 100;  // ... and here below channel 0 at any E0
    e->beam_energy = 20;
    e->GET_CARBON_COAT_NET_calc_P(70);
    EXPECT_TRUE(unchanged());
}

TEST(CarbonCoat, TransmissionThroughTheCoatAgainstXraylib)
{
    auto e = engine_test::makeXraylibEngine();
    const std::int32_t z[9] = {7, 8, 9, 11, 12, 13, 14, 26, 29};
    std::int32_t zz[30] = {}, series[30] = {};
    float ea[30] = {-1}, eb[30] = {}, zero[30] = {};
    bool no[30] = {};
    for (int i = 0; i < 9; ++i) {
        zz[i] = z[i];
        series[i] = 1;
    }
    e->ELEMENTS_TRANSFER_P(9, zz, series, ea, eb, no, false, zero, no, zero);
    e->carbon_coat_thickness = 0.1f;  // 100 nm
    e->thin_film_mode = false;

    // Photons leave a flat specimen at the take-off angle: their path through a coat of
    // thickness d is d / sin(angle).
    for (double degrees : {35.0, 60.0}) {
        const double psi = degrees * std::numbers::pi / 180;
        e->geometry_angles[2] = static_cast<float>(psi);
        float t[30];
        e->GET_CARBON_COAT_TRASM_FACT_P(t);
        const double mass_thickness = 2.27 * 0.1e-4 / std::sin(psi);  // g/cm2 along the path
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(testing::Message() << "Z " << z[i] << " at " << degrees << " degrees");
            const double mu = CS_Total(6, LineEnergy(z[i], KL3_LINE, nullptr), nullptr);
            if (z[i] < 20) {
                // Soft lines: the coat's absorption within 15 % of xraylib's.
                ASSERT_GT(t[i], 0.0f);
                ASSERT_LT(t[i], 1.0f);
                EXPECT_NEAR(-std::log(t[i]) / mass_thickness, mu, 0.15 * mu);
            } else {
                EXPECT_NEAR(t[i], std::exp(-mu * mass_thickness), 5e-4);  // above 0.999
            }
        }
    }
}

TEST(CarbonCoat, TransmissionOneWithoutCoatOrPath)
{
    auto e = engine_test::makeXraylibEngine();
    e->element_count = 3;
    e->element_list[1].principal_energy = 0.525f;  // oxygen K
    e->element_list[2].principal_energy = 0.09f;   // below the coat's modelled range
    e->element_list[3].principal_energy = -1;
    e->geometry_angles[2] = 0.61f;

    struct Case {
        const char* what;
        float thickness;
        bool thin_film;
        bool oxygen_one;
    } cases[] = {
        {"no coat", 0, false, true},
        {"negative coat", -0.1f, false, true},
        {"coat NaN", std::numeric_limits<float>::quiet_NaN(), false, true},
        {"thin film: no path factor", 0.1f, true, true},
        {"coat", 0.1f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e->carbon_coat_thickness = c.thickness;
        e->thin_film_mode = c.thin_film;
        float t[30];
        for (float& v : t) v = -7;
        e->GET_CARBON_COAT_TRASM_FACT_P(t);
        if (c.oxygen_one) EXPECT_EQ(t[0], 1.0f);
        else EXPECT_LT(t[0], 0.9f);
        EXPECT_EQ(t[1], 1.0f);
        EXPECT_EQ(t[2], 1.0f);
        EXPECT_EQ(t[3], -7.0f);  // beyond the list
    }

    // A geometry whose take-off angle points into the specimen transmits no more than all.
    e->thin_film_mode = false;
    e->carbon_coat_thickness = 0.1f;
    e->geometry_angles[2] = -0.6f;
    float t[30];
    e->GET_CARBON_COAT_TRASM_FACT_P(t);
    EXPECT_LE(t[0], 1.0f);

    e->element_count = 99;
    e->GET_CARBON_COAT_TRASM_FACT_P(t);  // 30 entries at most
    e->element_count = -1;
    for (float& v : t) v = -7;
    e->GET_CARBON_COAT_TRASM_FACT_P(t);
    EXPECT_EQ(t[0], -7.0f);
    e->GET_CARBON_COAT_TRASM_FACT_P(nullptr);
}
