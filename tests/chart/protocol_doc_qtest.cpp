// The host programmer's description of the control file (docs/PROTOCOL.md) against the
// program: each request it shows is sent as it stands, and what the description says comes
// back (the answer, orvane.cmp, the text lines of the clipboard, [PSESet], the windows) is
// what the program gives.
#include "chart/TElementChart.h"

#include "chart/TScratchPad.h"
#include "chart/external_control.h"
#include "chart_fixture.h"
#include "elements/TElementSelection.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TOverlapShow.h"
#include "platform/ini.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/composer_files.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <map>

using charttest::PluginProgram;
namespace ec = orvane::extctl;

namespace {

// The example requests of the description: "```ini" blocks whose first line is
// "; request: <Function>".
std::map<QString, QByteArray> DocumentedRequests()
{
    std::map<QString, QByteArray> requests;
    QFile f(QStringLiteral(ORVANE_SOURCE_DIR "/docs/PROTOCOL.md"));
    if (!f.open(QIODevice::ReadOnly))
        return requests;
    const QString text = QString::fromUtf8(f.readAll());
    static const QRegularExpression block(QStringLiteral("```ini\\n; request: (\\w+)\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto it = block.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        requests[m.captured(1)] = m.captured(2).toLatin1();
    }
    return requests;
}


}  // namespace

class ProtocolDocTest : public QObject {
    Q_OBJECT

private slots:
    void everyFunctionHasItsExample()
    {
        QStringList names;
        for (const auto& [name, request] : DocumentedRequests())
            names << name;
        names.sort();
        QCOMPARE(names, QStringList({"MDL", "PSE", "PSE2", "Simul", "element", "energy", "series"}));
    }

    // A request in the file the host writes before the start is carried out on the first
    // tick, as the description says.
    void requestWrittenBeforeTheStartIsCarriedOut()
    {
        PluginProgram p("[Handles]\nStart=new\nFunction=PSE\nNoQuellix=1\nNrElements=1\nElement1=26\n"
                        "SeriesElement1=1\n");
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        QCOMPARE(p.read("Flags", "Running"), QStringLiteral("yes"));
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 0x00E100);
    }

    // A plug-in start takes a pending simulation request (the grid shows the composition,
    // the file says "no") but, serving a host, simulates nothing; a start without the control
    // file computes the spectrum and its detection limits.
    void simulationRequestAtAPluginStartAndAtAStartByTheUser_data()
    {
        QTest::addColumn<bool>("plugin");
        QTest::newRow("plug-in start") << true;
        QTest::newRow("start by the user") << false;
    }

    void simulationRequestAtAPluginStartAndAtAStartByTheUser()
    {
        QFETCH(bool, plugin);
        const QByteArray cmp = "[Data]\nCompName=\nCompElements=2\nZ1=29\nC1=60\nZ2=30\nC2=40\natom=no\n"
                               "symb=yes\nE0=20\nTilt=0\nSimul=yes\nSimulOx=no\n";
        std::unique_ptr<charttest::Program> program;
        if (plugin) {
            auto* p = new PluginProgram("[Handles]\nStart=no\n");
            program.reset(p);
            {
                QFile f(p->path(QStringLiteral("orvane.cmp")));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(cmp);
            }
        } else {
            program = std::make_unique<charttest::Program>(true, false);
            QFile f(program->path(QStringLiteral("orvane.cmp")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(cmp);
        }
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        // The composer reads the file when it is created: again, now that the file is there.
        DestroyAllWindows();
        program->start();
        if (plugin)
            ORVANE->TimerExternControlTimer(ORVANE);
        QCOMPARE(ExternalControlMode != 0, plugin);
        orvane::ini::IniFile state(program->path(QStringLiteral("orvane.cmp")));
        QCOMPARE(state.readString(QStringLiteral("Data"), QStringLiteral("Simul"), QString()), QStringLiteral("no"));
        QVERIFY(SpecComposer->TimerSimulStart->isActive());
        SpecComposer->TimerSimulStart->stop();
        SpecComposer->TimerSimulStartTimer(SpecComposer);
        double total = 0;
        for (double v : SimulatedSpectrum)
            total += v;
        QCOMPARE(SpecimenElementCount, 2);
        QCOMPARE(total > 0, !plugin);
    }

    void documentedRequestsGiveWhatTheDescriptionSays_data()
    {
        QTest::addColumn<QString>("function");
        for (const char* f : {"PSE", "PSE2", "MDL", "energy", "element", "series", "Simul"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }

    void documentedRequestsGiveWhatTheDescriptionSays()
    {
        QFETCH(QString, function);
        const std::map<QString, QByteArray> requests = DocumentedRequests();
        QVERIFY2(requests.count(function), "the description shows no request of this function");
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        p.tick();
        QCOMPARE(p.read("Flags", "Running"), QStringLiteral("yes"));
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("20"));
        if (function == QLatin1String("Simul")) {
            // A simulation needs a stored composition, as the description says.
            p.writeControl(requests.at(QStringLiteral("PSE2")));
            p.tick();
            QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        }
        p.writeControl(requests.at(function));
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));

        if (function == QLatin1String("PSE")) {
            QVERIFY(ElementChart->isVisible());
            QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 0x00E100);  // K green
            QCOMPARE(ElementChart->GetElementColour(QStringLiteral("79")), 0x4080FF);  // M orange
            QCOMPARE(ElementChart->SpeedButtonReport->text(), QStringLiteral("Copy"));  // NoQuellix
        } else if (function == QLatin1String("PSE2")) {
            QVERIFY(ElementChart->isVisible());
            QCOMPARE(p.composerValue("CompElements"), QStringLiteral("2"));
            for (const char* key : {"CompName", "Z1", "C1", "Z2", "C2", "atom", "symb", "E0", "Tilt"})
                QVERIFY2(p.composerValue(key) != QLatin1String("<none>"), key);
            QCOMPARE(p.composerValue("Z1"), QStringLiteral("26"));  // as the grid shows it
            QCOMPARE(p.composerValue("C1").toDouble(), 70.0);
            QCOMPARE(p.composerValue("E0"), QStringLiteral("20"));
        } else if (function == QLatin1String("MDL")) {
            QVERIFY(SpecComposerMDL->isVisible());
            static const QRegularExpression line(
                QStringLiteral("^26 \\(Fe\\) +MDL: [0-9.]+ % +Depth: [0-9.]+ um$"));
            QVERIFY2(line.match(ScratchPad->Memo->toPlainText()).hasMatch(),
                     qPrintable(ScratchPad->Memo->toPlainText()));
        } else if (function == QLatin1String("energy")) {
            QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("6.4"));
            QVERIFY(OverlapShow->isVisible());
        } else if (function == QLatin1String("element")) {
            QVERIFY(ElementSelection->isVisible());
            QCOMPARE(p.read("PSESet", "New"), QStringLiteral("yes"));
            QCOMPARE(p.read("PSESet", "Element"), QStringLiteral("26"));
        } else if (function == QLatin1String("series")) {
            QVERIFY(OverlapShow->isVisible());
            QVERIFY(OverlapShow->LabelElementLine->text().endsWith(QStringLiteral("Ka1")));
        } else if (function == QLatin1String("Simul")) {
            QCOMPARE(p.composerValue("Simul"), QStringLiteral("yes"));
            QCOMPARE(p.composerValue("SimulOx"), QStringLiteral("no"));
            // Nothing is simulated now ...
            QVERIFY(!SpecComposer->TimerSimulStart->isActive());
            // ... the next start's composer takes the request.
            const std::optional<orvane::composer::ComposerState> next =
                orvane::composer::ReadComposerState(p.path(QStringLiteral("orvane.cmp")));
            QVERIFY(next.has_value());
            QVERIFY(next->simulationRequested);
            QCOMPARE(p.composerValue("Simul"), QStringLiteral("no"));
        }
    }
};

QTEST_MAIN(ProtocolDocTest)
#include "protocol_doc_qtest.moc"
