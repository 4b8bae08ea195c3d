// The data-base launcher: texts by language, the change mark, the two-step editing walk
// through the main window's edit grids, the Moseley link and the rebuild link.
#include "element_window_fixture.h"

#include "app/TORVANE.h"
#include "elements/TFormMoseleyPlot.h"
#include "elements/TFormSelectEditMosely.h"

#include <qcustomplot.h>
#include <QFileInfo>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

using elemtest::Program;

// Drives the launcher window of a freshly started Program in each test, by mouse clicks or by
// direct calls to its handlers, and compares widget states and global flags afterwards. The
// window's Tag is the step of the editing walk: 0 at rest, 1 with the restore link offered, 2 and
// 3 in the two edit grids, then 0 again. The walk also acts on the main window ORVANE and on the
// engine data flags, so tests that start it mostly finish it with four clicks.
class LauncherWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Program> program;
    // Not owned here: init() takes it from the global after each start, so it must not be used
    // once cleanup() has reset the program.
    TFormSelectEditMosely* w = nullptr;

    // Sends a real press and release through Qt, so a disabled link ignores it, unlike a direct
    // call of the handler.
    void clickLink(QLabel* link) { QTest::mouseClick(link, Qt::LeftButton); }

private slots:
    void init()
    {
        program = std::make_unique<Program>();
        // Checked before start(), so that absent tables stop the test with their names instead of
        // failing somewhere in the start-up.
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        program->start();
        w = FormSelectEditMosely;
    }
    void cleanup() { program.reset(); }

    void atRest()
    {
        QCOMPARE(w->windowTitle(), QStringLiteral("Data base access"));
        QCOMPARE(w->LabelMoseley->text(), QStringLiteral("  Moseley-Plot..."));
        QCOMPARE(w->LabelEdit->text(), QStringLiteral("  Edit data base..."));
        QCOMPARE(w->LabelStoreDat->text(), QStringLiteral("Restore: OrvaneData3.dat"));
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        // isHidden() asks for the child's own state; isVisible() would also be false merely
        // because the parent window is not shown.
        for (QWidget* hidden : std::initializer_list<QWidget*>{
                 w->SpeedButtonNext, w->LabelStep, w->LabelStoreDat, w->Bevel3, w->LabelChanged,
                 w->PanelWait})
            QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
        QCOMPARE(w->Tag, 0);
    }

    // init() and cleanup() run around each row, so the language set by one row does not reach the
    // next.
    void textsByLanguage_data()
    {
        QTest::addColumn<int>("german");
        QTest::addColumn<QStringList>("texts");  // store hint, Moseley hint, edit hint,
                                                 // arrow hint, wait panel, change mark
        QTest::newRow("English") << 0 << QStringList{
            "Create a new OrvaneData3.dat File (needed for Composer calculations)...",
            "Display all line energies with energy vs. Z grafic...",
            "Edit the data base (two tables)...", "Click for access to the tables...",
            "Please wait!", "Changed after installation!"};
        QTest::newRow("German") << 1 << QStringList{
            "Ein neues OrvaneData3.dat File erzeugen (benötigt für Composer-Rechnungen)...",
            "Darstellung aller Linienenergien in Z-abhängigen Kurven...",
            "Editieren der Datenbasis (zwei Tabellen)...", "Klicken zum Editieren der Tabellen...",
            "Bitte warten!", "Verändert nach Installation!"};
    }
    void textsByLanguage()
    {
        QFETCH(int, german);
        QFETCH(QStringList, texts);
        // Must be set before FormActivate(), which fills the texts in the language that is current
        // at that moment.
        LanguageGerman = german;
        // A label that is not empty stands for changed tables: FormActivate() replaces the text by
        // the full wording and leaves the label shown.
        w->LabelChanged->setText(QStringLiteral("***"));  // the start-up check's mark
        w->FormActivate(w);
        QCOMPARE(w->LabelStoreDat->toolTip(), texts[0]);
        QCOMPARE(w->LabelMoseley->toolTip(), texts[1]);
        QCOMPARE(w->LabelEdit->toolTip(), texts[2]);
        QCOMPARE(w->SpeedButtonNext->toolTip(), texts[3]);
        QCOMPARE(w->PanelWait->text(), texts[4]);
        QCOMPARE(w->LabelChanged->text(), texts[5]);
        QVERIFY(!w->LabelChanged->isHidden());
    }

    void unchangedTablesShowNoMark()
    {
        // The counterpart of the "***" mark: with an empty text, activation hides the label.
        w->LabelChanged->setText(QString());
        w->FormActivate(w);
        QVERIFY(w->LabelChanged->isHidden());
    }

    // Four clicks: restore link offered; EdxData1.DBF edit grid with " Step 1/2";
    // EdxData2.DBF edit grid with " Step 2/2"; back to the read-only grid and rest. Every
    // click marks the engine data stale and hides the change mark.
    void editingWalk()
    {
        w->LabelChanged->setText(QStringLiteral("***"));
        w->show();
        w->FormActivate(w);
        QVERIFY(!w->LabelChanged->isHidden());
        // Set to 1 beforehand so that the 0 found after the click is the click's doing.
        EngineDataLoaded = 1;

        clickLink(w->LabelEdit);
        QCOMPARE(w->Tag, 1);
        QVERIFY(!w->LabelStoreDat->isHidden());
        QVERIFY(!w->Bevel3->isHidden());
        QVERIFY(!w->SpeedButtonNext->isHidden());
        // The Moseley link stays disabled from the first click until the walk is back at Tag 0.
        QVERIFY(!w->LabelMoseley->isEnabled());
        QVERIFY(w->LabelChanged->isHidden());
        QCOMPARE(EngineDataLoaded, (unsigned char)0);
        QCOMPARE(EngineDataRebuildPending, (unsigned char)1);
        // The first click does not touch the grids yet; the read-only grid gives way at the
        // second.
        QVERIFY(!ORVANE->mainGrid()->isHidden());

        // Set again because the first click has cleared it; otherwise the second click's own
        // clearing would go unnoticed.
        EngineDataLoaded = 1;
        clickLink(w->LabelEdit);
        QCOMPARE(w->Tag, 2);
        // Restoring is offered before the edit grids, not while one of them is open.
        QVERIFY(w->LabelStoreDat->isHidden());
        QVERIFY(w->Bevel3->isHidden());
        QCOMPARE(w->LabelStep->text(), QStringLiteral(" Step 1/2"));
        QVERIFY(!w->LabelStep->isHidden());
        QCOMPARE(w->SpeedButtonNext->toolTip(), QStringLiteral("Next step..."));
        QCOMPARE(EngineDataLoaded, (unsigned char)0);
        QVERIFY(!ORVANE->DBGrid1->isHidden());
        QVERIFY(ORVANE->mainGrid()->isHidden());

        QTest::mouseClick(w->SpeedButtonNext, Qt::LeftButton);  // the arrow does the same
        QCOMPARE(w->Tag, 3);
        QCOMPARE(w->LabelStep->text(), QStringLiteral(" Step 2/2"));
        // The grids take turns: the first edit grid has to go when the second one comes.
        QVERIFY(ORVANE->DBGrid1->isHidden());
        QVERIFY(!ORVANE->DBGrid3->isHidden());

        clickLink(w->LabelEdit);
        QCOMPARE(w->Tag, 0);
        QVERIFY(w->LabelStep->isHidden());
        QVERIFY(w->LabelMoseley->isEnabled());
        QVERIFY(w->SpeedButtonNext->isHidden());
        // Rest after a walk differs from rest after the start: the restore link and its bevel stay
        // shown, where atRest() finds them hidden.
        QVERIFY(!w->LabelStoreDat->isHidden());
        QVERIFY(!w->Bevel3->isHidden());
        QCOMPARE(w->SpeedButtonNext->toolTip(), QStringLiteral("Click for access to the tables..."));
        QVERIFY(!ORVANE->mainGrid()->isHidden());
        QVERIFY(ORVANE->DBGrid3->isHidden());
    }

    // The handler is called directly, so the launcher need not be shown. Two calls lead to Tag 2
    // and the first edit grid, the third to Tag 3, and the fourth ends the walk.
    void germanSteps()
    {
        LanguageGerman = 1;
        w->LabelEditClick(w);
        w->LabelEditClick(w);
        QCOMPARE(w->LabelStep->text(), QStringLiteral("Schritt 1/2"));
        QCOMPARE(w->SpeedButtonNext->toolTip(), QStringLiteral("Nächster Schritt..."));
        w->LabelEditClick(w);
        QCOMPARE(w->LabelStep->text(), QStringLiteral("Schritt 2/2"));
        w->LabelEditClick(w);
    }

    // The Moseley link fills and shows the plot with a wait text, keeps the change mark,
    // and hides the restore link that the walk had left shown.
    void moseleyLink()
    {
        w->show();
        // Four clicks are one full walk. It ends at Tag 0 with the Moseley link enabled and the
        // restore link shown, which is the state the checks below start from.
        for (int i = 0; i < 4; ++i)
            w->LabelEditClick(w);
        QVERIFY(!w->LabelStoreDat->isHidden());
        // Set after the walk, because each click of the walk hides the mark.
        w->LabelChanged->setText(QStringLiteral("Changed after installation!"));
        w->LabelChanged->show();
        // Taken before the click; the check below asks for an increase and not for a fixed number
        // of pumps.
        const int pumps = program->services.messagePumps;

        clickLink(w->LabelMoseley);
        QVERIFY(FormMoseleyPlot->isVisible());
        QVERIFY(!FormMoseleyPlot->Series[0]->data()->isEmpty());
        QVERIFY(program->services.messagePumps > pumps);
        // The label is hidden again by now, but its text remains and shows that the wait text was
        // set.
        QCOMPARE(w->LabelStep->text(), QStringLiteral("** Wait! **"));
        QVERIFY(w->LabelStep->isHidden());
        QVERIFY(!w->LabelChanged->isHidden());
        QVERIFY(w->LabelStoreDat->isHidden());
        QVERIFY(w->Bevel3->isHidden());
    }

    // One click brings the walk to Tag 1, where the link is disabled and Qt drops the mouse click.
    // The three calls at the end complete the walk.
    void moseleyLinkIsOffDuringTheWalk()
    {
        w->show();
        w->LabelEditClick(w);
        clickLink(w->LabelMoseley);
        QVERIFY(!FormMoseleyPlot->isVisible());
        w->LabelEditClick(w);
        w->LabelEditClick(w);
        w->LabelEditClick(w);
    }

    // The restore link builds OrvaneData3.dat from the tables, closes the launcher and
    // loads the engine from the new file.
    void restoreLink()
    {
        w->show();
        // The restore link is hidden at first; this click to Tag 1 makes it available.
        w->LabelEditClick(w);
        clickLink(w->LabelStoreDat);
        // An exact size catches a truncated file as well as a missing one, for which QFileInfo
        // reports 0.
        QCOMPARE(QFileInfo(program->path(QStringLiteral("OrvaneData3.dat"))).size(), qint64(48384));
        QVERIFY(!w->isVisible());
        QVERIFY(w->PanelWait->isHidden());
        // The click on the edit link had set this to 0, so 1 means that the engine data were
        // loaded afterwards.
        QCOMPARE(EngineDataLoaded, (unsigned char)1);
    }
};

QTEST_MAIN(LauncherWindowTest)
#include "launcher_window_qtest.moc"
