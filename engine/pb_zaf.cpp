// P/B-ZAF quantification: the principal-line intensity generated in a bulk specimen, the
// bremsstrahlung generated at the same energy and their ratio (P/B), with atomic-number,
// absorption and fluorescence corrections from first principles. One core serves the
// simulation (P/B values from a composition) and the evaluation (weight fractions from
// measured P/B values, iterated by the caller until they settle).
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace orvane {

namespace {

constexpr double kMinSinTakeOff = 0.017;

// Atomic-data index of the principal line of a series (K for anything unknown).
int principal_index(int series)
{
    return series == 2 ? 15 : series == 3 ? 27 : 10;
}

// Mean ionisation energy (keV).
double ionisation_energy(int z)
{
    const double zz = z;
    return 0.00976 * zz + 0.0585 * std::pow(zz, -0.19);
}

double sin_take_off(const Engine& en)
{
    const double el = en.geometry_angles[2], tilt = en.geometry_angles[3], az = en.geometry_angles[4];
    return std::sin(el) * std::cos(tilt) + std::sin(tilt) * std::cos(el) * std::cos(az);
}

// Transmission of a line at e keV through the carbon coat (1 without a coat).
double coat_transmission(const Engine& en, double coat, double g, double e)
{
    if (!(coat > 0)) return 1.0;
    const double mu = e > 0.1 ? en.masco_RT_RAA_new2(6, e) : 0.0;
    return std::exp(-mu * 2.27 * coat * g * 0.0001);
}

}  // namespace

// One pass of the P/B-ZAF core: its arguments and what its steps hand on to each other.
// Arrays indexed by list entry i hold it at i - 1, except estimate (at i).
struct Engine::ZafRun {
    bool pb_mode = false;
    bool use_standards = false;
    bool light_by_difference_only = false;
    const float* measured = nullptr;
    float* background = nullptr;
    const float* aux = nullptr;
    const float* critical = nullptr;
    float* out = nullptr;
    float* light_out = nullptr;
    float background_level = 0;
    int iteration = 0;

    int n = 0;               // entries
    double e0 = 0;           // kV
    double g = 0;            // path factor cos(tilt) / sin(take-off)
    double tilt = 0, elevation = 0;
    double coat = 0;         // carbon coat thickness
    // Matrix sums: mean Z and mean ionisation energy.
    double zbar = 0, jbar = 0;
    double estimate[kListSize + 1] = {};  // concentration estimate of each entry
    // The composition in the form the fluorescence model takes.
    std::int32_t zs[kListSize] = {}, ss[kListSize] = {};
    double cs[kListSize] = {}, ecs[kListSize] = {}, lines[kListSize] = {};
    float gen_weighted[kListSize] = {}, gen_factor[kListSize] = {};
    double total = 0;        // analytical total of the concentration estimates
    // Concentration mode: the entries the evaluation leaves out of the specimen.
    bool left_out[kListSize + 1] = {};
};

bool Engine::zaf_core(bool pb_mode, bool use_standards, bool light_by_difference_only,
                      const float measured[kListSize], float background[kListSize],
                      const float aux[kListSize], const float critical[kListSize], float out[kListSize],
                      float light_out[kListSize], float background_level, int iteration)
{
    if (!measured || !background || !aux || !critical || !out || !light_out) return true;
    // Without a take-off angle no line leaves the specimen: nothing to compute or iterate.
    if (sin_take_off(*this) < kMinSinTakeOff) return true;

    ZafRun run;
    run.pb_mode = pb_mode;
    run.use_standards = use_standards;
    run.light_by_difference_only = light_by_difference_only;
    run.measured = measured;
    run.background = background;
    run.aux = aux;
    run.critical = critical;
    run.out = out;
    run.light_out = light_out;
    run.background_level = background_level;
    run.iteration = iteration;
    run.n = detail::clamp_int(element_count, 0, kListSize);
    run.e0 = beam_energy;
    run.g = geometrie();
    run.tilt = geometry_angles[3];
    run.elevation = geometry_angles[2];
    if (!pb_mode)
        for (int i = 1; i <= run.n; ++i) run.left_out[i] = entry_left_out[i];

    if (!zaf_matrix(run)) return true;
    run.coat = carbon_coat_thickness;
    for (int i = 1; i <= run.n; ++i) zaf_line(run, i);
    if (!pb_mode) zaf_concentration_estimates(run);
    zaf_light_elements(run);
    zaf_carbon_coat(run);
    if (pb_mode) return true;
    zaf_blind_elements(run);
    analytical_total = static_cast<float>(run.total);
    return zaf_normalise(run);
}

// Matrix sums, the outputs cleared (concentration mode: the results start from the
// composition) and the composition for the fluorescence model. False for an empty matrix.
bool Engine::zaf_matrix(ZafRun& run)
{
    const int n = run.n;
    const bool pb_mode = run.pb_mode;
    double zbar = 0, wsum = 0, ln_j = 0;
    for (int i = 1; i <= n; ++i) {
        if (run.left_out[i]) continue;
        const ElementEntry& en = element_list[i];
        const double c = en.conc;
        zbar += c * en.z;
        const double a = A_Weight(en.z);
        const double w = a > 0 ? c * en.z / a : c / 2.0;
        wsum += w;
        if (en.z > 0) ln_j += w * std::log(ionisation_energy(en.z));
    }
    for (int i = 1; i <= n; ++i) {
        run.out[i - 1] = 0;
        if (!pb_mode) {
            double c = element_list[i].conc;
            if (elem_excluded[i]) c = 0;
            if (elem_fixed[i]) c = elem_fixed_conc[i];
            if (run.left_out[i]) c = 0;
            result_conc[i] = static_cast<float>(c);
        }
    }
    if (wsum == 0) return false;
    // Negative fractions from a host must not make the power laws of Z undefined.
    zbar = std::max(zbar, 0.0);
    run.zbar = zbar;
    run.jbar = std::exp(ln_j / wsum);
    if (!pb_mode && oxygen_index >= 1 && oxygen_index <= n) result_conc[oxygen_index] = 0;

    for (int i = 1; i <= n; ++i) {
        run.zs[i - 1] = element_list[i].z;
        run.ss[i - 1] = element_list[i].series;
        run.cs[i - 1] = run.left_out[i] ? 0.0 : element_list[i].conc;
        run.ecs[i - 1] = run.critical[i - 1];
        run.lines[i - 1] = element_list[i].principal_energy;
    }
    return true;
}

// Entry i: its P/B x c into out and its concentration estimate. Light elements (in
// concentration mode only their factors, set to 1), edges at or below 1 keV and series 4
// by the generation factor; other lines by the generated intensity over the bremsstrahlung
// at the line energy.
void Engine::zaf_line(ZafRun& run, int i)
{
    const ElementEntry& en = element_list[i];
    const int z = en.z;
    const int series = en.series;
    const double ec = run.critical[i - 1];
    const double el = en.principal_energy;
    const double e0 = run.e0;
    result_backscatter[i] = result_absorption[i] = result_fluorescence[i] = 0;
    if (run.left_out[i]) return;

    bool line_generation = false;
    if (z < 11) {
        if (!window_present && window_type_code != 0) result_hint[i] = 7;
        result_backscatter[i] = result_absorption[i] = result_fluorescence[i] = 1;
        if (!run.pb_mode) return;
        line_generation = true;
    } else if (ec <= 1.0 || series >= 4) {
        line_generation = true;
    }

    if (line_generation) {
        line_generation_factor(i, run.critical, run.gen_weighted, run.gen_factor);
        double o = run.gen_weighted[i - 1];
        if (run.coat > 0) o *= coat_transmission(*this, run.coat, run.g, el);
        run.out[i - 1] = static_cast<float>(o);
        const double ref = run.gen_factor[i - 1];
        const double m = run.measured[i - 1];
        run.estimate[i] = (ref != 0 && m > 0) ? m / ref : 0.0;
        return;
    }
    // The line must be excited: E0 above the edge and above the line.
    if (e0 <= el || el <= 0 || ec <= 0 || e0 <= ec) return;

    double intensity = zaf_line_intensity(run, i, ec, el);
    const double s = zaf_line_bremsstrahlung(run, ec, el);

    if (intensity < 0) intensity = 0;
    double pb = 0;
    if (s > 1e-32) pb = intensity / s;
    if (pb != 0) run.estimate[i] = run.measured[i - 1] / pb;
    run.out[i - 1] = static_cast<float>(pb * en.conc);
}

// Intensity of entry i's principal line (el keV, edge ec keV above 1 keV, excited):
// generation with backscatter, fluorescence, the model corrections of the L and M series,
// and absorption. Writes the entry's backscatter, fluorescence and absorption factors (and
// a fluorescence hint).
double Engine::zaf_line_intensity(ZafRun& run, int i, double ec, double el)
{
    const int n = run.n;
    const int z = element_list[i].z;
    const int series = element_list[i].series;
    const double e0 = run.e0;
    const double zbar = run.zbar, jbar = run.jbar;

    // Generation.
    const double u = e0 / ec, ul = e0 / el, lnu = std::log(u);
    const double u112 = std::pow(u, 1.12), u062 = std::pow(u, 0.62);
    const double r = u112 * lnu - (u112 - 1.0) / 1.12 +
                     14.5 * std::sqrt(jbar / ec) * (u062 * lnu - (u062 - 1.0) / 0.62);
    const double s_series = series == 1 ? 0.05686 : series == 2 ? 0.15637 : 0.348;
    const double a_i = A_Weight(z);
    const double omega = series >= 1 ? fluores_yield(z, series) : 0.0;
    double intensity = a_i > 0 ? r * s_series * 1e8 * transition_state[i] * omega / a_i : 0.0;
    const double b = thin_film_mode ? 1.0 : 1.0 + (0.00776 - 0.00247 * std::log(ul)) * std::pow(zbar, 0.7);
    intensity *= b;
    result_backscatter[i] = static_cast<float>(b);

    // Fluorescence.
    std::int32_t hint = result_hint[i];
    const double f = fluorescence_factor(n, run.zs, run.ss, run.cs, run.ecs, run.lines, i - 1, e0, thin_film_mode,
                                         thin_film_mode ? nullptr : &hint);
    result_hint[i] = hint;
    result_fluorescence[i] = static_cast<float>(f);
    intensity *= f;

    // Model corrections of the L and M series.
    if (model_version > 0) {
        if (series == 2 && ec < 2.8) intensity *= 1.138;
        if (series == 3) {
            if (ec < 1.9) intensity /= 1.101;
            intensity *= 1.061;
            if (e0 > 15) {
                const double h = e0 <= 20 ? 0.2 * e0 - 3.0 : 1.0;
                intensity *= 1.0 + (18.9 * ec - 34.2) * h / 100.0;
            }
        }
    }

    // Absorption.
    double chi = 0;
    for (int k = 1; k <= n; ++k) chi += element_list[k].conc * masco_RT_RAA_new2(element_list[k].z, el);
    chi *= run.g;
    const double fchi = (1.0 + 0.000334 * chi + 5.59e-9 * chi * chi) / (1.0 + 0.0003 * chi + 4.5e-9 * chi * chi);
    result_absorption[i] = static_cast<float>(fchi);
    intensity = 0.98 * intensity * fchi;
    return intensity;
}

// Bremsstrahlung generated at the energy el keV of a line of edge ec keV, with its
// anisotropy.
double Engine::zaf_line_bremsstrahlung(const ZafRun& run, double ec, double el) const
{
    const int n = run.n;
    const double e0 = run.e0;
    const double zbar = run.zbar, jbar = run.jbar;
    const double ul = e0 / el;

    const double uu = ul - 1.0;
    double s = 0;
    for (int k = 1; k <= n; ++k) {
        const int zk = element_list[k].z;
        const double ak = A_Weight(zk);
        if (!(ak > 0) || zk <= 0) continue;
        const double dz = zk - 49.0;
        s += element_list[k].conc / ak * std::pow(static_cast<double>(zk), 1.899 - 4.34e-6 * (dz * dz - 576.0)) *
             std::pow(uu, 1.175 - zk * (0.0037612 - 4.354e-5 * e0));
    }
    s *= 1.0 + 1.8788 * std::sqrt(jbar) * std::pow(uu, 0.101);
    s = 3.85034 * s * std::pow(e0, -0.05);
    s *= 1.0 + 4.5e-6 * zbar * zbar * el * (1.0 - el / e0);
    if (thin_film_mode && e0 >= 30) s /= e0 < 200 ? 0.82 + 0.0059 * e0 : 0.08 * e0 - 14.0;
    {
        // Anisotropy of the bremsstrahlung (E0 > Ec holds here).
        const double v = e0 / std::sqrt(e0 * e0 - ec * ec) + 0.43 / ec * std::sin(run.tilt) - 1.0;
        s *= 1.0 + v * std::pow(std::cos(run.elevation), 15);
    }
    return s;
}

// Concentration estimates (with the standard factors, excluded and fixed entries, and the
// oxygen of the oxygen ratios) and their total.
void Engine::zaf_concentration_estimates(ZafRun& run)
{
    const int n = run.n;
    double total = 0;
    for (int i = 1; i <= n; ++i) {
        const ElementEntry& en = element_list[i];
        double c = run.estimate[i];
        if (run.use_standards && en.series >= 1 && en.series <= 3 && en.z >= 1 && en.z <= kMaxZ)
            c *= standard_factors[en.z][en.series];
        if (c < 0) c = 1e-5;
        if (i != oxygen_index) result_conc[i] = static_cast<float>(c);
        if (elem_excluded[i]) result_conc[i] = 0;
        if (elem_fixed[i]) result_conc[i] = elem_fixed_conc[i];
        if (run.left_out[i]) result_conc[i] = 0;
        total += result_conc[i];
    }
    if (oxygen_index >= 1 && oxygen_index <= n && !run.left_out[oxygen_index]) {
        for (int i = 1; i <= n; ++i) {
            if (i == oxygen_index) continue;
            const double a = A_Weight(element_list[i].z);
            if (!(a > 0)) continue;
            const double o = result_conc[i] * static_cast<double>(elem_oxygen_ratio[i]) * 16.0 / a;
            result_conc[oxygen_index] = static_cast<float>(result_conc[oxygen_index] + o);
            total += o;
        }
    }
    run.total = total;
}

// Light elements: against a reference element, else (concentration mode) by difference.
void Engine::zaf_light_elements(ZafRun& run)
{
    const int n = run.n;
    const bool pb_mode = run.pb_mode, use_standards = run.use_standards;
    float* const background = run.background;
    const float* const aux = run.aux;
    const float* const critical = run.critical;
    float* const out = run.out;
    float* const light_out = run.light_out;
    const double zbar = run.zbar;
    const int iteration = run.iteration;
    double& total = run.total;

    int light[kListSize];
    int m = 0;
    for (int i = 1; i <= n; ++i) {
        const int z = element_list[i].z;
        if (z >= 11 || (i == oxygen_index) || run.left_out[i]) continue;
        if (result_hint[i] == 7) continue;
        // A line the detector window stops gives no measurement: the entry keeps 0 (or the
        // share the host fixed for it) and takes no share of its own in the others' matrix.
        if (!pb_mode && light_line_stopped(i)) {
            result_hint[i] = 7;
            continue;
        }
        light[m++] = i;
    }
    // A route code left from an earlier specimen would be reported for this one.
    light_route_code = 0;
    if (m > 0) {
        double light_total = 0;
        for (int k = 0; k < m; ++k) {
            result_pb[light[k]] = 0;
            light_total += result_conc[light[k]];
        }
        if (pb_mode) {
            float bg[kListSize];
            for (int k = 0; k < kListSize; ++k) bg[k] = k < n ? background[k] * out[k] : background[k];
            const double t = light_by_reference(false, true, bg, aux, light_out, result_backscatter, m, light,
                                                zbar, 1.0, critical, iteration);
            if (t == 0)
                for (int k = 0; k < kListSize; ++k) light_out[k] = -1;
        } else {
            // The light entries' estimates so far are replaced by the light-element route.
            total -= light_total;
            for (int k = 0; k < m; ++k) result_conc[light[k]] = 0;
            double t = 0;
            if (!run.light_by_difference_only)
                t = light_by_reference(use_standards, false, background, aux, light_out, result_backscatter, m,
                                       light, zbar, total, critical, iteration);
            if (t == 0 && !run.light_by_difference_only && light_heavy_share(run) >= 0.22) {
                light_by_generation(run, m, light, total);
            } else if (t != 0) {
                total = t;
            } else {
                const double remainder = 1.0 - total;
                if (m == 1) {
                    const int i = light[0];
                    double c = remainder > 0 ? remainder : 0.0;
                    if (elem_excluded[i]) c = 0;
                    if (elem_fixed[i]) c = elem_fixed_conc[i];
                    result_conc[i] = static_cast<float>(c);
                    light_route_code = 1;
                } else {
                    light_by_difference(use_standards, false, m, light, remainder, background, critical,
                                        run.measured);
                }
                for (int k = 0; k < m; ++k) total += result_conc[light[k]];
            }
        }
    }
}

// Sum of the estimates of the heavy entries (above neon, line at or above 1 keV), the
// amount a light element's reference is chosen from.
double Engine::light_heavy_share(const ZafRun& run) const
{
    double heavy = 0;
    for (int i = 1; i <= run.n; ++i)
        if (element_list[i].z > 10 && element_list[i].principal_energy >= 1.0f) heavy += result_conc[i];
    return heavy;
}

// Light entries of a specimen with heavy elements but none that can serve as their reference
// (none listed by the deepest series the beam excites 1.5 times over: ZrO2, SnO2 or MoO3 near
// their K edges): each is measured by its line-generation factor, as the simulation generates
// such lines, instead of taking the remainder. The remainder carries the heavy elements'
// whole error, several times over in relative terms for a few wt% of oxygen, and with the
// background fitted for the composition of the pass before it rocks from pass to pass (SnO2
// at 30 kV read 21-65 wt% oxygen on noisy spectra).
void Engine::light_by_generation(ZafRun& run, int m, const int light[], double& total)
{
    for (int k = 0; k < m; ++k) {
        const int i = light[k];
        const ElementEntry& en = element_list[i];
        double c = line_generation_estimate(i, run.critical, run.measured);
        if (run.use_standards && en.series >= 1 && en.series <= 3 && en.z >= 1 && en.z <= kMaxZ)
            c *= standard_factors[en.z][en.series];
        if (elem_excluded[i]) c = 0;
        if (elem_fixed[i]) c = elem_fixed_conc[i];
        result_conc[i] = static_cast<float>(c);
        total += c;
    }
    light_route_code = 0;
}

// Carbon coat: the concentrations (or, in P/B mode, the outputs) scaled for the coat's
// loss of beam energy; in P/B mode the coat's own carbon line added.
void Engine::zaf_carbon_coat(ZafRun& run)
{
    const int n = run.n;
    const double coat = run.coat, e0 = run.e0;
    float* const out = run.out;
    float* const light_out = run.light_out;
    if (coat > 0 && e0 > 0) {
        const double kcoat = 1.0 + 0.9 * coat * 2.0 * 225.0 / (e0 * e0);
        if (!run.pb_mode) {
            for (int i = 1; i <= n; ++i) result_conc[i] = static_cast<float>(result_conc[i] * kcoat);
            run.total *= kcoat;
        } else {
            for (int i = 1; i <= n; ++i) {
                out[i - 1] = static_cast<float>(out[i - 1] / kcoat);
                if (light_out[i - 1] != -1.0f) light_out[i - 1] = static_cast<float>(light_out[i - 1] / kcoat);
            }
            for (int i = 1; i <= n; ++i) {
                const int z = element_list[i].z;
                if (z == 6) {
                    light_out[i - 1] = static_cast<float>(std::max(0.0f, light_out[i - 1]) +
                                                          GET_CARBON_COAT_NET_calc_P(run.background_level));
                } else if (z < 11 && light_out[i - 1] > 0) {
                    light_out[i - 1] = static_cast<float>(light_out[i - 1] *
                                                          coat_transmission(*this, coat, run.g,
                                                                            element_list[i].principal_energy));
                }
            }
        }
    }
}

// Blind elements: their given concentrations taken off the entries with their Z.
void Engine::zaf_blind_elements(ZafRun& run)
{
    const int n = run.n;
    const int blind = detail::clamp_int(blind_count, 0, kMaxBlind);
    for (int b = 1; b <= blind; ++b) {
        for (int i = 1; i <= n; ++i) {
            if (element_list[i].z != blind_z[b]) continue;
            const double before = result_conc[i];
            const double after = before > blind_conc[b] ? before - blind_conc[b] : 0.0;
            result_conc[i] = static_cast<float>(after);
            run.total -= before - after;
            break;
        }
    }
}

// Normalisation of the composition to the total, and convergence: no fraction above 1 %
// moved by more than 0.05 %.
bool Engine::zaf_normalise(const ZafRun& run)
{
    const int n = run.n;
    const double total = run.total;
    bool converged = true;
    for (int i = 1; i <= n; ++i) {
        const double c_new = total > 0 ? result_conc[i] / total : 0.0;
        const double c_old = element_list[i].conc;
        if (c_new > 0.01 && std::fabs(c_old / c_new - 1.0) > 0.0005) converged = false;
        element_list[i].conc = elem_excluded[i] || run.left_out[i] ? 0.0f : static_cast<float>(c_new);
        if (elem_fixed[i] && !run.left_out[i]) result_conc[i] = elem_fixed_conc[i];
    }
    return converged;
}

void Engine::PU_ZAF_PBCalc_P(int n, const std::int32_t z[kListSize], const std::int32_t series[kListSize],
                             const float conc[kListSize], const float background[kListSize], float e0,
                             float tilt, float elevation, float azimuth, const float detector[8],
                             float light_out[kListSize], float pb[kListSize], float background_level)
{
    if (!z || !series || !conc || !background || !detector || !light_out || !pb) return;
    element_count = detail::clamp_int(n, 0, kListSize);
    float critical[kListSize] = {};
    for (int i = 1; i <= element_count; ++i) {
        ElementEntry& en = element_list[i];
        en.z = z[i - 1];
        en.series = series[i - 1];
        en.conc = conc[i - 1];
        const int index = en.series == 4 ? 10 : principal_index(en.series);
        en.principal_energy = principal_line_energy(en.z, index - 9);
        const int code = (en.series >= 1 && en.series <= 4) ? en.series : 1;
        critical[i - 1] = kant_energy(en.z, code);
    }
    // The list is new: the line transmissions the last background computed belong to the
    // entries of the list before it (a peak model after this call would give an element the
    // transmissions of whatever element held its place), and a host's list or spectrum handed
    // again after this call is new data to the evaluation.
    line_transmission_valid = false;
    list_fingerprint_valid = false;
    spectrum_fingerprint = 0;
    beam_energy = e0;
    geometry_angles[2] = elevation;
    geometry_angles[3] = tilt;
    geometry_angles[4] = azimuth;
    geometry_angles[5] = 0;
    for (int k = 1; k <= 8; ++k) detector_params[k] = detector[k - 1];
    apply_window_flags();
    apply_sio2_split();

    uebergangswahrscheinlichkeiten();
    normconc();

    float measured[kListSize] = {}, bg[kListSize] = {}, aux[kListSize] = {};
    for (int i = 0; i < kListSize; ++i) bg[i] = background[i];
    for (int i = 0; i < kListSize; ++i) light_out[i] = 0;
    zaf_core(true, false, false, measured, bg, aux, critical, pb, light_out, background_level, 0);
}

void Engine::PU_ZAF_PBCalc_QuantCall_P(int n, const std::int32_t z[kListSize],
                                       const std::int32_t series[kListSize], const float conc[kListSize],
                                       float intensity[kListSize], float pb[kListSize])
{
    if (!z || !series || !conc || !intensity || !pb) return;
    struct Saved {
        std::int32_t z, series;
        float conc, principal;
    } saved[kListSize + 1];
    const int saved_count = element_count;
    for (int i = 1; i <= kListSize; ++i)
        saved[i] = {element_list[i].z, element_list[i].series, element_list[i].conc,
                    element_list[i].principal_energy};
    float saved_transition[kListSize + 1];
    std::copy(std::begin(transition_state), std::end(transition_state), saved_transition);

    element_count = detail::clamp_int(n, 0, kListSize);
    line_transmission_valid = false;  // the temporary list has other lines
    edge_ref_current = false;
    float critical[kListSize] = {}, level[kListSize] = {};
    for (int i = 1; i <= element_count; ++i) {
        ElementEntry& en = element_list[i];
        en.z = z[i - 1];
        en.series = series[i - 1];
        en.conc = conc[i - 1];
        en.principal_energy = principal_line_energy(en.z, principal_index(en.series) - 9);
        const int code = (en.series >= 1 && en.series <= 4) ? en.series : 1;
        critical[i - 1] = kant_energy(en.z, code);
        if (energy_gain > 0) {
            const int c = line_background_channel(en.principal_energy);
            if (c >= 0 && c < kChannels) level[i - 1] = static_cast<float>(0.02 * spec_background_quant[c] / energy_gain);
        }
    }
    uebergangswahrscheinlichkeiten();
    normconc();
    float measured[kListSize] = {}, aux[kListSize] = {}, light_out[kListSize] = {};
    for (int i = 0; i < kListSize; ++i) pb[i] = 0;
    zaf_core(true, false, false, measured, level, aux, critical, pb, light_out, 0.0f, 0);
    for (int i = 0; i < element_count; ++i) intensity[i] = pb[i] * level[i];

    element_count = saved_count;
    for (int i = 1; i <= kListSize; ++i) {
        element_list[i].z = saved[i].z;
        element_list[i].series = saved[i].series;
        element_list[i].conc = saved[i].conc;
        element_list[i].principal_energy = saved[i].principal;
    }
    std::copy(std::begin(saved_transition), std::end(saved_transition), transition_state);
}

void Engine::SET_STANDARDPU_FACTORS_P(const float f[kMaxZ + 1], int series)
{
    if (!f || series < 1 || series > 3) return;
    for (int z = 1; z <= kMaxZ; ++z) standard_factors[z][series] = f[z];
    standard_factors_set = true;
}

void PU_ZAF_PBCalc_P(int n, const std::int32_t z[kListSize], const std::int32_t series[kListSize],
                     const float conc[kListSize], const float background[kListSize], float e0, float tilt,
                     float elevation, float azimuth, const float detector[8], float light_out[kListSize],
                     float pb[kListSize], float background_level)
{
    engine().PU_ZAF_PBCalc_P(n, z, series, conc, background, e0, tilt, elevation, azimuth, detector, light_out,
                             pb, background_level);
}

void PU_ZAF_PBCalc_QuantCall_P(int n, const std::int32_t z[kListSize], const std::int32_t series[kListSize],
                               const float conc[kListSize], float intensity[kListSize], float pb[kListSize])
{
    engine().PU_ZAF_PBCalc_QuantCall_P(n, z, series, conc, intensity, pb);
}

void SET_STANDARDPU_FACTORS_P(const float f[kMaxZ + 1], int series) { engine().SET_STANDARDPU_FACTORS_P(f, series); }

}  // namespace orvane
