// The data watchdog: probe, notice, pause and restart through recording services, the
// count of automatic restarts, the process starter and the data probe.
#include "app/data_probe.h"
#include "app/program_state.h"
#include "app/watchdog.h"
#include "support/program_folder.h"
#include "platform/dbase.h"
#include "platform/dialogs.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orvane;
using apptest::FakeServices;
using apptest::ProgramFolder;

namespace {

// Compared with the whole message shown, so any change of wording in the program must be made here
// too.
const QString kNotice = QStringLiteral("Automatic restart of Orvane. Please wait some seconds!");

// Runs each tick against recorders: services keeps the program starts and pauses instead of
// carrying them out, and responder keeps the messages shown. The tests then check which steps of
// probe, notice, pause and restart took place.
class WatchdogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::ResetProgramState();
        // Set after the reset, so that the reset cannot undo it.
        ProgramDir = folder.dir();
        // A restart needs an existing program file; for a missing path StartProgram shows a
        // message and starts nothing.
        folder.touch(QStringLiteral("orvane"));
    }
    void TearDown() override { apptest::ResetProgramState(); }

    ProgramFolder folder;
    FakeServices services;
    dialogs::ScriptedResponder responder;
    int probes = 0;
};

}  // namespace

TEST_F(WatchdogTest, SuccessfulProbeDoesNothingMore)
{
    // The tag carries the state between probe and tick. A probe that leaves it at 0 has succeeded.
    int tag = 0;
    EXPECT_EQ(RunWatchdogTick(tag, [&] { ++probes; }, QStringLiteral("orvane")),
              WatchdogOutcome::Idle);
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(services.starts.empty());
    EXPECT_TRUE(services.pauses.empty());
    EXPECT_TRUE(responder.shown().empty());
}

TEST_F(WatchdogTest, FailedProbeRestartsWithoutNotice)
{
    int tag = 0;
    // The probe reports failure by setting the captured tag to 1, so the tick has to look at the
    // tag again after calling it.
    EXPECT_EQ(RunWatchdogTick(tag, [&] { ++probes; tag = 1; }, QStringLiteral("orvane")),
              WatchdogOutcome::Restarted);
    EXPECT_TRUE(responder.shown().empty());
    EXPECT_EQ(services.pauses, std::vector<int>{3000});
    ASSERT_EQ(services.starts.size(), 1u);
    EXPECT_EQ(services.starts[0].program, folder.path("orvane"));
    EXPECT_TRUE(services.starts[0].env.contains(QStringLiteral("ORVANE_RESTART_COUNT=1")));
}

TEST_F(WatchdogTest, DataErrorShowsNoticeThenRestartsWithoutProbe)
{
    // Tag 2 stands for a data error that is already known, so the tick goes straight to the notice
    // and the restart.
    int tag = 2;
    EXPECT_EQ(RunWatchdogTick(tag, [&] { ++probes; }, QStringLiteral("orvane")),
              WatchdogOutcome::Restarted);
    EXPECT_EQ(probes, 0);
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].text, kNotice);
    EXPECT_EQ(services.pauses, std::vector<int>{3000});
    EXPECT_EQ(services.starts.size(), 1u);
}

TEST_F(WatchdogTest, PluginModeNeitherProbesNorRestarts)
{
    PluginMode = 1;
    // Each start value is tried because outside plug-in mode 0 would probe and 2 would show the
    // notice and restart.
    for (int start : {0, 1, 2}) {
        int tag = start;
        EXPECT_EQ(RunWatchdogTick(tag, [&] { ++probes; }, QStringLiteral("orvane")),
                  WatchdogOutcome::Idle);
    }
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(services.starts.empty());
    EXPECT_TRUE(responder.shown().empty());
}

TEST_F(WatchdogTest, FourthRestartWithinAMinuteIsRefused)
{
    // Taken from the services' clock, which the tick is measured against, so the age of the series
    // is exactly 20 seconds.
    const qint64 now = services.clock.toMSecsSinceEpoch();
    qputenv("ORVANE_RESTART_COUNT", "3");
    qputenv("ORVANE_RESTART_SINCE", QByteArray::number(now - 20000));
    int tag = 2;
    // The empty probe is not called with tag 2. A refused restart shows a single message, the
    // refusal in place of the restart notice, and does not pause.
    EXPECT_EQ(RunWatchdogTick(tag, {}, QStringLiteral("orvane")), WatchdogOutcome::RestartRefused);
    EXPECT_TRUE(services.starts.empty());
    EXPECT_TRUE(services.pauses.empty());
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].text, RestartsStoppedText());
}

TEST(RestartCount, CountsRestartsWithinOneMinute)
{
    const qint64 now = 1'000'000'000;
    // The minute runs from the first restart of a series, so since is handed on unchanged: count 1
    // at now - 5000 becomes count 2, still at now - 5000. With count 3, an age of 59000 ms is
    // refused, while 61000 ms starts a new series at 1. A start time in the future also begins a
    // new series.
    const struct {
        const char* count;
        QString since;
        const char* nextCount;  // nullptr: refused
        qint64 nextSince;
    } cases[] = {
        {"", QString(), "1", now},                                  // first restart
        {"1", QString::number(now - 5000), "2", now - 5000},        // series goes on
        {"2", QString::number(now - 59000), "3", now - 59000},      // third within the minute
        {"3", QString::number(now - 59000), nullptr, 0},            // fourth: refused
        {"3", QString::number(now - 61000), "1", now},              // older series: new one
        {"x", QStringLiteral("y"), "1", now},                       // unreadable: new series
        {"1", QString::number(now + 5000), "1", now},               // clock went back
    };
    for (const auto& c : cases) {
        const auto env = NextRestartEnvironment(QString::fromLatin1(c.count), c.since, now);
        if (!c.nextCount) {
            EXPECT_FALSE(env.has_value()) << c.count;
            // A refusal has no environment, so the optional must not be dereferenced below.
            continue;
        }
        ASSERT_TRUE(env.has_value()) << c.count;
        EXPECT_EQ(*env, (QStringList{QStringLiteral("ORVANE_RESTART_COUNT=") + c.nextCount,
                                     QStringLiteral("ORVANE_RESTART_SINCE=%1").arg(c.nextSince)}))
            << c.count;
    }
}

TEST_F(WatchdogTest, StartProgramChecksThePath)
{
    // An empty path is ignored without a message, unlike a path that does not exist.
    StartProgram(QString());
    EXPECT_TRUE(responder.shown().empty());
    EXPECT_TRUE(services.starts.empty());

    const QString missing = folder.path("nothing-here");
    StartProgram(missing);
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].text,
              QStringLiteral("This program path does not exist:\r") + missing);
    EXPECT_TRUE(services.starts.empty());

    StartProgram(folder.path("orvane"), {QStringLiteral("A=1")});
    ASSERT_EQ(services.starts.size(), 1u);
    // folder.dir() ends with a slash and the working directory does not, hence the one added for
    // the comparison.
    EXPECT_EQ(services.starts[0].workingDir + QLatin1Char('/'), folder.dir());
    EXPECT_EQ(services.starts[0].env, QStringList{QStringLiteral("A=1")});
}

TEST_F(WatchdogTest, ProbeReadsIronAndFailsWithoutTable)
{
    // One query serves all three probes: table present, removed and unreadable. It must be closed
    // after success as well as failure, so that the next probe can use it again and no open table
    // is left behind.
    dbase::Query query;
    EXPECT_TRUE(ProbeElementTable(query, folder.dir()));
    EXPECT_FALSE(query.active());
    QFile::remove(folder.path("EdxData1.DBF"));
    EXPECT_FALSE(ProbeElementTable(query, folder.dir()));
    EXPECT_FALSE(query.active());
    apptest::WriteGarbage(folder.path("EdxData1.DBF"));
    EXPECT_FALSE(ProbeElementTable(query, folder.dir()));
}
