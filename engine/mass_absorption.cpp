// Mass absorption coefficients (cm2/g) from a parametrised power law in energy whose
// amplitude is a polynomial in Z, one parameter set per region between absorption edges,
// with subshell jump factors and refinements for low energies and light absorbers.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <cmath>

namespace orvane {

namespace {

// Region constants, float32 as tabulated: mu/rho = f exp(b ln E + poly(Z)),
// poly(Z) = (((c1 Z + c2) Z + c3) Z + c4) Z + c5.
struct Region {
    float b, c1, c2, c3, c4, c5;
};
constexpr Region kRegionK = {-2.685f, -8.508e-7f, 0.000152f, -0.01054f, 0.3917f, 5.955f};
constexpr Region kRegionL = {-2.669f, -4.058e-7f, 9.491e-5f, -0.008483f, 0.3936f, 3.257f};
constexpr Region kRegionM = {-2.514f, 0.0f, 6.891e-6f, -0.002028f, 0.2212f, 2.382f};
constexpr Region kRegionBelowM = {-2.451f, 0.0f, 0.0f, 0.0f, 0.04911f, 4.838f};

double power_law(const Region& r, int z, double e)
{
    const double zz = z;
    const double poly = (((static_cast<double>(r.c1) * zz + r.c2) * zz + r.c3) * zz + r.c4) * zz + r.c5;
    return std::exp(static_cast<double>(r.b) * std::log(e) + poly);
}

// Subshell jump factors inside the L region (edges L1, L2) and the M region (M1..M4).
double l_jump(double e, double l1, double l2)
{
    double f = 1.0;
    if (e < l1) f = 0.862;
    if (e < l2) f = 0.611;
    return f;
}

double m_jump(double e, double m1, double m2, double m3, double m4)
{
    double f = 1.0;
    if (e < m1) f = 0.935;
    if (e < m2) f = 0.842;
    if (e < m3) f = 0.638;
    if (e < m4) f = 0.443;
    return f;
}

}  // namespace

double Engine::masco_RT_RAA_new(int z, const double edges[16], const double& e_ref) const
{
    const double e = e_ref;
    if (!edges || !(e > 0)) return 0;

    const Region* region;
    double f;
    if (e >= edges[0]) {
        region = &kRegionK;
        f = 1.0;
    } else if (e >= edges[1]) {
        region = &kRegionL;
        f = l_jump(e, edges[3], edges[2]);
    } else if (e >= edges[4]) {
        region = &kRegionM;
        f = m_jump(e, edges[8], edges[7], edges[6], edges[5]);
    } else {
        region = &kRegionBelowM;
        f = 0.837;
        if (mac_refinement) {
            // Increments of the N edges N1..N7 (edges[15]..edges[9]) that lie above E.
            static constexpr double kNIncrement[7] = {0.05, 0.07, 0.099, 0.104, 0.129, 0.139, 0.409};
            double s = 0;
            for (int n = 0; n < 7; ++n)
                if (edges[15 - n] > e) s += kNIncrement[n];
            f = 0.837 - 0.724 * s;
        }
    }

    if (mac_refinement) {
        if (e < 1.0) {
            if (e < edges[0]) f *= 0.682 + 0.318 * e;
            if (e < edges[1]) f *= 0.766 + 0.234 * e;
            if (e < edges[8]) f *= 0.018 + 0.982 * e;
            if (e < edges[15]) f *= 1.198 - 0.198 * e;
        }
        if (z >= 3 && z <= 10) {
            const bool at_or_below_k = e <= edges[0];
            static constexpr double kBelow[11] = {0, 0, 0, 0.44, 0.44, 0.57, 0.48, 0.64, 0.69, 0.77, 0.89};
            static constexpr double kAbove[11] = {0, 0, 0, 0.44, 0.44, 0.57, 0.77, 0.82, 0.975, 0.982, 1.0};
            f *= at_or_below_k ? kBelow[z] : kAbove[z];
        }
    }

    return static_cast<float>(power_law(*region, z, e) * f);
}

double Engine::masco_RT_RAA_new2(int z, const double& e) const
{
    double edges[16];
    for (int i = 0; i < 16; ++i) edges[i] = kant_energy(z, detail::kEdgeCodes[i]);
    return masco_RT_RAA_new(z, edges, e);
}

float Engine::masco_formula(int absorber, int emitter) const
{
    if (absorber < 1 || absorber > kListSize || emitter < 1 || emitter > kListSize) return 0;
    const double e = element_list[emitter].principal_energy;
    const int z = element_list[absorber].z;
    if (!(e > 0)) return 0;

    const Region* region;
    double f;
    if (e >= kant_energy(z, 1)) {
        region = &kRegionK;
        f = 0.8;
    } else if (e >= kant_energy(z, 2)) {
        region = &kRegionL;
        f = l_jump(e, kant_energy(z, 22), kant_energy(z, 21)) * 0.4;
    } else if (e >= kant_energy(z, 3)) {
        region = &kRegionM;
        f = m_jump(e, kant_energy(z, 34), kant_energy(z, 33), kant_energy(z, 32), kant_energy(z, 31)) * 0.46;
    } else {
        region = &kRegionBelowM;
        f = 0.18;
    }
    return static_cast<float>(power_law(*region, z, e) * f / 2.0);
}

}  // namespace orvane
