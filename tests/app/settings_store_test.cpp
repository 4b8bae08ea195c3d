// Settings of the main window in the registry: reading at start with each value's own
// default, writing at close, and the clean-up after a plug-in run.
#include "engine/engine.h"
#include "app/program_state.h"
#include "app/settings_store.h"
#include "support/file_replacements.h"
#include "support/program_folder.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using apptest::ProgramFolder;

namespace {

// Checks the way settings travel between the registry store and the program's globals.
// ReadStartSettings returns placement, language and method in a struct and puts the other values
// straight into globals and the engine, so the tests look at both; WriteCloseSettings goes the
// other way. A test either writes raw values with a key from openKey and then reads them as a
// start would, or sets globals, closes and inspects the store. Where a close is followed by a
// start, the program state is reset in between, so that a value can only have come from the store.
registry::Registry openKey()
{
    registry::Registry reg;
    reg.openKey(QString::fromLatin1(registry::kProgramKey), true);
    return reg;
}

// googletest builds a new fixture object for each test, so each one gets its own folder, already
// in place when SetUp resets the globals. The folder is made with false here; tests that need the
// EdxData tables use the default constructor instead.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { apptest::ResetProgramState(); }
    ProgramFolder folder{false};
};

}  // namespace

TEST_F(SettingsStoreTest, EmptyStoreGivesTheDefaults)
{
    // The argument tells whether this is a plug-in start; false is the ordinary start that also
    // reads the window placement.
    const MainWindowSettings s = ReadStartSettings(false);
    EXPECT_FALSE(s.positionStored);
    EXPECT_EQ(s.left, 220);
    EXPECT_EQ(s.top, 30);
    EXPECT_FALSE(s.small);
    EXPECT_EQ(s.windowState, 0);
    EXPECT_EQ(s.language, 0);
    EXPECT_EQ(s.method, 1);
    // The position in the array is the number in the stored name: DetectorParams[2] belongs to
    // det2. det8 is not part of the array, it goes to PulsePairTimeUs.
    const std::array<float, 8> defaults = {0.0f, 79.0f, 3.0f, 5.0f, 0.05f, 2.0f, 1.0f, 0.0f};
    EXPECT_EQ(DetectorParams, defaults);
    EXPECT_FLOAT_EQ(PulsePairTimeUs, 0.5f);
    EXPECT_FLOAT_EQ(CarbonCoatThickness, 0.0f);
    EXPECT_EQ(FullSizeLogic, 1);
    EXPECT_EQ(orvane::engine().carbon_coat_thickness, 0.0f);
}

TEST_F(SettingsStoreTest, CloseThenStartRestoresEveryValue)
{
    // The values set here differ from the defaults, so a value that was not restored shows up as a
    // failure instead of passing by chance.
    SmallBarHeight = 61;
    IconBarAdjust = -4;
    UpdateYears = 2;
    // The close stores the release year beside UpdateYears, and the next start finds it in
    // UpdateYearStored. That pair tells which release a postponement belongs to.
    ReleaseYear = 2015;
    DetectorParams = {10.0f, 28.0f, 3.5f, 20.0f, -0.1f, 7.0f, 1.5f, 0.02f};
    PulsePairTimeUs = 0.75f;
    CarbonCoatThickness = 20.0f;
    MainWindowCloseState close;
    close.small = true;
    close.left = 312;
    close.top = 144;
    close.windowState = 0;
    ASSERT_TRUE(WriteCloseSettings(close));

    // Without this reset the globals would still hold the values set above, and the checks would
    // pass even if nothing had been read.
    apptest::ResetProgramState();
    const MainWindowSettings s = ReadStartSettings(false);
    EXPECT_TRUE(s.positionStored);
    EXPECT_EQ(s.left, 312);
    EXPECT_EQ(s.top, 144);
    EXPECT_TRUE(s.small);
    EXPECT_EQ(s.windowState, 0);
    EXPECT_EQ(SmallBarHeight, 61);
    EXPECT_EQ(IconBarAdjust, -4);
    EXPECT_EQ(UpdateYears, 2);
    EXPECT_EQ(UpdateYearStored, 2015);
    // The window code (det5 = 7) and the Be thickness (det0 = 10) are forced at every start.
    const std::array<float, 8> expected = {0.0f, 28.0f, 3.5f, 20.0f, -0.1f, 2.0f, 1.5f, 0.02f};
    EXPECT_EQ(DetectorParams, expected);
    EXPECT_FLOAT_EQ(PulsePairTimeUs, 0.75f);
    EXPECT_FLOAT_EQ(CarbonCoatThickness, 20.0f);
    // The engine receives a thousandth of the setting: 20 / 1000 = 0.02.
    EXPECT_FLOAT_EQ(orvane::engine().carbon_coat_thickness, 0.02f);
}

// The close writes its values as one replacement of the store: a program killed while it
// closes leaves the last close's values or this close's, never a left of one with a top of
// the other.
TEST_F(SettingsStoreTest, CloseWritesTheStoreInOneReplacement)
{
    // The first close makes sure the store file exists before it is watched, and leaves 100 in
    // both positions, so a mixture of two closes could be recognised.
    MainWindowCloseState first;
    first.left = 100;
    first.top = 100;
    ASSERT_TRUE(WriteCloseSettings(first));

    testsupport::FileReplacements replacements(registry::storageFile());
    ASSERT_TRUE(replacements.valid());
    // The result is dropped on purpose: the counts taken after the second close should cover that
    // close alone.
    replacements.take();
    MainWindowCloseState second;
    second.left = 1179;
    second.top = 512;
    second.small = true;
    CarbonCoatThickness = 20.0f;
    ASSERT_TRUE(WriteCloseSettings(second));
    const testsupport::FileReplacements::Counts counts = replacements.take();
    // One rename for the whole close, although at least the five values read below were written. A
    // replacement for each value would count five or more, and a stop between two of them would
    // leave a mixture.
    EXPECT_EQ(counts.renames, 1);
    EXPECT_EQ(counts.directWrites, 0);

    registry::Registry reg = openKey();
    EXPECT_EQ(reg.readInteger(QStringLiteral("LeftPos")), 1179);
    EXPECT_EQ(reg.readInteger(QStringLiteral("TopPos")), 512);
    EXPECT_EQ(reg.readInteger(QStringLiteral("Small")), 1);
    // 20 and 0.5 are exact in float and in double, so an exact comparison holds here. det8 comes
    // from PulsePairTimeUs, which this test leaves as the reset set it.
    EXPECT_EQ(reg.readFloat(QStringLiteral("CarbonCoat")), 20.0);
    EXPECT_EQ(reg.readFloat(QStringLiteral("det8")), 0.5);
}

TEST_F(SettingsStoreTest, DialogValuesAreReadWhenPresent)
{
    auto reg = openKey();
    reg.writeInteger("FullSizeLogic", 0);
    // A stored 5 comes back as 1: the read turns the number into a flag instead of passing it on.
    reg.writeInteger("MultiMonitor", 5);
    reg.writeInteger("Adjustments", 1);
    reg.writeInteger("DockingShiftVal", 6);
    reg.writeInteger("TableFontsSmallerValue", 1);
    reg.writeInteger("Language", 1);
    reg.writeInteger("EPMA", 0);
    // The key in reg is still open at this point, so the written values must be visible to another
    // reader before the writer closes.
    const MainWindowSettings s = ReadStartSettings(false);
    EXPECT_EQ(FullSizeLogic, 0);
    EXPECT_EQ(MultiMonitor, 1);
    EXPECT_EQ(Adjustments, 1);
    EXPECT_EQ(DockingShift, 6);
    EXPECT_EQ(TableFontsSmaller, 1);
    EXPECT_EQ(s.language, 1);
    EXPECT_EQ(s.method, 0);
}

TEST_F(SettingsStoreTest, EachValueHasItsOwnDefault)
{
    auto reg = openKey();
    // A number of the right kind but left of the screen edge is raised to 0; it is not replaced by
    // the default of 220.
    reg.writeInteger("LeftPos", -50);
    reg.writeString("TopPos", "not a number");  // wrong kind: only this value falls back
    reg.writeFloat("det2", 0.45);
    reg.writeInteger("det3", 9);                // wrong kind
    const MainWindowSettings s = ReadStartSettings(false);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.top, 30);
    EXPECT_FLOAT_EQ(DetectorParams[2], 0.45f);
    // An integer does not count as a float: det3 gives its default 5, not the stored 9.
    EXPECT_FLOAT_EQ(DetectorParams[3], 5.0f);
    EXPECT_FLOAT_EQ(PulsePairTimeUs, 0.5f) << "det8 missing";
}

TEST_F(SettingsStoreTest, CarbonCoatOfZeroOrBelowIsIgnored)
{
    for (double coat : {0.0, -3.0}) {
        apptest::ResetProgramState();
        // The temporary key object is gone at the end of this statement, before the start reads
        // the store.
        openKey().writeFloat("CarbonCoat", coat);
        ReadStartSettings(false);
        EXPECT_FLOAT_EQ(CarbonCoatThickness, 0.0f) << coat;
        // If the negative value were passed on, the engine would show -3 / 1000 = -0.003 here.
        EXPECT_EQ(orvane::engine().carbon_coat_thickness, 0.0f) << coat;
    }
}

TEST_F(SettingsStoreTest, PluginStartDoesNotReadThePosition)
{
    auto reg = openKey();
    reg.writeInteger("LeftPos", 400);
    reg.writeInteger("Small", 1);
    reg.writeInteger("SmallBarHeight", 33);
    const MainWindowSettings s = ReadStartSettings(true);
    // The stored Small of 1 is passed over with the position, whereas SmallBarHeight is not part
    // of the placement and is still read.
    EXPECT_FALSE(s.placementRead);
    EXPECT_FALSE(s.small);
    EXPECT_EQ(SmallBarHeight, 33);
}

TEST_F(SettingsStoreTest, MaximisedCloseKeepsTheEarlierPosition)
{
    auto reg = openKey();
    reg.writeInteger("LeftPos", 100);
    reg.writeInteger("TopPos", 80);
    MainWindowCloseState close;
    close.maximised = true;
    // Positions of the maximised frame; if they were written, the next normal start would open at
    // them instead of at 100 and 80.
    close.left = -8;
    close.top = -8;
    close.windowState = 2;
    ASSERT_TRUE(WriteCloseSettings(close));
    registry::Registry check;
    check.openKey(QString::fromLatin1(registry::kProgramKey), false);
    EXPECT_EQ(check.readInteger("LeftPos"), 100);
    EXPECT_EQ(check.readInteger("TopPos"), 80);
    EXPECT_EQ(check.readInteger("WindowState"), 2);
}

TEST_F(SettingsStoreTest, RunningPathIsTheProgramFolder)
{
    ProgramDir = folder.dir();
    WriteRunningPath();
    registry::Registry check;
    check.openKey(QString::fromLatin1(registry::kProgramKey), false);
    // folder.dir() ends with a separator, and the stored path keeps it.
    EXPECT_EQ(check.readString("RunningPath"), folder.dir());
}

// At start the user learns what is wrong with the settings, at once: a lock in the way (the
// start goes on with what it has), or a file that held no settings and where it went (the
// start goes on with the defaults). A plug-in start says it in the log only.
TEST_F(SettingsStoreTest, TheStartSaysWhatIsWrongWithTheSettings)
{
    ProgramDir = folder.dir();
    const QString store = folder.settingsFile();
    const struct {
        const char* name;
        std::function<void()> setUp;
        bool plugin;
        // The expected result of WriteRunningPath after the start: whether the store can be
        // written in this state.
        bool stored;
        const char* told;   // part of the box's text; "" = no box
    } cases[] = {
        {"a folder in the lock's place", [&] { QDir().mkpath(store + ".lock"); }, false, false,
         "Reason: its lock file cannot be made"},
        {"the same in a plug-in start", [&] { QDir().mkpath(store + ".lock"); }, true, false, ""},
        {"a file that is not settings",
         [&] {
             // The file object closes when the lambda ends, so the zero bytes are on disk before
             // the start opens the store.
             QFile f(store);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(4096, '\0'));
         },
         false, true, ".not-settings\"; the defaults are used."},
        {"settings in order", [] {}, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before left behind. rmdir takes only an empty folder, which is all
        // the set-ups make, and its result does not matter when there is none.
        QDir().rmdir(store + ".lock");
        QFile::remove(store);
        QFile::remove(store + ".not-settings");
        c.setUp();
        // WriteRunningPath takes no argument, so the global is set to agree with the flag given to
        // ReadStartSettings.
        PluginStart = c.plugin ? 1 : 0;
        dialogs::ScriptedResponder boxes;
        ReadStartSettings(c.plugin);
        // The write runs under the same responder as the read. With the lock in the way both meet
        // the same obstacle, yet one box in total is expected.
        EXPECT_EQ(WriteRunningPath(), c.stored);
        if (*c.told) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_TRUE(boxes.shown()[0].text.contains(QString::fromUtf8(c.told)))
                << boxes.shown()[0].text.toStdString();
        } else {
            EXPECT_TRUE(boxes.shown().empty());
        }
    }
    PluginStart = 0;
    QDir().rmdir(store + ".lock");
}

TEST_F(SettingsStoreTest, PluginCloseDeletesTheControlFilesAndWritesNothing)
{
    ProgramDir = folder.dir();
    for (const char* f : {"orvane.ctr", "pse.bmp", "mdl.bmp"})
        folder.touch(QString::fromLatin1(f));
    PluginMode = 1;
    // True says that the close was a plug-in's and has been dealt with; the last part of this test
    // gets false outside plug-in mode, with the control file left in place.
    EXPECT_TRUE(PluginCloseCleanup());
    for (const char* f : {"orvane.ctr", "pse.bmp", "mdl.bmp"})
        EXPECT_FALSE(QFileInfo::exists(folder.path(QString::fromLatin1(f)))) << f;
    EXPECT_FALSE(QFileInfo::exists(folder.settingsFile()));

    // Control file already gone: the pictures stay, still nothing is written.
    folder.touch("pse.bmp");
    // The control file decides: once it is gone a second call deletes nothing, but it still
    // reports a plug-in close.
    EXPECT_TRUE(PluginCloseCleanup());
    EXPECT_TRUE(QFileInfo::exists(folder.path("pse.bmp")));

    PluginMode = 0;
    folder.touch("orvane.ctr");
    EXPECT_FALSE(PluginCloseCleanup());
    EXPECT_TRUE(QFileInfo::exists(folder.path("orvane.ctr")));
}
