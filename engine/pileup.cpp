// Pile-up correction: the pile-up spectrum computed from the measured spectrum itself, the
// strongest sum peaks, and the corrected spectrum.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace orvane {

void Engine::SET_PILEUP_CORRECTION_PARAMETERS_P(float rate_cps, float tau_us, float low_limit_kev,
                                                float low_factor)
{
    if (rate_cps >= 0)
        pileup_rate_kcps = std::min(rate_cps / 1000.0f, 500.0f);
    else
        pileup_rate_kcps = 0;
    if (tau_us > 0) pileup_tau_us = tau_us;
    if (low_limit_kev > 0) pileup_low_limit_kev = low_limit_kev;
    if (low_factor > 0) pileup_low_factor = low_factor;
    if (pileup_always && pileup_applied) {
        std::memcpy(spec_work, spec_before_pileup, sizeof(spec_work));
        pileup_applied = false;
    }
    pileup_due = true;
}

void Engine::SET_ALWAYS_magicID_PILEUP_CORRECTION_P()
{
    pileup_always = true;
    pileup_always_magicid = true;
}

void Engine::RESET_ALWAYS_magicID_PILEUP_CORRECTION_P()
{
    if (pileup_always && pileup_applied) {
        std::memcpy(spec_work, spec_before_pileup, sizeof(spec_work));
        pileup_applied = false;
    }
    pileup_always = false;
    pileup_always_magicid = false;
}

void Engine::SET_PILE_UP_RECONSTRUCTION_P(int mode)
{
    switch (mode) {
    case 0: pileup_reconstruct = false; break;
    case 1: pileup_reconstruct = true; break;
    case 100: pileup_reconstruct = pileup_reconstruct_100 = true; break;
    case 2: pileup_keep_corrected = true; break;
    default: break;
    }
}

namespace {

// One run of the pile-up correction over the engine's working spectrum: what its steps hand
// on to each other. Each step reads and writes the engine's spectra as the correction did in
// one piece, in the same order.
struct PileupRun {
    PileupRun(Engine& engine, int pileup_mode) : e(engine), mode(pileup_mode) {}

    Engine& e;
    const int mode;
    int L = 0;                                // last channel of the spectrum
    std::vector<double> s;                    // the spectrum the pair sums are drawn from
    double total = 0;                         // its counts in channels 1..L-1
    int peak_channel[9] = {};                 // [1..8] strongest sum peak per window, 0 = none

    bool CountedSpectrum();
    void PileupSpectrum();
    void StrongestSumPeaks();
    void LimitToSpectrum();
    void DropWeakSumPeaks();
    void CorrectedSpectrum();
    void StoreResults();
};

// The spectrum below its last channel and its counts; false without counts (then there is no
// pile-up to compute, and no rate per count).
bool PileupRun::CountedSpectrum()
{
    s.assign(kChannels, 0.0);
    for (int c = 1; c <= L - 1; ++c) {
        s[c] = e.spec_work[c];
        total += e.spec_work[c];
    }
    return total > 0 && std::isfinite(total);
}

// Pile-up spectrum into spec_pileup: the pair sums (< 0 at the parents, > 0 at the sums),
// their triple sums, and with a low limit the partial sums of partners below it.
void PileupRun::PileupSpectrum()
{
    std::fill(std::begin(e.spec_pileup), std::end(e.spec_pileup), 0.0f);
    std::vector<double> pile(kChannels, 0.0);

    const double k = 1e-6 * (static_cast<double>(e.pileup_rate_kcps) * 1000.0) * e.pileup_tau_us / total;
    const int cl = e.energy_channel(e.pileup_low_limit_kev);
    const bool continuum = e.pileup_low_limit_kev > 0;
    const int top = std::min(e.work_last_channel - 1, kChannels - 1);

    for (int i = 1; i <= top; ++i) {
        const double a = k * s[i];
        const double a_low = k * e.pileup_low_factor * s[i];
        for (int j = 1; j <= top; ++j) {
            const double d = a * s[j];
            if (d > 1e-10) {
                s[i] += d;
                pile[i] -= d;
                // The sum of two photons lies at channel i + j (channel c holds offset + c × gain
                // and the offset is not doubled by the pile-up of a zero-offset spectrum).
                const long sum = static_cast<long>(i) + j;
                if (sum < L - 1) {
                    s[sum] -= d;
                    pile[sum] += d;
                }
                const double t = (k * s[j] + a) * d * 2.0;
                s[i] += t;
                pile[i] -= t;
                const long t1 = sum + j, t2 = sum + i;
                if (t1 < L - 1) {
                    const double v = 2.0 * d * k * s[j];
                    s[t1] -= v;
                    pile[t1] += v;
                }
                if (t2 < L - 1) {
                    const double v = 2.0 * d * a;
                    s[t2] -= v;
                    pile[t2] += v;
                }
            }
            if (continuum && j < cl) {
                const double c = a_low * s[j];
                if (c >= 1) {
                    s[i] += c;
                    pile[i] -= c;
                    for (long x = i; x <= static_cast<long>(i) + j && x < L - 1; ++x) {
                        s[x] -= c / j;
                        pile[x] += c / j;
                    }
                }
            }
        }
    }
    for (int c = 0; c < kChannels; ++c) e.spec_pileup[c] = static_cast<float>(pile[c]);
}

// Strongest sum peak per energy window: peak_channel, pileup_heights and pileup_energies.
void PileupRun::StrongestSumPeaks()
{
    const int limit = e.work_last_channel - 10;
    const float window_top_kev[7] = {0.4f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 10.0f};
    int upper[9] = {};
    for (int w = 1; w <= 7; ++w) upper[w] = std::min<int>(e.energy_channel(window_top_kev[w - 1]), limit);
    upper[8] = limit;
    long start = e.energy_channel(0.35f);
    double start_height = -1.0;
    for (int w = 1; w <= 8; ++w) {
        double h = start_height;
        int pc = 0;
        const int end = std::min(upper[w], kChannels - 1);
        for (long c = std::max(start, 1L); c <= end; ++c)
            if (e.spec_pileup[c] >= 1.0f && e.spec_pileup[c] > h) {
                h = e.spec_pileup[c];
                pc = static_cast<int>(c);
            }
        int fwhm = 0;
        if (pc > 0) {
            fwhm = detail::round_even(e.halbwertsb(e.channel_energy(pc)));
            if (pc == end) {
                const long ext = std::min<long>(static_cast<long>(pc) + fwhm, kChannels - 1);
                for (long c = end + 1; c <= ext; ++c)
                    if (e.spec_pileup[c] > h) {
                        h = e.spec_pileup[c];
                        pc = static_cast<int>(c);
                    }
                fwhm = detail::round_even(e.halbwertsb(e.channel_energy(pc)));
            }
        }
        peak_channel[w] = pc;
        e.pileup_heights[w] = pc > 0 ? h : -1.0;
        e.pileup_energies[w] = pc > 0 ? e.channel_energy(pc) : 0.0f;
        start = end + 1;
        if (pc > 0 && static_cast<long>(pc) + fwhm >= end) start = static_cast<long>(pc) + fwhm;
        start_height = ((w == 6 || w == 7) && pc > 0) ? h / 4.0 : -1.0;
    }
}

// Scales spec_pileup down where it would take more than the spectrum can give: no sum peak
// may bring the spectrum below its background less the noise, and where below 0.6 keV it
// exceeds the spectrum up to q times (q > 1.2), it is divided by q - 0.2.
void PileupRun::LimitToSpectrum()
{
    double f = 1.0;
    for (int w = 1; w <= 8; ++w) {
        const int c = peak_channel[w];
        if (c < 1 || c > e.work_last_channel - 2 || c + 2 >= kChannels) continue;
        const double m = std::max(0.0, (static_cast<double>(e.spec_work[c - 1]) + e.spec_work[c] + e.spec_work[c + 1]) / 3.0);
        const double b = std::min<double>(m, e.background_at(c + 2));
        double t = 0;
        if (b > 100) t = b - 3.0 * std::sqrt(b);
        else if (b > 10) t = b - 2.0 * std::sqrt(b);
        else if (b > 0) t = b - std::sqrt(b);
        if (m - e.spec_pileup[c] < t && e.spec_pileup[c] > 0) f = std::min(f, (m - t) / e.spec_pileup[c]);
    }
    if (f < 1.0)
        for (float& v : e.spec_pileup) v = static_cast<float>(v * f);

    const int c06 = std::min<int>(e.energy_channel(0.6f), kChannels - 1);
    double q = 0;
    for (int c = 1; c <= c06; ++c)
        if (e.spec_pileup[c] > 0 && e.spec_work[c] > 0 && e.spec_pileup[c] > e.spec_work[c])
            q = std::max<double>(q, static_cast<double>(e.spec_pileup[c]) / e.spec_work[c]);
    if (q > 1.2)
        for (float& v : e.spec_pileup) v = static_cast<float>(v / (q - 0.2));
}

// A sum peak that does not stand out of the background's noise has no energy.
void PileupRun::DropWeakSumPeaks()
{
    for (int w = 1; w <= 8; ++w) {
        const int c = peak_channel[w];
        if (c < 0 || c >= kChannels || e.pileup_energies[w] == 0) continue;
        const double bg = std::max(0.0f, e.background_at(c));
        if (e.spec_pileup[c] < 1.7 * std::sqrt(bg)) e.pileup_energies[w] = 0;
    }
}

// Corrected spectrum into spec_net: the pile-up removed, never below the background floor; a
// deficit at the floor is made up from the next channels above while they stay above it.
void PileupRun::CorrectedSpectrum()
{
    std::vector<double> r(e.spec_work, e.spec_work + kChannels);
    std::vector<double> deficit(kChannels, 0.0);
    for (int c = 1; c <= L - 1; ++c) {
        const double bg = e.background_at(c);
        const double g = bg - std::sqrt(std::max(0.0, bg));
        if (e.spec_work[c] <= g) {
            r[c] = e.spec_work[c];
            continue;
        }
        const double v = static_cast<double>(e.spec_work[c]) - e.spec_pileup[c];
        if (v <= g) {
            r[c] = g;
            deficit[c] = g - v;
            continue;
        }
        r[c] = v;
        if (c > 10)
            for (int x = c - 5; x < c; ++x)
                if (deficit[x] > 0 && r[c] - deficit[x] > g) {
                    r[c] -= deficit[x];
                    deficit[x] = 0;
                }
    }
    for (int c = 0; c < kChannels; ++c) e.spec_net[c] = static_cast<float>(r[c]);
}

// The result by mode: the pile-up spectrum (mode < 2) or the corrected one into spec_second;
// mode 3 also puts the corrected spectrum in place of spec_work.
void PileupRun::StoreResults()
{
    if (mode < 2)
        std::memcpy(e.spec_second, e.spec_pileup, sizeof(e.spec_second));
    else
        std::memcpy(e.spec_second, e.spec_net, sizeof(e.spec_second));
    if (mode == 3) {
        std::memcpy(e.spec_work, e.spec_net, sizeof(e.spec_work));
        e.pileup_applied = true;
    }
}

}  // namespace

void Engine::SMART_PILEUP_CORRECTION_P(int mode)
{
    if (bkg_optimising) return;
    if (pileup_applied) {
        std::memcpy(spec_second, mode == 1 ? spec_pileup : spec_work, sizeof(spec_second));
        return;
    }
    PileupRun run{*this, mode};
    run.L = detail::clamp_int(spectrum_last_channel, 0, kChannels - 1);
    get_work_region();
    if (!run.CountedSpectrum()) return;
    run.PileupSpectrum();
    run.StrongestSumPeaks();
    run.LimitToSpectrum();
    run.DropWeakSumPeaks();
    run.CorrectedSpectrum();
    run.StoreResults();
}

void Engine::host_pileup_correction(int mode)
{
    if (mode == 3 && !pileup_applied && !bkg_optimising) std::memcpy(spec_before_pileup, spec_work, sizeof(spec_work));
    SMART_PILEUP_CORRECTION_P(mode);
}

void Engine::GET_PILEUP_ENERGIES_P(float out[5]) const
{
    if (!out) return;
    float energy[9];
    double height[9];
    std::copy(std::begin(pileup_energies), std::end(pileup_energies), energy);
    std::copy(std::begin(pileup_heights), std::end(pileup_heights), height);
    for (int w = 6; w <= 8; ++w) {
        if (energy[w] == 0) continue;
        int slot = 0;
        for (int s = 5; s >= 1; --s)
            if (energy[s] == 0) {
                slot = s;
                break;
            }
        if (slot == 0) {
            for (int s = 1; s <= 5; ++s)
                if (height[s] < height[w] && (slot == 0 || height[s] < height[slot])) slot = s;
        }
        if (slot == 0) continue;
        energy[slot] = energy[w];
        height[slot] = height[w];
        energy[w] = 0;
    }
    // Sort the non-zero energies ascending; zeros keep their places.
    std::vector<int> places;
    std::vector<float> values;
    for (int s = 1; s <= 5; ++s)
        if (energy[s] != 0) {
            places.push_back(s);
            values.push_back(energy[s]);
        }
    std::sort(values.begin(), values.end());
    for (size_t i = 0; i < places.size(); ++i) energy[places[i]] = values[i];
    for (int s = 1; s <= 5; ++s) out[s - 1] = energy[s];
}

void SET_PILEUP_CORRECTION_PARAMETERS_P(float rate_cps, float tau_us, float low_limit_kev,
                                        float low_factor)
{
    engine().SET_PILEUP_CORRECTION_PARAMETERS_P(rate_cps, tau_us, low_limit_kev, low_factor);
}
void SMART_PILEUP_CORRECTION_P(int mode) { engine().host_pileup_correction(mode); }
void SET_ALWAYS_magicID_PILEUP_CORRECTION_P() { engine().SET_ALWAYS_magicID_PILEUP_CORRECTION_P(); }
void RESET_ALWAYS_magicID_PILEUP_CORRECTION_P() { engine().RESET_ALWAYS_magicID_PILEUP_CORRECTION_P(); }
void SET_PILE_UP_RECONSTRUCTION_P(int mode) { engine().SET_PILE_UP_RECONSTRUCTION_P(mode); }
void GET_PILEUP_ENERGIES_P(float out[5]) { engine().GET_PILEUP_ENERGIES_P(out); }

}  // namespace orvane
