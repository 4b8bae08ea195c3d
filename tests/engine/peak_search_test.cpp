// Peak search on synthetic spectra: Gaussian peaks on a flat background.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using orvane::Engine;

namespace {

// Centre and sigma are in channels and may be fractional; area is in counts.
struct Peak { double centre, area, sigma; };

// Samples the exact curve at each channel without adding noise, so results are repeatable. The
// height follows from the area: 20000 counts with sigma 5 give about 1596 counts above the
// background at the centre.
std::unique_ptr<Engine> with_spectrum(double background, const std::vector<Peak>& peaks, int last = 4095)
{
    auto e = std::make_unique<Engine>();
    e->energy_gain = 0.01f;
    for (int c = 0; c < orvane::kChannels; ++c) {
        double v = background;
        for (const Peak& p : peaks)
            v += p.area / (p.sigma * std::sqrt(2 * M_PI)) * std::exp(-0.5 * std::pow((c - p.centre) / p.sigma, 2));
        e->spec_work[c] = static_cast<float>(v);
    }
    e->work_first_channel = 21;
    e->work_last_channel = last;
    return e;
}

}  // namespace

TEST(PeakSearch, FindsGaussianCentroids)
{
    // The fractional centres demand positions finer than a channel: rounding 640.3 to 640 would
    // miss by 0.3, more than the 0.25 allowed. The peaks are listed by rising channel because the
    // comparison goes by index, with the engine's list starting at 1.
    const std::vector<Peak> peaks = {{300.0, 20000, 5}, {640.3, 8000, 6}, {1200.5, 50000, 7}, {2500.8, 30000, 9}};
    auto e = with_spectrum(100, peaks);
    e->peak_search();
    ASSERT_EQ(e->peak_list.count, 4);
    for (int i = 1; i <= 4; ++i) {
        const Peak& p = peaks[i - 1];
        EXPECT_NEAR(e->peak_list.position[i], p.centre, 0.25) << i;
        // The peak's flanks lie on either side of it, within a few widths.
        EXPECT_LT(e->peak_list.left[i], p.centre - p.sigma);
        EXPECT_GT(e->peak_list.left[i], p.centre - 8 * p.sigma);
        EXPECT_GT(e->peak_list.right[i], p.centre + p.sigma);
        EXPECT_LT(e->peak_list.right[i], p.centre + 8 * p.sigma);
    }
}

TEST(PeakSearch, FlatOrEmptySpectraHaveNoPeaks)
{
    for (double level : {0.0, 1.0, 50.0, 1.0e5}) {
        auto e = with_spectrum(level, {});
        e->peak_search();
        EXPECT_EQ(e->peak_list.count, 0) << level;
    }
}

TEST(PeakSearch, WeakPeaksBelowCountingStatisticsAreIgnored)
{
    // 300 counts with sigma 6 rise only about 20 counts above a background of 10000, whose
    // counting noise is sqrt(10000) = 100.
    auto e = with_spectrum(10000, {{1000, 300, 6}});
    e->peak_search();
    EXPECT_EQ(e->peak_list.count, 0);
}

TEST(PeakSearch, EmptyChannelsCountAsOne)
{
    // Peaks on an empty background give the same list as on a background of 1 count.
    const std::vector<Peak> peaks = {{500, 5000, 5}, {900, 3000, 6}};
    auto empty = with_spectrum(0, peaks);
    auto ones = with_spectrum(0, peaks);
    // Only channels where the Gaussian tails have practically vanished are changed, to 1 here and
    // to exactly 0 in the other spectrum. The peaks themselves stay identical, so the positions
    // can be compared for equality.
    for (float& v : ones->spec_work)
        if (v < 1e-3f) v = 1;
    for (float& v : empty->spec_work)
        if (v < 1e-3f) v = 0;
    empty->peak_search();
    ones->peak_search();
    ASSERT_EQ(empty->peak_list.count, ones->peak_list.count);
    ASSERT_EQ(empty->peak_list.count, 2);
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(empty->peak_list.position[i], ones->peak_list.position[i]);
}

TEST(PeakSearch, AtMost150PeaksInChannelOrder)
{
    std::vector<Peak> peaks;
    // The centres run from 40 to 4020, all within the work window and 8 sigma apart. The list is
    // full at the 150th peak, at channel 3020, and the last 50 are dropped.
    for (int i = 0; i < 200; ++i) peaks.push_back({40.0 + 20 * i, 20000, 2.5});
    auto e = with_spectrum(50, peaks);
    e->peak_search();
    ASSERT_EQ(e->peak_list.count, 150);
    for (int i = 1; i <= 150; ++i) EXPECT_NEAR(e->peak_list.position[i], 40.0 + 20 * (i - 1), 0.5) << i;
}

TEST(PeakSearch, StaysInsideTheArraysForAnyWorkWindow)
{
    struct Window { int first, last; };
    // The windows reach past both ends of the spectrum, run backwards, shrink to one channel, sit
    // at the very top, or end before the first peak. Whatever is found must keep its flanks within
    // channels 1 to 4094.
    for (const Window w : {Window{-50, 5000}, Window{4000, 100}, Window{0, 0}, Window{4090, 4095}, Window{1, 30}}) {
        auto e = with_spectrum(100, {{60, 20000, 3}, {4080, 20000, 3}});
        e->work_first_channel = w.first;
        e->work_last_channel = w.last;
        e->peak_search();
        EXPECT_LE(e->peak_list.count, 2);
        for (int i = 1; i <= e->peak_list.count; ++i) {
            EXPECT_GE(e->peak_list.left[i], 1);
            EXPECT_LE(e->peak_list.right[i], 4094);
        }
    }
}

TEST(PeakSearch, ResultDoesNotDependOnLeftoverWorkValues)
{
    // The filter shares spec_second with other procedures; whatever they left there must
    // not reach the result, also for a peak whose flank lies below the work window.
    const std::vector<Peak> peaks = {{40, 20000, 4}, {700, 9000, 5}, {3950, 20000, 4}};
    auto clean = with_spectrum(80, peaks, 3980);
    auto dirty = with_spectrum(80, peaks, 3980);
    // Starting at 30 puts the window edge only 2.5 sigma below the first peak at 40. At the upper
    // end, 3980 lies 7.5 sigma above the last peak.
    clean->work_first_channel = dirty->work_first_channel = 30;
    // The leftovers cycle from -3e6 to 3e6, far larger than the peaks, so reading even one of them
    // should shift a position or flank.
    for (int c = 0; c < orvane::kChannels; ++c) dirty->spec_second[c] = (c % 7) * 1.0e6f - 3.0e6f;
    clean->peak_search();
    dirty->peak_search();
    ASSERT_EQ(clean->peak_list.count, dirty->peak_list.count);
    ASSERT_EQ(clean->peak_list.count, 3);
    EXPECT_GT(clean->peak_list.right[3], 3950 + 4);
    for (int i = 1; i <= clean->peak_list.count; ++i) {
        EXPECT_EQ(clean->peak_list.position[i], dirty->peak_list.position[i]);
        EXPECT_EQ(clean->peak_list.left[i], dirty->peak_list.left[i]);
        EXPECT_EQ(clean->peak_list.right[i], dirty->peak_list.right[i]);
    }
}
