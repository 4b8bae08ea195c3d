// The periodic chart window: selecting an element in normal and host mode, the disabled
// buttons, label fonts, stored position, activation texts, the result labels with their
// pie and bar charts, and the picture for the host.
#include "chart/TElementChart.h"

#include "chart_fixture.h"
#include "chart/external_control.h"
#include "elements/TElementSelection.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "platform/ini.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

using charttest::Program;

namespace {

// Reads the colour from the button's palette, so a test sees what is painted and not just the
// number GetElementColour returns. Colour numbers hold red in the low byte: 255 is shown as
// QColor(255, 0, 0).
QColor shownColour(int z)
{
    return ElementChart->Element[z]->palette().color(QPalette::Active, QPalette::ButtonText);
}

// Sends a press and release through Qt's event handling, so the signal connection is tested along
// with the handler. Qt emits no click for a disabled button, so this suits the elements 3 to 95.
void click(int z)
{
    QTest::mouseClick(ElementChart->Element[z], Qt::LeftButton);
}

}  // namespace

// Each test makes its own Program before it touches ElementChart and the other global windows.
// Some plain globals, such as SimulationFromChart and ChartPickRow, are set back by hand at the
// end of the tests that change them.
class ChartWindowTest : public QObject {
    Q_OBJECT

private slots:
    // In normal mode a click clears earlier marks, marks the clicked element and passes the choice
    // to the element window, the main window and the current record. A different element is marked
    // beforehand so that the clearing can be seen.
    void clickingIronOpensItEverywhereAndMarksItAlone()
    {
        Program p;
        // The element data come from these tables. Stopping here names the missing ones in the
        // failure text instead of leaving a later comparison to fail with odd values.
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        ElementChart->show();
        // Both are shown first; otherwise the checks that the click hides them would pass without
        // the click doing anything.
        ElementChart->LabelK->show();
        ElementChart->PanelOverlap->show();
        // 57600 is 0x00E100, a green. Molybdenum serves as the earlier mark that the click on iron
        // has to remove.
        ElementChart->SetElementColour(QStringLiteral("42"), 57600);
        click(26);
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("26"));
        QVERIFY(ElementSelection->isVisible());
        QCOMPARE(ElementSelection->AtNumber->text(), QStringLiteral("26"));
        QCOMPARE(shownColour(26), QColor(255, 0, 0));
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("42")), TElementChart::kColourUnmarked);
        // The palette is checked as well as the stored value: an unmarked button goes back to
        // blue.
        QCOMPARE(shownColour(42), QColor(0, 0, 255));
        QVERIFY(ElementChart->LabelK->isHidden());
        QVERIFY(ElementChart->PanelOverlap->isHidden());
        QCOMPARE(FirstSelection, byte_flag(0));
        QCOMPARE(ORVANE->currentRecordField(0), QStringLiteral("26"));
        QCOMPARE(ORVANE->LabelElementMainForm->text(), QStringLiteral("26  Fe"));
        QCOMPARE(ImportElementNumber, QString());
        // The responder collects the messages the program shows, so an empty list means the click
        // ran through without one.
        QVERIFY(p.responder.shown().empty());
    }

    // Two clicks with the element window left open. The second must load the new element's data
    // into the window, not only its number.
    void clickRefreshesTheOpenElementWindow()
    {
        Program p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        // Finds a label by its object name. A missing label gives an empty text, so the comparison
        // fails in the normal way instead of following a null pointer.
        const auto label = [](const char* name) {
            auto* l = ElementSelection->findChild<QLabel*>(QString::fromLatin1(name));
            return l ? l->text() : QString();
        };
        ElementChart->show();
        click(26);
        QVERIFY(ElementSelection->isVisible());
        QCOMPARE(label("ElementSymbol"), QStringLiteral("Fe"));
        // The element window stays open; the click on gold must not leave iron's data
        // under gold's number until the user clicks into the window.
        click(79);
        // The number alone would pass even with iron's data still shown, so the symbol and a line
        // energy are compared too. 9.713 is the L alpha 1 energy of gold in keV.
        QCOMPARE(ElementSelection->AtNumber->text(), QStringLiteral("79"));
        QCOMPARE(label("ElementSymbol"), QStringLiteral("Au"));
        QCOMPARE(label("L_ALPHA1"), QStringLiteral("9.713"));
    }

    // In host mode a click is written to the control file instead of opening the element window.
    // The chart remembers the colour the clicked element had before and puts it back at the next
    // click.
    void hostModeReportsTheClickAndRestoresTheEarlierMark()
    {
        Program p;
        // The mode is set directly, so no timer tick and no takeover of a control file is needed
        // for this test.
        ExternalControlMode = 1;
        ElementChart->SetElementColour(QStringLiteral("26"), 57600);  // a host series mark
        ElementChart->SetElementColour(QStringLiteral("29"), 4227327);
        {
            // The file has to exist before the click, because a click writes only to a control
            // file that is already there. The enclosing block closes it, so its text is on disk
            // when the click handler works on it.
            QFile ctrFile(p.folder.path(QStringLiteral("orvane.ctr")));
            QVERIFY(ctrFile.open(QIODevice::WriteOnly));
            ctrFile.write("[Data]\r\nStart=new\r\n");
        }
        click(26);
        // The file is opened only after the click, so the object reads what the click has written.
        const orvane::ini::IniFile ctr(p.folder.path(QStringLiteral("orvane.ctr")));
        QCOMPARE(ctr.readString(QStringLiteral("PSESet"), QStringLiteral("New"), {}), QStringLiteral("yes"));
        QCOMPARE(ctr.readString(QStringLiteral("PSESet"), QStringLiteral("Element"), {}), QStringLiteral("26"));
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 255);
        QVERIFY(!ElementSelection->isVisible());
        // The host re-marks the chart; the next click still gives Fe its colour from before
        // its own click.
        ElementChart->SetElementColour(QStringLiteral("26"), 16711935);
        click(29);
        // Iron's colour runs through 57600, then 255 by its own click, then 16711935 from the
        // host, and back to 57600 when copper is clicked. The value remembered at the click wins
        // over the later mark.
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 57600);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("29")), 255);
        // A new IniFile is made for this check, so it reads the file as it stands after the second
        // click.
        QCOMPARE(orvane::ini::IniFile(p.folder.path(QStringLiteral("orvane.ctr")))
                     .readString(QStringLiteral("PSESet"), QStringLiteral("Element"), {}),
                 QStringLiteral("29"));
        // The host has ended the exchange and removed its file: a click marks the chart but
        // does not bring the file back.
        QVERIFY(QFile::remove(p.folder.path(QStringLiteral("orvane.ctr"))));
        // Zinc is still marked although there is no file to report to: marking does not depend on
        // the report.
        click(30);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("30")), 255);
        QVERIFY(!QFile::exists(p.folder.path(QStringLiteral("orvane.ctr"))));
    }

    // Each colour call is kept in a log. Without a limit the log would grow for as long as a host
    // keeps marking, so old entries have to go while the current colours stay right.
    void colourLogStaysBoundedWithoutResets()
    {
        // A host that only marks (series and element requests) never resets the chart.
        Program p;
        // Starts from a known state; no further reset follows, so the loop alone must keep the log
        // within its limit.
        ElementChart->ResetElementColours();
        // The remainder runs from 0 to 92, so the keys cover 3 to 95, which are the elements that
        // accept a mark.
        for (int i = 0; i < 20000; ++i)
            ElementChart->SetElementColour(QString::number(3 + i % 93), i);
        QVERIFY(ElementChart->colourCalls().size() <= 4096);
        // The newest entry must survive the trimming, so the log drops entries from its old end.
        QCOMPARE(ElementChart->colourCalls().back().colour, 19999);
        // 19999 % 93 is 4, so the last call marked element 7. Its colour is still right although
        // far more calls were made than the log holds.
        QCOMPARE(ElementChart->GetElementColour(QString::number(3 + 19999 % 93)), 19999);
    }

    // The shortcut takes the current element, opens its element window and shows the spectrum with
    // both spectrum buttons down.
    void simulationShortcutOpensTheSpectrumOfTheGridElement()
    {
        Program p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        // Set to 1 beforehand, so that the 0 checked below can only come from the shortcut.
        ImmediateRecompute = 1;
        // The box must be enabled and unticked here: the click on copper further down may tick it
        // only when it is enabled.
        SpecSetting->CheckBoxOverlap->setEnabled(true);
        SpecSetting->CheckBoxOverlap->setChecked(false);
        ElementChart->SpeedButtonSimulationClick();
        QCOMPARE(SimulationFromChart, std::uint8_t(1));
        QVERIFY(SpectDisplay->BtnSpectra->isChecked());
        QVERIFY(SpectDisplay->BtnBrems->isChecked());
        QVERIFY(SpectDisplay->isVisible());
        QCOMPARE(ImmediateRecompute, std::uint8_t(0));
        QVERIFY(ElementSelection->isVisible());
        // The shortcut marks the current element just as a click would; 255 is the colour of a
        // selected element.
        QCOMPARE(ElementChart->GetElementColour(CurrentAtomicNumber), 255);
        // A chart click ticks the simulation control's overlap box when it may.
        click(29);
        QVERIFY(SpecSetting->CheckBoxOverlap->isChecked());
        // This global would otherwise still be set when the next test clicks an element.
        SimulationFromChart = 0;
    }

    // A pick for the composer: the element goes into the pick row, nothing is marked or
    // reset, the chart closes and the composer must normalise again.
    void chartPickHandsTheElementToTheComposer()
    {
        Program p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        // The engine data are written first and then loaded from what was written, so the order
        // matters. Both calls must return 0 before the pick can be tested.
        QCOMPARE(ElementSelection->WriteEngineDataBase(), 0);
        QCOMPARE(ElementSelection->LoadDataForEngine(), 0);
        SpecComposer->show();
        // The three buttons are enabled by hand, so finding them disabled later shows that the
        // pick did it.
        for (QPushButton* b : {SpecComposer->BitBtnCalc, SpecComposer->BitBtnMDL, SpecComposer->ButtonLMShow})
            b->setEnabled(true);
        ElementChart->show();
        ElementChart->SetElementColour(QStringLiteral("42"), 57600);
        // Together with the mark on molybdenum this count shows that a pick leaves the chart
        // alone: an ordinary click would reset the colours and raise it.
        const int resets = ElementChart->resetCount();
        // The row is set before the pending flag, which turns the next click into a pick for that
        // row.
        ChartPickRow = 3;
        ChartPickPending = 1;
        click(26);
        // The pick writes the symbol "Fe" into column 1, not the atomic number; the number goes to
        // ChartPickedZ.
        QCOMPARE(SpecComposer->Grid->item(3, 1)->text(), QStringLiteral("Fe"));
        QCOMPARE(ChartPickedZ, 26);
        // The flag is cleared by the pick itself, so one request takes exactly one click.
        QCOMPARE(ChartPickPending, std::uint8_t(0));
        QCOMPARE(ElementChart->resetCount(), resets);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), TElementChart::kColourUnmarked);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("42")), 57600);
        QVERIFY(ElementChart->isHidden());
        QVERIFY(!SpecComposer->BitBtnCalc->isEnabled());
        QVERIFY(!SpecComposer->BitBtnMDL->isEnabled());
        QVERIFY(!SpecComposer->ButtonLMShow->isEnabled());
        // The element window still opens first, and the next click selects as usual.
        QVERIFY(ElementSelection->isVisible());
        // The pick closed the chart, so it has to be shown again before the next mouse click.
        ElementChart->show();
        click(29);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("29")), 255);
        // The click on copper was an ordinary selection: the row picked before keeps iron.
        QCOMPARE(SpecComposer->Grid->item(3, 1)->text(), QStringLiteral("Fe"));
        // Puts the global pick row back for the tests that follow.
        ChartPickRow = 1;
    }

    // From all buttons up, the shortcut runs each button's handler, opens the control
    // window and switches every artefact on.
    void simulationShortcutRunsTheButtonHandlers()
    {
        // This test differs from the shortcut test above in its starting point: the buttons are up
        // and their dependent controls locked, so the work of the handlers can be seen.
        Program p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        SpectDisplay->BtnSpectra->setChecked(false);
        // setChecked does not emit clicked, so the handler is called by hand to bring the
        // dependent controls into the state that belongs to the raised button.
        SpectDisplay->BtnSpectraClick(SpectDisplay);
        SpectDisplay->BtnBrems->setChecked(false);
        SpectDisplay->BtnBremsClick(SpectDisplay);
        // These checks secure the starting state. If the controls were already enabled, the checks
        // after the shortcut would prove nothing.
        QVERIFY(!SpectDisplay->EditFWHM->isEnabled());
        QVERIFY(!SpectDisplay->ButtonScaleDown->isEnabled());
        QVERIFY(!SpecSetting->CheckBoxAllArtefacts->isChecked());
        ImmediateRecompute = 1;
        ElementChart->SpeedButtonSimulationClick();
        QVERIFY(SpectDisplay->EditFWHM->isEnabled());
        QVERIFY(SpectDisplay->ButtonScaleDown->isEnabled());
        QVERIFY(SpectDisplay->BtnSettings->isChecked());
        QVERIFY(SpecSetting->isVisible());
        QVERIFY(SpecSetting->CheckBoxAllArtefacts->isChecked());
        // Switching on all artefacts ticks the four single boxes and also locks them, so none can
        // be changed while the common box is on.
        for (QCheckBox* b : {SpecSetting->CheckBoxNoise, SpecSetting->CheckBoxEscape, SpecSetting->CheckBoxShelf,
                             SpecSetting->CheckBoxTail}) {
            QVERIFY(b->isChecked());
            QVERIFY(!b->isEnabled());
        }
        // "Fe 20/0a" and the title's blanks: the artefact letter ends the text.
        QVERIFY2(SpectDisplay->Series[0]->name().trimmed().endsWith(QLatin1Char('a')),
                 qPrintable(SpectDisplay->Series[0]->name()));
        QCOMPARE(ImmediateRecompute, std::uint8_t(0));
        SimulationFromChart = 0;
    }

    // Runs with 1 first and then 0 on the same window, so the label has to appear and also
    // disappear again.
    void oxideLabelFollowsTheHostRequest()
    {
        Program p;
        for (std::uint8_t oxygen : {std::uint8_t(1), std::uint8_t(0)}) {
            SimulOxygen = oxygen;
            ElementChart->FormActivate(ElementChart);
            // isHidden tells the label's own state. The test does not show the chart, and
            // isVisible would be false for a child of a hidden window in either case.
            QCOMPARE(ElementChart->LabelKindO->isHidden(), oxygen == 0);
        }
    }

    void buttonsBeyondAmericiumAreShownDisabled()
    {
        Program p;
        const char* symbols[] = {"Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Ku", "Bo"};
        // The symbol list starts at element 96, so index z - 96 gives 0 for Cm and 9 for Bo.
        for (int z = 96; z <= 105; ++z) {
            QCOMPARE(ElementChart->Element[z]->text(), QString::fromLatin1(symbols[z - 96]));
            QVERIFY(!ElementChart->Element[z]->isEnabled());
            QCOMPARE(ElementChart->Number[z]->text(), QString::number(z));
        }
        // The enabled range has its lower edge between 2 and 3: hydrogen and helium are shown but
        // cannot be chosen.
        QVERIFY(!ElementChart->Element[1]->isEnabled());
        QVERIFY(!ElementChart->Element[2]->isEnabled());
        QVERIFY(ElementChart->Element[3]->isEnabled());
        // The cell of element 104 starts at 128, 248. The button begins 2 pixels further right and
        // is 38 wide, which keeps the cell's right edge; the number sits another 2 pixels in and 2
        // down.
        QCOMPARE(ElementChart->Element[104]->geometry(), QRect(130, 248, 38, 40));
        QCOMPARE(ElementChart->Number[104]->pos(), QPoint(132, 250));
        // Keys outside 3..95 mark nothing.
        ElementChart->SetElementColour(QStringLiteral("96"), 255);
        ElementChart->SetElementColour(QStringLiteral("1"), 255);
        // Reading a colour for a key below the range gives 0 instead of reaching into the table of
        // marks.
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("2")), 0);
        QCOMPARE(shownColour(96), QColor(0, 0, 255));
        QCOMPARE(shownColour(1), QColor(0, 0, 255));
    }

    // Mode 1 uses smaller fonts and lifts the number labels by 2 pixels. The lift must not add up,
    // since the fonts can be applied more than once.
    void smallFontsRaiseTheNumbersOnce()
    {
        Program p;
        // Taken before the first change, so both later positions are measured from the original
        // place.
        const QPoint start = ElementChart->Number[26]->pos();
        QCOMPARE(ElementChart->Element[26]->font().pointSize(), 14);
        ElementChart->ApplyLabelFonts(1);
        ElementChart->ApplyLabelFonts(1);
        // Two calls have been made, yet the label stands 2 pixels higher and not 4.
        QCOMPARE(ElementChart->Number[26]->pos(), start - QPoint(0, 2));
        QCOMPARE(ElementChart->Element[26]->font().pointSize(), 12);
        QCOMPARE(ElementChart->Number[26]->font().pointSize(), 7);
        QCOMPARE(ElementChart->Number[26]->font().family(), QStringLiteral("Arial Unicode MS"));
        ElementChart->ApplyLabelFonts(0);
        QCOMPARE(ElementChart->Element[105]->font().pointSize(), 14);
        QCOMPARE(ElementChart->Number[26]->font().pointSize(), 8);
        QCOMPARE(ElementChart->Number[26]->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(ElementChart->LabelKind->font().pointSize(), 8);
        // Going back to mode 0 restores the font sizes and families but leaves the label raised.
        QCOMPARE(ElementChart->Number[26]->pos(), start - QPoint(0, 2));
    }

    void positionIsStoredAtCloseAndReadAtCreation()
    {
        // The second argument holds back the start of the program, so a position can be stored
        // before the windows are created by start().
        Program p(true, false);
        QVERIFY(orvane::registry::writeWindowPosition(QStringLiteral("PChart"), 23, 77));
        p.start();
        QCOMPARE(ElementChart->pos(), QPoint(23, 77));
        ElementChart->show();
        ElementChart->LabelKind->show();
        ElementChart->LabelAnalysisType->show();
        ElementChart->move(140, 90);
        ActiveFormCode = 2;
        // Closing stores the place the window was moved to, hides the two result labels and clears
        // the code of the active window, which was set to 2 above to make that visible.
        ElementChart->close();
        QCOMPARE(ActiveFormCode, 0);
        QVERIFY(ElementChart->LabelKind->isHidden());
        QVERIFY(ElementChart->LabelAnalysisType->isHidden());
        const auto stored = orvane::registry::readWindowPosition(QStringLiteral("PChart"));
        QVERIFY(stored.has_value());
        // The pair holds left and then top, in the order passed to writeWindowPosition and move.
        QCOMPARE(*stored, std::make_pair(140, 90));
    }

    // Goes through three activations of one window: English with the element window open, German
    // with it closed, and host mode. The texts are set anew each time, so a change of language or
    // mode shows at the next activation.
    void activationTextsAndShortcuts()
    {
        Program p;
        CreditLineText = QStringLiteral("credit line");
        ElementSelection->show();
        ElementChart->FormActivate();
        QCOMPARE(ActiveFormCode, 2);
        QCOMPARE(ElementChart->windowTitle(), QStringLiteral("Orvane (Periodic System of Elements)"));
        QCOMPARE(ElementChart->Label->text(), QStringLiteral("credit line"));
        // The list button depends on the element window: it is hidden while that window is open
        // and comes back below once it is closed.
        QVERIFY(ElementChart->SpeedButtonCallList->isHidden());
        QVERIFY(!ElementChart->SpeedButtonSimulation->isHidden());
        QCOMPARE(ElementChart->SpeedButtonSimulation->toolTip(), ORVANE->SpeedButtonSpect->toolTip());
        QCOMPARE(ElementChart->LabelK->text(), QStringLiteral("K-overlaps"));
        QCOMPARE(ElementChart->SpeedButtonReport->toolTip(),
                 QStringLiteral("... an image copy of this table into clip-board"));

        LanguageGerman = 1;
        ElementSelection->hide();
        ElementChart->FormActivate();
        QCOMPARE(ElementChart->windowTitle(), QStringLiteral("Orvane (Periodensystem der Elemente)"));
        QCOMPARE(ElementChart->LabelAll->text(), QStringLiteral(" mit allen Linien"));
        QCOMPARE(ElementChart->LabelM->text(), QStringLiteral("M-Überlagerung"));
        QVERIFY(!ElementChart->SpeedButtonCallList->isHidden());

        ExternalControlMode = 1;
        ElementChart->FormActivate();
        // The element window is still closed here, so it is host mode alone that hides the list
        // button.
        QVERIFY(ElementChart->SpeedButtonCallList->isHidden());
        QVERIFY(ElementChart->SpeedButtonSimulation->isHidden());
        QCOMPARE(ElementChart->LabelK->text(), QStringLiteral("K-shell quantif."));
        QCOMPARE(ElementChart->LabelL->text(), QStringLiteral("L-shell quantif."));
        QCOMPARE(ElementChart->LabelM->text(), QStringLiteral("M-shell quantif."));
        // The credit line is a global text and would otherwise appear in later tests.
        CreditLineText.clear();
    }

    // Covers the four pairs of language and destination, since both decide the wording of the
    // hint.
    void reportHintFollowsLanguageAndReportProgram_data()
    {
        QTest::addColumn<int>("german");
        QTest::addColumn<int>("reportProgram");
        QTest::addColumn<QString>("hint");
        QTest::newRow("English, clipboard") << 0 << 0 << QStringLiteral("... an image copy of this table into clip-board");
        QTest::newRow("German, clipboard") << 1 << 0 << QStringLiteral("... eine Bild-Kopie des PSE in den Zwischenspeicher");
        QTest::newRow("English, report") << 0 << 1 << QStringLiteral("... this table into Quellix report");
        QTest::newRow("German, report") << 1 << 1 << QStringLiteral("... das PSE in den Quellix-Report");
    }
    void reportHintFollowsLanguageAndReportProgram()
    {
        QFETCH(int, german);
        QFETCH(int, reportProgram);
        QFETCH(QString, hint);
        Program p;
        LanguageGerman = german;
        orvane::extctl::QuellixEnabled = reportProgram;
        ElementChart->FormActivate();
        // Set back before the comparison, because a failing QCOMPARE leaves the function at once
        // and the flag would stay on for the next row.
        orvane::extctl::QuellixEnabled = 0;
        QCOMPARE(ElementChart->SpeedButtonReport->toolTip(), hint);
    }

    // A result goes three ways: as a text under the symbol, and as a point in the bar series and
    // the pie series. The label keeps the host's text, while the points hold the number read from
    // it.
    void resultsShowUnderTheSymbolsAndInBothCharts()
    {
        Program p;
        ElementChart->show();
        for (int z = 3; z <= 95; ++z)
            QVERIFY(ElementChart->Conc[z]->isHidden());
        // This hides the labels only. It does not remove points, as the continued X values further
        // down show.
        ElementChart->HideConcentrations();
        ElementChart->ShowConcentration(QStringLiteral("26"), QStringLiteral("12.5"));
        ElementChart->ShowConcentration(QStringLiteral("29"), QStringLiteral("87,5"));
        QCOMPARE(ElementChart->Conc[26]->text(), QStringLiteral("12.5"));
        // The label keeps the comma as it was sent; the series below holds the same result as
        // 87.5.
        QCOMPARE(ElementChart->Conc[29]->text(), QStringLiteral("87,5"));
        QVERIFY(ElementChart->Conc[26]->isVisible());
        QVERIFY(ElementChart->Conc[30]->isHidden());
        // Iron's cell starts at 288, 128. The result label is placed 8 pixels in and 28 down,
        // which gives 296, 156.
        QCOMPARE(ElementChart->Conc[26]->geometry(), QRect(296, 156, 23, 10));
        for (const auto* series : {&ElementChart->Series1, &ElementChart->PieSeries1}) {
            QCOMPARE(series->size(), size_t(2));
            QCOMPARE((*series)[0].x, 0.0);
            QCOMPARE((*series)[1].x, 1.0);
            QCOMPARE((*series)[0].value, 12.5);
            QCOMPARE((*series)[1].value, 87.5);
            QCOMPARE((*series)[0].label, QStringLiteral("Fe"));
            QCOMPARE((*series)[1].label, QStringLiteral("Cu"));
        }
        QCOMPARE(ElementChart->ChartBars->plottableCount(), 2);
        // A second result without a reset continues the X values.
        ElementChart->HideConcentrations();
        QVERIFY(ElementChart->Conc[26]->isHidden());
        // Element 99 has no label on the chart and "x" is no number, yet the point is still added.
        // It takes X 2, value 0 and an empty label.
        ElementChart->ShowConcentration(QStringLiteral("99"), QStringLiteral("x"));
        QCOMPARE(ElementChart->Series1.size(), size_t(3));
        QCOMPARE(ElementChart->Series1[2].x, 2.0);
        QCOMPARE(ElementChart->Series1[2].value, 0.0);
        QCOMPARE(ElementChart->Series1[2].label, QString());
        // Unlike HideConcentrations this empties the series and sets the count to 0, so the next
        // result would start at X 0 again.
        ElementChart->ClearResults();
        QCOMPARE(ElementChart->ResultPointCount, 0);
        QVERIFY(ElementChart->PieSeries1.empty());
    }

    // The two charts share one place, so opening one closes the other. The scale set with the spin
    // button lasts only until the bars are hidden.
    void pieAndBarsToggleAndTheSpinButtonScales()
    {
        Program p;
        ElementChart->show();
        ElementChart->ShowConcentration(QStringLiteral("26"), QStringLiteral("12.5"));
        ElementChart->ShowConcentration(QStringLiteral("29"), QStringLiteral("87.5"));
        ElementChart->SpeedButtonPieClick();
        QVERIFY(ElementChart->ChartPie->isVisible());
        ElementChart->SpeedButtonBarsClick();
        QVERIFY(ElementChart->ChartBars->isVisible());
        QVERIFY(ElementChart->ChartPie->isHidden());
        // Kept as the base for the later factors. It has to reach at least the largest value,
        // 87.5, or that bar would be cut off.
        const double automatic = ElementChart->ChartBars->yAxis->range().upper;
        QVERIFY(automatic >= 87.5);
        QTest::mouseClick(ElementChart->BarsSpinButtonDown, Qt::LeftButton);
        QTest::mouseClick(ElementChart->BarsSpinButtonDown, Qt::LeftButton);
        // Each press of the down half doubles the maximum, so two give four times; the up half
        // then halves it to twice the automatic value.
        QCOMPARE(ElementChart->ChartBars->yAxis->range().upper, automatic * 4);
        ElementChart->BarsSpinButtonUpClick();
        QCOMPARE(ElementChart->ChartBars->yAxis->range().upper, automatic * 2);
        ElementChart->SpeedButtonBarsClick();  // hides
        QVERIFY(ElementChart->ChartBars->isHidden());
        QVERIFY(ElementChart->ChartPie->isHidden());
        ElementChart->SpeedButtonBarsClick();  // shows, automatic again
        QCOMPARE(ElementChart->ChartBars->yAxis->range().upper, automatic);
    }

    // The destination depends on the text of the report button, and the part that is pictured
    // depends on whether a chart is open.
    void pictureGoesToPseBmpOrTheClipboard()
    {
        Program p;
        ElementChart->show();
        ElementChart->ShowConcentration(QStringLiteral("26"), QStringLiteral("12.5"));
        // Shown first, because the report click must hide these buttons so that they do not appear
        // in the picture.
        for (QToolButton* b : {ElementChart->SpeedButtonReport, ElementChart->SpeedButtonPie,
                               ElementChart->SpeedButtonBars})
            b->show();
        ElementChart->SpeedButtonReportClick();
        const QImage whole(p.folder.path(QStringLiteral("pse.bmp")));
        // With no chart open the whole client area of 735 by 390 is pictured.
        QCOMPARE(whole.size(), QSize(735, 390));
        QVERIFY(ElementChart->SpeedButtonReport->isHidden());
        QVERIFY(ElementChart->SpeedButtonPie->isHidden());
        QVERIFY(ElementChart->SpeedButtonBars->isHidden());

        // Removed so that the last check can tell whether the second click wrote the file again.
        QFile::remove(p.folder.path(QStringLiteral("pse.bmp")));
        // The text "Copy" sends the picture to the clipboard instead of pse.bmp. A host request
        // with NoQuellix=1 sets the same text.
        ElementChart->SpeedButtonReport->setText(QStringLiteral("Copy"));
        ElementChart->SpeedButtonBarsClick();
        QGuiApplication::clipboard()->clear();
        ElementChart->SpeedButtonReportClick();
        // Only the open bar chart is pictured this time, which explains the smaller size. The
        // clipboard was cleared just before, so the image comes from this click.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(473, 345));
        QVERIFY(!QFile::exists(p.folder.path(QStringLiteral("pse.bmp"))));
    }

    void pictureOfTheChartWithResults()
    {
        Program p;
        ElementChart->show();
        ElementChart->FormActivate();
        ElementChart->HideConcentrations();
        const std::pair<const char*, const char*> result[] = {
            {"26", "68.2"}, {"24", "18.1"}, {"28", "9.6"}, {"25", "1.4"}, {"14", "0.5"}, {"42", "2.2"}};
        for (const auto& [z, v] : result)
            ElementChart->ShowConcentration(QString::fromLatin1(z), QString::fromLatin1(v));
        for (QLabel* l : {ElementChart->LabelKind, ElementChart->LabelKind2, ElementChart->LabelKind3})
            l->show();
        // Pictures are saved only when this variable names a folder; a normal run writes none and
        // just checks that the results are shown.
        const QString out = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
        if (!out.isEmpty()) {
            ElementChart->grab().save(out + QStringLiteral("/chart_results.png"));
            ElementChart->SpeedButtonPieClick();
            ElementChart->grab().save(out + QStringLiteral("/chart_pie.png"));
            // Hides the pie as it shows the bars, so the third picture holds the bar chart alone.
            ElementChart->SpeedButtonBarsClick();
            ElementChart->grab().save(out + QStringLiteral("/chart_bars.png"));
        }
        QVERIFY(ElementChart->Conc[26]->isVisible());
    }
};

// Makes the application object and runs the private slots as tests. The moc file is included after
// it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(ChartWindowTest)
#include "chart_window_qtest.moc"
