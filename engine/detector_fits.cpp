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

namespace orvane {

namespace {

// What a fit changes and must put back.
struct FitSnapshot {
    explicit FitSnapshot(Engine& e)
        : en(e), noise(e.fwhm_noise), gain(e.energy_gain), offset(e.energy_offset), e0(e.beam_energy),
          deviation(e.e0_deviation), warning(e.e0_warning), replaced(e.e0_replaced), count(e.region_count)
    {
        std::memcpy(a, e.region_a, sizeof a);
        std::memcpy(b, e.region_b, sizeof b);
        std::memcpy(c, e.region_c, sizeof c);
        std::memcpy(d, e.region_d, sizeof d);
    }
    ~FitSnapshot()
    {
        en.fwhm_noise = noise;
        en.energy_gain = gain;
        en.energy_offset = offset;
        en.beam_energy = e0;
        en.e0_deviation = deviation;
        en.e0_warning = warning;
        en.e0_replaced = replaced;
        en.region_count = count;
        std::memcpy(en.region_a, a, sizeof a);
        std::memcpy(en.region_b, b, sizeof b);
        std::memcpy(en.region_c, c, sizeof c);
        std::memcpy(en.region_d, d, sizeof d);
    }
    Engine& en;
    double noise;
    float gain, offset, e0;
    bool deviation, warning, replaced;
    std::int32_t count;
    std::int32_t a[kMaxRegions + 1], b[kMaxRegions + 1], c[kMaxRegions + 1], d[kMaxRegions + 1];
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

    double centre = std::isfinite(fwhm_noise) && fwhm_noise >= 10 ? fwhm_noise : 625.0;
    double step = 1.05;
    int level = 1;
    double result = 0;
    bool differed = false;
    float change, excess, quality, energy;
    for (int pass = 1; pass <= 50 && centre >= 100; ++pass) {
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

bool Engine::offset_range_informative() const
{
    const double g = energy_gain, o = energy_offset;
    if (!(g > 0)) return false;
    const long c1 = std::clamp(static_cast<long>(std::trunc((0.15 - o) / g)), 1L, static_cast<long>(kChannels - 1));
    const long c2 = std::clamp(static_cast<long>(std::trunc((0.6 - o) / g)), 1L, static_cast<long>(kChannels - 1));
    double low = 0, total = 0;
    for (int c = 1; c < kChannels; ++c) {
        total += spec_work[c];
        if (c >= c1 && c < c2) low += spec_work[c];
    }
    // Through a thin window or none the range holds 1 % of the counts or more (the
    // continuum alone; lines of light elements add tens of percent). Behind beryllium it
    // holds a few hundredths of a percent, also with oxygen in the specimen, and the trials
    // run off by 50-90 eV.
    return total > 0 && low >= 0.003 * total;
}

void Engine::CALIB_OPT_P(float& gain_ev, float& offset_ev, bool fit_offset)
{
    const float peak = gain_ev;
    calib_offset_kept = false;
    if (method >= 2) fit_offset = false;
    if (!fit_possible()) {
        gain_ev = detail::finite_float(energy_gain * 1000.0);
        offset_ev = detail::finite_float(energy_offset * 1000.0);
        return;
    }
    FitSnapshot keep(*this);
    if (method < 2) BREMSSTRAHLUNG_P();
    // The offset trials compare the model from 0.15 to 0.6 keV only. A range with next to no
    // counts tells nothing about the offset: the trials then move the range off the few
    // counts it holds (the foot of the lines just above it) and the offset runs away by tens
    // of eV. The offset is kept and only the gain fitted.
    calib_offset_kept = fit_offset && !offset_range_informative();
    if (calib_offset_kept) fit_offset = false;
    const bool window = peak > 0 && std::isfinite(peak);
    const double e0 = beam_energy;
    const float gain_start = e0 <= 11 ? 1.0f : (e0 < 22 ? 2.5f : 4.0f);
    double gc = energy_gain, oc = energy_offset;
    static constexpr double kStep[5] = {0, 0.05, 0.01, 0.005, 0.001};
    float change, excess, quality, energy;
    const int phases = fit_offset ? 5 : 1;
    for (int phase = 1; phase <= phases; ++phase) {
        const bool gain_phase = phase % 2 == 1;
        for (int level = phase >= 4 ? 3 : 1; level <= 4; ++level) {
            const double t = kStep[level];
            bool have = false;
            double best = 0, best_value = gain_phase ? gc : oc;
            for (int i : kOrder) {
                if (gain_phase) {
                    energy_gain = static_cast<float>(gc * (1 + gc * t * i));
                    energy_offset = static_cast<float>(oc);
                    model_spectrum(false, false, false, true, 0, gain_start, change, excess, quality, energy, window,
                                   window ? peak : 0.0f);
                } else {
                    energy_gain = static_cast<float>(gc);
                    energy_offset = static_cast<float>(oc + 0.2 * t * i);
                    model_spectrum(false, false, true, false, 0, 0.15f, change, excess, quality, energy, false, 0);
                }
                if (!model_residual_valid) continue;
                if (!have || model_residual < best) {
                    have = true;
                    best = model_residual;
                    best_value = gain_phase ? energy_gain : energy_offset;
                }
            }
            if (gain_phase) gc = best_value;
            else oc = best_value;
        }
    }
    gain_ev = detail::finite_float(gc * 1000.0);
    offset_ev = detail::finite_float((fit_offset ? oc : keep.offset) * 1000.0);
}

void RESOL_OPT_P(float& fwhm_ev) { engine().RESOL_OPT_P(fwhm_ev); }
void CALIB_OPT_P(float& gain_ev, float& offset_ev, bool fit_offset) { engine().CALIB_OPT_P(gain_ev, offset_ev, fit_offset); }

}  // namespace orvane
