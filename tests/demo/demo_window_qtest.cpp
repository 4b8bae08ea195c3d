// The guided tour driven by hand: TimerDemoTimer is called as the timer would call it,
// message boxes are answered by a script, and pauses never wait.
#include "demo/TFormDemo.h"

#include "app/TFormSettings.h"
#include "app/tag_timer.h"
#include "demo/demo_script.h"
#include "demo/demo_state.h"
#include "elements/TFormMasco.h"
#include "elements/engine_data_file.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/specimen_composer.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "support/window_program.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace dlg = orvane::dialogs;

namespace {

// Message pumps run what the user does meanwhile: `during` is called at every pump.
struct UserServices : apptest::FakeServices {
    explicit UserServices(apptest::FakeServices& previous) : previous_(previous) {}
    ~UserServices() override { orvane::sys::setServices(&previous_); }
    void processMessages() override
    {
        FakeServices::processMessages();
        if (during)
            during();
    }
    void pause(int ms) override
    {
        FakeServices::pause(ms);
        if (during)
            during();
    }
    std::function<void()> during;

private:
    apptest::FakeServices& previous_;
};

// A program with a current engine data file, its tour started from the settings dialog.
struct DemoProgram : apptest::WindowProgram {
    UserServices user{services};
    explicit DemoProgram(bool german = false) : WindowProgram(true, false)
    {
        const auto built = orvane::enginedata::BuildEngineDataImage(folder.path(QString()), [](int) {});
        QVERIFY(built.complete);
        QVERIFY(orvane::enginedata::WriteEngineDataFile(path(QStringLiteral("OrvaneData3.dat")), built.image));
        start();
        LanguageGerman = german ? 1 : 0;
        FormSettings->ButtonDemoClick();
        QVERIFY(FormDemo->isVisible());
        FormDemo->TimerDemo->stop();  // the test ticks by hand
    }
    void tick() { FormDemo->TimerDemoTimer(FormDemo); }
    void runTo(int step)
    {
        while (DemoStep < step && FormDemo->isVisible())
            tick();
    }
    void quick(bool down)
    {
        FormDemo->SpeedButtonQuick->setChecked(down);
        FormDemo->SpeedButtonQuickClick(FormDemo);
    }
};

double axisMaximum() { return SpectDisplay->SpectraDisplay->yAxis->range().upper; }

}  // namespace

class DemoWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Quick play below step 550: 100 ms and Stop disabled; released: 1000 ms and Stop
    // enabled again. The whole tour then runs in quick play: the tour's own timer changes
    // wait while quick, step 541 ends quick play, and from 550 on the button does nothing.
    // The current element follows the tour's statements, the count rate moves with its
    // kcps value and the settings spin, and answering No at the end restores the spectrum
    // window, the count rate and the counts axis.
    void wholeTourInQuickPlay()
    {
        DemoProgram p;
        p.tick();
        QCOMPARE(DemoStep, 1);
        p.quick(true);
        QCOMPARE(FormDemo->TimerDemo->interval(), 100);
        QVERIFY(!FormDemo->ButtonStop->isEnabled());
        p.quick(false);
        QCOMPARE(FormDemo->TimerDemo->interval(), 1000);
        QVERIFY(FormDemo->ButtonStop->isEnabled());
        p.quick(true);

        struct Checkpoint {
            int step;
            int z;
        };
        for (const Checkpoint c : {Checkpoint{187, 48}, Checkpoint{218, 79}, Checkpoint{300, 82},
                                   Checkpoint{446, 80}, Checkpoint{517, 59}}) {
            p.runTo(c.step);
            QCOMPARE(DemoStep, c.step);
            QCOMPARE(CurrentAtomicNumber, QString::number(c.z));
            if (c.step == 187) {
                p.runTo(188);
                QCOMPARE(CountRateCps, 2000.0f);
                QCOMPARE(CountRateKcps, 2.0f);
                QCOMPARE(axisMaximum(), 10000.0);
            }
            if (c.step == 218) {
                p.runTo(275);  // 274 would set 2000 ms
                QCOMPARE(FormDemo->TimerDemo->interval(), 100);
                QVERIFY(!FormDemo->ButtonStop->isEnabled());
            }
        }
        p.runTo(541);
        QCOMPARE(FormDemo->TimerDemo->interval(), 1000);
        QVERIFY(!FormDemo->SpeedButtonQuick->isChecked());

        p.runTo(547);
        QCOMPARE(CountRateCps, 10000.0f);
        QCOMPARE(CountRateKcps, 10.0f);
        QCOMPARE(FormSettings->CSpinEditCps->value(), 10000);
        QCOMPARE(FormDetails->CSpinEditCps->value(), 10000);
        p.runTo(550);
        p.quick(true);
        QCOMPARE(FormDemo->TimerDemo->interval(), 1000);
        FormDemo->SpeedButtonQuick->setChecked(false);
        if (SpecSetting->TimerMeas)
            SpecSetting->TimerMeas->stop();  // the simulated acquisition is not under test

        p.runTo(629);
        QVERIFY(FormDemo->PanelComposer->isVisible());
        QCOMPARE(FormDemo->PanelComposer->text(), QStringLiteral("Try Composer"));
        p.responder.clear();
        p.responder.push(dlg::Answer::No);
        p.tick();
        QCOMPARE(p.responder.shown().size(), size_t(1));
        QCOMPARE(p.responder.shown().front().title, QStringLiteral("Question"));
        QCOMPARE(p.responder.shown().front().text, QStringLiteral("Do you like to test the specimen-composer?"));
        QVERIFY(!FormDemo->isVisible());
        QCOMPARE(DemoStep, 0);
        QVERIFY(!FormDemo->TimerDemo->isActive());
        QVERIFY(!(SpectDisplay->windowState() & Qt::WindowMaximized));
        QCOMPARE(CountRateCps, 2000.0f);
        QCOMPARE(CountRateKcps, 2.0f);
        QCOMPARE(FormSettings->CSpinEditCps->value(), 2000);
        QCOMPARE(axisMaximum(), 32000.0);
    }

    // "Yes" at the end runs the composer trial: the tour ends with the timer off,
    // DemoStep is 1000, the composer is on and the detection-limit report of the
    // normalised and computed specimen is on show.
    void composerTrialAfterYes()
    {
        DemoProgram p;
        p.quick(true);
        p.runTo(550);
        SpecSetting->TimerMeas->stop();
        p.runTo(629);
        p.responder.clear();
        p.responder.push(dlg::Answer::Yes);
        // The composition the user left in the composer (a fresh folder has none).
        orvane::composer::ComposerGrid grid{};
        grid[0] = {QStringLiteral("Cu"), QStringLiteral("60")};
        grid[1] = {QStringLiteral("Zn"), QStringLiteral("40")};
        SpecComposer->SetGridRows(grid);
        p.tick();
        QCOMPARE(DemoStep, 1000);
        QVERIFY(!FormDemo->isVisible());
        QVERIFY(!FormDemo->TimerDemo->isActive());
        QVERIFY(SpectDisplay->Specimencomposer->isChecked());
        QVERIFY(SpecComposerMDL->isVisible());
        QCOMPARE(FormDemo->LabelTopic->text(), QStringLiteral("(9) Orvane Composer"));
        QCOMPARE(FormDemo->LabelComment->text(), QStringLiteral("... try the functionality"));
        QCOMPARE(CountRateCps, 2000.0f);
        QCOMPARE(CountRateKcps, 2.0f);
        QCOMPARE(axisMaximum(), 32000.0);
    }

    void germanTexts()
    {
        DemoProgram p(true);
        p.quick(true);
        p.runTo(2);
        QCOMPARE(FormDemo->LabelTopic->text(), QStringLiteral("(1) Tabelle (Optionen Ansicht)"));
        QCOMPARE(FormDemo->SpeedButtonQuick->toolTip(), QStringLiteral("Schneller Vorlauf"));
        QCOMPARE(FormDemo->ButtonStop->toolTip(), QStringLiteral("Beendigung der Demo"));
        p.runTo(188);
        QCOMPARE(FormDemo->LabelTopic->text(), QStringLiteral("(5) Spektrensimulation"));
        QCOMPARE(FormDemo->LabelComment->text(), QStringLiteral("... gemessene Linienserien"));
    }

    // Pause pressed during the mass absorption sweep, then Stop: the step returns, the
    // timer stays off, the tour is back at 0 with Pause released, and the mass absorption
    // window stays open. A new tour starts at step 1 with Pause up.
    void pauseThenStopInTheSweep()
    {
        DemoProgram p;
        p.quick(true);
        p.runTo(161);
        int pumps = 0;
        bool paused = false;
        p.user.during = [&] {
            ++pumps;
            if (!paused && FormMasco->isVisible() && DemoStep == 162) {
                paused = true;
                FormDemo->SpeedButtonPause->setChecked(true);
                FormDemo->SpeedButtonPauseClick(FormDemo);
            } else if (FormDemo->SpeedButtonPause->isChecked() && FormDemo->isVisible()) {
                FormDemo->ButtonStopClick(FormDemo);
            }
        };
        p.tick();  // step 162; returns only because Stop released the pause
        p.user.during = nullptr;
        QVERIFY(pumps > 0);
        QCOMPARE(DemoStep, 0);
        QVERIFY(!FormDemo->isVisible());
        QVERIFY(!FormDemo->TimerDemo->isActive());
        QVERIFY(!FormDemo->SpeedButtonPause->isChecked());
        QVERIFY(FormMasco->isVisible());

        FormSettings->ButtonDemoClick();
        QVERIFY(FormDemo->TimerDemo->isActive());
        FormDemo->TimerDemo->stop();
        p.tick();
        QCOMPARE(DemoStep, 1);
        QVERIFY(!FormDemo->SpeedButtonPause->isChecked());
    }

    // Closing the window is Stop: the spectrum window's size saved at step 252, the count
    // rate and the axis come back.
    void closingIsStop()
    {
        DemoProgram p;
        p.quick(true);
        p.runTo(251);
        const QSize before = SpectDisplay->size();
        p.runTo(260);
        QVERIFY(SpectDisplay->windowState() & Qt::WindowMaximized);
        FormDemo->close();
        QCOMPARE(DemoStep, 0);
        QVERIFY(!(SpectDisplay->windowState() & Qt::WindowMaximized));
        QCOMPARE(SpectDisplay->size(), before);
        QCOMPARE(CountRateCps, 2000.0f);
        QCOMPARE(axisMaximum(), 32000.0);
        QVERIFY(!FormDemo->TimerDemo->isActive());
    }

    // A timeout delivered inside a step's message pump runs no second step.
    void noNestedSteps()
    {
        DemoProgram p;
        int nested = 0;
        p.user.during = [&] {
            ++nested;
            p.tick();
        };
        for (int step = 1; step <= 60; ++step) {
            p.tick();
            QCOMPARE(DemoStep, step);
        }
        p.user.during = nullptr;
        QVERIFY(nested > 60);
    }
};

QTEST_MAIN(DemoWindowTest)
#include "demo_window_qtest.moc"
