// Rule-based identification: candidate elements per peak of the working spectrum from an
// energy window around the peak, plausibility rules on companion lines and excitation, the
// wavelength-dispersive variant with its own background regions, and the element list a
// host reads back. Forbidden and wished marks persist until reset.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

namespace {

// Atomic-data record slots of the principal and secondary lines.
constexpr int kSlotKAlpha1 = 10, kSlotKBeta1 = 12;
constexpr int kSlotLAlpha1 = 15, kSlotLBeta215 = 17, kSlotLBeta1 = 20;
constexpr int kSlotMAlpha = 27, kSlotMZeta = 28, kSlotMBeta = 29;

bool in_window(float e, double lo, double hi) { return e > 0 && e >= lo && e <= hi; }

// E0 / edge reaches `ratio`; an edge <= 0 (shell not in the table) is never excited.
bool excited(double e0, double edge, double ratio) { return edge > 0 && e0 / edge >= ratio; }

}  // namespace

void Engine::ELEMENT_autoID_RESET_P()
{
    std::fill(std::begin(autoid_forbidden), std::end(autoid_forbidden), false);
    std::fill(std::begin(autoid_wished), std::end(autoid_wished), false);
    std::fill(std::begin(autoid_wished_fixed), std::end(autoid_wished_fixed), false);
}

void Engine::ELEMENT_autoID_SET_FORBIDDEN_P(int from, int to)
{
    if (to < from) return;
    for (long z = std::max(from, 1); z <= std::min(to, 100); ++z)
        if (!autoid_wished[z]) autoid_forbidden[z] = true;
}

void Engine::ELEMENT_autoID_SET_WISHED_P(int from, int to)
{
    bool fixed = true;
    if (from < 0 || to < 0) {
        // INT_MIN has no absolute value: it lies outside 1..100 whatever its sign.
        from = from == std::numeric_limits<int>::min() ? 0 : std::abs(from);
        to = to == std::numeric_limits<int>::min() ? 0 : std::abs(to);
        fixed = false;
    }
    if (to < from) return;
    for (long z = std::max(from, 1); z <= std::min(to, 100); ++z) {
        autoid_wished[z] = true;
        autoid_wished_fixed[z] = fixed;
        autoid_forbidden[z] = false;
    }
}

void Engine::assign_peak_candidates(int tolerance_factor)
{
    const PeakList& p = autoid_peaks;
    const int count = std::clamp(p.count, 0, kMaxPeaks);
    for (int i = 1; i <= count; ++i) {
        int* cand = peak_candidates[i];
        cand[1] = cand[2] = cand[3] = 0;
        const double e = static_cast<double>(p.position[i]) * energy_gain + energy_offset;
        if (!(e > 0.09)) continue;  // also a NaN energy
        double t;
        if (gain_was_negative) {
            t = e < 2.5 ? 0.005 : 0.01;
        } else if (tolerance_factor == 0) {
            t = 0.025;
        } else {
            t = e < 2.5 ? 0.025 : e < 4.0 ? 0.03 : 0.05;
            if (tolerance_factor > 1) t = tolerance_factor * t * 0.75;
        }
        if (e > 8.0) t *= 2;
        const double lo = e - t, hi = e + t;

        for (int z = 1; z <= kMaxZ; ++z) {
            if (autoid_forbidden[z] || (!window_present && z < 11)) continue;
            const float* v = atom_data[z].v;
            if ((thin_film_mode || z < 73) && in_window(v[kSlotKAlpha1], lo, hi)) cand[1] = z;
            if (in_window(v[kSlotLAlpha1], lo, hi)) cand[2] = z;
            if (in_window(v[kSlotMAlpha], lo, hi)) cand[3] = z;
        }
        if (gain_was_negative && cand[1] == 0 && cand[2] == 0 && cand[3] == 0) {
            for (int z = 1; z <= kMaxZ; ++z) {
                if (autoid_forbidden[z]) continue;
                const float* v = atom_data[z].v;
                if (cand[1] == 0 && (thin_film_mode || z < 73) && in_window(v[kSlotKBeta1], lo, hi)) cand[1] = z;
                if (cand[2] == 0 && (in_window(v[kSlotLBeta1], lo, hi) || in_window(v[kSlotLBeta215], lo, hi)))
                    cand[2] = z;
                if (cand[3] == 0 && (in_window(v[kSlotMBeta], lo, hi) || in_window(v[kSlotMZeta], lo, hi)))
                    cand[3] = z;
            }
        }
    }
}

void Engine::check_peak_candidates()
{
    const double e0 = beam_energy;
    if (e0 == 0 || !std::isfinite(e0)) return;
    const PeakList& p = autoid_peaks;
    const int count = std::clamp(p.count, 0, kMaxPeaks);
    const double ew = channel_energy(work_first_channel);
    auto covered = [&](double x) {
        for (int j = 1; j <= count; ++j)
            if (channel_energy(p.left[j]) <= x && x <= channel_energy(p.right[j])) return true;
        return false;
    };
    auto covered_within = [&](double x) {
        const double t = x < 2.5 ? 0.025 : x < 4.0 ? 0.03 : 0.05;
        for (int j = 1; j <= count; ++j)
            if (channel_energy(p.left[j]) - t <= x && x <= channel_energy(p.right[j]) + t) return true;
        return false;
    };
    auto forbidden = [&](int z) { return z >= 1 && z <= 100 && autoid_forbidden[z]; };

    for (int i = 1; i <= count; ++i) {
        int* cand = peak_candidates[i];
        const int zk = std::abs(cand[1]), zl = std::abs(cand[2]), zm = std::abs(cand[3]);
        if (cand[1] >= 1) {
            if (zk < 5 || forbidden(zk) || (zk < 11 && !window_present)) {
                cand[1] = -zk;
            } else if (zk >= 30) {
                const double la = line_energy(zk, L_ALPHA1);
                if (ew <= la && !covered(la)) cand[1] = -zk;
            }
        }
        if (cand[2] >= 1) {
            if (forbidden(zl)) {
                cand[2] = -zl;
            } else {
                if ((thin_film_mode || zl < 73) && excited(e0, kant_energy(zl, 1), 1.2)) {
                    if (cand[1] != 0 || cand[3] != 0) cand[2] = -zl;
                }
                if (cand[2] > 0 && zl > 60) {
                    const double ma = line_energy(zl, M_ALPHA1_2);
                    if (ew <= ma && !covered(ma) && cand[1] != 0) cand[2] = -zl;
                }
                // L-beta1 lies 0.1-0.2 keV above L-alpha: often only a shoulder in the flank
                // between the L-alpha peak and the next one, outside both peaks' bounds. It
                // counts as seen within the energy tolerance a candidate line gets at a peak.
                if (cand[2] > 0 && zl >= 46 && zl <= 60 && !covered_within(line_energy(zl, L_BETA1)) &&
                    cand[1] != 0)
                    cand[2] = -zl;
            }
        }
        if (cand[3] >= 1) {
            if (forbidden(zm))
                cand[3] = -zm;
            // With its L3 shell excited the element would show its L lines: without them the
            // K or L candidate of the peak is the likelier one; with its L-alpha peak present
            // the M candidate is confirmed and stays.
            else if (excited(e0, kant_energy(zm, 2), 1.2) && (cand[1] != 0 || cand[2] != 0) &&
                     !covered(line_energy(zm, L_ALPHA1)))
                cand[3] = -zm;
        }
    }
}

void Engine::ELEMENT_autoID_P(int tolerance_factor)
{
    spectrum_fingerprint = 0;  // the spectrum handed again after an identification is new data
    if (gain_was_negative) {
        WDS_ELEMENT_autoID_P();
        return;
    }
    get_work_region();
    peak_search();
    autoid_peaks = peak_list;
    assign_peak_candidates(tolerance_factor);
    check_peak_candidates();

    if (magicid_switches[12]) {
        const int count = std::clamp(autoid_peaks.count, 0, kMaxPeaks);
        int si_peak = 0;
        bool zn = false, re = false;
        for (int i = 1; i <= count; ++i) {
            if (peak_candidates[i][1] == 14) si_peak = i;
            if (peak_candidates[i][1] == 30) zn = true;
            if (peak_candidates[i][2] == 75) re = true;
        }
        if (si_peak > 0 && zn && re && peak_candidates[si_peak][2] == 0) peak_candidates[si_peak][2] = 38;
    }
    for (int i = 1; i <= kListSize; ++i)
        std::fill(std::begin(element_list[i].series_work), std::end(element_list[i].series_work), 0.0f);
}

void Engine::WDS_ELEMENT_autoID_P()
{
    gain_was_negative = true;
    get_work_region();
    peak_search();
    autoid_peaks = peak_list;
    assign_peak_candidates(0);
    for (int i = 1; i <= kListSize; ++i)
        std::fill(std::begin(element_list[i].series_work), std::end(element_list[i].series_work), 0.0f);

    // Background regions at the lowest channel of every stretch of 140 channels, the next
    // stretch starting 250 channels past it. A stretch without a usable channel is passed
    // over; the extra region near the end is tried once.
    region_count = 0;
    const long wl = std::min<long>(work_last_channel, kChannels - 1);
    long c = std::max<long>(work_first_channel, 0);
    bool end_tried = false;
    while (c < wl && region_count < kMaxRegions) {
        long m = -1;
        float best = std::numeric_limits<float>::infinity();
        for (long x = c; x <= c + 139; ++x) {
            if (x <= 0 || x >= wl) continue;
            if (spec_work[x] < best) {
                best = spec_work[x];
                m = x;
            }
        }
        if (m < 0) {
            c += 140;
        } else {
            ++region_count;
            region_a[region_count] = static_cast<std::int32_t>(std::max<long>(m - 3, 1));
            region_b[region_count] = static_cast<std::int32_t>(std::min<long>(m + 3, kChannels - 2));
            region_c[region_count] = region_d[region_count] = 0;
            c = m + 250;
        }
        if (c >= wl && region_count < 2 && !end_tried) {
            end_tried = true;
            c = wl - 30;
        }
    }

    low_energy_linear = false;
    LINEAR_UNTERGRUND_P();
    std::copy(std::begin(spec_second), std::end(spec_second), std::begin(spec_background_smooth));
}

void Engine::ELEMENT_autoID_TRANSFER_BACK_P(std::int32_t& n, std::int32_t z[kListSize],
                                            std::int32_t series[kListSize], std::int32_t& peak_count,
                                            float peak_energy[kMaxPeaks], std::int32_t cand_k[kMaxPeaks],
                                            std::int32_t cand_l[kMaxPeaks], std::int32_t cand_m[kMaxPeaks]) const
{
    const int count = std::clamp(autoid_peaks.count, 0, kMaxPeaks);
    peak_count = count;
    std::int32_t lz[kListSize] = {}, ls[kListSize] = {};
    int ln = 0;
    // A Z already listed keeps its first series; beyond 30 distinct elements the last
    // entry is overwritten.
    auto append = [&](int zz, int s) {
        if (zz < 1 || zz > kMaxZ) return;
        for (int k = 0; k < ln; ++k)
            if (lz[k] == zz) return;
        const int at = ln < kListSize ? ln++ : kListSize - 1;
        lz[at] = zz;
        ls[at] = s;
    };
    for (int i = 1; i <= count; ++i) {
        const std::int32_t* cand = peak_candidates[i];
        if (peak_energy)
            peak_energy[i - 1] = static_cast<float>(static_cast<double>(autoid_peaks.position[i]) * energy_gain +
                                                    energy_offset);
        if (cand_k) cand_k[i - 1] = cand[1];
        if (cand_l) cand_l[i - 1] = cand[2];
        if (cand_m) cand_m[i - 1] = cand[3];
        for (int s = 1; s <= 3; ++s)
            if (cand[s] > 0) append(cand[s], s);
    }
    for (int zz = 1; zz <= kMaxZ; ++zz)
        if (autoid_wished[zz]) append(zz, 0);
    for (int k = 0; k < ln; ++k)
        if (ls[k] == 0) ls[k] = lz[k] < 33 ? 1 : lz[k] < 74 ? 2 : 3;
    n = ln;
    for (int k = 0; k < kListSize; ++k) {
        if (z) z[k] = lz[k];
        if (series) series[k] = ls[k];
    }
}

// ======== The program's engine ========

void ELEMENT_autoID_P(int tolerance_factor) { engine().ELEMENT_autoID_P(tolerance_factor); }
void WDS_ELEMENT_autoID_P() { engine().WDS_ELEMENT_autoID_P(); }
void ELEMENT_autoID_TRANSFER_BACK_P(std::int32_t& n, std::int32_t z[kListSize], std::int32_t series[kListSize],
                                    std::int32_t& peak_count, float peak_energy[kMaxPeaks],
                                    std::int32_t cand_k[kMaxPeaks], std::int32_t cand_l[kMaxPeaks],
                                    std::int32_t cand_m[kMaxPeaks])
{
    engine().ELEMENT_autoID_TRANSFER_BACK_P(n, z, series, peak_count, peak_energy, cand_k, cand_l, cand_m);
}
void ELEMENT_autoID_RESET_P() { engine().ELEMENT_autoID_RESET_P(); }
void ELEMENT_autoID_SET_FORBIDDEN_P(int from, int to) { engine().ELEMENT_autoID_SET_FORBIDDEN_P(from, to); }
void ELEMENT_autoID_SET_WISHED_P(int from, int to) { engine().ELEMENT_autoID_SET_WISHED_P(from, to); }

}  // namespace orvane
