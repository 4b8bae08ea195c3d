// Peak search over the working spectrum: a smoothed, repeatedly summed second-difference
// filter, a significance test against counting statistics, and per accepted peak its
// centroid and the channels where it meets the smoothed spectrum on either side.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane {

void Engine::peak_search()
{
    const int f = std::clamp(work_first_channel, 1, kChannels - 1);
    const int l = std::clamp(work_last_channel, 0, kChannels - 1);

    int passes = 5;
    double weight = 5220.0;
    if (gain_was_negative && channel_energy(l) < 0.4f) {
        passes = 3;
        weight = 200.0;
    }

    // Counts with empty channels read as 1, over the whole array so that every neighbour a
    // rule below reads is defined.
    std::vector<double> y(kChannels);
    for (int c = 0; c < kChannels; ++c) y[c] = spec_work[c] > 0 ? spec_work[c] : 1.0;
    for (int c = 1; c <= l - 1; ++c) spec_second[c] = 0;

    // 3-point smoothing over f..l (both ends included, so the second difference below never
    // reads a value left over from an earlier use of spec_second).
    auto yat = [&](int c) { return y[std::clamp(c, 0, kChannels - 1)]; };
    for (int c = f; c <= l; ++c)
        spec_second[c] = static_cast<float>((2 * yat(c) + yat(c - 1) + yat(c + 1)) / 4);

    std::vector<float> d(kChannels, 0.0f);
    for (int c = f + 1; c <= l - 1; ++c)
        d[c] = static_cast<float>(static_cast<double>(spec_second[c - 1]) - 2.0 * spec_second[c] +
                                  spec_second[c + 1]);

    for (int k = 1; k <= passes; ++k) {
        for (int c = f + 2 * k + 1; c <= l - 2 * k - 3; ++c)
            spec_second[c] = static_cast<float>(static_cast<double>(d[c - 2]) + d[c - 1] + d[c] +
                                                d[c + 1] + d[c + 2]);
        std::copy(spec_second, spec_second + kChannels, d.begin());
    }

    // Smoothed spectrum (Savitzky-Golay) over f..l; outside it the raw counts, so that the
    // edge search below reads defined values wherever it goes.
    for (int c = 0; c < kChannels; ++c) d[c] = static_cast<float>(y[c]);
    if (l - f >= 8) {
        auto sg3 = [&](int c) { return (2 * y[c] + y[c - 1] + y[c + 1]) / 4; };
        auto sg5 = [&](int c) {
            return (12 * (y[c - 1] + y[c + 1]) + 17 * y[c] - 3 * (y[c - 2] + y[c + 2])) / 35;
        };
        d[f] = static_cast<float>(y[f]);
        d[f + 1] = static_cast<float>(sg3(f + 1));
        d[f + 2] = static_cast<float>(sg5(f + 2));
        for (int c = f + 3; c <= l - 3; ++c)
            d[c] = static_cast<float>((7 * y[c] + 6 * (y[c - 1] + y[c + 1]) + 3 * (y[c - 2] + y[c + 2]) -
                                       2 * (y[c - 3] + y[c + 3])) / 21);
        d[l - 2] = static_cast<float>(sg5(l - 2));
        d[l - 1] = static_cast<float>(sg3(l - 1));
        d[l] = static_cast<float>(y[l]);
    }

    peak_list.count = 0;
    const float* r = spec_second;
    const int scan_first = std::max(0, f + 2 * passes + 1);
    const int scan_last = std::min(kChannels - 2, l - 2 * passes - 3);
    bool in_region = false;
    double s1 = 0, s0 = 0, minimum = 0;
    int m = 0, length = 0;

    auto significant = [&](int mm) {
        if (mm < 1 || mm > kChannels - 2) return false;
        const double lim = 3.46584 * std::sqrt(weight * y[mm]);
        if (!(std::fabs(static_cast<double>(r[mm])) > lim)) return false;
        const double side = std::fabs(static_cast<double>(r[mm - 1])) / std::sqrt(weight * y[mm - 1]) +
                            std::fabs(static_cast<double>(r[mm + 1])) / std::sqrt(weight * y[mm + 1]);
        return side >= 4.852176;
    };

    for (int c = scan_first; c <= scan_last; ++c) {
        const double rc = r[c];
        if (rc <= 0) {
            if (!in_region) {
                in_region = true;
                s1 = (c + 1) * rc;
                s0 = rc;
                minimum = 0;
                m = c;
                length = 1;
            } else {
                s1 += (c + 1) * rc;
                s0 += rc;
                ++length;
                if (c >= 1 && rc < r[c - 1] && rc < minimum) {
                    minimum = rc;
                    m = c;
                }
            }
            continue;
        }
        if (!in_region) continue;
        in_region = false;
        if (!significant(m) || s0 == 0) continue;

        if (peak_list.count >= kMaxPeaks) break;
        const int p = ++peak_list.count;
        const double position = s1 / s0 - 1.0;
        peak_list.position[p] = static_cast<float>(position);

        const double w = length / 2.8;
        int left = std::clamp(detail::trunc_i32(position - 2.5 * w), 1, kChannels - 1);
        const int left_limit = std::max(2, detail::round_even(position - 5.0 * w));
        while (left > left_limit && left >= 1 && d[left] - d[left - 1] > 0) --left;
        int right = std::clamp(detail::trunc_i32(position + 2.5 * w), 0, kChannels - 2);
        const int right_limit = std::min(kChannels - 2, detail::round_even(position + 5.0 * w));
        while (right < right_limit && d[right] - d[right + 1] > 0) ++right;
        peak_list.left[p] = left;
        peak_list.right[p] = right;
    }
}

}  // namespace orvane
