// The Moseley plot data: Moseley's law on the generated tables, published line energies at
// their points, every series against the transitions it stands for, the built-in N lines,
// gaps, and the data-error path (reported once per fill, however many elements fail).
#include "elements/moseley_plot.h"

#include "platform/dbase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <shapefil.h>
#include <xraylib/xraylib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace ms = orvane::moseley;

namespace {

QString generatedTables()
{
    return QStringLiteral(ORVANE_BIN_DIR);
}

bool haveGeneratedTables()
{
    return QFileInfo::exists(generatedTables() + QStringLiteral("/EdxData1.DBF"));
}

#define REQUIRE_TABLES() \
    ASSERT_TRUE(haveGeneratedTables()) << "build the target orvane_tables first"

ms::Fill fill(const QString& folder, bool squareRoot, bool externalControl = false)
{
    orvane::dbase::Query query;
    ms::Fill f = ms::FillMoseleySeries(query, folder, squareRoot, externalControl);
    EXPECT_FALSE(query.active()) << "the query is closed after the fill";
    return f;
}

// The value of `series` (1..28) at z, or NaN when the series has no point there.
double at(const ms::Fill& f, int series, int z)
{
    for (const ms::Point& p : f.series[series - 1])
        if (p.z == z)
            return p.value;
    return std::nan("");
}

std::vector<int> zs(const ms::Fill& f, int series)
{
    std::vector<int> out;
    for (const ms::Point& p : f.series[series - 1])
        out.push_back(static_cast<int>(p.z));
    return out;
}

struct FixtureRecord {
    int z;
    std::map<std::string, std::string> lines;  // field -> text
};

// EdxData1.DBF with the 26 line fields (all character fields, as texts are what the
// program reads) and the given records; `skipField` leaves one field out.
void writeTable(const QString& folder, const std::vector<FixtureRecord>& records,
                const std::string& skipField = {})
{
    const QByteArray base = QFile::encodeName(QDir(folder).filePath(QStringLiteral("fixture")));
    DBFHandle h = DBFCreate(base.constData());
    ASSERT_NE(h, nullptr);
    DBFAddNativeFieldType(h, "ATOMIC_NR", 'N', 3, 0);
    std::vector<std::string> fields;
    for (const char* f : ms::MoseleySeriesTable) {
        if (f == skipField)
            continue;
        fields.push_back(f);
        DBFAddNativeFieldType(h, f, 'C', 7, 0);
    }
    for (size_t r = 0; r < records.size(); ++r) {
        const int row = static_cast<int>(r);
        DBFWriteIntegerAttribute(h, row, 0, records[r].z);
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto it = records[r].lines.find(fields[i]);
            DBFWriteStringAttribute(h, row, static_cast<int>(i) + 1,
                                    it == records[r].lines.end() ? "" : it->second.c_str());
        }
    }
    DBFClose(h);
    ASSERT_TRUE(QFile::rename(QDir(folder).filePath(QStringLiteral("fixture.dbf")),
                              QDir(folder).filePath(QStringLiteral("EdxData1.DBF"))));
}

}  // namespace

// Moseley: sqrt(E) of K alpha grows linearly with Z, E = 3/4 Ry (Z - 1)^2, so the slope is
// sqrt(3/4 * 13.6057 eV) = 0.10101 sqrt(keV) per Z and the curve meets the axis near Z = 1.
// Relativity bends the heavy end upward, so the straight-line check keeps to Z <= 30.
TEST(MoseleyPlot, KAlpha1FollowsMoseleysLaw)
{
    REQUIRE_TABLES();
    const ms::Fill f = fill(generatedTables(), true);
    ASSERT_FALSE(f.error.has_value()) << f.firstErrorDetail.toStdString();

    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const ms::Point& p : f.series[0]) {
        if (p.z < 10 || p.z > 30)
            continue;
        n += 1;
        sx += p.z;
        sy += p.value;
        sxx += p.z * p.z;
        sxy += p.z * p.value;
    }
    ASSERT_EQ(n, 21) << "K alpha1 of Z 10..30 are all in the table";
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    EXPECT_NEAR(slope, std::sqrt(0.75 * 13.6057e-3), 0.002);
    EXPECT_NEAR(-intercept / slope, 1.0, 0.6) << "screening constant of K alpha";
    for (const ms::Point& p : f.series[0]) {
        if (p.z >= 10 && p.z <= 30) {
            // A wrong entry (a neighbour's energy) would sit 0.1 off the line.
            EXPECT_NEAR(p.value, intercept + slope * p.z, 0.01) << "Z " << p.z;
        }
    }

    // Over the whole table the curve stays nearly straight and strictly rising.
    const std::vector<ms::Point>& k = f.series[0];
    ASSERT_GE(k.size(), 90u);
    for (size_t i = 1; i < k.size(); ++i) {
        EXPECT_GT(k[i].z, k[i - 1].z);
        EXPECT_GT(k[i].value, k[i - 1].value) << "Z " << k[i].z;
    }
    const double first = k.front().value, last = k.back().value;
    const double span = k.back().z - k.front().z;
    for (const ms::Point& p : k) {
        const double chord = first + (last - first) * (p.z - k.front().z) / span;
        EXPECT_LT(std::fabs(p.value - chord), 0.06 * last) << "Z " << p.z;
    }
}

// Published energies (Bearden; xraylib): Fe K alpha1 6.4039 keV, Au L alpha1 9.7133 keV.
TEST(MoseleyPlot, PublishedLineEnergiesAtTheirPoints)
{
    REQUIRE_TABLES();
    const ms::Fill root = fill(generatedTables(), true);
    const ms::Fill linear = fill(generatedTables(), false);
    EXPECT_NEAR(at(root, 1, 26), std::sqrt(6.4039), 0.0002);
    EXPECT_NEAR(at(linear, 1, 26), 6.4039, 0.0012);
    EXPECT_NEAR(at(root, 6, 79), std::sqrt(9.7133), 0.0002);
    EXPECT_NEAR(at(linear, 6, 79), 9.7133, 0.0012);
    // Gold's K alpha1 (68.80 keV) lies beyond the square-root axis but is drawn all the same.
    EXPECT_NEAR(at(linear, 1, 79), 68.80, 0.02);
}

// Each of the 26 series draws the line it names: gold has all of them, and each value lies
// at the xraylib energy of its transition (between the two for a combined line).
TEST(MoseleyPlot, EverySeriesShowsItsLine)
{
    REQUIRE_TABLES();
    const ms::Fill f = fill(generatedTables(), false);
    struct Case {
        int series;
        std::vector<int> transitions;
    };
    const std::vector<Case> cases = {
        {1, {KL3_LINE}},           {2, {KL2_LINE}},           {3, {KM3_LINE}},
        {4, {KN2_LINE, KN3_LINE}}, {5, {KM2_LINE}},           {6, {L3M5_LINE}},
        {7, {L3M4_LINE}},          {8, {L3N5_LINE, L3N4_LINE}}, {9, {L3M1_LINE}},
        {10, {L3N1_LINE}},         {11, {L2M4_LINE}},         {12, {L2N4_LINE}},
        {13, {L2M1_LINE}},         {14, {L1M3_LINE}},         {15, {L1M2_LINE}},
        {16, {L1N2_LINE}},         {17, {L1N3_LINE}},         {18, {M5N7_LINE, M5N6_LINE}},
        {19, {M5N3_LINE}},         {20, {M4N6_LINE}},         {21, {M2N4_LINE}},
        {22, {M3N5_LINE}},         {23, {M1N3_LINE}},         {24, {M3O4_LINE, M3O5_LINE}},
        {25, {M3N1_LINE}},         {26, {M4N2_LINE}},
    };
    for (const Case& c : cases) {
        double lo = 1e9, hi = 0;
        for (int t : c.transitions) {
            const double e = LineEnergy(79, t, nullptr);
            lo = std::min(lo, e);
            hi = std::max(hi, e);
        }
        const double v = at(f, c.series, 79);
        ASSERT_FALSE(std::isnan(v)) << "series " << c.series;
        EXPECT_GE(v, lo - 0.0015) << "series " << c.series;
        EXPECT_LE(v, hi + 0.0015) << "series " << c.series;
    }
}

// The two N lines come from the built-in table, N4-N6 from Z 58 (0.110 keV) to 95 (0.422),
// N5-N6 from Z 70 (0.178) to 95 (0.381), on the same scale as the table's lines: in
// square-root mode U's N4-N6 (0.390 keV) lies at 0.6245, not at 0.39.
TEST(MoseleyPlot, BuiltInNLinesFromZ58And70FollowTheAxisMode)
{
    REQUIRE_TABLES();
    const struct {
        int series, z;
        double keV;
    } points[] = {{27, 58, 0.110}, {27, 70, 0.191}, {27, 92, 0.390}, {27, 95, 0.422},
                  {28, 70, 0.178}, {28, 95, 0.381}};
    for (bool root : {true, false}) {
        SCOPED_TRACE(root ? "square root" : "linear");
        const ms::Fill f = fill(generatedTables(), root);
        std::vector<int> n46, n56;
        for (int z = 58; z <= 95; ++z)
            n46.push_back(z);
        for (int z = 70; z <= 95; ++z)
            n56.push_back(z);
        EXPECT_EQ(zs(f, 27), n46);
        EXPECT_EQ(zs(f, 28), n56);
        for (const auto& p : points)
            EXPECT_NEAR(at(f, p.series, p.z), root ? std::sqrt(p.keV) : p.keV, 1e-6) << p.series << " " << p.z;
    }
}

// Every series is drawn on the axis' scale: each square-root point is the root of the
// energy at the same Z, the same points in both modes.
TEST(MoseleyPlot, EverySeriesFollowsTheAxisMode)
{
    REQUIRE_TABLES();
    const ms::Fill root = fill(generatedTables(), true);
    const ms::Fill linear = fill(generatedTables(), false);
    for (int s = 1; s <= ms::kSeriesCount; ++s) {
        SCOPED_TRACE(s);
        const auto& r = root.series[size_t(s) - 1];
        const auto& l = linear.series[size_t(s) - 1];
        ASSERT_EQ(r.size(), l.size());
        EXPECT_FALSE(r.empty());
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].z, l[i].z);
            EXPECT_NEAR(r[i].value, std::sqrt(l[i].value), 1e-12) << "Z " << r[i].z;
        }
    }
    EXPECT_EQ(ms::MoseleyValueAxis(true).title, QStringLiteral("\u221A(E/keV)"));
    EXPECT_EQ(ms::MoseleyValueAxis(false).title, QStringLiteral("energy [keV]"));
}

// The legend names each group of series once, in that group's colour.
TEST(MoseleyPlot, LegendNamesEachSeriesGroupInItsColour)
{
    const std::vector<ms::LegendEntry> legend = ms::MoseleyLegend();
    ASSERT_EQ(legend.size(), 5u);
    const struct {
        const char* text;
        std::vector<int> series;  // every series drawn in the entry's colour
    } groups[] = {{"K", {1, 2, 3, 4, 5}},
                  {"L", {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
                  {"M", {18, 19, 20, 21, 22, 23, 24, 25, 26}},
                  {"N4-N6", {27}},
                  {"N5-N6", {28}}};
    for (size_t i = 0; i < legend.size(); ++i) {
        EXPECT_EQ(legend[i].text, QString::fromLatin1(groups[i].text));
        for (int s : groups[i].series)
            EXPECT_EQ(ms::SeriesColour(s), ms::SeriesColour(legend[i].series)) << s;
        for (size_t j = 0; j < legend.size(); ++j) {
            if (j != i) {
                EXPECT_NE(ms::SeriesColour(legend[j].series), ms::SeriesColour(legend[i].series));
            }
        }
    }
    // K, L and M fields in their groups.
    EXPECT_STREQ(ms::MoseleySeriesTable[0], "K_ALPHA1");
    EXPECT_STREQ(ms::MoseleySeriesTable[5], "L_ALPHA1");
    EXPECT_STREQ(ms::MoseleySeriesTable[17], "M_ALPHA1_2");
}

// H and He have no record: nothing at Z 1 and 2, and no error.
TEST(MoseleyPlot, ElementsWithoutRecordAddNothing)
{
    REQUIRE_TABLES();
    const ms::Fill f = fill(generatedTables(), true);
    EXPECT_FALSE(f.error.has_value());
    EXPECT_TRUE(f.failedElements.empty());
    for (int s = 1; s <= ms::kSeriesCount; ++s) {
        EXPECT_TRUE(std::isnan(at(f, s, 1))) << "series " << s;
        EXPECT_TRUE(std::isnan(at(f, s, 2))) << "series " << s;
    }
}

// Empty, zero and negative fields leave a gap; ',' is read as decimal point; a value that
// is not a number fails its element alone (none of its lines is drawn), which is reported.
TEST(MoseleyPlot, GapsAndABadValue)
{
    QTemporaryDir dir;
    writeTable(dir.path(), {
        {26, {{"K_ALPHA1", "6.404"}, {"K_ALPHA2", ""}, {"K_BETA1", "0"}, {"K_BETA2", "-1"},
              {"L_ALPHA1", "0,705"}}},
        {27, {{"K_ALPHA1", "6.930"}, {"K_BETA1", "7.6x"}}},
        {28, {{"K_ALPHA1", "7.478"}, {"K_BETA1", "8.265"}}},
    });
    const ms::Fill f = fill(dir.path(), true);
    EXPECT_EQ(zs(f, 1), (std::vector<int>{26, 28}));
    EXPECT_NEAR(at(f, 1, 26), std::sqrt(6.404), 1e-12);
    EXPECT_NEAR(at(f, 6, 26), std::sqrt(0.705), 1e-12);
    EXPECT_TRUE(zs(f, 2).empty());
    EXPECT_EQ(zs(f, 3), (std::vector<int>{28}));
    EXPECT_TRUE(zs(f, 4).empty());
    EXPECT_EQ(f.failedElements, (std::vector<int>{27}));
    ASSERT_TRUE(f.error.has_value());
    EXPECT_EQ(f.error->message, QStringLiteral("*** Data Error #2a *** "));
    EXPECT_TRUE(f.error->showMessage);
    EXPECT_TRUE(f.error->armWatchdog);
    EXPECT_EQ(f.error->watchdogTag, 2);
    EXPECT_TRUE(f.firstErrorDetail.contains(QStringLiteral("7.6x")));
}

// A table that cannot be read fails every element; the fill reports that once, draws
// nothing (not even the built-in lines of the failed elements), and under external
// control still arms the watchdog without a message.
TEST(MoseleyPlot, UnreadableTableReportsOnce)
{
    struct Case {
        const char* name;
        void (*prepare)(const QString& folder);
    };
    const Case cases[] = {
        {"missing table", [](const QString&) {}},
        {"not a dBase file",
         [](const QString& folder) {
             QFile file(QDir(folder).filePath(QStringLiteral("EdxData1.DBF")));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("this is no table");
         }},
        {"line field missing",
         [](const QString& folder) { writeTable(folder, {{26, {{"K_ALPHA1", "6.404"}}}}, "M_Z2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        c.prepare(dir.path());
        for (bool host : {false, true}) {
            const ms::Fill f = fill(dir.path(), true, host);
            EXPECT_EQ(f.failedElements.size(), 95u);
            for (const auto& s : f.series)
                EXPECT_TRUE(s.empty());
            ASSERT_TRUE(f.error.has_value());
            EXPECT_EQ(f.error->message, QStringLiteral("*** Data Error #2a *** "));
            EXPECT_EQ(f.error->showMessage, !host);
            EXPECT_TRUE(f.error->armWatchdog);
            EXPECT_EQ(f.error->watchdogTag, 2);
            EXPECT_FALSE(f.firstErrorDetail.isEmpty());
        }
    }
}
