// Line markers and element labels of the spectrum chart, computed without a window: the
// labelled line of each shell, marker lengths, colours and symbol shifts, the channel of a
// line in the simulated and the imported spectrum (each on its own grid, never outside its
// array), the labels-only placement and the off-scale guard of the count axis.
#include "simulation/line_markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace orvane::sim;

namespace {

constexpr double kBottom = 500.0;
constexpr double kTop = 50.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A chart 0..20 keV over x 100..1100 and counts 0..45000 over y 500..50.
struct Chart {
    std::vector<LineMarkRow> marks = std::vector<LineMarkRow>(30);
    std::vector<int> z = std::vector<int>(30, 0);
    std::vector<double> simulated = std::vector<double>(6000, 0.0);
    std::vector<double> imported = std::vector<double>(12000, 0.0);

    MarkerView view(bool markers, bool labels, int rows = 1)
    {
        MarkerView v;
        v.axisMinKeV = 0.0;
        v.axisMaxKeV = 20.0;
        v.bottomY = kBottom;
        v.topY = kTop;
        v.markerHeight = 300.0;
        v.xOfEnergy = [](double e) { return 100.0 + e * 50.0; };
        v.yOfCount = [](double c) { return kBottom - c * 0.01; };
        v.markersOn = markers;
        v.labelsOn = labels;
        v.rows = rows;
        v.marks = marks;
        v.z = z;
        v.simulated = simulated;
        v.simulatedWidthKeV = 0.01;
        v.imported = imported;
        return v;
    }
};

LineMarkRow RowWithHeights(std::initializer_list<std::pair<int, float>> entries)
{
    LineMarkRow row{};
    for (auto [j, h] : entries)
        row[static_cast<size_t>(j)] = {1.0f + 0.1f * static_cast<float>(j), h};
    return row;
}

std::array<bool, 26> AllVisible()
{
    std::array<bool, 26> v{};
    v.fill(true);
    return v;
}

}  // namespace

struct LabelCase {
    const char* name;
    std::array<float, 4> heights;  // L: entries 5, 8, 13 (4th unused); M: entries 17..20
    bool mShell;
    int labelled;
};

class LabelledLineTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelledLineTest, OneLinePerShellCarriesTheSymbol)
{
    const LabelCase& c = GetParam();
    const std::array<int, 4> idx = c.mShell ? std::array<int, 4>{17, 18, 19, 20} : std::array<int, 4>{5, 8, 13, -1};
    LineMarkRow row{};
    for (size_t k = 0; k < 4; ++k)
        if (idx[k] >= 0)
            row[static_cast<size_t>(idx[k])] = {2.0f, c.heights[k]};
    const auto labelled = LabelledLines(row, AllVisible());
    for (int j : idx) {
        if (j < 0)
            continue;
        EXPECT_EQ(labelled[static_cast<size_t>(j)], j == c.labelled) << c.name << " entry " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shells, LabelledLineTest,
    ::testing::Values(LabelCase{"La strongest", {0.5f, 0.3f, 0.1f, 0}, false, 5},
                      LabelCase{"Lb1 above Lg1", {0.2f, 0.3f, 0.1f, 0}, false, 8},
                      LabelCase{"Lg1 last", {0.2f, 0.3f, 0.4f, 0}, false, 13},
                      LabelCase{"La equal to Lb1 goes on", {0.3f, 0.3f, 0.1f, 0}, false, 8},
                      LabelCase{"M17", {0.4f, 0.3f, 0.2f, 0.1f}, true, 17},
                      LabelCase{"M18", {0.1f, 0.4f, 0.3f, 0.2f}, true, 18},
                      LabelCase{"M19", {0.1f, 0.2f, 0.4f, 0.3f}, true, 19},
                      LabelCase{"M20", {0.1f, 0.2f, 0.3f, 0.4f}, true, 20}));

TEST(LabelledLines, FirstKLineAlwaysAndNothingElse)
{
    LineMarkRow row{};
    for (size_t j = 0; j < 26; ++j)
        row[j] = {1.0f, 0.1f};
    const auto labelled = LabelledLines(row, AllVisible());
    // K: entry 0; L: 5 ties 8, 8 ties 13, so 13; M: ties down to 20.
    for (size_t j = 0; j < 26; ++j)
        EXPECT_EQ(labelled[j], j == 0 || j == 13 || j == 20) << j;
}

TEST(LabelledLines, AnEntryNotDrawnPassesTheLabelOn)
{
    LineMarkRow row = RowWithHeights({{5, 0.5f}, {8, 0.3f}, {13, 0.1f}});
    auto vis = AllVisible();
    vis[5] = false;
    const auto labelled = LabelledLines(row, vis);
    EXPECT_FALSE(labelled[5]);
    EXPECT_TRUE(labelled[8]);
    EXPECT_FALSE(labelled[13]);
}

TEST(LineMarkerGeometry, LengthsColoursAndSymbols)
{
    EXPECT_DOUBLE_EQ(LineMarkerLength(300.0, 0.0), 3.0);
    EXPECT_NEAR(LineMarkerLength(300.0, 0.01), 5.1, 1e-12);
    EXPECT_DOUBLE_EQ(LineMarkerLength(300.0, 0.5), 150.0);
    EXPECT_DOUBLE_EQ(LineMarkerLength(300.0, 10.0 / 300.0), 10.0);

    struct {
        int row;
        std::uint32_t rgb;
    } colours[] = {{0, 0xFF00FF}, {1, 0x008000}, {9, 0x00FF00}, {10, 0xFF00FF},
                   {11, 0x008000}, {19, 0x00FF00}, {20, 0x000000}, {25, 0x000000}, {29, 0x000000}};
    for (auto c : colours)
        EXPECT_EQ(LineMarkerColour(c.row), c.rgb) << "row " << c.row;

    struct {
        int z;
        const char* text;
        double shift;
    } symbols[] = {{6, "C ", 4.0}, {26, "Fe", 8.0}, {92, "U ", 4.0}, {95, "Am", 8.0}, {0, "", 0.0}, {200, "", 0.0}};
    for (auto s : symbols) {
        const MarkerSymbol m = LineMarkerSymbol(s.z);
        EXPECT_EQ(m.text, s.text) << "Z " << s.z;
        EXPECT_EQ(m.shift, s.shift) << "Z " << s.z;
    }
}

TEST(LineMarkerGeometry, ChannelsStayInsideTheirSpectrum)
{
    struct {
        const char* name;
        double e, width, offset;
        int first, count, channel;
    } cases[] = {
        {"simulated", 6.4, 0.01, 0.0, 1, 6000, 640},
        {"channel 0 of the simulation is not used", 0.005, 0.01, 0.0, 1, 6000, -1},
        {"beyond the simulated grid", 70.0, 0.01, 0.0, 1, 6000, -1},
        {"1 eV import at 15 keV", 15.0, 0.001, 0.0, 0, 12000, -1},
        {"offset above the energy", 0.1, 0.01, 0.5, 0, 4096, -1},
        {"negative offset", 0.1, 0.02, -0.2, 0, 4096, 15},
        {"no grid", 6.4, 0.0, 0.0, 0, 4096, -1},
        {"not a number", kNaN, 0.01, 0.0, 0, 4096, -1},
        {"empty import", 1.0, 0.01, 0.0, 0, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpectrumChannel(c.e, c.width, c.offset, c.first, c.count), c.channel) << c.name;
}

TEST(LineMarkerGeometry, MarkersWithLabelsOfTwoRows)
{
    Chart chart;
    chart.z[0] = 26;
    chart.z[1] = 6;
    chart.marks[0] = {};
    chart.marks[0][0] = {6.4f, 0.8f};     // Fe K-alpha
    chart.marks[0][1] = {7.06f, 0.01f};   // Fe K-beta: short marker
    chart.marks[0][2] = {25.0f, 0.1f};    // outside the axis
    chart.marks[0][3] = {0.05f, 0.1f};    // empty entry
    chart.marks[1][0] = {0.277f, 0.0f};   // C K, height 0
    const MarkerGeometry g = ComputeLineMarkers(chart.view(true, true, 2));
    ASSERT_EQ(g.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(g.lines[0].x, 100.0 + 6.4f * 50.0);
    EXPECT_NEAR(g.lines[0].yTop, kBottom - 240.0, 1e-4);
    EXPECT_EQ(g.lines[0].yBottom, kBottom);
    EXPECT_NEAR(g.lines[1].yTop, kBottom - 5.1, 1e-4);
    EXPECT_NEAR(g.lines[2].yTop, kBottom - 3.0, 1e-9);
    EXPECT_EQ(g.lines[0].rgb, 0xFF00FFu);
    EXPECT_EQ(g.lines[2].rgb, 0x008000u);
    ASSERT_EQ(g.labels.size(), 2u);
    EXPECT_EQ(g.labels[0].text, "Fe");
    EXPECT_NEAR(g.labels[0].x, 100.0 + 6.4f * 50.0 - 8.0, 1e-4);
    EXPECT_NEAR(g.labels[0].y, kBottom - 240.0 - 20.0, 1e-4);
    EXPECT_EQ(g.labels[1].text, "C ");
    EXPECT_NEAR(g.labels[1].x, 100.0 + 0.277f * 50.0 - 4.0, 1e-4);
    EXPECT_NEAR(g.labels[1].y, kBottom - 20.0, 1e-9);

    // A line as high as the chart: the symbol stays 40 px below the plot's top.
    chart.marks[0][0].height = 1.0f;
    MarkerView tall = chart.view(true, true, 1);
    tall.markerHeight = 480.0;
    EXPECT_DOUBLE_EQ(ComputeLineMarkers(tall).labels[0].y, kTop + 40.0);

    // Markers off: nothing; the row count limits the rows drawn.
    EXPECT_TRUE(ComputeLineMarkers(chart.view(false, true, 2)).lines.empty());
    EXPECT_EQ(ComputeLineMarkers(chart.view(true, true, 1)).lines.size(), 2u);
}

TEST(LineMarkerGeometry, LabelsOnlyReadEachSpectrumOnItsOwnGrid)
{
    Chart chart;
    chart.z[0] = 26;
    chart.marks[0][0] = {6.4f, 0.8f};
    chart.simulated[640] = 20000.0;  // 6.40 keV at 10 eV per channel
    chart.simulated[320] = 40000.0;  // 6.40 keV at 20 eV per channel: must not be read
    MarkerView v = chart.view(true, false);
    // An import at 20 eV per channel, much lower than the simulation at 6.4 keV.
    v.importedWidthKeV = 0.02;
    v.importedOffsetKeV = 0.0;
    v.importedCount = 1000;
    chart.imported[320] = 100.0;
    MarkerGeometry g = ComputeLineMarkers(v);
    ASSERT_EQ(g.lines.size(), 0u);
    ASSERT_EQ(g.labels.size(), 1u);
    EXPECT_DOUBLE_EQ(g.labels[0].y, kBottom - 200.0 - 40.0);

    // The scaled import wins where it is higher; with the simulated series hidden only
    // the import counts.
    v.importedScale = 300.0;
    EXPECT_DOUBLE_EQ(ComputeLineMarkers(v).labels[0].y, kBottom - 300.0 - 40.0);
    v.importedScale = 1.0;
    v.simulatedShown = false;
    EXPECT_DOUBLE_EQ(ComputeLineMarkers(v).labels[0].y, kBottom - 1.0 - 40.0);

    // A 1 eV import that ends below the line, and a line beyond the simulated grid: the
    // value is 0 and the symbol sits 40 px above the axis.
    chart.marks[0][0] = {15.0f, 0.8f};
    v = chart.view(true, false);
    v.importedWidthKeV = 0.001;
    v.importedCount = 12000;
    v.simulated = std::span<const double>(chart.simulated.data(), 1000);
    g = ComputeLineMarkers(v);
    ASSERT_EQ(g.labels.size(), 1u);
    EXPECT_DOUBLE_EQ(g.labels[0].y, kBottom - 40.0);

    // A value the axis cannot place (a logarithmic axis at 0) puts it at the axis too.
    v.yOfCount = [](double c) { return c > 0 ? kBottom - std::log10(c) : -std::numeric_limits<double>::infinity(); };
    EXPECT_DOUBLE_EQ(ComputeLineMarkers(v).labels[0].y, kBottom - 40.0);

    // An import count larger than its array is held to the array.
    v.importedCount = 50000;
    v.imported = std::span<const double>(chart.imported.data(), 100);
    EXPECT_EQ(ComputeLineMarkers(v).labels.size(), 1u);
}

TEST(LineMarkerGeometry, OffScaleGuardOnlyForPlaceableValuesFarAboveThePlot)
{
    Chart chart;
    chart.z[0] = 26;
    chart.marks[0][0] = {6.4f, 0.8f};
    struct {
        const char* name;
        double value;
        bool unbroadened;
        bool tooLow;
    } cases[] = {
        {"on scale", 40000.0, true, false},
        {"far above", 1e7, true, true},
        {"far above, broadened lines", 1e7, false, false},
        {"not finite", std::numeric_limits<double>::infinity(), true, false},
        {"not a number", kNaN, true, false},
    };
    for (const auto& c : cases) {
        chart.simulated[640] = c.value;
        MarkerView v = chart.view(false, true);
        v.linesUnbroadened = c.unbroadened;
        EXPECT_EQ(ComputeLineMarkers(v).countAxisTooLow, c.tooLow) << c.name;
    }
}
