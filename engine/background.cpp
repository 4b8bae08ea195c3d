// The bremsstrahlung background model: a Kramers-type continuum whose coefficient is
// measured in background regions and interpolated between them, times the absorption of
// the continuum in the specimen (a jump at every absorption edge of the element list) and
// in the detector entrance (window, contamination, contact and dead layers), the crystal
// efficiency and a low-energy correction. Runs in passes; after each pass the regions are
// refined and E0 is fitted to the end of the continuum. Also the background lock and the
// smoothed display.
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/silicon_escape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace orvane {

using detail::clamp_int;
using detail::round_even;
using detail::trunc_i32;

namespace {

struct Edge {
    double energy;
    double weight;
};

// Exchange sort by energy in which equal energies keep their order.
void sort_edges(std::vector<Edge>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const Edge& a, const Edge& b) { return a.energy < b.energy; });
}

// Mass fraction of an element-list entry as the background formulas take it: entries
// with an atomic number outside 1..95 and non-finite fractions count as 0.
double usable_conc(const ElementEntry& e)
{
    if (e.z < 1 || e.z > kMaxZ) return 0;
    const double c = e.conc;
    return std::isfinite(c) ? std::max(0.0, c) : 0.0;
}

constexpr int kMaxPasses = 400;
// Mass fraction from which an element's absorption edges get a region below them.
constexpr double kEdgeRegionMajor = 0.1;

}  // namespace

// All quantities of one call of the model that do not change from pass to pass, and the
// ones each pass rebuilds.
struct BackgroundModel {
    Engine& en;
    int L = 0;              // last channel of the spectrum (0..4095)
    int c0 = 1;             // first channel above 0.09 keV
    double ca = 1;          // cos of the incidence angle on the window
    double G = 0;           // geometrie()
    double g_eff = 0;       // G as the specimen formulas use it
    bool v7 = true;
    double low_limit = 2.2;
    // Per channel, independent of E0: energy, 1129 / E^3.162, abs_cor, abs_cor x F, Q.
    const double *e = nullptr, *k = nullptr, *ac = nullptr, *cor = nullptr, *q = nullptr;
    // Per pass
    std::vector<Edge> spec_edges, det_edges;
    double S0 = 0, D0 = 0, zsum = 0, zq = 0, e0 = 0;
    double T[7] = {};
    // Mass fractions [1..n] to model instead of the list's own; the list's edge references
    // are then left alone.
    const double* conc_override = nullptr;

    explicit BackgroundModel(Engine& engine) : en(engine) {}

    double conc_of(int i) const
    {
        if (conc_override) {
            const double c = conc_override[i];
            return std::isfinite(c) ? std::max(0.0, c) : 0.0;
        }
        return usable_conc(en.element_list[i]);
    }

    // Geometry, detector and per-channel factors of a spectrum of last channel `last`.
    void setup(int last)
    {
        L = last;
        v7 = en.model_version >= 7;
        const double c5 = std::cos(static_cast<double>(en.geometry_angles[5]));
        ca = c5 > 1e-6 ? c5 : 1e-6;
        G = en.geometrie();
        g_eff = (en.model_version > 0 && G < 1) ? 0.6 + 0.4 * G : G;
        low_limit = en.window_present ? en.low_energy_limit_window : en.low_energy_limit;
        prepare_channels();
    }

    // Edge lists and absorption sums of one pass at the model's e0.
    void build(int first_channel)
    {
        c0 = clamp_int(first_channel, 0, kChannels - 1);
        while (c0 < kChannels - 1 && !(e[c0] > 0.09)) ++c0;
        detector_edges();
        specimen_edges();
        absorption_sums();
    }

    // Kramers shape times absorption at E (without the crystal efficiency).
    double shape(double E) const
    {
        if (!(E > 0) || !(e0 > E)) return 0;
        double S, D;
        sums_at(E, S, D);
        return (zq * E + 1) * (e0 - E) / E * absorption_at_energy(E, S, D);
    }

    void prepare_channels()
    {
        BackgroundChannelTable& t = en.bkg_table;
        const float det3 = en.detector_params[3];
        if (!(t.valid && t.gain == en.energy_gain && t.offset == en.energy_offset && t.crystal == det3)) {
            t.valid = true;
            t.gain = en.energy_gain;
            t.offset = en.energy_offset;
            t.crystal = det3;
            for (int c = 0; c < kChannels; ++c) {
                const double E = en.channel_energy(c);
                t.energy[c] = E;
                t.k[c] = 0;
                t.ac[c] = t.cor[c] = t.q[c] = 1;
                if (!(E > 0)) continue;
                t.k[c] = 1129.0 / std::pow(E, 3.162);
                t.ac[c] = en.abs_cor(static_cast<float>(E));
                t.cor[c] = t.ac[c] * low_energy_factor_b(E);
                if (det3 > 0 && E > 2.3) t.q[c] = 1.0 - std::exp(-4602.0 * det3 / std::pow(E, 2.77));
            }
        }
        e = t.energy;
        k = t.k;
        ac = t.ac;
        cor = t.cor;
        q = t.q;
    }

    static double low_energy_factor_b(double E)
    {
        return (E > 0 && E < 1.5) ? 0.2722 / (E * E * E) + 0.91935 : 1.0;
    }

    double crystal_q(double E) const
    {
        const double det3 = en.detector_params[3];
        return (det3 > 0 && E > 2.3) ? 1.0 - std::exp(-4602.0 * det3 / std::pow(E, 2.77)) : 1.0;
    }

    bool in_spectrum(double energy) const
    {
        const int c = en.energy_channel(static_cast<float>(energy));
        return c >= 1 && c <= L;
    }

    void add_det(double energy, double weight)
    {
        if (in_spectrum(energy)) det_edges.push_back({energy, weight});
    }

    void detector_edges()
    {
        det_edges.clear();
        float* det = en.detector_params;
        const double t4 = det[4], t5 = det[5];
        add_det(1.839, 0.00426 * (t5 + en.sio2_silicon_layer) / ca);
        if (en.sio2_oxygen_layer > 0) add_det(0.5431, 0.000287 * en.sio2_oxygen_layer);

        {
            const double d2 = std::trunc(static_cast<double>(det[2]));
            if (!(d2 == 13 || d2 == 28 || d2 == 79)) det[2] = 79.0f;
        }
        const double d2 = det[2];
        if (d2 == 79) {
            const double b = 4.36e-05 * t4 / ca;
            if (!v7) {
                add_det(2.206, b);
            } else {
                add_det(2.206, 0.443 * b);
                add_det(2.291, 0.195 * b);
                add_det(2.743, 0.204 * b);
                add_det(3.148, 0.093 * b);
                add_det(3.425, 0.065 * b);
                add_det(0.083, 0.409 * 2.259e-07 * t4 / ca);
                add_det(0.087, 0.139 * 2.439e-07 * t4 / ca);
                add_det(0.334, 0.129 * 2.191e-06 * t4 / ca);
                add_det(0.352, 0.104 * 2.387e-06 * t4 / ca);
                add_det(0.546, 0.099 * 4.887e-06 * t4 / ca);
                add_det(0.644, 0.07 * 6.398e-06 * t4 / ca);
                add_det(0.759, 0.05 * 8.365e-06 * t4 / ca);
            }
        } else if (d2 == 28) {
            const double b = 5.48e-06 * t4 / ca;
            if (!v7) {
                add_det(0.855, b);
            } else {
                add_det(0.855, 0.611 * b);
                add_det(0.872, 0.251 * b);
                add_det(1.008, 0.138 * b);
                add_det(0.112, 0.065 * 4.5e-06 * t4 / ca);
            }
        } else if (d2 == 13) {
            add_det(1.559, 3.795e-06 * t4 / ca);
        }

        for (double& t : T) t = 0;
        if (en.window_present) {
            if (en.window_type_code > 0) det[6] = static_cast<float>(en.window_type_code);
            en.build_window_layers();
            for (int i = 1; i <= 6; ++i) T[i] = en.window_layer_thickness[i];
            add_det(0.2842, (v7 ? 0.000316 : 0.0001975) * T[1] / ca);
            add_det(0.4099, (v7 ? 0.000235 : 0.000129) * T[2] / ca);
            add_det(0.5431, 0.000287 * T[3] / ca);
            add_det(1.559, 0.003795 * T[4] / ca);
            add_det(1.839, 0.00426 * T[5] / ca);
            add_det(0.188, v7 ? 0.00021 * T[2] / ca : 3.7e-05 * T[6] / ca);
        }
        sort_edges(det_edges);
    }

    void specimen_edges()
    {
        spec_edges.clear();
        const int mv = en.model_version;
        const double threshold = en.window_present ? 0.11 : 0.6;
        double e0eff = e0;
        if (en.thin_film_mode) e0eff = std::min(e0, 15.0);
        else if (e0 > 20) e0eff = 20 + (e0 - 20) / 3;

        static const int kCodes[5][8] = {{0}, {1}, {2, 21, 22}, {3, 31, 32, 33, 34}, {4, 41, 42, 43, 44, 45, 46}};
        static const int kCount[5] = {0, 1, 3, 5, 7};
        static const double kFracL[3] = {0.611, 0.251, 0.138};
        static const double kFracM0[5] = {0.443, 0.195, 0.204, 0.093, 0.065};
        static const double kFracM[5] = {0.409, 0.169, 0.159, 0.134, 0.129};
        static const double kFracN[7] = {0.409, 0.139, 0.129, 0.104, 0.099, 0.07, 0.05};

        const int n = clamp_int(en.element_count, 0, kListSize);
        const bool record = conc_override == nullptr;
        for (int i = 1; i <= n; ++i) {
            if (record) {
                en.edge_ref_energy[i] = 0;
                en.edge_ref_conc[i] = 0;
                en.edge_ref_weight[i] = 0;
            }
            const ElementEntry& entry = en.element_list[i];
            if (entry.z < 1 || entry.z > kMaxZ) continue;
            const int z = entry.z;
            const double c = conc_of(i);
            const int shells = (mv > 2 && z > 72) ? 4 : 3;
            for (int s = 1; s <= shells; ++s) {
                const double ep = en.kant_energy(z, s);
                if (!(ep > threshold || mv > 5)) continue;
                double r_last = 0;
                for (int j = 0; j < kCount[s]; ++j) {
                    const double ec = en.kant_energy(z, kCodes[s][j]);
                    if (ec > threshold && in_spectrum(ec)) {
                        double q;
                        if (s == 1) q = 7.03e-10;
                        else if (mv == 0 && ec < 2.6) q = 7.03e-10 * (0.91 * ec - 0.0192);
                        else if (ec <= 1) q = 0.8908 * 7.03e-10;
                        else if (ec < 3) q = (ec >= 2.6 ? 11.05 - 3.35 * ec : 0.91 * ec - 0.0192) * 7.03e-10;
                        else q = 7.03e-10;
                        double r = 7678.0 / std::pow(ec, 1.53) * q * g_eff * (e0eff * e0eff - ec * ec);
                        if (r < 0) r = 0;
                        if (mv > 0) {
                            const bool low_l = s == 2 && ep < 2.8;
                            if (low_l) r *= 1.3;
                            // The N shell of the heavy elements takes the M shell's factor, as
                            // the simulation's continuum does.
                            if (s >= 3) r *= 1.5;
                            if (ep > 1 && ep < 4 && (low_l || s == 3)) {
                                const double t = 0.6 + 0.4 * ((ep - 2.5) / 1.5) * ((ep - 2.5) / 1.5);
                                r *= t * t;
                            }
                        }
                        double f = 1.0;
                        if (s == 2) f = kFracL[j];
                        else if (s == 3) f = mv == 0 ? kFracM0[j] : kFracM[j];
                        else if (s == 4) f = kFracN[j];
                        const double w = f * r * c * std::pow(ec, 3.162);
                        if (std::isfinite(w)) spec_edges.push_back({ec, w});
                        r_last = r;
                    }
                    if (record && ec >= 1 && ec < 6) {
                        en.edge_ref_energy[i] = static_cast<float>(ec);
                        en.edge_ref_conc[i] = static_cast<float>(c);
                        en.edge_ref_weight[i] = static_cast<float>(1090.0 * r_last);
                    }
                }
            }
        }
        sort_edges(spec_edges);
    }

    void absorption_sums()
    {
        const int mv = en.model_version;
        double e0eff = e0;
        if (en.thin_film_mode) e0eff = std::min(e0, 15.0);
        else if (e0 > 20) e0eff = 20 + (e0 - 20) / 3;

        S0 = 0;
        zsum = 0;
        const int n = clamp_int(en.element_count, 0, kListSize);
        for (int i = 1; i <= n; ++i) {
            const ElementEntry& entry = en.element_list[i];
            if (entry.z < 1 || entry.z > kMaxZ) continue;
            const double Z = entry.z;
            const double c = conc_of(i);
            const double z4 = Z * Z * Z * Z;
            double p = 0;
            if (Z <= 10) p = z4 * (3.7812 - 0.3221 * Z);
            else if (Z <= 29) p = z4 * (0.05906 - 0.001378 * Z);
            else if (Z <= 60) {
                p = z4 * (0.004592 - 5.845e-05 * Z);
                if (mv == 4 || mv == 5) {
                    if (Z >= 56) p *= 0.578;
                    else if (Z == 55) p *= 0.737;
                    else if (Z >= 52) p *= 0.871;
                    const double m5 = en.kant_energy(entry.z, 3);
                    p *= m5 * m5 * 0.5 + 1;
                }
            } else {
                p = z4 * (0.0004444 - 3.5072e-06 * Z);
                if (mv > 2 && Z < 85) p *= 2.3e-09 * z4 + 1;
            }
            double term = p * 5.55e-10 * c * g_eff / 1.19155 * e0eff * e0eff;
            if (!(term > 0)) term = 0;
            S0 += term;
            zsum += Z * c;
        }
        zq = 1.2e-05 * zsum * zsum;

        const float* det = en.detector_params;
        const double t4 = det[4], t5 = det[5];
        D0 = 0;
        if (v7) {
            if (zsum <= 37) D0 = 2.3955e-05;
            else if (zsum < 46) D0 = 8.3044e-05 - 1.597e-06 * zsum;
            else if (zsum < 80) D0 = 7.985e-06;
        }
        D0 += 0.0001 * det[1] / ca;
        if (en.sio2_oxygen_layer > 0) D0 += (v7 ? 0.000346 : 0.00068) * en.sio2_oxygen_layer;
        const double d2 = det[2];
        if (!v7) {
            if (d2 == 79) D0 += 1.07e-06 * t4 / ca;
            else if (d2 == 28) D0 += 6e-06 * t4 / ca;
            else if (d2 == 13) D0 += 1.9e-07 * t4 / ca;
        } else {
            if (d2 == 79) D0 += 2.5e-06 * t4 / ca;
            else if (d2 == 28) D0 += 5.1e-06 * t4 / ca;
            else if (d2 == 13) D0 += 1.9e-07 * t4 / ca;
            D0 += 0.00025 * (t5 + en.sio2_silicon_layer) / ca;
        }
        if (en.window_present) {
            if (!v7) {
                D0 += 0.00039 * T[1] + 0.00046 * T[2] + 0.00068 * T[3] + 0.00019 * T[4] +
                      0.00025 * T[5] + 0.00013 * T[6];
                if (mv > 3) D0 *= 0.7;
                if (mv > 4) D0 *= 1.4806529;
            } else {
                D0 += 0.9 * (0.00037 * T[1] + 0.00024 * T[2] + 0.000346 * T[3] + 0.00019 * T[4] +
                             0.000325 * T[5] + 0.00022 * T[6]);
            }
        }

        if (en.window_present) {
            const double ec0 = e[c0];
            for (const Edge& ed : spec_edges) {
                if (ed.energy > 1.0) break;
                if (ed.energy > ec0) S0 = std::max(0.0, S0 - ed.weight);
            }
            for (const Edge& ed : det_edges) {
                if (ed.energy > 1.0) break;
                if (ed.energy > ec0) D0 = std::max(0.0, D0 - ed.weight);
            }
        }
    }

    // Sums of the edges with E(c0) < edge <= energy, added to the bases.
    void sums_at(double energy, double& S, double& D) const
    {
        const double lo = e[c0];
        S = S0;
        for (const Edge& ed : spec_edges) {
            if (ed.energy > energy) break;
            if (ed.energy > lo) S += ed.weight;
        }
        D = D0;
        for (const Edge& ed : det_edges) {
            if (ed.energy > energy) break;
            if (ed.energy > lo) D += ed.weight;
        }
    }

    // Absorption factor at E with the sums S and D valid there; kk = 1129 / E^3.162,
    // a = abs_cor(E), co = abs_cor(E) x F(E).
    double absorption(double E, double S, double D, double kk, double a, double co) const
    {
        double S1 = S, w = 1, S2 = 0, S3 = 0, S4 = 0;
        if (en.model_version > 1) {
            const double e0c = std::min(e0, 20.0);
            const double u = -0.1316 * E + 0.01316 * e0c;
            const double h = G >= 2 ? 1.0 : (G >= 0.75 ? 0.8 * G - 0.6 : 0.0);
            double p = 0;
            if (u > 0 && zsum > 14) {
                p = (0.24 * e0c - 2.8) * (0.05263 * zsum - 0.1053);
                if (en.model_version >= 4 && zsum < 27) p *= 0.07692 * zsum - 1.07692;
            }
            if (p > 0) {
                if (e0 <= 20) p = std::min(p, 2.5);
                else if (e0 < 25) p = std::min(p, 0.3 * e0 - 3.5);
                else p = std::min(p, 4.0);
                const double d = p * u * h;
                S2 = std::max(0.0, S - d * S);
                S3 = std::max(0.0, S2 - d * S);
                S4 = std::max(0.0, S3 - d * S);
                w = 0.25;
            }
        }
        double x = D / a + S1 * w / co;
        if (w < 1) x += (S2 + S3 + S4) * w / co;
        return std::exp(-kk * x);
    }

    double absorption_at_energy(double E, double S, double D) const
    {
        if (!(E > 0)) return 0;
        const double a = en.abs_cor(static_cast<float>(E));
        return absorption(E, S, D, 1129.0 / std::pow(E, 3.162), a, a * low_energy_factor_b(E));
    }
};

// ------------------------------------------------------------------ lock and display

void Engine::BREMSSTRAHLUNG_HPD_SET_P() { hpd_locked = true; }

void Engine::BREMSSTRAHLUNG_HPD_RESET_P() { hpd_locked = false; }

void Engine::BREMSSTRAHLUNG_VISUALIZATION_MODE_P(int mode) { bremsstrahlung_visualization = mode > 0; }

void Engine::BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P()
{
    const float* src = bremsstrahlung_visualization ? spec_background_smooth : spec_background;
    if (low_energy_linear) {
        const int L = clamp_int(spectrum_last_channel, 0, kChannels - 1);
        for (int c = 1; c <= L; ++c)
            spec_background_locked[c] = detail::finite_float(static_cast<double>(src[c]) + low_energy_linear_part[c]);
    } else {
        std::memcpy(spec_background_locked, src, sizeof(spec_background_locked));
    }
}

void Engine::reset_run_state()
{
    pileup_keep = false;
    bkg_optimising = false;
    e0_fit_forced = false;
    hpd_capture = false;
    magicid_running = false;
    smooth_during_id = false;
    pileup_subtract_due = false;
    // The identification's peaks and candidates belong to the spectrum they came from.
    autoid_peaks.count = 0;
    for (auto& c : peak_candidates) c[1] = c[2] = c[3] = 0;
    // Identification: removal test and gain search start afresh (the search is centred on
    // this spectrum's gain).
    reset_recass_state();
    shiftopt_base_gain = 0;
    shiftopt_step = 0;
    // An unfinished step run of the quantitative assessment starts again from its entry.
    quantass_phase = 0;
    // The identification driver's progress.
    magicid_stage = 0;
    magicid_sweep = 0;
    last_trial_z = 1000;
    std::fill(std::begin(recass_judged), std::end(recass_judged), false);
    // Residual assessment: its phase, lines and flags belong to the run that made them.
    resid_phase = 0;
    resid_line_count = resid_leading_count = resid_line_total = resid_line_index = 0;
    std::fill(std::begin(resid_lines), std::end(resid_lines), 0.0f);
    resid_element_added = false;
    neighbour_rule_done = false;
    copper_residual_seen = false;
    resid_model.clear();
    resid_model_background.clear();
}

void Engine::drop_background_regions()
{
    // The host's regions stay.
    if (regions_from_background) {
        region_count = 0;
        regions_from_background = false;
    }
    bkg_regions_mode = false;
    region_cycle_count = 0;
}

void Engine::reset_spectrum_state()
{
    // Everything derived from the spectrum, arrays as well as their flags, as at start.
    static const SpectrumDerivedState initial{};
    static_cast<SpectrumDerivedState&>(*this) = initial;
    // What the list's entries hold of the last spectrum: their fitted series and the line
    // transmissions.
    static const ElementEntry cleared{};
    for (ElementEntry& e : element_list) {
        std::copy(std::begin(cleared.deconv_a), std::end(cleared.deconv_a), std::begin(e.deconv_a));
        std::copy(std::begin(cleared.deconv_b), std::end(cleared.deconv_b), std::begin(e.deconv_b));
        std::copy(std::begin(cleared.net_intensity), std::end(cleared.net_intensity), std::begin(e.net_intensity));
        std::copy(std::begin(cleared.series_error), std::end(cleared.series_error), std::begin(e.series_error));
        std::copy(std::begin(cleared.deconv_d), std::end(cleared.deconv_d), std::begin(e.deconv_d));
        std::copy(std::begin(cleared.series_scale), std::end(cleared.series_scale), std::begin(e.series_scale));
        e.deconvolved = cleared.deconvolved;
    }
    for (auto& lines : element_lines)
        for (ElementLine& l : lines) l.transmission = 0;
    BREMSSTRAHLUNG_HPD_RESET_P();
    // Identification: spec_work is new, so no correction of it is pending a reset.
    corrections_applied = false;
    magicid_deconv_flag() = false;
}

// ------------------------------------------------------------------ the model

void Engine::remove_region(int r)
{
    const int n = clamp_int(region_count, 0, kMaxRegions);
    if (r < 1 || r > n) return;
    for (int j = r; j < n; ++j) {
        region_a[j] = region_a[j + 1];
        region_b[j] = region_b[j + 1];
        region_c[j] = region_c[j + 1];
        region_d[j] = region_d[j + 1];
    }
    region_a[n] = region_b[n] = region_c[n] = region_d[n] = 0;
    region_count = n - 1;
}

namespace {

// A region whose coefficient a pass took: its centre channel, its coefficient and
// E0 - E at its centre.
struct UsedRegion {
    int m;
    double K, x;
};

// One call of BREMSSTRAHLUNG_P: what its steps hand on to each other. Each step is one
// member function; BREMSSTRAHLUNG_P calls them in the order of a run, and the steps of a
// pass once per pass.
struct BremsstrahlungRun {
    Engine& en;
    const int L;                // last channel of the spectrum (0..4095)
    bool sub_shelf = false;     // the shelf and tail parts come off the region counts
    bool sub_escape = false;    // the escape part comes off the region counts
    bool autom = false;         // the regions are placed automatically
    float e0start = 0;          // E0 before the fit
    int prev_diff = -1000;      // E0 fit: above - below of its first step
    BackgroundModel m;
    double gain = 0;
    int added = 0;              // 100 once the region refinement has added its regions
    bool cont = true;           // another pass follows
    double highest_centre_energy = 0;
    // Running sums per channel: the edges above E(c0) and below the channel's energy.
    std::vector<double> s_at, d_at;
    // The coefficients of the last pass, kept as the basis of this background.
    std::vector<std::pair<double, double>> basis_regions;
    double basis_e0 = 0;
    // Per pass
    double e0 = 0;
    std::vector<UsedRegion> used;
    bool changed = false;
    bool removed = false;

    explicit BremsstrahlungRun(Engine& engine)
        : en(engine), L(clamp_int(engine.spectrum_last_channel, 0, kChannels - 1)), m(engine),
          s_at(kChannels, 0.0), d_at(kChannels, 0.0)
    {
    }

    double residual(int c) const { return static_cast<double>(en.spec_work[c]) - en.spec_background[c]; }
    int ch(double energy) const
    {
        return clamp_int(en.energy_channel(static_cast<float>(energy)), 0, kChannels - 1);
    }
    double E(int c) const { return static_cast<double>(en.channel_energy(c)); }
    int rnd_w(double kev) const { return gain > 0 ? std::max(0, round_even(kev / gain)) : 0; }
    // Channel of a region end, limited to 1..L.
    int clampL(long v) const { return clamp_int(v, 1, std::max(L, 1)); }
    static long long absl(std::int32_t v) { return std::llabs(static_cast<long long>(v)); }
    // Start of the first region and its energy.
    int a1() const { return static_cast<int>(clampL(absl(en.region_a[1]))); }
    double a1e() const { return en.region_count > 0 ? E(a1()) : E(0); }
    bool insert_front(int a, int b);

    void pileup();
    void artefact_parts();
    void clear_background();
    bool take_off_usable();
    void keep_regions_inside();
    void prepare_regions();
    void start_model();
    void start_pass();
    void region_coefficients();
    void edge_sums_per_channel();
    void fill(int c, double K);
    void channel_fill();
    void refine_regions();
    void drop_bad_regions();
    void extend_regions();
    void search_regions();
    void internal_low_energy_region();
    void fallback_region();
    void fit_e0();
    void settle_e0();
    void model_at_settled_e0();
    void line_transmissions();
    void low_energy_linear_part();
    void smooth();
    void store_basis();
};

}  // namespace

void Engine::BREMSSTRAHLUNG_P()
{
    bremsstrahlung_passes = 0;
    // 1. Lock
    if (hpd_locked) {
        std::memcpy(spec_second, spec_background_locked, sizeof(spec_second));
        return;
    }
    BremsstrahlungRun run(*this);
    run.pileup();                        // 2. Pile-up
    run.artefact_parts();                // 3. Artefact parts
    run.clear_background();              // 4.
    if (!run.take_off_usable()) return;  // 5. Take-off
    run.keep_regions_inside();           // 6. Preparation
    run.prepare_regions();
    run.start_model();
    while (run.cont && bremsstrahlung_passes < kMaxPasses) {
        ++bremsstrahlung_passes;
        run.start_pass();                // 7. Edge lists and absorption sums
        run.region_coefficients();       // 8. Region coefficients and channel fill
        run.channel_fill();
        run.refine_regions();            // 9. Region refinement, fallback region, E0 fit
        run.fallback_region();
        run.fit_e0();
    }
    run.settle_e0();
    run.model_at_settled_e0();
    run.line_transmissions();            // 10. Line transmissions
    run.low_energy_linear_part();
    run.smooth();
    if (hpd_capture) std::memcpy(spec_background_locked, spec_second, sizeof(spec_second));
    run.store_basis();
    bremsstrahlung_valid = true;
    background_valid = true;
    edge_ref_current = true;
    std::memcpy(spec_background_quant, spec_background, sizeof(spec_background));
    background_kind = 1;
}

// Inserts the region a..b as the first; false when the table is full.
bool BremsstrahlungRun::insert_front(int a, int b)
{
    if (en.region_count >= kMaxRegions) return false;
    const int n = clamp_int(en.region_count, 0, kMaxRegions);
    for (int r = n; r >= 1; --r) {
        en.region_a[r + 1] = en.region_a[r];
        en.region_b[r + 1] = en.region_b[r];
        en.region_c[r + 1] = en.region_c[r];
        en.region_d[r + 1] = en.region_d[r];
    }
    en.region_a[1] = a;
    en.region_b[1] = b;
    en.region_c[1] = std::abs(a);
    en.region_d[1] = std::abs(b);
    en.region_count = n + 1;
    return true;
}

// 2. Pile-up: the smart correction when it is always wanted, else a pending subtraction.
void BremsstrahlungRun::pileup()
{
    if (en.pileup_always_magicid) en.pileup_always = true;
    if (en.pileup_always && !en.magicid_running && !en.bkg_optimising) {
        if (en.pileup_due) {
            if (en.pileup_applied) std::memcpy(en.spec_work, en.spec_before_pileup, sizeof(en.spec_work));
            else std::memcpy(en.spec_before_pileup, en.spec_work, sizeof(en.spec_work));
            en.pileup_applied = false;
            en.SMART_PILEUP_CORRECTION_P(3);
            en.pileup_due = false;
        }
    } else if (en.pileup_subtract_due) {
        en.pileup_subtract_due = false;
        for (int c = 1; c <= L - 1; ++c) en.spec_work[c] -= en.spec_pileup[c];
        en.pileup_applied = true;
    }
}

// 3. Artefact parts, measured against an uncorrected copy; spec_work is restored.
void BremsstrahlungRun::artefact_parts()
{
    int c10 = 1;
    if (en.energy_gain > 0) c10 = clamp_int(trunc_i32(10.0 / en.energy_gain), 1, std::max(L, 1));
    en.measure_artefact_parts(c10);
    sub_shelf = en.shelf_tail_model_valid && (!en.shelf_on || !en.tail_on);
    sub_escape = en.escape_model_valid && !en.escape_on;
}

// 4.
void BremsstrahlungRun::clear_background()
{
    for (int c = 1; c <= L; ++c) en.spec_background[c] = 0;
    en.background_valid = true;
}

// 5. Take-off: below about 1 degree the display background is 1 and the run ends.
bool BremsstrahlungRun::take_off_usable()
{
    const double a2 = en.geometry_angles[2], a3 = en.geometry_angles[3], a4 = en.geometry_angles[4];
    const double s = std::sin(a3) * std::cos(a2) * std::cos(a4) + std::cos(a3) * std::sin(a2);
    if (!(s >= 0.017)) {
        for (int c = 0; c <= L; ++c) en.spec_second[c] = 1.0f;
        en.bkg_basis.valid = false;
        return false;
    }
    return true;
}

// 6. Preparation. Host regions are kept inside the spectrum (sign kept, ends ordered).
void BremsstrahlungRun::keep_regions_inside()
{
    const int hi = std::max(L, 1);
    const int n = clamp_int(en.region_count, 0, kMaxRegions);
    en.region_count = n;
    for (int r = 1; r <= n; ++r) {
        auto inside = [&](std::int32_t v) {
            const long long mag = std::llabs(static_cast<long long>(v));
            const int c = static_cast<int>(std::clamp<long long>(mag, 1, hi));
            return v < 0 ? -c : c;
        };
        en.region_a[r] = inside(en.region_a[r]);
        en.region_b[r] = inside(en.region_b[r]);
        if (std::abs(en.region_a[r]) > std::abs(en.region_b[r])) std::swap(en.region_a[r], en.region_b[r]);
    }
}

// The work region; without host regions the automatic ones and those under the major
// edges; the start of the E0 fit.
void BremsstrahlungRun::prepare_regions()
{
    en.get_work_region();
    autom = en.region_count <= 0;
    if (autom) {
        // Without the host's line marks the regions keep clear of the list's own lines, as
        // they do of the host's marks: the peak search misses weak lines (the L-gamma and
        // L-eta lines of a heavy element, say), and a region on one lifts the background.
        const bool own_marks = en.line_mark_count <= 1;
        const std::int32_t marks_count = en.line_mark_count;
        const bool marks_flag = en.line_marks_from_identification;
        if (own_marks) en.build_line_marks();
        en.HINTERGRUND_BEREICHE_P(1, en.bkg_regions_mode);
        if (own_marks) {
            en.line_mark_count = marks_count;
            en.line_marks_from_identification = marks_flag;
        }
        en.place_edge_regions();
        en.regions_from_background = true;
    }
    e0start = en.beam_energy;
    prev_diff = -1000;
    if (autom || en.e0_fit_forced) {
        e0start = en.beam_energy;
        en.e0_fit_steps = 0;
        prev_diff = -1000;
    }
}

// The model's geometry, detector and channel factors, and the state the passes start from.
void BremsstrahlungRun::start_model()
{
    m.setup(L);
    gain = en.energy_gain;
    added = 0;
    cont = true;
    highest_centre_energy = 0;
    basis_e0 = en.beam_energy;
}

// 7. Edge lists and absorption sums at this pass's E0.
void BremsstrahlungRun::start_pass()
{
    e0 = en.beam_energy;
    m.e0 = e0;
    m.build(en.work_first_channel);
}

// 8. Region coefficients: each region's mean counts over the model's shape at its centre.
void BremsstrahlungRun::region_coefficients()
{
    en.low_energy_linear = false;
    en.bkg_sum_above_2kev = 0;
    used.clear();
    const int n = clamp_int(en.region_count, 0, kMaxRegions);
    for (int r = 1; r <= n; ++r) {
        int lo = clampL(absl(en.region_a[r])), hi = clampL(absl(en.region_b[r]));
        if (hi < lo) std::swap(lo, hi);
        const int mc =
            clampL(round_even((absl(en.region_a[r]) + static_cast<double>(absl(en.region_b[r]))) / 2.0));
        const double Er = E(mc);
        if (Er <= m.low_limit) {
            en.low_energy_linear = true;
            continue;
        }
        if (!(Er < e0)) continue;
        double S, D;
        m.sums_at(Er, S, D);
        double sum = 0;
        for (int c = lo; c <= hi; ++c) {
            double v = en.spec_work[c];
            if (sub_shelf) v -= en.shelf_tail_part[c];
            if (sub_escape) v -= en.escape_part[c];
            sum += v;
        }
        double mean = sum / (hi - lo + 1);
        if (!std::isfinite(mean)) continue;
        if (mean <= 0) mean = 1;
        const double A = m.absorption_at_energy(Er, S, D);
        const double Q = m.crystal_q(Er);
        if (!(A * Q > 1e-300)) continue;
        const double Kr = 1e-06 * mean / (e0 - Er) * Er / (m.zq * Er + 1) / A / Q;
        if (!std::isfinite(Kr)) continue;
        used.push_back({mc, Kr, e0 - Er});
    }
    basis_regions.clear();
    for (const UsedRegion& u : used) basis_regions.emplace_back(e0 - u.x, u.K);
    basis_e0 = e0;
}

// s_at and d_at from c0 to L.
void BremsstrahlungRun::edge_sums_per_channel()
{
    std::size_t ps = 0, pd = 0;
    double S = m.S0, D = m.D0;
    const double ec0 = m.e[m.c0];
    while (ps < m.spec_edges.size() && m.spec_edges[ps].energy <= ec0) ++ps;
    while (pd < m.det_edges.size() && m.det_edges[pd].energy <= ec0) ++pd;
    for (int c = m.c0; c <= L; ++c) {
        while (ps < m.spec_edges.size() && m.spec_edges[ps].energy < m.e[c]) S += m.spec_edges[ps++].weight;
        while (pd < m.det_edges.size() && m.det_edges[pd].energy < m.e[c]) D += m.det_edges[pd++].weight;
        s_at[c] = S;
        d_at[c] = D;
    }
}

// The background of channel c with the coefficient K.
void BremsstrahlungRun::fill(int c, double K)
{
    if (c < m.c0 || c > L) return;
    const double En = m.e[c];
    if (!(En > 0)) return;
    const double S = s_at[c], D = d_at[c];
    double b = (m.zq * En + 1) * K * 1e6 * (e0 - En) / En * m.q[c];
    if (!(b > 0)) b = 0;
    b *= m.absorption(En, S, D, m.k[c], m.ac[c], m.cor[c]);
    en.spec_background[c] = detail::finite_float(b);
    if (En > 2) en.bkg_sum_above_2kev += en.spec_background[c];
}

// Channel fill: the coefficients interpolated linearly in E0 - E between the regions'
// centres, constant outside them; nothing above the work region.
void BremsstrahlungRun::channel_fill()
{
    const int wl = clamp_int(en.work_last_channel, 0, L);
    edge_sums_per_channel();
    if (!used.empty()) {
        for (int c = m.c0; c <= used[0].m && c <= wl; ++c) fill(c, used[0].K);
        for (std::size_t u = 1; u < used.size(); ++u) {
            const UsedRegion& p = used[u - 1];
            const UsedRegion& q = used[u];
            if (q.x == p.x) continue;
            const double slope = (q.K - p.K) / (q.x - p.x);
            const double icpt = q.K - slope * q.x;
            for (int c = p.m + 1; c <= q.m && c <= wl; ++c) fill(c, slope * (e0 - m.e[c]) + icpt);
        }
        for (int c = used.back().m + 1; c <= wl; ++c) fill(c, used.back().K);
        highest_centre_energy = 0;
        for (const UsedRegion& u : used) highest_centre_energy = std::max(highest_centre_energy, E(u.m));
    }
    for (int c = wl + 1; c <= L; ++c) en.spec_background[c] = 0;
    en.bkg_rel_error =
        en.bkg_sum_above_2kev > 0 ? static_cast<float>(1.0 / std::sqrt(en.bkg_sum_above_2kev)) : 0.0f;
    std::memcpy(en.spec_second, en.spec_background, sizeof(float) * static_cast<std::size_t>(L + 1));
}

// 9. Region refinement: a pass that removed a region is followed by another; otherwise the
// search adds regions and decides whether another pass follows.
void BremsstrahlungRun::refine_regions()
{
    changed = false;
    removed = false;
    if (autom && !en.bkg_regions_mode) drop_bad_regions();
    if (!removed) {
        cont = true;
        if (!autom || E(L) <= 7.0) {
            cont = false;
        } else {
            extend_regions();
        }
    }
}

// 9.1 Removes the deletable regions next to which the background lies far above the counts
// (3 sigma below the region, 20 sigma above it, within 0.2 keV); the last one stays.
void BremsstrahlungRun::drop_bad_regions()
{
    const int nd = gain > 0 ? std::max(1, trunc_i32(0.2 / gain)) : 1;
    for (int r = 1; r <= en.region_count; ++r) {
        if (en.region_a[r] <= 0) continue;
        const int a = clampL(absl(en.region_a[r])), b = clampL(absl(en.region_b[r]));
        bool bad = false;
        for (int c = a; c >= std::max(1, a - nd) && !bad; --c)
            if (en.spec_work[c] > 0 &&
                en.spec_background[c] - en.spec_work[c] > 3.0 * std::sqrt(en.spec_work[c]))
                bad = true;
        for (int c = b; c <= std::min(L, b + nd) && !bad; ++c)
            if (en.spec_work[c] > 0 &&
                en.spec_background[c] - en.spec_work[c] > 20.0 * std::sqrt(en.spec_work[c]))
                bad = true;
        if (bad && en.region_count > 1) {
            en.remove_region(r);
            changed = removed = true;
        }
    }
}

// 9.2 The region search, once per call; the regions it adds serve from the next pass or
// call, so no further pass follows from here.
void BremsstrahlungRun::extend_regions()
{
    const bool was_empty = en.region_count <= 0;
    if (was_empty) en.region_a[1] = 0;
    if (a1e() > 7.0 || was_empty || added > 0) {
        if (added == 0) {
            search_regions();
        } else {
            added = 100;
        }
    }
    if (changed) cont = false;
    else if (en.magicid_running) {
        internal_low_energy_region();
        cont = false;
    } else {
        cont = false;
    }
}

// A region at the most negative residual (repeated while the first region lies above
// 4 keV), else one at the smallest positive residual.
void BremsstrahlungRun::search_regions()
{
    int lo = ch(3.0);
    int hi = en.region_count > 0 ? a1() - ch(1.0) : 0;
    if (ch(6.0) > hi || hi <= 0) hi = ch(6.0);
    for (int guard = 0; guard <= kMaxRegions + 1; ++guard) {
        if (a1e() < 7.0) {
            lo = ch(2.5);
            hi = ch(4.0);
        }
        lo = clampL(lo);
        hi = std::min(hi, L);
        int mneg = 0;
        double most = 0;
        for (int c = lo; c <= hi; ++c)
            if (residual(c) < most) {
                most = residual(c);
                mneg = c;
            }
        if (mneg > 0) {
            added = 100;
            if (en.region_count >= kMaxRegions) break;
            const int h = E(mneg) < 5.0 ? rnd_w(0.05) : rnd_w(0.1);
            if (insert_front(clampL(mneg - h), clampL(mneg + h))) changed = true;
            hi = a1() - ch(1.0);
            if (a1e() <= 4.0) break;
            continue;
        }
        // Positive stage
        double top = (en.region_count > 0 ? E(clampL(en.region_a[1])) : E(0)) - 2.0;
        if (top > 7.0 || !(top > 0)) top = 7.0;
        hi = std::min(ch(top), L);
        double smallest = 1.0e10;
        int holder = 0, best = 0;
        for (int c = lo; c <= hi; ++c) {
            const double rs = residual(c);
            if (rs > 0 && rs < smallest) {
                smallest = rs;
                best = holder;
                holder = c;
            }
        }
        if (best > 0) {
            const double eh = E(holder);
            const int h = eh < 3.0 ? rnd_w(0.02) : (eh < 5.0 ? rnd_w(0.03) : rnd_w(0.04));
            if (insert_front(clampL(best - h), clampL(best + h))) changed = true;
        }
        added = 100;
        break;
    }
}

// 9.3 Internal low-energy region, while the identification runs.
void BremsstrahlungRun::internal_low_energy_region()
{
    if (en.low_energy_region_add() && added == 100 && en.region_count > 0 && a1e() > 3.0) {
        const int lo = clampL(en.window_present ? ch(1.0) : ch(en.low_energy_limit));
        const int hi = std::min(ch(2.8), L);
        int mneg = 0;
        double most = 0;
        bool first = true;
        for (int c = lo; c <= hi; ++c)
            if (first || residual(c) < most) {
                first = false;
                most = residual(c);
                mneg = c;
            }
        const double bg = mneg > 0 ? en.spec_background[mneg] : 0.0;
        const double z = bg > 0 ? -most / std::sqrt(bg) : 0.0;
        if (mneg > 1 && mneg + 2 <= L && z > 3.0 && en.region_count < kMaxRegions)
            insert_front(-(mneg - 1), -(mneg + 2));
    }
}

// 9.4 Fallback region: where the automatic placement left none, one at the lowest count
// between about E0 / 4 and 3 E0 / 4.
void BremsstrahlungRun::fallback_region()
{
    if (autom && en.region_count <= 0) {
        const long c = ch(e0 / 2);
        const long lo = std::max(2L, c / 2);
        // The work region's end follows the calibration handed over and may lie anywhere.
        const long hi = std::min({lo + c, static_cast<long>(en.work_last_channel) - 4, static_cast<long>(L) - 1});
        double smallest = 1.0e10;
        long mm = 0;
        for (long x = lo; x <= hi; ++x)
            if (en.spec_work[x] < smallest) {
                smallest = en.spec_work[x];
                mm = x;
            }
        if (mm > 0) {
            en.region_a[1] = static_cast<std::int32_t>(mm - 1);
            en.region_b[1] = static_cast<std::int32_t>(mm + 1);
            en.region_c[1] = static_cast<std::int32_t>(mm - 1);
            en.region_d[1] = static_cast<std::int32_t>(mm + 1);
            en.region_count = 1;
        }
    }
}

// 9.5 E0 fit: E0 moves by 0.1 keV towards where the counts and the background balance
// at the end of the continuum.
void BremsstrahlungRun::fit_e0()
{
    if (!cont && (autom || en.e0_fit_forced) && !en.thin_film_mode && en.e0_trusted && gain > 0) {
        // Channels and widths follow the calibration handed over: a width beyond the
        // spectrum's channels is as wide as the spectrum.
        auto width = [&](double kev) { return detail::clamp_channel(std::nearbyint(kev / gain), 0, kChannels); };
        long ce = en.energy_channel(en.beam_energy);
        long w;
        if (E(en.spectrum_end_channel) > 25.5 || en.beam_energy > 25.5) {
            if (ce > en.spectrum_end_channel + width(0.3)) ce = en.spectrum_end_channel;
            w = width(2.0);
        } else {
            w = width(0.8);
        }
        const long lo = std::min(ce, static_cast<long>(en.energy_channel(e0start))) - w;
        const double t = en.e0_fit_forced ? 0.0 : 0.5;
        int above = 0, below = 0;
        for (long c = std::max(lo, 1L); c <= ce && c < kChannels; ++c) {
            if (!(en.spec_background[c] >= t)) continue;
            if (en.spec_work[c] > en.spec_background[c]) ++above;
            else ++below;
        }
        const int diff = above - below;
        if (std::abs(diff) > 0.05 * w) {
            if (above > below) {
                en.beam_energy += 0.1f;
                en.get_work_region();
            } else {
                en.beam_energy -= 0.1f;
            }
            cont = true;
            if (prev_diff == -1000) prev_diff = diff;
            else if (static_cast<double>(diff) / prev_diff < 0) cont = false;
            ++en.e0_fit_steps;
            if (en.e0_fit_steps > 300) cont = false;
            // The fit stays near its start and above the continuum's regions.
            if (std::fabs(en.beam_energy - e0start) > 10.0 ||
                !(en.beam_energy > highest_centre_energy + 0.5)) {
                en.beam_energy = e0start;
                en.get_work_region();
                en.e0_warning = true;
                cont = false;
            }
        }
    }
}

// E0 settlement
void BremsstrahlungRun::settle_e0()
{
    if (autom) {
        const double dE = std::fabs(static_cast<double>(en.beam_energy) - e0start);
        if (dE <= 0.11) {
            en.beam_energy = e0start;
        } else if (!en.e0_deviation) {
            if (dE < 3.5) {
                en.beam_energy = e0start;
            } else {
                en.e0_warning = true;
                en.e0_deviation = true;
            }
        } else if (std::fabs(static_cast<double>(en.beam_energy) - en.e0_reference) < 3.5) {
            en.beam_energy = en.e0_reference;
            en.e0_warning = false;
            en.e0_deviation = false;
            en.e0_replaced = true;
        }
    }
}

// The passes model the continuum at the E0 of the last pass; the E0 fit may step on after that
// fill. Where the settlement puts E0 back (a fitted E0 that moved by less than 3.5 kV is not
// kept), the background is modelled once more, over the same regions, at the E0 that stays.
// Left at the fit's last E0, a region near the end of the continuum scaled 0.4 kV off set the
// whole background 15-20 % off (the analytical total then jumped with the count level), and the
// background under a line near the end of the continuum (Cu K at 10 kV) differed between an
// evaluation that placed its regions anew and one on regions already placed.
void BremsstrahlungRun::model_at_settled_e0()
{
    if (en.bremsstrahlung_passes == 0 || en.beam_energy == static_cast<float>(e0)) return;
    en.get_work_region();
    start_pass();
    region_coefficients();
    channel_fill();
}

// 10. Line transmissions
void BremsstrahlungRun::line_transmissions()
{
    en.line_transmission_valid = true;
    const int n = clamp_int(en.element_count, 0, kListSize);
    for (int i = 1; i <= n; ++i)
        for (int kl = 1; kl <= kLineCount; ++kl) {
            const double El = en.element_lines[i][kl].energy;
            if (!(El > 0)) continue;
            double S = m.S0, D = m.D0;
            for (const Edge& ed : m.spec_edges) {
                if (ed.energy > El) break;
                S += ed.weight;
            }
            for (const Edge& ed : m.det_edges) {
                if (ed.energy > El) break;
                D += ed.weight;
            }
            const double t = m.absorption_at_energy(El, S, D);
            en.element_lines[i][kl].transmission = std::isfinite(t) ? t : 0.0;
        }
}

// Low-energy linear part
void BremsstrahlungRun::low_energy_linear_part()
{
    if (en.low_energy_linear) {
        std::vector<float> work(en.spec_work, en.spec_work + kChannels);
        std::vector<float> bkg(en.spec_background, en.spec_background + kChannels);
        for (int c = 1; c <= L; ++c) {
            float v = en.spec_work[c] - en.spec_background[c];
            if (sub_shelf) v -= en.shelf_tail_part[c];
            if (sub_escape) v -= en.escape_part[c];
            en.spec_work[c] = v;
        }
        en.LINEAR_UNTERGRUND_P();
        std::copy(bkg.begin(), bkg.end(), en.spec_background);
        std::memcpy(en.low_energy_linear_part, en.spec_second, sizeof(en.spec_second));
        for (int c = 1; c <= L; ++c)
            en.spec_second[c] =
                detail::finite_float(static_cast<double>(en.spec_second[c]) + en.spec_background[c]);
        std::copy(work.begin(), work.end(), en.spec_work);
    }
}

// Smoothing
void BremsstrahlungRun::smooth()
{
    if (!en.magicid_running || en.smooth_during_id) {
        const double w = en.halbwertsb(1.0f);
        std::fill(std::begin(en.spec_background_smooth), std::end(en.spec_background_smooth), 0.0f);
        if (!(w > 0) || !std::isfinite(w)) {
            std::memcpy(en.spec_background_smooth, en.spec_second, sizeof(en.spec_second));
        } else {
            double g[11] = {1.0};
            int K = 10;
            for (int kk = 1; kk <= 10; ++kk) {
                g[kk] = std::exp(-static_cast<double>(kk) * kk / (0.3606 * w * w));
                if (kk > 1 && g[kk] < 0.1) {
                    K = kk;
                    break;
                }
            }
            double norm = 1;
            for (int kk = 1; kk <= K; ++kk) norm += 2 * g[kk];
            for (int kk = 0; kk <= K; ++kk) g[kk] /= norm;
            for (int c = K + 1; c <= L - K; ++c) {
                double v = g[0] * en.spec_second[c];
                for (int kk = 1; kk <= K; ++kk)
                    v += g[kk] * (en.spec_second[c - kk] + en.spec_second[c + kk]);
                en.spec_background_smooth[c] = detail::finite_float(v);
            }
        }
        if (en.bremsstrahlung_visualization)
            std::memcpy(en.spec_second, en.spec_background_smooth, sizeof(en.spec_second));
    }
}

// The list and the coefficients of the last pass as the basis of this background.
void BremsstrahlungRun::store_basis()
{
    BackgroundBasis& b = en.bkg_basis;
    b.count = clamp_int(en.element_count, 0, kListSize);
    for (int i = 1; i <= b.count; ++i) {
        b.z[i] = en.element_list[i].z;
        b.conc[i] = static_cast<float>(usable_conc(en.element_list[i]));
    }
    b.e0 = basis_e0;
    b.regions = 0;
    for (const auto& [energy, k] : basis_regions) {
        if (b.regions >= kMaxRegions) break;
        b.region_energy[b.regions] = energy;
        b.region_k[b.regions] = k;
        ++b.regions;
    }
    b.valid = b.regions > 0;
}

void Engine::place_edge_regions()
{
    const double gain = energy_gain;
    if (!(gain > 0) || !std::isfinite(gain)) return;
    const int L = clamp_int(spectrum_last_channel, 0, kChannels - 1);
    const int wl = clamp_int(work_last_channel, 0, L);
    const int n = clamp_int(element_count, 0, kListSize);
    const double e0 = beam_energy;
    // A region's centre must lie above this for the model to take its coefficient.
    const double low = window_present ? low_energy_limit_window : low_energy_limit;
    if (n == 0 || wl < 2 || !(e0 > low)) return;

    // Channels a region may not touch: the peaks found, every line of the list and its
    // silicon escape, each with a margin of the detector resolution.
    std::vector<std::uint8_t> busy(static_cast<std::size_t>(kChannels), 0);
    auto mark = [&](long a, long b) {
        a = std::max(0L, a);
        b = std::min<long>(b, L);
        for (long c = a; c <= b; ++c) busy[static_cast<std::size_t>(c)] = 1;
    };
    // Channels and widths follow the calibration and resolution handed over: a width beyond
    // the spectrum's channels is as wide as the spectrum.
    auto fwhm = [&](double energy) {
        const double w = halbwertsb(static_cast<float>(energy));
        return std::isfinite(w) && w > 0 ? detail::clamp_channel(std::ceil(w), 1, kChannels) : 1L;
    };
    peak_search();
    for (int p = 1; p <= clamp_int(peak_list.count, 0, kMaxPeaks); ++p) {
        const long pc = round_even(peak_list.position[p]);
        const long m = fwhm(channel_energy(static_cast<int>(std::clamp<long>(pc, 0, kChannels - 1))));
        mark(std::min<long>(peak_list.left[p], pc) - m, std::max<long>(peak_list.right[p], pc) + m);
    }
    for (int i = 1; i <= n; ++i) {
        const int z = element_list[i].z;
        if (z < 1 || z > kMaxZ) continue;
        for (int k = 1; k <= kLineCount; ++k) {
            const double el = line_energy(z, k);
            if (!(el > 0) || !(el < e0)) continue;
            const long c = energy_channel(static_cast<float>(el));
            mark(c - 2 * fwhm(el), c + 2 * fwhm(el));
            if (el > 1.84) {
                const double esc = el - silicon_escape::kShiftKeV;
                const long ce = energy_channel(static_cast<float>(esc));
                mark(ce - 2 * fwhm(esc), ce + 2 * fwhm(esc));
            }
        }
    }

    // The edges of the list, by energy.
    static const int kShells[] = {1, 2, 21, 22, 3};
    std::vector<double> edges;
    for (int i = 1; i <= n; ++i)
        for (int code : kShells) {
            const int z = element_list[i].z;
            const double ec = (z >= 1 && z <= kMaxZ) ? kant_energy(z, code) : 0.0;
            if (ec > 0 && ec < e0) edges.push_back(ec);
        }
    std::sort(edges.begin(), edges.end());

    auto centre_energy = [&](int r) {
        const double a = std::llabs(static_cast<long long>(region_a[r]));
        const double b = std::llabs(static_cast<long long>(region_b[r]));
        return static_cast<double>(channel_energy(round_even((a + b) / 2.0)));
    };
    for (int i = 1; i <= n; ++i) {
        const int z = element_list[i].z;
        if (z < 1 || z > kMaxZ || !(usable_conc(element_list[i]) >= kEdgeRegionMajor)) continue;
        for (int code : {1, 2, 3}) {
            const double ec = kant_energy(z, code);
            if (!(ec > low) || !(ec < e0 - 1.0) || energy_channel(static_cast<float>(ec)) >= wl) continue;
            double below = low;
            for (double x : edges)
                if (x < ec - 1e-6) below = std::max(below, x);
            bool covered = false;
            for (int r = 1; r <= clamp_int(region_count, 0, kMaxRegions); ++r) {
                const double er = centre_energy(r);
                if (er > below && er < ec) covered = true;
            }
            if (covered || region_count >= kMaxRegions) continue;
            // The highest line-free stretch under the edge (clear of its resolution-smeared
            // step), wide where there is room.
            const long top = energy_channel(static_cast<float>(ec)) - fwhm(ec);
            const long bottom = std::max(energy_channel(static_cast<float>(below)) + 1L, 1L);
            for (double half_kev : {0.1, 0.05}) {
                const long h = detail::clamp_channel(std::nearbyint(half_kev / gain), 1, kChannels);
                long found = -1;
                for (long c = top - h; c - h >= bottom && found < 0; --c) {
                    if (!(channel_energy(static_cast<int>(c)) > low)) break;
                    bool free = c - h >= 1;
                    for (long x = c - h; x <= c + h && free; ++x) free = busy[static_cast<std::size_t>(x)] == 0;
                    if (free && spec_work[c] >= 10.0f) found = c;
                }
                if (found < 0) continue;
                // Insert by position.
                const int cnt = clamp_int(region_count, 0, kMaxRegions);
                int at = cnt + 1;
                for (int r = 1; r <= cnt; ++r)
                    if (std::llabs(static_cast<long long>(region_a[r])) > found - h) {
                        at = r;
                        break;
                    }
                for (int r = cnt; r >= at; --r) {
                    region_a[r + 1] = region_a[r];
                    region_b[r + 1] = region_b[r];
                    region_c[r + 1] = region_c[r];
                    region_d[r + 1] = region_d[r];
                }
                // Internal (negative): the region refinement keeps it, and the host's
                // region table does not show it.
                region_a[at] = -static_cast<std::int32_t>(found - h);
                region_b[at] = -static_cast<std::int32_t>(found + h);
                region_c[at] = static_cast<std::int32_t>(found - h);
                region_d[at] = static_cast<std::int32_t>(found + h);
                region_count = cnt + 1;
                break;
            }
        }
    }
}

bool Engine::background_shift(double shift[kListSize + 1])
{
    const BackgroundBasis& b = bkg_basis;
    const int n = clamp_int(element_count, 0, kListSize);
    for (int i = 0; i <= kListSize; ++i) shift[i] = 0;
    if (!b.valid || b.count != n || n == 0 || !(b.e0 > 0)) return false;
    double old_conc[kListSize + 1] = {}, new_conc[kListSize + 1] = {};
    for (int i = 1; i <= n; ++i) {
        if (element_list[i].z != b.z[i]) return false;
        old_conc[i] = b.conc[i];
        new_conc[i] = usable_conc(element_list[i]);
    }
    const int L = clamp_int(spectrum_last_channel, 0, kChannels - 1);
    BackgroundModel before(*this), after(*this);
    for (BackgroundModel* m : {&before, &after}) {
        m->setup(L);
        m->e0 = b.e0;
        m->conc_override = m == &before ? old_conc : new_conc;
        m->build(work_first_channel);
    }
    // The background is K(E) x shape(E) with K interpolated linearly in E0 - E between the
    // regions' coefficients, each the region's counts over the shape at its centre; the
    // counts stay, so a region's coefficient moves as the inverse of its shape.
    const int nr = clamp_int(b.regions, 0, kMaxRegions);
    double moved_k[kMaxRegions] = {};
    for (int r = 0; r < nr; ++r) {
        const double s0 = before.shape(b.region_energy[r]), s1 = after.shape(b.region_energy[r]);
        moved_k[r] = s1 > 0 ? b.region_k[r] * s0 / s1 : b.region_k[r];
    }
    for (int i = 1; i <= n; ++i) {
        const double E = element_list[i].principal_energy;
        if (!(E > 0) || !(E < b.e0) || nr == 0) continue;
        double k0 = b.region_k[0], k1 = moved_k[0];
        if (E > b.region_energy[nr - 1]) {
            k0 = b.region_k[nr - 1];
            k1 = moved_k[nr - 1];
        } else {
            for (int r = 1; r < nr; ++r) {
                const double ep = b.region_energy[r - 1], eq = b.region_energy[r];
                if (!(E > ep && E <= eq) || !(eq > ep)) continue;
                const double t = (E - ep) / (eq - ep);
                k0 = (1 - t) * b.region_k[r - 1] + t * b.region_k[r];
                k1 = (1 - t) * moved_k[r - 1] + t * moved_k[r];
                break;
            }
        }
        const double s0 = before.shape(E), s1 = after.shape(E);
        if (!(k0 > 0) || !(s0 > 0)) continue;
        const double v = (k1 * s1) / (k0 * s0) - 1.0;
        shift[i] = std::isfinite(v) ? v : 0.0;
    }
    return true;
}

}  // namespace orvane
