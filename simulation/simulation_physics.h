// Line model of the spectrum simulation: detector resolution, the relative line table of
// one line family (K, L, M or the N lines of heavy elements) with L-subshell ionisation and
// Coster-Kronig transfer, fluorescence yields, and the absolute intensity factor of a family
// with its empirical per-element factors. Two model versions exist side by side: the 2012
// model (the default) and the earlier one.
//
// Units: energies in keV, peak widths (FWHM) in eV. Stateless free functions; every input
// that the program keeps program-wide is a parameter, so the caller only gathers them.
#pragma once

#include <array>
#include <span>

namespace orvane::sim {

// Program-wide settings the line model reads.
struct LineModelSettings {
    // Electronic-noise term of the resolution formula in eV; negative = fixed FWHM of
    // -noiseTermEv for every energy.
    float noiseTermEv = 55.0f;
    // true selects the 2012 model (N lines of heavy elements, the 2012 factor tables).
    bool nov2012Model = true;
};

// One line of a line-value table: energy (keV, 0 = no line) and relative intensity in the
// scale of the line-intensity table.
struct LineValue {
    double energy = 0.0;
    double intensity = 0.0;
};

// Line values of one element by slot 0..28 (slot numbers of the element's line table):
//   1-5   K:  K_ALPHA1, K_ALPHA2, K_BETA1, K_BETA2, K_BETA3 (or the N lines, family 4)
//   7-11  L3: L_ALPHA1, L_ALPHA2, L_BETA2_15, L_BETA2_15, L_BETA6
//   12-14 L2: L_BETA1, L_GAMMA1, L_ETA
//   15-18 L1: L_BETA3, L_BETA4, L_GAMMA2, L_GAMMA3
//   20-28 M:  M_ALPHA1_2, M_ALPHA1_2, M_BETA, M_GAMMA, M_N4_M2, M_N3_M1, M_Z2, M_O4_M3,
//             M_N1_M3
// Slots 0, 6 and 19 are not used.
using LineValueTable = std::array<LineValue, 29>;

// One row of a synthesised line family: energy (keV), intensity relative to the family's
// strongest line, and FWHM (eV).
struct LineFamilyRow {
    double energy = 0.0;
    double intensity = 0.0;
    double fwhm = 0.0;
};
// A family uses rows 0..4 (K, N), 0..11 (L) or 0..8 (M); the other rows carry only a FWHM.
using LineFamilyTable = std::array<LineFamilyRow, 13>;

// Edge energies in keV in the order K, L3, L2, L1, M5, M4, M3, M2, M1, N7, N6, N5, N4, N3,
// N2, N1; 0 = not known.
using EdgeSpan = std::span<const float, 16>;
// Fluorescence yields, index 1..5 used: 1 K, 2 L3, 3 L2, 4 L1, 5 M.
using YieldSpan = std::span<const float, 6>;
// Coster-Kronig factors: [0] f13, [1] f12, [2] f23.
using CosterKronigSpan = std::span<const float, 3>;

// Line families.
inline constexpr int kFamilyK = 1;
inline constexpr int kFamilyL = 2;
inline constexpr int kFamilyM = 3;
inline constexpr int kFamilyN = 4;

inline double Sqr(double x) { return x * x; }

// FWHM in eV of a line at energyKeV: sqrt(2.54 * E[eV] + noise^2), or -noiseTermEv for
// every energy when noiseTermEv < 0.
float DetectorFwhm(float energyKeV, float noiseTermEv);

// Ionisation term (U - 1)^1.67 times the weight of L subshell 1 (L1), 2 (L2) or 3 (L3),
// U = E0 / Ec. E0 <= 0 counts as 100 keV. 0 when U <= 1 or Ec <= 0; weight 0 for
// another subshell number.
float IonisationTerm(float e0, float ec, int subshell);

// Coster-Kronig cascade factor (>= 1) of L subshell 2 or 3; 1 for subshell 1 and any other
// value. E0 = 0 means "not given" (100 keV).
float CascadeFactor(float e0, EdgeSpan edges, CosterKronigSpan ck, int subshell);

// Fluorescence yield from a fit in Z for shell 1 (K), 2 (L) or 3 (M) with its per-element
// corrections. 0 for another shell and for Z < 1.
float FluorescenceYield(int shell, int z);

// Fills `out` with the line table of `family` (1 K, 2 L, 3 M, 4 N) from `lines`: relative
// intensities normalised to the family's strongest line, lines whose vacancy edge lies above
// E0 set to 0 (E0 = 0: not given), and every row's FWHM. Family 4 gives zero intensities
// unless the 2012 model is selected; an unknown family gives zero intensities.
void SynthesizeLineFamily(const LineValueTable& lines, int family, float e0, EdgeSpan edges,
                          YieldSpan yields, CosterKronigSpan ck,
                          const LineModelSettings& settings, LineFamilyTable& out);

// Absolute intensity factor of a family from overvoltage, atomic number, fluorescence yield
// and the per-element factors of the selected model. Ec is the family's reference edge
// (K edge, L3, M5 or N7 for families 1..4). 0 when Z = 0, E0 <= Ec or Ec <= 0, and for
// family 4 without the 2012 model.
float LineFamilyIntensity(float e0, float ec, int family, int z,
                          const LineModelSettings& settings);

// Truncation toward zero of a channel position, bounded so that absurd widths cannot
// overflow the conversion; NaN gives 0.
inline long long TruncIndex(double x)
{
    if (!(x == x)) return 0;
    if (x > 1e12) return 1000000000000LL;
    if (x < -1e12) return -1000000000000LL;
    return static_cast<long long>(x);
}

}  // namespace orvane::sim
