// Start-up show and update reminder: the calendar rule of the reminder, the date check of
// the installed tables, the steps of the start-up timer and the texts of the start window.
#include "app/program_state.h"
#include "app/startup_sequence.h"
#include "support/program_folder.h"
#include "platform/registry.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

using apptest::ProgramFolder;

namespace {

// Checks the decisions behind the start-up show without running it. Most functions tested here get
// all they need as arguments, such as the date, the release or the step with its flags, and return
// a result that can be compared directly. PostponeUpdateReminder is different: it works on the
// globals and writes to the registry, so its test sets them first and puts them back afterwards.
// The table checks use real files whose modification time is set by setDate.
struct ReminderCase {
    const char* name;
    // Today's month and year, then the stored number of postponements and the release year they
    // were stored for.
    int month, year, updateYears, updateYearStored;
    // The question and the label are decided apart: after one postponement, in June 2016, the
    // label stays due while the question does not.
    bool due, label;
    // The postponements that still count after the decision. It is 0 when they were stored for
    // another release, as with 5 stored for 2012.
    int yearsAfter;
};

// Release 1/2015: due from February 2016 on; each postponement moves it one year.
const ReminderCase kReminderCases[] = {
    {"release month", 1, 2015, 0, 2015, false, false, 0},
    {"march of the release year", 3, 2015, 0, 2015, false, false, 0},
    {"january next year", 1, 2016, 0, 2015, false, false, 0},
    {"february next year", 2, 2016, 0, 2015, true, true, 0},
    {"postponed once, still 2016", 6, 2016, 1, 2015, false, true, 1},
    {"postponed once, 2017", 1, 2017, 1, 2015, true, true, 1},
    {"postponement of an older release is forgotten", 6, 2016, 5, 2012, true, true, 0},
    {"years later", 12, 2026, 0, 2015, true, true, 0},
};

TEST(UpdateReminder, FollowsTheCalendarAndThePostponements)
{
    for (const ReminderCase& c : kReminderCases) {
        // The release is fixed at 1/2015. With one postponement 2016 is not later than 2015 + 1,
        // so nothing is asked; 2017 is, and the question comes even in January.
        const UpdateReminder r = DecideUpdateReminder(c.month, c.year, 1, 2015, c.updateYears,
                                                      c.updateYearStored);
        EXPECT_EQ(r.reminderDue, c.due) << c.name;
        EXPECT_EQ(r.labelDue, c.label) << c.name;
        EXPECT_EQ(r.updateYears, c.yearsAfter) << c.name;
    }
}

TEST(UpdateReminder, QuestionTexts)
{
    // The argument selects the language, 0 for English and 1 for German. The run of spaces after
    // the line break belongs to the expected text.
    EXPECT_EQ(UpdateQuestionText(0),
              QStringLiteral("The software version is quite old. Do you like to look for an software "
                             "update?\r                           (Do not ask again? -> select 'Cancel')"));
    EXPECT_EQ(UpdateQuestionText(1),
              QStringLiteral("Die Softwareversion ist schon ziemlich alt. Wollen Sie nach einem Update "
                             "schauen? \r                 (Nicht noch einmal fragen? -> 'Abbrechen' wählen)"));
}

// "Do not ask again? -> select 'Cancel'": after Cancel the reminder of this release never
// comes again, whatever the year; a new release asks again.
TEST(UpdateReminder, CancelPostponesForThisReleaseAndIsStoredAtOnce)
{
    ProgramFolder folder(false);
    ReleaseYear = 2015;
    // A postponement from before, which the call has to replace with the larger number instead of
    // keeping.
    UpdateYears = 1;
    UpdateYearStored = 0;
    EXPECT_TRUE(PostponeUpdateReminder());
    orvane::registry::Registry reg;
    ASSERT_TRUE(reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false));
    const int stored = reg.readInteger(QStringLiteral("UpdateY"));
    EXPECT_EQ(stored, UpdateYears);
    EXPECT_EQ(reg.readInteger(QStringLiteral("UpdateYY")), 2015);
    EXPECT_EQ(UpdateYearStored, 2015);
    // The stored number is 9999 - 2015 = 7984, so the limit is 2015 + 7984 = 9999. The last year
    // in the list is that limit itself, and it is still not later than it.
    for (int year : {2016, 2026, 2100, 9999})
        for (int month : {1, 2, 12})
            EXPECT_FALSE(DecideUpdateReminder(month, year, 1, 2015, stored, 2015).reminderDue) << year;
    // The same stored number with release 2025: it belongs to 2015, so it is dropped and February
    // of the second year after the release is due.
    EXPECT_TRUE(DecideUpdateReminder(2, 2027, 1, 2025, stored, 2015).reminderDue);
    // This test has no fixture that resets the state, so later tests would otherwise start with
    // these values.
    UpdateYears = 0;
    UpdateYearStored = 0;
    ReleaseYear = 0;
}

// Returns void because ASSERT macros need it; a failure leaves this helper only, and the calling
// test goes on.
void setDate(const QString& path, const QDateTime& when)
{
    QFile f(path);
    // ReadWrite keeps the table's contents, where WriteOnly would truncate them; the file must be
    // open for its time to be set.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

TEST(TableDates, InstalledDateMeansUnchanged)
{
    ProgramFolder folder;
    const QDateTime installed(QDate(2012, 10, 7), QTime(12, 0));
    setDate(folder.path(QStringLiteral("EdxData1.DBF")), installed);
    setDate(folder.path(QStringLiteral("EdxData2.DBF")), installed);
    TableDateCheck c = CheckTableDates(folder.dir());
    EXPECT_FALSE(c.changed);
    EXPECT_TRUE(c.missingFile.isEmpty());
    EXPECT_FALSE(c.error);

    // Either table with another date marks the database as changed.
    setDate(folder.path(QStringLiteral("EdxData2.DBF")), QDateTime(QDate(2012, 10, 8), QTime(9, 0)));
    EXPECT_TRUE(CheckTableDates(folder.dir()).changed);
    // Puts the second table back first, so that the next check can only be failing because of the
    // first.
    setDate(folder.path(QStringLiteral("EdxData2.DBF")), installed);
    setDate(folder.path(QStringLiteral("EdxData1.DBF")), QDateTime(QDate(2013, 1, 7), QTime(9, 0)));
    EXPECT_TRUE(CheckTableDates(folder.dir()).changed);
}

TEST(TableDates, MissingFileIsNamed)
{
    ProgramFolder folder;
    QFile::remove(folder.path(QStringLiteral("EdxData2.DBF")));
    EXPECT_EQ(CheckTableDates(folder.dir()).missingFile, QStringLiteral("EdxData2.DBF"));
    QFile::remove(folder.path(QStringLiteral("EdxData1.DBF")));
    // Both tables are missing now, and the first one is named.
    EXPECT_EQ(CheckTableDates(folder.dir()).missingFile, QStringLiteral("EdxData1.DBF"));
    EXPECT_EQ(MissingTableText(QStringLiteral("EdxData1.DBF")), QStringLiteral("EdxData1.DBF ???"));
}

TEST(TableDates, ShortDateFormat)
{
    EXPECT_EQ(ShortDateText(QDate(2012, 10, 7)), QString::fromLatin1(kInstalledTablesDate));
    // Day and month carry no leading zeros: 5.1.2015, not 05.01.2015. The line above ties the
    // constant for the installed tables to the same format.
    EXPECT_EQ(ShortDateText(QDate(2015, 1, 5)), QStringLiteral("5.1.2015"));
}

TEST(StartSteps, BannerStartWindowAndQuestion)
{
    // One input is carried through all steps, and flags stay set until they are changed. Step 2,
    // for instance, begins with externalControl still true from step 1.
    StartStepInput in;
    // Step 1: banner centred and shown once per run, not while the demonstration runs.
    in.step = 1;
    StartStepAction a = DecideStartStep(in);
    EXPECT_TRUE(a.centreBanner && a.showBanner);
    in.bannerShown = true;
    EXPECT_FALSE(DecideStartStep(in).showBanner);
    in.bannerShown = false;
    in.demoVisible = true;
    EXPECT_FALSE(DecideStartStep(in).showBanner);
    in.demoVisible = false;
    in.externalControl = true;
    a = DecideStartStep(in);
    EXPECT_FALSE(a.centreBanner || a.showBanner);

    // Step 2: the start window, not under host control.
    in.step = 2;
    EXPECT_FALSE(DecideStartStep(in).showStartForm);
    in.externalControl = false;
    EXPECT_TRUE(DecideStartStep(in).showStartForm);

    in.step = 10;
    EXPECT_TRUE(DecideStartStep(in).hideBanner);

    // Step 12: the end of the show; the question only when due and not in plug-in mode.
    in.step = 12;
    a = DecideStartStep(in);
    EXPECT_TRUE(a.closeStartForm && a.stopTimer);
    EXPECT_FALSE(a.askUpdate);
    in.reminderDue = true;
    EXPECT_TRUE(DecideStartStep(in).askUpdate);
    in.pluginMode = true;
    EXPECT_FALSE(DecideStartStep(in).askUpdate);

    // Ticks between the events and after the end must ask for no action, though reminderDue is
    // still set from step 12.
    for (int quiet : {3, 4, 9, 11, 13}) {
        in.step = quiet;
        a = DecideStartStep(in);
        EXPECT_FALSE(a.centreBanner || a.showBanner || a.showStartForm || a.hideBanner
                     || a.closeStartForm || a.stopTimer || a.askUpdate) << quiet;
    }
}

TEST(StartSteps, BannerCentredWithTruncatedHalves)
{
    // Each half is truncated by itself: 298 - 160 = 138, while half of the difference, 275 / 2,
    // would give 137. For 745 both ways give 212, so the first width is the one that tells them
    // apart.
    EXPECT_EQ(CentredLeft(596, 321), 298 - 160);
    EXPECT_EQ(CentredLeft(745, 321), 372 - 160);
}

TEST(StartWindow, CaptionAndChangedLabel)
{
    EXPECT_EQ(StartFormCaption(QStringLiteral("Version 2.10"), QStringLiteral("   (2015/01/17)")),
              QStringLiteral("Orvane                          Version 2.10   (2015/01/17)"));
    EXPECT_EQ(ChangedDatabaseText(0), QStringLiteral("Data base was changed after installation!"));
    EXPECT_EQ(ChangedDatabaseText(1), QStringLiteral("Datenbasis verändert nach Installation!"));
}

}  // namespace
