// Detector artefact corrections on synthetic spectra: escape fractions, shelf values,
// tail transfer, peak shift laws, the once-only rule and bad factors.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>

using orvane::Engine;
using orvane::kChannels;

namespace {

// Engine with 10 eV channels, 50 eV FWHM at 0 keV and a flat spectrum up to `last`.
std::unique_ptr<Engine> flat(float level, int last = 2047, float offset = 0.0f)
{
    auto e = std::make_unique<Engine>();
    e->energy_gain = 0.01f;
    e->energy_offset = offset;
    e->fwhm_noise = 2500.0;
    e->fwhm_fano = 3.5;
    e->beam_energy = 0;  // no E0 cut of the work region
    e->spectrum_last_channel = last;
    for (int c = 1; c <= last; ++c) e->spec_work[c] = level;
    return e;
}

double escape_p(double e) { return 0.04344 / e - 0.003484; }

}  // namespace

TEST(EscapeCorrection, MovesTheSiliconEscapeFractionBackToTheParent)
{
    auto e = flat(100.0f);
    e->spec_work[600] = 10100.0f;  // 6.00 keV line on 100 counts
    e->ESCAPE_CORRECTION_P();
    ASSERT_TRUE(e->escape_on);
    EXPECT_FALSE(e->escape_model_valid);
    const double q = escape_p(6.0) * 10100.0;  // 37.9 counts
    // The parent also loses the escape of the flat channel 174 channels above it.
    EXPECT_NEAR(e->spec_work[600], 10100.0 + q - escape_p(7.74) * 100.0, 0.05);
    // Escape lands 1.74 keV below: channel 426.
    EXPECT_NEAR(e->spec_second[426], q, 0.05);
    // Channels are worked from the top, so channel 426 casts its own escape after it lost q.
    EXPECT_NEAR(e->spec_work[426], (100.0 - q) * (1.0 + escape_p(4.26)), 0.05);
    // Below 5.5 keV as above it, the escape lies one Si K alpha (1.740 keV) below its parent: a
    // line at 4.0 keV escapes to 2.26 keV, channel 226, where the simulator draws it.
    auto f = flat(100.0f);
    f->spec_work[400] = 10100.0f;
    f->ESCAPE_CORRECTION_P();
    const double q4 = escape_p(4.0) * 10100.0;
    EXPECT_NEAR(f->spec_second[226], q4, 0.05);
    EXPECT_NEAR(f->spec_second[225], escape_p(3.99) * 100.0, 0.05);
}

TEST(EscapeCorrection, RunsOnceAndNeedsRoomAboveTheSiliconEdge)
{
    auto e = flat(100.0f);
    e->spec_work[600] = 10100.0f;
    e->ESCAPE_CORRECTION_P();
    const float after = e->spec_work[600];
    e->ESCAPE_CORRECTION_P();
    EXPECT_EQ(e->spec_work[600], after);

    // Counts only up to 1.5 keV: the silicon edge lies beyond the work region.
    auto low = flat(100.0f, 150);
    low->ESCAPE_CORRECTION_P();
    EXPECT_FALSE(low->escape_on);
    EXPECT_EQ(low->spec_work[100], 100.0f);

    // No gain: nothing runs and nothing is read outside the spectrum.
    auto zero = flat(100.0f);
    zero->energy_gain = 0;
    zero->ESCAPE_CORRECTION_P();
    EXPECT_EQ(zero->spec_work[100], 100.0f);
}

TEST(ShelfCorrection, RemovesTheTabulatedShelfBelowEachLine)
{
    // Channel energies sit half a channel above each 0.1 keV step.
    struct Case { int channel; double shelf; float factor; } cases[] = {
        {500, 5, 1.0f},   // 5.0 keV
        {30, 100, 1.0f},  // 0.3 keV
        {190, 38, 1.0f},  // 1.9 keV
        {80, 48, 1.0f},   // 0.8 keV: 48 (the simulation's shelf has 60 there)
        {705, 1, 2.0f},   // 7.05 keV, doubled factor
        {1100, 0, 1.0f},  // 11.0 keV casts none
    };
    for (const Case& k : cases) {
        auto e = flat(10.0f, 2047, 0.005f);  // 10 counts cast no shelf themselves
        e->spec_work[k.channel] = 5000.0f;
        e->SHELF_CORRECTION_P(k.factor);
        const double loss = k.shelf * k.factor * 5000.0 / 100000.0;
        EXPECT_NEAR(e->spec_work[k.channel - 1], 10.0 - loss, 1e-4) << k.channel;
        EXPECT_NEAR(e->spec_work[5], 10.0 - loss, 1e-4) << k.channel;  // FWHM at 0 keV: 5 channels
        EXPECT_EQ(e->spec_work[4], 10.0f) << k.channel;
        EXPECT_EQ(e->spec_work[k.channel + 1], 10.0f) << k.channel;
        EXPECT_EQ(e->spec_second[k.channel - 1], 10.0f) << "copy from before";
        EXPECT_TRUE(e->shelf_on);
        EXPECT_FLOAT_EQ(e->shelf_factor, k.factor);
    }
}

TEST(ShelfCorrection, BadFactorsAndSecondCallsChangeNothing)
{
    for (float factor : {5.5f, std::nanf("")}) {
        auto e = flat(10.0f, 2047, 0.005f);
        e->spec_work[500] = 5000.0f;
        e->SHELF_CORRECTION_P(factor);
        EXPECT_FALSE(e->shelf_on);
        EXPECT_EQ(e->spec_work[499], 10.0f);
    }
    auto e = flat(10.0f, 2047, 0.005f);
    e->spec_work[500] = 5000.0f;
    e->SHELF_CORRECTION_P(1.0f);
    e->SHELF_CORRECTION_P(1.0f);
    EXPECT_NEAR(e->spec_work[499], 9.75, 1e-4);
}

TEST(ShelfCorrection, UndoesAPileUpCorrectionFirstUnlessKept)
{
    auto e = flat(10.0f, 2047, 0.005f);
    for (int c = 0; c < kChannels; ++c) e->spec_before_pileup[c] = e->spec_work[c];
    e->spec_before_pileup[300] = 20.0f;
    e->pileup_applied = true;
    e->SHELF_CORRECTION_P(0.0f);
    EXPECT_EQ(e->spec_work[300], 20.0f);
    EXPECT_FALSE(e->pileup_applied);

    auto k = flat(10.0f, 2047, 0.005f);
    k->spec_before_pileup[300] = 20.0f;
    k->pileup_applied = true;
    k->pileup_keep = true;
    k->SHELF_CORRECTION_P(0.0f);
    EXPECT_EQ(k->spec_work[300], 10.0f);
    EXPECT_TRUE(k->pileup_applied);
}

TEST(TailCorrection, MovesAboutTheTailPercentageBackIntoThePeak)
{
    // A 1.0 keV peak (tail 2 % by the table) of 1e5 counts on 1000 counts per channel.
    auto e = flat(1000.0f);
    const double area = 1e5, sigma = 1.2, centre = 100;
    for (int c = 1; c <= 2047; ++c)
        e->spec_work[c] += static_cast<float>(area / (sigma * std::sqrt(2 * M_PI)) *
                                              std::exp(-0.5 * std::pow((c - centre) / sigma, 2)));
    double before_total = 0, before_low = 0, before_peak = 0;
    for (int c = 1; c <= 2047; ++c) before_total += e->spec_work[c];
    for (int c = 25; c <= 94; ++c) before_low += e->spec_work[c];
    for (int c = 95; c <= 105; ++c) before_peak += e->spec_work[c];
    const float before_centre = e->spec_work[100];
    e->TAIL_CORRECTION_P(1.0f);
    ASSERT_TRUE(e->tail_on);
    EXPECT_EQ(e->spec_second[100], before_centre);  // the spectrum from before
    ASSERT_GE(e->peak_list.count, 1);
    double total = 0, low = 0, peak = 0;
    for (int c = 1; c <= 2047; ++c) total += e->spec_work[c];
    for (int c = 25; c <= 94; ++c) low += e->spec_work[c];
    for (int c = 95; c <= 105; ++c) peak += e->spec_work[c];
    EXPECT_NEAR(total, before_total, 1e-4 * before_total);  // nothing clamped: counts conserved
    // The 1 keV tail is 2 % of the peak; the profile from 50 eV to 650 eV below the peak
    // carries about 86 % of it beyond the first 50 eV step, which stays in the peak.
    const double moved = peak - before_peak;
    EXPECT_NEAR(moved, 0.86 * 0.02 * area, 0.15 * 0.02 * area);
    EXPECT_NEAR(before_low - low, moved, 0.01 * moved);
    EXPECT_GE(e->work_first_channel, e->energy_channel(0.22f));
    EXPECT_LE(e->work_last_channel, e->energy_channel(10.0f));
}

TEST(TailCorrection, FlatSpectrumIsLeftButTheRegionNarrows)
{
    auto e = flat(50.0f);
    e->TAIL_CORRECTION_P(1.0f);
    EXPECT_TRUE(e->tail_on);
    for (int c = 1; c <= 2047; ++c) ASSERT_EQ(e->spec_work[c], 50.0f) << c;
    EXPECT_EQ(e->work_first_channel, 22);
    EXPECT_EQ(e->work_last_channel, 1000);
    auto big = flat(50.0f);
    big->TAIL_CORRECTION_P(6.0f);
    EXPECT_FALSE(big->tail_on);
}

TEST(ShiftCorrection, MovesLowEnergyCountsUpByTheShiftLaw)
{
    struct Case { int channel; float factor; double delta_ev; } cases[] = {
        {20, 1.0f, 46.8 - 0.0463 * 200.0},           // 0.2 keV, linear law below 364 eV
        {40, 1.0f, 88.5 - 0.161 * 400.0},            // 0.4 keV, steeper law above
        {40, 2.0f, 2 * (88.5 - 0.161 * 400.0)},      // the factor scales the shift
        {100, -1.0f, 2 * (16.366 - 13.194 + 4.0805 - 0.5449)},  // 1.0 keV, cubic law
    };
    for (const Case& k : cases) {
        auto e = flat(0.0f);
        e->spec_work[k.channel] = 1000.0f;
        e->spec_work[2047] = 1.0f;
        e->SHIFT_CORRECTION_P(k.factor);
        ASSERT_TRUE(e->shift_on);
        const double sigma = k.delta_ev / 10.0;
        const int m = static_cast<int>(sigma);
        const double r = sigma - m;
        EXPECT_EQ(e->spec_work[k.channel], m == 0 ? 1000.0f * (1 - r) : 0.0f) << k.channel;
        EXPECT_NEAR(e->spec_work[k.channel + m], 1000.0 * (1 - r), 0.05) << k.channel;
        EXPECT_NEAR(e->spec_work[k.channel + m + 1], 1000.0 * r, 0.05) << k.channel;
    }
}

TEST(ShiftCorrection, ZeroFactorOrGainMovesNothing)
{
    for (float gain : {0.01f, 0.0f}) {
        auto e = flat(0.0f);
        e->spec_work[20] = 1000.0f;
        e->spec_work[2047] = 1.0f;
        e->energy_gain = gain;
        e->SHIFT_CORRECTION_P(gain > 0 ? 0.0f : 1.0f);
        EXPECT_TRUE(e->shift_on);
        EXPECT_EQ(e->spec_work[20], 1000.0f);
    }
    // A shift past the last channel keeps the counts in it.
    auto e = flat(0.0f, 4095);
    e->energy_gain = 0.0001f;
    e->fwhm_noise = 0;
    e->spec_work[4090] = 100.0f;
    e->SHIFT_CORRECTION_P(-5.0f);
    EXPECT_NEAR(e->spec_work[4095], 100.0, 1e-3);
}
