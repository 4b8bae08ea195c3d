// Deconvolution of the net spectrum into element series: the expectation-maximisation
// iteration over Gaussian line sets, its error estimate, and the extra-line list.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane {

using detail::kGaussNorm;
using detail::kGaussWidth;

// Splits the net spectrum among the elements by expectation-maximisation and keeps the list of
// extra lines. BAYES_iteration sets up a BayesRun over the caller's arrays, builds the line
// profiles once, then alternates assign_counts and update_amplitudes until the amplitudes settle
// or 50 passes are done. ENTFALTUNGSFEHLER_P rebuilds each element's model spectrum separately and
// compares it with the net spectrum to estimate an error. secondary_series_search estimates the
// next higher series of each listed element and stores the result in extra_lines, the list that
// SET_EXTERN_NETTO_P fills from outside. In that list the external rows come first, and
// extern_count and intern_count tell how many rows are in use.
void Engine::SET_EXTERN_NETTO_P(int n, const std::int32_t z[kMaxExtraLines],
                                const std::int32_t series[kMaxExtraLines],
                                const std::int32_t mode[kMaxExtraLines],
                                const float intensity[kMaxExtraLines])
{
    // A null array leaves the list and both counts as they were.
    if (!z || !series || !mode || !intensity) return;
    n = detail::clamp_int(n, 0, kMaxExtraLines);
    for (int i = 0; i < n; ++i) {
        extra_lines[i][0] = static_cast<float>(z[i]);
        extra_lines[i][1] = static_cast<float>(series[i]);
        extra_lines[i][2] = static_cast<float>(mode[i]);
        extra_lines[i][3] = intensity[i];
    }
    extern_count = n;
    // The internal lines follow the external ones; together they never exceed the list.
    intern_count = std::min(intern_count, kMaxExtraLines - n);
}

void Engine::RESET_EXTERN_NETTO_P()
{
    // Only the counts are cleared. Old rows stay in the array but are out of use, since the search
    // for an entry stops at the sum of the two counts.
    extern_count = 0;
    intern_count = 0;
}

void Engine::IDENTEINGABE_START_C_TRANSFER_BACK_P(float out[kListSize]) const
{
    if (!out) return;
    // element_list is used from index 1, the output array from 0, so entry 1 goes to out[0].
    for (int i = 1; i <= kListSize; ++i) out[i - 1] = element_list[i].conc;
}

// Sums the Gaussian lines of one element at channel x for amplitude a. Only lines whose centre is
// closer to x than cutoff contribute, so the result is exactly 0 away from all lines.
double Engine::element_model_value(double a, const float positions[kLineSetSize],
                                   const float intensities[kLineSetSize],
                                   const float widths[kLineSetSize], int x, double cutoff) const
{
    double m = 0;
    for (int l = 0; l < kLineSetSize; ++l) {
        const double p = positions[l], w = widths[l], in = intensities[l];
        // Written as negated comparisons so that a NaN width, intensity or position is skipped
        // too, and a zero width never reaches the division.
        if (!(w > 0) || !(in > 0) || !(std::fabs(p - x) < cutoff)) continue;
        m += a * kGaussNorm * in / w * std::exp(-(p - x) * (p - x) / (kGaussWidth * w * w));
    }
    return m;
}

namespace {

// One call of BAYES_iteration: its arguments, the per-line constants, the table of line
// profiles over the channel range, and what one pass hands on to the next.
struct BayesRun {
    int first, last, n;
    double cutoff;
    // The pointers are borrowed from the caller and must stay valid for the whole run. amplitudes,
    // totals and counts are written in place, while the const arrays are only read.
    double* amplitudes;
    double* totals;
    double (*counts)[kLineSetSize];
    const float (*positions)[kLineSetSize];
    const float (*intensities)[kLineSetSize];
    const float (*widths)[kLineSetSize];
    const double* given;
    const bool* ratio_flag;
    const float* spec_net;

    bool any_ratio = false;
    double sum_given = 0, sum_amp = 0;
    // Per line (element k, line l at k * kLineSetSize + l): height factor, exponent
    // coefficient, current height; g: work space of one channel's line values.
    std::vector<double> norm, coef, amp, g;
    // Profile table: the entries of channel first + r are row_start[r]..row_start[r + 1] - 1.
    int span = 0;
    std::vector<int> row_start, x_lo, x_hi, line_of;
    std::vector<double> profile;
    // 0 means start a new cycle, -1 means the next pass records its relative change, and another
    // value is that recorded change. From pass 25 on it just holds the latest change.
    std::vector<double> stored;  // per element: the extrapolation's state
    bool converged = false;

    BayesRun(int first_, int last_, int n_, double cutoff_, double* amplitudes_, double* totals_,
             double (*counts_)[kLineSetSize], const float (*positions_)[kLineSetSize],
             const float (*intensities_)[kLineSetSize], const float (*widths_)[kLineSetSize],
             const double* given_, const bool* ratio_flag_, const float* spec_net_)
        : first(first_), last(last_), n(n_), cutoff(cutoff_), amplitudes(amplitudes_), totals(totals_),
          counts(counts_), positions(positions_), intensities(intensities_), widths(widths_), given(given_),
          ratio_flag(ratio_flag_), spec_net(spec_net_)
    {
    }

    void given_amplitudes();
    void line_constants();
    void profile_table();
    void assign_counts();
    void update_amplitudes(int q);
};

// Elements held at a given value start there (scaled among the ratio-flagged elements).
void BayesRun::given_amplitudes()
{
    // Both sums must be complete before the second loop, which overwrites the amplitudes they are
    // built from.
    for (int k = 0; k < n; ++k)
        if (ratio_flag[k]) {
            any_ratio = true;
            sum_given += given[k];
            sum_amp += amplitudes[k];
        }
    for (int k = 0; k < n; ++k)
        if (given[k] != 0) {
            if (!any_ratio)
                amplitudes[k] = given[k];
            else if (sum_given != 0)
                amplitudes[k] = given[k] / sum_given * sum_amp;
        }
}

// Needs the amplitudes left by given_amplitudes, because the starting line heights are computed
// from them.
void BayesRun::line_constants()
{
    norm.assign(static_cast<size_t>(n) * kLineSetSize, 0.0);
    coef.assign(norm.size(), 0.0);
    amp.assign(norm.size(), 0.0);
    g.assign(norm.size(), 0.0);
    for (int k = 0; k < n; ++k)
        for (int l = 0; l < kLineSetSize; ++l) {
            const double w = widths[k][l], p = positions[k][l];
            const size_t i = static_cast<size_t>(k) * kLineSetSize + l;
            // A line without a positive width and position keeps norm 0. The profile table then
            // leaves it out, and its height stays 0 in later passes.
            if (w > 0 && p > 0) {
                norm[i] = kGaussNorm * intensities[k][l] / w;
                coef[i] = 1.0 / (kGaussWidth * w * w);
                amp[i] = amplitudes[k] * norm[i];
            }
        }
}

// The line profiles exp(-a (x - p)^2) do not change between passes, only the line
// amplitudes: they are computed once, per channel for the lines within the cutoff.
// Entries are ordered by channel and, within a channel, by line, as a scan of every
// line at every channel would give them; each line visits only the channels near it.
void BayesRun::profile_table()
{
    // An inverted range gives span 0, and then row_start holds a single 0 and the channel loops do
    // nothing.
    span = last >= first ? last - first + 1 : 0;
    row_start.assign(static_cast<size_t>(span) + 1, 0);
    x_lo.assign(amp.size(), 0);
    // The default range 0..-1 is empty, so lines skipped below are also skipped by the second pass
    // over the table.
    x_hi.assign(amp.size(), -1);
    for (size_t i = 0; i < amp.size(); ++i) {
        if (norm[i] == 0 || span == 0) continue;
        const double p = positions[i / kLineSetSize][i % kLineSetSize];
        if (!std::isfinite(p) || !(cutoff > 0)) continue;
        // One channel of slack each side: the distance below is taken in single precision.
        const double a = std::max<double>(first, std::floor(p - cutoff) - 1);
        const double b = std::min<double>(last, std::ceil(p + cutoff) + 1);
        if (b < a) continue;
        x_lo[i] = static_cast<int>(a);
        x_hi[i] = static_cast<int>(b);
        for (int x = x_lo[i]; x <= x_hi[i]; ++x) {
            const double d = x - positions[i / kLineSetSize][i % kLineSetSize];
            // Counts are stored one slot ahead so that the running sum turns them into start
            // offsets. Channels with 2, 0 and 3 entries give row_start 0, 2, 2, 5.
            if (std::fabs(d) < cutoff) ++row_start[static_cast<size_t>(x - first) + 1];
        }
    }
    for (int r = 0; r < span; ++r) row_start[static_cast<size_t>(r) + 1] += row_start[static_cast<size_t>(r)];
    line_of.assign(static_cast<size_t>(row_start[static_cast<size_t>(span)]), 0);
    profile.assign(line_of.size(), 0.0);
    {
        // A copy of the start offsets serves as the write position per channel, and row_start
        // itself stays intact for assign_counts.
        std::vector<int> fill(row_start.begin(), row_start.end() - 1);
        for (size_t i = 0; i < amp.size(); ++i)
            for (int x = x_lo[i]; x <= x_hi[i]; ++x) {
                const double d = x - positions[i / kLineSetSize][i % kLineSetSize];
                // This must be the same test on the same single-precision distance as in the
                // counting pass. Otherwise a channel would receive more or fewer entries than its
                // reserved room.
                if (!(std::fabs(d) < cutoff)) continue;
                const int j = fill[static_cast<size_t>(x - first)]++;
                line_of[static_cast<size_t>(j)] = static_cast<int>(i);
                profile[static_cast<size_t>(j)] = std::exp(-coef[i] * d * d);
            }
    }
}

// Expectation: each channel's net counts shared among its lines by their model values.
void BayesRun::assign_counts()
{
    // counts is one contiguous block of n rows, so the line index k * kLineSetSize + l from the
    // table addresses it directly.
    double* const flat_counts = &counts[0][0];
    for (int k = 0; k < n; ++k)
        for (int l = 0; l < kLineSetSize; ++l) counts[k][l] = 0;
    for (int x = first; x <= last; ++x) {
        const int r0 = row_start[static_cast<size_t>(x - first)];
        const int r1 = row_start[static_cast<size_t>(x - first) + 1];
        double s = 0;
        for (int j = r0; j < r1; ++j) {
            // g has one place per line and a channel holds a line at most once, so the index j -
            // r0 always fits.
            g[static_cast<size_t>(j - r0)] = amp[static_cast<size_t>(line_of[j])] * profile[j];
            s += g[static_cast<size_t>(j - r0)];
        }
        // With no usable model value there is nothing to share by, so the channel's net counts go
        // to no line.
        if (s == 0 || !std::isfinite(s)) continue;
        const double net = spec_net[x];
        for (int j = r0; j < r1; ++j) {
            const double gj = g[static_cast<size_t>(j - r0)];
            if (gj != 0) flat_counts[line_of[j]] += gj * net / s;
        }
    }
}

// Maximisation: the element amplitudes of pass q from the counts assigned (extrapolated
// during the first 24 passes), and whether the iteration has converged.
void BayesRun::update_amplitudes(int q)
{
    // Summed before the element loop, because that loop overwrites the counts of elements with a
    // given value.
    double ratio_counts = 0;
    if (any_ratio)
        for (int k = 0; k < n; ++k)
            if (ratio_flag[k])
                for (int l = 0; l < kLineSetSize; ++l) ratio_counts += counts[k][l];

    // The tolerance is tight while extrapolation is active and looser from pass 25 on, when only
    // plain steps remain.
    const double threshold = q < 25 ? 0.0001 : 0.005;
    // Starts out true from pass 3 on, and any single element below can reset it. At least three
    // passes are therefore run.
    converged = q >= 3;
    for (int k = 0; k < n; ++k) {
        double next = 0;
        for (int l = 0; l < kLineSetSize; ++l) next += counts[k][l];
        totals[k] = next;
        if (given[k] > 0) {
            // Elements with a given value do not follow the fit. With ratio flags they take their
            // share of the counts assigned to the flagged elements, otherwise exactly the given
            // value.
            next = (any_ratio && sum_given != 0) ? given[k] / sum_given * ratio_counts : given[k];
            // The value -1 marks a total that was imposed rather than summed from the spectrum.
            totals[k] = -1;
            for (int l = 0; l < kLineSetSize; ++l) counts[k][l] = intensities[k][l] * next;
        }
        const double prev = amplitudes[k];
        // A previous amplitude below 1 counts as no change, which also avoids dividing by zero.
        const double r = prev < 1 ? 0.0 : (next - prev) / prev;
        bool extrapolated = false;
        if (q < 25) {
            // A cycle takes three passes: wait, record the relative change, extrapolate. With
            // nonzero changes the extrapolation falls on passes 3, 6 and so on up to 24. A
            // recorded change of exactly 0 restarts the cycle.
            if (stored[k] == 0) {
                stored[k] = -1;
            } else if (stored[k] == -1) {
                stored[k] = r;
            } else {
                // The ratio of two successive relative changes shows how fast the steps shrink.
                // Capping it at 0.99 keeps the divisor below at 0.01 or more.
                const double quotient = std::min(0.99, r / stored[k]);
                if (std::fabs(r) > 0.0001) {
                    // Jumps ahead by part of the change still expected. With prev 1000, next 1050
                    // and a recorded change of 0.10, r is 0.05 and the quotient 0.5, so the step
                    // is 0.8 * 1050 * 0.05 / 0.5 = 84 and next becomes 1134. The clamp limits a
                    // step to ten times the amplitude.
                    const double step = std::clamp(0.8 * next * r / (1.0 - quotient),
                                                   -10.0 * std::fabs(next), 10.0 * std::fabs(next));
                    next += step;
                    extrapolated = true;
                }
                stored[k] = 0;
            }
        } else {
            stored[k] = r;
        }
        if (next < 1) {
            // An element above 200 is not dropped to the floor in one pass. It restarts at 100 and
            // forces another pass, so an overshooting extrapolation can still be corrected.
            if (prev > 200) {
                next = 100;
                converged = false;
            } else {
                next = 1;
            }
        }
        if (prev > 1 && std::fabs(next - prev) / prev > threshold) converged = false;
        // Also covers an amplitude sitting at the floor of 1, which the relative test above does
        // not examine. Its jump must stay within 2 to count as settled.
        if (extrapolated && std::fabs(next - prev) > 2.0 * std::sqrt(std::max(prev, 0.0)))
            converged = false;
        amplitudes[k] = next;
        for (int l = 0; l < kLineSetSize; ++l) {
            const size_t i = static_cast<size_t>(k) * kLineSetSize + l;
            // The next assign_counts works from these heights, so they have to follow each change
            // of the amplitude.
            amp[i] = next * norm[i];
        }
    }
}

}  // namespace

void Engine::BAYES_iteration(int first, int last, int n, double cutoff, double amplitudes[],
                             double totals[], double counts[][kLineSetSize], const std::int32_t z[],
                             const std::int32_t series[], const float positions[][kLineSetSize],
                             const float intensities[][kLineSetSize],
                             const float widths[][kLineSetSize], const double given[],
                             const bool ratio_flag[])
{
    (void)z;
    (void)series;
    if (!amplitudes || !totals || !counts || !positions || !intensities || !widths || !given ||
        !ratio_flag)
        return;
    n = detail::clamp_int(n, 0, kMaxExtraLines);
    // The clamped limits keep every access to spec_net inside the channel array.
    first = detail::clamp_int(first, 0, kChannels - 1);
    last = detail::clamp_int(last, 0, kChannels - 1);
    if (n == 0) return;

    BayesRun run(first, last, n, cutoff, amplitudes, totals, counts, positions, intensities, widths, given,
                 ratio_flag, spec_net);
    // The order matters: the line heights need the starting amplitudes, and the profile table
    // needs the norm and coef values.
    run.given_amplitudes();
    run.line_constants();
    run.profile_table();
    run.stored.assign(n, 0.0);
    // Reaching 50 passes ends the loop without a signal to the caller, who gets the amplitudes of
    // the last pass.
    for (int q = 1; q <= 50 && !run.converged; ++q) {
        run.assign_counts();
        run.update_amplitudes(q);
    }
}

void Engine::VERGLEICHSSPEKTRUM_P(double a, const float positions[kLineSetSize],
                                  const float intensities[kLineSetSize], const float widths[kLineSetSize],
                                  int first, int last, double cutoff, double out[]) const
{
    // The range is not clamped here. The caller must provide room for last - first + 1 values, and
    // out[0] belongs to channel first.
    if (!positions || !intensities || !widths || !out) return;
    for (int x = first; x <= last; ++x)
        out[x - first] = element_model_value(a, positions, intensities, widths, x, cutoff);
}

// model holds one row of last - first + 1 values per element, each computed from that element
// alone. What exceeds a row is therefore the net signal that this element does not explain.
void Engine::deconv_errors_from_model(int first, int last, int n, const double amplitudes[],
                                      const float positions[][kLineSetSize], const double model[],
                                      double err[]) const
{
    const size_t span = last >= first ? static_cast<size_t>(last - first + 1) : 0;
    for (int k = 0; k < n; ++k) {
        err[k] = 0;
        double limit = 0;
        const long c = detail::round_even(positions[k][0]);
        // If the first line lies outside the range, limit stays 0 and the weak-signal term below
        // adds nothing.
        if (c >= first && c <= last && c < kChannels && c >= 0 && spec_background[c] >= 0)
            limit = 3.0 * std::sqrt(static_cast<double>(spec_background[c]));
        // An element without a positive amplitude keeps error 0, and the division by the amplitude
        // below is avoided.
        if (!(amplitudes[k] > 0)) continue;
        const double* mk = model + static_cast<size_t>(k) * span;
        for (int x = first; x <= last; ++x) {
            const double m = mk[x - first];
            const double d = spec_net[x] - m;
            // The root of the unexplained counts is weighted by the element's share of its
            // amplitude in this channel. An excess of 100 with m 20 and amplitude 200 adds 10 * 20
            // / 200 = 1.
            if (d > 0) err[k] += std::sqrt(d) * m / amplitudes[k];
            // Model values under three times the root of the background add half of themselves.
            // With background 100 the limit is 30, and a value of 20 adds 10.
            if (m > 0 && m < limit) err[k] += m / 2.0;
        }
    }
}

void Engine::ENTFALTUNGSFEHLER_P(int first, int last, int n, double cutoff,
                                 const double amplitudes[], const float positions[][kLineSetSize],
                                 const float intensities[][kLineSetSize],
                                 const float widths[][kLineSetSize], double err[]) const
{
    if (!amplitudes || !positions || !intensities || !widths || !err) return;
    n = detail::clamp_int(n, 0, kMaxExtraLines);
    first = detail::clamp_int(first, 0, kChannels - 1);
    last = detail::clamp_int(last, 0, kChannels - 1);
    const size_t span = last >= first ? static_cast<size_t>(last - first + 1) : 0;
    // Rows start at zero, so elements skipped in the loop below still have a defined model.
    std::vector<double> model(static_cast<size_t>(n) * span, 0.0);
    for (int k = 0; k < n; ++k)
        if (amplitudes[k] > 0 && span > 0)
            VERGLEICHSSPEKTRUM_P(amplitudes[k], positions[k], intensities[k], widths[k], first, last, cutoff,
                                 &model[static_cast<size_t>(k) * span]);
    deconv_errors_from_model(first, last, n, amplitudes, positions, model.data(), err);
}

// The free functions forward to the object that engine() returns and leave all checks to the
// member functions.
void SET_EXTERN_NETTO_P(int n, const std::int32_t z[kMaxExtraLines],
                        const std::int32_t series[kMaxExtraLines],
                        const std::int32_t mode[kMaxExtraLines], const float intensity[kMaxExtraLines])
{
    engine().SET_EXTERN_NETTO_P(n, z, series, mode, intensity);
}
void RESET_EXTERN_NETTO_P() { engine().RESET_EXTERN_NETTO_P(); }
void IDENTEINGABE_START_C_TRANSFER_BACK_P(float out[kListSize])
{
    engine().IDENTEINGABE_START_C_TRANSFER_BACK_P(out);
}

}  // namespace orvane

namespace orvane {

// Returns true when at least one extra line was written, even one with intensity 0. With
// hint_check it also flags elements whose two estimates of the next series disagree strongly.
bool Engine::secondary_series_search(bool hint_check)
{
    if (!window_present || thin_film_mode) return false;
    normconc();
    bool entered = false;
    const int n = detail::clamp_int(element_count, 0, kListSize);
    const double gain = energy_gain;

    // The internal extra line of (z, series), appended when missing; nullptr when full.
    auto entry = [&](int z, int series) -> float* {
        const int used = std::min(extern_count + intern_count, kMaxExtraLines);
        // External rows are searched as well, so a matching one is reused instead of adding a
        // second row for the same element and series.
        for (int i = 0; i < used; ++i)
            if (extra_lines[i][0] == static_cast<float>(z) && extra_lines[i][1] == static_cast<float>(series))
                return extra_lines[i];
        if (used >= kMaxExtraLines) return nullptr;
        ++intern_count;
        float* e = extra_lines[used];
        e[0] = static_cast<float>(z);
        e[1] = static_cast<float>(series);
        e[2] = 0;
        e[3] = 0;
        return e;
    };

    for (int i = 1; i <= n; ++i) {
        ElementEntry& el = element_list[i];
        const int z = el.z;
        // Only series 1 and 2 have a next series handled here, so next is 2 or 3 below.
        if (z <= 10 || z > kMaxZ || (el.series != 1 && el.series != 2)) continue;
        if (el.series == 1 && z >= 73 && model_version >= 7) continue;
        const int next = el.series + 1;
        const double ec = kant_energy(z, next);
        // Also rejects a zero or NaN energy.
        if (!(ec > 0.1 && ec <= 3.0)) continue;

        int line = next == 2 ? 6 : 18;
        // Falls back to a second line of the same series when the first has no energy for this
        // element.
        if (line_energy(z, line) == 0) line = next == 2 ? 9 : 19;
        const int c = energy_channel(line_energy(z, line));
        // Scales the background under the line from one channel to 20 eV. With a gain of 0.01 and
        // 50 counts per channel this is 2 * 50 = 100.
        const double bkg = (gain > 0 && c >= 0 && c < kChannels) ? 0.02 / gain * spec_background[c] : 0.0;

        // Generation factor of the next series, with the entry's series changed for the call.
        float edges[kListSize] = {}, weighted[kListSize] = {}, factors[kListSize] = {};
        edges[i - 1] = static_cast<float>(ec);
        const std::int32_t own = el.series;
        el.series = next;
        line_generation_factor(i, edges, weighted, factors);
        // Must be restored before going on, since the test for heavy elements in L further down
        // reads el.series again.
        el.series = own;

        double x = factors[i - 1] * bkg;
        const double m = el.series_work[next];
        const double r = static_cast<double>(result_error_sys[i]) + result_error_stat[i];
        // With a larger error the estimate moves towards the measured value m, in proportion to
        // the error and the concentration. For x 100, m 300, r 0.15 and concentration 0.25 it
        // becomes 100 + 200 * 0.75 * 0.5 = 175. Both factors stop at 1, so a positive
        // concentration never carries x past m.
        if (r > 0.1 && x < m)
            x += (m - x) * std::min(1.0, r / 0.2) * std::min(1.0, result_conc[i] / 0.5);

        if (m > 1) {
            // In these two modes the value is also written to deconv_a. In other modes the same
            // energies fall through to the branch below.
            if (ec >= 1.0 && ec < 3.0 && 1.1 * x < m && (magicid_running || deconv_group_mode)) {
                if (float* e = entry(z, next)) {
                    const double v = 1.1 * x < 1 ? 0.0 : 1.1 * x;
                    e[3] = static_cast<float>(v);
                    el.deconv_a[next] = static_cast<float>(v);
                    entered = true;
                }
            } else if (ec > 0.26 && 1.5 * x < m) {
                double v;
                const double conc = el.conc;
                if (conc <= 0.1) v = 1.5 * x;
                else if (conc < 0.6) {
                    // Blends from 1.5 * x at concentration 0.1 to m at 0.6. At 0.35 the weight is
                    // 0.5, so x 100 and m 300 give 150 + 75 = 225.
                    const double w = (0.6 - conc) / 0.5;
                    v = (1.0 - w) * m + w * 1.5 * x;
                } else v = m;
                if (float* e = entry(z, next)) {
                    e[3] = static_cast<float>(v < 1 ? 0.0 : v);
                    entered = true;
                }
            }
        }

        if (hint_check && !magicid_running && n > 1 && m > 1 && ec > 0.75 && el.conc > 0.01) {
            double limit = ec > 0.85 ? 5.0 : 10.0;
            if (beam_energy > 21.0f) limit *= 1.3;
            // The hint is set when m and x differ by more than the factor limit in either
            // direction. With limit 5 and x 100 that means m below 20 or above 500, and above beam
            // energy 21 the factor becomes 6.5.
            if (m * limit < x || x < m / limit) result_hint[i] = 5;
        }

        // N lines of a heavy element analysed in L (they sit in the K slots, series 1):
        // X = 1.3761385e-5 (U - 1)^0.67 / Z^2 x 1084208.81787 x B, U = E0 / E(N7), B the
        // background per 20 eV under the first N line; at most the counts of the element's
        // series 1 (plus carbon's for Z 76..85, whose lines lie under carbon K).
        if (z > 72 && el.series == 2) {
            const double en7 = kant_energy(z, 4);
            const double u = en7 > 0 ? beam_energy / en7 : 0.0;
            if (en7 > 0 && u > 1 && gain > 0) {
                float pos[kLineSetSize] = {}, inten[kLineSetSize] = {}, width[kLineSetSize] = {};
                std::int32_t nseries = 4;
                PEAK_MODEL(z, nseries, pos, inten, width, false);
                const long cn = detail::round_even(pos[0]);
                // A first line outside the spectrum gives background 0, which leads to an
                // intensity of 0.
                const double b = (cn >= 0 && cn < kChannels) ? 0.02 / gain * spec_background[cn] : 0.0;
                double xn = 1.3761385e-5 * std::pow(u - 1, 0.67) / (static_cast<double>(z) * z) * 1084208.81787 * b;
                double bound = el.series_work[1];
                if (z >= 76 && z <= 85)
                    for (int j = 1; j <= n; ++j)
                        if (element_list[j].z == 6) {
                            bound += element_list[j].series_work[1];
                            // Only the first carbon entry in the list raises the bound.
                            break;
                        }
                xn = std::min(xn, bound);
                // Values below one count are stored as 0, but the row is still entered.
                if (!std::isfinite(xn) || xn < 1) xn = 0;
                if (float* e = entry(z, 1)) {
                    e[3] = static_cast<float>(xn);
                    entered = true;
                }
            }
        }
    }
    return entered;
}

}  // namespace orvane
