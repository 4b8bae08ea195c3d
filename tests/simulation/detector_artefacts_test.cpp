// Detector artefacts: escape peaks, tail kernels and tail, shelf, pile-up (also against a
// plain pair-by-pair summation, and many partial sums against their multinomial spread),
// counting noise, Poisson and binomial draws, and smoothing.
#include "simulation/detector_artefacts.h"

#include <gtest/gtest.h>
#include <xraylib/xraylib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

using namespace orvane::sim;

namespace {

constexpr float kWidth = 0.01f;  // the program's channel width of the normal mode

std::vector<double> Empty(std::size_t n = 6000) { return std::vector<double>(n, 0.0); }

double Sum(const std::vector<double>& s, std::size_t from = 0, std::size_t to = 6000)
{
    return std::accumulate(s.begin() + from, s.begin() + std::min(to, s.size()), 0.0);
}

// A spectrum as the driver hands it over: a Kramers-like continuum to 20 keV with lines of
// carbon, silicon and iron on top.
std::vector<double> TypicalSpectrum()
{
    std::vector<double> s = Empty();
    for (int c = 10; c < 2000; ++c) {
        const double e = c * 0.01;
        s[c] = 150.0 * (20.0 - e) / e;
    }
    auto line = [&](double e, double area, double sigmaKeV) {
        for (int c = 1; c < 6000; ++c) {
            const double d = (c * 0.01 - e) / sigmaKeV;
            if (std::fabs(d) < 6.0)
                s[c] += area * 0.01 / (sigmaKeV * std::sqrt(2.0 * M_PI)) * std::exp(-0.5 * d * d);
        }
    };
    line(0.277, 2.0e4, 0.025);
    line(1.740, 8.0e4, 0.032);
    line(6.404, 1.5e5, 0.056);
    line(7.058, 2.0e4, 0.058);
    return s;
}

// Pile-up summed pair by pair, in the order of the program, with the sums at the channel of
// the summed energy.
void PairByPairPileUp(std::vector<double>& s, float rate, float tauUs, float thresholdKeV,
                      RandomSource& rng)
{
    const int n = 6000;
    double total = 0.0;
    for (int c = 1; c < n; ++c) total += s[c];
    if (!(total > 0.0)) return;
    const double pairs = rate * static_cast<double>(tauUs) * 1e-6;
    const double p = pairs / total;
    const double p5 = 5.0 * pairs / total;
    const int thr = static_cast<int>(thresholdKeV / static_cast<double>(kWidth));
    const bool partial = thresholdKeV > 0.0f;
    std::vector<double> w(s.begin(), s.begin() + n);
    for (int i = 1; i < n; ++i) {
        const float a = static_cast<float>(p * s[i]);
        for (int j = 1; j < n; ++j) {
            const float x = static_cast<float>(a * s[j]);
            if (x > 1e-10 && w[i] > 0.0) {
                w[i] -= x;
                if (i + j < n) w[i + j] += x;
                w[i] -= 2.0 * x * (p * s[j] + a);
                if (i + 2 * j < n) w[i + 2 * j] += 2.0 * x * p * s[j];
                if (2 * i + j < n) w[2 * i + j] += 2.0 * x * a;
            }
            if (partial && j < thr) {
                double y = p5 * s[i] * s[j];
                if (y >= 1.0) {
                    w[i] -= y;
                    while (y >= 1.0) {
                        const int k = i + static_cast<int>(0.01 * rng.below(100) * j);
                        if (k < n) w[k] += 1.0;
                        y -= 1.0;
                    }
                }
            }
        }
    }
    std::copy(w.begin() + 1, w.end(), s.begin() + 1);
}

}  // namespace

TEST(TailKernels, ShapesAndNormsOfTheNormalMode)
{
    const TailKernels k = BuildTailKernels(kWidth);
    EXPECT_EQ(k.first, 5);
    EXPECT_EQ(k.last1, 65);
    EXPECT_EQ(k.last2, 75);
    EXPECT_NEAR(k.sum1, 842.0, 1e-3);
    EXPECT_NEAR(k.sum2, 1555.0, 1e-3);
    const int k1Start[] = {120, 106, 92, 78, 64, 50, 42, 35, 28, 21, 14, 12, 10, 9, 7, 6};
    for (int d = 0; d < 16; ++d) EXPECT_EQ(k.k1[5 + d], k1Start[d]) << "d " << 5 + d;
    for (int d = 60; d <= 65; ++d) EXPECT_EQ(k.k1[d], 3) << "d " << d;  // no breakpoint at 600 eV
    EXPECT_EQ(k.k1[66], 0);
    const int k2Start[] = {60, 58, 56, 54, 52, 50, 50, 48, 46};
    for (int d = 0; d < 9; ++d) EXPECT_EQ(k.k2[5 + d], k2Start[d]) << "d " << 5 + d;
    for (int d = 69; d <= 71; ++d) EXPECT_EQ(k.k2[d], 1) << "d " << d;
    for (int d = 72; d <= 75; ++d) EXPECT_EQ(k.k2[d], 0) << "d " << d;
    for (int d = 0; d < 5; ++d) EXPECT_EQ(k.k1[d] + k.k2[d], 0);
}

TEST(AddEscapePeaks, SiliconEscapeOfALineAt6_4keV)
{
    auto s = Empty();
    s[640] = 10000.0;
    AddEscapePeaks(s, kWidth);
    auto fraction = [](double e) { return 0.04344 / e - 0.003484; };
    const double escape = fraction(6.4) * 10000.0;  // about 33 counts
    EXPECT_NEAR(escape, 33.0, 0.1);
    EXPECT_NEAR(s[640], 10000.0 - escape, 0.01);
    // It lands 174 channels lower, in channel 466, which loses its own escape fraction in
    // turn (to channel 292) as the walk down reaches it.
    EXPECT_NEAR(s[466] + s[465], escape * (1.0 - fraction(4.66)), 0.01);
    EXPECT_NEAR(Sum(s, 0, 465), escape * fraction(4.66), 0.001);
    EXPECT_NEAR(Sum(s), 10000.0, 1e-6);
    EXPECT_EQ(Sum(s, 467, 640) + Sum(s, 641), 0.0);
}

// The escape peak lies one Si K-alpha photon below its parent (xraylib: K-alpha1 1.740
// keV, K-alpha2 0.6 eV below), for channel widths on and off the grid of that energy.
TEST(AddEscapePeaks, OneSiliconKalphaBelowTheParent)
{
    const double siKalpha = LineEnergy(14, KA1_LINE, nullptr);
    ASSERT_NEAR(siKalpha, 1.7400, 0.0005);
    for (const float width : {0.01f, 0.005f, 0.0073f, 0.02f}) {
        for (const double line : {3.0, 6.4, 9.5}) {
            SCOPED_TRACE(testing::Message() << width << " keV/channel, line " << line);
            auto s = Empty();
            const auto parent = static_cast<std::size_t>(std::lround(line / width));
            s[parent] = 10000.0;
            AddEscapePeaks(s, width);
            // First generation only: the channels within two of the escape position.
            const double at = parent - siKalpha / width;
            double counts = 0.0, moment = 0.0;
            for (std::size_t c = 0; c < parent; ++c)
                if (std::fabs(double(c) - at) <= 2.0) {
                    counts += s[c];
                    moment += s[c] * double(c);
                }
            ASSERT_GT(counts, 0.0);
            EXPECT_NEAR((double(parent) - moment / counts) * width, siKalpha, 0.001 + 0.2 * width);
        }
    }
}

TEST(AddEscapePeaks, OnlyBetweenTheSiliconEdgeAnd10keV)
{
    for (int ch : {1001, 1500, 5999, 182, 100}) {
        auto s = Empty();
        s[ch] = 5000.0;
        AddEscapePeaks(s, kWidth);
        EXPECT_EQ(s[ch], 5000.0) << "channel " << ch;
        EXPECT_EQ(Sum(s), 5000.0) << "channel " << ch;
    }
    for (int ch : {1000, 200}) {
        auto s = Empty();
        s[ch] = 5000.0;
        AddEscapePeaks(s, kWidth);
        EXPECT_LT(s[ch], 5000.0) << "channel " << ch;
    }
    auto s = Empty();
    AddEscapePeaks(s, kWidth);
    EXPECT_EQ(Sum(s), 0.0);
    // A short span is worked on as far as it goes.
    std::vector<double> shortSpan(700, 0.0);
    shortSpan[640] = 10000.0;
    AddEscapePeaks(shortSpan, kWidth);
    EXPECT_GT(shortSpan[466], 26.0);
}

TEST(AddTail, KernelOneBelowALineAt6_4keV)
{
    auto s = Empty();
    const auto background = Empty();
    s[640] = 10000.0;
    AddTail(s, background, kWidth, 0.3f);
    // Strength 3.0 - 0.2 x 6.4 keV, norm 842, tail factor 0.3. The tail counts make small
    // tails of their own as the walk down reaches them, so only the first channel is exact.
    const double amp = 10000.0 * (3.0 - 0.2 * 6.4) / 842.0 * 0.01 * 0.3;
    EXPECT_NEAR(s[635], 120.0 * amp, 1e-6);
    EXPECT_NEAR(s[630], 50.0 * amp, 0.01 * 50.0 * amp);
    EXPECT_NEAR(s[600], 2.0 * amp, 0.05 * 2.0 * amp);
    EXPECT_NEAR(s[575], 3.0 * amp, 0.05 * 3.0 * amp);
    EXPECT_LT(s[574], 0.01 * s[575]);
    EXPECT_LT(Sum(s, 0, 575), 0.01 * Sum(s, 575, 640));
    for (int c = 636; c < 640; ++c) EXPECT_EQ(s[c], 0.0);
    EXPECT_EQ(s[640], 10000.0);
    EXPECT_EQ(Sum(s, 641), 0.0);
}

TEST(AddTail, StrengthAndKernelByEnergy)
{
    struct Case {
        int channel;
        double strength;
        int firstEntry;  // kernel value at the smallest distance
        double norm;
    };
    const double t205 = 0.125, t230 = 0.75;  // mixing weights at 2.05 and 2.30 keV
    const Case cases[] = {
        {100, 2.0, 120, 842.0},                       // 1.00 keV
        {186, 16.0, 60, 1555.0},                      // 1.86 keV
        {192, 12.0, 60, 1555.0},                      // 1.92 keV
        {197, 11.0, 60, 1555.0},                      // 1.97 keV
        {205, 10.0, static_cast<int>(t205 * 120 + (1 - t205) * 60), t205 * 842 + (1 - t205) * 1555},
        {230, 10.0, static_cast<int>(t230 * 120 + (1 - t230) * 60), t230 * 842 + (1 - t230) * 1555},
        {300, 17.35 - 3.07 * 3.0, 120, 842.0},        // 3.00 keV
        {800, 3.0 - 0.2 * 8.0, 120, 842.0},           // 8.00 keV
    };
    for (const Case& c : cases) {
        auto s = Empty();
        auto background = Empty();
        s[c.channel] = 3000.0;
        background[c.channel] = 1000.0;  // only the net content makes a tail
        AddTail(s, background, kWidth, 0.5f);
        const double amp = 2000.0 * c.strength / c.norm * 0.01 * 0.5;
        EXPECT_NEAR(s[c.channel - 5], c.firstEntry * amp, 1e-3) << "channel " << c.channel;
    }
}

TEST(AddTail, NothingAbove10keVOrWithoutNetCounts)
{
    auto s = Empty();
    auto background = Empty();
    s[1001] = 10000.0;
    s[500] = 800.0;
    background[500] = 800.0;
    s[300] = 500.0;
    background[300] = 900.0;
    const auto before = s;
    AddTail(s, background, kWidth, 0.3f);
    EXPECT_EQ(s, before);
    s.assign(6000, 0.0);
    AddTail(s, background, kWidth, 0.3f);
    EXPECT_EQ(Sum(s), 0.0);
}

TEST(AddShelf, FlatShelfBelowALine)
{
    auto s = Empty();
    s[640] = 10000.0;
    AddShelf(s, kWidth, 0.3f);
    // Table value 2 at 6.4 keV: 0.00001 x 2 x 0.3 x 10000 per channel from 0.05 keV up.
    for (int c : {5, 6, 100, 400, 639}) EXPECT_NEAR(s[c], 0.06, 1e-8) << "channel " << c;
    for (int c : {0, 1, 4}) EXPECT_EQ(s[c], 0.0) << "channel " << c;
    EXPECT_EQ(s[640], 10000.0);
    EXPECT_EQ(Sum(s, 641), 0.0);
}

TEST(AddShelf, StrengthFollowsTheSourceEnergy)
{
    // Per channel below the source: 0.00001 x strength x 0.3 x 10000 = 0.03 x strength.
    struct Case { int channel; int strength; } cases[] = {
        {30, 100},  // 0.3 keV
        {75, 60},   // 0.75 keV
        {85, 60},   // 0.85 keV: 60 (the engine's shelf correction has 48 there)
        {95, 48},   // 0.95 keV
        {195, 38},  // 1.95 keV
        {640, 2},   // 6.4 keV
    };
    for (const Case& k : cases) {
        auto s = Empty();
        s[k.channel] = 10000.0;
        AddShelf(s, kWidth, 0.3f);
        EXPECT_NEAR(s[k.channel - 1], 0.03 * k.strength, 1e-6) << k.channel;
        EXPECT_NEAR(s[5], 0.03 * k.strength, 1e-6) << k.channel;
    }
}

TEST(AddShelf, SourcesAddUpAndShelfCountsMakeNoShelf)
{
    auto s = Empty();
    s[640] = 10000.0;  // table 2
    s[300] = 10000.0;  // table 21
    s[1099] = 10000.0; // 10.99 keV: table 1
    s[1100] = 10000.0; // 11.0 keV: no shelf
    s[200] = 10.0;     // not above 10 counts
    AddShelf(s, kWidth, 0.3f);
    const double from640 = 0.06, from300 = 0.63, from1099 = 0.03;
    // (The strength 0.3 is a float, so the shares differ from these in the 8th digit.)
    EXPECT_NEAR(s[100], from640 + from300 + from1099, 1e-7);
    EXPECT_NEAR(s[300], 10000.0 + from640 + from1099, 1e-7);
    EXPECT_NEAR(s[500], from640 + from1099, 1e-7);
    EXPECT_NEAR(s[1000], from1099, 1e-7);
    EXPECT_NEAR(s[200], 10.0 + from640 + from300 + from1099, 1e-7);
    EXPECT_EQ(s[1100], 10000.0);
    EXPECT_EQ(s[1099], 10000.0);
}

TEST(AddPileUp, SumAndTripleSumAtTheSummedEnergy)
{
    auto s = Empty();
    s[300] = 1.0e6;
    SeededRandom rng(1);
    AddPileUp(s, 2000.0f, kWidth, 0.5f, 0.0f, rng);
    const double p = 2000.0 * 0.5e-6;  // pairs per count at 2000 cps and 0.5 us
    EXPECT_NEAR(s[600], p * 1.0e6, 1e-3);
    EXPECT_NEAR(s[900], 4.0 * p * p * 1.0e6, 1e-6);
    EXPECT_NEAR(s[300], 1.0e6 - p * 1.0e6 - 4.0 * p * p * 1.0e6, 1e-3);
    EXPECT_NEAR(Sum(s), 1.0e6, 1e-3);
    for (int c = 0; c < 6000; ++c) {
        if (c != 300 && c != 600 && c != 900) {
            ASSERT_EQ(s[c], 0.0) << "channel " << c;
        }
    }
}

TEST(AddPileUp, FirstOrderSumPeakOfOneLine)
{
    auto s = Empty();
    for (int c = 450; c <= 550; ++c) s[c] = 1.0e5 * std::exp(-0.5 * std::pow((c - 500.0) / 6.0, 2));
    const double parent = Sum(s);
    SeededRandom rng(2);
    AddPileUp(s, 5000.0f, kWidth, 0.5f, 0.7f, rng);
    double area = 0.0, moment = 0.0;
    for (int c = 900; c <= 1100; ++c) {
        area += s[c];
        moment += s[c] * c;
    }
    const double rateTimesPairTime = 5000.0 * 0.5e-6;
    EXPECT_NEAR(area / parent, rateTimesPairTime, 0.01 * rateTimesPairTime);
    EXPECT_NEAR(moment / area, 1000.0, 0.5);  // twice 5.00 keV within one channel
}

TEST(AddPileUp, PartialSumsOnlyWithPartnersBelowTheThreshold)
{
    auto make = [] {
        auto s = Empty();
        s[30] = 1.0e5;   // 0.3 keV, below the 0.7 keV threshold
        s[500] = 1.0e6;  // 5 keV
        return s;
    };
    auto without = make();
    SeededRandom rng1(3);
    AddPileUp(without, 2000.0f, kWidth, 0.5f, 0.0f, rng1);
    EXPECT_EQ(Sum(without, 501, 530), 0.0);
    EXPECT_GT(without[530], 0.0);

    auto with = make();
    SeededRandom rng2(3);
    AddPileUp(with, 2000.0f, kWidth, 0.5f, 0.7f, rng2);
    // 5 x rate x pair time / total x 1e6 x 1e5 = 454.5 counts, each at channel 500 + 0..29
    const double y = 5.0 * 2000.0 * 0.5e-6 / 1.1e6 * 1.0e6 * 1.0e5;
    const double spread = Sum(with, 501, 530);
    EXPECT_GT(spread, 0.8 * y);
    EXPECT_LE(spread, std::floor(y));
    for (int c = 501; c < 530; ++c) EXPECT_EQ(with[c], std::floor(with[c])) << "channel " << c;
    // The full sums and everything above the partial sums are the same in both.
    for (int c = 530; c < 6000; ++c) EXPECT_NEAR(with[c], without[c], 1e-9) << "channel " << c;
}

TEST(AddPileUp, SameSumsAsPairByPairSummation)
{
    struct Case {
        float rate, tau, threshold;
        double scale;  // of the spectrum's counts
    };
    // Normal rates, and a rate so high that channels run empty and the pair-by-pair order
    // decides which pairs still count. The partial sums stay small enough to be drawn one
    // by one, as the reference draws them, so that the same seed places them alike.
    const Case cases[] = {{2000.0f, 0.5f, 0.7f, 1.0},
                          {20000.0f, 1.0f, 0.0f, 1.0},
                          {1.5e6f, 1.0f, 0.0f, 1.0},
                          {1.5e6f, 1.0f, 1.2f, 0.0025}};
    for (const Case& c : cases) {
        auto fast = TypicalSpectrum();
        for (double& v : fast) v *= c.scale;
        auto reference = fast;
        SeededRandom rng1(11), rng2(11);
        AddPileUp(fast, c.rate, kWidth, c.tau, c.threshold, rng1);
        PairByPairPileUp(reference, c.rate, c.tau, c.threshold, rng2);
        for (int ch = 0; ch < 6000; ++ch)
            ASSERT_NEAR(fast[ch], reference[ch], 1e-9 * std::max(1.0, std::fabs(reference[ch])))
                << "rate " << c.rate << " channel " << ch;
    }
}

// Counts of channels i + 0..29 from the partial sums of a line at channel i with partners
// in channel 30 (0.3 keV): channel i + trunc(0.3 r) for r = 0..99 (offset 0 is channel i
// itself and is left out).
std::vector<double> PartialSumShares()
{
    std::vector<double> cells(30, 0.0);
    for (int r = 0; r < 100; ++r) cells[static_cast<int>(0.01 * r * 30)] += 0.01;
    return cells;
}

TEST(AddPileUp, ManyPartialSumsSpreadEvenlyOverTheirRange)
{
    // 5 x 0.5 x 1e6 x 1e5 / 1.1e6 = 227272.7 counts, far too many to draw one by one.
    auto make = [] {
        auto s = Empty();
        s[30] = 1.0e5;
        s[500] = 1.0e6;
        return s;
    };
    const double y = 5.0 * 500000.0 * 1.0e-6 / 1.1e6 * 1.0e6 * 1.0e5;
    const std::vector<double> cells = PartialSumShares();
    auto s = make();
    SeededRandom rng(21);
    AddPileUp(s, 500000.0f, kWidth, 1.0f, 0.7f, rng);
    // Chi-square over the offsets 1..29 against the multinomial expectation.
    double chi2 = 0.0;
    for (int d = 1; d < 30; ++d) {
        ASSERT_EQ(s[500 + d], std::floor(s[500 + d])) << "offset " << d;
        const double expected = std::floor(y) * cells[d];
        chi2 += (s[500 + d] - expected) * (s[500 + d] - expected) / expected;
    }
    const int dof = 29;
    EXPECT_LT(chi2, dof + 5.0 * std::sqrt(2.0 * dof));
    EXPECT_GT(chi2, 0.0);  // drawn, not placed by expectation
    // No count is lost or made up: channels 501..529 hold what channel 500 did not keep.
    EXPECT_LE(Sum(s, 501, 530), std::floor(y));
    EXPECT_GT(Sum(s, 501, 530), std::floor(y) * (1.0 - cells[0]) - 5.0 * std::sqrt(y));

    // The same seed gives the same spectrum, another seed another one.
    auto again = make();
    SeededRandom rng2(21);
    AddPileUp(again, 500000.0f, kWidth, 1.0f, 0.7f, rng2);
    EXPECT_EQ(again, s);
    auto other = make();
    SeededRandom rng3(22);
    AddPileUp(other, 500000.0f, kWidth, 1.0f, 0.7f, rng3);
    EXPECT_NE(other, s);
}

TEST(AddPileUp, ManyPartialSumsNearTheLastChannelAreCutOff)
{
    auto s = Empty();
    s[30] = 1.0e5;
    s[5990] = 1.0e6;  // partial sums up to channel 6019, the last 20 channels of them lost
    SeededRandom rng(23);
    AddPileUp(s, 500000.0f, kWidth, 1.0f, 0.7f, rng);
    const double counts = std::floor(5.0 * 500000.0 * 1.0e-6 / 1.1e6 * 1.0e6 * 1.0e5);
    const std::vector<double> cells = PartialSumShares();
    double share = 0.0;  // of the offsets 1..9
    for (int d = 1; d <= 9; ++d) share += cells[d];
    const double expected = counts * share;
    EXPECT_NEAR(Sum(s, 5991, 6000), expected, 5.0 * std::sqrt(expected * (1.0 - share)));
}

TEST(AddPileUp, AbsurdPulsePairTimeStillEnds)
{
    // Partial sums of about 1e20 counts, where subtracting one count no longer changes the
    // number: counting them down one by one would never end.
    auto s = Empty();
    s[30] = 1.0e5;
    s[500] = 1.0e6;
    SeededRandom rng(24);
    AddPileUp(s, 500000.0f, kWidth, 1.0e12f, 0.7f, rng);
    const double y = 5.0 * 500000.0 * 1.0e12 * 1.0e-6 / 1.1e6 * 1.0e6 * 1.0e5;
    const std::vector<double> cells = PartialSumShares();
    for (int d = 1; d < 30; ++d)
        EXPECT_NEAR(s[500 + d], y * cells[d], 1e-6 * y * cells[d]) << "offset " << d;
}

TEST(AddPileUp, EmptySpectrumAndSumsBeyondTheLastChannel)
{
    auto s = Empty();
    SeededRandom rng(4);
    AddPileUp(s, 2000.0f, kWidth, 0.5f, 0.7f, rng);
    EXPECT_EQ(Sum(s), 0.0);

    s[5000] = 1.0e6;  // its sums lie beyond 60 keV
    AddPileUp(s, 2000.0f, kWidth, 0.5f, 0.7f, rng);
    EXPECT_LT(s[5000], 1.0e6);
    EXPECT_EQ(Sum(s) - s[5000], 0.0);

    std::vector<double> shortSpan(400, 0.0);  // a span shorter than the normal mode
    shortSpan[300] = 1.0e6;
    AddPileUp(shortSpan, 2000.0f, kWidth, 0.5f, 0.7f, rng);
    EXPECT_LT(shortSpan[300], 1.0e6);
}

TEST(AddCountingNoise, PoissonStatisticsOverFlatSpectra)
{
    const int n = 6000;
    for (double level : {0.3, 3.5, 25.0, 100.0, 1.0e4}) {
        std::vector<double> s(n, level);
        SeededRandom rng(static_cast<std::uint64_t>(level * 10) + 5);
        AddCountingNoise(s, rng);
        EXPECT_EQ(s[0], level);  // channel 0 carries no counts and is left alone
        double mean = 0.0;
        for (int i = 1; i < n; ++i) {
            ASSERT_GE(s[i], 0.0);
            ASSERT_EQ(s[i], std::floor(s[i]));
            mean += s[i] - level;
        }
        const int m = n - 1;
        mean /= m;
        double var = 0.0;
        for (int i = 1; i < n; ++i) var += (s[i] - level - mean) * (s[i] - level - mean);
        var /= m - 1;
        // Mean within 4.5 standard errors; variance / mean within 5 standard errors of the
        // sample variance of a Poisson variable, sqrt((1/mean + 2) / m).
        EXPECT_LT(std::fabs(mean), 4.5 * std::sqrt(level / m)) << "level " << level;
        EXPECT_NEAR(var / level, 1.0, 5.0 * std::sqrt((1.0 / level + 2.0) / m)) << "level " << level;
    }
}

TEST(AddCountingNoise, EmptyAndNegativeChannelsBecomeZero)
{
    std::vector<double> s{7.0, 0.0, -5.0, 0.0, -0.1};
    SeededRandom rng(6);
    AddCountingNoise(s, rng);
    EXPECT_EQ(s, (std::vector<double>{7.0, 0.0, 0.0, 0.0, 0.0}));
}

TEST(DrawPoisson, DistributionMatchesPoissonProbabilities)
{
    // Chi-square goodness of fit over bins with at least 5 expected draws.
    for (double mean : {3.5, 40.0, 2500.0}) {
        const int draws = 40000;
        SeededRandom rng(static_cast<std::uint64_t>(mean) + 17);
        const int top = static_cast<int>(mean + 10.0 * std::sqrt(mean) + 10);
        std::vector<int> counts(top + 1, 0);
        for (int i = 0; i < draws; ++i) {
            const double k = DrawPoisson(mean, rng);
            counts[static_cast<int>(std::min<double>(k, top))]++;
        }
        double chi2 = 0.0;
        int bins = 0;
        double pooledObs = 0.0, pooledExp = 0.0;
        for (int k = 0; k <= top; ++k) {
            const double expected =
                draws * std::exp(-mean + k * std::log(mean) - std::lgamma(k + 1.0));
            pooledObs += counts[k];
            pooledExp += expected;
            if (pooledExp >= 5.0) {
                chi2 += (pooledObs - pooledExp) * (pooledObs - pooledExp) / pooledExp;
                ++bins;
                pooledObs = pooledExp = 0.0;
            }
        }
        const int dof = bins - 1;
        EXPECT_LT(chi2, dof + 5.0 * std::sqrt(2.0 * dof)) << "mean " << mean;
    }
    SeededRandom rng(1);
    EXPECT_EQ(DrawPoisson(0.0, rng), 0.0);
    EXPECT_EQ(DrawPoisson(-3.0, rng), 0.0);
    EXPECT_EQ(DrawPoisson(std::nan(""), rng), 0.0);
}

TEST(DrawBinomial, DistributionMatchesBinomialProbabilities)
{
    struct Case {
        double trials, p;
    };
    // Inversion (few expected successes or failures), the transformed rejection, the
    // mirrored side, and numbers of trials far beyond what exact factorials could hold.
    const Case cases[] = {{30, 0.2},   {40, 0.9},     {1000, 0.3},   {200, 0.93},
                          {5e5, 0.5},  {1e9, 2.5e-8}, {1e12, 4e-11}, {7e13, 0.25}};
    for (const Case& c : cases) {
        const int draws = 40000;
        SeededRandom rng(static_cast<std::uint64_t>(c.trials * c.p) + 5);
        // Probabilities around the mean by the ratio of neighbours, normalised over +-12 sd.
        const double mean = c.trials * c.p;
        const double sd = std::sqrt(mean * (1.0 - c.p));
        const double lo = std::max(0.0, std::floor(mean - 12.0 * sd - 2.0));
        const double hi = std::min(c.trials, std::ceil(mean + 12.0 * sd + 2.0));
        const int width = static_cast<int>(hi - lo) + 1;
        std::vector<double> f(width, 0.0);
        const int mode = static_cast<int>(std::floor((c.trials + 1.0) * c.p) - lo);
        f[std::clamp(mode, 0, width - 1)] = 1.0;
        for (int k = std::clamp(mode, 0, width - 1); k + 1 < width; ++k)
            f[k + 1] = f[k] * (c.trials - (lo + k)) / (lo + k + 1.0) * c.p / (1.0 - c.p);
        for (int k = std::clamp(mode, 0, width - 1); k > 0; --k)
            f[k - 1] = f[k] * (lo + k) / (c.trials - (lo + k) + 1.0) * (1.0 - c.p) / c.p;
        const double norm = std::accumulate(f.begin(), f.end(), 0.0);
        std::vector<int> counts(width, 0);
        for (int i = 0; i < draws; ++i) {
            const double k = DrawBinomial(c.trials, c.p, rng);
            ASSERT_EQ(k, std::floor(k));
            ASSERT_GE(k, lo) << c.trials << " " << c.p;
            ASSERT_LE(k, hi) << c.trials << " " << c.p;
            counts[static_cast<int>(k - lo)]++;
        }
        double chi2 = 0.0;
        int bins = 0;
        double pooledObs = 0.0, pooledExp = 0.0;
        for (int k = 0; k < width; ++k) {
            pooledObs += counts[k];
            pooledExp += draws * f[k] / norm;
            if (pooledExp >= 5.0) {
                chi2 += (pooledObs - pooledExp) * (pooledObs - pooledExp) / pooledExp;
                ++bins;
                pooledObs = pooledExp = 0.0;
            }
        }
        const int dof = bins - 1;
        EXPECT_LT(chi2, dof + 5.0 * std::sqrt(2.0 * dof)) << c.trials << " trials, p " << c.p;
    }

    SeededRandom rng(1);
    EXPECT_EQ(DrawBinomial(0.0, 0.5, rng), 0.0);
    EXPECT_EQ(DrawBinomial(-4.0, 0.5, rng), 0.0);
    EXPECT_EQ(DrawBinomial(50.0, 0.0, rng), 0.0);
    EXPECT_EQ(DrawBinomial(50.0, -0.1, rng), 0.0);
    EXPECT_EQ(DrawBinomial(50.0, std::nan(""), rng), 0.0);
    EXPECT_EQ(DrawBinomial(std::nan(""), 0.5, rng), 0.0);
    EXPECT_EQ(DrawBinomial(50.0, 1.0, rng), 50.0);
    EXPECT_EQ(DrawBinomial(50.7, 1.0, rng), 50.0);  // whole trials only
    EXPECT_EQ(DrawBinomial(1.0e20, 0.25, rng), 2.5e19);  // beyond 2^53: the mean
    const double k = DrawBinomial(3.9, 0.5, rng);
    EXPECT_TRUE(k >= 0.0 && k <= 3.0);
}

TEST(SmoothSavitzkyGolay9, KeepsACubicExactly)
{
    for (std::size_t n : {std::size_t{6000}, std::size_t{12000}}) {
        std::vector<double> s(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = static_cast<double>(i);
            s[i] = 50.0 + 0.5 * x + 1e-4 * x * x + 2e-8 * x * x * x;
        }
        const auto before = s;
        SmoothSavitzkyGolay9(s);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(s[i], before[i], 1e-10 * before[i]) << "channel " << i;
    }
}

TEST(SmoothSavitzkyGolay9, NegativeLobesClampedAndEndsUntouched)
{
    auto s = Empty();
    s[100] = 231.0;
    SmoothSavitzkyGolay9(s);
    EXPECT_DOUBLE_EQ(s[100], 59.0);
    EXPECT_DOUBLE_EQ(s[99], 54.0);
    EXPECT_DOUBLE_EQ(s[98], 39.0);
    EXPECT_DOUBLE_EQ(s[97], 14.0);
    EXPECT_EQ(s[96], 0.0);   // -21 clamped
    EXPECT_EQ(s[104], 0.0);

    std::vector<double> t(6000);
    for (int i = 0; i < 6000; ++i) t[i] = (i * 7919) % 13;
    const auto before = t;
    SmoothSavitzkyGolay9(t);
    for (int i : {0, 1, 2, 3, 5990, 5995, 5999}) EXPECT_EQ(t[i], before[i]) << "channel " << i;
    EXPECT_NE(t[5989], before[5989]);
    EXPECT_NE(t[4], before[4]);

    std::vector<double> tiny{1, 2, 3, 9, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    const auto tinyBefore = tiny;
    SmoothSavitzkyGolay9(tiny);
    EXPECT_EQ(tiny, tinyBefore);
}
