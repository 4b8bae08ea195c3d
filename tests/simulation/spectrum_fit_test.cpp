// Fit of an imported spectrum: acquisition-time factor, window placement on each grid,
// clipping at the spectrum ends and the cases that must keep the previous scale.
#include "simulation/spectrum_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace orvane::sim;

namespace {

// A peak at 6.4 keV on a background falling to 0 at 20 keV (E0), on 10 eV channels.
std::vector<double> SimulatedFe(int n = 6000, double widthKeV = 0.01)
{
    std::vector<double> s(static_cast<std::size_t>(n), 0.0);
    // Channel 0 stays at 0 because the background term divides by e, which would be 0 there.
    for (int i = 1; i < n; ++i) {
        const double e = i * widthKeV;
        const double d = (e - 6.4) / 0.055;
        // From 20 keV up the background is 0 and the Gaussian underflows to exactly 0, so a window
        // up there sums to 0.
        s[static_cast<std::size_t>(i)] = (e < 20.0 ? 50.0 * (20.0 - e) / e : 0.0) + 4000.0 * std::exp(-0.5 * d * d);
    }
    return s;
}

// The width is fixed at 10 eV, so the vector must be built with the default width of SimulatedFe.
// The final 1 is the first channel a window may use; imports pass 0.
FitSpectrum Sim(const std::vector<double>& s) { return {s, static_cast<int>(s.size()), 0.01, 0.0, 1}; }

}  // namespace

TEST(SpectrumFitTest, ContinuumFactorFollowsTheStepTable)
{
    struct Case { int step; double t; std::optional<float> scale; };
    // Each accepted row expects t / 1500 for steps 1 to 3, such as 600 / 1500 = 0.4. 1e300 is
    // finite but its quotient does not fit a float, so it is refused like zero, negative and
    // non-finite times and steps outside 1 to 3.
    const Case cases[] = {
        {2, 600.0, 0.4f},  {1, 3000.0, 2.0f}, {1, 30.0, 0.02f}, {3, 30.0, 0.02f}, {3, 1.5, 0.001f},
        {2, 0.0, std::nullopt}, {2, -10.0, std::nullopt},
        {2, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {2, std::numeric_limits<double>::infinity(), std::nullopt},
        {1, 1e300, std::nullopt}, {0, 600.0, std::nullopt}, {4, 600.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " t " << c.t);
        const std::optional<float> s = FitContinuumScale(c.step, c.t);
        // Must be an ASSERT: a result where none is expected would otherwise go on to dereference
        // the empty c.scale.
        ASSERT_EQ(s.has_value(), c.scale.has_value());
        if (s) {
            EXPECT_FLOAT_EQ(*s, *c.scale);
        }
    }
}

TEST(SpectrumFitTest, ScaleMatchesTheTenChannelsAroundTheFitEnergy)
{
    const std::vector<double> sim = SimulatedFe();
    std::vector<double> half(4096);
    for (std::size_t i = 0; i < half.size(); ++i)
        half[i] = 0.5 * sim[i];
    const FitScale f = FitImportScale(Sim(sim), {half, 4096, 0.01, 0.0, 0}, 6.4, 1.0);
    // 6.4 keV / 0.01 is channel 640, and the ten channels run from 5 below it to 4 above.
    EXPECT_EQ(f.simulated.first, 635);
    EXPECT_EQ(f.simulated.last, 644);
    EXPECT_EQ(f.imported.first, 635);
    EXPECT_EQ(f.imported.last, 644);
    EXPECT_TRUE(f.changed);
    EXPECT_NEAR(f.scale, 2.0, 1e-12);
}

// Each spectrum is windowed on its own grid: a 20 eV import with an offset.
TEST(SpectrumFitTest, EachWindowLiesOnItsOwnGrid)
{
    const std::vector<double> sim = SimulatedFe();
    std::vector<double> imp(100, 3.0);
    // The same 1.0 keV is channel 50 on the 20 eV grid and channel 100 on the 10 eV grid.
    FitScale f = FitImportScale(Sim(sim), {imp, 100, 0.02, 0.0, 0}, 1.0, 1.0);
    EXPECT_EQ(f.imported.first, 45);
    EXPECT_EQ(f.imported.last, 54);
    EXPECT_EQ(f.simulated.first, 95);
    EXPECT_EQ(f.simulated.last, 104);
    EXPECT_DOUBLE_EQ(f.imported.sum, 30.0);

    // With an offset, channel k lies at k * 0.02 - 0.2 keV, so 1.0 keV moves to channel 1.2 / 0.02
    // = 60.
    f = FitImportScale(Sim(sim), {imp, 100, 0.02, -0.2, 0}, 1.0, 1.0);
    EXPECT_EQ(f.imported.first, 55);
    EXPECT_EQ(f.imported.last, 64);
}

// Windows are clipped to their spectrum (1..N-1 simulated, 0..count-1 imported); an empty
// window, a sum that is not > 0 or a fit energy that is no number keeps the scale.
TEST(SpectrumFitTest, WindowsStayInsideTheSpectraAndBadFitsKeepTheScale)
{
    const std::vector<double> sim = SimulatedFe();
    std::vector<double> imp(4096);
    for (std::size_t i = 0; i < imp.size(); ++i)
        imp[i] = 0.5 * sim[i];
    std::vector<double> negative(4096, -2.0);
    const FitSpectrum importFe{imp, 4096, 0.01, 0.0, 0};
    struct Case {
        const char* what;
        FitSpectrum imported;
        double energy;
        // An empty window is expected as first 0, last -1.
        int simFirst, simLast, impFirst, impLast;
        bool changed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Clipping acts on each side separately: 0 keV gives -5..4, cut to 1..4 simulated and 0..4
    // imported. At 40.955 keV the import ends at 4095, the array's last element, despite the count
    // of 99999; the scale stays because the simulated sum is 0.
    const Case cases[] = {
        {"at 0 keV", importFe, 0.0, 1, 4, 0, 4, true},
        {"at -1 keV", importFe, -1.0, 0, -1, 0, -1, false},
        {"at 200 keV", importFe, 200.0, 0, -1, 0, -1, false},
        {"at the last simulated channel", importFe, 59.99, 5994, 5999, 0, -1, false},
        {"above E0: simulated sum 0", importFe, 25.0, 2495, 2504, 2495, 2504, false},
        {"background-subtracted import", {negative, 4096, 0.01, 0.0, 0}, 6.4, 635, 644, 635, 644, false},
        {"empty import", {imp, 0, 0.01, 0.0, 0}, 6.4, 635, 644, 0, -1, false},
        {"count beyond the array", {imp, 99999, 0.01, 0.0, 0}, 40.955, 4090, 4099, 4090, 4095, false},
        {"NaN energy", importFe, nan, 0, -1, 0, -1, false},
        {"import width 0", {imp, 4096, 0.0, 0.0, 0}, 6.4, 635, 644, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous scale 1.7 differs from the 2.0 a fit of importFe gives, so a kept scale can
        // be told from a new one.
        const FitScale f = FitImportScale(Sim(sim), c.imported, c.energy, 1.7);
        EXPECT_EQ(f.simulated.first, c.simFirst);
        EXPECT_EQ(f.simulated.last, c.simLast);
        EXPECT_EQ(f.imported.first, c.impFirst);
        EXPECT_EQ(f.imported.last, c.impLast);
        EXPECT_EQ(f.changed, c.changed);
        if (!c.changed) {
            // Compared exactly, since a refused fit must hand back the previous scale without any
            // arithmetic on it.
            EXPECT_EQ(f.scale, 1.7);
        }
    }
}
