// The start-up show driven tick by tick through the main window's handlers: banner, start
// window, the marks of changed tables, the update question and its three answers, and the
// stop after a failed data probe. No real waits: the clock and pauses are faked.
#include "app/TFormSettings.h"
#include "app/TORVANE.h"
#include "app/TStartForm.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "app/windows.h"
#include "demo/TFormDemo.h"
#include "elements/TFormSelectEditMosely.h"
#include "support/program_folder.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace orvane;
using apptest::ProgramFolder;

namespace {

// Runs the real windows through the start-up show with faked surroundings. init makes a fresh
// program folder, these services and a responder for message boxes; startOn then sets the faked
// day, creates the windows and activates the main one, and ticks calls the timer's handler
// directly. The tests look at widgets, globals, beeps and boxes after a given number of ticks.
// Whatever a start reads, such as table dates or stored postponements, has to be prepared before
// startOn.
class ShowServices : public apptest::FakeServices {
public:
    int beeps = 0;
    QStringList opened;
    void beep() override { ++beeps; }
    // Notes the address and reports success, so no browser is started by a test.
    bool openUrl(const QString& u) override
    {
        opened << u;
        return true;
    }
};

// Has to run before startOn, because the dates are compared when the main window is activated. A
// failed QVERIFY leaves only this helper, not the test that called it.
void setTableDates(const ProgramFolder& folder, const QDateTime& when)
{
    for (const char* name : {"EdxData1.DBF", "EdxData2.DBF"}) {
        QFile f(folder.path(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
}

}  // namespace

class StartupShowTest : public QObject {
    Q_OBJECT

private:
    // Qt Test uses one object for all test functions, so these are pointers that init fills and
    // cleanup empties around each function.
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ShowServices> services;
    std::unique_ptr<dialogs::ScriptedResponder> responder;

    // Starts the program on the given day and activates the main window once.
    void startOn(const QDate& day)
    {
        // The day must be set before the activation, which decides from it whether the reminder is
        // due.
        services->clock = QDateTime(day, QTime(10, 0));
        CreateAllWindows();
        // Stopped so that no real timeout adds a step of its own. The activation starts TimerStart
        // again, but the tests advance the show by calling its handler.
        for (TagTimer* t : {ORVANE->TimerTestDataHandling, ORVANE->TimerStart,
                            ORVANE->TimerExternControl, ORVANE->TimerLogo})
            t->stop();
        ORVANE->FormActivate(ORVANE);
    }
    void ticks(int n)
    {
        // Each call is one step of the show. The handler is called even when the timer has been
        // stopped.
        for (int i = 0; i < n; ++i)
            ORVANE->TimerStartTimer(ORVANE);
    }
    int storedUpdateYears()
    {
        registry::Registry reg;
        // -1 stands for nothing stored, which keeps it apart from a stored 0.
        if (!reg.openKey(QString::fromLatin1(registry::kProgramKey), false)
            || !reg.valueExists(QStringLiteral("UpdateY")))
            return -1;
        return reg.readInteger(QStringLiteral("UpdateY"));
    }

private slots:
    void init()
    {
        apptest::ResetProgramState();
        // These flags are put back by hand as well, since a banner already shown in one test would
        // keep it from appearing in the next.
        BannerShown = 0;
        UpdateReminderDue = 0;
        UpdateLabelDue = 0;
        folder = std::make_unique<ProgramFolder>();
        folder->touch(ExecutableName());
        services = std::make_unique<ShowServices>();
        responder = std::make_unique<dialogs::ScriptedResponder>();
    }

    void cleanup()
    {
        // The windows go first, while the services, the responder and the folder they work with
        // still exist. Qt Test calls this after a failed test too.
        DestroyAllWindows();
        responder.reset();
        services.reset();
        folder.reset();
        apptest::ResetProgramState();
    }

    void showRunsBannerThenStartWindow()
    {
        // A day in the release month, on which neither the question nor the label is due.
        startOn(QDate(2015, 1, 15));
        QVERIFY(ORVANE->TimerStart->isActive());
        QCOMPARE(UpdateReminderDue, byte_flag(0));
        QCOMPARE(UpdateLabelDue, byte_flag(0));
        // Sets the width the banner is centred in: 298 - 160 = 138 with both halves truncated.
        ORVANE->resize(596, 424);
        ticks(1);
        QVERIFY(!ORVANE->Panel_2_0->isHidden());
        QCOMPARE(ORVANE->Panel_2_0->x(), 596 / 2 - 321 / 2);
        QCOMPARE(BannerShown, byte_flag(1));
        ticks(1);
        QVERIFY(StartForm->isVisible());
        QVERIFY(StartForm->windowTitle().startsWith(QStringLiteral("Orvane") + QString(26, QLatin1Char(' '))
                                                    + QStringLiteral("Version 2.10")));
        // Two ticks are done, so seven more reach step 9, the last one with the banner visible.
        ticks(7);  // step 9
        QVERIFY(!ORVANE->Panel_2_0->isHidden());
        ticks(1);  // step 10
        QVERIFY(ORVANE->Panel_2_0->isHidden());
        QVERIFY(StartForm->isVisible());
        ticks(2);  // step 12
        QVERIFY(!StartForm->isVisible());
        QVERIFY(!ORVANE->TimerStart->isActive());
        // The end puts the counter back to 0, so another show would begin at its first step.
        QCOMPARE(StartStep, 0);
        QVERIFY(responder->shown().empty());
        QCOMPARE(services->beeps, 0);
    }

    void noBannerWhileTheDemonstrationRuns()
    {
        startOn(QDate(2015, 1, 15));
        // The demonstration must be visible before the first tick, because that is the step that
        // decides about the banner.
        FormDemo->show();
        ticks(1);
        QVERIFY(ORVANE->Panel_2_0->isHidden());
        // A banner held back does not count as shown.
        QCOMPARE(BannerShown, byte_flag(0));
    }

    void nothingShownUnderHostControl()
    {
        // The question would be due on this day, so the silence comes from the two modes and not
        // from the calendar.
        startOn(QDate(2016, 2, 1));
        ExternalControlMode = 1;
        PluginMode = 1;
        ticks(12);
        QVERIFY(ORVANE->Panel_2_0->isHidden());
        QVERIFY(!StartForm->isVisible());
        QVERIFY(responder->shown().empty());
        // The steps are counted even though nothing is shown; without that the timer would never
        // reach its stop at step 12.
        QVERIFY(!ORVANE->TimerStart->isActive());
    }

    void failedProbeStopsTheShow()
    {
        startOn(QDate(2015, 1, 15));
        ticks(2);
        QVERIFY(StartForm->isVisible());
        // A Tag of 1 on the start window is how the handler learns of the failed probe. The next
        // tick, only the third, ends the show with everything hidden.
        StartForm->Tag = 1;
        ticks(1);
        QVERIFY(!ORVANE->TimerStart->isActive());
        QVERIFY(!StartForm->isVisible());
        QVERIFY(ORVANE->Panel_2_0->isHidden());
        QCOMPARE(StartStep, 0);
    }

    void changedTablesAreMarked()
    {
        // Tables written just now carry today's date: changed after installation.
        startOn(QDate(2015, 1, 15));
        // Both marks are already switched on by the activation; the label's wording is checked
        // after the second tick, when the start window has opened.
        QVERIFY(!FormSelectEditMosely->LabelChanged->isHidden());
        QCOMPARE(FormSelectEditMosely->LabelChanged->text(), QStringLiteral("***"));
        QVERIFY(!StartForm->LabelChangedDatabase->isHidden());
        ticks(2);
        QCOMPARE(StartForm->LabelChangedDatabase->text(),
                 QStringLiteral("Data base was changed after installation!"));
    }

    void installedTablesAreNotMarked()
    {
        // Set before the start, to the date the installed tables carry, so the comparison finds no
        // change.
        setTableDates(*folder, QDateTime(QDate(2012, 10, 7), QTime(12, 0)));
        startOn(QDate(2015, 1, 15));
        QVERIFY(FormSelectEditMosely->LabelChanged->text().isEmpty());
        QVERIFY(StartForm->LabelChangedDatabase->isHidden());
    }

    void updateQuestionAnswers_data()
    {
        QTest::addColumn<int>("answer");
        // The number expected in the store after the answer, with -1 for no entry at all.
        QTest::addColumn<int>("storedYears");
        QTest::addColumn<bool>("settingsShown");
        QTest::newRow("No") << int(dialogs::Answer::No) << -1 << false;
        // "Do not ask again": postponed for the rest of this release (to the year 9999).
        QTest::newRow("Cancel") << int(dialogs::Answer::Cancel) << 9999 - 2015 << false;
        // Yes leads to the settings dialog with its update arrow and postpones nothing.
        QTest::newRow("Yes") << int(dialogs::Answer::Yes) << -1 << true;
    }

    void updateQuestionAnswers()
    {
        QFETCH(int, answer);
        QFETCH(int, storedYears);
        QFETCH(bool, settingsShown);
        startOn(QDate(2016, 2, 1));
        QCOMPARE(UpdateReminderDue, byte_flag(1));
        QCOMPARE(UpdateLabelDue, byte_flag(1));
        // The answer must be waiting before the ticks, since the box opens and is answered within
        // the twelfth.
        responder->push(dialogs::Answer(answer));
        ticks(12);
        // The settings dialog is modal to the main window only: the question's handler
        // returns with it open.
        const bool dialogRan = FormSettings->isVisible();
        // Read while the dialog is still open; both results are kept in variables and checked
        // after it has been closed.
        const bool arrowShown = dialogRan && !FormSettings->PanelUpdateArrow->isHidden();
        if (dialogRan)
            FormSettings->reject();
        QCOMPARE(services->beeps, 1);
        QCOMPARE(int(responder->shown().size()), 1);
        const dialogs::Shown& q = responder->shown()[0];
        QCOMPARE(q.buttons, dialogs::Buttons::YesNoCancel);
        QCOMPARE(q.text, QStringLiteral("The software version is quite old. Do you like to look for an "
                                        "software update?\r                           (Do not ask "
                                        "again? -> select 'Cancel')"));
        QCOMPARE(storedUpdateYears(), storedYears);
        // Without a stored value the global must be unchanged at 0, so -1 is translated here.
        QCOMPARE(UpdateYears, storedYears < 0 ? 0 : storedYears);
        QCOMPARE(dialogRan, settingsShown);
        QCOMPARE(arrowShown, settingsShown);
    }

    void postponedReminderComesBackNextYear()
    {
        registry::Registry reg;
        reg.openKey(QString::fromLatin1(registry::kProgramKey), true);
        // One postponement for release 2015: June 2016 is not later than 2015 + 1, January 2017
        // is.
        reg.writeInteger(QStringLiteral("UpdateY"), 1);
        reg.writeInteger(QStringLiteral("UpdateYY"), 2015);
        startOn(QDate(2016, 6, 1));
        QCOMPARE(UpdateReminderDue, byte_flag(0));
        // Destroying the windows and resetting the globals stands for a new program run. The
        // registry is in the test's folder and keeps its values.
        DestroyAllWindows();
        apptest::ResetProgramState();
        startOn(QDate(2017, 1, 10));
        QCOMPARE(UpdateReminderDue, byte_flag(1));
    }

    // Cancel keeps the question's promise also when the program is ended without closing
    // its main window: no question at the later starts of this release.
    void cancelledQuestionDoesNotComeAgain()
    {
        startOn(QDate(2026, 12, 14));
        responder->push(dialogs::Answer::Cancel);
        ticks(12);
        QCOMPARE(int(responder->shown().size()), 1);
        // The windows are destroyed rather than closed, so the postponement can only have been
        // stored when the question was answered.
        DestroyAllWindows();
        apptest::ResetProgramState();
        for (const QDate& later : {QDate(2026, 12, 15), QDate(2027, 3, 1), QDate(2040, 1, 1)}) {
            startOn(later);
            QCOMPARE(UpdateReminderDue, byte_flag(0));
            DestroyAllWindows();
            apptest::ResetProgramState();
        }
    }

    void noQuestionInPluginMode()
    {
        startOn(QDate(2016, 2, 1));
        // Set after the activation: the reminder is already due, and the mode alone has to hold
        // back the box and its beep.
        PluginMode = 1;
        ticks(12);
        QVERIFY(responder->shown().empty());
        QCOMPARE(services->beeps, 0);
    }

    void missingTableAtActivationEndsTheProgram()
    {
        // The steps of startOn are written out here because the table must vanish between the
        // creation of the windows and the activation.
        services->clock = QDateTime(QDate(2015, 1, 15), QTime(10, 0));
        CreateAllWindows();
        for (TagTimer* t : {ORVANE->TimerTestDataHandling, ORVANE->TimerStart,
                            ORVANE->TimerExternControl, ORVANE->TimerLogo})
            t->stop();
        // Shown first, so that the later check for an invisible window proves that the failure
        // closed it.
        ORVANE->show();
        QFile::remove(folder->path(QStringLiteral("EdxData2.DBF")));
        ORVANE->FormActivate(ORVANE);
        QCOMPARE(int(responder->shown().size()), 1);
        QCOMPARE(responder->shown()[0].text, QStringLiteral("EdxData2.DBF ???"));
        QVERIFY(!ORVANE->isVisible());
        QVERIFY(ORVANE->TerminateRequested);
    }
};

QTEST_MAIN(StartupShowTest)
#include "startup_show_qtest.moc"
