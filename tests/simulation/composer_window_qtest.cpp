// The specimen composer window on the engine data built from the generated tables: typed
// compositions normalised into the specimen record (and refused without touching it), the
// at%/wt% conversion, the carbon coat's hidden carbon row, and a computed specimen spectrum.
#include "support/window_program.h"

#include "app/program_state.h"
#include "elements/TElementSelection.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/composer_files.h"
#include "simulation/simulation_state.h"
#include "platform/system.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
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
        QVERIFY(cell(3, 1).isEmpty());

        SpecComposer->EditCoatNM->setText(QStringLiteral("-5"));
        SpecComposer->EditCoatEnter();
        QCOMPARE(CarbonCoatThickness, 0.0f);
        QCOMPARE(SpecimenElementCount, 2);
        QVERIFY(SpectDisplay->LabelCoat->isHidden());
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
};

QTEST_MAIN(ComposerWindowTest)
#include "composer_window_qtest.moc"
