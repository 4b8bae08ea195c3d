// Deconvolution iteration: overlapping Gaussian lines of known areas are split back into
// those areas; held elements, empty spectra and the extra-line list.
#include "engine/engine.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <memory>

using orvane::Engine;
using orvane::kLineSetSize;

namespace {

// Builds spectra whose line areas are known in advance, runs the engine's deconvolution on them
// and compares the amplitudes, assigned counts and error estimates that come back. The line tables
// here are indexed by series, then by line slot, and a slot left at zero holds no line. Each test
// works on its own engine: the spectrum goes into spec_net first, then the calls write their
// results into arrays the test owns. One test compares the iteration with a plain second
// implementation, so a change to the update rule has to be made in both. Further tests cover the
// bounded list of extra lines and the search that adds entries to it.
struct Lines {
    float pos[2][kLineSetSize] = {};
    float inten[2][kLineSetSize] = {};
    float width[2][kLineSetSize] = {};
};

// Two one-line series with FWHM 12 channels at channels 300 and 312 (one FWHM apart).
Lines two_lines()
{
    Lines l;
    l.pos[0][0] = 300;
    l.pos[1][0] = 312;
    for (int k = 0; k < 2; ++k) {
        l.inten[k][0] = 1;
        l.width[k][0] = 12;
    }
    return l;
}

std::unique_ptr<Engine> net_spectrum(double a1, double a2)
{
    auto e = std::make_unique<Engine>();
    // FWHM to sigma, in channels: 12 / 2.3548 = 5.096. The 12 and the centres below must match
    // two_lines(), or the fitted profiles no longer describe the spectrum.
    const double sigma = 12.0 / (2 * std::sqrt(2 * std::log(2.0)));
    for (int c = 0; c < orvane::kChannels; ++c) {
        double v = 0;
        // Each Gaussian is normalised to its area, so with channels one unit apart its values sum
        // to about that area: 50000 counts peak near 3914 in channel 300.
        for (auto [centre, area] : {std::pair{300.0, a1}, std::pair{312.0, a2}})
            v += area / (sigma * std::sqrt(2 * M_PI)) * std::exp(-0.5 * std::pow((c - centre) / sigma, 2));
        e->spec_net[c] = static_cast<float>(v);
    }
    return e;
}

}  // namespace

TEST(BayesIteration, SplitsOverlappingGaussiansIntoTheirAreas)
{
    // The tolerance below follows the sum of both areas. For 1000 beside 30000 it is 620 counts,
    // which is loose for the weak line but tight for the strong one.
    struct Case { double a1, a2; } cases[] = {{50000, 20000}, {1000, 30000}, {40000, 40000}};
    for (const Case& k : cases) {
        auto e = net_spectrum(k.a1, k.a2);
        Lines l = two_lines();
        // amp is both input and output: it carries the starting values in and the fitted areas
        // out, so it is set up afresh for each case.
        double amp[2] = {1000, 1000}, totals[2] = {}, counts[2][kLineSetSize] = {};
        const std::int32_t z[2] = {26, 28}, series[2] = {1, 1};
        const double given[2] = {0, 0};
        const bool ratio[2] = {false, false};
        e->BAYES_iteration(250, 362, 2, 24.0, amp, totals, counts, z, series, l.pos, l.inten, l.width,
                           given, ratio);
        // 50 passes of the update settle to about 2 % on lines one FWHM apart.
        EXPECT_NEAR(amp[0], k.a1, 0.02 * (k.a1 + k.a2)) << k.a1;
        EXPECT_NEAR(amp[1], k.a2, 0.02 * (k.a1 + k.a2)) << k.a2;
        // The counts assigned add up to the counts of the channels within the cutoff.
        double in_range = 0;
        // The cutoff of 24 is a strict limit: 300 - 24 = 276 and 312 + 24 = 336 are both outside,
        // which leaves 277 to 335.
        for (int c = 277; c <= 335; ++c) in_range += e->spec_net[c];
        EXPECT_NEAR(totals[0] + totals[1], in_range, 1e-6 * in_range);
    }
}

TEST(BayesIteration, AHeldElementLeavesTheRestToTheOther)
{
    auto e = net_spectrum(50000, 20000);
    Lines l = two_lines();
    double amp[2] = {1000, 1000}, totals[2] = {}, counts[2][kLineSetSize] = {};
    const std::int32_t z[2] = {26, 28}, series[2] = {1, 1};
    // A nonzero entry fixes that element's amplitude, while 0 leaves it to be fitted. The held one
    // starts at 1000 in amp, so finding 20000 there shows that the given value was taken over.
    const double given[2] = {0, 20000};
    const bool ratio[2] = {false, false};
    e->BAYES_iteration(250, 362, 2, 24.0, amp, totals, counts, z, series, l.pos, l.inten, l.width,
                       given, ratio);
    EXPECT_DOUBLE_EQ(amp[1], 20000);
    // -1 marks an element that was held and is not a number of counts.
    EXPECT_EQ(totals[1], -1);
    EXPECT_NEAR(amp[0], 50000, 0.01 * 50000);
}

TEST(BayesIteration, EmptySpectrumAndBadArgumentsAreSafe)
{
    Engine e;
    Lines l = two_lines();
    double amp[2] = {500, 500}, totals[2] = {}, counts[2][kLineSetSize] = {};
    const std::int32_t z[2] = {26, 28}, series[2] = {1, 1};
    const double given[2] = {0, 0};
    const bool ratio[2] = {false, false};
    e.BAYES_iteration(-100, 99999, 2, 24.0, amp, totals, counts, z, series, l.pos, l.inten, l.width,
                      given, ratio);
    EXPECT_EQ(amp[0], 1.0);  // an amplitude without counts is held at 1
    EXPECT_EQ(amp[1], 1.0);
    // Nothing is asserted about a null amplitude array except that the call returns.
    e.BAYES_iteration(0, 10, 2, 24.0, nullptr, totals, counts, z, series, l.pos, l.inten, l.width,
                      given, ratio);

    // Starting from -1 shows that the 0 was written by the call and not left over.
    double err[2] = {-1, -1};
    e.ENTFALTUNGSFEHLER_P(250, 362, 2, 24.0, amp, l.pos, l.inten, l.width, err);
    EXPECT_EQ(err[0], 0.0);
}

TEST(BayesIteration, ErrorGrowsWithTheUnexplainedCounts)
{
    auto e = net_spectrum(50000, 20000);
    Lines l = two_lines();
    const double exact[2] = {50000, 20000};
    double err[2];
    e->ENTFALTUNGSFEHLER_P(250, 362, 2, 24.0, exact, l.pos, l.inten, l.width, err);
    // Each element's residual is the other's counts: sqrt(d) weighted by its own shape.
    EXPECT_GT(err[0], 0);
    EXPECT_GT(err[1], err[0] * 0.5);
    // Spectrum and amplitudes are both scaled by 4, so the residual grows fourfold and its square
    // root twofold.
    for (int c = 0; c < orvane::kChannels; ++c) e->spec_net[c] *= 4;
    double err4[2];
    const double exact4[2] = {200000, 80000};
    e->ENTFALTUNGSFEHLER_P(250, 362, 2, 24.0, exact4, l.pos, l.inten, l.width, err4);
    EXPECT_NEAR(err4[0], 2 * err[0], 1e-3 * err[0]);  // errors scale with sqrt(counts)
}

TEST(ExtraLines, ExternalNetIntensitiesAndStartConcentrations)
{
    Engine e;
    std::int32_t z[orvane::kMaxExtraLines] = {26, 29}, s[orvane::kMaxExtraLines] = {1, 2},
                 mode[orvane::kMaxExtraLines] = {0, 3};
    float in[orvane::kMaxExtraLines] = {100.5f, 7.0f};
    // 89 internal entries and 2 external ones would make 91, so one internal entry has to give
    // way.
    e.intern_count = 89;
    e.SET_EXTERN_NETTO_P(2, z, s, mode, in);
    EXPECT_EQ(e.extern_count, 2);
    EXPECT_EQ(e.intern_count, 88);  // the list holds 90 lines in all
    EXPECT_EQ(e.extra_lines[1][0], 29.0f);
    EXPECT_EQ(e.extra_lines[1][2], 3.0f);
    EXPECT_EQ(e.extra_lines[0][3], 100.5f);
    // The count is far beyond the arrays passed in, so it has to be limited before any entry is
    // read.
    e.SET_EXTERN_NETTO_P(500, z, s, mode, in);
    EXPECT_EQ(e.extern_count, 90);
    e.RESET_EXTERN_NETTO_P();
    EXPECT_EQ(e.extern_count + e.intern_count, 0);

    // The element list counts from 1 and the output array from 0: entry 30 arrives at index 29.
    e.element_list[1].conc = 0.25f;
    e.element_list[30].conc = 0.5f;
    float out[orvane::kListSize];
    e.IDENTEINGABE_START_C_TRANSFER_BACK_P(out);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[29], 0.5f);
}

TEST(SecondarySeries, EntersTheNextSeriesWhereTheDeconvolutionFoundMore)
{
    auto e = engine_test::makeXraylibEngine();
    e->energy_gain = 0.01f;
    e->beam_energy = 20.0f;
    e->window_present = true;
    e->element_count = 2;
    e->element_list[1].z = 26;
    e->element_list[1].series = 1;
    e->element_list[1].conc = 0.05f;
    e->element_list[2].z = 29;
    e->element_list[2].series = 1;
    e->element_list[2].conc = 0.95f;
    // A flat background makes the value under Fe L alpha 100 whatever channel that line falls in.
    for (float& v : e->spec_background) v = 100.0f;

    // The Fe L estimate from its generation factor and the background under Fe L alpha.
    float edges[orvane::kListSize] = {}, weighted[orvane::kListSize] = {}, factors[orvane::kListSize] = {};
    // Series 2 is set just for this calculation and put back to 1 afterwards, because the search
    // has to start from a list that holds Fe with its K series.
    edges[0] = e->kant_energy(26, 2);
    e->element_list[1].series = 2;
    e->line_generation_factor(1, edges, weighted, factors);
    e->element_list[1].series = 1;
    const double x = factors[0] * 0.02 / 0.01 * 100.0;
    ASSERT_GT(x, 1.0);

    // Fe lies far above the estimate x, yet its entry is limited to 1.5 x; Cu at half of x stays
    // out.
    e->element_list[1].series_work[2] = static_cast<float>(100 * x);  // far more than expected
    e->element_list[2].series_work[2] = static_cast<float>(0.5 * x);  // less: no entry
    EXPECT_TRUE(e->secondary_series_search(true));
    ASSERT_EQ(e->intern_count, 1);
    EXPECT_EQ(e->extra_lines[0][0], 26.0f);
    EXPECT_EQ(e->extra_lines[0][1], 2.0f);
    EXPECT_NEAR(e->extra_lines[0][3], 1.5 * x, 1e-4 * x);  // at most 10 % Fe: 1.5 x
    EXPECT_EQ(e->result_hint[1], 0);  // Fe L edge 0.71 keV: below the hint check

    // Again: the same entry is updated, not appended.
    e->secondary_series_search(false);
    EXPECT_EQ(e->intern_count, 1);

    // Without a window model nothing happens.
    e->window_present = false;
    // The count is cleared first, so that a 0 afterwards shows that no entry was added.
    e->intern_count = 0;
    EXPECT_FALSE(e->secondary_series_search(true));
    EXPECT_EQ(e->intern_count, 0);
}

namespace {

// The iteration written directly from its formulas (profiles evaluated in every pass),
// for elements without given values.
void reference_iteration(const float* net, int first, int last, int n, double cutoff, double amp[],
                         const float pos[][kLineSetSize], const float inten[][kLineSetSize],
                         const float width[][kLineSetSize])
{
    // Per-element state of a three-pass cycle: 0 starts it, -1 means wait one pass, and any other
    // value is the relative change kept for the extrapolation. Extrapolation therefore falls on
    // passes 3, 6 and so on up to 24.
    std::vector<double> stored(n, 0.0);
    bool converged = false;
    for (int q = 1; q <= 50 && !converged; ++q) {
        std::vector<double> cnt(n, 0.0);
        for (int x = first; x <= last; ++x) {
            std::vector<double> g(static_cast<size_t>(n) * kLineSetSize, 0.0);
            double s = 0;
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < kLineSetSize; ++l) {
                    const double w = width[k][l], p = pos[k][l];
                    // Skips empty slots, which would otherwise divide by a zero width, and lines
                    // at or beyond the cutoff.
                    if (!(w > 0 && p > 0) || !(std::fabs(x - p) < cutoff)) continue;
                    // The two constants give a Gaussian of FWHM w and unit area. For w = 12 the
                    // exponential at 6 channels is exp(-36 / 51.93), about 0.5.
                    const double a = amp[k] * 0.93957 * inten[k][l] / w;
                    g[k * kLineSetSize + l] = a * std::exp(-(x - p) * (x - p) / (0.3606 * w * w));
                    s += g[k * kLineSetSize + l];
                }
            // No line reaches this channel, so its counts go to no element and the division by s
            // is avoided.
            if (s == 0) continue;
            // Measured counts are shared out in proportion to the modelled ones: contributions of
            // 30 and 10 in a channel with 80 counts receive 60 and 20.
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < kLineSetSize; ++l) cnt[k] += g[k * kLineSetSize + l] * net[x] / s;
        }
        const double threshold = q < 25 ? 0.0001 : 0.005;
        // Convergence is possible from the third pass on, and any single element below can still
        // veto it.
        converged = q >= 3;
        for (int k = 0; k < n; ++k) {
            double next = cnt[k];
            const double prev = amp[k];
            const double r = prev < 1 ? 0.0 : (next - prev) / prev;
            bool extrapolated = false;
            if (q < 25) {
                if (stored[k] == 0) stored[k] = -1;
                else if (stored[k] == -1) stored[k] = r;
                else {
                    // The ratio of successive changes estimates how fast the steps shrink; the cap
                    // at 0.99 keeps the divisor at 0.01 or more. With prev 1000, next 1010 and a
                    // stored change of 0.02, r is 0.01, the quotient 0.5 and the added step 0.8 *
                    // 1010 * 0.01 / 0.5 = 16.16.
                    const double quotient = std::min(0.99, r / stored[k]);
                    if (std::fabs(r) > 0.0001) {
                        next += std::clamp(0.8 * next * r / (1.0 - quotient), -10.0 * next, 10.0 * next);
                        extrapolated = true;
                    }
                    stored[k] = 0;
                }
            } else {
                stored[k] = r;
            }
            if (next < 1) {
                // A large amplitude that collapses gets another chance at 100 before it is
                // floored: without counts, 500 goes to 100 in one pass and to 1 in the next.
                if (prev > 200) {
                    next = 100;
                    converged = false;
                } else {
                    next = 1;
                }
            }
            // An element resting at the floor of 1 is left out here, so it cannot hold up
            // convergence by its relative change.
            if (prev > 1 && std::fabs(next - prev) / prev > threshold) converged = false;
            // Catches what the relative test leaves out, such as an element at exactly 1 that the
            // extrapolation lifts by more than 2.
            if (extrapolated && std::fabs(next - prev) > 2.0 * std::sqrt(prev)) converged = false;
            // Written after the channel loop, so every channel of a pass is shared out with the
            // amplitudes of the pass before.
            amp[k] = next;
        }
    }
}

}  // namespace

TEST(BayesIteration, ProfilesComputedOnceGiveTheDirectResult)
{
    // Three overlapping series of three lines each.
    auto e = std::make_unique<Engine>();
    float pos[3][kLineSetSize] = {}, inten[3][kLineSetSize] = {}, width[3][kLineSetSize] = {};
    const double centres[3][3] = {{540, 590, 610}, {600, 660, 700}, {640, 655, 720}};
    const double ratios[3] = {0.7, 0.2, 0.1};
    const double areas[3] = {5e4, 2e4, 8e4};
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            pos[k][l] = static_cast<float>(centres[k][l]);
            inten[k][l] = static_cast<float>(ratios[l]);
            width[k][l] = static_cast<float>(12.0 + centres[k][l] / 200.0);
        }
    for (int c = 0; c < orvane::kChannels; ++c) {
        double v = 0;
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) {
                const double sigma = width[k][l] / 2.3548;
                v += areas[k] * ratios[l] / (sigma * std::sqrt(2 * M_PI)) *
                     std::exp(-0.5 * std::pow((c - centres[k][l]) / sigma, 2));
            }
        e->spec_net[c] = static_cast<float>(v);
    }
    // Both runs need identical starting values, because the extrapolation and the stopping pass
    // depend on the path taken.
    double amp[3] = {1000, 1000, 1000}, ref[3] = {1000, 1000, 1000}, totals[3] = {};
    double counts[3][kLineSetSize] = {};
    const std::int32_t z[3] = {24, 25, 26}, series[3] = {1, 1, 1};
    // Nothing is held, since the reference has no branch for given values.
    const double given[3] = {};
    const bool ratio[3] = {};
    // The range covers every line with its cutoff: 540 - 30 = 510 and 720 + 30 = 750 lie inside
    // 500 to 760.
    e->BAYES_iteration(500, 760, 3, 30.0, amp, totals, counts, z, series, pos, inten, width, given, ratio);
    reference_iteration(e->spec_net, 500, 760, 3, 30.0, ref, pos, inten, width);
    for (int k = 0; k < 3; ++k) {
        // Agreement to 1e-12 needs the same constants, thresholds and pass count on both sides;
        // the 3 % check after it compares with the true areas instead.
        EXPECT_NEAR(amp[k] / ref[k], 1.0, 1e-12) << k;
        EXPECT_NEAR(amp[k], areas[k], 0.03 * areas[k]) << k;
    }
}
