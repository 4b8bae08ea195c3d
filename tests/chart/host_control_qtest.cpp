// Host control under hostile input: no value a host writes opens a box (the program runs
// hidden, a box would stall every further request), answers go only into the request that
// was read, a removed control file is never created again, an oversized file is refused
// unread, and hundreds of requests leave no growing pile of objects behind.
#include "chart/TElementChart.h"

#include "chart/external_control.h"
#include "chart_fixture.h"
#include "elements/TElementSelection.h"
#include "elements/engine_data_file.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TOverlapShow.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/simulation_state.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

using charttest::Program;
namespace ec = orvane::extctl;

namespace {

// The program's message pumps run what a host does meanwhile: `during` runs at the first
// pump after it was set (inside the tick, after the request was read).
struct HostServices : apptest::FakeServices {
    explicit HostServices(apptest::FakeServices& previous) : previous_(previous) {}
    ~HostServices() override { orvane::sys::setServices(&previous_); }
    void processMessages() override
    {
        FakeServices::processMessages();
        if (during) {
            const std::function<void()> run = std::move(during);
            during = nullptr;
            run();
        }
    }
    std::function<void()> during;

private:
    apptest::FakeServices& previous_;
};

struct PluginProgram : Program {
    HostServices host{services};
    PluginProgram() : Program(true, false)
    {
        ec::ResetExternalControlState();
        writeControl("[Handles]\nStart=no\n");
        start();
    }
    ~PluginProgram() { ec::ResetExternalControlState(); }
    QString ctr() const { return path(QStringLiteral("orvane.ctr")); }
    void writeControl(const QByteArray& text)
    {
        QFile f(ctr());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(text), text.size());
    }
    QString read(const char* section, const char* key)
    {
        orvane::ini::IniFile f(ctr());
        return f.readString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    }
    void tick() { ORVANE->TimerExternControlTimer(ORVANE); }
    // Ticks until the request is answered; the number of ticks it took (3: not answered).
    int ticksToAnswer()
    {
        for (int n = 1; n <= 2; ++n) {
            tick();
            if (read("Handles", "Start") == QLatin1String("no"))
                return n;
        }
        return 3;
    }
};

bool visibleMessageBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            return true;
    return false;
}

// Objects alive in the program: everything under the top-level windows and the application.
int liveObjects()
{
    int n = static_cast<int>(qApp->findChildren<QObject*>().size());
    for (QWidget* w : QApplication::topLevelWidgets())
        n += 1 + static_cast<int>(w->findChildren<QObject*>().size());
    return n;
}

// Collects, while it lives, the log lines that contain `part`.
struct LogCapture {
    explicit LogCapture(const QString& part)
    {
        filter() = part;
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(filter()))
                lines() << text;
        });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }

private:
    static QString& filter()
    {
        static QString f;
        return f;
    }
    QtMessageHandler previous_;
};

}  // namespace

class HostControlTest : public QObject {
    Q_OBJECT

private slots:
    void malformedNumbersNeverOpenABox_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("key");
        // Each request kind with the numeric keys it reads; "%" marks where the value goes.
        const std::pair<const char*, QByteArray> requests[] = {
            {"PSE", "[Flags]\nRunning=yes\nPos0_Top=%Pos0_Top\nPos0_Left=%Pos0_Left\nPos0_Width=%Pos0_Width\n"
                    "[Handles]\nStart=new\nFunction=PSE\nNoQuellix=1\nNrElements=%NrElements\n"
                    "Element1=%Element1\nSeriesElement1=%SeriesElement1\n"},
            {"PSE2", "[Flags]\nRunning=yes\nConcKind=mass\nResultType=%ResultType\nE0=%E0\n"
                     "[Handles]\nStart=new\nFunction=PSE2\nNoQuellix=1\nNrElements=%NrElements\nTilt=%Tilt\n"
                     "Element1=%Element1\nSeries1=%Series1\nConc1=%Conc1\n"},
            {"energy", "[Flags]\nRunning=yes\nPos1_Top=%Pos1_Top\nPos1_Left=%Pos1_Left\n"
                       "[Handles]\nStart=new\nFunction=energy\nNoQuellix=1\nEnergy=%Energy\n"},
            {"element", "[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=element\nElement=%Element\nSeries=%Series\n"},
            {"series", "[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=series\nElement=%Element\nSeries=%Series\n"},
        };
        for (const auto& [kind, text] : requests) {
            qsizetype at = 0;
            while ((at = text.indexOf('%', at)) >= 0) {
                const qsizetype end = text.indexOf('\n', at);
                const QByteArray key = text.mid(at + 1, end - at - 1);
                QTest::newRow((QByteArray(kind) + " " + key).constData()) << text << key;
                at = end;
            }
        }
    }

    void malformedNumbersNeverOpenABox()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, key);
        // Valid values for the other keys.
        const std::map<QByteArray, QByteArray> valid = {
            {"Pos0_Top", "100"}, {"Pos0_Left", "100"}, {"Pos0_Width", "600"}, {"Pos1_Top", "300"},
            {"Pos1_Left", "500"}, {"NrElements", "1"}, {"Element1", "26"}, {"SeriesElement1", "1"},
            {"Series1", "1"}, {"Conc1", "70.5"}, {"ResultType", "1"}, {"E0", "20"}, {"Tilt", "0"},
            {"Energy", "6.4"}, {"Element", "26"}, {"Series", "1"}};
        const QByteArray hostile[] = {"1e300", "-1e300", "3.4028236e38", "1e39", "1e-400", "inf", "-INF", "NaN",
                                      QByteArray(300, '9'), QByteArray("\x01\x02\xff\xfe\x7f", 5), ""};
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing: the build did not make them");
        p.tick();
        QCOMPARE(ExternalControlMode, byte_flag(1));
        for (const QByteArray& value : hostile) {
            QByteArray text = request;
            text.replace("%" + key + "\n", value + "\n");
            for (const auto& [k, v] : valid)
                text.replace("%" + k + "\n", v + "\n");
            p.writeControl(text);
            QVERIFY2(p.ticksToAnswer() <= 2, value.constData());
            QVERIFY2(p.responder.shown().empty(), qPrintable(p.responder.shown().empty()
                                                                 ? QString()
                                                                 : p.responder.shown().front().text));
            QVERIFY(!visibleMessageBox());
        }
    }

    // The spectrum window's beam energy and tilt from a "PSE2" request: a value that is no
    // number never reaches the edit, the legend of the spectrum or orvane.cmp, and the next
    // start shows the numbers the host gave before.
    void hostileNumbersStayOutOfTheEditsTheLegendAndTheStateFile()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        p.tick();
        const auto send = [&p](const QByteArray& e0, const QByteArray& tilt) {
            p.writeControl("[Flags]\nRunning=yes\nConcKind=mass\nE0=" + e0 +
                           "\n[Handles]\nStart=new\nFunction=PSE2\nNoQuellix=1\nNrElements=1\n"
                           "Element1=26\nSeries1=1\nConc1=100\nTilt=" + tilt + "\n");
            return p.ticksToAnswer() == 1;
        };
        const QString cmpPath = p.path(QStringLiteral("orvane.cmp"));
        const auto stored = [&cmpPath](const char* key) {
            return orvane::ini::IniFile(cmpPath).readString(QStringLiteral("Data"), QLatin1String(key),
                                                            QStringLiteral("<none>"));
        };
        // The legend of a run (the host's composition: "comp"): its title carries the beam
        // energy and the tilt.
        const auto legend = [] {
            ExternalControlMode = 0;
            apptest::OpenElement(QStringLiteral("26"));
            ElementSelection->SpeedButtonSpectrumClick(ElementSelection);
            ExternalControlMode = 1;
            return SpectDisplay->Series[0]->name();
        };
        QVERIFY(send("15", "30"));
        QCOMPARE(SpectDisplay->EditPrimEnergy->text(), QStringLiteral("15"));
        QCOMPARE(SpectDisplay->EditTilt->text(), QStringLiteral("30"));
        QCOMPARE(stored("E0"), QStringLiteral("15"));
        QCOMPARE(stored("Tilt"), QStringLiteral("30"));
        QVERIFY2(legend().startsWith(QStringLiteral("comp 15/30 ")), qPrintable(legend()));

        const QByteArray hostile[] = {"nan(0x7ff)", "NaN", "inf", "-INF", "abc", "12abc", "1e39", "-1e39",
                                      "***", QByteArray(300, '9'), QByteArray("\x01\x02\xff", 3)};
        for (const QByteArray& v : hostile) {
            for (const bool inTilt : {false, true}) {
                const QByteArray row = (inTilt ? "Tilt=" : "E0=") + v.left(20);
                QVERIFY2(send(inTilt ? "15" : v, inTilt ? v : "30"), row.constData());
                QCOMPARE(SpectDisplay->EditPrimEnergy->text(), QStringLiteral("15"));
                QCOMPARE(SpectDisplay->EditTilt->text(), QStringLiteral("30"));
                QCOMPARE(stored("E0"), QStringLiteral("15"));
                QCOMPARE(stored("Tilt"), QStringLiteral("30"));
                const QString title = legend();
                QVERIFY2(title.startsWith(QStringLiteral("comp 15/30 ")), qPrintable(row + " gave " + title));
            }
        }
        QVERIFY(p.responder.shown().empty());

        // The next start (the host has ended and removed its file) takes the numbers back.
        QVERIFY(QFile::remove(p.ctr()));
        DestroyAllWindows();
        StoredE0Text.clear();
        StoredTiltText.clear();
        p.start();
        SpectDisplay->FormActivate(SpectDisplay);
        QCOMPARE(SpectDisplay->EditPrimEnergy->text(), QStringLiteral("15"));
        QCOMPARE(SpectDisplay->EditTilt->text(), QStringLiteral("30"));
    }

    void replacedRequestIsCarriedOutOnTheNextTick()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        p.tick();
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=energy\nNoQuellix=1\nEnergy=6.4\n");
        p.host.during = [&p] {
            p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=energy\nNoQuellix=1\nEnergy=8.04\n");
        };
        p.tick();
        // The request read was carried out; its answer did not go into the new request.
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("6.4"));
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("new"));
        QCOMPARE(p.read("Handles", "Energy"), QStringLiteral("8.04"));
        p.tick();
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("8.04"));
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
    }

    void answersFollowTheProgramsOwnElementSignal()
    {
        // The element window writes [PSESet] into the file during the tick: that is still the
        // request that was read, and the answer goes in.
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        p.tick();
        p.writeControl("[Flags]\r\nRunning=yes\r\n[Handles]\r\nStart=new\r\nFunction=element\r\nElement=29\r\nSeries=1");
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(p.read("PSESet", "Element"), QStringLiteral("29"));
    }

    void removedControlFileStaysRemoved_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("element") << QByteArray("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=element\nElement=26\n");
        QTest::newRow("series") << QByteArray("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=series\nElement=26\nSeries=1\n");
        QTest::newRow("energy") << QByteArray("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=energy\nEnergy=6.4\n");
        QTest::newRow("PSE") << QByteArray("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\nNrElements=1\nElement1=26\n");
    }

    void removedControlFileStaysRemoved()
    {
        QFETCH(QByteArray, request);
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        p.tick();
        p.writeControl(request);
        p.host.during = [&p] { QFile::remove(p.ctr()); };
        p.tick();
        QVERIFY(!QFile::exists(p.ctr()));
        p.tick();
        QVERIFY(!QFile::exists(p.ctr()));
    }

    void oversizedControlFileIsRefusedUnread()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        p.tick();
        const int before = ElementChart->GetElementColour(QStringLiteral("26"));
        QByteArray big = "[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\nNrElements=1\nElement1=26\n"
                         "SeriesElement1=1\n";
        while (big.size() < 1024 * 1024)
            big += "; padding padding padding padding padding padding padding\n";
        p.writeControl(big);
        QVERIFY(p.ticksToAnswer() <= 2);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), before);  // not carried out
        // Answered once: the file as answered is not written again on the next ticks.
        const ec::FileIdentity answered = ec::IdentityOf(p.ctr());
        p.tick();
        p.tick();
        QVERIFY(ec::IdentityOf(p.ctr()) == answered);
        // The next request of normal size is carried out.
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\nNoQuellix=1\nNrElements=1\n"
                       "Element1=26\nSeriesElement1=1\n");
        QVERIFY(p.ticksToAnswer() <= 1);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 0x00E100);
    }

    // A file of many megabytes (more than the INI layer reads) is answered "no" once, copied
    // piece by piece: every other byte stays, the log says it once, and the answered file is
    // not written again until the host writes another.
    void controlFileOfManyMegabytesIsAnsweredOnce()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        p.tick();
        const LogCapture log(QStringLiteral("orvane.ctr is larger"));
        const QStringList& logged = LogCapture::lines();

        const QByteArray head = "[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\n";
        const QByteArray tail = QByteArray(16 * 1024 * 1024 + 100, ';') + "\n[Other]\nKey=1\n";
        p.writeControl(head + tail);
        for (int i = 0; i < 5; ++i)
            p.tick();
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged[0].contains(QStringLiteral("answered \"no\"")), qPrintable(logged[0]));
        QFile f(p.ctr());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == "[Flags]\nRunning=yes\n[Handles]\nStart=no\nFunction=PSE\n" + tail);
        // The host writes the file again: that one is answered (and logged) once more.
        p.writeControl(head + tail + "\n");
        for (int i = 0; i < 3; ++i)
            p.tick();
        QCOMPARE(logged.size(), 2);
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(head.size()) == "[Flags]\nRunning=yes\n[Handles]\nStart=no\nFunction=PSE\n;");
    }

    // Values that look like a request or an order but are none are logged, once for each
    // file the host writes, and nothing is carried out.
    void nearMissesAreLoggedOnce_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("answer");  // Start after the ticks
        QTest::newRow("Start=New") << QByteArray("[Handles]\nStart=New\nFunction=energy\nEnergy=6.4\n")
                                   << QStringLiteral("Start \"New\"") << QStringLiteral("New");
        QTest::newRow("Close=Yes") << QByteArray("[Flags]\nClose=Yes\n[Handles]\nStart=no\n")
                                   << QStringLiteral("Close \"Yes\"") << QStringLiteral("no");
        QTest::newRow("Function=pse") << QByteArray("[Handles]\nStart=new\nFunction=pse\nEnergy=6.4\n")
                                      << QStringLiteral("Function \"pse\"") << QStringLiteral("no");
        QTest::newRow("Function=Energy") << QByteArray("[Handles]\nStart=new\nFunction=Energy\nEnergy=6.4\n")
                                         << QStringLiteral("Function \"Energy\"") << QStringLiteral("no");
        QTest::newRow("Function empty") << QByteArray("[Handles]\nStart=new\nEnergy=6.4\n")
                                        << QStringLiteral("Function \"\"") << QStringLiteral("no");
    }

    void nearMissesAreLoggedOnce()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, logged);
        QFETCH(QString, answer);
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        p.tick();
        const LogCapture log(QStringLiteral("orvane.ctr: "));
        const QStringList& lines = LogCapture::lines();
        FormEnergyInput->InputEnergy->setText(QStringLiteral("1.74"));
        p.writeControl("[Flags]\nRunning=yes\n" + request);
        for (int i = 0; i < 4; ++i)
            p.tick();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(logged), qPrintable(lines[0]));
        QCOMPARE(p.read("Handles", "Start"), answer);
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("1.74"));  // nothing carried out
        // The host writes the same mistake again: logged again, once.
        p.writeControl("[Flags]\nRunning=yes\n" + request + "; again\n");
        for (int i = 0; i < 3; ++i)
            p.tick();
        QCOMPARE(lines.size(), 2);
    }

    // The host writes a newer request at any moment, also while the answer of the last one
    // is being put in place: the newer request is never lost under that answer.
    void newerRequestIsNeverLostUnderAnAnswer_data()
    {
        QTest::addColumn<bool>("replace");  // a new file, or the same file written over
        QTest::newRow("replaced") << true;
        QTest::newRow("written over") << false;
    }

    void newerRequestIsNeverLostUnderAnAnswer()
    {
        QFETCH(bool, replace);
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        p.tick();
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=energy\nNoQuellix=1\nEnergy=6.4\n");
        const QByteArray newer = "[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=energy\nNoQuellix=1\nEnergy=8.04\n";
        struct Unhook {
            ~Unhook() { ec::SetAnswerHookForTests({}); }
        } unhook;
        bool written = false;
        ec::SetAnswerHookForTests([&] {
            if (written)
                return;
            written = true;
            if (replace) {
                QFile t(p.ctr() + QStringLiteral(".host"));
                QVERIFY(t.open(QIODevice::WriteOnly));
                t.write(newer);
                t.close();
                QVERIFY(::rename(QFile::encodeName(t.fileName()).constData(),
                                 QFile::encodeName(p.ctr()).constData()) == 0);
            } else {
                p.writeControl(newer);
            }
        });
        p.tick();
        QVERIFY(written);
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("6.4"));
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("new"));
        QCOMPARE(p.read("Handles", "Energy"), QStringLiteral("8.04"));
        // Nothing is left beside the file.
        QCOMPARE(QDir(p.path(QString())).entryList({QStringLiteral("orvane.ctr*")}, QDir::Files),
                 QStringList{QStringLiteral("orvane.ctr")});
        p.tick();
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("8.04"));
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
    }

    // A full disk: the answer of a request cannot be written. The request is carried out
    // once (the host's file stays as it is, so every tick would find it again), the log says
    // once and truly why it is unanswered, and the answer follows when space returns.
    void requestWhoseAnswerCannotBeWrittenRunsOnce()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        p.tick();
        const LogCapture log(QStringLiteral("orvane.ctr"));
        const QStringList& logged = LogCapture::lines();
        struct Restore {
            ~Restore() { orvane::sys::setWriteFailureForTests(0); }
        } restore;

        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=energy\nNoQuellix=1\nEnergy=6.4\n");
        orvane::sys::setWriteFailureForTests(ENOSPC);
        p.tick();
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("6.4"));
        // The user works on meanwhile; the request must not take the window back.
        FormEnergyInput->InputEnergy->setText(QStringLiteral("1.74"));
        for (int i = 0; i < 5; ++i)
            p.tick();
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("1.74"));
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("new"));
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged[0].contains(QStringLiteral("no space is left on the disk")), qPrintable(logged[0]));
        QVERIFY2(!logged[0].contains(QStringLiteral("changed or went away")), qPrintable(logged[0]));

        orvane::sys::setWriteFailureForTests(0);
        p.tick();
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("1.74"));
        QCOMPARE(logged.size(), 2);  // answered now
        // The next request runs as usual.
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=energy\nNoQuellix=1\nEnergy=8.0\n");
        p.tick();
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("8.0"));
        QCOMPARE(p.read("Handles", "Start"), QStringLiteral("no"));
    }

    // The composition a host stored (a PSE2 answer) and its simulation request (Simul),
    // taken by a start in a folder without the engine data file: the composition is still
    // in the file afterwards, whether the user lets the program build the data (the request
    // is then carried out) or not (the grid keeps the atomic numbers, and the log says why).
    void hostCompositionSurvivesAStartWithoutEngineData_data()
    {
        QTest::addColumn<bool>("build");
        QTest::newRow("data built") << true;
        QTest::newRow("data not built") << false;
    }

    void hostCompositionSurvivesAStartWithoutEngineData()
    {
        QFETCH(bool, build);
        Program p(true, false);
        std::memset(ElementSymbols, 0, sizeof ElementSymbols);  // as in a fresh program
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        QVERIFY(!QFile::exists(p.path(QStringLiteral("OrvaneData3.dat"))));
        {
            QFile f(p.path(QStringLiteral("orvane.cmp")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Data]\nCompName=\nCompElements=3\nZ1=26\nC1=70\nZ2=28\nC2=20\nZ3=29\nC3=10\n"
                    "atom=no\nsymb=yes\nE0=20\nTilt=0\nSimul=yes\nSimulOx=no\n");
        }
        p.start();
        QVERIFY(SpecComposer->TimerSimulStart->isActive());
        SpecComposer->TimerSimulStart->stop();
        // The program asks whether to build the composer's data now.
        p.responder.push(build ? orvane::dialogs::Answer::Yes : orvane::dialogs::Answer::No);
        SpecComposer->TimerSimulStartTimer(SpecComposer);

        orvane::ini::IniFile cmp(p.path(QStringLiteral("orvane.cmp")));
        const auto value = [&cmp](const char* key) {
            return cmp.readString(QStringLiteral("Data"), QLatin1String(key), QStringLiteral("<none>")).trimmed();
        };
        QCOMPARE(value("CompElements"), QStringLiteral("3"));
        const std::pair<const char*, QStringList> rows[] = {
            {"Z1", {"26", "Fe"}}, {"Z2", {"28", "Ni"}}, {"Z3", {"29", "Cu"}}};
        for (const auto& [key, either] : rows)
            QVERIFY2(either.contains(value(key)), qPrintable(QStringLiteral("%1=%2").arg(QLatin1String(key), value(key))));
        QCOMPARE(value("C1").toDouble(), 70.0);
        QCOMPARE(value("Simul"), QStringLiteral("no"));  // taken
        QCOMPARE(SpecimenElementCount, 3);
        QCOMPARE(SpecimenZ[0], 26);
        QCOMPARE(EngineDataLoaded, byte_flag(build ? 1 : 0));
        if (build)
            QCOMPARE(value("Z1"), QStringLiteral("Fe"));
    }

    // What writes killed half-way left behind goes at the start: the temporaries beside the
    // program's files and beside the settings, and a settings lock no one holds. A temporary
    // a living process holds, and a user's file, stay.
    void startRemovesWhatKilledWritesLeft()
    {
        Program p(true, false);
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        const QString settingsFolder = QFileInfo(orvane::registry::storageFile()).absolutePath();
        QVERIFY(QDir().mkpath(settingsFolder));
        const QStringList stale{p.path(orvane::sys::temporaryNameForTests()),
                                settingsFolder + u'/' + orvane::sys::temporaryNameForTests(),
                                orvane::registry::storageFile() + QStringLiteral(".lock")};
        // Held open: a write still under way. Names of an older form, and a user's copies.
        const QStringList kept{p.path(orvane::sys::temporaryNameForTests()), p.path(QStringLiteral("my.cmp.Ab12Cd")),
                               p.path(QStringLiteral("orvane.cmp.Xq3mZ1")), p.path(QStringLiteral("composer.ini.Ab12Cd")),
                               settingsFolder + QStringLiteral("/Orvane.conf.k9LmN0")};
        for (const QString& f : stale + kept) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFile held(kept[0]);
        QVERIFY(held.open(QIODevice::Append));
        p.start();
        for (const QString& f : stale)
            QVERIFY2(!QFile::exists(f), qPrintable(f));
        for (const QString& f : kept)
            QVERIFY2(QFile::exists(f), qPrintable(f));
    }

    void theYellowBarShowsTheIconBar()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        p.tick();
        p.writeControl("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=energy\nEnergy=6.4\n");
        p.tick();
        QVERIFY(ORVANE->compactMode());
        QVERIFY2(ORVANE->height() >= SmallBarHeight, qPrintable(QString::number(ORVANE->height())));
        QVERIFY(ORVANE->height() > 1);
        QCOMPARE(ORVANE->palette().color(QPalette::Window), QColor(255, 255, 0));
    }

    void manyRequestsLeaveNothingBehind()
    {
        PluginProgram p;
        QVERIFY2(p.tablesBuilt(), "the generated tables are missing");
        p.tick();
        const QByteArray requests[] = {
            "[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\nNoQuellix=1\nNrElements=3\n"
            "Element1=26\nSeriesElement1=1\nElement2=28\nSeriesElement2=2\nElement3=79\nSeriesElement3=3\n",
            "[Flags]\nRunning=yes\nConcKind=mass\nResultType=1\nE0=20.5\n[Handles]\nStart=new\nFunction=PSE2\n"
            "NoQuellix=1\nNrElements=2\nElement1=26\nSeries1=1\nConc1=70.5\nElement2=28\nSeries2=2\nConc2=29.5\n",
            "[Flags]\nRunning=yes\nPos1_Top=300\nPos1_Left=500\n[Handles]\nStart=new\nFunction=energy\nEnergy=6.4\n",
            "[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=element\nElement=29\n",
            "[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=series\nElement=26\nSeries=2\n",
            "[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=Simul\noxy=yes\nxrf=yes\n",
            "[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=MDL\n",
        };
        const int kinds = static_cast<int>(std::size(requests));
        auto run = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                p.writeControl(requests[i % kinds]);
                p.tick();
                // The program's event loop runs between two ticks.
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        };
        // Objects of every kind a request touches (windows, their controls, chart items and
        // plottables, timers) are counted; the style's pixmap cache, which fills up to its
        // fixed limit as element colours change, is not an object count and is bounded.
        run(0, 3 * kinds);  // every window has been made once
        const int settled = liveObjects();
        run(0, 500);
        const int after = liveObjects();
        QVERIFY2(after <= settled, qPrintable(QStringLiteral("%1 objects before, %2 after 500 requests")
                                                  .arg(settled).arg(after)));
        QVERIFY(p.responder.shown().empty());
    }
};

QTEST_MAIN(HostControlTest)
#include "host_control_qtest.moc"
