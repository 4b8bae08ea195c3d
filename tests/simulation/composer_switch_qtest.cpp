// Switching the specimen composer on and off from the spectrum, element and control
// windows in the running program over the generated tables: the engine data it needs, the
// state it leaves in every window, a switch asked for inside a simulation run, the
// follow-up after the engine data file was rebuilt during a composer computation, and the
// composer parts of the control window (switch-off question, specimen on the periodic chart).
#include "support/window_program.h"

#include "app/TORVANE.h"
#include "chart/TElementChart.h"
#include "elements/TElementSelection.h"
#include "platform/registry.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/composer_files.h"
#include "simulation/simulation_state.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <memory>

namespace cmp = orvane::composer;

namespace {

const QString kRebuildQuestion = QStringLiteral(
    "The database for composer and line marker is not yet created or not up to date. Should Orvane produce it now?");

bool composerOn() { return SpectDisplay->Specimencomposer->isChecked(); }

QColor captionColour() { return SpecSetting->SpeedButtonComposer->palette().color(QPalette::ButtonText); }

void typeSpecimen(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    cmp::ComposerGrid g{};
    int i = 0;
    for (const auto& [e, c] : rows)
        g[i++] = {QString::fromLatin1(e), QString::fromLatin1(c)};
    SpecComposer->SetGridRows(g);
}

}  // namespace

class ComposerSwitchTest : public QObject {
    Q_OBJECT
    std::unique_ptr<apptest::WindowProgram> program;

    void engineData()
    {
        QCOMPARE(ElementSelection->WriteEngineDataBase(), 0);
        QCOMPARE(ElementSelection->LoadDataForEngine(), 0);
    }
    QString dataFile() const { return program->path(QStringLiteral("OrvaneData3.dat")); }
    static void resetState()
    {
        SpecimenElementCount = 0;
        SpecimenZ = {};
        SpecimenConc = {};
        CarbonCoatThickness = 0.0f;
        Nov2012Model = 1;
        MethodEpma = 1;
        SimulationRunCount = 0;
        ImmediateRecompute = 0;
        ComposerOnAtStart = 0;
        SimulStartDone = 0;
        DetectorParams = {8.0f, 79.0f, 3.0f, 0.02f, 0.1f, 0.0f, 1.0f, 0.0f};
    }

private slots:
    void init()
    {
        program = std::make_unique<apptest::WindowProgram>();
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        resetState();
        program->start();
        resetState();
        apptest::OpenElement(QStringLiteral("26"));
    }
    void cleanup()
    {
        program.reset();
        resetState();
    }

    // The file is missing and the user refuses to build it: nothing of the switch remains,
    // whichever window asked for it, and the next start does not bring the composer back.
    void refusedEngineDataLeaveTheComposerOff_data()
    {
        QTest::addColumn<int>("from");
        QTest::newRow("spectrum menu") << 0;
        QTest::newRow("element window box") << 1;
        QTest::newRow("control window button") << 2;
    }
    void refusedEngineDataLeaveTheComposerOff()
    {
        QFETCH(int, from);
        QVERIFY(!QFile::exists(dataFile()));
        {
            const QSignalBlocker block(SpectDisplay->CheckBoxNov2012);
            SpectDisplay->CheckBoxNov2012->setChecked(false);
        }
        program->responder.push(orvane::dialogs::Answer::No);
        if (from == 0)
            SpectDisplay->Specimencomposer->trigger();
        else if (from == 1)
            ElementSelection->CheckBoxComposer->setChecked(true);
        else
            SpecSetting->SpeedButtonComposer->click();

        QCOMPARE(program->responder.shown().size(), size_t(1));
        QCOMPARE(program->responder.shown()[0].text, kRebuildQuestion);
        QVERIFY(!composerOn());
        QVERIFY(SpectDisplay->ButtonComposer->isHidden());
        QVERIFY(!ElementSelection->CheckBoxComposer->isChecked());
        QVERIFY(SpectDisplay->BtnBrems->isEnabled());
        QVERIFY(!SpectDisplay->CheckBoxNov2012->isChecked());
        QVERIFY(SpecComposer->isHidden());
        QVERIFY(SpecSetting->PanelComposer->isHidden());
        QCOMPARE(SpecSetting->SpeedButtonComposer->text(), QStringLiteral("Specimen Composer ( )"));

        SpectDisplay->close();
        orvane::registry::Registry reg;
        QVERIFY(reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false));
        QCOMPARE(reg.readBool(QStringLiteral("Composer_on")), false);
    }

    // With the engine data present the switch sets every window; off sets them back and
    // computes exactly twice, and a second switch-on stays on (the model box it checks
    // must not start a run that switches the composer off again).
    void switchOnAndOffSetEveryWindow()
    {
        engineData();
        SpectDisplay->SpecimencomposerClick(SpectDisplay);
        QVERIFY(composerOn());
        QVERIFY(!SpectDisplay->ButtonComposer->isHidden());
        QVERIFY(ElementSelection->CheckBoxComposer->isChecked());
        QVERIFY(SpectDisplay->CheckBoxNov2012->isChecked());
        QVERIFY(SpecComposer->isVisible());
        QVERIFY(SpectDisplay->BtnBrems->isChecked());
        QVERIFY(!SpectDisplay->BtnBrems->isEnabled());
        QVERIFY(!SpecComposer->BitBtnCalc->isEnabled());
        QVERIFY(!SpecSetting->PanelComposer->isHidden());
        QCOMPARE(SpecSetting->SpeedButtonComposer->text(), QStringLiteral("Specimen Composer (+)"));
        QCOMPARE(captionColour(), QColor(255, 0, 0));
        QVERIFY(!SpecSetting->CheckBoxTake->isEnabled());
        QVERIFY(!SpecSetting->EditPerCent->isEnabled());
        QVERIFY(SpecSetting->CSpinButtonEl->isHidden());
        QVERIFY(SpectDisplay->PanelParameter1->isHidden());
        QVERIFY(program->responder.shown().empty());
        // The background stays on while the composer is on.
        SpectDisplay->BtnBrems->setChecked(false);
        SpectDisplay->BtnBremsClick(SpectDisplay);
        QVERIFY(SpectDisplay->BtnBrems->isChecked());

        SpecimenElementCount = 2;
        const int runs = SimulationRunCount;
        SpectDisplay->SpecimencomposerClick(SpectDisplay);
        QVERIFY(!composerOn());
        QCOMPARE(SimulationRunCount - runs, 2);
        QCOMPARE(SpecimenElementCount, 0);
        QVERIFY(SpectDisplay->ButtonComposer->isHidden());
        QVERIFY(!ElementSelection->CheckBoxComposer->isChecked());
        QVERIFY(!SpectDisplay->CheckBoxNov2012->isChecked());
        QCOMPARE(Nov2012Model, std::uint8_t(0));
        QVERIFY(SpecComposer->isHidden());
        QVERIFY(SpectDisplay->LabelCoat->isHidden());
        QVERIFY(SpectDisplay->BtnBrems->isEnabled());
        QVERIFY(SpecSetting->PanelComposer->isHidden());
        QCOMPARE(SpecSetting->SpeedButtonComposer->text(), QStringLiteral("Specimen Composer ( )"));
        QCOMPARE(captionColour(), QColor(0x00, 0x00, 0x80));
        QVERIFY(SpecSetting->CheckBoxTake->isEnabled());
        QVERIFY(SpecSetting->SpeedButtonDepth->isEnabled());
        QVERIFY(!SpecSetting->CSpinButtonEl->isHidden());

        SpecSetting->SpeedButtonComposerClick(SpecSetting);
        QVERIFY(composerOn());
        QCOMPARE(Nov2012Model, std::uint8_t(1));
        QVERIFY(!SpecSetting->PanelComposer->isHidden());
    }

    // A composer with a normalised specimen computes it again when it is switched on,
    // after its pause; the state is written at close and read at the next start.
    void switchOnComputesTheLastSpecimen()
    {
        engineData();
        SpectDisplay->SpecimencomposerClick(SpectDisplay);
        typeSpecimen({{"Fe", "50"}, {"Ni", "50"}});
        SpecComposer->BitBtnNormClick(SpecComposer);
        QCOMPARE(SpecComposer->property("Tag").toInt(), 2);
        SpectDisplay->SpecimencomposerClick(SpectDisplay);
        QCOMPARE(SpecimenElementCount, 0);

        program->services.pauses.clear();
        const int runs = SimulationRunCount;
        SpectDisplay->SpecimencomposerClick(SpectDisplay);
        QVERIFY(composerOn());
        QCOMPARE(SpecimenElementCount, 2);
        QCOMPARE(SpecimenZ[0], 26);
        QCOMPARE(SpecimenZ[1], 28);
        QCOMPARE(SimulationRunCount - runs, 1);
        QVERIFY(std::find(program->services.pauses.begin(), program->services.pauses.end(), 500)
                != program->services.pauses.end());
        QVERIFY(!SpectDisplay->LabelComposer1->isHidden());

        SpectDisplay->close();
        orvane::registry::Registry reg;
        QVERIFY(reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false));
        QCOMPARE(reg.readBool(QStringLiteral("Composer_on")), true);
        SpectDisplay->FormCreate(SpectDisplay);
        QCOMPARE(ComposerOnAtStart, std::uint8_t(1));
    }

    // The start sequence switches the composer on, never off.
    void startSequenceSwitchesTheComposerOnOnlyWhenOff_data()
    {
        QTest::addColumn<bool>("onBefore");
        QTest::newRow("off") << false;
        QTest::newRow("already on") << true;
    }
    void startSequenceSwitchesTheComposerOnOnlyWhenOff()
    {
        QFETCH(bool, onBefore);
        engineData();
        if (onBefore) {
            // With a specimen, so that the shortcut's run keeps the composer on.
            SpectDisplay->SpecimencomposerClick(SpectDisplay);
            typeSpecimen({{"Fe", "50"}, {"Ni", "50"}});
            SpecComposer->BitBtnNormClick(SpecComposer);
        }
        ComposerOnAtStart = 1;
        ORVANE->SpeedButtonSpectClick(ORVANE);
        QVERIFY(composerOn());
        QCOMPARE(ComposerOnAtStart, std::uint8_t(0));
        QVERIFY(SpecSetting->isHidden());
    }

    // Gold with the composer item checked but no specimen: the switch runs before the run
    // gathers its input, so the run already uses the model the box shows (no N lines).
    void aSwitchDueInARunActsBeforeTheRun()
    {
        apptest::OpenElement(QStringLiteral("79"));
        QCOMPARE(SpectDisplay->EditPrimEnergy->text(), QStringLiteral("20"));
        {
            const QSignalBlocker block(SpectDisplay->Specimencomposer);
            SpectDisplay->Specimencomposer->setChecked(true);
        }
        LineMarks = {};
        ElementSelection->SpeedButtonSpectrum->click();
        QVERIFY(!composerOn());
        QVERIFY(!SpectDisplay->CheckBoxNov2012->isChecked());
        QCOMPARE(Nov2012Model, std::uint8_t(0));
        bool anyMark = false;
        for (const LineMark& m : LineMarks[0]) {
            anyMark = anyMark || m.energy > 0.0f;
            QVERIFY2(!(m.energy > 0.24f && m.energy < 0.27f), qPrintable(QString::number(m.energy)));
        }
        QVERIFY(anyMark);  // the Au lines were marked by the run
    }

    // The engine data file disappears under a shown composer and is rebuilt during its
    // computation: the composer stays on with its specimen, and it is shown and computed
    // again once, after the run.
    void rebuildDuringAComputationFollowsUpAfterTheRun()
    {
        engineData();
        SpectDisplay->SpecimencomposerClick(SpectDisplay);
        typeSpecimen({{"Fe", "50"}, {"Ni", "50"}});
        SpecComposer->BitBtnNormClick(SpecComposer);
        QVERIFY(QFile::remove(dataFile()));
        EngineDataLoaded = 0;
        program->responder.push(orvane::dialogs::Answer::Yes);

        const int runs = SimulationRunCount;
        SpecComposer->BitBtnCalcClick(SpecComposer);
        QCOMPARE(program->responder.shown().size(), size_t(1));
        QCOMPARE(program->responder.shown()[0].text, kRebuildQuestion);
        QVERIFY(QFile::exists(dataFile()));
        QCOMPARE(EngineDataLoaded, std::uint8_t(1));
        QVERIFY(composerOn());
        QCOMPARE(SpecimenElementCount, 2);
        QCOMPARE(SimulationRunCount - runs, 1);
        QVERIFY(SpecComposer->isHidden());  // closed for the rebuild

        QCoreApplication::sendPostedEvents();
        QVERIFY(composerOn());
        QCOMPARE(SpecimenElementCount, 2);
        QVERIFY(SpecComposer->isVisible());
        QCOMPARE(SimulationRunCount - runs, 2);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(SimulationRunCount - runs, 2);
        QCOMPARE(program->responder.shown().size(), size_t(1));
    }

    // A rebuild asked for by the line markers with the composer off switches it on, after
    // the question; a composer already on is left on.
    void rebuildOutsideARunSwitchesTheComposerOnOnlyWhenOff()
    {
        program->responder.push(orvane::dialogs::Answer::Yes);
        QCOMPARE(ElementSelection->CreateEngineDataBase(true), 1);
        QVERIFY(composerOn());
        program->responder.push(orvane::dialogs::Answer::Yes);
        SpecComposer->close();
        QCOMPARE(ElementSelection->CreateEngineDataBase(true), 1);
        QVERIFY(composerOn());
    }

    void elementSymbolOffersTheComposer_data()
    {
        QTest::addColumn<int>("german");
        QTest::addColumn<QString>("question");
        QTest::newRow("English") << 0 << QStringLiteral("Do you like to switch on the composer?");
        QTest::newRow("German") << 1 << QStringLiteral("Möchten Sie den Composer anschalten?");
    }
    void elementSymbolOffersTheComposer()
    {
        QFETCH(int, german);
        QFETCH(QString, question);
        LanguageGerman = german;
        engineData();
        program->responder.push(orvane::dialogs::Answer::No);
        QTest::mouseClick(SpectDisplay->ElementSymbol, Qt::LeftButton);
        QCOMPARE(program->responder.shown().size(), size_t(1));
        QCOMPARE(program->responder.shown()[0].text, question);
        QCOMPARE(program->responder.shown()[0].buttons, orvane::dialogs::Buttons::YesNo);
        QVERIFY(!composerOn());

        program->responder.push(orvane::dialogs::Answer::Yes);
        SpectDisplay->ElementSymbolClick(SpectDisplay);
        QVERIFY(composerOn());
        // Asked again while on: Yes keeps it on.
        program->responder.push(orvane::dialogs::Answer::Yes);
        SpectDisplay->ElementSymbolClick(SpectDisplay);
        QVERIFY(composerOn());
        LanguageGerman = 0;
    }

    // The composer button: composer shown, the switch-off question (No keeps it, Yes
    // switches off and stops an acquisition); composer hidden, shown again.
    void composerButtonAndSwitchOffQuestion()
    {
        engineData();
        SpectDisplay->SpecimencomposerClick(SpectDisplay);
        SpecComposer->close();
        SpectDisplay->ButtonComposer->click();
        QVERIFY(SpecComposer->isVisible());
        QVERIFY(program->responder.shown().empty());

        program->responder.push(orvane::dialogs::Answer::No);
        SpectDisplay->ButtonComposer->click();
        QCOMPARE(program->responder.shown().size(), size_t(1));
        QCOMPARE(program->responder.shown()[0].text, QStringLiteral("Do you like to switch off the composer?"));
        QVERIFY(composerOn());
        QVERIFY(SpecComposer->isVisible());

        SpecSetting->TimerMeas->start();
        program->responder.push(orvane::dialogs::Answer::Yes);
        LanguageGerman = 1;
        QTest::mouseClick(SpecSetting->PanelComposer, Qt::LeftButton);
        LanguageGerman = 0;
        QCOMPARE(program->responder.shown().size(), size_t(2));
        QCOMPARE(program->responder.shown()[1].text, QStringLiteral("Möchten Sie den Composer abschalten?"));
        QVERIFY(!composerOn());
        QVERIFY(!SpecSetting->TimerMeas->isActive());
        QVERIFY(SpecComposer->isHidden());
    }

    // With the composer on, the depth button opens and closes the detection-limit report;
    // the count-rate button and each acquisition tick refresh a shown report.
    void depthButtonAndReportRefreshWithTheComposerOn()
    {
        engineData();
        SpectDisplay->SpecimencomposerClick(SpectDisplay);
        typeSpecimen({{"Fe", "50"}, {"Ni", "50"}});
        SpecComposer->BitBtnNormClick(SpecComposer);
        SpecComposer->BitBtnCalcClick(SpecComposer);
        SpecComposer->close();
        SpecSetting->SpeedButtonDepth->setEnabled(true);
        SpecSetting->SpeedButtonDepth->click();
        QVERIFY(SpecComposer->isVisible());
        QVERIFY(SpecComposerMDL->isVisible());
        QVERIFY(SpectDisplay->PanelParameter1->isHidden());
        const QString first = SpecComposerMDL->Grid->item(0, 0)->text();
        QVERIFY2(first.startsWith(QLatin1String("Fe")), qPrintable(first));

        SpecComposerMDL->Grid->item(0, 0)->setText(QStringLiteral("x"));
        SpecSetting->SpeedButtonFixCR->click();
        QCOMPARE(SpecComposerMDL->Grid->item(0, 0)->text(), first);

        SpecComposerMDL->Grid->item(0, 0)->setText(QStringLiteral("x"));
        AcquisitionTimeS = 10.0f;
        SpecSetting->ButtonAcqClick(SpecSetting);
        QVERIFY(SpecSetting->TimerMeas->isActive());
        SpecSetting->TimerMeasTimer(SpecSetting);
        QCOMPARE(SpecComposerMDL->Grid->item(0, 0)->text(), first);
        SpecSetting->ButtonStopClick(SpecSetting);

        SpecSetting->SpeedButtonDepth->click();
        QVERIFY(!SpecSetting->SpeedButtonDepth->isChecked());
        QVERIFY(SpecComposerMDL->isHidden());
    }

    void coatLabelOpensTheCoatEdit()
    {
        engineData();
        CarbonCoatThickness = 20.0f;
        QTest::mouseClick(SpectDisplay->LabelCoat, Qt::LeftButton);
        QVERIFY(SpecComposer->isVisible());
        QVERIFY(SpecComposer->EditCoatNM->isVisible());
        QCOMPARE(SpecComposer->EditCoatNM->text(), QStringLiteral("20"));
        QVERIFY(SpecComposer->TimerCoat->isActive());
        SpecComposer->TimerCoat->stop();
    }

    // The control window's chart button shows the specimen in red with its mass percentages.
    void chartShowsTheSpecimenConcentrations_data()
    {
        QTest::addColumn<int>("german");
        QTest::addColumn<QString>("kind");
        QTest::newRow("English") << 0 << QStringLiteral("concentrations in mass%");
        QTest::newRow("German") << 1 << QStringLiteral("Konzentrationen in mass%");
    }
    void chartShowsTheSpecimenConcentrations()
    {
        QFETCH(int, german);
        QFETCH(QString, kind);
        engineData();
        SpectDisplay->SpecimencomposerClick(SpectDisplay);
        SpecimenElementCount = 2;
        SpecimenZ[0] = 26;
        SpecimenZ[1] = 28;
        SpecimenConc[0] = 0.998f;
        SpecimenConc[1] = 0.002f;
        LanguageGerman = german;
        SpecSetting->SpeedButtonPSE->click();
        LanguageGerman = 0;
        QVERIFY(ElementChart->isVisible());
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 255);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("28")), 255);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("29")), TElementChart::kColourUnmarked);
        QCOMPARE(ElementChart->Conc[26]->text(), QStringLiteral("99.80"));
        QCOMPARE(ElementChart->Conc[28]->text(), QStringLiteral("0.200"));
        QCOMPARE(ElementChart->LabelKind->text(), kind);
        QVERIFY(ElementChart->LabelKind->isVisible());
        QCOMPARE(ElementChart->LabelKind2->text(), kind);
        QCOMPARE(ElementChart->LabelKind3->text(), kind);
        // The whole caption shows, inside the chart's right edge.
        QCoreApplication::processEvents();
        const QLabel* caption = ElementChart->LabelKind;
        QVERIFY2(caption->fontMetrics().horizontalAdvance(kind) <= caption->contentsRect().width(),
                 qPrintable(QString::number(caption->width())));
        QVERIFY2(ElementChart->rect().contains(caption->geometry()),
                 qPrintable(QStringLiteral("%1 + %2").arg(caption->x()).arg(caption->width())));
    }
};

QTEST_MAIN(ComposerSwitchTest)
#include "composer_switch_qtest.moc"
