// Mass absorption coefficients against xraylib and the model's own region and jump
// factors.
#include "engine_fixture.h"

#include <xraylib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using orvane::Engine;

namespace {

// The power law of a region with its tabulated constants (cm2/g, f = 1).
double law(double b, double c1, double c2, double c3, double c4, double c5, int z, double e)
{
    const double zz = z;
    return std::exp(b * std::log(e) + (((c1 * zz + c2) * zz + c3) * zz + c4) * zz + c5);
}
double k_law(int z, double e)
{
    return law(-2.685f, -8.508e-7f, 0.000152f, -0.01054f, 0.3917f, 5.955f, z, e);
}
double l_law(int z, double e)
{
    return law(-2.669f, -4.058e-7f, 9.491e-5f, -0.008483f, 0.3936f, 3.257f, z, e);
}

bool near_edge(const double edges[16], double e)
{
    for (int i = 0; i < 16; ++i)
        if (edges[i] > 0 && std::fabs(e - edges[i]) / edges[i] < 0.05) return true;
    return false;
}

}  // namespace

TEST(MassAbsorption, SpotValuesWithinTenPercentOfXraylib)
{
    auto eng = engine_test::makeXraylibEngine();
    struct Case { int z; double e; };
    const Case cases[] = {{26, 8.048}, {29, 10.0}, {22, 8.0}, {47, 8.0}, {79, 8.0},
                          {14, 8.0},   {13, 5.0},  {82, 10.0}, {42, 6.4}};
    for (const Case& c : cases) {
        const double ref = CS_Total(c.z, c.e, nullptr);
        const double got = eng->masco_RT_RAA_new2(c.z, c.e);
        EXPECT_NEAR(got / ref, 1.0, 0.10) << "Z " << c.z << " at " << c.e << " keV: " << got << " vs " << ref;
    }
}

TEST(MassAbsorption, BandOverZ11To92AndOneTo20KeV)
{
    // A parametrised law: most values lie within a few percent, a few (light absorbers at
    // high energy, rare earths near their M edges) deviate by tens of percent.
    auto eng = engine_test::makeXraylibEngine();
    std::vector<double> dev;
    for (int z = 11; z <= 92; ++z) {
        double edges[16];
        engine_test::xraylibEdges(z, edges);
        for (int i = 0; i <= 190; ++i) {
            const double e = 1.0 + 0.1 * i;
            if (near_edge(edges, e)) continue;
            const double ratio = eng->masco_RT_RAA_new(z, edges, e) / CS_Total(z, e, nullptr);
            dev.push_back(std::fabs(std::log(ratio)));
        }
    }
    ASSERT_GT(dev.size(), 10000u);
    std::sort(dev.begin(), dev.end());
    auto pct = [&](double p) { return std::expm1(dev[static_cast<size_t>(p * (dev.size() - 1))]); };
    EXPECT_LT(pct(0.50), 0.05);
    EXPECT_LT(pct(0.90), 0.12);
    EXPECT_LT(pct(0.99), 0.40);
    EXPECT_LT(pct(1.00), 0.60);
}

TEST(MassAbsorption, KEdgeJumpCloseToXraylib)
{
    auto eng = engine_test::makeXraylibEngine();
    for (int z : {20, 26, 29, 42}) {
        const double k = eng->kant_energy(z, 1);
        const double above = 1.0001 * k, below = 0.9999 * k;
        const double jump = eng->masco_RT_RAA_new2(z, above) / eng->masco_RT_RAA_new2(z, below);
        EXPECT_NEAR(jump / JumpFactor(z, K_SHELL, nullptr), 1.0, 0.10) << "Z " << z;
    }
}

TEST(MassAbsorption, SubshellJumpFactorsInsideTheLAndMRegions)
{
    Engine e;
    // L region at 5 keV (above 1 keV, no refinement applies to Z 50).
    double l_edges[16] = {29.2, 3.9, 4.1, 4.4};
    const double e5 = 5.0;
    const double l_full = e.masco_RT_RAA_new(50, l_edges, e5);
    EXPECT_NEAR(l_full, static_cast<float>(l_law(50, e5)), l_full * 1e-6);
    l_edges[3] = 5.5;  // below L1
    EXPECT_NEAR(e.masco_RT_RAA_new(50, l_edges, e5) / l_full, 0.862, 1e-6);
    l_edges[2] = 5.2;  // below L2 as well
    EXPECT_NEAR(e.masco_RT_RAA_new(50, l_edges, e5) / l_full, 0.611, 1e-6);

    // M region at 2 keV for Z 79.
    double m[16] = {80.7, 11.9, 13.7, 14.4, 1.5, 1.55, 1.6, 1.7, 1.8};
    const double e2 = 2.0;
    const double m_full = e.masco_RT_RAA_new(79, m, e2);
    struct Step { int index; double factor; };
    const Step steps[] = {{8, 0.935}, {7, 0.842}, {6, 0.638}, {5, 0.443}};  // M1, M2, M3, M4
    double edge = 2.5;
    for (const Step& s : steps) {
        m[s.index] = edge;
        edge -= 0.1;
        EXPECT_NEAR(e.masco_RT_RAA_new(79, m, e2) / m_full, s.factor, 1e-6) << s.index;
    }
}

TEST(MassAbsorption, NEdgesBelowTheMShell)
{
    Engine e;
    double edges[16] = {80.7, 11.9, 13.7, 14.4, 2.2, 2.3, 2.7, 3.1, 3.4, 0.08, 0.09, 0.33, 0.35, 0.55, 0.64, 0.76};
    const double e15 = 1.5;
    const double none_above = e.masco_RT_RAA_new(79, edges, e15);
    edges[9] = 1.6;  // N7 above E: 0.837 - 0.724 x 0.409
    EXPECT_NEAR(e.masco_RT_RAA_new(79, edges, e15) / none_above, (0.837 - 0.724 * 0.409) / 0.837, 1e-6);
    for (int i = 9; i <= 15; ++i) edges[i] = 1.6;  // all seven: 0.837 - 0.724
    EXPECT_NEAR(e.masco_RT_RAA_new(79, edges, e15) / none_above, (0.837 - 0.724) / 0.837, 1e-5);
}

TEST(MassAbsorption, LightAbsorbersAndLowEnergies)
{
    Engine e;
    // Carbon below its K edge: no L edges, so the L law with f = (0.682 + 0.318 E) x 0.48.
    const double c_edges[16] = {0.284};
    const double e02 = 0.2;
    EXPECT_NEAR(e.masco_RT_RAA_new(6, c_edges, e02), l_law(6, 0.2) * (0.682 + 0.318 * 0.2) * 0.48,
                l_law(6, 0.2) * 1e-6);
    // Oxygen above its K edge: the K law x 0.975.
    const double o_edges[16] = {0.543};
    const double e15 = 1.5;
    EXPECT_NEAR(e.masco_RT_RAA_new(8, o_edges, e15), k_law(8, 1.5) * 0.975, k_law(8, 1.5) * 1e-6);
}

TEST(MassAbsorption, ZeroEdgesAndNonPositiveEnergies)
{
    Engine e;
    const double zero[16] = {};
    for (double en : {0.5, 3.0, 20.0})
        EXPECT_NEAR(e.masco_RT_RAA_new(50, zero, en), k_law(50, en), k_law(50, en) * 1e-6) << en;
    for (double en : {0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(e.masco_RT_RAA_new(50, zero, en), 0.0) << en;
        EXPECT_EQ(e.masco_RT_RAA_new2(26, en), 0.0) << en;
    }
    EXPECT_EQ(e.masco_RT_RAA_new(50, nullptr, 5.0), 0.0);
}

TEST(MassAbsorption, SimplifiedFormulaRegionFactors)
{
    auto eng = engine_test::makeXraylibEngine();
    Engine& e = *eng;
    e.element_count = 3;
    e.element_list[1].z = 26;   // Fe absorber
    e.element_list[2].z = 79;   // Au absorber
    e.element_list[3].z = 28;   // Ni emitter
    e.element_list[3].principal_energy = 7.478f;
    double edges[16];
    engine_test::xraylibEdges(26, edges);
    const double ni_ka = 7.478f;
    // K region: f 0.8, halved.
    EXPECT_NEAR(e.masco_formula(1, 3) / e.masco_RT_RAA_new(26, edges, ni_ka), 0.4, 1e-6);
    // Au at 7.478 keV lies below its L3 edge, in the M region: f 0.46, halved.
    engine_test::xraylibEdges(79, edges);
    EXPECT_NEAR(e.masco_formula(2, 3) / e.masco_RT_RAA_new(79, edges, ni_ka), 0.23, 1e-6);
    for (auto [a, b] : {std::pair{0, 3}, std::pair{1, 31}, std::pair{-1, 1}})
        EXPECT_EQ(e.masco_formula(a, b), 0.0f);
    e.element_list[3].principal_energy = 0;
    EXPECT_EQ(e.masco_formula(1, 3), 0.0f);
}
