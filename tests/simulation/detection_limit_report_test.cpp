// Tests of the detection-limit report: limit texts, best series, third quantities against
// the electron-range and absorption formulas, and the header panel styles.
#include "simulation/detection_limit_report.h"

#include "elements/engine_data_file.h"
#include "support/engine_tables.h"
#include "engine/engine.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <QFileInfo>
#include <cmath>

using namespace orvane::sim;

namespace {

// A synthetic element: K edge ek with line lk, L3 edge el with line ll, no M shell.
ReportAtomicRow Synthetic(float ek, float lk, float el3, float ll, float density) {
    ReportAtomicRow a;
    a.edges[0] = ek;
    a.kLine = lk;
    a.edges[1] = el3;
    a.lLine = ll;
    a.density = density;
    return a;
}

DetectionLimitInput OneRow(float e0) {
    DetectionLimitInput in;
    in.count = 1;
    in.z[0] = 26;
    in.conc[0] = 1.0f;
    in.symbol[0] = QStringLiteral("Fe");
    in.atomic[0] = Synthetic(7.112f, 6.404f, 0.708f, 0.705f, 7.874f);
    in.e0 = e0;
    in.mu = [](int, const double*, double) { return 100.0; };
    return in;
}

}  // namespace

TEST(DetectionLimitReport, LimitTexts) {
    struct Case { double v; const char* text; };
    const Case cases[] = {
        {0.0, " --"},     {0.1234, "0.12"}, {0.2999, "0.30"}, {0.3, "0.3"},
        {12.34, "12.3"},  {100.0, "100.0"}, {100.5, "100"},   {1e9, "100"},
        {INFINITY, " --"}, {NAN, " --"},
    };
    for (const auto& c : cases) EXPECT_EQ(MdlText(c.v), c.text) << c.v;
}

TEST(DetectionLimitReport, ColumnsRowsAndBestSeries) {
    DetectionLimitInput in = OneRow(20.0f);
    in.count = 3;
    for (int i = 1; i < 3; ++i) {
        in.z[i] = 26;
        in.symbol[i] = QStringLiteral("Fe");
        in.atomic[i] = in.atomic[0];
    }
    in.mdl[0] = {0.002f, 0.004f, 0.0f};   // K best
    in.mdl[1] = {0.004f, 0.004f, 0.001f}; // M best; K and L equal
    in.mdl[2] = {2.0f, 0.0f, 0.0f};       // only a limit above 100 %: no best series
    DetectionLimitReport rep = BuildDetectionLimitReport(in);
    EXPECT_EQ(rep.cells[0][0], "Fe (26)");
    EXPECT_EQ(rep.cells[0][3], "0.20");  // K
    EXPECT_EQ(rep.cells[0][2], "0.4");  // L
    EXPECT_EQ(rep.cells[0][1], " --");   // M
    EXPECT_EQ(rep.best[0], 0);
    EXPECT_EQ(rep.best[1], 2);
    EXPECT_EQ(rep.best[2], -1);
    EXPECT_EQ(rep.cells[2][3], "100");
    for (int c = 0; c < kReportColumns; ++c) EXPECT_TRUE(rep.cells[3][c].isEmpty());

    in.mdl[1] = {0.004f, 0.004f, 0.0f};   // K and L equal: the earlier series stays best
    in.bestOnly = true;
    rep = BuildDetectionLimitReport(in);
    EXPECT_EQ(rep.best[1], 0);
    EXPECT_EQ(rep.cells[1][3], "0.4");
    EXPECT_TRUE(rep.cells[1][2].isEmpty());   // L limit and its depth emptied
    EXPECT_TRUE(rep.cells[1][5].isEmpty());
    EXPECT_EQ(rep.cells[1][1], " --");        // no M limit: kept
    EXPECT_FALSE(rep.cells[1][4].isEmpty());
    EXPECT_TRUE(rep.cells[0][2].isEmpty());
    EXPECT_FALSE(rep.cells[0][6].isEmpty());
}

// Entries that are not detection limits never show as numbers.
TEST(DetectionLimitReport, UndefinedLimitsShowDashes) {
    struct Case { const char* what; bool electron; bool atom; float factor; };
    const Case cases[] = {
        {"tube excitation", false, false, 1.0f},
        {"atom % without factors", true, true, 0.0f},
    };
    for (const auto& c : cases) {
        DetectionLimitInput in = OneRow(20.0f);
        in.mdl[0] = {0.002f, 0.004f, 1.0f};
        in.electronExcitation = c.electron;
        in.atomPercent = c.atom;
        in.atomToMass[0] = c.factor;
        const DetectionLimitReport rep = BuildDetectionLimitReport(in);
        for (int col = 1; col <= 3; ++col) EXPECT_EQ(rep.cells[0][col], " --") << c.what;
        EXPECT_EQ(rep.best[0], -1) << c.what;
    }
}

TEST(DetectionLimitReport, AtomPercentDividesByFactor) {
    DetectionLimitInput in = OneRow(20.0f);
    in.mdl[0] = {0.002f, 0.0f, 0.0f};
    in.atomPercent = true;
    in.atomToMass[0] = 0.5f;   // light element in a heavy matrix: its limit in at% grows
    EXPECT_EQ(BuildDetectionLimitReport(in).cells[0][3], "0.4");
    in.atomToMass[0] = 2.0f;
    EXPECT_EQ(BuildDetectionLimitReport(in).cells[0][3], "0.10");
}

TEST(DetectionLimitReport, OvervoltageTexts) {
    struct Case { float e0; float ek; float lk; const char* text; };
    const Case cases[] = {
        {20.0f, 7.112f, 6.404f, "2.8"},
        {8.5f, 7.112f, 6.404f, "1.2  !!!"},
        {30.0f, 1.0f, 0.9f, "> 20"},
        {7.0f, 7.112f, 6.404f, " --"},   // E0 below the edge
        {7.112f, 7.112f, 6.404f, " --"}, // E0 at the edge
        {20.0f, 0.0f, 6.404f, " --"},    // no edge
        {20.0f, 7.112f, 0.0f, " --"},    // no line
    };
    for (const auto& c : cases) {
        DetectionLimitInput in = OneRow(c.e0);
        in.atomic[0] = Synthetic(c.ek, c.lk, 0.0f, 0.0f, 7.874f);
        in.overvoltage = true;
        const DetectionLimitReport rep = BuildDetectionLimitReport(in);
        EXPECT_EQ(rep.cells[0][6], c.text) << c.e0 << " " << c.ek;
        EXPECT_EQ(rep.cells[0][5], " --");
    }
}

// Range R = 0.033 (E0² − Ec²) / ρ × cos(tilt); absorption depth ln 10 / (μ ρ 1e-4) × sin(tilt + ψ).
TEST(DetectionLimitReport, DepthAndLateralResolution) {
    DetectionLimitInput in = OneRow(20.0f);
    in.mu = [](int, const double*, double) { return 70.92; };
    // Range-limited: 0.033 × (400 − 7.112²) / 7.874 = 1.4645 µm.
    EXPECT_EQ(BuildDetectionLimitReport(in).cells[0][6], "1.5");
    // Tilted by 60°: half the range, 0.732.
    in.tiltDegrees = 60.0f;
    EXPECT_EQ(BuildDetectionLimitReport(in).cells[0][6], "0.7");
    // Lateral resolution ignores tilt and absorption.
    in.lateral = true;
    EXPECT_EQ(BuildDetectionLimitReport(in).cells[0][6], "1.5");
    // Absorption-limited: μ = 20000 cm²/g gives ln 10 / (20000 × 7.874e-4) × sin 35° = 0.0839 µm.
    in.lateral = false;
    in.tiltDegrees = 0.0f;
    in.mu = [](int, const double*, double) { return 20000.0; };
    EXPECT_EQ(BuildDetectionLimitReport(in).cells[0][6], "0.08");
    // More than 3 µm: no decimals (0.033 × (900 − 0.5) / 2.0 = 14.8).
    in.atomic[0] = Synthetic(0.707f, 0.7f, 0.0f, 0.0f, 2.0f);
    in.e0 = 30.0f;
    in.mu = [](int, const double*, double) { return 1.0; };
    EXPECT_EQ(BuildDetectionLimitReport(in).cells[0][6], "15");
}

TEST(DetectionLimitReport, UndefinedDepthsShowDashes) {
    DetectionLimitInput in = OneRow(20.0f);
    in.conc[0] = 0.0f;   // ρ = 0
    DetectionLimitReport rep = BuildDetectionLimitReport(in);
    EXPECT_EQ(rep.cells[0][6], " --");
    EXPECT_EQ(rep.cells[0][5], " --");
    in.conc[0] = 1.0f;
    in.mu = [](int, const double*, double) { return 0.0; };   // no absorption: the range holds
    rep = BuildDetectionLimitReport(in);
    EXPECT_EQ(rep.cells[0][6], "1.5");
    EXPECT_EQ(rep.cells[0][4], " --");   // no M edge
}

TEST(DetectionLimitReport, LineFallbacks) {
    DetectionLimitInput in = OneRow(20.0f);
    in.overvoltage = true;
    in.atomic[0].lLine = 0.0f;
    in.atomic[0].lFallback = 0.615f;
    in.atomic[0].edges[4] = 0.05f;
    in.atomic[0].mFallback = 0.04f;
    const DetectionLimitReport rep = BuildDetectionLimitReport(in);
    EXPECT_EQ(rep.cells[0][5], "> 20");
    EXPECT_EQ(rep.cells[0][4], "> 20");
}

TEST(DetectionLimitReport, EmptySpecimen) {
    DetectionLimitInput in = OneRow(20.0f);
    in.count = 0;
    const DetectionLimitReport rep = BuildDetectionLimitReport(in);
    for (const auto& row : rep.cells)
        for (const auto& cell : row) EXPECT_TRUE(cell.isEmpty());
}

TEST(DetectionLimitReport, HeaderPanelStyles) {
    struct Case { bool u0, lateral, german; const char* caption; QColor panel; bool setsFont; bool e0Image; };
    const Case cases[] = {
        {true, false, false, "Uo (Eo/Ec)", QColor(255, 217, 217), true, true},
        {true, true, true, "Uo (Eo/Ec)", QColor(255, 217, 217), true, true},
        {false, true, false, "lateral resolution [um]", QColor(255, 255, 0), false, false},
        {false, true, true, "Laterale Auflösung [um]", QColor(255, 255, 0), false, false},
        {false, false, false, "analysis depth [um]", QColor(248, 249, 198), true, false},
        {false, false, true, "Analysentiefe [um]", QColor(248, 249, 198), true, false},
    };
    for (const auto& c : cases) {
        const DepthColumnStyle st = DepthColumnStyleFor(c.u0, c.lateral, c.german);
        EXPECT_EQ(st.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(st.panel, c.panel);
        EXPECT_EQ(st.lateralColourSet, c.setsFont);
        EXPECT_EQ(st.showOvervoltageImage, c.e0Image);
    }
    EXPECT_EQ(DepthColumnStyleFor(true, false, false).lateralFont, QColor(128, 128, 128));
    EXPECT_EQ(DepthColumnStyleFor(false, false, false).lateralFont, QColor(81, 81, 255));
}

// With the program's engine data: Al in gold at 20 kV. The Al K depth is set by absorption,
// checked against the same formula with xraylib's attenuation; iron's K overvoltage.
class DetectionLimitReportEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

TEST_F(DetectionLimitReportEngine, AluminiumInGoldAgainstXraylib) {
    DetectionLimitInput in;
    in.count = 2;
    in.z = {13, 79};
    in.conc = {0.5f, 0.5f};
    for (int i = 0; i < 2; ++i) in.atomic[i] = ReportAtomicRowOf(in.z[i]);
    in.mu = [](int z, const double edges[16], double e) { return orvane::masco_RT_RAA_new(z, edges, e); };
    in.e0 = 20.0f;
    EXPECT_NEAR(in.atomic[0].edges[0], EdgeEnergy(13, K_SHELL, nullptr), 0.01);
    EXPECT_NEAR(in.atomic[0].kLine, LineEnergy(13, KA1_LINE, nullptr), 0.01);

    // Densities of aluminium and gold, 2.699 and 19.3 g/cm³.
    const double rho = 0.5 * 2.699 + 0.5 * 19.3;
    const double e = LineEnergy(13, KA1_LINE, nullptr);
    const double mu = 0.5 * CS_Total(13, e, nullptr) + 0.5 * CS_Total(79, e, nullptr);
    const double ec = EdgeEnergy(13, K_SHELL, nullptr);
    const double range = 0.033 * (400.0 - ec * ec) / rho;
    const double absorption = std::log(10.0) / (mu * rho * 1e-4) * std::sin(35.0 * M_PI / 180.0);
    ASSERT_LT(absorption, range);
    const DetectionLimitReport rep = BuildDetectionLimitReport(in);
    bool ok = false;
    const double shown = rep.cells[0][6].toDouble(&ok);
    ASSERT_TRUE(ok) << rep.cells[0][6].toStdString();
    EXPECT_NEAR(shown, absorption, 0.1 * absorption);
    // Lateral resolution: the range without tilt, never below the depth.
    in.lateral = true;
    const double lateral = BuildDetectionLimitReport(in).cells[0][6].toDouble();
    EXPECT_NEAR(lateral, range, 0.05 * range);
    EXPECT_GE(lateral, shown);

    in.count = 1;
    in.z[0] = 26;
    in.conc[0] = 1.0f;
    in.atomic[0] = ReportAtomicRowOf(26);
    in.overvoltage = true;
    EXPECT_EQ(BuildDetectionLimitReport(in).cells[0][6], "2.8");
}

// Pure iron at 20 kV with the engine's data: the L depth is set by absorption (the engine's
// μ at Fe Lα within 10 % of xraylib's 2195 cm²/g), the K depth by the electron range; the L
// overvoltage 20 / 0.708 is above 20.
TEST_F(DetectionLimitReportEngine, PureIronAgainstXraylib) {
    DetectionLimitInput in;
    in.count = 1;
    in.z[0] = 26;
    in.conc[0] = 1.0f;
    in.atomic[0] = ReportAtomicRowOf(26);
    in.mu = [](int z, const double edges[16], double e) { return orvane::masco_RT_RAA_new(z, edges, e); };
    in.e0 = 20.0f;
    double edges[16] = {};
    for (int k = 0; k < 9; ++k) edges[k] = in.atomic[0].edges[k];
    const double lLine = in.atomic[0].lLine;
    const double xrl = CS_Total(26, lLine, nullptr);
    EXPECT_NEAR(orvane::masco_RT_RAA_new(26, edges, lLine), xrl, 0.1 * xrl);

    DetectionLimitReport rep = BuildDetectionLimitReport(in);
    EXPECT_EQ(rep.cells[0][6], "1.5");
    EXPECT_TRUE(rep.cells[0][5] == "0.7" || rep.cells[0][5] == "0.8") << rep.cells[0][5].toStdString();
    in.overvoltage = true;
    rep = BuildDetectionLimitReport(in);
    EXPECT_EQ(rep.cells[0][5], "> 20");
    EXPECT_EQ(rep.cells[0][6], "2.8");
}

// The report docks right of the composer, left of it when the screen has no room on the
// right, and stays on the screen when neither side has room.
TEST(DetectionLimitReport, DocksBesideTheComposerOnTheScreen)
{
    struct Case {
        QRect composer;
        QPoint expected;
    };
    const QRect area(0, 0, 1600, 1000);
    const QSize report(400, 500);
    const Case cases[] = {
        {{100, 80, 600, 500}, {707, 80}},     // room on the right
        {{1100, 80, 480, 500}, {693, 80}},    // right edge: docked on the left
        {{200, 80, 1300, 500}, {1200, 80}},   // no room on either side: as far right as fits
        {{100, 700, 600, 500}, {707, 500}},   // kept above the bottom of the screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockBeside(c.composer, report, 7, area), c.expected) << c.composer.x() << "," << c.composer.y();
    // Without a known screen area the report docks on the right.
    EXPECT_EQ(DockBeside({1100, 80, 480, 500}, report, 7, QRect()), QPoint(1587, 80));
}
