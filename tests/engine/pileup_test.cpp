// Pile-up correction: a sum peak made by first-order pile-up of one line (rate x pair
// resolution time x N^2 / T) is found and removed; parameters, switches and bad input.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using orvane::Engine;
using orvane::kChannels;

namespace {

double gauss(double c, double centre, double area, double sigma)
{
    return area / (sigma * std::sqrt(2 * M_PI)) * std::exp(-0.5 * std::pow((c - centre) / sigma, 2));
}

constexpr int kLast = 1023;
constexpr double kBackground = 100.0;

// A 1.5 keV line of N counts with its sum peak at 3.0 keV for rate x tau = rt.
std::unique_ptr<Engine> piled(double n, double rt, double& sum_area)
{
    auto e = std::make_unique<Engine>();
    e->energy_gain = 0.01f;
    e->fwhm_noise = 2500.0;
    e->fwhm_fano = 3.5;
    e->spectrum_last_channel = kLast;
    const double total_bkg = kBackground * (kLast - 1);
    sum_area = 0;
    for (int it = 0; it < 20; ++it) sum_area = rt * n * n / (n + sum_area + total_bkg);
    for (int c = 1; c <= kLast; ++c) {
        e->spec_work[c] = static_cast<float>(kBackground + gauss(c, 150, n, 3.0) +
                                             gauss(c, 300, sum_area, 3.0 * std::sqrt(2.0)));
        e->spec_background[c] = static_cast<float>(kBackground);
    }
    // rt / 0.5 us as the rate; no low-energy continuum.
    e->SET_PILEUP_CORRECTION_PARAMETERS_P(static_cast<float>(rt / 0.5e-6), 0.5f, 0.001f, 5.0f);
    return e;
}

double window(const float* s, int lo, int hi, double minus = 0)
{
    double v = 0;
    for (int c = lo; c <= hi; ++c) v += s[c] - minus;
    return v;
}

}  // namespace

TEST(PileUp, FindsAndRemovesTheFirstOrderSumPeak)
{
    double sum_area = 0;
    // 10 kcps x 0.5 us: about 4500 counts in the sum peak; second-order pile-up stays
    // within the counting noise of the background.
    auto e = piled(1e6, 0.005, sum_area);
    for (int c = 0; c < kChannels; ++c) e->spec_before_pileup[c] = e->spec_work[c];
    e->SMART_PILEUP_CORRECTION_P(3);
    ASSERT_TRUE(e->pileup_applied);

    // The pile-up spectrum holds the sum peak and counts lost from the parent.
    EXPECT_NEAR(window(e->spec_pileup, 280, 320), sum_area, 0.05 * sum_area);
    EXPECT_LT(window(e->spec_pileup, 130, 170), -0.95 * sum_area);
    // Its centroid is at twice the line's channel (3.0 keV), not one channel below.
    double moment = 0, area = 0;
    for (int c = 280; c <= 320; ++c) {
        moment += c * static_cast<double>(e->spec_pileup[c]);
        area += e->spec_pileup[c];
    }
    ASSERT_GT(area, 0);
    EXPECT_NEAR(moment / area, 300.0, 0.25);
    // The corrected spectrum is flat background where the sum peak was.
    EXPECT_LT(std::fabs(window(e->spec_work, 280, 320, kBackground)), 0.05 * sum_area);
    EXPECT_GT(window(e->spec_work, 130, 170, kBackground), 1e6 + 0.95 * sum_area);
    EXPECT_LT(window(e->spec_work, 130, 170, kBackground), 1e6 + 2.05 * sum_area);
    // The 3.0 keV sum peak is reported (window 2..3 keV or 3..4 keV).
    float energies[5];
    e->GET_PILEUP_ENERGIES_P(energies);
    bool found = false;
    for (float v : energies) found |= std::fabs(v - 3.0f) < 0.03f;
    EXPECT_TRUE(found);

    // A second run only copies the corrected spectrum out.
    const float at300 = e->spec_work[300];
    e->SMART_PILEUP_CORRECTION_P(3);
    EXPECT_EQ(e->spec_work[300], at300);
    EXPECT_EQ(e->spec_second[300], at300);
}

TEST(PileUp, ModeOneReturnsThePileUpSpectrumOnly)
{
    double sum_area = 0;
    auto e = piled(1e6, 0.01, sum_area);
    const float at300 = e->spec_work[300];
    e->SMART_PILEUP_CORRECTION_P(1);
    EXPECT_FALSE(e->pileup_applied);
    EXPECT_EQ(e->spec_work[300], at300);
    EXPECT_EQ(e->spec_second[300], e->spec_pileup[300]);
    EXPECT_GT(e->spec_second[300], 0.0f);
}

TEST(PileUp, EmptySpectrumOrOptimisationChangesNothing)
{
    Engine e;
    e.energy_gain = 0.01f;
    e.spectrum_last_channel = kLast;
    e.spec_second[5] = 7.0f;
    e.SMART_PILEUP_CORRECTION_P(3);
    EXPECT_FALSE(e.pileup_applied);
    EXPECT_EQ(e.spec_second[5], 7.0f);

    double sum_area = 0;
    auto o = piled(1e6, 0.01, sum_area);
    o->bkg_optimising = true;
    o->SMART_PILEUP_CORRECTION_P(3);
    EXPECT_FALSE(o->pileup_applied);
}

TEST(PileUp, ParametersAndSwitches)
{
    Engine e;
    struct Case { float rate, tau, limit, factor; float kcps, want_tau; } cases[] = {
        {600000, 1.0f, 0.5f, 2.0f, 500, 1.0f},  // above 500 kcps is held at 500
        {20000, 0.0f, -1.0f, 0.0f, 20, 1.0f},   // non-positive values are not taken
        {-5, 0.7f, 0.0f, 0.0f, 0, 0.7f},        // a negative rate switches pile-up off
    };
    for (const Case& k : cases) {
        e.SET_PILEUP_CORRECTION_PARAMETERS_P(k.rate, k.tau, k.limit, k.factor);
        EXPECT_FLOAT_EQ(e.pileup_rate_kcps, k.kcps);
        EXPECT_FLOAT_EQ(e.pileup_tau_us, k.want_tau);
        EXPECT_TRUE(e.pileup_due);
    }
    EXPECT_FLOAT_EQ(e.pileup_low_limit_kev, 0.5f);
    EXPECT_FLOAT_EQ(e.pileup_low_factor, 2.0f);

    e.spec_before_pileup[10] = 3.0f;
    e.spec_work[10] = 1.0f;
    e.pileup_applied = true;
    e.SET_ALWAYS_magicID_PILEUP_CORRECTION_P();
    EXPECT_TRUE(e.pileup_always && e.pileup_always_magicid);
    e.RESET_ALWAYS_magicID_PILEUP_CORRECTION_P();
    EXPECT_FALSE(e.pileup_always || e.pileup_always_magicid || e.pileup_applied);
    EXPECT_EQ(e.spec_work[10], 3.0f);

    e.SET_PILE_UP_RECONSTRUCTION_P(0);
    EXPECT_FALSE(e.pileup_reconstruct);
    e.SET_PILE_UP_RECONSTRUCTION_P(100);
    EXPECT_TRUE(e.pileup_reconstruct && e.pileup_reconstruct_100);
    e.SET_PILE_UP_RECONSTRUCTION_P(2);
    EXPECT_TRUE(e.pileup_keep_corrected);
}

TEST(PileUp, EnergiesMergeTheHighWindowsAndSort)
{
    Engine e;
    float out[5];
    e.GET_PILEUP_ENERGIES_P(out);
    for (float v : out) EXPECT_EQ(v, 0.0f);

    // Windows 1..5 full; window 7 is stronger than the weakest of them (window 2).
    const float energies[9] = {0, 0.4f, 1.9f, 2.8f, 3.9f, 5.5f, 0, 7.5f, 0};
    const double heights[9] = {-1, 50, 5, 40, 30, 20, -1, 25, -1};
    for (int w = 0; w <= 8; ++w) {
        e.pileup_energies[w] = energies[w];
        e.pileup_heights[w] = heights[w];
    }
    e.GET_PILEUP_ENERGIES_P(out);
    const float want[5] = {0.4f, 2.8f, 3.9f, 5.5f, 7.5f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(out[i], want[i]);
    // Zeros keep their places.
    e.pileup_energies[3] = 0;
    e.pileup_energies[8] = 0;
    e.pileup_energies[7] = 0;
    e.GET_PILEUP_ENERGIES_P(out);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[0], 0.4f);
    EXPECT_FLOAT_EQ(out[1], 1.9f);
}
