// Building the engine data file from the element window on first need: the question, the
// launcher's rebuild with its wait panel, the file and the engine filled from it.
#include "element_window_fixture.h"

#include "elements/TElementSelection.h"
#include "elements/TFormSelectEditMosely.h"
#include "engine/engine.h"

#include <QFileInfo>
#include <QLabel>

using elemtest::Program;
namespace dlg = orvane::dialogs;

class EngineDataWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Program> program;

private slots:
    void init()
    {
        program = std::make_unique<Program>();
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        program->start();
        float zero[orvane::kAtomicValues] = {};
        orvane::DATA_TRANSFER_P(zero, 26);
    }
    void cleanup() { program.reset(); }

    void freshInstallationBuildsAndLoadsOnYes()
    {
        const QString file = program->path(QStringLiteral("OrvaneData3.dat"));
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(ElementSelection->LoadDataForEngine(), -1);

        program->responder.push(dlg::Answer::Yes);
        QCOMPARE(ElementSelection->CreateEngineDataBase(false), 1);
        QCOMPARE(program->responder.shown().size(), size_t(1));
        QCOMPARE(program->responder.shown()[0].text,
                 QStringLiteral("The database for composer and line marker is not yet created or "
                                "not up to date. Should Orvane produce it now?"));
        QCOMPARE(QFileInfo(file).size(), qint64(48384));
        QCOMPARE(EngineDataLoaded, (unsigned char)1);
        // Fe K alpha 1 is 6.404 keV (published 6.4039 keV).
        QVERIFY(std::abs(orvane::engine().line_energy(26, 1) - 6.404f) < 0.0005f);
        // The launcher's wait panel was shown during the build and is gone; so is the launcher.
        QVERIFY(FormSelectEditMosely->PanelWait->isHidden());
        QVERIFY(!FormSelectEditMosely->isVisible());
        QVERIFY(program->services.messagePumps > 0);
    }

    void declinedBuildLeavesNothing()
    {
        program->responder.push(dlg::Answer::No);
        QCOMPARE(ElementSelection->CreateEngineDataBase(true), -1);
        QVERIFY(!QFileInfo::exists(program->path(QStringLiteral("OrvaneData3.dat"))));
        QCOMPARE(EngineDataLoaded, (unsigned char)0);
        QCOMPARE(orvane::engine().line_energy(26, 1), 0.0f);
    }

    void germanQuestion()
    {
        LanguageGerman = 1;
        ElementSelection->CreateEngineDataBase(false);
        QCOMPARE(program->responder.shown().at(0).text,
                 QStringLiteral("Die Datenbasis für den Composer und Linienmarker ist noch nicht "
                                "erzeugt oder nicht auf dem neuesten Stand. Soll Orvane das jetzt tun?"));
    }
};

QTEST_MAIN(EngineDataWindowTest)
#include "engine_data_window_qtest.moc"
