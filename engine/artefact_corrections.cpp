// Corrections of the silicon detector's artefacts in the working spectrum: escape peaks,
// the low-energy shelf, the incomplete-charge tail and the low-energy peak shift.
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/silicon_escape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane {

namespace {

// Shelf that the correction removes below a line of a measured spectrum, per 0.1 keV step
// k of the casting channel's energy. The simulation has its own table of the shelf it adds
// to simulated spectra (SimulatedShelfStrength in simulation/detector_artefacts.cpp); the two
// were tabulated separately and differ at 0.8 keV (48 here, 60 there). Each stays as
// tabulated: a change to one is not a fault of the other, and the 0.8 keV row of each is
// pinned by its test.
int measured_shelf_correction(int k)
{
    if (k < 0) return 0;
    if (k <= 4) return 100;
    if (k <= 7) return 60;
    if (k <= 9) return 48;
    if (k <= 14) return 35;
    if (k <= 18) return 22;
    if (k == 19) return 38;
    if (k == 20) return 30;
    if (k <= 22) return 24;
    if (k <= 24) return 35;
    if (k <= 29) return 28;
    if (k <= 34) return 21;
    if (k <= 39) return 15;
    if (k <= 44) return 11;
    if (k <= 49) return 8;
    if (k <= 54) return 5;
    if (k <= 59) return 3;
    if (k <= 69) return 2;
    if (k <= 109) return 1;
    return 0;
}

constexpr int kMaxTail = 300;  // longest tail profile in channels

struct TailProfile {
    int value[kMaxTail + 1] = {};
    double sum = 0;
    int end = 0;
};

// Builds a tail profile for distances c0..end by linear interpolation between knots 50 eV
// apart. strict: a knot is passed only beyond its energy. flat_from: from this knot energy
// on the value is held at flat_value (0: no such stretch).
void build_profile(TailProfile& p, const int* knots, int knot_count, int c0, int end, double gain,
                   bool strict, double flat_from, double flat_value)
{
    p.end = end;
    if (knot_count < 1 || c0 < 1) return;
    double value = knots[0];
    double slope = knot_count > 1 ? (knots[1] - knots[0]) / static_cast<double>(c0) : 0.0;
    int next = 1;
    for (int d = c0; d <= end && d <= kMaxTail; ++d) {
        const double ev = static_cast<double>(d) * gain * 1000.0;
        while (next < knot_count) {
            const double knot_ev = 50.0 * (next + 1);
            if (strict ? !(ev > knot_ev) : !(ev >= knot_ev)) break;
            value = knots[next];
            slope = (knots[next] == 0 || next + 1 >= knot_count)
                        ? 0.0
                        : (knots[next + 1] - knots[next]) / static_cast<double>(c0);
            if (knots[next] == 0) value = 0;
            ++next;
        }
        if (flat_from > 0 && ev >= flat_from) value = flat_value;
        p.value[d] = detail::round_even(value);
        p.sum += value;
        value += slope;
    }
}

}  // namespace

void Engine::artefact_prelude()
{
    if (!pileup_keep) {
        if (pileup_applied) std::memcpy(spec_work, spec_before_pileup, sizeof(spec_work));
        pileup_applied = false;
    }
    get_work_region();
}

void Engine::ESCAPE_CORRECTION_P()
{
    const int last = detail::clamp_int(spectrum_last_channel, 0, kChannels - 1);
    for (int c = 1; c <= last; ++c) spec_second[c] = 0;
    if (escape_on) return;
    artefact_prelude();

    const double gain = energy_gain;
    const long ce = energy_channel(static_cast<float>(silicon_escape::kEdgeKeV));
    long cs = ce + detail::round_even(halbwertsb(0.0f));
    if (cs >= work_last_channel) return;

    const long ch = std::min<long>(energy_channel(10.0f), work_last_channel);
    double e = channel_energy(static_cast<int>(ch));

    double d = silicon_escape::kShiftKeV;
    long n = 1;
    double f = 1.0;
    auto distance = [&] {
        if (gain > 0) {
            n = detail::trunc_i32(d / gain);
            f = d / gain - static_cast<double>(n);
        } else {
            n = 1;
            f = 1.0;
        }
    };
    distance();
    if (cs <= n) cs = n + 1;

    auto take = [&](long c, double amount) {
        if (c < 0 || c >= kChannels) return;
        spec_work[c] = static_cast<float>(std::max(0.0, spec_work[c] - amount));
        spec_second[c] = static_cast<float>(spec_second[c] + amount);
    };

    for (long c = ch; c >= cs; --c) {
        if (c >= kChannels) continue;
        const double q = silicon_escape::fraction(e) * spec_work[c];
        e -= gain;
        spec_work[c] = static_cast<float>(spec_work[c] + q);
        take(c - n, (1.0 - f) * q);
        take(c - n - 1, f * q);
    }
    if (ce > 0)
        for (long c = cs - 1; c >= ce; --c) {
            if (c >= kChannels || c < 0) continue;
            const double q = silicon_escape::fraction(e) * spec_work[c];
            e -= gain;
            spec_work[c] = static_cast<float>(spec_work[c] + q);
            // The escape position of the lowest channels may lie below the spectrum.
            if (c - n >= 0 && c - n < kChannels) spec_second[c - n] = static_cast<float>(q);
        }
    escape_on = true;
    escape_model_valid = false;
}

void Engine::SHELF_CORRECTION_P(float factor)
{
    if (shelf_on || !(factor <= 5.0f)) return;
    artefact_prelude();
    shelf_factor = factor;
    const int last = detail::clamp_int(spectrum_last_channel, 0, kChannels - 1);
    for (int c = 1; c <= last; ++c) spec_second[c] = spec_work[c];

    work_first_channel = std::max<int>(work_first_channel, detail::round_even(halbwertsb(0.0f)));
    const int first = std::max(work_first_channel, 0);
    const int top = std::min(work_last_channel, kChannels - 1);
    for (int c = top; c >= first; --c) {
        const double v = measured_shelf_correction(detail::trunc_i32(10.0 * channel_energy(c)));
        if (v * factor == 0 || !(spec_work[c] > 10.0f)) continue;
        const double amount = v * factor / 100000.0 * spec_work[c];
        for (int j = c - 1; j >= first; --j)
            spec_work[j] = static_cast<float>(std::max(0.0, spec_work[j] - amount));
    }
    shelf_on = true;
    shelf_tail_model_valid = false;
}

void Engine::TAIL_CORRECTION_P(float factor)
{
    if (tail_on || !(factor <= 5.0f)) return;
    artefact_prelude();
    tail_factor = factor;
    const int last = detail::clamp_int(spectrum_last_channel, 0, kChannels - 1);
    float before[kChannels];
    std::memcpy(before, spec_work, sizeof(before));

    const double gain = energy_gain;
    int c0 = 1, ca = 1, cb = 1;
    if (gain > 0) {
        c0 = detail::round_even(0.05 / gain);
        ca = std::min(detail::round_even(0.65 / gain), kMaxTail);
        cb = std::min(detail::round_even(0.75 / gain), kMaxTail);
    }
    // A gain above 0.1 keV per channel rounds the 50 eV step to no channel at all; one
    // channel keeps the interpolation defined.
    c0 = std::max(c0, 1);

    static const int knots_a[] = {120, 50, 14, 6, 4, 3, 3, 2, 3, 4, 3, 2};
    static const int knots_b[] = {60, 50, 41, 31, 25, 22, 20, 19, 18, 15, 12, 8, 3, 1, 0};
    TailProfile pa, pb, mix;
    build_profile(pa, knots_a, 12, c0, ca, gain, false, 600.0, 3.0);
    build_profile(pb, knots_b, 15, c0, cb, gain, true, 0.0, 0.0);

    // The channels of 0.22 and 10 keV follow the calibration handed over: below the first
    // channel the work region's ends stay at channel 0.
    if (channel_energy(work_first_channel) < 0.22f) work_first_channel = std::max(0, energy_channel(0.22f));
    if (energy_channel(10.0f) < work_last_channel) work_last_channel = std::max(0, energy_channel(10.0f));
    peak_search();
    // The peak search uses spec_second as scratch; it holds the spectrum from before.
    for (int c = 1; c <= last; ++c) spec_second[c] = before[c];

    const TailProfile* profile = nullptr;
    const int peaks = detail::clamp_int(peak_list.count, 0, kMaxPeaks);
    for (int i = 1; i <= peaks; ++i) {
        const int k = detail::trunc_i32(100.0 * (static_cast<double>(peak_list.position[i]) * gain +
                                                 energy_offset));
        const double e = k / 100.0;
        double a = 0, b = 0;
        if (k >= 1 && k <= 183) b = 2.0;
        else if (k >= 184 && k <= 188) b = 16.0;
        else if (k >= 189 && k <= 194) b = 12.0;
        else if (k >= 195 && k <= 199) b = 11.0;
        else if (k >= 200 && k <= 239) b = 10.0;
        else if (k >= 240 && k <= 499) { a = -3.07; b = 17.35; }
        else if (k >= 500 && k <= 1000) { a = -0.2; b = 3.0; }
        const double t_percent = a * e + b;

        if (!(k > 240 && profile)) {
            if ((k >= 1 && k <= 183) || (k >= 240 && k <= 1000)) {
                profile = &pa;
            } else if (k >= 184 && k <= 199) {
                profile = &pb;
            } else if (k >= 200 && k <= 239) {
                const double w = (k - 200) / 40.0;
                mix = TailProfile{};
                for (int d = c0; d <= cb && d <= kMaxTail; ++d)
                    mix.value[d] = detail::round_even(w * pa.value[d] + (1.0 - w) * pb.value[d]);
                mix.end = cb;
                mix.sum = w * pa.sum + (1.0 - w) * pb.sum;
                profile = &mix;
            }
        }
        if (!profile || !(profile->sum != 0)) continue;
        const double g = t_percent / profile->sum / 100.0 * factor;

        const int left = peak_list.left[i], right = peak_list.right[i];
        double bkg = 1.0e20;
        for (long c = static_cast<long>(left) - 50; c <= static_cast<long>(right) + 50; ++c)
            if (c > 30 && c < spectrum_last_channel && c < kChannels) bkg = std::min<double>(bkg, spec_work[c]);

        for (long c = right; c >= left; --c) {
            if (c <= 0 || c >= kChannels) continue;
            for (long j = c - c0 - 1; j >= c - profile->end; --j) {
                const long dist = c - j;
                if (dist < 0 || dist > kMaxTail) continue;
                const double amount = profile->value[dist] * g * std::max(0.0, spec_work[c] - bkg);
                if (j > 0 && j < kChannels)
                    spec_work[j] = static_cast<float>(std::max(0.0, spec_work[j] - amount));
                spec_work[c] = static_cast<float>(spec_work[c] + amount);
            }
        }
    }
    tail_on = true;
    shelf_tail_model_valid = false;
}

void Engine::SHIFT_CORRECTION_P(float factor)
{
    if (shift_on || !(factor <= 5.0f)) return;
    artefact_prelude();
    shift_factor = factor;
    if (channel_energy(work_first_channel) < 0.005f) work_first_channel = energy_channel(0.005f);

    const int top = std::min<int>(energy_channel(factor >= 0 ? 0.55f : 3.0f), kChannels - 1);
    const double gain = energy_gain;
    const double s = std::fabs(static_cast<double>(factor));
    for (int c = top; c >= std::max(work_first_channel, 0); --c) {
        const double e = channel_energy(c);
        double delta;
        if (factor >= 0) {
            const double x = 1000.0 * e;
            delta = x <= 364.0 ? 46.8 - 0.0463 * x : 88.5 - 0.161 * x;
        } else {
            delta = 2.0 * (16.366 - 13.194 * e + 4.0805 * e * e - 0.5449 * e * e * e);
        }
        if (delta < 0) delta = 0;
        const double sigma = gain > 0 ? s * delta / (gain * 1000.0) : 0.0;
        const long m = detail::trunc_i32(sigma);
        const double r = sigma - static_cast<double>(m);
        const double v = spec_work[c];
        spec_work[c] = 0;
        // Counts pushed past the last channel stay in it.
        const long t1 = std::min<long>(c + m, kChannels - 1);
        const long t2 = std::min<long>(c + m + 1, kChannels - 1);
        spec_work[t1] = static_cast<float>(spec_work[t1] + (1.0 - r) * v);
        spec_work[t2] = static_cast<float>(spec_work[t2] + r * v);
    }
    shift_on = true;
}

void ESCAPE_CORRECTION_P() { engine().ESCAPE_CORRECTION_P(); }
void SHELF_CORRECTION_P(float factor) { engine().SHELF_CORRECTION_P(factor); }
void TAIL_CORRECTION_P(float factor) { engine().TAIL_CORRECTION_P(factor); }
void SHIFT_CORRECTION_P(float factor) { engine().SHIFT_CORRECTION_P(factor); }

}  // namespace orvane
