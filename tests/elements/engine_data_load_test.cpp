// Loading the engine data on first need: the date decisions, the questions and messages,
// plug-in and demonstration silence, and a failed build that keeps the old file.
#include "elements/engine_data_file.h"

#include "platform/dialogs.h"
#include "platform/system.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utime.h>

namespace ed = orvane::enginedata;
namespace dlg = orvane::dialogs;

namespace {

// Records beeps and pauses instead of carrying them out, so the tests run without waiting and can
// check how often and how long.
class FakeServices : public orvane::sys::Services {
public:
    void pause(int ms) override { pauses.push_back(ms); }
    void processMessages() override {}
    void beep() override { ++beeps; }
    int beeps = 0;
    std::vector<int> pauses;
};

// The time is stored in whole seconds. The ASSERT only leaves this helper, so after a failure the
// calling test still goes on, with the file's old date.
void setTime(const QString& path, const QDateTime& t)
{
    struct utimbuf times;
    times.actime = times.modtime = static_cast<time_t>(t.toSecsSinceEpoch());
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

// Gives each test its own folder with copies of both tables and an Environment whose callbacks
// work on plain members. A test sets the flags, calls the loader or builder, then reads the
// counters.
class EngineDataLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* t : {"EdxData1.DBF", "EdxData2.DBF"}) {
            const QString from = QStringLiteral(ORVANE_BIN_DIR "/") + QLatin1String(t);
            ASSERT_TRUE(QFileInfo::exists(from)) << apptest::MissingTablesMessage().toStdString();
            ASSERT_TRUE(QFile::copy(from, dir.filePath(QLatin1String(t))));
            // The date rules compare file times, so the copies get a fixed date and the tests
            // place the data file relative to it.
            setTime(dir.filePath(QLatin1String(t)), tablesDate);
        }
        orvane::sys::setServices(&services);
        // These are globals that outlive a test, so they are reset here to keep the tests
        // independent of their order.
        EngineDataLoaded = 0;
        EngineDataRebuildPending = 0;

        env.programDir = dir.path();
        // The callbacks capture this and read the member when called, so a test can change a flag
        // between two calls without setting up env again. Plug-in mode and external control share
        // one flag.
        env.pluginMode = [this] { return plugin; };
        env.externalControlMode = [this] { return plugin; };
        env.demoVisible = [this] { return demo; };
        env.composerVisible = [this] { return composer; };
        env.languageGerman = [this] { return german; };
        env.switchComposerOn = [this] {
            composer = true;
            ++toggles;
        };
        env.switchComposerOff = [this] {
            composer = false;
            ++toggles;
        };
        env.armWatchdog = [this] { ++watchdog; };
        env.rebuildRunning = [] { return false; };
        env.runRebuild = [this] {
            ++rebuilds;
            // Loads only after a successful write, so a failed build transfers nothing. This load
            // is also what fills the engine when a question is answered with Yes.
            if (ed::WriteEngineDataBase(env) == 0)
                ed::LoadDataForEngine(env);
        };
        env.transfer = [this](const float* record, int z) {
            ++transfers;
            // Slot 10 of a record is the K alpha 1 energy in keV; iron serves as the sample.
            if (z == 26)
                ironKa1 = record[10];
        };
    }
    // The services object is a member of the fixture, so the global pointer must be dropped before
    // the fixture is destroyed.
    void TearDown() override { orvane::sys::setServices(nullptr); }

    QString dataFile() const { return dir.filePath(QStringLiteral("OrvaneData3.dat")); }

    QTemporaryDir dir;
    const QDateTime tablesDate{QDate(2012, 10, 7), QTime(12, 0), Qt::LocalTime};
    FakeServices services;
    dlg::ScriptedResponder responder;
    ed::Environment env;
    bool plugin = false, demo = false, composer = false;
    int german = 0, toggles = 0, watchdog = 0, rebuilds = 0, transfers = 0;
    float ironKa1 = 0;
};

TEST_F(EngineDataLoad, FreshInstallationAsksAndBuildsOnYes)
{
    // -1 means that no usable data file was found; asking about a build is left to
    // CreateEngineDataBase.
    EXPECT_EQ(ed::LoadDataForEngine(env), -1);
    EXPECT_TRUE(responder.shown().empty());  // a missing file is no message
    EXPECT_EQ(services.beeps, 0);

    // Answers are queued before the call, because the question is asked and answered inside it.
    responder.push(dlg::Answer::Yes);
    EXPECT_EQ(ed::CreateEngineDataBase(true, env), 1);
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].buttons, dlg::Buttons::YesNo);
    EXPECT_EQ(responder.shown()[0].text,
              QStringLiteral("The database for composer and line marker is not yet created or not up to date. "
                             "Should Orvane produce it now?"));
    // 96 elements (Z 0 to 95) times 72 fields of 7 bytes: 96 * 504 = 48384.
    EXPECT_EQ(QFileInfo(dataFile()).size(), 48384);
    EXPECT_EQ(EngineDataLoaded, 1);
    // One transfer for each Z from 0 to 95, the empty records 0 to 2 included.
    EXPECT_EQ(transfers, 96);
    EXPECT_NEAR(ironKa1, 6.404f, 0.002f);
    EXPECT_EQ(ElementSymbols[26][0], 'F');
    EXPECT_EQ(toggles, 1);  // the composer was switched on
}

TEST_F(EngineDataLoad, DeclinedBuildDoesNothing)
{
    responder.push(dlg::Answer::No);
    EXPECT_EQ(ed::CreateEngineDataBase(true, env), -1);
    EXPECT_FALSE(QFileInfo::exists(dataFile()));
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(toggles, 0);
}

TEST_F(EngineDataLoad, PluginAndDemonstrationBuildWithoutQuestion)
{
    plugin = true;
    EXPECT_EQ(ed::CreateEngineDataBase(true, env), 1);
    EXPECT_TRUE(responder.shown().empty());
    // Two beeps with a single pause of 200 ms are all a host gets in place of the question.
    EXPECT_EQ(services.beeps, 2);
    EXPECT_EQ(services.pauses, std::vector<int>{200});
    EXPECT_EQ(toggles, 0);  // never switches the composer for a host

    plugin = false;
    demo = true;
    services.beeps = 0;
    // Gives 1 again although the first half has already left a file in the folder.
    EXPECT_EQ(ed::CreateEngineDataBase(false, env), 1);
    EXPECT_TRUE(responder.shown().empty());
    EXPECT_EQ(services.beeps, 0);
}

TEST_F(EngineDataLoad, ARunningRebuildIsNotStartedTwice)
{
    env.rebuildRunning = [] { return true; };
    // With a Yes waiting, the -1 can only come from the running rebuild and not from a declined
    // question.
    responder.push(dlg::Answer::Yes);
    EXPECT_EQ(ed::CreateEngineDataBase(true, env), -1);
    EXPECT_EQ(rebuilds, 0);
}

TEST_F(EngineDataLoad, DateDecisions)
{
    ASSERT_EQ(ed::WriteEngineDataBase(env), 0);
    // The file was written just now; a date one day after the tables makes it newer than both and
    // leaves room for a later table edit.
    setTime(dataFile(), tablesDate.addDays(1));

    // Up to date: loads silently.
    EXPECT_EQ(ed::LoadDataForEngine(env), 0);
    EXPECT_EQ(services.beeps, 0);
    EXPECT_TRUE(responder.shown().empty());

    // A table edited after the file: beep, "changed" message, the composer switched off,
    // the old file still loaded.
    composer = true;
    setTime(dir.filePath(QStringLiteral("EdxData2.DBF")), tablesDate.addDays(2));
    // Cleared so that the 1 expected below proves a new load and not the earlier one.
    EngineDataLoaded = 0;
    // -10 means loaded but out of date, in contrast to -1, where nothing is loaded.
    EXPECT_EQ(ed::LoadDataForEngine(env), -10);
    EXPECT_EQ(services.beeps, 1);
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].text, QStringLiteral("You have changed your database for Composer!"));
    EXPECT_FALSE(composer);
    EXPECT_EQ(EngineDataLoaded, 1);

    // German, and silent for a host and during the demonstration.
    responder.clear();
    german = 1;
    // Loading does not touch the file dates, so the table is still newer and each further call
    // reports -10 again.
    EXPECT_EQ(ed::LoadDataForEngine(env), -10);
    EXPECT_EQ(responder.shown().at(0).text, QStringLiteral("Sie haben die Datenbank f\u00fcr den Composer ge\u00e4ndert!"));
    responder.clear();
    plugin = true;
    // The result stays -10 for a host; only the message is left out.
    EXPECT_EQ(ed::LoadDataForEngine(env), -10);
    plugin = false;
    demo = true;
    EXPECT_EQ(ed::LoadDataForEngine(env), -10);
    EXPECT_TRUE(responder.shown().empty());

    // A pending rebuild alone also counts, and a load clears it.
    demo = false;
    german = 0;
    // Puts the table back to a date before the file, so that only the pending flag can cause the
    // -10.
    setTime(dir.filePath(QStringLiteral("EdxData2.DBF")), tablesDate);
    EngineDataRebuildPending = 1;
    responder.clear();
    EXPECT_EQ(ed::LoadDataForEngine(env), -10);
    EXPECT_EQ(EngineDataRebuildPending, 0);

    // A file from before the cut-off date is rebuilt after the question, result 0.
    setTime(dataFile(), ed::DataFileCutoffDate().addDays(-1));
    responder.clear();
    responder.push(dlg::Answer::Yes);
    // Such a file is also older than the tables, yet the result is 0 and not -10: the rebuild
    // writes a file dated now, and that one is loaded.
    EXPECT_EQ(ed::LoadDataForEngine(env), 0);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_GT(QFileInfo(dataFile()).lastModified(), ed::DataFileCutoffDate());
}

TEST_F(EngineDataLoad, InvalidFileCountsAsMissing)
{
    QFile f(dataFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The size is right and the date set below is recent enough, so only the content, which is not
    // numeric, can make the load fail.
    f.write(QByteArray(48384, 'x'));
    f.close();
    setTime(dataFile(), tablesDate.addDays(1));
    EXPECT_EQ(ed::LoadDataForEngine(env), -1);
    EXPECT_EQ(EngineDataLoaded, 0);
    // The whole file is parsed before the first record is handed over, so a bad file leaves no
    // partly filled engine.
    EXPECT_EQ(transfers, 0);
}

TEST_F(EngineDataLoad, FailedBuildKeepsTheOldFileAndThePendingFlag)
{
    ASSERT_EQ(ed::WriteEngineDataBase(env), 0);
    QFile old(dataFile());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // Keeps the bytes, since a comparison of size alone would miss a replaced file of the same
    // fixed length.
    const QByteArray before = old.readAll();
    old.close();

    // The second table disappears: every element's query of that table fails.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("EdxData2.DBF"))));
    EngineDataRebuildPending = 1;
    responder.clear();
    EXPECT_EQ(ed::WriteEngineDataBase(env), -1);
    // The flag is cleared only by success, so the next load still knows that the file is out of
    // date.
    EXPECT_EQ(EngineDataRebuildPending, 1);
    // Armed once for each element with data, Z 3 to 95: 95 - 3 + 1 = 93.
    EXPECT_EQ(watchdog, 93);
    ASSERT_FALSE(responder.shown().empty());
    EXPECT_EQ(responder.shown().front().text, QStringLiteral("*** Data Error #5a *** "));
    EXPECT_EQ(responder.shown().back().text, QStringLiteral("Error! OrvaneData3.dat update was not running!"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);

    // Under external control the numbered messages stay away; the watchdog is still armed.
    plugin = true;
    responder.clear();
    watchdog = 0;
    EXPECT_EQ(ed::WriteEngineDataBase(env), -1);
    EXPECT_EQ(watchdog, 93);
    // The messages for the single elements are gone and one message remains, so the host's user
    // still learns of the failure.
    ASSERT_EQ(responder.shown().size(), 1u);
}

}  // namespace
