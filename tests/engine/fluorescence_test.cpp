// Fluorescence correction of a given composition: continuum and characteristic parts,
// worked by hand from xraylib data, and the order of magnitude known for Fe-Ni alloys.
#include "engine_fixture.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <vector>

using orvane::Engine;

namespace {

double continuum_k(int z, double zbar, double share)
{
    const double q = 0.924 - 0.00144 * z;
    return q * 2.64e-6 * EdgeEnergy(z, K_SHELL, nullptr) * AtomicWeight(z, nullptr) * zbar * share;
}

}  // namespace

TEST(Fluorescence, PureElementHasTheContinuumPartOnly)
{
    auto e = engine_test::makeXraylibEngine();
    std::int32_t z[30] = {26}, s[30] = {1};
    float c[30] = {1}, f[30] = {};
    e->FLUORESCENSE_CORRECTION_P(20, 1, z, s, c, f);
    EXPECT_NEAR(f[0], 1.0 + continuum_k(26, 26, 1.0), 1e-5);   // 1.0242
}

TEST(Fluorescence, IronNickelAlloy)
{
    // Fe-30Ni at 20 kV: Ni K lines (7.47 keV and up) lie above the Fe K edge (7.11 keV)
    // and excite iron; Fe K lines cannot excite nickel.
    auto e = engine_test::makeXraylibEngine();
    std::int32_t z[30] = {26, 28}, s[30] = {1, 1};
    float c[30] = {0.7f, 0.3f}, f[30] = {};
    const double e0 = 20;
    e->FLUORESCENSE_CORRECTION_P(static_cast<float>(e0), 2, z, s, c, f);

    const double zbar = 0.7 * 26 + 0.3 * 28;
    const double fe3 = 26.0 * 26 * 26, ni3 = 28.0 * 28 * 28;
    // Absorber share at the Ni K edge (above the Fe K edge: full weight for both).
    const double ni_share = ni3 / (0.7 * fe3 + 0.3 * ni3);
    EXPECT_NEAR(f[1], 1.0 + continuum_k(28, zbar, ni_share), 1e-5);

    const double ec_fe = EdgeEnergy(26, K_SHELL, nullptr), ec_ni = EdgeEnergy(28, K_SHELL, nullptr);
    // At the Fe K edge and at Ni Ka (both below the Ni K edge) nickel absorbs with the
    // reduced weight.
    const double fe_share_at_ec = fe3 / (0.7 * fe3 + 0.3 * ni3 * 0.123);
    const double fe_share_at_ni_line = fe_share_at_ec;
    const double q = 0.924 - 0.00144 * 26;
    const double characteristic = 0.5 * q * FluorYield(28, K_SHELL, nullptr) * 0.3 *
                                  std::pow((e0 / ec_ni - 1) / (e0 / ec_fe - 1), 1.67) * 26.0 / 28.0 *
                                  fe_share_at_ni_line;
    EXPECT_NEAR(f[0], 1.0 + continuum_k(26, zbar, fe_share_at_ec) + 0.765 * characteristic, 1e-5);
    // The characteristic part is a few per cent, as known for Fe-Ni alloys.
    EXPECT_GT(0.765 * characteristic, 0.01);
    EXPECT_LT(0.765 * characteristic, 0.10);
}

TEST(Fluorescence, SeriesWithoutCorrection)
{
    auto e = engine_test::makeXraylibEngine();
    // Oxygen K (edge 0.53 keV) and an N series get 1; gold M (edge 2.2 keV) gets the
    // continuum part with the L/M constants.
    std::int32_t z[30] = {8, 79, 79}, s[30] = {1, 4, 3};
    float c[30] = {0.2f, 0.4f, 0.4f}, f[30] = {};
    e->FLUORESCENSE_CORRECTION_P(20, 3, z, s, c, f);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_GT(f[2], 1.0f);
    EXPECT_LT(f[2], 1.2f);
}

TEST(Fluorescence, BadInputStaysInsideTheArrays)
{
    auto e = engine_test::makeXraylibEngine();
    std::int32_t z[30], s[30];
    float c[30], f[30];
    for (int i = 0; i < 30; ++i) {
        z[i] = 26;
        s[i] = 1;
        c[i] = 1.0f / 30;
    }
    e->FLUORESCENSE_CORRECTION_P(20, 45, z, s, c, f);   // at most 30 entries
    for (float v : f) EXPECT_TRUE(std::isfinite(v));
    // E0 below the edges: no characteristic part, nothing undefined.
    std::int32_t z2[30] = {26, 28}, s2[30] = {1, 1};
    float c2[30] = {0.5f, 0.5f}, f2[30] = {};
    e->FLUORESCENSE_CORRECTION_P(5, 2, z2, s2, c2, f2);
    EXPECT_TRUE(std::isfinite(f2[0]));
    EXPECT_TRUE(std::isfinite(f2[1]));
    e->FLUORESCENSE_CORRECTION_P(20, 2, nullptr, s2, c2, f2);
}

// The fluorescence of an element's line belongs to the specimen: a list that names the other
// elements by a shallower series (as the simulation's L and M passes do) gives the same
// factor as one that names them by the deepest series the beam excites.
TEST(Fluorescence, OtherElementsCountByTheShellTheBeamExcites)
{
    auto e = engine_test::makeXraylibEngine();
    struct Case {
        const char* name;
        float e0;
        std::vector<std::int32_t> z, deepest, shallower;
        std::vector<float> c;
    };
    const std::vector<Case> cases = {
        // iron absorbs above its K edge (7.1 keV) at the lead L3 edge (13.0 keV)
        {"Pb 2 % in Fe", 20, {82, 26}, {2, 1}, {2, 2}, {0.02f, 0.98f}},
        {"Pb 10 % in Cu", 25, {82, 29}, {2, 1}, {2, 2}, {0.10f, 0.90f}},
        // molybdenum K lines (17.5 keV) excite the lead L shells; its L lines do not
        {"PbMoO4", 25, {82, 42, 8}, {2, 1, 1}, {2, 2, 1}, {0.5643f, 0.2613f, 0.1743f}},
        // gold M analysed among elements listed by M
        {"Au M in Ni", 20, {79, 28}, {3, 1}, {3, 3}, {0.2f, 0.8f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int n = static_cast<int>(k.z.size());
        std::int32_t z[30] = {}, s1[30] = {}, s2[30] = {};
        float c[30] = {}, f1[30] = {}, f2[30] = {};
        for (int i = 0; i < n; ++i) {
            z[i] = k.z[i];
            s1[i] = k.deepest[i];
            s2[i] = k.shallower[i];
            c[i] = k.c[i];
        }
        e->FLUORESCENSE_CORRECTION_P(k.e0, n, z, s1, c, f1);
        e->FLUORESCENSE_CORRECTION_P(k.e0, n, z, s2, c, f2);
        EXPECT_GT(f1[0], 1.0f);
        EXPECT_NEAR(f2[0], f1[0], 1e-6f);
    }

    // Pb L in 98 % Fe by hand: iron at full weight in the absorber share.
    std::int32_t z[30] = {82, 26}, s[30] = {2, 2};
    float c[30] = {0.02f, 0.98f}, f[30] = {};
    e->FLUORESCENSE_CORRECTION_P(20, 2, z, s, c, f);
    const double pb3 = 82.0 * 82 * 82, fe3 = 26.0 * 26 * 26;
    const double share = pb3 * 0.15 / (0.02 * pb3 * 0.15 + 0.98 * fe3);
    const double zbar = 0.02 * 82 + 0.98 * 26;
    const double continuum = (0.548 - 0.00231 * 82) * 1.53e-6 * EdgeEnergy(82, L3_SHELL, nullptr) *
                             AtomicWeight(82, nullptr) * zbar * share;
    EXPECT_NEAR(f[0], 1.0 + continuum, 1e-4);
    EXPECT_LT(f[0], 1.3f);  // listed in L, iron would have made it 1.7
}
