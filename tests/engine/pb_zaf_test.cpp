// P/B-ZAF quantification: P/B values of the simulation entry, the physics of its
// corrections, and the evaluation of a specimen from its own simulated intensities.
#include "quant_support.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>

using orvane::Engine;
using quant_test::Specimen;

// The background correction lies within 0.2 of 1 for each of the four elements, because P/B
// depends on line and continuum losing electrons to backscatter in a similar way. The results are
// indexed from 1 in the engine's arrays, while the returned P/B values start at 0.
TEST(PbZaf, PureElementPeakToBackgroundIsPositiveAndFinite)
{
    auto e = engine_test::makeXraylibEngine();
    for (int z : {13, 26, 29, 47}) {
        // A specimen is listed as atomic numbers, series codes (1 for K, 2 for L) and weight
        // fractions. Silver is the only one here above 40 and takes the L series: its K edge near
        // 25.5 keV cannot be excited at 20 kV.
        const Specimen s{{z}, {z > 40 ? 2 : 1}, {1.0f}};
        const auto pb = quant_test::simulate(*e, s, 20);
        EXPECT_GT(pb[0], 1.0f) << z;   // a principal line stands well above the bremsstrahlung
        EXPECT_TRUE(std::isfinite(pb[0])) << z;
        EXPECT_NEAR(e->result_backscatter[1], 1.0, 0.2) << z;
        EXPECT_GE(e->result_absorption[1], 1.0f) << z;  // f(chi) of the quadratic form is >= 1
    }
}

TEST(PbZaf, OutputIsProportionalToTheWeightFractionInADiluteMatrix)
{
    // P/B x c: halving a trace element in the same matrix halves its output (to the
    // first order, the matrix barely changes).
    auto e = engine_test::makeXraylibEngine();
    // Only entry 1, iron, is compared. Its fraction drops from 0.02 to 0.01 while silicon moves
    // just from 0.98 to 0.99, so the corrections hardly change and the ratio must fall between
    // 0.49 and 0.51.
    const auto a = quant_test::simulate(*e, {{14, 26}, {1, 1}, {0.98f, 0.02f}}, 20);
    const auto b = quant_test::simulate(*e, {{14, 26}, {1, 1}, {0.99f, 0.01f}}, 20);
    EXPECT_NEAR(b[1] / a[1], 0.5, 0.01);
}

TEST(PbZaf, ElementAboveE0GetsZeroOnly)
{
    auto e = engine_test::makeXraylibEngine();
    // Cu K edge 8.98 keV lies above E0 = 8 kV; Fe K (7.11 keV) is still excited.
    const auto pb = quant_test::simulate(*e, {{26, 29}, {1, 1}, {0.5f, 0.5f}}, 8);
    EXPECT_GT(pb[0], 0.0f);
    EXPECT_EQ(pb[1], 0.0f);
}

TEST(PbZaf, NoTakeOffAngleLeavesOutputsUnchanged)
{
    auto e = engine_test::makeXraylibEngine();
    std::int32_t z[30] = {26}, s[30] = {1};
    float c[30] = {1}, bg[30] = {1}, light[30] = {}, pb[30];
    // 42 marks the output, so an early return without writing can be told from a computed 0. The
    // zero between the two other zeros in the call below is the elevation, which the later calls
    // fill with kElevation.
    for (float& v : pb) v = 42;
    e->PU_ZAF_PBCalc_P(1, z, s, c, bg, 20, 0, 0, 0, quant_test::kDetector, light, pb, 0);
    EXPECT_EQ(pb[0], 42.0f);
}

TEST(PbZaf, ThinFilmHasNoBackscatterOrFluorescence)
{
    auto e = engine_test::makeXraylibEngine();
    // The mode has to be set before the simulation, which reads it. Iron, entry 1, is the telling
    // element: nickel K-alpha at 7.47 keV lies above the iron K edge at 7.11 keV, so in a bulk
    // specimen it would excite iron.
    e->thin_film_mode = true;
    quant_test::simulate(*e, {{26, 28}, {1, 1}, {0.5f, 0.5f}}, 100);
    EXPECT_EQ(e->result_backscatter[1], 1.0f);
    EXPECT_EQ(e->result_fluorescence[1], 1.0f);
    EXPECT_EQ(e->result_absorption[1], 1.0f);   // geometry factor 0 in thin film
}

TEST(PbZaf, BadListsDoNotReachOutsideTheArrays)
{
    auto e = engine_test::makeXraylibEngine();
    std::int32_t z[30], s[30];
    float c[30], bg[30], light[30], pb[30];
    // Atomic numbers alternate between -5 and 200, and series codes run from 0 to 6, so codes
    // without a series occur too. The call then claims 31 entries for arrays of 30, and the count
    // has to be held at 30.
    for (int i = 0; i < 30; ++i) {
        z[i] = i % 2 ? 200 : -5;   // no such elements
        s[i] = i % 7;
        c[i] = 1.0f / 30;
        bg[i] = 1;
    }
    e->PU_ZAF_PBCalc_P(31, z, s, c, bg, 20, 0, quant_test::kElevation, 0, quant_test::kDetector, light, pb, 0);
    EXPECT_EQ(e->element_count, 30);
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(std::isfinite(pb[i])) << i;
    e->PU_ZAF_PBCalc_P(0, z, s, c, bg, 20, 0, quant_test::kElevation, 0, quant_test::kDetector, light, pb, 0);
    EXPECT_EQ(e->element_count, 0);
    // Nothing is checked after the null element list; the test passes this step if the call
    // returns.
    e->PU_ZAF_PBCalc_P(1, nullptr, s, c, bg, 20, 0, quant_test::kElevation, 0, quant_test::kDetector, light, pb, 0);
}

TEST(PbZaf, QuantCallRestoresTheElementList)
{
    auto e = engine_test::makeXraylibEngine();
    // This leaves iron and nickel in the engine's list. The call below works on pure copper, and
    // the checks at the end need the earlier two entries, with nickel's 0.3, to be back.
    quant_test::simulate(*e, {{26, 28}, {1, 1}, {0.7f, 0.3f}}, 20);
    e->energy_gain = 0.01f;
    for (float& v : e->spec_background_quant) v = 50;
    std::int32_t z[30] = {29}, s[30] = {1};
    float c[30] = {1}, intensity[30] = {}, pb[30] = {};
    e->PU_ZAF_PBCalc_QuantCall_P(1, z, s, c, intensity, pb);
    EXPECT_GT(pb[0], 0.0f);
    // With the background at 50 per channel and a gain of 0.01, the factor is 0.02 x 50 / 0.01 =
    // 100, so the intensity is 100 times P/B. The tolerance is relative, one part in a thousand.
    EXPECT_NEAR(intensity[0], pb[0] * 0.02 * 50 / 0.01, 1e-3 * intensity[0]);
    ASSERT_EQ(e->element_count, 2);
    EXPECT_EQ(e->element_list[1].z, 26);
    EXPECT_EQ(e->element_list[2].z, 28);
    EXPECT_FLOAT_EQ(e->element_list[2].conc, 0.3f);
}

// ---- evaluation of a simulated specimen ----

struct RoundTripCase {
    // Becomes the suffix of the test name, so it has to be unique and made of letters, digits and
    // underscores only, as GoogleTest requires.
    const char* name;
    Specimen s;
    float e0;
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ReturnsTheCompositionItWasSimulatedFrom)
{
    const RoundTripCase& c = GetParam();
    auto e = engine_test::makeXraylibEngine();
    const auto pb = quant_test::simulate(*e, c.s, c.e0);
    // The simulated P/B values become the measured input here, so simulation and evaluation must
    // use the same E0 and the same physics for the composition to come back.
    quant_test::prepare_evaluation(*e, c.s, pb, c.e0);
    e->PU_ZAF_P(false, false);

    float conc[30], pbo[30], bs[30], ab[30], fl[30], err[30], es[30], est[30];
    std::int32_t it = 0, by = 0;
    // Starts as true, and the iteration count as 0, so the checks below pass only if the transfer
    // writes both.
    bool warn = true;
    e->PUZAF_RESULT_TRANSFER_BACK_P(conc, pbo, it, warn, by, bs, ab, fl, err, es, est);
    const int n = static_cast<int>(c.s.z.size());
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        // The transferred concentrations are percentages, the engine's list holds fractions: 0.7
        // must come back as 70 within 0.5 and as 0.7 within 0.005, which is the same tolerance.
        EXPECT_NEAR(conc[i], 100.0 * c.s.conc[i], 0.5) << c.name << " entry " << i;
        EXPECT_NEAR(e->element_list[i + 1].conc, c.s.conc[i], 0.005) << c.name << " entry " << i;
        sum += e->element_list[i + 1].conc;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5) << c.name;   // normalised
    EXPECT_GE(it, 1);
    EXPECT_LE(it, 50);
    EXPECT_FALSE(warn);
}

INSTANTIATE_TEST_SUITE_P(
    PbZaf, RoundTrip,
    testing::Values(RoundTripCase{"pure_iron", {{26}, {1}, {1.0f}}, 20},
                    RoundTripCase{"iron_nickel", {{26, 28}, {1, 1}, {0.7f, 0.3f}}, 20},
                    RoundTripCase{"aluminium_copper", {{13, 29}, {1, 1}, {0.95f, 0.05f}}, 20},
                    RoundTripCase{"silver_L_copper_K", {{47, 29}, {2, 1}, {0.6f, 0.4f}}, 25},
                    RoundTripCase{"gold_M_silicon", {{79, 14}, {3, 1}, {0.5f, 0.5f}}, 15}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// With one element the normalisation divides the estimate by itself, so a factor of 0.01 or 300 on
// the intensity cancels and the fraction stays 1.
TEST(PbZaf, PureElementIsHundredPercentWhateverItsIntensity)
{
    for (float scale : {0.01f, 1.0f, 300.0f}) {
        auto e = engine_test::makeXraylibEngine();
        const Specimen s{{29}, {1}, {1.0f}};
        auto pb = quant_test::simulate(*e, s, 20);
        pb[0] *= scale;
        quant_test::prepare_evaluation(*e, s, pb, 20);
        e->PU_ZAF_P(false, false);
        EXPECT_NEAR(e->element_list[1].conc, 1.0, 1e-6) << scale;
    }
}

TEST(PbZaf, CarbonCoatDoesNotChangeTheNormalisedHeavyFractions)
{
    const Specimen s{{26, 28}, {1, 1}, {0.7f, 0.3f}};
    float with_coat[2], without[2];
    // Pass 0 has the coat, pass 1 has none. Each pass uses a new engine, and the coat is set after
    // the simulation, so both evaluations start from the same uncoated P/B values and differ only
    // in the coat thickness.
    for (int pass = 0; pass < 2; ++pass) {
        auto e = engine_test::makeXraylibEngine();
        const auto pb = quant_test::simulate(*e, s, 20);
        quant_test::prepare_evaluation(*e, s, pb, 20);
        e->SET_CARBON_COAT_THICKNESS_P(pass == 0 ? 0.02f : 0.0f);
        e->PU_ZAF_P(false, false);
        float* out = pass == 0 ? with_coat : without;
        out[0] = e->element_list[1].conc;
        out[1] = e->element_list[2].conc;
        if (pass == 0) {
            EXPECT_GT(e->analytical_total, 0.0f);
        }
    }
    EXPECT_NEAR(with_coat[0], without[0], 1e-4);
    EXPECT_NEAR(with_coat[1], without[1], 1e-4);
}

TEST(PbZaf, StandardFactorsScaleTheEstimates)
{
    // A standard factor of 2 on nickel doubles its unnormalised estimate: 0.3 x 2 against
    // 0.7 normalises to 0.6 / 1.3.
    const Specimen s{{26, 28}, {1, 1}, {0.7f, 0.3f}};
    auto e = engine_test::makeXraylibEngine();
    const auto pb = quant_test::simulate(*e, s, 20);
    quant_test::prepare_evaluation(*e, s, pb, 20);
    float f[96];
    for (float& v : f) v = 1;
    // The factors are indexed by atomic number, so 28 is nickel; iron keeps the factor 1. The
    // second argument of PU_ZAF_P is true here, unlike in the other evaluations of this file.
    f[28] = 2;
    e->SET_STANDARDPU_FACTORS_P(f, 1);
    e->PU_ZAF_P(false, true);
    EXPECT_NEAR(e->element_list[2].conc, 0.6 / 1.3, 0.02);
}

TEST(PbZaf, CarbonCoatDividesTheSimulatedOutput)
{
    // Under a coat of t um the P/B output of a heavy line is divided by
    // 1 + 0.9 t 2 x 225 / E0^2: 1.02025 for 0.02 um at 20 kV.
    const Specimen s{{26, 28}, {1, 1}, {0.7f, 0.3f}};
    auto e = engine_test::makeXraylibEngine();
    // The bare run has to come first, since the thickness stays set in the engine. The expected
    // divisor contains no atomic number, so iron and nickel share it and it cancels when fractions
    // are normalised.
    const auto bare = quant_test::simulate(*e, s, 20);
    e->SET_CARBON_COAT_THICKNESS_P(0.02f);
    const auto coated = quant_test::simulate(*e, s, 20);
    EXPECT_NEAR(bare[0] / coated[0], 1.02025, 1e-5);
    EXPECT_NEAR(bare[1] / coated[1], 1.02025, 1e-5);
}
