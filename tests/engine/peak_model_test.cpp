// Peak and line-series model: line sets of the K, L, M and N series with positions,
// intensities, excitation limits and widths.
#include "engine_fixture.h"

#include <xraylib.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numeric>

using orvane::Engine;

namespace {

struct LineSet {
    float pos[13] = {}, inten[13] = {}, width[13] = {};
    std::int32_t series = 0;
    double sum() const { return std::accumulate(inten, inten + 13, 0.0); }
};

// The simulation's use: channel width in keV, offset 0, fano 2.54, noise (70 eV)^2.
LineSet model(Engine& e, int z, int series, float e0, float gain = 0.01f, float offset = 0,
              float fano = 2.54f, float noise = 4900)
{
    LineSet s;
    s.series = series;
    e.PEAK_MODEL_P(z, s.series, e0, gain, offset, fano, noise, s.pos, s.inten, s.width);
    return s;
}

double width_channels(double e_kev, double fano, double noise, double gain)
{
    return std::sqrt(fano * e_kev * 1000 + noise) / 1000 / gain;
}

}  // namespace

TEST(PeakModel, KSeriesPositionsIntensitiesAndWidths)
{
    auto e = engine_test::makeXraylibEngine();
    const LineSet s = model(*e, 26, 1, 20);
    ASSERT_EQ(s.series, 1);
    EXPECT_NEAR(s.sum(), 1.0, 1e-6);
    const double ka1 = LineEnergy(26, KL3_LINE, nullptr), ka2 = LineEnergy(26, KL2_LINE, nullptr);
    EXPECT_NEAR(s.pos[0], ka1 / 0.01, 1e-3);
    EXPECT_NEAR(s.pos[1], ka2 / 0.01, 1e-3);
    EXPECT_NEAR(s.pos[2], LineEnergy(26, KM3_LINE, nullptr) / 0.01, 1e-3);
    // Lines of one shell keep their radiative-rate ratio.
    EXPECT_NEAR(s.inten[1] / s.inten[0], RadRate(26, KL2_LINE, nullptr) / RadRate(26, KL3_LINE, nullptr), 1e-5);
    EXPECT_NEAR(s.width[0], width_channels(ka1, 2.54, 4900, 0.01), 1e-4);
    for (int i = 5; i < 13; ++i) EXPECT_EQ(s.pos[i] + s.inten[i] + s.width[i], 0.0f) << i;
    // The calibration and resolution stay as the model set them.
    EXPECT_EQ(e->energy_gain, 0.01f);
    EXPECT_EQ(e->fwhm_noise, 4900.0);
    EXPECT_EQ(e->work_last_channel, 2000);
}

TEST(PeakModel, ExcitationLimitAtTheKEdge)
{
    auto e = engine_test::makeXraylibEngine();
    const float k_edge = e->kant_energy(29, 1);
    const LineSet at_edge = model(*e, 29, 1, k_edge);
    EXPECT_NEAR(at_edge.sum(), 1.0, 1e-6);  // E0 equal to the edge still excites
    const LineSet below = model(*e, 29, 1, std::nextafter(k_edge, 0.0f));
    EXPECT_EQ(below.sum(), 0.0);
    EXPECT_EQ(below.series, 1);
}

TEST(PeakModel, LSeriesSubshellsAndTheirLimits)
{
    auto e = engine_test::makeXraylibEngine();
    const LineSet full = model(*e, 79, 2, 30);
    EXPECT_NEAR(full.sum(), 1.0, 1e-6);
    for (int i = 0; i < 12; ++i) EXPECT_GT(full.inten[i], 0.0f) << i;
    // Lines of one subshell keep their radiative-rate ratio: L-alpha2 / L-alpha1 (L3).
    EXPECT_NEAR(full.inten[1] / full.inten[0],
                RadRate(79, L3M4_LINE, nullptr) / RadRate(79, L3M5_LINE, nullptr), 1e-4);
    EXPECT_NEAR(full.pos[0], LineEnergy(79, L3M5_LINE, nullptr) / 0.01, 1e-3);

    // Between the L3 and L2 edges only the L3 lines (entries 1-5) are excited.
    const LineSet l3_only = model(*e, 79, 2, 12.5f);
    EXPECT_NEAR(l3_only.sum(), 1.0, 1e-6);
    for (int i = 0; i < 5; ++i) EXPECT_GT(l3_only.inten[i], 0.0f) << i;
    for (int i = 5; i < 12; ++i) EXPECT_EQ(l3_only.inten[i], 0.0f) << i;

    // A subshell edge exactly at E0 takes no part.
    const LineSet at_l2 = model(*e, 79, 2, e->kant_energy(79, 21));
    for (int i = 5; i < 8; ++i) EXPECT_EQ(at_l2.inten[i], 0.0f) << i;
    EXPECT_GT(at_l2.inten[0], 0.0f);

    // Negative series codes count by their absolute value.
    const LineSet neg = model(*e, 79, -2, 30);
    EXPECT_EQ(neg.series, 2);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(neg.inten[i], full.inten[i]);
}

TEST(PeakModel, E0OfZeroDropsKAndMButKeepsL)
{
    auto e = engine_test::makeXraylibEngine();
    EXPECT_EQ(model(*e, 26, 1, 0).sum(), 0.0);
    EXPECT_EQ(model(*e, 79, 3, 0).sum(), 0.0);
    model(*e, 26, 1, 0, 0.01f, -0.5f);
    EXPECT_EQ(e->work_last_channel, 50);  // trunc(-offset / gain)
    EXPECT_EQ(e->beam_energy, 0.0f);      // put back

    // Inside the engine, with the window left open: the L series is computed as if E0 were
    // 100 kV for the ionisation, with all three subshell weights 1.
    e->energy_offset = 0;
    e->work_last_channel = 4095;
    e->beam_energy = 0;
    LineSet l;
    l.series = 2;
    e->PEAK_MODEL(47, l.series, l.pos, l.inten, l.width, false);
    EXPECT_NEAR(l.sum(), 1.0, 1e-6);
    for (int i = 0; i < 12; ++i)
        if (e->line_ratio(47, i + 6) > 0) {
            EXPECT_GT(l.inten[i], 0.0f) << i;
        }
}

TEST(PeakModel, MSeriesSubshellLimits)
{
    auto e = engine_test::makeXraylibEngine();
    const LineSet full = model(*e, 79, 3, 20);
    EXPECT_NEAR(full.sum(), 1.0, 1e-6);
    EXPECT_NEAR(full.pos[0], e->line_energy(79, 18) / 0.01, 1e-3);

    // E0 at the M5 edge: M-alpha, M-zeta1 and M-zeta2 (entries 1, 2, 9) are dropped.
    const float m5 = e->kant_energy(79, 30), m4 = e->kant_energy(79, 31);
    const LineSet at_m5 = model(*e, 79, 3, m5);
    EXPECT_EQ(at_m5.inten[0], 0.0f);
    EXPECT_EQ(at_m5.inten[1], 0.0f);
    EXPECT_EQ(at_m5.inten[8], 0.0f);
    // Between M5 and M4 the M5 lines stay; M-beta (M4) goes.
    const LineSet mid = model(*e, 79, 3, 0.5f * (m5 + m4));
    EXPECT_GT(mid.inten[0], 0.0f);
    EXPECT_EQ(mid.inten[2], 0.0f);
    EXPECT_NEAR(mid.sum(), 1.0, 1e-6);
}

TEST(PeakModel, NSeriesUsesTheKSlotsAndTheN7Edge)
{
    auto e = engine_test::makeXraylibEngine();
    // The engine data file holds the N lines of heavy elements in the K slots.
    float rec[72];
    e->DATA_TRANSFER_BACK_P(rec, 79);
    const float n_lines[5] = {0.265f, 0.251f, 0, 0, 0};
    for (int k = 1; k <= 5; ++k) {
        rec[k + 9] = n_lines[k - 1];
        rec[k + 45] = k <= 2 ? 1.0f / k : 0.0f;
    }
    e->DATA_TRANSFER_P(rec, 79);
    const LineSet n = model(*e, 79, 4, 20);
    EXPECT_EQ(n.series, 4);
    EXPECT_NEAR(n.pos[0], 26.5, 1e-4);
    EXPECT_NEAR(n.inten[0], 2.0 / 3.0, 1e-6);
    EXPECT_NEAR(n.sum(), 1.0, 1e-6);
    // Below the N7 edge (0.083 keV) nothing is excited.
    EXPECT_EQ(model(*e, 79, 4, 0.08f).sum(), 0.0);
}

TEST(PeakModel, InvalidSeriesLeavesTheArraysAlone)
{
    auto e = engine_test::makeXraylibEngine();
    for (int series : {5, 0, -7, INT_MIN}) {
        LineSet s;
        for (int i = 0; i < 13; ++i) s.pos[i] = s.inten[i] = s.width[i] = 42;
        s.series = series;
        e->PEAK_MODEL_P(26, s.series, 20, 0.01f, 0, 2.54f, 4900, s.pos, s.inten, s.width);
        EXPECT_EQ(s.series, 0) << series;
        for (int i = 0; i < 13; ++i) EXPECT_EQ(s.pos[i] + s.inten[i] + s.width[i], 126.0f);
    }
}

TEST(PeakModel, HighResolutionChannelsAboveTheSpectrum)
{
    // 1 eV channels: the window reaches channel 20000 and Fe K-alpha lies at channel 6404.
    auto e = engine_test::makeXraylibEngine();
    const LineSet s = model(*e, 26, 1, 20, 0.001f);
    EXPECT_EQ(e->work_last_channel, 20000);
    EXPECT_NEAR(s.pos[0], LineEnergy(26, KL3_LINE, nullptr) / 0.001, 0.01);
    EXPECT_NEAR(s.width[0], width_channels(s.pos[0] * 0.001, 2.54, 4900, 0.001), 1e-2);
    EXPECT_NEAR(s.sum(), 1.0, 1e-6);
}

TEST(PeakModel, SeriesEnergiesUnderTheCurrentCalibration)
{
    auto e = engine_test::makeXraylibEngine();
    e->energy_gain = 0.01f;
    e->energy_offset = 0.0f;
    e->fwhm_noise = 4900;
    e->fwhm_fano = 2.54;
    e->beam_energy = 15;
    e->work_last_channel = 1234;
    float energies[13], inten[13];
    std::int32_t series = 1;
    e->PEAK_SERIES_P(29, series, 20, energies, inten, false);
    EXPECT_NEAR(energies[0], LineEnergy(29, KL3_LINE, nullptr), 1e-4);
    EXPECT_EQ(energies[12], 0.0f);  // entries past the series become the offset
    EXPECT_EQ(e->work_last_channel, 1234);
    EXPECT_EQ(e->beam_energy, 15.0f);

    // With 1 eV channels the window of 4096 channels ends at 4.095 keV: Cu K is cut off.
    e->energy_gain = 0.001f;
    series = 1;
    e->PEAK_SERIES_P(29, series, 20, energies, inten, false);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(inten[i], 0.0f);
}

TEST(PeakModel, AbsorptionInTheSpecimen)
{
    auto e = engine_test::makeXraylibEngine();
    const LineSet plain = model(*e, 26, 1, 20);

    // Transmission factors of the element's lines (method 1).
    e->element_count = 1;
    e->element_list[1].z = 26;
    e->element_list[1].conc = 1;
    for (int k = 1; k <= 26; ++k) e->element_lines[1][k].transmission = k == 1 ? 0.5 : 1.0;
    e->line_transmission_valid = true;
    e->SET_METHOD_P(1);
    const LineSet m1 = model(*e, 26, 1, 20);
    EXPECT_NEAR((m1.inten[0] / m1.inten[1]) / (plain.inten[0] / plain.inten[1]), 0.5, 1e-5);
    EXPECT_NEAR(m1.sum(), 1.0, 1e-6);

    // Self-absorption in pure iron (method 2): K-alpha, nearer below the K edge, is
    // absorbed more strongly than K-beta, so K-beta gains relative to K-alpha.
    e->SET_METHOD_P(2);
    e->weight_fractions_given = true;
    const LineSet m2 = model(*e, 26, 1, 20);
    EXPECT_GT(m2.inten[2] / m2.inten[0], plain.inten[2] / plain.inten[0]);
    EXPECT_NEAR(m2.sum(), 1.0, 1e-6);
    e->SET_PEAK_MODEL_ABSORPTION_P(false);
    const LineSet off = model(*e, 26, 1, 20);
    EXPECT_EQ(off.inten[0], plain.inten[0]);
}

TEST(PeakModel, WidthsRecomputedAfterMovingPositions)
{
    Engine e;
    e.energy_gain = 0.01f;
    e.fwhm_noise = 4900;
    e.fwhm_fano = 2.54;
    float pos[13] = {640.4f, 705.6f, 0, -3};
    float inten[13] = {3, 1, 5, 7};
    float width[13] = {};
    e.PEAK_MODELB(pos, inten, width);
    EXPECT_NEAR(width[0], width_channels(6.40, 2.54, 4900, 0.01), 1e-4);
    EXPECT_NEAR(width[1], width_channels(7.06, 2.54, 4900, 0.01), 1e-4);
    EXPECT_NEAR(width[2], 7.0, 1e-4);  // channel 0: noise alone
    EXPECT_FLOAT_EQ(inten[0], 0.75f);  // normalised over the lines with a position
    EXPECT_FLOAT_EQ(inten[2], 1.25f);
}
