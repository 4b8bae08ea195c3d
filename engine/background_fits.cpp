// Background regions placed automatically away from peaks, line marks and pile-up peaks,
// and the three simple backgrounds over them: piecewise linear, piecewise cubic, and a
// measured background spectrum scaled region by region to the working spectrum.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace orvane {

using detail::clamp_int;
using detail::round_even;

namespace {

// One row of widths and steps, all in keV. They are energies rather than channels, so the same row
// works for any energy gain.
struct PlacementParams {
    double half, peak_left, peak_right, mark_left, mark_right, step_low, step_high;
};

// The row index is the mode: the linear background uses 2, the cubic 3 and the measured one 4. Row
// 0 only keeps index and mode equal, because placement rejects mode 0. With a gain of 0.01 keV per
// channel, mode 2 gives a half width of 14 channels, peak margins of 30 and a step of 100.
constexpr PlacementParams kParams[5] = {
    {0, 0, 0, 0, 0, 0, 0},
    {0.14, 1.0, 0.5, 0.3, 0.3, 2.0, 4.0},
    {0.14, 0.3, 0.3, 0.3, 0.3, 1.0, 1.0},
    {0.3, 0.3, 0.3, 0.3, 0.3, 1.0, 1.0},
    {0.24, 0.5, 0.5, 0.3, 0.5, 0.5, 0.5},
};

// Region edges can be stored with a negative sign; the backgrounds use only their magnitude.
// Widening first keeps the most negative 32-bit value from overflowing.
long abs_region(std::int32_t v) { return static_cast<long>(std::llabs(static_cast<long long>(v))); }

}  // namespace

// Rebuilds the region table by first masking channels where no region centre may lie, then walking
// the unmasked gaps and setting regions at fixed steps. An unknown mode or an unusable gain leaves
// an empty table, because the count is reset before that check.
void Engine::HINTERGRUND_BEREICHE_P(int mode, bool full)
{
    const int L = clamp_int(spectrum_last_channel, 0, kChannels - 1);
    const int wl = clamp_int(work_last_channel, 0, L);
    for (int c = 1; c <= wl; ++c) region_mask[c] = 0;
    region_count = 0;
    regions_from_background = false;
    const double gain = energy_gain;
    if (mode < 1 || mode > 4 || !(gain > 0) || !std::isfinite(gain)) return;

    const PlacementParams& p = kParams[mode];
    auto chw = [&](double kev) { return round_even(kev / gain); };
    const int half = chw(p.half);
    const int pl = chw(p.peak_left), pr = chw(p.peak_right);
    const int ml = chw(p.mark_left), mr = chw(p.mark_right);
    // At least one channel, otherwise a coarse gain could round the step to zero and the placement
    // loop would never advance.
    const int step_low = std::max(1, chw(p.step_low)), step_high = std::max(1, chw(p.step_high));
    const double e0 = beam_energy;
    double start;
    // Mode 1 with a window starts at 1.0 keV for a beam energy up to 8, and at 1.5 keV from there
    // up to 21. Otherwise it starts at 2.3 keV.
    if (mode == 1) start = (window_present && e0 <= 21) ? (e0 > 8 ? 1.5 : 1.0) : 2.3;
    else start = window_present ? 0.1 : 0.4;
    const long c6 = chw(6.0);
    auto ch = [&](double e) { return static_cast<long>(energy_channel(static_cast<float>(e))); };
    // Clips to the spectrum, so a zone that reaches over either end can be passed as it is.
    auto mask = [&](long a, long b) {
        a = std::max(0L, a);
        b = std::min<long>(b, L);
        for (long c = a; c <= b; ++c) region_mask[c] = 1;
    };

    // Peaks
    if (!(mode == 1 && full)) {
        peak_search();
        const int np = clamp_int(peak_list.count, 0, kMaxPeaks);
        for (int i = 1; i <= np; ++i) {
            const long pc = round_even(peak_list.position[i]);
            // The zone is widened by half a region because the mask is tested at region centres.
            // With margins of 30 and a half width of 14, centres stay out of 44 channels on each
            // side, so the region's edge still clears the 30.
            mask(pc - pl - half, pc + pr + half);
        }
    }

    // Line marks
    {
        // The count runs one past the last mark that is read.
        const int n = clamp_int(line_mark_count - 1L, 0, kMaxLineMarks);
        int formed = 0;
        for (int k = 1; k <= n; ++k) {
            // After 198 marks the loop jumps to the last one, so a longer list contributes its
            // first 198 marks and its final mark.
            if (formed == 198) k = n;
            const long pc = round_even(line_marks[k]);
            const long a = pc - ml - half;
            const long b = std::min<long>(pc + mr + half, L);
            ++formed;
            // Unlike a peak zone, a mark zone that would begin at or below channel 0 is left out
            // instead of being clipped.
            if (b > a && a > 0) mask(a, b);
        }
    }

    // Range
    long hi = wl;
    long lo = ch(start);
    if (mode == 1) {
        lo = std::max<long>(lo, work_first_channel);
        if (e0 >= 9.5) {
            // Holds centres 2 keV below the beam energy, for example at 18 keV for 20; a further
            // 10 channels come off below.
            if (channel_energy(static_cast<int>(hi)) > e0 - 2.0) hi = ch(e0 - 2.0);
            else if (channel_energy(static_cast<int>(hi)) > e0 - 1.0) hi = ch(e0 - 1.0);
        }
    }
    hi -= 10;
    lo = std::max<long>(lo, work_first_channel);
    // A region never starts below channel 1.
    lo = std::max<long>(lo, half + 1L);

    // Pile-up
    if (pileup_applied && mode == 1 && full) {
        int best = 0;
        // Picks the highest usable pile-up peak; on equal heights the later entry wins. Testing
        // best == 0 first accepts the first usable entry without a comparison.
        for (int i = 1; i <= 8; ++i)
            if (pileup_heights[i] >= 0 && pileup_energies[i] != 0 &&
                (best == 0 || pileup_heights[i] >= pileup_heights[best]))
                best = i;
        long c = best > 0 ? ch(pileup_energies[best]) : 0;
        if (c > 0 && c < kChannels) {
            const double pv = spec_pileup[c];
            // The pile-up must exceed five standard deviations of the working counts. With 225
            // counts the threshold is 75, so a pile-up of 100 is masked. In an empty channel s
            // equals pv and nothing is masked.
            const double s = spec_work[c] > 0 ? 5.0 * std::sqrt(static_cast<double>(spec_work[c])) : pv;
            if (s < pv) {
                // Masks upward from the peak channel until the pile-up has dropped to 40 percent
                // of its starting value, then adds half a region. The walk ends as soon as a
                // channel lies above 3 keV.
                for (; c < kChannels; ++c) {
                    if (channel_energy(static_cast<int>(c)) > 3.0) break;
                    region_mask[c] = 1;
                    if (spec_pileup[c] <= 0.4 * pv) {
                        mask(c, c + half);
                        break;
                    }
                }
            }
        }
    }

    // Placement
    long lim = wl;
    // Bounds the right edge of a region, whereas hi bounds the search for centres.
    if (mode == 1 && e0 >= 9.0) lim = std::min(lim, ch(e0 - 0.8));
    hi = std::min<long>(hi, kChannels - 1);
    // Each pass takes one gap: lo moves to its first free channel and e to the first channel after
    // it. For a gap of 100 to 349 and a step of 100, centres fall at 100, 200 and 300.
    while (lo < hi && region_count < kMaxRegions) {
        while (lo <= hi && region_mask[lo] == 1) ++lo;
        long e = lo + 1;
        while (e <= hi && region_mask[e] != 1) ++e;
        while (e - lo >= 1 && region_count < kMaxRegions) {
            if (lo + half < lim) {
                const int r = ++region_count;
                // Edges a and b apply to the working spectrum, c and d to the measured background.
                // Automatic placement makes both pairs equal.
                region_a[r] = region_c[r] = static_cast<std::int32_t>(lo - half);
                region_b[r] = region_d[r] = static_cast<std::int32_t>(lo + half);
                // Drops a region whose right edge has fewer than 10 counts, but never the first
                // one, so a weak spectrum can still keep one region. The step below is taken
                // either way.
                if (mode == 1 && region_count >= 2 && spec_work[lo + half] < 10.0f) {
                    region_a[r] = region_b[r] = region_c[r] = region_d[r] = 0;
                    --region_count;
                }
            }
            lo += lo >= c6 ? step_high : step_low;
        }
        // The steps may have overshot the end of the gap, so the search resumes exactly at e and
        // no later gap is skipped.
        lo = e;
    }
}

// Joins the mean counts of successive regions by straight lines, starting from zero at the first
// work channel. Regions already in the table are reused; placement runs only when there are none.
void Engine::LINEAR_UNTERGRUND_P()
{
    if (e0_unknown) low_energy_linear = false;
    get_work_region();
    if (region_count <= 0) {
        HINTERGRUND_BEREICHE_P(2, false);
        // Must follow the call, because placement clears this flag.
        regions_from_background = true;
    }
    const int L = clamp_int(spectrum_last_channel, 0, kChannels - 1);
    const int wf = clamp_int(work_first_channel, 0, kChannels - 1);
    for (int c = 1; c < wf; ++c) spec_second[c] = 0;
    long x0 = wf;   // first channel of the next piece
    long xp = wf;   // where the previous piece ended: the line runs on from there
    double y0 = 0;
    // If no region takes part, the clearing after the loop then starts at the first work channel
    // and the background is zero throughout.
    long last_x = x0 - 1;
    const double limit = window_present ? low_energy_limit_window : low_energy_limit;
    const int n = clamp_int(region_count, 0, kMaxRegions);

    // The regions taking part, in table order.
    int used[kMaxRegions + 1];
    int nu = 0;
    bool above_taken = false;
    for (int r = 1; r <= n; ++r) {
        const long a = abs_region(region_a[r]), b = abs_region(region_b[r]);
        if (b < a) continue;
        if (!(a >= 0 && b < kChannels - 1)) continue;
        if (low_energy_linear) {
            const long xc = round_even((a + static_cast<double>(b)) / 2.0);
            // Only the first region centred above the limit is kept, and its mean is later forced
            // to zero. With centres at 0.5, 1.2, 3 and 5 keV and a limit of 2, the line reaches
            // zero at 3 keV and the region at 5 is ignored.
            if (channel_energy(static_cast<int>(xc)) > limit) {
                if (above_taken) continue;
                above_taken = true;
            }
        }
        used[++nu] = r;
    }
    for (int u = 1; u <= nu; ++u) {
        const int r = used[u];
        const long a = abs_region(region_a[r]), b = abs_region(region_b[r]);
        long xr = round_even((a + static_cast<double>(b)) / 2.0);
        double sum = 0;
        for (long c = a; c <= b; ++c) sum += spec_work[c];
        double yr = sum / static_cast<double>(b - a + 1);
        if (!std::isfinite(yr)) continue;
        if (low_energy_linear && channel_energy(static_cast<int>(xr)) > limit) yr = 0;
        // In this case the second piece is drawn from channel 1, over the first one, and the last
        // piece is stretched to the channel before the end of the work range.
        if (gain_was_negative) {
            if (u == 2) x0 = 1;
            if (u == nu) xr = work_last_channel - 1L;
        }
        // The piece joins the previous region's mean to this one's (slope over the centres,
        // not from the channel after the previous centre, which would bend the line).
        const double slope = xr != xp ? (yr - y0) / static_cast<double>(xr - xp) : 0.0;
        // From a mean of 50 at channel 100 to 30 at channel 200, the slope is -0.2 and the
        // intercept 70, so channel 101 gets 49.8.
        const double icpt = yr - static_cast<double>(xr) * slope;
        for (long c = std::max(0L, x0); c <= std::min<long>(xr, kChannels - 1); ++c)
            spec_second[c] = detail::finite_float(static_cast<double>(c) * slope + icpt);
        x0 = xr + 1;
        xp = xr;
        y0 = yr;
        last_x = xr;
    }
    for (long c = std::max(0L, last_x + 1); c <= L; ++c) spec_second[c] = 0;
    for (int c = 1; c <= L; ++c) spec_background[c] = spec_second[c];
    bremsstrahlung_valid = false;
    background_valid = true;
    background_kind = 2;
}

// Joins the regions by cubics that match a height and a slope at both ends. Each region supplies
// its mean as height and the slope of a straight line fitted through its counts; the curve starts
// with height and slope zero at the first work channel.
void Engine::POLYNOM_UNTERGRUND_P()
{
    get_work_region();
    if (region_count <= 0) {
        HINTERGRUND_BEREICHE_P(3, false);
        regions_from_background = true;
    }
    const int L = clamp_int(spectrum_last_channel, 0, kChannels - 1);
    const int wf = clamp_int(work_first_channel, 0, kChannels - 1);
    for (int c = 0; c < wf; ++c) spec_second[c] = 0;
    // o is the channel that local x = 0 stands for. The first piece uses absolute channels; later
    // pieces restart at zero, which keeps the cubed terms small.
    double o = 0, x0 = wf, y0 = 0, s0 = 0, x1 = x0 - 1;
    const int n = clamp_int(region_count, 0, kMaxRegions);
    int last = 0;
    for (int r = 1; r <= n; ++r) {
        const long a = abs_region(region_a[r]), b = abs_region(region_b[r]);
        // A region needs at least two channels here, since one channel gives no slope.
        if (b - a >= 1 && a >= 0 && b < kChannels) last = r;
    }
    double end_abs = x0 - 1;
    for (int r = 1; r <= last; ++r) {
        const long a = abs_region(region_a[r]), b = abs_region(region_b[r]);
        if (!(b - a >= 1 && a >= 0 && b < kChannels)) continue;
        const double xc = round_even((a + static_cast<double>(b)) / 2.0);
        x1 = xc - o;
        double sx = 0, sy = 0, sxy = 0, sxx = 0;
        const double cnt = static_cast<double>(b - a + 1);
        for (long c = a; c <= b; ++c) {
            const double y = spec_work[c] < 1 ? 0.0 : static_cast<double>(spec_work[c]);
            const double x = static_cast<double>(c);
            sx += x;
            sy += y;
            sxy += x * y;
            sxx += x * x;
        }
        const double y1 = sy / cnt;
        const double den = sx * sx - cnt * sxx;
        // Least-squares slope. Counts of 2, 4 and 6 in channels 1 to 3 give (72 - 84) / (36 - 42)
        // = 2.
        const double s1 = den != 0 ? (sx * sy - cnt * sxy) / den : 0.0;
        if (!std::isfinite(y1) || !std::isfinite(s1)) continue;

        // y'(x0) = s0, y'(x1) = s1, y(x1) - y(x0) = y1 - y0 in a1, a2, a3.
        const double m[3][3] = {{1, 2 * x0, 3 * x0 * x0},
                                {1, 2 * x1, 3 * x1 * x1},
                                {x1 - x0, x1 * x1 - x0 * x0, x1 * x1 * x1 - x0 * x0 * x0}};
        const double rhs[3] = {s0, s1, y1 - y0};
        auto det3 = [](const double q[3][3]) {
            return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
                   q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
                   q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
        };
        const double det = det3(m);
        // Converts a local position back to a channel and stores whole counts. A cubic can swing
        // below zero between regions, and such values become 0.
        auto put = [&](double x, double y) {
            const long c = static_cast<long>(x + o);
            if (c < 0 || c >= kChannels) return;
            spec_second[c] = y >= 0 ? detail::finite_float(std::nearbyint(y)) : 0.0f;
        };
        if (std::fabs(det) < 1e-12) {
            // Both ends at the same place: a straight piece between the two points.
            for (double x = x0; x <= x1; x += 1)
                put(x, x1 != x0 ? y0 + (y1 - y0) * (x - x0) / (x1 - x0) : y1);
        } else {
            double coef[3];
            // Cramer's rule: each coefficient is the determinant with its column replaced by the
            // right-hand side, divided by det.
            for (int j = 0; j < 3; ++j) {
                double q[3][3];
                std::memcpy(q, m, sizeof q);
                for (int i = 0; i < 3; ++i) q[i][j] = rhs[i];
                coef[j] = det3(q) / det;
            }
            const double a1 = coef[0], a2 = coef[1], a3 = coef[2];
            const double a0 = y0 - ((a3 * x0 + a2) * x0 + a1) * x0;
            for (double x = x0; x <= x1; x += 1) put(x, ((a3 * x + a2) * x + a1) * x + a0);
        }
        end_abs = x1 + o;
        // The next piece starts one channel after this centre with the same height and slope. With
        // centres at 200 and 300, o becomes 201 and the next x1 is 99.
        if (r != last) {
            y0 = y1;
            s0 = s1;
            o = xc + 1;
            x0 = 0;
        }
    }
    for (long c = std::max(0L, static_cast<long>(end_abs) + 1); c <= L; ++c) spec_second[c] = 0;
    for (int c = 1; c <= L; ++c) spec_background[c] = spec_second[c];
    bremsstrahlung_valid = false;
    low_energy_linear = false;
    background_valid = true;
    background_kind = 3;
}

// Multiplies spec_second in place by the straight line a + b * c. Ranges of successive calls must
// not overlap, or a channel would be scaled twice. Negative and NaN products become 0.
void Engine::ber_anpass(int first, int last, double a, double b)
{
    first = std::max(first, 0);
    last = std::min(last, kChannels - 1);
    for (int c = first; c <= last; ++c) {
        double v = (static_cast<double>(c) * b + a) * spec_second[c];
        if (!(v > 0)) v = 0;
        spec_second[c] = detail::finite_float(v);
        spec_background[c] = spec_second[c];
    }
}

// Finds the ratio of working to measured mean counts in each region and interpolates it between
// the centres. Before the first centre and after the last the factor is constant.
void Engine::anpassung(bool /*flag*/)
{
    get_work_region();
    if (region_count <= 0) {
        HINTERGRUND_BEREICHE_P(4, false);
        regions_from_background = true;
    }
    // Always scale the measured background as transferred, never an earlier result.
    std::memcpy(spec_second, spec_measured_background, sizeof(spec_second));
    // Scaling writes only inside the work range, so channels outside it must already be zero here.
    std::fill(std::begin(spec_background), std::end(spec_background), 0.0f);
    const int n = std::min(clamp_int(region_count, 0, kMaxRegions), 30);
    const int wl = clamp_int(work_last_channel, 0, kChannels - 1);
    long x0 = clamp_int(work_first_channel, 0, kChannels - 1);
    double prev = 0;
    auto cl = [](long v) { return static_cast<long>(clamp_int(v, 0, kChannels - 1)); };
    for (int r = 1; r <= n; ++r) {
        long a = cl(abs_region(region_a[r])), b = cl(abs_region(region_b[r]));
        long c = cl(region_c[r]), d = cl(region_d[r]);
        if (b < a) std::swap(a, b);
        if (d < c) std::swap(c, d);
        const long xc = cl(round_even((c + static_cast<double>(d)) / 2.0));
        double ms = 0, mb = 0;
        for (long x = a; x <= b; ++x) ms += spec_work[x];
        for (long x = c; x <= d; ++x) mb += spec_measured_background[x];
        ms /= static_cast<double>(b - a + 1);
        mb /= static_cast<double>(d - c + 1);
        // Without measured counts in the region the background is left unscaled there. Means of 30
        // and 20 give a ratio of 1.5.
        double ratio = 1.0;
        if (mb > 0 && std::isfinite(mb) && std::isfinite(ms)) ratio = ms / mb;
        double sa = ratio, sb = 0;
        if (r > 1 && xc - x0 > 0) {
            // The previous ratio applies at x0 and the new one at xc. Going from 1.0 at channel
            // 101 to 1.5 at 201 gives sb = 0.005 and sa = 0.495.
            sb = (ratio - prev) / static_cast<double>(xc - x0);
            sa = ratio - static_cast<double>(xc) * sb;
        }
        ber_anpass(static_cast<int>(x0), static_cast<int>(xc), sa, sb);
        x0 = xc + 1;
        prev = ratio;
        if (r == n) ber_anpass(static_cast<int>(x0), wl, ratio, 0);
    }
    background_valid = true;
}

// Runs the scaling, then records which kind of background is current; the valid flag is already
// set by the scaling.
void Engine::MESSUNTERGRUND_ANPASSUNG_P()
{
    anpassung(true);
    bremsstrahlung_valid = false;
    low_energy_linear = false;
    background_kind = 4;
}

// ---------------------------------------------------------------- program engine

void BREMSSTRAHLUNG_P() { engine().BREMSSTRAHLUNG_P(); }
// The free functions here only forward to the object returned by engine(), so they act on its
// shared state.
void BREMSSTRAHLUNG_HPD_SET_P() { engine().BREMSSTRAHLUNG_HPD_SET_P(); }
void BREMSSTRAHLUNG_HPD_RESET_P() { engine().BREMSSTRAHLUNG_HPD_RESET_P(); }
void BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P() { engine().BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P(); }
void BREMSSTRAHLUNG_VISUALIZATION_MODE_P(int mode) { engine().BREMSSTRAHLUNG_VISUALIZATION_MODE_P(mode); }
void HINTERGRUND_BEREICHE_P(int mode, bool full) { engine().HINTERGRUND_BEREICHE_P(mode, full); }
void LINEAR_UNTERGRUND_P() { engine().LINEAR_UNTERGRUND_P(); }
void POLYNOM_UNTERGRUND_P() { engine().POLYNOM_UNTERGRUND_P(); }
void MESSUNTERGRUND_ANPASSUNG_P() { engine().MESSUNTERGRUND_ANPASSUNG_P(); }
void anpassung(bool flag) { engine().anpassung(flag); }
void ber_anpass(int first, int last, double a, double b) { engine().ber_anpass(first, last, a, b); }

}  // namespace orvane
