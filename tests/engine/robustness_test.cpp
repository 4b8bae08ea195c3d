// Hostile input from a host: counts, atomic numbers, channels and energies far outside
// their ranges. Nothing may read or write outside an array (the sanitizer build checks
// that); reads outside a table give 0 and counts are clamped.
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

using orvane::Engine;

namespace {

// NaN compares false with every bound, so a clamp written as "below low, above high" lets it
// through, while an infinity is caught. The tests feed both for that reason.
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

}  // namespace

TEST(EngineRobustness, HostileCountsAreClamped)
{
    auto e = engine_test::makeXraylibEngine();
    std::vector<float> spec(4096, 10.0f);
    const float angles[5] = {}, detector[8] = {kNan, -5, 0, 0, kNan, 1e30f, 0, 0};
    // The buffer holds exactly 4096 floats, so 4097 is the smallest count that would read past its
    // end; the negative counts must not turn into a huge unsigned size or a negative last channel.
    for (int n : {INT_MAX, INT_MIN, -1, 4097}) {
        e->SPECTRUM_TRANSFER_P(spec.data(), n, 0, 0.01f, 2500, 2.54f, 20, false, angles, detector, false,
                               false, false, false, true);
        EXPECT_LE(e->spectrum_last_channel, 4095);
        e->SPECTRUM2_TRANSFER_P(spec.data(), n);
        EXPECT_LE(e->work_last_channel, 4096);
        EXPECT_GE(e->work_last_channel, 0);
    }
    EXPECT_TRUE(e->window_present);  // 1e30 is a window code far above 1

    std::int32_t z[30], s[30];
    float f[30] = {}, f2[30] = {};
    bool b[30] = {};
    // The periods 2 and 3 combine every bad atomic number with every bad series within six
    // entries: i = 0 gives -7 with 9, i = 1 INT_MAX with INT_MIN, i = 2 -7 with INT_MIN, i = 3
    // INT_MAX with 9.
    for (int i = 0; i < 30; ++i) {
        z[i] = i % 2 ? INT_MAX : -7;
        s[i] = i % 3 ? INT_MIN : 9;
    }
    e->ELEMENTS_TRANSFER_P(INT_MAX, z, s, f, f2, b, true, f, b, f);
    EXPECT_EQ(e->element_count, 30);
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(e->element_list[i].principal_energy, 0.0f);
    e->WEIGHT_FRACTIONS_TRANSFER_P(f);

    std::int32_t a[50] = {INT_MIN, INT_MAX, -1, 0};
    e->REGIONS_TRANSFER_P(a, a, a, a, INT_MAX);
    std::int32_t oa[50], ob[50], n = 0;
    e->REGIONS_TRANSFER_BACK_P(oa, ob, n);
    // The count is first cut to the 50 entries of the array. INT_MIN and -1 then drop out, while
    // INT_MAX and the 47 zeros stay, which makes 48.
    EXPECT_EQ(n, 48);  // the two negative entries removed

    // State that no transfer would leave behind, as a later procedure might.
    e->element_count = 1000;
    e->oxygen_index = -3;
    e->line_mark_count = 5000;
    e->region_count = -9;
    float out[30][8];
    std::int32_t iterations, by_diff, hints[30];
    bool warning = false;
    e->DECONV_RESULT_TRANSFER_BACK_P(out[0], out[1], out[2], out[3]);
    e->PUZAF_RESULT_TRANSFER_BACK_P(out[0], out[1], iterations, warning, by_diff, out[2], out[3], out[4],
                                    out[5], out[6], out[7]);
    e->GET_PUZAF_ERROR_HINTS_P(hints);
    e->GET_ELEM_AND_CONC_P(n, z, s, f);
    // This is the count handed out to the host; the check after startkonzentrationen looks at the
    // member itself, which has to be brought back from 1000 to the 30 entries of the list.
    EXPECT_EQ(n, 30);
    e->startkonzentrationen();
    EXPECT_EQ(e->element_count, 30);
    e->normconc();
    e->uebergangswahrscheinlichkeiten();
    e->REGIONS_TRANSFER_BACK_P(oa, ob, n);
    EXPECT_EQ(n, 0);
}

TEST(EngineRobustness, HostileChannelsAndEnergies)
{
    auto e = engine_test::makeXraylibEngine();
    for (float& v : e->spec_work) v = 50;
    e->energy_gain = 0.01f;
    // With E = offset + channel x gain, 20 keV would lie near channel -1e11. That does not fit a
    // 32-bit int, and converting such a float to int is undefined, so the limit has to be applied
    // before the conversion.
    e->energy_offset = 1e9f;  // every energy lies far below channel 0
    e->spectrum_last_channel = INT_MAX;
    e->beam_energy = 20;
    e->get_work_region();
    EXPECT_LE(e->work_last_channel, 4095);
    // Both start at -1 so that the check for a sum of at least 0 also shows that GET_ROI_P wrote
    // its result for a NaN limit.
    float sum = -1, model = -1;
    e->GET_ROI_P(kNan, -kInf, sum, model);
    EXPECT_GE(sum, 0.0f);
    e->work_last_channel = INT_MIN;
    e->GET_ROI_P(5, 6, sum, model);
    e->peak_search();
    EXPECT_EQ(e->peak_list.count, 0);

    // Line marks at absurd channels and NaN energies in the list.
    e->energy_offset = 0;
    std::vector<float> marks(1000, kNan);
    marks[3] = 1e20f;
    marks[4] = -1e20f;
    e->LINEMARK_TRANSFER_P(marks.data(), 999);
    e->element_count = 2;
    e->element_list[1].z = 26;
    // Entry 1 carries the NaN and entry 2 is the one checked below: a bad line energy must not
    // spread to the concentration of its neighbour.
    e->element_list[1].line_energy_b = kNan;
    e->element_list[2].z = 29;
    e->element_list[2].line_energy_b = 8.04f;
    e->element_list[2].principal_energy = -1e30f;
    e->startkonzentrationen();
    EXPECT_FALSE(std::isnan(e->element_list[2].conc));

    EXPECT_EQ(e->energy_channel(kNan), 0);
    EXPECT_EQ(e->energy_channel(kInf), 4095);
    EXPECT_EQ(e->halbwertsb(kNan), 0.0f);

    float pos[13] = {kNan, kInf, -kInf, 1e30f}, inten[13] = {}, width[13] = {};
    e->PEAK_MODELB(pos, inten, width);
    std::int32_t series = 1;
    e->PEAK_MODEL_P(26, series, 20, 0, 0, 2.54f, 2500, pos, inten, width);  // gain 0
    series = 2;
    e->PEAK_MODEL_P(79, series, kNan, kNan, kNan, kNan, kNan, pos, inten, width);
    series = 1;
    e->PEAK_MODEL_P(200, series, 20, 0.01f, 0, 2.54f, 2500, pos, inten, width);
    // The array is shared with the calls above, so an element without data must end with all 13
    // intensities at 0 and not show those of an earlier element.
    for (float v : inten) EXPECT_EQ(v, 0.0f);  // no data above Z 95
    float weighted[30], factors[30];
    const float edges[30] = {kNan, -1, 1e30f};
    e->element_list[1].z = 0;
    e->line_generation_factor(1, edges, weighted, factors);
    e->line_generation_factor(2, edges, weighted, factors);
    EXPECT_EQ(factors[0], 0.0f);
    EXPECT_EQ(e->masco_formula(1, 2), 0.0f);
}

TEST(EngineRobustness, HostileQuantificationInput)
{
    auto e = engine_test::makeXraylibEngine();
    std::int32_t z[30], s[30];
    float c[30], bg[30], light[30], pb[30], f[30];
    // One entry in three is a real element, so that the calculation gets past the table look-up
    // with bad values beside it. Entry 2 is Z 26, series 1 with -1e30 as concentration; entry 8 is
    // the same line with NaN.
    for (int i = 0; i < 30; ++i) {
        z[i] = i % 3 == 0 ? INT_MAX : (i % 3 == 1 ? -7 : 26);
        s[i] = i % 2 ? INT_MIN : 1;
        c[i] = i % 4 ? -1e30f : kNan;
        bg[i] = kInf;
    }
    const float detector[8] = {kNan, 1e30f, -1, kInf, -1e30f, kNan, kInf, 1e30f};
    // 20 is the one plausible beam energy; it takes the bad detector and concentrations further
    // than an E0 that excites nothing.
    for (float e0 : {kNan, -20.0f, 0.0f, 20.0f, 1e30f}) {
        e->PU_ZAF_PBCalc_P(INT_MAX, z, s, c, bg, e0, kNan, 0.6f, kInf, detector, light, pb, kNan);
        EXPECT_EQ(e->element_count, 30);
        e->FLUORESCENSE_CORRECTION_P(e0, INT_MAX, z, s, c, f);
        e->PU_ZAF_PBCalc_QuantCall_P(INT_MIN, z, s, c, f, pb);
    }
    // State no transfer would leave behind, then a full evaluation.
    e->geometry_angles[2] = 0.6f;
    // As a float this is slightly more than pi/2, so its cosine is about -4e-8: a slant path of
    // thickness / cosine would come out huge and negative, not infinite.
    e->geometry_angles[5] = 1.5707964f;   // grazing incidence on the window
    e->oxygen_index = 1000;
    e->blind_count = 99;
    e->region_count = 1000;
    e->region_a[1] = INT_MIN;
    e->region_b[1] = INT_MAX;
    e->energy_gain = 0.01f;
    e->beam_energy = 20;
    e->carbon_coat_thickness = 0.02f;
    // deconv_a is indexed by series, so slot 1 holds the K counts; they give the evaluation an
    // intensity to work on.
    for (int i = 1; i <= 30; ++i) e->element_list[i].deconv_a[1] = 1000;
    e->PU_ZAF_P(false, true);
    e->PU_ZAF_P(true, false);
    e->KNOWN_CONCENTRATIONS_P(INT_MAX, z, c, c);
    e->SET_STANDARDPU_FACTORS_P(c, INT_MAX);
    // Set again because the calls before may have cut the count to the list size.
    e->element_count = 1000;
    e->PU_ZAF_P(false, false);
    int pos[30];
    // The list runs from 1 to 30, so no position here is valid; 31 is the first one past its end.
    for (int i = 0; i < 30; ++i) pos[i] = i % 3 == 0 ? -1 : (i % 3 == 1 ? 31 : INT_MAX);
    e->light_by_difference(true, false, INT_MAX, pos, 0.5, bg, c);
    e->light_by_reference(true, false, bg, c, light, c, INT_MAX, pos, 26, 1, c, INT_MAX);
}

TEST(EngineRobustness, HostileStateForTheBackground)
{
    // State that no transfer would leave behind, as a later procedure might, then every
    // background procedure: nothing is read or written outside an array.
    auto e = engine_test::makeXraylibEngine();
    std::vector<float> spec(4096, 50.0f);
    const float angles[5] = {0, 0.6f, 0, 0, 0}, detector[8] = {8, 13, 3, 0, 0, 0, 1, 0};
    // Each round pairs other extremes: too many regions, a negative number, then a full 50, where
    // the count is valid and only the region limits are bad. NaN line marks come in the last
    // round.
    for (int round = 0; round < 3; ++round) {
        e->SPECTRUM_TRANSFER_P(spec.data(), 4096, 0, 0.01f, 2500, 2.54f, 20, false, angles, detector, false,
                               false, false, false, true);
        e->SPECTRUM2_TRANSFER_P(spec.data(), 4096);
        e->region_count = round == 0 ? 1000 : (round == 1 ? -9 : 50);
        // Region 1 runs from INT_MIN to INT_MAX, so its width overflows an int and a loop up to
        // and including its end would never stop. Region 6 is reversed, from INT_MAX to -1.
        for (int r = 1; r <= 50; ++r) {
            e->region_a[r] = r % 2 ? INT_MIN : INT_MAX;
            e->region_b[r] = r % 3 ? INT_MAX : -1;
            e->region_c[r] = INT_MIN;
            e->region_d[r] = INT_MAX;
        }
        e->line_mark_count = 5000;
        for (float& m : e->line_marks) m = round == 2 ? kNan : 1e20f;
        e->element_count = 1000;
        for (int i = 1; i <= 30; ++i) {
            e->element_list[i].z = i % 2 ? INT_MAX : -7;
            e->element_list[i].conc = i % 3 ? kInf : kNan;
        }
        e->pileup_applied = true;
        for (int i = 1; i <= 8; ++i) {
            e->pileup_energies[i] = i % 2 ? 1e30f : -1e30f;
            e->pileup_heights[i] = 1;
        }
        e->model_version = round == 1 ? -3 : 1000;
        e->work_first_channel = INT_MIN;
        e->spectrum_end_channel = INT_MAX;
        // Only this call meets the state exactly as set above; the later ones work on what their
        // predecessors left. A new procedure that must see the raw values needs them set again
        // before it.
        e->BREMSSTRAHLUNG_P();
        e->HINTERGRUND_BEREICHE_P(1, true);
        e->HINTERGRUND_BEREICHE_P(4, false);
        e->LINEAR_UNTERGRUND_P();
        e->POLYNOM_UNTERGRUND_P();
        e->MESSUNTERGRUND_ANPASSUNG_P();
        // 1e300 fits a double but lies far beyond the float range of about 3.4e38, so storing it
        // as a float would not give a finite value.
        e->ber_anpass(INT_MIN, INT_MAX, 1e300, -1e300);
        e->BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P();
        e->spectrum_last_channel = INT_MAX;
        e->BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P();
        e->gain_was_negative = true;
        e->work_last_channel = INT_MIN;
        e->LINEAR_UNTERGRUND_P();
        // The concentrations were infinite or NaN, yet no channel may take that over. ASSERT ends
        // the test at the first bad channel instead of reporting thousands.
        for (float v : e->spec_background) ASSERT_TRUE(std::isfinite(v));
        EXPECT_LE(e->region_count, 50);
        EXPECT_GE(e->region_count, 0);
    }
}
