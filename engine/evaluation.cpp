// Evaluation: weight fractions with statistical and systematic errors and hint codes from
// the net intensities the deconvolution left in the element list, by iterating the
// concentration mode of the P/B-ZAF core until the composition settles.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr int kMaxIterations = 50;
constexpr float kMaxError = 9.99f;
// Relative change of the background under a line, from the concentrations the background was
// computed with to the evaluated ones, above which the evaluation asks to be repeated.
constexpr double kBackgroundShiftLimit = 0.01;

double clamp01(double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); }

}  // namespace

// One evaluation: its options and what its steps hand on to each other. Arrays indexed by
// list entry i hold it at i (net, level) or at i - 1 (critical).
struct Engine::EvaluationRun {
    bool light_by_difference_only = false;
    bool use_standards = false;
    int n = 0;                         // entries evaluated
    double net[kListSize + 1] = {};    // net intensity of each entry's line
    double level[kListSize + 1] = {};  // background level under the line
    float critical[kListSize] = {};    // edge energy (keV) of each entry's series
    double e0 = 0;                     // E0 (kV) of the evaluation
    std::int32_t left_out[kListSize + 1] = {};  // why an entry is left out (its hint), 0 if not
    int evaluated = 0;                 // entries not left out
};

void Engine::quant_residual_step()
{
    secondary_series_search(true);
}

void Engine::PU_ZAF_P(bool light_by_difference_only, bool use_standards)
{
    EvaluationRun run;
    run.light_by_difference_only = light_by_difference_only;
    run.use_standards = use_standards;
    run.n = detail::clamp_int(element_count, 0, kListSize);
    evaluation_running = true;
    evaluation_start(run);
    evaluation_net_intensities(run);
    run.e0 = beam_energy;
    evaluation_left_out(run);
    if (run.evaluated == 0) {
        // Nothing to evaluate: every result stays 0, and no further pass changes that.
        evaluation_left_out_results(run);
        quant_iteration = 0;
        evaluation_running = false;
        concentrations_normalised = false;
        return;
    }
    evaluation_iterate(run);
    for (int i = 1; i <= kListSize; ++i) result_error_sys[i] = 0;
    normconc();
    evaluation_heavy_errors(run);
    evaluation_excluded_and_fixed(run);
    evaluation_window_hints(run);
    evaluation_light_errors(run);
    evaluation_background_shift(run);
    evaluation_settle(run);
    normconc();
    evaluation_finish(run);
    evaluation_running = false;
    concentrations_normalised = false;
}

// The oxygen entry, the standard factors (1 unless set), the results cleared and the
// evaluation counted.
void Engine::evaluation_start(EvaluationRun& run)
{
    const int n = run.n;
    if (oxygen_index >= 1 && oxygen_index <= n) {
        element_list[oxygen_index].z = 8;
        element_list[oxygen_index].series = 1;
        element_list[oxygen_index].conc = 0;
        elem_excluded[oxygen_index] = false;
    }
    if (run.use_standards && !standard_factors_set) {
        for (int z = 1; z <= kMaxZ; ++z)
            for (int s = 1; s <= 3; ++s) standard_factors[z][s] = 1.0f;
        standard_factors_set = true;
    }

    for (int i = 1; i <= kListSize; ++i) {
        result_conc[i] = result_pb[i] = 0;
        result_backscatter[i] = result_absorption[i] = result_fluorescence[i] = 0;
        result_error[i] = result_error_sys[i] = result_error_stat[i] = error_stat_plain[i] = 0;
        result_hint[i] = 0;
        light_accumulated[i] = 0;
    }
    ++quant_iteration;
    result_warning = false;
    result_iterations = 0;
}

// Net intensities and measured P/B, the critical energies and the statistical errors.
void Engine::evaluation_net_intensities(EvaluationRun& run)
{
    const int n = run.n;
    double* const net = run.net;
    double* const level = run.level;
    float* const critical = run.critical;
    for (int i = 1; i <= n; ++i) {
        ElementEntry& en = element_list[i];
        const int s = en.series;
        const bool known_series = s >= 1 && s <= 3;
        double nv = 0;
        if (!puzaf_quant_off) {
            if (known_series) nv = en.series_scale[s] <= 0 ? en.deconv_a[s] : en.net_intensity[s] * en.series_scale[s];
        } else if (known_series) {
            nv = en.deconv_a[s];
            if (quant_iteration >= 2 && !quant_suppress_switch && en.series_scale[s] > 0 && en.conc < 0.009f &&
                nv < 10000) {
                nv = en.net_intensity[s] * en.series_scale[s];
                en.deconv_a[s] = static_cast<float>(nv);
            }
        }
        net[i] = nv;
        double b = 0;
        if (energy_gain > 0) {
            const int c = line_background_channel(en.principal_energy);
            if (c >= 0 && c < kChannels) b = 0.02 * spec_background[c] / energy_gain;
        }
        level[i] = b;
        result_pb[i] = static_cast<float>(b > 0 && b >= 1e-30 ? nv / b : 0.0);
        const int code = (s >= 1 && s <= 4) ? s : 1;
        critical[i - 1] = kant_energy(en.z, code);

        // Statistical error: the line's own error and the counting error of the
        // background in the region around it.
        const double sr = evaluation_region_background(en.principal_energy);
        double e = 1.0;
        if (known_series) e = puzaf_quant_off ? en.deconv_b[s] : en.series_error[s];
        double plain = e;
        if (nv > 0 && sr > 0) plain += std::sqrt(sr) / sr * (nv + sr) / nv;
        result_error_stat[i] = static_cast<float>(clamp01(stat_error_mode * plain));
        error_stat_plain[i] = static_cast<float>(clamp01(plain));
    }
}

// The background model steps down at every absorption edge of the list, from one channel to
// the next, while a line below an edge is absorbed as the continuum below it: Co L-alpha lies
// 3 eV under the Co L3 edge, and the nearest channel (0.780 keV at 10 eV per channel) lies
// above that edge, where the background is half of what it is under the line. A line is
// referred to the nearest channel on its own side of every edge of the list.
std::int32_t Engine::line_background_channel(float e) const
{
    const std::int32_t c = energy_channel(e);
    if (!(energy_gain > 0) || c < 1 || c >= kChannels - 1) return c;
    const double ce = channel_energy(c);
    const std::int32_t other = ce > e ? c - 1 : c + 1;
    const double oe = channel_energy(other);
    // Whether an edge of a listed element lies between the line and the nearest channel, and
    // between the line and that channel's neighbour on the line's side (an edge at an energy
    // counts as below it, as in the mass absorption); one pass over the list's edges.
    bool to_nearest = false, to_other = false;
    const int n = detail::clamp_int(element_count, 0, kListSize);
    for (int i = 1; i <= n; ++i)
        for (int code : detail::kEdgeCodes) {
            const double ec = kant_energy(element_list[i].z, code);
            if (!(ec > 0)) continue;
            to_nearest = to_nearest || (e >= ec) != (ce >= ec);
            to_other = to_other || (e >= ec) != (oe >= ec);
        }
    return to_nearest && !to_other ? other : c;
}

// Background counts of the region around a line at `energy` keV (the first region whose
// start lies above the line, else the last); 0 without regions.
double Engine::evaluation_region_background(float energy) const
{
    double sr = 0;
    const int regions = detail::clamp_int(region_count, 0, kMaxRegions);
    if (regions >= 1) {
        const long line_channel = energy_channel(energy);
        int r = regions;
        for (int k = 1; k <= regions; ++k)
            if (std::labs(static_cast<long>(region_a[k])) > line_channel) {
                r = k;
                break;
            }
        long lo = std::labs(static_cast<long>(region_a[r])), hi = std::labs(static_cast<long>(region_b[r]));
        if (lo > hi) std::swap(lo, hi);
        lo = std::max(0L, lo);
        hi = std::min(static_cast<long>(kChannels - 1), hi);
        for (long c = lo; c <= hi; ++c) sr += spec_background[c];
    }
    return sr;
}

// Entries that cannot be evaluated (no data, a repeated element, a series the beam does not
// excite) are left out of the specimen: the others are evaluated as without them. Their start
// share, if any, goes to the others.
void Engine::evaluation_left_out(EvaluationRun& run)
{
    bool share_moved = false;
    run.evaluated = 0;
    for (int i = 1; i <= run.n; ++i) {
        run.left_out[i] = entry_left_out_hint(i, run.critical[i - 1], run.e0);
        entry_left_out[i] = run.left_out[i] != 0;
        if (!entry_left_out[i]) {
            ++run.evaluated;
        } else if (element_list[i].conc != 0) {
            element_list[i].conc = 0;
            share_moved = true;
        }
    }
    for (int i = run.n + 1; i <= kListSize; ++i) entry_left_out[i] = false;
    if (share_moved) normconc();
}

// A left-out entry: result, P/B, factors and errors 0, and its hint (1 where the beam does not
// excite its series; its overvoltage is below 1.4, indeed not above 1).
void Engine::evaluation_left_out_results(const EvaluationRun& run)
{
    for (int i = 1; i <= run.n; ++i) {
        if (!run.left_out[i]) continue;
        result_conc[i] = result_pb[i] = 0;
        result_backscatter[i] = result_absorption[i] = result_fluorescence[i] = 0;
        result_error[i] = result_error_sys[i] = result_error_stat[i] = error_stat_plain[i] = 0;
        result_hint[i] = run.left_out[i];
        element_list[i].conc = 0;
    }
}

// Iteration of the P/B-ZAF core until the composition (and the carbon line under a coat)
// settles.
void Engine::evaluation_iterate(EvaluationRun& run)
{
    const int n = run.n;
    const double* const net = run.net;
    const double* const level = run.level;
    float measured[kListSize] = {}, bg[kListSize] = {}, aux[kListSize] = {}, out[kListSize] = {},
          light_out[kListSize] = {}, coat_t[kListSize] = {};
    double carbon_net_prev = -1;
    for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
        result_iterations = iteration;
        bool again = false;
        if (carbon_coat_thickness > 0) GET_CARBON_COAT_TRASM_FACT_P(coat_t);
        for (int i = 1; i <= n; ++i) {
            double nv = net[i];
            if (carbon_coat_thickness > 0 && element_list[i].z < 11) {
                if (element_list[i].z == 6) {
                    nv = std::max(0.0, nv - GET_CARBON_COAT_NET_P());
                    if (carbon_net_prev >= 0 && std::fabs(nv - carbon_net_prev) > 0.001 * std::max(carbon_net_prev, 1e-30))
                        again = true;
                    carbon_net_prev = nv;
                } else if (coat_t[i - 1] > 0) {
                    nv /= coat_t[i - 1];
                }
            }
            bg[i - 1] = static_cast<float>(nv);
            measured[i - 1] = static_cast<float>(level[i] > 0 && level[i] >= 1e-30 ? nv / level[i] : 0.0);
        }
        const bool converged = zaf_core(false, run.use_standards, run.light_by_difference_only, measured, bg, aux,
                                        run.critical, out, light_out, 0.0f, iteration);
        if (converged && !again) break;
    }
}

// Systematic errors and hints of the heavier elements.
void Engine::evaluation_heavy_errors(const EvaluationRun& run)
{
    const int n = run.n;
    const double e0 = run.e0;
    for (int i = 1; i <= n; ++i) {
        const ElementEntry& en = element_list[i];
        if (en.z <= 10 || run.left_out[i]) continue;
        const double ec = run.critical[i - 1];
        double sys = 0;
        if (background_kind == 1 && edge_ref_current) sys = evaluation_edge_overlap(run, i);
        sys += 0.1 * 0.67 / (e0 - ec);
        if (e0 / ec < 1.4) result_hint[i] = 1;
        if (thin_film_mode && en.principal_energy > 20) result_hint[i] = 2;
        double err = result_error_stat[i] + sys;
        if ((err >= 0.9 || err <= 0) && en.conc < 0.015f) result_hint[i] = 3;
        if (ec <= 1.0) {
            sys += 0.1;
            result_hint[i] = 6;
        }
        sys += 0.05 * (result_fluorescence[i] - 1.0);
        result_error_sys[i] = static_cast<float>(sys);
        result_error[i] = static_cast<float>(result_error_stat[i] + sys);
    }
}

// Systematic error of entry i from the overlap with the absorption edges of the other
// entries in the last bremsstrahlung background of this list: the farther an entry's
// concentration is from the one the background was modelled with, the less the background
// under this line is known. Sets hint 4 and the warning above the limit of the count.
double Engine::evaluation_edge_overlap(const EvaluationRun& run, int i)
{
    const int n = run.n;
    const ElementEntry& en = element_list[i];
    double sys = 0;
    double overlap = 0;
    for (int j = 1; j <= n; ++j) {
        if (j == i || run.left_out[j] || !(edge_ref_energy[j] > en.principal_energy)) continue;
        const double w = edge_ref_weight[j];
        overlap += std::fabs((static_cast<double>(element_list[j].conc) - edge_ref_conc[j]) * w);
        sys += 0.05 * w * edge_ref_conc[j];
    }
    if (std::isfinite(overlap)) {
        sys += overlap;
        const int count = quant_iteration;
        double limit = 0.001;
        if (count > 30) limit = 0.005 * (count - 30);
        else if (count > 20) limit = 0.003;
        else if (count > 10) limit = 0.002;
        if (overlap > limit) {
            result_hint[i] = 4;
            result_warning = true;
        }
    }
    if (!std::isfinite(sys)) sys = 0;
    return sys;
}

// Excluded entries carry no errors or factors; fixed entries their given error.
void Engine::evaluation_excluded_and_fixed(const EvaluationRun& run)
{
    for (int i = 1; i <= run.n; ++i) {
        if (elem_excluded[i]) {
            result_error[i] = result_error_sys[i] = result_error_stat[i] = 0;
            result_backscatter[i] = result_absorption[i] = result_fluorescence[i] = 0;
        }
        if (elem_fixed[i]) result_error[i] = elem_fixed_extra[i];
    }
}

// A measured light element whose line the detector window all but stops (less than 1 %
// passes: oxygen behind 8 um of beryllium) cannot be measured: hint 7, as without a
// usable window.
void Engine::evaluation_window_hints(const EvaluationRun& run)
{
    const int n = run.n;
    if (light_route_code != 1)
        for (int i = 1; i <= n; ++i)
            if (element_list[i].z < 11 && !run.left_out[i] && light_line_stopped(i)) result_hint[i] = 7;
}

// Errors and hints of the light elements, by the route they were quantified by.
void Engine::evaluation_light_errors(const EvaluationRun& run)
{
    const int n = run.n;
    const double* const net = run.net;
    const bool use_standards = run.use_standards;
    int first = 1;
    while (first <= n && run.left_out[first]) ++first;
    if (first <= n && element_list[first].z < 11) {
        double light_total = 0, heavy_abs = 0;
        int light_count = 0;
        for (int i = 1; i <= n; ++i) {
            if (run.left_out[i]) continue;
            if (element_list[i].z < 11) {
                if (result_hint[i] == 7) continue;
                light_total += element_list[i].conc;
                ++light_count;
            } else {
                heavy_abs += std::fabs(result_error[i] * element_list[i].conc);
            }
        }
        for (int i = 1; i <= n; ++i) {
            const ElementEntry& en = element_list[i];
            if (en.z >= 11 || result_hint[i] == 7 || run.left_out[i]) continue;
            const double c = en.conc;
            if (light_route_code == 1) {
                result_hint[i] = 8;
                double stat = c > 0 && light_total > 0 ? heavy_abs / light_total : kMaxError;
                if (light_count > 1 && light_total > 0) {
                    stat += 0.3 * (light_total - c) / light_total;
                    result_hint[i] = 11;
                }
                result_error_stat[i] = static_cast<float>(stat);
                result_error[i] = static_cast<float>(stat + result_error_sys[i]);
                if (result_error[i] >= 0.9f || result_error[i] == 0 || c < 0.01) result_hint[i] = 10;
                if (light_total < 0.05) result_hint[i] = 9;
            } else {
                const double nv = net[i];
                double stat = nv > 0 ? 1.0 / std::sqrt(nv) : kMaxError;
                if (stat > 1) stat = kMaxError;
                if (carbon_coat_thickness > 0) {
                    float t[kListSize] = {};
                    GET_CARBON_COAT_TRASM_FACT_P(t);
                    stat += 0.1 * (1.0 - t[i - 1]);
                }
                result_error_stat[i] = static_cast<float>(stat);
                result_error[i] = static_cast<float>(stat + (use_standards ? 0.1 : 0.15));
                result_hint[i] = (result_error[i] < 1 || c >= 0.015) ? 12 : 3;
            }
        }
    }
}

// A result that contradicts the concentrations its background was computed with is not
// final: where the background under a measured line would move by more than the limit,
// the entry gets hint 4 and the warning asks the host for another background,
// deconvolution and evaluation. The limit rises with the count like the overlap limit.
void Engine::evaluation_background_shift(const EvaluationRun& run)
{
    const int n = run.n;
    if (background_kind == 1 && edge_ref_current) {
        double shift[kListSize + 1];
        if (background_shift(shift)) {
            const int count = quant_iteration;
            double limit = kBackgroundShiftLimit;
            if (count > 30) limit *= 5.0 * (count - 30);
            else if (count > 20) limit *= 3.0;
            else if (count > 10) limit *= 2.0;
            for (int i = 1; i <= n; ++i) {
                if (elem_excluded[i] || elem_fixed[i] || run.left_out[i]) continue;
                const int h = result_hint[i];
                if (h >= 7 && h <= 11) continue;   // not measured
                if (!(std::fabs(shift[i]) > limit)) continue;
                // A more specific hint the entry carries stays; the warning asks for the
                // next pass all the same.
                result_warning = true;
                if (h == 0 || h == 12) result_hint[i] = 4;
            }
        }
    }
}

// Unstable results: keep or average with the previous ones, which this evaluation's
// results then replace. A result beyond +-1e12 (or not a number) is no weight fraction: the
// P/B of a line over a background the detector as handed all but stops (Al K-alpha behind
// 1000 um of beryllium). No further pass makes it usable, and it is never handed back as
// final: the warning stays set, and the entry takes hint 4 unless it carries another remark.
void Engine::evaluation_settle(const EvaluationRun& run)
{
    const int n = run.n;
    for (int i = 1; i <= n; ++i) {
        if (run.left_out[i] || elem_fixed[i]) continue;
        if (std::fabs(element_list[i].conc) <= 1e12f && std::fabs(result_conc[i]) <= 1e12f) continue;
        result_warning = true;
        if (result_hint[i] == 0 || result_hint[i] == 12) result_hint[i] = 4;
    }
    if (!result_warning && quant_iteration >= 12) {
        for (int i = 1; i <= n; ++i) {
            result_conc[i] = prev_result_conc[i];
            element_list[i].conc = prev_conc[i];
        }
    } else if (result_warning && quant_iteration >= 11) {
        const double w = (quant_iteration - 10) / 3.0;
        for (int i = 1; i <= n; ++i) {
            result_conc[i] = static_cast<float>((w * prev_result_conc[i] + result_conc[i]) / (w + 1.0));
            element_list[i].conc = static_cast<float>((w * prev_conc[i] + element_list[i].conc) / (w + 1.0));
        }
    }
    for (int i = 1; i <= n; ++i) {
        prev_result_conc[i] = result_conc[i];
        prev_conc[i] = element_list[i].conc;
    }
}

// Errors capped (none for unmeasurable lines), the residual step, the count reset after a
// final result, and the given fractions kept unless the host normalised them.
void Engine::evaluation_finish(const EvaluationRun& run)
{
    const int n = run.n;
    for (int i = 1; i <= n; ++i) {
        for (float* e : {&result_error[i], &result_error_sys[i], &result_error_stat[i]}) {
            if (*e > kMaxError) *e = kMaxError;
            if (result_hint[i] == 7) *e = 0;
        }
    }
    quant_residual_step();
    evaluation_left_out_results(run);
    if (!result_warning) quant_iteration = 0;

    if (!concentrations_normalised)
        for (int i = 1; i <= n; ++i) {
            const int z = element_list[i].z;
            if (z >= 1 && z <= kMaxZ && !run.left_out[i]) given_fractions[z] = element_list[i].conc;
        }
}

void PU_ZAF_P(bool light_by_difference_only, bool use_standards)
{
    engine().PU_ZAF_P(light_by_difference_only, use_standards);
}

}  // namespace orvane
