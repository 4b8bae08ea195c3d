// Detection limits: a Gaussian line of known net intensity on a known background, with the
// peak height taken from the normal distribution, the background as counted under the line,
// pile-up and escape counts, the carbon coat's own line, and the entries without a limit.
#include "engine_fixture.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

using orvane::Engine;

namespace {

constexpr double kGain = 0.01;   // keV per channel
constexpr double kWidth = 8.0;   // fixed line width (FWHM) in channels
constexpr double kNet = 10000;   // net counts of the line
constexpr double kConc = 0.05;   // weight fraction of the element

// Counts at channel x of a normal line of the given area and FWHM (channels) centred at x0.
double gaussian(double area, double fwhm, double x0, double x)
{
    const double sigma = fwhm / (2.0 * std::sqrt(2.0 * std::numbers::ln2));
    return area / (sigma * std::sqrt(2.0 * std::numbers::pi)) *
           std::exp(-(x - x0) * (x - x0) / (2.0 * sigma * sigma));
}

double fe_ka1() { return LineEnergy(26, KL3_LINE, nullptr); }

// Iron K (weight fraction 0.05, 10000 net counts) under 10 eV channels with a fixed width
// of 8 channels: a flat measured background of 100 counts plus the line itself, and a
// background model of 100 counts.
struct Scene {
    std::unique_ptr<Engine> e = engine_test::makeXraylibEngine();
    double offset;

    explicit Scene(double offset_kev = 0, double spectrum_background = 100, double model_background = 100)
        : offset(offset_kev)
    {
        e->energy_gain = static_cast<float>(kGain);
        e->energy_offset = static_cast<float>(offset);
        e->fwhm_noise = -kWidth;
        e->element_count = 1;
        e->element_list[1].z = 26;
        e->element_list[1].series = 1;
        e->element_list[1].conc = static_cast<float>(kConc);
        e->element_list[1].net_intensity[1] = static_cast<float>(kNet);
        for (int ch = 0; ch < orvane::kChannels; ++ch) {
            e->spec_work[ch] = static_cast<float>(spectrum_background + gaussian(kNet, kWidth, exact(), ch));
            e->spec_background_quant[ch] = static_cast<float>(model_background);
        }
    }
    double exact() const { return (fe_ka1() - offset) / kGain; }  // the line's channel
    int channel() const { return static_cast<int>(std::lround(exact())); }
    // The line's height: the normal line at the channel nearest its centre.
    double height() const { return gaussian(kNet, kWidth, exact(), channel()); }
};

struct Limits {
    float mdl[30], sig_a[30], sig_b[30];
};

Limits limits(const Engine& e)
{
    Limits r;
    for (int i = 0; i < 30; ++i) r.mdl[i] = r.sig_a[i] = r.sig_b[i] = -7;
    e.GET_MDL_P(r.mdl, r.sig_a, r.sig_b);
    return r;
}

// The limit at 2.8 and the significances at 2.8 and 1.7 standard deviations of a
// background of b counts under a line of height h.
void expect_limits(const Limits& r, int i, double h, double b, double conc, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(r.mdl[i], 2.8 * std::sqrt(b) * conc / h, 2e-3 * r.mdl[i]);
    EXPECT_NEAR(r.sig_a[i], h / (2.8 * std::sqrt(b)), 2e-3 * r.sig_a[i]);
    EXPECT_NEAR(r.sig_b[i], h / (1.7 * std::sqrt(b)), 2e-3 * r.sig_b[i]);
}

void expect_no_limit(const Limits& r, int i)
{
    EXPECT_EQ(r.mdl[i], 1.0f);
    EXPECT_EQ(r.sig_a[i], 0.0f);
    EXPECT_EQ(r.sig_b[i], 0.0f);
}

}  // namespace

TEST(DetectionLimits, GaussianLineOnAFlatBackground)
{
    Scene s;
    const double h = s.height();
    EXPECT_NEAR(h, 1166.6, 0.5);  // 10000 counts, FWHM 8 channels, 0.39 channel off centre
    const Limits r = limits(*s.e);
    expect_limits(r, 0, h, 100, kConc, "iron at 5 %");
    EXPECT_NEAR(r.mdl[0], 0.0012, 0.00001);

    // The limit is proportional to the concentration, the significances are not.
    s.e->element_list[1].conc = 0.5f;
    const Limits r10 = limits(*s.e);
    EXPECT_NEAR(r10.mdl[0], 10 * r.mdl[0], 1e-5 * r10.mdl[0]);
    EXPECT_EQ(r10.sig_a[0], r.sig_a[0]);
}

TEST(DetectionLimits, BackgroundIsTheSpectrumUnderTheLineButAtLeastTheModel)
{
    struct Case {
        double spectrum, model, b;
    } cases[] = {
        {100, 80, 100},   // the spectrum less the line
        {100, 150, 150},  // the model is higher
        {40, 60, 60},
        {400, 0, 400},
    };
    for (const Case& c : cases) {
        Scene s(0, c.spectrum, c.model);
        expect_limits(limits(*s.e), 0, s.height(), c.b, kConc, "background case");
    }
}

TEST(DetectionLimits, PileUpAndEscapeCounts)
{
    struct Case {
        bool pileup_applied;
        float pileup;
        bool escape_valid;
        float escape;
        double add_h, b;
        const char* what;
    } cases[] = {
        {true, -30, false, 0, 30, 100, "pile-up loss belongs to the line"},
        {true, 0, false, 0, 0, 100, "no pile-up at the line"},
        {true, 40, false, 0, 0, 140, "pile-up gain belongs to the background"},
        {false, -30, false, 0, 0, 100, "pile-up spectrum not applied"},
        {false, 40, false, 0, 0, 100, "pile-up spectrum not applied"},
        {false, 0, true, 25, 0, 125, "escape counts belong to the background"},
        {false, 0, true, -25, 0, 100, "negative escape part is ignored"},
        {false, 0, false, 25, 0, 100, "escape part not current"},
        {true, 40, true, 25, 0, 165, "both"},
    };
    for (const Case& c : cases) {
        Scene s;
        s.e->pileup_applied = c.pileup_applied;
        s.e->spec_pileup[s.channel()] = c.pileup;
        s.e->escape_model_valid = c.escape_valid;
        s.e->escape_part[s.channel()] = c.escape;
        expect_limits(limits(*s.e), 0, s.height() + c.add_h, c.b, kConc, c.what);
    }
}

TEST(DetectionLimits, PrincipalLineAndNetIntensityOfEachSeries)
{
    // Lead K, L and M under 20 eV channels with the detector's resolution law, no measured
    // counts and a sloped background model: each entry's background tells the channel of
    // its line, its height tells the net intensity it used.
    auto e = engine_test::makeXraylibEngine();
    const double gain = 0.02, fano = 2.5, noise = 4900;
    e->energy_gain = static_cast<float>(gain);
    e->fwhm_fano = fano;
    e->fwhm_noise = noise;
    for (int ch = 0; ch < orvane::kChannels; ++ch) e->spec_background_quant[ch] = static_cast<float>(20 + 0.05 * ch);
    e->element_count = 3;
    const double net[4] = {0, 1000, 4000, 9000};
    const auto record = engine_test::xraylibRecord(82);
    const double energy[4] = {0, record.v[10], record.v[15], record.v[27]};  // K-alpha1, L-alpha1, M-alpha
    for (int i = 1; i <= 3; ++i) {
        e->element_list[i].z = 82;
        e->element_list[i].series = i;
        e->element_list[i].conc = 0.2f;
        for (int k = 1; k <= 3; ++k) e->element_list[i].net_intensity[k] = static_cast<float>(net[k]);
    }
    const Limits r = limits(*e);
    for (int s = 1; s <= 3; ++s) {
        const double exact = energy[s] / gain;
        const double c = std::lround(exact);
        // FWHM^2 = noise + fano x E, both in eV
        const double fwhm = std::sqrt(noise + fano * energy[s] * 1000) / 1000 / gain;
        const double h = gaussian(net[s], fwhm, exact, c);
        expect_limits(r, s - 1, h, 20 + 0.05 * c, 0.2, s == 1 ? "K" : s == 2 ? "L" : "M");
    }
}

TEST(DetectionLimits, CalibrationOffsetDoesNotMoveTheLine)
{
    // The same spectrum 30 channels further up (offset -0.3 keV, more than twice the line
    // width): the line and its limit move with it.
    Scene plain, shifted(-0.3);
    EXPECT_EQ(shifted.channel(), plain.channel() + 30);
    const Limits a = limits(*plain.e), b = limits(*shifted.e);
    expect_limits(b, 0, shifted.height(), 100, kConc, "shifted calibration");
    EXPECT_NEAR(b.mdl[0], a.mdl[0], 1e-3 * a.mdl[0]);
}

TEST(DetectionLimits, CarbonUnderACoatLosesTheCoatsOwnLine)
{
    Scene s;
    Engine& e = *s.e;
    e.beam_energy = 10;
    e.element_count = 2;
    e.element_list[2] = e.element_list[1];  // iron, 10000 counts
    e.element_list[2].conc = 0.9f;
    e.element_list[1].z = 6;
    e.element_list[1].conc = 0.1f;
    e.element_list[1].net_intensity[1] = 20000;
    for (int ch = 0; ch < orvane::kChannels; ++ch) e.spec_work[ch] = 100;

    const double c_exact = LineEnergy(6, KL3_LINE, nullptr) / kGain;
    const double c_ch = std::lround(c_exact);
    const double fe_exact = s.exact();

    const Limits bare = limits(e);
    expect_limits(bare, 0, gaussian(20000, kWidth, c_exact, c_ch), 100, 0.1, "carbon without a coat");

    // 20 nm: the coat's line, from the background of 200 counts per 20 eV at 5 keV and
    // sum(Z c) = 6 x 0.1 + 26 x 0.9 = 24 at E0 = 10 kV.
    e.carbon_coat_thickness = 0.02f;
    const double coat_line = std::log(10 / 0.284) * 1.7 * 0.02 * 330000 * 200 / (24 * 10 * 5);
    EXPECT_NEAR(coat_line, 6659.8, 0.1);
    const Limits coated = limits(e);
    expect_limits(coated, 0, gaussian(20000 - coat_line, kWidth, c_exact, c_ch), 100, 0.1, "carbon under the coat");
    expect_limits(coated, 1, gaussian(kNet, kWidth, fe_exact, std::lround(fe_exact)), 100, 0.9, "iron keeps its counts");
}

TEST(DetectionLimits, NoLimitWhereNoneCanBeFormed)
{
    struct Case {
        const char* what;
        void (*change)(Engine&);
    } cases[] = {
        {"series 0", [](Engine& e) { e.element_list[1].series = 0; }},
        {"series N", [](Engine& e) { e.element_list[1].series = 4; }},
        {"series -1", [](Engine& e) { e.element_list[1].series = -1; }},
        {"no atomic data", [](Engine& e) { e.element_list[1].z = 0; }},
        {"atomic number beyond the table", [](Engine& e) { e.element_list[1].z = 200; }},
        {"iron has no M line", [](Engine& e) { e.element_list[1].series = 3; }},
        {"concentration 0.0001", [](Engine& e) { e.element_list[1].conc = 0.0001f; }},
        {"concentration 0", [](Engine& e) { e.element_list[1].conc = 0; }},
        {"negative concentration", [](Engine& e) { e.element_list[1].conc = -0.3f; }},
        {"concentration NaN", [](Engine& e) { e.element_list[1].conc = std::numeric_limits<float>::quiet_NaN(); }},
        {"gain 0", [](Engine& e) { e.energy_gain = 0; }},
        {"negative gain", [](Engine& e) { e.energy_gain = -0.01f; }},
        {"line width 0", [](Engine& e) { e.fwhm_noise = 0; }},
        {"line at channel 0", [](Engine& e) { e.energy_offset = e.line_energy(26, 1); }},
        {"line below channel 0", [](Engine& e) { e.energy_offset = 7; }},
        {"line beyond the last channel", [](Engine& e) { e.energy_gain = 0.001f; }},
        {"no net intensity", [](Engine& e) { e.element_list[1].net_intensity[1] = 0; }},
        {"negative net intensity", [](Engine& e) { e.element_list[1].net_intensity[1] = -500; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        c.change(*s.e);
        expect_no_limit(limits(*s.e), 0);
    }
}

TEST(DetectionLimits, NoBackgroundGivesNoSignificance)
{
    // No counts under the line at all, or a background model below zero: no significance
    // and no NaN; the limit formula gives 0, which hosts show as no value.
    for (float model : {0.0f, -50.0f}) {
        Scene s(0, 0, model);
        for (int ch = 0; ch < orvane::kChannels; ++ch) s.e->spec_work[ch] = 0;
        const Limits r = limits(*s.e);
        EXPECT_EQ(r.mdl[0], 0.0f);
        EXPECT_EQ(r.sig_a[0], 0.0f);
        EXPECT_EQ(r.sig_b[0], 0.0f);
    }
}

TEST(DetectionLimits, ListCountsAndNullArrays)
{
    Scene s;
    Engine& e = *s.e;
    for (int i = 2; i <= 30; ++i) e.element_list[i] = e.element_list[1];

    e.element_count = 2;
    Limits r = limits(e);
    EXPECT_EQ(r.mdl[1], r.mdl[0]);
    for (int i = 2; i < 30; ++i) EXPECT_EQ(r.mdl[i], -7.0f) << "entry beyond the list written";

    e.element_count = 1000;  // counts beyond the list size stop at 30 entries
    r = limits(e);
    EXPECT_EQ(r.mdl[29], r.mdl[0]);

    e.element_count = -4;
    r = limits(e);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(r.mdl[i], -7.0f);

    e.element_count = 1;
    float mdl[30] = {-7}, sig[30] = {-7};
    e.GET_MDL_P(mdl, nullptr, sig);
    e.GET_MDL_P(nullptr, sig, sig);
    e.GET_MDL_P(mdl, sig, nullptr);
    EXPECT_EQ(mdl[0], -7.0f);
    EXPECT_EQ(sig[0], -7.0f);
}
