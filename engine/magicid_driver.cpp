// The automatic driver of the iterative identification: prepares the spectrum once per run,
// builds the element list from the rule-based candidates and runs the assessments in their
// fixed order (Bayes stage, removal test, residual assessment, quantitative assessment)
// with the element rules between them, in one call or one stage per call. A step run is the
// one call's run cut into calls: each call carries out the next stage exactly as the one call
// would (the assessments themselves run whole, as in the one call), so a host that steps a run
// to its end holds the one call's result. The checks the
// engine adds to these stages (the look-alike check that ends the residual assessment and the
// run's closing checks) live in engine/magicid_closing_checks.cpp.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace orvane {

namespace {

// Sensitivity levels 0..6: removal-test threshold, residual threshold, sigma factor and
// Bayes threshold (level 0: 0.3 in mode 3, else 0.05).
struct LevelRow {
    float recass, residual, sigma, bayes;
};
constexpr LevelRow kLevels[7] = {
    {0.15f, 1.0f, 5.0f, 0.05f}, {0.15f, 1.0f, 5.0f, 0.3f}, {0.08f, 0.8f, 3.0f, 0.5f},
    {0.03f, 0.6f, 2.0f, 0.75f}, {0.0f, 0.5f, 1.5f, 0.9f},  {-0.03f, 0.4f, 1.0f, 1.0f},
    {-0.07f, 0.01f, 0.5f, 1.0f},
};

// The E0 estimate takes a continuum end it fits up to this far (keV) past the spectrum's last
// channel.
constexpr double kE0EstimateMargin = 0.5;

// Evaluation passes of the list handed back while the evaluation asks for another one (as the
// quantitative assessment's evaluations).
constexpr int kMagicIdFinalPasses = 9;

// Runs `body` at most `limit` times while it returns true: the loops of a run that wait for a
// stage to report that it has finished never spin for ever on a stage that does not.
template <class F>
void bounded(int limit, F body)
{
    for (int i = 0; i < limit && body(); ++i) {
    }
}

// The list's atomic numbers, to tell what a stage took out of it and put into it.
std::vector<int> listed_elements(const Engine& en)
{
    std::vector<int> z;
    for (int i = 1; i <= detail::clamp_int(en.element_count, 0, kListSize); ++i) z.push_back(en.element_list[i].z);
    return z;
}

// A step run reports what a stage took out of the list (Z) and put into it (-Z) among the
// cleared elements, as the assessments' own step mode records them. True when the list changed.
bool record_list_changes(Engine& en, const std::vector<int>& before)
{
    const std::vector<int> after = listed_elements(en);
    auto in = [](const std::vector<int>& v, int z) { return std::find(v.begin(), v.end(), z) != v.end(); };
    bool changed = false;
    for (int z : before)
        if (!in(after, z)) {
            en.record_cleared_element(z);
            changed = true;
        }
    for (int z : after)
        if (!in(before, z)) {
            en.record_cleared_element(-z);
            changed = true;
        }
    return changed;
}

}  // namespace

void Engine::magicid_set_level(int level, int mode)
{
    if (level < 0) {
        // A negative level keeps the thresholds of the previous call; on an engine whose
        // thresholds were never set that would be all zeros (every element removed by the
        // Bayes stage, a division by zero in the error stage), so level 0's row is taken.
        if (magicid_thresholds_set) return;
        level = 0;
    }
    const LevelRow& row = kLevels[std::min(level, 6)];
    magicid_recass_threshold = row.recass;
    magicid_residual_threshold = row.residual;
    magicid_sigma_factor = row.sigma;
    magicid_bayes_threshold = (level == 0 && mode == 3) ? 0.3f : row.bayes;
    magicid_thresholds_set = true;
}

void Engine::magicid_run_end(std::int32_t& result_code)
{
    if (e0_warning) {
        result_code += 100;
        e0_warning = false;
    }
    e0_trusted = false;
    saved_beam_energy = beam_energy;
    magicid_running = false;
}

// Beta-line check of the run: an element above 3 keV whose beta line the model expects
// clearly above the background, while the measured maximum there stays near the background,
// is removed. The measured maximum may lie up to 2 k sqrt(b) / s above the background b,
// with k the sigma factor (3.0 taken as 2.5, 5.0 as 3.0).
void Engine::magicid_beta_check(bool step, bool& changed)
{
    float change = 0, excess = 0, quality = 0, excess_energy = 0;
    model_spectrum(false, true, false, false, 1, 0.1f, change, excess, quality, excess_energy, false, 0.0f);
    float k = magicid_sigma_factor;
    if (k == 3.0f) k = 2.5f;
    else if (k == 5.0f) k = 3.0f;
    // The quantitative assessment's check allows 1.2 sigma_factor sqrt(b) / s.
    quantass_beta_check(2.0f * k / 1.2f, step, changed);
}

// What lives within one call of the automatic driver: the call's arguments (the mode without
// its sign, new_list cleared at level 6), its outputs, the level of the pass and the quantitative
// assessment's largest excess. What a step run keeps between calls lives in the engine members
// (magicid_stage, magicid_sweep, magicid_active, last_trial_z, ...).
struct Engine::MagicIdAutoRun {
    // The call's arguments.
    int level;
    int mode;
    float shelf_factor, tail_factor, shift_factor;
    bool step, bayes_stage, new_list, fit_absorption;
    // The call's outputs.
    std::int32_t& result_code;
    float& gain;
    std::int32_t& trial_z;
    bool& stays_removed;
    std::int32_t& added_z;
    float& quality;
    float& excess_energy;
    std::int32_t& stage_code;
    bool& changed;
    bool& refresh;
    bool& done;
    // The call starts a run (done set on entry).
    bool starting = false;
    // The level of the pass (15) and the quantitative assessment's largest excess (22, 23).
    int lv = 0;
    float max_excess = 0;
};

void Engine::ELEMENT_MagicID_Auto_P(int level, int mode, float shelf_factor, float tail_factor, float shift_factor,
                                    bool step, bool bayes_stage, bool new_list, bool fit_absorption,
                                    std::int32_t& result_code, float& gain, std::int32_t& trial_z,
                                    bool& stays_removed, std::int32_t& added_z, float& quality,
                                    float& excess_energy, std::int32_t& stage_code, bool& changed, bool& refresh,
                                    bool& done)
{
    MagicIdAutoRun run{level, mode, shelf_factor, tail_factor, shift_factor, step, bayes_stage, new_list,
                       fit_absorption, result_code, gain, trial_z, stays_removed, added_z, quality,
                       excess_energy, stage_code, changed, refresh, done};
    // 1-2. Pile-up switch; modes other than +-1..3 are refused.
    if (!magicid_auto_mode(run)) return;
    // 3-13. A call with done set starts a run.
    run.starting = run.done;
    if (run.done) {
        // A run inherits nothing of an earlier (perhaps aborted) run, and the list it leaves is
        // its own: the host's list handed again afterwards starts afresh.
        reset_run_state();
        list_fingerprint_valid = false;
        spectrum_fingerprint = 0;
        if (!magicid_auto_geometry_usable(run)) return;
        magicid_auto_run_start(run);
        magicid_auto_e0_estimate(run);
        magicid_auto_run_corrections(run);
    }
    // 14. The call's outputs start empty.
    magicid_auto_call_start(run);
    // A full run repeats the stages until the quantitative assessment ends it; each pass
    // ends or advances it, so a bound far above any real run only guards against a stage
    // that never reports its end. A step run does the next stage of the same sequence
    // (magicid_stage says which) and returns.
    for (int pass = 0; magicid_active; ++pass) {
        if (pass >= kMagicIdMaxPasses) {
            magicid_active = false;
            break;
        }
        // 15. Level and thresholds.
        magicid_auto_level(run);
        // 16. List building and Bayes stage.
        if ((magicid_stage == 0 || magicid_stage == 100 || !run.step) && magicid_auto_list_stage(run)) return;
        // 17. Removal test.
        if ((magicid_stage == 1 || !run.step) && magicid_auto_removal_stage(run)) return;
        // 18. Residual assessment.
        if ((magicid_stage == 2 || !run.step) && magicid_auto_residual_stage(run)) return;
        // 19-24. Quantitative assessment.
        if ((magicid_stage == 3 || !run.step) && magicid_auto_quant_stage(run)) return;
    }
    // 25. Finish.
    magicid_auto_finish(run);
}

// Every return that ends a run (or refuses one) gives the host its own pile-up switch back.
void Engine::magicid_auto_restore_pileup()
{
    pileup_always = pileup_always_magicid;
}

// 1-2. Pile-up switch: a negative mode switches the pile-up correction on for the run.
// Modes other than 1..3 would run without any of the modes' ends: refused (false).
bool Engine::magicid_auto_mode(MagicIdAutoRun& run)
{
    pileup_always = pileup_always_magicid;
    if (run.mode < 0) {
        run.mode = run.mode == INT32_MIN ? 0 : -run.mode;
        pileup_always = true;
    }
    if (run.mode < 1 || run.mode > 3) {
        run.stage_code = 0;
        run.done = true;
        magicid_auto_restore_pileup();
        return false;
    }
    return true;
}

// 3. No usable geometry: nothing can be identified (false). With a new list the old list
// must not read as this spectrum's result.
bool Engine::magicid_auto_geometry_usable(MagicIdAutoRun& run)
{
    const double a2 = geometry_angles[2], a3 = geometry_angles[3], a4 = geometry_angles[4];
    const double sin_psi = std::sin(a2) * std::cos(a3) + std::sin(a3) * std::cos(a2) * std::cos(a4);
    if (!(sin_psi >= 0.017)) {
        run.quality = 0;
        run.excess_energy = 0;
        run.stage_code = 0;
        if (run.new_list) {
            element_count = 0;
            edge_ref_current = false;
        }
        magicid_auto_restore_pileup();
        return false;
    }
    return true;
}

// 4-7. The run's start: the kept list without its forbidden elements, the run flags, the
// spectrum without an earlier run's pile-up correction, and its snapshot.
void Engine::magicid_auto_run_start(MagicIdAutoRun& run)
{
    // 4. A kept list loses its forbidden elements.
    if (!run.new_list)
        bounded(kListSize + 1, [&] {
            const int n = detail::clamp_int(element_count, 0, kListSize);
            for (int i = 1; i <= n; ++i) {
                const int z = element_list[i].z;
                if (z >= 1 && z <= 100 && autoid_forbidden[z]) {
                    remove_list_element(z);
                    return true;
                }
            }
            return false;
        });
    // 5.
    overlap_pair_mode = 0;
    BREMSSTRAHLUNG_HPD_RESET_P();
    e0_reference = 0;
    beta_check_due = true;
    quant_beta_check_due = true;
    rare_earth_add_due = true;
    rare_earth_silver_replaced = false;
    magicid_running = true;
    magicid_saved_gain = energy_gain;
    intern_count = 0;
    magicid_quality = 1.0f;
    std::fill(std::begin(recass_judged), std::end(recass_judged), false);
    // 6. A pile-up correction of an earlier run is taken back.
    if (pileup_applied) {
        std::memcpy(spec_work, spec_before_pileup, sizeof(spec_work));
        pileup_applied = false;
    }
    // 7.
    if (!snapshot_valid) save_spectrum_state();
}

// 8. E0 estimate (mode 3, a trusted E0 without a known deviation, not a thin film): a
// deviation of 3.5 keV or more is kept and reported, a smaller one is taken back.
//
// The estimate finds where the continuum ends inside the handed range, and takes an end it
// fits up to kE0EstimateMargin past the range's last channel. A spectrum whose range (channels
// times gain plus offset) ends below the stated E0 plus that margin does not show where the
// continuum ends: a line fitted to its last stretch ended just past the range, E0 was replaced
// by it and the evaluation read every element at the wrong excitation. There the stated E0
// stands.
//
// The E0 settled here is the run's: the backgrounds of its stages model the continuum at it
// and fit no other (e0_trusted, which lets the background fit E0 and which every run's end
// clears, is cleared here already). Their fit moves E0 by 0.1 keV while more channels near the
// continuum's end lie at or below the model than above it; where those channels hold a count or
// two, a Poisson count lies at or below its mean far more often than above (mean 1: 74 %), so
// the fit walks down however well the model matches. On a 9 s spectrum at 30 kV it walked to
// 21 kV in the quantitative assessment, a deviation the run then kept and reported: the closing
// checks judged the list at 21 kV, where Mo K (edge 20.0 keV) is barely excited, and sulphur
// stayed listed for Mo L alpha although Mo K alpha stood at 17.48 keV.
void Engine::magicid_auto_e0_estimate(MagicIdAutoRun& run)
{
    if (run.mode != 3 || e0_deviation || thin_film_mode || !e0_trusted) return;
    e0_trusted = false;
    const double range_end =
        (static_cast<double>(spectrum_last_channel) + 1.0) * energy_gain + static_cast<double>(energy_offset);
    if (!(range_end >= static_cast<double>(beam_energy) + kE0EstimateMargin)) return;
    e0_reference = beam_energy;
    e0_estimate();
    if (std::fabs(beam_energy - e0_reference) >= 3.5f) {
        e0_deviation = true;
        e0_warning = true;
    } else {
        beam_energy = e0_reference;
        e0_deviation = false;
        e0_warning = false;
    }
}

// 9-13. The stage state of the run, the shift and one-time corrections, the noble gases
// forbidden under switch 10, and the region cycle's new-list mark.
void Engine::magicid_auto_run_corrections(MagicIdAutoRun& run)
{
    // 9.
    bayes_report_due = true;
    magicid_deconv_flag() = false;
    last_trial_z = 1000;
    magicid_stage = 0;
    magicid_sweep = 0;
    magicid_active = true;
    // 10.
    if (run.mode == 3 && !shift_on) SHIFT_CORRECTION_P(run.shift_factor);
    // 11. The one-time escape, shelf and tail corrections.
    if (!corrections_applied) magicid_one_time_corrections(run.shelf_factor, run.tail_factor);
    // 12.
    if (magicid_switches[10])
        for (int z : detail::kNobleGases) autoid_forbidden[z] = true;
    // 13.
    if (region_cycle_on) magicid_new_list = run.new_list;
}

// 14. Every call starts without a trial or added element to report. The removal test's phase
// and the background smoothing's switch start afresh with the run: the one call sets them at its
// start only, and a step run's later calls leave them as the stage before left them, as the one
// call's later stages find them.
void Engine::magicid_auto_call_start(MagicIdAutoRun& run)
{
    run.stage_code = 0;
    run.trial_z = 0;
    run.added_z = 0;
    if (run.step && !run.starting) return;
    if (magicid_stage == 0) recass_phase = 0;
    smooth_during_id = false;
}

// 15. Level and thresholds of the pass.
void Engine::magicid_auto_level(MagicIdAutoRun& run)
{
    run.lv = run.level;
    if (run.lv > 6) run.lv = 6;
    if (!run.step && run.lv > 5) run.lv = 5;
    magicid_set_level(run.lv, run.mode);
    if (run.lv == 6) run.new_list = false;
}

// The early end of mode 2 (after the Bayes stage and the titanium / barium rule): the model of
// the list, then the corrections undone.
void Engine::magicid_auto_early_end(MagicIdAutoRun& run)
{
    magicid_deconv_flag() = true;
    BAYES_DECONV_P(0, true, true, false);
    hpd_locked = true;
    run.refresh = true;
    run.changed = true;
    ELEMENT_MagicID_CORR_RESET_P();
    magicid_sweep = 0;
    run.done = true;
    magicid_running = false;
    run.quality = magicid_quality;
    magicid_auto_restore_pileup();
}

// 16. List building and Bayes stage, then the titanium / barium rule. True when the call
// ends here.
bool Engine::magicid_auto_list_stage(MagicIdAutoRun& run)
{
    if (magicid_stage == 0 && (magicid_sweep >= 1 || run.new_list || run.mode < 3) && magicid_auto_build_list(run))
        return true;
    if (!run.new_list) last_trial_z = 1000;
    if (pileup_always && !pileup_applied) {
        std::memcpy(spec_before_pileup, spec_snapshot, sizeof(spec_before_pileup));
        SMART_PILEUP_CORRECTION_P(3);
    }
    if (run.bayes_stage && magicid_auto_bayes_stage(run)) return true;
    const std::vector<int> before = listed_elements(*this);
    const bool added = magicid_auto_titanium_barium();
    if (run.step) record_list_changes(*this, before);
    magicid_stage = 1;
    if (run.mode == 2) {
        magicid_auto_early_end(run);
        return true;
    }
    if (run.step && added) {
        run.changed = true;
        run.done = false;
        run.quality = magicid_quality;
        return true;
    }
    return false;
}

// 16. The list from the rule-based candidates (with the pile-up correction, the background
// and, after an E0 change, the candidates once more). A step call ends here with stage 1
// (true); the run goes on in the next call, in every mode, as the one call goes on.
bool Engine::magicid_auto_build_list(MagicIdAutoRun& run)
{
    if (pileup_always && run.mode != 3 && !pileup_applied) {
        std::memcpy(spec_before_pileup, spec_snapshot, sizeof(spec_before_pileup));
        SMART_PILEUP_CORRECTION_P(3);
    }
    if (magicid_sweep == 0 && run.new_list) ELEMENTS_BKG_RESET_P();
    ELEMENT_MagicID_rule_P();
    if (run.mode != 3) hpd_capture = true;
    if (magicid_sweep == 0 && (run.mode != 1 || run.new_list)) {
        BREMSSTRAHLUNG_P();
        if (e0_replaced) {
            // The series depend on E0.
            e0_replaced = false;
            ELEMENT_MagicID_rule_P();
        }
    }
    hpd_capture = true;
    if (magicid_sweep == 1) magicid_sweep = 2;
    if (!run.step) return false;
    run.refresh = false;
    run.changed = true;
    run.done = false;
    run.trial_z = 0;
    run.added_z = 0;
    if (magicid_stage == 0) magicid_stage = 100;
    run.stage_code = 1;
    run.quality = magicid_quality;
    return true;
}

// 16. Bayes stage: each pass that does not end the stage removes an element. A step call
// that has a pass to report ends here with stage 2 (true).
bool Engine::magicid_auto_bayes_stage(MagicIdAutoRun& run)
{
    run.done = false;
    bool reported = false;
    bounded(kListSize + 2, [&] {
        magicid_deconv_flag() = false;
        cleared_count = 0;
        ELEMENT_MagicID_BayesAss_P(magicid_bayes_threshold, run.shelf_factor, run.tail_factor, run.shift_factor,
                                   run.step, run.done);
        run.trial_z = 0;
        run.added_z = 0;
        if (run.step && (!run.done || bayes_report_due)) {
            bayes_report_due = false;
            run.refresh = true;
            run.changed = true;
            run.stage_code = 2;
            run.done = false;
            reported = true;
            return false;
        }
        return !run.done;
    });
    if (reported) {
        run.quality = magicid_quality;
        return true;
    }
    run.refresh = false;
    run.changed = false;
    return false;
}

// Titanium / barium: a weak line of one may be the other's. True when one was added.
bool Engine::magicid_auto_titanium_barium()
{
    bool added = false;
    if (element_count > 1) {
        auto weak = [&](int z) {
            const int i = list_position(z);
            return i > 0 && (magicid_quality < 0.2f || element_list[i].conc < 0.05f);
        };
        if (weak(22) && list_position(56) == 0 && !autoid_forbidden[56]) added = add_list_element(56) || added;
        if (weak(56) && list_position(22) == 0 && !autoid_forbidden[22]) added = add_list_element(22) || added;
        if (added) {
            overlap_pair_mode = 3;
            sort_element_list();
        }
    }
    return added;
}

// 17. Removal test: one pass of it (the gain search and one sweep over the list), as the one
// call runs it before the residual assessment. A step call ends here with stage 3 (true),
// `changed` set when the pass took an element out.
bool Engine::magicid_auto_removal_stage(MagicIdAutoRun& run)
{
    const std::vector<int> before = listed_elements(*this);
    ELEMENT_MagicID_RecAss_P(magicid_recass_threshold, run.shelf_factor, run.tail_factor, run.shift_factor, run.gain,
                             false, run.trial_z, run.stays_removed, run.changed, run.done);
    // The pass judged the whole list.
    for (int i = 1; i <= detail::clamp_int(element_count, 0, kListSize); ++i)
        if (element_list[i].z >= 1 && element_list[i].z <= kMaxZ) recass_judged[element_list[i].z] = true;
    if (run.done) magicid_stage = 2;
    if (!run.step) return false;
    // The one call goes on to the residual assessment whether or not the test has ended.
    magicid_stage = 2;
    run.changed = record_list_changes(*this, before);
    if (run.trial_z > 0) last_trial_z = run.trial_z;
    run.refresh = true;
    run.done = false;
    run.stage_code = 3;
    run.quality = magicid_quality;
    return true;
}

// 18. Residual assessment, whole as in the one call; at its end the wished elements (switch 1)
// and copper (switch 4) come back, then the look-alike check. A step call ends here with stage 4
// (true).
bool Engine::magicid_auto_residual_stage(MagicIdAutoRun& run)
{
    run.stays_removed = false;
    neighbour_rule_done = false;
    const std::vector<int> before = listed_elements(*this);
    ELEMENT_MagicID_Residual_P(magicid_residual_threshold, 1, run.shelf_factor, run.tail_factor, run.shift_factor,
                               false, run.trial_z, run.added_z, run.changed, run.refresh, run.done);
    if (run.changed) sort_element_list();
    if (run.done) {
        magicid_stage = 3;
        mn_for_eu_added = false;
        if (magicid_switches[1])
            // Wished elements come back; the atomic data end at Z 95.
            for (int z = 4; z <= kMaxZ; ++z)
                if (autoid_wished_fixed[z] && list_position(z) == 0 && !autoid_forbidden[z]) {
                    add_list_element(z);
                    sort_element_list();
                }
        if (magicid_switches[4] && copper_residual_seen && list_position(29) == 0 && !autoid_forbidden[29]) {
            add_list_element(29);
            sort_element_list();
        }
    }
    // The look-alike check records its exchanges itself.
    if (run.step && record_list_changes(*this, before)) run.changed = true;
    if (run.done && magicid_swap_check(run.step)) run.changed = true;
    if (!run.step) return false;
    magicid_stage = 3;  // the one call goes on to the quantitative assessment
    if (run.changed) run.refresh = true;
    run.done = false;
    run.stage_code = 4;
    run.quality = magicid_quality;
    return true;
}

// 19. Quantitative assessment, with the gain of the run's start (the optimised one is
// reported in `gain` only). A step call ends here with stage 5, or 0 at the run's end (true).
bool Engine::magicid_auto_quant_stage(MagicIdAutoRun& run)
{
    cleared_count = 0;
    energy_gain = magicid_saved_gain;
    // 20. Beta-line check, once per run.
    if (beta_check_due) {
        beta_check_due = false;
        run.trial_z = 0;
        magicid_beta_check(run.step, run.changed);
    }
    // 21. Manganese for europium. (The beta-line check records what it takes out itself.)
    const std::vector<int> before = listed_elements(*this);
    magicid_deconv_flag() = true;
    recass_rerun_request = false;
    if (magicid_switches[13] && !mn_for_eu_added && list_position(63) > 0 && list_position(25) == 0 &&
        !autoid_forbidden[25]) {
        add_list_element(25);
        mn_for_eu_added = true;
    }
    // 22. Whole, as in the one call.
    ELEMENT_MagicID_QuantAss_P(run.lv, magicid_residual_threshold, magicid_sigma_factor, run.shelf_factor,
                               run.tail_factor, run.shift_factor, false, false, run.fit_absorption,
                               run.result_code, run.max_excess, magicid_quality, run.excess_energy, run.trial_z,
                               run.added_z, run.changed, run.refresh, run.done);
    if (recass_rerun_request) magicid_auto_recass_rerun(run);
    if (run.step && record_list_changes(*this, before)) run.changed = true;
    // 23.
    if (run.done) magicid_auto_quant_end(run);
    // 24.
    if (!run.step) return false;
    run.refresh = run.changed;
    run.stage_code = 5;
    run.quality = magicid_quality;
    if (run.done) {
        run.stage_code = 0;
        run.refresh = true;
        magicid_run_end(run.result_code);
        magicid_auto_restore_pileup();
    }
    return true;
}

// 22. The removal test judges the list the quantitative assessment changed once more, to its
// end, without touching what the quantitative assessment reported.
void Engine::magicid_auto_recass_rerun(MagicIdAutoRun& run)
{
    bool more = false, rerun_done = false;
    bounded(kMagicIdMaxPasses, [&] {
        ELEMENT_MagicID_RecAss_P(magicid_recass_threshold, run.shelf_factor, run.tail_factor, run.shift_factor,
                                 run.gain, false, run.trial_z, run.stays_removed, more, rerun_done);
        return !rerun_done;
    });
    run.changed = run.changed || more;
    energy_gain = magicid_saved_gain;
}

// 23. The quantitative assessment's end: a second sweep when the first left a clear excess
// (level above 0), else the run's end with its closing checks and the corrections undone.
void Engine::magicid_auto_quant_end(MagicIdAutoRun& run)
{
    if (magicid_sweep == 0 && run.max_excess > 1.0f && run.lv > 0) {
        magicid_sweep = 1;
        magicid_stage = 0;
        run.done = false;
    } else {
        magicid_active = false;
        magicid_sweep = 0;
        last_trial_z = 1000;
        magicid_stage = 0;
        if (run.max_excess > 0.75f) overlap_pair_mode = 2;
    }
    if (!run.done) return;
    magicid_closing_checks(run);
    ELEMENT_MagicID_CORR_RESET_P();
    magicid_auto_final_evaluation(run.new_list);
}

// The evaluation handed back. The quantitative assessment froze the background of the list it
// ended with, and the closing checks judged their trials against that one background; the list
// they leave may hold other elements, whose edges and line transmissions that background does
// not know. Evaluated on it, the list's results were not its own and never settled: a host
// evaluating afterwards got the same unsettled numbers on every pass. The list handed back is
// evaluated with backgrounds fitted for it until the evaluation settles, and the last of them
// is what stays frozen for the host.
//
// A run that built its own list also placed its own background regions, for the lists it
// judged on the way (in the region search's mode, which keeps a region on a weak line that
// the list did not yet hold). The list handed back gets regions placed for it, from its own
// composition, as an evaluation of the spectrum places them: what the host's evaluation after
// a new transfer of the spectrum finds as well. Those passes run as a host's do (not as part of
// the run, which would add the run's own low-energy region), and their count of unsettled
// evaluations starts afresh, so that no result of the other regions is averaged into theirs.
void Engine::magicid_auto_final_evaluation(bool new_list)
{
    const bool capture = hpd_capture;
    BREMSSTRAHLUNG_HPD_RESET_P();
    hpd_capture = true;
    quantass_evaluate();
    if (new_list && result_iterations > 0) {
        const bool search_mode = bkg_regions_mode, running = magicid_running;
        region_count = 0;
        bkg_regions_mode = false;
        magicid_running = false;
        quant_iteration = 0;
        result_warning = true;
        for (int pass = 0; pass < kMagicIdFinalPasses && result_warning; ++pass) {
            BREMSSTRAHLUNG_P();
            BAYES_DECONV_P(0, false, true, false);
            PU_ZAF_P(false, false);
            if (result_iterations == 0) break;
        }
        bkg_regions_mode = search_mode;
        magicid_running = running;
    }
    hpd_capture = capture;
    hpd_locked = true;
}

// The run's closing checks (engine/magicid_closing_checks.cpp).
void Engine::magicid_closing_checks(MagicIdAutoRun& run)
{
    if (magicid_closing_checks(run.step)) run.changed = true;
}

// 25. Finish of a full run (or of a stage loop that reached its bound).
void Engine::magicid_auto_finish(MagicIdAutoRun& run)
{
    magicid_active = false;
    magicid_sweep = 0;
    last_trial_z = 1000;
    magicid_stage = 0;
    run.stage_code = 0;
    ELEMENT_MagicID_CORR_RESET_P();
    energy_gain = magicid_saved_gain;
    run.done = true;
    run.quality = magicid_quality;
    magicid_run_end(run.result_code);
    magicid_auto_restore_pileup();
}

void ELEMENT_MagicID_Auto_P(int level, int mode, float shelf_factor, float tail_factor, float shift_factor, bool step,
                            bool bayes_stage, bool new_list, bool fit_absorption, std::int32_t& result_code,
                            float& gain, std::int32_t& trial_z, bool& stays_removed, std::int32_t& added_z,
                            float& quality, float& excess_energy, std::int32_t& stage_code, bool& changed,
                            bool& refresh, bool& done)
{
    engine().ELEMENT_MagicID_Auto_P(level, mode, shelf_factor, tail_factor, shift_factor, step, bayes_stage,
                                    new_list, fit_absorption, result_code, gain, trial_z, stays_removed, added_z,
                                    quality, excess_energy, stage_code, changed, refresh, done);
}

}  // namespace orvane
