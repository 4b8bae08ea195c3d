// Line model of the spectrum simulation. Arithmetic is done in double and rounded to float
// where the program keeps a value in single precision, so that results match its tables.
#include "simulation/simulation_physics.h"

#include <cmath>

namespace orvane::sim {

namespace {

// Edge positions in the 16-entry edge array.
constexpr int kEdgeK = 0;
// Within the L and M shells the index runs opposite to the subshell number: L3 sits at 1 and L1 at
// 3. A subshell number therefore can't be used directly as an index into the edge array.
constexpr int kEdgeL3 = 1;
constexpr int kEdgeL2 = 2;
constexpr int kEdgeL1 = 3;
constexpr int kEdgeM5 = 4;
constexpr int kEdgeM4 = 5;
constexpr int kEdgeM3 = 6;
constexpr int kEdgeM2 = 7;
constexpr int kEdgeM1 = 8;
// Position 9 holds N7, so the N edges start one place before this constant.
constexpr int kEdgeN6 = 10;

// Normalises rows [first, last] to their largest intensity. The maximum is kept as a float,
// as the program does; rows without energy or intensity are cleared. Nothing changes when
// the maximum is not positive (a family below its edge keeps its zeros).
void NormaliseRows(LineFamilyTable& out, int first, int last)
{
    // Dividing by a maximum rounded to float can leave the strongest row a few parts in 10^8 away
    // from exactly 1. Comparisons with 1.0 need a tolerance.
    float m = 0.0f;
    for (int r = first; r <= last; ++r)
        if (out[r].intensity > m) m = static_cast<float>(out[r].intensity);
    // Also keeps the division below from ever seeing a zero divisor.
    if (m <= 0.0f) return;
    for (int r = first; r <= last; ++r) {
        if (out[r].energy == 0.0 || out[r].intensity == 0.0)
            out[r].intensity = 0.0;
        else
            out[r].intensity = out[r].intensity / m;
    }
}

// Copies consecutive slots to consecutive rows and scales only the intensity. With factor 0 the
// rows keep their energies, so they still get a FWHM for their position. Neither index is checked:
// firstSlot + count must stay within 29 and firstRow + count within 13.
void TakeSlots(const LineValueTable& lines, int firstSlot, int firstRow, int count, double factor,
               LineFamilyTable& out)
{
    for (int k = 0; k < count; ++k) {
        out[firstRow + k].energy = lines[firstSlot + k].energy;
        out[firstRow + k].intensity = lines[firstSlot + k].intensity * factor;
    }
}

// Factor that every family of an element gets (light elements).
double AllFamiliesFactor(int z, bool nov2012)
{
    // The two tables aren't interchangeable: Z = 4 gets 12 here and 20000 in the earlier model.
    if (nov2012) {
        switch (z) {
        case 4: return 12.0;
        case 5: return 2.5;
        case 6: return 1.09;
        case 7: return 0.28;
        case 8: return 0.349;
        case 9: case 10: case 11: case 12: case 13: return 0.737;
        case 14: return 0.92;
        default: return 1.0;
        }
    }
    switch (z) {
    case 4: return 20000.0;
    case 5: return 180.0;
    case 6: return 4.0;
    case 7: return 0.5;
    default: return 1.0;
    }
}

// Applied on top of AllFamiliesFactor, not instead of it: for Z = 14 in the 2012 model the L
// family gets 0.92 * 10 = 9.2.
double LFamilyFactor(int z, bool nov2012)
{
    if (nov2012) {
        switch (z) {
        case 14: return 10.0;
        case 15: return 3.0;
        case 16: return 2.5;
        case 17: return 2.5;
        case 18: return 1.0;
        case 19: return 0.13;
        case 20: return 0.49;
        case 21: return 0.61;
        case 22: return 0.75;
        case 23: return 0.8;
        case 24: return 0.93;
        case 25: return 0.92;
        case 26: case 27: return 0.95;
        case 28: return 0.96;
        default: break;
        }
        // Falls linearly from 0.93 at Z = 80 to 0.50 at Z = 90, where it meets the constant used
        // from Z = 91 on.
        if (z >= 80 && z <= 90) return 4.37 - 0.043 * z;
        if (z >= 91) return 0.5;
        return 1.0;
    }
    switch (z) {
    case 14: return 5000.0;
    case 15: return 10000.0;
    case 16: return 27000.0;
    case 17: return 180.0;
    case 18: return 5.0;
    default: return 1.0;
    }
}

// Elements outside the listed ranges get 1.0, so in the 2012 model Z = 60 to 68 and everything
// from 77 up are left unscaled.
double MFamilyFactor(int z, bool nov2012)
{
    if (nov2012) {
        switch (z) {
        case 36: case 37: case 38: case 39: case 40: return 50.0;
        case 41: return 12.0;
        case 42: return 4.0;
        case 43: return 1.44;
        case 44: return 1.14;
        case 45: return 0.0625;
        case 46: return 0.3;
        case 47: return 0.1;
        case 48: return 0.13;
        case 49: return 0.17;
        case 50: return 0.25;
        case 51: return 0.2;
        case 52: return 0.41;
        case 53: return 0.77;
        case 54: return 0.27;
        case 55: return 0.85;
        case 56: return 0.86;
        case 57: return 0.88;
        case 58: return 0.89;
        case 59: return 0.91;
        default: break;
        }
        if (z >= 69 && z <= 76) return 0.7;
        return 1.0;
    }
    switch (z) {
    case 36: return 5000.0;
    case 37: return 10000.0;
    case 38: return 27000.0;
    case 39: return 60000.0;
    case 40: return 27000.0;
    case 41: return 1800.0;
    case 42: return 240.0;
    case 43: return 60.0;
    case 44: return 25.0;
    case 45: return 0.9;
    case 46: return 3.0;
    case 47: return 0.5;
    default: return 1.0;
    }
}

// N lines of heavy elements, 2012 model only.
double NFamilyFactor(int z)
{
    // Has no model switch of its own; LineFamilyIntensity calls it only when the 2012 model is
    // selected.
    switch (z) {
    case 73: return 0.003;
    case 74: return 0.004;
    case 75: return 0.006;
    case 76: return 0.011;
    case 77: return 0.014;
    case 78: case 79: case 80: return 0.01;
    case 81: return 0.02;
    case 82: return 0.06;
    case 83: return 0.08;
    case 84: return 0.14;
    case 85: return 0.15;
    case 86: return 0.16;
    case 87: return 0.17;
    case 88: return 0.18;
    case 89: return 0.19;
    default: break;
    }
    if (z >= 90 && z <= 95) return 0.2;
    return 1.0;
}

}  // namespace

float DetectorFwhm(float energyKeV, float noiseTermEv)
{
    if (noiseTermEv < 0.0f) return -noiseTermEv;
    const double n = noiseTermEv;
    // At 5.9 keV with 55 eV noise this is sqrt(14986 + 3025), about 134 eV. At energy 0 only the
    // noise term remains, which is why empty table rows carry 55 with the default setting.
    return static_cast<float>(std::sqrt(2.54 * energyKeV * 1000.0 + n * n));
}

float IonisationTerm(float e0, float ec, int subshell)
{
    const double e0Used = e0 > 0.0f ? e0 : 100.0;
    // Keeps the logarithm's argument above zero and the division defined.
    if (e0Used <= ec || ec <= 0.0f) return 0.0f;
    // The exponential of the logarithm is the power 1.67. With E0 = 20 and Ec = 10 the base is 1,
    // so the result is just the weight, 2.03 for L3.
    const double t = std::exp(1.67 * std::log(e0Used / ec - 1.0));
    double weight = 0.0;
    switch (subshell) {
    case 1: weight = 0.89; break;
    case 2: weight = 1.04; break;
    case 3: weight = 2.03; break;
    default: break;
    }
    return static_cast<float>(t * weight);
}

float CascadeFactor(float e0, EdgeSpan edges, CosterKronigSpan ck, int subshell)
{
    const double f13 = ck[0];
    const double f12 = ck[1];
    const double f23 = ck[2];
    const double q1 = IonisationTerm(e0, edges[kEdgeL1], 1);
    const double q2 = IonisationTerm(e0, edges[kEdgeL2], 2);
    const double q3 = IonisationTerm(e0, edges[kEdgeL3], 3);
    double result = 1.0;
    if (subshell == 2) {
        // The test on q2 guards the division, as an unknown L2 edge makes q2 zero. E0 = 0 has to
        // be let through separately, because IonisationTerm counts it as 100 keV while the plain
        // comparison would fail.
        if ((e0 > edges[kEdgeL2] || e0 == 0.0f) && q2 > 0.0) result = 1.0 + f12 * q1 / q2;
    } else if (subshell == 3) {
        // L1 vacancies reach L3 directly (f13) or by way of L2 (f12 * f23), L2 vacancies by f23.
        // With f12 = 0.2, f23 = 0.1, f13 = 0.3 and q1, q2, q3 = 1, 2, 4 the factor is 1 + (0.2 +
        // 0.32) / 4 = 1.13.
        if ((e0 > edges[kEdgeL3] || e0 == 0.0f) && q3 > 0.0)
            result = 1.0 + (f23 * q2 + (f12 * f23 + f13) * q1) / q3;
    }
    return static_cast<float>(result);
}

float FluorescenceYield(int shell, int z)
{
    if (z < 1) return 0.0f;
    const double zd = z;
    // The fits give x, the fourth root of omega / (1 - omega), not the yield itself.
    double x = 0.0;
    switch (shell) {
    case 1:
        x = 0.0455 + 0.0305564 * zd + 4.108e-7 * zd * zd * zd;
        break;
    case 2:
        if (z <= 41)
            x = 0.0095882 * zd + 4.948e-5 * zd * zd;
        else if (z <= 50)
            x = 0.010084 * zd + 3.649e-5 * zd * zd;
        else
            x = 0.010054 * zd + 3.654e-5 * zd * zd;
        break;
    case 3:
        // This fit is negative up to Z = 20; the fourth power below still turns it into a yield
        // that isn't negative.
        x = 0.012011 * zd - 0.234926 - 2.89e-5 * zd * zd;
        break;
    default:
        return 0.0f;
    }
    // Inverts the fit and keeps omega below 1 before the corrections. For K at Z = 30, x is about
    // 0.973 and omega 0.473, which the 1.02 below raises to 0.482.
    const double x4 = x * x * x * x;
    float omega = static_cast<float>(x4 / (x4 + 1.0));
    switch (shell) {
    case 1:
        omega = static_cast<float>(omega * 1.02);
        break;
    case 2:
        if (z >= 34 && z <= 43)
            omega = static_cast<float>(omega * 1.1);
        else if (z >= 44 && z <= 47)
            omega = static_cast<float>(omega * 1.18);
        else if (z >= 48 && z <= 78)
            omega = static_cast<float>(omega * 1.1);
        break;
    // Other shell numbers have already returned, so default can only mean shell 3.
    default: {  // shell 3
        omega = static_cast<float>(omega * 0.15637 / 0.348);
        double f = 1.0;
        // The order of the tests matters, since each one relies on the earlier ones having taken
        // the lower Z. Above 83 the factor stays 1.
        if (z <= 73) f = 1.06;
        else if (z == 74) f = 1.13;
        else if (z == 75) f = 1.39;
        else if (z == 76) f = 1.25;
        else if (z <= 78) f = 1.1;
        else if (z <= 81) f = 1.06;
        else if (z <= 83) f = 1.02;
        if (f != 1.0) omega = static_cast<float>(omega * f);
        break;
    }
    }
    return omega;
}

void SynthesizeLineFamily(const LineValueTable& lines, int family, float e0, EdgeSpan edges,
                          YieldSpan yields, CosterKronigSpan ck,
                          const LineModelSettings& settings, LineFamilyTable& out)
{
    // Clearing first gives unused rows, unknown families and family 4 without the 2012 model their
    // zeros.
    out.fill(LineFamilyRow{});
    switch (family) {
    case kFamilyK: {
        const bool belowEdge = e0 != 0.0f && e0 < edges[kEdgeK];
        TakeSlots(lines, 1, 0, 5, belowEdge ? 0.0 : 1.0, out);
        NormaliseRows(out, 0, 4);
        break;
    }
    case kFamilyL: {
        // No separate edge test is needed for L: a subshell whose edge lies above E0 gets a zero
        // term. An unknown edge (0) also removes its lines here, whereas the M family leaves such
        // lines in.
        const double q1 = IonisationTerm(e0, edges[kEdgeL1], 1);
        const double q2 = IonisationTerm(e0, edges[kEdgeL2], 2);
        const double q3 = IonisationTerm(e0, edges[kEdgeL3], 3);
        const double c1 = CascadeFactor(e0, edges, ck, 1);
        const double c2 = CascadeFactor(e0, edges, ck, 2);
        const double c3 = CascadeFactor(e0, edges, ck, 3);
        // Yields are indexed L3, L2, L1 as 2, 3, 4, the reverse of the subshell numbers. The three
        // groups are normalised together, so their relative strengths survive.
        TakeSlots(lines, 7, 0, 5, q3 * yields[2] * c3, out);
        TakeSlots(lines, 12, 5, 3, q2 * yields[3] * c2, out);
        TakeSlots(lines, 15, 8, 4, q1 * yields[4] * c1, out);
        NormaliseRows(out, 0, 11);
        break;
    }
    case kFamilyM: {
        // Vacancy edge of slots 20..28.
        static constexpr int kVacancy[9] = {kEdgeM5, kEdgeM5, kEdgeM4, kEdgeM3, kEdgeM2,
                                            kEdgeM1, kEdgeM5, kEdgeM3, kEdgeM3};
        for (int k = 0; k < 9; ++k) {
            out[k].energy = lines[20 + k].energy;
            out[k].intensity = lines[20 + k].intensity;
            const float edge = edges[kVacancy[k]];
            // An edge of 0 or an E0 of 0 means not known, and the line then stays.
            if (edge != 0.0f && e0 != 0.0f && e0 < edge) out[k].intensity = 0.0;
        }
        NormaliseRows(out, 0, 8);
        break;
    }
    case kFamilyN:
        if (settings.nov2012Model) {
            // The N lines occupy the K slots 1 to 5, so the caller must have filled them with N
            // values for this family.
            const bool belowEdge = e0 != 0.0f && e0 < edges[kEdgeN6];
            TakeSlots(lines, 1, 0, 5, belowEdge ? 0.0 : 1.0, out);
            NormaliseRows(out, 0, 4);
        }
        break;
    default:
        break;
    }
    // Runs over all 13 rows, whatever the family.
    for (auto& row : out)
        row.fwhm = DetectorFwhm(static_cast<float>(row.energy), settings.noiseTermEv);
}

float LineFamilyIntensity(float e0, float ec, int family, int z,
                          const LineModelSettings& settings)
{
    if (z == 0) return 0.0f;
    const bool nov2012 = settings.nov2012Model;
    double intensity = 0.0;
    // Unlike in the line table, E0 = 0 isn't replaced by 100 keV here and gives intensity 0.
    if (e0 > ec && ec > 0.0f) {
        intensity = std::exp(0.67 * std::log(static_cast<double>(e0) / ec - 1.0))
                    / (static_cast<double>(z) * z);
        double familyFactor = 1.0;
        if (family == kFamilyL) {
            if (ec > 0.9) familyFactor = 2.7;
            else if (ec < 0.6) familyFactor = 2.0;
            else familyFactor = 1.3;
        } else if (family == kFamilyM) {
            // The middle branch joins its neighbour at 1.8 keV: 10.625 * 1.8 - 9.125 = 10. At 1.0
            // keV it meets the 1.5 below.
            if (ec > 1.8) familyFactor = 10.0;
            else if (ec > 1.0) familyFactor = 10.625 * ec - 9.125;
            else if (ec >= 0.7) familyFactor = 1.5;
            else familyFactor = 4.0;
        }
        intensity *= familyFactor;
        // FluorescenceYield returns 0 for shell 4, so the N family needs this fixed yield, and
        // without the 2012 model its intensity becomes zero.
        if (family == kFamilyN && nov2012)
            intensity *= 0.06;
        else
            intensity *= FluorescenceYield(family, z);
    }
    intensity *= 1084208.81787;
    // The element factors multiply: an L family gets the general factor and its own.
    intensity *= AllFamiliesFactor(z, nov2012);
    if (family == kFamilyL) intensity *= LFamilyFactor(z, nov2012);
    if (family == kFamilyM) intensity *= MFamilyFactor(z, nov2012);
    if (family == kFamilyN && nov2012) intensity *= NFamilyFactor(z);
    return static_cast<float>(intensity);
}

}  // namespace orvane::sim
