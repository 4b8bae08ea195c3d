// Engine state, the atomic-data table with its accessors, and the transfers, getters and
// setters through which the host copies data in and results out.
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/n_shell_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numbers>

namespace orvane {

using detail::clamp_int;

namespace {

bool valid_z(int z) { return z >= 0 && z <= kMaxZ; }

// Record index of the edge energy for a shell code, 0 when the code is not a K, L or M
// code; N codes are handled separately.
int edge_index(int code)
{
    switch (code) {
    case 1: case 10: return 1;
    case 2: case 20: return 2;
    case 21: return 3;
    case 22: return 4;
    case 3: case 30: return 5;
    case 31: return 6;
    case 32: return 7;
    case 33: return 8;
    case 34: return 9;
    default: return 0;
    }
}

// N subshell for a shell code: 7 for N7 (codes 4, 40), 6..1 for codes 41..46; 0 otherwise.
int n_subshell(int code)
{
    if (code == 4 || code == 40) return 7;
    if (code >= 41 && code <= 46) return 47 - code;
    return 0;
}

// The engine knows N edges from Z 73 on only.
constexpr int kEngineNEdgeFirstZ = 73;

// Detector elevation (degrees) of the program's own settings.
constexpr double kDefaultElevationDegrees = 35.0;

}  // namespace

Engine::Engine() = default;

// ---------------------------------------------------------------- accessors

float Engine::kant_energy(int z, int code) const
{
    if (!valid_z(z)) return 0;
    if (const int idx = edge_index(code)) return atom_data[z].v[idx];
    const int n = n_subshell(code);
    if (n == 0 || z < kEngineNEdgeFirstZ) return 0;
    const NEdgeRow* row = nEdgeRow(z);
    if (!row) return 0;
    const double values[8] = {0, row->n1, row->n2, row->n3, row->n4, row->n5, row->n6, row->n7};
    return static_cast<float>(values[n]);
}

float Engine::line_energy(int z, int k) const
{
    return (valid_z(z) && k >= 1 && k <= kLineCount) ? atom_data[z].v[k + 9] : 0.0f;
}

float Engine::line_ratio(int z, int k) const
{
    return (valid_z(z) && k >= 1 && k <= kLineCount) ? atom_data[z].v[k + 45] : 0.0f;
}

float Engine::A_Weight(int z) const { return valid_z(z) ? atom_data[z].v[36] : 0.0f; }

float Engine::Density(int z) const { return valid_z(z) ? atom_data[z].v[37] : 0.0f; }

float Engine::fluores_yield(int z, int code) const
{
    if (!valid_z(z)) return 0;
    switch (code) {
    case 1: case 10: return atom_data[z].v[38];
    case 2: case 20: return atom_data[z].v[41];
    case 21: return atom_data[z].v[40];
    case 22: return atom_data[z].v[39];
    case 3: case 30: case 31: case 32: case 33: case 34: return atom_data[z].v[42];
    default: return 0;
    }
}

float Engine::coster_kronig(int z, int k) const
{
    return (valid_z(z) && k >= 1 && k <= 3) ? atom_data[z].v[k + 42] : 0.0f;
}

// ---------------------------------------------------------------- transfers

void Engine::DATA_TRANSFER_P(const float rec[kAtomicValues], int z)
{
    if (!valid_z(z) || !rec) return;
    std::memcpy(atom_data[z].v, rec, sizeof(atom_data[z].v));
}

void Engine::DATA_TRANSFER_BACK_P(float rec[kAtomicValues], int z)
{
    if (!rec) return;
    if (!valid_z(z)) {
        std::fill(rec, rec + kAtomicValues, 0.0f);
        return;
    }
    std::memcpy(rec, atom_data[z].v, sizeof(atom_data[z].v));
}

namespace {

// A value a host passes that is not a finite number is taken as 0.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

void Engine::apply_detector_values(const float detector[8], bool window_flags)
{
    for (int k = 1; k <= 8; ++k) detector_params[k] = finite_or_zero(detector[k - 1]);
    line_transmission_valid = false;

    // The contact-layer combination 79 / 5 nm stands for a detector with its own set of
    // contact and dead-layer values.
    if (detector_params[4] == 5.0f && detector_params[2] == 79.0f) {
        detector_params[4] = 27.0f;
        detector_params[5] = 0.085f;
        contact_marker = true;
    } else {
        contact_marker = false;
    }
    if (detector_params[2] <= 0) detector_params[2] = 79.0f;

    if (window_flags) apply_window_flags();

    drop_given_fractions();

    apply_sio2_split();
}

void Engine::apply_geometry_angles(const float angles[5])
{
    if (angles)
        for (int k = 1; k <= 5; ++k) geometry_angles[k] = finite_or_zero(angles[k - 1]);
    // Neither an elevation nor a tilt (what a host that leaves its angles unset hands over)
    // means no take-off angle at all, with which no line leaves the specimen: the geometry
    // is then the program's own, 35 degrees of elevation without tilt.
    if (geometry_angles[2] == 0 && geometry_angles[3] == 0)
        geometry_angles[2] = static_cast<float>(kDefaultElevationDegrees * std::numbers::pi / 180.0);
}

void Engine::drop_given_fractions()
{
    std::fill(std::begin(given_fractions), std::end(given_fractions), -1.0f);
    // None are left for the next list transfer to start from: the list held goes on from its
    // own concentrations (weight fractions handed after it were taken into them at once).
    weight_fractions_given = false;
}

void Engine::apply_window_flags()
{
    {
        double code = std::nearbyint(static_cast<double>(detector_params[6]));
        if (std::isnan(code)) code = 0;
        code = std::clamp(code, -1.0e6, 1.0e6);
        window_type_code = static_cast<std::int32_t>(code);
        window_present = window_type_code >= 1;
        if (window_present) {
            bkg_window_triple[0] = 4; bkg_window_triple[1] = 14; bkg_window_triple[2] = 36;
        } else {
            bkg_window_triple[0] = 10; bkg_window_triple[1] = 30; bkg_window_triple[2] = 60;
        }
    }
}

void Engine::apply_sio2_split()
{
    if (detector_params[5] >= 0) {
        sio2_oxygen_layer = 0;
        sio2_silicon_layer = 0;
    } else {
        // A negative dead layer is an SiO2 layer, split by the mass fractions of O and Si.
        const double t = -static_cast<double>(detector_params[5]);
        sio2_oxygen_layer = static_cast<float>(t * 0.5326);
        sio2_silicon_layer = static_cast<float>(t * 0.4674);
        detector_params[5] = 0;
    }
}

void Engine::start_fresh_evaluation()
{
    quant_iteration = 0;
    std::fill(std::begin(prev_result_conc), std::end(prev_result_conc), 0.0f);
    std::fill(std::begin(prev_conc), std::end(prev_conc), 0.0f);
    list_fingerprint_valid = false;
}

void Engine::drop_identification_line_marks()
{
    if (!line_marks_from_identification) return;
    std::fill(std::begin(line_marks), std::end(line_marks), 0.0f);
    line_mark_count = 0;
    line_marks_from_identification = false;
}

// Everything a spectrum transfer hands over that an evaluation depends on: the counts (as
// spec_work takes them: cleaned and cut at n), the calibration, E0, geometry, detector and
// the correction switches.
std::uint64_t Engine::spectrum_transfer_fingerprint(const float counts[kChannels], int n, float offset, float gain,
                                                    float noise, float fano, float e0, bool e0_unknown_in,
                                                    const float angles[5], const float detector[8], bool escape,
                                                    bool shelf, bool tail, bool shift) const
{
    detail::Fingerprint f;
    f.add(counts, kChannels * sizeof(float));
    for (const float v : {offset, gain, noise, fano, e0}) f.add(v);
    f.add(n);
    f.add(tem_mode);
    for (const bool b : {e0_unknown_in, escape, shelf, tail, shift}) f.add(b);
    // No array keeps the values held, all zeros do not: the two act differently.
    const float none[8] = {};
    f.add(angles != nullptr);
    f.add(angles ? angles : none, 5 * sizeof(float));
    f.add(detector != nullptr);
    f.add(detector ? detector : none, 8 * sizeof(float));
    return f.value();
}

void Engine::load_spectrum(std::uint64_t fingerprint, const float counts[kChannels], int n, float e0,
                           bool e0_unknown_in, bool escape, bool shelf, bool tail, bool shift)
{
    std::memcpy(spec_work, counts, sizeof(spec_work));
    work_first_channel = 21;
    work_last_channel = spectrum_back_last = spectrum_last_channel = n - 1;
    escape_on = escape;
    shelf_on = shelf;
    tail_on = tail;
    shift_on = shift;
    pileup_applied = false;
    // The counts are uncorrected: a pile-up correction that is always wanted is due for them.
    pileup_due = true;

    e0_unknown = e0_unknown_in || !std::isfinite(e0);
    beam_energy = e0_unknown ? 50.0f : e0;
    thin_film_mode = tem_mode == 0 ? beam_energy >= 50.0f : tem_mode == 1;
    if (beam_energy == 0) beam_energy = 50.0f;
    e0_trusted = true;

    // Nothing of the previous spectrum's results acts on this one. The data last loaded, handed
    // again as new data (after an identification, say), keeps its regions.
    if (fingerprint != spectrum_identity) drop_background_regions();
    spectrum_identity = fingerprint;
    reset_spectrum_state();
    start_fresh_evaluation();
    drop_identification_line_marks();
}

void Engine::SPECTRUM_TRANSFER_P(const float spectrum[kChannels], int n, float offset, float gain,
                                 float noise, float fano, float e0, bool e0_unknown_in,
                                 const float angles[5], const float detector[8], bool escape,
                                 bool shelf, bool tail, bool shift, bool reset_elements)
{
    if (n > 0 && spectrum) {
        // The counts as spec_work takes them.
        float counts[kChannels];
        std::memcpy(counts, spectrum, sizeof(counts));
        for (float& v : counts) v = finite_or_zero(v);
        for (long c = static_cast<long>(n) + 1; c < kChannels; ++c) counts[c] = 0;
        n = std::min(n, kChannels);
        const std::uint64_t fingerprint = spectrum_transfer_fingerprint(
            counts, n, offset, gain, noise, fano, e0, e0_unknown_in, angles, detector, escape, shelf, tail, shift);
        // The same spectrum handed again (a host that re-sends it before each pass of its loop)
        // changes nothing the evaluations built on it: its counts as corrected (pile-up), the E0
        // the fit put in place of the one given, the background with its regions, the count of
        // unstable evaluations and the kept results. The loop goes on as one that hands it
        // once. (A calibration, excitation or detector transfer, a P/B calculation or an
        // identification in between makes it new data.)
        if (fingerprint != spectrum_fingerprint)
            load_spectrum(fingerprint, counts, n, e0, e0_unknown_in, escape, shelf, tail, shift);
        spectrum_fingerprint = fingerprint;
        calibration_locked = false;
        snapshot_valid = false;
        pileup_keep_corrected = false;
        BREMSSTRAHLUNG_HPD_RESET_P();
        // No procedure that was running goes on with this spectrum.
        reset_run_state();

        if (reset_elements) {
            extern_count = 0;
            intern_count = 0;
            for (int i = 1; i <= kListSize; ++i)
                std::fill(std::begin(element_list[i].series_work), std::end(element_list[i].series_work), 0.0f);
            region_count = 0;
            regions_from_background = false;
            bkg_regions_mode = false;
            pileup_due = true;
        }
    }

    offset = finite_or_zero(offset);
    gain = finite_or_zero(gain);
    noise = finite_or_zero(noise);
    fano = finite_or_zero(fano);
    gain_was_negative = false;
    if (gain < 0) {
        gain = -gain;
        gain_was_negative = true;
    }
    energy_offset = offset;
    energy_gain = gain;
    fwhm_noise = noise;
    fwhm_fano = fano;
    calibration_shift = false;
    apply_geometry_angles(angles);
    // A list handed after the spectrum starts from its own start concentrations, whatever
    // list came before (the same list handed again goes on from its last evaluation).
    if (detector) apply_detector_values(detector, true);
    else drop_given_fractions();
}

void Engine::SPECTRUM2_TRANSFER_P(const float spectrum[kChannels], int n)
{
    if (!spectrum) return;
    std::memcpy(spec_second, spectrum, sizeof(spec_second));
    for (float& v : spec_second) v = finite_or_zero(v);
    // The measured background keeps its own copy: spec_second is overwritten by the peak
    // search and by every fit.
    std::memcpy(spec_measured_background, spec_second, sizeof(spec_second));
    n = std::clamp(n, 0, kChannels);
    if (n < work_last_channel) work_last_channel = n;
}

void Engine::SPECTRUM_TRANSFER_BACK_P(float spectrum[kChannels], float second[kChannels],
                                      std::int32_t& last)
{
    const float* src = (pileup_applied && !pileup_keep_corrected) ? spec_before_pileup : spec_work;
    if (spectrum) std::memcpy(spectrum, src, sizeof(spec_work));
    if (second) std::memcpy(second, spec_second, sizeof(spec_second));
    spectrum_back_last = detail::saturate_i32(static_cast<double>(spectrum_last_channel) - 1.0);
    last = spectrum_back_last;
}

void Engine::EXCITATION_TRANSFER_P(float e0, const float angles[5])
{
    spectrum_fingerprint = 0;  // the next spectrum transfer is new data, whatever it holds
    if (e0 > 0 && std::isfinite(e0)) {
        beam_energy = e0;
        e0_unknown = false;
        e0_trusted = true;
    } else {
        beam_energy = saved_beam_energy;
        e0_trusted = false;
    }
    if (saved_beam_energy == 0) saved_beam_energy = beam_energy;
    apply_geometry_angles(angles);
    // The spectrum held starts its evaluation at this E0 as a transfer with it does: from the
    // counts as handed, with nothing derived at the E0 before (background, the regions the
    // background model placed, E0 fit, results and their history).
    thin_film_mode = tem_mode == 0 ? beam_energy >= 50.0f : tem_mode == 1;
    // An identification that has not ended holds the spectrum with its artefact corrections
    // (and the switches that say so): the counts and switches it started from come back.
    if (snapshot_valid) {
        corrections_applied = true;
        ELEMENT_MagicID_CORR_RESET_P();
    }
    if (pileup_applied) std::memcpy(spec_work, spec_before_pileup, sizeof(spec_work));
    pileup_applied = false;
    pileup_due = true;
    reset_run_state();
    drop_background_regions();
    spectrum_identity = 0;
    reset_spectrum_state();
    start_fresh_evaluation();
    drop_identification_line_marks();
}

void Engine::CALIBRATION_TRANSFER_P(float offset, float gain, float noise, float fano)
{
    spectrum_fingerprint = 0;  // the next spectrum transfer is new data, whatever it holds
    energy_offset = finite_or_zero(offset);
    energy_gain = finite_or_zero(gain);
    fwhm_noise = finite_or_zero(noise);
    fwhm_fano = finite_or_zero(fano);
    calibration_shift = false;
}

void Engine::TRANSFER_PARAMS_P(const float detector[8], float offset, float gain, float noise,
                               float fano)
{
    spectrum_fingerprint = 0;  // the next spectrum transfer is new data, whatever it holds
    energy_offset = finite_or_zero(offset);
    energy_gain = finite_or_zero(gain);
    fwhm_noise = finite_or_zero(noise);
    fwhm_fano = finite_or_zero(fano);
    if (detector) apply_detector_values(detector, false);
    line_transmission_valid = false;
}

void Engine::CORRECTION_FACTOR_TRANSFER_P(float shift, float shelf, float tail)
{
    shift_factor = shift;
    shelf_factor = shelf;
    tail_factor = tail;
}

void Engine::LINEMARK_TRANSFER_P(const float marks[kMaxLineMarks], int n)
{
    if (!marks) return;
    std::memcpy(&line_marks[1], marks, kMaxLineMarks * sizeof(float));
    line_mark_count = clamp_int(n, 0, kMaxLineMarks) + 1;
    line_marks_from_identification = false;
}

void Engine::ELEMENTS_TRANSFER_P(int n, const std::int32_t z[kListSize],
                                 const std::int32_t series[kListSize], const float energy_a[kListSize],
                                 const float energy_b[kListSize], const bool excluded[kListSize],
                                 bool use_oxygen_ratio, const float oxygen_ratio[kListSize],
                                 const bool fixed[kListSize], const float fixed_conc[kListSize])
{
    if (!z || !series || !energy_a || !energy_b || !excluded || !fixed || !fixed_conc) return;
    if (use_oxygen_ratio && !oxygen_ratio) use_oxygen_ratio = false;

    element_count = clamp_int(n, 0, kListSize);
    // The same list handed again (same elements, series, energies and flags) keeps the count
    // of unstable evaluations and the kept results; any other list starts afresh.
    detail::Fingerprint list;
    list.add(element_count);
    const auto count = static_cast<std::size_t>(element_count);
    list.add(z, count * sizeof *z);
    list.add(series, count * sizeof *series);
    list.add(energy_a, count * sizeof *energy_a);
    list.add(energy_b, count * sizeof *energy_b);
    list.add(excluded, count * sizeof *excluded);
    list.add(fixed, count * sizeof *fixed);
    list.add(fixed_conc, count * sizeof *fixed_conc);
    list.add(use_oxygen_ratio);
    if (use_oxygen_ratio) list.add(oxygen_ratio, count * sizeof *oxygen_ratio);
    const bool same_list = list_fingerprint_valid && list.value() == list_fingerprint;
    const bool table_energies = energy_a[0] == -1.0f;
    for (int i = 1; i <= element_count; ++i) {
        ElementEntry& e = element_list[i];
        e.z = z[i - 1];
        e.series = series[i - 1];
        int index = 10;
        if (e.series == 1) index = 10;
        else if (e.series == 2) index = 15;
        else if (e.series == 3) index = 27;
        else {
            if (e.z > 36) index = 15;
            if (e.z > 76) index = 27;
        }
        e.principal_energy = principal_line_energy(e.z, index - 9);
        if (table_energies) {
            e.line_energy_a = e.line_energy_b = e.principal_energy;
        } else {
            e.line_energy_a = energy_a[i - 1];
            e.line_energy_b = energy_b[i - 1];
        }
        elem_excluded[i] = excluded[i - 1];
        elem_fixed[i] = fixed[i - 1];
        if (elem_fixed[i]) fixed_flags_any = true;
        elem_fixed_conc[i] = fixed_conc[i - 1];
    }

    uebergangswahrscheinlichkeiten();
    if (!same_list) start_fresh_evaluation();
    list_fingerprint = list.value();
    list_fingerprint_valid = true;

    oxygen_index = 0;
    if (use_oxygen_ratio) {
        for (int i = 1; i <= element_count; ++i) {
            elem_oxygen_ratio[i] = oxygen_ratio[i - 1];
            if (element_list[i].z == 8) oxygen_index = i;
        }
    }

    transition_state[0] = 0;
    // The same list handed again goes on from the composition its last evaluation gave (as a
    // loop that hands it once does); fractions the host handed since start it as for any list.
    if (!same_list || weight_fractions_given || concentrations_normalised) {
        double sum = 0;
        for (int i = 1; i <= element_count; ++i) {
            const int zi = element_list[i].z;
            float g = (zi >= 1 && zi <= kMaxZ) ? given_fractions[zi] : -1.0f;
            // An entry the evaluation leaves out (a repeated element) takes no share.
            if (entry_left_out_hint(i, entry_critical_energy(i), beam_energy) != 0) g = 0;
            element_list[i].conc = g >= 0 ? g : 0.0f;
            sum += element_list[i].conc;
        }
        if (sum > 0.2) {
            normconc();
            concentrations_normalised = true;
        } else {
            startkonzentrationen();
        }
    }

    extern_netto_given = false;
    weight_fractions_given = false;
    for (int i = 1; i <= element_count; ++i)
        for (int k = 1; k <= kLineCount; ++k)
            element_lines[i][k].energy = line_energy(element_list[i].z, k);

    extern_count = 0;
    intern_count = 0;
    for (int i = 1; i <= kListSize; ++i)
        std::fill(std::begin(element_list[i].series_work), std::end(element_list[i].series_work), 0.0f);
    BREMSSTRAHLUNG_HPD_RESET_P();
    line_transmission_valid = false;
    edge_ref_current = false;

    if (region_cycle_on && !magicid_running && region_cycle_count >= 1) {
        if (region_cycle_count < 2) {
            ++region_cycle_count;
        } else {
            bkg_regions_mode = false;
            region_cycle_count = 0;
        }
    }
}

void Engine::ELEMENTS_BKG_RESET_P()
{
    element_count = 0;
    region_count = 0;
    bkg_regions_mode = false;
    uebergangswahrscheinlichkeiten();
    start_fresh_evaluation();
    transition_state[0] = 0;
    startkonzentrationen();
}

void Engine::WEIGHT_FRACTIONS_TRANSFER_P(const float w[kListSize])
{
    if (!w) return;
    const int count = clamp_int(element_count, 0, kListSize);
    for (int i = 1; i <= count; ++i) element_list[i].conc = w[i - 1];
    normconc();
    for (int i = 1; i <= count; ++i) {
        const int zi = element_list[i].z;
        if (zi >= 1 && zi <= kMaxZ) given_fractions[zi] = element_list[i].conc;
    }
    weight_fractions_given = true;
}

void Engine::REGIONS_TRANSFER_P(const std::int32_t a[kMaxRegions], const std::int32_t b[kMaxRegions],
                                const std::int32_t c[kMaxRegions], const std::int32_t d[kMaxRegions],
                                int n)
{
    if (!a || !b || !c || !d) return;
    BREMSSTRAHLUNG_HPD_RESET_P();
    for (int i = 1; i <= kMaxRegions; ++i) {
        region_a[i] = a[i - 1];
        region_b[i] = b[i - 1];
        region_c[i] = c[i - 1];
        region_d[i] = d[i - 1];
    }
    region_count = clamp_int(n, 0, kMaxRegions);
    regions_from_background = false;

    // Stable insertion sort by |region_a|; the absolute value is taken in 64 bits so that
    // the most negative int32 sorts correctly.
    auto key = [](std::int32_t v) { return std::llabs(static_cast<long long>(v)); };
    for (int i = 2; i <= region_count; ++i) {
        const std::int32_t va = region_a[i], vb = region_b[i], vc = region_c[i], vd = region_d[i];
        int j = i - 1;
        while (j >= 1 && key(region_a[j]) > key(va)) {
            region_a[j + 1] = region_a[j];
            region_b[j + 1] = region_b[j];
            region_c[j + 1] = region_c[j];
            region_d[j + 1] = region_d[j];
            --j;
        }
        region_a[j + 1] = va;
        region_b[j + 1] = vb;
        region_c[j + 1] = vc;
        region_d[j + 1] = vd;
    }
    pileup_due = true;
}

void Engine::REGIONS_TRANSFER_BACK_P(std::int32_t a[kMaxRegions], std::int32_t b[kMaxRegions],
                                     std::int32_t& n)
{
    int kept = 0;
    const int count = clamp_int(region_count, 0, kMaxRegions);
    for (int i = 1; i <= count; ++i) {
        if (region_a[i] < 0) continue;
        ++kept;
        region_a[kept] = region_a[i];
        region_b[kept] = region_b[i];
    }
    for (int i = kept + 1; i <= count; ++i) {
        region_a[i] = 0;
        region_b[i] = 0;
    }
    region_count = kept;
    if (a)
        for (int i = 1; i <= kMaxRegions; ++i) a[i - 1] = region_a[i];
    if (b)
        for (int i = 1; i <= kMaxRegions; ++i) b[i - 1] = region_b[i];
    n = region_count;
}

void Engine::GET_SPECTRUM_REGION_P(std::int32_t& first, std::int32_t& last)
{
    get_work_region();
    first = work_first_channel;
    last = work_last_channel;
}

float Engine::spec_work_at(long c) const
{
    return (c >= 0 && c < kChannels) ? spec_work[c] : 0.0f;
}

void Engine::GET_ROI_P(float e1, float e2, float& sum, float& sum_model)
{
    const int upper = clamp_int(work_last_channel, 1, kChannels - 1);
    int c1 = clamp_int(energy_channel(e1), 1, upper);
    int c2 = clamp_int(energy_channel(e2), 1, upper);
    if (c1 > c2) std::swap(c1, c2);
    double s = 0, m = 0;
    for (int c = c1; c <= c2; ++c) {
        s += spec_work[c];
        m += spec_background[c];
    }
    sum = static_cast<float>(s);
    sum_model = static_cast<float>(m);
}

void Engine::DECONV_RESULT_TRANSFER_BACK_P(float a[kListSize], float b[kListSize],
                                           float c[kListSize], float d[kListSize])
{
    if (!a || !b || !c || !d) return;
    for (int i = 1; i <= clamp_int(element_count, 0, kListSize); ++i) {
        const ElementEntry& e = element_list[i];
        const int s = e.series;
        if (s >= 1 && s <= 3) {
            a[i - 1] = e.deconv_a[s];
            b[i - 1] = std::min(e.deconv_b[s], 1.0f);
            c[i - 1] = e.net_intensity[s];
            d[i - 1] = e.deconv_d[s];
        } else {
            a[i - 1] = b[i - 1] = c[i - 1] = d[i - 1] = 0;
        }
    }
}

void Engine::PUZAF_RESULT_TRANSFER_BACK_P(float conc[kListSize], float pb[kListSize],
                                          std::int32_t& iterations, bool& warning,
                                          std::int32_t& by_difference, float backscatter[kListSize],
                                          float absorption[kListSize], float fluorescence[kListSize],
                                          float error[kListSize], float error_sys[kListSize],
                                          float error_stat[kListSize])
{
    float* arrays[] = {conc, pb, backscatter, absorption, fluorescence, error, error_sys, error_stat};
    for (float* p : arrays)
        if (!p) return;

    const double el = geometry_angles[2], tilt = geometry_angles[3], az = geometry_angles[4];
    const double sin_psi = std::sin(el) * std::cos(tilt) + std::sin(tilt) * std::cos(el) * std::cos(az);
    const int count = clamp_int(element_count, 0, kListSize);
    if (sin_psi >= 0.017) {
        for (int i = 1; i <= count; ++i) {
            const double c = thin_film_mode ? element_list[i].conc : result_conc[i];
            conc[i - 1] = static_cast<float>(100.0 * c);
            pb[i - 1] = result_pb[i];
            backscatter[i - 1] = result_backscatter[i];
            absorption[i - 1] = result_absorption[i];
            fluorescence[i - 1] = result_fluorescence[i];
            error[i - 1] = result_error[i];
            error_sys[i - 1] = result_error_sys[i];
            error_stat[i - 1] = result_error_stat[i];
        }
        iterations = result_iterations;
        warning = result_warning;
        by_difference = light_route_code;
    } else {
        // Below about one degree of take-off no line leaves the specimen to be measured: zeros,
        // which no further pass changes, so the warning is clear (a host loop that starts with
        // its warning set ends).
        for (int i = 1; i <= count; ++i)
            for (float* p : arrays) p[i - 1] = 0;
        iterations = result_iterations;
        warning = false;
        by_difference = 0;
    }
}

void Engine::GET_PUZAF_ERROR_HINTS_P(std::int32_t hints[kListSize])
{
    if (!hints) return;
    for (int i = 1; i <= clamp_int(element_count, 0, kListSize); ++i) hints[i - 1] = result_hint[i];
}

void Engine::GET_ELEM_AND_CONC_P(std::int32_t& n, std::int32_t z[kListSize],
                                 std::int32_t series[kListSize], float conc[kListSize])
{
    n = clamp_int(element_count, 0, kListSize);
    if (!z || !series || !conc) return;
    for (int i = 1; i <= n; ++i) {
        z[i - 1] = element_list[i].z;
        series[i - 1] = element_list[i].series;
        conc[i - 1] = element_list[i].conc;
    }
}

void Engine::SET_STAT_ERROR_P(int mode) { stat_error_mode = std::clamp(mode, 1, 2); }

std::int32_t Engine::GET_STAT_ERROR_P() const { return stat_error_mode; }

void Engine::SET_METHOD_P(int m)
{
    method = m;
    if (m >= 2) beam_energy = 0;
}

void Engine::SET_MODEL_VERSION_P(int version) { model_version = version; }

void Engine::SET_CARBON_COAT_THICKNESS_P(float thickness_um) { carbon_coat_thickness = thickness_um; }

void Engine::SET_SPECTRUM_CALIBRATION_LOCKED_P() { calibration_locked = true; }

void Engine::GET_CURRENT_E0_P(float& e0) const { e0 = beam_energy; }

void Engine::SET_PUZAF_QUANT_USE_P(bool use) { puzaf_quant_off = !use; }

void Engine::SET_TEM_MODE_USE_P(bool use) { tem_mode = use ? 1 : -1; }

void Engine::SET_BLIND_ELEMENT_CONC_P(int n, const std::int32_t z[kMaxBlind],
                                      const float conc[kMaxBlind])
{
    blind_count = clamp_int(n, 0, kMaxBlind);
    if (!z || !conc) {
        blind_count = 0;
        return;
    }
    for (int k = 1; k <= blind_count; ++k) {
        blind_z[k] = z[k - 1];
        blind_conc[k] = conc[k - 1];
    }
}

}  // namespace orvane
