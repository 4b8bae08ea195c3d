// Host control of a program started with orvane.ctr in its folder: a request to mark
// elements colours them on the chart and is answered Start=no, an energy request runs the
// line search, and bad requests are refused cleanly.
#include "chart/TElementChart.h"

#include "chart/external_control.h"
#include "chart_fixture.h"
#include "elements/TElementSelection.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TOverlapShow.h"
#include "chart/TScratchPad.h"
#include "elements/TFormSelectEditMosely.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpectDisplay.h"
#include "platform/ini.h"
#include "platform/registry.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

using charttest::PluginProgram;
using charttest::Program;
namespace ec = orvane::extctl;

namespace {

// A "PSE2" request of the given entries: (element text, series, concentration text).
QByteArray Pse2Request(const std::vector<std::array<const char*, 3>>& entries, const char* concKind = "mass")
{
    // The text starts with a QByteArray so that + joins texts; two plain literals could not be
    // added. The count always agrees with the list, so a test that needs a wrong count writes its
    // request itself.
    QByteArray text = QByteArray("[Flags]\nRunning=yes\nConcKind=") + concKind +
                      "\n[Handles]\nStart=new\nFunction=PSE2\nNoQuellix=1\nNrElements=" +
                      QByteArray::number(static_cast<int>(entries.size())) + "\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        // The keys in the file count from 1: the entry at index 0 becomes Element1, Series1 and
        // Conc1.
        const QByteArray k = QByteArray::number(static_cast<int>(i + 1));
        text += "Element" + k + "=" + entries[i][0] + "\nSeries" + k + "=" + entries[i][1] + "\nConc" + k + "=" +
                entries[i][2] + "\n";
    }
    return text;
}

// A cell without an item reads as empty text, so the tests can treat unset and cleared cells
// alike. Row 0 holds the headings, so the elements start at row 1.
QString ComposerCell(int row, int column)
{
    const QTableWidgetItem* item = SpecComposer->Grid->item(row, column);
    return item ? item->text() : QString();
}

// The worked example of a detection-limit request: Fe K at 6.4 keV in an EPMA spectrum.
QByteArray MdlRequest(const char* extra = "")
{
    // The extra lines come last and therefore fall into the [Handles] section. Tests that need
    // another value replace it in the finished text.
    return QByteArray("[Flags]\nRunning=yes\nResultType=1\n[Handles]\nStart=new\nFunction=MDL\nNrElements=1\n"
                      "SL=2.54\nSA=3025\nConversion=0.01\nSpecName=steel 4711\nElement1=26\nSeriesElement1=1\n"
                      "MDLLineEnergy1=6.4\nMDLAlphaCounts1=10000\nMDLChannelContent1=1000\nMDLBackgrContent1=200\n"
                      "Conc1=10\n") + extra;
}

}  // namespace

// The usual path of a test is a first tick that takes the control file over, then a request
// written with Start=new, then a second tick that serves it and answers Start=no. Ticks are called
// by hand, so nothing depends on the real timer.
class ExternalControlTest : public QObject {
    Q_OBJECT

private slots:
    // Before the tick only PluginStart is set. The tick itself enters host mode and claims the
    // file by writing Running=yes, which another instance then finds on its own first tick.
    void firstTickTakesTheFileOver()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        QCOMPARE(PluginStart, byte_flag(1));
        p.tick();
        QCOMPARE(ExternalControlMode, byte_flag(1));
        QCOMPARE(PluginMode, byte_flag(1));
        QCOMPARE(p.read("Flags", "Running"), QStringLiteral("yes"));
        QCOMPARE(ORVANE->windowTitle(), QStringLiteral("Orvane (plugin)"));
        // From the takeover on, the file is looked at once a second.
        QCOMPARE(ORVANE->TimerExternControl->interval(), 1000);
    }

    // The series number picks the colour of the mark, and the answer Start=no keeps the request
    // from being served twice.
    void markElementsColoursThemAndAnswers()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\nNrElements=3\nNoQuellix=1\n"
                       "Element1=26\nSeriesElement1=1\nElement2=28\nSeriesElement2=2\n"
                       "Element3=79\nSeriesElement3=3\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QVERIFY(ElementChart->isVisible());
        // Series 1 is green, 2 is magenta and 3 is orange. The numbers hold blue in the high byte
        // and red in the low one, so 0x4080FF has full red.
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 0x00E100);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("28")), 0xFF00FF);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("79")), 0x4080FF);
        QVERIFY(ElementChart->LabelK->isVisible());
        QVERIFY(ElementChart->SpeedButtonCallList->isHidden());
        QVERIFY(ElementChart->SpeedButtonPie->isHidden());
        // NoQuellix=1 leads to this text, and with it the report button copies to the clipboard.
        QCOMPARE(ElementChart->SpeedButtonReport->text(), QStringLiteral("Copy"));
        QCOMPARE(SpecimenElementCount, 3);
        QVERIFY(ORVANE->compactMode());
        // The next tick finds no request and changes nothing.
        ElementChart->SetElementColour(QStringLiteral("26"), 0);
        p.tick();
        // The mark set by hand is still there: with Start=no in the file the tick does not colour
        // the chart again.
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 0);
    }

    // The energy goes into the input window as if typed, and the search then fills the overlap
    // window with lines near it.
    void searchEnergyRunsTheOverlapSearch()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        p.writeControl("[Flags]\nRunning=yes\nPos1_Top=300\nPos1_Left=500\n"
                       "[Handles]\nStart=new\nFunction=energy\nEnergy=6.4\nNoQuellix=1\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("6.4"));
        // The top is used as sent, while the left edge is placed 148 pixels to the left of the
        // sent 500, at 352.
        QCOMPARE(FormEnergyInput->pos(), QPoint(352, 300));
        QVERIFY(OverlapShow->isVisible());
        // Any entry with Fe will do, so the test does not depend on the order or number of the
        // lines found near 6.4 keV.
        bool iron = false;
        for (int i = 0; i < OverlapShow->ListBox1->count(); ++i)
            iron = iron || OverlapShow->ListBox1->item(i)->text().contains(QStringLiteral("Fe"));
        QVERIFY(iron);
    }

    // Every request with Start=new in this test is answered, even when it names nothing usable;
    // otherwise the host would wait for the answer.
    void badRequestsAreAnsweredWithoutEffect()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        // An earlier mark, to show that a request without a single valid element still clears the
        // chart.
        ElementChart->SetElementColour(QStringLiteral("42"), 0x00E100);
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\nNrElements=1e9\n"
                       "Element1=abc\nSeriesElement1=1\nElement2=200\nElement3=-5\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        // The count 1e9 is cut to 30, the number of element rows in the composer grid, so the
        // reading loop stays within its arrays.
        QCOMPARE(SpecimenElementCount, 30);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("42")), TElementChart::kColourUnmarked);

        // An element request naming no element: answered, nothing selected.
        CurrentAtomicNumber = QStringLiteral("26");
        // An element is asked for by its number; the symbol "Fe" is no valid key, and the earlier
        // choice stays.
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=element\nElement=Fe\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("26"));

        // Another word, or a request in another case: only the bar and the closed windows.
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=pse\n");
        // The function name is compared with its case, so "pse" does not run PSE. The chart opened
        // by the earlier request is closed all the same.
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QVERIFY(!ElementChart->isVisible());

        // The host removed the file: no answer creates it again.
        QFile::remove(p.path(QStringLiteral("orvane.ctr")));
        // The answer is written only to an existing file. Creating it again would look to the host
        // like an exchange that is still open.
        p.tick();
        QVERIFY(!QFile::exists(p.path(QStringLiteral("orvane.ctr"))));
    }

    void instanceThatLostTheFileIsRefusedOnItsFirstTick()
    {
        // Another instance took the file over between this one's start and its first tick
        // (a start on a file already served is refused before the windows exist).
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        // Running=yes before this instance's first tick means that another one serves the file.
        // The request in it is valid on purpose, so a wrong takeover would show as a green mark on
        // iron.
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\nNrElements=1\n"
                       "Element1=26\nSeriesElement1=1\n");
        // The bytes are kept to compare the whole file later; a check of single keys would miss a
        // rewrite that leaves the values alone.
        const QByteArray control = [&] {
            QFile f(p.path(QStringLiteral("orvane.ctr")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        p.tick();
        QCOMPARE(ExternalControlMode, byte_flag(0));
        // The timer is stopped too, so the message cannot come up again at a later tick.
        QVERIFY(!ORVANE->TimerExternControl->isActive());
        // Exactly one message is shown, and after it the program asks for its own end.
        QCOMPARE(p.responder.shown().size(), size_t(1));
        QCOMPARE(p.responder.shown()[0].text,
                 QStringLiteral("This Orvane installation is already running as a plugin!"));
        QVERIFY(ORVANE->TerminateRequested);
        QFile f(p.path(QStringLiteral("orvane.ctr")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), control);  // the file untouched
        QVERIFY(ElementChart->GetElementColour(QStringLiteral("26")) != 0x00E100);
        // The program ends without its close handler: the hidden window's place at
        // -100/-100 does not become the user's stored position.
        ORVANE->close();
        orvane::registry::Registry reg;
        // The key has to open, or the two checks below would pass merely because there was nothing
        // to look in.
        QVERIFY(reg.openKey(QLatin1String(orvane::registry::kProgramKey), true));
        QVERIFY(!reg.valueExists(QStringLiteral("LeftPos")));
        QVERIFY(!reg.valueExists(QStringLiteral("TopPos")));
    }

    void requestDuringFirstActivationIsOnlyAnswered()
    {
        // Here the request is in the file from the start, so it is the very first tick that meets
        // it.
        PluginProgram p("[Handles]\nStart=new\nFunction=PSE\nNrElements=1\nElement1=26\nSeriesElement1=1\n");
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        // Stands for a tick that arrives while the main window is still in its first activation.
        // The request is answered so that the host does not wait, but the takeover and the marking
        // do not happen.
        Activating = 1;
        p.tick();
        Activating = 0;
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(ExternalControlMode, byte_flag(0));
        QCOMPARE(ec::HideDelayCount, 20);
        QVERIFY(ElementChart->GetElementColour(QStringLiteral("26")) != 0x00E100);
    }

    // Element and series together name one line: 26 with series 1 gives iron's K alpha 1. Its
    // energy is then used for the overlap search, and the element becomes the current one.
    void seriesRequestSearchesTheLineOfTheElement()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=series\nElement=26\nSeries=1\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("26"));
        // The name is compared with its blanks, so the symbol and the line name must keep their
        // fixed distance.
        QCOMPARE(SelectedLineName, QStringLiteral("Fe    Ka1"));
        // The energy is a float from the table, so a tolerance of 0.002 keV is allowed around
        // 6.404 instead of an exact match.
        QVERIFY(qAbs(SelectedLineEnergy - 6.404f) < 0.002f);  // Fe Ka1, 6.404 keV
        QVERIFY(OverlapShow->isVisible());
        QVERIFY(!ElementSelection->SpeedButtonSpectrum->isEnabled());
        // The element window's refresh reports the element to the host.
        QCOMPARE(p.read("PSESet", "New"), QStringLiteral("yes"));
        QCOMPARE(p.read("PSESet", "Element"), QStringLiteral("26"));
        QCOMPARE(ExternalControlMode, byte_flag(1));
    }

    // One request feeds several windows: marks and results on the chart, the beam energy and tilt
    // in the spectrum window, and the elements in the specimen list.
    void resultsGoOnTheChart()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        p.writeControl("[Flags]\nRunning=yes\nConcKind=mass\nResultType=1\nE0=20.55\n"
                       "[Handles]\nStart=new\nFunction=PSE2\nNrElements=2\nNoQuellix=1\nTilt=10\n"
                       "Element1=26\nSeries1=1\nConc1=70.5\nElement2=28\nSeries2=2\nConc2=abc\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(ElementChart->ResultPointCount, 1);  // "abc" is not shown
        // Nickel's concentration cannot be read, so it gets no result point, but its mark is set
        // and it still counts as an element of the specimen.
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("28")), 0xFF00FF);
        QCOMPARE(ElementChart->LabelKind->text(), QStringLiteral("concentrations in mass%"));
        QCOMPARE(ElementChart->LabelAnalysisType->text(), QStringLiteral("EPMA results"));
        QVERIFY(ElementChart->SpeedButtonPie->isVisible());
        // The sent 20.55 is shown with one decimal.
        QCOMPARE(SpectDisplay->EditPrimEnergy->text(), QStringLiteral("20.5"));
        QCOMPARE(SpectDisplay->EditTilt->text(), QStringLiteral("10"));
        QCOMPARE(SpecimenElementCount, 2);
        QCOMPARE(SpecimenZ[0], 26);
        QCOMPARE(SpecimenZ[1], 28);
    }

    void hostMarksSurviveTheUsersNextClick_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("PSE") << QByteArray("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\nNoQuellix=1\n"
                                           "NrElements=1\nElement1=26\nSeriesElement1=1\n");
        QTest::newRow("PSE2") << Pse2Request({{"26", "1", "70"}});
    }

    // A click remembers the colour the element had before, here unmarked. A request served after
    // that click must drop the memory, or the next click would wipe the host's mark from iron.
    void hostMarksSurviveTheUsersNextClick()
    {
        QFETCH(QByteArray, request);
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        // The handler is called directly; the test is about the remembered colour and not about
        // the mouse.
        ElementChart->ElementClick(26);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), TElementChart::kColourSelected);
        p.writeControl(request);
        p.tick();
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 0x00E100);
        ElementChart->ElementClick(28);
        // The click on nickel leaves the host's green in place. Without a request in between, a
        // next click would put back the older colour.
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 0x00E100);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("28")), TElementChart::kColourSelected);
    }

    // The rows mark the border of what counts as a key: blanks around the number are allowed, but
    // leading zeros, signs, decimals and exponents are not, and neither are numbers outside 3 to
    // 95.
    void elementKeysAreExactTexts_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("valid");
        QTest::newRow("26") << QByteArray("26") << true;
        QTest::newRow("blanks") << QByteArray(" 26 ") << true;
        QTest::newRow("026") << QByteArray("026") << false;
        QTest::newRow("26.0") << QByteArray("26.0") << false;
        QTest::newRow("+26") << QByteArray("+26") << false;
        QTest::newRow("2.6e1") << QByteArray("2.6e1") << false;
        QTest::newRow("2") << QByteArray("2") << false;
        QTest::newRow("96") << QByteArray("96") << false;
    }

    // The same key goes through the requests PSE, PSE2 and element, which must all accept or
    // refuse it alike.
    void elementKeysAreExactTexts()
    {
        QFETCH(QByteArray, key);
        QFETCH(bool, valid);
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        // Counts green marks over the whole chart, so a key wrongly read as some other element is
        // found as well.
        const auto greenElements = [] {
            int n = 0;
            for (int z = 3; z <= TElementChart::kElementCount; ++z)
                n += ElementChart->GetElementColour(QString::number(z)) == 0x00E100;
            return n;
        };
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\nNoQuellix=1\nNrElements=1\n"
                       "Element1=" + key + "\nSeriesElement1=1\n");
        p.tick();
        QCOMPARE(greenElements(), valid ? 1 : 0);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), valid ? 0x00E100 : TElementChart::kColourUnmarked);

        // A valid second entry follows the tested key. If the key is refused, nickel must still be
        // taken and move up to row 1.
        p.writeControl(Pse2Request({{key.constData(), "1", "70"}, {"28", "1", "30"}}));
        p.tick();
        QCOMPARE(greenElements(), valid ? 2 : 1);
        QCOMPARE(ComposerCell(1, 1), valid ? QStringLiteral("26") : QStringLiteral("28"));
        QCOMPARE(SpecimenElementCount, valid ? 2 : 1);
        QCOMPARE(SpecimenZ[0], valid ? 26 : 28);

        // Oxygen is the choice before the request, so a refused key shows as an unchanged 8.
        CurrentAtomicNumber = QStringLiteral("8");
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=element\nElement=" + key + "\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(CurrentAtomicNumber, valid ? QStringLiteral("26") : QStringLiteral("8"));
    }

    // Ten rows are the limit of the grid without a scroll bar. The test sends ten elements and
    // then eleven, to check both sides of that limit.
    void compositionOfElevenRowsScrolls()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        const char* z[] = {"22", "24", "25", "26", "27", "28", "29", "30", "40", "42", "74"};
        std::vector<std::array<const char*, 3>> entries;
        for (int i = 0; i < 10; ++i)
            entries.push_back({z[i], "1", "9"});
        p.writeControl(Pse2Request(entries));
        p.tick();
        // Ten rows fit: the grid keeps its ten visible rows without a scroll bar.
        QVERIFY(SpecComposer->BitBtnMoreThan10->isVisibleTo(SpecComposer));
        // The button for more than ten rows is still offered at this point; the eleventh row
        // removes it and turns the scroll bar on.
        QCOMPARE(SpecComposer->Grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        entries.push_back({z[10], "1", "10"});
        p.writeControl(Pse2Request(entries));
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QVERIFY(!SpecComposer->BitBtnMoreThan10->isVisibleTo(SpecComposer));
        // The eleventh element would lie below the visible part of the grid, so the bar is
        // switched on for good.
        QCOMPARE(SpecComposer->Grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(ComposerCell(11, 1), QStringLiteral("74"));
        for (int row = 12; row <= 30; ++row)
            QVERIFY(ComposerCell(row, 1).isEmpty() && ComposerCell(row, 2).isEmpty());
        // The composition is also saved to the composer's file, with the count and the keys Z1 to
        // Z11, so it must hold the row that does not fit on screen.
        orvane::ini::IniFile cmp(p.path(QStringLiteral("orvane.cmp")));
        QCOMPARE(cmp.readString(QStringLiteral("Data"), QStringLiteral("CompElements"), QString()), QStringLiteral("11"));
        for (int i = 0; i < 11; ++i)
            QCOMPARE(cmp.readString(QStringLiteral("Data"), QStringLiteral("Z%1").arg(i + 1), QString()),
                     QString::fromLatin1(z[i]));
    }

    // Setting the unit changes check boxes in the composer, and their handlers must not normalise,
    // simulate or reset the chart. Mass comes first and atom second, so the second round really
    // switches the unit.
    void concentrationUnitKeepsTheHostsResults()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        for (const char* kind : {"mass", "atom"}) {
            // Clears the log so that the reset count below starts at 0 in each round.
            ElementChart->clearCallLog();
            // A normalisation or simulation would add rows to the record, so an unchanged count
            // shows that neither ran.
            const int recordRows = SpecComposer->Record.count;
            p.writeControl(Pse2Request({{"26", "1", "70.5"}, {"28", "1", "29.5"}}, kind));
            p.tick();
            const bool atom = QByteArray(kind) == "atom";
            QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 0x00E100);
            QCOMPARE(ElementChart->GetElementColour(QStringLiteral("28")), 0x00E100);
            QCOMPARE(ElementChart->ResultPointCount, 2);
            // A second reset would come from a check box handler and would take the marks and
            // results just set with it.
            QCOMPARE(ElementChart->resetCount(), 1);  // only the request's own reset
            QCOMPARE(ComposerCell(0, 2), atom ? QStringLiteral("   at%") : QStringLiteral("   wt%"));
            QCOMPARE(SpecComposer->CheckBoxAtom->isChecked(), atom);
            QCOMPARE(SpecComposer->atompercent->isChecked(), atom);
            // Not normalised: the host's texts.
            QCOMPARE(ComposerCell(1, 2), QStringLiteral("70.5"));
            // The two values add up to 100, so the exact text counts here: normalising could write
            // them in another form.
            QCOMPARE(ComposerCell(2, 2), QStringLiteral("29.5"));
            // Neither normalised nor simulated.
            QCOMPARE(SpecComposer->Record.count, recordRows);
            QVERIFY(!SpectDisplay->isVisible());
            QVERIFY(!SpecComposer->BitBtnCalc->isEnabled());
        }
    }

    // The grid is filled with five rows first, more than the request brings, so that any row left
    // over would be noticed.
    void hostCompositionReplacesTheGrid()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        orvane::composer::ComposerGrid five{};
        for (int i = 0; i < 5; ++i)
            five[static_cast<size_t>(i)] = {QStringLiteral("Fe"), QStringLiteral("20")};
        SpecComposer->SetGridRows(five);
        // Element 99 is outside the valid range and stands second, so the entries after it have to
        // move up by one row.
        p.writeControl(Pse2Request({{"26", "1", "50"}, {"99", "1", "20"}, {"28", "2", "30"}, {"29", "3", "20"}}));
        p.tick();
        // The invalid entry is dropped, the rows are compacted, nothing of the old grid stays.
        QCOMPARE(ComposerCell(1, 1), QStringLiteral("26"));
        QCOMPARE(ComposerCell(2, 1), QStringLiteral("28"));
        QCOMPARE(ComposerCell(3, 1), QStringLiteral("29"));
        QCOMPARE(ComposerCell(2, 2), QStringLiteral("30"));
        for (int row = 4; row <= 30; ++row)
            QVERIFY(ComposerCell(row, 1).isEmpty() && ComposerCell(row, 2).isEmpty());
        QCOMPARE(SpecimenElementCount, 3);
        QCOMPARE(SpecimenZ[0], 26);
        QCOMPARE(SpecimenZ[1], 28);
        QCOMPARE(SpecimenZ[2], 29);
        // The second specimen entry is nickel with 30 percent, stored as the fraction 0.3; the
        // dropped 20 percent of element 99 must not slip into its place.
        QCOMPARE(SpecimenConc[1], 0.3f);

        // Pairs of sent text and stored fraction: 12.5 percent becomes 0.125, while text that is
        // no number, a negative value, nan and an empty text all become 0.
        const std::pair<const char*, float> concs[] = {{"12.5", 0.125f}, {"abc", 0.0f}, {"-3", 0.0f},
                                                       {"nan", 0.0f},    {"", 0.0f}};
        for (const auto& [text, fraction] : concs) {
            // A value none of the requests can give, so a concentration left unwritten would show
            // up.
            SpecimenConc[0] = 0.77f;
            p.writeControl(Pse2Request({{"26", "1", text}}));
            p.tick();
            QCOMPARE(SpecimenConc[0], fraction);
            // An unusable concentration sets the fraction to 0 but does not drop the element.
            QCOMPARE(SpecimenElementCount, 1);
        }
    }

    // The limits need the engine data, and these are not loaded while the data editor is open. The
    // request is then left unanswered and tried again at the next tick.
    void detectionLimitsWaitForTheDataEditor()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        // The data file and the loaded flag are both cleared, so serving the request has to
        // provide the data anew.
        QFile::remove(p.path(QStringLiteral("OrvaneData3.dat")));
        EngineDataLoaded = 0;
        FormSelectEditMosely->show();
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("20"));
        p.writeControl(MdlRequest());
        p.tick();
        // Start stays at "new", and this is what makes the next tick find the request again.
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("new"));
        QVERIFY(!SpecComposerMDL->isVisible());
        FormSelectEditMosely->hide();
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QVERIFY(SpecComposerMDL->isVisible());
        // Closing the editor was enough: the same request, not written again, now loads the data
        // and is answered.
        QCOMPARE(EngineDataLoaded, 1);
        QCOMPARE(SpecComposerMDL->Grid->item(0, 3)->text(), QStringLiteral("0.7"));
    }

    // One request fills the report window, the text pad, the result texts and, where there is one,
    // the clipboard. The second half checks that its settings do not leak out and that the report
    // can repeat it.
    void detectionLimitsFillTheReportAndTheTextPad()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("20"));
        // Kept because the request brings its own channel width, which may be used for its
        // calculation only.
        const float channelWidth = ChannelWidthKeV;
        p.writeControl(MdlRequest());
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QVERIFY(SpecComposerMDL->isVisible());
        QCOMPARE(SpecComposerMDL->Grid->item(0, 0)->text(), QStringLiteral("26 (Fe)"));
        QCOMPARE(SpecComposerMDL->Grid->item(0, 3)->text(), QStringLiteral("0.7"));
        QCOMPARE(SpecComposerMDL->Grid->item(0, 6)->text(), QStringLiteral("15"));
        // The request names one element, so the second row must stay empty.
        QVERIFY(SpecComposerMDL->Grid->item(1, 0)->text().isEmpty());
        QCOMPARE(SpecComposerMDL->LabelMethod->text(), QStringLiteral("EPMA"));
        QCOMPARE(SpecComposerMDL->LabelMassPercent->text(), QStringLiteral("...from spectrum:"));
        QCOMPARE(SpecComposerMDL->LabelSpecName->text(), QStringLiteral("steel 4711"));
        QVERIFY(!SpecComposerMDL->CheckBoxU0->isVisible());
        // The window's activation shows the box again, out of sight below the report.
        SpecComposerMDL->FormActivate(SpecComposerMDL);
        // Lets pending layout and show events run before the place of the box is read.
        QCoreApplication::processEvents();
        QCOMPARE(SpecComposerMDL->CheckBoxU0->y(), 500);
        QVERIFY(!SpecComposerMDL->rect().intersects(SpecComposerMDL->CheckBoxU0->geometry()));
        const QString line = QStringLiteral("26 (Fe)   MDL: 0.7 %          Depth: 15 um");
        QCOMPARE(ScratchPad->Memo->toPlainText(), line);
        QCOMPARE(MdlRowTexts[0][0], QStringLiteral("26 (Fe)"));
        QCOMPARE(MdlResultTextsA[0], QStringLiteral("0.7"));
        QCOMPARE(MdlResultTextsB[0], QStringLiteral("15"));
        QCOMPARE(MdlColumnShift[0], 1);
        QCOMPARE(SpecimenZ[0], 26);
        // The sent 10 percent is stored as the fraction 0.1.
        QCOMPARE(SpecimenConc[0], 0.1f);
        if (QGuiApplication::clipboard()->text() != QString())  // where the platform has one
            QCOMPARE(QGuiApplication::clipboard()->text(), line);

        // The channel width and the tilt of a request stay in it.
        p.writeControl(MdlRequest("Tilt=1e9\n").replace("Conversion=0.01", "Conversion=0.02"));
        p.tick();
        // The wider channel gives 0.29 in place of 0.7, which proves that the value from the
        // request was really used.
        QCOMPARE(SpecComposerMDL->Grid->item(0, 3)->text(), QStringLiteral("0.29"));
        QCOMPARE(ChannelWidthKeV, channelWidth);
        // A tilt of 1e9 degrees is limited to 87.
        QCOMPARE(SpecimenTilt, 87.0f);

        // A check box of the report asks for the request once more, with the file's data.
        p.writeControl(MdlRequest().replace("Start=new", "Start=no").replace("Function=MDL", "Function=PSE"));
        // The cell is emptied so that the 0.7 checked below must come from a new calculation.
        SpecComposerMDL->Grid->item(0, 3)->setText(QString());
        SpecComposerMDL->CheckBoxBestMDL->toggle();
        // The file now says Start=no and names PSE, so only this flag can make the next tick
        // calculate the limits again. The tick clears it, so one change of the box gives one run.
        QCOMPARE(ControlRequestPending, byte_flag(1));
        p.tick();
        QCOMPARE(ControlRequestPending, byte_flag(0));
        QCOMPARE(SpecComposerMDL->Grid->item(0, 3)->text(), QStringLiteral("0.7"));
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
    }

    // The request is passed on through the composer's file: the tick writes the settings there,
    // and the test reads them back from disk.
    void simulRequestWritesTheComposerFile()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=Simul\noxy=yes\nxrf=no\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        orvane::ini::IniFile cmp(p.path(QStringLiteral("orvane.cmp")));
        QCOMPARE(cmp.readString(QStringLiteral("Data"), QStringLiteral("Simul"), QString()), QStringLiteral("yes"));
        QCOMPARE(cmp.readString(QStringLiteral("Data"), QStringLiteral("SimulOx"), QString()), QStringLiteral("no"));
    }
};

QTEST_MAIN(ExternalControlTest)
#include "external_control_qtest.moc"
