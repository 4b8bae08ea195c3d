// The closing checks of the automatic identification: rules the engine adds to the stages of
// the driver (engine/magicid_driver.cpp) to keep a run from ending with a plainly wrong list.
// They run once the quantitative assessment has ended the run (magicid_closing_checks), and the
// look-alike check also ends the residual assessment. Each judges an entry, or an unlisted
// element, by trials on the model of the list; every trial is taken back in full.
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/silicon_escape.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace orvane {

namespace {

// Closing check of a run. An entry the last evaluation gave no concentration at all, whose
// principal line lies within one FWHM of a line of another listed element and whose removal
// leaves the model's residual within kFinalCheckResidual of the list's, was taken for a line
// the other element already explains: it leaves the list. An entry the stages after the
// removal test added (the removal test never judged it) leaves the list when its removal
// changes the residual by no more than the removal test's threshold; so does an entry whose
// principal line a line of such a later element covers, since the removal test judged it
// against a list without that element (sulphur taken for Mo L alpha before the residual
// assessment added molybdenum). An entry whose principal line a line of any other listed element
// covers is judged so too: the removal test judged it against the model of the list as it stood
// then, on which the other element's lines may not yet have taken their own counts (aluminium
// taken for Br L alpha kept for a residual 150 % higher without it, where the list's final model
// shows no difference at all). Aluminium beside bromine and potassium beside plutonium that
// switch 5 kept in the removal test stay. One entry at a time, the one whose removal costs
// least first, so of two entries that explain each other only one goes.
constexpr double kFinalCheckResidual = 0.2;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool line_excited(const Engine& en, int z, int k)
{
    const int shell = k <= K_BETA3 ? 1 : (k <= L_BETA3 ? 2 : 3);
    const double edge = en.kant_energy(z, shell);
    return edge > 0 && edge < en.beam_energy;
}

// True when a line of another listed element lies within one FWHM of entry i's principal line;
// with only_unjudged, a line of an element the removal test has not judged.
bool principal_line_explained(const Engine& en, int i, bool only_unjudged = false)
{
    static constexpr int kLines[] = {K_ALPHA1, K_BETA1,  L_ALPHA1,   L_BETA1,
                                     L_BETA2_15, L_GAMMA1, M_ALPHA1_2, M_BETA};
    const double p = en.element_list[i].principal_energy;
    if (!(p > 0) || !(en.energy_gain > 0)) return false;
    const double fwhm = static_cast<double>(en.halbwertsb(static_cast<float>(p))) * en.energy_gain;
    const int n = detail::clamp_int(en.element_count, 0, kListSize);
    for (int j = 1; j <= n; ++j) {
        const int zj = en.element_list[j].z;
        if (j == i || (only_unjudged && (zj < 1 || zj > kMaxZ || en.recass_judged[zj]))) continue;
        for (int k : kLines) {
            const double e = en.line_energy(zj, k);
            if (e > 0 && std::fabs(e - p) <= fwhm && line_excited(en, zj, k)) return true;
        }
    }
    return false;
}

// Aluminium beside bromine below 19 kV and potassium beside plutonium below 24 kV, which switch 5
// keeps in the list: the partner's L or M line covers theirs.
bool kept_by_switch5(const Engine& en, int z)
{
    return en.magicid_switches[5] && ((z == 13 && en.beam_energy < 19 && en.list_position(35) > 0) ||
                                      (z == 19 && en.beam_energy < 24 && en.list_position(94) > 0));
}

// Start of the residual that judges an entry: from 0.95 keV, or from 0.1 keV for an entry whose
// principal line lies below that (a light element's K line, a low L or M line), which a range
// from 0.95 keV would not even hold.
constexpr float kFinalCheckStart = 0.95f, kFinalCheckLowStart = 0.1f;

float final_check_start(const Engine& en, int i)
{
    return en.element_list[i].principal_energy < kFinalCheckStart ? kFinalCheckLowStart : kFinalCheckStart;
}

double final_check_residual(Engine& en, float start = kFinalCheckStart)
{
    float change = 0, excess = 0, quality = 0, excess_energy = 0;
    en.model_spectrum(false, false, false, false, 1, start, change, excess, quality, excess_energy, false, 0);
    return en.model_residual_valid ? en.model_residual : std::numeric_limits<double>::quiet_NaN();
}

// What the spectrum shows above the model of the list (or above other model counts handed in) at
// energy e: the counts above the model within half a FWHM either side of e, less what the
// spectrum shows above the model on both flanks (1.5 to 2.5 FWHM away), so that a background model that is a little high or low around
// e neither hides nor makes a line; its significance in standard deviations, and the model's
// counts in the window. All 0 where the window leaves the spectrum or the calibration is unusable.
struct Excess {
    double net = 0, sigma = 0, model = 0;
    double above = 0;  // the counts above the model in the window, without the flanks' share
    double peaks = 0;  // the model's counts in the window above its background
    // The counts above the model as a part of the model's counts.
    double ratio() const { return model > 0 ? above / model : 0.0; }
};

// Half the width, in channels, of the window excess_at sums around a line whose FWHM is `fwhm`
// channels.
int excess_half_window(double fwhm) { return std::max(1, static_cast<int>(std::lround(0.5 * fwhm))); }

Excess excess_at(const Engine& en, double e, const float* model_counts = nullptr)
{
    const float* second = model_counts ? model_counts : en.spec_second;
    Excess x;
    if (!(en.energy_gain > 0) || !(e > 0)) return x;
    const double fwhm = en.halbwertsb(static_cast<float>(e));
    const int c0 = en.energy_channel(static_cast<float>(e));
    const int h = excess_half_window(fwhm);
    const int f1 = std::max(h + 1, static_cast<int>(std::lround(1.5 * fwhm)));
    const int f2 = std::max(f1 + 1, static_cast<int>(std::lround(2.5 * fwhm)));
    const int first = std::max<int>(1, en.work_first_channel);
    const int last = std::min<int>(en.work_last_channel, kChannels - 2);
    if (!(fwhm > 0) || c0 - h < first || c0 + h > last) return x;
    double excess = 0, counts = 0, model = 0, peaks = 0;
    for (int c = c0 - h; c <= c0 + h; ++c) {
        excess += static_cast<double>(en.spec_work[c]) - second[c];
        counts += std::max(0.0, static_cast<double>(en.spec_work[c]));
        model += std::max(0.0, static_cast<double>(second[c]));
        peaks += std::max(0.0, static_cast<double>(second[c]) - en.spec_background[c]);
    }
    double flank = 0, flank_counts = 0;
    int n = 0;
    for (int c = c0 - f2; c <= c0 + f2; ++c) {
        if (std::abs(c - c0) < f1 || c < first || c > last) continue;
        flank += static_cast<double>(en.spec_work[c]) - second[c];
        flank_counts += std::max(0.0, static_cast<double>(en.spec_work[c]));
        ++n;
    }
    x.above = excess;
    const double width = 2 * h + 1;
    double variance = counts;
    if (n > 0) {
        excess -= width * flank / n;
        variance += width * width / (static_cast<double>(n) * n) * flank_counts;
    }
    const double sigma = excess / std::sqrt(std::max(variance, 1.0));
    if (!std::isfinite(sigma) || !std::isfinite(excess) || !std::isfinite(x.above)) return Excess{};
    x.net = excess;
    x.sigma = sigma;
    x.model = model;
    x.peaks = peaks;
    return x;
}

double excess_significance(const Engine& en, double e) { return excess_at(en, e).sigma; }

// Whether the counts above the model around e peak within `within` FWHM of e (a line at e, not the
// flank of a line beside it).
bool excess_peaks_at(const Engine& en, double e, double within = 0.5)
{
    const double fwhm = en.halbwertsb(static_cast<float>(e));
    const int c0 = en.energy_channel(static_cast<float>(e));
    const int w = std::max(2, static_cast<int>(std::lround(fwhm)));
    const int last = std::min<int>(en.work_last_channel, kChannels - 3);
    if (!(fwhm > 0) || c0 - w < 2 || c0 + w > last) return false;
    int best = c0;
    double best_v = -kInfinity;
    for (int c = c0 - w; c <= c0 + w; ++c) {
        double v = 0;
        for (int j = -1; j <= 1; ++j) v += static_cast<double>(en.spec_work[c + j]) - en.spec_second[c + j];
        if (v > best_v) {
            best_v = v;
            best = c;
        }
    }
    return std::abs(best - c0) <= within * fwhm;
}

// A run does not end with a line standing this many standard deviations above the model
// where an unlisted element's principal line would explain it.
constexpr double kUnexplainedSigma = 10.0;
// A light element's K line (below 1 keV) is judged against the model with the listed elements'
// lines where the working spectrum holds them (see excess_beside_moved_lines): there the model's
// misplaced lines no longer leave excesses of many standard deviations beside them, and a light
// element is called for, and stays listed, where its line stands kLightSigma clear of that model
// without it; or from kLightClearSigma on where the line stands at least kLightClearRatio times
// the model's counts above it (a line on the bare background, where a model a few per cent off
// leaves no such excess): a low-count spectrum's C or N K line rarely reaches kLightSigma.
constexpr double kLightSigma = 8.0;
constexpr double kLightClearSigma = 5.0;
constexpr double kLightClearRatio = 0.5;
// Beside strong lines a model a few per cent off leaves lines of many standard deviations: a
// line of a heavier element must also stand this part above the model's counts there.
constexpr double kUnexplainedRatio = 0.6;
// A weak line of a heavier element from kBareLineStart keV up that stands at least kBareRatio of
// the model's counts above the model, off the top of a modelled peak (the model's peaks make less
// than kBarePeakPart of its counts there), calls for the element from kBareSigma on: a model a
// few per cent off leaves no such excess, and a trace of 1-2 wt% rarely reaches kUnexplainedSigma
// or kUnexplainedRatio. Below 2 keV the unmodelled M and N lines of listed elements and the
// detector's own silicon (its K line and edge) crowd the spectrum. Such a line is believed only
// where nothing else explains it as well:
// - the model holds elsewhere: where it leaves a line of more than kHoldsSigma and kHoldsRatio of
//   its counts that is none of the candidate's own lines, the weak line may as well be a side
//   line of what the model misses;
// - no listed element's main line has its silicon escape there (the escape correction leaves
//   remainders of the size of a trace);
// - the candidate's beta line is not missing by more than kBareBetaSigma;
// - the trial lowers the model's residual (a weak line's share of it is small, so any fall
//   counts), and no other element's trial lowers it by kAmbiguous as much: two elements that
//   explain a weak line alike leave it unexplained.
constexpr double kBareSigma = 4.0;
constexpr double kBareRatio = 0.15;
constexpr double kBarePeakPart = 0.8;
constexpr double kBareLineStart = 2.0;
constexpr double kHoldsSigma = 10.0;
constexpr double kHoldsRatio = 0.1;
constexpr double kBareBetaSigma = 3.0;
constexpr double kAmbiguous = 0.8;
// The weak-line path follows the host's sensitivity level: a weak line must stand
// 2 magicid_sigma_factor standard deviations above the model, never less than kBareSigma (the
// value judged at level 3): 10 at levels 0 and 1, where the identification lists what stands
// clearly in the spectrum and no trace, 6 at level 2, kBareSigma from level 3 up.
double weak_line_sigma(const Engine& en) { return std::max(kBareSigma, 2.0 * en.magicid_sigma_factor); }
// Elements without a stable isotope (Tc, Pm, Po to Ac, Pa, Np and beyond) are not taken for a
// weak line: a specimen does not hold them as traces.
bool has_stable_isotope(int z) { return z != 43 && z != 61 && !(z >= 84 && z <= 89) && z != 91 && z < 93; }
// A trial element explains a line when its own lines take at least this part of the counts
// above the model at its principal line.
constexpr double kExplainedPart = 0.5;
// ... and lowers the residual of the model (from 0.1 keV) by at least this part.
constexpr double kUnexplainedGain = 0.01;
constexpr int kUnexplainedRounds = 6;

// The engine as it stood before a check's trials. A trial (an element added, removed
// or exchanged, and the model of that list) changes more than the list: the deconvolution's
// internal lines, the kept results, the background's concentrations. Putting back only the list
// left the model of the restored list depending on which trials had gone before it, and a check
// could decide differently after another check's trials. restore() puts everything back, the
// count of model comparisons apart.
class TrialSnapshot {
public:
    explicit TrialSnapshot(Engine& en) : en_(en), saved_(std::make_unique<Engine>(en)) {}
    void restore()
    {
        const auto calls = en_.model_spectrum_calls;
        en_ = *saved_;
        en_.model_spectrum_calls = calls;
    }

private:
    Engine& en_;
    std::unique_ptr<Engine> saved_;
};

}  // namespace

// Wrong result it prevents: an entry kept for a line another listed element already explains.
// (The rule is described at kFinalCheckResidual.)
bool Engine::magicid_final_check(bool step)
{
    bool removed_any = false;
    for (int round = 0; round < kListSize; ++round) {
        const int n = detail::clamp_int(element_count, 0, kListSize);
        struct Candidate {
            int z;
            double bound;  // the largest change that removes it
            float start;
        };
        std::vector<Candidate> candidates;
        for (int i = 1; i <= n; ++i) {
            const int z = element_list[i].z;
            if (z < 1 || z > kMaxZ || elem_excluded[i] || elem_fixed[i] || rare_earth_exchange_stands(z)) continue;
            if (magicid_switches[1] && autoid_wished_fixed[z]) continue;
            double bound = -kInfinity;
            if (!recass_judged[z] || (principal_line_explained(*this, i) && !kept_by_switch5(*this, z)))
                bound = magicid_recass_threshold;
            if (result_conc[i] == 0 && principal_line_explained(*this, i)) bound = std::max(bound, kFinalCheckResidual);
            if (bound > -kInfinity) candidates.push_back({z, bound, final_check_start(*this, i)});
        }
        if (candidates.empty()) break;
        const double reference = final_check_residual(*this);
        const bool low = std::any_of(candidates.begin(), candidates.end(),
                                     [](const Candidate& c) { return c.start != kFinalCheckStart; });
        const double reference_low = low ? final_check_residual(*this, kFinalCheckLowStart) : 0.0;
        if (!std::isfinite(reference) || !(reference > 0)) break;
        int best = 0;
        double best_r = kInfinity;
        TrialSnapshot before(*this);
        for (const Candidate& c : candidates) {
            const double ref = c.start == kFinalCheckStart ? reference : reference_low;
            remove_list_element(c.z);
            const double r = (final_check_residual(*this, c.start) - ref) / ref;
            before.restore();
            // An invalid comparison decides nothing: the entry stays.
            if (std::isfinite(r) && r <= c.bound && r < best_r) {
                best = c.z;
                best_r = r;
            }
        }
        if (best == 0) break;
        remove_list_element(best);
        if (step) record_cleared_element(best);
        removed_any = true;
    }
    // The model of the list as it stands.
    final_check_residual(*this);
    return removed_any;
}

namespace {

bool keeps_its_place(const Engine& en, int i)
{
    const int z = en.element_list[i].z;
    return en.elem_excluded[i] || en.elem_fixed[i] || (z >= 1 && z <= 100 && en.autoid_wished_fixed[z]);
}

// Whether a listed element has a line of another series than its own within `tolerance` keV of
// e that the model leaves out: the model holds one series per element (and, behind a thin
// window, the next series of an element as an extra line), so the M lines of an element listed
// in L, or the L lines of one listed in K, stand in the residual although the element is listed.
// With `found`, every such line's energy is collected there.
bool unmodelled_line_of_listed(const Engine& en, double e, double tolerance, int except = 0, bool minor = false,
                               std::vector<double>* found = nullptr, std::vector<std::pair<int, int>>* owners = nullptr)
{
    bool any = false;
    // Series 4: the N lines, which the table holds in the K slots from Z 73 on. The minor
    // lines (L-l, M-zeta, M-gamma) count only where asked for.
    static constexpr int kLines[4][5] = {{K_ALPHA1, K_BETA1, 0, 0, 0},
                                         {L_ALPHA1, L_BETA1, L_BETA2_15, 0, L_L},
                                         {M_ALPHA1_2, M_BETA, 0, M_Z, M_GAMMA},
                                         {K_ALPHA1, K_ALPHA2, K_BETA1, K_BETA2, 0}};
    const int n = detail::clamp_int(en.element_count, 0, kListSize);
    const int extra = std::clamp(en.extern_count + en.intern_count, 0, kMaxExtraLines);
    for (int i = 1; i <= n; ++i) {
        const int z = en.element_list[i].z;
        if (z == except) continue;
        for (int series = 1; series <= 4; ++series) {
            if (series == en.element_list[i].series || (series == 1 && z >= 73) || (series == 4 && z < 73)) continue;
            bool modelled = false;
            for (int k = 0; k < extra; ++k)
                if (en.extra_lines[k][0] == static_cast<float>(z) && en.extra_lines[k][1] == static_cast<float>(series))
                    modelled = true;
            if (modelled) continue;
            const double n_edge = series == 4 ? en.kant_energy(z, 4) : 0.0;
            for (int k = 0; k < 5; ++k) {
                const int line = kLines[series - 1][k];
                if (line == 0 || (k >= 3 && series != 4 && !minor)) continue;
                const double le = en.line_energy(z, line);
                const bool excited = series == 4 ? (n_edge > 0 && n_edge < en.beam_energy) : line_excited(en, z, line);
                if (le > 0 && std::fabs(le - e) <= tolerance && excited) {
                    if (!found) return true;
                    found->push_back(le);
                    if (owners) owners->emplace_back(z, series);
                    any = true;
                }
            }
        }
    }
    return any;
}

// How close a line must lie to a listed element's unmodelled line to be taken for it: a quarter
// of the FWHM.
double overlap_tolerance(const Engine& en, double e) { return 0.25 * en.halbwertsb(static_cast<float>(e)) * en.energy_gain; }

// Whether an unlisted element z's principal line p would stand for a listed element's unmodelled
// line. The low end is crowded with the L and M lines of heavier elements and the N lines of the
// heaviest: for a light element half a FWHM and the minor lines count too.
bool stands_for_unmodelled_line(const Engine& en, int z, double p, int except = 0)
{
    const bool light = z < 11;
    return unmodelled_line_of_listed(en, p, (light ? 2 : 1) * overlap_tolerance(en, p), except, light);
}

// Whether element z has a line the beam excites within `within` keV of e, among the lines the
// table holds for it (every series, the minor lines, and for Z >= 73 the N lines in the K
// slots) whose series (1 K, 2 L, 3 M, 4 N) `take` accepts.
template <class Take>
bool excited_line_near(const Engine& en, int z, double e, double within, Take take)
{
    for (int k = K_ALPHA1; k <= M_Z2; ++k) {
        const bool n_line = k <= K_BETA3 && z >= 73;
        const int series = n_line ? 4 : (k <= K_BETA3 ? 1 : (k < M_ALPHA1_2 ? 2 : 3));
        if (!take(series)) continue;
        const double le = en.line_energy(z, k);
        if (!(le > 0) || std::fabs(le - e) > within) continue;
        const double n_edge = n_line ? en.kant_energy(z, 4) : 0.0;
        if (n_line ? (n_edge > 0 && n_edge < en.beam_energy) : line_excited(en, z, k)) return true;
    }
    return false;
}

// Whether a listed element other than `except` has an excited line within one FWHM of e: any
// line the table holds for it (every series, the minor lines, and for Z >= 73 the N lines in the
// K slots), or with low_families only its M and N lines.
bool listed_own_line_near(const Engine& en, double e, int except, bool low_families)
{
    const double fwhm = en.halbwertsb(static_cast<float>(e)) * en.energy_gain;
    if (!(fwhm > 0) || !(e > 0)) return false;
    const int n = detail::clamp_int(en.element_count, 0, kListSize);
    for (int i = 1; i <= n; ++i) {
        const int z = en.element_list[i].z;
        if (z == except || z < 1 || z > kMaxZ) continue;
        if (excited_line_near(en, z, e, fwhm, [&](int series) { return !low_families || series >= 3; }))
            return true;
    }
    return false;
}

// Whether a listed element other than `except` has an excited line within one FWHM of e in a
// series its model leaves out: any series but the one it is listed in and the extra series a
// thin window gives it (see unmodelled_line_of_listed), minor lines and, for Z >= 73, the N lines
// in the K slots included. The model cannot take up the counts such a line puts at e.
bool unmodelled_own_line_near(const Engine& en, double e, int except)
{
    const double fwhm = en.halbwertsb(static_cast<float>(e)) * en.energy_gain;
    if (!(fwhm > 0) || !(e > 0)) return false;
    const int n = detail::clamp_int(en.element_count, 0, kListSize);
    const int extra = std::clamp(en.extern_count + en.intern_count, 0, kMaxExtraLines);
    for (int i = 1; i <= n; ++i) {
        const int z = en.element_list[i].z;
        if (z == except || z < 1 || z > kMaxZ) continue;
        const auto unmodelled = [&](int series) {
            if (series == en.element_list[i].series) return false;
            for (int x = 0; x < extra; ++x)
                if (en.extra_lines[x][0] == static_cast<float>(z) && en.extra_lines[x][1] == static_cast<float>(series))
                    return false;
            return true;
        };
        if (excited_line_near(en, z, e, fwhm, unmodelled)) return true;
    }
    return false;
}

// How far the low-energy shift correction has moved a line of energy e (keV) up in the working
// spectrum, were the line at e in the spectrum as taken: the correction's shift at e times its
// factor, 0 where the correction is off or does not reach e.
double shift_moved(const Engine& en, double e)
{
    if (!en.shift_on || !(en.shift_factor <= 5.0f)) return 0.0;
    const double f = en.shift_factor;
    double delta;
    if (f >= 0) {
        if (e > 0.55) return 0.0;
        const double x = 1000.0 * e;
        delta = x <= 364.0 ? 46.8 - 0.0463 * x : 88.5 - 0.161 * x;
    } else {
        if (e > 3.0) return 0.0;
        delta = 2.0 * (16.366 - 13.194 * e + 4.0805 * e * e - 0.5449 * e * e * e);
    }
    return std::max(0.0, delta) * std::fabs(f) / 1000.0;
}

// The low-energy shift correction moves the working spectrum's counts up, by some 17 eV at the C
// K line with the usual factor 0.5, to put the lines of a detector that shows them too low back at
// their table energies; the model holds the lines at their table energies. Where the detector
// showed its lines where they belong, the correction moves them past the model's: each strong
// modelled line below 0.55 keV then leaves a trough below it and an excess above it, and the
// excess above the M lines of Mo, Nb, Ta, Re and Os (0.19-0.25 keV) stands at the C K line in
// tens of standard deviations, though every count of it is the listed element's own.
//
// A light element's line is therefore judged against the model with its peaks where the working
// spectrum holds the lines: at their table energies, or moved up by half or all of the correction's
// shift. Of the three placements the one whose model matches the spectrum best around the line
// (within 3 FWHM, the line's own channels at every placement left out) is taken, and the line is
// looked for at the same placement. The placement counts as settled (`placed`) where the three
// differ by more than kPlacedChi2 in chi-square there; where the model has no peaks near the
// line they do not.
constexpr double kPlacedChi2 = 25.0;

struct MovedExcess {
    Excess x;                  // what the spectrum shows above the moved model at the moved line
    double part = 0;           // the part of the shift the model's peaks were moved by
    bool placed = false;
    std::vector<float> model;  // the model with its peaks so moved
};

MovedExcess excess_beside_moved_lines(const Engine& en, double e)
{
    MovedExcess out;
    out.model.assign(en.spec_second, en.spec_second + kChannels);
    out.x = excess_at(en, e);
    const double F = en.halbwertsb(static_cast<float>(e));
    if (!(en.energy_gain > 0) || !(shift_moved(en, e) > 0) || !(F > 0)) return out;
    std::vector<float> moved(en.spec_second, en.spec_second + kChannels);
    const int top = std::min(kChannels - 2, en.energy_channel(static_cast<float>(std::min(3.0, e + 1.0))));
    // The same channels for every placement: around the line, without the line at any of them.
    const int c_table = en.energy_channel(static_cast<float>(e));
    const int c_moved = en.energy_channel(static_cast<float>(e + shift_moved(en, e)));
    const int first = std::max<int>({1, en.work_first_channel, static_cast<int>(c_table - 3 * F)});
    const int last = std::min<int>({top, en.work_last_channel, static_cast<int>(c_moved + 3 * F)});
    double best_chi2 = kInfinity, worst_chi2 = 0;
    for (double part : {0.0, 0.5, 1.0}) {
        // Channel c holds what the model has above its background at c less the shift.
        for (int c = 1; c <= top; ++c) {
            const double x = c - part * shift_moved(en, en.channel_energy(c)) / en.energy_gain;
            const int i = static_cast<int>(std::floor(x));
            if (i < 1) continue;
            const double f = x - i;
            const double a = static_cast<double>(en.spec_second[i]) - en.spec_background[i];
            const double b = static_cast<double>(en.spec_second[i + 1]) - en.spec_background[i + 1];
            moved[c] = static_cast<float>(en.spec_background[c] + (1 - f) * a + f * b);
        }
        double chi2 = 0;
        for (int c = first; c <= last; ++c) {
            if (c >= c_table - F && c <= c_moved + F) continue;
            const double d = static_cast<double>(en.spec_work[c]) - moved[c];
            chi2 += d * d / std::max(1.0, static_cast<double>(en.spec_work[c]));
        }
        worst_chi2 = std::max(worst_chi2, chi2);
        if (chi2 < best_chi2) {
            best_chi2 = chi2;
            out.x = excess_at(en, e + part * shift_moved(en, e), moved.data());
            out.part = part;
            out.model = moved;
        }
    }
    out.placed = worst_chi2 - best_chi2 > kPlacedChi2;
    return out;
}

// Whether what the spectrum shows above the moved model around a light element's line at p is
// centred on that line rather than on one of the listed elements' lines `lines` lying beside it:
// the centre of the counts above the model within a FWHM of the line must lie nearer the light
// line than each listed line and more than kCentreSigma standard errors of the centre from it,
// and not between listed lines (a blend of them may be centred anywhere between). Where the
// placement is not settled a line may stand anywhere from its table energy to its fully moved
// place. A listed line that is the whole of the excess puts its centre on itself.
constexpr double kCentreSigma = 3.0;

bool centred_on_light_line(const Engine& en, double p, const MovedExcess& m, const std::vector<double>& lines)
{
    const double F = en.halbwertsb(static_cast<float>(p));
    if (!(F > 0) || !(en.energy_gain > 0) || m.model.size() != static_cast<size_t>(kChannels)) return false;
    auto channel_of = [&](double e, double part) {
        return (e + part * shift_moved(en, e) - en.energy_offset) / en.energy_gain;
    };
    const double cp = channel_of(p, m.part);
    const int first = std::max<int>({1, en.work_first_channel, static_cast<int>(std::ceil(cp - F))});
    const int last = std::min<int>({en.work_last_channel, kChannels - 2, static_cast<int>(std::floor(cp + F))});
    double sum = 0, moment = 0;
    for (int c = first; c <= last; ++c) {
        const double d = static_cast<double>(en.spec_work[c]) - m.model[c];
        sum += d;
        moment += c * d;
    }
    if (!(sum > 0)) return false;
    const double centre = moment / sum;
    double variance = 0;
    for (int c = first; c <= last; ++c)
        variance += (c - centre) * (c - centre) * std::max(1.0, static_cast<double>(en.spec_work[c]));
    const double error = std::sqrt(variance) / sum;
    auto distance = [&](double e) {
        const double a = channel_of(e, m.placed ? m.part : 0.0), b = channel_of(e, m.placed ? m.part : 1.0);
        return centre < a ? a - centre : (centre > b ? centre - b : 0.0);
    };
    const double own = distance(p);
    bool below = false, above = false;
    for (double le : lines) {
        const double d = distance(le);
        if (d <= kCentreSigma * error || own >= d) return false;
        (channel_of(le, m.placed ? m.part : 0.5) < centre ? below : above) = true;
    }
    return !(below && above);
}

// The lines the table holds for element z's series (1 K, 2 L, 3 M, 4 N: for Z >= 73 the lines
// in the K slots), first to last, and the series' principal line: the table's (K-alpha1,
// L-alpha1, M-alpha), or where the table holds none for the element its strongest line (Ar L-l
// and L-eta, Zr M-zeta); 0 where the series has no line.
struct SeriesLines {
    int first = 0, last = -1, principal = 0;
};

SeriesLines series_lines(const Engine& en, int z, int series)
{
    SeriesLines out;
    out.first = series <= 1 || series == 4 ? K_ALPHA1 : series == 2 ? L_ALPHA1 : M_ALPHA1_2;
    out.last = series <= 1 || series == 4 ? K_BETA3 : series == 2 ? L_GAMMA3 : M_Z2;
    for (int k = out.first; k <= out.last; ++k) {
        if (!(en.line_energy(z, k) > 0) || !(en.line_ratio(z, k) > 0)) continue;
        if (k == out.first) {
            out.principal = k;
            break;
        }
        if (out.principal == 0 || en.line_ratio(z, k) > en.line_ratio(z, out.principal)) out.principal = k;
    }
    return out;
}

// Whether the counts above the (moved) model at a light element's line p stand kLightSigma and at
// least half their number beyond what the listed L and M series with lines there (`owners`) put
// at p: each series' lines within half a FWHM of p at the table's ratios to the lines within half
// a FWHM of its principal line (see series_lines), scaled by what the spectrum shows there (N K
// beside Ti L-l and L-eta, predicted from Ti L alpha and beta; C K beside Ar L-beta3 and -beta4,
// predicted from Ar L-l and L-eta). Not judged where a principal line lies within
// 0.75 FWHM of p or the series is an N series (the table holds no ratios for it).
bool beyond_listed_ratios(const Engine& en, double p, const MovedExcess& m, std::vector<std::pair<int, int>> owners)
{
    const double fwhm = en.halbwertsb(static_cast<float>(p)) * en.energy_gain;
    const Excess at_p = excess_at(en, p + m.part * shift_moved(en, p), m.model.data());
    if (!(at_p.net > 0) || !(at_p.sigma > 0)) return false;
    double predicted = 0;
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (const auto& [z, series] : owners) {
        if (series != 2 && series != 3) return false;
        const SeriesLines lines = series_lines(en, z, series);
        const double e_pr = en.line_energy(z, lines.principal);
        if (lines.principal == 0 || !(e_pr > 0) || std::fabs(e_pr - p) < 0.75 * fwhm) return false;
        double ratio_pr = 0, ratio_near = 0;
        for (int k = lines.first; k <= lines.last; ++k) {
            const double le = en.line_energy(z, k), r = en.line_ratio(z, k);
            if (!(le > 0) || !(r > 0)) continue;
            if (std::fabs(le - e_pr) <= 0.5 * fwhm) ratio_pr += r;
            if (std::fabs(le - p) <= 0.5 * fwhm) ratio_near += r;
        }
        if (!(ratio_pr > 0)) return false;
        const Excess at_pr = excess_at(en, e_pr + m.part * shift_moved(en, e_pr), m.model.data());
        predicted += std::max(0.0, at_pr.net) * ratio_near / ratio_pr;
    }
    const double noise = at_p.net / at_p.sigma;
    const double left = at_p.net - predicted;
    return left / noise > kLightSigma && left >= 0.5 * at_p.net;
}

// Whether a light element's line at p stands clear of the listed elements' unmodelled lines
// within `tolerance` keV: none lies there, or the excess is centred on the light line.
bool clear_of_unmodelled_lines(const Engine& en, double p, double tolerance, bool minor, int except,
                               const MovedExcess& m)
{
    std::vector<double> near;
    std::vector<std::pair<int, int>> owners;
    if (!unmodelled_line_of_listed(en, p, tolerance, except, minor, &near, &owners)) return true;
    if (centred_on_light_line(en, p, m, near)) return true;
    return beyond_listed_ratios(en, p, m, owners);
}

// The share of a line at energy le (keV), of the detector's width there, that falls in the
// channels excess_at sums around e (half a FWHM either side).
double line_share_at(const Engine& en, double le, double e)
{
    const double fwhm = en.halbwertsb(static_cast<float>(le)), width = en.halbwertsb(static_cast<float>(e));
    if (!(fwhm > 0) || !(width > 0) || !(en.energy_gain > 0)) return 0.0;
    const int h = excess_half_window(width);
    const double centre = (le - en.energy_offset) / en.energy_gain;
    const double c0 = en.energy_channel(static_cast<float>(e));
    const double s = fwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    auto below = [&](double c) { return 0.5 * std::erfc(-(c - centre) / (s * std::sqrt(2.0))); };
    return below(c0 + h + 0.5) - below(c0 - h - 0.5);
}

// The counts listed element o's series `series` (1 K, 2 L, 3 M, 4 N: for Z >= 73 the lines in
// the K slots) can put within half a FWHM of e: what the spectrum shows above the background
// around the series' principal line (the table's, or its strongest where the table holds none),
// at the table's line ratios and each line's share of those channels. The principal line is
// looked for where the low-energy shift correction may have moved it (see shift_moved), and
// the most it shows at any of those places taken.
double series_counts_near(const Engine& en, int o, int series, double e)
{
    const SeriesLines lines = series_lines(en, o, series);
    const int principal = lines.principal, k_first = lines.first, k_last = lines.last;
    if (principal == 0) return 0.0;
    const double e_pr = en.line_energy(o, principal);
    double at_pr = 0, at_e = 0;
    for (int k = k_first; k <= k_last; ++k) {
        const double le = en.line_energy(o, k), r = en.line_ratio(o, k);
        if (!(le > 0) || !(r > 0)) continue;
        at_pr += r * line_share_at(en, le, e_pr);
        at_e += r * line_share_at(en, le, e);
    }
    if (!(at_pr > 0)) return 0.0;
    const double width = en.halbwertsb(static_cast<float>(e_pr));
    const int h = excess_half_window(width);
    const int first = std::max<int>(1, en.work_first_channel);
    const int last = std::min<int>(en.work_last_channel, kChannels - 2);
    double shown = 0;
    for (double part : {0.0, 0.5, 1.0}) {
        const int c0 = en.energy_channel(static_cast<float>(e_pr + part * shift_moved(en, e_pr)));
        double above = 0;
        for (int c = std::max(first, c0 - h); c <= std::min(last, c0 + h); ++c)
            above += static_cast<double>(en.spec_work[c]) - en.spec_background[c];
        shown = std::max(shown, above);
    }
    const double out = shown * at_e / at_pr;
    return std::isfinite(out) ? out : 0.0;
}

// The counts the listed elements other than light element z can put within half a FWHM of its
// line p through their M and N series with an excited line within one FWHM of p (see
// series_counts_near); whether any such series lies there goes to `any`.
double listed_lines_counts_near(const Engine& en, int z, double p, bool& any)
{
    any = false;
    const double fwhm = en.halbwertsb(static_cast<float>(p)) * en.energy_gain;
    if (!(fwhm > 0) || !(p > 0)) return 0.0;
    double total = 0;
    const int n = detail::clamp_int(en.element_count, 0, kListSize);
    for (int i = 1; i <= n; ++i) {
        const int o = en.element_list[i].z;
        if (o == z || o < 1 || o > kMaxZ) continue;
        for (int series = 3; series <= 4; ++series) {
            if (series == 4 && o < 73) continue;
            if (!excited_line_near(en, o, p, fwhm, [&](int s) { return s == series; })) continue;
            any = true;
            total += series_counts_near(en, o, series, p);
        }
    }
    return total;
}

// Below kCrowdedLightTop keV (the K lines of Be, B and C) the M and N lines of heavier elements
// crowd the spectrum, and their minor lines stand there in strengths the peak model's line ratios
// do not hold; the low-energy shift correction moves them further (some 17 eV at 0.28 keV). Where
// such a line of a listed element lies within one FWHM of a light element's line and
// the model's peaks make kCrowdedPeakPart of its counts there (the light line would sit on the
// listed line), the counts above the model are that line's, unless they stand kLightSigma and at
// least half their number above all the listed lines there can take (listed_lines_counts_near, as
// beyond_listed_ratios judges a line beside unmodelled series): a listed line takes no more than
// its series' principal line gives it (a carbon peak does not go to Zr's minor M lines, or to the
// W N lines the model raised to take it).
constexpr double kCrowdedLightTop = 0.35;
constexpr double kCrowdedPeakPart = 0.7;

bool on_listed_low_line(const Engine& en, int z, double p, const Excess& x)
{
    if (z >= 11 || !(p < kCrowdedLightTop) || !(x.model > 0) || x.peaks < kCrowdedPeakPart * x.model) return false;
    bool any = false;
    const double taken = listed_lines_counts_near(en, z, p, any);
    if (!any) return false;
    const double noise = x.sigma != 0 ? x.net / x.sigma : 0.0;
    const double left = x.net - taken;
    return !(noise > 0) || left <= kLightSigma * noise || left < 0.5 * x.net;
}

// A noble gas or an element without a stable isotope is listed only where no other listed
// element's line explains its principal line.
bool is_noble_gas(int z)
{
    return z == 2 || std::find(std::begin(detail::kNobleGases), std::end(detail::kNobleGases), z) != std::end(detail::kNobleGases);
}

// Whether listed element z has an excited M or N line (for Z >= 73 the N lines in the K slots)
// within one FWHM of e.
bool low_line_near(const Engine& en, double e, int z)
{
    const double fwhm = en.halbwertsb(static_cast<float>(e)) * en.energy_gain;
    if (!(fwhm > 0) || !(e > 0)) return false;
    return excited_line_near(en, z, e, fwhm, [](int series) { return series >= 3; });
}

// How light element z's K line p stands in the model of the list as it stands (z left out):
// `clear` where it stands kLightSigma above the model, clear of the listed elements' unmodelled
// lines within `tolerance` keV and not on a listed element's low line; `ratio`, the counts above
// the model there as a part of the model's.
struct LightLine {
    bool clear = false;
    double ratio = 0;
};

LightLine judge_light_line(Engine& en, int z, double p, double tolerance, bool minor)
{
    final_check_residual(en, kFinalCheckLowStart);
    const Excess x = excess_at(en, p);
    const MovedExcess m = excess_beside_moved_lines(en, p);
    LightLine out;
    const bool stands = en.model_residual_valid && m.x.sigma > kLightSigma;
    out.ratio = m.x.ratio();
    out.clear = stands && clear_of_unmodelled_lines(en, p, tolerance, minor, 0, m) && !on_listed_low_line(en, z, p, x);
    return out;
}

// Light element z, whose K line p a listed element's line may explain, and the listed elements
// in its way: those (heavier than neon, not held in the list by the host) with an M or N line
// within one FWHM of p. Each is judged by the removal test, z listed, on the spectrum from its
// own principal line's range (final_check_start), where its other lines stand; one whose
// principal line does not stand the weak-line significance above the model without it (the
// spectrum shows nothing of the series it is listed by) is judged by the bound the final check
// gives an entry its evaluation found nothing for (kFinalCheckResidual). Those the list does
// without leave, where z's line then stands clear of every listed element's unmodelled line,
// minor lines included, within the same FWHM (the line of a listed element that stays may not
// be taken for z's), and at least kLightClearRatio times the model's counts above it (far above
// what a model a few per cent off, or a minor line it leaves out, puts there); otherwise the
// list is left as it was. True when they left.
bool light_line_owners_leave(Engine& en, int z, double p, bool step)
{
    std::vector<int> owners;
    const int n = detail::clamp_int(en.element_count, 0, kListSize);
    for (int i = 1; i <= n; ++i) {
        const int o = en.element_list[i].z;
        if (o >= 11 && o <= kMaxZ && !keeps_its_place(en, i) && low_line_near(en, p, o)) owners.push_back(o);
    }
    TrialSnapshot listed(en);
    std::vector<int> gone;
    for (int o : owners) {
        const int at = en.list_position(o);
        if (at <= 0) continue;
        const float start = final_check_start(en, at);
        const double own = en.element_list[at].principal_energy;
        TrialSnapshot before(en);
        const double reference = final_check_residual(en, start);
        en.remove_list_element(o);
        const double r = (final_check_residual(en, start) - reference) / reference;
        const double bound = excess_at(en, own).sigma < weak_line_sigma(en)
                                 ? std::max<double>(en.magicid_recass_threshold, kFinalCheckResidual)
                                 : en.magicid_recass_threshold;
        // An invalid comparison decides nothing: the entry stays.
        if (std::isfinite(r) && reference > 0 && r <= bound)
            gone.push_back(o);
        else
            before.restore();
    }
    if (gone.empty()) return false;
    TrialSnapshot without(en);
    en.remove_list_element(z);
    const double fwhm = en.halbwertsb(static_cast<float>(p)) * en.energy_gain;
    const LightLine line = judge_light_line(en, z, p, fwhm, true);
    const bool clear = line.clear && line.ratio >= kLightClearRatio;
    without.restore();
    if (!clear) {
        listed.restore();
        return false;
    }
    final_check_residual(en);
    if (step)
        for (int o : gone) en.record_cleared_element(o);
    return true;
}

// Wrong result it prevents: a light element listed for the heavier elements' low lines' counts,
// or left out for a heavier element listed for its line alone.
// Light elements (Z < 11) whose K line does not stand kLightSigma clear of the model of the
// list without them (with the model's lines where the working spectrum holds them), or that a
// listed element's unmodelled line beside it explains as well, leave the list: the low-energy end
// carries the L and M lines of heavier elements and the steepest part of the background, where a
// trial light element always lowers the residual a little. Before a light element leaves, the
// listed elements whose M or N line lies on its line are judged by their other lines
// (light_line_owners_leave): a heavier element the stages listed for the light element's peak
// alone (Pd M-zeta on C K beside Mo, Po N lines beside Zr) leaves in its place.
bool light_lines_check(Engine& en, bool step)
{
    bool changed = false;
    for (int i = detail::clamp_int(en.element_count, 0, kListSize); i >= 1; --i) {
        const int z = en.element_list[i].z;
        if (z < 1 || z >= 11 || keeps_its_place(en, i)) continue;
        const double p = en.element_list[i].principal_energy;
        TrialSnapshot listed(en);
        en.remove_list_element(z);
        const LightLine line = judge_light_line(en, z, p, overlap_tolerance(en, p), false);
        if (line.clear) {
            listed.restore();
            continue;
        }
        TrialSnapshot without(en);
        listed.restore();
        if (light_line_owners_leave(en, z, p, step)) {
            changed = true;
            i = std::min(i, detail::clamp_int(en.element_count, 0, kListSize) + 1);
            continue;
        }
        without.restore();
        if (step) en.record_cleared_element(z);
        changed = true;
    }
    return changed;
}

// Wrong result it prevents: a light element left out for heavier elements listed for its line
// alone (Pt N, Hg N or Mo M lines listed for a carbon peak, the carbon not listed at all).
// Each unlisted light element the beam excites (from boron, or from carbon above 9 kV, as the
// unexplained-lines check takes them; noble gases and forbidden elements not), with a listed
// element's M or N line within one FWHM of its K line, is tried in the list: where those elements
// leave by their own lines and its line then stands clear (light_line_owners_leave), it stays
// listed in their place.
bool light_lines_taken_by_listed(Engine& en, bool step)
{
    bool changed = false;
    if (!en.window_present) return false;
    for (int z = en.beam_energy > 9 ? 6 : 4; z < 11; ++z) {
        if (en.list_position(z) > 0 || en.autoid_forbidden[z] || is_noble_gas(z)) continue;
        if (detail::clamp_int(en.element_count, 0, kListSize) >= kListSize) break;
        const double p = en.line_energy(z, K_ALPHA1), edge = en.kant_energy(z, 1);
        if (!(p >= 0.1) || !(edge > 0) || !(edge < en.beam_energy)) continue;
        bool owned = false;
        for (int i = 1; i <= detail::clamp_int(en.element_count, 0, kListSize); ++i) {
            const int o = en.element_list[i].z;
            owned = owned || (o >= 11 && o <= kMaxZ && !keeps_its_place(en, i) && low_line_near(en, p, o));
        }
        if (!owned) continue;
        TrialSnapshot unlisted(en);
        const bool added = en.add_list_element(z);
        if (added) en.sort_element_list();
        if (!added || !light_line_owners_leave(en, z, p, step)) {
            unlisted.restore();
            continue;
        }
        if (step) en.record_cleared_element(-z);
        changed = true;
    }
    return changed;
}

std::vector<int> look_alikes_of(const Engine& en, double p);

// Wrong result it prevents: a noble gas or unstable element listed for another element's line.
// Noble gases and elements without a stable isotope whose principal line lies within one FWHM of
// a listed element's line leave the list where that line is one the model leaves out (its counts
// stand above the model with or without the entry, so the residual cannot judge it), or where the
// list without the entry models the spectrum as well, by the removal test's threshold: a gas
// whose line stands beside a modelled line (Ar K alpha beside Ag L alpha) is judged by its counts
// as every other element is; switch 10 keeps the noble gases out altogether. One that stays gives its
// place to the unlisted stable element whose principal line matches its own (the look-alike
// check's window) and whose trial models the spectrum best, when that trial's residual lies
// within kStableInstead of the list's: an element that explains the line as well as the unlikely
// one is the specimen's (Bi M alpha 2.423 keV for Tc L alpha 2.424 keV).
constexpr double kStableInstead = 0.05;

bool unlikely_elements_check(Engine& en, bool step)
{
    bool changed = false;
    for (int i = detail::clamp_int(en.element_count, 0, kListSize); i >= 1; --i) {
        const int z = en.element_list[i].z;
        if (z < 1 || z > kMaxZ || (!is_noble_gas(z) && has_stable_isotope(z)) || keeps_its_place(en, i)) continue;
        const double p = en.element_list[i].principal_energy;
        if (!listed_own_line_near(en, p, z, false)) continue;
        if (!unmodelled_own_line_near(en, p, z)) {
            // The model holds the listed lines there: the element leaves only where the list
            // models the spectrum as well without it, by the removal test's threshold.
            const float start = final_check_start(en, i);
            const double reference = final_check_residual(en, start);
            TrialSnapshot listed(en);
            en.remove_list_element(z);
            const double r = (final_check_residual(en, start) - reference) / reference;
            listed.restore();
            // An invalid comparison decides nothing: the entry stays.
            if (!std::isfinite(r) || !(reference > 0) || r > en.magicid_recass_threshold) continue;
        }
        en.remove_list_element(z);
        if (step) en.record_cleared_element(z);
        changed = true;
    }
    for (int i = detail::clamp_int(en.element_count, 0, kListSize); i >= 1; --i) {
        const int z = en.element_list[i].z;
        if (z < 1 || z > kMaxZ || (!is_noble_gas(z) && has_stable_isotope(z)) || keeps_its_place(en, i)) continue;
        const double p = en.element_list[i].principal_energy;
        if (!(p > 0)) continue;
        const double reference = final_check_residual(en);
        if (!std::isfinite(reference) || !(reference > 0)) continue;
        int best = 0;
        double best_r = (1.0 + kStableInstead) * reference;
        TrialSnapshot before(en);
        for (int c : look_alikes_of(en, p)) {
            if (is_noble_gas(c) || !has_stable_isotope(c)) continue;
            en.remove_list_element(z);
            const bool added = en.add_list_element(c);
            en.sort_element_list();
            const double r = added ? final_check_residual(en) : kInfinity;
            before.restore();
            // An invalid comparison decides nothing.
            if (std::isfinite(r) && r <= best_r) {
                best = c;
                best_r = r;
            }
        }
        if (best == 0) continue;
        en.remove_list_element(z);
        en.add_list_element(best);
        en.sort_element_list();
        if (step) {
            en.record_cleared_element(z);
            en.record_cleared_element(-best);
        }
        changed = true;
        i = std::min(i, detail::clamp_int(en.element_count, 0, kListSize) + 1);
    }
    return changed;
}

// The significance of what the spectrum shows above the model at the beta line of element z
// (K-beta1, L-beta1 or M-beta of the series it is listed in), which lies apart from its principal
// line p; 0 when there is none apart from it. Negative: the model expects more than is there.
double beta_line_excess(const Engine& en, int z, double p)
{
    const int i = en.list_position(z);
    if (i <= 0) return 0;
    const int series = en.element_list[i].series;
    const int line = series == 1 ? K_BETA1 : series == 2 ? L_BETA1 : series == 3 ? M_BETA : 0;
    if (line == 0) return 0;
    const double b = en.line_energy(z, line);
    if (!(b > 0) || std::fabs(b - p) < en.halbwertsb(static_cast<float>(p)) * en.energy_gain) return 0;
    return excess_significance(en, b);
}

// Whether a line at e may be one of element z's own: within a FWHM of one of its excited lines
// (principal, beta and minor lines of every series).
bool own_line(const Engine& en, int z, double e)
{
    static constexpr int kLines[] = {K_ALPHA1, K_BETA1,    L_ALPHA1, L_BETA1, L_BETA2_15, L_GAMMA1,
                                     L_L,      M_ALPHA1_2, M_BETA,   M_GAMMA, M_Z};
    const double fwhm = en.halbwertsb(static_cast<float>(e)) * en.energy_gain;
    for (int k : kLines) {
        const double le = en.line_energy(z, k);
        if (le > 0 && std::fabs(le - e) <= fwhm && line_excited(en, z, k)) return true;
    }
    return false;
}

// The energies from 0.9 keV to the residual's end (E0 - 1.5 keV) where the model of the list
// leaves a line of more than kHoldsSigma and kHoldsRatio of its counts, in steps of half a FWHM.
std::vector<double> lines_the_model_misses(const Engine& en)
{
    std::vector<double> out;
    const double stop = std::min<double>(en.beam_energy - 1.5, en.channel_energy(en.work_last_channel) - 0.3);
    for (double e = 0.9; e < stop;) {
        const double fwhm = en.halbwertsb(static_cast<float>(e)) * en.energy_gain;
        if (!(fwhm > 0)) break;
        const Excess x = excess_at(en, e);
        if (x.sigma > kHoldsSigma && x.ratio() >= kHoldsRatio && excess_peaks_at(en, e, 0.5)) out.push_back(e);
        e += 0.5 * fwhm;
    }
    return out;
}

// Whether e lies where the silicon escape peak of a listed element's excited main line falls.
bool at_escape_of_listed(const Engine& en, double e)
{
    static constexpr int kLines[] = {K_ALPHA1, K_BETA1, L_ALPHA1, L_BETA1, L_BETA2_15, L_GAMMA1, M_ALPHA1_2, M_BETA};
    const double tolerance = 2 * overlap_tolerance(en, e);
    const int n = detail::clamp_int(en.element_count, 0, kListSize);
    for (int i = 1; i <= n; ++i) {
        const int z = en.element_list[i].z;
        if (z < 1 || z > kMaxZ) continue;
        for (int line : kLines) {
            const double le = en.line_energy(z, line);
            if (le > silicon_escape::kEdgeKeV && line_excited(en, z, line) &&
                std::fabs(le - silicon_escape::kShiftKeV - e) <= tolerance)
                return true;
        }
    }
    return false;
}

// What an element listed in a lower series (L, or M) would show in the next higher one (K, or
// L): the net counts within half a FWHM of the higher series' principal line that the physics of
// the generation predicts from the counts the last evaluation gave the element's own series (the
// quantification's generation factors of the two series: overvoltage, ionisation and fluorescence
// yield; and the crystal's efficiency at the two lines), against the counts the spectrum shows
// above the background there. The quantification's generation factor rises with the overvoltage
// U as (U - 1)^0.67 at a fixed depth of generation; the intensity a specimen emits, whose depth
// of generation grows with U - 1 as well, rises as (U - 1)^1.67: the prediction takes the extra
// power kHigherExponent. The absorption in the specimen, which weakens the lower series' softer
// line more, is left out: the prediction errs low (the higher lines of the elements a specimen
// holds stand 1 to 5 times above it). Not judged where the higher series is barely excited
// (overvoltage below kHigherOvervoltage), its line lies outside the spectrum or the evaluation
// gave the element nothing. A higher series predicted at least kHigherSigma standard deviations of
// the counts there, of which the spectrum shows less than kHigherPart, is missing.
constexpr double kHigherOvervoltage = 1.1;
constexpr double kHigherExponent = 1.0;
constexpr double kHigherSigma = 10.0;
constexpr double kHigherPart = 0.3;
struct HigherSeries {
    bool judged = false;
    double predicted = 0, measured = 0, sigma = 0;  // sigma: the predicted counts in standard deviations
    double noise = 0;                                // one standard deviation of the counts there
};

HigherSeries higher_series_at(Engine& en, int i)
{
    HigherSeries out;
    ElementEntry& el = en.element_list[i];
    const int z = el.z, own = el.series;
    if (z < 11 || z > kMaxZ || (own != 2 && own != 3)) return out;
    const int higher = own - 1;
    const double edge = en.kant_energy(z, higher), own_edge = en.kant_energy(z, own);
    if (!(edge > 0) || !(own_edge > 0) || en.beam_energy / edge < kHigherOvervoltage) return out;
    const double ph = en.line_energy(z, principal_line(higher));
    const double ps = el.principal_energy;
    const double net = el.net_intensity[own];
    if (!(ph > 0) || !(ps > 0) || !(net > 0) || !std::isfinite(net)) return out;
    float edges[kListSize] = {}, weighted[kListSize] = {}, factors[kListSize] = {};
    edges[i - 1] = static_cast<float>(own_edge);
    en.line_generation_factor(i, edges, weighted, factors);
    const double g_own = factors[i - 1];
    edges[i - 1] = static_cast<float>(edge);
    factors[i - 1] = 0;
    el.series = higher;
    en.line_generation_factor(i, edges, weighted, factors);
    el.series = own;
    const double g_higher = factors[i - 1];
    if (!(g_own > 0) || !(g_higher > 0) || !std::isfinite(g_higher / g_own)) return out;
    double efficiency = 1.0;
    if (en.bkg_table.valid) {
        const int ch = en.energy_channel(static_cast<float>(ph)), cs = en.energy_channel(static_cast<float>(ps));
        if (ch >= 0 && ch < kChannels && cs >= 0 && cs < kChannels && en.bkg_table.q[cs] > 0)
            efficiency = en.bkg_table.q[ch] / en.bkg_table.q[cs];
    }
    // The counts above the background within half a FWHM of the higher series' line.
    const double fwhm = en.halbwertsb(static_cast<float>(ph));
    const int c0 = en.energy_channel(static_cast<float>(ph));
    const int h = excess_half_window(fwhm);
    if (!(fwhm > 0) || c0 - h < std::max<int>(1, en.work_first_channel) ||
        c0 + h > std::min<int>(en.work_last_channel, kChannels - 2))
        return out;
    double counts = 0, above = 0;
    for (int c = c0 - h; c <= c0 + h; ++c) {
        counts += std::max(0.0, static_cast<double>(en.spec_work[c]));
        above += static_cast<double>(en.spec_work[c]) - en.spec_background[c];
    }
    // The part of a line within half a FWHM either side of its centre.
    constexpr double kCentralPart = 0.76;
    out.judged = true;
    const double depth = std::pow((en.beam_energy / edge - 1.0) / (en.beam_energy / own_edge - 1.0), kHigherExponent);
    out.predicted = kCentralPart * net * g_higher / g_own * depth * std::clamp(efficiency, 0.0, 1.0);
    out.measured = above;
    out.noise = std::sqrt(std::max(counts, 1.0));
    out.sigma = out.predicted / out.noise;
    return out;
}

// Whether a higher series the physics predicts clearly in the spectrum is missing from it.
bool higher_series_missing(const HigherSeries& h)
{
    return h.judged && h.sigma >= kHigherSigma && h.measured < kHigherPart * h.predicted;
}

// Whether list entry i's higher series is missing (see higher_series_at).
bool higher_series_missing(Engine& en, int i) { return higher_series_missing(higher_series_at(en, i)); }

// A line that may call for an unlisted element: the element, its principal line's energy and
// how far the line stands above the model there.
struct LineCandidate {
    int z;
    double energy, sigma;
    bool weak;    // called for only as a weak line (kBareSigma)
    bool escape;  // a weak line where a listed line's escape peak lies
};

// The unlisted, not forbidden, excited elements not yet tried whose principal line stands out
// above the model of the list, as a strong or as a weak line.
std::vector<LineCandidate> unexplained_line_candidates(const Engine& en, const std::vector<bool>& tried)
{
    const double e0 = en.beam_energy;
    std::vector<LineCandidate> candidates;
    for (int z = 1; z <= kMaxZ; ++z) {
        if (tried[z] || en.list_position(z) > 0 || en.autoid_forbidden[z]) continue;
        if (z < 11 && !en.window_present) continue;
        if (z <= (e0 > 9 ? 5 : 3)) continue;
        const int series = en.new_entry_series(z);
        if (series < 1 || series > 3 || (series == 1 && z >= 73 && !en.thin_film_mode)) continue;
        const double p = en.line_energy(z, principal_line(series));
        const double edge = en.kant_energy(z, series);
        if (!(p >= 0.1) || !(edge > 0) || !(edge < e0)) continue;
        const Excess x = excess_at(en, p);
        const double sigma = x.sigma;
        const bool light = z < 11;
        const MovedExcess m = light ? excess_beside_moved_lines(en, p) : MovedExcess{};
        const bool strong =
            light ? m.x.sigma > kLightSigma || (m.x.sigma > kLightClearSigma && m.x.ratio() >= kLightClearRatio)
                  : sigma > kUnexplainedSigma && x.ratio() >= kUnexplainedRatio;
        const bool weak = !strong && z >= 11 && has_stable_isotope(z) && p >= kBareLineStart &&
                          sigma > weak_line_sigma(en) &&
                          x.model > 0 && x.peaks < kBarePeakPart * x.model && x.ratio() >= kBareRatio;
        if (!strong && !weak) {
            // An element whose principal line another element explains (Mo L alpha under S K
            // alpha) is called for by the line of its higher series the beam excites (Mo K alpha),
            // where that stands unexplained.
            if (light || (series != 2 && series != 3)) continue;
            const double higher_edge = en.kant_energy(z, series - 1);
            if (!(higher_edge > 0) || e0 / higher_edge < kHigherOvervoltage) continue;
            const double ph = en.line_energy(z, principal_line(series - 1));
            if (!(ph > 0)) continue;
            const Excess xh = excess_at(en, ph);
            const bool stands = (xh.sigma > kUnexplainedSigma && xh.ratio() >= kUnexplainedRatio) ||
                                (xh.sigma > weak_line_sigma(en) && xh.model > 0 && xh.peaks < kBarePeakPart * xh.model &&
                                 xh.ratio() >= kBareRatio);
            if (!stands || !excess_peaks_at(en, ph, 0.5) ||
                stands_for_unmodelled_line(en, z, ph))
                continue;
            candidates.push_back({z, ph, xh.sigma, false, false});
            continue;
        }
        // A light element's line may sit on the flank of the heavier elements' unmodelled
        // L and M lines: its excess may peak up to a FWHM away.
        if (!excess_peaks_at(en, p, light ? 1.0 : 0.5)) continue;
        if (light ? !clear_of_unmodelled_lines(en, p, 2 * overlap_tolerance(en, p), true, 0, m)
                  : stands_for_unmodelled_line(en, z, p))
            continue;
        if (on_listed_low_line(en, z, p, x)) continue;
        if ((is_noble_gas(z) || !has_stable_isotope(z)) && listed_own_line_near(en, p, z, false)) continue;
        if (weak && unmodelled_line_of_listed(en, p, 2 * overlap_tolerance(en, p), 0, true)) continue;
        candidates.push_back({z, p, sigma, weak, weak && at_escape_of_listed(en, p)});
    }
    return candidates;
}

// The outcome of the trials for one line: the element that models the spectrum best (0: none
// qualifies), whether it was called for by a weak line, its residual and the best residual of
// the other trials that explain the line.
struct LineTrials {
    int best = 0;
    bool best_weak = false;
    double best_r = kInfinity;
    double second_r = kInfinity;
};

// Tries each candidate whose line lies within half a FWHM of the strongest candidate's line
// (and marks it tried): added on trial, the list must explain the line, keep the candidate's
// beta line and higher series, and lower the residual against `reference`.
LineTrials try_line_candidates(Engine& en, const std::vector<LineCandidate>& candidates, double reference,
                               std::vector<bool>& tried)
{
    std::vector<double> missed;
    if (std::any_of(candidates.begin(), candidates.end(), [](const LineCandidate& c) { return c.weak; }))
        missed = lines_the_model_misses(en);
    const std::vector<float> before(en.spec_second, en.spec_second + kChannels);
    // The part of the counts above the model at e that the trial's model takes.
    auto taken = [&](double e) {
        const int c0 = en.energy_channel(static_cast<float>(e));
        const int h = excess_half_window(en.halbwertsb(static_cast<float>(e)));
        double excess = 0, gained = 0;
        for (int c = std::max(1, c0 - h); c <= std::min(kChannels - 2, c0 + h); ++c) {
            excess += static_cast<double>(en.spec_work[c]) - before[c];
            gained += static_cast<double>(en.spec_second[c]) - before[c];
        }
        return excess > 0 ? gained / excess : 0.0;
    };
    const auto strongest = *std::max_element(candidates.begin(), candidates.end(),
                                              [](const LineCandidate& a, const LineCandidate& b) { return a.sigma < b.sigma; });
    const double window = 0.5 * en.halbwertsb(static_cast<float>(strongest.energy)) * en.energy_gain;
    auto in_window = [&](const LineCandidate& c) { return std::fabs(c.energy - strongest.energy) <= window; };
    // A weak line where an escape peak lies is nobody's: no element of the window is taken for it.
    const bool escape = std::any_of(candidates.begin(), candidates.end(),
                                    [&](const LineCandidate& c) { return c.escape && in_window(c); });
    LineTrials t;
    TrialSnapshot untried(en);
    for (const LineCandidate& c : candidates) {
        if (!in_window(c)) continue;
        tried[c.z] = true;
        if (c.weak && (escape || std::any_of(missed.begin(), missed.end(),
                                             [&](double e) { return !own_line(en, c.z, e); })))
            continue;
        if (!en.add_list_element(c.z)) continue;
        en.sort_element_list();
        const double r = final_check_residual(en, kFinalCheckLowStart);
        const bool explains = taken(c.energy) >= kExplainedPart;
        // Its beta line, where the model expects it apart from the principal line, must
        // not be missing by as much as the line that called for it stands out.
        const bool beta_seen = beta_line_excess(en, c.z, c.energy) >= -(c.weak ? kBareBetaSigma : kUnexplainedSigma);
        // Nor may its higher series be missing.
        const bool higher_seen = !higher_series_missing(en, en.list_position(c.z));
        untried.restore();
        // An invalid comparison (r not a number) decides nothing.
        if (!explains || !beta_seen || !higher_seen || !std::isfinite(r)) continue;
        const double gain = c.weak ? 0.0 : kUnexplainedGain;
        if (r < (1.0 - gain) * reference && r < t.best_r) {
            t.second_r = std::min(t.second_r, t.best_r);
            t.best = c.z;
            t.best_r = r;
            t.best_weak = c.weak;
        } else {
            t.second_r = std::min(t.second_r, r);
        }
    }
    return t;
}

// Wrong result it prevents: an element added for a line that a later addition explains.
// An element added for a line that an element added after it explains with a line the model
// leaves out (an M line of an element listed in L) was no element of the specimen; for an
// element added for a weak line, by the test that would have refused it as a candidate; for a
// light element, where the excess at its line is not centred on it (centred_on_light_line).
void drop_additions_explained_later(Engine& en, const std::vector<int>& added_z, const std::vector<int>& weak_z,
                                    bool step)
{
    for (int z : added_z) {
        const int i = en.list_position(z);
        if (i <= 0) continue;
        const double p = en.element_list[i].principal_energy;
        const bool weak = std::find(weak_z.begin(), weak_z.end(), z) != weak_z.end();
        bool explained = false;
        if (z < 11) {
            // Judged as a candidate is: against the model of the list without it.
            if (!unmodelled_line_of_listed(en, p, 2 * overlap_tolerance(en, p), z, true)) continue;
            TrialSnapshot listed(en);
            en.remove_list_element(z);
            final_check_residual(en, kFinalCheckLowStart);
            explained = !en.model_residual_valid ||
                        !clear_of_unmodelled_lines(en, p, 2 * overlap_tolerance(en, p), true, z,
                                                   excess_beside_moved_lines(en, p));
            listed.restore();
        } else {
            explained = stands_for_unmodelled_line(en, z, p, z) ||
                        (weak && unmodelled_line_of_listed(en, p, 2 * overlap_tolerance(en, p), z, true));
        }
        if (explained) {
            en.remove_list_element(z);
            if (step) en.record_cleared_element(z);
        }
    }
}

// Wrong result it prevents: an entry kept for a line that an element added after the removal test explains.
// Entries whose principal line a line of an element the removal test never judged covers (one
// the closing checks added: Mo, added for its K line, whose L alpha line lies on S K alpha) leave
// the list, the one whose removal costs least first, while their removal changes the model's
// residual by no more than the removal test's threshold.
bool judge_entries_covered_by_unjudged(Engine& en, bool step)
{
    bool removed = false;
    for (int round = 0; round < kListSize; ++round) {
        const int n = detail::clamp_int(en.element_count, 0, kListSize);
        int best = 0;
        double best_r = kInfinity;
        TrialSnapshot before(en);
        for (int i = 1; i <= n; ++i) {
            const int z = en.element_list[i].z;
            if (z < 1 || z > kMaxZ || !en.recass_judged[z] || keeps_its_place(en, i) ||
                en.rare_earth_exchange_stands(z) || kept_by_switch5(en, z) || !principal_line_explained(en, i, true))
                continue;
            const float start = final_check_start(en, i);
            const double reference = final_check_residual(en, start);
            en.remove_list_element(z);
            const double r = (final_check_residual(en, start) - reference) / reference;
            before.restore();
            // An invalid comparison decides nothing.
            if (std::isfinite(r) && reference > 0 && r <= en.magicid_recass_threshold && r < best_r) {
                best = z;
                best_r = r;
            }
        }
        if (best == 0) break;
        en.remove_list_element(best);
        if (step) en.record_cleared_element(best);
        removed = true;
    }
    return removed;
}

// Wrong result it prevents: a run that ends with a clear line of the spectrum no listed element explains.
// Lines that stand more than kUnexplainedSigma and kUnexplainedRatio of the model's counts above
// the model of the list where an unlisted, not forbidden, excited element's principal line lies
// get that element; a light element's line is judged against the model with its lines where the
// working spectrum holds them (kLightSigma, kLightClearSigma, kLightClearRatio), and not where a
// listed element's unmodelled line explains it as well (centred_on_light_line); so do the weak lines described at
// kBareSigma, under the conditions given there, where no listed element's
// unmodelled line (minor lines included, within half a FWHM) lies. Of the elements whose line
// lies within half a FWHM of the strongest such line, the one whose trial models the spectrum
// best is added, provided its lines take at least kExplainedPart of the counts above the model
// at its line, its beta line is not missing by more than kUnexplainedSigma, and the model's
// residual falls by kUnexplainedGain. Several rounds, one element each.
bool unexplained_lines_check(Engine& en, bool step)
{
    bool added = false;
    std::vector<int> added_z, weak_z;
    std::vector<bool> tried(kMaxZ + 1, false);
    for (int round = 0; round < kUnexplainedRounds; ++round) {
        if (detail::clamp_int(en.element_count, 0, kListSize) >= kListSize) break;
        const double reference = final_check_residual(en, kFinalCheckLowStart);
        if (!std::isfinite(reference) || !(reference > 0)) break;
        const std::vector<LineCandidate> candidates = unexplained_line_candidates(en, tried);
        if (candidates.empty()) break;
        const LineTrials t = try_line_candidates(en, candidates, reference, tried);
        if (t.best == 0) continue;
        // Two elements that explain a weak line alike leave it unexplained.
        if (t.best_weak && reference - t.second_r >= kAmbiguous * (reference - t.best_r)) continue;
        en.add_list_element(t.best);
        en.sort_element_list();
        if (step) en.record_cleared_element(-t.best);
        added = true;
        added_z.push_back(t.best);
        if (t.best_weak) weak_z.push_back(t.best);
    }
    drop_additions_explained_later(en, added_z, weak_z, step);
    return added;
}

}  // namespace

// Look-alike check. Two elements whose principal lines lie closer than the detector resolves
// can stand for each other in the list, most of all in a blend of several lines (Ta M alpha
// 1.710 and Sr L alpha 1.806 keV taken for Rb L alpha 1.694 and W M alpha 1.775 keV), which
// the removal test and the residual assessment, adding or removing one element at a time,
// cannot undo. Every entry whose principal line an unlisted element's matches within
// kSwapWindow of the FWHM is tried with that element in its place; the exchange whose model
// has the smallest residual is made when it lowers the list's residual by at least kSwapGain.
// Up to kSwapRounds exchanges. The check ends the residual assessment and runs again among the
// run's closing checks: the quantitative assessment's rules (thorium for silver beside rare
// earths) and the elements added after the residual assessment can put a look-alike in an
// element's place, and the spectrum may show clearly which of the two it holds.
// Where the two explain the same peaks alike, the residual barely tells them apart: what does is
// the higher series of one of them (Pt M alpha 2.05 keV for Zr L alpha 2.04 keV at 15 kV, where
// the beam excites platinum's L shell, weakly, and not zirconium's K shell: Pt L alpha at 9.44 keV
// is a line of a few 100 counts against a residual made by the big peaks' shapes). An exchange
// that lowers the residual at all, short of kSwapGain, is made where the look-alike's higher
// series line stands kSwapHigherSigma above the model of the list, the trial's model takes at
// least kExplainedPart of it up and the spectrum holds at least kHigherPart of what the physics
// predicts there (see higher_series_at), while the listed element shows no higher series of its
// own (see shows_higher_series).
constexpr double kSwapWindow = 0.5;
constexpr double kSwapGain = 0.1;
constexpr int kSwapRounds = 3;
constexpr double kSwapHigherSigma = 5.0;

namespace {

// The unlisted, not forbidden, excited elements whose principal line lies within kSwapWindow
// of the FWHM of a line at p keV, by atomic number.
std::vector<int> look_alikes_of(const Engine& en, double p)
{
    std::vector<int> out;
    const double window = kSwapWindow * en.halbwertsb(static_cast<float>(p)) * en.energy_gain;
    for (int c = 1; c <= kMaxZ; ++c) {
        if (en.list_position(c) > 0 || en.autoid_forbidden[c] || (c < 11 && !en.window_present)) continue;
        const int series = en.new_entry_series(c);
        if (series < 1 || series > 3) continue;
        const double pc = en.line_energy(c, principal_line(series));
        const double edge = en.kant_energy(c, series);
        if (pc > 0 && std::fabs(pc - p) <= window && edge > 0 && edge < en.beam_energy) out.push_back(c);
    }
    return out;
}

// The principal line of the series above the one element z is listed (or would be listed) in,
// where the beam excites that series (overvoltage kHigherOvervoltage); 0 where there is none.
double higher_series_line(const Engine& en, int z, int series)
{
    if (z < 11 || z > kMaxZ || (series != 2 && series != 3)) return 0;
    const double edge = en.kant_energy(z, series - 1);
    if (!(edge > 0) || en.beam_energy / edge < kHigherOvervoltage) return 0;
    const double ph = en.line_energy(z, principal_line(series - 1));
    return ph > 0 ? ph : 0;
}

// Whether list entry i shows its higher series: judged, and the spectrum holds at least
// kHigherPart of what the physics predicts there, kSwapHigherSigma standard deviations clear of the
// background.
bool shows_higher_series(Engine& en, int i)
{
    const HigherSeries h = higher_series_at(en, i);
    return h.judged && h.measured >= kHigherPart * h.predicted && h.measured >= kSwapHigherSigma * h.noise;
}

}  // namespace

// Wrong result it prevents: an element listed in place of the look-alike the spectrum holds.
// (The rule is described at kSwapWindow.)
bool Engine::magicid_swap_check(bool step)
{
    bool swapped = false;
    for (int round = 0; round < kSwapRounds; ++round) {
        const int n = detail::clamp_int(element_count, 0, kListSize);
        if (n == 0 || !(energy_gain > 0)) break;
        std::vector<std::pair<int, int>> trials;  // listed Z, unlisted look-alike
        for (int i = 1; i <= n; ++i) {
            const int z = element_list[i].z;
            if (z < 1 || z > kMaxZ || elem_excluded[i] || elem_fixed[i] || rare_earth_exchange_stands(z)) continue;
            if (magicid_switches[1] && autoid_wished_fixed[z]) continue;
            const double p = element_list[i].principal_energy;
            if (!(p > 0)) continue;
            for (int c : look_alikes_of(*this, p)) trials.emplace_back(z, c);
        }
        if (trials.empty()) break;
        const double reference = final_check_residual(*this);
        if (!std::isfinite(reference) || !(reference > 0)) break;
        // The higher series' evidence, judged on the model of the list: which listed elements show
        // theirs, and where each look-alike's higher series line stands above the model.
        struct Higher {
            double line = 0;
            Excess x;
        };
        std::vector<bool> shows(kMaxZ + 1, false);
        std::vector<Higher> higher(trials.size());
        for (std::size_t t = 0; t < trials.size(); ++t) {
            const auto& [out, in] = trials[t];
            shows[out] = shows_higher_series(*this, list_position(out));
            const double ph = higher_series_line(*this, in, new_entry_series(in));
            if (ph > 0 && !stands_for_unmodelled_line(*this, in, ph) && excess_peaks_at(*this, ph, 0.5))
                higher[t] = {ph, excess_at(*this, ph)};
        }

        TrialSnapshot before(*this);
        auto exchange = [&](int out, int in) {
            remove_list_element(out);
            add_list_element(in);
            sort_element_list();
        };
        const double gate = (1.0 - kSwapGain) * reference;
        double best_r = kInfinity;
        std::pair<int, int> best{0, 0};
        for (std::size_t t = 0; t < trials.size(); ++t) {
            const auto& [out, in] = trials[t];
            exchange(out, in);
            const double r = final_check_residual(*this);
            // The look-alike's higher series stands where the list leaves it unexplained, and the
            // trial's model takes it up.
            const Higher& h = higher[t];
            bool evidence = false;
            if (std::isfinite(r) && r < reference && r >= gate && r < best_r && !shows[out] && h.line > 0 &&
                h.x.sigma >= kSwapHigherSigma && model_residual_valid) {
                const int i = list_position(in);
                const HigherSeries hs = i > 0 ? higher_series_at(*this, i) : HigherSeries{};
                evidence = hs.judged && hs.measured >= kHigherPart * hs.predicted &&
                           excess_at(*this, h.line).net <= (1.0 - kExplainedPart) * h.x.net;
            }
            before.restore();
            // An invalid comparison decides nothing.
            if (std::isfinite(r) && r < best_r && (r < gate || evidence)) {
                best_r = r;
                best = {out, in};
            }
        }
        if (best.first == 0) break;
        exchange(best.first, best.second);
        if (step) record_cleared_element(best.first);
        swapped = true;
    }
    return swapped;
}

namespace {

// Wrong result it prevents: an element listed by a lower series without its excited higher series.
// Higher-series check. An element listed through a line of its L (or M) series whose K (or L)
// series the beam excites, and which would stand clearly in the spectrum were the element there
// (see higher_series_missing), is no element of the specimen: its line is another element's,
// most often a look-alike's (Th M alpha 2.996 keV for Ag L alpha 2.984 keV, Zr L alpha for Pt M
// alpha). It leaves the list; of the unlisted elements whose principal line matches its own
// within kSwapWindow of the FWHM (the look-alike check's), the one whose trial models the
// spectrum best takes its place, provided it lowers the model's residual and its own higher
// series is not missing. One element per round, the clearest first.
bool higher_series_check(Engine& en, bool step)
{
    bool changed = false;
    std::vector<bool> refused(kMaxZ + 1, false);
    for (int round = 0; round < kListSize; ++round) {
        if (!(en.energy_gain > 0)) break;
        final_check_residual(en);
        if (!en.model_residual_valid) break;
        int out = 0;
        double out_sigma = 0;
        const int n = detail::clamp_int(en.element_count, 0, kListSize);
        for (int i = 1; i <= n; ++i) {
            const int z = en.element_list[i].z;
            if (z < 1 || z > kMaxZ || keeps_its_place(en, i) || en.rare_earth_exchange_stands(z) ||
                (en.magicid_switches[1] && en.autoid_wished_fixed[z]))
                continue;
            const HigherSeries h = higher_series_at(en, i);
            if (higher_series_missing(h) && h.sigma > out_sigma) {
                out = z;
                out_sigma = h.sigma;
            }
        }
        if (out == 0) break;
        const double p = en.element_list[en.list_position(out)].principal_energy;
        en.remove_list_element(out);
        en.sort_element_list();
        if (step) en.record_cleared_element(out);
        refused[out] = true;
        changed = true;
        const double reference = final_check_residual(en);
        if (!std::isfinite(reference) || !(reference > 0)) continue;
        int best = 0;
        double best_r = reference;
        TrialSnapshot before(en);
        for (int c : look_alikes_of(en, p)) {
            if (refused[c] || !en.add_list_element(c)) continue;
            en.sort_element_list();
            const double r = final_check_residual(en);
            const bool consistent = en.model_residual_valid && !higher_series_missing(en, en.list_position(c));
            before.restore();
            // An invalid comparison decides nothing.
            if (consistent && std::isfinite(r) && r < best_r) {
                best = c;
                best_r = r;
            }
        }
        if (best == 0) continue;
        en.add_list_element(best);
        en.sort_element_list();
        if (step) en.record_cleared_element(-best);
    }
    return changed;
}

}  // namespace

// The run's closing checks, in this order; true when one of them changed the list.
//
// Under switch 7 the rare-earth rule's exchange of silver for thorium and uranium beside La-Nd
// stands: the checks neither bring silver back nor move the two out (a host that wants silver
// there turns the switch off).
bool Engine::magicid_closing_checks(bool step)
{
    bool changed = false;
    const bool silver_kept_out = magicid_switches[7] && rare_earth_silver_replaced;
    const bool silver_forbidden = autoid_forbidden[47];
    if (silver_kept_out) autoid_forbidden[47] = true;
    if (magicid_final_check(step)) changed = true;
    if (light_lines_check(*this, step)) changed = true;
    if (light_lines_taken_by_listed(*this, step)) changed = true;
    if (higher_series_check(*this, step)) changed = true;
    if (magicid_swap_check(step)) changed = true;
    // After the look-alike check, which may put a stable element in a noble gas's place.
    if (unlikely_elements_check(*this, step)) changed = true;
    if (unexplained_lines_check(*this, step)) {
        changed = true;
        judge_entries_covered_by_unjudged(*this, step);
    }
    autoid_forbidden[47] = silver_forbidden;
    return changed;
}

}  // namespace orvane
