// Stepped searches for the detector resolution and the energy calibration that make the
// model of the working spectrum fit best. Each trial is one model comparison; the
// background is computed once before the first trial, so every trial sees the same
// regions and E0. The engine's resolution, calibration, E0, E0 flags and regions are put
// back afterwards: the results are only returned.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace orvane {

namespace {

// E0, its flags and the regions, which every background run may refine.
struct BackgroundState {
    explicit BackgroundState(const Engine& e)
        : e0(e.beam_energy), deviation(e.e0_deviation), warning(e.e0_warning), replaced(e.e0_replaced),
          count(e.region_count)
    {
        std::memcpy(a, e.region_a, sizeof a);
        std::memcpy(b, e.region_b, sizeof b);
        std::memcpy(c, e.region_c, sizeof c);
        std::memcpy(d, e.region_d, sizeof d);
    }
    void put_back(Engine& e) const
    {
        e.beam_energy = e0;
        e.e0_deviation = deviation;
        e.e0_warning = warning;
        e.e0_replaced = replaced;
        e.region_count = count;
        std::memcpy(e.region_a, a, sizeof a);
        std::memcpy(e.region_b, b, sizeof b);
        std::memcpy(e.region_c, c, sizeof c);
        std::memcpy(e.region_d, d, sizeof d);
    }
    float e0;
    bool deviation, warning, replaced;
    std::int32_t count;
    std::int32_t a[kMaxRegions + 1], b[kMaxRegions + 1], c[kMaxRegions + 1], d[kMaxRegions + 1];
};

// What a fit changes and must put back.
struct FitSnapshot {
    explicit FitSnapshot(Engine& e)
        : en(e), noise(e.fwhm_noise), gain(e.energy_gain), offset(e.energy_offset), background(e)
    {
    }
    ~FitSnapshot()
    {
        en.fwhm_noise = noise;
        en.energy_gain = gain;
        en.energy_offset = offset;
        background.put_back(en);
    }
    Engine& en;
    double noise;
    float gain, offset;
    BackgroundState background;
};

// The state every calibration trial starts from. A comparison leaves its deconvolution in
// the element list and the secondary series it estimated from it as internal extra lines,
// which the next comparison takes as given (titanium L beside titanium K, say), and its
// background run refines the regions and E0: without a common start each trial would be
// judged on what the trial before it found, and a far trial would spoil the nearer ones
// after it. The start holds no internal extra line: one estimated at another calibration
// measured the counts of whatever peak lay where that calibration put the series (nitrogen
// K under titanium L when the offset is 30 eV off), and given to every trial it would lay
// those counts on the series' true place and spoil the true calibration's comparison. Each
// trial estimates the secondary series at its own calibration.
struct TrialStart {
    explicit TrialStart(const Engine& e) : background(e)
    {
        std::memcpy(list, e.element_list, sizeof list);
        std::memcpy(extra, e.extra_lines, sizeof extra);
    }
    void apply(Engine& e) const
    {
        background.put_back(e);
        std::memcpy(e.element_list, list, sizeof list);
        std::memcpy(e.extra_lines, extra, sizeof extra);
        e.intern_count = 0;
    }
    BackgroundState background;
    ElementEntry list[kListSize + 1];
    float extra[kMaxExtraLines][4];
};

// Trials i = 0 first, then -7..7 without 0: a trial replaces the best only when strictly
// better, so ties stay at the centre.
constexpr int kOrder[15] = {0, -7, -6, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 6, 7};

}  // namespace

bool Engine::fit_possible() const
{
    if (!(energy_gain > 0) || !std::isfinite(energy_gain) || spectrum_last_channel <= 0) return false;
    // Without a finite noise term there is no resolution to start from or to put back.
    if (!std::isfinite(fwhm_noise)) return false;
    if (detail::clamp_int(element_count, 0, kListSize) == 0) return false;
    double total = 0;
    for (int c = 1; c < kChannels; ++c) total += spec_work[c];
    return total > 0 && std::isfinite(total);
}

void Engine::RESOL_OPT_P(float& fwhm_ev)
{
    const float peak = fwhm_ev;
    if (!fit_possible()) {
        fwhm_ev = 0;
        return;
    }
    FitSnapshot keep(*this);
    if (method < 2) BREMSSTRAHLUNG_P();
    const float start = method < 2 ? 1.0f : 3.5f;
    const bool window = peak > 0 && std::isfinite(peak);

    // The search ends once its centre lies below a noise term of 100 eV^2: a smaller noise
    // term handed in (a FWHM of 122.5-122.8 eV at 5.9 keV with the usual Fano term) could
    // never start it, so it starts from the default centre as a noise term below 10 does.
    constexpr double kLowestCentre = 100;
    double centre = std::isfinite(fwhm_noise) && fwhm_noise >= kLowestCentre ? fwhm_noise : 625.0;
    double step = 1.05;
    int level = 1;
    double result = 0;
    bool differed = false;
    float change, excess, quality, energy;
    for (int pass = 1; pass <= 50 && centre >= kLowestCentre; ++pass) {
        bool have = false;
        double best = 0, best_noise = centre, centre_residual = 0;
        bool centre_valid = false;
        int best_i = 0;
        for (int i : kOrder) {
            const double noise = centre * std::pow(step, i);
            fwhm_noise = noise;
            const double f = static_cast<double>(halbwertsb(5.9f)) * energy_gain * 1000.0;
            if (!(f >= 120.0) || !(f <= 1000.0)) continue;
            model_spectrum(false, false, false, false, 0, start, change, excess, quality, energy, window,
                           window ? peak : 0.0f);
            if (!model_residual_valid) continue;
            if (i == 0) {
                centre_valid = true;
                centre_residual = model_residual;
            } else if (centre_valid && model_residual != centre_residual) {
                differed = true;
            }
            if (!have || model_residual < best) {
                have = true;
                best = model_residual;
                best_i = i;
                best_noise = noise;
                result = f;
            }
        }
        if (!have) break;
        if (best_i != 0) differed = true;
        if (best_i == 7 || best_i == -7) {
            centre = best_noise;
        } else if (level < 4) {
            centre = best_noise;
            step = level == 1 ? 1.03 : (level == 2 ? 1.01 : 1.005);
            ++level;
        } else {
            break;
        }
    }
    fwhm_ev = differed ? static_cast<float>(result) : 0.0f;
}

namespace {

// A line places the calibration when the model gives it at least this share of the
// spectrum's counts. Through a thin window the light elements' K lines hold several percent
// (oxygen in oxides 13-35 %, carbon in carbides 4 %); behind beryllium oxygen keeps a few
// hundredths of a percent, and the model follows the steep window transmission there only
// roughly: the comparison then weighs the intensity mismatch, not the line position.
constexpr double kLineEvidence = 0.005;

// The first sweep of a phase repeats around its best trial while that lies at an end of
// the sweep, at most this many times; a best trial still at an end is no fit.
constexpr int kExtraSweeps = 3;

// Calls f(line keV, net counts) for the principal line of every series of the list that lies
// between lo and hi keV and holds net counts, as the last deconvolution fitted them.
template <class F>
void ForEachFittedPrincipalLine(const Engine& e, double lo, double hi, F f)
{
    const int n = detail::clamp_int(e.element_count, 0, kListSize);
    for (int i = 1; i <= n; ++i) {
        const ElementEntry& rec = e.element_list[i];
        for (int sg = 1; sg <= 3; ++sg) {
            const double line = e.line_energy(rec.z, principal_line(sg));
            const double v = rec.net_intensity[sg];
            if (line > 0 && line >= lo && line <= hi && v > 0 && std::isfinite(v)) f(line, v);
        }
    }
}

// Net counts of the list's series whose principal line lies between lo and hi keV, as the
// last deconvolution fitted them; `lowest` receives the lowest such line that holds
// `evidence` counts on its own (0 if none).
double SeriesCounts(const Engine& e, double lo, double hi, double evidence, double* lowest = nullptr)
{
    double counts = 0;
    if (lowest) *lowest = 0;
    ForEachFittedPrincipalLine(e, lo, hi, [&](double line, double v) {
        counts += v;
        if (lowest && v >= evidence && (*lowest == 0 || line < *lowest)) *lowest = line;
    });
    return counts;
}

// The principal line (keV) of the list's series with the most net counts between lo and hi
// keV, as the last deconvolution fitted them; 0 if none.
double StrongestLine(const Engine& e, double lo, double hi)
{
    double best = 0, line_of_best = 0;
    ForEachFittedPrincipalLine(e, lo, hi, [&](double line, double v) {
        if (v > best) {
            best = v;
            line_of_best = line;
        }
    });
    return line_of_best;
}

// The channels c1..c2 - 1 that lie between lo and hi keV at the engine's calibration.
struct ChannelRange {
    long c1 = 1, c2 = 1;
};

ChannelRange ChannelsOf(const Engine& e, double lo, double hi)
{
    const double g = e.energy_gain, o = e.energy_offset;
    if (!(g > 0)) return {};
    auto ch = [&](double en) {
        return std::clamp(static_cast<long>(detail::trunc_i32((en - o) / g)), 1L, static_cast<long>(kChannels));
    };
    return {ch(lo), ch(hi)};
}

// The offset comparison's residual over the given channels: the sum of the fourth powers of
// the differences between spectrum and model, as over 0.15-0.6 keV. False when the range
// holds no channel or the sum is not finite.
bool RangeResidual(const Engine& e, ChannelRange r, double& residual)
{
    residual = 0;
    for (long c = r.c1; c < r.c2; ++c) {
        double d = static_cast<double>(e.spec_work[c]) - e.spec_second[c];
        d = d * d * d * d;
        residual += std::fabs(std::trunc(d));
    }
    return r.c2 > r.c1 && std::isfinite(residual);
}

// One trial of a sweep: the gain (keV per channel) or offset (keV), its residual and its
// place i in the sweep.
struct Trial {
    double value, residual;
    int i;
};

// The offset phases refine this many valleys of their first level: the true one and the false
// ones where a line of the model lies on a neighbour's peak.
constexpr size_t kOffsetValleys = 3;

// Up to `count` starts for the refinement: `best` first, then the other valleys of the
// trials (a trial below both neighbours in value), the deepest first. Trials at the same
// value (a repeated sweep's centre) count once.
std::vector<double> Valleys(std::vector<Trial> trials, size_t count, double best)
{
    std::vector<double> starts{best};
    std::sort(trials.begin(), trials.end(), [](const Trial& a, const Trial& b) { return a.value < b.value; });
    trials.erase(std::unique(trials.begin(), trials.end(),
                             [](const Trial& a, const Trial& b) { return std::fabs(a.value - b.value) < 1e-7; }),
                 trials.end());
    std::vector<Trial> valleys;
    for (size_t j = 1; j + 1 < trials.size(); ++j)
        if (trials[j].residual < trials[j - 1].residual && trials[j].residual <= trials[j + 1].residual &&
            std::fabs(trials[j].value - best) >= 1e-7)
            valleys.push_back(trials[j]);
    std::sort(valleys.begin(), valleys.end(), [](const Trial& a, const Trial& b) { return a.residual < b.residual; });
    for (size_t j = 0; j < valleys.size() && starts.size() < count; ++j) starts.push_back(valleys[j].value);
    return starts;
}

// What a calibration fit compares, chosen on one deconvolution at the handed calibration.
struct CalibrationPlan {
    bool window = false;       // the gain is compared in the window of the peak handed in
    float peak = 0;            // that peak (keV)
    float gain_start = 1.0f;   // the gain comparison's lower end (keV)
    double top = 0;            // its upper end (keV)
    bool fit_gain = false, fit_offset = false;
    bool offset_low = true;    // the offset is compared from 0.15 to 0.6 keV
    double offset_lo = 0.15, offset_hi = 0.6;
    double evidence = 0;       // the net counts of a line that places a value
    double pivot_line = 0;     // the gain comparison's strongest line (keV)
    std::vector<double> lines; // the principal lines (keV) that place a value
};

// The plan of a fit: which values have lines to place them and over which ranges. Ends with
// the engine's deconvolution at the handed calibration, from which every trial starts.
CalibrationPlan PlanCalibration(Engine& e, float peak, bool fit_offset)
{
    CalibrationPlan p;
    p.peak = peak;
    p.window = peak > 0 && std::isfinite(peak);
    const double e0 = e.beam_energy;
    p.gain_start = e0 <= 11 ? 1.0f : (e0 < 22 ? 2.5f : 4.0f);
    float change, excess, quality, energy;
    // A comparison moves the calibration only on lines the model places in the range it
    // compares; the continuum, the shelf and the tail place nothing. One deconvolution at
    // the handed calibration tells where the lines are. It starts, as every trial does,
    // without internal extra lines, so the lines it fits are those the trials fit: titanium
    // L's counts, measured where the handed calibration puts them, place the offset as
    // nitrogen K's do.
    e.intern_count = 0;
    e.model_spectrum(false, false, false, true, 0, p.gain_start, change, excess, quality, energy, false, 0);
    double total = 0;
    for (int c = 1; c < kChannels; ++c) total += e.spec_work[c];
    p.evidence = kLineEvidence * total;
    auto evident = [&](double lo, double hi) { return SeriesCounts(e, lo, hi, p.evidence) >= p.evidence; };
    p.top = std::min(static_cast<double>(e.channel_energy(e.work_last_channel)), e0 - 1.5);
    if (p.window) {
        p.fit_gain = evident(peak - 0.5, peak + 0.5);
    } else {
        // All lines below the usual start (an oxide of aluminium at 15 kV, silver L at
        // 25 kV): the gain is compared from 1 keV, where they are.
        if (!evident(p.gain_start, p.top) && p.gain_start > 1.0f) p.gain_start = 1.0f;
        p.fit_gain = evident(p.gain_start, p.top);
    }
    // The offset is compared from 0.15 to 0.6 keV. Without lines there (a sulphide or a
    // metal through a thin window, whose lowest lines are zinc or copper L) it is compared
    // on the peak of the lowest line below the gain comparison, which then places it.
    p.fit_offset = fit_offset;
    if (fit_offset && !evident(p.offset_lo, p.offset_hi)) {
        p.offset_low = false;
        double line = 0;
        SeriesCounts(e, p.offset_hi, p.window ? peak - 0.5 : p.gain_start, p.evidence, &line);
        if (line > 0) {
            const double fwhm = static_cast<double>(e.halbwertsb(static_cast<float>(line))) * e.energy_gain;
            p.offset_lo = line - 1.5 * fwhm;
            p.offset_hi = line + 1.5 * fwhm;
        } else {
            p.fit_offset = false;
        }
    }
    p.pivot_line = p.window ? StrongestLine(e, peak - 0.5, peak + 0.5) : StrongestLine(e, p.gain_start, p.top);
    auto placing = [&](double line, double v) {
        if (v >= p.evidence && std::find(p.lines.begin(), p.lines.end(), line) == p.lines.end()) p.lines.push_back(line);
    };
    if (p.fit_gain) ForEachFittedPrincipalLine(e, p.window ? peak - 0.5 : p.gain_start, p.window ? peak + 0.5 : p.top, placing);
    if (p.fit_offset) ForEachFittedPrincipalLine(e, p.offset_lo, p.offset_hi, placing);
    return p;
}

// The trial step of the search's levels 1-4: a gain trial moves the gain by gain² times it
// (keV per channel), an offset trial the offset by 0.2 times it (keV).
constexpr double kStep[5] = {0, 0.05, 0.01, 0.005, 0.001};

// The phases of a calibration fit, each a stepped search for the gain or the offset from the
// current values gc and oc (keV per channel, keV), which a phase that fits moves.
class CalibrationSearch {
public:
    CalibrationSearch(Engine& e, const TrialStart& start, const CalibrationPlan& plan)
        : gc(e.energy_gain), oc(e.energy_offset), en_(e), start_(start), plan_(plan),
          // Every offset trial is compared over the same channels: those of the range at
          // the handed calibration. Taken at each trial's own calibration, the range's ends
          // move with the trial, so that trials 70 eV apart are judged on channels 7 apart
          // (half of an oxygen K peak in or out at the 0.6 keV end), and the valleys refined
          // below could not be weighed against each other.
          offset_channels_(ChannelsOf(e, plan.offset_lo, plan.offset_hi))
    {
    }
    // One phase from the first level `first`; `pivot`: the offset trials turn the
    // calibration about the pivot line's channel. False when the phase found no fit and left
    // its value as it was.
    bool phase(bool gain_phase, int first, bool pivot);

    double gc, oc;

private:
    double pivot_gain(double offset) const;
    bool trial(bool gain_phase, double value, double& residual);
    bool sweep(bool gain_phase, double centre, double t, std::vector<Trial>& trials, Trial& best);

    Engine& en_;
    const TrialStart& start_;
    const CalibrationPlan& plan_;
    const ChannelRange offset_channels_;
    double pivot_channel_ = 0;
    std::vector<Trial> coarse_, fine_;
};

// The gain of offset trial `offset` (keV): the one that keeps the pivot line in place.
double CalibrationSearch::pivot_gain(double offset) const
{
    return pivot_channel_ > 0 ? static_cast<double>(static_cast<float>((plan_.pivot_line - offset) / pivot_channel_))
                              : gc;
}

// One trial at gain or offset `value`; false when the comparison gives no residual.
bool CalibrationSearch::trial(bool gain_phase, double value, double& residual)
{
    float change, excess, quality, energy;
    start_.apply(en_);
    en_.energy_gain = static_cast<float>(gain_phase ? value : pivot_gain(value));
    en_.energy_offset = static_cast<float>(gain_phase ? oc : value);
    if (gain_phase) {
        en_.model_spectrum(false, false, false, true, 0, plan_.gain_start, change, excess, quality, energy,
                           plan_.window, plan_.window ? plan_.peak : 0.0f);
        residual = en_.model_residual;
        return en_.model_residual_valid;
    }
    en_.model_spectrum(false, false, true, false, 0, 0.15f, change, excess, quality, energy, false, 0);
    return en_.model_residual_valid && RangeResidual(en_, offset_channels_, residual);
}

// One sweep of 15 trials around `centre` at relative step t; every valid trial is added to
// `trials`, and `best` receives the best one (ties stay at the centre). False when no trial
// was valid.
bool CalibrationSearch::sweep(bool gain_phase, double centre, double t, std::vector<Trial>& trials, Trial& best)
{
    bool have = false;
    for (int i : kOrder) {
        const double value =
            gain_phase ? static_cast<float>(centre * (1 + centre * t * i)) : static_cast<float>(centre + 0.2 * t * i);
        double residual = 0;
        if (!trial(gain_phase, value, residual)) continue;
        trials.push_back({value, residual, i});
        if (!have || residual < best.residual) {
            have = true;
            best = trials.back();
        }
    }
    return have;
}

bool CalibrationSearch::phase(bool gain_phase, int first, bool pivot)
{
    double& centre = gain_phase ? gc : oc;
    pivot_channel_ =
        !gain_phase && pivot && plan_.pivot_line > plan_.offset_hi && gc > 0 ? (plan_.pivot_line - oc) / gc : 0;
    // The first level repeats its sweep around the best trial while that lies at an end.
    coarse_.clear();
    Trial best{};
    bool found = false, bound = false;
    for (int repeat = 0; !bound; ++repeat) {
        found = sweep(gain_phase, repeat == 0 ? centre : best.value, kStep[first], coarse_, best);
        if (!found || (best.i != 7 && best.i != -7)) break;
        bound = repeat == kExtraSweeps;
    }
    // A best trial still at the end of the search is no fit, nor is a phase without a valid
    // trial: the phase leaves the value as it found it.
    if (!found || bound) return false;
    // Each valley of the first level's trials is refined, and the deepest refined one wins.
    // The residual falls steeply into the true valley, so a first-level trial a few eV beside
    // the true offset can score worse than one in the bottom of a false valley (the model's
    // oxygen K laid on the titanium L peak 73 eV away): the first level alone cannot tell
    // them apart.
    const std::vector<double> starts = Valleys(coarse_, gain_phase ? 1 : kOffsetValleys, best.value);
    double winner = best.value, winner_residual = 0;
    bool have_winner = false;
    for (double value : starts) {
        Trial refined{value, 0, 0};
        bool ok = true;
        for (int level = first + 1; level <= 4 && ok; ++level) {
            fine_.clear();
            ok = sweep(gain_phase, refined.value, kStep[level], fine_, refined);
        }
        if (!ok) continue;
        if (!have_winner || refined.residual < winner_residual) {
            have_winner = true;
            winner = refined.value;
            winner_residual = refined.residual;
        }
    }
    if (!gain_phase) gc = pivot_gain(winner);
    centre = winner;
    return true;
}

// Whether the calibration gain (keV per channel) and offset (keV) put each line that placed a
// value within 5 eV of its peak in the spectrum. Over the channels of the line's peak at that
// calibration (1.5 FWHM either side), the centroid of the spectrum's counts above the
// background is set against that of the model's: both hold the same background, artefact
// parts and neighbouring lines, so their difference is how far the line lies from its peak.
// A line whose difference exceeds 5 eV by more than its counting error is off, as is one
// without counts above the background there.
bool LinesInPlace(Engine& e, const TrialStart& start, const CalibrationPlan& plan, double gain, double offset)
{
    float change, excess, quality, energy;
    start.apply(e);
    e.energy_gain = static_cast<float>(gain);
    e.energy_offset = static_cast<float>(offset);
    e.model_spectrum(false, false, false, true, 0, plan.gain_start, change, excess, quality, energy, false, 0);
    if (!e.model_residual_valid) return false;
    const double g = e.energy_gain, o = e.energy_offset;
    const int last = detail::clamp_int(e.work_last_channel, 1, kChannels - 1);
    for (double line : plan.lines) {
        const double centre = (line - o) / g, half = 1.5 * e.halbwertsb(static_cast<float>(line));
        const int c1 = detail::clamp_int(detail::trunc_i32(centre - half), 1, last);
        const int c2 = detail::clamp_int(detail::trunc_i32(std::ceil(centre + half)), 1, last);
        double nd = 0, sd = 0, nm = 0, sm = 0;
        for (int c = c1; c <= c2; ++c) {
            const double b = e.spec_background[c], d = e.spec_work[c] - b, m = e.spec_second[c] - b;
            nd += d;
            sd += d * c;
            nm += m;
            sm += m * c;
        }
        if (!(nd > 0) || !(nm > 0)) return false;
        const double cd = sd / nd, cm = sm / nm;
        double variance = 0;  // of the spectrum's centroid: Poisson counts in every channel
        for (int c = c1; c <= c2; ++c) variance += (c - cd) * (c - cd) * std::max(0.0f, e.spec_work[c]);
        const double error = std::sqrt(variance) / nd * g;
        if (!(std::fabs(cd - cm) * g - error <= 0.005)) return false;
    }
    return true;
}

}  // namespace

void Engine::CALIB_OPT_P(float& gain_ev, float& offset_ev, bool fit_offset)
{
    calib_offset_kept = calib_gain_kept = false;
    if (method >= 2) fit_offset = false;
    if (!fit_possible()) {
        // Nothing to fit: both values come back as handed, and the flags say so.
        calib_gain_kept = true;
        calib_offset_kept = fit_offset;
        gain_ev = detail::finite_float(energy_gain * 1000.0);
        offset_ev = detail::finite_float(energy_offset * 1000.0);
        return;
    }
    FitSnapshot keep(*this);
    if (method < 2) BREMSSTRAHLUNG_P();
    const CalibrationPlan plan = PlanCalibration(*this, gain_ev, fit_offset);
    const auto start = std::make_unique<TrialStart>(*this);
    start->apply(*this);
    CalibrationSearch search(*this, *start, plan);
    bool gain_fitted = false, offset_fitted = false;
    // With lines between 0.15 and 0.6 keV the offset is fitted first, at the handed gain: a
    // gain error moves those lines by a few eV at most (1.5 % at 0.6 keV: 9 eV), while an
    // offset error moves the gain's lines by its full amount, which for lines at 1-2 keV is
    // several percent of the gain, beyond the gain search. Spinel's Mg K and Al K (1.25 and
    // 1.49 keV) at an offset 75 eV off gave the gain a false valley, about whose line every
    // offset trial then turned the calibration: the lines came back 70 eV off.
    if (plan.fit_offset && plan.offset_low) offset_fitted = search.phase(false, 1, false);
    // Gain, offset, gain, then both on finer steps. Once the gain is fitted, the offset trials
    // turn the calibration about the channel of the gain comparison's strongest line (one
    // above the offset's range), which keeps that line where the gain put it. With the gain
    // held, every offset trial would move the gain's lines as well, the next gain phase would
    // have to undo the move, and one that starts on fine steps (phase 5, about 0.14 % at
    // most) cannot follow where the lines lie low: zircon's Si K and Zr L, 2 keV, stayed 5 eV
    // off after an offset change of 4 eV.
    for (int phase = 1; phase <= 5; ++phase) {
        const bool gain_phase = phase % 2 == 1;
        if (gain_phase ? !plan.fit_gain : !plan.fit_offset) continue;
        if (search.phase(gain_phase, phase >= 4 ? 3 : 1, gain_fitted)) (gain_phase ? gain_fitted : offset_fitted) = true;
    }
    // A fitted offset claims every line: where one lies more than 5 eV from its peak (an
    // offset beyond the channels its trials compare, whose trials found a false valley), the
    // handed calibration is kept.
    if (offset_fitted && !LinesInPlace(*this, *start, plan, search.gc, search.oc)) gain_fitted = offset_fitted = false;
    calib_gain_kept = !gain_fitted;
    calib_offset_kept = fit_offset && !offset_fitted;
    gain_ev = detail::finite_float((gain_fitted ? search.gc : keep.gain) * 1000.0);
    offset_ev = detail::finite_float((offset_fitted ? search.oc : keep.offset) * 1000.0);
}

void RESOL_OPT_P(float& fwhm_ev) { engine().RESOL_OPT_P(fwhm_ev); }
void CALIB_OPT_P(float& gain_ev, float& offset_ev, bool fit_offset) { engine().CALIB_OPT_P(gain_ev, offset_ev, fit_offset); }

}  // namespace orvane
