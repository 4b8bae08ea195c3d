// The settings dialog's decisions: count-rate step ladder, resolution floor, detector window
// and presets, the detector-type refusal state, layout options, links, and the values it
// stores (closing values, default window positions, autostart entry).
#include "app/settings_dialog_logic.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace orvane::settings;
namespace reg = orvane::registry;

namespace {

// One arrow press of the count-rate spin: the spin moves by its step within 1000..500000,
// then the dialog adjusts value and step.
SpinState press(SpinState s, bool up)
{
    s.value = std::clamp(s.value + (up ? s.step : -s.step), 1000, 500000);
    return CountRateSpinStep(s);
}

std::vector<int> range(int from, int to, int step)
{
    std::vector<int> r;
    for (int v = from; step > 0 ? v <= to : v >= to; v += step)
        r.push_back(v);
    return r;
}

std::vector<int> concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> r;
    for (const auto& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

}  // namespace

TEST(CountRateSpin, ArrowsUpAndDownFollowTheStepLadder)
{
    // Upward from 1000: 2000 … 6000, 8000 … 20000, 25000 … 50000, 60000 … 200000,
    // 250000 … 500000.
    const std::vector<int> up = concat({range(2000, 6000, 1000), range(8000, 20000, 2000),
                                        range(25000, 50000, 5000), range(60000, 200000, 10000),
                                        range(250000, 500000, 50000)});
    // Downward from 500000: … 250000, 200000, 190000 … 50000, 45000 … 20000, 18000 … 6000,
    // 5000 … 1000.
    const std::vector<int> down = concat({range(450000, 200000, -50000), range(190000, 50000, -10000),
                                          range(45000, 20000, -5000), range(18000, 6000, -2000),
                                          range(5000, 1000, -1000)});
    SpinState s{1000, 1000};
    std::vector<int> seenUp, seenDown;
    for (size_t i = 0; i < up.size(); ++i) {
        s = press(s, true);
        seenUp.push_back(s.value);
    }
    EXPECT_EQ(seenUp, up);
    for (size_t i = 0; i < down.size(); ++i) {
        s = press(s, false);
        seenDown.push_back(s.value);
    }
    EXPECT_EQ(seenDown, down);
    EXPECT_EQ(s.step, 1000);
    // At the ends the spin stays.
    EXPECT_EQ(press(s, false).value, 1000);
}

TEST(CountRateSpin, AxisMaximum)
{
    EXPECT_DOUBLE_EQ(CountRateAxisMaximum(10000, 10000, false), 80000.0);
    // With pile-up the maximum is 16000 whatever the count rate.
    for (int cps : {1000, 10000, 500000})
        EXPECT_DOUBLE_EQ(CountRateAxisMaximum(cps, cps, true), 16000.0) << cps;
    EXPECT_DOUBLE_EQ(CountRateAxisMaximum(2000, 0, true), 16000.0);  // no division by zero
}

TEST(Resolution, ArrowsDownFromHundredThirtyStopAtHundredTwentyThree)
{
    int v = 130;
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        v = ClampResolution(std::max(120, v - 5));
        seen.push_back(v);
    }
    EXPECT_EQ(seen, (std::vector<int>{125, 123, 123}));
    EXPECT_EQ(ClampResolution(500), 500);
}

TEST(DetectorWindow, FirstCharacterChoosesTheWindow)
{
    struct Case {
        const char* text;
        bool thin;
        float code;
        float be;
    };
    const Case cases[] = {
        {"Be  (10 um)", false, 0, 10},
        {"sutw/slew AP3 (Moxtek)", true, 2, 0},
        {"sutw/slew (Moxtek)", true, 2, 0},
        {"light shield (0.2 um)", true, 6, 0},
        {"Si3N4 (Amptek)", true, 7, 0},
        {"Be", false, 0, 10},
        {"Light", false, 0, 10},  // case-sensitive
        {"x", false, 0, 10},
        {"", false, 0, 10},
    };
    for (const Case& c : cases) {
        const WindowChoice w = ChooseDetectorWindow(QString::fromUtf8(c.text));
        EXPECT_EQ(w.thinWindow, c.thin) << c.text;
        EXPECT_EQ(w.windowCode, c.code) << c.text;
        EXPECT_EQ(w.berylliumUm, c.be) << c.text;
        EXPECT_EQ(w.setsFactor, c.thin) << c.text;
        if (c.thin) {
            EXPECT_EQ(w.thicknessFactor, 1.0f) << c.text;
        }
    }
}

TEST(DetectorPresets, ContactAndLayers)
{
    const DetectorPreset sdd = PresetFor(DetectorKind::Sdd);
    EXPECT_EQ(sdd.contactZ, 13.0f);  // aluminium
    EXPECT_EQ(sdd.contactIndex, 2);
    EXPECT_FLOAT_EQ(sdd.activeMm, 0.45f);
    EXPECT_FLOAT_EQ(sdd.deadLayerUm, -0.03f);  // SiO2 dead layer
    EXPECT_TRUE(sdd.sio2);
    EXPECT_FLOAT_EQ(sdd.pulsePairUs, 0.5f);

    const DetectorPreset au = PresetFor(DetectorKind::SiLiGold);
    EXPECT_EQ(au.contactZ, 79.0f);
    EXPECT_EQ(au.contactIndex, 0);
    const DetectorPreset ni = PresetFor(DetectorKind::SiLiNickel);
    EXPECT_EQ(ni.contactZ, 28.0f);
    EXPECT_EQ(ni.contactIndex, 1);
    for (const DetectorPreset& p : {au, ni}) {
        EXPECT_FLOAT_EQ(p.activeMm, 3.0f);
        EXPECT_FLOAT_EQ(p.deadLayerUm, 0.085f);
        EXPECT_FALSE(p.sio2);
        EXPECT_FLOAT_EQ(p.pulsePairUs, 3.0f);
    }
}

// The contact layer goes into a field and a stored value in nanometres: 30 nm of aluminium,
// 27 nm of gold, 10 nm of nickel, each many atomic layers thick and far thinner than the
// dead layer under it.
TEST(DetectorPresets, ContactLayersInNanometres)
{
    const struct {
        DetectorKind kind;
        float nm;
    } cases[] = {{DetectorKind::Sdd, 30.0f}, {DetectorKind::SiLiGold, 27.0f}, {DetectorKind::SiLiNickel, 10.0f}};
    for (const auto& c : cases) {
        const DetectorPreset p = PresetFor(c.kind);
        SCOPED_TRACE(p.contactZ);
        EXPECT_FLOAT_EQ(p.contactLayerNm, c.nm);
        EXPECT_GT(p.contactLayerNm, 1.0f);                                    // thicker than an atom
        EXPECT_LT(p.contactLayerNm, std::abs(p.deadLayerUm) * 1000.0f + 1.0f);  // a film, not a slab
    }
}

TEST(DetectorType, RadioEventsAndTheRefusalState)
{
    DetectorTypeState s;
    // The first activation sets the radios without asking.
    EXPECT_EQ(DecideRadioEvent(s, false), RadioDecision::Ignore);
    s.settingsFirstActivation = false;
    s.radioUpdating = true;
    EXPECT_EQ(DecideRadioEvent(s, false), RadioDecision::Ignore);
    s.radioUpdating = false;

    // A change asks.
    EXPECT_EQ(DecideRadioEvent(s, false), RadioDecision::Ask);
    // After a refusal the next attempt to change is set back, then the user is asked again.
    s.revertPending = true;
    EXPECT_EQ(DecideRadioEvent(s, false), RadioDecision::RevertSilently);
    EXPECT_FALSE(s.revertPending);
    EXPECT_EQ(DecideRadioEvent(s, false), RadioDecision::Ask);
    // An event that agrees with the type clears the refusal and goes on.
    s.revertPending = true;
    EXPECT_EQ(DecideRadioEvent(s, true), RadioDecision::Ask);
    EXPECT_FALSE(s.revertPending);

    // Re-opened from the main window's button with a refusal pending: set back silently,
    // both flags cleared.
    s.revertPending = true;
    s.openedFromMainButton = true;
    EXPECT_EQ(DecideRadioEvent(s, false), RadioDecision::RevertSilently);
    EXPECT_FALSE(s.revertPending);
    EXPECT_FALSE(s.openedFromMainButton);
    // Without a refusal the entry flag is only cleared.
    s.openedFromMainButton = true;
    EXPECT_EQ(DecideRadioEvent(s, false), RadioDecision::Ask);
    EXPECT_FALSE(s.openedFromMainButton);
}

TEST(LayoutOptions, DockingShiftCyclesInStepsOfTwo)
{
    int shift = 0;
    std::vector<int> seen;
    for (int i = 0; i < 11; ++i) {
        shift = NextDockingShift(shift);
        seen.push_back(shift);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 0}));
    EXPECT_EQ(NextDockingShift(19), 0);  // an odd stored value also wraps past 20
    EXPECT_EQ(DockingShiftCaption(4), QStringLiteral("   Docking shift: 4"));
}

TEST(LayoutOptions, MenuAndDialogPlaces)
{
    EXPECT_EQ(PopupMenuPoint(100, 50, 340, 382), (Point{250, 211}));
    EXPECT_EQ(PopupMenuPoint(100, 50, 341, 383), (Point{250, 211}));  // halves truncate
    EXPECT_EQ(DialogPosition(220, 30, 1.0f), (Point{237, 60}));
    EXPECT_EQ(DialogPosition(220, 30, 1.25f), (Point{241, 67}));  // 21.25, 37.5 truncated
    // Truncation toward zero of the whole sum, also left of the screen.
    EXPECT_EQ(DialogPosition(-30, -50, 1.25f), (Point{-8, -12}));
}

TEST(UpdateLabel, BlinksOneAndAHalfSecondsLimeHalfASecondPlain)
{
    int tag = 0;
    std::vector<bool> lime;
    for (int i = 0; i < 8; ++i) {
        const BlinkStep b = UpdateBlinkStep(tag);
        tag = b.tag;
        lime.push_back(b.lime);
    }
    EXPECT_EQ(lime, (std::vector<bool>{true, true, true, false, true, true, true, false}));
}

TEST(Links, PagesPerLanguage)
{
    EXPECT_TRUE(LinkUrl(Link::Forum, true).endsWith(QStringLiteral("/scripte/forum.php")));
    EXPECT_TRUE(LinkUrl(Link::Forum, false).endsWith(QStringLiteral("/scripte/forum.php")));
    EXPECT_NE(LinkUrl(Link::Forum, true), LinkUrl(Link::Forum, false));  // German / English site
    EXPECT_TRUE(LinkUrl(Link::Service, true).endsWith(QStringLiteral("/service%20edx%20g.phtml")));
    EXPECT_TRUE(LinkUrl(Link::Service, false).endsWith(QStringLiteral("/service%20edx%20e.phtml")));
    EXPECT_TRUE(LinkUrl(Link::Update, false).endsWith(QStringLiteral("/registr.phtml#link4")));
    for (Link l : {Link::Forum, Link::Service, Link::Update})
        EXPECT_TRUE(LinkUrl(l, false).startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(MailToUrl().startsWith(QStringLiteral("mailto:")));
    EXPECT_TRUE(MailToUrl().contains(u'@'));
}

TEST(Texts, ProgramTextsAsWritten)
{
    // Typos are the program's own.
    EXPECT_TRUE(XrfMessage(false).startsWith(QStringLiteral("XRF calcualtions are only")));
    EXPECT_EQ(BuildDialogTexts(true).labelXrfCaption, QStringLiteral("Grober Untegrund, nicht quantitativ!"));
    EXPECT_EQ(DemoNeedsDatabaseMessage(true), QStringLiteral("Ein Datenbasis Update wird für die DEMO bemötigt."));
    EXPECT_EQ(BuildDialogTexts(false).checkBoxEsma, QStringLiteral("EPMA"));
    EXPECT_EQ(BuildDialogTexts(true).checkBoxEsma, QStringLiteral("ESMA"));
    EXPECT_EQ(BuildDialogTexts(true).label2, QStringLiteral("Impulsrate"));
    EXPECT_EQ(ContactMaterialQuestion(false), QStringLiteral("Which front contact material?  Au -> YES / Ni -> NO"));
}

// ---------------------------------------------------------------------------------------
// Stored values

class StoredValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        reg::setStorageFile(tmp.filePath(QStringLiteral("Orvane.conf")));
        oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
    }
    void TearDown() override
    {
        if (oldXdg.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldXdg);
    }
    int read(const char* name)
    {
        reg::Registry r;
        EXPECT_TRUE(r.openKey(QString::fromLatin1(reg::kProgramKey), false));
        return r.readInteger(QString::fromLatin1(name));
    }
    // A store that cannot be written: its folder would have to be made below a file.
    void breakStore()
    {
        QFile f(tmp.filePath(QStringLiteral("blocker")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        reg::setStorageFile(tmp.filePath(QStringLiteral("blocker/Orvane.conf")));
    }
    QTemporaryDir tmp;
    QByteArray oldXdg;
};

TEST_F(StoredValues, ClosingValuesInTheirOrder)
{
    ClosingValues v;
    v.englishChecked = false;  // neither box checked stores German
    v.esmaChecked = false;
    v.multiMonitorChecked = true;
    v.adjustChecked = true;
    v.fullSizeLogicChecked = false;
    v.dockingShift = 6;
    v.tableFontsSmaller = 1;
    const auto names = ClosingRegistryValues(v);
    std::vector<QString> order;
    for (const auto& nv : names)
        order.push_back(nv.first);
    EXPECT_EQ(order, (std::vector<QString>{"Language", "EPMA", "MultiMonitor", "Adjustments",
                                           "FullSizeLogic", "DockingShiftVal", "TableFontsSmallerValue"}));
    ASSERT_TRUE(WriteClosingValues(v));
    EXPECT_EQ(read("Language"), 1);
    EXPECT_EQ(read("EPMA"), 0);
    EXPECT_EQ(read("MultiMonitor"), 1);
    EXPECT_EQ(read("Adjustments"), 1);
    EXPECT_EQ(read("FullSizeLogic"), 0);
    EXPECT_EQ(read("DockingShiftVal"), 6);
    EXPECT_EQ(read("TableFontsSmallerValue"), 1);
    v.englishChecked = true;
    v.esmaChecked = true;
    ASSERT_TRUE(WriteClosingValues(v));
    EXPECT_EQ(read("Language"), 0);
    EXPECT_EQ(read("EPMA"), 1);
}

TEST_F(StoredValues, FailedStoreIsReported)
{
    breakStore();
    EXPECT_FALSE(WriteClosingValues(ClosingValues{}));
    EXPECT_FALSE(WriteDefaultWindowPositions(1.0f));
}

TEST_F(StoredValues, DefaultWindowPositions)
{
    ASSERT_TRUE(WriteDefaultWindowPositions(1.25f));
    EXPECT_EQ(read("LeftPos"), 220);
    EXPECT_EQ(read("TopPos"), 30);
    EXPECT_EQ(read("ElSelect_LeftPos"), 2);
    EXPECT_EQ(read("ElSelect_TopPos"), 180);
    EXPECT_EQ(read("PChart_LeftPos"), 30);
    EXPECT_EQ(read("ElInten_LeftPos"), 518);
    EXPECT_EQ(read("Spect_LeftPos"), 518);
    EXPECT_EQ(read("SpecSet_LeftPos"), 718);
    EXPECT_EQ(read("SpecSet_Color"), 3);
    EXPECT_EQ(read("EnInput_LeftPos"), 20);
    EXPECT_EQ(read("EnInput_TopPos"), 20);
    ASSERT_TRUE(WriteDefaultWindowPositions(1.0f));
    EXPECT_EQ(read("ElInten_LeftPos"), 415);
    EXPECT_EQ(read("SpecSet_LeftPos"), 615);
    // The composer's place is not reset.
    reg::Registry r;
    ASSERT_TRUE(r.openKey(QString::fromLatin1(reg::kProgramKey), false));
    EXPECT_FALSE(r.valueExists(QStringLiteral("CompSet_LeftPos")));
}

TEST_F(StoredValues, AutostartOnAndOff)
{
    const QString program = QStringLiteral("/opt/orvane dir/orvane");
    EXPECT_FALSE(AutostartEntryPresent());
    ASSERT_TRUE(ApplyAutostart(true, program));
    EXPECT_TRUE(AutostartEntryPresent());
    EXPECT_EQ(reg::autostartCommand(), program);
    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("config/autostart/Orvane.desktop"))));
    ASSERT_TRUE(ApplyAutostart(false, program));
    EXPECT_FALSE(AutostartEntryPresent());
    EXPECT_TRUE(ApplyAutostart(false, program));  // removing a missing entry is fine
}

TEST_F(StoredValues, AutostartThatCannotBeWrittenFails)
{
    // "autostart" is a file, so no entry can be made below it.
    QDir().mkpath(tmp.filePath(QStringLiteral("config")));
    QFile f(tmp.filePath(QStringLiteral("config/autostart")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(ApplyAutostart(true, QStringLiteral("/opt/orvane/orvane")));
    EXPECT_FALSE(AutostartEntryPresent());
}
