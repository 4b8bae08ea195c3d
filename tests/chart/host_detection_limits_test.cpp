// Detection limits from a host's peak data: the worked example by hand, the request-local
// channel width, the limit texts, combined EPMA results, overvoltages, oxides, and a
// hostile control file read and computed without a fault (this program also runs under
// the address and undefined-behaviour sanitizers).
#include "chart/external_control.h"
#include "simulation/host_detection_limits.h"
#include "simulation/simulation_state.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <set>

using namespace orvane::sim;
namespace ec = orvane::extctl;

namespace {

// Atomic data of the elements the cases use (keV, g/cm³).
ReportAtomicRow Atomic(int z)
{
    ReportAtomicRow a;
    switch (z) {
    case 8:
        a.edges[0] = 0.532f;
        a.kLine = 0.525f;
        a.density = 0.00143f;
        break;
    case 26:
        a.edges = {7.112f, 0.708f, 0.721f, 0.845f, 0.0f};
        a.kLine = 6.404f;
        a.lLine = 0.705f;
        a.density = 7.874f;
        break;
    case 28:
        a.edges = {8.333f, 0.855f, 0.872f, 1.008f, 0.0f};
        a.kLine = 7.478f;
        a.lLine = 0.852f;
        a.density = 8.908f;
        break;
    case 79:
        a.edges = {80.725f, 11.919f, 13.734f, 14.353f, 2.206f};
        a.kLine = 68.804f;
        a.lLine = 9.713f;
        a.mLine = 2.123f;
        a.density = 19.3f;
        break;
    default: break;
    }
    return a;
}

QString Symbol(int z)
{
    switch (z) {
    case 6: return QStringLiteral("C ");
    case 8: return QStringLiteral("O ");
    case 26: return QStringLiteral("Fe");
    case 28: return QStringLiteral("Ni");
    case 79: return QStringLiteral("Au");
    default: return QStringLiteral("??");
    }
}

HostMdlEnvironment Environment(double e0 = 20.0)
{
    HostMdlEnvironment env;
    env.e0 = e0;
    env.atomic = Atomic;
    env.symbol = Symbol;
    env.mu = [](int, const double*, double) { return 100.0; };  // cm²/g
    return env;
}

// The worked example: Fe K line at 6.4 keV, 10000 net counts, peak channel 1000, background
// 200, 10 % Fe, detector SL 2.54 eV, SA 3025 eV².
HostMdlEntry FeEntry()
{
    HostMdlEntry e;
    e.elementText = QStringLiteral("26");
    e.seriesCode = 1;
    e.lineEnergyKeV = 6.4;
    e.concPercent = 10;
    e.alphaCounts = 10000;
    e.channelContent = 1000;
    e.backgroundContent = 200;
    return e;
}

HostMdlRequest Request(std::initializer_list<HostMdlEntry> entries, int rt = 1)
{
    HostMdlRequest r;
    r.sl = 2.54;
    r.sa = 3025;
    r.resultType = rt;
    for (const HostMdlEntry& e : entries)
        r.entries[static_cast<size_t>(r.count++)] = e;
    return r;
}

HostMdlEntry Entry(const char* z, int series, double energy = 6.4)
{
    HostMdlEntry e = FeEntry();
    e.elementText = QString::fromLatin1(z);
    e.seriesCode = series;
    e.lineEnergyKeV = energy;
    return e;
}

}  // namespace

TEST(HostDetectionLimits, WorkedExample)
{
    const HostMdlResult res = ComputeHostDetectionLimits(Request({FeEntry()}), Environment());
    ASSERT_EQ(res.rows, 1);
    // w = 0.13886 keV, P = 676.6 at channel 640, b = 323.4, MDL = 0.744.
    EXPECT_EQ(res.cells[0][0], QStringLiteral("26 (Fe)"));
    EXPECT_EQ(res.cells[0][3], QStringLiteral("0.7"));
    EXPECT_TRUE(res.cells[0][1].isEmpty());
    EXPECT_TRUE(res.cells[0][2].isEmpty());
    // ρ = 0.7874; electron depth 0.033 × (400 − 7.112²) / 0.7874 = 14.64 um, far below the
    // absorption depth ln 10 / (10 × 0.7874 × 1e-4) = 2924 um.
    EXPECT_NEAR(res.density, 0.7874, 1e-6);
    EXPECT_EQ(res.cells[0][6], QStringLiteral("15"));
    EXPECT_EQ(res.method, QStringLiteral("EPMA"));
    ASSERT_EQ(res.memoLines.size(), 1);
    EXPECT_EQ(res.memoLines[0], QStringLiteral("26 (Fe)   MDL: 0.7 %          Depth: 15 um"));
    EXPECT_EQ(res.rowTexts[0][0], QStringLiteral("26 (Fe)"));
    // An EPMA request stores its rows for a later combined request.
    EXPECT_EQ(res.stored.mdlTexts[0], QStringLiteral("0.7"));
    EXPECT_EQ(res.stored.depthTexts[0], QStringLiteral("15"));
    EXPECT_EQ(res.stored.seriesCodes[0], 1);
    EXPECT_EQ(res.z[0], 26);
    EXPECT_FLOAT_EQ(res.conc[0], 0.1f);

    // Micro-XRF: the absorption depth alone, the exit path of 2924 um turned into a depth
    // by sin(tilt + take-off) = sin 35°: 1677 um.
    const HostMdlResult xrf = ComputeHostDetectionLimits(Request({FeEntry()}, 2), Environment());
    EXPECT_EQ(xrf.method, QStringLiteral("uXRF"));
    EXPECT_EQ(xrf.cells[0][6], QStringLiteral("1677"));
    EXPECT_TRUE(xrf.stored.mdlTexts[0].isEmpty());  // only EPMA requests are stored
}

TEST(HostDetectionLimits, ChannelWidthBelongsToTheRequest)
{
    const float before = ChannelWidthKeV;
    HostMdlRequest req = Request({FeEntry()});
    req.channelWidthKeV = 0.02;
    // w/cw = 6.943, P = 1353.3 > C, so b = B = 200 and MDL = 0.2926.
    const HostMdlResult res = ComputeHostDetectionLimits(req, Environment());
    EXPECT_EQ(res.cells[0][3], QStringLiteral("0.29"));
    EXPECT_DOUBLE_EQ(res.channelWidthKeV, 0.02);
    EXPECT_EQ(ChannelWidthKeV, before);

    struct Case { double cw; double used; };
    const Case cases[] = {{0.01, 0.01}, {0.001, 0.001}, {0.1, 0.1},      {0.0, 0.01},     {-0.01, 0.01},
                          {0.5, 0.01},  {NAN, 0.01},    {INFINITY, 0.01}, {1e-300, 1e-300}};
    for (const Case& c : cases)
        EXPECT_EQ(RequestChannelWidth(c.cw), c.used) << c.cw;
}

TEST(HostDetectionLimits, LimitTexts)
{
    struct Case { double mdl; const char* text; };
    const Case cases[] = {{250, "100"},       {100, "100.0"},     {0.25, "0.25"},  {0.3, "0.3"},
                          {0.0025, "0.0025"}, {0.003, "0.003"},   {0.03, "0.03"},  {12.345, "12.3"},
                          {0, " --"},         {NAN, " --"},       {INFINITY, " --"}};
    for (const Case& c : cases)
        EXPECT_EQ(HostMdlText(c.mdl), QString::fromLatin1(c.text)) << c.mdl;

    // A line energy of 0 gives " --", and the row is still written.
    const HostMdlResult res = ComputeHostDetectionLimits(Request({Entry("26", 1, 0.0), FeEntry()}), Environment());
    EXPECT_EQ(res.rows, 2);
    EXPECT_EQ(res.cells[0][0], QStringLiteral("26 (Fe)"));
    EXPECT_EQ(res.cells[0][3], QStringLiteral(" --"));
    EXPECT_EQ(res.cells[1][3], QStringLiteral("0.7"));
}

TEST(HostDetectionLimits, LabelsAndSeriesColumns)
{
    // The label keeps the host's text; a one-letter symbol ends in a blank.
    const HostMdlResult res = ComputeHostDetectionLimits(
        Request({Entry("79", 3, 2.123), Entry("79", 2, 9.713), Entry(" 26", 1), Entry("6", 1, 0.277)}),
        Environment(30.0));
    EXPECT_EQ(res.cells[0][0], QStringLiteral("79 (Au)"));
    EXPECT_FALSE(res.cells[0][1].isEmpty());  // M limit
    EXPECT_FALSE(res.cells[0][4].isEmpty());  // M depth
    EXPECT_FALSE(res.cells[1][2].isEmpty());  // L limit
    EXPECT_FALSE(res.cells[1][5].isEmpty());  // L depth
    EXPECT_EQ(res.cells[2][0], QStringLiteral(" 26 (Fe)"));
    EXPECT_EQ(res.cells[3][0], QStringLiteral("6 (C )"));
    for (int r = 4; r < 30; ++r)
        for (const QString& cell : res.cells[r])
            EXPECT_TRUE(cell.isEmpty()) << r;
}

TEST(HostDetectionLimits, CombinedResultsTakeTheStoredEpmaRows)
{
    // rt 1: Fe (K), Ni (K) and a known element.
    HostMdlEntry ni = Entry("28", 1, 7.478);
    ni.concPercent = 20;
    const HostMdlResult epma =
        ComputeHostDetectionLimits(Request({FeEntry(), ni, Entry("79", 0, 9.713)}, 1), Environment());
    EXPECT_EQ(epma.cells[2][1], QStringLiteral("keno"));
    EXPECT_EQ(epma.memoLines.size(), 2);  // a known element has no clipboard line

    // rt 4 with three known elements.
    HostMdlEnvironment env = Environment();
    env.stored = epma.stored;
    const HostMdlResult combined = ComputeHostDetectionLimits(
        Request({Entry("26", 0), Entry("28", 0), Entry("79", 0)}, 4), env);
    EXPECT_EQ(combined.method, QStringLiteral("uXRF"));
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(combined.cells[r][1], QStringLiteral("EPMA")) << r;
        EXPECT_EQ(combined.cells[r][3], epma.cells[r][3]) << r;
        EXPECT_EQ(combined.cells[r][6], epma.cells[r][6]) << r;
        EXPECT_FALSE(combined.cells[r][6].isEmpty()) << r;
    }
    EXPECT_EQ(combined.cells[0][0], QStringLiteral("26 (Fe)"));
    EXPECT_EQ(combined.cells[1][0], QStringLiteral("28 (Ni)"));
    // The stored known-element row writes nothing.
    EXPECT_EQ(combined.cells[2][0], QStringLiteral("79 (Au)"));
    EXPECT_EQ(combined.cells[2][1], QStringLiteral("keno"));
    for (int c = 2; c < 7; ++c)
        EXPECT_TRUE(combined.cells[2][c].isEmpty()) << c;
    ASSERT_EQ(combined.memoLines.size(), 2);
    EXPECT_TRUE(combined.memoLines[0].startsWith(QStringLiteral("26 (Fe)   MDL: ") + epma.cells[0][3]));

    // Stored codes outside 1..3 name no column: the label stays, nothing is written.
    env.stored.seriesCodes = {4, -3, 1000, 0};
    const HostMdlResult odd = ComputeHostDetectionLimits(
        Request({Entry("26", 0), Entry("28", 0), Entry("79", 0), Entry("26", 0)}, 4), env);
    for (int r = 0; r < 4; ++r) {
        EXPECT_TRUE(odd.cells[r][0].endsWith(QLatin1Char(')'))) << r;
        EXPECT_EQ(odd.cells[r][1], QStringLiteral("keno")) << r;
        for (int c = 2; c < 7; ++c)
            EXPECT_TRUE(odd.cells[r][c].isEmpty()) << r << " " << c;
    }
}

TEST(HostDetectionLimits, OvervoltageMode)
{
    HostMdlEnvironment env = Environment(15.0);
    env.overvoltage = true;
    env.atomic = [](int z) {
        ReportAtomicRow a;
        a.kLine = 1.0f;
        a.edges[0] = z == 26 ? 7.112f : (z == 28 ? 12.5f : 0.5f);
        return a;
    };
    const HostMdlResult res =
        ComputeHostDetectionLimits(Request({Entry("26", 1), Entry("28", 1), Entry("11", 1)}), env);
    EXPECT_EQ(res.cells[0][6], QStringLiteral("2.1"));
    EXPECT_EQ(res.cells[1][6], QStringLiteral("1.2  !!!"));
    EXPECT_EQ(res.cells[2][6], QStringLiteral("> 20"));
    EXPECT_EQ(res.density, 0.0);
    // Overvoltages are not stored as depths.
    EXPECT_TRUE(res.stored.depthTexts[0].isEmpty());
}

TEST(HostDetectionLimits, OxygenOfOxidesHasNoRow)
{
    std::set<int> absorbers;
    HostMdlEnvironment env = Environment();
    env.mu = [&absorbers](int z, const double*, double) {
        absorbers.insert(z);
        return 100.0;
    };
    HostMdlEntry o = Entry("8", 1, 0.525);
    o.concPercent = 30;
    HostMdlRequest req = Request({FeEntry(), o, Entry("28", 1, 7.478)});
    req.oxides = true;
    const HostMdlResult res = ComputeHostDetectionLimits(req, env);
    EXPECT_EQ(res.rows, 2);
    EXPECT_EQ(res.cells[0][0], QStringLiteral("26 (Fe)"));
    EXPECT_EQ(res.cells[1][0], QStringLiteral("28 (Ni)"));
    EXPECT_TRUE(res.cells[2][0].isEmpty());
    EXPECT_EQ(res.z[1], 8);
    EXPECT_FLOAT_EQ(res.conc[1], 0.3f);
    EXPECT_NEAR(res.density, 0.1 * 7.874 + 0.3 * 0.00143 + 0.1 * 8.908, 1e-5);
    EXPECT_TRUE(absorbers.count(8));
    EXPECT_EQ(res.memoLines.size(), 2);

    req.oxides = false;
    EXPECT_EQ(ComputeHostDetectionLimits(req, env).rows, 3);
}

TEST(HostDetectionLimits, HostileControlFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = ec::ControlFilePath(dir.path() + QStringLiteral("/"));
    const float channelWidth = ChannelWidthKeV;
    const char* numbers[] = {"0", "-1", "1e30", "-1e30", "1e300", "nan", "inf", "-inf", "abc", ""};
    const char* widths[] = {"0", "-0.01", "abc", "1e30", "nan", ""};
    for (const char* cw : widths)
        for (const char* v : numbers) {
            QByteArray text = "[Flags]\nResultType=1\n[Handles]\nNrElements=1000\nSL=0\nSA=0\nTilt=1e9\n"
                              "Conversion=";
            text += QByteArray(cw) + "\n";
            for (int k = 1; k <= 40; ++k) {
                const QByteArray n = QByteArray::number(k);
                text += "Element" + n + "=" + (k % 3 ? "26" : v) + "\nSeriesElement" + n + "=" + (k % 4 ? "1" : v) +
                        "\nMDLLineEnergy" + n + "=" + (k % 2 ? "1e30" : v) + "\nMDLAlphaCounts" + n + "=" + v +
                        "\nMDLChannelContent" + n + "=" + v + "\nMDLBackgrContent" + n + "=" + v + "\nConc" + n +
                        "=" + v + "\n";
            }
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
            f.close();
            const ec::MdlRequestRead read = ec::ReadMdlRequest(ec::Snapshot(path));
            EXPECT_EQ(read.request.count, 30);
            EXPECT_FALSE(read.faults.isEmpty());
            for (bool overvoltage : {false, true}) {
                HostMdlEnvironment env = Environment();
                env.overvoltage = overvoltage;
                const HostMdlResult res = ComputeHostDetectionLimits(read.request, env);
                EXPECT_LE(res.rows, 30);
                EXPECT_LE(res.specimenTilt, 87.0f);
                EXPECT_GT(res.channelWidthKeV, 0.0);
                EXPECT_LE(res.channelWidthKeV, 0.1);
                // SL = SA = 0: no peak width, so no limit.
                for (int r = 0; r < res.rows; ++r)
                    for (int c = 1; c <= 3; ++c)
                        EXPECT_TRUE(res.cells[r][c].isEmpty() || res.cells[r][c] == QStringLiteral(" --") ||
                                    res.cells[r][c] == QStringLiteral("keno"))
                            << cw << " " << v << " " << qPrintable(res.cells[r][c]);
                for (int k = 0; k < 30; ++k) {
                    EXPECT_GE(res.z[k], 0);
                    EXPECT_LE(res.z[k], 95);
                    EXPECT_TRUE(std::isfinite(res.conc[k]) && res.conc[k] >= 0.0f);
                }
            }
        }
    EXPECT_EQ(ChannelWidthKeV, channelWidth);
}

TEST(HostDetectionLimits, ZeroPeakWidthOrHeightGivesNoLimit)
{
    struct Case { double sl, sa, area, energy; };
    const Case cases[] = {
        {0, 0, 10000, 6.4},      // w = 0
        {-10, 0, 10000, 6.4},    // SL·E·1000 + SA < 0: w is not a number
        {2.54, 3025, 0, 6.4},    // A = 0: P = 0
        {2.54, 3025, -5, 6.4},   // negative counts
        {2.54, 3025, 10000, 1e30},  // the line lies beyond the last channel
        {2.54, 3025, 10000, 200},   // beyond the 6000 channels of 0.01 keV
    };
    for (const Case& c : cases) {
        HostMdlRequest req = Request({FeEntry()});
        req.sl = c.sl;
        req.sa = c.sa;
        req.entries[0].alphaCounts = c.area;
        req.entries[0].lineEnergyKeV = c.energy;
        const HostMdlResult res = ComputeHostDetectionLimits(req, Environment());
        EXPECT_EQ(res.rows, 1);
        EXPECT_EQ(res.cells[0][0], QStringLiteral("26 (Fe)"));
        EXPECT_EQ(res.cells[0][3], QStringLiteral(" --")) << c.sl << " " << c.sa << " " << c.area << " " << c.energy;
    }
    // In high resolution the grid reaches 12 keV at 0.001 keV: 9 keV lies inside it.
    HostMdlRequest req = Request({FeEntry()});
    req.channelWidthKeV = 0.001;
    req.entries[0].lineEnergyKeV = 9.0;
    HostMdlEnvironment env = Environment();
    EXPECT_EQ(ComputeHostDetectionLimits(req, env).cells[0][3], QStringLiteral(" --"));
    env.highResolution = true;
    EXPECT_NE(ComputeHostDetectionLimits(req, env).cells[0][3], QStringLiteral(" --"));
}

TEST(HostDetectionLimits, TiltIsClampedToTheSpectrumWindowsRange)
{
    struct Case { double tilt; float used; };
    const Case cases[] = {{0, 0}, {45, 45}, {1e9, 87}, {-1e9, -32}, {NAN, 0}, {INFINITY, 0}};
    for (const Case& c : cases) {
        HostMdlRequest req = Request({FeEntry()});
        req.tiltDegrees = c.tilt;
        EXPECT_EQ(ComputeHostDetectionLimits(req, Environment()).specimenTilt, c.used) << c.tilt;
    }
}

// With the generated tables in the engine: the absorption depth of a micro-XRF request and
// the electron depth of an EPMA request against xraylib's data.
class HostDetectionLimitsEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

TEST_F(HostDetectionLimitsEngine, DepthsOfIronAgainstXraylib)
{
    HostMdlEntry fe = FeEntry();
    fe.concPercent = 100;
    fe.lineEnergyKeV = LineEnergy(26, KA1_LINE, nullptr);
    HostMdlEnvironment env = HostMdlEnvironmentFromState();
    env.e0 = 20.0;
    const double rho = 7.874;  // g/cm³, iron
    const double el = LineEnergy(26, KA1_LINE, nullptr);
    const double ec = EdgeEnergy(26, K_SHELL, nullptr);

    // Micro-XRF: 10 % of Fe Kα leaves pure iron after a path of ln 10 / (μ ρ) towards the
    // detector, which runs at the take-off angle to the untilted surface.
    const double absorption = std::log(10.0) / (CS_Total(26, el, nullptr) * rho * 1e-4) *
                              std::sin(env.takeOffDegrees * M_PI / 180.0);
    const HostMdlResult xrf = ComputeHostDetectionLimits(Request({fe}, 2), env);
    bool ok = false;
    const double shown = xrf.cells[0][6].toDouble(&ok);
    ASSERT_TRUE(ok) << qPrintable(xrf.cells[0][6]);
    EXPECT_NEAR(shown, absorption, 0.05 * absorption);

    // EPMA: the electron range 0.033 (E0² − Ec²) / ρ is far smaller.
    const double range = 0.033 * (400.0 - ec * ec) / rho;
    ASSERT_LT(range, absorption);
    const HostMdlResult epma = ComputeHostDetectionLimits(Request({fe}, 1), env);
    const double depth = epma.cells[0][6].toDouble(&ok);
    ASSERT_TRUE(ok) << qPrintable(epma.cells[0][6]);
    EXPECT_NEAR(depth, range, 0.03 * range + 0.05);
}

// The detection-limit report of the composer and a host's request give one specimen one
// depth: Mg 10 / Au 90 wt% at 20 kV, where Mg Kα is absorbed long before the electrons'
// range ends. At tilt 0 the depth is ln 10 / (μ ρ) × sin(take-off), μ from xraylib and ρ
// the mass-weighted mean density of the elements, about 0.28 um.
TEST_F(HostDetectionLimitsEngine, OneSpecimenOneDepthInTheReportAndForTheHost)
{
    HostMdlEnvironment env = HostMdlEnvironmentFromState();
    env.e0 = 20.0;
    const double mgKa = LineEnergy(12, KA1_LINE, nullptr);
    HostMdlEntry mg = FeEntry();
    mg.elementText = QStringLiteral("12");
    mg.lineEnergyKeV = mgKa;
    mg.concPercent = 10;
    HostMdlEntry au = FeEntry();
    au.elementText = QStringLiteral("79");
    au.seriesCode = 3;
    au.lineEnergyKeV = LineEnergy(79, MA1_LINE, nullptr);
    au.concPercent = 90;

    const double rho = 0.1 * ElementDensity(12, nullptr) + 0.9 * ElementDensity(79, nullptr);
    const double mu = 0.1 * CS_Total(12, mgKa, nullptr) + 0.9 * CS_Total(79, mgKa, nullptr);
    for (const double tilt : {0.0, 30.0}) {
        SCOPED_TRACE(tilt);
        HostMdlRequest req = Request({mg, au}, 1);
        req.tiltDegrees = tilt;
        const HostMdlResult host = ComputeHostDetectionLimits(req, env);
        ASSERT_EQ(host.rows, 2);

        DetectionLimitInput in;
        in.count = 2;
        in.z[0] = 12;
        in.z[1] = 79;
        in.conc[0] = 0.1f;
        in.conc[1] = 0.9f;
        in.symbol[0] = QStringLiteral("Mg");
        in.symbol[1] = QStringLiteral("Au");
        in.atomic[0] = ReportAtomicRowOf(12);
        in.atomic[1] = ReportAtomicRowOf(79);
        in.e0 = 20.0f;
        in.tiltDegrees = static_cast<float>(tilt);
        in.takeOffDegrees = static_cast<float>(env.takeOffDegrees);
        in.mu = env.mu;
        const DetectionLimitReport report = BuildDetectionLimitReport(in);

        // Mg K depth, column 6 in both.
        EXPECT_EQ(host.cells[0][6], report.cells[0][6]);
        bool ok = false;
        const double shown = host.cells[0][6].toDouble(&ok);
        ASSERT_TRUE(ok) << qPrintable(host.cells[0][6]);
        const double expected = std::log(10.0) / (mu * rho * 1e-4) *
                                std::sin((tilt + env.takeOffDegrees) * M_PI / 180.0);
        // 6 % for the absorption tables, and the last digit shown (1 decimal above 0.3 um).
        EXPECT_NEAR(shown, expected, 0.06 * expected + (expected > 0.3 ? 0.05 : 0.005));
        if (tilt == 0.0) {
            EXPECT_NEAR(shown, 0.28, 0.03);
        }
    }
}
