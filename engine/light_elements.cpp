// Light elements (Z < 11): the detector entrance (window layers, contact layer, dead layer,
// contamination) as an absorption parameter and a transmission for lines below about
// 1 keV, and the two ways of quantifying light elements: against a heavier reference
// element of the same specimen, or by sharing the remainder of the composition.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Window layers by window type code 1, 2, 4, 5, 6, 7 (other codes: no layers).
struct WindowRow {
    int code;
    float layer[6];
};
constexpr WindowRow kWindowLayers[6] = {
    {1, {0.0f, 0.4f, 0.35f, 0.1f, 0.35f, 0.0f}},
    {2, {0.12f, 0.03f, 0.1f, 0.04f, 0.0f, 0.015f}},
    {4, {0.02f, 0.04f, 0.0f, 0.0f, 0.0f, 0.19f}},
    {5, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f}},
    {6, {0.05f, 0.03f, 0.12f, 0.04f, 0.0f, 0.0f}},
    {7, {0.0f, 0.04f, 0.0f, 0.03f, 355.0f, 0.0f}},
};

constexpr double kOldLayerCoef[7] = {0, 0.000354, 0.000202, 0.000422, 0.000277, 0.00025, 0.00013};
constexpr double kNewLayerCoef[7] = {0, 0.9 * 0.00037, 0.9 * 0.00024, 0.9 * 0.000346,
                                     0.9 * 0.00019, 0.9 * 0.000325, 0.9 * 0.00022};

// Per-element factors of the light-element lines (Z 5..9), by model.
double light_factor(int z, bool v7)
{
    static constexpr double kOld[5] = {3, 1.47, 2, 1, 0.298};
    static constexpr double kNew[5] = {3.6875, 1.7807, 0.8699, 1.3238, 3.8636};
    if (z < 5 || z > 9) return 1.0;
    return v7 ? kNew[z - 5] : kOld[z - 5];
}

// cos of the incidence angle on the window; a grazing or invalid angle would make the
// path infinite, so it is kept at a small positive value.
double incidence_cos(const Engine& en)
{
    const double c = std::cos(static_cast<double>(en.geometry_angles[5]));
    return c > 1e-6 ? c : 1e-6;
}

// Weight fraction of entry i as the reference route reads it: the composition in P/B mode,
// the results otherwise.
double light_conc(const Engine& en, bool pb_mode, int i)
{
    return pb_mode ? static_cast<double>(en.element_list[i].conc) : static_cast<double>(en.result_conc[i]);
}

}  // namespace

void Engine::build_window_layers()
{
    const double cos5 = incidence_cos(*this);
    for (int k = 1; k <= 6; ++k) window_layer_thickness[k] = 0;
    const int code = detail::round_even(detector_params[6]);
    for (const WindowRow& row : kWindowLayers)
        if (row.code == code)
            for (int k = 1; k <= 6; ++k)
                window_layer_thickness[k] =
                    static_cast<float>(row.layer[k - 1] * static_cast<double>(detector_params[7]) / cos5);
    if (detector_params[8] > 0) {
        const double co2 = detector_params[8];
        window_layer_thickness[1] = static_cast<float>(window_layer_thickness[1] + co2 * 12.0 / 44.0 / cos5);
        window_layer_thickness[3] = static_cast<float>(window_layer_thickness[3] + co2 * 32.0 / 44.0 / cos5);
    }
}

double Engine::window_tau(bool reference_form) const
{
    const double cos5 = incidence_cos(*this);
    const bool v7 = model_version >= 7;
    double tau = 0.0001 * detector_params[1] / cos5;
    for (int k = 1; k <= 6; ++k) {
        double coef = v7 ? kNewLayerCoef[k] : kOldLayerCoef[k];
        if (!v7 && k == 6 && reference_form) coef = 0.00026;
        tau += coef * window_layer_thickness[k];
    }
    if (v7) {
        const int contact = detail::round_even(detector_params[2]);
        const double t4 = detector_params[4];
        if (contact == 79) tau += reference_form ? 2.5e-6 * t4 / cos5 : 1.07e-6 * t4;
        else if (contact == 28) tau += reference_form ? 5.1e-6 * t4 / cos5 : 6e-6 * t4;
        else if (contact == 13) tau += reference_form ? 1.9e-7 * t4 / cos5 : 1.9e-7 * t4;
        tau += 0.00025 * (detector_params[5] + sio2_silicon_layer);
        if (reference_form && sio2_oxygen_layer > 0) tau += 0.000346 * sio2_oxygen_layer;
    }
    return tau;
}

bool Engine::light_line_stopped(int i)
{
    if (i < 1 || i > kListSize) return false;
    build_window_layers();
    return light_window_transmission(element_list[i].principal_energy) < 0.01;
}

double Engine::light_window_transmission(double e) const
{
    if (!(e > 0)) return 0;
    double tau = window_tau(false);
    if (e < 0.284) tau -= 0.0001975 * window_layer_thickness[1] * abs_cor(0.284f);
    if (e < 0.41) tau -= 0.000129 * window_layer_thickness[2] * abs_cor(0.41f);
    if (e < 0.543) tau -= 0.000287 * window_layer_thickness[3] * abs_cor(0.543f);
    if (e < 0.188) tau -= 0.00037 * window_layer_thickness[6] * abs_cor(0.188f);
    if (model_version >= 7) {
        const int contact = detail::round_even(detector_params[2]);
        const double t4 = detector_params[4];
        if (contact == 79) {
            const double k = 1.07e-6 * t4;
            if (e < 0.759) tau -= 0.05 * k;
            if (e < 0.644) tau -= 0.07 * k;
            if (e < 0.546) tau -= 0.099 * k;
            if (e < 0.352) tau -= 0.104 * k;
            if (e < 0.334) tau -= 0.129 * k;
            if (e < 0.087) tau -= 0.139 * k;
            if (e < 0.083) tau -= 0.409 * k;
        } else if (contact == 28) {
            const double k = 6e-6 * t4;
            if (e < 0.855) tau -= 0.611 * k;
            if (e < 0.872) tau -= 0.251 * k;
            if (e > 1.008) tau += 0.138 * k;
        }
    }
    return std::exp(-1129.0 * tau / (abs_cor(static_cast<float>(e)) * std::pow(e, 3.162)));
}

float Engine::low_energy_factor(float e) const
{
    if (!(e > 0) || e >= 1.5f) return 1.0f;
    double a, b;
    if (beam_energy < 17.5f) { a = 0.91935; b = 0.2722; }
    else if (beam_energy < 22.5f) { a = 0.98772; b = 0.5738; }
    else { a = 0.6618; b = 1.1549; }
    const double ed = e;
    return static_cast<float>(b / (ed * ed * ed) + a);
}

void Engine::light_by_difference(bool use_standards, bool pb_mode, int m, const int positions[],
                                 double remainder, const float background[kListSize],
                                 const float critical[kListSize], const float* measured)
{
    (void)pb_mode;
    if (!positions || !critical || !background) return;
    m = detail::clamp_int(m, 0, kListSize);
    light_route_code = 1;
    auto valid = [&](int p) { return p >= 1 && p <= kListSize; };
    if (remainder <= 0.001) {
        for (int k = 0; k < m; ++k)
            if (valid(positions[k])) result_conc[positions[k]] = 0;
        return;
    }
    build_window_layers();
    const double e0 = beam_energy;
    const bool v7 = model_version >= 7;
    double w[kListSize + 1] = {};
    double sum_w = 0, sum_c = 0;
    for (int k = 0; k < m; ++k) {
        const int i = positions[k];
        if (!valid(i)) continue;
        const ElementEntry& en = element_list[i];
        const double e = en.principal_energy;
        const double ec = critical[i - 1];
        if (e > 0) {
            double mu = 0;
            for (int j = 1; j <= detail::clamp_int(element_count, 0, kListSize); ++j)
                mu += static_cast<double>(element_list[j].conc) * masco_formula(j, i);
            const double a = thin_film_mode ? 1.0 : std::exp(-3.3e-6 * mu / low_energy_factor(static_cast<float>(e)));
            const double omega = fluores_yield(en.z, en.series);
            const double t = light_window_transmission(e);
            const double over = ec > 0 && e0 > ec ? std::pow((e0 - ec) / ec, 1.67) : 0.0;
            // Without a yield, a transmission or an overvoltage the line is not generated
            // or not seen; the entry then takes no share.
            if (measured && m > 1) {
                // Without a reference the light lines are generated by the line-generation
                // factor; sharing the remainder by the estimates it gives keeps the light
                // elements in the ratio their lines stand in. The window-and-yield weight
                // below reads boron nitride as 72 % boron and carbon beside nitrogen
                // half again too high.
                w[i] = line_generation_estimate(i, critical, measured);
            } else {
                if (a > 1e-20 && omega > 0 && t > 0 && over > 0)
                    w[i] = background[i - 1] / omega / a / t / over;
                w[i] *= light_factor(en.z, v7);
            }
            if (use_standards && en.series >= 1 && en.series <= 3 && en.z >= 1 && en.z <= kMaxZ)
                w[i] *= standard_factors[en.z][en.series];
        }
        sum_w += w[i];
        sum_c += element_list[i].conc;
    }
    double sum = 0;
    for (int k = 0; k < m; ++k) {
        const int i = positions[k];
        if (!valid(i)) continue;
        double c;
        if (sum_c <= 0) c = sum_w != 0 ? remainder * w[i] / sum_w : 0.0;
        else c = (2.0 * element_list[i].conc / sum_c + (sum_w != 0 ? w[i] / sum_w : 0.0)) * remainder / 3.0;
        if (elem_excluded[i]) c = 0;
        if (elem_fixed[i]) c = elem_fixed_conc[i];
        if (c < 0) c = 0;
        result_conc[i] = static_cast<float>(c);
        sum += c;
    }
    if (sum != 0) {
        for (int k = 0; k < m; ++k) {
            const int i = positions[k];
            if (!valid(i)) continue;
            double c = result_conc[i] * remainder / sum;
            if (elem_excluded[i]) c = 0;
            if (elem_fixed[i]) c = elem_fixed_conc[i];
            result_conc[i] = static_cast<float>(c);
        }
    }
}

// One light-element quantification against a reference element: its mode, the reference
// and the detector entrance as the reference form sees it.
struct Engine::LightReferenceRun {
    bool pb_mode = false;
    const float* critical = nullptr;  // edge energy (keV) of entry i's series at i - 1
    int count = 0;                    // entries of the list
    double e0 = 0;                    // kV
    bool v7 = false;                  // model 7
    int ref = 0;                      // list position of the reference element
    double zr = 0;                    // its atomic number
    double tau = 0;                   // absorption parameter of the detector entrance
    double kc = 0;                    // contact layer thickness over the incidence cos
    int contact = 0;                  // Z of the contact layer
};

double Engine::light_by_reference(bool use_standards, bool pb_mode, float background[kListSize],
                                  const float aux[kListSize], float light_out[kListSize],
                                  const float backscatter[], int m, const int positions[],
                                  double z_mean, double total, const float critical[kListSize],
                                  int iteration)
{
    (void)aux;
    (void)backscatter;
    (void)z_mean;
    (void)iteration;
    if (!background || !light_out || !positions || !critical) return 0;
    m = detail::clamp_int(m, 0, kListSize);
    LightReferenceRun run;
    run.pb_mode = pb_mode;
    run.critical = critical;
    run.count = detail::clamp_int(element_count, 0, kListSize);
    run.e0 = beam_energy;
    run.v7 = model_version >= 7;

    run.ref = light_reference_entry(run);
    if (run.ref == 0) return 0;
    light_route_code = element_list[run.ref].z;
    build_window_layers();
    run.tau = window_tau(true);
    const double cos5 = incidence_cos(*this);
    run.kc = detector_params[4] / cos5;
    run.contact = detail::round_even(detector_params[2]);
    run.zr = element_list[run.ref].z;

    if (!light_reference_entries(run, use_standards, background, light_out, m, positions, total)) return 0;
    if (pb_mode) return total > 0 ? total : 1.0;
    return total;
}

namespace {

// Whether an entry of atomic number z listed by `series` (edge ec keV) can serve as the light
// lines' reference at E0 kV. The simulation asks the P/B calculation of its first pass with
// every element listed by the deepest series the beam excites, a host by the series it
// evaluates; both come here, so that a spectrum's light lines are evaluated against the
// reference they were generated against.
// - The series must be the deepest the beam excites: the light lines' scale g was set for a
//   reference measured by it, and an entry listed by a shallower one (strontium by L at 20 kV,
//   where its K edge lies at 16 keV) reads oxygen a fifth to a half low against it.
// - E0 must excite it 1.5 times over, the overvoltage from which a host lists an element by
//   that series (K while the K edge is excited 1.5 times over, else L, else M). Between 1.4
//   and 1.5 times a host lists the element by its next shallower series, so the simulation
//   would refer the light lines to a line the evaluation does not have: Y K in Y3Al5O12 at
//   24-25.5 kV, where the evaluation then took Al and read oxygen 60 wt% for 32.
bool light_reference_series(const Engine& en, int z, int series, double ec, double e0)
{
    return ec > 0 && e0 / ec >= 1.5 && series == en.deepest_excited_series(z, e0);
}

}  // namespace

// Reference element: among the heavy entries (line at or above 1 keV, listed by a series that
// light_reference_series accepts), taken by ascending atomic number, the last whose fraction
// exceeds 1.5 times the best before it: the lightest such entry unless a heavier one holds
// half as much again. The walk goes by atomic number, not by list position, so that the
// reference belongs to the specimen: the simulation composes its list in the user's order and
// a host in its own, and in whatever order both hand the same specimen its light lines are
// generated and evaluated against the same element (a list sorted by atomic number, as the
// identification leaves it, walks as listed). From the 16th evaluation of a spectrum on, the
// first entry with the reference Z chosen before. The simulation passes a composition, not
// results: there the weight fractions themselves choose the reference. 0 when none is usable
// (outside thin-film mode also: heavy entries below 22 % or the reference at or below 5 %).
int Engine::light_reference_entry(const LightReferenceRun& run)
{
    const int count = run.count;
    const bool pb_mode = run.pb_mode;
    const double e0 = run.e0;
    auto cval = [&](int i) { return light_conc(*this, pb_mode, i); };
    int by_z[kListSize];
    for (int k = 0; k < count; ++k) by_z[k] = k + 1;
    std::stable_sort(by_z, by_z + count, [&](int a, int b) { return element_list[a].z < element_list[b].z; });
    double heavy = 0, best = 0;
    int ref = 0;
    for (int k = 0; k < count; ++k) {
        const int i = by_z[k];
        const ElementEntry& en = element_list[i];
        if (en.z <= 10 || en.principal_energy < 1.0f) continue;
        heavy += cval(i);
        if (quant_iteration < 16 || pb_mode) {
            if (cval(i) > 1.5 * best && light_reference_series(*this, en.z, en.series, run.critical[i - 1], e0)) {
                best = cval(i);
                ref = i;
                light_reference_z = en.z;
            }
        }
    }
    if (!(quant_iteration < 16 || pb_mode)) {
        // The first entry of that element: a repetition further down the list is left out.
        ref = 0;
        for (int i = 1; i <= count && ref == 0; ++i)
            if (element_list[i].z == light_reference_z) ref = i;
    }
    if (!thin_film_mode && (heavy < 0.22 || ref == 0 || cval(ref) <= 0.05)) return 0;
    return ref;
}

// The m light entries against the reference: light_out (P/B mode) and, in concentration
// mode, their fractions and those of the oxygen of their oxygen ratios, added to total.
// False when an entry's value or the reference's intensity is not positive.
bool Engine::light_reference_entries(const LightReferenceRun& run, bool use_standards, float background[kListSize],
                                     float light_out[kListSize], int m, const int positions[], double& total)
{
    const int count = run.count;
    const bool pb_mode = run.pb_mode, v7 = run.v7;
    const double e0 = run.e0;
    const int ref = run.ref;
    const double v_ref = light_reference_value(run, ref, true);
    const double c_ref = light_conc(*this, pb_mode, ref);
    const double b_ref = background[ref - 1];
    for (int k = 0; k < m; ++k) {
        const int i = positions[k];
        if (i < 1 || i > count) continue;
        const ElementEntry& en = element_list[i];
        double v = light_reference_value(run, i, false);
        if (e0 > 14.1) v /= 0.276 * e0 - 2.9;
        v *= v7 ? light_factor(en.z, true) : 1.0 / light_factor(en.z, false);
        if (thin_film_mode && e0 >= 30) v *= e0 < 200 ? 0.82 + 0.0059 * e0 : 0.08 * e0 - 14.0;

        if (v <= 0 || b_ref <= 0) return false;
        if (!(v_ref > 1e-20)) continue;
        const double ci = element_list[i].conc;
        light_out[i - 1] = static_cast<float>(c_ref > 0 ? ci * v * b_ref / (v_ref * c_ref) : 0.0);
        double est = (v_ref * c_ref / b_ref) * (background[i - 1] / v);
        if (!pb_mode && use_standards && en.series >= 1 && en.series <= 3 && en.z >= 1 && en.z <= kMaxZ)
            est *= standard_factors[en.z][en.series];
        if (pb_mode) continue;

        // Damped step towards the estimate; its fixed point is the estimate itself, so the
        // iteration ends at the composition the intensities imply (averaging with earlier,
        // unconverged passes would pull it away).
        const double acc = light_accumulated[i];
        double r = (est + ci) / 2.0;
        if (elem_excluded[i]) r = 0;
        if (elem_fixed[i]) r = elem_fixed_conc[i];
        if (r >= 1.2) {
            r = 1.2;
            light_accumulated[i] = static_cast<float>(acc + ci);
        } else if (r < 0) {
            r = 0;
        } else {
            light_accumulated[i] = static_cast<float>(acc + r);
        }
        result_conc[i] = static_cast<float>(r);
        total += r;
        if (oxygen_index >= 1 && oxygen_index <= count && oxygen_index != i) {
            const double a = A_Weight(en.z);
            if (a > 0) {
                const double o = 16.0 * elem_oxygen_ratio[i] * r / a;
                result_conc[oxygen_index] = static_cast<float>(result_conc[oxygen_index] + o);
                total += o;
            }
        }
    }
    return true;
}

// Value of list entry x (yield, the reference's scale for a light entry, transition
// factor, self-absorption, window transmission and overvoltage) that its intensity is
// compared by; 0 without a line energy.
double Engine::light_reference_value(const LightReferenceRun& run, int x, bool is_ref) const
{
    const int count = run.count;
    const double e0 = run.e0, zr = run.zr;
    const ElementEntry& en = element_list[x];
    const double e = en.principal_energy;
    if (!(e > 0)) return 0.0;
    double g = 1.0;
    if (!is_ref) {
        if (zr >= 11 && zr <= 20) g = 0.0625 * zr - 0.453;
        else if (zr <= 22) g = 0.35 * zr - 6.2;
        else if (zr <= 26) g = 0.125 * zr - 1.25;
        else if (zr <= 56) g = -0.0612 * zr + 4.0276;
        else g = 0.02611 * zr - 0.75214;
    }
    double mu = 0;
    for (int j = 1; j <= count; ++j) mu += static_cast<double>(element_list[j].conc) * masco_formula(j, x);
    const double a = std::exp(-3.3e-6 * mu / low_energy_factor(static_cast<float>(e)));

    const double t = light_reference_tau(run, e);
    const double tr = std::exp(-1129.0 * t / (abs_cor(static_cast<float>(e)) * std::pow(e, 3.162)));
    const double ec = run.critical[x - 1];
    const double over = ec > 0 && e0 > ec ? std::pow((e0 - ec) / ec, 1.67) : 0.0;
    return fluores_yield(en.z, en.series) * g * transition_state[x] * a * tr * over;
}

// Absorption parameter of the detector entrance (reference form) at a line of e keV: the
// entrance's parameter corrected, layer by layer and for the contact layer, for the
// absorption edges the line lies below or above.
double Engine::light_reference_tau(const LightReferenceRun& run, double e) const
{
    const bool v7 = run.v7;
    const double kc = run.kc;
    const int contact = run.contact;
    auto layer = [&](int k) { return static_cast<double>(window_layer_thickness[k]); };
    double t = run.tau;
    if (!v7) {
        if (e < 0.284) t -= 0.000385 * layer(1) * abs_cor(0.284f);
        if (e < 0.41) t -= 0.000235 * layer(2) * abs_cor(0.41f);
        if (e < 0.543) t -= 0.000287 * layer(3) * abs_cor(0.543f);
        if (e < 0.188) t -= 0.00037 * layer(6) * abs_cor(0.188f);
        if (e > 1.559) t += 0.003795 * layer(4) * abs_cor(1.559f);
        if (e > 1.839) t += 0.00426 * (layer(5) + detector_params[5] + sio2_silicon_layer) * abs_cor(1.839f);
    } else {
        if (e < 0.284) t -= 0.0001975 * layer(1);
        if (e < 0.41) t -= 0.000129 * layer(2);
        if (e < 0.543) t -= 0.000287 * (layer(3) + sio2_oxygen_layer);
        if (e < 0.188) t -= 0.00021 * layer(6);
        if (e > 1.559) t += 0.003795 * layer(4);
        if (e > 1.839) t += 0.00426 * (layer(5) + detector_params[5] + sio2_silicon_layer);
    }
    if (contact == 79) {
        if (!v7) {
            if (e > 2.206) t += 4.36e-5 * kc * abs_cor(2.206f);
        } else {
            const double gg = 4.36e-5 * kc;
            if (e > 2.206) t += 0.443 * gg;
            if (e > 2.291) t += 0.195 * gg;
            if (e > 2.743) t += 0.204 * gg;
            if (e > 3.148) t += 0.093 * gg;
            if (e > 3.425) t += 0.065 * gg;
            if (e < 0.759) t -= 4.1825e-7 * kc;
            if (e < 0.644) t -= 4.4786e-7 * kc;
            if (e < 0.546) t -= 4.83813e-7 * kc;
            if (e < 0.352) t -= 2.48248e-7 * kc;
            if (e < 0.334) t -= 2.82639e-7 * kc;
            if (e < 0.087) t -= 3.39021e-8 * kc;
            if (e < 0.083) t -= 9.23931e-8 * kc;
        }
    } else if (contact == 28) {
        if (!v7) {
            if (e > 0.855) t += 5.48e-6 * kc * abs_cor(0.855f);
        } else {
            const double nn = 5.48e-6 * kc;
            if (e < 0.855) t -= 0.611 * nn;
            if (e < 0.872) t -= 0.251 * nn;
            if (e > 1.008) t += 0.138 * nn;
            if (e < 0.112) t -= 0.065 * 4.5e-6 * kc;
        }
    } else if (contact == 13) {
        if (e > 1.559) t += 3.795e-6 * kc * (v7 ? 1.0 : abs_cor(1.559f));
    }
    return t;
}

}  // namespace orvane
