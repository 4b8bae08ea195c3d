// Tests of the simulation driver: channel grid, peak positions and ratios against xraylib,
// continuum limits, the engine road for a composed specimen, reproducibility, bad input.
#include "simulation/simulation_driver.h"

#include "elements/engine_data_file.h"
#include "support/engine_tables.h"
#include "engine/engine.h"
#include "platform/system.h"
#include "simulation/simulation_state.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <xraylib.h>

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace orvane::sim;

namespace {

QString Num(double v) { return QString::number(v, 'f', 4); }

// Element data of Z from xraylib in the layout of the element window's tables.
void FillElement(DriverInput& in, int z) {
    in.atNumberText = QString::number(z);
    in.currentAtomicNumber = in.atNumberText;
    char* symbol = AtomicNumberToSymbol(z, nullptr);
    in.elementSymbol = QString::fromLatin1(symbol);
    xrlFree(symbol);
    const double ka1 = RadRate(z, KL3_LINE, nullptr);
    auto line = [&](int slot, int xrlLine, double rate) {
        const double e = LineEnergy(z, xrlLine, nullptr);
        if (e <= 0.0) return;
        in.lineTable[slot].EnergyText = Num(e);
        in.lineTable[slot].IntensityText = Num(100.0 * rate / ka1);
    };
    line(1, KL3_LINE, RadRate(z, KL3_LINE, nullptr));
    line(2, KL2_LINE, RadRate(z, KL2_LINE, nullptr));
    line(3, KM3_LINE, RadRate(z, KM3_LINE, nullptr));
    line(5, KM2_LINE, RadRate(z, KM2_LINE, nullptr));
    line(7, L3M5_LINE, 1.0 * ka1);
    const int shells[9] = {K_SHELL, L3_SHELL, L2_SHELL, L1_SHELL, M5_SHELL,
                           M4_SHELL, M3_SHELL, M2_SHELL, M1_SHELL};
    for (int k = 0; k < 9; ++k) {
        const double e = EdgeEnergy(z, shells[k], nullptr);
        if (e > 0.0) in.edgeTexts[k] = Num(e);
    }
    in.yieldTexts[4] = Num(FluorYield(z, K_SHELL, nullptr));
    in.yieldTexts[5] = Num(FluorYield(z, L3_SHELL, nullptr));
    in.elementDensity = z == 26 ? 7.874f : 8.96f;  // published densities of Fe and Cu, g/cm3
}

DriverInput FeAt20kV() {
    DriverInput in;
    FillElement(in, 26);
    in.e0Text = "20";
    in.detector = {8.0f, 79.0f, 3.0f, 0.02f, 0.1f, 0.0f, 1.0f, 0.0f};
    return in;
}

int Channel(double e, const DriverOutput& out) { return static_cast<int>(e / out.channelWidthKeV); }

int ArgMax(const std::vector<double>& x, int lo, int hi) {
    return static_cast<int>(std::max_element(x.begin() + lo, x.begin() + hi + 1) - x.begin());
}

double Sum(const std::vector<double>& x, int lo, int hi) {
    double s = 0.0;
    for (int c = lo; c <= hi; ++c) s += x[c];
    return s;
}

}  // namespace

TEST(SimulationDriver, IronPeaksSitAtTheirLineEnergiesInTheirTableRatio) {
    SeededRandom rng(1);
    const DriverOutput out = RunSimulation(FeAt20kV(), rng);
    ASSERT_TRUE(out.ran);
    const double ka = LineEnergy(26, KA_LINE, nullptr);
    const double kb = LineEnergy(26, KM3_LINE, nullptr);
    const int cka = ArgMax(out.spectrum, Channel(6.0, out), Channel(6.8, out));
    const int ckb = ArgMax(out.spectrum, Channel(6.9, out), Channel(7.3, out));
    EXPECT_LE(std::abs(cka * 0.01 - ka), 0.0101);
    EXPECT_LE(std::abs(ckb * 0.01 - kb), 0.0101);

    // Peak areas of the lines alone follow the radiative rates.
    const double expected = (RadRate(26, KL3_LINE, nullptr) + RadRate(26, KL2_LINE, nullptr)) /
                            (RadRate(26, KM3_LINE, nullptr) + RadRate(26, KM2_LINE, nullptr));
    const double ratio = Sum(out.lines, Channel(6.0, out), Channel(6.8, out)) /
                         Sum(out.lines, Channel(6.85, out), Channel(7.35, out));
    EXPECT_NEAR(ratio / expected, 1.0, 0.05);

    // Line marks: row 0 holds Fe Ka1 with heights normalised within the K family.
    EXPECT_NEAR(out.lineMarks[0][0].energy, LineEnergy(26, KL3_LINE, nullptr), 1e-3);
    float kSum = 0.0f;
    for (int k = 0; k < 5; ++k) kSum += out.lineMarks[0][k].height;
    EXPECT_NEAR(kSum, 1.0f, 1e-4f);
    EXPECT_TRUE(out.spectrumViewActive);
}

TEST(SimulationDriver, ContinuumEndsAtTheBeamEnergy) {
    SeededRandom rng(1);
    DriverInput in = FeAt20kV();
    in.e0Text = "15";
    const DriverOutput out = RunSimulation(in, rng);
    EXPECT_GT(Sum(out.continuum, Channel(3.0, out), Channel(14.0, out)), 0.0);
    EXPECT_EQ(Sum(out.spectrum, Channel(15.2, out), out.channelCount - 1), 0.0);
    EXPECT_EQ(Sum(out.continuum, Channel(15.05, out), out.channelCount - 1), 0.0);
    EXPECT_EQ(out.spectrum[0], 0.0);
}

TEST(SimulationDriver, ChannelGridFollowsTheResolutionMode) {
    SeededRandom rng(1);
    DriverInput in = FeAt20kV();
    struct Case { bool high; int n; float w; };
    for (const Case c : {Case{false, 6000, 0.01f}, Case{true, 12000, 0.001f}}) {
        in.highResolution = c.high;
        const DriverOutput out = RunSimulation(in, rng);
        EXPECT_EQ(out.channelCount, c.n);
        EXPECT_FLOAT_EQ(out.channelWidthKeV, c.w);
        EXPECT_EQ(out.spectrum.size(), static_cast<std::size_t>(c.n));
        const int cka = ArgMax(out.spectrum, Channel(6.0, out), Channel(6.8, out));
        EXPECT_LE(std::abs(cka * c.w - LineEnergy(26, KA_LINE, nullptr)), 0.01 + c.w);
    }
}

TEST(SimulationDriver, LinesAboveTheBeamEnergyGiveContinuumOnly) {
    SeededRandom rng(1);
    DriverInput in;
    FillElement(in, 29);  // Cu: K edge 8.98 keV, L lines only below 1 keV
    in.lineTable[7] = {};  // no L lines in the table either
    in.e0Text = "8";
    in.detector = FeAt20kV().detector;
    const DriverOutput out = RunSimulation(in, rng);
    double lineSum = 0.0;
    for (double v : out.lines) lineSum += v;
    EXPECT_EQ(lineSum, 0.0);
    EXPECT_GT(Sum(out.continuum, 1, out.channelCount - 1), 0.0);
    for (int c = 1; c < out.channelCount; ++c) ASSERT_NEAR(out.spectrum[c], out.continuum[c], 1e-9 + 0.05 * out.continuum[c]);
}

TEST(SimulationDriver, FixedSeedReproducesNoiseAndPileUp) {
    DriverInput in = FeAt20kV();
    in.noise = in.escape = in.tail = in.shelf = in.pileUpChecked = true;
    SeededRandom a(42), b(42), c(43);
    const DriverOutput oa = RunSimulation(in, a);
    const DriverOutput ob = RunSimulation(in, b);
    const DriverOutput oc = RunSimulation(in, c);
    EXPECT_EQ(oa.spectrum, ob.spectrum);
    EXPECT_NE(oa.spectrum, oc.spectrum);
}

TEST(SimulationDriver, CountScaleAndCaptions) {
    SeededRandom rng(1);
    DriverInput in = FeAt20kV();
    in.fixCountRate = true;
    in.countRateCps = 5000.0f;
    in.acqTimeText = "100";
    in.allArtefacts = true;
    DriverOutput out = RunSimulation(in, rng);
    // Fixed count rate: the channel sum is rate × time.
    EXPECT_NEAR(Sum(out.spectrum, 1, out.channelCount - 1), 5000.0 * 100.0, 1.0);
    EXPECT_EQ(out.countsCaption, "500000 counts");
    EXPECT_EQ(out.controlCpsCaption, "(with 5000 cps)");
    EXPECT_EQ(out.spectrumCpsCaption, " 5000 cps ");
    EXPECT_EQ(out.secondsCaption, "40 s");
    EXPECT_EQ(out.minutesCaption, "1 min");
    EXPECT_EQ(out.seriesTitle, "Fe 20/0a   ");

    in.elementSymbol = "C";
    in.linesOn = false;
    in.efficiencyOnly = true;
    out = RunSimulation(in, rng);
    EXPECT_EQ(out.seriesTitle, "det efficiency");
    in.continuumOn = false;
    in.efficiencyOnly = false;
    out = RunSimulation(in, rng);
    EXPECT_EQ(out.seriesTitle, "C  KLM     ");
    EXPECT_TRUE(out.stickDisplay);
}

TEST(SimulationDriver, DepthLabelsOfIron) {
    SeededRandom rng(1);
    DriverInput in = FeAt20kV();
    in.depthPanels = true;
    const DriverOutput out = RunSimulation(in, rng);
    ASSERT_TRUE(out.panel1Visible);
    // U = 20 / 7.112 = 2.8: green; Kanaya-type range 0.033 (E0² − Ec²)/ρ ≈ 1.5 µm.
    EXPECT_EQ(out.depthLabels[0].overvoltage, "2.8");
    EXPECT_TRUE(out.depthLabels[0].green);
    EXPECT_FALSE(out.depthLabels[0].depth.isEmpty());
    EXPECT_LE(out.depthLabels[0].depth.toDouble(), 1.5);
    // No M lines: both M labels empty.
    EXPECT_TRUE(out.depthLabels[2].overvoltage.isEmpty());
    EXPECT_TRUE(out.depthLabels[2].depth.isEmpty());
}

TEST(SimulationDriver, BadInputsGiveEmptyOrSafeResults) {
    SeededRandom rng(1);
    for (const char* e0 : {"abc", "0", "-5", ""}) {
        DriverInput in = FeAt20kV();
        in.e0Text = e0;
        const DriverOutput out = RunSimulation(in, rng);
        EXPECT_EQ(Sum(out.spectrum, 1, out.channelCount - 1), 0.0) << e0;
    }
    DriverInput empty;  // no element at all
    empty.e0Text = "20";
    DriverOutput out = RunSimulation(empty, rng);
    EXPECT_TRUE(out.ran);
    EXPECT_EQ(Sum(out.lines, 1, out.channelCount - 1), 0.0);

    DriverInput in = FeAt20kV();
    in.externalControlMode = true;
    EXPECT_FALSE(RunSimulation(in, rng).ran);

    // Line energies far outside the grid, in line mode, never touch memory outside it.
    in = FeAt20kV();
    in.lineMode = true;
    in.lineTable[2].EnergyText = "80";
    in.lineTable[3].EnergyText = "-3";
    out = RunSimulation(in, rng);
    EXPECT_EQ(out.spectrum.size(), 6000u);
}

class SpecimenRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
    static DriverInput Specimen(float fe, float ni) {
        DriverInput in = FeAt20kV();
        in.engineDataLoaded = true;
        in.specimenCount = 2;
        in.specimenZ[0] = 26;
        in.specimenZ[1] = 28;
        in.specimenConc[0] = fe;
        in.specimenConc[1] = ni;
        return in;
    }
    static double KaRatio(const DriverOutput& out) {
        const double fe = Sum(out.lines, Channel(6.2, out), Channel(6.6, out));
        const double ni = Sum(out.lines, Channel(7.3, out), Channel(7.65, out));
        return fe / ni;
    }
};

TEST_F(SpecimenRoad, IronAndNickelPeaksFollowTheirConcentrations) {
    SeededRandom rng(1);
    const DriverOutput even = RunSimulation(Specimen(0.5f, 0.5f), rng);
    ASSERT_TRUE(even.ran);
    const int cfe = ArgMax(even.spectrum, Channel(6.0, even), Channel(6.8, even));
    const int cni = ArgMax(even.spectrum, Channel(7.3, even), Channel(7.7, even));
    EXPECT_LE(std::abs(cfe * 0.01 - LineEnergy(26, KA_LINE, nullptr)), 0.0101);
    EXPECT_LE(std::abs(cni * 0.01 - LineEnergy(28, KA_LINE, nullptr)), 0.0101);
    // Equal fractions: equal intensities up to the matrix corrections. Ni Ka is strongly
    // absorbed by Fe and excites its K shell, and Fe has the higher overvoltage, so Fe Ka is
    // the stronger line (about 1.3 in k-ratios times about 1.15 in pure-element yield).
    const double r1 = KaRatio(even);
    EXPECT_GT(r1, 1.0);
    EXPECT_LT(r1, 2.0);
    // Fourfold concentration ratio: about fourfold intensity ratio.
    const DriverOutput rich = RunSimulation(Specimen(0.8f, 0.2f), rng);
    EXPECT_NEAR(KaRatio(rich) / r1 / 4.0, 1.0, 0.15);
    EXPECT_GT(rich.lineMarks[1][0].energy, 7.4f);
    EXPECT_EQ(rich.seriesTitle, "comp 20/0  ");
}

TEST_F(SpecimenRoad, ThirtyElementsRunSafely) {
    SeededRandom rng(1);
    DriverInput in = Specimen(0.0f, 0.0f);
    in.specimenCount = 31;  // beyond the table: clamped
    for (int i = 0; i < 30; ++i) {
        in.specimenZ[i] = 5 + 3 * i;  // 5 .. 92
        in.specimenConc[i] = 1.0f / 30.0f;
    }
    const DriverOutput out = RunSimulation(in, rng);
    EXPECT_TRUE(out.ran);
    for (double v : out.spectrum) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(Sum(out.lines, 1, out.channelCount - 1), 0.0);
}

TEST(SimulationDriver, AcquisitionAndComparisonBookkeeping) {
    SeededRandom rng(1);
    DriverInput in = FeAt20kV();
    // An acquisition that has not yet acquired anything: nothing divides by the zero
    // fraction, the shown spectrum keeps the maxima acquired so far.
    in.acquisitionRunning = true;
    in.acquisitionTimeS = 100.0f;
    in.acquisitionRemainingS = 100.0f;
    in.allArtefacts = true;
    in.acquisitionSpectrum.assign(12000, 0.0);
    in.acquisitionSpectrum[640] = 7.0;
    DriverOutput out = RunSimulation(in, rng);
    for (double v : out.spectrum) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(out.acquisitionSpectrum[640], 7.0);
    in.acquisitionRemainingS = 50.0f;
    out = RunSimulation(in, rng);
    EXPECT_GT(out.acquisitionSpectrum[640], 7.0);
    EXPECT_TRUE(out.seriesTitle.startsWith("Fe 20/0 50s"));

    // Comparison series: the next one; series 1 stays free beside a fit; never past 9.
    in = FeAt20kV();
    in.takeIt = true;
    struct Case { int before; bool fit; int after; };
    for (const Case c : {Case{0, false, 1}, Case{0, true, 2}, Case{3, true, 4}, Case{9, false, 9}}) {
        in.comparisonCount = c.before;
        in.specFitCalcVisible = c.fit;
        out = RunSimulation(in, rng);
        EXPECT_EQ(out.seriesIndex, c.after);
        EXPECT_EQ(out.comparisonCount, c.after);
    }
}

TEST(SimulationDriver, CompoundAddsTheSecondElementAndItsDetectionLimit) {
    SeededRandom rng(1);
    // The control window's data of Ni: its line values and family intensities.
    DriverInput ni = FeAt20kV();
    FillElement(ni, 28);
    const DriverOutput niOut = RunSimulation(ni, rng);
    DriverInput in = FeAt20kV();
    in.overlap = in.take = in.allArtefacts = true;
    in.escape = in.tail = in.shelf = true;
    in.compoundZ = 28.0f;
    in.compoundMassPercent = 5.0f;
    in.overlapText = "Ni";
    in.perCentText = "5";
    in.compoundLineValues = niOut.elementLineValues;
    in.edgeEnergies2 = niOut.edgeEnergies;
    in.compoundYields = niOut.fluorescenceYields;
    in.compoundCosterKronig = niOut.costerKronig;
    for (int s = 1; s <= 3; ++s) in.familyIntensity[3 + s] = niOut.familyIntensity[s];
    const DriverOutput out = RunSimulation(in, rng);
    const int cni = ArgMax(out.lines, Channel(7.3, out), Channel(7.7, out));
    EXPECT_LE(std::abs(cni * 0.01 - LineEnergy(28, KA_LINE, nullptr)), 0.0101);
    EXPECT_GT(out.lineMarks[1][0].energy, 7.4f);
    // 5 % Ni in Fe: a detection limit well below the content.
    ASSERT_FALSE(out.detectionLimitLabels[0].isEmpty());
    EXPECT_GT(out.detectionLimitLabels[0].toDouble(), 0.0);
    EXPECT_LT(out.detectionLimitLabels[0].toDouble(), 5.0);
    EXPECT_EQ(out.seriesTitle, "Fe/Ni(5%) 20/0a");
}

// Times beyond the range of an int in minutes (about 1.3e11 s) or of a float: the minutes
// are the whole number of minutes of the time (to float precision) and the time stays a
// finite float (the sanitizer build also catches an overflowing conversion here).
TEST(SimulationDriver, HugeAcquisitionTimesGiveWholeMinutes) {
    struct Case { const char* typed; float rate; double seconds; };
    const Case cases[] = {
        {"999999", 5000.0f, 999999.0},
        {"2e11", 5000.0f, 2e11},
        {"1e38", 5000.0f, 1e38},
        {"3.4e38", 5000.0f, 3.4e38},
        // No time typed, pile-up on: 30 s at 2000 cps scaled to a rate of 1e-37 cps.
        {"", 1e-37f, double(FLT_MAX)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        for (const bool fixed : {false, true}) {
            if (c.rate < 1.0f && !fixed) continue;
            SeededRandom rng(1);
            DriverInput in = FeAt20kV();
            in.fixCountRate = fixed;
            in.countRateCps = c.rate;
            in.pileUpEnabled = c.rate < 1.0f;
            in.acquisitionScaleStep = 3;
            in.acqTimeText = c.typed;
            const DriverOutput out = RunSimulation(in, rng);
            ASSERT_TRUE(out.minutesCaption.endsWith(QStringLiteral(" min")));
            const QString digits = out.minutesCaption.chopped(4);
            ASSERT_FALSE(digits.isEmpty());
            for (const QChar ch : digits)
                ASSERT_TRUE(ch.isDigit()) << out.minutesCaption.toStdString();
            EXPECT_NEAR(digits.toDouble(), std::trunc(c.seconds / 60.0), 1e-6 * c.seconds / 60.0);
            EXPECT_FALSE(out.secondsCaption.startsWith(QLatin1Char('-'))) << out.secondsCaption.toStdString();
            EXPECT_TRUE(std::isfinite(out.acquisitionTimeS));
            EXPECT_NEAR(out.acquisitionTimeS, c.seconds, 1e-6 * c.seconds);
        }
    }
}

// Fixed count rate: the channel sum is rate × time for every typed time; a time that is not
// a positive number is 600 s in both branches, and the spectrum never turns negative.
TEST(SimulationDriver, TypedAcquisitionTimeOfNoUseGivesTenMinutes) {
    struct Case { const char* typed; bool fixed; double sum; const char* counts; const char* min; const char* sec; };
    const Case cases[] = {
        {"100", true, 500000.0, "500000 counts", "1 min", "40 s"},
        {"0", true, 3000000.0, "3000000 counts", "10 min", "0 s"},
        {"-100", true, 3000000.0, "3000000 counts", "10 min", "0 s"},
        {"abc", true, 3000000.0, "3000000 counts", "10 min", "0 s"},
        {"0", false, -1.0, nullptr, "10 min", "0 s"},
        {"-100", false, -1.0, nullptr, "10 min", "0 s"},
    };
    for (const Case& c : cases) {
        SeededRandom rng(1);
        DriverInput in = FeAt20kV();
        in.fixCountRate = c.fixed;
        in.countRateCps = 5000.0f;
        in.acqTimeText = c.typed;
        in.allArtefacts = in.escape = in.tail = in.shelf = true;
        const DriverOutput out = RunSimulation(in, rng);
        SCOPED_TRACE(std::string(c.typed) + (c.fixed ? " fixed" : " not fixed"));
        EXPECT_GT(out.acquisitionScale, 0.0);
        if (c.sum > 0.0) {
            EXPECT_NEAR(Sum(out.spectrum, 1, out.channelCount - 1), c.sum, 1.0);
        }
        if (c.counts) {
            EXPECT_EQ(out.countsCaption, c.counts);
        }
        EXPECT_EQ(out.minutesCaption, c.min);
        EXPECT_EQ(out.secondsCaption, c.sec);
        EXPECT_FLOAT_EQ(out.acquisitionTimeS, c.typed == std::string("100") ? 100.0f : 600.0f);
        EXPECT_GE(*std::min_element(out.spectrum.begin() + 1, out.spectrum.end()), 0.0);
    }

    SeededRandom rng(1);
    DriverInput in = FeAt20kV();
    in.fixCountRate = true;
    in.countRateCps = 5000.0f;
    in.acqTimeText = "100";
    in.german = true;
    const DriverOutput out = RunSimulation(in, rng);
    EXPECT_EQ(out.countsCaption, "500000 Impulse");
    EXPECT_EQ(out.controlCpsCaption, "(mit 5000 cps)");
}

// The start values: scale step 1 with that step's continuum factor (steps 1..3 are 2.0, 0.2,
// 0.02), so that the first spectrum has the counts of the 50 min it states. Without noise,
// pile-up and shelf (the shelf only gives from channels over 10 counts) the whole spectrum is
// linear in the continuum factor, lines, escape and tail included: step 1 has 100 times the
// counts of step 3, and the first spectrum as many as the one after a step down and up again.
TEST(SimulationDriver, ScaleStepsAndTheStartFactor) {
    EXPECT_EQ(DriverInput{}.acquisitionScaleStep, 1);
    DriverInput fromState;
    FillDriverInputFromState(fromState);
    EXPECT_EQ(fromState.acquisitionScaleStep, 1);
    EXPECT_FLOAT_EQ(fromState.continuumScale, 2.0f);

    auto sumAt = [](float factor) {
        SeededRandom rng(1);
        DriverInput in = FeAt20kV();
        in.escape = in.tail = true;
        in.continuumScale = factor;
        const DriverOutput out = RunSimulation(in, rng);
        EXPECT_EQ(out.minutesCaption, "50 min");  // step 1: 3000 s
        return Sum(out.spectrum, 1, out.channelCount - 1);
    };
    const double start = sumAt(fromState.continuumScale), step1 = sumAt(2.0f), step3 = sumAt(0.02f);
    // The factors are floats: 2.0f / 0.02f = 100.0000022.
    const double hundred = 2.0 / static_cast<double>(0.02f);
    EXPECT_NEAR(step1 / step3 / hundred, 1.0, 1e-12);
    EXPECT_NEAR(start / step1, 1.0, 1e-12);
}

// A run without CheckBoxTake keeps the compound's edge vector of the last run that had it;
// a run with lines or continuum off keeps both vectors.
TEST(SimulationDriver, EdgeVectorsAreKeptByRunsThatDoNotRefreshThem) {
    SeededRandom rng(1);
    const auto savedVector = EdgeEnergyVector, savedVector2 = EdgeEnergyVector2;
    DriverInput withTake = FeAt20kV();
    withTake.take = true;
    withTake.edgeEnergies2[0] = 8.333f;  // Ni K
    StoreDriverOutput(RunSimulation(withTake, rng));
    ASSERT_DOUBLE_EQ(EdgeEnergyVector2[0], 8.333f);
    ASSERT_NEAR(EdgeEnergyVector[0], EdgeEnergy(26, K_SHELL, nullptr), 1e-4);

    struct Case { bool take, lines, continuum; };
    for (const Case c : {Case{false, false, true}, Case{true, true, false}, Case{false, true, true}}) {
        DriverInput in = FeAt20kV();
        FillDriverInputFromState(in);  // program-wide part
        DriverInput element = FeAt20kV();
        in.lineTable = element.lineTable;
        in.edgeTexts = element.edgeTexts;
        in.yieldTexts = element.yieldTexts;
        in.edgeTexts[0] = "7.000";  // a different K edge: a refresh of vector 1 would show it
        in.take = c.take;
        in.linesOn = c.lines;
        in.continuumOn = c.continuum;
        in.edgeEnergies2 = {};
        StoreDriverOutput(RunSimulation(in, rng));
        EXPECT_DOUBLE_EQ(EdgeEnergyVector2[0], 8.333f) << c.take << c.lines << c.continuum;
        if (!c.lines || !c.continuum) EXPECT_NEAR(EdgeEnergyVector[0], EdgeEnergy(26, K_SHELL, nullptr), 1e-4);
        else EXPECT_NEAR(EdgeEnergyVector[0], 7.0, 1e-6);
    }
    EdgeEnergyVector = savedVector;
    EdgeEnergyVector2 = savedVector2;
}

// Iron at 20 kV: U = 20 / 7.112 = 2.8 (green); the generation depth
// 0.033 × (20² − 7.112²) / 7.874 = 1.464 µm is smaller than the absorption depth of Fe Ka in
// iron, ln 10 / (70.92 × 7.874 × 1e-4) = 41.2 µm (xraylib CS_Total(26, 6.404) = 70.92 cm²/g),
// so the label shows 1.5. The L shell (edge 0.708 keV) has U = 28: ">20", green, and the
// depth of Fe La is its absorption depth.
TEST(SimulationDriver, DepthPanelTextsOfIronAt20kV) {
    SeededRandom rng(1);
    DriverInput in = FeAt20kV();
    in.depthPanels = true;
    const DriverOutput out = RunSimulation(in, rng);
    EXPECT_EQ(out.depthLabels[0].overvoltage, "2.8");
    EXPECT_TRUE(out.depthLabels[0].green);
    EXPECT_EQ(out.depthLabels[0].depth, "1.5");
    const double absorption = std::log(10.0) / (CS_Total(26, LineEnergy(26, KA_LINE, nullptr), nullptr) * 7.874 * 1e-4);
    EXPECT_NEAR(absorption, 41.2, 0.1);

    EXPECT_EQ(out.depthLabels[1].overvoltage, ">20");
    EXPECT_TRUE(out.depthLabels[1].green);
    const double la = LineEnergy(26, L3M5_LINE, nullptr);
    const double laDepth = std::log(10.0) / (CS_Total(26, la, nullptr) * 7.874 * 1e-4);
    ASSERT_FALSE(out.depthLabels[1].depth.isEmpty());
    EXPECT_NEAR(out.depthLabels[1].depth.toDouble() / laDepth, 1.0, 0.25) << laDepth;
    EXPECT_FALSE(out.panel2Visible);
}

// The composer switch runs before the input is gathered, and only when the element road
// will run with something to show.
TEST(SimulationDriver, ComposerSwitchIsDueBeforeElementRoadRuns) {
    struct Case { bool checked, lines, continuum; int specimen; bool due; };
    const Case cases[] = {
        {true, true, true, 0, true},   {true, false, true, 0, true},  {true, true, false, 0, true},
        {true, false, false, 0, false},  // stick display: no element road
        {true, true, true, 3, false},    // specimen road
        {false, true, true, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpecimenComposerSwitchDue(c.checked, c.lines, c.continuum, c.specimen), c.due)
            << c.checked << c.lines << c.continuum << c.specimen;
}

namespace {

// Program services whose random numbers must not be used by a driver run.
class CountingServices : public orvane::sys::Services {
public:
    int draws = 0;
    int random(int) override { ++draws; return 0; }
    double randomUnit() override { ++draws; return 0.5; }
};

// Counts the draws from the source handed to the run.
class CountingRandom final : public RandomSource {
public:
    explicit CountingRandom(std::uint64_t seed) : inner_(seed) {}
    int draws = 0;
    double uniform() override { ++draws; return inner_.uniform(); }
private:
    SeededRandom inner_;
};

}  // namespace

// Counting noise, pile-up and the rate flicker of a running acquisition draw only from the
// source passed in: the program's own generator is never touched.
TEST(SimulationDriver, RandomNumbersComeOnlyFromTheSourcePassedIn) {
    CountingServices services;
    orvane::sys::setServices(&services);
    struct Case { bool noise, pileUp, flicker; bool drawsExpected; };
    for (const Case c : {Case{false, false, false, false}, Case{true, false, false, true},
                         Case{false, true, false, true}, Case{false, false, true, true}}) {
        DriverInput in = FeAt20kV();
        in.noise = c.noise;
        in.pileUpChecked = c.pileUp;
        in.acquisitionRunning = in.allArtefacts = c.flicker;
        in.acquisitionTimeS = 100.0f;
        in.acquisitionRemainingS = 50.0f;
        in.countRateCps = 5000.0f;
        CountingRandom a(7), b(7);
        const DriverOutput oa = RunSimulation(in, a);
        const DriverOutput ob = RunSimulation(in, b);
        EXPECT_EQ(a.draws > 0, c.drawsExpected);
        EXPECT_EQ(oa.spectrum, ob.spectrum);
        EXPECT_EQ(oa.controlCpsCaption, ob.controlCpsCaption);
        if (c.flicker) {
            // R − √R + 4 r with r uniform in 0..trunc(√R) − 1: 4930 .. 5210 at 5000 cps.
            const int r = oa.controlCpsCaption.mid(6).section(' ', 0, 0).toInt();
            EXPECT_GE(r, 4929);
            EXPECT_LE(r, 5210);
        }
    }
    orvane::sys::setServices(nullptr);
    EXPECT_EQ(services.draws, 0);
}

// Detection limits of a specimen: a line the detector cannot see (C K behind 8 µm of
// beryllium: about 1e-7 counts) has no limit (0, shown as " --"), never the line count itself
// nor a limit computed from the rounding left in its channel, both of which would read as
// a good limit. Behind a thin window the same line has a finite limit below its content.
TEST_F(SpecimenRoad, LineTheDetectorCannotSeeHasNoDetectionLimit) {
    const std::array<float, 8> beryllium = {8.0f, 79.0f, 3.0f, 5.0f, 0.05f, 0.0f, 1.0f, 0.0f};
    const std::array<float, 8> thin = {0.0f, 79.0f, 3.0f, 5.0f, 0.05f, 2.0f, 1.0f, 0.0f};
    struct Case { std::array<float, 8> det; bool thinWindow, artefacts, limitExpected; };
    const Case cases[] = {
        {beryllium, false, true, false},
        {beryllium, false, false, false},
        {thin, true, true, true},
        {thin, true, false, true},
    };
    for (const Case& c : cases) {
        SeededRandom rng(1);
        DriverInput in = Specimen(0.9f, 0.1f);
        in.specimenZ[1] = 6;
        in.detector = c.det;
        in.thinWindow = c.thinWindow;
        in.allArtefacts = in.escape = in.tail = in.shelf = c.artefacts;
        const DriverOutput out = RunSimulation(in, rng);
        SCOPED_TRACE(std::string(c.thinWindow ? "thin window" : "beryllium") +
                     (c.artefacts ? ", all artefacts" : ", no artefacts"));
        const float carbon = out.specimenMdl[1][0];
        if (c.limitExpected) {
            EXPECT_GT(carbon, 0.0f);
            EXPECT_LT(carbon, 0.1f);
        } else {
            EXPECT_EQ(carbon, 0.0f);
        }
        // Fe K is seen either way: a limit well below its content.
        EXPECT_GT(out.specimenMdl[0][0], 0.0f);
        EXPECT_LT(out.specimenMdl[0][0], 0.05f);
    }
}

// 2012 model: from Z 73 on the first family is the N family with the built-in N-line
// energies (N4-N6, N5-N6, and N6-O5, N6-O4 for Th, Pa, U), each of relative intensity 1.
TEST(SimulationDriver, HeavyElementsShowTheirNLinesInTheTwentyTwelveModel) {
    struct Case { int z; bool model2012; std::array<float, 4> marks; };
    const Case cases[] = {
        {73, true, {0.213f, 0.203f, 0.0f, 0.0f}},
        {79, true, {0.265f, 0.251f, 0.0f, 0.0f}},
        {90, true, {0.369f, 0.341f, 0.257f, 0.248f}},
        {92, true, {0.390f, 0.356f, 0.294f, 0.286f}},
        {95, true, {0.422f, 0.381f, 0.0f, 0.0f}},
        {72, true, {}},   // below Z 73: K lines as tabulated (above E0 here: no marks)
        {79, false, {}},  // older model: K lines
    };
    for (const Case& c : cases) {
        SeededRandom rng(1);
        DriverInput in;
        FillElement(in, c.z);
        in.e0Text = "20";
        in.detector = FeAt20kV().detector;
        in.nov2012Model = c.model2012;
        // N7..N1 edges from xraylib after the K, L and M edges.
        const int nShells[7] = {N7_SHELL, N6_SHELL, N5_SHELL, N4_SHELL, N3_SHELL, N2_SHELL, N1_SHELL};
        for (int k = 0; k < 7; ++k) {
            const double e = EdgeEnergy(c.z, nShells[k], nullptr);
            if (e > 0.0) in.edgeTexts[9 + k] = Num(e);
        }
        const DriverOutput out = RunSimulation(in, rng);
        SCOPED_TRACE(c.z);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out.lineMarks[0][k].energy, c.marks[k]) << k;
        if (c.marks[0] > 0.0f) {
            EXPECT_DOUBLE_EQ(out.elementLineValues[1].intensity, 1.0);
            EXPECT_GT(out.familyIntensity[1], 0.0f);
        } else {
            // K lines of the table; at 20 kV none of them is excited.
            EXPECT_NEAR(out.elementLineValues[1].energy, LineEnergy(c.z, KL3_LINE, nullptr), 1e-4);
        }
    }
}

// A carbon-coated C/O/Si/Fe specimen. The coat's own carbon line must be in the spectrum
// once, at the scale an evaluation subtracts it with, and must not depend on what the
// engine held before the run (at program start its channel width is 0).
TEST_F(SpecimenRoad, CarbonCoatLineOnceAndRepeatable) {
    DriverInput in = FeAt20kV();
    in.engineDataLoaded = true;
    in.detector = {0.0f, 13.0f, 3.0f, 0.0f, 0.0f, 2.0f, 1.0f, 0.0f};  // thin polymer window
    const std::array<int, 4> z = {6, 8, 14, 26};
    const std::array<float, 4> c = {0.05f, 0.30f, 0.25f, 0.40f};
    in.specimenCount = 4;
    for (int i = 0; i < 4; ++i) {
        in.specimenZ[i] = z[i];
        in.specimenConc[i] = c[i];
    }
    auto& engine = orvane::engine();
    engine.energy_gain = 0.0f;  // as at program start
    orvane::SET_CARBON_COAT_THICKNESS_P(0.02f);
    SeededRandom rng(1);
    const DriverOutput first = RunSimulation(in, rng);
    const DriverOutput second = RunSimulation(in, rng);
    ASSERT_TRUE(first.ran);
    ASSERT_EQ(first.spectrum.size(), second.spectrum.size());
    EXPECT_EQ(first.channelCount, 6000);
    for (std::size_t k = 0; k < first.spectrum.size(); ++k)
        ASSERT_EQ(first.spectrum[k], second.spectrum[k]) << "channel " << k;
    EXPECT_GT(first.specimenNetCounts[0][0], 0.0);

    // Evaluated from the placed net counts over the run's own continuum, every element
    // returns its concentration.
    for (const DriverOutput* out : {&first, &second}) {
        std::vector<float> spectrum(orvane::kChannels, 0.0f);
        for (int k = 0; k < orvane::kChannels && k < out->channelCount; ++k)
            spectrum[k] = static_cast<float>(out->spectrum[k]);
        const float angles[5] = {0.0f, 35.0f * kDegree, 0.0f, 0.0f, 0.0f};
        engine.SPECTRUM_TRANSFER_P(spectrum.data(), orvane::kChannels, 0.0f, out->channelWidthKeV, 55.0f * 55.0f,
                                   2.54f, 20.0f, false, angles, in.detector.data(), false, false, false, false, true);
        std::int32_t zs[orvane::kListSize] = {}, series[orvane::kListSize] = {};
        float ea[orvane::kListSize] = {-1}, eb[orvane::kListSize] = {}, oxy[orvane::kListSize] = {},
              fc[orvane::kListSize] = {};
        bool ex[orvane::kListSize] = {}, fx[orvane::kListSize] = {};
        for (int i = 0; i < 4; ++i) {
            zs[i] = z[i];
            series[i] = 1;
        }
        engine.ELEMENTS_TRANSFER_P(4, zs, series, ea, eb, ex, false, oxy, fx, fc);
        for (int k = 0; k < orvane::kChannels; ++k) {
            const float b = k < out->channelCount ? static_cast<float>(out->continuum[k]) : 0.0f;
            engine.spec_background[k] = b;
            engine.spec_background_quant[k] = b;
        }
        orvane::SET_CARBON_COAT_THICKNESS_P(0.02f);
        for (int i = 0; i < 4; ++i)
            engine.element_list[i + 1].deconv_a[1] = static_cast<float>(out->specimenNetCounts[i][0]);
        engine.PU_ZAF_P(false, false);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(engine.element_list[i + 1].conc, c[i], 0.005) << "Z " << z[i];
    }
    orvane::SET_CARBON_COAT_THICKNESS_P(0.0f);
}
