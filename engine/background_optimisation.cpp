// Fits of the background model's parameters to the working spectrum: E0 from the end of
// the continuum (a Duane-Hunt line fit), E0 by a scan of model comparisons, and the
// reference value of the theoretical continuum.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvane {

using detail::clamp_int;
using detail::round_even;

// Adds up a modelled continuum for the element list, channel by channel from 2 keV to just below
// the beam energy. Each early return leaves the previous reference sum in place.
void Engine::BREMSSTRAHLUNG_REFERENCE()
{
    const double a2 = geometry_angles[2], a3 = geometry_angles[3], a4 = geometry_angles[4];
    const double s = std::sin(a3) * std::cos(a2) * std::cos(a4) + std::cos(a3) * std::sin(a2);
    // Angles are in radians, and 0.017 is the sine of about 1 degree. The value s only serves as
    // this gate and does not enter the sum.
    if (!(s >= 0.017)) return;

    struct Item {
        double z, c, a, ep;
    };
    std::vector<Item> list;
    double zm = 0, ssum = 0, lj = 0, csum = 0, epsum = 0;
    const int n = clamp_int(element_count, 0, kListSize);
    for (int i = 1; i <= n; ++i) {
        const ElementEntry& e = element_list[i];
        if (e.z < 1 || e.z > kMaxZ) continue;  // no atomic number: no term
        const double c = std::isfinite(e.conc) ? std::max(0.0, static_cast<double>(e.conc)) : 0.0;
        const double z = e.z, a = A_Weight(e.z);
        // Without an atomic weight, Z / A is taken as one half.
        const double t = a > 0 ? z * c / a : c / 2;
        zm += z * c;
        ssum += t;
        // Collects a logarithmic mean weighted by t, which exp(lj / ssum) turns back into j. A
        // pure element returns its own value, about 0.285 for z = 26.
        lj += t * std::log(0.0585 * std::pow(z, -0.19) + 0.00976 * z);
        // These fractions are summed separately so that elements without a line energy do not pull
        // the mean down. Fractions of 0.6 at 6 keV and 0.4 without an energy give 6, not 3.6.
        if (std::isfinite(e.principal_energy) && e.principal_energy > 0) {
            csum += c;
            epsum += c * e.principal_energy;
        }
        list.push_back({z, c, a, e.principal_energy});
    }
    if (!(ssum > 0) || !std::isfinite(lj)) return;
    const double j = std::exp(lj / ssum);
    // The principal line energy of the list: the mean weighted by the mass fractions.
    const double ep = csum > 0 ? epsum / csum : 0.0;
    const double e0 = beam_energy;
    if (!(e0 > 0) || !(energy_gain > 0)) return;

    double sum = 0;
    const int c_lo = clamp_int(energy_channel(2.0f), 0, kChannels - 1);
    // The lower bound of -1 lets the loop stay empty when the beam energy falls at the very start
    // of the spectrum.
    const int c_hi = clamp_int(static_cast<long>(energy_channel(static_cast<float>(e0))) - 1, -1, kChannels - 1);
    for (int c = c_lo; c <= c_hi; ++c) {
        const double en = channel_energy(c);
        if (!(en > 0)) continue;
        // For a beam energy of 20 and a channel at 5 keV, u is 3. It must be positive because it
        // is raised to fractional powers.
        const double u = e0 / en - 1;
        if (!(u > 0)) continue;
        double t = 0;
        for (const Item& it : list) {
            if (!(it.a > 0)) continue;
            const double dz = it.z - 49;
            t += it.c / it.a * std::pow(it.z, 1.899 - 4.34e-06 * (dz * dz - 576)) *
                 std::pow(u, 1.175 - it.z * (0.0037612 - 4.354e-05 * e0));
        }
        t *= 1.8788 * std::sqrt(j) * std::pow(u, 0.101) + 1;
        t *= 3.85034 * std::pow(e0, -0.05);
        t *= 4.5e-06 * zm * zm * ep * (1 - ep / e0) + 1;
        const double root = e0 * e0 - en * en;
        if (root > 0) t *= std::pow(std::cos(a2), 15) * (e0 / std::sqrt(root) + 0.43 * std::sin(a3) / en - 1) + 1;
        // One channel that cannot be evaluated is left out instead of spoiling the whole sum.
        if (std::isfinite(t)) sum += t;
    }
    bkg_reference_sum = sum;
}

void Engine::GET_BREMSSTRAHLUNG_REFERENCE_P(double& reference_sum, double& sum_above_2kev, float& rel_error) const
{
    reference_sum = bkg_reference_sum;
    sum_above_2kev = bkg_sum_above_2kev;
    rel_error = bkg_rel_error;
}

// Fits a line to the weighted counts near the end of the continuum and takes its zero crossing as
// the new beam energy, raising the lower window edge until the estimate settles. It overwrites
// beam_energy, the end of the work range and the peak list, so callers that need the old values
// must save them.
void Engine::e0_estimate()
{
    if (thin_film_mode || !(energy_gain > 0)) return;
    const float e0in = beam_energy;
    double eprev = e0in, dprev = e0in;
    // State 1 chooses a window above the peaks, state 2 refines it, and state 3 retries with a
    // substitute window after an implausible estimate.
    int state = 1;
    get_work_region();
    work_last_channel = spectrum_end_channel;
    peak_search();
    const int sec = clamp_int(spectrum_end_channel, 0, kChannels - 1);
    const double eend = channel_energy(sec);
    long low = 50, lowprev = 0, hi = 0, lo = 0;
    double eest = 0;
    auto E = [&](long c) { return static_cast<double>(channel_energy(clamp_int(c, 0, kChannels - 1))); };
    auto ch = [&](double e) { return static_cast<long>(energy_channel(static_cast<float>(e))); };
    auto peaks = [&](auto&& f) {
        const int np = clamp_int(peak_list.count, 0, kMaxPeaks);
        for (int i = 1; i <= np; ++i) f(static_cast<long>(round_even(peak_list.position[i])));
    };
    double highest_peak = 0;
    peaks([&](long p) { highest_peak = std::max(highest_peak, E(p)); });
    // beam_energy may have been changed during the passes, so giving up has to put the entry value
    // back.
    auto give_up = [&] { beam_energy = e0in; };

    // The window moves down by 10 channels a pass, so the pass limit covers the whole
    // spectrum: with 100 passes the window above the lines of a 25 or 30 kV spectrum never
    // reached the end of the continuum and the entry E0 was kept.
    const int pass_limit = std::max(101, kChannels / 10 + 2);
    bool finished = false;
    for (int pass = 1; pass <= pass_limit && !finished; ++pass) {
        if (pass == pass_limit) {
            give_up();
            return;
        }
        if (eprev <= eend && (state != 2 || e0in - 0.5 > eprev)) hi = ch(eprev);
        if (state == 1) {
            hi = std::min<long>(hi, sec);
            lo = low;
            // The window starts 30 channels above the highest peak, so lines do not bend the fit.
            // A peak between hi and the end of the spectrum moves the whole window above itself.
            peaks([&](long p) {
                lo = std::max(lo, p + 30);
                if (p > hi && p < sec) {
                    hi = sec;
                    lo = p + 30;
                }
            });
            // Widens a short window. With lo = 1400 and hi = 1500, a spectrum ending at 1600 moves
            // lo to 1310, while one ending at 2000 moves hi to 2000.
            if (hi - lo <= 200) {
                if (sec - hi < 200) lo = hi - 190;
                else hi = sec;
            }
            if (lowprev > 0) lo = std::max(lo, lowprev);
            else lowprev = lo;
            state = 2;
        }
        lo = std::max(lo, 0L);
        hi = std::min<long>(hi, kChannels - 1);
        const double n = static_cast<double>(hi - lo + 1);
        if (n < 3) {
            give_up();
            return;
        }
        double sx = 0, sy = 0, sxy = 0, sxx = 0;
        for (long c = lo; c <= hi; ++c) {
            const double x = static_cast<double>(c);
            // Bremsstrahlung counts fall roughly as (E0 - E) / E, so multiplying by the energy
            // straightens the end of the curve. The weighting leaves the point where the counts
            // reach zero unchanged.
            const double y = x * spec_work[c] * E(c);
            sx += x;
            sy += y;
            sxy += x * y;
            sxx += x * x;
        }
        const double slope = (sxy - sx * sy / n) / (sxx - sx * sx / n);
        const double icpt = (sy - slope * sx) / n;
        if (slope != 0 && std::isfinite(slope) && std::isfinite(icpt)) {
            // A slope of -2 with an intercept of 4000 crosses zero at channel 2000. If the fit
            // gives no usable line, eest keeps its earlier value, which is 0 at first and fails
            // the next test.
            const long c0 = round_even(-icpt / slope);
            if (c0 != 0) eest = E(c0);
        }
        if (ch(eest) < lo) {
            give_up();
            return;
        }
        // Outside 1 to 100 keV the estimate is replaced by the energy at the top of the window or
        // of the spectrum, and the fit is repeated on a shorter window.
        if (eest < 1.0 || eest > 100.0) {
            eest = hi - lo > 200 ? E(hi) : E(sec);
            eprev = eest;
            lo = hi - lo > 200 ? hi - 199 : lo + 10;
            if (lo + 15 > hi) {
                give_up();
                return;
            }
            state = 3;
            continue;
        }
        // The first plausible estimate after a retry becomes the working beam energy, and the
        // present lo becomes the floor for any window chosen later.
        if (state == 3) {
            low = lowprev = lo;
            state = 1;
            beam_energy = static_cast<float>(eest);
            dprev = beam_energy;
        }
        if (eest > beam_energy && state == 1) {
            beam_energy = static_cast<float>(eprev);
            get_work_region();
            peak_search();
            eprev = eest;
        } else if (std::fabs(eest - eprev) < 0.02 && hi - lo < 300) {
            if (state < 2) {
                ++state;
                if (state == 2 && hi - lo > 200) lo = hi - 199;
                dprev = beam_energy;
            } else {
                finished = true;
            }
            eprev = eest;
        } else {
            const double d = std::fabs(eprev - eest);
            if (d < dprev || state == 2) {
                dprev = d;
                // Trims the low end by 10 channels while the window spans more than 150. From a
                // span of 400 with hi fixed, that takes 25 passes.
                if (hi - lo > 150) lo += 10;
                else finished = true;
                eprev = eest;
            } else {
                finished = true;
            }
        }
    }

    double result;
    if (eprev - 0.5 <= eend) {
        result = eprev;
    } else {
        // The estimate lies beyond the recorded range, so the counts in the last channel decide.
        // With a spectrum end of 20, an entry value of 30 and an estimate of 24, 12 counts give
        // 30, 7 counts give 25 and 2 counts give 24.
        const double v = spec_work[sec];
        if (v >= 10) result = e0in;
        else if (v >= 5) result = eprev < e0in ? (eend + e0in) / 2 : e0in;
        else result = eprev < e0in ? eprev : e0in;
    }
    // The continuum cannot end below the highest line seen.
    if (!std::isfinite(result) || result < highest_peak + 0.5) result = e0in;
    beam_energy = static_cast<float>(result);
}

// Tries 81 beam energies, from 2 keV below to 2 keV above the estimate in steps of 0.05, and
// returns the one whose model total comes closest to the spectrum. The result goes out through
// e0_out only; beam_energy returns to its entry value.
void Engine::BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(float& e0_out)
{
    const float e0_entry = beam_energy;
    // Has to be stored before the estimate overwrites beam_energy.
    e0_reference = beam_energy;
    e0_estimate();
    const double es = beam_energy;
    double best = es;
    const std::int32_t kept_last = work_last_channel;
    // The comparison window is fixed around the estimate, so the residuals of all trials cover the
    // same channels.
    const long lo = std::max(0L, static_cast<long>(energy_channel(static_cast<float>(es - 3.0))));
    const long hi = std::min<long>(kChannels - 1, energy_channel(static_cast<float>(es + 2.0)));
    bool set_optimising = false;
    // Every trial compares its model over the same background regions. Without regions the
    // first trial, 2 kV below the estimate, would place them for its own E0 and leave them
    // to all others; they are placed here, at the estimated E0, as a background run before
    // the fit would have placed them.
    if (pileup_always || region_count <= 0) BREMSSTRAHLUNG_P();
    if (pileup_always) {
        // Remembers whether the flag was switched on here, so a flag already set by an outer run
        // is not cleared at the end.
        set_optimising = !bkg_optimising;
        bkg_optimising = true;
    }
    bool have = false;
    double smallest = 0;
    for (int j = -40; j <= 40; ++j) {
        const double en = es + 0.05 * j;
        const long c = energy_channel(static_cast<float>(en));
        // Trials ending 10 or more channels past the spectrum end are skipped.
        if (!(c < static_cast<long>(spectrum_end_channel) + 10)) continue;
        beam_energy = static_cast<float>(en);
        work_last_channel = static_cast<std::int32_t>(c);
        BREMSSTRAHLUNG_P();
        BAYES_DECONV_P(0, deconv_group_mode, true, false);
        double s = 0;
        for (long x = lo; x <= hi; ++x) s += static_cast<double>(spec_work[x]) - spec_second[x];
        // Differences are summed with their signs, so +50 and -50 cancel: the total counts are
        // compared, not the shape. spec_second must be read after both calls above.
        model_residual = std::fabs(s);
        if (!std::isfinite(model_residual)) continue;
        // On equal residuals the later, higher energy wins. If no trial gives a finite residual,
        // best remains the estimate.
        if (!have || model_residual <= smallest) {
            have = true;
            smallest = model_residual;
            best = en;
        }
    }
    // Each trial moved the end of the work range to its own energy, so the value left by the
    // estimate is put back before the closing run.
    work_last_channel = kept_last;
    beam_energy = static_cast<float>(es);
    e0_fit_forced = true;
    e0_fit_steps = 0;
    BREMSSTRAHLUNG_P();
    e0_fit_forced = false;
    e0_out = static_cast<float>(best);
    beam_energy = e0_entry;
    if (set_optimising) bkg_optimising = false;
}

// Scans geometry_angles[3] in 2 degree steps, computes the theoretical background at each and
// keeps the angle at which it fits the low-energy counts best without rising above them. The
// chosen angle stays in the geometry and is also returned.
void Engine::BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(float& angle)
{
    constexpr double kStep = 3.14159265358979323846 / 90.0;  // 2 degrees
    constexpr double kDeg = 180.0 / 3.14159265358979323846;
    const double lim = window_present ? low_energy_limit_window : low_energy_limit;
    auto absl = [](std::int32_t v) { return std::llabs(static_cast<long long>(v)); };

    // 1. Only the host's regions above the low-energy limit take part.
    region_count = clamp_int(region_count, 0, kMaxRegions);
    for (int r = 1; r <= region_count;) {
        const long long m = std::llround((absl(region_a[r]) + absl(region_b[r])) / 2.0);
        const double e = channel_energy(clamp_int(static_cast<long>(std::min<long long>(m, kChannels - 1)), 0, kChannels - 1));
        // Regions with a negative left edge are dropped as well. r does not advance after a
        // removal, so the entry that takes over the slot is tested too.
        if (e < lim || region_a[r] < 0)
            remove_region(r);
        else
            ++r;
    }
    const int n = region_count;
    angle = geometry_angles[3];
    if (n == 0) return;  // nothing to compare with: the geometry stays

    // 2.-3.
    const double e0 = beam_energy;
    // Below e1 the background is checked for overshoot; e1 stays at least 0.2 keV under the first
    // region, where the model is compared with real continuum.
    const double e1 = std::min(4.0, channel_energy(clamp_int(absl(region_a[1]), 0, kChannels - 1)) - 0.2);
    const double e2 = e0 < 6 ? e0 - 0.2 : 6.0;
    auto chc = [&](double e) { return clamp_int(energy_channel(static_cast<float>(e)), 0, kChannels - 1); };
    const int c0 = chc(0.55), c1 = chc(e1), c2 = chc(e2);
    for (int k : {1, 4, 5, 7})
        if (detector_params[k] < 0) detector_params[k] = 0;
    const float entry3 = geometry_angles[3], entry4 = geometry_angles[4];
    geometry_angles[4] = 0;
    // With the fourth angle at 0, the take-off sine reduces to sin(a2 + a3), so the scan begins at
    // a take-off angle of 2 degrees.
    double a3 = kStep - geometry_angles[2];

    // 4.-5.
    double best2 = 1.0e30, best3 = 1.0e30, A2 = 100, A3 = 100, A6 = 2000;
    long k = 0;
    // Only the first region is active during the scan; the table itself is kept and the full count
    // returns afterwards.
    region_count = 1;
    bool set_optimising = false;
    if (pileup_always && !magicid_running) {
        // Starts from the uncorrected counts, so the pile-up correction is not applied twice.
        if (pileup_applied) std::memcpy(spec_work, spec_before_pileup, sizeof(spec_work));
        else std::memcpy(spec_before_pileup, spec_work, sizeof(spec_work));
        pileup_applied = false;
        SMART_PILEUP_CORRECTION_P(3);
        set_optimising = !bkg_optimising;
        bkg_optimising = true;
    }

    // 6. Scan of the specimen tilt in 2 degree steps.
    for (int guard = 0; guard < 200; ++guard) {
        geometry_angles[3] = static_cast<float>(a3);
        BREMSSTRAHLUNG_P();
        bool ok = true, over3 = false;
        double s2 = 0, s3 = 0;
        k = 0;
        for (int c = c0; c <= c2; ++c) {
            const double y = spec_work[c];
            if (!(y > 1)) continue;
            const double b = spec_background[c], sg = std::sqrt(y);
            // For 100 counts sigma is 10: a background above 130 marks overshoot, and above 160
            // rejects the step. A value of 125 adds 25 to s2 and, in an unmasked channel, 625 to
            // s3.
            if (b > y + 3 * sg && c < c1) over3 = true;
            if (!ok) continue;
            if (b > y + 6 * sg) {
                ok = false;
                continue;
            }
            if (b > y + 2 * sg) s2 += (b - (y + 2 * sg)) * (b - (y + 2 * sg));
            if (region_mask[c] == 0) {
                s3 += (b - y) * (b - y);
                ++k;
            }
        }
        if (ok) {
            // The strict comparison keeps the smaller angle when several steps score alike, for
            // example when s2 is zero for more than one.
            if (s2 < best2) {
                A2 = a3;
                best2 = s2;
            }
            if (s3 < best3) {
                A3 = a3;
                best3 = s3;
            }
            if (over3 && A6 == 1000) A6 = a3;
            if (!over3 && A6 == 2000) A6 = 1000;
        }
        a3 += kStep;
        // Ends the scan at 88 degrees, short of a grazing geometry.
        if (a3 >= 1.5358897) break;
    }

    // 7. Choice.
    bool failed = A2 == 100 && A3 == 100 && A6 >= 1000;
    double chosen = 0;
    if (!failed) {
        // A3 normally wins when more than 100 unmasked channels were counted. Setting k to 100
        // overrules it: with A6 at 14 degrees and A3 at 40, the choice falls to A6, or to the mean
        // of 17 if A2 is 20.
        if (k > 100 && A3 != 100 && A6 < 1000 && std::fabs(A6 * kDeg) < 20 && std::fabs((A6 - A3) * kDeg) > 10) k = 100;
        if (k <= 100 || A3 == 100) {
            if (std::fabs((A6 - A2) * kDeg) < 10 && A2 != 100 && A6 < 1000) chosen = (A2 + A6) / 2;
            else chosen = A6 < 1000 ? A6 : A2;
        }
        if (k > 100 && A3 != 100) chosen = A3;
        if (chosen == 100) {  // never a marker as an angle
            if (A3 != 100) chosen = A3;
            else failed = true;
        }
    }

    // 8.
    region_count = n;
    if (failed) {
        // No step stayed within 6 sigma: the geometry is not changed.
        geometry_angles[3] = entry3;
        // Restored only on failure. After a successful scan the fourth angle stays 0, because the
        // chosen tilt was found under that condition.
        geometry_angles[4] = entry4;
    } else {
        geometry_angles[3] = static_cast<float>(chosen);
    }
    // The last scan step left its own background behind, so it is computed again with the final
    // angle and all regions.
    BREMSSTRAHLUNG_P();
    angle = geometry_angles[3];
    if (set_optimising) bkg_optimising = false;
}

void BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(float& angle) { engine().BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(angle); }
void BREMSSTRAHLUNG_REFERENCE() { engine().BREMSSTRAHLUNG_REFERENCE(); }
void e0_estimate() { engine().e0_estimate(); }
void BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(float& e0) { engine().BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(e0); }

}  // namespace orvane
