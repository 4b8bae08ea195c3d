// Residual assessment of the identification: lines that the current element list does not
// explain. The working spectrum is modelled with the list; the smoothed positive residual
// (measured minus model) is searched for lines in the stretches where no known line lies;
// the significant ones are kept, and per line the candidate elements whose principal K, L
// or M line falls on it are added on trial. The candidate whose trial models the spectrum
// best is adopted (a later series has to be 10 % better). Pair rules add the partner of an
// ambiguous overlap, and a neighbour rule adds the next element beside a strong Cr, Mn or
// Fe. One call runs everything, or in step mode one trial per call.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace orvane {

using detail::clamp_int;
using detail::round_even;
using detail::trunc_i32;

namespace {

constexpr int kSeriesK = 1, kSeriesL = 2, kSeriesM = 3;
constexpr int kPhaseSearch = 0, kPhaseNextLine = 2, kPhaseDecision = 9;
constexpr int kMaxResidualLines = kMaxPeaks;  // one cap for the whole list

// Trial phase of a series (3 K, 5 L, 7 M); its undo phase is one above.
constexpr int trial_phase(int series) { return 1 + 2 * series; }

bool listed(const Engine& e, int z)
{
    const int n = std::clamp(e.element_count, 0, kListSize);
    for (int i = 1; i <= n; ++i)
        if (e.element_list[i].z == z) return true;
    return false;
}

bool forbidden(const Engine& e, int z) { return z >= 1 && z <= 100 && e.autoid_forbidden[z]; }

// Runs one model comparison of the list as the assessment makes it.
void model(Engine& e, int mode)
{
    float change = 0, excess = 0, quality = 0, excess_energy = 0;
    e.model_spectrum(false, false, false, false, mode, 0.1f, change, excess, quality, excess_energy, false, 0);
}

// Keeps the model of the current list so that a trial's model can be replaced by it.
void keep_model(Engine& e)
{
    e.resid_model.assign(e.spec_second, e.spec_second + kChannels);
    e.resid_model_background.assign(e.spec_background, e.spec_background + kChannels);
    e.resid_model_residual = e.model_residual;
    e.resid_model_valid = e.model_residual_valid;
}

void restore_model(Engine& e)
{
    if (e.resid_model.size() != static_cast<size_t>(kChannels)) return;
    std::copy(e.resid_model.begin(), e.resid_model.end(), e.spec_second);
    std::copy(e.resid_model_background.begin(), e.resid_model_background.end(), e.spec_background);
    e.model_residual = e.resid_model_residual;
    e.model_residual_valid = e.resid_model_valid;
}

// The list and its model as they were before the trial element was added.
void undo_trial(Engine& e)
{
    e.restore_element_list_backup();
    e.build_line_marks();
    e.startkonzentrationen();
    restore_model(e);
}

// Adds Z unless it is forbidden; with step the element is recorded as -Z among the
// cleared elements when it was added or was forbidden. True when it entered the list.
bool adopt(Engine& e, int z, bool step)
{
    if (z < 1 || z > kMaxZ || listed(e, z)) return false;
    const bool banned = forbidden(e, z);
    bool added = false;
    if (!banned) added = e.add_list_element(z) && listed(e, z);
    if (step && (added || banned)) e.record_cleared_element(-z);
    return added;
}

// A line that the model of the current list explains by now: an element adopted for an
// earlier line also covers this one (its K-beta or L line). The same significance test as
// the search's, on the residual against the current model; without a model nothing is
// explained.
bool residual_line_explained(const Engine& e, float line, float threshold)
{
    if (e.resid_model.size() != static_cast<size_t>(kChannels) || !(e.energy_gain > 0)) return false;
    const long k = trunc_i32((static_cast<double>(line) - e.energy_offset) / e.energy_gain);
    const int h = e.beam_energy > 9 ? 4 : 2;
    if (k - h < 0 || k + h > kChannels - 1) return false;
    double sum = 0;
    for (long j = k - h; j <= k + h; ++j) sum += static_cast<double>(e.spec_work[j]) - e.resid_model[j];
    const double r = std::max(0.0, sum / (2 * h + 1));
    double lim = static_cast<double>(threshold) * e.resid_model[k];
    if (line < 1.0f) lim *= 3.5;
    return r <= lim;
}

}  // namespace

// One call of the residual assessment: its arguments and the results it hands back, the
// calibration as the call found it, and what the search's steps hand on to each other.
// What a step run carries from one call to the next (phase, lines, candidates, trial
// residuals, the kept model) lives in the engine, not here.
struct Engine::ResidualRun {
    const float threshold;
    const int mode;
    const bool step;
    std::int32_t& trial_z;
    std::int32_t& added_z;
    bool& list_done;
    bool& lines_found;
    bool& done;
    const double g, o, e0;  // gain, offset, E0

    // The search.
    std::vector<float> w_spec{};                    // spec_work as the search found it
    std::int32_t first_saved = 0, last_saved = 0;   // the work window as the search found it
    std::vector<float> r{};                         // smoothed positive residual
    std::vector<bool> marks{};                      // channels of known lines
    long w = 0, hi = 0, lo = 0;                     // 0.1 keV in channels; the scanned channels

    // Channel of an energy by truncation; 1 when the gain is not positive.
    long trunc_ch(double e) const { return g > 0 ? trunc_i32((e - o) / g) : 1L; }
    double energy_of(double c) const { return c * g + o; }
    // The last series tried: M in mode 1, K otherwise.
    int last_series() const { return mode == 1 ? kSeriesM : kSeriesK; }
};

void Engine::ELEMENT_MagicID_Residual_P(float threshold, int mode, float shelf_factor_in, float tail_factor_in,
                                        float shift_factor_in, bool step, std::int32_t& trial_z,
                                        std::int32_t& added_z, bool& list_done, bool& lines_found, bool& done)
{
    spectrum_fingerprint = 0;  // the spectrum handed again after an identification is new data
    if (!snapshot_valid) save_spectrum_state();
    added_z = 0;
    list_done = false;
    ResidualRun run{threshold, mode, step, trial_z, added_z, list_done, lines_found, done,
                    energy_gain, energy_offset, beam_energy};
    residual_resume(run);

    // The search: lines of the residual against the model of the current list.
    if (resid_phase == kPhaseSearch || !step) {
        residual_apply_corrections(shelf_factor_in, tail_factor_in, shift_factor_in);
        residual_model_list(run);
        residual_smoothed_residual(run);
        residual_leading_lines(run);
        residual_known_line_channels(run);
        residual_gap_scan(run);
        work_first_channel = run.first_saved;  // the work window as the search found it
        work_last_channel = run.last_saved;
        if (resid_line_count == 0) {
            residual_end_without_lines(run);
            return;
        }
        lines_found = true;
        residual_reject_lines(run);
        if (residual_end_search(run)) return;  // step: the search was this call
    }

    // The lines one by one: the next usable line and its candidates, a trial per series
    // (each undone), the decision with the pair rules.
    for (;;) {
        if (resid_phase == kPhaseNextLine && !residual_next_line(run)) break;  // no line left
        if (resid_phase >= trial_phase(kSeriesK) && resid_phase <= trial_phase(kSeriesM) + 1) {
            if (residual_trial(run)) return;  // step: one trial per call
            continue;
        }
        if (resid_phase == kPhaseDecision) {
            if (residual_decision(run)) return;  // step: one adoption per call
            continue;
        }
        resid_phase = kPhaseNextLine;  // not reached: every phase is handled above
    }

    // After the last line: the neighbour rule (mode 1, once per spectrum), and the run ends.
    restore_model(*this);
    if (mode == 1 && !neighbour_rule_done && std::isfinite(threshold) && threshold > 0) residual_neighbour_rule(run);
    residual_end(run);
}

// The phase a call finds: one left by an interrupted run of another spectrum cannot point
// past the lines; a call without step in the middle of a step run starts over, and a trial
// element still in the list from that run goes first.
void Engine::residual_resume(const ResidualRun& run)
{
    if (resid_phase < kPhaseSearch || resid_phase > kPhaseDecision || resid_phase == 1) resid_phase = kPhaseSearch;
    resid_line_count = std::clamp(resid_line_count, 0, kMaxResidualLines);
    resid_line_total = std::clamp(resid_line_total, 0, resid_line_count);
    if (resid_phase > kPhaseNextLine && (resid_line_index < 1 || resid_line_index > resid_line_total))
        resid_phase = kPhaseNextLine;

    if (!run.step && resid_phase > kPhaseNextLine && resid_phase < kPhaseDecision && resid_phase % 2 == 0)
        undo_trial(*this);
}

// Corrections not yet made on this spectrum; each sets its switch.
void Engine::residual_apply_corrections(float shelf_factor_in, float tail_factor_in, float shift_factor_in)
{
    const int switches_before = escape_on + shelf_on + tail_on + shift_on;
    if (!shift_on) SHIFT_CORRECTION_P(shift_factor_in);
    if (!escape_on) ESCAPE_CORRECTION_P();
    if (!shelf_on) SHELF_CORRECTION_P(shelf_factor_in);
    if (!tail_on) TAIL_CORRECTION_P(tail_factor_in);
    if (escape_on + shelf_on + tail_on + shift_on > switches_before) corrections_applied = true;
}

// The working spectrum kept, the band of usable lines, and the model of the current list
// made and kept.
void Engine::residual_model_list(ResidualRun& run)
{
    run.w_spec.assign(spec_work, spec_work + kChannels);
    // The line marks are those of the current list: marks a host transferred for
    // another list, or an earlier spectrum's, would move the background regions and
    // hide residual lines.
    build_line_marks();

    if (run.mode == 2) {
        resid_low_energy = 0.2f;
        resid_high_energy = 1.0f;
    } else {
        resid_low_energy = run.e0 > 9 ? 1.0f : 0.1f;
        resid_high_energy = 100.0f;
    }

    model(*this, run.mode);
    keep_model(*this);
}

// The smoothed positive residual, up to a little above the band (the work window ends
// there until the search is over).
void Engine::residual_smoothed_residual(ResidualRun& run)
{
    const double g = run.g, o = run.o, e0 = run.e0;
    run.first_saved = work_first_channel;
    run.last_saved = work_last_channel;
    int n = clamp_int(spectrum_last_channel, 0, kChannels - 1);
    const long u = g > 0 ? round_even((resid_high_energy - o) / g) : 1L;
    if (u + 5 < n) {
        n = static_cast<int>(u + 5);
        work_last_channel = n;
    }

    run.r.assign(kChannels, 0.0f);
    std::vector<float>& r = run.r;
    const int h = e0 > 9 ? 4 : 2;
    for (int c = 5; c <= n - 5; ++c) {
        double sum = 0;
        for (int j = -h; j <= h; ++j) sum += static_cast<double>(spec_work[c + j]) - spec_second[c + j];
        const double v = sum / (2 * h + 1);
        r[c] = v > 0 ? detail::finite_float(v) : 0.0f;
    }
}

// The peaks of the residual lead the line list.
void Engine::residual_leading_lines(ResidualRun& run)
{
    std::copy(run.r.begin(), run.r.end(), spec_work);
    peak_search();
    std::fill(std::begin(resid_lines), std::end(resid_lines), 0.0f);
    resid_line_count = 0;
    const int peaks = std::clamp(peak_list.count, 0, kMaxPeaks);
    for (int i = 1; i <= peaks && resid_line_count < kMaxResidualLines; ++i)
        resid_lines[++resid_line_count] = detail::finite_float(run.energy_of(peak_list.position[i]));
    resid_leading_count = resid_line_count;
}

// Channels of known lines, and the channels the gap scan reads.
void Engine::residual_known_line_channels(ResidualRun& run)
{
    const double g = run.g, e0 = run.e0;
    const std::vector<float>& r = run.r;
    run.marks.assign(kChannels, false);
    std::vector<bool>& marks = run.marks;
    const int mark_count = std::clamp(line_mark_count, 0, kMaxLineMarks + 1);
    for (int i = 1; i <= mark_count - 1; ++i) {
        const float v = line_marks[i];
        if (v > 0 && v < kChannels) marks[static_cast<size_t>(v)] = true;
    }

    const long w = g > 0 ? trunc_i32(0.1 / g) : 1L;
    long hi = static_cast<long>(work_last_channel) - 2 * w;
    const long hi_e0 = trunc_i32(static_cast<double>(energy_channel(beam_energy)) - 5.0 * w);
    if (hi_e0 < hi) hi = hi_e0;
    hi = std::min(hi, static_cast<long>(kChannels - 1));
    const long lo = std::max(0L, static_cast<long>(energy_channel(e0 <= 9 ? 0.1f : 0.7f)));
    run.w = w;
    run.hi = hi;
    run.lo = lo;

    // The largest residual is no known line, whatever marks lie there.
    long p = 0;
    for (long c = lo; c <= hi; ++c)
        if (c == lo || r[c] > r[p]) p = c;
    if (p > 0)
        for (long c = std::max(0L, p - 5 * w); c <= std::min<long>(kChannels - 1, p + 5 * w); ++c) marks[c] = false;
}

// The significant residual in the stretches between known lines adds lines behind the
// leading ones; the Cu K-alpha line is noted on the way.
void Engine::residual_gap_scan(ResidualRun& run)
{
    const double g = run.g, e0 = run.e0;
    const std::vector<float>& r = run.r;
    const std::vector<float>& s = resid_model;
    std::vector<bool>& marks = run.marks;
    const long w = run.w, hi = run.hi;

    const double gap = g > 0 ? (e0 <= 9 ? 0.2 : 0.8) / g : 1.0;
    if (hi >= 1) marks[hi - 1] = true;
    long last = 0;
    bool open = false;
    auto significant = [&](long c) {
        const double t = s[c] > 0 ? 1.7 * std::sqrt(static_cast<double>(s[c])) : 0.0;
        return r[c] >= 10 && r[c] > t;
    };
    for (long c = 1; c <= hi; ++c) {
        if (marks[c] && !open) last = c;
        if (c - last > gap) {
            open = true;
            if (marks[c]) {
                const long a = last + w;
                const long b = std::min(c - w, static_cast<long>(kChannels) - 3 * w);
                if (run.energy_of(a) < e0) {
                    for (long j = a; j < b; ++j) {
                        if (!significant(j)) continue;
                        long q = std::max(0L, j - w);
                        for (long k = q; k <= std::min<long>(kChannels - 1, j + w); ++k)
                            if (r[k] > r[q]) q = k;
                        if (resid_line_count < kMaxResidualLines)
                            resid_lines[++resid_line_count] = detail::finite_float(run.energy_of(q));
                        j += 2 * w;
                    }
                }
                last = c;
                open = false;
            }
        }
        if (magicid_switches[4] && std::fabs(8.048 - run.energy_of(c)) < 0.05 && significant(c))
            copper_residual_seen = true;
    }
}

// A search that found no line ends the run.
void Engine::residual_end_without_lines(ResidualRun& run)
{
    std::copy(run.w_spec.begin(), run.w_spec.end(), spec_work);
    restore_model(*this);
    run.list_done = false;
    run.lines_found = false;
    resid_line_total = resid_line_index = 0;
    resid_phase = kPhaseSearch;
    run.trial_z = 0;
    run.done = true;
}

// Lines rejected (made negative): misshapen, not significant against the model, or a line
// of the gap scan that repeats a peak of the residual.
void Engine::residual_reject_lines(const ResidualRun& run)
{
    const double g = run.g;
    const float threshold = run.threshold;
    const std::vector<float>& r = run.r;
    const std::vector<float>& s = resid_model;

    // Shape: a line stands above both flanks.
    for (int i = 1; i <= resid_line_count; ++i)
        if (resid_lines[i] > 0 && residual_line_misshapen(r.data(), resid_lines[i])) resid_lines[i] = -resid_lines[i];
    // Significance against the model.
    for (int i = 1; i <= resid_line_count; ++i) {
        const double e = resid_lines[i];
        if (!(e > 0) || !(resid_low_energy <= e && e < resid_high_energy)) continue;
        const long k = std::clamp(run.trunc_ch(e), 0L, static_cast<long>(kChannels - 1));
        double lim = static_cast<double>(threshold) * s[k];
        if (e < 1.0) lim *= 3.5;
        if (r[k] <= lim) resid_lines[i] = static_cast<float>(-e);
    }
    // A line of the gap scan that repeats a peak of the residual.
    for (int i = resid_leading_count + 1; i <= resid_line_count; ++i) {
        const double e = resid_lines[i];
        if (!(e > 0)) continue;
        for (int j = 1; j <= resid_leading_count; ++j) {
            const double f = resid_lines[j];
            if (f > 0 && std::fabs(e - f) < 4 * g) {
                resid_lines[i] = static_cast<float>(-e);
                break;
            }
        }
    }
    resid_line_total = resid_line_count;
    resid_line_index = 0;
}

// The working spectrum and the model of the list back; the lines come next. True when the
// call ends here (step).
bool Engine::residual_end_search(ResidualRun& run)
{
    std::copy(run.w_spec.begin(), run.w_spec.end(), spec_work);
    restore_model(*this);
    if (run.step) {
        resid_phase = kPhaseNextLine;
        run.done = false;
        run.trial_z = 0;
        run.added_z = 0;
        return true;
    }
    resid_phase = kPhaseNextLine;
    return false;
}

// Next usable line, with its K, L and M candidates; the K trial is due. False when no line
// is left.
bool Engine::residual_next_line(const ResidualRun& run)
{
    const float threshold = run.threshold;
    bool found = false;
    while (resid_line_index < resid_line_total) {
        ++resid_line_index;
        const float e = resid_lines[resid_line_index];
        if (e > 0 && resid_low_energy <= e && e < resid_high_energy && !residual_line_explained(*this, e, threshold)) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    const double e = resid_lines[resid_line_index];
    double t = 0.026;
    if (threshold > 0.5f && e > 8.0) t = 0.052;
    if (threshold <= 0.5f && e > 6.0) t = 0.078;
    const double lo = e - t, hi = e + t;
    auto in_window = [&](float v) { return v > 0 && v >= lo && v <= hi; };
    resid_candidates[1] = resid_candidates[2] = resid_candidates[3] = 0;
    for (int z = window_present ? 1 : 11; z <= kMaxZ; ++z) {
        if ((thin_film_mode || z < 73) && in_window(atom_data[z].v[10])) resid_candidates[kSeriesK] = z;
        if (in_window(atom_data[z].v[15])) resid_candidates[kSeriesL] = z;
        if (in_window(atom_data[z].v[27])) resid_candidates[kSeriesM] = z;
    }
    resid_trial_residual[1] = resid_trial_residual[2] = resid_trial_residual[3] = -1;
    resid_phase = trial_phase(kSeriesK);
    return true;
}

// The trial of the phase's series: due, the candidate is added and the list modelled (its
// residual noted); to undo, the list and its model come back. True when the call ends
// here (step, after a trial).
bool Engine::residual_trial(ResidualRun& run)
{
    const int series = (resid_phase - 1) / 2;
    if (resid_phase % 2 == 1) {
        // Trial due.
        const int z = resid_candidates[series];
        bool tried = false;
        if (z > 0) {
            bool excluded = false;
            if (series == kSeriesK) excluded = forbidden(*this, z) || z <= (run.e0 > 9 ? 5 : 3);
            if (series == kSeriesL) excluded = forbidden(*this, z) && z < 37;
            if (series == kSeriesM) excluded = forbidden(*this, z) && z < 74;
            // A full list takes no trial element: its residual would be the current one.
            if (listed(z) || excluded || element_count >= kListSize) {
                resid_trial_residual[series] = 0;
            } else {
                add_list_element(z);
                sort_element_list();
                model(*this, run.mode);
                // A residual that is no number decides nothing.
                resid_trial_residual[series] = model_residual_valid ? detail::finite_float(model_residual) : 0.0f;
                tried = true;
            }
        }
        if (tried) {
            resid_phase = trial_phase(series) + 1;
            if (run.step) {
                run.done = false;
                run.trial_z = z;
                run.added_z = 0;
                return true;
            }
        } else {
            resid_phase = series < run.last_series() ? trial_phase(series + 1) : kPhaseDecision;
            return false;
        }
    }
    undo_trial(*this);
    resid_phase = series < run.last_series() ? trial_phase(series + 1) : kPhaseDecision;
    return false;
}

// The candidate whose trial models the spectrum best (a later series 10 % better) is
// adopted, with the partner of an ambiguous overlap (S/Mo, Tl/Pb), and the list modelled
// anew. True when the call ends here (step, after an adoption).
bool Engine::residual_decision(ResidualRun& run)
{
    int taken = 0;
    for (int series = kSeriesK; series <= kSeriesM; ++series) {
        const float r = resid_trial_residual[series];
        // A candidate whose trial models the spectrum worse than the list without it
        // does not explain the line.
        const bool improves = !resid_model_valid || r < resid_model_residual;
        if (r > 0 && improves && (taken == 0 || r < 0.9 * resid_trial_residual[taken])) taken = series;
    }
    resid_phase = kPhaseNextLine;
    if (taken == 0) return false;

    const int z = resid_candidates[taken];
    int last_handled = z;
    bool added = adopt(*this, z, run.step);
    int partners[2] = {0, 0};
    if (taken == kSeriesK && z == 16) partners[0] = 42;
    if (taken == kSeriesL && z == 42) partners[0] = 16;
    if (taken == kSeriesM && (z == 81 || z == 82)) {
        partners[0] = 16;
        partners[1] = 42;
    }
    for (int partner : partners) {
        if (partner == 0) continue;
        if (adopt(*this, partner, run.step)) added = true;
        last_handled = partner;
        overlap_pair_mode = 2;
    }
    if (added) resid_element_added = true;
    sort_element_list();
    model(*this, run.mode);
    keep_model(*this);
    if (run.step) {
        run.done = false;
        run.trial_z = run.added_z = last_handled;
        return true;
    }
    return false;
}

// Neighbour rule (mode 1, once per spectrum): beside a strong Cr, Mn or Fe line the next
// element is adopted when the counts at its K-alpha line stand well above the model.
void Engine::residual_neighbour_rule(const ResidualRun& run)
{
    const double g = run.g, o = run.o;
    const float threshold = run.threshold;
    const int n = std::clamp(element_count, 0, kListSize);
    std::int32_t zs[kListSize + 1] = {};
    float energies[kListSize + 1] = {};
    for (int i = 1; i <= n; ++i) {
        zs[i] = element_list[i].z;
        energies[i] = element_list[i].principal_energy;
    }
    auto channel = [&](double e) { return g > 0 ? clamp_int(round_even((e - o) / g), 0, kChannels - 1) : 1; };
    bool added = false;
    for (int i = 1; i <= n; ++i) {
        const int z = zs[i];
        if (z < 24 || z > 26) continue;
        const int c = channel(energies[i]);
        const double v = spec_work[c], b = spec_background[c];
        if (!(b > 0) || !((v - b) / b > 2.0)) continue;
        const int z_next = z + 1;
        if (listed(z_next)) continue;
        const double ek = line_energy(z_next, K_ALPHA1);
        bool near = false;
        for (int k = 1; k <= std::clamp(element_count, 0, kListSize); ++k)
            if (std::fabs(element_list[k].principal_energy - ek) <= 0.4) near = true;
        if (near) continue;
        // The counts at Ek that the model of the list (background and lines) leaves
        // unexplained: the neighbour's line, not the background or the Kb line of Z.
        const int c_next = channel(ek);
        const double b_next = spec_background[c_next];
        if (!(b_next >= 0)) continue;
        const double excess = static_cast<double>(spec_work[c_next]) - spec_second[c_next];
        if (std::sqrt(b_next) * 6.5 * threshold < excess) {
            if (adopt(*this, z_next, run.step)) {
                sort_element_list();
                added = true;
            }
        }
    }
    neighbour_rule_done = true;
    if (added) {
        model(*this, run.mode);
        keep_model(*this);
    }
}

// The run is over: the list examined, spec_second the model of the list, the search due
// next.
void Engine::residual_end(ResidualRun& run)
{
    restore_model(*this);
    run.trial_z = 0;
    run.list_done = true;
    resid_phase = kPhaseSearch;
    run.done = true;
}

bool Engine::residual_line_misshapen(const float r[kChannels], float e) const
{
    const double g = energy_gain, o = energy_offset;
    auto ch = [&](double x) -> long { return g > 0 ? trunc_i32((x - o) / g) : 1L; };
    const double half = (beam_energy < 9 && e < 1.0f) ? 0.09 : 0.15;
    const long k = ch(e), a = ch(e - half), b = ch(e + half);
    // Every channel read lies inside the spectrum before anything is read.
    if (!(a > 4 && a < 4090 && b > 4 && b < 4090 && k > 4 && k < 4090)) return true;
    double sa = 0, sb = 0;
    for (long j = -3; j <= 3; ++j) {
        sa += r[a + j];
        sb += r[b + j];
    }
    sa /= 7;
    sb /= 7;
    return 0.6 * r[k] < sa || 0.6 * r[k] < sb;
}

void ELEMENT_MagicID_Residual_P(float threshold, int mode, float shelf_factor, float tail_factor, float shift_factor,
                                bool step, std::int32_t& trial_z, std::int32_t& added_z, bool& list_done,
                                bool& lines_found, bool& done)
{
    engine().ELEMENT_MagicID_Residual_P(threshold, mode, shelf_factor, tail_factor, shift_factor, step, trial_z,
                                        added_z, list_done, lines_found, done);
}

}  // namespace orvane
