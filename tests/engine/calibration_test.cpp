// Energy calibration, detector resolution, work region and geometry.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using orvane::Engine;

namespace {

std::unique_ptr<Engine> calibrated(float offset, float gain, double noise = 2500, double fano = 0.1)
{
    auto e = std::make_unique<Engine>();
    e->energy_offset = offset;
    e->energy_gain = gain;
    e->fwhm_noise = noise;
    e->fwhm_fano = fano;
    return e;
}

constexpr double kDeg = M_PI / 180.0;

}  // namespace

TEST(EngineCalibration, EnergyToChannelRoundsHalvesToEven)
{
    struct Case { float offset, gain, energy; int channel; };
    const Case cases[] = {
        {0, 0.01f, 1.004f, 100}, {0, 0.01f, 1.006f, 101}, {0, 0.01f, 50.0f, 4095},
        {0, 0.5f, 1.25f, 2},     {0, 0.5f, 1.75f, 4},     {0, 0.5f, 0.25f, 0},
        {0, 0.5f, -0.75f, -2},   // no lower limit
        {1.0f, 0.25f, 1.625f, 2},  // 2.5 channels above the offset
        {0, 0.01f, -1.0e30f, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        auto e = calibrated(c.offset, c.gain);
        EXPECT_EQ(e->energy_channel(c.energy), c.channel) << c.energy << " keV, gain " << c.gain;
    }
    for (float gain : {0.0f, -0.01f}) {
        auto e = calibrated(0, gain);
        EXPECT_EQ(e->energy_channel(5.0f), 1);
        EXPECT_EQ(e->energy_channel(-3.0f), 1);
    }
    auto e = calibrated(0.1f, 0.02f);
    EXPECT_FLOAT_EQ(e->channel_energy(100), 2.1f);
    EXPECT_NEAR(e->channel_energy(-5), 0.0f, 1e-7);
}

TEST(EngineCalibration, WidthFromNoiseAndStatistics)
{
    // The worked example: F 0.1, 50 eV noise, 10 eV channels, 5.9 keV.
    EXPECT_NEAR(calibrated(0, 0.01f, 2500, 0.1)->halbwertsb(5.9f), 5.5588, 5e-4);
    // A non-positive noise term is a fixed width in channels.
    for (float e_kev : {0.0f, 1.0f, 20.0f}) EXPECT_EQ(calibrated(0, 0.01f, -5, 2.54)->halbwertsb(e_kev), 5.0f);
    EXPECT_EQ(calibrated(0, 0, 2500, 2.54)->halbwertsb(5.9f), 0.0f);
    EXPECT_EQ(calibrated(0, -0.01f, 2500, 2.54)->halbwertsb(5.9f), 1.0f);
    EXPECT_EQ(calibrated(0, 0.01f, 100, -1)->halbwertsb(5.0f), 0.0f);  // negative variance
}

TEST(EngineCalibration, FanoLawWidthAtManganeseKAlpha)
{
    // Silicon: Fano factor 0.115, 3.76 eV per electron-hole pair. FWHM^2 = 2.3548^2 F eps E
    // + noise^2, so the statistical factor of the engine is 2.3548^2 F eps (eV).
    const double fano = 0.115, eps = 3.76, noise_ev = 40.0, mn_ka_kev = 5.8988;
    const double factor = 2.3548 * 2.3548 * fano * eps;
    const double expected_ev = std::sqrt(factor * mn_ka_kev * 1000.0 + noise_ev * noise_ev);
    auto e = calibrated(0, 0.005f, noise_ev * noise_ev, factor);
    const double width_ev = e->halbwertsb(static_cast<float>(mn_ka_kev)) * 0.005 * 1000.0;
    EXPECT_NEAR(width_ev, expected_ev, 0.01);
    // The usual figure of a silicon drift detector: about 125 eV at Mn K-alpha.
    EXPECT_NEAR(width_ev, 125.0, 1.0);
}

TEST(EngineCalibration, WorkRegionEndsAtTheLastCountOrBelowE0)
{
    auto e = calibrated(0, 0.01f);
    for (int c = 0; c < 4096; ++c) e->spec_work[c] = (c >= 30 && c <= 2000) ? 10.0f : 0.0f;
    e->spectrum_last_channel = 4095;
    e->beam_energy = 30;
    e->get_work_region();
    EXPECT_EQ(e->work_last_channel, 2000);
    EXPECT_EQ(e->spectrum_end_channel, 2000);
    EXPECT_EQ(e->spectrum_back_last, 2000);
    EXPECT_EQ(e->work_first_channel, 30);

    e->beam_energy = 10;  // the window ends one channel below E0
    e->get_work_region();
    EXPECT_EQ(e->work_last_channel, 999);
    EXPECT_EQ(e->spectrum_end_channel, 2000);

    e->e0_unknown = true;
    e->get_work_region();
    EXPECT_EQ(e->work_last_channel, 2000);

    // An empty spectrum stops the downward search at channel 2.
    for (float& v : e->spec_work) v = 0;
    e->get_work_region();
    EXPECT_EQ(e->work_last_channel, 2);
    EXPECT_EQ(e->work_first_channel, 2);
}

TEST(EngineCalibration, GeometryFactorOfTheTakeOffAngle)
{
    auto e = std::make_unique<Engine>();
    e->geometry_angles[2] = static_cast<float>(35 * kDeg);
    EXPECT_NEAR(e->geometrie(), 1.0 / std::sin(35 * kDeg), 1e-5);  // 1.7434
    EXPECT_NEAR(e->geometrie(), 1.7434, 1e-4);
    // Tilt towards the detector adds to the elevation: 35 + 30 degrees.
    e->geometry_angles[3] = static_cast<float>(30 * kDeg);
    EXPECT_NEAR(e->geometrie(), std::cos(30 * kDeg) / std::sin(65 * kDeg), 1e-5);
    e->thin_film_mode = true;
    EXPECT_EQ(e->geometrie(), 0.0f);
    e->thin_film_mode = false;
    e->geometry_angles[2] = 0;
    e->geometry_angles[3] = 0;
    EXPECT_EQ(e->geometrie(), 0.0f);  // no take-off angle: no factor instead of infinity
}

TEST(EngineCalibration, LowEnergyCorrectionFactor)
{
    auto e = std::make_unique<Engine>();
    EXPECT_NEAR(e->abs_cor(0.3f), 1.75911, 1e-5);
    EXPECT_NEAR(e->abs_cor(0.5399f), 1.0054, 1e-4);
    for (float v : {0.0f, -1.0f, 0.54f, 3.0f}) EXPECT_EQ(e->abs_cor(v), 1.0f) << v;
}
