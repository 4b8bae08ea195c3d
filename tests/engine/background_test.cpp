// The bremsstrahlung background model and the simple background fits against physics
// (Kramers' law, absorption edges and the end of the continuum of an independently
// simulated spectrum), the lock and the new-spectrum reset, and hostile host input.
#include "engine_fixture.h"

#include "simulation/continuum_efficiency.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using orvane::Engine;

namespace {

// keV per channel: 6.404 keV falls on channel 640, and the 4096 channels used throughout reach up
// to about 40.96 keV.
constexpr float kGain = 0.01f;
constexpr float kNoise = 3025.0f;  // 55 eV squared
// Together with kNoise this gives the peak width in eV as FWHM = sqrt(kFano * E + kNoise), E in
// eV. At 5900 eV that is sqrt(14986 + 3025), about 134 eV.
constexpr float kFano = 2.54f;
// The engine takes its angles in radians; 35 degrees is 0.611. The simulator gets the same
// geometry as a path factor in SimulatedContinuum, so both sides have to be changed together.
const float kTakeOff = static_cast<float>(35.0 * std::numbers::pi / 180.0);
// No window: beryllium 0, gold contact of 0 nm, 3 mm crystal.
constexpr float kNoWindow[8] = {0, 79, 3, 0, 0, 0, 1, 0};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Spectrum = std::vector<float>;

// Fills one edge row for the simulator in the order K, L3 to L1, M5 to M1. A shell the element
// does not have gives 0 from xraylib, and the null error pointer discards the message that goes
// with it.
orvane::sim::SpecimenEdgeRow EdgesOf(int z)
{
    const int shells[9] = {K_SHELL, L3_SHELL, L2_SHELL, L1_SHELL, M5_SHELL,
                           M4_SHELL, M3_SHELL, M2_SHELL, M1_SHELL};
    orvane::sim::SpecimenEdgeRow row{};
    for (int k = 0; k < 9; ++k) row[k] = static_cast<float>(EdgeEnergy(z, shells[k], nullptr));
    return row;
}

// Continuum of the project's spectrum simulation (its own physics, not the engine's) in
// 4096 channels of 10 eV, scaled by `scale`.
Spectrum SimulatedContinuum(const std::vector<std::pair<int, float>>& specimen, float e0,
                            double scale = 100.0)
{
    // The simulator works in a buffer of 12000 channels, of which the first 4096 are copied out
    // below. The specimen tables hold 30 slots, so the specimen must not have more than 30
    // elements; unused slots stay 0.
    std::vector<double> s(12000, 0.0);
    std::vector<int> z(30, 0);
    std::vector<float> conc(30, 0.0f);
    std::vector<orvane::sim::SpecimenEdgeRow> edges(30);
    std::vector<orvane::sim::SpecimenLineRow> lines(30);
    for (size_t i = 0; i < specimen.size(); ++i) {
        z[i] = specimen[i].first;
        conc[i] = specimen[i].second;
        edges[i] = EdgesOf(specimen[i].first);
    }
    // The same windowless detector that Bench::Load hands to the engine by default. If the two
    // differed, the ratio of model to spectrum would show the detector and not the background
    // model.
    const std::array<float, 8> det{kNoWindow[0], kNoWindow[1], kNoWindow[2], kNoWindow[3],
                                   kNoWindow[4], kNoWindow[5], kNoWindow[6], kNoWindow[7]};
    // Absorption path factor for the take-off angle of 35 degrees: 1 / sin(35) is about 1.743.
    const float path = static_cast<float>(1.0 / std::sin(35.0 * std::numbers::pi / 180.0));
    orvane::sim::SimulateSpectrum(s, static_cast<int>(specimen.size()), z, conc, e0, edges, false,
                                  det, path, false, kGain, 6, lines, orvane::sim::ContinuumSettings{});
    Spectrum out(4096, 0.0f);
    for (int c = 0; c < 4096; ++c) out[c] = static_cast<float>(s[c] * scale);
    return out;
}

// Adds a Gaussian line of `area` counts at E keV with the detector's resolution.
void AddLine(Spectrum& s, double e, double area)
{
    // FWHM in channels: the root gives eV, the division by 1000 keV, the division by kGain
    // channels. At 6.404 keV it is 138.9 eV, so 13.9 channels, and sigma is 5.9 channels.
    const double fwhm = std::sqrt(kFano * e * 1000.0 + kNoise) / 1000.0 / kGain;
    const double sigma = fwhm / 2.3548;
    const double c0 = e / kGain;
    // Six sigma either side hold practically the whole area, so the channels added sum to `area`.
    // The limits are clamped to 0..4095, and a line near either end of the spectrum loses the part
    // that would fall outside.
    for (int c = std::max(0, static_cast<int>(c0 - 6 * sigma)); c <= std::min(4095, static_cast<int>(c0 + 6 * sigma)); ++c)
        s[c] += static_cast<float>(area * std::exp(-0.5 * (c - c0) * (c - c0) / (sigma * sigma)) /
                                   (sigma * std::sqrt(2 * std::numbers::pi)));
}

// Counting noise with a fixed seed.
void AddNoise(Spectrum& s, unsigned seed)
{
    // A fixed seed repeats the same counts on each run, so a tolerance that holds once keeps
    // holding with the same standard library.
    std::mt19937 rng(seed);
    // Each channel is replaced by a Poisson draw with its own content as the mean. The
    // distribution needs a positive mean, hence channels at 0 are left as they are.
    for (float& v : s)
        if (v > 0) v = static_cast<float>(std::poisson_distribution<long>(v)(rng));
}

// One engine with the host's transfers around it. Tests call Load first, then Elements and Regions
// where they need them, and then the routine under test. Each Bench owns its engine, so a new
// Bench starts without anything an earlier one left behind.
struct Bench {
    std::unique_ptr<Engine> e = engine_test::makeXraylibEngine();

    // Transfers 4096 channels with offset 0. The take-off angle goes into slot 1 of the host's
    // angles and the others stay 0. `artefacts_removed` sets three flags of the transfer at once;
    // the default true suits the simulated continua, which hold no escape, shelf or tail.
    void Load(const Spectrum& s, float e0, const float* det = kNoWindow, float takeoff = kTakeOff,
              bool artefacts_removed = true, float gain = kGain)
    {
        const float angles[5] = {0, takeoff, 0, 0, 0};
        e->SPECTRUM_TRANSFER_P(s.data(), 4096, 0, gain, kNoise, kFano, e0, false, angles, det,
                               artefacts_removed, artefacts_removed, artefacts_removed, false, true);
    }
    // Hands over up to 30 elements, each with series 1. Longer lists would run past the arrays.
    void Elements(const std::vector<std::pair<int, float>>& list)
    {
        std::int32_t z[30] = {}, series[30] = {};
        float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
        bool ex[30] = {}, fx[30] = {};
        for (size_t i = 0; i < list.size(); ++i) {
            z[i] = list[i].first;
            series[i] = 1;
        }
        e->ELEMENTS_TRANSFER_P(static_cast<int>(list.size()), z, series, ea, eb, ex, false, oxy, fx, fc);
        // None of the arrays passed above carries the weight fraction, so it is written into the
        // engine afterwards; before the transfer it could be overwritten. The host arrays start at
        // 0 and element_list at 1, hence the i + 1.
        for (size_t i = 0; i < list.size(); ++i) e->element_list[i + 1].conc = list[i].second;
    }
    // Regions centred at the given energies, `width` channels each.
    void Regions(const std::vector<double>& centres, int width = 21)
    {
        // A centre of 3 keV is channel 300, and with 21 channels the region runs from 290 to 310.
        // An even width puts the extra channel below the centre: 22 gives 289 to 310. The second
        // pair of limits gets the same channels as the first.
        std::int32_t a[50] = {}, b[50] = {}, c[50] = {}, d[50] = {};
        for (size_t i = 0; i < centres.size(); ++i) {
            const int m = static_cast<int>(std::lround(centres[i] / kGain));
            a[i] = c[i] = m - width / 2;
            b[i] = d[i] = m - width / 2 + width - 1;
        }
        e->REGIONS_TRANSFER_P(a, b, c, d, static_cast<int>(centres.size()));
    }
    void RegionChannels(const std::vector<std::pair<int, int>>& r)
    {
        // The limits go to the engine as given, without clamping or ordering, so that tests can
        // hand over impossible ones. The second pair of limits stays 0, and an empty list
        // transfers a region count of 0.
        std::int32_t a[50] = {}, b[50] = {}, c[50] = {}, d[50] = {};
        for (size_t i = 0; i < r.size(); ++i) {
            a[i] = r[i].first;
            b[i] = r[i].second;
        }
        e->REGIONS_TRANSFER_P(a, b, c, d, static_cast<int>(r.size()));
    }
    // Rounds to the nearest channel, since the quotient of an energy and the float gain need not
    // come out whole. There is no range check: the energy must lie within the 4096 channels.
    double Bkg(double energy) const { return e->spec_background[static_cast<int>(std::lround(energy / kGain))]; }
};

// Every region lies inside the spectrum.
void ExpectRegionsInside(const Engine& e)
{
    // Region arrays of the engine count from 1 and hold at most 50 regions. A limit may carry a
    // minus sign as a mark, which is why the absolute value is tested. The ASSERT on the count
    // ends this helper before an impossible count could drive the loop out of the arrays.
    const int L = e.spectrum_last_channel;
    ASSERT_GE(e.region_count, 0);
    ASSERT_LE(e.region_count, 50);
    for (int r = 1; r <= e.region_count; ++r) {
        const long a = std::labs(e.region_a[r]), b = std::labs(e.region_b[r]);
        EXPECT_GE(a, 1) << "region " << r;
        EXPECT_LE(a, b) << "region " << r;
        EXPECT_LE(b, L) << "region " << r;
    }
}

// Checks the channel arrays that the fits write or display, the line transmissions and the beam
// energy. A failing ASSERT leaves this helper but not the test that called it, so the caller's
// later checks still run.
void ExpectAllFinite(const Engine& e)
{
    for (int c = 0; c < 4096; ++c) {
        ASSERT_TRUE(std::isfinite(e.spec_background[c])) << c;
        ASSERT_TRUE(std::isfinite(e.spec_second[c])) << c;
        ASSERT_TRUE(std::isfinite(e.spec_work[c])) << c;
        ASSERT_TRUE(std::isfinite(e.spec_background_smooth[c])) << c;
    }
    for (int i = 1; i <= 30; ++i)
        for (int k = 1; k <= 26; ++k) ASSERT_TRUE(std::isfinite(e.element_lines[i][k].transmission));
    EXPECT_TRUE(std::isfinite(e.beam_energy));
    EXPECT_GT(e.beam_energy, 0.0f);
}

// A measured-looking Fe 0.5 / Si 0.5 spectrum at E0 (20 kV) with about 5e5 counts.
Spectrum FeSiSpectrum(float e0 = 20.0f)
{
    Spectrum s = SimulatedContinuum({{26, 0.5f}, {14, 0.5f}}, e0, 1.0);
    double total = 0;
    for (float v : s) total += v;
    // Brings the continuum to 3.5e5 counts whatever the simulator's own scale. With the three
    // lines of 1.29e5 counts added below, the total is about 4.8e5.
    const double f = 3.5e5 / total;
    for (float& v : s) v = static_cast<float>(v * f);
    AddLine(s, 1.740, 6.0e4);
    AddLine(s, 6.404, 6.0e4);
    AddLine(s, 7.058, 9.0e3);
    // The noise comes last so that the peaks scatter too. Drawn before the lines, it would leave
    // the line counts smooth.
    AddNoise(s, 7);
    return s;
}

}  // namespace

// ---------------------------------------------------------------- physics

TEST(Bremsstrahlung, RecoversAKramersContinuumBetweenItsRegions)
{
    Bench b;
    // Pure aluminium has its K edge at 1.56 keV, below the lowest region at 3 keV, so the compared
    // range from 3 to 16 keV holds no edge of the specimen.
    const Spectrum s = SimulatedContinuum({{13, 1.0f}}, 20.0f);
    b.Load(s, 20.0f);
    b.Elements({{13, 1.0f}});
    b.Regions({3, 5, 8, 12, 16});
    b.e->BREMSSTRAHLUNG_P();
    // Channels 300 to 1600 are the span between the centres of the outermost regions. Most of them
    // lie in no region, so what is tested is the shape of the model and not a fit to its own
    // support points.
    for (int c = 300; c <= 1600; ++c)
        EXPECT_NEAR(b.e->spec_background[c] / s[c], 1.0, 0.03) << "channel " << c;
    // Past the working range the background has to be exactly 0, so that nothing of an earlier
    // result can remain there.
    for (int c = b.e->work_last_channel + 1; c < 4096; ++c) ASSERT_EQ(b.e->spec_background[c], 0.0f) << c;
    EXPECT_EQ(b.e->background_kind, 1);
    EXPECT_TRUE(b.e->bremsstrahlung_valid);
    // Compared byte for byte, because the array for quantification must be a copy of the
    // background and not a second calculation of it.
    EXPECT_EQ(std::memcmp(b.e->spec_background_quant, b.e->spec_background, sizeof b.e->spec_background), 0);
    // The model sum of a region of interest is the background.
    float sum = 0, model = 0;
    // The spectrum holds no lines, so the measured sum from 5 to 6 keV is itself continuum and has
    // to match the sum of the model.
    b.e->GET_ROI_P(5.0f, 6.0f, sum, model);
    EXPECT_NEAR(model / sum, 1.0, 0.03);
}

// Compares the height of the step at the silicon K edge and the iron K edge between model and
// simulation. Taking the ratio of a channel below to a channel above the edge cancels the overall
// scale, so an error in the fitted height does not disturb the result.
TEST(Bremsstrahlung, AbsorptionEdgesOfTheSpecimenStepTheContinuum)
{
    Bench b;
    const Spectrum s = SimulatedContinuum({{26, 0.5f}, {14, 0.5f}}, 20.0f);
    b.Load(s, 20.0f);
    b.Elements({{26, 0.5f}, {14, 0.5f}});
    // The regions at 6.5 and 8 keV stand on either side of the iron edge. The silicon edge at
    // 1.839 keV lies below all regions, so the step there has to come from the model's absorption
    // alone.
    b.Regions({3, 5, 6.5, 8, 12, 16});
    b.e->BREMSSTRAHLUNG_P();
    for (double edge : {1.839, 7.112}) {
        // Three channels either side of the edge: for 7.112 keV channels 708 and 714, for 1.839
        // keV channels 181 and 187. That is near enough for the slope of the continuum to add
        // little to the step.
        const int below = static_cast<int>(std::lround((edge - 0.03) / kGain));
        const int above = static_cast<int>(std::lround((edge + 0.03) / kGain));
        const double model = b.e->spec_background[below] / b.e->spec_background[above];
        const double reference = s[below] / s[above];
        EXPECT_GT(model, 1.05) << edge;  // there is a step at all
        EXPECT_NEAR(model / reference, 1.0, 0.10) << "edge " << edge;
    }
}

TEST(Bremsstrahlung, TransmissionOfTheListLinesAndOfTheLastEntryLine)
{
    // Line 26 (the last M line) takes part in the transmission weighting of the peak model.
    Bench b;
    const Spectrum s = SimulatedContinuum({{79, 1.0f}}, 20.0f);
    b.Load(s, 20.0f);
    b.Elements({{79, 1.0f}});
    b.Regions({3, 5, 8, 12, 16});
    b.e->BREMSSTRAHLUNG_P();
    EXPECT_TRUE(b.e->line_transmission_valid);
    // Lines with energy 0 do not exist for the element and are passed over. For the others the
    // transmission is a fraction, so 0 would mean that it was not calculated and more than 1 would
    // be impossible.
    for (int k = 1; k <= 26; ++k) {
        const double en = b.e->element_lines[1][k].energy;
        const double t = b.e->element_lines[1][k].transmission;
        if (en > 0) {
            EXPECT_GT(t, 0.0) << k;
            EXPECT_LE(t, 1.0) << k;
        }
    }
    // Lower energy lines are absorbed more in gold: M alpha below L alpha.
    EXPECT_LT(b.e->element_lines[1][orvane::M_ALPHA1_2].transmission,
              b.e->element_lines[1][orvane::L_ALPHA1].transmission);
}

// ---------------------------------------------------------------- E0 fit

TEST(Bremsstrahlung, FitsE0ToTheEndOfTheContinuum)
{
    // The spectrum ends at 20 keV in all rows; what changes is the E0 the host gives.
    const Spectrum s = FeSiSpectrum();
    struct Row {
        float given;
        float expected, tolerance;
        bool warning;
    };
    // Given 15 kV, the continuum visibly runs past E0, so the fit has to move it to 20 and warn.
    // Given 19 kV, the value is close enough to be kept as it stands: the tolerance of 0 leaves
    // just the 1e-4 for float rounding.
    const Row rows[] = {{15, 20, 0.5f, true}, {19, 19, 0, false}, {20, 20, 0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        Bench b;
        b.Load(s, row.given);
        b.Elements({{26, 0.5f}, {14, 0.5f}});
        b.e->BREMSSTRAHLUNG_P();
        EXPECT_NEAR(b.e->beam_energy, row.expected, row.tolerance + 1e-4);
        EXPECT_EQ(b.e->e0_warning, row.warning);
        EXPECT_EQ(b.e->e0_deviation, row.warning);
        ExpectRegionsInside(*b.e);
        // Upper bound on the passes of the iteration, so that a model that stops converging fails
        // here and does not merely get slow.
        EXPECT_LE(b.e->bremsstrahlung_passes, 400);

        if (row.given == 15) {
            // The reference of an optimisation replaces a later fit near it.
            const float angles[5] = {0, kTakeOff, 0, 0, 0};
            b.e->EXCITATION_TRANSFER_P(16.0f, angles);
            b.RegionChannels({});
            // What an optimisation of E0 leaves: its reference, and the deviation a fit found.
            b.e->e0_reference = 20.3f;
            b.e->e0_deviation = true;
            b.e->BREMSSTRAHLUNG_P();
            // From 16 kV a fit by itself would land near 20.0, so reading exactly 20.3 shows that
            // the reference was taken. The warning and the deviation must go, since E0 now rests
            // on a reference and no longer on a disputed fit.
            EXPECT_FLOAT_EQ(b.e->beam_energy, 20.3f);
            EXPECT_TRUE(b.e->e0_replaced);
            EXPECT_FALSE(b.e->e0_warning);
            EXPECT_FALSE(b.e->e0_deviation);
        }
    }
}

TEST(Bremsstrahlung, AutomaticRegionsAvoidTheLines)
{
    // Iron, copper and zinc crowd their K lines between 6.4 and 9.6 keV and lead adds L and M
    // lines, which leaves few gaps for background regions.
    Spectrum s = SimulatedContinuum({{26, 0.25f}, {29, 0.25f}, {30, 0.25f}, {82, 0.25f}}, 20.0f, 1.0);
    double total = 0;
    for (float v : s) total += v;
    for (float& v : s) v = static_cast<float>(v * 4e5 / total);
    struct L {
        int z, k;
    };
    const L lines[] = {{26, orvane::K_ALPHA1}, {26, orvane::K_BETA1}, {29, orvane::K_ALPHA1},
                       {29, orvane::K_BETA1},  {30, orvane::K_ALPHA1}, {30, orvane::K_BETA1},
                       {82, orvane::L_ALPHA1}, {82, orvane::L_BETA1}, {82, orvane::M_ALPHA1_2}};
    Bench b;
    // The peaks are put at the engine's own line energies, the same ones `check` uses below, so a
    // small difference between tables cannot decide the outcome.
    for (const L& l : lines) AddLine(s, b.e->line_energy(l.z, l.k), 3e4);
    AddNoise(s, 11);

    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        ExpectRegionsInside(*b.e);
        for (int r = 1; r <= b.e->region_count; ++r) {
            EXPECT_GT(b.e->region_a[r], 0) << "only the identification adds internal regions";
            for (const L& l : lines) {
                const double en = b.e->line_energy(l.z, l.k);
                // A region has to keep one full FWHM away from each line. For Fe K alpha at 6.404
                // keV that is 0.139 keV, so a region must end below 6.265 or begin above 6.543
                // keV.
                const double fwhm = std::sqrt(2.54 * en * 1000 + 3025) / 1000;
                const double ea = b.e->region_a[r] * kGain, eb = b.e->region_b[r] * kGain;
                EXPECT_TRUE(eb < en - fwhm || ea > en + fwhm)
                    << "region " << ea << ".." << eb << " on the line at " << en;
            }
        }
    };
    b.Load(s, 20.0f);
    b.Elements({{26, 0.25f}, {29, 0.25f}, {30, 0.25f}, {82, 0.25f}});
    b.e->BREMSSTRAHLUNG_P();
    // Without this the check would pass on an empty set of regions, because its loop would not
    // run.
    EXPECT_GT(b.e->region_count, 2);
    check("background model");

    b.Load(s, 20.0f);
    // The placement routine by itself, without a model run after it, has to keep the same distance
    // from the lines.
    b.e->HINTERGRUND_BEREICHE_P(1, false);
    EXPECT_GT(b.e->region_count, 2);
    check("placement");
}

// ---------------------------------------------------------------- state across spectra

TEST(Bremsstrahlung, ANewSpectrumStartsFromCleanState)
{
    Bench b;
    // A flat spectrum is enough here: the test concerns the flags and not the result of a fit.
    const Spectrum s(4096, 100.0f);
    b.Load(s, 20.0f);
    Engine& e = *b.e;
    // The flags are raised by hand and not through the routines that would set them, so that all
    // of them are up at once and each one left standing by the transfer shows in the loop below.
    e.e0_deviation = e.e0_warning = e.e0_replaced = true;
    e.hpd_locked = e.pileup_subtract_due = true;
    e.pileup_keep = e.bkg_optimising = e.e0_fit_forced = e.hpd_capture = true;
    e.magicid_running = e.smooth_during_id = true;
    e.bremsstrahlung_valid = e.line_transmission_valid = e.background_valid = true;
    // Other counts: new data (the same spectrum handed again keeps what was built on it).
    const Spectrum next(4096, 120.0f);
    b.Load(next, 20.0f);
    for (bool flag : {e.e0_deviation, e.e0_warning, e.e0_replaced, e.hpd_locked, e.pileup_subtract_due,
                      e.pileup_keep, e.bkg_optimising, e.e0_fit_forced, e.hpd_capture, e.magicid_running,
                      e.smooth_during_id, e.bremsstrahlung_valid, e.line_transmission_valid,
                      e.background_valid})
        EXPECT_FALSE(flag);

    // 8 kV lies below the Cu K edge (8.98 keV): no K lines.
    float energies[13], intensities[13];
    std::int32_t series = 1;
    e.PEAK_SERIES_P(29, series, 8.0f, energies, intensities, false);
    double sum = 0;
    for (float v : intensities) sum += v;
    EXPECT_EQ(sum, 0.0);
}

// Runs the pile-up correction once on an engine without any background and keeps the result as the
// reference. Then it plants a background, loads the spectrum again and expects the same result in
// each channel.
TEST(Bremsstrahlung, PileUpCorrectionIgnoresTheBackgroundOfAnEarlierSpectrum)
{
    Bench b;
    Spectrum s = SimulatedContinuum({{26, 1.0f}}, 20.0f);
    // A line strong enough to give pile-up worth correcting: 4e6 counts at 6.404 keV put its sum
    // peak near 12.8 keV.
    AddLine(s, 6.404, 4e6);
    b.Load(s, 20.0f);
    b.e->SET_PILEUP_CORRECTION_PARAMETERS_P(50000, 1.0f, 0.7f, 5.0f);
    b.e->SMART_PILEUP_CORRECTION_P(1);
    const std::vector<float> reference(b.e->spec_second, b.e->spec_second + 4096);

    b.Load(s, 20.0f);
    // 1e7 counts in each channel is far more than the line's own peak of about 2.7e5, so if the
    // correction used any of it the result would shift visibly. For that reason the comparison
    // below is exact.
    std::fill(std::begin(b.e->spec_background), std::end(b.e->spec_background), 1e7f);
    b.Load(s, 20.0f);  // the huge background belongs to the spectrum before
    b.e->SMART_PILEUP_CORRECTION_P(1);
    for (int c = 0; c < 4096; ++c) ASSERT_EQ(b.e->spec_second[c], reference[c]) << c;
}

// Follows the lock through its states in order: a run, the copy into the locked array, the lock
// itself, a run while locked, the release by each transfer, and the capture mode. The steps build
// on one another and share one engine, so their order matters.
TEST(Bremsstrahlung, LockLifecycle)
{
    Bench b;
    const Spectrum s = SimulatedContinuum({{13, 1.0f}}, 20.0f);
    b.Load(s, 20.0f);
    b.Elements({{13, 1.0f}});
    b.Regions({3, 5, 8, 12, 16});
    Engine& e = *b.e;
    e.BREMSSTRAHLUNG_P();
    e.BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P();
    std::vector<float> locked(e.spec_background_locked, e.spec_background_locked + 4096);
    EXPECT_EQ(std::memcmp(locked.data(), e.spec_background, sizeof e.spec_background), 0);

    // While locked: the frozen background in spec_second, nothing else changes.
    for (float& v : e.spec_background_locked) v = 7.0f;
    // The locked array now holds 7 in each channel, a shape no continuum has, so finding 7 in
    // spec_second shows that the display came from the lock and not from a new calculation.
    e.BREMSSTRAHLUNG_HPD_SET_P();
    // A snapshot of the whole engine to compare with after the locked run. It is held on the heap
    // because the engine carries many arrays of 4096 channels.
    auto before = std::make_unique<Engine>(e);
    e.BREMSSTRAHLUNG_P();
    for (int c = 0; c < 4096; ++c) ASSERT_EQ(e.spec_second[c], 7.0f);
    // The parameters are references to arrays, so sizeof covers the whole array and not a pointer.
    // Comparing bytes also reveals a value that was recalculated and differs in its last bit.
    auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    EXPECT_TRUE(same(before->spec_work, e.spec_work));
    EXPECT_TRUE(same(before->spec_background, e.spec_background));
    EXPECT_TRUE(same(before->spec_background_smooth, e.spec_background_smooth));
    EXPECT_TRUE(same(before->spec_background_quant, e.spec_background_quant));
    EXPECT_TRUE(same(before->spec_background_locked, e.spec_background_locked));
    EXPECT_TRUE(same(before->spec_before_pileup, e.spec_before_pileup));
    EXPECT_TRUE(same(before->escape_part, e.escape_part));
    EXPECT_TRUE(same(before->shelf_tail_part, e.shelf_tail_part));
    EXPECT_TRUE(same(before->low_energy_linear_part, e.low_energy_linear_part));
    EXPECT_TRUE(same(before->region_a, e.region_a));
    EXPECT_TRUE(same(before->region_b, e.region_b));
    EXPECT_TRUE(same(before->element_lines, e.element_lines));
    EXPECT_TRUE(same(before->detector_params, e.detector_params));
    EXPECT_EQ(before->beam_energy, e.beam_energy);
    EXPECT_EQ(before->region_count, e.region_count);

    // Each transfer releases the lock.
    const float angles[5] = {0, kTakeOff, 0, 0, 0};
    std::int32_t z[30] = {13}, series[30] = {1};
    float ea[30] = {-1}, eb[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    std::int32_t ra[50] = {}, rb[50] = {}, rc[50] = {}, rd[50] = {};
    // The lock is set again before each of the three transfers; otherwise the first would release
    // it and the other two checks would prove nothing.
    e.BREMSSTRAHLUNG_HPD_SET_P();
    e.ELEMENTS_TRANSFER_P(1, z, series, ea, eb, ex, false, nullptr, fx, fc);
    EXPECT_FALSE(e.hpd_locked);
    e.BREMSSTRAHLUNG_HPD_SET_P();
    e.REGIONS_TRANSFER_P(ra, rb, rc, rd, 0);
    EXPECT_FALSE(e.hpd_locked);
    e.BREMSSTRAHLUNG_HPD_SET_P();
    e.SPECTRUM_TRANSFER_P(s.data(), 4096, 0, kGain, kNoise, kFano, 20, false, angles, kNoWindow, true,
                          true, true, false, true);
    EXPECT_FALSE(e.hpd_locked);

    // Capture: every run copies its display background into the lock.
    b.Elements({{13, 1.0f}});
    // The release checks above handed over a region count of 0, so the fixed regions have to be
    // set again before the next run.
    b.Regions({3, 5, 8, 12, 16});
    e.hpd_capture = true;
    e.BREMSSTRAHLUNG_P();
    EXPECT_EQ(std::memcmp(e.spec_background_locked, e.spec_second, sizeof e.spec_second), 0);
    // Two arrays of zeros would pass the comparison above; a positive value at 8 keV shows that a
    // real background was captured.
    EXPECT_GT(e.spec_background_locked[800], 0.0f);

    // The smoothed display replaces the display background when asked for.
    e.BREMSSTRAHLUNG_VISUALIZATION_MODE_P(1);
    e.BREMSSTRAHLUNG_P();
    EXPECT_EQ(std::memcmp(e.spec_second, e.spec_background_smooth, sizeof e.spec_second), 0);
    // Smoothing may change the display but not move it away from the model: at 8 keV the two agree
    // within 1 %.
    EXPECT_NEAR(e.spec_second[800] / e.spec_background[800], 1.0, 0.01);
    e.BREMSSTRAHLUNG_VISUALIZATION_MODE_P(0);
    EXPECT_FALSE(e.bremsstrahlung_visualization);
}

// The same 30 elements go in once forwards and once backwards, and the background has to be the
// same. This fails if edges are dropped once a table is full, because which ones are lost would
// then depend on the order of the list.
TEST(Bremsstrahlung, ResultDoesNotDependOnTheListOrder)
{
    // Light elements without a window, and heavy ones with a thin window, whose K, L, M and
    // N subshells give far more than 270 specimen edges.
    const float thin_window[8] = {0, 79, 3, 0, 0, 2, 1, 0};
    const struct {
        int first;
        const float* det;
    } lists[] = {{11, kNoWindow}, {60, thin_window}};
    const Spectrum s = SimulatedContinuum({{26, 1.0f}}, 20.0f);
    for (const auto& l : lists) {
        SCOPED_TRACE(l.first);
        std::vector<std::pair<int, float>> list;
        for (int z = l.first; z < l.first + 30; ++z) list.push_back({z, 1.0f / 30});
        std::vector<float> first;
        for (int pass = 0; pass < 2; ++pass) {
            // A new engine for each pass, so that the second cannot inherit regions or refined
            // values from the first.
            Bench b;
            b.Load(s, 20.0f, l.det);
            b.Elements(list);
            b.Regions({3, 5, 8, 12, 16});
            b.e->BREMSSTRAHLUNG_P();
            if (pass == 0) {
                first.assign(b.e->spec_background, b.e->spec_background + 4096);
                // Guards against a model that gives 0 for both orders and would then agree with
                // itself.
                EXPECT_GT(first[1000], 0.0f);
            } else {
                // Sums taken in another order round differently, so the results are compared to
                // 1e-5 relative and not bit for bit. Below one count the same figure serves as an
                // absolute limit, which avoids asking for digits that a near-zero value does not
                // have.
                for (int c = 0; c < 4096; ++c)
                    ASSERT_NEAR(b.e->spec_background[c], first[c], 1e-5 * std::max(1.0f, first[c])) << c;
            }
            // Takes effect for the next pass: pass 0 sees the elements in rising order and pass 1
            // in falling order.
            std::reverse(list.begin(), list.end());
        }
    }
}

// ---------------------------------------------------------------- hostile input

TEST(Bremsstrahlung, HostileInputGivesFiniteOutput)
{
    const Spectrum continuum = SimulatedContinuum({{26, 0.5f}, {14, 0.5f}}, 20.0f);
    // The setups are lambdas without captures stored as plain function pointers, so whatever a
    // case needs has to come in through the Bench and the Spectrum. Each setup does its own Load,
    // which lets a case spoil the transfer itself.
    struct Case {
        const char* name;
        void (*setup)(Bench&, Spectrum&);
    };
    const Case cases[] = {
        {"NaN angles", [](Bench& b, Spectrum& s) {
             // Calls the transfer directly because Bench::Load can set just the take-off angle.
             const float angles[5] = {kNaN, kNaN, kNaN, kNaN, kNaN};
             b.e->SPECTRUM_TRANSFER_P(s.data(), 4096, 0, kGain, kNoise, kFano, 20, false, angles, kNoWindow,
                                      true, true, true, false, true);
         }},
        {"NaN detector", [](Bench& b, Spectrum& s) {
             const float det[8] = {kNaN, -5, 0, 0, kNaN, 1e30f, 0, 0};
             b.Load(s, 20.0f, det);
         }},
        {"thick window", [](Bench& b, Spectrum& s) {
             // A beryllium thickness of 1e4 where another case here has 8. The transmission at low
             // energies goes towards 0, which tests divisions by it.
             const float det[8] = {1e4f, 79, 3, 0, 0, 0, 1, 0};
             b.Load(s, 20.0f, det);
         }},
        {"contact 50", [](Bench& b, Spectrum& s) {
             const float det[8] = {8, 50, 3, 20, 0.1f, 0, 1, 0};
             b.Load(s, 20.0f, det);
         }},
        {"Z out of range", [](Bench& b, Spectrum& s) {
             b.Load(s, 20.0f);
             // Atomic numbers far above and below the periodic table would index outside the
             // element tables if they were used unchecked; the two valid elements carry a NaN and
             // a negative weight fraction.
             b.Elements({{std::numeric_limits<int>::max(), 0.5f}, {-7, 0.5f}, {26, kNaN}, {14, -3.0f}});
         }},
        {"30 elements", [](Bench& b, Spectrum& s) {
             b.Load(s, 20.0f);
             std::vector<std::pair<int, float>> l;
             for (int z = 60; z < 90; ++z) l.push_back({z, 1.0f / 30});
             b.Elements(l);
         }},
        {"gain 0", [](Bench& b, Spectrum& s) { b.Load(s, 20.0f, kNoWindow, kTakeOff, true, 0.0f); }},
        {"gain 0.001", [](Bench& b, Spectrum& s) { b.Load(s, 20.0f, kNoWindow, kTakeOff, false, 0.001f); }},
        {"E0 1 kV", [](Bench& b, Spectrum& s) { b.Load(s, 1.0f); }},
        {"all zero", [](Bench& b, Spectrum&) { b.Load(Spectrum(4096, 0.0f), 20.0f); }},
        {"ends at 5 keV", [](Bench& b, Spectrum& s) {
             // Channels from 500 on are emptied, so the counts stop at 5 keV although E0 is given
             // as 20 kV. Any region or fit above that finds nothing.
             Spectrum cut = s;
             std::fill(cut.begin() + 500, cut.end(), 0.0f);
             b.Load(cut, 20.0f);
         }},
        {"regions at 2..4", [](Bench& b, Spectrum& s) {
             // Three channels next to the start of the spectrum, and a region covering the whole
             // integer range, whose width does not fit into a 32-bit integer.
             b.Load(s, 20.0f);
             b.RegionChannels({{2, 4}, {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}});
         }},
        {"artefact parts", [](Bench& b, Spectrum& s) { b.Load(s, 20.0f, kNoWindow, kTakeOff, false); }},
        {"window type 2 with ice", [](Bench& b, Spectrum& s) {
             const float det[8] = {0, 13, 3, 20, -0.05f, 2, 1, 0.5f};
             b.Load(s, 20.0f, det);
             b.Elements({{26, 0.5f}, {14, 0.5f}});
         }},
        {"identification running", [](Bench& b, Spectrum& s) {
             b.Load(s, 20.0f);
             b.Elements({{26, 0.5f}, {14, 0.5f}});
             b.e->magicid_running = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        // Each case gets its own copy, since a setup may change the spectrum and must not affect
        // the next case.
        Spectrum s = continuum;
        c.setup(b, s);
        b.e->BREMSSTRAHLUNG_P();
        ExpectAllFinite(*b.e);
        ExpectRegionsInside(*b.e);
        EXPECT_LE(b.e->bremsstrahlung_passes, 400);
        EXPECT_GT(b.e->beam_energy, 0.0f);
        b.e->BREMSSTRAHLUNG_P();  // a second run starts from the refined state
        ExpectAllFinite(*b.e);
        ExpectRegionsInside(*b.e);
    }
}

TEST(Bremsstrahlung, TakeOffBelowTheLimitGivesAFlatDisplay)
{
    Bench b;
    const Spectrum s(4096, 100.0f);
    // 0.016 rad is about 0.9 degrees, where the path out of the specimen becomes so long that an
    // absorption correction has no meaning. The run then shows 1 in each channel of the display
    // and leaves the background at 0.
    b.Load(s, 20.0f, kNoWindow, 0.016f);
    b.e->BREMSSTRAHLUNG_P();
    for (int c = 0; c <= b.e->spectrum_last_channel; ++c) {
        ASSERT_EQ(b.e->spec_second[c], 1.0f) << c;
        ASSERT_EQ(b.e->spec_background[c], 0.0f) << c;
    }
}

TEST(Bremsstrahlung, ContactLayerIsNormalisedAndWindowTypeCopied)
{
    Bench b;
    // The contact element is given as 50 and the window type as 2.4: the engine has to store gold,
    // 79, for the first and the whole number 2 for the second. Its copy counts from 1, so host
    // slots 1 and 5 are read back below as detector_params[2] and [6].
    const float det[8] = {8, 50, 3, 20, 0.1f, 2.4f, 1, 0};
    b.Load(SimulatedContinuum({{26, 1.0f}}, 20.0f), 20.0f, det);
    b.e->BREMSSTRAHLUNG_P();
    EXPECT_EQ(b.e->detector_params[2], 79.0f);
    EXPECT_EQ(b.e->detector_params[6], 2.0f);
}

// Recalculates the weight of the silicon K edge from the formula and compares it with the engine's
// value, for bulk and for thin film. The two modes differ in both the effective E0 and the
// geometry factor, so an error in either one shows.
TEST(Bremsstrahlung, EdgeWeightFollowsTheEffectiveE0)
{
    // Above 20 kV one third of the excess counts (30 kV: 23.33 kV); thin films stop at 15 kV
    // and take the geometry factor as 0.6. The silicon K edge weight shows both.
    const double ec = 1.839;
    const double g = 1.0 / std::sin(35.0 * std::numbers::pi / 180.0);
    for (bool thin : {false, true}) {
        Bench b;
        // The mode is set before the spectrum is loaded, and the last check of the loop confirms
        // that it outlives the transfers and the run.
        b.e->SET_TEM_MODE_USE_P(thin);
        b.Load(SimulatedContinuum({{26, 0.5f}, {14, 0.5f}}, 30.0f), 30.0f);
        b.Elements({{26, 0.5f}, {14, 0.5f}});
        b.Regions({3, 5, 8, 12, 16, 22});
        b.e->BREMSSTRAHLUNG_P();
        ExpectAllFinite(*b.e);
        const double e0eff = thin ? 15.0 : 20.0 + 10.0 / 3.0;
        const double ge = thin ? 0.6 : g;
        // The engine's own edge energy goes into the formula, because the comparison is to 1e-5
        // and a table that differs in the third decimal would already break it. The ASSERT makes
        // sure that it is the silicon K edge at all.
        const double ecx = b.e->kant_energy(14, 1);
        ASSERT_NEAR(ecx, ec, 0.01);
        // With ecx = 1.839 the product 1090 * r is about 2.19 for bulk (23.33 kV, factor 1.743)
        // and about 0.31 for the thin film (15 kV, factor 0.6).
        const double r = 7678.0 / std::pow(ecx, 1.53) * 7.03e-10 * ge * (e0eff * e0eff - ecx * ecx);
        // Index 2 is silicon, the second element of the list, as the engine counts from 1.
        // Dividing by the expected value makes the tolerance a relative one.
        EXPECT_NEAR(b.e->edge_ref_weight[2] / (1090.0 * r), 1.0, 1e-5) << (thin ? "thin film" : "bulk");
        EXPECT_FLOAT_EQ(b.e->edge_ref_conc[2], 0.5f);
        EXPECT_EQ(b.e->thin_film_mode, thin);
    }
}

TEST(Transfers, NonFiniteHostValuesAreStoredAsSafeValues)
{
    Bench b;
    Spectrum s = SimulatedContinuum({{26, 1.0f}}, 20.0f);
    s[100] = kNaN;
    s[200] = kInf;
    s[300] = -kInf;
    const float angles[5] = {0, kTakeOff, 0, 0, 0};
    // Gain and E0 are spoiled together with the three channels. Each bad value must be replaced on
    // its own: the channels and the gain by 0, and E0 by 50 kV together with the mark that it is
    // unknown.
    b.e->SPECTRUM_TRANSFER_P(s.data(), 4096, 0, kInf, kNoise, kFano, kNaN, false, angles, kNoWindow, true,
                             true, true, false, true);
    EXPECT_EQ(b.e->spec_work[100], 0.0f);
    EXPECT_EQ(b.e->spec_work[200], 0.0f);
    EXPECT_EQ(b.e->spec_work[300], 0.0f);
    EXPECT_EQ(b.e->beam_energy, 50.0f);
    EXPECT_TRUE(b.e->e0_unknown);
    EXPECT_EQ(b.e->energy_gain, 0.0f);
    // The gain is now 0, so the run also has to cope with a spectrum that has no energy axis.
    b.e->BREMSSTRAHLUNG_P();
    ExpectAllFinite(*b.e);

    // Excitation: a non-finite E0 is "not given".
    b.e->CALIBRATION_TRANSFER_P(kNaN, 0.01f, kInf, kNaN);
    // Offset and noise were handed over as NaN and infinity, and both must arrive as 0.
    EXPECT_EQ(b.e->energy_offset, 0.0f);
    EXPECT_EQ(b.e->fwhm_noise, 0.0);
    // A finite beam energy has to remain after the infinite one, but it must not count as trusted,
    // because the host has not really given it.
    b.e->EXCITATION_TRANSFER_P(kInf, angles);
    EXPECT_TRUE(std::isfinite(b.e->beam_energy));
    EXPECT_FALSE(b.e->e0_trusted);
}

// ---------------------------------------------------------------- simple fits

TEST(BackgroundFits, LinearAndCubicReproducePeakFreeSpectra)
{
    Bench b;
    // Both curves stay well above 0 up to channel 1999: the line falls from 1000 to about 600
    // counts, and the parabola rises from 500 to about 740. Above that the spectra are empty.
    Spectrum line(4096, 0.0f), quad(4096, 0.0f);
    for (int c = 0; c < 2000; ++c) {
        line[c] = static_cast<float>(1000 - 0.2 * c);
        quad[c] = static_cast<float>(500 + 0.2 * c - 4e-5 * c * c);
    }
    // The outer centres are channels 100 and 1700, the same limits the checks below use, so the
    // fits are judged between their support points and not where they extrapolate.
    const std::vector<double> centres = {1.0, 3.5, 6, 9.5, 13, 17};
    b.Load(line, 20.0f);
    b.Regions(centres, 23);
    b.e->LINEAR_UNTERGRUND_P();
    EXPECT_EQ(b.e->background_kind, 2);
    // A simple fit must withdraw the validity of the model, or later steps would take a straight
    // line for a calculated bremsstrahlung background.
    EXPECT_FALSE(b.e->bremsstrahlung_valid);
    for (int c = 100; c <= 1700; ++c) ASSERT_NEAR(b.e->spec_background[c] / line[c], 1.0, 1e-4) << c;

    b.Load(quad, 20.0f);
    b.Regions(centres, 23);
    b.e->POLYNOM_UNTERGRUND_P();
    EXPECT_EQ(b.e->background_kind, 3);
    for (int c = 100; c <= 1700; ++c) {
        // A parabola is a special case of a cubic, so the fit itself could be nearly exact. The
        // tolerance of one count is for the rounding to whole counts that the next line checks.
        ASSERT_NEAR(b.e->spec_background[c], quad[c], 1.0) << c;
        ASSERT_EQ(b.e->spec_background[c], std::nearbyint(b.e->spec_background[c])) << "whole counts";
    }
}

TEST(BackgroundFits, MeasuredBackgroundIsScaledOnceFromItsOwnCopy)
{
    Bench b;
    const Spectrum bg = SimulatedContinuum({{26, 1.0f}}, 20.0f);
    Spectrum s(4096, 0.0f);
    // The spectrum is three times the measured background plus three lines that the background
    // does not have. The fit therefore has to find the factor 3 from the continuum between the
    // lines.
    for (int c = 0; c < 4096; ++c) s[c] = 3 * bg[c];
    AddLine(s, 1.74, 3e5);
    AddLine(s, 6.40, 3e5);
    AddLine(s, 8.05, 2e5);
    b.Load(s, 20.0f);
    b.e->SPECTRUM2_TRANSFER_P(bg.data(), 4096);
    b.e->MESSUNTERGRUND_ANPASSUNG_P();
    EXPECT_EQ(b.e->background_kind, 4);
    // No regions were handed over, so these were placed by the routine itself.
    EXPECT_GT(b.e->region_count, 3);
    const std::vector<float> first(b.e->spec_background, b.e->spec_background + 4096);
    // Energies chosen clear of the lines at 1.74, 6.40 and 8.05 keV.
    for (double en : {2.5, 3.5, 4.5, 5.5, 10.0, 12.0, 15.0})
        EXPECT_NEAR(b.Bkg(en) / (3 * bg[static_cast<int>(std::lround(en / kGain))]), 1.0, 0.02) << en;
    // The second run must start again from the transferred measurement. If it scaled its own first
    // result, the background would grow with each call.
    b.e->MESSUNTERGRUND_ANPASSUNG_P();
    for (int c = 0; c < 4096; ++c) ASSERT_EQ(b.e->spec_background[c], first[c]) << c;
}

TEST(BackgroundFits, DegenerateRegionsAndPlacements)
{
    const Spectrum s = SimulatedContinuum({{26, 1.0f}}, 20.0f);
    struct Case {
        const char* name;
        void (*setup)(Bench&);
    };
    const Case cases[] = {
        {"same centre", [](Bench& b) { b.RegionChannels({{300, 310}, {300, 310}, {800, 820}, {1200, 1210}}); }},
        {"one channel", [](Bench& b) { b.RegionChannels({{300, 300}, {800, 800}, {1200, 1200}}); }},
        {"no measured region", [](Bench& b) {
             // Two good regions for the spectrum, but the second pair of limits is all 0, so the
             // measured background has nothing to be scaled by.
             std::int32_t a[50] = {300, 800}, bb[50] = {310, 820}, c[50] = {}, d[50] = {};
             b.e->REGIONS_TRANSFER_P(a, bb, c, d, 2);
         }},
        {"extreme regions", [](Bench& b) {
             // One region lies wholly below the spectrum, one wholly above its 4096 channels, and
             // one has three channels at the very start.
             b.RegionChannels({{std::numeric_limits<int>::min(), -5}, {5000, 9000}, {2, 4}});
         }},
        {"first centre at the work start", [](Bench& b) { b.RegionChannels({{11, 31}, {22, 22}, {800, 820}}); }},
        {"mode 0", [](Bench& b) { b.e->HINTERGRUND_BEREICHE_P(0, false); }},
        {"mode 5", [](Bench& b) { b.e->HINTERGRUND_BEREICHE_P(5, false); }},
        {"mode -1", [](Bench& b) { b.e->HINTERGRUND_BEREICHE_P(-1, false); }},
        {"60 line marks", [](Bench& b) {
             float marks[1000] = {};
             // Marks from 50 to 1820 in steps of 30: more of them than the 50 regions the engine
             // can hold.
             for (int k = 0; k < 60; ++k) marks[k] = 50.0f + 30.0f * k;
             b.e->LINEMARK_TRANSFER_P(marks, 60);
             b.e->HINTERGRUND_BEREICHE_P(2, false);
         }},
        {"start at 0.1 keV", [](Bench& b) {
             const float det[8] = {0, 13, 3, 0, 0, 2, 1, 0};
             // Replaces the spectrum loaded before the setup, this time with another detector, so
             // that the placement begins at lower energies.
             b.Load(SimulatedContinuum({{26, 1.0f}}, 20.0f), 20.0f, det);
             b.e->HINTERGRUND_BEREICHE_P(3, false);
         }},
    };
    for (const Case& c : cases) {
        Bench b;
        b.Load(s, 20.0f);
        b.e->SPECTRUM2_TRANSFER_P(s.data(), 4096);
        c.setup(b);
        for (int fit = 0; fit < 4; ++fit) {
            SCOPED_TRACE(std::string(c.name) + " fit " + std::to_string(fit));
            // Each of the four fits works on its own copy of the prepared engine. Run one after
            // another on the same engine, a later fit would see the regions and backgrounds of the
            // one before.
            auto copy = std::make_unique<Engine>(*b.e);
            Engine& e = *copy;
            if (fit == 0) e.LINEAR_UNTERGRUND_P();
            else if (fit == 1) e.POLYNOM_UNTERGRUND_P();
            else if (fit == 2) e.MESSUNTERGRUND_ANPASSUNG_P();
            else e.BREMSSTRAHLUNG_P();
            ExpectAllFinite(e);
            std::set<std::pair<long, long>> seen;
            for (int r = 1; r <= e.region_count; ++r) {
                // The insertion fails when the same pair of limits was seen already. Duplicates
                // are accepted just for the case in which the host itself hands the same region
                // over twice.
                EXPECT_TRUE(seen.insert({e.region_a[r], e.region_b[r]}).second || std::string(c.name) == "same centre")
                    << "duplicate region " << e.region_a[r];
            }
            if (std::string(c.name) != "extreme regions") ExpectRegionsInside(e);
        }
    }

    // Modes outside 1..4 and a gain of 0 place nothing.
    for (int mode : {0, 5, -1}) {
        Bench b;
        b.Load(s, 20.0f);
        b.e->HINTERGRUND_BEREICHE_P(mode, false);
        EXPECT_EQ(b.e->region_count, 0) << mode;
    }
    // With a gain of 0 no channel has an energy, so a valid mode must place nothing either.
    Bench g;
    g.Load(s, 20.0f, kNoWindow, kTakeOff, true, 0.0f);
    g.e->HINTERGRUND_BEREICHE_P(2, false);
    EXPECT_EQ(g.e->region_count, 0);
}

TEST(BackgroundFits, BerAnpassScalesAndClampsChannels)
{
    Bench b;
    for (float& v : b.e->spec_second) v = 10.0f;
    // The factor for channel c is 2.0 - 0.001 * c. Channel 0 gives 20 and channel 1000 gives 10;
    // at channel 4095 the factor is -2.095 and the result is cut to 0. The limits -100 and 10000
    // lie outside the array and have to be clamped to it.
    b.e->ber_anpass(-100, 10000, 2.0, -0.001);
    EXPECT_FLOAT_EQ(b.e->spec_second[0], 20.0f);
    EXPECT_FLOAT_EQ(b.e->spec_second[1000], 10.0f);
    EXPECT_EQ(b.e->spec_second[4095], 0.0f);  // negative results are 0
    EXPECT_EQ(b.e->spec_background[1000], b.e->spec_second[1000]);
}

// ---------------------------------------------------------------- optimisation

TEST(BackgroundOptimisation, E0EstimateFromTheEndOfTheContinuum)
{
    // At 25 and 30 kV the fit window moves down from above the iron lines over more than
    // 1000 channels before it meets the end of the continuum.
    for (float e0 : {10.0f, 15.0f, 20.0f, 25.0f, 30.0f}) {
        SCOPED_TRACE(e0);
        Bench b;
        b.e->SET_TEM_MODE_USE_P(false);
        // The entry E0 is set well above the true one, so the estimate has to come down to the end
        // of the continuum. For 30 kV it starts at 40, close to the 40.96 keV the channels cover.
        b.Load(FeSiSpectrum(e0), e0 < 30.0f ? 30.0f : 40.0f);
        b.e->e0_estimate();
        EXPECT_NEAR(b.e->beam_energy, e0, 0.5);
    }
    {
        SCOPED_TRACE("thin film");
        Bench b;
        b.e->SET_TEM_MODE_USE_P(true);
        b.Load(FeSiSpectrum(), 30.0f);
        // The continuum ends at 20 keV, so a bulk estimate would change E0; in thin film mode the
        // entry of 30 kV has to stay.
        b.e->e0_estimate();
        EXPECT_EQ(b.e->beam_energy, 30.0f);
    }
    {
        // A line seen within 0.5 keV of where the continuum seems to end (a cut spectrum or
        // a low-count tail): the continuum cannot end there, so the entry E0 stays.
        SCOPED_TRACE("line near the end of the continuum");
        Bench b;
        b.e->SET_TEM_MODE_USE_P(false);
        Spectrum s = FeSiSpectrum(10.0f);
        // 9.85 keV is 0.15 keV below the end of a 10 kV continuum, well within the 0.5 keV.
        AddLine(s, 9.85, 6.0e4);
        b.Load(s, 30.0f);
        b.e->e0_estimate();
        EXPECT_EQ(b.e->beam_energy, 30.0f);
    }
    {
        SCOPED_TRACE("60 channels");
        Bench b;
        const Spectrum s = FeSiSpectrum();
        const float angles[5] = {0, kTakeOff, 0, 0, 0};
        // Sixty channels reach just 0.6 keV, too short for any fit window, so the entry E0 must
        // come back unchanged.
        b.e->SPECTRUM_TRANSFER_P(s.data(), 60, 0, kGain, kNoise, kFano, 30.0f, false, angles, kNoWindow, true,
                                 true, true, false, true);
        b.e->e0_estimate();
        EXPECT_EQ(b.e->beam_energy, 30.0f);
    }
}

TEST(BackgroundOptimisation, E0ScanFindsTheTrueEnergyAndKeepsTheGivenOne)
{
    Bench b;
    // The spectrum was made at 20 kV but is declared as 18 kV. The scan returns what it found
    // through its argument and must put the engine's own E0 back, as well as both flags it works
    // with.
    b.Load(FeSiSpectrum(), 18.0f);
    b.Elements({{26, 0.5f}, {14, 0.5f}});
    b.Regions({3, 5, 8, 12, 15});
    float e0 = 0;
    b.e->BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(e0);
    EXPECT_NEAR(e0, 20.0, 0.3);
    EXPECT_EQ(b.e->beam_energy, 18.0f);
    EXPECT_FALSE(b.e->e0_fit_forced);
    EXPECT_FALSE(b.e->bkg_optimising);

    Bench high;
    // An entry twice the true value and no regions given. No particular result is asked for, but
    // it has to be finite and the entry must be kept.
    high.Load(FeSiSpectrum(), 40.0f);
    high.Elements({{26, 0.5f}, {14, 0.5f}});
    high.e->BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(e0);
    EXPECT_TRUE(std::isfinite(e0));
    EXPECT_EQ(high.e->beam_energy, 40.0f);
}

TEST(BackgroundOptimisation, ReferenceOfTheTheoreticalContinuum)
{
    Bench b;
    b.Load(FeSiSpectrum(), 20.0f);
    // A marker value: if it is still there after the calls, they returned without writing, first
    // for the empty list and then for an element with atomic number 0.
    b.e->bkg_reference_sum = 123;
    b.e->BREMSSTRAHLUNG_REFERENCE();  // empty list
    EXPECT_EQ(b.e->bkg_reference_sum, 123);
    b.Elements({{0, 1.0f}});
    b.e->BREMSSTRAHLUNG_REFERENCE();
    EXPECT_EQ(b.e->bkg_reference_sum, 123);

    double previous = 0;
    for (float e0 : {15.0f, 20.0f, 25.0f}) {
        b.Load(FeSiSpectrum(), e0);
        b.Elements({{26, 1.0f}});
        b.e->BREMSSTRAHLUNG_REFERENCE();
        EXPECT_TRUE(std::isfinite(b.e->bkg_reference_sum));
        // A higher beam energy gives more continuum, so the sum must rise from 15 to 20 to 25 kV.
        // Starting from 0, the first comparison also proves the sum positive.
        EXPECT_GT(b.e->bkg_reference_sum, previous) << e0;
        previous = b.e->bkg_reference_sum;
    }
    double sum = 0, above = 0;
    float rel = 0;
    b.e->GET_BREMSSTRAHLUNG_REFERENCE_P(sum, above, rel);
    EXPECT_EQ(sum, b.e->bkg_reference_sum);
}

TEST(BackgroundOptimisation, AbsorptionFitOfTheSpecimenTilt)
{
    const Spectrum s = SimulatedContinuum({{26, 0.5f}, {14, 0.5f}}, 20.0f);
    {
        SCOPED_TRACE("tilt 0 recovered");
        Bench b;
        b.Load(s, 20.0f);
        b.Elements({{26, 0.5f}, {14, 0.5f}});
        b.Regions({3, 5, 8, 12, 16});
        // 0.4 rad is 23 degrees, outside the 10 degrees allowed below, so a fit that leaves the
        // start value alone fails.
        b.e->geometry_angles[3] = 0.4f;  // a wrong start: the fit must move it
        float angle = -1;
        b.e->BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(angle);
        EXPECT_NEAR(angle * 180 / std::numbers::pi, 0.0, 10.0);
        EXPECT_EQ(angle, b.e->geometry_angles[3]);
        EXPECT_EQ(b.e->region_count, 5);
    }
    {
        SCOPED_TRACE("only low-energy regions");
        Bench b;
        b.Load(s, 20.0f);
        b.Elements({{26, 0.5f}, {14, 0.5f}});
        // With all regions at 2 keV or below, the fit must decline, return the angle it started
        // with and leave both angles of the engine untouched.
        b.Regions({0.8, 1.2, 2.0});
        b.e->geometry_angles[3] = 0.1f;
        b.e->geometry_angles[4] = 0.2f;
        float angle = -1;
        b.e->BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(angle);
        EXPECT_EQ(angle, 0.1f);
        EXPECT_EQ(b.e->geometry_angles[3], 0.1f);
        EXPECT_EQ(b.e->geometry_angles[4], 0.2f);
    }
    {
        SCOPED_TRACE("the model exceeds the spectrum everywhere");
        Spectrum low = s;
        // Lowers channels 55 to 600 to 30 %, except 290 to 310, the region at 3 keV. A model
        // scaled to that region then lies above the spectrum almost everywhere below 6 keV,
        // whatever the tilt.
        for (int c = 55; c <= 600; ++c)
            if (c < 290 || c > 310) low[c] *= 0.3f;
        Bench b;
        b.Load(low, 20.0f);
        b.Elements({{26, 0.5f}, {14, 0.5f}});
        b.Regions({3, 5, 8, 12, 16});
        b.e->geometry_angles[3] = 0.1f;
        b.e->geometry_angles[4] = 0.2f;
        b.e->pileup_always = true;
        float angle = -1;
        b.e->BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(angle);
        EXPECT_EQ(angle, 0.1f);
        EXPECT_EQ(b.e->geometry_angles[3], 0.1f);
        EXPECT_EQ(b.e->geometry_angles[4], 0.2f);
        // Giving up has to clear the optimising flag too, or later background runs would behave as
        // if they were part of a fit.
        EXPECT_FALSE(b.e->bkg_optimising);
    }
}

// ---------------------------------------------------------------- detector fits

namespace {

// Fe, Ni, Cu, Si at 20 kV with the detector's true resolution (55 eV noise, fano 2.54)
// and calibration (10 eV per channel, offset 0), about 5e5 counts.
Spectrum DetectorSpectrum()
{
    Spectrum s = SimulatedContinuum({{26, 0.3f}, {28, 0.2f}, {29, 0.2f}, {14, 0.3f}}, 20.0f, 1.0);
    double total = 0;
    for (float v : s) total += v;
    for (float& v : s) v = static_cast<float>(v * 3e5 / total);
    // The K line sets of the peak model under the true calibration.
    auto e = engine_test::makeXraylibEngine();
    const float angles[5] = {0, kTakeOff, 0, 0, 0};
    e->SPECTRUM_TRANSFER_P(s.data(), 4096, 0, kGain, kNoise, kFano, 20.0f, false, angles, kNoWindow, true, true,
                           true, true, true);
    // The lines come from the engine's own peak model under the true calibration. The spectrum and
    // the model in the fits thus share their line shapes, and what is left to find is the
    // resolution or calibration that LoadDetectorSpectrum declares wrongly.
    for (auto [z, area] : {std::pair{14, 5e4}, std::pair{26, 5e4}, std::pair{28, 3e4}, std::pair{29, 3e4}}) {
        float pos[13], inten[13], width[13];
        std::int32_t series = 1;
        e->PEAK_MODEL(z, series, pos, inten, width, false);
        for (int c = 1; c < 4095; ++c)
            s[c] += static_cast<float>(e->element_model_value(area, pos, inten, width, c, 1e9));
    }
    AddNoise(s, 21);
    return s;
}

// Hands over the same counts with a noise, gain or offset that may be wrong, which the fit then
// has to correct. The parameters come in the order noise, gain, offset, while the transfer takes
// offset, gain, noise.
void LoadDetectorSpectrum(Bench& b, float noise, float gain, float offset)
{
    const Spectrum s = DetectorSpectrum();
    const float angles[5] = {0, kTakeOff, 0, 0, 0};
    b.e->SPECTRUM_TRANSFER_P(s.data(), 4096, offset, gain, noise, kFano, 20.0f, false, angles, kNoWindow, true,
                             true, true, true, true);
    b.Elements({{26, 0.3f}, {28, 0.2f}, {29, 0.2f}, {14, 0.3f}});
    b.Regions({3, 5, 10, 12, 16});
}

// Snapshot of what the detector fits vary or rely on. They return their result through their
// arguments, and the engine must come out exactly as it went in; Expect therefore compares without
// tolerance. The 51 entries are the 50 regions and the unused slot 0.
struct Kept {
    double noise;
    float gain, offset, e0;
    int count;
    std::vector<int> a;
    explicit Kept(const Engine& e)
        : noise(e.fwhm_noise), gain(e.energy_gain), offset(e.energy_offset), e0(e.beam_energy),
          count(e.region_count), a(e.region_a, e.region_a + 51)
    {
    }
    void Expect(const Engine& e) const
    {
        EXPECT_EQ(e.fwhm_noise, noise);
        EXPECT_EQ(e.energy_gain, gain);
        EXPECT_EQ(e.energy_offset, offset);
        EXPECT_EQ(e.beam_energy, e0);
        EXPECT_EQ(e.region_count, count);
        EXPECT_EQ(std::vector<int>(e.region_a, e.region_a + 51), a);
    }
};

}  // namespace

TEST(DetectorFits, ResolutionIsRecovered)
{
    for (float peak : {0.0f, 6.4f}) {
        SCOPED_TRACE(peak);
        Bench b;
        // Starts from a noise term of 6400 (80 eV squared) against the true 3025. At 5.9 keV that
        // is a width of 146 eV where 134 eV is right, four times the tolerance away.
        LoadDetectorSpectrum(b, 6400.0f, kGain, 0);
        const Kept kept(*b.e);
        // The argument works in both directions: the energy of a peak in keV goes in, or 0 for
        // none, and the width at 5.9 keV comes out in eV.
        float fwhm = peak;
        b.e->RESOL_OPT_P(fwhm);
        EXPECT_NEAR(fwhm, std::sqrt(2.54 * 5900 + 3025), 3.0);
        kept.Expect(*b.e);
    }
}

TEST(DetectorFits, CalibrationIsRecovered)
{
    {
        SCOPED_TRACE("gain");
        Bench b;
        // A gain 0.3 % too high puts the copper K alpha line about 24 eV too high. The fit works
        // in keV per channel but returns eV per channel, hence the 10.000 below.
        LoadDetectorSpectrum(b, kNoise, 0.01003f, 0);
        const Kept kept(*b.e);
        float gain = 0, offset = 0;
        b.e->CALIB_OPT_P(gain, offset, false);
        EXPECT_NEAR(gain, 10.000, 0.005);
        EXPECT_EQ(offset, 0.0f);
        kept.Expect(*b.e);
    }
    {
        // This spectrum has no line below 0.6 keV to fix the offset alone; gain and offset
        // together must put the lines in place.
        SCOPED_TRACE("gain and offset");
        Bench b;
        LoadDetectorSpectrum(b, kNoise, 0.01003f, 0.020f);
        const Kept kept(*b.e);
        float gain = 0, offset = 0;
        b.e->CALIB_OPT_P(gain, offset, true);
        EXPECT_NEAR(offset, 0.0, 20.0);
        for (double line : {1.740, 6.404, 8.048}) {
            const double c = line / 0.010;  // the line's true channel
            // Silicon, for example, sits on channel 174, so 174 * gain + offset has to give 1740
            // eV within 10. An error in the offset may be balanced by the gain, which is why the
            // offset alone gets the wide tolerance of 20 eV.
            EXPECT_NEAR(c * gain + offset, line * 1000, 10.0) << line;
        }
        kept.Expect(*b.e);

        b.e->method = 2;
        gain = 0;
        b.e->CALIB_OPT_P(gain, offset, true);
        // With method 2 the offset is returned as it was handed over: 0.020 keV, so 20 eV.
        EXPECT_FLOAT_EQ(offset, 20.0f);
    }
}

TEST(DetectorFits, DegenerateInputGivesNoFit)
{
    struct Case {
        const char* name;
        void (*setup)(Bench&);
        float peak;
    };
    const Case cases[] = {
        {"empty list", [](Bench& b) { b.e->element_count = 0; }, 0},
        {"empty spectrum", [](Bench& b) { std::fill(std::begin(b.e->spec_work), std::end(b.e->spec_work), 0.0f); }, 0},
        {"gain 0", [](Bench& b) { b.e->energy_gain = 0; }, 0},
        {"peak at 134 keV", [](Bench&) {}, 134.0f},
        {"NaN noise", [](Bench& b) { b.e->fwhm_noise = std::numeric_limits<double>::quiet_NaN(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        LoadDetectorSpectrum(b, 6400.0f, kGain, 0);
        c.setup(b);
        const Kept kept(*b.e);
        // The counter of model evaluations is read before and after, which limits the work a
        // hopeless input may cause.
        const auto calls = b.e->model_spectrum_calls;
        float fwhm = c.peak;
        b.e->RESOL_OPT_P(fwhm);
        // A result of 0 is how the routine reports that there was no fit.
        EXPECT_EQ(fwhm, 0.0f);
        EXPECT_LE(b.e->model_spectrum_calls - calls, 60);
        const double noise = b.e->fwhm_noise;
        // NaN is unequal to itself, so the exact comparison in Kept would fail even on an
        // untouched noise term.
        if (std::isnan(kept.noise)) {
            EXPECT_TRUE(std::isnan(noise));
        } else {
            kept.Expect(*b.e);
        }
    }
    // Calibration without a usable spectrum returns the current calibration.
    Bench b;
    LoadDetectorSpectrum(b, kNoise, kGain, 0.02f);
    b.e->element_count = 0;
    // Values that are neither the calibration nor 0, so that the checks below prove both arguments
    // were written.
    float gain = 5, offset = 7;
    b.e->CALIB_OPT_P(gain, offset, true);
    EXPECT_FLOAT_EQ(gain, 10.0f);
    EXPECT_FLOAT_EQ(offset, 20.0f);
    // Nor with a noise term that is not a number.
    b.e->element_count = 1;
    b.e->fwhm_noise = std::numeric_limits<double>::quiet_NaN();
    gain = 5, offset = 7;
    const auto calls = b.e->model_spectrum_calls;
    b.e->CALIB_OPT_P(gain, offset, true);
    EXPECT_FLOAT_EQ(gain, 10.0f);
    EXPECT_FLOAT_EQ(offset, 20.0f);
    // An unchanged counter shows that the noise term was rejected before any model was calculated.
    EXPECT_EQ(b.e->model_spectrum_calls, calls);
}
