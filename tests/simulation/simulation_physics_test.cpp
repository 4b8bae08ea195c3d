// Line model: detector resolution, ionisation and Coster-Kronig terms, fluorescence yields,
// line tables of the four families and the absolute family intensity with its per-element
// factors of both model versions.
#include "simulation/simulation_physics.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <array>
#include <cmath>

using namespace orvane::sim;

namespace {

constexpr double kIntensityScale = 1084208.81787;

std::array<float, 16> Edges(std::initializer_list<std::pair<int, float>> set)
{
    std::array<float, 16> e{};
    for (auto [i, v] : set) e[i] = v;
    return e;
}

const std::array<float, 6> kNoYields{};
const std::array<float, 3> kNoCk{};

}  // namespace

TEST(DetectorFwhm, FollowsFanoAndNoiseTerm)
{
    // sqrt(2.54 * E[eV] + N^2): Mn K-alpha at 55 eV noise.
    EXPECT_NEAR(DetectorFwhm(5.895f, 55.0f), std::sqrt(2.54 * 5895.0 + 55.0 * 55.0), 1e-3);
    EXPECT_NEAR(DetectorFwhm(5.895f, 55.0f), 134.158, 1e-3);
    EXPECT_FLOAT_EQ(DetectorFwhm(0.0f, 55.0f), 55.0f);
    EXPECT_NEAR(DetectorFwhm(1.0f, 0.0f), std::sqrt(2540.0), 1e-3);
    // A negative noise term is a fixed width for every energy.
    for (float e : {0.0f, 0.277f, 6.4f, 40.0f}) EXPECT_FLOAT_EQ(DetectorFwhm(e, -120.0f), 120.0f);
}

TEST(IonisationTerm, OvervoltagePowerTimesSubshellWeight)
{
    // U = 3: (U - 1)^1.67 = 3.18206..., times 0.89, 1.04, 2.03.
    EXPECT_NEAR(IonisationTerm(30.0f, 10.0f, 1), 2.8321099, 1e-5);
    EXPECT_NEAR(IonisationTerm(30.0f, 10.0f, 2), 3.3094318, 1e-5);
    EXPECT_NEAR(IonisationTerm(30.0f, 10.0f, 3), 6.4597562, 1e-5);
    EXPECT_FLOAT_EQ(IonisationTerm(20.0f, 10.0f, 3), 2.03f);
    EXPECT_EQ(IonisationTerm(10.0f, 10.0f, 3), 0.0f);  // at the edge
    EXPECT_EQ(IonisationTerm(5.0f, 10.0f, 3), 0.0f);   // below the edge
    EXPECT_EQ(IonisationTerm(20.0f, 0.0f, 3), 0.0f);   // edge unknown
    EXPECT_EQ(IonisationTerm(20.0f, 10.0f, 4), 0.0f);  // no such subshell
    // E0 not given counts as 100 keV.
    EXPECT_FLOAT_EQ(IonisationTerm(0.0f, 10.0f, 2), IonisationTerm(100.0f, 10.0f, 2));
}

TEST(CascadeFactor, TransfersL1AndL2VacanciesUpward)
{
    // Silver-like L edges, f13 = 0.3, f12 = 0.1, f23 = 0.15 at 20 keV.
    const auto edges = Edges({{1, 3.351f}, {2, 3.524f}, {3, 3.806f}});
    const std::array<float, 3> ck{0.3f, 0.1f, 0.15f};
    EXPECT_FLOAT_EQ(CascadeFactor(20.0f, edges, ck, 1), 1.0f);
    EXPECT_NEAR(CascadeFactor(20.0f, edges, ck, 2), 1.0731144, 1e-5);
    EXPECT_NEAR(CascadeFactor(20.0f, edges, ck, 3), 1.1760317, 1e-5);
    EXPECT_FLOAT_EQ(CascadeFactor(20.0f, edges, ck, 0), 1.0f);
    // Between L3 and L2 nothing is transferred; below L3 nothing at all.
    EXPECT_FLOAT_EQ(CascadeFactor(3.4f, edges, ck, 3), 1.0f);
    EXPECT_FLOAT_EQ(CascadeFactor(3.4f, edges, ck, 2), 1.0f);
    EXPECT_FLOAT_EQ(CascadeFactor(3.0f, edges, ck, 3), 1.0f);
    // E0 = 0 is "not given": the ionisation terms use 100 keV.
    EXPECT_FLOAT_EQ(CascadeFactor(0.0f, edges, ck, 3), CascadeFactor(100.0f, edges, ck, 3));
}

TEST(FluorescenceYield, FitValuesWithCorrections)
{
    struct Case {
        int shell, z;
        double omega;
    };
    // The fit x^4 / (x^4 + 1) with the per-element corrections, worked out by hand.
    const Case cases[] = {
        {1, 6, 0.0027938177},  {1, 26, 0.3467901829}, {1, 79, 1.0000837863},
        {2, 30, 0.0120289490}, {2, 40, 0.0482073344}, {2, 45, 0.0849005643},
        {2, 50, 0.1228234514}, {2, 60, 0.2482772876}, {2, 79, 0.5220525499},
        {3, 60, 0.0098996461}, {3, 74, 0.0288962641}, {3, 75, 0.0376708613},
        {3, 76, 0.0358483747}, {3, 79, 0.0357127538}, {3, 82, 0.0398881251},
        {3, 90, 0.0552716498},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FluorescenceYield(c.shell, c.z), c.omega, 2e-7 + 1e-6 * c.omega)
            << "shell " << c.shell << " Z " << c.z;
    EXPECT_EQ(FluorescenceYield(4, 79), 0.0f);
    EXPECT_EQ(FluorescenceYield(0, 79), 0.0f);
    EXPECT_EQ(FluorescenceYield(2, 0), 0.0f);
}

TEST(FluorescenceYield, CloseToTabulatedYields)
{
    // A loose comparison with xraylib: the fits are empirical (the L and M yields are
    // effective values of the whole shell, above the L3 and M5 subshell yields).
    for (int z = 8; z <= 95; ++z) {
        const double k = FluorYield(z, K_SHELL, nullptr);
        EXPECT_NEAR(FluorescenceYield(1, z) / k, 1.0, 0.05) << "K, Z " << z;
    }
    for (int z = 23; z <= 95; ++z) {
        const double ratio = FluorescenceYield(2, z) / FluorYield(z, L3_SHELL, nullptr);
        EXPECT_GT(ratio, 0.9) << "L, Z " << z;
        EXPECT_LT(ratio, 2.2) << "L, Z " << z;
    }
    for (int z = 62; z <= 95; ++z) {
        const double ratio = FluorescenceYield(3, z) / FluorYield(z, M5_SHELL, nullptr);
        EXPECT_GT(ratio, 0.9) << "M, Z " << z;
        EXPECT_LT(ratio, 2.5) << "M, Z " << z;
    }
}

TEST(SynthesizeLineFamily, KFamilyNormalisedToStrongestLine)
{
    LineValueTable lines{};
    lines[1] = {6.404, 100.0};
    lines[2] = {6.391, 50.0};
    lines[3] = {7.058, 17.0};
    lines[4] = {0.0, 5.0};  // no energy: dropped
    lines[5] = {7.1, 0.0};
    lines[7] = {0.705, 100.0};  // other families stay out
    const auto edges = Edges({{0, 7.112f}});
    LineFamilyTable out;
    SynthesizeLineFamily(lines, kFamilyK, 20.0f, edges, kNoYields, kNoCk, {55.0f, true}, out);
    EXPECT_NEAR(out[0].intensity, 1.0, 1e-6);
    EXPECT_NEAR(out[1].intensity, 0.5, 1e-6);
    EXPECT_NEAR(out[2].intensity, 0.17, 1e-6);
    EXPECT_EQ(out[3].intensity, 0.0);
    EXPECT_EQ(out[4].intensity, 0.0);
    EXPECT_DOUBLE_EQ(out[2].energy, 7.058);
    for (int r = 5; r < 13; ++r) {
        EXPECT_EQ(out[r].energy, 0.0);
        EXPECT_EQ(out[r].intensity, 0.0);
    }
    // Every row gets the resolution at its energy, empty rows the noise term.
    EXPECT_NEAR(out[0].fwhm, std::sqrt(2.54 * 6404.0 + 3025.0), 1e-3);
    EXPECT_FLOAT_EQ(static_cast<float>(out[12].fwhm), 55.0f);
}

TEST(SynthesizeLineFamily, KFamilyBelowItsEdgeIsEmpty)
{
    LineValueTable lines{};
    lines[1] = {6.404, 100.0};
    lines[3] = {7.058, 17.0};
    const auto edges = Edges({{0, 7.112f}});
    LineFamilyTable out;
    SynthesizeLineFamily(lines, kFamilyK, 7.0f, edges, kNoYields, kNoCk, {-130.0f, true}, out);
    EXPECT_EQ(out[0].intensity, 0.0);
    EXPECT_EQ(out[2].intensity, 0.0);
    EXPECT_DOUBLE_EQ(out[0].energy, 6.404);  // energies and widths stay
    EXPECT_FLOAT_EQ(static_cast<float>(out[0].fwhm), 130.0f);
    // E0 = 0 means "not given": the family is drawn.
    SynthesizeLineFamily(lines, kFamilyK, 0.0f, edges, kNoYields, kNoCk, {-130.0f, true}, out);
    EXPECT_NEAR(out[0].intensity, 1.0, 1e-6);
}

TEST(SynthesizeLineFamily, LFamilyWeighsSubshellsByIonisationYieldAndCascade)
{
    LineValueTable lines{};
    lines[7] = {9.0, 100.0};   // L3
    lines[8] = {8.9, 10.0};    // L3
    lines[12] = {9.6, 100.0};  // L2
    lines[15] = {10.5, 100.0}; // L1
    const auto edges = Edges({{1, 10.0f}, {2, 11.0f}, {3, 12.0f}});
    const std::array<float, 6> yields{0.0f, 0.0f, 0.3f, 0.3f, 0.1f, 0.0f};
    LineFamilyTable out;
    SynthesizeLineFamily(lines, kFamilyL, 20.0f, edges, yields, kNoCk, {55.0f, true}, out);
    // Q2 / Q3 and Q1 * 0.1 / (Q3 * 0.3) at 20 keV for edges at 10, 11 and 12 keV.
    EXPECT_NEAR(out[0].intensity, 1.0, 1e-6);
    EXPECT_NEAR(out[1].intensity, 0.1, 1e-6);
    EXPECT_NEAR(out[5].intensity, 0.3664346, 1e-6);
    EXPECT_NEAR(out[8].intensity, 0.0742507, 1e-6);

    // Between the L2 and L1 edges: the L1 lines vanish, the others keep their ratios.
    SynthesizeLineFamily(lines, kFamilyL, 11.5f, edges, yields, kNoCk, {55.0f, true}, out);
    EXPECT_EQ(out[8].intensity, 0.0);
    EXPECT_NEAR(out[0].intensity, 1.0, 1e-6);
    EXPECT_GT(out[5].intensity, 0.0);

    // Coster-Kronig transfer raises the L3 lines against the L2 lines.
    const std::array<float, 3> ck{0.0f, 0.0f, 0.5f};
    LineFamilyTable withCk;
    SynthesizeLineFamily(lines, kFamilyL, 20.0f, edges, yields, ck, {55.0f, true}, withCk);
    const double c3 = CascadeFactor(20.0f, edges, ck, 3);
    EXPECT_GT(c3, 1.0);
    EXPECT_NEAR(withCk[5].intensity, 0.3664346 / c3, 1e-6);
}

TEST(SynthesizeLineFamily, MFamilyDropsLinesAboveTheBeamEnergy)
{
    LineValueTable lines{};
    for (int s = 20; s <= 28; ++s) lines[s] = {2.0 + 0.01 * s, 10.0 * (s - 19)};
    // M5 2.2, M4 2.3, M3 2.7, M2 3.1, M1 3.4 keV.
    const auto edges = Edges({{4, 2.2f}, {5, 2.3f}, {6, 2.7f}, {7, 3.1f}, {8, 3.4f}});
    LineFamilyTable out;
    SynthesizeLineFamily(lines, kFamilyM, 3.0f, edges, kNoYields, kNoCk, {55.0f, true}, out);
    // Slots 24 (M2) and 25 (M1) are dropped; the strongest remaining is slot 28 (M3, 90).
    EXPECT_EQ(out[4].intensity, 0.0);
    EXPECT_EQ(out[5].intensity, 0.0);
    EXPECT_NEAR(out[8].intensity, 1.0, 1e-6);
    EXPECT_NEAR(out[0].intensity, 10.0 / 90.0, 1e-6);
    EXPECT_NEAR(out[6].intensity, 70.0 / 90.0, 1e-6);  // slot 26 needs only M5
    // Below M4: only the M5 lines (slots 20, 21, 26) remain.
    SynthesizeLineFamily(lines, kFamilyM, 2.25f, edges, kNoYields, kNoCk, {55.0f, true}, out);
    EXPECT_NEAR(out[6].intensity, 1.0, 1e-6);
    EXPECT_NEAR(out[0].intensity, 10.0 / 70.0, 1e-6);
    EXPECT_EQ(out[2].intensity, 0.0);
    EXPECT_EQ(out[3].intensity, 0.0);
    EXPECT_EQ(out[7].intensity, 0.0);
}

TEST(SynthesizeLineFamily, NFamilyOnlyInThe2012Model)
{
    LineValueTable lines{};
    lines[1] = {0.293, 1.0};
    lines[2] = {0.275, 1.0};
    auto edges = Edges({{10, 0.143f}});
    LineFamilyTable out;
    SynthesizeLineFamily(lines, kFamilyN, 20.0f, edges, kNoYields, kNoCk, {55.0f, false}, out);
    for (const auto& row : out) EXPECT_EQ(row.intensity, 0.0);
    SynthesizeLineFamily(lines, kFamilyN, 20.0f, edges, kNoYields, kNoCk, {55.0f, true}, out);
    EXPECT_NEAR(out[0].intensity, 1.0, 1e-6);
    EXPECT_NEAR(out[1].intensity, 1.0, 1e-6);
    SynthesizeLineFamily(lines, kFamilyN, 0.1f, edges, kNoYields, kNoCk, {55.0f, true}, out);
    EXPECT_EQ(out[0].intensity, 0.0);
    // An unknown family gives an empty table with widths.
    SynthesizeLineFamily(lines, 7, 20.0f, edges, kNoYields, kNoCk, {55.0f, true}, out);
    for (const auto& row : out) {
        EXPECT_EQ(row.intensity, 0.0);
        EXPECT_FLOAT_EQ(static_cast<float>(row.fwhm), 55.0f);
    }
}

TEST(LineFamilyIntensity, AbsoluteValues)
{
    const LineModelSettings m2012{55.0f, true};
    // (U - 1)^0.67 / Z^2 x family factor x yield x 1084208.81787 x per-element factor.
    EXPECT_NEAR(LineFamilyIntensity(20.0f, 7.112f, kFamilyK, 26, m2012), 828.36715, 1e-2);
    EXPECT_NEAR(LineFamilyIntensity(10.0f, 0.284f, kFamilyK, 6, m2012), 977.97632, 1e-2);
    EXPECT_NEAR(LineFamilyIntensity(10.0f, 0.7078f, kFamilyL, 26, m2012), 70.603333, 1e-3);
    EXPECT_NEAR(LineFamilyIntensity(20.0f, 2.206f, kFamilyM, 79, m2012), 251.27524, 1e-2);
    EXPECT_NEAR(LineFamilyIntensity(20.0f, 0.138f, kFamilyN, 82, m2012), 16.208549, 1e-3);

    EXPECT_EQ(LineFamilyIntensity(20.0f, 7.112f, kFamilyK, 0, m2012), 0.0f);
    EXPECT_EQ(LineFamilyIntensity(7.112f, 7.112f, kFamilyK, 26, m2012), 0.0f);
    EXPECT_EQ(LineFamilyIntensity(5.0f, 7.112f, kFamilyK, 26, m2012), 0.0f);
    EXPECT_EQ(LineFamilyIntensity(5.0f, 0.0f, kFamilyK, 26, m2012), 0.0f);
    EXPECT_EQ(LineFamilyIntensity(20.0f, 0.138f, kFamilyN, 82, {55.0f, false}), 0.0f);
}

TEST(LineFamilyIntensity, FamilyFactorOfTheReferenceEdge)
{
    // At the same overvoltage and Z only the family factor of the edge energy differs.
    const LineModelSettings m{55.0f, true};
    auto at = [&](float ec, int family) { return LineFamilyIntensity(2.0f * ec, ec, family, 60, m); };
    struct Case {
        int family;
        float ec, ecRef;
        double ratio;
    };
    const Case cases[] = {
        {kFamilyM, 1.8f, 1.0f, 10.0 / 1.5},  {kFamilyM, 2.5f, 1.0f, 10.0 / 1.5},
        {kFamilyM, 1.4f, 1.0f, 5.75 / 1.5},  {kFamilyM, 0.75f, 1.0f, 1.0},
        {kFamilyM, 0.69f, 1.0f, 4.0 / 1.5},  {kFamilyL, 0.95f, 0.75f, 2.7 / 1.3},
        {kFamilyL, 0.55f, 0.75f, 2.0 / 1.3}, {kFamilyL, 0.6f, 0.75f, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(at(c.ec, c.family) / at(c.ecRef, c.family), c.ratio, 1e-5 * c.ratio)
            << "family " << c.family << " Ec " << c.ec;
}

TEST(LineFamilyIntensity, PerElementFactorsOfBothModels)
{
    // The models differ only in their per-element factors, so the ratio of both results is
    // the ratio of the table entries (earlier entry 1 where the table has none).
    struct Case {
        int family, z;
        double earlier, nov2012;
    };
    const Case cases[] = {
        // every family of the light elements
        {kFamilyK, 4, 20000.0, 12.0}, {kFamilyK, 5, 180.0, 2.5}, {kFamilyK, 6, 4.0, 1.09},
        {kFamilyK, 7, 0.5, 0.28}, {kFamilyK, 8, 1.0, 0.349}, {kFamilyK, 9, 1.0, 0.737},
        {kFamilyK, 11, 1.0, 0.737}, {kFamilyK, 13, 1.0, 0.737}, {kFamilyK, 14, 1.0, 0.92},
        {kFamilyK, 15, 1.0, 1.0}, {kFamilyK, 26, 1.0, 1.0},
        // L family (Z 14 also carries its all-family factor 0.92 in the 2012 model)
        {kFamilyL, 14, 5000.0, 10.0 * 0.92}, {kFamilyL, 15, 10000.0, 3.0},
        {kFamilyL, 16, 27000.0, 2.5}, {kFamilyL, 17, 180.0, 2.5}, {kFamilyL, 18, 5.0, 1.0},
        {kFamilyL, 19, 1.0, 0.13}, {kFamilyL, 20, 1.0, 0.49}, {kFamilyL, 21, 1.0, 0.61},
        {kFamilyL, 22, 1.0, 0.75}, {kFamilyL, 23, 1.0, 0.8}, {kFamilyL, 24, 1.0, 0.93},
        {kFamilyL, 25, 1.0, 0.92}, {kFamilyL, 26, 1.0, 0.95}, {kFamilyL, 27, 1.0, 0.95},
        {kFamilyL, 28, 1.0, 0.96}, {kFamilyL, 29, 1.0, 1.0}, {kFamilyL, 79, 1.0, 1.0},
        {kFamilyL, 80, 1.0, 4.37 - 0.043 * 80}, {kFamilyL, 85, 1.0, 4.37 - 0.043 * 85},
        {kFamilyL, 90, 1.0, 4.37 - 0.043 * 90}, {kFamilyL, 91, 1.0, 0.5},
        {kFamilyL, 95, 1.0, 0.5},
        // M family
        {kFamilyM, 35, 1.0, 1.0}, {kFamilyM, 36, 5000.0, 50.0}, {kFamilyM, 37, 10000.0, 50.0},
        {kFamilyM, 38, 27000.0, 50.0}, {kFamilyM, 39, 60000.0, 50.0},
        {kFamilyM, 40, 27000.0, 50.0}, {kFamilyM, 41, 1800.0, 12.0}, {kFamilyM, 42, 240.0, 4.0},
        {kFamilyM, 43, 60.0, 1.44}, {kFamilyM, 44, 25.0, 1.14}, {kFamilyM, 45, 0.9, 0.0625},
        {kFamilyM, 46, 3.0, 0.3}, {kFamilyM, 47, 0.5, 0.1}, {kFamilyM, 48, 1.0, 0.13},
        {kFamilyM, 49, 1.0, 0.17}, {kFamilyM, 50, 1.0, 0.25}, {kFamilyM, 51, 1.0, 0.2},
        {kFamilyM, 52, 1.0, 0.41}, {kFamilyM, 53, 1.0, 0.77}, {kFamilyM, 54, 1.0, 0.27},
        {kFamilyM, 55, 1.0, 0.85}, {kFamilyM, 56, 1.0, 0.86}, {kFamilyM, 57, 1.0, 0.88},
        {kFamilyM, 58, 1.0, 0.89}, {kFamilyM, 59, 1.0, 0.91}, {kFamilyM, 60, 1.0, 1.0},
        {kFamilyM, 68, 1.0, 1.0}, {kFamilyM, 69, 1.0, 0.7}, {kFamilyM, 72, 1.0, 0.7},
        {kFamilyM, 76, 1.0, 0.7}, {kFamilyM, 77, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        const float ec = 1.5f;
        const double a = LineFamilyIntensity(3.0f, ec, c.family, c.z, {55.0f, false});
        const double b = LineFamilyIntensity(3.0f, ec, c.family, c.z, {55.0f, true});
        ASSERT_GT(a, 0.0) << "family " << c.family << " Z " << c.z;
        EXPECT_NEAR(b / a, c.nov2012 / c.earlier, 1e-5 * c.nov2012 / c.earlier)
            << "family " << c.family << " Z " << c.z;
    }
}

TEST(LineFamilyIntensity, NFamilyFactors)
{
    // At U = 2: 1084208.81787 x 0.06 x factor / Z^2.
    const std::pair<int, double> factors[] = {
        {73, 0.003}, {74, 0.004}, {75, 0.006}, {76, 0.011}, {77, 0.014}, {78, 0.01},
        {79, 0.01},  {80, 0.01},  {81, 0.02},  {82, 0.06},  {83, 0.08},  {84, 0.14},
        {85, 0.15},  {86, 0.16},  {87, 0.17},  {88, 0.18},  {89, 0.19},  {90, 0.2},
        {92, 0.2},   {95, 0.2},
    };
    for (auto [z, f] : factors) {
        const double expected = kIntensityScale * 0.06 * f / (z * z);
        EXPECT_NEAR(LineFamilyIntensity(0.4f, 0.2f, kFamilyN, z, {55.0f, true}), expected,
                    1e-5 * expected)
            << "Z " << z;
    }
}
