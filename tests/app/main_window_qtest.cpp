// The program's start with all windows: tables and their failure messages, plug-in start,
// settings round trip through the main window, first activation, screen scale and the
// data watchdog driven through the main window's handlers.
#include "app/TORVANE.h"
#include "app/TStartForm.h"
#include "app/element_grid_model.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "app/windows.h"
#include "support/program_folder.h"
#include "elements/TElementSelection.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace orvane;
using apptest::FakeServices;
using apptest::ProgramFolder;

// Runs the program's start in a throwaway program folder, with fake services and scripted dialog
// answers in place of the real ones, and checks the global windows and settings afterwards. QtTest
// calls init() and cleanup() around each test function and each data row, and both reset the
// program state, because windows, settings and flags are globals that would carry over. Files and
// registry values that steer the start must be in place before the windows are created. Tests that
// check what the start itself leaves running call CreateAllWindows() directly; the others use
// start(), which stops the timers.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Holds the tables and the settings file of the running test; cleanup() releases it after the
    // windows and the fakes.
    std::unique_ptr<ProgramFolder> folder;
    // Records requested pauses and program starts, so that a test can compare them without waiting
    // or launching anything.
    std::unique_ptr<FakeServices> services;
    // Records the message boxes shown, so no test blocks on one.
    std::unique_ptr<dialogs::ScriptedResponder> responder;

    // Stopping the three timers also gives later checks a known base: a timer found active after
    // this call was started by the handler under test.
    void start()
    {
        CreateAllWindows();
        // Tests drive the timers through their handlers.
        for (TagTimer* t : {ORVANE->TimerTestDataHandling, ORVANE->TimerStart,
                            ORVANE->TimerExternControl})
            t->stop();
    }

private slots:
    // The state is reset before the folder and the fakes are set up. The file with the
    // executable's name is the one the watchdog test expects to be started again.
    void init()
    {
        apptest::ResetProgramState();
        folder = std::make_unique<ProgramFolder>();
        folder->touch(ExecutableName());
        services = std::make_unique<FakeServices>();
        responder = std::make_unique<dialogs::ScriptedResponder>();
    }

    // The windows go first, while their folder and services still exist. QtTest runs this after a
    // failed test too, so an early return from a QVERIFY leaves no windows behind for the next
    // one.
    void cleanup()
    {
        DestroyAllWindows();
        responder.reset();
        services.reset();
        folder.reset();
        apptest::ResetProgramState();
    }

    void createsEveryWindowOnce()
    {
        CreateAllWindows();
        QVERIFY(ORVANE && ElementSelection && OverlapShow && ElementChart && ScratchPad
                && LineIntensities && SpectDisplay && FormSettings && SpecSetting && StartForm
                && FormEnergyInput && FormDemo && FormDetails && FormMoseleyPlot
                && FormSelectEditMosely && FormMasco && SpecComposer && SpecComposerMDL
                && FormAdjust);
        // metaObject() is virtual, so this checks the real type of the object and not just the
        // type of the pointer.
        QCOMPARE(QString::fromLatin1(ORVANE->metaObject()->className()), QStringLiteral("TORVANE"));
        // The caption names the program first; the rest follows the language.
        QVERIFY(ORVANE->windowTitle().startsWith(QStringLiteral("Orvane  (")));
        QCOMPARE(ElementSelection->windowTitle(), QStringLiteral("Orvane (all lines)"));
        QVERIFY(ORVANE->TimerTestDataHandling->isActive());
        // Tag 0 lets the watchdog handler probe the tables without a notice;
        // watchdogArmedByDataErrorShowsNotice() covers Tag 2.
        QCOMPARE(ORVANE->TimerTestDataHandling->Tag, 0);
        QCOMPARE(ORVANE->TimerTestDataHandling->interval(), 500);
        QVERIFY(!ORVANE->windowIcon().isNull());
        QVERIFY(responder->shown().empty());
        QVERIFY(!ORVANE->TerminateRequested);
        // A normal start asks for exactly two pauses, a plug-in start for none. The outer
        // parentheses keep the comma between the braces from splitting the macro's arguments.
        QCOMPARE(services->pauses, (std::vector<int>{500, 500}));
    }

    void gridShowsTheElementTable()
    {
        start();
        QTableView* grid = ORVANE->DBGrid2;
        QVERIFY(!grid->isHidden());
        QVERIFY(ORVANE->DBGrid2a->isHidden());
        // The table runs from Z 3 to Z 95, which gives 95 - 3 + 1 = 93 records. The row of an
        // element is therefore Z - 3, so iron, Z 26, is in row 23.
        QCOMPARE(grid->model()->rowCount(), 93);
        QCOMPARE(grid->model()->columnCount(), 30);
        // The titles of columns 2 and 27 differ only in case, and the comparison is
        // case-sensitive. Column 2 holds the name in the current language, column 27 the one in
        // the other language.
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("name"));
        QCOMPARE(grid->model()->headerData(27, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(grid->model()->index(23, 2).data().toString(), QStringLiteral("Iron"));
        QCOMPARE(grid->model()->index(23, 3).data().toString(), QStringLiteral("6.404"));
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(ProgramDir, folder->dir());
        // Read through a registry object of the test's own, so the value must have been written by
        // the start and not just kept in ProgramDir.
        registry::Registry reg;
        QVERIFY(reg.openKey(QString::fromLatin1(registry::kProgramKey), false));
        QCOMPARE(reg.readString(QStringLiteral("RunningPath")), folder->dir());
    }

    // The number goes into the registry as TableFontsSmallerValue and also tells the test which of
    // the two grids to measure.
    void everyGridValueFitsItsColumn_data()
    {
        QTest::addColumn<int>("smallFonts");
        QTest::newRow("DBGrid2") << 0;
        QTest::newRow("DBGrid2a (small fonts)") << 1;
    }
    // Finds the widest text of each column, title included, and compares its pixel width with the
    // column. On failure the message names that text, so the column to widen and the pixels needed
    // can be read from the log.
    void everyGridValueFitsItsColumn()
    {
        QFETCH(int, smallFonts);
        registry::Registry reg;
        reg.openKey(QString::fromLatin1(registry::kProgramKey), true);
        // Written before start(), because the start decides from this value which grid to show.
        reg.writeInteger(QStringLiteral("TableFontsSmallerValue"), smallFonts);
        start();
        QTableView* grid = smallFonts ? ORVANE->DBGrid2a : ORVANE->DBGrid2;
        const QAbstractItemModel* m = grid->model();
        QCOMPARE(m->rowCount(), 93);
        // Title and cells are measured separately, since the header may have a font of its own.
        const QFontMetrics cells(grid->font());
        const QFontMetrics header(grid->horizontalHeader()->font());
        for (int c = 0; c < m->columnCount(); ++c) {
            QString widest = m->headerData(c, Qt::Horizontal).toString();
            // The search begins with the title, so a column of short values must still be wide
            // enough for its heading. If a title needs 40 px and the longest value 52, need ends
            // at 52.
            int need = header.horizontalAdvance(widest);
            for (int r = 0; r < m->rowCount(); ++r) {
                const QString text = m->index(r, c).data().toString();
                if (cells.horizontalAdvance(text) > need) {
                    need = cells.horizontalAdvance(text);
                    widest = text;
                }
            }
            QVERIFY2(need <= grid->columnWidth(c),
                     qPrintable(QStringLiteral("column %1: \"%2\" needs %3 px, has %4")
                                    .arg(c).arg(widest).arg(need).arg(grid->columnWidth(c))));
        }
        // The 10 keV and more of the heavy elements are among the widest values.
        QVERIFY(cells.horizontalAdvance(m->index(92, 3).data().toString()) <= grid->columnWidth(3));
        if (smallFonts) {
            // Header and rows follow the small font instead of the full-size ones.
            QCOMPARE(grid->horizontalHeader()->font().pixelSize(), grid->font().pixelSize());
            QVERIFY(grid->verticalHeader()->defaultSectionSize() < 18);
            // With the small font a row must be at least as high as the text but stay below 18 px.
            // The default section size and the height of a real row are both checked, as a single
            // row can differ from the default.
            QVERIFY(grid->rowHeight(0) >= cells.height());
            QVERIFY(grid->rowHeight(0) < 18);
        }
    }

    // Uses the tables in the build's program folder instead of those init() has made, so the
    // values checked are the ones the program runs with.
    void programFolderTablesFillTheGrid()
    {
        const QString bin = QStringLiteral(ORVANE_BIN_DIR);
        // An empty message means that the tables are there; otherwise the message itself becomes
        // the reason for the failure.
        QVERIFY2(apptest::MissingTablesMessage().isEmpty(), qPrintable(apptest::MissingTablesMessage()));
        // Has to be set before start(), which opens the tables.
        qputenv("ORVANE_PROGRAM_DIR", QFile::encodeName(bin));
        start();
        QVERIFY(responder->shown().empty());
        const QAbstractItemModel* m = ORVANE->DBGrid2->model();
        QCOMPARE(m->rowCount(), 93);
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("3"));
        QCOMPARE(m->index(92, 0).data().toString(), QStringLiteral("95"));
        // Fe (row of Z 26): K-alpha1 6.4039 keV and K edge 7.112 keV (published values).
        QCOMPARE(m->index(23, 0).data().toString(), QStringLiteral("26"));
        QCOMPARE(m->index(23, 1).data().toString(), QStringLiteral("Fe"));
        QCOMPARE(m->index(23, 2).data().toString(), QStringLiteral("Iron"));
        // Agrees with 6.4039 rounded to three decimals.
        QCOMPARE(m->index(23, 3).data().toString(), QStringLiteral("6.404"));
        QCOMPARE(m->index(23, 9).data().toString(), QStringLiteral("7.112"));
    }

    void germanKeepsTheDesignOrder()
    {
        registry::Registry reg;
        reg.openKey(QString::fromLatin1(registry::kProgramKey), true);
        // The registry value 1 arrives in LanguageGerman during the start. Column 2 then holds the
        // German name, in the same place where an English start has "Iron".
        reg.writeInteger(QStringLiteral("Language"), 1);
        reg.writeInteger(QStringLiteral("TableFontsSmallerValue"), 1);
        start();
        QCOMPARE(LanguageGerman, 1);
        QVERIFY(ORVANE->DBGrid2->isHidden());
        QVERIFY(!ORVANE->DBGrid2a->isHidden());
        QCOMPARE(ORVANE->DBGrid2a->model()->index(23, 2).data().toString(), QStringLiteral("Eisen"));
    }

    void failedStartShowsItsMessageAndEnds_data()
    {
        // "missing" names the file to remove and "damaged" the file to overwrite; an empty text
        // skips that step. An absent file and an unreadable one are reported with different
        // sentences.
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("damaged");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("english");
        QTest::newRow("first missing") << "EdxData1.DBF" << "" << "EdxData1.DBF"
            << "Data base is not available inside the work folder!";
        QTest::newRow("second missing") << "EdxData2.DBF" << "" << "EdxData2.DBF"
            << "Data base is not available inside the work folder!";
        QTest::newRow("first damaged") << "" << "EdxData1.DBF" << "EdxData1.DBF"
            << "Data base is not possible to switch active!";
        QTest::newRow("second damaged") << "" << "EdxData2.DBF" << "EdxData2.DBF"
            << "Data base is not possible to switch active!";
    }

    void failedStartShowsItsMessageAndEnds()
    {
        QFETCH(QString, missing);
        QFETCH(QString, damaged);
        QFETCH(QString, path);
        QFETCH(QString, english);
        if (!missing.isEmpty())
            QFile::remove(folder->path(missing));
        if (!damaged.isEmpty())
            apptest::WriteGarbage(folder->path(damaged));
        // Called directly, since start() would stop the timers and hide whether the failed start
        // left them off.
        CreateAllWindows();
        QVERIFY(ORVANE->TerminateRequested);
        QVERIFY(!ORVANE->TimerTestDataHandling->isActive());
        QVERIFY(!ORVANE->TimerStart->isActive());
        // Exactly one box is allowed, although the start goes on to create the remaining windows.
        QCOMPARE(int(responder->shown().size()), 1);
        const QString text = responder->shown()[0].text;
        // The message has the full path first, then the reason, each followed by two carriage
        // returns. What comes after is left open by startsWith.
        QVERIFY(text.startsWith(folder->path(path) + QStringLiteral("\r\r") + english + QStringLiteral("\r\r")));
        // The rest of the creation still ran: all windows exist, settings were read.
        QVERIFY(FormAdjust != nullptr);
        QCOMPARE(DetectorParams[1], 79.0f);
    }

    void pluginStartRunsHiddenWithoutPauses()
    {
        // The presence of this file when the windows are created is what makes the start a plug-in
        // start.
        folder->touch(QStringLiteral("orvane.ctr"));
        CreateAllWindows();
        QCOMPARE(PluginStart, byte_flag(1));
        QVERIFY(ORVANE->isHidden());
        QVERIFY(ORVANE->TimerExternControl->isActive());
        QCOMPARE(ORVANE->TimerExternControl->interval(), 100);
        QVERIFY(services->pauses.empty());
        QVERIFY(!ORVANE->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!ORVANE->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // The window is placed left of the screen's origin, while its top stays at zero or below
        // it.
        QCOMPARE(ORVANE->x(), -100);
        QVERIFY(ORVANE->y() >= 0);
    }

    // Changes position, compact mode and two measuring values, closes, and starts again.
    // FormClose() writes the settings, so it has to run before the windows are destroyed.
    void closeAndStartAgainRestoresTheSettings()
    {
        start();
        ORVANE->move(133, 222);  // wholly on the small test screen
        ORVANE->SpeedButton_Small_UpClick();
        QVERIFY(ORVANE->compactMode());
        QVERIFY(ORVANE->DBGrid2->isHidden());
        // Copied, so that the height before closing can be compared with the global after the
        // second start.
        const int barHeight = SmallBarHeight;
        QVERIFY(barHeight > 0 && barHeight < 100);
        // 4.5 and 1.25 are exact in binary floating point, so rounding cannot blur the comparison
        // after the round trip.
        DetectorParams[2] = 4.5f;
        PulsePairTimeUs = 1.25f;
        ORVANE->FormClose();
        DestroyAllWindows();

        // Without this reset, values still lying in the globals could pass for restored ones.
        apptest::ResetProgramState();
        start();
        QCOMPARE(ORVANE->pos(), QPoint(133, 222));
        QVERIFY(ORVANE->compactMode());
        QCOMPARE(SmallBarHeight, barHeight);
        QCOMPARE(DetectorParams[2], 4.5f);
        QCOMPARE(PulsePairTimeUs, 1.25f);

        // The second start began in compact mode, and leaving it must still bring the table back.
        ORVANE->SpeedButton_Small_DownClick();
        QVERIFY(!ORVANE->compactMode());
        QVERIFY(!ORVANE->DBGrid2->isHidden());
    }

    // Settings that cannot be stored at close are not dropped without a word: the box says
    // why, in the user's language.
    void closeSettingsThatCannotBeStoredAreReported()
    {
        start();
        // Drops what the start may have shown, so the count of one below belongs to the closing
        // alone.
        responder->clear();
        const QString store = folder->settingsFile();
        // The file must go first, as a folder cannot be made while a file has its name.
        QFile::remove(store);
        QVERIFY(QDir().mkpath(store));  // a folder where the store should be
        ORVANE->FormClose();
        // Removed before the checks, because a failing QCOMPARE leaves the function at once and
        // would leave the folder in place.
        QDir().rmdir(store);
        QCOMPARE(int(responder->shown().size()), 1);
        QCOMPARE(responder->shown()[0].text,
                 QStringLiteral("The settings (window place, detector, carbon coat) could not be stored.\r"
                                "Reason: a folder of this name is in the way."));
    }

    void pluginCloseLeavesTheRegistryAlone()
    {
        start();
        // A byte copy of the settings file; comparing it after the close shows whether anything at
        // all was written.
        const QByteArray before = [&] {
            QFile f(folder->settingsFile());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Created here so that their removal by FormClose() can be seen; files that never existed
        // would pass the check too.
        for (const char* f : {"orvane.ctr", "pse.bmp", "mdl.bmp"})
            folder->touch(QString::fromLatin1(f));
        PluginMode = 1;
        // A new position is something a normal close stores, so a write would change the file's
        // bytes.
        ORVANE->move(10, 10);
        ORVANE->FormClose();
        for (const char* f : {"orvane.ctr", "pse.bmp", "mdl.bmp"})
            QVERIFY(!QFile::exists(folder->path(QString::fromLatin1(f))));
        QFile f(folder->settingsFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void firstActivationRunsOnce()
    {
        start();
        QCOMPARE(FirstActivation, byte_flag(1));
        // Any value other than 0 serves here: both activations set the code back to 0, but only
        // the first starts TimerStart.
        ActiveFormCode = 3;
        ORVANE->FormActivate();
        QCOMPARE(FirstActivation, byte_flag(0));
        QCOMPARE(ActiveFormCode, 0);
        QVERIFY(ORVANE->TimerStart->isActive());
        // Stopped, so that the check after the second activation shows whether that one started it
        // again.
        ORVANE->TimerStart->stop();
        ActiveFormCode = 3;
        ORVANE->FormActivate();
        QCOMPARE(ActiveFormCode, 0);
        QVERIFY(!ORVANE->TimerStart->isActive());
    }

    void widthFollowsTheScreenScale_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("width");
        QTest::newRow("96") << 96 << 596;
        // The width grows with the resolution: 596 * 120 / 96 = 745.
        QTest::newRow("120") << 120 << 745;
    }

    void widthFollowsTheScreenScale()
    {
        QFETCH(int, dpi);
        QFETCH(int, width);
        // Must come before start(), where the window gets its width.
        registry::setLogPixelsOverride(dpi);
        start();
        QCOMPARE(ORVANE->width(), width);
    }

    void watchdogProbesAndRestarts()
    {
        start();
        // With both tables in place the handler starts nothing, shows nothing and lets the program
        // run on.
        ORVANE->TimerTestDataHandlingTimer();
        QVERIFY(services->starts.empty());
        QVERIFY(!ORVANE->TerminateRequested);
        QVERIFY(responder->shown().empty());

        // The probe fails: restart without notice, and the start-up sequence is told to stop.
        QFile::remove(folder->path(QStringLiteral("EdxData1.DBF")));
        // start() had stopped the timer. It is armed again here, so finding it inactive afterwards
        // proves that the handler stopped it.
        ORVANE->TimerTestDataHandling->Tag = 0;
        ORVANE->TimerTestDataHandling->start();
        ORVANE->TimerTestDataHandlingTimer();
        QVERIFY(!ORVANE->TimerTestDataHandling->isActive());
        QCOMPARE(ORVANE->TimerTestDataHandling->Tag, 1);
        QCOMPARE(StartForm->Tag, 1);
        QVERIFY(responder->shown().empty());
        QCOMPARE(int(services->starts.size()), 1);
        QCOMPARE(services->starts[0].program, folder->path(ExecutableName()));
        QVERIFY(ORVANE->TerminateRequested);
    }

    void watchdogArmedByDataErrorShowsNotice()
    {
        start();
        // The tables are intact in this test, so the notice and the restart follow from Tag 2
        // alone.
        ORVANE->TimerTestDataHandling->Tag = 2;
        ORVANE->TimerTestDataHandlingTimer();
        QCOMPARE(int(responder->shown().size()), 1);
        QCOMPARE(responder->shown()[0].text,
                 QStringLiteral("Automatic restart of Orvane. Please wait some seconds!"));
        // Only the last pause is compared, because the start has already recorded its own.
        QCOMPARE(services->pauses.back(), 3000);
        QCOMPARE(int(services->starts.size()), 1);
        QVERIFY(ORVANE->TerminateRequested);
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_qtest.moc"
