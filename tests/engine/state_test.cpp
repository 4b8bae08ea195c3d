// Engine state: atomic-data accessors and shell codes on a synthetic table, and the
// transfers with the values they derive.
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using orvane::Engine;

namespace {

// Tests the engine from outside: values go in through the transfer methods, and the accessors or
// the engine's fields show what was derived from them. Accessor tests expect 1000 * Z + i for
// entry i of an element's record, so a wrong result shows which entry was read. Transfer tests
// start from the defaults in SpectrumArgs, change the few fields they are about and pass them on
// through transfer(). No engine is shared between tests, but several tests repeat a transfer on
// one engine to see what is replaced and what stays.
struct SpectrumArgs {
    std::vector<float> spectrum = std::vector<float>(orvane::kChannels, 100.0f);
    int n = 4096;
    float offset = 0, gain = 0.01f, noise = 2500, fano = 2.54f, e0 = 20;
    bool e0_unknown = false;
    float angles[5] = {0, 0.6108652f, 0, 0, 0};
    // Counted from 0 here but from 1 in the engine: detector[3] comes back as detector_params[4],
    // detector[4] as detector_params[5].
    float detector[8] = {8, 13, 3, 20, 0.1f, 0, 1, 0};
    bool reset = true;
};

void transfer(Engine& e, const SpectrumArgs& a)
{
    e.SPECTRUM_TRANSFER_P(a.spectrum.data(), a.n, a.offset, a.gain, a.noise, a.fano, a.e0, a.e0_unknown,
                          a.angles, a.detector, false, false, false, false, a.reset);
}

}  // namespace

TEST(EngineAccessors, ShellCodesMapToRecordIndices)
{
    auto e = engine_test::makeSyntheticEngine();
    // An index of 0 means the code has no such entry, and the accessor must then return 0.
    struct Case { int code; int edge_index; int yield_index; };
    // A one-digit code reads the same entries as its tens code: 2 and 20 both give edge 2 and
    // yield 41. For 20, 21, 22 the edges go up (2, 3, 4) while the yields go down (41, 40, 39),
    // and 3 and 30 to 34 share yield 42.
    const Case cases[] = {
        {1, 1, 38},  {10, 1, 38}, {2, 2, 41},  {20, 2, 41}, {21, 3, 40}, {22, 4, 39},
        {3, 5, 42},  {30, 5, 42}, {31, 6, 42}, {32, 7, 42}, {33, 8, 42}, {34, 9, 42},
        {0, 0, 0},   {5, 0, 0},   {11, 0, 0},  {23, 0, 0},  {35, 0, 0},  {47, 0, 0},
        {255, 0, 0}, {-1, 0, 0},
    };
    for (int z : {1, 26, 79, 95}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "Z " << z << " code " << c.code);
            // Z 79 with code 21 expects 79003. Whole numbers of this size are exact in a float, so
            // comparing with EXPECT_EQ is sound.
            EXPECT_EQ(e->kant_energy(z, c.code), c.edge_index ? 1000.0f * z + c.edge_index : 0.0f);
            EXPECT_EQ(e->fluores_yield(z, c.code), c.yield_index ? 1000.0f * z + c.yield_index : 0.0f);
        }
    }
}

TEST(EngineAccessors, NEdgesComeFromTheBuiltInTableFromZ73On)
{
    auto e = engine_test::makeSyntheticEngine();
    // N7 by series code and shell code; N6..N1 by 41..46 (values as tabulated for Au, Z 79).
    EXPECT_EQ(e->kant_energy(79, 4), 0.083f);
    EXPECT_EQ(e->kant_energy(79, 40), 0.083f);
    const float au[] = {0.087f, 0.334f, 0.352f, 0.546f, 0.644f, 0.759f};  // N6..N1
    for (int code = 41; code <= 46; ++code) EXPECT_EQ(e->kant_energy(79, code), au[code - 41]) << code;
    // Z 73 and Z 95 are the first and last elements checked, one at each end of the table.
    EXPECT_EQ(e->kant_energy(73, 40), 0.025f);
    EXPECT_EQ(e->kant_energy(95, 46), 1.617f);
    // Below Z 73 the engine has no N edges, although the element window's table starts at 40.
    for (int code : {4, 40, 41, 46}) EXPECT_EQ(e->kant_energy(72, code), 0.0f) << code;
    // N shells have no fluorescence yield.
    for (int code : {4, 40, 46}) EXPECT_EQ(e->fluores_yield(79, code), 0.0f) << code;
}

TEST(EngineAccessors, LineTableAccessorsAndRangeChecks)
{
    auto e = engine_test::makeSyntheticEngine();
    for (int k = 1; k <= 26; ++k) {
        // Line k sits at entry k + 9 and its ratio at k + 45, so 26 lines fill entries 10 to 35
        // and 46 to 71, the last of the 72 in a record.
        EXPECT_EQ(e->line_energy(26, k), 26000.0f + k + 9) << k;
        EXPECT_EQ(e->line_ratio(26, k), 26000.0f + k + 45) << k;
    }
    EXPECT_EQ(e->A_Weight(26), 26036.0f);
    EXPECT_EQ(e->Density(26), 26037.0f);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(e->coster_kronig(26, k), 26042.0f + k);

    // Without the range check k = 0 would read entry 9, an edge, and k = 27 entry 36, the atomic
    // weight: plausible numbers, but wrong ones. For the ratios, k = 27 would run past the record.
    for (int bad_k : {0, 27, -1}) {
        EXPECT_EQ(e->line_energy(26, bad_k), 0.0f);
        EXPECT_EQ(e->line_ratio(26, bad_k), 0.0f);
    }
    // The neighbours of entries 43 to 45 are a yield (42) and the first line ratio (46), so both
    // wrong indices must be caught by the check.
    EXPECT_EQ(e->coster_kronig(26, 0), 0.0f);
    EXPECT_EQ(e->coster_kronig(26, 4), 0.0f);
    for (int bad_z : {96, 255, -1, 1000}) {
        EXPECT_EQ(e->line_energy(bad_z, 1), 0.0f);
        EXPECT_EQ(e->kant_energy(bad_z, 1), 0.0f);
        // Code 40 is answered from the built-in table, so its check on Z is tested apart from that
        // of the records.
        EXPECT_EQ(e->kant_energy(bad_z, 40), 0.0f);
        EXPECT_EQ(e->A_Weight(bad_z), 0.0f);
        EXPECT_EQ(e->Density(bad_z), 0.0f);
        EXPECT_EQ(e->fluores_yield(bad_z, 1), 0.0f);
        EXPECT_EQ(e->coster_kronig(bad_z, 1), 0.0f);
        EXPECT_EQ(e->line_ratio(bad_z, 1), 0.0f);
    }
}

TEST(EngineTransfers, DataTransferRoundTripAndOutOfTableAtomicNumbers)
{
    Engine* e = new Engine;
    float rec[72], back[72];
    // Multiples of 0.5 are exact in a float, so the round trip can be compared for equality.
    for (int i = 0; i < 72; ++i) rec[i] = 0.5f * i;
    e->DATA_TRANSFER_P(rec, 95);
    e->DATA_TRANSFER_BACK_P(back, 95);
    for (int i = 0; i < 72; ++i) EXPECT_EQ(back[i], rec[i]);

    // Outside the table: the write is skipped, the read gives zeros.
    e->DATA_TRANSFER_P(rec, 96);
    e->DATA_TRANSFER_P(rec, -1);
    // Filled with 7 so that the zeros below must have been written by the read itself.
    for (float& v : back) v = 7;
    e->DATA_TRANSFER_BACK_P(back, 96);
    for (float v : back) EXPECT_EQ(v, 0.0f);
    e->DATA_TRANSFER_BACK_P(back, 0);
    for (float v : back) EXPECT_EQ(v, 0.0f);
    delete e;
}

TEST(EngineTransfers, ExcitationFromSpectrumTransfer)
{
    // tem 0 leaves the mode setter uncalled, 1 forces thin film on and -1 forces it off.
    struct Case { float e0; bool unknown; int tem; float beam; bool thin; };
    // The forced mode wins over the energy both ways: 200 kV with -1 is not thin, 20 kV with 1 is.
    // E0 0 and an unknown E0 both end at 50 kV, but only the unknown one counts as thin.
    const Case cases[] = {
        {0, false, 0, 50, false},    // E0 0: thin-film test on 0, then 50 kV assumed
        {20, false, 0, 20, false},
        {50, false, 0, 50, true},    // 50 kV and more: transmission microscope
        {200, false, 0, 200, true},
        {20, true, 0, 50, true},     // unknown E0: 50 kV
        {200, false, -1, 200, false},
        {20, false, 1, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "E0 " << c.e0 << " unknown " << c.unknown << " tem " << c.tem);
        // A new engine for each case, so a mode forced in one cannot carry over into the next.
        auto e = std::make_unique<Engine>();
        if (c.tem != 0) e->SET_TEM_MODE_USE_P(c.tem == 1);
        SpectrumArgs a;
        a.e0 = c.e0;
        a.e0_unknown = c.unknown;
        transfer(*e, a);
        EXPECT_EQ(e->beam_energy, c.beam);
        EXPECT_EQ(e->thin_film_mode, c.thin);
        EXPECT_EQ(e->e0_unknown, c.unknown);
        EXPECT_TRUE(e->e0_trusted);
    }
}

TEST(EngineTransfers, SpectrumTransferCopiesAndLimitsTheChannelCount)
{
    auto e = std::make_unique<Engine>();
    SpectrumArgs a;
    // Each channel holds its own number, so a shifted copy would show up as a wrong value.
    for (int c = 0; c < 4096; ++c) a.spectrum[c] = static_cast<float>(c);
    a.n = 1000;
    transfer(*e, a);
    EXPECT_EQ(e->spectrum_last_channel, 999);
    EXPECT_EQ(e->work_last_channel, 999);
    EXPECT_EQ(e->work_first_channel, 21);
    EXPECT_EQ(e->spec_work[1000], 1000.0f);  // channel n keeps its value
    EXPECT_EQ(e->spec_work[1001], 0.0f);
    EXPECT_EQ(e->spec_work[4095], 0.0f);

    // Far more than the vector holds: the count has to be limited before the copy, or it would
    // read past the end.
    a.n = 100000;
    transfer(*e, a);
    EXPECT_EQ(e->spectrum_last_channel, 4095);
    EXPECT_EQ(e->spec_work[4095], 4095.0f);

    // No channels: only calibration, angles and detector are taken.
    a.n = 0;
    a.gain = 0.02f;
    a.e0 = 7;
    transfer(*e, a);
    EXPECT_EQ(e->spectrum_last_channel, 4095);
    EXPECT_EQ(e->energy_gain, 0.02f);
    // The 7 given with n = 0 is ignored and the 20 of the earlier transfer stays, while the new
    // gain was taken.
    EXPECT_EQ(e->beam_energy, 20.0f);
}

TEST(EngineTransfers, NegativeGainIsStoredPositiveAndFlagged)
{
    auto e = std::make_unique<Engine>();
    SpectrumArgs a;
    a.gain = -0.01f;
    transfer(*e, a);
    EXPECT_EQ(e->energy_gain, 0.01f);
    EXPECT_TRUE(e->gain_was_negative);
    // The flag describes the latest transfer only, so a positive gain has to clear it.
    a.gain = 0.01f;
    transfer(*e, a);
    EXPECT_FALSE(e->gain_was_negative);
    // The calibration transfer takes the sign as given.
    e->CALIBRATION_TRANSFER_P(0.1f, -0.02f, 100, 2);
    EXPECT_EQ(e->energy_gain, -0.02f);
    EXPECT_EQ(e->energy_offset, 0.1f);
    EXPECT_EQ(e->fwhm_noise, 100.0);
}

TEST(EngineTransfers, DetectorValuesAndTheirDerivedValues)
{
    auto e = std::make_unique<Engine>();
    SpectrumArgs a;
    // Gold contact of 5 nm: replaced by the detector's own contact and dead-layer values.
    a.detector[1] = 79;
    a.detector[3] = 5;
    transfer(*e, a);
    // 27 and 0.085 take the place of the 5 and 0.1 that were passed in.
    EXPECT_EQ(e->detector_params[4], 27.0f);
    EXPECT_EQ(e->detector_params[5], 0.085f);
    EXPECT_TRUE(e->contact_marker);

    // Same thickness as before, but the gold is filled in by the engine: the 5 stays and the
    // replacement above does not happen.
    a.detector[1] = 0;  // no contact layer given: gold
    a.detector[3] = 5;
    transfer(*e, a);
    EXPECT_EQ(e->detector_params[2], 79.0f);
    EXPECT_EQ(e->detector_params[4], 5.0f);
    EXPECT_FALSE(e->contact_marker);

    // A negative dead layer is SiO2, split by mass fractions of O and Si.
    a.detector[4] = -0.1f;
    transfer(*e, a);
    // The 0.1 is split as 0.1 * 0.5326 = 0.05326 for O and 0.1 * 0.4674 = 0.04674 for Si, which
    // add up to 0.1 again.
    EXPECT_NEAR(e->sio2_oxygen_layer, 0.05326f, 1e-7);
    EXPECT_NEAR(e->sio2_silicon_layer, 0.04674f, 1e-7);
    EXPECT_EQ(e->detector_params[5], 0.0f);
    a.detector[4] = 0.1f;
    transfer(*e, a);
    EXPECT_EQ(e->sio2_oxygen_layer, 0.0f);
    EXPECT_EQ(e->detector_params[5], 0.1f);

    struct WindowCase { float code; bool present; int triple0, triple1, triple2; };
    // 0.5 still counts as no window and 1.5 as one, so the code need not be a whole number; a
    // negative code means none.
    const WindowCase windows[] = {
        {0, false, 10, 30, 60}, {0.5f, false, 10, 30, 60}, {1.5f, true, 4, 14, 36},
        {2, true, 4, 14, 36},   {7, true, 4, 14, 36},      {-3, false, 10, 30, 60},
    };
    for (const WindowCase& w : windows) {
        a.detector[5] = w.code;
        transfer(*e, a);
        EXPECT_EQ(e->window_present, w.present) << w.code;
        EXPECT_EQ(e->bkg_window_triple[0], w.triple0) << w.code;
        EXPECT_EQ(e->bkg_window_triple[1], w.triple1) << w.code;
        EXPECT_EQ(e->bkg_window_triple[2], w.triple2) << w.code;
    }
    for (int z = 1; z <= 95; ++z) ASSERT_EQ(e->given_fractions[z], -1.0f);
}

TEST(EngineTransfers, ExcitationTransferRemembersTheFirstE0)
{
    auto e = std::make_unique<Engine>();
    const float angles[5] = {1, 2, 3, 4, 5};
    e->EXCITATION_TRANSFER_P(15, angles);
    EXPECT_EQ(e->beam_energy, 15.0f);
    EXPECT_EQ(e->saved_beam_energy, 15.0f);
    EXPECT_EQ(e->geometry_angles[5], 5.0f);
    e->EXCITATION_TRANSFER_P(25, angles);
    EXPECT_EQ(e->saved_beam_energy, 15.0f);
    // Set by hand so that the false below must come from the call with E0 0. That call falls back
    // to the first energy, 15, not to the latest, 25.
    e->e0_trusted = true;
    e->EXCITATION_TRANSFER_P(0, angles);
    EXPECT_EQ(e->beam_energy, 15.0f);
    EXPECT_FALSE(e->e0_trusted);
}

TEST(EngineTransfers, SettersLimitTheirValues)
{
    auto e = std::make_unique<Engine>();
    struct Case { int in; int stored; };
    // Values are limited to 1 and 2: 5 becomes 2, while 0 and -7 become 1.
    for (const Case& c : {Case{5, 2}, Case{0, 1}, Case{-7, 1}, Case{1, 1}, Case{2, 2}}) {
        e->SET_STAT_ERROR_P(c.in);
        EXPECT_EQ(e->GET_STAT_ERROR_P(), c.stored) << c.in;
    }
    e->beam_energy = 20;
    e->SET_METHOD_P(1);
    EXPECT_EQ(e->beam_energy, 20.0f);
    // Choosing method 2 clears the beam energy, so a caller has to transfer the energy after the
    // method.
    e->SET_METHOD_P(2);
    EXPECT_EQ(e->beam_energy, 0.0f);
    e->SET_PUZAF_QUANT_USE_P(true);
    EXPECT_FALSE(e->puzaf_quant_off);

    const std::int32_t z[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const float conc[10] = {};
    // The arrays hold 10 entries, so a count of 11 must be cut before anything is copied.
    e->SET_BLIND_ELEMENT_CONC_P(11, z, conc);
    EXPECT_EQ(e->blind_count, 10);
    e->SET_BLIND_ELEMENT_CONC_P(-2, z, conc);
    EXPECT_EQ(e->blind_count, 0);
}

TEST(EngineTransfers, ElementListPrincipalLinesAndCounts)
{
    auto e = engine_test::makeSyntheticEngine();
    // Z 26 appears three times, once for each series, and so gives three separate entries.
    std::int32_t z[30] = {30, 40, 80, 26, 26, 26, 96};
    std::int32_t series[30] = {0, 0, 0, 1, 2, 3, 1};
    float ea[30] = {-1}, eb[30] = {};
    bool excluded[30] = {}, fixed[30] = {};
    float oxy[30] = {}, fixed_conc[30] = {};
    e->ELEMENTS_TRANSFER_P(7, z, series, ea, eb, excluded, false, oxy, fixed, fixed_conc);
    ASSERT_EQ(e->element_count, 7);
    // Series 0 picks the series by Z: K up to 36, L up to 76, M above.
    EXPECT_EQ(e->element_list[1].principal_energy, 30010.0f);
    EXPECT_EQ(e->element_list[2].principal_energy, 40015.0f);
    EXPECT_EQ(e->element_list[3].principal_energy, 80027.0f);
    EXPECT_EQ(e->element_list[4].principal_energy, 26010.0f);
    EXPECT_EQ(e->element_list[5].principal_energy, 26015.0f);
    EXPECT_EQ(e->element_list[6].principal_energy, 26027.0f);
    EXPECT_EQ(e->element_list[7].principal_energy, 0.0f);  // Z 96 has no data
    // energy_a[0] = -1: the list takes the table's principal energies.
    EXPECT_EQ(e->element_list[2].line_energy_a, 40015.0f);
    EXPECT_EQ(e->element_list[2].line_energy_b, 40015.0f);
    EXPECT_EQ(e->element_lines[4][26].energy, 26035.0);
    EXPECT_EQ(e->element_lines[7][1].energy, 0.0);

    e->ELEMENTS_TRANSFER_P(99, z, series, ea, eb, excluded, false, oxy, fixed, fixed_conc);
    EXPECT_EQ(e->element_count, 30);
    e->ELEMENTS_TRANSFER_P(-4, z, series, ea, eb, excluded, false, oxy, fixed, fixed_conc);
    EXPECT_EQ(e->element_count, 0);
}

TEST(EngineTransfers, ElementListWithGivenFractionsIsNormalised)
{
    auto e = engine_test::makeXraylibEngine();
    SpectrumArgs a;
    transfer(*e, a);
    std::int32_t z[30] = {26, 28};
    std::int32_t series[30] = {1, 1};
    float ea[30] = {6.4f, 7.47f}, eb[30] = {6.4f, 7.47f};
    bool excluded[30] = {}, fixed[30] = {};
    float oxy[30] = {}, fixed_conc[30] = {};
    e->ELEMENTS_TRANSFER_P(2, z, series, ea, eb, excluded, false, oxy, fixed, fixed_conc);
    // Weights need not add up to 1: 3 and 1 are divided by their sum 4, giving 0.75 and 0.25.
    const float w[30] = {3, 1};
    e->WEIGHT_FRACTIONS_TRANSFER_P(w);
    EXPECT_FLOAT_EQ(e->element_list[1].conc, 0.75f);
    // given_fractions is indexed by atomic number, element_list by position in the list.
    EXPECT_FLOAT_EQ(e->given_fractions[28], 0.25f);
    EXPECT_TRUE(e->weight_fractions_given);

    // A new list picks the given fractions up again (their sum exceeds 0.2).
    e->ELEMENTS_TRANSFER_P(2, z, series, ea, eb, excluded, false, oxy, fixed, fixed_conc);
    EXPECT_FLOAT_EQ(e->element_list[2].conc, 0.25f);
    EXPECT_TRUE(e->concentrations_normalised);
    // The new list uses the fractions up as far as the flag goes, though their values are in the
    // entries.
    EXPECT_FALSE(e->weight_fractions_given);

    std::int32_t n = 0, zz[30], ss[30];
    float cc[30];
    e->GET_ELEM_AND_CONC_P(n, zz, ss, cc);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(zz[1], 28);
    EXPECT_FLOAT_EQ(cc[0], 0.75f);
}

TEST(EngineTransfers, RegionsAreSortedByMagnitudeAndNegativesRemovedOnReturn)
{
    auto e = std::make_unique<Engine>();
    // b numbers the regions in the order given, which shows that each b moves along with its a.
    std::int32_t a[50] = {30, -10, 20, 10, -40}, b[50] = {1, 2, 3, 4, 5}, c[50] = {}, d[50] = {};
    e->REGIONS_TRANSFER_P(a, b, c, d, 5);
    // Stable by |a|: -10 before 10.
    const std::int32_t sorted_a[] = {-10, 10, 20, 30, -40}, sorted_b[] = {2, 4, 3, 1, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e->region_a[i + 1], sorted_a[i]);
        EXPECT_EQ(e->region_b[i + 1], sorted_b[i]);
    }
    EXPECT_TRUE(e->pileup_due);

    std::int32_t oa[50], ob[50], n = 0;
    e->REGIONS_TRANSFER_BACK_P(oa, ob, n);
    // Of five regions, -10 and -40 are dropped on the way back, and the remaining three keep their
    // sorted order.
    ASSERT_EQ(n, 3);
    EXPECT_EQ(oa[0], 10);
    EXPECT_EQ(oa[1], 20);
    EXPECT_EQ(oa[2], 30);
    EXPECT_EQ(ob[2], 1);

    e->REGIONS_TRANSFER_P(a, b, c, d, 500);
    EXPECT_EQ(e->region_count, 50);
}

TEST(EngineTransfers, LineMarksCountOneAboveTheMarks)
{
    auto e = std::make_unique<Engine>();
    std::vector<float> marks(1000, 5.0f);
    e->LINEMARK_TRANSFER_P(marks.data(), 3);
    EXPECT_EQ(e->line_mark_count, 4);
    EXPECT_EQ(e->line_marks[1], 5.0f);
    e->LINEMARK_TRANSFER_P(marks.data(), 5000);
    // The marks are limited to 1000 and the count is one more; a negative number counts as no
    // marks and gives 1.
    EXPECT_EQ(e->line_mark_count, 1001);
    e->LINEMARK_TRANSFER_P(marks.data(), -9);
    EXPECT_EQ(e->line_mark_count, 1);
}

TEST(EngineTransfers, RegionOfInterestSumsWithinTheWorkWindow)
{
    auto e = std::make_unique<Engine>();
    SpectrumArgs a;
    for (int c = 0; c < 4096; ++c) a.spectrum[c] = 1;
    a.n = 2000;
    transfer(*e, a);
    for (int c = 0; c < 4096; ++c) e->spec_background[c] = 0.5f;
    float sum = 0, model = 0;
    // At a gain of 0.01 the energies 2.0 and 1.0 are channels 200 and 100. Both ends count, so the
    // sum is 101 * 1 and the model 101 * 0.5 = 50.5.
    e->GET_ROI_P(2.0f, 1.0f, sum, model);  // channels 100..200, either order
    EXPECT_EQ(sum, 101.0f);
    EXPECT_EQ(model, 50.5f);
    e->GET_ROI_P(-5.0f, 100.0f, sum, model);  // limited to 1..work_last_channel
    // With n = 2000 the last work channel is 1999, so channels 1 to 1999 are summed; channel 0 is
    // left out.
    EXPECT_EQ(sum, 1999.0f);
}

TEST(EngineTransfers, SecondSpectrumAndBackTransfer)
{
    auto e = std::make_unique<Engine>();
    SpectrumArgs a;
    a.n = 3000;
    transfer(*e, a);
    std::vector<float> second(4096, 2.0f);
    e->SPECTRUM2_TRANSFER_P(second.data(), 1500);
    // Here the last work channel is the count itself, not the count less one as after the first
    // transfer.
    EXPECT_EQ(e->work_last_channel, 1500);
    e->SPECTRUM2_TRANSFER_P(second.data(), -20);
    EXPECT_EQ(e->work_last_channel, 0);

    std::vector<float> out(4096), out2(4096);
    std::int32_t last = 0;
    e->spec_before_pileup[5] = 77;
    e->pileup_applied = true;
    e->SPECTRUM_TRANSFER_BACK_P(out.data(), out2.data(), last);
    // The first spectrum's 3000 channels end at 2999, and the value returned is one below that;
    // the second spectrum's counts do not change it.
    EXPECT_EQ(last, 2998);
    EXPECT_EQ(out[5], 77.0f);  // the spectrum from before the pile-up correction
    EXPECT_EQ(out2[7], 2.0f);
    // pileup_applied is still set, but with this flag the working spectrum is returned, so channel
    // 5 reads 100 again instead of 77.
    e->pileup_keep_corrected = true;
    e->SPECTRUM_TRANSFER_BACK_P(out.data(), out2.data(), last);
    EXPECT_EQ(out[5], 100.0f);
}
