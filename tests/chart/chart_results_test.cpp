// The periodic chart's layout and result points: cell places from the table's groups and
// periods, the clickable keys, the two-result example of the host protocol, pie angles and
// the scaling of the bar axis.
#include "chart/chart_results.h"

#include <gtest/gtest.h>

using namespace orvane::chart;

TEST(ChartLayout, CellsFollowGroupsAndPeriods)
{
    struct Case {
        int z;
        int left, top;
    } cases[] = {
        {1, 8, 8},      // H: group 1, period 1
        {2, 688, 8},    // He: group 18
        {5, 488, 48},   // B: group 13, period 2
        {11, 8, 88},    // Na
        {26, 288, 128}, // Fe: group 8, period 4
        {54, 688, 168}, // Xe
        {57, 88, 208},  // La in group 3
        {58, 168, 304}, // Ce opens the lanthanide row
        {71, 688, 304}, // Lu
        {72, 128, 208}, // Hf: group 4
        {80, 448, 208}, // Hg: group 12
        {89, 88, 248},  // Ac
        {90, 168, 344}, // Th opens the actinide row
        {95, 368, 344}, // Am
        {103, 688, 344},// Lr
        {104, 128, 248},// Ku: group 4, period 7
        {105, 168, 248},// Bo: group 5
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ElementCell(c.z), QRect(c.left, c.top, 40, 40)) << c.z;
        EXPECT_EQ(ResultLabelRect(c.z), QRect(c.left + 8, c.top + 28, 23, 10)) << c.z;
    }
    EXPECT_EQ(ElementButtonRect(72), QRect(130, 208, 38, 40));
    EXPECT_EQ(ElementButtonRect(104), QRect(130, 248, 38, 40));
    EXPECT_EQ(NumberLabelPos(72), QPoint(132, 210));
    EXPECT_EQ(NumberLabelPos(26), QPoint(290, 130));
    EXPECT_TRUE(ElementCell(0).isEmpty());
    EXPECT_TRUE(ElementCell(106).isEmpty());
}

TEST(ChartLayout, NoTwoButtonsOverlapAndAllFitTheWindow)
{
    const QRect client(0, 0, 735, 390);
    for (int a = 1; a <= kButtonCount; ++a) {
        EXPECT_TRUE(client.contains(ElementButtonRect(a))) << a;
        for (int b = a + 1; b <= kButtonCount; ++b)
            EXPECT_FALSE(ElementButtonRect(a).intersects(ElementButtonRect(b))) << a << " " << b;
    }
}

TEST(ChartLayout, SymbolsAndClickableKeys)
{
    EXPECT_EQ(ElementSymbol(26), QStringLiteral("Fe"));
    EXPECT_EQ(ElementSymbol(95), QStringLiteral("Am"));
    EXPECT_EQ(ElementSymbol(103), QStringLiteral("Lr"));
    EXPECT_EQ(ElementSymbol(104), QStringLiteral("Ku"));
    EXPECT_EQ(ElementSymbol(105), QStringLiteral("Bo"));
    EXPECT_EQ(ElementSymbol(106), QString());
    EXPECT_EQ(ClickableElement(QStringLiteral("3")), 3);
    EXPECT_EQ(ClickableElement(QStringLiteral("95")), 95);
    for (const char* bad : {"", "1", "2", "96", "105", "03", " 3", "3 ", "+3", "3.0", "x"})
        EXPECT_EQ(ClickableElement(QString::fromLatin1(bad)), 0) << bad;
}

TEST(ChartResults, TwoResultsAsTheHostSendsThem)
{
    // "12.5" for Fe and "87,5" for Cu: both decimal separators read.
    const ResultPoint fe = MakeResultPoint(QStringLiteral("26"), QStringLiteral("12.5"), 0);
    const ResultPoint cu = MakeResultPoint(QStringLiteral("29"), QStringLiteral("87,5"), 1);
    EXPECT_EQ(fe.x, 0);
    EXPECT_EQ(fe.value, 12.5);
    EXPECT_EQ(fe.label, QStringLiteral("Fe"));
    EXPECT_EQ(cu.x, 1);
    EXPECT_EQ(cu.value, 87.5);
    EXPECT_EQ(cu.label, QStringLiteral("Cu"));
    // Not a number: value 0; a key outside 3..95: empty label, the point still counts.
    const ResultPoint odd = MakeResultPoint(QStringLiteral("99"), QStringLiteral("n/a"), 2);
    EXPECT_EQ(odd.value, 0);
    EXPECT_EQ(odd.label, QString());
    // Single precision, as the value is stored.
    EXPECT_EQ(MakeResultPoint(QStringLiteral("3"), QStringLiteral("0.1"), 0).value,
              static_cast<double>(0.1f));
}

TEST(ChartResults, PieSlicesShareTheFullCircle)
{
    const std::vector<ResultPoint> pts = {{0, 12.5, "Fe"}, {1, 87.5, "Cu"}};
    const auto s = PieSlices(pts);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_DOUBLE_EQ(s[0].startDeg, 0);
    EXPECT_DOUBLE_EQ(s[0].spanDeg, 45);  // 12.5 % of 360 degrees
    EXPECT_DOUBLE_EQ(s[0].midDeg, 22.5);
    EXPECT_DOUBLE_EQ(s[1].startDeg, 45);
    EXPECT_DOUBLE_EQ(s[1].spanDeg, 315);
    EXPECT_TRUE(PieSlices({{0, 0, "Fe"}}).empty());
    EXPECT_TRUE(PieSlices({}).empty());
}

TEST(ChartResults, ColoursStartRedAndDiffer)
{
    EXPECT_EQ(AutomaticPointColour(0), 255);  // red, the series colour
    for (int i = 0; i < 16; ++i) {
        EXPECT_NE(AutomaticPointColour(i), 0xFFFFFF);
        EXPECT_NE(AutomaticPointColour(i), 0);
        EXPECT_NE(AutomaticPointColour(i), AutomaticPointColour(i + 1));
    }
}

TEST(ChartResults, ValueMarks)
{
    struct Case {
        double v;
        const char* text;
    } cases[] = {{12.5, "12.5"}, {87.5, "87.5"}, {0, "0"}, {100, "100"}, {0.0004, "0"},
                 {0.0125, "0.013"}, {1234.5678, "1,234.568"}, {-2.25, "-2.25"},
                 {1234567, "1,234,567"}};
    for (const Case& c : cases)
        EXPECT_EQ(ValueMarkText(c.v), QString::fromLatin1(c.text)) << c.v;
}

TEST(ChartResults, BarAxisScaling)
{
    const std::vector<ResultPoint> pts = {{0, 12.5, "Fe"}, {1, 87.5, "Cu"}};
    EXPECT_DOUBLE_EQ(AutomaticBarMaximum(pts), 87.5 * 1.1);
    EXPECT_DOUBLE_EQ(AutomaticBarMaximum({}), 1.1);
    // Two presses of the down half: four times the maximum.
    BarAxis a = ScaleBarAxis(100, 2.0);
    a = ScaleBarAxis(a.maximum, 2.0);
    EXPECT_FALSE(a.automatic);
    EXPECT_DOUBLE_EQ(a.maximum, 400);
    EXPECT_DOUBLE_EQ(ScaleBarAxis(100, 0.5).maximum, 50);
}

TEST(ChartResults, CaptureRectangle)
{
    const QRect client(0, 0, 735, 390), chart(120, 40, 473, 345);
    EXPECT_EQ(CaptureRect(client, true, chart, false, chart), chart);
    EXPECT_EQ(CaptureRect(client, false, chart, true, chart), chart);
    EXPECT_EQ(CaptureRect(client, false, chart, false, chart), client);
}
