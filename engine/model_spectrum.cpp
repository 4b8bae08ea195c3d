// Comparison of the working spectrum with its model (background + deconvolved series +
// artefact parts): the residual sum that the identification and the detector fits
// minimise, and the channel of the largest relative excess.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>

namespace orvane {

using detail::clamp_int;
using detail::trunc_i32;

// Runs background, deconvolution and comparison in that order, because the deconvolution leaves
// the model in spec_second that the residual loop reads. quality is written only with find_excess,
// so otherwise the caller's value stays.
void Engine::model_spectrum(bool find_excess, bool weight_high, bool low_range, bool count_floor, int deconv_mode,
                            float start_energy, float& change_percent, float& max_excess, float& quality,
                            float& excess_energy, bool peak_window, float peak_energy)
{
    ++model_spectrum_calls;
    excess_energy = 0;
    max_excess = 0;
    change_percent = 0;
    // The flag is raised only if it was down, so a caller that already set bkg_optimising finds it
    // still set afterwards.
    const bool set_optimising = pileup_always && pileup_applied && !bkg_optimising;
    if (set_optimising) bkg_optimising = true;

    // Background, then the deconvolution, which leaves the model in spec_second.
    if (method < 2) {
        BREMSSTRAHLUNG_P();
    } else {
        switch (background_kind) {
        case 2: LINEAR_UNTERGRUND_P(); break;
        case 3: POLYNOM_UNTERGRUND_P(); break;
        case 4: MESSUNTERGRUND_ANPASSUNG_P(); break;
        default: break;
        }
    }
    const bool group_mode = deconv_mode != 2 && !(find_excess && thin_film_mode);
    BAYES_DECONV_P(0, group_mode, true, false);
    if (pileup_always && set_optimising) bkg_optimising = false;

    // Channel range.
    const double g = energy_gain, o = energy_offset, e0 = beam_energy;
    auto ch = [&](double e) -> long { return g > 0 ? static_cast<long>(trunc_i32((e - o) / g)) : 1L; };
    const long wl = clamp_int(work_last_channel, 0, kChannels - 1);
    long c1 = ch(start_energy), c2 = wl;
    // Channels up to cf still count in the residual but cannot become the largest excess.
    const long cf = e0 <= 9 ? ch(0.4) : ch(1.0);
    if (weight_high) {
        c1 = ch(1.0);
        if (g > 0) c2 = wl - trunc_i32(1.0 / g);
    }
    if (c1 < 0) c1 = 0;
    if (work_last_channel > ch(e0 - 1.5)) c2 = ch(e0 - 1.5);
    if (method >= 2) c2 = std::min(c2, ch(16.0));
    if (low_range) {
        c1 = ch(0.15);
        c2 = ch(0.6);
    }
    if (c1 < 1) c1 = 1;
    bool window_ok = true;
    if (peak_window) {
        // The window around a peak: down to the valley on the left, up to the first rise
        // on the right; every channel inside the work range.
        const long lo_lim = 1, hi_lim = std::max(1L, wl - 1);
        const long raw = ch(peak_energy);
        const long cc = std::clamp(raw, lo_lim, hi_lim);
        // At a gain of 0.01 keV per channel, half is 50 and step 5, so a peak in channel 100 is
        // searched outward from 95 and 105, at most to 50 and 150.
        const long half = g > 0 ? trunc_i32(0.5 / g) : 0, step = g > 0 ? trunc_i32(0.05 / g) : 0;
        // A window that lies wholly outside the work range is empty.
        if (raw - half > hi_lim || raw + half < lo_lim) window_ok = false;
        const long left_lim = std::clamp(cc - half, lo_lim, hi_lim), right_lim = std::clamp(cc + half, lo_lim, hi_lim);
        long c = std::clamp(cc - step, lo_lim, hi_lim);
        double prev = spec_work[c], halfv = prev / 2;
        // A rise ends the walk only below half the starting count, so noise on the flank does not.
        // Starting at 100, counts 60, 40, 45 stop at 45, and c + 1 is the valley with 40.
        while (c > 0 && c > left_lim) {
            const double v = spec_work[c - 1];
            --c;
            if (v > prev && v < halfv) break;
            prev = v;
        }
        c1 = c + 1;
        c = std::clamp(cc + step, lo_lim, hi_lim);
        prev = spec_work[c];
        while (c < wl - 1 && c < right_lim) {
            const double v = spec_work[c + 1];
            ++c;
            if (v > prev) break;
            prev = v;
        }
        // c2 is exclusive in the loop below, so the channel that rose stays outside the window.
        c2 = c;
        window_ok = window_ok && c2 > c1;
    }
    c1 = std::clamp(c1, 0L, static_cast<long>(kChannels));
    c2 = std::clamp(c2, 0L, static_cast<long>(kChannels));

    double residual = 0, best = 0;
    long best_channel = 0;
    for (long c = c1; c < c2; ++c) {
        const double w = spec_work[c];
        if (count_floor && w < 10) continue;
        double d = w - spec_second[c];
        if (weight_high || count_floor) {
            const double en = channel_energy(static_cast<int>(c));
            d = d * d * d * d * en * en * en * en;
        }
        if (low_range) d = d * d * d * d;
        // Truncation drops unweighted differences smaller than one count.
        residual += std::fabs(std::trunc(d));
        if (find_excess && c > cf) {
            const double m = spec_second[c];
            if (d > 0 && m >= 10) {
                d /= m;
                if (d > best) {
                    // Relative excess is damped by the model's counting error: m = 100 gives f =
                    // 0.9, so an excess of 0.5 becomes 0.5 * 0.6561 = 0.33. As f is below 1, the
                    // test before it only saves work. m >= 10 keeps f above 0.68.
                    const double f = 1 - std::sqrt(m) / m;
                    d *= f * f * f * f;
                    if (d > best) {
                        best = d;
                        best_channel = c;
                    }
                }
            }
        }
    }
    model_residual = residual;
    model_residual_valid = window_ok && c2 > c1 && std::isfinite(residual);
    if (find_excess) {
        if (std::isfinite(best)) {
            excess_energy = detail::finite_float(static_cast<double>(best_channel) * g + o);
            max_excess = detail::finite_float(best);
            // Quality is 1 up to an excess of 0.3 and falls linearly to 0 at 1.3; 0.8 gives 0.5.
            quality = static_cast<float>(std::clamp(1 - (best - 0.3), 0.0, 1.0));
        } else {
            quality = 0;
        }
    }
    // An empty window or non-finite residual leaves model_residual_previous alone, so the next
    // valid call is compared with the last valid one.
    if (!model_residual_valid) return;
    // Negative means the fit improved: from 200 to 150 gives -25. Without an earlier residual the
    // change stays 0.
    if (model_residual_previous != 0)
        change_percent = detail::finite_float((std::fabs(model_residual) - std::fabs(model_residual_previous)) /
                                              std::fabs(model_residual_previous) * 100.0);
    model_residual_previous = model_residual;
}

}  // namespace orvane
