// Continuum and detector efficiency: Duane-Hunt limit, Kramers shape, normalisation at half
// the primary energy, detector efficiency against xraylib attenuation, SiO2 dead-layer edges,
// line transmission factors, the tube-excitation continuum and the edge cases of the inputs.
#include "simulation/continuum_efficiency.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace orvane::sim;

namespace {

constexpr float kWidth = 0.01f;
const float kPath = static_cast<float>(1.0 / std::sin(35.0 * M_PI / 180.0));  // no tilt

SpecimenEdgeRow EdgesOf(int z)
{
    const int shells[9] = {K_SHELL, L3_SHELL, L2_SHELL, L1_SHELL, M5_SHELL,
                           M4_SHELL, M3_SHELL, M2_SHELL, M1_SHELL};
    SpecimenEdgeRow row{};
    for (int k = 0; k < 9; ++k) row[k] = static_cast<float>(EdgeEnergy(z, shells[k], nullptr));
    return row;
}

// One call of SimulateSpectrum with its inputs; the detector starts without any layer.
struct Simulation {
    std::vector<double> spectrum = std::vector<double>(12000, 0.0);
    int count = 1;
    std::vector<int> z = std::vector<int>(30, 0);
    std::vector<float> conc = std::vector<float>(30, 0.0f);
    std::vector<SpecimenEdgeRow> edges = std::vector<SpecimenEdgeRow>(30);
    std::vector<SpecimenLineRow> lines = std::vector<SpecimenLineRow>(30);
    // thin-window type 0 (no layers), aluminium contact of 0 nm, no dead layer, 10 mm active
    std::array<float, 8> det{0.0f, 13.0f, 10.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    float e0 = 20.0f;
    bool thinWindow = true;
    bool highResolution = false;
    double width = kWidth;
    ContinuumSettings settings;

    void Element(int index, int atomicNumber, float fraction)
    {
        z[index] = atomicNumber;
        conc[index] = fraction;
        edges[index] = EdgesOf(atomicNumber);
    }
    void Go()
    {
        SimulateSpectrum(spectrum, count, z, conc, e0, edges, thinWindow, det, kPath,
                         highResolution, width, 6, lines, settings);
    }
    double At(double energyKeV) const { return spectrum[static_cast<int>(energyKeV / kWidth + 0.5)]; }
};

double ZFactor(double z) { return 7.338 * z / (0.5526 * z + 197.4); }

}  // namespace

TEST(SimulateSpectrum, NothingAboveThePrimaryEnergy)
{
    Simulation r;
    r.Element(0, 26, 1.0f);
    r.det = {0.0f, 79.0f, 0.45f, 20.0f, 0.1f, 2.0f, 1.0f, 0.0f};
    r.e0 = 15.0f;
    r.Go();
    for (int c = 1501; c < 12000; ++c) ASSERT_EQ(r.spectrum[c], 0.0) << "channel " << c;
    for (int c = 0; c < 10; ++c) EXPECT_EQ(r.spectrum[c], 0.0) << "channel " << c;  // < 0.09 keV
    EXPECT_GT(r.spectrum[10], 0.0);
    EXPECT_LT(r.spectrum[1500], 1e-4 * r.spectrum[1000]);
    // Towards E0 the continuum falls linearly with E0 - E (Duane-Hunt).
    EXPECT_NEAR(r.At(14.9) / r.At(14.8), (0.1 / 14.9) / (0.2 / 14.8), 0.01);
}

TEST(SimulateSpectrum, FiveHundredCountsAtHalfThePrimaryEnergyTimesMeanZFactor)
{
    for (int z : {6, 26, 79}) {
        Simulation r;
        r.Element(0, z, 1.0f);
        r.det = {0.0f, 79.0f, 0.45f, 20.0f, 0.1f, 2.0f, 1.0f, 0.0f};
        r.Go();
        EXPECT_NEAR(r.spectrum[1000], 500.0 * ZFactor(z), 1e-6 * 500.0 * ZFactor(z)) << "Z " << z;
    }
}

TEST(SimulateSpectrum, KramersShapeForALightMatrixWithoutLayers)
{
    Simulation r;
    r.Element(0, 6, 1.0f);
    r.Go();
    auto kramers = [&](double e) { return r.At(e) * e / (20.0 - e); };
    const double ref = kramers(10.0);
    for (double e = 4.0; e <= 16.0; e += 1.0) EXPECT_NEAR(kramers(e) / ref, 1.0, 0.02) << e << " keV";
}

TEST(SimulateSpectrum, BerylliumWindowEfficiencyAgainstAttenuation)
{
    for (bool nov2012 : {true, false}) {
        Simulation r;
        r.settings.efficiencyOnly = true;
        r.settings.nov2012Model = nov2012;
        r.thinWindow = false;
        r.det[0] = 8.0f;  // um of beryllium
        r.e0 = 30.0f;
        r.Go();
        for (double e = 1.5; e <= 10.0; e += 0.25) {
            const double expected = std::exp(-CS_Total(4, e, nullptr) * 1.848 * 8e-4);
            EXPECT_NEAR(r.At(e) / 10000.0, expected, 0.02) << e << " keV";
        }
    }
}

TEST(SimulateSpectrum, ActiveLayerRollOffAgainstSiliconAttenuation)
{
    Simulation r;
    r.settings.efficiencyOnly = true;
    r.det[2] = 0.45f;  // mm of silicon
    r.e0 = 50.0f;
    r.Go();
    EXPECT_DOUBLE_EQ(r.At(1.0), 10000.0);  // no layers, no roll-off below 2.3 keV
    for (double e = 10.0; e <= 40.0; e += 2.5) {
        const double absorbed = 1.0 - std::exp(-CS_Total(14, e, nullptr) * 2.33 * 0.045);
        EXPECT_NEAR(r.At(e) / 10000.0, absorbed, 0.035) << e << " keV";
    }
    EXPECT_LT(r.At(30.0), 0.5 * r.At(10.0));
}

TEST(SimulateSpectrum, EfficiencyOnlyDoesNotDependOnTheSpecimen)
{
    Simulation a, b;
    a.settings.efficiencyOnly = b.settings.efficiencyOnly = true;
    a.Element(0, 6, 1.0f);
    b.count = 2;
    b.Element(0, 79, 0.5f);
    b.Element(1, 26, 0.5f);
    a.Go();
    b.Go();
    EXPECT_EQ(a.spectrum, b.spectrum);
}

TEST(SimulateSpectrum, SiO2DeadLayerEdges)
{
    // Step of the log efficiency across an edge, with the slope of the neighbours removed.
    auto step = [](const Simulation& r, int below) {
        const auto& s = r.spectrum;
        return std::log(s[below] / s[below + 1]) - std::log(s[below - 1] / s[below]);
    };
    Simulation oxide;
    oxide.settings.efficiencyOnly = true;
    oxide.det[4] = -0.03f;  // 30 nm SiO2
    oxide.Go();
    Simulation silicon = oxide;
    silicon.det[4] = 0.03f;  // 30 nm Si
    silicon.Go();

    // O K edge at 0.5431 keV (channels 54 / 55), Si K edge at 1.839 keV (183 / 184): the
    // jump of mu/rho times mass fraction, density and thickness of fused silica.
    const double oxygenJump = (CS_Total(8, 0.5435, nullptr) - CS_Total(8, 0.5425, nullptr))
                              * 0.5326 * 2.2 * 0.03e-4;
    const double siliconJump = (CS_Total(14, 1.841, nullptr) - CS_Total(14, 1.837, nullptr))
                               * 0.4674 * 2.2 * 0.03e-4;
    EXPECT_GT(step(oxide, 54), 0.5 * oxygenJump);
    EXPECT_LT(step(oxide, 54), 2.0 * oxygenJump);
    EXPECT_GT(step(oxide, 183), 0.5 * siliconJump);
    EXPECT_LT(step(oxide, 183), 2.0 * siliconJump);
    // No edge where the layer has no such element, nor between other channels.
    EXPECT_LT(std::fabs(step(silicon, 54)), 0.05 * oxygenJump);
    EXPECT_GT(step(silicon, 183), 0.5 * siliconJump / 0.4674);
    EXPECT_LT(std::fabs(step(oxide, 120)), 0.05 * siliconJump);
}

TEST(SimulateSpectrum, LineTransmissionFactors)
{
    Simulation r;
    r.count = 2;
    r.Element(0, 26, 0.9f);
    r.Element(1, 28, 0.1f);
    r.det = {0.0f, 79.0f, 0.45f, 20.0f, 0.1f, 2.0f, 1.0f, 0.0f};
    r.lines[0][0] = {6.404, 0.5};
    r.lines[0][1] = {7.0, 0.5};
    r.lines[0][2] = {7.2, 0.5};  // above the Fe K edge at 7.112 keV
    r.lines[0][5] = {0.705, 0.5};
    r.lines[0][6] = {0.0, 0.5};
    r.lines[1][0] = {7.478, 0.5};
    r.lines[2][0] = {5.0, 0.5};  // not a specimen element: left alone
    r.Go();
    for (double f : {r.lines[0][0].intensity, r.lines[0][1].intensity, r.lines[0][2].intensity,
                     r.lines[0][5].intensity, r.lines[1][0].intensity}) {
        EXPECT_GT(f, 0.0);
        EXPECT_LT(f, 1.0);
    }
    EXPECT_EQ(r.lines[0][6].intensity, 0.0);
    EXPECT_EQ(r.lines[0][7].intensity, 0.0);
    EXPECT_EQ(r.lines[2][0].intensity, 0.5);
    // Fe L-alpha is absorbed far more than Fe K-alpha; just above the K edge a line is
    // absorbed more than just below it, and Ni K-alpha (above the Fe K edge) more than Fe's.
    EXPECT_LT(r.lines[0][5].intensity, r.lines[0][0].intensity);
    EXPECT_LT(r.lines[0][2].intensity, r.lines[0][1].intensity);
    EXPECT_LT(r.lines[1][0].intensity, r.lines[0][0].intensity);
}

TEST(SimulateSpectrum, LinesBeyondTheLastChannelGetTheAbsorptionAtTheirEnergy)
{
    // Detector layers only: the line factor equals the efficiency at the line's energy,
    // wherever the primary energy ends the channel walk.
    Simulation curve;
    curve.settings.efficiencyOnly = true;
    curve.det = {0.0f, 79.0f, 10.0f, 20.0f, 0.0f, 0.0f, 1.0f, 0.0f};  // 20 nm gold
    curve.e0 = 20.0f;
    curve.Go();
    Simulation low = curve;
    low.e0 = 2.0f;  // the walk ends below the gold M edges at 2.2 to 3.4 keV
    low.lines[0][0] = {3.0, 0.0};
    low.lines[0][1] = {1.5, 0.0};
    low.Go();
    EXPECT_LT(low.lines[0][0].intensity, 0.99);
    EXPECT_NEAR(low.lines[0][0].intensity, curve.spectrum[300] / 10000.0, 1e-6);
    EXPECT_NEAR(low.lines[0][1].intensity, curve.spectrum[150] / 10000.0, 1e-6);

    // In a specimen, two lines between the same edges share one absorption sum, so their
    // log transmissions scale as E^-3.162, also beyond the primary energy.
    Simulation fe;
    fe.Element(0, 26, 1.0f);
    fe.det = {0.0f, 79.0f, 0.45f, 20.0f, 0.1f, 2.0f, 1.0f, 0.0f};
    fe.e0 = 6.0f;
    fe.lines[0][0] = {5.5, 0.0};
    fe.lines[0][1] = {6.5, 0.0};
    fe.Go();
    const double a = std::log(fe.lines[0][0].intensity);
    const double b = std::log(fe.lines[0][1].intensity);
    EXPECT_LT(b, 0.0);
    EXPECT_NEAR(a / b, std::pow(6.5 / 5.5, 3.162), 1e-4);
}

TEST(SimulateSpectrum, EveryEdgeOfThirtyHeavyElementsCounts)
{
    // 30 elements with K, L, M and N edges: 480 edges take part.
    auto make = [] {
        Simulation r;
        r.count = 30;
        for (int i = 0; i < 30; ++i) r.Element(i, 66 + i, 1.0f / 30.0f);
        r.det = {0.0f, 79.0f, 0.45f, 20.0f, 0.1f, 2.0f, 1.0f, 0.0f};
        r.e0 = 30.0f;
        r.lines[29][0] = {18.0, 0.0};
        r.lines[29][1] = {19.0, 0.0};
        return r;
    };
    Simulation all = make();
    Simulation withoutLast = make();
    withoutLast.edges[29][1] = 0.0f;  // drop the L3 edge of the last element (Am, 18.5 keV)
    all.Go();
    withoutLast.Go();
    for (double v : all.spectrum) ASSERT_TRUE(std::isfinite(v) && v >= 0.0);
    EXPECT_GT(all.At(10.0), 0.0);
    EXPECT_EQ(all.lines[29][0].intensity, withoutLast.lines[29][0].intensity);
    EXPECT_LT(all.lines[29][1].intensity, withoutLast.lines[29][1].intensity * (1.0 - 1e-4));
    EXPECT_LT(all.At(19.0), withoutLast.At(19.0) * (1.0 - 1e-4));
}

TEST(SimulateSpectrum, InputEdgeCases)
{
    // E0 = 1 keV: with a beryllium window half of it lies below 0.6 keV, no continuum.
    Simulation be;
    be.Element(0, 6, 1.0f);
    be.thinWindow = false;
    be.det[0] = 8.0f;
    be.e0 = 1.0f;
    be.Go();
    EXPECT_EQ(*std::max_element(be.spectrum.begin(), be.spectrum.end()), 0.0);
    Simulation thin = be;
    thin.thinWindow = true;
    thin.Go();
    EXPECT_GT(thin.At(0.5), 0.0);

    // An unknown contact material is gold.
    Simulation gold, other;
    for (Simulation* r : {&gold, &other}) {
        r->Element(0, 14, 1.0f);
        r->det = {0.0f, 79.0f, 0.45f, 20.0f, 0.1f, 2.0f, 1.0f, 0.0f};
        r->lines[0][0] = {1.74, 0.0};
    }
    other.det[1] = 5.0f;
    gold.Go();
    other.Go();
    EXPECT_EQ(gold.spectrum, other.spectrum);
    EXPECT_EQ(gold.lines[0][0].intensity, other.lines[0][0].intensity);

    // A second element of atomic number 0 is dropped and its fraction cleared.
    Simulation single, pair;
    single.Element(0, 29, 1.0f);
    pair.Element(0, 29, 1.0f);
    pair.count = 2;
    pair.conc[1] = 0.4f;
    single.Go();
    pair.Go();
    EXPECT_EQ(pair.conc[1], 0.0f);
    EXPECT_EQ(single.spectrum, pair.spectrum);

    // High resolution: 12000 channels of 1 eV.
    Simulation hi;
    hi.Element(0, 26, 1.0f);
    hi.highResolution = true;
    hi.width = 0.001f;
    hi.e0 = 10.0f;
    hi.Go();
    EXPECT_GT(hi.spectrum[9000], 0.0);
    EXPECT_EQ(hi.spectrum[10001], 0.0);
    // 5 keV / 0.001f lies just below channel 5000, so the reference channel is 4999.
    EXPECT_NEAR(hi.spectrum[4999], 500.0 * ZFactor(26), 1e-3);

    // Stale channels of an earlier high-resolution run do not survive a normal run, and
    // nothing is written past a short span.
    Simulation normal;
    normal.Element(0, 26, 1.0f);
    std::fill(normal.spectrum.begin(), normal.spectrum.end(), 7.0);
    normal.Go();
    for (int c = 6000; c < 12000; ++c) ASSERT_EQ(normal.spectrum[c], 0.0);
    std::vector<double> shortSpan(1200, 3.0);
    SimulateSpectrum(shortSpan, 1, normal.z, normal.conc, 20.0f, normal.edges, true, normal.det,
                     kPath, false, kWidth, 6, normal.lines, {});
    EXPECT_NEAR(shortSpan[1000], 500.0 * ZFactor(26), 1e-3);

    // No width or no element: an empty continuum, no failure.
    Simulation none;
    none.width = 0.0;
    none.Element(0, 26, 1.0f);
    none.Go();
    EXPECT_EQ(*std::max_element(none.spectrum.begin(), none.spectrum.end()), 0.0);
    Simulation empty;
    empty.count = 0;
    empty.Go();
    EXPECT_EQ(*std::max_element(empty.spectrum.begin(), empty.spectrum.end()), 0.0);
}

TEST(SimulateSpectrum, TubeExcitationScatterContinuum)
{
    Simulation r;
    r.settings.electronExcitation = false;
    r.Element(0, 26, 1.0f);
    r.lines[0][0] = {6.404, 0.77};
    r.e0 = 30.0f;
    std::fill(r.spectrum.begin(), r.spectrum.end(), 5.0);
    r.Go();
    EXPECT_EQ(r.spectrum[0], 0.0);
    EXPECT_NEAR(r.At(10.0), 300.0, 1e-9);
    EXPECT_NEAR(r.At(3.0), 300.0 * std::exp(0.015 * (-610.3 / std::pow(3.0, 3.162))), 1e-3);
    // Above 2 E0 / 3 it falls linearly to 0 at E0 and stays 0 beyond.
    EXPECT_NEAR(r.At(25.0), (30.0 - 25.0) * 300.0 / 25.0 / 0.5, 1e-3);
    for (int c = 3001; c < 12000; ++c) ASSERT_EQ(r.spectrum[c], 0.0) << "channel " << c;
    EXPECT_EQ(r.lines[0][0].intensity, 0.77);

    // In high resolution every channel of the mode is filled.
    Simulation hi = r;
    hi.highResolution = true;
    hi.width = 0.001f;
    hi.e0 = 10.0f;
    hi.Go();
    EXPECT_NEAR(hi.spectrum[9000], (10.0 - 9.0) * 300.0 / 9.0 / 0.5, 1e-3);
    EXPECT_NEAR(hi.spectrum[6500], 300.0, 1e-9);
    EXPECT_EQ(hi.spectrum[10001], 0.0);
}

TEST(AbsorptionCorrections, LowEnergyTerms)
{
    EXPECT_NEAR(SpecimenAbsorptionCorrection(1.0), 1.19155, 1e-9);
    EXPECT_NEAR(SpecimenAbsorptionCorrection(0.5), 0.2722 / 0.125 + 0.91935, 1e-9);
    EXPECT_EQ(SpecimenAbsorptionCorrection(1.5), 1.0);
    EXPECT_EQ(SpecimenAbsorptionCorrection(0.0), 1.0);
    EXPECT_NEAR(LowEnergyAbsorptionCorrection(0.277), 0.5089 / 0.277 + 0.06278, 1e-9);
    EXPECT_EQ(LowEnergyAbsorptionCorrection(0.54), 1.0);
    EXPECT_EQ(LowEnergyAbsorptionCorrection(-1.0), 1.0);
}

TEST(DepthAbsorptionSplit, HeavyMatrixFarBelowThePrimaryEnergy)
{
    // Light matrix or energy near E0: no split.
    DepthSplit d = DepthAbsorptionSplit(0.01f, 20.0f, 12.0f, 1.0f, 2.0f, 6);
    EXPECT_EQ(d.weight, 1.0f);
    EXPECT_EQ(d.a0, 0.01f);
    d = DepthAbsorptionSplit(0.01f, 20.0f, 40.0f, 2.5f, 2.0f, 6);  // g = 0.2632 - 0.329 < 0
    EXPECT_EQ(d.weight, 1.0f);
    // Z 40 at 20 keV, 1 keV, path 2: k = (0.05263*40 - 0.1053)*(0.24*20 - 2.8) = 4.0 capped
    // at 2.5; g = 0.2632 - 0.1316 = 0.1316; f = 0.329.
    d = DepthAbsorptionSplit(0.01f, 20.0f, 40.0f, 1.0f, 2.0f, 6);
    EXPECT_EQ(d.weight, 0.25f);
    EXPECT_NEAR(d.a1, 0.01 * (1 - 0.329), 1e-7);
    EXPECT_NEAR(d.a2, 0.01 * (1 - 2 * 0.329), 1e-7);
    EXPECT_NEAR(d.a3, 0.01 * (1 - 3 * 0.329), 1e-7);
    // A steeper slice never goes below 0; a short path (below 0.75) does not split.
    d = DepthAbsorptionSplit(0.01f, 20.0f, 40.0f, 0.3f, 2.0f, 6);
    EXPECT_EQ(d.a3, 0.0f);
    d = DepthAbsorptionSplit(0.01f, 20.0f, 40.0f, 1.0f, 0.5f, 6);
    EXPECT_NEAR(d.a1 + d.a2 + d.a3, 0.03, 1e-7);
}
