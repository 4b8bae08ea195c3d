// The deconvolution driver: the net spectrum (working spectrum minus background and the
// detector artefact parts) is split, group by group of overlapping element series, into
// the series' net intensities, which are written back into the element list. With
// `finish` the model of the working spectrum (background + every series + artefact parts)
// is left in spec_second. The working spectrum itself is never changed.
//
// The comparison spectra of every series are built for all methods (they give the error
// estimate and the model); the method-3 test they would feed changes nothing, so there is none.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace orvane {

using detail::clamp_int;
using detail::round_even;
using detail::kGaussNorm;
using detail::kGaussWidth;

// Solves M a = r (n x n, row-major, n <= 90) by Gaussian elimination with partial
// pivoting. Returns false when a pivot is below 1e-12 x its row's norm or a value is not
// finite.
bool Engine::diagonalisierung(int n, std::vector<double>& m, std::vector<double>& r, std::vector<double>& a) const
{
    a.assign(static_cast<size_t>(n), 0.0);
    for (double v : m)
        if (!std::isfinite(v)) return false;
    for (double v : r)
        if (!std::isfinite(v)) return false;
    std::vector<double> row_norm(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) row_norm[i] = std::max(row_norm[i], std::fabs(m[i * n + j]));
    for (int i = 0; i < n; ++i) {
        int p = i;
        for (int j = i + 1; j < n; ++j)
            if (std::fabs(m[j * n + i]) > std::fabs(m[p * n + i])) p = j;
        if (p != i) {
            for (int k = 0; k < n; ++k) std::swap(m[i * n + k], m[p * n + k]);
            std::swap(r[i], r[p]);
            std::swap(row_norm[i], row_norm[p]);
        }
        const double piv = m[i * n + i];
        if (!(std::fabs(piv) >= 1e-12 * row_norm[i]) || piv == 0) return false;
        for (int j = i + 1; j < n; ++j) {
            const double f = m[j * n + i] / piv;
            if (f == 0) continue;
            for (int k = i; k < n; ++k) m[j * n + k] -= f * m[i * n + k];
            r[j] -= f * r[i];
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = r[i];
        for (int k = i + 1; k < n; ++k) s -= m[i * n + k] * a[k];
        a[i] = s / m[i * n + i];
        if (!std::isfinite(a[i])) return false;
    }
    return true;
}

void Engine::measure_artefact_parts(int c10)
{
    const int L = clamp_int(spectrum_last_channel, 0, kChannels - 1);
    pileup_keep = true;
    std::memcpy(spec_uncorrected, spec_work, sizeof(spec_work));
    if (!escape_model_valid && !escape_on) {
        const bool was = escape_on;
        ESCAPE_CORRECTION_P();
        escape_model_valid = true;
        for (int c = 1; c <= c10 && c < kChannels; ++c)
            escape_part[c] = std::max(0.0f, spec_uncorrected[c] - spec_work[c]);
        for (int c = c10 + 1; c <= L; ++c) escape_part[c] = 0;
        std::memcpy(spec_work, spec_uncorrected, sizeof(spec_work));
        escape_on = was;
    }
    if (!shelf_tail_model_valid && (!shelf_on || !tail_on)) {
        const bool shelf_was = shelf_on, tail_was = tail_on;
        if (!shelf_on) SHELF_CORRECTION_P(shelf_factor);
        if (!tail_on) TAIL_CORRECTION_P(tail_factor);
        shelf_tail_model_valid = true;
        for (int c = 1; c <= L; ++c) shelf_tail_part[c] = std::max(0.0f, spec_uncorrected[c] - spec_work[c]);
        std::memcpy(spec_work, spec_uncorrected, sizeof(spec_work));
        shelf_on = shelf_was;
        tail_on = tail_was;
    }
    pileup_keep = false;
}

bool Engine::IDENTEINGABE_P(DeconvLineInput& in, bool group_mode, std::vector<int>& group)
{
    group.clear();
    auto& cand = in.series;
    if (!in.prepared) {
        in.prepared = true;
        const bool n_rule = model_version >= 7 && !thin_film_mode;
        const double e_last = channel_energy(std::max(work_last_channel, 0));
        auto find_or_model = [&](int z, int s) -> int {
            if (z < 1 || z > kMaxZ) return -1;
            if (s == 1 && z >= 73 && n_rule) s = 4;
            for (size_t k = 0; k < cand.size(); ++k)
                if (cand[k].z == z && cand[k].series == s) return static_cast<int>(k);
            DeconvSeries sl;
            sl.z = z;
            sl.series = s;
            std::int32_t code = s;
            PEAK_MODEL(z, code, sl.pos, sl.inten, sl.width, false);
            const double edge = kant_energy(z, s);
            const bool excited = edge > 0 && edge < beam_energy && (gain_was_negative || edge < e_last);
            for (int l = 0; l < kLineSetSize; ++l)
                if (sl.pos[l] > 0 && sl.inten[l] > 0 && std::isfinite(sl.pos[l]) && sl.pos[l] < kChannels) {
                    const long p = round_even(sl.pos[l]);
                    if (!sl.usable) sl.lo = sl.hi = p;
                    sl.usable = true;
                    sl.lo = std::min(sl.lo, p);
                    sl.hi = std::max(sl.hi, p);
                }
            sl.usable = sl.usable && excited && code != 0;
            cand.push_back(sl);
            return static_cast<int>(cand.size() - 1);
        };
        const int n_list = clamp_int(element_count, 0, kListSize);
        for (int i = 1; i <= n_list; ++i) {
            const ElementEntry& e = element_list[i];
            if (group_mode || method == 1) {
                for (int s = 1; s <= 3; ++s) in.starts.push_back(find_or_model(e.z, s));
            } else {
                in.starts.push_back(find_or_model(e.z, e.series));
            }
        }
        const int extra_used = std::min(extern_count + intern_count, kMaxExtraLines);
        for (int x = 0; x < extra_used; ++x)
            in.starts.push_back(
                find_or_model(static_cast<int>(extra_lines[x][0]), static_cast<int>(extra_lines[x][1])));
        for (int i = 1; i <= n_list; ++i)
            for (int s = 1; s <= 3; ++s) in.scan.push_back(find_or_model(element_list[i].z, s));
        in.taken.assign(cand.size(), false);
        // A series without a usable line (or not excited) is never deconvolved.
        for (size_t k = 0; k < cand.size(); ++k)
            if (!cand[k].usable) in.taken[k] = true;
    }

    // The first series not yet taken starts a group.
    int start = -1;
    for (int k : in.starts)
        if (k >= 0 && !in.taken[k]) {
            start = k;
            break;
        }
    if (start < 0) return false;
    group.push_back(start);
    in.taken[start] = true;
    long glo = cand[start].lo, ghi = cand[start].hi;
    auto widen = [&](long c) {
        const double e = channel_energy(static_cast<int>(std::clamp<long>(c, 0, kChannels - 1)));
        const double f = halbwertsb(static_cast<float>(e));
        return (e <= 0.6 ? 4.0 : 3.0) * (std::isfinite(f) ? f : 0.0);
    };
    bool grew = true;
    while (grew && group.size() < kMaxExtraLines) {
        grew = false;
        const double a = glo - widen(glo), b = ghi + widen(ghi);
        for (int k : in.scan) {
            if (k < 0 || in.taken[k]) continue;
            if (cand[k].hi < a || cand[k].lo > b) continue;
            in.taken[k] = true;
            group.push_back(k);
            glo = std::min(glo, cand[k].lo);
            ghi = std::max(ghi, cand[k].hi);
            grew = true;
            break;
        }
    }
    return true;
}

bool Engine::Arbeitsbereich(const DeconvLineInput& in, const std::vector<int>& group, int& first, int& last,
                            double& cutoff) const
{
    first = last = 0;
    cutoff = 1.0;
    double lo = 10000, hi = -1;
    for (int k : group) {
        if (k < 0 || static_cast<size_t>(k) >= in.series.size()) continue;
        const DeconvSeries& sl = in.series[static_cast<size_t>(k)];
        for (int l = 0; l < kLineSetSize; ++l)
            if (sl.pos[l] > 0 && sl.inten[l] > 0) {
                lo = std::min<double>(lo, sl.pos[l]);
                hi = std::max<double>(hi, sl.pos[l]);
            }
    }
    if (hi < lo) return false;
    auto width_at = [&](double c) {
        if (gain_was_negative) return 2.0 * wds_peak_width;
        const double f = halbwertsb(channel_energy(clamp_int(round_even(c), 0, kChannels - 1)));
        return 2.0 * (std::isfinite(f) ? f : 0.0);
    };
    const int L = clamp_int(spectrum_last_channel, 0, kChannels - 1);
    const int c006 = std::max(1, energy_channel(0.06f));
    const double wlo = width_at(lo), whi = width_at(hi);
    cutoff = whi > 0 ? whi : 1.0;
    // The lines' channels follow the calibration handed over and may lie anywhere.
    first = static_cast<int>(detail::clamp_channel(std::floor(lo - wlo) - 1, std::max(c006, 1), kChannels - 1));
    last = static_cast<int>(detail::clamp_channel(std::ceil(hi + whi) + 1, 0, std::min(L, kChannels - 1)));
    return last >= first;
}

// One run of BAYES_DECONV_P: its settings and what its steps hand on to each other.
struct Engine::DeconvRun {
    bool group_mode = false;
    bool finish = false;
    bool with_artefacts = false;
    int L = 0;                       // last channel of the spectrum
    int c10 = 1;                     // last channel of the escape part
    std::vector<float> entry_work;   // spec_work on entry, restored at the end
    std::vector<float> w;            // spec_work shifted, with the artefact parts taken off
    bool sub_escape = false;         // the escape part was taken off w
    bool sub_shelf = false;          // the shelf/tail part was taken off w
    std::vector<double> bkg;         // display background with the low-energy linear part
    int n_list = 0;
    DeconvLineInput input;
    bool n_rule = false;             // series 1 of Z >= 73 is modelled as series 4
    int extra_used = 0;
    std::vector<double> model;       // every group's series, over the whole spectrum
    std::vector<int> group;          // the current group (indices into input.series)
};

// One group of overlapping series: its work region, line sets, given values and results.
// Arrays hold one entry per series, or kLineSetSize entries per series.
struct Engine::DeconvGroup {
    using LineSet = const float (*)[kLineSetSize];
    int n = 0;
    int first = 0, last = 0;
    double cutoff = 1.0;
    std::vector<std::int32_t> zs, ss;
    std::vector<float> pos, inten, width;
    std::vector<double> given;
    std::unique_ptr<bool[]> ratio;
    std::vector<double> amp;
    std::vector<double> totals, counts;
    std::vector<double> err;
    LineSet P(int g) const { return reinterpret_cast<LineSet>(&pos[g * kLineSetSize]); }
};

// 1. The run's settings; the list's deconvolution results and the internal extra lines
// are dropped when the group mode changes.
void Engine::deconv_settings(const DeconvRun& run, int option)
{
    const bool group_mode = run.group_mode;
    deconv_option = std::max(0, option);
    deconv_finish = run.finish;
    deconv_with_artefacts = run.with_artefacts;
    if (!deconv_group_mode_known || deconv_group_mode != group_mode) {
        intern_count = 0;
        for (int i = 1; i <= kListSize; ++i) {
            ElementEntry& e = element_list[i];
            for (float* f : {e.deconv_a, e.series_work, e.deconv_b, e.net_intensity, e.series_error,
                             e.deconv_d, e.series_scale})
                std::fill(f, f + 4, 0.0f);
        }
        deconv_group_mode_known = true;
        deconv_group_mode = group_mode;
    }
    drop_internal_lines_of_unlisted();
}

// The internal extra lines are the secondary series of listed elements; one whose element has
// left the list would keep that element's lines in the model (a removed chromium's L lines on
// oxygen K). It goes, and the internal lines behind it move up. The host's external lines stay.
void Engine::drop_internal_lines_of_unlisted()
{
    const int first = clamp_int(extern_count, 0, kMaxExtraLines);
    const int end = clamp_int(extern_count + intern_count, first, kMaxExtraLines);
    int kept = first;
    for (int x = first; x < end; ++x) {
        if (list_position(static_cast<int>(extra_lines[x][0])) == 0) continue;
        if (kept != x) std::copy(extra_lines[x], extra_lines[x] + 4, extra_lines[kept]);
        ++kept;
    }
    intern_count = kept - first;
}

// 2. Artefact parts, measured on spec_work and restored; the shift and the
// subtractions act on a copy only.
void Engine::deconv_artefact_free_copy(DeconvRun& run)
{
    run.L = clamp_int(spectrum_last_channel, 0, kChannels - 1);
    const int L = run.L;
    const double gain = energy_gain;
    int& c10 = run.c10;
    c10 = 1;
    if (gain > 0) c10 = clamp_int(detail::trunc_i32(10.0 / gain), 1, std::max(L, 1));

    run.entry_work.assign(spec_work, spec_work + kChannels);
    const std::vector<float>& entry_work = run.entry_work;
    if (run.with_artefacts && !(escape_model_valid && shelf_tail_model_valid)) measure_artefact_parts(c10);
    std::vector<float>& w = run.w;
    w.assign(spec_work, spec_work + kChannels);
    if (!gain_was_negative) {
        if (!shift_on) {
            const bool keep = pileup_keep;
            pileup_keep = true;
            SHIFT_CORRECTION_P(shift_factor);
            shift_on = false;
            pileup_keep = keep;
            w.assign(spec_work, spec_work + kChannels);
            std::copy(entry_work.begin(), entry_work.end(), spec_work);
        }
        if (!escape_on && escape_model_valid)
            for (int c = 1; c <= c10 && c < kChannels; ++c) w[c] -= escape_part[c];
        if ((!shelf_on || !tail_on) && shelf_tail_model_valid)
            for (int c = 1; c <= L; ++c) w[c] -= shelf_tail_part[c];
    }
    run.sub_escape = !gain_was_negative && !escape_on && escape_model_valid;
    run.sub_shelf = !gain_was_negative && (!shelf_on || !tail_on) && shelf_tail_model_valid;
}

// 3. Net spectrum over the display background (with the low-energy linear part).
void Engine::deconv_net_spectrum(DeconvRun& run)
{
    const int L = run.L;
    const std::vector<float>& w = run.w;
    std::vector<double>& bkg = run.bkg;
    bkg.assign(kChannels, 0.0);
    for (int c = 0; c < kChannels; ++c) {
        bkg[c] = spec_background[c];
        if (low_energy_linear) bkg[c] += low_energy_linear_part[c];
        if (!std::isfinite(bkg[c])) bkg[c] = 0;
    }
    std::fill(std::begin(spec_net), std::end(spec_net), 0.0f);
    for (int c = 1; c <= L - 1; ++c) {
        const double v = static_cast<double>(w[c]) - bkg[c];
        spec_net[c] = v > 0 ? detail::finite_float(v) : 0.0f;
    }
    work_last_channel = L - 1;
}

// The list's series results before the groups are deconvolved.
void Engine::deconv_clear_list_results(DeconvRun& run)
{
    run.n_list = clamp_int(element_count, 0, kListSize);
    const int n_list = run.n_list;
    for (int i = 1; i <= n_list; ++i) {
        ElementEntry& e = element_list[i];
        for (float* f : {e.deconv_a, e.series_work, e.net_intensity, e.series_error, e.deconv_d, e.series_scale})
            std::fill(f, f + 4, 0.0f);
        // No evidence yet: amplitude 0, relative error 1.
        for (int s = 1; s <= 3; ++s) e.deconv_b[s] = 1.0f;
        e.deconvolved = false;
    }
}

// The line sets of the group's series and the values given for them by the extra lines
// (a given total, or a ratio among the ratio-flagged series).
void Engine::deconv_group_lines(const DeconvRun& run, DeconvGroup& grp)
{
    const int n = grp.n;
    const auto& cand = run.input.series;
    const std::vector<int>& group = run.group;
    const bool n_rule = run.n_rule;
    const int extra_used = run.extra_used;
    grp.zs.assign(n, 0);
    grp.ss.assign(n, 0);
    std::vector<std::int32_t>& zs = grp.zs;
    std::vector<std::int32_t>& ss = grp.ss;
    grp.pos.assign(static_cast<size_t>(n) * kLineSetSize, 0.0f);
    grp.inten.assign(grp.pos.size(), 0.0f);
    grp.width.assign(grp.pos.size(), 0.0f);
    std::vector<float>& pos = grp.pos;
    std::vector<float>& inten = grp.inten;
    std::vector<float>& width = grp.width;
    grp.given.assign(n, 0.0);
    std::vector<double>& given = grp.given;
    grp.ratio.reset(new bool[static_cast<size_t>(n)]());
    bool* const ratio = grp.ratio.get();
    for (int g = 0; g < n; ++g) {
        const DeconvSeries& sl = cand[group[g]];
        zs[g] = sl.z;
        ss[g] = sl.series;
        std::copy(sl.pos, sl.pos + kLineSetSize, &pos[g * kLineSetSize]);
        std::copy(sl.inten, sl.inten + kLineSetSize, &inten[g * kLineSetSize]);
        std::copy(sl.width, sl.width + kLineSetSize, &width[g * kLineSetSize]);
        for (int x = 0; x < extra_used; ++x) {
            if (static_cast<int>(extra_lines[x][0]) != sl.z) continue;
            int es = static_cast<int>(extra_lines[x][1]);
            if (es == 1 && sl.z >= 73 && n_rule) es = 4;
            if (es != sl.series) continue;
            const int mode = static_cast<int>(extra_lines[x][2]);
            double v = std::max(0.001, static_cast<double>(extra_lines[x][3]));
            if (!std::isfinite(v)) v = 0.001;
            if ((mode == 1 || mode == 3) && sl.inten[0] > 0) {
                double further = 0;
                for (int l = 1; l < kLineSetSize; ++l) further += sl.inten[l];
                v *= 1.0 + further / sl.inten[0];
            }
            given[g] = v;
            if (mode == 2 || mode == 3) ratio[g] = true;
        }
    }
}

// Start amplitudes from one equation per series at its first line's channel.
void Engine::deconv_start_amplitudes(DeconvGroup& grp)
{
    const int n = grp.n, first = grp.first, last = grp.last;
    const double cutoff = grp.cutoff;
    const std::vector<float>& pos = grp.pos;
    const std::vector<float>& inten = grp.inten;
    const std::vector<float>& width = grp.width;
    double range_net = 0;
    for (int x = first; x <= last; ++x) range_net += spec_net[x];
    grp.amp.assign(n, 1.0);
    std::vector<double>& amp = grp.amp;
    {
        std::vector<double> m(static_cast<size_t>(n) * n, 0.0), rhs(n, 0.0), sol;
        for (int i = 0; i < n; ++i) {
            double p0 = pos[i * kLineSetSize];
            if (!(p0 > 0))
                for (int l = 0; l < kLineSetSize && !(p0 > 0); ++l) p0 = pos[i * kLineSetSize + l];
            const int x = clamp_int(round_even(p0), 0, kChannels - 1);
            rhs[i] = spec_net[x];
            for (int j = 0; j < n; ++j)
                for (int l = 0; l < kLineSetSize; ++l) {
                    const double p = pos[j * kLineSetSize + l], wd = width[j * kLineSetSize + l];
                    const double in = inten[j * kLineSetSize + l];
                    if (!(wd > 0) || !(p > 0) || !(std::fabs(x - p) < cutoff)) continue;
                    m[i * n + j] += kGaussNorm * in / wd * std::exp(-(x - p) * (x - p) / (kGaussWidth * wd * wd));
                }
        }
        if (diagonalisierung(n, m, rhs, sol)) {
            double sum = 0;
            for (int i = 0; i < n; ++i) {
                amp[i] = sol[i] < 1 ? 20.0 : sol[i];
                sum += amp[i];
            }
            if (sum > 0 && range_net > 0)
                for (double& a : amp) a *= range_net / sum;
        }
    }
}

// The expectation-maximisation split of the group's net counts.
void Engine::deconv_iteration(DeconvGroup& grp)
{
    const int n = grp.n;
    grp.totals.assign(n, 0.0);
    grp.counts.assign(static_cast<size_t>(n) * kLineSetSize, 0.0);
    BAYES_iteration(grp.first, grp.last, n, grp.cutoff, grp.amp.data(), grp.totals.data(),
                    reinterpret_cast<double(*)[kLineSetSize]>(grp.counts.data()), grp.zs.data(), grp.ss.data(),
                    grp.P(0), reinterpret_cast<const float(*)[kLineSetSize]>(grp.inten.data()),
                    reinterpret_cast<const float(*)[kLineSetSize]>(grp.width.data()), grp.given.data(),
                    grp.ratio.get());
}

// The series' totals of an evaluation, from the counts themselves: the amplitudes under
// which the group's line model over the background is most likely for the working
// spectrum's counts (Poisson), started from the split's. In the split every channel within
// reach of a series' lines gives that series its net counts, cut at zero, in full: the
// series' total is the sum of the cut net counts over all its lines' windows, so the upper
// half of the counting noise of each background channel under the flanks of many weak
// lines (a heavy element's L or M family) adds to it, and every error of the background
// there counts several times over. Weighted by the likelihood a channel counts by how much
// of it the series explains, and no count is cut. Series held at a given value keep it.
void Engine::deconv_likelihood_totals(const DeconvRun& run, DeconvGroup& grp)
{
    constexpr int kSweeps = 10;
    const int n = grp.n, first = grp.first, last = grp.last;
    if (n <= 0 || last < first) return;
    const size_t span = static_cast<size_t>(last - first + 1);
    std::vector<int> free_k;
    for (int g = 0; g < n; ++g)
        if (grp.given[g] == 0) free_k.push_back(g);
    const int m = static_cast<int>(free_k.size());
    if (m == 0) return;
    // Per channel: the counts, the fixed part of the model (background and held series)
    // and each free series' line model per unit amplitude.
    std::vector<double> y(span), fixed(span), prof(static_cast<size_t>(m) * span, 0.0);
    for (size_t r = 0; r < span; ++r) {
        const int x = first + static_cast<int>(r);
        y[r] = std::max(0.0, static_cast<double>(run.w[x]));
        fixed[r] = std::max(0.0, run.bkg[x]);
    }
    for (int g = 0, k = 0; g < n; ++g) {
        const bool held = grp.given[g] != 0;
        for (size_t r = 0; r < span; ++r) {
            const double v = element_model_value(held ? grp.amp[g] : 1.0, grp.P(g)[0], &grp.inten[g * kLineSetSize],
                                                 &grp.width[g * kLineSetSize], first + static_cast<int>(r), grp.cutoff);
            if (held) fixed[r] += v;
            else prof[static_cast<size_t>(k) * span + r] = v;
        }
        if (!held) ++k;
    }
    std::vector<double> a(m), mu(fixed);
    for (int k = 0; k < m; ++k) {
        a[k] = std::max(1.0, grp.amp[free_k[k]]);
        for (size_t r = 0; r < span; ++r) mu[r] += a[k] * prof[static_cast<size_t>(k) * span + r];
    }
    // One series at a time, the others held: where the counts tell overlapping series apart
    // the sweeps reach the most likely totals together; where they cannot (lines on each
    // other's lines) the shares stay near the split's.
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        double moved = 0;
        for (int k = 0; k < m; ++k) {
            const double* pk = &prof[static_cast<size_t>(k) * span];
            // The change of the log-likelihood (Poisson) when series k moves by d.
            auto gain = [&](double d) {
                double l = 0;
                for (size_t r = 0; r < span; ++r)
                    if (pk[r] > 0) l += y[r] * std::log((mu[r] + d * pk[r]) / mu[r]) - d * pk[r];
                return l;
            };
            for (int it = 0; it < 20; ++it) {
                double g = 0, h = 0;
                for (size_t r = 0; r < span; ++r) {
                    if (!(pk[r] > 0)) continue;
                    const double q = y[r] / mu[r];
                    g += pk[r] * (q - 1);
                    h += pk[r] * pk[r] * q / mu[r];
                }
                if (!(h > 0) || !std::isfinite(g)) break;
                // A Newton step, halved until the likelihood does not fall; the total stays
                // at 1 or more, the split's floor.
                double d = std::max(1.0, a[k] + g / h) - a[k];
                int half = 0;
                while (half < 12 && !(gain(d) >= 0)) {
                    d *= 0.5;
                    ++half;
                }
                if (half == 12) break;
                a[k] += d;
                for (size_t r = 0; r < span; ++r) mu[r] += d * pk[r];
                const double rel = std::fabs(d) / std::max(1.0, a[k]);
                moved = std::max(moved, rel);
                if (rel <= 1e-5) break;
            }
        }
        if (moved <= 1e-5) break;
    }
    for (int k = 0; k < m; ++k) grp.amp[free_k[k]] = a[k];
}

// Group mode: each series re-shaped from its reference entries.
void Engine::deconv_reshape_from_reference(DeconvGroup& grp)
{
    const int n = grp.n;
    std::vector<double>& counts = grp.counts;
    std::vector<double>& amp = grp.amp;
    for (int g = 0; g < n; ++g) {
        const double* c = &counts[g * kLineSetSize];
        const float* in = &grp.inten[g * kLineSetSize];
        const float* ps = &grp.pos[g * kLineSetSize];
        const bool m_series = grp.ss[g] == 3;
        int ref = 0, from = 0;
        double total = 0, cref = 0, iref = 0;
        if (in[0] == 0) {
            if (m_series) ref = in[3] > in[1] ? 3 : 1;
            else ref = in[8] > in[3] ? 8 : 3;
            cref = c[ref];
            iref = in[ref];
        } else if (!m_series) {
            ref = 0;
            cref = c[0] + c[1];
            iref = in[0] + in[1];
            from = 2;
            total = cref;
            if (in[3] > in[0] || in[8] > in[0]) {
                ref = (in[8] > in[0] && in[8] > in[3]) ? 8 : 3;
                cref = c[ref];
                iref = in[ref];
                from = 0;
                total = 0;
            }
        } else {
            cref = c[0];
            iref = in[0];
            from = 1;
            total = cref;
            if (in[1] > in[0] || in[3] > in[0]) {
                ref = (in[3] > in[0] && in[3] > in[1]) ? 3 : 1;
                cref = c[ref];
                iref = in[ref];
                from = 0;
                total = 0;
            }
        }
        std::vector<double> nc(c, c + kLineSetSize);
        for (int l = from; l < kLineSetSize; ++l) {
            nc[l] = (ps[l] > 0 && iref > 1e-30) ? cref * in[l] / iref : 0.0;
            total += nc[l];
        }
        std::copy(nc.begin(), nc.end(), &counts[g * kLineSetSize]);
        if (std::isfinite(total)) amp[g] = total;
    }
}

// Line intensities from the counts the iteration assigned.
void Engine::deconv_line_intensities(DeconvGroup& grp)
{
    const int n = grp.n;
    const std::vector<double>& counts = grp.counts;
    std::vector<float>& inten = grp.inten;
    for (int g = 0; g < n; ++g) {
        double s = 0;
        for (int l = 0; l < kLineSetSize; ++l) s += counts[g * kLineSetSize + l];
        for (int l = 0; l < kLineSetSize; ++l)
            inten[g * kLineSetSize + l] =
                s > 0 ? detail::finite_float(counts[g * kLineSetSize + l] / s) : 0.0f;
    }
}

// Comparison spectra of the group's series; they give the error estimate and the
// model of the result spectrum.
void Engine::deconv_comparison_spectra(DeconvRun& run, DeconvGroup& grp)
{
    const int n = grp.n, first = grp.first, last = grp.last;
    const size_t span = static_cast<size_t>(last - first + 1);
    std::vector<double> compare(static_cast<size_t>(n) * span, 0.0);
    for (int g = 0; g < n; ++g)
        VERGLEICHSSPEKTRUM_P(grp.amp[g], grp.P(g)[0], &grp.inten[g * kLineSetSize], &grp.width[g * kLineSetSize],
                             first, last, grp.cutoff, &compare[static_cast<size_t>(g) * span]);
    grp.err.assign(n, 0.0);
    deconv_errors_from_model(first, last, n, grp.amp.data(), grp.P(0), compare.data(), grp.err.data());
    for (int g = 0; g < n; ++g)
        for (int x = first; x <= last; ++x) run.model[x] += compare[static_cast<size_t>(g) * span + (x - first)];
}

// Write-back into every list record of the series' element.
void Engine::deconv_write_back(const DeconvRun& run, const DeconvGroup& grp)
{
    const int n = grp.n, n_list = run.n_list;
    for (int g = 0; g < n; ++g) {
        const int sg = grp.ss[g] == 4 ? 1 : grp.ss[g];
        if (sg < 1 || sg > 3) continue;
        for (int i = 1; i <= n_list; ++i) {
            if (element_list[i].z != grp.zs[g]) continue;
            deconv_write_record(run, grp, g, sg, i);
        }
    }
}

// Series g of the group (series sg, 1..3) into list record i.
void Engine::deconv_write_record(const DeconvRun& run, const DeconvGroup& grp, int g, int sg, int i)
{
    const float* in = &grp.inten[g * kLineSetSize];
    ElementEntry& rec = element_list[i];
    double I = grp.amp[g];
    const double T = grp.totals[g];
    double e = grp.err[g];
    if (method == 1) deconv_transmission_correction(run.input.series[run.group[g]].inten, in, sg, i, I);
    if (method >= 2 && I <= 1) I = 0.01;
    rec.deconv_a[sg] = detail::finite_float(I);
    if (T >= 0) rec.series_work[sg] = detail::finite_float(T);
    if (grp.given[g] != 0) e = 0;
    rec.deconv_b[sg] = I > 0 ? detail::finite_float((std::sqrt(I) + e) / I) : 0.0f;
    if (sg == rec.series || (rec.series == 1 && grp.ss[g] == 4)) rec.deconvolved = true;
    const double net = sg == 3 ? in[0] * I : (in[0] + in[1]) * I;
    rec.net_intensity[sg] = detail::finite_float(net);
    double dd;
    if (sg == 1) dd = in[2] + in[3] + in[4];
    else if (sg == 2) dd = in[2] + in[4] + in[5] + in[8] + in[9];
    else dd = in[2];
    rec.deconv_d[sg] = detail::finite_float(dd * I);
    const double N = rec.net_intensity[sg];
    if (!puzaf_quant_off) rec.series_error[sg] = N > 0 ? detail::finite_float((std::sqrt(N) + e) / N) : 0.0f;
    if (!magicid_running && sg == rec.series && rec.deconv_a[sg] > 0) deconv_artefact_errors(rec, sg);
}

// Method 1: the series' intensity I corrected for its lines' transmission factors, and
// the record's series scale from the modelled (start) intensities.
void Engine::deconv_transmission_correction(const float* start, const float* in, int sg, int i, double& I)
{
    ElementEntry& rec = element_list[i];
    const int o = sg == 1 ? 0 : (sg == 2 ? 5 : 17);
    auto factor = [&](int line) { return element_lines[i][line].transmission; };
    const double t1 = factor(o + 1);
    if (t1 > 0)
        for (int j = 2; j <= kLineSetSize && o + j <= kLineCount; ++j) {
            const double v = in[j - 1] * I;
            if (v > 0) I += v - v * factor(o + j) / t1;
        }
    double num = 0;
    for (int j = 1; j <= kLineSetSize && o + j <= kLineCount; ++j)
        if (start[j - 1] > 0) num += start[j - 1] * factor(o + j);
    const double d = sg == 3 ? start[0] * factor(o + 1)
                             : start[0] * factor(o + 1) + start[1] * factor(o + 2);
    rec.series_scale[sg] = d > 0 ? detail::finite_float(num / d) : 0.0f;
}

// The errors of the record's own series widened by the pile-up and escape counts under
// its principal line.
void Engine::deconv_artefact_errors(ElementEntry& rec, int sg)
{
    const double X = rec.deconv_a[sg];
    const double pe = rec.principal_energy;
    const int pc = energy_channel(static_cast<float>(pe));
    const int fw = round_even(halbwertsb(static_cast<float>(pe)));
    const int a = clamp_int(static_cast<long>(pc) - fw, 0, kChannels - 1);
    const int b = clamp_int(static_cast<long>(pc) + fw, 0, kChannels - 1);
    auto add = [&](double v) {
        rec.deconv_b[sg] = std::min(1.0f, detail::finite_float(rec.deconv_b[sg] + v));
        if (!puzaf_quant_off)
            rec.series_error[sg] = std::min(1.0f, detail::finite_float(rec.series_error[sg] + v));
    };
    if (pileup_applied) {
        double p = 0;
        for (int c = a; c <= b; ++c) p += std::max(0.0f, spec_pileup[c]);
        if (p > 0) add((0.05 * p + std::sqrt(p)) / X);
    }
    if (escape_model_valid) {
        double q = 0;
        for (int c = a; c <= b; ++c) q += std::max(0.0f, escape_part[c]);
        if (q > 0) add(std::sqrt(q) / X);
    }
}

// 5. The model of spec_work: background, every series, and the artefact parts taken off.
// A pile-up correction in effect has already been made on spec_work itself (by the
// background run, pileup_applied), so the model describes the corrected spectrum and no
// pile-up spectrum is added or taken off here; it only widens the errors above.
void Engine::deconv_result_model(const DeconvRun& run)
{
    const int L = run.L, c10 = run.c10;
    for (int c = 1; c <= L; ++c) {
        double v = run.bkg[c] + run.model[c];
        if (run.sub_escape && c <= c10) v += escape_part[c];
        if (run.sub_shelf) v += shelf_tail_part[c];
        spec_second[c] = detail::finite_float(v);
    }
    secondary_series_search(false);
}

void Engine::BAYES_DECONV_P(int option, bool group_mode, bool finish, bool with_artefacts)
{
    DeconvRun run;
    run.group_mode = group_mode;
    run.finish = finish;
    run.with_artefacts = with_artefacts;
    deconv_settings(run, option);
    deconv_artefact_free_copy(run);
    deconv_net_spectrum(run);
    deconv_clear_list_results(run);

    // 4. Group by group of overlapping series.
    run.n_rule = model_version >= 7 && !thin_film_mode;
    run.extra_used = std::min(extern_count + intern_count, kMaxExtraLines);
    run.model.assign(kChannels, 0.0);
    while (IDENTEINGABE_P(run.input, group_mode, run.group)) {
        DeconvGroup grp;
        grp.n = static_cast<int>(run.group.size());
        if (!Arbeitsbereich(run.input, run.group, grp.first, grp.last, grp.cutoff)) continue;
        deconv_group_lines(run, grp);
        deconv_start_amplitudes(grp);
        deconv_iteration(grp);
        // The identification's assessments judge its lists by the split's own totals; the
        // evaluation of the list it hands back, after its stages, is a host's evaluation.
        if (group_mode) deconv_reshape_from_reference(grp);
        else if (!(magicid_running && magicid_active)) deconv_likelihood_totals(run, grp);
        deconv_line_intensities(grp);
        deconv_comparison_spectra(run, grp);
        deconv_write_back(run, grp);
    }

    if (finish) deconv_result_model(run);
    std::copy(run.entry_work.begin(), run.entry_work.end(), spec_work);
}

void BAYES_DECONV_P(int option, bool group_mode, bool finish, bool with_artefacts)
{
    engine().BAYES_DECONV_P(option, group_mode, finish, with_artefacts);
}

}  // namespace orvane
