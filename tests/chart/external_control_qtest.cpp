// Host control of a program started with orvane.ctr in its folder: a request to mark
// elements colours them on the chart and is answered Start=no, an energy request runs the
// line search, and bad requests are refused cleanly.
#include "chart/TElementChart.h"

#include "chart/external_control.h"
#include "chart_fixture.h"
#include "elements/TElementSelection.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TOverlapShow.h"
#include "simulation/TSpectDisplay.h"
#include "platform/ini.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

using charttest::Program;
namespace ec = orvane::extctl;

namespace {

// A program started as a plug-in: orvane.ctr exists before the windows are created.
struct PluginProgram : Program {
    explicit PluginProgram(const QByteArray& firstFile = "[Handles]\nStart=no\n") : Program(true, false)
    {
        ec::ResetExternalControlState();
        writeControl(firstFile);
        start();
    }
    ~PluginProgram() { ec::ResetExternalControlState(); }
    void writeControl(const QByteArray& text)
    {
        QFile f(path(QStringLiteral("orvane.ctr")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString read(const char* section, const char* key)
    {
        orvane::ini::IniFile f(path(QStringLiteral("orvane.ctr")));
        return f.readString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    }
    void tick() { ORVANE->TimerExternControlTimer(ORVANE); }
};

}  // namespace

class ExternalControlTest : public QObject {
    Q_OBJECT

private slots:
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
        QCOMPARE(ORVANE->TimerExternControl->interval(), 1000);
    }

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
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 0x00E100);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("28")), 0xFF00FF);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("79")), 0x4080FF);
        QVERIFY(ElementChart->LabelK->isVisible());
        QVERIFY(ElementChart->SpeedButtonCallList->isHidden());
        QVERIFY(ElementChart->SpeedButtonPie->isHidden());
        QCOMPARE(ElementChart->SpeedButtonReport->text(), QStringLiteral("Copy"));
        QCOMPARE(SpecimenElementCount, 3);
        QVERIFY(ORVANE->compactMode());
        // The next tick finds no request and changes nothing.
        ElementChart->SetElementColour(QStringLiteral("26"), 0);
        p.tick();
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 0);
    }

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
        QCOMPARE(FormEnergyInput->pos(), QPoint(352, 300));
        QVERIFY(OverlapShow->isVisible());
        bool iron = false;
        for (int i = 0; i < OverlapShow->ListBox1->count(); ++i)
            iron = iron || OverlapShow->ListBox1->item(i)->text().contains(QStringLiteral("Fe"));
        QVERIFY(iron);
    }

    void badRequestsAreAnsweredWithoutEffect()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        ElementChart->SetElementColour(QStringLiteral("42"), 0x00E100);
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\nNrElements=1e9\n"
                       "Element1=abc\nSeriesElement1=1\nElement2=200\nElement3=-5\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(SpecimenElementCount, 30);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("42")), TElementChart::kColourUnmarked);

        // An element request naming no element: answered, nothing selected.
        CurrentAtomicNumber = QStringLiteral("26");
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=element\nElement=Fe\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("26"));

        // Another word, or a request in another case: only the bar and the closed windows.
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=pse\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QVERIFY(!ElementChart->isVisible());

        // The host removed the file: no answer creates it again.
        QFile::remove(p.path(QStringLiteral("orvane.ctr")));
        p.tick();
        QVERIFY(!QFile::exists(p.path(QStringLiteral("orvane.ctr"))));
    }

    void secondInstanceIsRefused()
    {
        PluginProgram p("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\nNrElements=1\n"
                        "Element1=26\nSeriesElement1=1\n");
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        QCOMPARE(ExternalControlMode, byte_flag(0));
        QVERIFY(!ORVANE->TimerExternControl->isActive());
        QCOMPARE(p.responder.shown().size(), size_t(1));
        QCOMPARE(p.responder.shown()[0].text,
                 QStringLiteral("This Orvane installation is already running as a plugin!"));
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("new"));  // file untouched
        QVERIFY(ElementChart->GetElementColour(QStringLiteral("26")) != 0x00E100);
    }

    void requestDuringFirstActivationIsOnlyAnswered()
    {
        PluginProgram p("[Handles]\nStart=new\nFunction=PSE\nNrElements=1\nElement1=26\nSeriesElement1=1\n");
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        Activating = 1;
        p.tick();
        Activating = 0;
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(ExternalControlMode, byte_flag(0));
        QCOMPARE(ec::HideDelayCount, 20);
        QVERIFY(ElementChart->GetElementColour(QStringLiteral("26")) != 0x00E100);
    }

    void seriesRequestSearchesTheLineOfTheElement()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=series\nElement=26\nSeries=1\n");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("26"));
        QCOMPARE(SelectedLineName, QStringLiteral("Fe    Ka1"));
        QVERIFY(qAbs(SelectedLineEnergy - 6.404f) < 0.002f);  // Fe Ka1, 6.404 keV
        QVERIFY(OverlapShow->isVisible());
        QVERIFY(!ElementSelection->SpeedButtonSpectrum->isEnabled());
        // The element window's refresh reports the element to the host.
        QCOMPARE(p.read("PSESet", "New"), QStringLiteral("yes"));
        QCOMPARE(p.read("PSESet", "Element"), QStringLiteral("26"));
        QCOMPARE(ExternalControlMode, byte_flag(1));
    }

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
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("28")), 0xFF00FF);
        QCOMPARE(ElementChart->LabelKind->text(), QStringLiteral("concentrations in mass%"));
        QCOMPARE(ElementChart->LabelAnalysisType->text(), QStringLiteral("EPMA results"));
        QVERIFY(ElementChart->SpeedButtonPie->isVisible());
        QCOMPARE(SpectDisplay->EditPrimEnergy->text(), QStringLiteral("20.5"));
        QCOMPARE(SpectDisplay->EditTilt->text(), QStringLiteral("10"));
        QCOMPARE(SpecimenElementCount, 2);
        QCOMPARE(SpecimenZ[0], 26);
        QCOMPARE(SpecimenZ[1], 28);
    }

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
