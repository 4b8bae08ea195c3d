// The detector window among all windows: filling from the detector description, the SiO2
// switch, taking the edits on OK and on closing, refusing a bad field, the window kinds,
// the pile-up controls and the count rate shared with the settings dialog.
#include "app/TFormSettings.h"
#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "app/windows.h"
#include "platform/dialogs.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecSetting.h"
#include "simulation/detector_dialog.h"
#include "simulation/simulation_state.h"
#include "support/program_folder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace dlg = orvane::dialogs;

// Drives the detector window through real widgets and compares what it shows and stores with the
// program's global state. Qt Test runs init() before each test slot and cleanup() after it, so
// each test gets a fresh config folder, fresh helpers and default globals. The tests then call
// start() to create all windows and set a known detector, and mostly open() to show and fill the
// window. Edits travel from the fields through OK or closing into DetectorParams and the pile-up,
// shelf and tail globals, and the checks read them there.
class DetectorDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<apptest::ProgramFolder> folder;
    std::unique_ptr<apptest::FakeServices> services;
    // Collects the messages raised during a test; shown() lists them in order, so an empty list
    // means that nothing was refused.
    std::unique_ptr<dlg::ScriptedResponder> responder;
    std::unique_ptr<QTemporaryDir> xdg;
    // Value of XDG_CONFIG_HOME before the test, put back by cleanup(). Unset and empty look the
    // same here, and both end as unset.
    QByteArray oldXdg;

    // Runs both before and after a test, because these globals outlive the windows. The explicit
    // values come after the general reset, so they hold whatever it leaves behind.
    void resetState()
    {
        apptest::ResetProgramState();
        CountRateCps = 2000.0f;
        // The same rate as the line above in thousands: 2000 cps is 2 kcps. Change both together.
        CountRateKcps = 2.0f;
        ThinWindow = 1;
        PileUpEnabled = 0;
        DetailsCountRateEdited = 0;
        SpectrumViewActive = 0;
        PileUpThresholdKeV = 0.7f;
        ShelfFactor = 0.3f;
        TailFactor = 0.3f;
        SetDecimalSeparator('.');
    }

    void start()
    {
        // Has to come first: the timers below belong to ORVANE, one of the windows created here.
        CreateAllWindows();
        for (TagTimer* t : {ORVANE->TimerTestDataHandling, ORVANE->TimerStart,
                            ORVANE->TimerExternControl})
            t->stop();
        // Silicon drift detector behind a thin polymer window (after the start, which
        // reads the stored description).
        DetectorParams = {0.0f, 13.0f, 0.45f, 0.03f, -0.03f, 2.0f, 1.0f, 0.0f};
        // Set after the windows exist, like the detector description above, so that the start
        // cannot replace it.
        PulsePairTimeUs = 0.5f;
    }

    // Shows the window as the other windows do and runs its activation.
    TFormDetails* open()
    {
        FormDetails->show();
        // Called directly, so that filling the fields does not depend on the platform delivering
        // an activation event to the test.
        FormDetails->FormActivate(FormDetails);
        return FormDetails;
    }

    // Replaces the text by key events, as a user would. QLineEdit emits textEdited for keys but
    // not for setText, so typing also exercises edit tracking that listens to that signal.
    static void type(QLineEdit* e, const QString& text)
    {
        e->selectAll();
        QTest::keyClicks(e, text);
    }

private slots:
    void init()
    {
        resetState();
        xdg = std::make_unique<QTemporaryDir>();
        oldXdg = qgetenv("XDG_CONFIG_HOME");
        // Redirected before the folder, the services and the windows are made, so that config
        // lookups through this variable end in the temporary folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg->path()));
        folder = std::make_unique<apptest::ProgramFolder>();
        services = std::make_unique<apptest::FakeServices>();
        responder = std::make_unique<dlg::ScriptedResponder>();
    }

    // Takes things down in the reverse order of their creation: the windows go first, while the
    // responder, services and folder they may still use exist.
    void cleanup()
    {
        DestroyAllWindows();
        responder.reset();
        services.reset();
        folder.reset();
        if (oldXdg.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldXdg);
        // Deletes the temporary folder only now that the environment variable no longer points to
        // it.
        xdg.reset();
        resetState();
    }

    void designState()
    {
        start();
        TFormDetails* f = FormDetails;
        QCOMPARE(f->windowTitle(), QStringLiteral("Detector"));
        QVERIFY(f->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(f->minimumSize(), f->maximumSize());  // fixed border
        QVERIFY(!f->BitBtnOK->isEnabled());
        // start() has already put 13 into DetectorParams[1], but the window has not been activated
        // since, so the box still shows gold.
        QCOMPARE(f->ComboBoxContactMaterial->currentText(), QStringLiteral("Au"));  // det1 79 at start
        QCOMPARE(f->CSpinEditCps->minimum(), 1000);
        QCOMPARE(f->CSpinEditCps->maximum(), 500000);
        QCOMPARE(f->CSpinEditCps->singleStep(), 1000);
        QCOMPARE(f->CSpinEditCps->value(), 2000);
        // The rate cannot be typed, only stepped by 1000 between the limits, which is why the
        // other tests change it with stepBy().
        QVERIFY(f->CSpinEditCps->findChild<QLineEdit*>()->isReadOnly());
        for (QWidget* w : std::initializer_list<QWidget*>{f->CSpinEditCps, f->Edit_PulsePairResolving,
                                                          f->EditPulsePairEnergy, f->Label1, f->Label2,
                                                          f->Label3, f->EditShelf, f->EditTail})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        QCOMPARE(f->Label2->text(), QStringLiteral("cps:"));
        QCOMPARE(f->ButtonICC->text(), QStringLiteral("ICC"));
        QCOMPARE(f->windowIcon().cacheKey(), ORVANE->windowIcon().cacheKey());
    }

    void fillsInBothLanguagesWithPoint()
    {
        start();
        // A comma as program separator must neither reach the field texts, which use a point, nor
        // be changed by the filling.
        SetDecimalSeparator(',');
        DetectorParams[0] = 12.345f;
        FormDetails->ComboBoxContactMaterial->setCurrentIndex(2);
        // Setting the box by hand may itself count as an edit. Clearing the button here makes the
        // later check see only the effect of filling.
        FormDetails->BitBtnOK->setEnabled(false);
        TFormDetails* f = open();
        QCOMPARE(DecimalSeparator(), ',');
        QCOMPARE(f->Edit_1->text(), QStringLiteral("12.3"));
        QCOMPARE(f->Edit_3->text(), QStringLiteral("0.45"));
        QCOMPARE(f->Edit_PulsePairResolving->text(), QStringLiteral("0.5"));
        QCOMPARE(f->EditPulsePairEnergy->text(), QStringLiteral("0.7"));
        QVERIFY(!f->BitBtnOK->isEnabled());  // filling is no edit
        QCOMPARE(f->Label_3->text(), QStringLiteral("thick [mm]"));
        QCOMPARE(f->Label_7->text(), QStringLiteral("utw/slew    x"));
        QCOMPARE(f->CheckBoxPileUp->text(), QStringLiteral("with pile-up calculation"));
        QCOMPARE(f->Edit_3->toolTip(), QStringLiteral("... detector active volumen thickness"));
        QCOMPARE(ActiveFormCode, 0);
        // Optional: if DETECTOR_SHOTS names a folder, pictures of the window in both languages are
        // saved there. The checks do not depend on it.
        const QByteArray shots = qgetenv("DETECTOR_SHOTS");
        f->CheckBoxSiO2->click();  // the longer dead-layer caption in the picture
        if (!shots.isEmpty())
            f->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/detector_en.png"));

        LanguageGerman = 1;
        f->FormActivate(f);
        QCOMPARE(f->Label_3->text(), QStringLiteral("Dicke [mm]"));
        QCOMPARE(f->Label1->text(), QStringLiteral("Ereigniserkennungszeit:"));
        QCOMPARE(f->CheckBoxPileUp->text(), QStringLiteral("mit pile-up Berechnung"));
        QCOMPARE(f->BitBtnOK->toolTip(),
                 QString::fromUtf8("... dieses Fenster offen halten, aber die Änderungen zur "
                                   "Spektrensimulation anwenden"));
        f->CheckBoxPileUp->setChecked(true);
        f->ButtonICCClick(f);
        if (!shots.isEmpty())
            f->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/detector_de.png"));
    }

    void sio2SwitchStoresAtOnce()
    {
        start();
        TFormDetails* f = open();
        // The sign of DetectorParams[4] carries the switch and its size the thickness: -0.03 from
        // start() gives a ticked box and the text 0.03.
        QVERIFY(f->CheckBoxSiO2->isChecked());
        QCOMPARE(f->Edit_5->text(), QStringLiteral("0.03"));
        QCOMPARE(f->Label_5->text(), QStringLiteral("SiO2 [um]"));
        f->CheckBoxSiO2->click();
        // Only the sign flips, from -0.03 to 0.03, and it does so without OK.
        QCOMPARE(DetectorParams[4], 0.03f);
        QCOMPARE(f->Label_5->text(), QStringLiteral("Si-dead [um]"));
        QVERIFY(f->BitBtnOK->isEnabled());
        LanguageGerman = 1;
        f->FormActivate(f);
        QCOMPARE(f->Label_5->text(), QStringLiteral("Si-tot [um]"));
        f->CheckBoxSiO2->click();
        QCOMPARE(DetectorParams[4], -0.03f);
        QCOMPARE(f->Label_5->text(), QStringLiteral("SiO2 [um]"));
    }

    void okTakesTheEdits()
    {
        start();
        TFormDetails* f = open();
        type(f->Edit_3, QStringLiteral("0"));
        QVERIFY(f->BitBtnOK->isEnabled());
        // Typed with a comma although the separator is a point; it still has to be read as 0.027.
        type(f->Edit_4, QStringLiteral("0,027"));
        type(f->Edit_PulsePairResolving, QStringLiteral("3"));
        f->ComboBoxContactMaterial->setCurrentIndex(1);
        f->CheckBoxSiO2->click();
        QTest::mouseClick(f->BitBtnOK, Qt::LeftButton);
        QVERIFY(responder->shown().empty());
        // The contact is stored as an atomic number, so the choice at index 1 gives 28, nickel, in
        // place of the 13 set by start().
        QCOMPARE(DetectorParams[1], 28.0f);
        QCOMPARE(DetectorParams[2], 0.01f);  // below the smallest active thickness
        QCOMPARE(DetectorParams[3], 0.027f);
        QCOMPARE(DetectorParams[4], 0.03f);
        QCOMPARE(DetectorParams[5], 2.0f);
        QCOMPARE(PulsePairTimeUs, 3.0f);
        QVERIFY(!f->BitBtnOK->isEnabled());
        // No edit is pending after OK, so activation refills the fields, and the typed 0 is
        // replaced by the stored lower limit 0.01.
        f->FormActivate(f);
        QCOMPARE(f->Edit_3->text(), QStringLiteral("0.01"));
    }

    void badFieldChangesNothing()
    {
        start();
        const auto before = DetectorParams;
        TFormDetails* f = open();
        // A valid edit in front of the bad one. It shows that all fields are checked before any is
        // stored.
        type(f->Edit_3, QStringLiteral("2"));
        type(f->Edit_8, QStringLiteral("0.1 um"));
        f->BitBtnOKClick(f);
        QCOMPARE(responder->shown().size(), size_t(1));
        QCOMPARE(responder->shown()[0].text, QStringLiteral("'0.1 um' is not a valid floating point value"));
        QCOMPARE(DetectorParams, before);  // not even the field before the bad one
        QVERIFY(f->BitBtnOK->isEnabled());
        QVERIFY(!f->LastApplySucceeded());
        // Closing with the bad text keeps the window and the text.
        f->close();
        QVERIFY(f->isVisible());
        QCOMPARE(f->Edit_8->text(), QStringLiteral("0.1 um"));
        type(f->Edit_8, QStringLiteral("-1"));
        // Closing applies the edits just as OK does, so a negative number is refused too and the
        // window stays open.
        f->close();
        QVERIFY(f->isVisible());
        QCOMPARE(responder->shown().back().text, QStringLiteral("'-1': negative values are not allowed here."));
        QCOMPARE(DetectorParams, before);
        type(f->Edit_8, QStringLiteral("0.1"));
        f->close();
        QVERIFY(!f->isVisible());
        // The 2 typed at the beginning arrives only now, so it survived both refusals.
        QCOMPARE(DetectorParams[2], 2.0f);
        QCOMPARE(DetectorParams[7], 0.1f);
    }

    void closingAppliesAndTypedTextSurvivesActivation()
    {
        start();
        TFormDetails* f = open();
        type(f->Edit_7, QStringLiteral("1.5"));
        // With an edit pending, activation must not refill the fields, or the typed 1.5 would be
        // lost.
        f->FormActivate(f);  // e.g. back from another window
        QCOMPARE(f->Edit_7->text(), QStringLiteral("1.5"));
        QCOMPARE(f->Edit_3->text(), QStringLiteral("0.45"));
        f->close();
        QCOMPARE(DetectorParams[6], 1.5f);
        QVERIFY(!f->isVisible());
    }

    void windowKindSetsWhatCanBeEdited()
    {
        start();
        ThinWindow = 0;
        // Entry 5 selects the window kind. With 0 and ThinWindow off, the factor field is hidden
        // and Edit_1 can be edited; with 7 and ThinWindow on, it is the other way round and the
        // caption names Si3N4. The default 2 gives the utw/slew caption.
        DetectorParams[5] = 0.0f;
        DetectorParams[0] = 10.0f;
        TFormDetails* f = open();
        QVERIFY(f->Edit_7->isHidden());
        QVERIFY(!f->Edit_8->isEnabled());
        QVERIFY(f->Edit_1->isEnabled());
        QCOMPARE(f->Edit_1->text(), QStringLiteral("10"));
        QCOMPARE(f->Label_7->text(), QString());
        ThinWindow = 1;
        DetectorParams[5] = 7.0f;
        f->FormActivate(f);
        QVERIFY(!f->Edit_7->isHidden());
        QVERIFY(!f->Edit_1->isEnabled());
        QVERIFY(f->Edit_8->isEnabled());
        QCOMPARE(f->Label_7->text(), QStringLiteral("Si3N4 C2   x"));
        QCOMPARE(f->Edit_7->toolTip(), QStringLiteral("... thickness factor of Si3N4 window"));
    }

    void pileUpControlsAndCountRate()
    {
        start();
        TFormDetails* f = open();
        const int compactHeight = f->height();
        f->CheckBoxPileUp->click();
        QVERIFY(!f->CSpinEditCps->isHidden());
        QVERIFY(!f->EditPulsePairEnergy->isHidden());
        QCOMPARE(f->height() - compactHeight, 70);  // 320 instead of 250
        // Ticking pile-up also presses the fixed count rate button in the other window.
        QVERIFY(SpecSetting->SpeedButtonFixCR->isChecked());
        QCOMPARE(f->Panel3->y(), 248);
        QCOMPARE(f->BitBtnOK->y(), 256);
        QCOMPARE(f->ButtonICC->y(), 258);

        // Ticking and OK without a count-rate change leave PileUpEnabled as it was.
        f->BitBtnOKClick(f);
        QCOMPARE(PileUpEnabled, std::uint8_t(0));

        // Two steps of 1000 lead from 2000 to 4000. The step, not the tick, copies the state of
        // the box into PileUpEnabled and marks the rate as edited here.
        f->CSpinEditCps->stepBy(2);
        QCOMPARE(f->CSpinEditCps->value(), 4000);
        QCOMPARE(PileUpEnabled, std::uint8_t(1));
        QCOMPARE(DetailsCountRateEdited, std::uint8_t(1));
        QVERIFY(f->BitBtnOK->isEnabled());
        QCOMPARE(CountRateCps, 2000.0f);  // not yet applied
        // OK passes the rate on to the settings window and CountRateCps, then clears the edited
        // mark.
        f->BitBtnOKClick(f);
        QCOMPARE(DetailsCountRateEdited, std::uint8_t(0));
        QCOMPARE(FormSettings->CSpinEditCps->value(), f->CSpinEditCps->value());
        QCOMPARE(CountRateCps, float(f->CSpinEditCps->value()));

        // Unticking hides nothing; the next step in this window clears PileUpEnabled.
        f->CheckBoxPileUp->click();
        QVERIFY(!f->CSpinEditCps->isHidden());
        QCOMPARE(PileUpEnabled, std::uint8_t(1));
        f->CSpinEditCps->stepBy(1);
        QCOMPARE(PileUpEnabled, std::uint8_t(0));
    }

    void settingsCountRateIsNoEditHere()
    {
        start();
        FormSettings->show();
        FormSettings->FormActivate(FormSettings);
        // One step leads from 2000 to 3000 and is mirrored in the detector window. The mirrored
        // change must not be taken for a user's edit there, so neither the mark nor the OK button
        // may react.
        FormSettings->CSpinEditCps->stepBy(1);
        QCOMPARE(FormDetails->CSpinEditCps->value(), 3000);
        QCOMPARE(DetailsCountRateEdited, std::uint8_t(0));
        QVERIFY(!FormDetails->BitBtnOK->isEnabled());
        FormSettings->close();
    }

    void shelfAndTailOnlyWhileShown()
    {
        start();
        TFormDetails* f = open();
        // Both fields start hidden, so the ICC button has to reveal them before their values are
        // typed and taken on OK.
        f->ButtonICCClick(f);
        QVERIFY(!f->EditShelf->isHidden());
        QCOMPARE(f->EditShelf->text(), QStringLiteral("0.3"));
        QCOMPARE(f->EditTail->text(), QStringLiteral("0.3"));
        type(f->EditShelf, QStringLiteral("0.45"));
        type(f->EditTail, QStringLiteral("0.2"));
        f->BitBtnOKClick(f);
        QCOMPARE(ShelfFactor, 0.45f);
        QCOMPARE(TailFactor, 0.2f);
    }

    void recomputesWhenTheSpectrumIsShown()
    {
        start();
        // Applies an edit while the spectrum view counts as active. Checked are the stored value
        // and that OK is disabled again afterwards.
        SpectrumViewActive = 1;
        TFormDetails* f = open();
        type(f->Edit_3, QStringLiteral("1"));
        f->BitBtnOKClick(f);
        QCOMPARE(DetectorParams[2], 1.0f);
        QVERIFY(!f->BitBtnOK->isEnabled());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(DetectorDialogTest)
#include "detector_dialog_qtest.moc"
