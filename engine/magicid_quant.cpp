// Quantitative assessment of the identification: the element list is evaluated (background,
// deconvolution, P/B-ZAF) and elements whose concentration and error do not hold up are
// removed; the residual assessment may add elements at falling thresholds; a fixed set of
// element rules handles known overlaps and matrices; light elements whose lines the spectrum
// lacks and heavier elements without their beta line leave the list; finally the background
// is frozen and a fit quality and a result code are reported.
//
// A full run goes through every phase in one call; in step mode each call carries out one
// phase (quantass_phase 0..8) and returns, and the call that finishes reports `done`.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane {

using detail::clamp_int;

namespace {

// Thresholds of the least sensitive level, taken when a host passes a value that is not a
// positive number.
constexpr float kDefaultResidualThreshold = 1.0f;
constexpr float kDefaultSigmaFactor = 5.0f;
// Repeats of the residual search after the background refresh.
constexpr int kMaxRepeats = 20;
// Evaluation passes while the evaluation asks for another one.
constexpr int kMaxEvaluationPasses = 9;

float positive_or(float v, float fallback) { return (std::isfinite(v) && v > 0) ? v : fallback; }

}  // namespace

bool Engine::quantass_evaluate()
{
    sort_element_list();
    startkonzentrationen();
    result_warning = true;
    for (int pass = 0; pass < kMaxEvaluationPasses && result_warning; ++pass) {
        BREMSSTRAHLUNG_P();
        BAYES_DECONV_P(0, false, true, false);
        PU_ZAF_P(false, false);
        if (result_iterations == 0) break;  // a line not excited: no pass gives more
    }
    // An entry whose line is not excited stops the evaluation before its first iteration:
    // every result is then 0 and says nothing about the elements.
    return result_iterations > 0;
}

bool Engine::listed(int z) const { return list_position(z) > 0; }

float Engine::quantass_overvoltage(int i) const
{
    const ElementEntry& en = element_list[i];
    const float edge = kant_energy(en.z, en.series);
    if (!(edge > 0)) return 0;
    return beam_energy / edge;
}

bool Engine::quantass_wished_fixed(int z) const
{
    return z >= 1 && z <= 100 && autoid_wished_fixed[z];
}

void Engine::quantass_record(int z, bool step)
{
    if (step) record_cleared_element(z);
}

void Engine::quantass_compare(float start_energy, float& max_excess, float& quality, float& excess_energy)
{
    float change = 0;
    model_spectrum(true, false, false, false, 1, start_energy, change, max_excess, quality, excess_energy, false, 0);
}

void Engine::quantass_residual(int mode, float shelf_factor, float tail_factor, float shift_factor, bool step,
                               std::int32_t& trial_z, std::int32_t& added_z, bool& list_done, bool& lines_found,
                               bool& done)
{
    if (quantass_residual_stage) {
        quantass_residual_stage(*this, quantass_residual_threshold, mode, shelf_factor, tail_factor, shift_factor,
                                step, trial_z, added_z, list_done, lines_found, done);
        return;
    }
    // Without a residual stage nothing is found.
    added_z = 0;
    list_done = false;
    lines_found = false;
    done = true;
}

void Engine::quantass_drop_marked_regions()
{
    for (int r = clamp_int(region_count, 0, kMaxRegions); r >= 1; --r)
        if (region_a[r] < 0) remove_region(r);
}

bool Engine::quantass_error_stage(float residual_threshold, bool step)
{
    const int n = clamp_int(element_count, 0, kListSize);
    const double t = static_cast<double>(stat_error_mode) / quantass_sigma;
    const bool ba_ti = listed(56) && listed(22);
    std::vector<int> candidates;
    for (int i = 1; i <= n; ++i) {
        if (!(quantass_overvoltage(i) > 1.2f)) continue;
        const int z = element_list[i].z;
        const double c = element_list[i].conc;
        double x = result_error[i] * t;
        if (z < 11) {
            if (c < 0.04) x *= 2;
            if (c < 0.02) x *= 3;
        }
        if (c > 0 || residual_threshold > 0.45f) {
            if (c < 0.002) x *= 2;
            if (c < 0.001) x *= 4;
            if (c < 0.0005) x = 1.0;
        }
        if (z == 56 && ba_ti) x *= 0.3;
        bool partner_rule = false;
        if (magicid_switches[14]) {
            if (z == 9 && (listed(56) || listed(57))) {
                partner_rule = true;
                x *= 3;
                if (x < 1 && c < 0.015) x = 1.0;
            } else if (z == 10 && (listed(58) || listed(59))) {
                partner_rule = true;
                x *= 3;
                if (x < 1 && c < 0.03) x = 1.0;
            }
        }
        if (!partner_rule && c > 0.002) x = 0;
        if (x >= 1) candidates.push_back(z);
    }

    bool removed = false;
    for (int z : candidates) {
        if (overlap_pair_mode == 1 && (z == 16 || z == 42)) continue;
        if (magicid_switches[1] && quantass_wished_fixed(z)) continue;
        if (iron_nickel_matrix && ((magicid_switches[2] && z == 6) ||
                                   (magicid_switches[4] && copper_residual_seen && z == 29) ||
                                   (magicid_switches[4] && z == 14)))
            continue;
        if (z < 10 && !(beam_energy > 9)) continue;           // light guard
        if (z == 6 && carbon_coat_thickness != 0) continue;    // coat guard
        quantass_record(z, step);
        remove_list_element(z);
        removed = true;
    }
    return removed;
}

bool Engine::quantass_rare_earth_rule()
{
    const int n = clamp_int(element_count, 0, kListSize);
    double s = 0;
    for (int i = 1; i <= n; ++i)
        if (element_list[i].z >= 57 && element_list[i].z <= 60) s += element_list[i].conc;
    bool removed = false;
    if (listed(47) && s > 0.24) {
        remove_list_element(47);
        for (int z : {90, 92})
            if (!listed(z)) add_list_element(z);
        removed = true;
        rare_earth_silver_replaced = true;
    }
    if (s > 0.24 && rare_earth_add_due) {
        for (int z : {60, 61, 62})
            if (!listed(z)) add_list_element(z);
        rare_earth_add_due = false;
        recass_rerun_request = true;
    }
    return removed;
}

bool Engine::quantass_light_stage(bool valid, bool step)
{
    if (!(beam_energy > 9)) return false;
    const int n = clamp_int(element_count, 0, kListSize);
    double h = 0;
    for (int i = 1; i <= n; ++i)
        if (!elem_excluded[i]) h += result_conc[i];
    for (int i = 1; i <= n; ++i)
        if (element_list[i].z < 10) elem_excluded[i] = false;
    double ref = 0;
    if (n >= 1) {
        const int s = element_list[n].series;
        if (s >= 1 && s <= 3) ref = element_list[n].deconv_a[s];
    }
    // Without an evaluation the results say nothing: no element is judged on them.
    if (!valid) return false;

    auto result_sum = [&](int a, int b) {
        double sum = 0;
        int count = 0;
        for (int i = 1; i <= clamp_int(element_count, 0, kListSize); ++i)
            if (element_list[i].z == a || element_list[i].z == b) {
                sum += result_conc[i];
                ++count;
            }
        return std::pair<int, double>(count, sum);
    };
    if (magicid_switches[5]) {
        if (auto [count, sum] = result_sum(13, 35); count >= 2 && beam_energy < 19 && sum < 0.1) {
            remove_list_element(35);
            recass_rerun_request = true;
        }
        if (auto [count, sum] = result_sum(19, 94); count >= 2 && beam_energy < 24 && sum < 0.6) {
            remove_list_element(94);
            recass_rerun_request = true;
        }
    }
    if (magicid_switches[2] || magicid_switches[4] || magicid_switches[8]) {
        double feni = 0;
        for (int i = 1; i <= clamp_int(element_count, 0, kListSize); ++i)
            if (element_list[i].z == 26 || element_list[i].z == 28) feni += element_list[i].conc;
        iron_nickel_matrix = feni > 0.5;
    }
    if (magicid_switches[8] && iron_nickel_matrix && listed(74)) {
        copper_residual_seen = false;
        if (!listed(39)) add_list_element(39);
        if (!listed(73)) add_list_element(73);
    }
    if (!(h >= 0.9)) return false;
    if (ref != 0) {
        for (int i = clamp_int(element_count, 0, kListSize); i >= 1; --i) {
            const int z = element_list[i].z;
            if (z >= 10 || quantass_wished_fixed(z)) continue;
            if (z == 6 && magicid_switches[2] && iron_nickel_matrix) continue;
            if (element_list[i].deconv_a[1] / ref < 0.1) {
                quantass_record(z, step);
                remove_list_element(z);
            }
        }
    }
    if (step) quantass_phase = 1;
    return step;
}

void Engine::quantass_final_error_test(float residual_threshold, float sigma_factor, bool step)
{
    const int n = clamp_int(element_count, 0, kListSize);
    std::vector<bool> candidate(n + 1, false);
    bool any = false;
    for (int i = 1; i <= n; ++i) {
        if (!(quantass_overvoltage(i) > 1.2f)) continue;
        const int z = element_list[i].z;
        double x = static_cast<double>(result_error[i]) * 100.0 * quantass_sigma / stat_error_mode;
        if (sigma_factor < 1.0f) x = 0;
        const double c = element_list[i].conc;
        const bool unexplained = result_conc[i] == 0 && !elem_excluded[i];
        if ((c > 0 || residual_threshold > 0.45f) && (x >= 100 || unexplained) && result_conc[i] < 0.2f) {
            if (z == 42 && x < 150 && magicid_switches[2] && iron_nickel_matrix) continue;
            candidate[i] = true;
            any = true;
        }
    }
    if (!any) return;
    const bool antimony = listed(51);
    for (int i = n; i >= 1; --i) {
        if (!candidate[i]) continue;
        const int z = element_list[i].z;
        const bool keep =
            (overlap_pair_mode == 3 && (z == 22 || z == 56)) || (overlap_pair_mode == 2 && (z == 16 || z == 42)) ||
            (magicid_switches[1] && quantass_wished_fixed(z)) ||
            (iron_nickel_matrix && ((magicid_switches[2] && z == 6) ||
                                    (magicid_switches[4] && copper_residual_seen && z == 29))) ||
            (magicid_switches[5] && ((z == 13 && beam_energy < 19) || (z == 19 && beam_energy < 24))) ||
            (magicid_switches[6] && z == 8 && antimony);
        if (keep) continue;
        if (z == 16 || z == 42) {
            if (overlap_pair_mode == 1) overlap_pair_mode = 0;
            else if (overlap_pair_mode == 11) overlap_pair_mode = 10;
            else if (overlap_pair_mode == 21) overlap_pair_mode = 20;
        }
        if (z < 10 && !(beam_energy > 9)) continue;           // light guard
        if (z == 6 && carbon_coat_thickness != 0) continue;    // coat guard
        quantass_record(z, step);
        remove_list_element(z);
    }
}

bool Engine::quantass_missing_light_lines(bool step)
{
    const int n = clamp_int(element_count, 0, kListSize);
    std::vector<int> missing;
    bool any = false;
    for (int i = 1; i <= n; ++i) {
        const ElementEntry& en = element_list[i];
        if (en.z >= 11 || !(en.conc < 0.05f)) continue;
        const int ch = energy_gain > 0 ? std::clamp(energy_channel(en.principal_energy), 1, kChannels - 1) : 1;
        const double w = spec_work[ch], m = spec_second[ch], b = spec_background[ch];
        const double s = w > 0 ? 3 * std::sqrt(w) : 1.0;
        double h = (m - b) / 2;
        if (h > 0) h += 5 * std::sqrt(h);
        const double f = en.z <= 6 ? 2.0 : 1.3;
        if (w + s < m && w * f < m && w < h) {
            any = true;
            missing.push_back(en.z);
        }
    }
    for (int z : missing) {
        if (z < 10 && !(beam_energy > 9)) continue;  // light guard
        if (magicid_switches[1] && quantass_wished_fixed(z)) continue;
        if (magicid_switches[2] && iron_nickel_matrix && z == 6) continue;
        quantass_record(z, step);
        remove_list_element(z);
    }
    return any;
}

bool Engine::quantass_excess_search(bool step, float& max_excess, float& quality, float& excess_energy,
                                    std::int32_t& added_z)
{
    bool kept_any = false;
    const double t = (std::isfinite(magicid_recass_threshold) && magicid_recass_threshold > 0)
                         ? magicid_recass_threshold
                         : 0.01;
    for (int pass = 0; pass < 3; ++pass) {
        if (!(quality < 0.8f && excess_energy > 1.0f)) break;
        // The heaviest element per series whose principal line lies at the excess.
        int cand[3] = {};
        const double e = excess_energy;
        for (int z = 1; z <= kMaxZ; ++z) {
            if (autoid_forbidden[z]) continue;
            const double k = line_energy(z, K_ALPHA1), l = line_energy(z, L_ALPHA1), m = line_energy(z, M_ALPHA1_2);
            if (k > 0 && std::fabs(k - e) <= 0.03) cand[0] = z;
            if (l > 0 && std::fabs(l - e) <= 0.02) cand[1] = z;
            if (m > 0 && std::fabs(m - e) <= 0.02) cand[2] = z;
        }
        // A full list takes no trial element, and a listed element is no trial.
        if (element_count >= kListSize) break;
        const float q0 = quality;
        bool kept = false;
        for (int z : cand) {
            if (kept) break;
            if (z == 0 || listed(z)) continue;
            add_list_element(z);
            if (!listed(z)) continue;
            sort_element_list();
            quantass_compare(1.0f, max_excess, quality, excess_energy);
            if (model_residual_valid && quality > q0 + t) {
                kept = true;
                added_z = -z;
                quantass_record(-z, step);
            } else {
                remove_list_element(z);
                quality = q0;
            }
        }
        if (!kept) break;
        kept_any = true;
    }
    return kept_any;
}

void Engine::quantass_beta_check(float sigma_factor, bool step, bool& changed)
{
    const int n = clamp_int(element_count, 0, kListSize);
    std::vector<int> missing;
    for (int i = 1; i <= n; ++i) {
        const ElementEntry& en = element_list[i];
        if (!(en.principal_energy > 3.0f)) continue;
        int line = 0;
        switch (en.series) {
        case 1: line = K_BETA1; break;
        case 2: line = L_BETA1; break;
        case 3: line = M_BETA; break;
        default: continue;
        }
        const float beta = line_energy(en.z, line);
        if (!(beta > 0)) continue;
        const int ch = energy_channel(beta);
        if (ch < 1 || ch > kChannels - 2) continue;
        const double p = std::max({spec_work[ch - 1], spec_work[ch], spec_work[ch + 1]});
        const double b = spec_background[ch], m = spec_second[ch];
        if (p >= 150 && b >= 150 && b + 1.2 * sigma_factor * std::sqrt(b) / stat_error_mode > p &&
            b + 3 * std::sqrt(b) < m)
            missing.push_back(en.z);
    }
    for (int z : missing) {
        if (quantass_wished_fixed(z)) continue;
        remove_list_element(z);
        if (step) {
            quantass_record(z, step);
            changed = true;
        }
    }
}

int Engine::quantass_low_content_rule()
{
    const int n = clamp_int(element_count, 0, kListSize);
    std::vector<int> selected;
    for (int i = 1; i <= n; ++i) {
        const double p = 100.0 * element_list[i].conc;
        if (!(p < 10)) continue;
        const int z = element_list[i].z;
        const double e = 110.0 * result_error[i];
        const double error_limit = p < 0.5 ? 12 : (p < 1 ? 18 : 25);
        const double content_limit = z < 11 ? 5.0 : (z < 40 ? 0.9 : 1.5);
        if (p < content_limit || e > error_limit) selected.push_back(z);
    }
    for (int z : selected)
        if (!quantass_wished_fixed(z)) remove_list_element(z);
    return static_cast<int>(selected.size());
}

// ---- The procedure's steps ----

// What one call carries between its steps: its arguments (the thresholds after their stand-ins),
// the caller's outputs, and where the stage loop stands. What a step-mode call leaves for the
// next one lives in the engine (quantass_phase, quantass_cycle, the current thresholds, the
// concentrations of the last evaluation), never here.
struct Engine::QuantassRun {
    int level;
    float residual_threshold;
    float sigma_factor;
    float shelf_factor;
    float tail_factor;
    float shift_factor;
    bool single_cycle;
    bool step;
    bool fit_absorption;
    std::int32_t& result_code;
    float& max_excess;
    float& quality;
    float& excess_energy;
    std::int32_t& trial_z;
    std::int32_t& added_z;
    bool& changed;
    bool& refresh;
    bool& done;
    bool full = false;      // not step: every phase in this call
    int stage = 2;          // of the stage loop: 1 light elements, 2 removal test, 3 residual only
    bool to_final = false;  // a step call resumes past the stage loop

    // A step call that ends after its phase with the list changed.
    void step_return(bool r)
    {
        done = false;
        trial_z = 0;
        changed = true;
        refresh = r;
    }
};

// Stand-ins for hostile values, the spectrum snapshot, the outputs cleared, the phase checked.
void Engine::quantass_enter(QuantassRun& r)
{
    // A threshold or factor that is not a positive number would divide by 0 or never fall
    // below the repeat search's limit: the least sensitive level's values stand in.
    r.residual_threshold = positive_or(r.residual_threshold, kDefaultResidualThreshold);
    r.sigma_factor = positive_or(r.sigma_factor, kDefaultSigmaFactor);
    if (!std::isfinite(r.quality)) r.quality = 0;
    if (!std::isfinite(r.excess_energy)) r.excess_energy = 0;
    if (!std::isfinite(r.max_excess)) r.max_excess = 0;

    if (!snapshot_valid) save_spectrum_state();
    smooth_during_id = true;
    r.changed = false;
    r.done = false;
    r.trial_z = 0;
    r.added_z = 0;
    if (quantass_phase < 0 || quantass_phase > 8) quantass_phase = 0;
    r.full = !r.step;
}

// Phase 0: the artefact corrections not yet applied, the run state reset, the light elements
// excluded from a first pass when the list holds heavier ones too, the thresholds set.
void Engine::quantass_start(QuantassRun& r)
{
    const bool corrected_before = escape_on && shelf_on && tail_on && shift_on;
    if (!shift_on) SHIFT_CORRECTION_P(r.shift_factor);
    if (!escape_on) ESCAPE_CORRECTION_P();
    if (!shelf_on) SHELF_CORRECTION_P(r.shelf_factor);
    if (!tail_on) TAIL_CORRECTION_P(r.tail_factor);
    if (!corrected_before) corrections_applied = true;
    quantass_cycle = 0;
    iron_nickel_matrix = false;
    const int n = clamp_int(element_count, 0, kListSize);
    int light = 0;
    for (int i = 1; i <= n; ++i)
        if (element_list[i].z < 10) ++light;
    if (light > 0 && light < n) {
        for (int i = 1; i <= n; ++i)
            if (element_list[i].z < 10) elem_excluded[i] = true;
        r.stage = 1;
    }
    quantass_residual_threshold = r.residual_threshold;
    quantass_sigma = r.sigma_factor;
    quantass_phase = 0;
}

// A later step call: the stage its phase belongs to, or past the stage loop.
void Engine::quantass_resume(QuantassRun& r)
{
    if (quantass_phase <= 2) {
        r.stage = 2;
    } else if (quantass_phase <= 4) {
        r.stage = 3;
    } else {
        r.to_final = true;
    }
}

// The light elements count again; the concentrations of the pass are kept.
void Engine::quantass_end_of_pass()
{
    const int n = clamp_int(element_count, 0, kListSize);
    for (int i = 1; i <= n; ++i)
        if (element_list[i].z < 10) elem_excluded[i] = false;
    for (int i = 1; i <= kListSize; ++i) quantass_prev_conc[i] = i <= n ? result_conc[i] : 0.0f;
}

// The list evaluated, then the stage's test: the light elements' stage (1) or the removal test
// with the rare earth rule (2); stage 3 only evaluates.
Engine::QuantassNext Engine::quantass_evaluation_pass(QuantassRun& r)
{
    const bool valid = quantass_evaluate();
    if (r.stage == 2) {
        bool removed = false;
        if (valid) {
            if (r.level < 6) removed = quantass_error_stage(r.residual_threshold, r.step);
            if (magicid_switches[7] && quantass_rare_earth_rule()) removed = true;
        }
        if (removed) {
            r.changed = true;
            quantass_end_of_pass();
            if (r.step) {
                quantass_phase = 2;
                r.step_return(true);
                return QuantassNext::pause;
            }
            return QuantassNext::evaluate_again;
        }
        r.stage = 3;
        quantass_phase = 3;
    } else if (r.stage == 1) {
        const bool paused = quantass_light_stage(valid, r.step);
        r.stage = 2;
        quantass_end_of_pass();
        if (paused) {
            r.step_return(true);
            return QuantassNext::pause;
        }
        return QuantassNext::evaluate_again;
    }
    quantass_end_of_pass();
    return QuantassNext::residual;
}

// The residual assessment at the current thresholds (mode 2), then, while the last evaluation
// leaves room, the search for further elements (mode 1) and lower thresholds for the next cycle.
Engine::QuantassNext Engine::quantass_residual_pass(QuantassRun& r)
{
    bool c2 = false;
    if (r.full || quantass_phase == 3) {
        quantass_residual(2, r.shelf_factor, r.tail_factor, r.shift_factor, r.step, r.trial_z, r.added_z, r.changed,
                          r.refresh, r.done);
        c2 = r.changed;
        if (r.changed) sort_element_list();
        if (r.step) {
            if (r.done) quantass_phase = 4;
            r.done = false;
            return QuantassNext::pause;
        }
    }
    quantass_evaluate();
    double total = 0;
    for (int i = 1; i <= clamp_int(element_count, 0, kListSize); ++i) total += quantass_prev_conc[i];
    if (!(total < 0.96)) {
        quantass_phase = 5;
        return QuantassNext::final_stage;
    }
    quantass_residual(1, r.shelf_factor, r.tail_factor, r.shift_factor, r.step, r.trial_z, r.added_z, r.changed,
                      r.refresh, r.done);
    if (r.changed) sort_element_list();
    quantass_residual_threshold *= 0.7f;
    quantass_sigma *= 0.7f;
    if (r.step) {
        if (r.done) quantass_phase = 5;
        r.done = false;
        return QuantassNext::pause;
    }
    r.changed = c2 || r.changed;
    r.stage = 2;
    ++quantass_cycle;
    if (quantass_cycle > 3 || r.single_cycle) {
        quantass_phase = 5;
        return QuantassNext::final_stage;
    }
    return QuantassNext::evaluate_again;
}

// The final evaluation (after the Fe-Ni matrix rule); false when it says nothing.
bool Engine::quantass_final_evaluation()
{
    if (magicid_switches[2] && iron_nickel_matrix) {
        remove_list_element(63);
        remove_list_element(61);
    }
    const bool valid = quantass_evaluate();
    for (int i = 1; i <= kListSize; ++i)
        quantass_prev_conc[i] = i <= clamp_int(element_count, 0, kListSize) ? result_conc[i] : 0.0f;
    return valid;
}

// Phases 5 and 6: the final error test, the light elements whose lines the spectrum lacks.
// True when a step call ends here.
bool Engine::quantass_final_removals(QuantassRun& r, bool valid)
{
    if (r.full || quantass_phase == 5) {
        if (valid) quantass_final_error_test(r.residual_threshold, r.sigma_factor, r.step);
        quantass_phase = 6;
        if (r.step) {
            r.step_return(false);
            return true;
        }
    }
    if (r.full || quantass_phase == 6) {
        const bool missing = quantass_missing_light_lines(r.step);
        quantass_phase = 7;
        if (r.step && missing) {
            r.step_return(false);
            return true;
        }
    }
    return false;
}

// Phase 7's start: the background regions of a region cycle, the model comparison, and the
// pile-up correction a new list asks for.
void Engine::quantass_region_cycle_comparison(QuantassRun& r)
{
    if (region_cycle_on) {
        if (magicid_new_list) region_count = 0;
        bkg_regions_mode = true;
        region_cycle_count = 1;
    }
    quantass_compare(0.1f, r.max_excess, r.quality, r.excess_energy);
    if (region_cycle_on && magicid_new_list && pileup_always) {
        std::copy(std::begin(spec_snapshot), std::end(spec_snapshot), std::begin(spec_before_pileup));
        SMART_PILEUP_CORRECTION_P(3);
        pileup_due = false;
        pileup_subtract_due = true;
    }
}

// Phase 7's end: with an excess the model leaves, the residual assessment repeated at falling
// thresholds until it adds an element. True when a step call ends here.
bool Engine::quantass_repeat_search(QuantassRun& r)
{
    if (!r.single_cycle && r.max_excess > 0.75f) {
        // The repeat search runs each residual assessment to its end.
        quantass_residual_threshold = 0.8f * r.residual_threshold;
        quantass_sigma = 0.8f * r.sigma_factor;
        resid_element_added = false;
        std::int32_t tz = 0, az = 0;
        bool list_done = false, lines = false, fin = false;
        quantass_residual(1, r.shelf_factor, r.tail_factor, r.shift_factor, false, tz, az, list_done, lines, fin);
        if (list_done) sort_element_list();
        for (int repeat = 0; repeat < kMaxRepeats && !resid_element_added; ++repeat) {
            quantass_residual_threshold *= 0.8f;
            quantass_sigma *= 0.8f;
            quantass_residual(1, r.shelf_factor, r.tail_factor, r.shift_factor, false, tz, az, list_done, lines,
                              fin);
            if (list_done) sort_element_list();
            if (quantass_residual_threshold < 0.05f) break;
        }
        quantass_phase = 8;
        quantass_compare(0.1f, r.max_excess, r.quality, r.excess_energy);
        if (r.step) {
            r.step_return(true);
            return true;
        }
    }
    return false;
}

// The closing rules: the trial elements at the model's excess, the beta-line check, and at
// level 0 the low-content rule; returns the number of elements the last one selected.
int Engine::quantass_closing_rules(QuantassRun& r)
{
    if (magicid_switches[9] && quantass_excess_search(r.step, r.max_excess, r.quality, r.excess_energy, r.added_z))
        r.changed = true;
    if (quant_beta_check_due) {
        quant_beta_check_due = false;
        quantass_compare(0.1f, r.max_excess, r.quality, r.excess_energy);
        quantass_beta_check(r.sigma_factor, r.step, r.changed);
    }
    // The low-content rule judges the results of a new evaluation; without one it has none.
    return (r.level == 0 && quantass_evaluate()) ? quantass_low_content_rule() : 0;
}

// The last model comparison; outside thin-film work the marked background regions go, the
// background is fitted once more, and the forbidden elements (and Ne beside Ni) leave the list.
void Engine::quantass_freeze_background(QuantassRun& r)
{
    hpd_capture = true;
    quantass_compare(0.1f, r.max_excess, r.quality, r.excess_energy);
    if (!thin_film_mode) {
        quantass_drop_marked_regions();
        BREMSSTRAHLUNG_P();
        quantass_compare(0.1f, r.max_excess, r.quality, r.excess_energy);
        hpd_capture = false;
        for (int z = 1; z <= kMaxZ; ++z)
            if (autoid_forbidden[z] && listed(z)) remove_list_element(z);
        if (magicid_switches[11]) {
            bool nickel = false;
            for (int i = 1; i <= clamp_int(element_count, 0, kListSize); ++i)
                if (element_list[i].z == 28 && element_list[i].conc > 0.05f) nickel = true;
            if (nickel && listed(10) && !quantass_wished_fixed(10)) remove_list_element(10);
        }
    }
    hpd_locked = true;
}

// The result code (overlap digit, excess, analytical total), the quality, and the finished call.
void Engine::quantass_report(QuantassRun& r, int low_content)
{
    // The tens tell the analytical total of this evaluation only: a code left by an earlier
    // assessment of the run keeps its overlap digit, not its total.
    int code = ((overlap_pair_mode % 10) + 10) % 10;
    if (r.max_excess > 0.75f) code = 1;
    if (analytical_total < 0.65f) code += 10;
    if (analytical_total > 1.15f) code += 20;
    overlap_pair_mode = code;
    if (low_content > 0) r.quality = std::max(0.0f, r.quality - 0.1f * low_content);
    quantass_phase = 0;
    r.done = true;
    r.result_code = overlap_pair_mode;
    if (magicid_switches[4]) copper_residual_seen = false;
}

// ---- The procedure ----

void Engine::ELEMENT_MagicID_QuantAss_P(int level, float residual_threshold, float sigma_factor, float shelf_factor,
                                        float tail_factor, float shift_factor, bool single_cycle, bool step,
                                        bool fit_absorption, std::int32_t& result_code, float& max_excess,
                                        float& quality, float& excess_energy, std::int32_t& trial_z,
                                        std::int32_t& added_z, bool& changed, bool& refresh, bool& done)
{
    spectrum_fingerprint = 0;  // the spectrum handed again after an identification is new data
    QuantassRun r{level, residual_threshold, sigma_factor, shelf_factor, tail_factor, shift_factor, single_cycle,
                  step, fit_absorption, result_code, max_excess, quality, excess_energy, trial_z, added_z, changed,
                  refresh, done};

    // Entry: a full run starts at phase 0, a step call resumes at its phase.
    quantass_enter(r);
    if (r.full || quantass_phase == 0)
        quantass_start(r);
    else
        quantass_resume(r);
    if (!r.to_final && r.fit_absorption) {
        float angle = 0;
        BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(angle);
    }

    // Stage loop: evaluation passes with their tests until the list holds, then the residual
    // assessment; it ends at the final stage after at most four residual cycles.
    while (!r.to_final) {
        if (r.full || quantass_phase != 4) {
            const QuantassNext next = quantass_evaluation_pass(r);
            if (next == QuantassNext::pause) return;
            if (next == QuantassNext::evaluate_again) continue;
        }
        const QuantassNext next = quantass_residual_pass(r);
        if (next == QuantassNext::pause) return;
        if (next == QuantassNext::final_stage) break;
    }

    // Final stage.
    const bool valid = quantass_final_evaluation();
    if (quantass_final_removals(r, valid)) return;
    if (r.full || quantass_phase == 7) {
        quantass_region_cycle_comparison(r);
        if (quantass_repeat_search(r)) return;
    }

    // Closing.
    const int low_content = quantass_closing_rules(r);
    quantass_freeze_background(r);
    quantass_report(r, low_content);
}

void ELEMENT_MagicID_QuantAss_P(int level, float residual_threshold, float sigma_factor, float shelf_factor,
                                float tail_factor, float shift_factor, bool single_cycle, bool step,
                                bool fit_absorption, std::int32_t& result_code, float& max_excess, float& quality,
                                float& excess_energy, std::int32_t& trial_z, std::int32_t& added_z, bool& changed,
                                bool& refresh, bool& done)
{
    engine().ELEMENT_MagicID_QuantAss_P(level, residual_threshold, sigma_factor, shelf_factor, tail_factor,
                                        shift_factor, single_cycle, step, fit_absorption, result_code, max_excess,
                                        quality, excess_energy, trial_z, added_z, changed, refresh, done);
}

}  // namespace orvane
