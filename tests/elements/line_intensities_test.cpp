// Line-intensity loader and line intensities window content: the generated tables against
// xraylib's radiative rates, fluorescence yields and Coster-Kronig factors, the failure
// paths, and the window's caption, labels and placement.
#include "elements/line_intensities.h"

#include "platform/dbase.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <shapefil.h>
#include <xraylib.h>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the global
// namespace, where QString lives. Failed comparisons then print the quoted text.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace orvane::elements;

namespace {

// The trailing slash belongs to the value: the folders handed to Load() in these tests all end in
// one.
const QString kBinDir = QStringLiteral(ORVANE_BIN_DIR "/");

// One call's outcome together with the state it worked on. An empty error means success; the other
// members are what the loader was given and may have changed.
struct Loaded {
    std::optional<DataErrorAction> error;
    LineTableArray lines;
    YieldTextArray yields;
    std::uint8_t loaded = 0;
};

// Runs the loader on top of a copy of before, so that a caller can see which texts were
// overwritten and which were left. The query must be closed again on success and on failure alike,
// which is checked here for all callers.
Loaded Load(const QString& folder, const QString& z, bool external = false,
            const Loaded& before = {})
{
    orvane::dbase::Query q;
    Loaded r = before;
    r.error = LoadLineIntensities(q, folder, z, external, r.lines, r.yields, r.loaded);
    EXPECT_FALSE(q.active());
    return r;
}

QString LabelOf(const LineIntensitiesView& v, const char* control)
{
    for (const ControlText& l : v.labels)
        if (l.control == QLatin1String(control))
            return l.text;
    return QStringLiteral("<none>");
}

// A sentinel in every text, to see what the loader leaves alone.
Loaded Stale()
{
    Loaded s;
    for (LineRecord& r : s.lines)
        r.IntensityText = QStringLiteral("stale");
    for (QString& y : s.yields)
        y = QStringLiteral("stale");
    return s;
}

}  // namespace

// Which field goes into which slot: gold's intensities are the radiative rates of the
// transitions (K and L lines), its yields and Coster-Kronig factors xraylib's.
TEST(LineIntensities, GoldIntensitiesAndYieldsLandInTheirPlaces)
{
    const int z = 79;
    // Starting from sentinels separates slots that the loader fills from those it never touches.
    const Loaded r = Load(kBinDir, QStringLiteral("79"), false, Stale());
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.loaded, 1);

    // Pairs an index of the line table with xraylib's constant for the transition. Slot 1, for
    // example, must hold the rate of KL3 and slot 2 that of KL2, so two swapped fields fail here.
    struct Case { int slot; int line; };
    const Case cases[] = {
        {1, KL3_LINE},   {2, KL2_LINE},   {3, KM3_LINE},   {5, KM2_LINE},
        {7, L3M5_LINE},  {8, L3M4_LINE},  {10, L3M1_LINE}, {11, L3N1_LINE},
        {12, L2M4_LINE}, {13, L2N4_LINE}, {14, L2M1_LINE}, {15, L1M3_LINE},
        {16, L1M2_LINE}, {17, L1N2_LINE}, {18, L1N3_LINE},
    };
    // Texts rounded to five decimals are off by at most 0.000005, which the tolerance of 0.000006
    // just covers.
    for (const Case& c : cases)
        EXPECT_NEAR(r.lines[c.slot].IntensityText.toDouble(), RadRate(z, c.line, nullptr), 6e-6)
            << "slot " << c.slot;

    // Indices 0 to 2 are the Coster-Kronig factors and 4 to 7 the yields of K, L3, L2 and L1, in
    // that order: L3 comes before L1.
    struct YieldCase { int index; double expected; };
    const YieldCase yields[] = {
        {0, CosKronTransProb(z, FL13_TRANS, nullptr)},
        {1, CosKronTransProb(z, FL12_TRANS, nullptr)},
        {2, CosKronTransProb(z, FL23_TRANS, nullptr)},
        {4, FluorYield(z, K_SHELL, nullptr)},
        {5, FluorYield(z, L3_SHELL, nullptr)},
        {6, FluorYield(z, L2_SHELL, nullptr)},
        {7, FluorYield(z, L1_SHELL, nullptr)},
    };
    // The same reasoning as for the lines, with three decimals: rounding costs at most 0.0005.
    for (const YieldCase& y : yields)
        EXPECT_NEAR(r.yields[y.index].toDouble(), y.expected, 6e-4) << "yield " << y.index;
    EXPECT_FALSE(r.yields[8].isEmpty());  // the M-shell yield
    EXPECT_EQ(r.yields[3], "stale");      // never written
    // Ma1/2 is gold's strongest M line (the M intensities are scaled to it).
    EXPECT_EQ(r.lines[20].IntensityText, "1");
    // These three slots have no field in the table, so the sentinel must survive a successful
    // load.
    for (int slot : {0, 6, 19})
        EXPECT_EQ(r.lines[slot].IntensityText, "stale") << slot;
}

// A missing record is not a failure: the texts are emptied, no error is returned and loaded
// becomes 1. The old element's values therefore cannot stay behind under the new number.
TEST(LineIntensities, ElementWithoutRecordGivesEmptyTextsAndCountsAsLoaded)
{
    // The generated tables end at 95.
    const Loaded r = Load(kBinDir, QStringLiteral("96"), false, Stale());
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.loaded, 1);
    for (int slot = 1; slot <= 28; ++slot) {
        // Without 6 and 19 the slots 1 to 28 leave 26 that are written.
        if (slot != 6 && slot != 19) {
            EXPECT_TRUE(r.lines[slot].IntensityText.isEmpty()) << slot;
        }
    }
    for (int i : {0, 1, 2, 4, 5, 6, 7, 8})
        EXPECT_TRUE(r.yields[i].isEmpty()) << i;
    EXPECT_EQ(r.yields[3], "stale");
}

// A failed read changes nothing and asks for message (not under host control) and restart.
TEST(LineIntensities, FailedReadLeavesEverything)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // A table with ATOMIC_NR and one line only: the read fails at the second field.
    {
        // Created under another name and renamed afterwards, because shapelib puts its own
        // lower-case .dbf extension on the name, and a case-sensitive file system would not find
        // EdxData2.DBF.
        const QString scratch = folder + QStringLiteral("scratch.dbf");
        DBFHandle h = DBFCreate(QFile::encodeName(scratch).constData());
        ASSERT_NE(h, nullptr);
        // DBFAddField returns the index of the new field, or -1 on failure, so 0 is a valid
        // result.
        ASSERT_GE(DBFAddField(h, "ATOMIC_NR", FTInteger, 3, 0), 0);
        ASSERT_GE(DBFAddField(h, "K_ALPHA1", FTString, 7, 0), 0);
        // The record carries the number 26 that the case asks for, so the row is found and the
        // failure comes from the missing field.
        ASSERT_TRUE(DBFWriteIntegerAttribute(h, 0, 0, 26));
        ASSERT_TRUE(DBFWriteStringAttribute(h, 0, 1, "0.58357"));
        // Closing writes out the header and the record; it has to come before the rename.
        DBFClose(h);
        ASSERT_TRUE(QFile::rename(scratch, folder + QStringLiteral("EdxData2.DBF")));
    }
    QTemporaryDir empty;
    struct Case { QString folder; QString z; const char* what; };
    const Case cases[] = {
        {folder, "26", "field missing"},
        {empty.path() + QLatin1Char('/'), "26", "table missing"},
        {kBinDir, "", "no atomic number"},
    };
    for (const Case& c : cases) {
        // Host control changes just one thing, the message: the watchdog is armed with the same
        // tag in both runs.
        for (bool external : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (external ? ", host control" : ""));
            Loaded before = Stale();
            before.loaded = 0;
            const Loaded r = Load(c.folder, c.z, external, before);
            // An assertion that ends the test, since the lines below dereference the optional.
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->message, "*** Data Error #3 *** ");
            EXPECT_EQ(r.error->showMessage, !external);
            EXPECT_TRUE(r.error->armWatchdog);
            EXPECT_EQ(r.error->watchdogTag, 2);
            EXPECT_EQ(r.loaded, 0);
            // Slot 1 and yield 4 are both overwritten by a successful load, as the gold test
            // shows, so "stale" here proves that nothing was written.
            EXPECT_EQ(r.lines[1].IntensityText, "stale");
            EXPECT_EQ(r.yields[4], "stale");
        }
    }
}

TEST(LineIntensities, WindowShowsTheStateByFieldName)
{
    const Loaded u = Load(kBinDir, QStringLiteral("92"));
    ASSERT_FALSE(u.error);
    LineTableArray lines = u.lines;
    YieldTextArray yields = u.yields;
    // The loader never writes index 3, so a text is planted there to check that the view leaves it
    // out.
    yields[3] = QStringLiteral("never shown");

    const LineIntensitiesView en = BuildLineIntensitiesView(lines, yields, "U", "92", 0);
    EXPECT_EQ(en.caption, "Orvane (relative line hights)");
    const LineIntensitiesView de = BuildLineIntensitiesView(lines, yields, "U", "92", 1);
    EXPECT_EQ(de.caption, QString::fromUtf8("Orvane (relative Linienhöhen)"));

    // Uranium as the generated intensity table holds it.
    struct Case { const char* control; const char* text; };
    // Looked up by control name, so the order of the labels does not matter. The table's one M
    // yield appears under OMEGA_M5, while OMEGA_M4 and OMEGA_M1 are present with an empty text.
    const Case cases[] = {
        {"K_ALPHA1", "0.47785"}, {"L_ALPHA1", "0.67241"}, {"L_L", "0.04643"},
        {"L_BETA1", "0.76185"},  {"L_GAMMA3", "0.09405"}, {"M_ALPHA1_2", "1"},
        {"M_Z", "0.06033"},      {"M_BETA", "0.76144"},   {"M_GAMMA", "0.04342"},
        {"M_N1_M3", "0.03717"},  {"COSTER_F13", "0.62"},  {"COSTER_F12", "0.035"},
        {"COSTER_F23", "0.139"}, {"OMEGA_K", "0.9701"},   {"OMEGA_L3", "0.489"},
        {"OMEGA_L2", "0.467"},   {"OMEGA_L1", "0.168"},   {"OMEGA_M5", "0.05645"},
        {"OMEGA_M4", ""},        {"OMEGA_M1", ""},        {"ElementSymbol", "U"},
        {"AtNumber", "92"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelOf(en, c.control), QString::fromUtf8(c.text)) << c.control;
    for (const ControlText& l : en.labels)
        EXPECT_NE(l.text, "never shown") << l.control.toStdString();
    // 40 labels: 26 lines, 3 Coster-Kronig factors, 4 yields for K and L, 5 for the M shells, and
    // the symbol and number.
    EXPECT_EQ(en.labels.size(), 26 + 3 + 4 + 5 + 2);
}

// Captions that differ from their control names, sampled from each group of labels.
TEST(LineIntensities, StaticCaptions)
{
    const QList<ControlText> c = LineIntensitiesStaticCaptions();
    const auto caption = [&c](const char* control) {
        for (const ControlText& t : c)
            if (t.control == QLatin1String(control))
                return t.text;
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(caption("L_ETA"), "L eta");
    EXPECT_EQ(caption("K_BETA1"), QString::fromUtf8("Kß1"));
    EXPECT_EQ(caption("M_Z"), "Mz1");
    EXPECT_EQ(caption("OMEGA_M5"), "w-M5");
    EXPECT_EQ(caption("COSTER_F13"), "f13");
}

// The first row docks: x = 100 + 400 + 7 = 507, with y taken from the element window. Each further
// row changes a single flag, so each condition is shown to prevent docking by itself.
TEST(LineIntensities, DockingBesideTheElementWindow)
{
    const QPoint el(100, 50);
    struct Case {
        bool elementVisible, multiMonitor, spectrumVisible, macVisible;
        std::optional<QPoint> expected;
    };
    const Case cases[] = {
        {true, false, false, false, QPoint(100 + 400 + 7, 50)},
        {false, false, false, false, std::nullopt},
        {true, true, false, false, std::nullopt},
        {true, false, true, false, std::nullopt},
        {true, false, false, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineIntensitiesDockPosition(c.elementVisible, c.multiMonitor,
                                              c.spectrumVisible, c.macVisible, el, 400, 7),
                  c.expected);

    // The offset is 413 pixels times the scale, and the sum is cut toward zero: 2 + 516.25 =
    // 518.25 gives 518, and -600 + 516.25 = -83.75 gives -83. Rounding down, or cutting the offset
    // before adding, would give -84 in the last case.
    EXPECT_EQ(LineIntensitiesDefaultPosition(QPoint(2, 180), 1.0f), QPoint(415, 180));
    EXPECT_EQ(LineIntensitiesDefaultPosition(QPoint(2, 180), 1.25f), QPoint(518, 180));  // 518.25
    EXPECT_EQ(LineIntensitiesDefaultPosition(QPoint(-600, 0), 1.25f), QPoint(-83, 0));   // -83.75
}

// The number goes into the text unquoted; the two functions differ in the table they name.
TEST(LineIntensities, SelectTexts)
{
    EXPECT_EQ(ElementSelectText("26"), "select * from EdxData1.DBF where ATOMIC_NR = 26");
    EXPECT_EQ(IntensitySelectText("79"), "select * from EdxData2.DBF where ATOMIC_NR = 79");
}
