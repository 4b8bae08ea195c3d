// The settings dialog among all windows: opening and closing with the stored values, the
// language switch, the method boxes, count rate and resolution, detector window and type,
// autostart, service links, the pop-up options, the demonstration start and the reset of
// the window positions.
#include "app/TFormSettings.h"
#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/settings_dialog_logic.h"
#include "app/startup.h"
#include "app/windows.h"
#include "demo/TFormDemo.h"
#include "demo/demo_state.h"
#include "elements/TElementSelection.h"
#include "elements/engine_data_file.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/detector_dialog.h"
#include "simulation/simulation_state.h"
#include "support/program_folder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <qcustomplot.h>

using namespace orvane;
namespace dlg = orvane::dialogs;

namespace {

// Records what the dialog asks of the desktop: beeps are counted and addresses collected. The
// `pauses` and `starts` the tests also read are inherited from FakeServices.
class RecordingServices : public apptest::FakeServices {
public:
    void beep() override { ++beeps; }
    bool openUrl(const QString& url) override
    {
        // The address is stored before the result is given, so an opening that fails is recorded
        // too; linksOpenPagesAndComeBack reads the mailto address that way.
        urls.push_back(url);
        return urlsOpen;
    }
    int beeps = 0;
    // Set to false by a test to make every opening fail from then on and bring up the dialog's
    // error messages.
    bool urlsOpen = true;
    QStringList urls;
};

// Reads a stored setting back through a registry object of its own, so a test sees what was
// written and not what the dialog holds. The two negative results tell a key that does not open
// (-999) from a value that cannot be read (-998). No test expects either number, so a missing
// value fails the comparison and shows its cause.
int storedInt(const char* name)
{
    registry::Registry r;
    if (!r.openKey(QString::fromLatin1(registry::kProgramKey), false))
        return -999;
    try {
        return r.readInteger(QString::fromLatin1(name));
    } catch (const registry::RegistryError&) {
        return -998;
    }
}

}  // namespace

// Each test slot runs between init() and cleanup(), which give it a program folder, a
// configuration directory, recorded services and scripted answers of its own. The windows are
// reached through global pointers such as FormSettings and exist only after start(). A test
// therefore sets what the windows read at creation before start(), and what the dialog reads on
// activation between start() and open().
class SettingsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<apptest::ProgramFolder> folder;
    std::unique_ptr<RecordingServices> services;
    std::unique_ptr<dlg::ScriptedResponder> responder;
    std::unique_ptr<QTemporaryDir> xdg;
    // XDG_CONFIG_HOME as it was before the test, put back by cleanup(). Empty means there was
    // nothing to restore.
    QByteArray oldXdg;

    // The settings live in globals of the process, so one test would pass its values on to the
    // next. This runs both before and after each test.
    void resetState()
    {
        apptest::ResetProgramState();
        // The same rate in two units, 2000 counts per second and 2 kcps. Set both together, since
        // countRateSetsDetectorDialogAndAxis expects them to agree.
        CountRateCps = 2000.0f;
        CountRateKcps = 2.0f;
        ThinWindow = 1;
        UpdateLabelDue = 0;
        HighResolutionMode = 0;
        PileUpEnabled = 0;
        DetailsCountRateEdited = 0;
        SpectrumViewActive = 0;
        EngineDataLoaded = 0;
        DemoStep = 0;
        DetectorParams = kDetectorDefaults;
    }

    // Creates the windows and stops three timers of the main window, so that none of them acts in
    // the middle of a test that processes events or waits for a window.
    void start()
    {
        CreateAllWindows();
        for (TagTimer* t : {ORVANE->TimerTestDataHandling, ORVANE->TimerStart,
                            ORVANE->TimerExternControl})
            t->stop();
    }

    // Shows the dialog as the main window does and runs its activation.
    void open()
    {
        // The activation handler is called directly, so the test does not depend on the window
        // system giving the dialog the focus.
        FormSettings->show();
        FormSettings->FormActivate(FormSettings);
    }

    // Text of a message by its place, counted from 0 in the order of appearance. Questions count
    // as well as plain notices.
    QString shownText(size_t i) const { return responder->shown().at(i).text; }

private slots:
    // Runs before each test. XDG_CONFIG_HOME points to a temporary directory before any window
    // exists, because creating the windows already renews an autostart entry; without this the
    // tests would change the entry of the user running them.
    void init()
    {
        resetState();
        xdg = std::make_unique<QTemporaryDir>();
        oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg->path()));
        folder = std::make_unique<apptest::ProgramFolder>();
        folder->touch(ExecutableName());
        services = std::make_unique<RecordingServices>();
        responder = std::make_unique<dlg::ScriptedResponder>();
    }

    // Qt calls this after a failed test too, perhaps before any window was made, hence the null
    // checks. The windows go first, while the responder and the services they use still exist; the
    // folders follow.
    void cleanup()
    {
        if (FormSettings)
            FormSettings->PopupMenuSettings->hide();
        if (FormDemo)
            FormDemo->TimerDemo->stop();
        DestroyAllWindows();
        responder.reset();
        services.reset();
        folder.reset();
        // qgetenv gives an empty array for a variable that is not set, so that case unsets it
        // again instead of leaving it defined but empty.
        if (oldXdg.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldXdg);
        // The temporary directory is deleted only after the variable has stopped pointing to it.
        xdg.reset();
        resetState();
    }

    // Checks the dialog as start() leaves it, without open(), so nothing here comes from the
    // activation handler.
    void designState()
    {
        start();
        TFormSettings* f = FormSettings;
        QCOMPARE(f->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(f->ComboBoxWindow->count(), 4);
        QCOMPARE(f->ComboBoxWindow->itemText(3), QStringLiteral("Si3N4 (Amptek)"));
        QCOMPARE(f->ComboBoxWindow->currentText(), QStringLiteral("sutw/slew (Moxtek)"));
        QCOMPARE(f->CSpinEditCps->minimum(), 1000);
        QCOMPARE(f->CSpinEditCps->maximum(), 500000);
        QCOMPARE(f->CSpinEditRes->value(), 130);
        QCOMPARE(f->CSpinEditTakeOff->value(), 35);
        QVERIFY(f->RadioButtonSDD->isChecked());
        QVERIFY(f->PanelUpdateArrow->isHidden());
        QVERIFY(f->LabelXRF->isHidden());
        QVERIFY(!f->CheckBoxAutostart->isChecked());
        QCOMPARE(f->GroupBoxLang->title(), QStringLiteral("Language"));
        QCOMPARE(f->LabelXRF->text(), QStringLiteral("Rough background, not quantitative!"));
        // Menu entries in their order.
        QStringList names;
        // actions() lists hidden entries too, which is why DockingShift appears in the expected
        // order although it is not visible a few lines further down.
        for (QAction* a : f->PopupMenuSettings->actions())
            names << a->objectName();
        QCOMPARE(names, (QStringList{"Setallwindowspositionstodefault1", "NoDocking", "N1", "Adjust",
                                     "DockingShift", "TableFontsSmaller", "FullSizeLogic", "N2",
                                     "Demo1", "Update1", "N3", "AllWindowsSizeable", "N4"}));
        QVERIFY(!f->DockingShift->isVisible());
        QVERIFY(f->FullSizeLogic->isChecked());
        QVERIFY(responder->shown().empty());
    }

    // One pass through the dialog: place, language boxes, the multi-monitor box and the values
    // stored by OK.
    void openSwitchLanguageAndCloseStoresTheValues()
    {
        start();
        // A known corner for the main window, as the dialog opens 17 px to the right and 30 px
        // below it: here at 217, 130.
        ORVANE->move(200, 100);
        open();
        TFormSettings* f = FormSettings;
        // The code is 5 while the settings are the active window and goes back to 0 when they
        // close.
        QCOMPARE(ActiveFormCode, 5);
        QCOMPARE(f->pos(), QPoint(200 + 17, 100 + 30));
        QVERIFY(f->CheckBoxEng->isChecked());
        QVERIFY(!f->CheckBoxGer->isChecked());
        QVERIFY(!f->Adjust->isChecked());  // Adjustments 0

        // The two boxes act as a pair: checking one unchecks the other and relabels the dialog at
        // once, without waiting for OK.
        f->CheckBoxGer->click();
        QCOMPARE(LanguageGerman, 1);
        QVERIFY(!f->CheckBoxEng->isChecked());
        // The guard must be down after the click has been handled; the next click on a language
        // box relies on that.
        QVERIFY(!f->LanguageBoxGuard);
        QCOMPARE(f->GroupBoxLang->title(), QStringLiteral("Sprache"));
        QCOMPARE(f->Label3->text(), QStringLiteral("Auflösung"));
        QCOMPARE(f->CheckBoxRFA->text(), QStringLiteral("RFA"));
        QCOMPARE(f->LabelVersion->text(), VersionText + VersionDateText);
        QVERIFY(!VersionText.isEmpty());

        f->CheckBoxEng->click();
        QCOMPARE(LanguageGerman, 0);
        QVERIFY(!f->CheckBoxGer->isChecked());
        QCOMPARE(f->GroupBoxDetector->title(), QStringLiteral("Detector"));
        // German is chosen again so that the value stored below is 1 and differs from the 0 the
        // test started with.
        f->CheckBoxGer->click();

        // One click changes three things: the global, the NoDocking menu entry, and DockingShift,
        // which is disabled because a shift has no use without docking.
        f->CheckBoxMultiMonitor->click();
        QCOMPARE(MultiMonitor, byte_flag(1));
        QVERIFY(f->NoDocking->isChecked());
        QVERIFY(!f->DockingShift->isEnabled());
        f->PopupMenuSettings->hide();

        f->ButtonOK->click();
        QVERIFY(!f->isVisible());
        QCOMPARE(ActiveFormCode, 0);
        QCOMPARE(storedInt("Language"), 1);
        QCOMPARE(storedInt("EPMA"), 1);
        QCOMPARE(storedInt("MultiMonitor"), 1);
        QCOMPARE(storedInt("Adjustments"), 0);
        QCOMPARE(storedInt("FullSizeLogic"), 1);
        QCOMPARE(storedInt("DockingShiftVal"), 0);
        QCOMPARE(storedInt("TableFontsSmallerValue"), 0);
    }

    // The window's own close button must store the settings as OK does.
    void closingByTheWindowButtonStoresToo()
    {
        start();
        open();
        FormSettings->close();
        // A real 0 shows that the value was written; a skipped write would give -998 or -999.
        QCOMPARE(storedInt("Language"), 0);
        QCOMPARE(ActiveFormCode, 0);
    }

    // The language in use and the stored one can differ: with neither box checked the global keeps
    // 0, yet closing stores 1. What is stored follows the boxes.
    void uncheckingTheLanguageLeavesItAndStoresGerman()
    {
        start();
        open();
        FormSettings->CheckBoxEng->click();  // unchecks the only checked box
        QVERIFY(!FormSettings->CheckBoxEng->isChecked() && !FormSettings->CheckBoxGer->isChecked());
        QCOMPARE(LanguageGerman, 0);
        FormSettings->ButtonOKClick();
        QCOMPARE(storedInt("Language"), 1);
    }

    // The warning comes once for each switch to XRF, not once for the program's run: the switch at
    // activation and the later one give two messages, the switch back gives none.
    void xrfMethodWarnsOnceAndDisablesTheAngle()
    {
        start();
        // Set after start(), so the boxes still stand in their design state with ESMA checked. The
        // activation then has to flip them, and that change brings the message and the beep.
        MethodEpma = 0;  // as read at start
        open();  // the box changes from its checked design state
        TFormSettings* f = FormSettings;
        QCOMPARE(responder->shown().size(), size_t(1));
        QCOMPARE(shownText(0), settings::XrfMessage(false));
        QCOMPARE(services->beeps, 1);
        QVERIFY(f->CheckBoxRFA->isChecked());
        QVERIFY(!f->CheckBoxESMA->isChecked());
        QVERIFY(!f->LabelXRF->isHidden());
        QVERIFY(!f->CSpinEditTakeOff->isEnabled());

        // Unchecking the XRF box selects the other method, so one of the two always remains
        // chosen. The take-off angle can be edited again.
        f->CheckBoxRFA->click();
        QCOMPARE(MethodEpma, 1);
        QVERIFY(f->CheckBoxESMA->isChecked());
        QVERIFY(f->LabelXRF->isHidden());
        QVERIFY(f->CSpinEditTakeOff->isEnabled());
        QCOMPARE(responder->shown().size(), size_t(1));

        // The same from the other side: unchecking ESMA switches to XRF and warns a second time.
        f->CheckBoxESMA->click();
        QCOMPARE(MethodEpma, 0);
        QVERIFY(f->CheckBoxRFA->isChecked());
        QCOMPARE(responder->shown().size(), size_t(2));
        f->ButtonOKClick();
        QCOMPARE(storedInt("EPMA"), 0);
    }

    // The rate set here goes to both globals, to the detector dialog's box and to the upper end of
    // the spectrum's value axis.
    void countRateSetsDetectorDialogAndAxis()
    {
        start();
        open();
        QSpinBox* cps = FormSettings->CSpinEditCps;
        cps->stepBy(1);
        QCOMPARE(cps->value(), 3000);
        QCOMPARE(CountRateCps, 3000.0f);
        QCOMPARE(CountRateKcps, 3.0f);
        QCOMPARE(FormDetails->CSpinEditCps->value(), 3000);
        // Without pile-up the axis ends at eight times the rate: 3000 × 8 = 24000.
        QCOMPARE(SpectDisplay->SpectraDisplay->yAxis->range().upper, 24000.0);
        // 3000 goes to 4000, 5000 and 6000. On reaching 6000 the step widens from 1000 to 2000, in
        // the detector dialog's box as well.
        for (int i = 0; i < 3; ++i)
            cps->stepBy(1);
        QCOMPARE(cps->value(), 6000);
        QCOMPARE(cps->singleStep(), 2000);
        QCOMPARE(FormDetails->CSpinEditCps->singleStep(), 2000);
        cps->stepBy(-1);  // 4000 is not on the coarser grid: 5000
        QCOMPARE(cps->value(), 5000);
        QCOMPARE(CountRateCps, 5000.0f);

        // With pile-up on, the factor of eight no longer holds: at 6000 counts per second the axis
        // ends at 16000 and not at 48000.
        PileUpEnabled = 1;
        cps->stepBy(1);
        QCOMPARE(SpectDisplay->SpectraDisplay->yAxis->range().upper, 16000.0);
        // Pile-up is switched off again, so only the edited flag can explain why the axis stays.
        // At 8000 it would otherwise end at 64000. The rate itself still follows the box.
        DetailsCountRateEdited = 1;
        PileUpEnabled = 0;
        cps->stepBy(1);
        QCOMPARE(SpectDisplay->SpectraDisplay->yAxis->range().upper, 16000.0);  // untouched
        QCOMPARE(CountRateCps, 8000.0f);  // 6000 → step 2000
        // The field inside the box takes no typing, so the rate changes in steps only and stays on
        // their grid.
        QVERIFY(cps->findChild<QLineEdit*>()->isReadOnly());
    }

    // The box moves in steps of 5. From 130 the first step gives 125; the second would give 120
    // but is held at 123.
    void resolutionStopsAtHundredTwentyThree()
    {
        start();
        SpectDisplay->show();
        open();
        QSpinBox* res = FormSettings->CSpinEditRes;
        res->stepBy(-1);
        QCOMPARE(SpectDisplay->EditFWHM->text(), QStringLiteral("125"));
        res->stepBy(-1);
        QCOMPARE(res->value(), 123);
        QCOMPARE(SpectDisplay->EditFWHM->text(), QStringLiteral("123"));
        // High resolution lifts the limit for this box. 123 - 5 would be 118, yet it settles on
        // 120, while the spectrum window's field keeps 123.
        HighResolutionMode = 1;
        res->stepBy(-1);
        QCOMPARE(res->value(), 120);
        QCOMPARE(SpectDisplay->EditFWHM->text(), QStringLiteral("123"));
    }

    // Choosing a window rewrites the detector parameters, opens the detector dialog with OK
    // enabled and clears the Take box.
    void windowComboSetsTheDetectorWindow()
    {
        start();
        // The settings open near the main window's corner: the detector dialog beside them
        // fits on the test screen (a place beyond its edge is pulled back inside).
        ORVANE->move(0, 0);
        open();
        // The Take box and the OK button are put into the opposite of the expected state, so that
        // the checks below see a real change.
        SpecSetting->CheckBoxTake->setChecked(true);
        FormDetails->BitBtnOK->setEnabled(false);
        // setEditText changes the text but not the current index, so the dialog has to react to
        // the text itself.
        FormSettings->ComboBoxWindow->setEditText(QStringLiteral("Be"));
        QCOMPARE(ThinWindow, byte_flag(0));
        QCOMPARE(DetectorParams[5], 0.0f);
        QCOMPARE(DetectorParams[0], 10.0f);
        QVERIFY(FormDetails->isVisible());
        QVERIFY(FormDetails->BitBtnOK->isEnabled());
        QVERIFY(!SpecSetting->CheckBoxTake->isChecked());
        // The detector dialog opened beside the settings dialog.
        QCOMPARE(FormDetails->x(), FormSettings->x() + FormSettings->frameGeometry().width());

        // A value different from the expected 1, to show that choosing a thin window overwrites
        // it.
        DetectorParams[6] = 0.5f;
        // For the two entries tried here parameter 5 is the index plus 4: entry 3 gives 7 and
        // entry 2 gives 6. The Be thickness in parameter 0 drops to 0.
        FormSettings->ComboBoxWindow->setCurrentIndex(3);
        QCOMPARE(ThinWindow, byte_flag(1));
        QCOMPARE(DetectorParams[5], 7.0f);
        QCOMPARE(DetectorParams[0], 0.0f);
        QCOMPARE(DetectorParams[6], 1.0f);
        FormSettings->ComboBoxWindow->setCurrentIndex(2);
        QCOMPARE(DetectorParams[5], 6.0f);
    }

    // The detector dialog, open already, shows the window chosen in the settings at once.
    void openDetectorDialogShowsTheWindowChosen()
    {
        start();
        ORVANE->move(0, 0);
        open();
        FormSettings->ComboBoxWindow->setEditText(QStringLiteral("Be"));
        QVERIFY(FormDetails->isVisible());
        FormDetails->FormActivate(FormDetails);
        QCOMPARE(FormDetails->Edit_1->text(), QStringLiteral("10"));
        QVERIFY(FormDetails->Edit_1->isEnabled());
        // The user had typed a Be thickness without OK: the window chosen later wins.
        FormDetails->Edit_1->setText(QStringLiteral("12"));
        // setText does not emit textEdited, which Qt sends only for input by the user. Emitting it
        // by hand makes the dialog take the 12 as typed.
        emit FormDetails->Edit_1->textEdited(QStringLiteral("12"));
        FormSettings->ComboBoxWindow->setCurrentIndex(3);
        QCOMPARE(DetectorParams[0], 0.0f);
        QCOMPARE(FormDetails->Edit_1->text(), QStringLiteral("0"));
        // A thin window has no Be thickness, so its field is locked, and field 7 with its caption
        // takes over.
        QVERIFY(!FormDetails->Edit_1->isEnabled());
        QVERIFY(!FormDetails->Edit_7->isHidden());
        QCOMPARE(FormDetails->Edit_7->text(), QStringLiteral("1"));
        QCOMPARE(FormDetails->Label_7->text(), orvane::details::ThinWindowCaption(DetectorParams[5]));
    }

    // Opened from a main window low on the screen, the settings stand wholly on the screen.
    void settingsOpenWhollyOnTheScreen()
    {
        start();
        ORVANE->show();
        QVERIFY(QTest::qWaitForWindowExposed(ORVANE));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The main window's top stands 60 px above the lower edge. With the usual offset of 30 px
        // the dialog would have only about 30 px left, so it must be pulled up.
        ORVANE->move(area.left() + 20, area.bottom() - 60);
        ORVANE->SpeedButtonSettingClick(ORVANE);
        QVERIFY(FormSettings->isVisible());
        QVERIFY2(area.contains(FormSettings->frameGeometry()),
                 qPrintable(QStringLiteral("area %5x%6: %1,%2 %3x%4").arg(area.width()).arg(area.height()).arg(FormSettings->frameGeometry().x()).arg(FormSettings->frameGeometry().y())
                                .arg(FormSettings->frameGeometry().width()).arg(FormSettings->frameGeometry().height())));
        // Escape closes the settings, which also leaves no modal window behind for the next test.
        QTest::keyClick(FormSettings, Qt::Key_Escape);
        QVERIFY(!FormSettings->isVisible());
    }

    // The settings block the main window but must leave the detector dialog usable, since it is
    // opened from them.
    void detectorDialogTakesClicksWhileTheSettingsAreOpen()
    {
        start();
        ORVANE->show();
        QVERIFY(QTest::qWaitForWindowExposed(ORVANE));
        // Returns at once: the settings are modal to the main window only.
        ORVANE->SpeedButtonSettingClick(ORVANE);
        QVERIFY(FormSettings->isVisible());
        QCOMPARE(FormSettings->windowModality(), Qt::WindowModal);
        QCOMPARE(FormSettings->parentWidget(), static_cast<QWidget*>(ORVANE));
        FormSettings->ButtonDetDetailsClick(FormSettings);
        QVERIFY(FormDetails->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(FormDetails));
        // The settings are still the active modal window, so the clicks that follow are made while
        // the blocking is in force.
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(FormSettings));

        // Clicks through the window system, which drops those on a blocked window.
        const auto clickThroughWindow = [](QWidget* w) {
            // The click goes to the native window and not to the widget, so the position is
            // converted from the widget's coordinates to the window's.
            QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {},
                              w->mapTo(w->window(), w->rect().center()));
            QCoreApplication::processEvents();
        };
        // A known start value, so that the 0.45 found later can only come from the dialog's OK.
        ShelfFactor = 0.3f;
        clickThroughWindow(FormDetails->ButtonICC);
        QVERIFY(FormDetails->EditShelf->isVisible());
        FormDetails->EditShelf->setText(QStringLiteral("0.45"));
        QVERIFY(FormDetails->BitBtnOK->isEnabled());
        // OK takes the value over and disables itself until the next edit. The settings stay open
        // behind it.
        clickThroughWindow(FormDetails->BitBtnOK);
        QCOMPARE(ShelfFactor, 0.45f);
        QVERIFY(!FormDetails->BitBtnOK->isEnabled());
        QVERIFY(FormSettings->isVisible());
        FormSettings->close();
    }

    // Changing the detector type replaces the user's detector values, so it needs a Yes. The test
    // goes through a Yes, a No, the silent attempt after the No, and a Yes with a second question.
    void detectorTypeAsksBeforeOverwriting()
    {
        start();
        // Parameter 1 decides which radio button the activation checks: 79 gives Si(Li) here, 13
        // gives SDD in the next test.
        DetectorParams[1] = 79.0f;
        open();
        TFormSettings* f = FormSettings;
        QVERIFY(f->RadioButtonSiLi->isChecked());  // first activation: no question
        QVERIFY(!f->DetectorTypeSdd);
        QVERIFY(responder->shown().empty());

        // Answers are queued before the click, because the question is asked and answered while
        // click() is still running.
        responder->push(dlg::Answer::Yes);
        f->RadioButtonSDD->click();
        QCOMPARE(responder->shown().size(), size_t(1));
        QCOMPARE(responder->shown()[0].title, QStringLiteral("Question"));
        QCOMPARE(shownText(0), settings::DetectorOverrideQuestion(false));
        QVERIFY(f->DetectorTypeSdd);
        QCOMPARE(DetectorParams[1], 13.0f);
        QCOMPARE(DetectorParams[2], 0.45f);
        QCOMPARE(DetectorParams[4], -0.03f);
        QCOMPARE(PulsePairTimeUs, 0.5f);
        QCOMPARE(FormDetails->ComboBoxContactMaterial->currentIndex(), 2);
        QVERIFY(FormDetails->CheckBoxSiO2->isChecked());
        QCOMPARE(FormDetails->Edit_3->text(), QStringLiteral("0.45"));
        QCOMPARE(DetectorParams[3], 30.0f);  // nm, the field's unit
        QCOMPARE(FormDetails->Edit_4->text(), QStringLiteral("30"));
        // The field shows the amount without its sign: the parameter is -0.03, the text 0.03.
        QCOMPARE(FormDetails->Edit_5->text(), QStringLiteral("0.03"));
        QCOMPARE(FormDetails->Edit_PulsePairResolving->text(), QStringLiteral("0.5"));
        QVERIFY(FormDetails->isVisible());
        // Other pauses may be recorded as well, so the test counts those of 1000 instead of
        // comparing the whole list.
        QVERIFY(std::count(services->pauses.begin(), services->pauses.end(), 1000) == 1);

        // No: everything stays, the radios go back.
        const auto before = DetectorParams;
        responder->push(dlg::Answer::No);
        f->RadioButtonSiLi->click();
        QVERIFY(f->RadioButtonSDD->isChecked());
        QVERIFY(f->DetectorRevertPending);
        QCOMPARE(DetectorParams, before);
        QCOMPARE(PulsePairTimeUs, 0.5f);
        QVERIFY(FormDetails->isVisible());  // it was open before the question
        // The refusal absorbs one attempt, then the user is asked again.
        f->RadioButtonSiLi->click();
        QVERIFY(f->RadioButtonSDD->isChecked());
        QCOMPARE(responder->shown().size(), size_t(2));
        // Going to Si(Li) asks twice, first about overwriting and then about the contact material.
        // That takes the messages from two to four, and No to the second puts 28 into parameter 1.
        responder->push(dlg::Answer::Yes);
        responder->push(dlg::Answer::No);  // nickel contact
        f->RadioButtonSiLi->click();
        QCOMPARE(responder->shown().size(), size_t(4));
        QCOMPARE(shownText(3), settings::ContactMaterialQuestion(false));
        QVERIFY(f->RadioButtonSiLi->isChecked());
        QCOMPARE(DetectorParams[1], 28.0f);
        QCOMPARE(DetectorParams[3], 10.0f);
        QCOMPARE(FormDetails->Edit_4->text(), QStringLiteral("10"));
        QCOMPARE(DetectorParams[4], 0.085f);
        QCOMPARE(PulsePairTimeUs, 3.0f);
        QCOMPARE(FormDetails->ComboBoxContactMaterial->currentIndex(), 1);
        QVERIFY(!FormDetails->CheckBoxSiO2->isChecked());
        QCOMPARE(FormDetails->Edit_3->text(), QStringLiteral("3"));
        QCOMPARE(FormDetails->Edit_5->text(), QStringLiteral("0.085"));
    }

    // The counterpart to the No in the test above: there the detector dialog was open before the
    // question and stayed, here the question opened it and a No closes it again.
    void declinedQuestionClosesTheDetectorDialogItOpened()
    {
        start();
        DetectorParams[1] = 13.0f;
        open();
        QVERIFY(FormSettings->RadioButtonSDD->isChecked());
        QVERIFY(!FormDetails->isVisible());
        responder->push(dlg::Answer::No);
        FormSettings->RadioButtonSiLi->click();
        QVERIFY(!FormDetails->isVisible());
        QVERIFY(FormSettings->RadioButtonSDD->isChecked());
        QCOMPARE(DetectorParams[1], 13.0f);
        // Re-opened from the main window's button: the first attempt is set back silently.
        FormSettings->ButtonOKClick();
        // Marks the next opening as one from the main window's button, as open() alone does not
        // do.
        FormSettings->SetEntryFlag();
        open();
        FormSettings->RadioButtonSiLi->click();
        QVERIFY(FormSettings->RadioButtonSDD->isChecked());
        // Still the one question from before: the second attempt was set back without asking. Both
        // flags are used up afterwards.
        QCOMPARE(responder->shown().size(), size_t(1));
        QVERIFY(!FormSettings->DetectorRevertPending && !FormSettings->OpenedFromMainButton);
    }

    // Checking the box writes the start command; unchecking it removes the entry's file as well,
    // not just the command in it.
    void autostartEntryFollowsTheBox()
    {
        start();
        open();
        FormSettings->CheckBoxAutostart->click();
        QCOMPARE(registry::autostartCommand(), ProgramDir + ExecutableName());
        FormSettings->CheckBoxAutostart->click();
        QCOMPARE(registry::autostartCommand(), QString());
        QVERIFY(!QFile::exists(xdg->path() + QStringLiteral("/autostart/Orvane.desktop")));
        QVERIFY(responder->shown().empty());
    }

    void autostartEntryIsRenewedAtStart()
    {
        // The entry must exist before start(), because creating the windows is what finds it,
        // checks the box and replaces the old path. The dialog is never opened here.
        QVERIFY(registry::setAutostart(QStringLiteral("/old/place/orvane")));
        start();
        QVERIFY(FormSettings->CheckBoxAutostart->isChecked());
        QCOMPARE(registry::autostartCommand(), ProgramDir + ExecutableName());
    }

    void autostartThatCannotBeWrittenIsNotShownAsOn()
    {
        start();
        open();
        // A plain file where the autostart directory belongs makes the write fail for any user,
        // even one whom file permissions would not stop.
        QFile blocker(xdg->path() + QStringLiteral("/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FormSettings->CheckBoxAutostart->click();
        // The box goes back to unchecked, so it shows what is really set up, and one message tells
        // the user.
        QVERIFY(!FormSettings->CheckBoxAutostart->isChecked());
        QCOMPARE(responder->shown().size(), size_t(1));
        QCOMPARE(shownText(0), settings::AutostartFailedMessage(false));
    }

    void linksOpenPagesAndComeBack()
    {
        start();
        ORVANE->show();
        open();
        QVERIFY(!ORVANE->compactMode());
        // A link shrinks the main window to its compact mode to make room for the browser. The
        // dialog is visible again after a pause of 2000.
        FormSettings->LabelForumClick();
        QVERIFY(ORVANE->compactMode());
        QCOMPARE(services->urls.size(), 1);
        QVERIFY(services->urls[0].endsWith(QStringLiteral("scripte/forum.php")));
        QVERIFY(FormSettings->isVisible());
        QVERIFY(std::count(services->pauses.begin(), services->pauses.end(), 2000) == 1);

        // The global is set directly, without the language boxes: the address is picked by the
        // language at the moment of the click.
        LanguageGerman = 1;
        FormSettings->LabelServiceClick();
        QVERIFY(services->urls.last().endsWith(QStringLiteral("service%20edx%20g.phtml")));
        FormSettings->Update1->trigger();
        QVERIFY(services->urls.last().endsWith(QStringLiteral("registr.phtml#link4")));
        QVERIFY(responder->shown().empty());

        // From here on openings fail. Nothing has been shown so far, so the browser message is
        // number 0 and the mail message number 1.
        services->urlsOpen = false;
        FormSettings->LabelForumClick();
        QCOMPARE(shownText(0), QStringLiteral("Unable to start web browser!"));
        FormSettings->LabelMailToClick();
        QVERIFY(services->urls.last().startsWith(QStringLiteral("mailto:")));
        QCOMPARE(shownText(1), QStringLiteral("Unable to start mail client!"));
    }

    void manualLinkHidesTheDialogMeanwhile()
    {
        start();
        ORVANE->show();
        open();
        FormSettings->LabelManClick();
        QVERIFY(ORVANE->compactMode());
        QVERIFY(FormSettings->isVisible());
        QVERIFY(std::count(services->pauses.begin(), services->pauses.end(), 2000) == 1);
        // No manual in the program folder: the manual page is opened instead.
        QVERIFY(!services->urls.isEmpty());
    }

    void updateLabelBlinksWhileDue()
    {
        // Set before the windows are created, since init() has just cleared it.
        UpdateLabelDue = 1;
        start();
        FormSettings->PanelUpdateArrow->show();
        open();
        QVERIFY(FormSettings->TimerUpdate->isActive());
        FormSettings->TimerUpdate->stop();
        FormSettings->TimerUpdate->start();  // keep it running for the close to stop
        FormSettings->ButtonOKClick();
        // Closing stops the blinking and hides the arrow, which the test had shown by hand.
        QVERIFY(!FormSettings->TimerUpdate->isActive());
        QVERIFY(FormSettings->PanelUpdateArrow->isHidden());
    }

    // Goes through the menu options, their effect on the windows and the values stored on closing.
    void popupOptions()
    {
        start();
        ORVANE->show();
        open();
        TFormSettings* f = FormSettings;
        // Adjust (off with Adjustments 0) brings the three indented entries.
        f->Adjust->trigger();
        QVERIFY(f->Adjust->isChecked());
        QCOMPARE(Adjustments, byte_flag(1));
        QVERIFY(f->DockingShift->isVisible() && f->TableFontsSmaller->isVisible()
                && f->FullSizeLogic->isVisible());

        std::vector<int> shifts;
        // Each trigger adds 2. After 20 the shift wraps to 0 and the entry loses its check mark,
        // so eleven triggers make one full round.
        for (int i = 0; i < 11; ++i) {
            f->DockingShift->trigger();
            shifts.push_back(DockingShift);
        }
        QCOMPARE(shifts, (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 0}));
        QVERIFY(!f->DockingShift->isChecked());
        DockingShift = 4;
        // The caption and the check mark are refreshed when the menu pops up, so a shift changed
        // elsewhere shows correctly.
        f->PopupMenuSettingsPopup();
        QCOMPARE(f->DockingShift->text(), QStringLiteral("   Docking shift: 4"));
        QVERIFY(f->DockingShift->isChecked());

        // The menu entry and the multi-monitor box mirror each other.
        // openSwitchLanguageAndCloseStoresTheValues checks the way from the box to the entry, this
        // the way back.
        f->NoDocking->trigger();
        QVERIFY(f->NoDocking->isChecked());
        QVERIFY(f->CheckBoxMultiMonitor->isChecked());
        QCOMPARE(MultiMonitor, byte_flag(1));
        QVERIFY(!f->DockingShift->isEnabled());
        f->NoDocking->trigger();
        QVERIFY(!f->CheckBoxMultiMonitor->isChecked());
        QVERIFY(f->DockingShift->isEnabled());

        // The smaller font comes from a second grid: DBGrid2a takes the place of DBGrid2, and
        // exactly one of the two is shown.
        f->TableFontsSmaller->trigger();
        QCOMPARE(TableFontsSmaller, 1);
        QVERIFY(!ORVANE->DBGrid2a->isHidden());
        QVERIFY(ORVANE->DBGrid2->isHidden());
        f->TableFontsSmaller->trigger();
        QCOMPARE(TableFontsSmaller, 0);
        QVERIFY(!ORVANE->DBGrid2->isHidden());

        f->FullSizeLogic->trigger();
        QCOMPARE(FullSizeLogic, byte_flag(0));
        QVERIFY(f->PopupMenuSettings->isVisible());  // reopened after each option

        // Switching Adjust off hides the entries but keeps their values: the shift of 4 is still
        // stored next to Adjustments 0.
        f->Adjust->trigger();
        QVERIFY(!f->DockingShift->isVisible());
        f->PopupMenuSettings->hide();
        f->ButtonOKClick();
        QCOMPARE(storedInt("Adjustments"), 0);
        QCOMPARE(storedInt("FullSizeLogic"), 0);
        QCOMPARE(storedInt("DockingShiftVal"), 4);
    }

    void allWindowsSizeable()
    {
        start();
        const QSize fixed = FormSettings->size();
        // A window of fixed size has its minimum equal to its size. Making it sizeable lifts the
        // limits, and switching back fixes each window at the size it then has.
        QCOMPARE(FormSettings->minimumSize(), fixed);
        FormSettings->AllWindowsSizeable->trigger();
        QVERIFY(FormSettings->AllWindowsSizeable->isChecked());
        QVERIFY(FormSettings->maximumWidth() > 10000);
        QVERIFY(FormDetails->maximumWidth() > 10000);
        FormSettings->AllWindowsSizeable->trigger();
        QCOMPARE(FormSettings->maximumSize(), FormSettings->size());
        QCOMPARE(FormDetails->maximumSize(), FormDetails->size());
    }

    // Without engine data the demonstration does not start, and the spectrum window that was open
    // is closed.
    void demoNeedsTheEngineData()
    {
        start();
        SpectDisplay->show();
        open();
        FormSettings->ButtonDemoClick();  // no data file: the build is declined (No)
        QVERIFY(!SpectDisplay->isVisible());
        QVERIFY(!FormDemo->isVisible());
        // The last message is checked and not the first, because the question about building the
        // data comes before it.
        QCOMPARE(responder->shown().back().text, settings::DemoNeedsDatabaseMessage(false));
    }

    void demoStartsFromADefinedState()
    {
        // A valid, current engine data file: all fields empty.
        {
            QFile data(folder->path(QStringLiteral("OrvaneData3.dat")));
            QVERIFY(data.open(QIODevice::WriteOnly));
            // The file has exactly the size the engine data needs and holds only zero bytes.
            data.write(QByteArray(orvane::enginedata::kFileBytes, '\0'));
            // Dated two minutes ahead, so it is newer than the files init() has just created.
            data.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime);
        }
        start();
        // XRF is on when the dialog opens, which brings its warning. The messages are cleared
        // after that, so the later check for none covers the demonstration alone.
        MethodEpma = 0;
        open();
        responder->clear();
        // From here each value is moved away from the one the demonstration must set, for example
        // step 7 to 0, energy 15 to 20 and FWHM 150 to 130.
        DemoStep = 7;
        SpectrumViewActive = 1;
        ElementSelection->show();
        SpecSetting->CheckBoxTake->setChecked(true);
        // setChecked has no effect on a button that is not checkable, so this has to come first.
        SpecSetting->SpeedButtonFixCR->setCheckable(true);
        SpecSetting->SpeedButtonFixCR->setChecked(true);
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("15"));
        SpectDisplay->EditFWHM->setText(QStringLiteral("150"));

        FormSettings->Demo1->trigger();
        QCOMPARE(EngineDataLoaded, (unsigned char)1);
        QVERIFY(responder->shown().empty());
        QVERIFY(!FormSettings->CheckBoxRFA->isChecked());
        QCOMPARE(MethodEpma, 1);
        QCOMPARE(DemoStep, 0);
        QCOMPARE(SpectrumViewActive, std::uint8_t(0));
        QCOMPARE(SpectDisplay->SpectraDisplay->yAxis->range().upper, 32000.0);
        QCOMPARE(SpectDisplay->EditPrimEnergy->text(), QStringLiteral("20"));
        QCOMPARE(SpectDisplay->EditTilt->text(), QStringLiteral("0"));
        QCOMPARE(SpectDisplay->EditFWHM->text(), QStringLiteral("130"));
        QVERIFY(!SpecSetting->CheckBoxTake->isChecked());
        QVERIFY(!SpecSetting->CheckBoxOverlap->isEnabled());
        QVERIFY(!SpecSetting->SpeedButtonFixCR->isChecked());
        QVERIFY(!ElementSelection->isVisible());
        QVERIFY(FormDemo->isVisible());
        // The movie buttons are there from the beginning, but only the first can be pressed.
        QVERIFY(!FormDemo->SpeedButtonMovie1->isHidden());
        QVERIFY(!FormDemo->SpeedButtonMovie3->isHidden());
        QVERIFY(FormDemo->SpeedButtonMovie1->isEnabled());
        QVERIFY(!FormDemo->SpeedButtonMovie2->isEnabled());
        QVERIFY(!FormDemo->SpeedButtonMovie3->isEnabled());
        QVERIFY(FormDemo->TimerDemo->isActive());
    }

    void positionResetThatCannotBeStoredIsReported()
    {
        start();
        open();
        // A plain file used as a directory in the path below, so the settings cannot be written
        // there.
        QFile blocker(folder->path(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The storage is redirected only after start() and open(), so that just the reset meets
        // the failure. It reports this and still restarts the program.
        registry::setStorageFile(folder->path(QStringLiteral("blocker/Orvane.conf")));
        FormSettings->Setallwindowspositionstodefault1Click();
        QCOMPARE(responder->shown().size(), size_t(2));
        QCOMPARE(shownText(0), settings::PositionResetFailedMessage(false));
        QCOMPARE(shownText(1), QStringLiteral("Orvane is going to restart..."));
        QCOMPARE(services->starts.size(), size_t(1));
    }

    // Last: the reset asks the application to end, which affects later event loops.
    void positionResetWritesDefaultsAndRestarts()
    {
        // Set before start(), so that the windows are created with this scale.
        ScreenScale = 1.25f;
        start();
        open();
        FormSettings->Setallwindowspositionstodefault1->trigger();
        QCOMPARE(storedInt("ElInten_LeftPos"), 518);
        QCOMPARE(storedInt("Spect_LeftPos"), 518);
        QCOMPARE(storedInt("SpecSet_LeftPos"), 718);
        QCOMPARE(storedInt("LeftPos"), 220);
        // The restart notice is the only message: a reset that could be stored asks and reports
        // nothing else.
        QCOMPARE(responder->shown().size(), size_t(1));
        QCOMPARE(shownText(0), QStringLiteral("Orvane is going to restart..."));
        QCOMPARE(services->beeps, 1);
        QVERIFY(std::count(services->pauses.begin(), services->pauses.end(), 2000) == 1);
        QCOMPARE(services->starts.size(), size_t(1));
        // The new instance is started from the program folder with the same command the autostart
        // entry uses.
        QCOMPARE(services->starts[0].program, ProgramDir + ExecutableName());
        // The running instance is marked to end, so that the new one can take over.
        QVERIFY(ORVANE->TerminateRequested);
    }
};

// Provides main() with a QApplication and runs the slots in the order they are declared, which
// keeps the position reset last. The moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_qtest.moc"
