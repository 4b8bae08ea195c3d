// The specimen composer window on the engine data built from the generated tables: typed
// compositions normalised into the specimen record (and refused without touching it), the
// at%/wt% conversion, the carbon coat's hidden carbon row, and a computed specimen spectrum.
#include "support/window_program.h"

#include "app/program_state.h"
#include "elements/TElementSelection.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpecSetting.h"
#include "app/TFormSettings.h"
#include "simulation/detection_limit_report.h"
#include "chart/TElementChart.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "simulation/composer_files.h"
#include "simulation/simulation_state.h"
#include "platform/system.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>

#include <cerrno>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <memory>

namespace cmp = orvane::composer;

class ComposerWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<apptest::WindowProgram> program;

    void engineData()
    {
        QCOMPARE(ElementSelection->WriteEngineDataBase(), 0);
        QCOMPARE(ElementSelection->LoadDataForEngine(), 0);
    }
    void type(std::initializer_list<std::pair<const char*, const char*>> rows)
    {
        cmp::ComposerGrid g{};
        int i = 0;
        for (const auto& [e, c] : rows)
            g[i++] = {QString::fromLatin1(e), QString::fromLatin1(c)};
        SpecComposer->SetGridRows(g);
        // A typed cell, as the user's edit reports it.
        SpecComposer->Grid->item(1, 2)->setText(QString::fromLatin1(rows.begin()->second));
    }
    QString cell(int row, int col) const { return SpecComposer->Grid->item(row, col)->text(); }

private slots:
    void init()
    {
        program = std::make_unique<apptest::WindowProgram>();
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        program->start();
        SpecimenElementCount = 0;
        CarbonCoatThickness = 0.0f;
        engineData();
        SpecComposer->show();
    }
    void cleanup()
    {
        program.reset();
        SpecimenElementCount = 0;
        CarbonCoatThickness = 0.0f;
        SimulatedSpectrum.fill(0.0);
        ImmediateRecompute = 0;
        SimulOxygen = 0;
        ChartPickPending = 0;
        EfficiencyOnlyMode = 0;
        MethodEpma = 1;
        LanguageGerman = 0;
        AutoExportFileName.clear();
    }

    void refusedNormKeepsTheRecord()
    {
        type({{"Cu", "60"}, {"Zn", "40"}});
        QVERIFY(!SpecComposer->BitBtnCalc->isEnabled());
        SpecComposer->BitBtnNorm->click();
        QVERIFY(SpecComposer->BitBtnCalc->isEnabled());
        QCOMPARE(SpecimenElementCount, 2);
        QCOMPARE(SpecimenZ[0], 29);
        QCOMPARE(SpecimenZ[1], 30);

        for (const char* bad : {"96", "-10"}) {
            if (QByteArray(bad) == "96")
                type({{"Fe", "30"}, {"96", "30"}, {"Ni", "40"}});
            else
                type({{"Fe", "30"}, {"Ni", "-10"}, {"Co", "80"}});
            SpecComposer->BitBtnNorm->click();
            QCOMPARE(SpecimenElementCount, 2);
            QCOMPARE(SpecimenZ[0], 29);
            QCOMPARE(SpecimenZ[1], 30);
            QCOMPARE(SpecimenConc[0], 0.6f);
            QCOMPARE(SpecimenConc[1], 0.4f);
            QVERIFY(!SpecComposer->BitBtnCalc->isEnabled());
            QCOMPARE(SpecComposer->Grid->currentRow(), 2);
            QCOMPARE(SpecComposer->Grid->currentColumn(), 1);
        }
    }

    void atomPercentWeightsFromTheEngine()
    {
        type({{"Fe", "50"}, {"O", "50"}});
        SpecComposer->CheckBoxAtom->setChecked(true);
        QVERIFY(!SpecComposer->BitBtnCalc->isEnabled());
        SpecComposer->BitBtnNorm->click();
        QCOMPARE(SpecimenElementCount, 2);
        // Fe 55.85, O 16.00: mass fractions 0.7773 / 0.2227
        QVERIFY(std::abs(SpecimenConc[0] - 0.7773f) < 5e-4f);
        QVERIFY(std::abs(SpecimenConc[1] - 0.2227f) < 5e-4f);
        QCOMPARE(cell(1, 2), QStringLiteral("50.00"));
        QCOMPARE(cell(0, 2), QStringLiteral("   at%"));
    }

    void conversionTakesTypedElements()
    {
        type({{"Fe", "50"}, {"Ni", "50"}});
        SpecComposer->ButtonAtWtChange->click();
        QCOMPARE(cell(1, 2), QStringLiteral("51.24"));
        QCOMPARE(cell(2, 2), QStringLiteral("48.76"));
        QVERIFY(SpecComposer->CheckBoxAtom->isChecked());
        SpecComposer->ButtonAtWtChange->click();
        QCOMPARE(cell(1, 2), QStringLiteral("50.00"));
        QVERIFY(!SpecComposer->CheckBoxAtom->isChecked());

        type({{"Fe", "50"}, {"0", "50"}});
        SpecComposer->ButtonAtWtChange->click();
        QCOMPARE(cell(1, 2), QStringLiteral("50"));
        QCOMPARE(cell(2, 2), QStringLiteral("50"));
    }

    void coatAddsHiddenCarbonRowAndNegativeMeansNone()
    {
        type({{"Fe", "50"}, {"Ni", "50"}});
        SpecComposer->EditCoatNM->setText(QStringLiteral("20"));
        SpecComposer->EditCoatEnter();
        QCOMPARE(SpecimenElementCount, 3);
        QCOMPARE(SpecimenZ[2], 6);
        QCOMPARE(SpecimenConc[2], 0.0f);
        QCOMPARE(SpectDisplay->LabelCoat->text(), QStringLiteral("20 nm Carbon coat"));
        // The whole text fits (the label is placed by hand).
        QVERIFY(SpectDisplay->LabelCoat->width() >= SpectDisplay->LabelCoat->sizeHint().width());
        QVERIFY(cell(3, 1).isEmpty());

        SpecComposer->EditCoatNM->setText(QStringLiteral("-5"));
        SpecComposer->EditCoatEnter();
        QCOMPARE(CarbonCoatThickness, 0.0f);
        QCOMPARE(SpecimenElementCount, 2);
        QVERIFY(SpectDisplay->LabelCoat->isHidden());
    }

    // A coat kept from an earlier run (the settings give it before the spectrum window
    // has shown a note) acts from the first computation, so the first computation shows
    // its note; the composition stored afterwards holds the typed rows, not the coat's
    // carbon row.
    void coatOfAnEarlierRunIsShownAndNotStored()
    {
        CarbonCoatThickness = 20.0f;
        type({{"Fe", "70"}, {"Ni", "30"}});
        SpecComposer->BitBtnNorm->click();
        QCOMPARE(SpecimenElementCount, 3);
        QCOMPARE(SpecimenZ[2], 6);
        SpecComposer->BitBtnCalc->click();
        QVERIFY(!SpectDisplay->LabelCoat->isHidden());
        QCOMPARE(SpectDisplay->LabelCoat->text(), QStringLiteral("20 nm Carbon coat"));

        SpecComposer->BitBtnSave->click();
        SpecComposer->EditName->setText(QStringLiteral("Steel"));
        SpecComposer->EditNameEnter();
        const QString store = cmp::StoreFilePath(ProgramDir);
        const cmp::LoadedComposition stored = cmp::LoadComposition(store, 0);
        QCOMPARE(stored.status, cmp::LoadStatus::Loaded);
        QCOMPARE(stored.composition.count, 2);
        SpecComposer->BitBtnLoad->click();
        SpecComposer->SelectCompositionChange(0);
        QCOMPARE(cell(1, 1), QStringLiteral("Fe"));
        QCOMPARE(cell(2, 1), QStringLiteral("Ni"));
        QVERIFY(cell(3, 1).isEmpty());

        // Carbon the user typed is part of the composition.
        type({{"Fe", "99"}, {"C", "1"}});
        SpecComposer->BitBtnNorm->click();
        QCOMPARE(SpecimenElementCount, 2);
        SpecComposer->BitBtnSave->click();
        SpecComposer->EditName->setText(QStringLiteral("FeC"));
        SpecComposer->EditNameEnter();
        const cmp::LoadedComposition typed = cmp::LoadComposition(store, 1);
        QCOMPARE(typed.composition.count, 2);
        QCOMPARE(typed.composition.z[1], 6);
    }

    void storedCompositions()
    {
        const QString store = cmp::StoreFilePath(ProgramDir);
        type({{"Fe", "50"}, {"O", "50"}});
        SpecComposer->CheckBoxAtom->setChecked(true);
        for (int i = 0; i < 2; ++i) {
            SpecComposer->BitBtnSave->click();
            QVERIFY(SpecComposer->EditName->isVisible());
            SpecComposer->EditName->setText(QStringLiteral("FeO"));
            SpecComposer->EditNameEnter();
        }
        // A refused normalisation stores nothing.
        type({{"Fe", "50"}, {"96", "50"}});
        SpecComposer->BitBtnSave->click();
        SpecComposer->EditName->setText(QStringLiteral("bad"));
        SpecComposer->EditNameEnter();
        const cmp::CompositionList list = cmp::ListCompositions(store, 0);
        QCOMPARE(list.entries.join(QLatin1Char('|')), QStringLiteral("FeO|FeO|--> delete all"));

        // A store that cannot be written: the message says why, the store stays as it was.
        {
            QFile f(store);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray before = f.readAll();
            f.close();
            type({{"Fe", "50"}, {"O", "50"}});
            program->responder.clear();
            SpecComposer->BitBtnSave->click();
            SpecComposer->EditName->setText(QStringLiteral("FeO full"));
            orvane::sys::setWriteFailureForTests(ENOSPC);
            SpecComposer->EditNameEnter();
            orvane::sys::setWriteFailureForTests(0);
            QCOMPARE(program->responder.shown().size(), size_t(1));
            QCOMPARE(program->responder.shown()[0].text,
                     QStringLiteral("The composition could not be stored.\rReason: no space is left on the disk."));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }

        SpecComposer->CheckBoxAtom->setChecked(false);
        SpecComposer->BitBtnLoad->click();
        QVERIFY(SpecComposer->SelectComposition->isVisible());
        QVERIFY(cell(1, 1).isEmpty());
        SpecComposer->SelectCompositionChange(1);
        QVERIFY(SpecComposer->CheckBoxAtom->isChecked());
        QCOMPARE(cell(1, 2), QStringLiteral("50.00"));
        QCOMPARE(SpecimenElementCount, 2);
        QVERIFY(std::abs(SpecimenConc[0] - 0.7773f) < 5e-4f);

        // "--> delete all" answered No keeps the file and hides the list.
        program->responder.push(orvane::dialogs::Answer::No);
        SpecComposer->SelectCompositionChange(2);
        QVERIFY(QFile::exists(store));
        QVERIFY(SpecComposer->SelectComposition->isHidden());
        program->responder.push(orvane::dialogs::Answer::Yes);
        SpecComposer->SelectCompositionChange(2);
        QVERIFY(!QFile::exists(store));
        QVERIFY(!SpecComposer->BitBtnLoad->isEnabled());
    }

    void stateWrittenAfterCalcAndReadAtCreation()
    {
        type({{"Fe", "50"}, {"Ni", "50"}});
        SpecComposer->BitBtnNorm->click();
        SpecComposer->BitBtnCalc->click();
        const auto st = cmp::ReadComposerState(cmp::StateFilePath(ProgramDir));
        QVERIFY(st.has_value());
        QCOMPARE(st->rowCount, 2);
        QCOMPARE(st->elementCells[1], QStringLiteral("Ni"));
        QCOMPARE(st->concCells[0], QStringLiteral("50.00"));

        TSpecComposer fresh;
        QCOMPARE(fresh.GridRows()[1].element, QStringLiteral("Ni"));
        QCOMPARE(fresh.GridRows()[1].concentration, QStringLiteral("50.00"));
    }

    void clickBelowRowTenAddsScrollBar()
    {
        SpecComposer->Grid->cellClicked(12, 1);
        QCOMPARE(SpecComposer->Grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(SpecComposer->BitBtnMoreThan10->isHidden());
    }

    // Two questions on the first click only; 10 elements with equal shares give 10 % each.
    void randomSpecimenAsksOnce()
    {
        program->responder.push(orvane::dialogs::Answer::Yes);
        program->responder.push(orvane::dialogs::Answer::Yes);
        orvane::sys::services().seedRandom(7);
        for (int run = 0; run < 2; ++run) {
            SpecComposer->ButtonRandom->click();
            QCOMPARE(program->responder.shown().size(), size_t(2));
            QCOMPARE(SpecimenElementCount, 10);
            int last = 0;
            for (int i = 0; i < 10; ++i) {
                QVERIFY(SpecimenZ[i] >= 6 && SpecimenZ[i] <= 93);
                QVERIFY(SpecimenZ[i] >= last);
                last = SpecimenZ[i];
                QCOMPARE(cell(i + 1, 2), QStringLiteral("10.00"));
            }
            QVERIFY(cell(11, 1).isEmpty());
        }
    }

    void pileUpItemReachesDetectorDialog()
    {
        FormDetails->hide();
        const bool before = FormDetails->CheckBoxPileUp->isChecked();
        SpecComposer->withpileup->trigger();
        QCOMPARE(SpecComposer->withpileup->isChecked(), !before);
        QCOMPARE(FormDetails->CheckBoxPileUp->isChecked(), !before);
        QCOMPARE(FormDetails->isVisible(), !before);
    }

    void coatEditBlinksUntilEnter()
    {
        type({{"Fe", "100"}});
        SpecComposer->SetCarboncoating1->trigger();
        QVERIFY(SpecComposer->EditCoatNM->isVisible());
        QVERIFY(SpecComposer->TimerCoat->isActive());
        SpecComposer->TimerCoatTimer();
        QCOMPARE(SpecComposer->EditCoatNM->palette().color(QPalette::Base), QColor(192, 192, 192));
        SpecComposer->TimerCoatTimer();
        QCOMPARE(SpecComposer->EditCoatNM->palette().color(QPalette::Base), QColor(220, 220, 220));
        SpecComposer->EditCoatNM->setText(QStringLiteral("abc"));
        SpecComposer->EditCoatEnter();
        QVERIFY(!SpecComposer->TimerCoat->isActive());
        QCOMPARE(CarbonCoatThickness, 0.0f);
        QCOMPARE(SpecimenElementCount, 1);
    }

    // Hydrogen typed as 1 passes the normalisation; the computed spectrum has no NaN.
    void calcGivesFiniteSpectrum()
    {
        type({{"1", "10"}, {"Fe", "90"}});
        SpecComposer->BitBtnNorm->click();
        QVERIFY(SpecComposer->BitBtnCalc->isEnabled());
        SpecComposer->BitBtnCalc->click();
        QVERIFY(!ComposerCalcRunning);
        double total = 0.0;
        for (double c : SimulatedSpectrum) {
            QVERIFY(std::isfinite(c));
            total += c;
        }
        QVERIFY(total > 0.0);
        QVERIFY(SpectDisplay->LabelComposer0->isVisibleTo(SpectDisplay));
        QCOMPARE(SpectDisplay->LabelComposer0->text(), QStringLiteral("[Composer on]"));
        QCOMPARE(SpectDisplay->LabelComposer1->text(), QStringLiteral("Elements: ??[10.00] Fe[90.00] "));
    }

    // Ten element rows fit without a scroll bar; the eleventh needs it.
    // The element and concentration columns fill the grid's width.
    void columnsFillTheGrid()
    {
        SpecComposer->resize(480, 420);
        QCoreApplication::processEvents();
        const int used = SpecComposer->Grid->columnWidth(0) + SpecComposer->Grid->columnWidth(1)
                         + SpecComposer->Grid->columnWidth(2);
        QVERIFY2(std::abs(used - SpecComposer->Grid->viewport()->width()) <= 2,
                 qPrintable(QString("%1 of %2").arg(used).arg(SpecComposer->Grid->viewport()->width())));
    }

    void tenRowsVisible()
    {
        QCOMPARE(SpecComposer->windowTitle(), QStringLiteral("Specimen Composer"));
        QVERIFY(SpecComposer->windowFlags() & Qt::WindowStaysOnTopHint);
        QTableWidget* g = SpecComposer->Grid;
        const int viewport = g->viewport()->height();
        QVERIFY(g->rowViewportPosition(10) + g->rowHeight(10) <= viewport);
        QVERIFY(g->rowViewportPosition(11) + g->rowHeight(11) > viewport);
        QCOMPARE(g->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // Typing disables Calc, MDL and LM and forgets the host's oxide request; a Norm
    // enables only Calc; Calc enables LM and, with electron excitation, MDL.
    void enabledStateCycle()
    {
        type({{"Fe", "50"}, {"Ni", "50"}});
        SpecComposer->BitBtnNorm->click();
        SpecComposer->BitBtnCalc->click();
        QVERIFY(SpecComposer->BitBtnMDL->isEnabled());
        QVERIFY(SpecComposer->ButtonLMShow->isEnabled());
        QVERIFY(SpecComposer->ButtonLMShow->isVisibleTo(SpecComposer));
        SimulOxygen = 1;
        SpecComposer->Grid->item(2, 2)->setText(QStringLiteral("40"));
        QVERIFY(!SpecComposer->BitBtnCalc->isEnabled());
        QVERIFY(!SpecComposer->BitBtnMDL->isEnabled());
        QVERIFY(!SpecComposer->ButtonLMShow->isEnabled());
        QVERIFY(!SpecComposer->TransferAtomWeight->isEnabled());
        QCOMPARE(SimulOxygen, std::uint8_t(0));
        SpecComposer->BitBtnNorm->click();
        QVERIFY(SpecComposer->BitBtnCalc->isEnabled());
        QVERIFY(!SpecComposer->BitBtnMDL->isEnabled());

        MethodEpma = 0;
        SpecComposer->BitBtnCalc->click();
        QVERIFY(!SpecComposer->BitBtnMDL->isEnabled());

        // "LM of elements": markers with labels, the box checked, the button hidden.
        LineMarkersOn = 0;
        LineMarkerLabelsOn = 0;
        SpecComposer->ButtonLMShow->click();
        QCOMPARE(LineMarkersOn, std::uint8_t(1));
        QCOMPARE(LineMarkerLabelsOn, std::uint8_t(1));
        QVERIFY(SpecComposer->CheckBoxWithAbsorption->isChecked());
        QVERIFY(SpecComposer->ButtonLMShow->isHidden());
        LineMarkersOn = 0;
    }

    // The absorption box computes again and leaves the box as the user set it; Calc
    // checks it again.
    void absorptionBoxComputesWithItsState()
    {
        type({{"Fe", "50"}, {"Ni", "50"}});
        SpecComposer->BitBtnNorm->click();
        SimulatedSpectrum.fill(0.0);
        SpecComposer->CheckBoxWithAbsorption->setChecked(false);
        QCOMPARE(CalcFromAbsorptionBox, std::uint8_t(1));
        QVERIFY(!SpecComposer->CheckBoxWithAbsorption->isChecked());
        double total = 0.0;
        for (double c : SimulatedSpectrum) total += c;
        QVERIFY(total > 0.0);
        SpecComposer->BitBtnCalc->click();
        QCOMPARE(CalcFromAbsorptionBox, std::uint8_t(0));
        QVERIFY(SpecComposer->CheckBoxWithAbsorption->isChecked());
    }

    // The computation's running flag never outlives it: neither the efficiency-only branch
    // nor a failed automatic export leaves it set, so the chart pick is offered again.
    void calcNeverLeavesItsFlagSet()
    {
        type({{"Fe", "50"}, {"Ni", "50"}});
        SpecComposer->BitBtnNorm->click();
        EfficiencyOnlyMode = 1;
        SpecComposer->BitBtnCalc->click();
        QCOMPARE(ComposerCalcRunning, std::uint8_t(0));
        EfficiencyOnlyMode = 0;

        AutoExportFileName = QDir::tempPath() + QStringLiteral("/no-such-folder-w12c/sub/spectrum.txt");
        SpectDisplay->Autospectrumexport->setChecked(true);
        SpecComposer->BitBtnCalc->click();
        QCOMPARE(ComposerCalcRunning, std::uint8_t(0));
        SpectDisplay->Autospectrumexport->setChecked(false);

        SpecComposer->Grid->cellClicked(2, 1);
        QVERIFY(SpecComposer->BitBtnPSE->isVisibleTo(SpecComposer));
        QCOMPARE(ChartPickRow, 2);
        // While a computation runs a click offers no pick.
        SpecComposer->BitBtnPSE->hide();
        ComposerCalcRunning = 1;
        SpecComposer->Grid->cellClicked(3, 1);
        QVERIFY(SpecComposer->BitBtnPSE->isHidden());
        QCOMPARE(ChartPickRow, 2);
        ComposerCalcRunning = 0;
        // A click in the concentration column hides it.
        SpecComposer->Grid->cellClicked(3, 1);
        SpecComposer->Grid->cellClicked(3, 2);
        QVERIFY(SpecComposer->BitBtnPSE->isHidden());
    }

    // The pick button beside a clicked element cell leaves the symbol and the row's
    // concentration readable.
    void pickButtonLeavesTheRowReadable()
    {
        type({{"Fe", "70"}, {"Cr", "18.00"}, {"Ni", "10"}});
        QVERIFY(QTest::qWaitForWindowExposed(SpecComposer));
        SpecComposer->Grid->cellClicked(2, 1);
        QVERIFY(SpecComposer->BitBtnPSE->isVisibleTo(SpecComposer));
        const QRect button(SpecComposer->BitBtnPSE->pos(), SpecComposer->BitBtnPSE->size());
        auto inWindow = [](int row, int col) {
            const QRect r = SpecComposer->Grid->visualRect(SpecComposer->Grid->model()->index(row, col));
            return QRect(SpecComposer->Grid->viewport()->mapTo(SpecComposer, r.topLeft()), r.size());
        };
        const QRect element = inWindow(2, 1), conc = inWindow(2, 2);
        const QFontMetrics fm(SpecComposer->Grid->font());
        QVERIFY2(!button.intersects(conc), "covers the concentration");
        QVERIFY2(button.left() > element.left() + fm.horizontalAdvance(QStringLiteral("Cr")) + 4, "covers the symbol");
        QVERIFY(element.contains(button.center()));
    }

    // The pick button opens the chart with the pick pending; the picked element goes into
    // the chosen row and the chart closes.
    void chartPick()
    {
        type({{"Cu", "60"}, {"Zn", "40"}});
        SpecComposer->BitBtnNorm->click();
        SpecComposer->BitBtnCalc->click();
        SpecComposer->Grid->cellClicked(3, 1);
        SpecComposer->BitBtnPSE->click();
        QCOMPARE(ChartPickPending, std::uint8_t(1));
        QCOMPARE(ChartPickRow, 3);
        QVERIFY(ElementChart->isVisible());
        ChartPickedZ = 26;
        SpecComposer->TakeElementFromChart();
        ChartPickPending = 0;
        QCOMPARE(cell(3, 1), QStringLiteral("Fe"));
        QVERIFY(SpecComposer->BitBtnPSE->isHidden());
        ChartPickRow = 4;
        ChartPickedZ = 6;   // a one-letter symbol is padded with one blank
        SpecComposer->TakeElementFromChart();
        QCOMPARE(cell(4, 1), QStringLiteral("C "));
        QVERIFY(!ElementChart->isVisible());
        QVERIFY(!SpecComposer->BitBtnCalc->isEnabled());
        QVERIFY(!SpecComposer->BitBtnMDL->isEnabled());
        QVERIFY(!SpecComposer->ButtonLMShow->isEnabled());
    }

    // The pick button brings the chart in front: shown, restored when minimised, active and
    // on top like the composer and its report while the pick is pending; an ordinary window
    // again once it has closed.
    void chartPickComesInFront()
    {
        type({{"Cu", "60"}, {"Zn", "40"}});
        SpecComposer->BitBtnNorm->click();
        ElementChart->showMinimized();
        SpecComposer->Grid->cellClicked(2, 1);
        SpecComposer->BitBtnPSE->click();
        QVERIFY(ElementChart->isVisible());
        QVERIFY(!ElementChart->isMinimized());
        QVERIFY(ElementChart->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(QTest::qWaitForWindowActive(ElementChart));
        ChartPickedZ = 28;
        SpecComposer->TakeElementFromChart();
        ChartPickPending = 0;
        QCOMPARE(cell(2, 1), QStringLiteral("Ni"));
        QVERIFY(ElementChart->isHidden());
        QTRY_VERIFY(!(ElementChart->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(ElementChart->isHidden());
    }

    // Closing the chart without a pick ends the pick: the chart's next click is an ordinary
    // click and leaves the composer's grid alone.
    void chartClosedWithoutAPickEndsThePick()
    {
        type({{"Cu", "60"}, {"Zn", "40"}});
        SpecComposer->Grid->cellClicked(2, 1);
        SpecComposer->BitBtnPSE->click();
        QVERIFY(ElementChart->isVisible());
        QCOMPARE(int(ChartPickPending), 1);
        ElementChart->close();
        QTRY_COMPARE(int(ChartPickPending), 0);
        QCOMPARE(cell(2, 1), QStringLiteral("Zn"));
    }

    // Typing a composition with Tab: element, wt%, the next row's element. The pick button
    // offered for the clicked cell never takes a key and never covers the cell being edited.
    void tabWalksElementThenPercent()
    {
        SpecComposer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(SpecComposer));
        QTableWidget* g = SpecComposer->Grid;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(1, 1)).center());
        QVERIFY(SpecComposer->BitBtnPSE->isVisible());
        const char* typed[] = {"Fe", "70", "Cr", "18", "Ni", "10", "Mn", "2"};
        for (int i = 0; i < 8; ++i) {
            for (const QChar c : QString::fromLatin1(typed[i]))
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QVERIFY(QApplication::focusWidget() != SpecComposer->BitBtnPSE);
            const QRect edited = g->visualRect(g->currentIndex());
            const QRect inWindow(g->viewport()->mapTo(SpecComposer, edited.topLeft()), edited.size());
            QVERIFY2(SpecComposer->BitBtnPSE->isHidden() || !SpecComposer->BitBtnPSE->geometry().intersects(inWindow),
                     typed[i]);
            QTest::keyClick(QApplication::focusWidget(), i == 7 ? Qt::Key_Return : Qt::Key_Tab);
        }
        QApplication::processEvents();  // Enter commits the last cell after the key
        const char* expected[][2] = {{"Fe", "70"}, {"Cr", "18"}, {"Ni", "10"}, {"Mn", "2"}, {"", ""}};
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(cell(r + 1, 1), QString::fromLatin1(expected[r][0]));
            QCOMPARE(cell(r + 1, 2), QString::fromLatin1(expected[r][1]));
        }
        QVERIFY(!SpecComposer->BitBtnCalc->isEnabled());  // typed: to be normalised
        SpecComposer->BitBtnNorm->click();
        QCOMPARE(SpecimenElementCount, 4);
        QCOMPARE(SpecimenZ[1], 24);
        QCOMPARE(SpecimenConc[1], 0.18f);
    }

    // A prompt is no input: the first click or key in its edit empties it; Enter on the
    // untouched prompt neither parses it (the coat stays) nor stores it as a name.
    void promptsNeverBecomeData()
    {
        type({{"Fe", "100"}});
        SpecComposer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(SpecComposer));
        QLineEdit* coat = SpecComposer->EditCoatNM;
        SpecComposer->SetCarboncoating1->trigger();
        QTest::mouseClick(coat, Qt::LeftButton);
        QVERIFY(coat->text().isEmpty());
        QTest::keyClicks(coat, QStringLiteral("20"));
        QTest::keyClick(coat, Qt::Key_Return);
        QCOMPARE(CarbonCoatThickness, 20.0f);
        SpecComposer->SetCarboncoating1->trigger();
        QTest::keyClick(coat, Qt::Key_Return);  // the prompt untouched
        QVERIFY(coat->isHidden());
        QVERIFY(!SpecComposer->TimerCoat->isActive());
        QCOMPARE(CarbonCoatThickness, 20.0f);
        QCOMPARE(SpectDisplay->LabelCoat->text(), QStringLiteral("20 nm Carbon coat"));
        SpecComposer->SetCarboncoating1->trigger();
        QTest::keyClicks(coat, QStringLiteral("5"));  // a key without a click
        QCOMPARE(coat->text(), QStringLiteral("5"));
        QTest::keyClick(coat, Qt::Key_Return);
        QCOMPARE(CarbonCoatThickness, 5.0f);

        QLineEdit* name = SpecComposer->EditName;
        SpecComposer->BitBtnSave->click();
        QCOMPARE(name->text(), QStringLiteral("input a name ..."));
        QTest::mouseClick(name, Qt::LeftButton);
        QVERIFY(name->text().isEmpty());
        QTest::keyClicks(name, QStringLiteral("Steel"));
        QTest::keyClick(name, Qt::Key_Return);
        SpecComposer->BitBtnSave->click();
        QTest::keyClick(name, Qt::Key_Return);  // the prompt untouched: nothing stored
        QVERIFY(name->isHidden());
        LanguageGerman = 1;
        SpecComposer->BitBtnSave->click();
        QCOMPARE(name->text(), QStringLiteral("Eingabe eines Namens ..."));
        QTest::keyClicks(name, QStringLiteral("Alloy"));
        QTest::keyClick(name, Qt::Key_Return);
        LanguageGerman = 0;
        const cmp::CompositionList list = cmp::ListCompositions(cmp::StoreFilePath(ProgramDir), 0);
        QCOMPARE(list.entries.join(QLatin1Char('|')), QStringLiteral("Steel|Alloy|--> delete all"));
    }

    // Enter on a prompt the click emptied, or on the thickness edit the coat label opened and
    // the user emptied, keeps the coat; "0" switches it off.
    void emptiedCoatEditKeepsTheCoat()
    {
        type({{"Fe", "100"}});
        SpecComposer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(SpecComposer));
        QLineEdit* coat = SpecComposer->EditCoatNM;
        SpecComposer->SetCarboncoating1->trigger();
        QTest::keyClicks(coat, QStringLiteral("20"));
        QTest::keyClick(coat, Qt::Key_Return);
        QCOMPARE(CarbonCoatThickness, 20.0f);

        SpecComposer->SetCarboncoating1->trigger();
        QTest::mouseClick(coat, Qt::LeftButton);
        QVERIFY(coat->text().isEmpty());
        QTest::keyClick(coat, Qt::Key_Return);
        QVERIFY(coat->isHidden());
        QVERIFY(!SpecComposer->TimerCoat->isActive());
        QCOMPARE(CarbonCoatThickness, 20.0f);
        QVERIFY(!SpectDisplay->LabelCoat->isHidden());
        QCOMPARE(SpectDisplay->LabelCoat->text(), QStringLiteral("20 nm Carbon coat"));

        SpectDisplay->LabelCoatClick(SpectDisplay);
        QCOMPARE(coat->text(), QStringLiteral("20"));
        coat->clear();
        QTest::keyClick(coat, Qt::Key_Return);
        QCOMPARE(CarbonCoatThickness, 20.0f);
        QVERIFY(!SpectDisplay->LabelCoat->isHidden());

        SpectDisplay->LabelCoatClick(SpectDisplay);
        coat->setText(QStringLiteral("0"));
        QTest::keyClick(coat, Qt::Key_Return);
        QCOMPARE(CarbonCoatThickness, 0.0f);
        QVERIFY(SpectDisplay->LabelCoat->isHidden());
    }

    // The spectrum window's caption names the composition on show: the one saved or loaded
    // under a name, none for a typed one, also when the last session ended with a named one.
    // The element window's symbol belongs to single-element spectra only.
    void captionNamesTheCompositionOnShow()
    {
        apptest::OpenElement(QStringLiteral("26"));
        QCOMPARE(ElementSelection->ElementSymbol->text().trimmed(), QStringLiteral("Fe"));
        auto steel = [this] { type({{"Fe", "70"}, {"Cr", "18"}, {"Ni", "10"}, {"Mn", "2"}}); };
        steel();
        SpecComposer->BitBtnSave->click();
        SpecComposer->EditName->setText(QStringLiteral("Steel 304"));
        SpecComposer->EditNameEnter();
        SpecComposer->BitBtnCalc->click();
        QCOMPARE(SpectDisplay->LabelComposer0->text(), QStringLiteral("[Composer on]   Steel 304 "));
        QVERIFY(SpectDisplay->ElementSymbol->text().isEmpty());

        // Restart: the state file names the steel.
        DestroyAllWindows();
        program->start();
        engineData();
        SpecComposer->show();
        QCOMPARE(SpecComposer->SelectComposition->currentText(), QStringLiteral("Steel 304"));
        apptest::OpenElement(QStringLiteral("26"));
        // Typed over the steel cell by cell, as the grid's editor reports each edit.
        for (int row = 1; row <= 4; ++row)
            for (int col = 1; col <= 2; ++col)
                SpecComposer->Grid->item(row, col)->setText(
                    row > 1 ? QString() : col == 1 ? QStringLiteral("Si") : QStringLiteral("100"));
        SpecComposer->BitBtnNorm->click();
        SpecComposer->BitBtnCalc->click();
        QCOMPARE(SpectDisplay->LabelComposer0->text(), QStringLiteral("[Composer on]"));
        QCOMPARE(SpectDisplay->LabelComposer1->text(), QStringLiteral("Elements: Si[100.00] "));
        QVERIFY(SpectDisplay->ElementSymbol->text().isEmpty());
        const auto st = cmp::ReadComposerState(cmp::StateFilePath(ProgramDir));
        QVERIFY(st.has_value());
        QVERIFY(st->compName.isEmpty());

        // Loaded from the store: named again.
        SpecComposer->BitBtnLoad->click();
        SpecComposer->SelectCompositionChange(0);
        QCOMPARE(SpectDisplay->LabelComposer0->text(), QStringLiteral("[Composer on]   Steel 304 "));
    }

    // The exported .spc states the elevation the composer's lines were computed with: the
    // settings' take-off, at both places of the header.
    void exportedElevationIsTheSettingsTakeOff()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (int degrees : {40, 25}) {
            FormSettings->CSpinEditTakeOff->setValue(degrees);
            type({{"Fe", "70"}, {"Cr", "18"}, {"Ni", "10"}, {"Mn", "2"}});
            SpecComposer->BitBtnNorm->click();
            SpecComposer->BitBtnCalc->click();
            const QString path = dir.filePath(QStringLiteral("steel%1.spc").arg(degrees));
            SpectDisplay->ChooseSaveFileName = [path] { return path; };
            SpectDisplay->ExportSpectrumClick(SpectDisplay);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray b = f.readAll();
            QCOMPARE(b.size(), 20994);
            for (int offset : {0x01D0, 0x0200}) {
                float v = 0.0f;
                std::memcpy(&v, b.constData() + offset, sizeof v);  // little-endian machine
                QCOMPARE(v, float(degrees));
            }
        }
    }

    // The name edit, the stored-composition list and the coat edit lie over the top of the
    // grid: the window neither grows nor moves when they appear.
    void editsOverTheGridKeepTheWindow()
    {
        type({{"Fe", "100"}});
        QApplication::processEvents();
        const QRect window = SpecComposer->geometry();
        const QRect grid = SpecComposer->Grid->geometry();
        auto check = [&](QWidget* shown) {
            QApplication::processEvents();
            QVERIFY2(shown->isVisible(), qPrintable(shown->objectName()));
            QCOMPARE(SpecComposer->geometry(), window);
            QVERIFY2(grid.contains(shown->geometry()), qPrintable(shown->objectName()));
            QVERIFY(shown->geometry().top() - grid.top() <= SpecComposer->Grid->frameWidth());
        };
        SpecComposer->BitBtnSave->click();
        check(SpecComposer->EditName);
        QTest::keyClicks(SpecComposer->EditName, QStringLiteral("Fe"));
        QTest::keyClick(SpecComposer->EditName, Qt::Key_Return);
        SpecComposer->BitBtnLoad->click();
        check(SpecComposer->SelectComposition);
        SpecComposer->SelectComposition->hide();
        SpecComposer->SetCarboncoating1->trigger();
        check(SpecComposer->EditCoatNM);
        SpecComposer->TimerCoat->stop();
    }

    // Without a stored place the composer opens centred and wholly on the screen; a stored
    // place off the screen is pulled inside.
    void placedInsideTheScreen()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        auto inside = [&](const TSpecComposer& w) {
            const QRect frame(w.pos(), w.size().expandedTo(w.minimumSizeHint()));
            return area.contains(frame);
        };
        {
            TSpecComposer fresh;
            QVERIFY(inside(fresh));
        }
        QVERIFY(orvane::registry::writeWindowPosition(QStringLiteral("CompSet"), 2, area.bottom() - 5));
        TSpecComposer fresh;
        QVERIFY(inside(fresh));
        QCOMPARE(fresh.x(), 2);
    }

    // The report in atom %: each limit divided by its row's factor of the last atom %
    // normalisation (FeO 50/50 at%: Fe 1.555, O 0.4454).
    void reportInAtomPercent()
    {
        type({{"Fe", "50"}, {"O", "50"}});
        SpecComposer->CheckBoxAtom->setChecked(true);
        SpecComposer->BitBtnNorm->click();
        QVERIFY(std::fabs(AtomToMassFactor[0] - 1.555f) < 0.002f);
        QVERIFY(std::fabs(AtomToMassFactor[1] - 0.4454f) < 0.001f);
        SpecComposer->BitBtnCalc->click();
        SpecimenMdl[0] = {0.001f, 0.0f, 0.0f};
        SpecimenMdl[1] = {0.002f, 0.0f, 0.0f};
        SpecComposer->BitBtnMDL->click();
        QVERIFY(SpecComposerMDL->isVisible());
        QCOMPARE(SpecComposerMDL->Grid->item(0, 3)->text(),
                 orvane::sim::MdlText(0.1 / AtomToMassFactor[0]));
        QCOMPARE(SpecComposerMDL->Grid->item(1, 3)->text(),
                 orvane::sim::MdlText(0.2 / AtomToMassFactor[1]));
        QCOMPARE(SpecComposerMDL->Grid->item(0, 3)->text(), QStringLiteral("0.06"));   // 0.1 / 1.555
        QCOMPARE(SpecComposerMDL->Grid->item(1, 3)->text(), QStringLiteral("0.4"));    // 0.2 / 0.4454

        // With tube excitation no cell reads as a limit.
        MethodEpma = 0;
        SpecComposer->BitBtnMDLClick();
        for (int r = 0; r < 2; ++r)
            for (int c = 1; c <= 3; ++c)
                QCOMPARE(SpecComposerMDL->Grid->item(r, c)->text(), QStringLiteral(" --"));
    }

    // TimerMDL refreshes the report only while it is visible, and stops itself.
    void timerRefreshesVisibleReport()
    {
        SpecimenElementCount = 1;
        SpecimenZ[0] = 26;
        SpecimenConc[0] = 1.0f;
        SpecimenMdl[0] = {0.001f, 0.0f, 0.0f};
        SpecComposerMDL->hide();
        SpecComposer->TimerMDL->start();
        SpecComposer->TimerMDLTimer();
        QVERIFY(!SpecComposer->TimerMDL->isActive());
        QVERIFY(!SpecComposerMDL->isVisible());
        SpecComposer->BitBtnMDLClick();
        SpecimenMdl[0] = {0.002f, 0.0f, 0.0f};
        SpecComposer->TimerMDL->start();
        SpecComposer->TimerMDLTimer();
        QCOMPARE(SpecComposerMDL->Grid->item(0, 3)->text(), QStringLiteral("0.20"));
        SpecimenMdl = {};
    }

    // A host's request in orvane.cmp: the grid is filled at creation, the request is taken
    // at once, and the start sequence computes the spectrum and the report, leaving the
    // composer on when it already was.
    void startRequest()
    {
        const QString path = cmp::StateFilePath(ProgramDir);
        {
            orvane::ini::IniFile ini(path);
            ini.writeString(QStringLiteral("Data"), QStringLiteral("CompElements"), QStringLiteral("3"));
            const char* rows[3][2] = {{"Fe", "50"}, {"Ni", "30"}, {"Cr", "20"}};
            for (int i = 0; i < 3; ++i) {
                ini.writeString(QStringLiteral("Data"), QStringLiteral("Z%1").arg(i + 1), QLatin1String(rows[i][0]));
                ini.writeString(QStringLiteral("Data"), QStringLiteral("C%1").arg(i + 1), QLatin1String(rows[i][1]));
            }
            ini.writeString(QStringLiteral("Data"), QStringLiteral("Simul"), QStringLiteral("yes"));
            ini.writeString(QStringLiteral("Data"), QStringLiteral("SimulOx"), QStringLiteral("no"));
        }
        TSpecComposer fresh;
        QCOMPARE(fresh.GridRows()[2].element, QStringLiteral("Cr"));
        QVERIFY(fresh.GridRows()[3].element.isEmpty());
        QCOMPARE(orvane::ini::IniFile(path).readString(QStringLiteral("Data"), QStringLiteral("Simul"), QString()),
                 QStringLiteral("no"));
        QVERIFY(fresh.TimerSimulStart->isActive());
        QVERIFY(fresh.PanelOxides->isHidden());
        QCOMPARE(SimulOxygen, std::uint8_t(0));
        fresh.TimerSimulStart->stop();

        // The program's composer runs the sequence on the same rows: it switches the
        // composer on, and a second run leaves it on (the switch is a toggle).
        SpecComposer->SetGridRows(fresh.GridRows());
        {
            const QSignalBlocker block(SpectDisplay->Specimencomposer);
            SpectDisplay->Specimencomposer->setChecked(false);
        }
        SpecComposer->TimerSimulStartTimer();
        QVERIFY(SpectDisplay->Specimencomposer->isChecked());
        SimulatedSpectrum.fill(0.0);
        SpecimenMdl = {};
        SpecComposer->TimerSimulStartTimer();
        QVERIFY(SpectDisplay->Specimencomposer->isChecked());
        QCOMPARE(SimulStartDone, std::uint8_t(0));
        QCOMPARE(ImmediateRecompute, std::uint8_t(0));
        QCOMPARE(SpecimenElementCount, 3);
        double total = 0.0;
        for (double c : SimulatedSpectrum) total += c;
        QVERIFY(total > 0.0);
        QVERIFY(SpecComposerMDL->isVisible());
        QCOMPARE(SpecComposerMDL->Grid->item(2, 0)->text(), QStringLiteral("Cr (24)"));
        QVERIFY(SpecSetting->SpeedButtonFixCR->isChecked());

        // During a host exchange the sequence runs, but the driver makes no spectrum.
        ExternalControlMode = 1;
        SimulatedSpectrum.fill(0.0);
        SpecComposer->TimerSimulStartTimer();
        ExternalControlMode = 0;
        for (double c : SimulatedSpectrum)
            QCOMPARE(c, 0.0);
        QCOMPARE(ImmediateRecompute, std::uint8_t(0));
    }

    // German texts at activation; the position is kept under "CompSet" at closing.
    void textsAndPosition()
    {
        LanguageGerman = 1;
        SpecComposer->FormActivate();
        QCOMPARE(SpecComposer->CheckBoxWithAbsorption->text(), QStringLiteral("mit Absorption"));
        QCOMPARE(SpecComposer->ButtonLMShow->text(), QStringLiteral("LM der Elemente"));
        QCOMPARE(SpecComposer->BitBtnPSE->toolTip(), QStringLiteral("... Auswahl über Periodensystem"));
        LanguageGerman = 0;
        SpecComposer->FormActivate();
        QCOMPARE(SpecComposer->BitBtnMDL->toolTip(), QStringLiteral("Computation of MDL and analysis depth..."));
        SpecComposer->move(120, 1);
        SpecComposer->CheckBoxWithAbsorption->setChecked(false);
        SpecComposer->close();
        QVERIFY(SpecComposer->CheckBoxWithAbsorption->isChecked());
        const auto stored = orvane::registry::readWindowPosition(QStringLiteral("CompSet"));
        QVERIFY(stored.has_value());
        QCOMPARE(stored->first, SpecComposer->x());
        TSpecComposer fresh;
        QCOMPARE(fresh.x(), SpecComposer->x());
        QVERIFY(fresh.y() >= 2);
    }

    // The detector dialog's OK computes the visible report again after its recompute.
    void detectorOkRefreshesVisibleReport()
    {
        type({{"Fe", "90"}, {"C", "10"}});
        SpecComposer->BitBtnNorm->click();
        SpecComposer->BitBtnCalc->click();
        SpecComposer->BitBtnMDL->click();
        QVERIFY(SpecComposerMDL->isVisible());
        SpecComposerMDL->Grid->item(1, 0)->setText(QStringLiteral("stale"));
        SpectrumViewActive = 1;
        FormDetails->show();
        FormDetails->Edit_1->setText(QStringLiteral("8"));
        FormDetails->BitBtnOK->setEnabled(true);
        FormDetails->BitBtnOKClick();
        QCOMPARE(SpecComposerMDL->Grid->item(1, 0)->text(), QStringLiteral("C  (6)"));
        SpectrumViewActive = 0;
    }

    // Behind 8 um of beryllium the carbon K line is not detectable; the detector dialog's OK
    // with a thin window makes the visible report show a limit for it.
    void detectorOkWithThinWindowGivesCarbonALimit()
    {
        const auto saved = DetectorParams;
        const auto savedThin = ThinWindow;
        DetectorParams[5] = 0;
        DetectorParams[0] = 8;
        ThinWindow = 0;
        type({{"Fe", "90"}, {"C", "10"}});
        SpecComposer->BitBtnNorm->click();
        SpecComposer->BitBtnCalc->click();
        SpecComposer->BitBtnMDL->click();
        QVERIFY(SpecComposerMDL->isVisible());
        QCOMPARE(SpecComposerMDL->Grid->item(1, 0)->text(), QStringLiteral("C  (6)"));
        QCOMPARE(SpecComposerMDL->Grid->item(1, 3)->text(), QStringLiteral(" --"));
        SpectrumViewActive = 1;
        FormDetails->show();
        DetectorParams[5] = 2;
        DetectorParams[0] = 0;
        ThinWindow = 1;
        FormDetails->FormActivate();
        FormDetails->BitBtnOK->setEnabled(true);
        FormDetails->BitBtnOKClick();
        const QString limit = SpecComposerMDL->Grid->item(1, 3)->text();
        bool number = false;
        const double v = limit.trimmed().toDouble(&number);
        QVERIFY2(number && v > 0 && v < 100, qPrintable(limit));
        SpectrumViewActive = 0;
        DetectorParams = saved;
        ThinWindow = savedThin;
    }
};

QTEST_MAIN(ComposerWindowTest)
#include "composer_window_qtest.moc"
