// The main window in use: language texts, the table views with an edit that later queries
// see, element picking by row, select button, navigator and demonstration, the search
// button, the icon-bar dialog, the layout check, the manual button, web links and window
// pictures. Window pictures are written as PNG files when ORVANE_SCREENSHOT_DIR is set.
#include "app/TFormAdjust.h"
#include "app/TFormSettings.h"
#include "app/TORVANE.h"
#include "app/TStartForm.h"
#include "app/element_grid_model.h"
#include "app/grid_editing.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "app/web_links.h"
#include "app/windows.h"
#include "chart/TElementChart.h"
#include "demo/TFormDemo.h"
#include "elements/TElementSelection.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TFormMoseleyPlot.h"
#include "elements/TOverlapShow.h"
#include "elements/current_element.h"
#include "simulation/simulation_state.h"
#include "support/program_folder.h"
#include "platform/dbase.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

#include <QFile>
#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace orvane;
using apptest::ProgramFolder;

namespace {

// Replaces the opening of documents and web pages by a record, so no browser or viewer starts. The
// rest of the services behaves as in FakeServices.
class LinkServices : public apptest::FakeServices {
public:
    // Paths of local manuals and web addresses share this list in the order of the calls, which
    // lets a test check that the document comes before the web page.
    QStringList opened;
    // The answer to every openUrl() call; false plays a system that refuses manual and browser
    // alike.
    bool accept = true;
    bool openUrl(const QString& u) override
    {
        // Noted before the answer is given, so refused attempts count too.
        opened << u;
        return accept;
    }
};

// Searches the atomic number column of the read-only grid and returns the row, or -1 if no record
// has this number. The cell text is trimmed first, so padding does not hide a match; rowOf(26)
// gives 23 in the full table.
int rowOf(int z)
{
    for (int r = 0; r < ORVANE->GridModel->rowCount(); ++r)
        if (ORVANE->GridModel->cellText(r, 0).trimmed() == QString::number(z))
            return r;
    return -1;
}

// Returns the first column with exactly this title, or -1. The edit views are titled with field
// names such as K_ALPHA1, so a test can find a field without relying on the order of the columns.
// Upper and lower case count.
int fieldColumn(const QAbstractItemModel* m, const char* field)
{
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == QLatin1String(field))
            return c;
    return -1;
}

}  // namespace

// Drives the main window by calling its handlers directly, as a click or a timer tick would, and
// checks windows, labels and files afterwards. A test usually calls start(), picks an element with
// clickRow() and then calls the handler in question. Which element a handler uses depends on the
// grid's current row and on the globals CurrentAtomicNumber and FirstSelection, so init() gives
// these a known value. The table view in use is kept in TableViewState, which cleanup() sets back
// as well.
class MainWindowViewsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder;
    // Held with the derived type, because tests read opened and set accept.
    std::unique_ptr<LinkServices> services;
    std::unique_ptr<dialogs::ScriptedResponder> responder;

    // TimerLogo is stopped as well: webLinksOpenThePagesOfTheLanguage() counts its ticks by hand,
    // and a stray one would shift the count.
    void start()
    {
        CreateAllWindows();
        for (TagTimer* t : {ORVANE->TimerTestDataHandling, ORVANE->TimerStart,
                            ORVANE->TimerExternControl, ORVANE->TimerLogo})
            t->stop();
    }
    // The mouse handler gets no position, so the current row has to be set before it is called.
    // Setting the row alone does not count as a click; selectButtonOpensIronFirstThenTheRow()
    // relies on that difference.
    void clickRow(int z)
    {
        const int row = rowOf(z);
        QVERIFY(row >= 0);
        ORVANE->DBGrid2->setCurrentIndex(ORVANE->GridModel->index(row, 0));
        ORVANE->DBGrid2MouseUp(ORVANE);
    }
    // Rendering the window is always checked; a file is written only if the environment variable
    // names a folder.
    void shot(QWidget* w, const QString& name)
    {
        QCoreApplication::processEvents();  // pending layout requests, as before a paint
        const QPixmap picture = w->grab();
        QVERIFY(!picture.isNull());
        const QByteArray dir = qgetenv("ORVANE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            picture.save(QFile::decodeName(dir) + QLatin1Char('/') + name);
    }

private slots:
    void init()
    {
        apptest::ResetProgramState();
        TableViewState = 0;
        // While this is 1, the select button opens iron whatever row is current.
        FirstSelection = 1;
        CurrentAtomicNumber.clear();
        folder = std::make_unique<ProgramFolder>();
        folder->touch(ExecutableName());
        services = std::make_unique<LinkServices>();
        responder = std::make_unique<dialogs::ScriptedResponder>();
    }

    void cleanup()
    {
        DestroyAllWindows();
        responder.reset();
        services.reset();
        folder.reset();
        apptest::ResetProgramState();
        TableViewState = 0;
        FirstSelection = 1;
    }

    void languageSwitchChangesTheHints()
    {
        start();
        QCOMPARE(ORVANE->SpeedButtonSearch->toolTip(), QStringLiteral("Search for elements and overlaps"));
        // The navigator buttons and MoveRecord() share one numbering: 0 is first, 1 previous, 2
        // next and 3 last.
        QCOMPARE(ORVANE->DBNavigatorButtons[3]->toolTip(), QStringLiteral("Last element data set"));
        // Kept to show that the switch changes the caption, although its beginning stays the same
        // in both languages.
        const QString english = ORVANE->windowTitle();
        LanguageGerman = 1;
        ORVANE->ApplyLanguageTexts();
        QCOMPARE(ORVANE->SpeedButtonSearch->toolTip(), QStringLiteral("Elemente/Überlagerungen suchen"));
        QCOMPARE(ORVANE->SpeedButton_Small_Up->toolTip(), QStringLiteral("Tabelle ausschalten"));
        QCOMPARE(ORVANE->DBNavigatorButtons[2]->toolTip(), QStringLiteral("Nächster Element-Datensatz"));
        QCOMPARE(ORVANE->PanelMenu->toolTip(),
                 QStringLiteral("... rechte Maustaste benutzen für das PupUp-Menü"));
        QVERIFY(ORVANE->windowTitle() != english);
        QVERIFY(ORVANE->windowTitle().startsWith(QStringLiteral("Orvane  (")));
    }

    // Each EditClick() moves one view on: 0 is the read-only DBGrid2, 1 the editable DBGrid1, 2
    // the second table in DBGrid3, and then 0 again. The edit made in view 1 is followed through a
    // separate query and back into the read-only grid.
    void editInTheElementGridIsSeenByANewQuery()
    {
        start();
        clickRow(26);
        ORVANE->EditClick(ORVANE);
        QCOMPARE(TableViewState, 1);
        QVERIFY(!ORVANE->DBGrid1->isHidden());
        QVERIFY(ORVANE->DBGrid2->isHidden());
        QAbstractItemModel* m = ORVANE->DBGrid1->model();
        QVERIFY(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
        const int col = fieldColumn(m, "K_ALPHA1");
        QVERIFY(col >= 0);
        // The edit view opens on the record that was current in the read-only grid.
        QCOMPARE(ORVANE->DBGrid1->currentIndex().row(), rowOf(26));
        // A decimal comma is accepted on input; the field is read back with a point.
        QVERIFY(m->setData(m->index(rowOf(26), col), QStringLiteral("6,407")));

        // The query opens the table by itself, so it finds the new value only if the edit has left
        // the grid's model.
        dbase::Query q;
        q.setFolder(folder->dir());
        q.addSql(QStringLiteral("select * from EdxData1.DBF where ATOMIC_NR = 26"));
        q.open();
        QCOMPARE(q.fieldText(QStringLiteral("K_ALPHA1")), QStringLiteral("6.407"));

        // A text that is not a number is refused with a message; the record keeps its value.
        QVERIFY(!m->setData(m->index(rowOf(26), col), QStringLiteral("x1")));
        // A refused entry makes setData() return false and shows one box that names the field.
        QCOMPARE(int(responder->shown().size()), 1);
        QVERIFY(responder->shown()[0].text.contains(QStringLiteral("K_ALPHA1")));

        ORVANE->EditClick(ORVANE);
        QCOMPARE(TableViewState, 2);
        QVERIFY(!ORVANE->DBGrid3->isHidden());
        QVERIFY(ORVANE->DBGrid1->isHidden());
        QVERIFY(ORVANE->DBGrid3->model()->rowCount() == 93);
        QVERIFY(fieldColumn(ORVANE->DBGrid3->model(), "OMEGA_K") >= 0);

        ORVANE->EditClick(ORVANE);
        QCOMPARE(TableViewState, 0);
        QVERIFY(!ORVANE->DBGrid2->isHidden());
        QVERIFY(ORVANE->DBGrid3->isHidden());
        QVERIFY(ORVANE->Table1.active() && ORVANE->Table2.active());
        // The start's last pause was 500, so this one was requested while changing views.
        QCOMPARE(services->pauses.back(), 100);
        // The read-only grid shows the edit after the tables were opened again.
        QCOMPARE(ORVANE->GridModel->cellText(rowOf(26), 3), QStringLiteral("6.407"));
        // The current record survives the whole round through the three views.
        QCOMPARE(ORVANE->currentRecordField(0), QStringLiteral("26"));
    }

    void tableThatCannotBeReopenedArmsTheWatchdog()
    {
        start();
        // Two calls lead to view 2. The third returns to view 0 and opens both tables again, so
        // the file has to disappear between the second and the third.
        ORVANE->EditClick(ORVANE);
        ORVANE->EditClick(ORVANE);
        QFile::remove(folder->path(QStringLiteral("EdxData2.DBF")));
        ORVANE->EditClick(ORVANE);
        QCOMPARE(TableViewState, 0);
        QVERIFY(ORVANE->Table1.active());
        QVERIFY(!ORVANE->Table2.active());
        // Tag 2 makes the watchdog show its notice and restart the program. The first table is
        // open again; the failure of the second alone is enough to arm it.
        QCOMPARE(ORVANE->TimerTestDataHandling->Tag, 2);
        QVERIFY(ORVANE->TimerTestDataHandling->isActive());
        // Stopped so that it cannot fire after the checks and begin a restart.
        ORVANE->TimerTestDataHandling->stop();
    }

    void editViewLeavesCompactMode()
    {
        start();
        ORVANE->SpeedButton_Small_UpClick(ORVANE);
        QVERIFY(ORVANE->compactMode());
        // Compact mode hides the table, so the edit view has to leave it before its grid can be
        // seen.
        ORVANE->EditClick(ORVANE);
        QVERIFY(!ORVANE->compactMode());
        QVERIFY(!ORVANE->DBGrid1->isHidden());
    }

    void selectButtonOpensIronFirstThenTheRow()
    {
        start();
        const int row8 = rowOf(8);
        // Only the row is set, without the mouse handler, so FirstSelection is still 1 and the
        // button opens 26 instead of 8.
        ORVANE->DBGrid2->setCurrentIndex(ORVANE->GridModel->index(row8, 0));
        ORVANE->SpeedButtonSelectClick(ORVANE);
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("26"));
        QCOMPARE(ElementSelection->AtNumber->text(), QStringLiteral("26"));
        QVERIFY(ElementSelection->isVisible());
        QCOMPARE(FirstSelection, byte_flag(0));

        // After a real click and with FirstSelection at 0, the button follows the row.
        clickRow(8);
        QCOMPARE(ORVANE->LabelElementMainForm->text(), QStringLiteral("8  E8"));
        ORVANE->SpeedButtonSelectClick(ORVANE);
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("8"));
        QCOMPARE(ElementSelection->AtNumber2->text(), QStringLiteral("8"));
    }

    void rowChangeShowsTheCaptionWithoutChart()
    {
        start();
        ElementChart->clearCallLog();
        // The start may already have reset the chart, so the count is compared with its value
        // before the click.
        const int resets = ElementChart->resetCount();
        clickRow(8);
        QCOMPARE(ORVANE->LabelElementMainForm->text(), QStringLiteral("8  E8"));
        // A click on a row also ends the state in which the select button opens iron.
        QCOMPARE(FirstSelection, byte_flag(0));
        QCOMPARE(ElementChart->resetCount(), resets);
        // Width 596 with an element name: the manual button gives way.
        QVERIFY(ORVANE->SpeedButtonManual->isHidden());
    }

    // MoveRecord() only moves; DBNavigator1Click() then brings caption and chart up to date. Two
    // moves before one click therefore show just the record reached last.
    void navigatorMovesAndMarksTheChart()
    {
        start();
        ORVANE->MoveRecord(3);
        ORVANE->DBNavigator1Click(ORVANE);
        QCOMPARE(ORVANE->LabelElementMainForm->text(), QStringLiteral("95  E9"));
        // One click gives one colour call, for the record that is now current.
        QCOMPARE(ElementChart->colourCalls().size(), size_t(1));
        QCOMPARE(ElementChart->colourCalls()[0].atomicNumber, QStringLiteral("95"));
        QCOMPARE(ElementChart->colourCalls()[0].colour, 255);
        ORVANE->MoveRecord(1);
        ORVANE->DBNavigator1Click(ORVANE);
        // In the test table 94 and 95 have the same symbol text, so it is the number that shows
        // the step back.
        QCOMPARE(ORVANE->LabelElementMainForm->text(), QStringLiteral("94  E9"));
        ORVANE->MoveRecord(0);
        ORVANE->MoveRecord(1);  // before the first: stays
        ORVANE->DBNavigator1Click(ORVANE);
        QCOMPARE(ORVANE->LabelElementMainForm->text(), QStringLiteral("3  E3"));
        // The table's own position must agree with the caption.
        QCOMPARE(ORVANE->Table1.fieldText(0), QStringLiteral("3"));
    }

    void demonstrationPicksTheCurrentElement()
    {
        start();
        // Keeps the rule that opens iron first out of this test.
        FirstSelection = 0;
        clickRow(8);
        FormDemo->show();
        // Row 8 is current, but while the demonstration window is visible the number in
        // CurrentAtomicNumber wins. The double click and the select button both have to follow it.
        CurrentAtomicNumber = QStringLiteral("29");
        ORVANE->DBGrid2DblClick(ORVANE);
        QCOMPARE(ElementSelection->AtNumber->text(), QStringLiteral("29"));
        ORVANE->SpeedButtonSelectClick(ORVANE);
        QCOMPARE(ElementSelection->AtNumber->text(), QStringLiteral("29"));
    }

    void searchButtonClosesTheElementWindowFirst()
    {
        start();
        // The overlap window is closed only together with an open element window. Alone it stays,
        // as the first half of the test shows.
        OverlapShow->show();
        ORVANE->SpeedButtonSearchClick(ORVANE);
        QVERIFY(OverlapShow->isVisible());  // the element window was not open
        QVERIFY(FormEnergyInput->isVisible());
        // Closed, so that finding it visible at the end proves the second click opened it.
        FormEnergyInput->close();
        ElementSelection->show();
        ORVANE->SpeedButtonSearchClick(ORVANE);
        QVERIFY(!ElementSelection->isVisible());
        QVERIFY(!OverlapShow->isVisible());
        QVERIFY(FormEnergyInput->isVisible());
    }

    void chartButtonShowsTheChart()
    {
        start();
        clickRow(8);
        // Two different numbers show which source is used where: the element window takes 8 from
        // the row, the chart marks 26 from CurrentAtomicNumber.
        CurrentAtomicNumber = QStringLiteral("26");
        ORVANE->SpeedButtonPSEClick(ORVANE);
        QVERIFY(ElementChart->isVisible());
        QCOMPARE(ElementSelection->AtNumber->text(), QStringLiteral("8"));
        QCOMPARE(ElementChart->colourCalls().size(), size_t(1));
        QCOMPARE(ElementChart->colourCalls()[0].atomicNumber, QStringLiteral("26"));
    }

    void moseleyEntryShowsThePlot()
    {
        start();
        QCOMPARE(ORVANE->PUMoseleyPlot->text(), QStringLiteral("Moseley-Plot"));
        // Triggers the menu entry itself, so its connection to the handler is tested along with
        // the plot window.
        ORVANE->PUMoseleyPlot->trigger();
        QVERIFY(FormMoseleyPlot->isVisible());
    }

    void iconBarDialogMovesTheControls()
    {
        start();
        ORVANE->resize(596, 424);
        // Called by hand, since Qt holds back the resize event of a window that is not shown yet.
        ORVANE->FormResize(ORVANE);
        QCOMPARE(ORVANE->DBNavigator1->x(), 506);
        ORVANE->Iconbar1Click(ORVANE);
        QVERIFY(FormAdjust->isVisible());
        QCOMPARE(FormAdjust->Label1->text(), QStringLiteral("0"));
        // Each click moves the controls 2 px to the left: two clicks give -4, and the navigator
        // goes from 506 to 502. SpeedButton2 goes the other way, from -4 to -2.
        FormAdjust->SpeedButton1Click(FormAdjust);
        FormAdjust->SpeedButton1Click(FormAdjust);
        QCOMPARE(IconBarAdjust, -4);
        QCOMPARE(FormAdjust->Label1->text(), QStringLiteral("-4"));
        QCOMPARE(ORVANE->DBNavigator1->x(), 502);
        QCOMPARE(ORVANE->SpeedButtonSelect->x(), 479);
        QCOMPARE(ORVANE->Panel3->x(), 161);
        FormAdjust->SpeedButton2Click(FormAdjust);
        QCOMPARE(FormAdjust->Label1->text(), QStringLiteral("-2"));
    }

    // The timer handler remembers the window's height in FullWindowHeight, but only outside
    // compact mode. If it took over the height of the strip, the table would come back in a window
    // only as high as the icon bar.
    void layoutCheckKeepsTheFullHeight()
    {
        start();
        LastWindowState = 0;
        ORVANE->resize(596, 453);
        ORVANE->TimerVisualControlTimer(ORVANE);
        QCOMPARE(FullWindowHeight, 453);
        ORVANE->SpeedButton_Small_UpClick(ORVANE);
        ORVANE->TimerVisualControlTimer(ORVANE);
        QCOMPARE(FullWindowHeight, 453);
        ORVANE->SpeedButton_Small_DownClick(ORVANE);
        // The remembered 453 px are what the return to the table restores.
        QCOMPARE(ORVANE->height(), 453);
    }

    void compactStripIsTheIconBarAndTheCaptionFitsBesideTheIcons()
    {
        start();
        ORVANE->show();
        // Bar and labels are compared only once the window is on the screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(ORVANE));
        ORVANE->SpeedButton_Small_UpClick(ORVANE);
        QCOMPARE(ORVANE->height(), ORVANE->PanelMenu->height());
        QCOMPARE(SmallBarHeight, ORVANE->PanelMenu->height());
        // Back to the table and once more: the same strip.
        ORVANE->SpeedButton_Small_DownClick(ORVANE);
        ORVANE->SpeedButton_Small_UpClick(ORVANE);
        QCOMPARE(ORVANE->height(), ORVANE->PanelMenu->height());

        // The third caption has three digits, more than a number from the table needs, and so
        // tests the space beside the icons with a wider text.
        for (const char* caption : {"26  Fe", "95  Am", "100  Fm"}) {
            ORVANE->LabelElementMainForm->setText(QString::fromLatin1(caption));
            // A new text does not resize the label by itself at once; its geometry is read only
            // after the size is adjusted and pending layout events are handled.
            ORVANE->LabelElementMainForm->adjustSize();
            QCoreApplication::processEvents();
            // right() is the last pixel inside the label, so being less than the button's x means
            // that the two do not overlap.
            QVERIFY2(ORVANE->LabelElementMainForm->geometry().right() < ORVANE->SpeedButtonSpect->x(), caption);
        }
    }

    void maximisedWindowKeepsItsFrameOnTheScreen()
    {
        start();
        ORVANE->show();
        ORVANE->showMaximized();
        // The window system may maximise with a delay, so the state is awaited.
        QTRY_VERIFY(ORVANE->isMaximized());
        ScreenScale = 2.0f;  // the maximised width counts as wider than 1100 px
        LastWindowState = 0;
        ORVANE->TimerVisualControlTimer(ORVANE);
        const QRect area = ORVANE->screen()->availableGeometry();
        QCOMPARE(ORVANE->width(), 1100);
        // frameGeometry() includes the title bar and the border, which height() and pos() of the
        // inner area would not show completely. Top and bottom must both lie within the space the
        // desktop leaves free.
        QVERIFY(ORVANE->frameGeometry().top() >= area.top());
        QVERIFY(ORVANE->frameGeometry().bottom() <= area.bottom());

        // A frame pushed above the screen is stored at the screen's top.
        ORVANE->showNormal();
        // Puts the frame 20 px above the usable area, so a position stored unchanged would fail
        // the checks below.
        ORVANE->move(40, area.top() - 20);
        ORVANE->FormClose(ORVANE);
        registry::Registry reg;
        QVERIFY(reg.openKey(QString::fromLatin1(registry::kProgramKey), false));
        QVERIFY(reg.readInteger(QStringLiteral("TopPos")) >= 0);
        // Not the same as the check for 0: with a bar at the top of the screen the usable area
        // begins below 0, and that is the limit which counts.
        QVERIFY(reg.readInteger(QStringLiteral("TopPos")) >= area.top());
    }

    void compactStartSurvivesTheLayoutCheck()
    {
        start();
        ORVANE->SpeedButton_Small_UpClick(ORVANE);
        ORVANE->FormClose(ORVANE);
        DestroyAllWindows();
        apptest::ResetProgramState();
        start();
        QVERIFY(ORVANE->compactMode());
        // The layout check runs soon after a start and must not take the strip for a window that
        // has to be opened to full height.
        ORVANE->TimerVisualControlTimer(ORVANE);
        QVERIFY(ORVANE->compactMode());
    }

    void settingsButtonAppliesTheLanguageAfterwards()
    {
        start();
        // The call returns while the dialog is still open, so the test can change the language and
        // then close it. The new tool tip shows that closing applies the texts, even when the
        // dialog is rejected.
        ORVANE->SpeedButtonSettingClick(ORVANE);
        QVERIFY(FormSettings->isVisible());
        LanguageGerman = 1;
        FormSettings->reject();
        QCOMPARE(ORVANE->SpeedButtonSelect->toolTip(), QStringLiteral("Elementauswahl/Energien"));
    }

    // The language boxes of the settings dialog: once the dialog closes, the name beside the
    // symbol is in the new language, in a column wide enough for it, and the grid keeps its
    // current element; and back again.
    void languageSwitchRenamesTheElementColumn()
    {
        start();
        QTableView* grid = ORVANE->DBGrid2;
        const QAbstractItemModel* m = grid->model();
        grid->setCurrentIndex(m->index(23, 0));  // Fe
        // The two name columns trade places with the language. In German, column 2 has "Eisen" and
        // column 27 "Iron"; the second step swaps them back.
        const struct {
            bool german;
            const char* name;    // column 2, Fe
            const char* title;   // column 2
            const char* other;   // column 27, Fe
        } steps[] = {{true, "Eisen", "Name", "Iron"}, {false, "Iron", "name", "Eisen"}};
        for (const auto& step : steps) {
            ORVANE->SpeedButtonSettingClick(ORVANE);
            QVERIFY(FormSettings->isVisible());
            (step.german ? FormSettings->CheckBoxGer : FormSettings->CheckBoxEng)->click();
            QCOMPARE(LanguageGerman, step.german ? 1 : 0);
            FormSettings->reject();
            QCOMPARE(m->index(23, 1).data().toString(), QStringLiteral("Fe"));
            QCOMPARE(m->index(23, 2).data().toString(), QString::fromUtf8(step.name));
            QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8(step.title));
            QCOMPARE(m->index(23, 27).data().toString(), QString::fromUtf8(step.other));
            // The columns are filled anew, but the current row must stay on iron.
            QCOMPARE(grid->currentIndex().row(), 23);
            const QFontMetrics fm(grid->font());
            // Strictly wider than the text, so at least one pixel is left over.
            QVERIFY(grid->columnWidth(2) > fm.horizontalAdvance(QString::fromUtf8(step.name)));
        }
    }

    void spectrumButtonSwitchesTheComposerOnOnce()
    {
        start();
        // The first click finds this flag set, hides the element window, goes to compact mode and
        // clears the flag. The second finds it cleared and leaves the window at full size.
        ComposerOnAtStart = 1;
        SimulStartDone = 0;
        ElementSelection->show();
        ORVANE->SpeedButtonSpectClick(ORVANE);
        QVERIFY(ORVANE->compactMode());
        QVERIFY(!ElementSelection->isVisible());
        QCOMPARE(ComposerOnAtStart, std::uint8_t(0));
        ORVANE->SpeedButton_Small_DownClick(ORVANE);
        ORVANE->SpeedButtonSpectClick(ORVANE);
        QVERIFY(!ORVANE->compactMode());
    }

    // With a manual on disk the user is asked: No opens the document, Yes opens the web page as
    // well, Cancel opens neither. Without one there is no question and the web page opens
    // directly. The German program prefers the German manual but takes the English one if it is
    // alone.
    void manualButton_data()
    {
        QTest::addColumn<int>("german");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("web");
        QTest::newRow("English, No") << 0 << QStringList{"Orvane.pdf"} << int(dialogs::Answer::No)
                                     << "Orvane.pdf" << true << false;
        QTest::newRow("English, Yes") << 0 << QStringList{"Orvane.pdf"} << int(dialogs::Answer::Yes)
                                      << "Orvane.pdf" << true << true;
        QTest::newRow("German, only English manual") << 1 << QStringList{"Orvane.pdf"}
                                                     << int(dialogs::Answer::No) << "Orvane.pdf" << true << false;
        QTest::newRow("German") << 1 << QStringList{"Orvane.pdf", "Orvane_ger.pdf"}
                                << int(dialogs::Answer::No) << "Orvane_ger.pdf" << true << false;
        QTest::newRow("no manual") << 0 << QStringList{} << int(dialogs::Answer::No) << "" << false << true;
        QTest::newRow("Cancel") << 0 << QStringList{"Orvane.pdf"} << int(dialogs::Answer::Cancel)
                                << "" << true << false;
    }

    void manualButton()
    {
        QFETCH(int, german);
        QFETCH(QStringList, files);
        QFETCH(int, answer);
        QFETCH(QString, document);
        QFETCH(bool, asked);
        QFETCH(bool, web);
        for (const QString& f : files)
            folder->touch(f);
        start();
        LanguageGerman = german;
        // Queued before the click, because the box is answered inside the handler. In the row
        // without a manual no box appears and the answer is not used.
        responder->push(dialogs::Answer(answer));
        ORVANE->SpeedButtonManualClick(ORVANE);
        QCOMPARE(!responder->shown().empty(), asked);
        // Built in the order of opening, the document first and then the web page, since the lists
        // are compared item by item.
        QStringList expected;
        if (!document.isEmpty())
            expected << folder->path(document);
        if (web)
            expected << WebPage(german != 0, QStringLiteral("manual.html#link2"));
        QCOMPARE(services->opened, expected);
        // The timer runs after every answer but Cancel, also when there was no manual to ask
        // about.
        QCOMPARE(ORVANE->TimerManual->isActive(), answer != int(dialogs::Answer::Cancel));
        ORVANE->TimerManual->stop();
    }

    void manualThatCannotBeOpenedFallsBackToTheWeb()
    {
        folder->touch(QStringLiteral("Orvane.pdf"));
        start();
        // Every attempt is refused: first the document, then the web page that replaces it, and
        // after both the message appears.
        services->accept = false;
        responder->push(dialogs::Answer::No);
        ORVANE->SpeedButtonManualClick(ORVANE);
        QCOMPARE(services->opened.size(), 2);
        QCOMPARE(services->opened[1], WebPage(false, QStringLiteral("manual.html#link2")));
        // The browser refused too: the user is told.
        QCOMPARE(responder->shown().back().text, QStringLiteral("Unable to start web browser!"));
    }

    void webLinksOpenThePagesOfTheLanguage()
    {
        start();
        // Called before the switch, so the English address stands first in the list and the two
        // German ones follow.
        ORVANE->ImageLabel2Click(ORVANE);
        LanguageGerman = 1;
        ORVANE->AdvancedXRaysearch1Click(ORVANE);
        ORVANE->ImageLabel1Click(ORVANE);
        QCOMPARE(services->opened, (QStringList{WebPage(false, QStringLiteral("search.html")),
                                                WebPage(true, QStringLiteral("search.html")),
                                                WebPage(true, QStringLiteral("websearch.html"))}));
        // The web label switches site every tenth tick and opens the site it shows.
        const QString first = ORVANE->LabelWWW->text();
        // Nine ticks leave the label as it is; the tenth changes it.
        for (int i = 0; i < 9; ++i)
            ORVANE->TimerLogoTimer(ORVANE);
        QCOMPARE(ORVANE->LabelWWW->text(), first);
        ORVANE->TimerLogoTimer(ORVANE);
        QVERIFY(ORVANE->LabelWWW->text() != first);
        ORVANE->LabelWWWClick(ORVANE);
        // The click must open the site the label shows now, so the target is worked out from the
        // label's own state.
        QCOMPARE(services->opened.back(), WebLabelTarget(ORVANE->WebLabelGerman));
    }

    void windowPictureToFileAndClipboard()
    {
        start();
        ORVANE->show();
        // The rectangle is given in screen coordinates, so the corner of the window is converted
        // first.
        const QPoint origin = ORVANE->mapToGlobal(QPoint(0, 0));
        // Left and right are equal, so the picture would have no width: the call returns false and
        // writes no file.
        QVERIFY(!CopyFormImageToClipboard(ORVANE, origin.x(), origin.y(), origin.x(), origin.y() + 10,
                                          true, QStringLiteral("pse.bmp")));
        QVERIFY(!QFile::exists(folder->path(QStringLiteral("pse.bmp"))));
        // The second corner is not part of the picture: from x to x + 100 and y to y + 20 gives
        // 100 by 20 pixels.
        QVERIFY(CopyFormImageToClipboard(ORVANE, origin.x(), origin.y(), origin.x() + 100,
                                         origin.y() + 20, true, QStringLiteral("pse.bmp")));
        QFile bmp(folder->path(QStringLiteral("pse.bmp")));
        QVERIFY(bmp.open(QIODevice::ReadOnly));
        // A BMP file begins with these two letters, so this tells the format from the content and
        // not from the name.
        QCOMPARE(bmp.read(2), QByteArray("BM"));
        const QImage image(folder->path(QStringLiteral("pse.bmp")));
        QCOMPARE(image.size(), QSize(100, 20));
    }

    // Goes through the main views in one run and takes a picture of each. The order matters, as
    // every step starts from the view the one before has left.
    void pictures()
    {
        start();
        ORVANE->show();
        ORVANE->resize(760, 424);
        clickRow(26);
        shot(ORVANE, QStringLiteral("main_english.png"));
        LanguageGerman = 1;
        ORVANE->ApplyLanguageTexts();
        shot(ORVANE, QStringLiteral("main_german.png"));
        ORVANE->SpeedButton_Small_UpClick(ORVANE);
        QVERIFY(ORVANE->height() < 100);
        shot(ORVANE, QStringLiteral("main_compact.png"));
        ORVANE->SpeedButton_Small_DownClick(ORVANE);
        ORVANE->EditClick(ORVANE);
        shot(ORVANE, QStringLiteral("main_edit.png"));
        ORVANE->Iconbar1Click(ORVANE);
        shot(FormAdjust, QStringLiteral("adjust.png"));
        // Shown by hand, so that the picture contains this label too.
        StartForm->LabelChangedDatabase->show();
        StartForm->show();
        shot(StartForm, QStringLiteral("start.png"));
        // Two steps lead from the edit view over the second table back to the read-only grid
        // before the banner is shown.
        ORVANE->EditClick(ORVANE);
        ORVANE->EditClick(ORVANE);
        // Calls the handler in place of the stopped timer; it makes the banner panel visible.
        ORVANE->TimerStartTimer(ORVANE);
        QVERIFY(!ORVANE->Panel_2_0->isHidden());
        shot(ORVANE, QStringLiteral("banner.png"));
    }
};

QTEST_MAIN(MainWindowViewsTest)
#include "main_window_views_qtest.moc"
