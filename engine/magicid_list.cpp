// Iterative identification, the layer everything else of it stands on: the modification
// switches, the element list built from the rule-based candidates with a series chosen by
// the excitation, the list operations (every companion value moves with its entry), the
// spectrum snapshot with its one-time corrections and their reset, the assessment after
// the deconvolution, the removal test by reconstruction with its gain search, and the
// back-transfers to a host.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvane {

using detail::clamp_int;

namespace {

// Stands for a residual or change that can't be used. It loses each "smaller is better"
// comparison, so an invalid trial can't win the gain search or justify a removal under a finite
// threshold.
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// ------------------------------------------------------------------ list slots

Engine::ListSlot Engine::list_slot(int i) const
{
    // Positions are 1-based; anything outside 1 to kListSize yields a default slot, so callers
    // need no range check of their own.
    ListSlot s;
    if (i < 1 || i > kListSize) return s;
    s.entry = element_list[i];
    std::copy(std::begin(element_lines[i]), std::end(element_lines[i]), std::begin(s.lines));
    s.excluded = elem_excluded[i];
    s.fixed = elem_fixed[i];
    s.fixed_conc = elem_fixed_conc[i];
    s.oxygen_ratio = elem_oxygen_ratio[i];
    s.transition = transition_state[i];
    s.fixed_extra = elem_fixed_extra[i];
    s.conc = result_conc[i];
    s.backscatter = result_backscatter[i];
    s.absorption = result_absorption[i];
    s.fluorescence = result_fluorescence[i];
    s.pb = result_pb[i];
    s.error = result_error[i];
    s.error_sys = result_error_sys[i];
    s.error_stat = result_error_stat[i];
    s.error_stat_plain = error_stat_plain[i];
    s.hint = result_hint[i];
    s.light_accumulated = light_accumulated[i];
    s.prev_result_conc = prev_result_conc[i];
    s.prev_conc = prev_conc[i];
    s.edge_energy = edge_ref_energy[i];
    s.edge_conc = edge_ref_conc[i];
    s.edge_weight = edge_ref_weight[i];
    return s;
}

// Exact counterpart of list_slot. Sorting, erasing, backup and restore all go through this pair,
// so a new per-entry array has to be added to both, or its values stay behind when the entry
// moves.
void Engine::set_list_slot(int i, const ListSlot& s)
{
    if (i < 1 || i > kListSize) return;
    element_list[i] = s.entry;
    std::copy(std::begin(s.lines), std::end(s.lines), std::begin(element_lines[i]));
    elem_excluded[i] = s.excluded;
    elem_fixed[i] = s.fixed;
    elem_fixed_conc[i] = s.fixed_conc;
    elem_oxygen_ratio[i] = s.oxygen_ratio;
    transition_state[i] = s.transition;
    elem_fixed_extra[i] = s.fixed_extra;
    result_conc[i] = s.conc;
    result_backscatter[i] = s.backscatter;
    result_absorption[i] = s.absorption;
    result_fluorescence[i] = s.fluorescence;
    result_pb[i] = s.pb;
    result_error[i] = s.error;
    result_error_sys[i] = s.error_sys;
    result_error_stat[i] = s.error_stat;
    error_stat_plain[i] = s.error_stat_plain;
    result_hint[i] = s.hint;
    light_accumulated[i] = s.light_accumulated;
    prev_result_conc[i] = s.prev_result_conc;
    prev_conc[i] = s.prev_conc;
    edge_ref_energy[i] = s.edge_energy;
    edge_ref_conc[i] = s.edge_conc;
    edge_ref_weight[i] = s.edge_weight;
}

// Returns the first position holding z, or 0 when it is not listed. The count is clamped so that a
// damaged element_count can't lead past the arrays.
int Engine::list_position(int z) const
{
    const int n = clamp_int(element_count, 0, kListSize);
    for (int i = 1; i <= n; ++i)
        if (element_list[i].z == z) return i;
    return 0;
}

namespace {

// Removes position p of the list: later entries move up with every companion value, the
// freed last slot is cleared and the oxygen position follows its entry.
void erase_position(Engine& en, int p)
{
    const int n = clamp_int(en.element_count, 0, kListSize);
    if (p < 1 || p > n) return;
    // Ascending order matters, because each slot is overwritten only after it has been copied
    // down. With n = 5 and p = 3, slot 4 goes to 3 and slot 5 to 4; then slot 5 is cleared and the
    // count becomes 4.
    for (int j = p; j < n; ++j) en.set_list_slot(j, en.list_slot(j + 1));
    en.set_list_slot(n, Engine::ListSlot{});
    en.element_count = n - 1;
    // An erased oxygen entry leaves 0, meaning no oxygen position. One behind the gap moves down
    // with its entry: 4 becomes 3 when position 3 is erased.
    if (en.oxygen_index == p) en.oxygen_index = 0;
    else if (en.oxygen_index > p) --en.oxygen_index;
}

// A new entry: every flag, fixed value, ratio, result and per-series field cleared, the
// series' principal line as both line energies, the 26 line energies with transmission 1.
void init_new_entry(Engine& en, int i, int z, int series)
{
    Engine::ListSlot s;
    s.entry.z = z;
    s.entry.series = series;
    const float e = (z >= 1 && z <= kMaxZ) ? en.principal_line_energy(z, principal_line(series)) : 0.0f;
    s.entry.principal_energy = e;
    s.entry.line_energy_a = s.entry.line_energy_b = e;
    for (int k = 1; k <= kLineCount; ++k) {
        s.lines[k].energy = en.line_energy(z, k);
        s.lines[k].transmission = 1.0;
    }
    en.set_list_slot(i, s);
}

}  // namespace

// ------------------------------------------------------------------ series rules

std::int32_t Engine::magicid_series(int z) const
{
    // Chooses 1, 2 or 3 for the K, L or M series by comparing the beam energy with the edges. The
    // first block decides between K and L, the second between L and M. A series counts as excited
    // only when the beam lies more than 5 percent above its edge.
    const double e0 = beam_energy;
    const double ek = kant_energy(z, 1), el3 = kant_energy(z, 2), em5 = kant_energy(z, 3);
    int series = 0;
    bool decided = false;
    if (z < 51) {
        if (e0 / 1.05 <= ek) {
            series = 2;
        } else {
            // K is excited, but L is preferred when the overvoltage is low and the L edge lies
            // above 1. With z = 30, ek = 8, el3 = 1.2 and e0 = 10, 10 / 1.05 = 9.52 exceeds 8, yet
            // 10 / 8 = 1.25 is below 1.5, so the result is 2. Setting decided keeps the L/M block
            // from overruling this choice.
            series = 1;
            decided = true;
            const double t = z > 34 ? 2.0 : 1.5;
            if (el3 > 1.0 && ek > 0 && e0 / ek < t) series = 2;
        }
    }
    // Reached from Z 31 on when K was not excited or not considered. Below 31 an unexcited K
    // leaves series 2 without any test of the L edge.
    if (!decided && z >= 31 && z <= kMaxZ) {
        if (e0 / 1.05 <= el3) {
            series = 3;
        } else {
            // The same rule one shell further out: L is kept unless the overvoltage over el3 is
            // under 1.5 (2.0 above Z 83) and the M edge lies above 1.
            series = 2;
            decided = true;
            const double t = z > 83 ? 2.0 : 1.5;
            if (em5 > 1.0 && el3 > 0 && e0 / el3 < t) series = 3;
        }
    }
    if (!decided && z >= 61 && z <= kMaxZ && em5 < e0) series = 3;
    return series;
}

// ------------------------------------------------------------------ list operations

void Engine::build_line_marks()
{
    line_mark_count = 0;
    line_marks_from_identification = true;
    const int n = clamp_int(element_count, 0, kListSize);
    if (n == 0) return;
    // From here on the count is the index of the next free mark, one more than the number stored:
    // three marks leave it at 4. Only an empty list gives 0.
    line_mark_count = 1;
    const double g = energy_gain, o = energy_offset;
    for (int i = 1; i <= n; ++i) {
        const int z = element_list[i].z;
        for (int k = 1; k <= kLineCount; ++k) {
            const double e = line_energy(z, k);
            // Lines without a positive energy get no mark. The limit test lets index kMaxLineMarks
            // be the last one written, after which the count rests at kMaxLineMarks + 1.
            if (!(e > 0) || line_mark_count > kMaxLineMarks) continue;
            // Converts energy to a channel position: with gain 0.01 and offset 0, a line at 6.4
            // lands at 640. A gain that is not positive would make the division meaningless, so
            // the mark goes to 1.
            line_marks[line_mark_count] = g > 0 ? detail::finite_float((e - o) / g) : 1.0f;
            ++line_mark_count;
        }
    }
}

void Engine::sort_element_list()
{
    const int n = clamp_int(element_count, 0, kListSize);
    if (n < 2) return;
    list_fingerprint_valid = false;  // the entries are no longer in the order the host gave
    int order[kListSize] = {};
    for (int i = 0; i < n; ++i) order[i] = i + 1;
    // Sorts positions instead of entries, so the companions can follow later. Stability keeps
    // entries of equal Z in their old order, which decides which of them the back-transfer keeps.
    std::stable_sort(order, order + n, [&](int a, int b) { return element_list[a].z < element_list[b].z; });
    // All slots are copied before any is written, since a permutation done in place would
    // overwrite entries still to be read.
    ListSlot saved[kListSize + 1];
    for (int i = 1; i <= n; ++i) saved[i] = list_slot(i);
    int oxygen = 0;
    for (int i = 1; i <= n; ++i) {
        set_list_slot(i, saved[order[i - 1]]);
        // The oxygen position follows its entry: for Z 26, 8, 14 with oxygen_index 2 the order is
        // 2, 3, 1, so it becomes 1.
        if (oxygen_index >= 1 && order[i - 1] == oxygen_index) oxygen = i;
    }
    if (oxygen_index >= 1 && oxygen_index <= n) oxygen_index = oxygen;
}

// Undoes the latest add or remove, results and oxygen position included. Line marks and start
// concentrations are not rebuilt here; the caller does that, as the removal test shows.
void Engine::restore_element_list_backup()
{
    element_count = clamp_int(element_list_backup.count, 0, kListSize);
    oxygen_index = element_list_backup.oxygen_index;
    for (int i = 1; i <= kListSize; ++i) set_list_slot(i, element_list_backup.entries[i]);
    edge_ref_current = false;
    start_fresh_evaluation();
}

namespace {

// There is a single backup level. Each call replaces the previous backup, so a trial must be
// restored before the next add or remove.
void save_backup(Engine& en)
{
    en.element_list_backup.count = clamp_int(en.element_count, 0, kListSize);
    en.element_list_backup.oxygen_index = en.oxygen_index;
    for (int i = 1; i <= kListSize; ++i) en.element_list_backup.entries[i] = en.list_slot(i);
}

}  // namespace

std::int32_t Engine::new_entry_series(int z) const
{
    int series = magicid_series(z);
    if (series == 1 || series == 2) {
        // A barely excited K or L series is listed with the next one.
        const double edge = kant_energy(z, series);
        // With an edge at 2.0 and a beam of 2.15 the ratio is 1.075, so a K entry is listed as L.
        // Only one step is taken; the new series is not tested against its own edge.
        if (edge > 0 && beam_energy / edge < 1.1) ++series;
    }
    return series;
}

bool Engine::add_list_element(int z)
{
    // Z without data or already listed: nothing at all, so a trial that adds and removes
    // again never takes away an element that was there before.
    if (z < 1 || z > kMaxZ || list_position(z) > 0) return false;
    // Taken after the refusal above, so a rejected Z leaves the earlier backup intact.
    save_backup(*this);
    bool added = false;
    const int n = clamp_int(element_count, 0, kListSize);
    // With a full list nothing is appended and the result is false, though the recalculations
    // below still run.
    if (n < kListSize) {
        init_new_entry(*this, n + 1, z, new_entry_series(z));
        element_count = n + 1;
        start_conc_done = false;
        line_transmission_valid = false;
        edge_ref_current = false;
        start_fresh_evaluation();
        added = true;
    }
    uebergangswahrscheinlichkeiten();
    build_line_marks();
    startkonzentrationen();
    return added;
}

// Removes one entry of z and recalculates. An empty list returns before the backup is touched; for
// a Z that is not listed the backup is still renewed, so a later restore simply gives the same
// list back.
void Engine::remove_list_element(int z)
{
    const int n = clamp_int(element_count, 0, kListSize);
    if (n == 0) return;
    save_backup(*this);
    int p = 0;
    // The loop runs to the end, so of several entries with the same Z the last one goes, whereas
    // list_position finds the first.
    for (int i = 1; i <= n; ++i)
        if (element_list[i].z == z) p = i;
    if (p > 0) {
        erase_position(*this, p);
        edge_ref_current = false;
        start_fresh_evaluation();
    }
    start_conc_done = false;
    uebergangswahrscheinlichkeiten();
    build_line_marks();
    startkonzentrationen();
}

void Engine::ELEMENT_MagicID_rule_P()
{
    // The candidate search runs first, and its result is fetched into 0-based arrays; candidate
    // z[0] ends up in list slot 1.
    ELEMENT_autoID_P(0);
    std::int32_t n = 0, pc = 0, z[kListSize] = {}, series[kListSize] = {};
    ELEMENT_autoID_TRANSFER_BACK_P(n, z, series, pc, nullptr, nullptr, nullptr, nullptr);
    element_count = clamp_int(n, 0, kListSize);
    // Takes the series straight from magicid_series, without the extra step at overvoltage below
    // 1.1 that add_list_element applies through new_entry_series.
    for (int k = 1; k <= element_count; ++k) init_new_entry(*this, k, z[k - 1], magicid_series(z[k - 1]));
    // Clears the slots behind the new list, so that no result or flag of a longer earlier list
    // survives there.
    for (int k = element_count + 1; k <= kListSize; ++k) set_list_slot(k, ListSlot{});
    line_transmission_valid = false;
    edge_ref_current = false;
    start_fresh_evaluation();
    sort_element_list();
    uebergangswahrscheinlichkeiten();
    // The old oxygen position referred to the replaced list and means nothing for this one.
    oxygen_index = 0;
    build_line_marks();
    startkonzentrationen();
    start_conc_done = false;
}

// ------------------------------------------------------------------ switches, cleared list

void Engine::ELEMENT_MagicID_ModifReset_P(int k)
{
    // Resetting means switched on for number 10 and switched off for the rest of 1 to 14. Other
    // numbers are ignored.
    if (k == 10) magicid_switches[10] = true;
    else if (k >= 1 && k <= 14) magicid_switches[k] = false;
}

void Engine::record_cleared_element(int z)
{
    cleared_count = clamp_int(cleared_count, 0, kMaxPeaks);
    // When the record is full the count stays and the newest Z overwrites the last place; the
    // older ones are kept.
    if (cleared_count < kMaxPeaks) ++cleared_count;
    cleared_elements[cleared_count] = z;
}

// Hands out the recorded elements one per call, oldest first, and removes each from the record.
// After 13 and 19 were recorded, three calls give 13, 19 and 0; the 0 tells the host that the
// record is empty.
void Engine::ELEMENT_MagicID_Elements_Cleared_BACK_P(std::int32_t& z)
{
    const int n = clamp_int(cleared_count, 0, kMaxPeaks);
    if (n == 0) {
        cleared_count = 0;
        z = 0;
        return;
    }
    z = cleared_elements[1];
    for (int i = 1; i < n; ++i) cleared_elements[i] = cleared_elements[i + 1];
    cleared_elements[n] = 0;
    cleared_count = n - 1;
}

// ------------------------------------------------------------------ snapshot and corrections

void Engine::save_spectrum_state()
{
    // Callers check snapshot_valid first, so this holds the spectrum before the first correction.
    // A second save after a correction would make the reset return corrected counts.
    std::memcpy(spec_snapshot, spec_work, sizeof(spec_snapshot));
    snapshot_valid = true;
    // The flags belong to the counts: restoring one without the other would leave corrections
    // marked as done that the spectrum no longer contains, or the reverse.
    snapshot_escape_on = escape_on;
    snapshot_shelf_on = shelf_on;
    snapshot_tail_on = tail_on;
    snapshot_shift_on = shift_on;
    snapshot_pileup_applied = pileup_applied;
}

void Engine::ELEMENT_MagicID_CORR_RESET_P()
{
    // Only a snapshot of this spectrum is put back (a new spectrum clears both marks).
    if (corrections_applied && snapshot_valid) {
        std::memcpy(spec_work, spec_snapshot, sizeof(spec_work));
        // The snapshot is used up here, so the next stage that corrects the spectrum takes a new
        // one.
        snapshot_valid = false;
        escape_on = snapshot_escape_on;
        shelf_on = snapshot_shelf_on;
        tail_on = snapshot_tail_on;
        shift_on = snapshot_shift_on;
        pileup_applied = snapshot_pileup_applied;
    }
    corrections_applied = false;
    magicid_deconv_flag() = false;
}

void Engine::magicid_one_time_corrections(float shelf_factor_in, float tail_factor_in)
{
    // Makes the call repeatable: until the reset lowers this mark, later stages can't apply the
    // same corrections again.
    if (corrections_applied) return;
    if (!snapshot_valid) save_spectrum_state();
    const int last = clamp_int(spectrum_last_channel, 0, kChannels - 1);
    int c10 = 1;
    // Number of channels that span 10 keV, with the offset left out: a gain of 0.01 gives 1000.
    // The result is held within the used channels, and without a positive gain it stays 1.
    if (energy_gain > 0) c10 = clamp_int(detail::trunc_i32(10.0 / energy_gain), 1, std::max(last, 1));
    c10 = std::min(c10, kChannels - 1);

    if (!escape_on) {
        // The counts before the correction are kept so that the escape part can be found as the
        // difference afterwards.
        std::copy(spec_work + 1, spec_work + c10 + 1, spec_uncorrected + 1);
        ESCAPE_CORRECTION_P();
        if (!escape_model_valid) {
            escape_model_valid = true;
            // Only losses count as escape part: 120 before and 112 after give 8, while a channel
            // that gained counts gives 0. The valid mark keeps the first model from being replaced
            // by a later one.
            for (int c = 1; c <= c10; ++c) escape_part[c] = std::max(0.0f, spec_uncorrected[c] - spec_work[c]);
            for (int c = c10 + 1; c <= last; ++c) escape_part[c] = 0;
        }
    }
    bool shelf_or_tail = false;
    if (!shelf_on || !tail_on) {
        // This overwrites the copy made for the escape step, so the difference taken below holds
        // shelf and tail together but no escape. If one of the two was already on, only the other
        // contributes.
        std::copy(spec_work + 1, spec_work + last + 1, spec_uncorrected + 1);
        if (!shelf_on) SHELF_CORRECTION_P(shelf_factor_in);
        if (!tail_on) TAIL_CORRECTION_P(tail_factor_in);
        shelf_or_tail = true;
    }
    if (shelf_or_tail && !shelf_tail_model_valid) {
        shelf_tail_model_valid = true;
        for (int c = 1; c <= last; ++c) shelf_tail_part[c] = std::max(0.0f, spec_uncorrected[c] - spec_work[c]);
    }
    corrections_applied = true;
}

// ------------------------------------------------------------------ assessment after the deconvolution

void Engine::ELEMENT_MagicID_BayesAss_P(float threshold, float shelf_factor_in, float tail_factor_in,
                                        float shift_factor_in, bool record_cleared, bool& none_removed)
{
    spectrum_fingerprint = 0;  // the spectrum handed again after an identification is new data
    if (!snapshot_valid) save_spectrum_state();
    // Noted before the call, because the correction may change shift_on itself.
    const bool shift_tried = !shift_on;
    if (shift_tried) SHIFT_CORRECTION_P(shift_factor_in);
    magicid_one_time_corrections(shelf_factor_in, tail_factor_in);
    if (shift_tried) corrections_applied = true;  // the reset undoes the shift as well

    BREMSSTRAHLUNG_P();
    BAYES_DECONV_P(0, true, true, false);

    // Both partners are looked up once before the loop, so their protection lasts for the whole
    // pass even if the partner itself is removed on the way. The removal test asks the list anew
    // for each element.
    const bool sw5 = magicid_switches[5];
    const bool bromine = sw5 && list_position(35) > 0;
    const bool plutonium = sw5 && list_position(94) > 0;
    const double e0 = beam_energy;
    bool removed = false;
    int i = 1;
    // The count is read again each round because removals shorten the list.
    while (i <= clamp_int(element_count, 0, kListSize)) {
        const ElementEntry& e = element_list[i];
        // z is copied because e refers to a list position; after a removal that position holds a
        // different entry.
        const int z = e.z;
        // The deconvolution value of the entry's own series decides, and a high value means
        // removal. A series outside 1 to 3 counts as 0.
        double v = (e.series >= 1 && e.series <= 3) ? e.deconv_b[e.series] : 0.0;
        // Setting the value one below the threshold guarantees that aluminium beside bromine, or
        // potassium beside plutonium, stays at these beam energies.
        if (sw5 && ((z == 13 && bromine && e0 < 19) || (z == 19 && plutonium && e0 < 24)))
            v = static_cast<double>(threshold) - 1;
        if (v >= threshold) {
            remove_list_element(z);
            if (record_cleared) record_cleared_element(z);
            removed = true;
            continue;  // the next entry has moved to this position
        }
        ++i;
    }
    none_removed = !removed;
}

// ------------------------------------------------------------------ gain search

namespace {

// Residual of the list's model for the removal test; NaN when the comparison is invalid.
double recass_residual(Engine& en, float start_energy)
{
    float change = 0, excess = 0, quality = 0, excess_energy = 0;
    // The four output values are not needed; the residual is read from the engine state that the
    // call leaves behind.
    en.model_spectrum(false, false, false, false, 1, start_energy, change, excess, quality, excess_energy, false, 0);
    return en.model_residual_valid ? en.model_residual : std::numeric_limits<double>::quiet_NaN();
}

// Residual at trial x of the gain search (energy_gain set from the base gain); an invalid
// comparison is never better than anything.
double shift_trial(Engine& en, int x)
{
    // The formula raises 10 / gain by x, so with offset 0 a line at 10 keV moves by x channels.
    // For g0 = 0.01 and x = 1 the gain is 0.01 / 1.001 = 0.00999, which puts it at channel 1001
    // instead of 1000. Starting from the base gain keeps trials from adding up. The trial gain
    // remains set afterwards.
    const double g0 = en.shiftopt_base_gain;
    en.energy_gain = static_cast<float>(g0 / (x * g0 / 10.0 + 1.0));
    float change = 0, excess = 0, quality = 0, excess_energy = 0;
    en.model_spectrum(false, true, false, false, 1, 0.1f, change, excess, quality, excess_energy, false, 0);
    return en.model_residual_valid ? en.model_residual : kInf;
}

}  // namespace

void Engine::ELEMENT_MagicID_ShiftOpt_P(float& gain, bool step, bool& done)
{
    spectrum_fingerprint = 0;  // the spectrum handed again after an identification is new data
    if (!snapshot_valid) save_spectrum_state();
    // The base is captured only while it is 0, and finishing a search does not clear it. Repeated
    // searches therefore start from the same gain and stay within 3 steps of it.
    if (shiftopt_base_gain == 0) {
        shiftopt_base_gain = energy_gain;
        if (shiftopt_base_gain > 0 && std::isfinite(shiftopt_base_gain)) {
            float change = 0, excess = 0, quality = 0, excess_energy = 0;
            model_spectrum(false, true, false, false, 1, 0.1f, change, excess, quality, excess_energy, false, 0);
        }
    }
    done = false;
    auto finish = [&] {
        // Reports whatever gain the last trial left set, so the best trial has to be the last one
        // run. Step 0 makes the next call begin a new search.
        gain = energy_gain;
        shiftopt_step = 0;
        done = true;
    };
    // Without a usable base gain there is nothing to search.
    if (!(shiftopt_base_gain > 0) || !std::isfinite(shiftopt_base_gain)) {
        finish();
        return;
    }
    for (;;) {
        double r;
        // Walks downhill from x = 0: first to -1, -2, -3, and to 1, 2, 3 only if -1 was no better.
        // Residuals 5.0 at 0, 4.0 at -1 and 4.5 at -2 lead through steps 1, 10 and 13, which ends
        // at -1.
        switch (shiftopt_step) {
        case 1:
            r = shift_trial(*this, -1);
            if (r < shiftopt_best) shiftopt_best = r, shiftopt_step = 10;
            else shiftopt_step = 20;
            break;
        case 10:
            r = shift_trial(*this, -2);
            if (r < shiftopt_best) shiftopt_best = r, shiftopt_step = 11;
            else shiftopt_step = 13;
            break;
        case 11:
            r = shift_trial(*this, -3);
            if (r < shiftopt_best) {
                shiftopt_best = r;
                // The limit of the search was also the last trial, so its gain is already set and
                // no repeat is needed.
                finish();
                return;
            }
            shiftopt_step = 12;
            break;
        // The trial just made was worse. Repeating the better one puts its gain and model back
        // before finishing; steps 13 and 23 to 25 do the same.
        case 12: shift_trial(*this, -2); finish(); return;
        case 13: shift_trial(*this, -1); finish(); return;
        case 20:
            r = shift_trial(*this, 1);
            if (r < shiftopt_best) shiftopt_best = r, shiftopt_step = 21;
            else shiftopt_step = 25;
            break;
        case 21:
            r = shift_trial(*this, 2);
            if (r < shiftopt_best) shiftopt_best = r, shiftopt_step = 22;
            else shiftopt_step = 24;
            break;
        case 22:
            r = shift_trial(*this, 3);
            if (r < shiftopt_best) {
                shiftopt_best = r;
                finish();
                return;
            }
            shiftopt_step = 23;
            break;
        case 23: shift_trial(*this, 2); finish(); return;
        case 24: shift_trial(*this, 1); finish(); return;
        case 25: shift_trial(*this, 0); finish(); return;
        default:  // 0 and any value that is no step: a new search
            // The residual at the base gain is the value to beat. If it is invalid it is infinite,
            // and any valid neighbour wins.
            shiftopt_best = shift_trial(*this, 0);
            shiftopt_step = 1;
            break;
        }
        // In step mode each call makes one trial, and the state kept in the engine lets the next
        // call go on from there. The host repeats the call until done is set.
        if (step) return;
    }
}

// ------------------------------------------------------------------ removal test

double Engine::recass_change(double residual, double reference)
{
    // Relative growth of the residual: 2.1 against 2.0 gives 0.05, and an improved fit gives a
    // negative value. An invalid comparison gives infinity, so the element is put back. A zero
    // reference is handled apart to avoid dividing by it.
    if (!std::isfinite(residual) || !std::isfinite(reference)) return kInf;
    if (reference == 0) return residual == 0 ? 0 : kInf;
    return (residual - reference) / reference;
}

void Engine::reset_recass_state()
{
    recass_phase = 0;
    recass_pass = 0;
    // Lies below pass 0, so that the first pass is also recognised as a new one.
    recass_last_pass = -1;
    recass_position = 0;
    recass_bound = 0;
    recass_last_removed = 0;
    recass_removed_in_pass = false;
}

// Runs in phases: 0 applies corrections, 1 searches the gain, 2 tries removals. In step mode a
// call does one piece of this; otherwise one call does a full pass. Either way the host calls
// again until done is set, as up to five passes follow each other.
void Engine::ELEMENT_MagicID_RecAss_P(float threshold, float shelf_factor_in, float tail_factor_in,
                                      float shift_factor_in, float& gain, bool step, std::int32_t& trial_z,
                                      bool& stays_removed, bool& more, bool& done)
{
    spectrum_fingerprint = 0;  // the spectrum handed again after an identification is new data
    // A missing, tiny or NaN gain from the host is replaced by the current one; the negated
    // comparison is what catches NaN.
    if (!(gain >= 0.001f)) gain = energy_gain;
    if (!snapshot_valid) save_spectrum_state();
    more = false;
    done = false;

    auto end_of_test = [&] {
        // done must be read before the reset, which sets the pass number back to 0.
        done = recass_pass >= 5;
        reset_recass_state();
    };

    if (recass_phase == 0 || !step) {
        // Any correction tried may have changed spec_work: the reset puts the snapshot back.
        if (!shift_on || !escape_on || !shelf_on || !tail_on) corrections_applied = true;
        if (!shift_on) SHIFT_CORRECTION_P(shift_factor_in);
        if (!escape_on) ESCAPE_CORRECTION_P();
        if (!shelf_on) SHELF_CORRECTION_P(shelf_factor_in);
        if (!tail_on) TAIL_CORRECTION_P(tail_factor_in);
        recass_phase = 1;
    }
    if (recass_phase == 1 || !step) {
        // With a locked calibration the gain search counts as finished at once, and the gain stays
        // as it is.
        if (calibration_locked) done = true;
        else ELEMENT_MagicID_ShiftOpt_P(gain, step, done);
        trial_z = 0;
        if (step) {
            // Here done only means that the gain search has ended. It is cleared, because to the
            // host it would mean the end of the whole test.
            if (done) {
                recass_phase = 2;
                done = false;
            }
            return;
        }
    }
    if (step && recass_phase != 2) {
        end_of_test();
        return;
    }

    if (recass_pass < 5) {
        // A pass can stretch over many step calls; only its first call may clear the removal mark.
        if (recass_pass > recass_last_pass) {
            recass_removed_in_pass = false;
            recass_last_pass = recass_pass;
        }
        recass_reference = static_cast<float>(recass_residual(*this, 0.95f));
        const int count = clamp_int(element_count, 0, kListSize);
        // Starts at the end of the list and walks down. A removal shifts only entries already
        // visited, so none is skipped.
        if (recass_position <= 0 || recass_position > count) recass_position = count;
        const bool sw5 = magicid_switches[5];
        const double e0 = beam_energy;
        while (recass_position >= 1) {
            const int z = element_list[recass_position].z;
            recass_allowed = !(magicid_switches[1] && z >= 1 && z <= 100 && autoid_wished_fixed[z]);
            // Elements up to the bound were already tried in the last pass after its final
            // removal, against the same list. If Z 29 went last and nothing above it goes now,
            // trying those below again would bring nothing new, so the pass ends. This relies on
            // ascending Z.
            if (z <= recass_bound && !recass_removed_in_pass) {
                recass_position = 0;
                break;
            }
            if (recass_allowed) {
                // A light element is judged on the range from 0.1 keV, against a reference
                // of the same range.
                const bool light = z < 11;
                const float s = light ? 0.1f : 0.95f;
                // The reference must be computed before the removal, while the element is still in
                // the model.
                const double reference = light ? recass_residual(*this, s) : recass_reference;
                remove_list_element(z);
                trial_z = z;
                const double R = recass_residual(*this, s);
                double r = recass_change(R, reference);
                // Aluminium beside bromine and potassium beside plutonium stay, as in the Bayes
                // stage: the partner's L or M line covers theirs, so their removal costs little.
                // Without the partner they are judged like any other element; kept regardless,
                // a look-alike Al or K candidate (Br L alpha, In L alpha) could never leave the list.
                if (sw5 && ((z == 13 && e0 < 19 && list_position(35) > 0) || (z == 19 && e0 < 24 && list_position(94) > 0)))
                    r = static_cast<double>(threshold) + 1;
                // Barium beside titanium must cost more to be removed: with a threshold of 0.05, a
                // change of 0.01 becomes 0.07 and barium stays.
                if (z == 56 && list_position(22) > 0) r += 0.06;
                if (r <= threshold) {
                    // The next element is compared with the shortened list. A light element's R
                    // covers a different range, so the reference is computed again from 0.95.
                    recass_reference = light ? static_cast<float>(recass_residual(*this, 0.95f)) : static_cast<float>(R);
                    recass_removed_in_pass = true;
                    recass_last_removed = z;
                    more = false;
                    stays_removed = true;
                    // Each pair mode concerns two elements, 22 and 56 for mode 3, 16 and 42 for
                    // mode 2. Once either has left, there is no overlap to treat.
                    if (overlap_pair_mode == 3 && (z == 22 || z == 56)) overlap_pair_mode = 0;
                    if (overlap_pair_mode == 2 && (z == 16 || z == 42)) overlap_pair_mode = 0;
                } else {
                    // Restoring, unlike adding the element again, brings back its results, fixed
                    // values and position. It relies on the backup that remove_list_element made
                    // just before.
                    restore_element_list_backup();
                    build_line_marks();
                    startkonzentrationen();
                    stays_removed = false;
                }
            }
            --recass_position;
            // The last position does not return here but goes on to close the pass in the same
            // call.
            if (step && recass_position > 0) {
                more = false;
                return;
            }
        }
    }

    ++recass_pass;
    recass_bound = recass_last_removed;
    // A pass without a removal would repeat itself, so it ends the test early.
    if (!recass_removed_in_pass) recass_pass = 5;
    recass_removed_in_pass = false;
    if (recass_pass < 5) {
        // The gain is searched again for the shorter list before the next pass.
        recass_phase = 1;
        done = false;
        return;
    }
    // The last trial may have been of an element that was put back, so the model is computed once
    // more for the final list.
    recass_residual(*this, 0.95f);
    end_of_test();
}

// ------------------------------------------------------------------ back-transfer

void Engine::ELEMENT_MagicID_TRANSFER_BACK_P(std::int32_t& n, std::int32_t z[kListSize], std::int32_t series[kListSize],
                                             float conc[kListSize], float error[kListSize])
{
    // No element twice: a later entry of a Z already listed goes, with its companions.
    element_count = clamp_int(element_count, 0, kListSize);
    // This changes the engine's own list, not just the copy handed out. The first entry of a Z
    // stays, and j does not advance after an erase because the next entry has moved there.
    for (int i = 1; i < element_count; ++i) {
        int j = i + 1;
        while (j <= element_count) {
            if (element_list[j].z == element_list[i].z) erase_position(*this, j);
            else ++j;
        }
    }
    n = element_count;
    // Fills the whole host arrays, with zeros behind the last element, and shifts from 1-based
    // slots to 0-based places. Each array may be null if the host does not want it.
    for (int k = 1; k <= kListSize; ++k) {
        const bool in = k <= n;
        if (z) z[k - 1] = in ? element_list[k].z : 0;
        if (series) series[k - 1] = in ? element_list[k].series : 0;
        if (conc) conc[k - 1] = in ? element_list[k].conc : 0.0f;
        if (error) error[k - 1] = in ? result_error[k] : 0.0f;
    }
}

// ======== The program's engine ========

void ELEMENT_MagicID_rule_P() { engine().ELEMENT_MagicID_rule_P(); }
void ELEMENT_MagicID_ModifReset_P(int k) { engine().ELEMENT_MagicID_ModifReset_P(k); }
void ELEMENT_MagicID_CORR_RESET_P() { engine().ELEMENT_MagicID_CORR_RESET_P(); }
void ELEMENT_MagicID_TRANSFER_BACK_P(std::int32_t& n, std::int32_t z[kListSize], std::int32_t series[kListSize],
                                     float conc[kListSize], float error[kListSize])
{
    engine().ELEMENT_MagicID_TRANSFER_BACK_P(n, z, series, conc, error);
}
void ELEMENT_MagicID_BayesAss_P(float threshold, float shelf_factor, float tail_factor, float shift_factor,
                                bool record_cleared, bool& none_removed)
{
    engine().ELEMENT_MagicID_BayesAss_P(threshold, shelf_factor, tail_factor, shift_factor, record_cleared,
                                        none_removed);
}
// Search step, pass and position live in the engine between calls, so in step mode the host just
// calls again with the same arguments.
void ELEMENT_MagicID_RecAss_P(float threshold, float shelf_factor, float tail_factor, float shift_factor, float& gain,
                              bool step, std::int32_t& trial_z, bool& stays_removed, bool& more, bool& done)
{
    engine().ELEMENT_MagicID_RecAss_P(threshold, shelf_factor, tail_factor, shift_factor, gain, step, trial_z,
                                      stays_removed, more, done);
}
void ELEMENT_MagicID_ShiftOpt_P(float& gain, bool step, bool& done) { engine().ELEMENT_MagicID_ShiftOpt_P(gain, step, done); }
void ELEMENT_MagicID_Elements_Cleared_BACK_P(std::int32_t& z) { engine().ELEMENT_MagicID_Elements_Cleared_BACK_P(z); }

}  // namespace orvane
