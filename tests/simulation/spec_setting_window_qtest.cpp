// The simulation control window in the running program over the generated tables: the
// artefact switches, the compound percentage, a simulated acquisition driven tick by tick,
// an iron-nickel compound against xraylib's line energy, the colour schemes from the
// stored value, print and copy answers, and the text export.
#include "support/window_program.h"

#include "app/TORVANE.h"

#include "app/plot_widget.h"
#include "app/screen_placement.h"
#include "app/text_helpers.h"
#include "chart/TElementChart.h"
#include "chart/TScratchPad.h"
#include "elements/TElementSelection.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpecComposer.h"
#include "app/TFormSettings.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/simulation_state.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// xraylib LineEnergy(28, KA_LINE), keV.
constexpr double kNiKaKeV = 7.478;

// The simulation state is global and outlives the windows, so values left by one test would change
// the next. A test that comes to depend on another of these globals needs it set here too.
void ResetState()
{
    SimulatedSpectrum.fill(0.0);
    AcquisitionSpectrum.fill(0.0);
    ComparisonSpectrumCount = 0;
    HighResolutionMode = 0;
    ChannelWidthKeV = 0.01f;
    NoiseTermEv = 55.0f;
    PileUpEnabled = 0;
    ImmediateRecompute = 0;
    ContinuumScale = kStartContinuumScale;
    AcquisitionTimeS = 0.0f;
    AcquisitionRemainingS = 0.0f;
    AcquisitionLengthS = 0.0f;
    AcquisitionScale = 1.0;
    SpecimenElementCount = 0;
    CompoundElementZ = 0.0f;
    // ironWithFivePerCentNickel relies on this 5 %, the highest content at which it expects
    // detection-limit labels.
    CompoundMassPercent = 5.0f;
    OverlapWarningEnabled = 1;
    CountRateCps = 2000.0f;
    CountRateKcps = 2.0f;
    SimulationRunCount = 0;
    LanguageGerman = 0;
    ClickSearchFollow = 0;
}

// Calls the handler of the element window's spectrum button directly, so the run is finished when
// this returns and no event loop is needed.
void runSpectrum() { ElementSelection->SpeedButtonSpectrumClick(ElementSelection); }

void openElement(int z) { apptest::OpenElement(QString::number(z)); }

// Gives the key of the highest point from lo to hi, both ends included. The first of equal maxima
// wins, and a range without points gives 0, which callers see as an energy far from the line they
// look for.
double peakEnergy(const QCPGraph* g, double lo, double hi)
{
    double best = -1, at = 0;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        if (it->key >= lo && it->key <= hi && it->value > best) {
            best = it->value;
            at = it->key;
        }
    return at;
}

// Copies the ordinates, so that one tick's curve can still be compared after the graph has been
// filled again.
std::vector<double> values(const QCPGraph* g)
{
    std::vector<double> v;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        v.push_back(it->value);
    return v;
}

// Ni taken as the compound partner, then iron in the element window.
void ironWithNickel()
{
    openElement(28);
    runSpectrum();
    // The box takes the element of the last run as partner, so nickel has to be run before it is
    // checked and iron opened only afterwards.
    SpecSetting->CheckBoxTake->setChecked(true);
    openElement(26);
    runSpectrum();
}

}  // namespace

// Qt Test calls init and cleanup around every test function and every data row, so each one starts
// with newly built windows and iron as the current element.
class SpecSettingWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<apptest::WindowProgram> program;

private slots:
    void init()
    {
        program = std::make_unique<apptest::WindowProgram>();
        // A failure here ends init, and Qt Test then skips the test function instead of running it
        // without its tables.
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        ResetState();
        program->start();
        // The second reset makes the starting values independent of anything the start-up has
        // stored.
        ResetState();
        // A fixed seed makes the random numbers the same in each run of the tests.
        orvane::sys::services().seedRandom(7);
        openElement(26);
    }
    void cleanup()
    {
        // The windows go first, so that the reset also covers whatever they write while they are
        // being destroyed.
        program.reset();
        ResetState();
    }

    // A language switch in the settings reaches every open window at once, not at its next
    // activation: the simulation control (the last run's count words too, numbers kept),
    // the spectrum window and the composer; and back.
    void languageSwitchReachesTheOpenWindowsAtOnce()
    {
        runSpectrum();
        SpecSetting->show();
        SpecComposer->show();
        const QString counts = SpecSetting->LabelCounts->text();
        QVERIFY2(counts.endsWith(QStringLiteral(" counts")), qPrintable(counts));
        // Cuts the 7 characters of " counts", leaving the bare number that must reappear in front
        // of the German word.
        const QString number = counts.left(counts.size() - 7);
        FormSettings->show();
        // Checking the box runs its handler at once, so the captions can be compared without
        // processing events or activating a window.
        FormSettings->CheckBoxGer->setChecked(true);
        QCOMPARE(LanguageGerman, 1);
        QCOMPARE(SpecSetting->ButtonAcq->text(), QStringLiteral("Messung"));
        QCOMPARE(SpecSetting->LabelCounts->text(), number + QStringLiteral(" Impulse"));
        QVERIFY(SpecSetting->LabelCPS->text().startsWith(QStringLiteral("(mit ")));
        QCOMPARE(SpectDisplay->windowTitle(), QStringLiteral("Orvane (Spektrensimulation)"));
        QCOMPARE(SpecComposer->CheckBoxWithAbsorption->text(), QStringLiteral("mit Absorption"));
        FormSettings->CheckBoxEng->setChecked(true);
        QCOMPARE(LanguageGerman, 0);
        QCOMPARE(SpecSetting->ButtonAcq->text(), QStringLiteral("Acquire"));
        // The whole original text must return, which shows that switching there and back did not
        // start a new count.
        QCOMPARE(SpecSetting->LabelCounts->text(), counts);
        QCOMPARE(SpectDisplay->windowTitle(), QStringLiteral("Orvane (Spectra Simulation)"));
        QCOMPARE(SpecComposer->CheckBoxWithAbsorption->text(), QStringLiteral("with absorption"));
        FormSettings->hide();
    }

    void allArtefactsLockTheFourBoxes()
    {
        runSpectrum();
        SpecSetting->EnabeledButtoms();
        const int runs = SimulationRunCount;
        SpecSetting->CheckBoxAllArtefacts->setChecked(true);
        // Four new runs, as many as there are boxes set by the switch.
        QCOMPARE(SimulationRunCount, runs + 4);
        // The last letter of the series title, after trimming, marks a curve with all artefacts.
        QVERIFY2(SpectDisplay->Series[0]->name().trimmed().endsWith(QLatin1Char('a')), qPrintable(SpectDisplay->Series[0]->name()));
        for (QCheckBox* b : {SpecSetting->CheckBoxNoise, SpecSetting->CheckBoxEscape, SpecSetting->CheckBoxShelf,
                             SpecSetting->CheckBoxTail})
            QVERIFY(b->isChecked() && !b->isEnabled());
        QVERIFY(SpecSetting->LabelDL->isEnabled());
        // The spectrum window's enabling keeps them locked.
        SpecSetting->EnabeledButtoms();
        QVERIFY(!SpecSetting->CheckBoxEscape->isEnabled());

        // Switching off clears the four boxes as well as freeing them; their state from before the
        // switch is not brought back.
        SpecSetting->CheckBoxAllArtefacts->setChecked(false);
        for (QCheckBox* b : {SpecSetting->CheckBoxNoise, SpecSetting->CheckBoxEscape, SpecSetting->CheckBoxShelf,
                             SpecSetting->CheckBoxTail})
            QVERIFY(!b->isChecked() && b->isEnabled());
        QVERIFY(!SpecSetting->LabelDL->isEnabled());
    }

    void perCentAfterTheDelay_data()
    {
        // The expected texts and values follow the same rule as ParseCompoundPerCent, here seen
        // through the field, the global percentage and the number of runs.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<float>("percent");
        QTest::newRow("above 50") << "75" << "50" << 50.0f;
        QTest::newRow("not a number") << "abc" << "" << 0.0f;
        QTest::newRow("negative") << "-10" << "0" << 0.0f;
        QTest::newRow("plain") << "12" << "12" << 12.0f;
    }
    void perCentAfterTheDelay()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(float, percent);
        runSpectrum();
        const int runs = SimulationRunCount;
        SpecSetting->EditPerCent->setText(typed);
        // Typing only marks the edit as pending and starts the delay; the run count must not move
        // yet.
        QVERIFY(SpectDisplay->EditPending(4));
        QCOMPARE(SimulationRunCount, runs);
        // The timer's handler is called by hand in place of waiting for the delay to pass.
        SpectDisplay->TimerEditTimer(SpectDisplay);
        QCOMPARE(SpecSetting->EditPerCent->text(), field);
        QCOMPARE(CompoundMassPercent, percent);
        // Rewriting "75" to "50" is itself a change of the field. A single run and a stopped timer
        // show that it does not start a second delay.
        QCOMPARE(SimulationRunCount, runs + 1);
        QVERIFY(!SpectDisplay->TimerEdit->isActive());
    }

    void acquisitionOfTenSeconds()
    {
        // The time has to be in the field before the run, because the run carries it over into
        // AcquisitionTimeS, from which the acquisition gets its length.
        SpectDisplay->EditAcqTime->setText(QStringLiteral("10"));
        runSpectrum();
        QCOMPARE(AcquisitionTimeS, 10.0f);
        SpecSetting->EnabeledButtoms();
        // Maxima of an earlier acquisition on the fine grid must go.
        AcquisitionSpectrum[9000] = 1e6;
        SpecSetting->ButtonAcqClick(SpecSetting);
        QVERIFY(SpecSetting->TimerMeas->isActive());
        // One tick a second. The test calls the tick handler itself, and as it never returns to
        // the event loop in between, the real timer adds no ticks of its own.
        QCOMPARE(SpecSetting->TimerMeas->interval(), 1000);
        QCOMPARE(AcquisitionSpectrum[9000], 0.0);
        // Time and resolution are locked while the clock runs, since the ticks build on one fixed
        // length and one channel grid.
        QVERIFY(!SpectDisplay->EditAcqTime->isEnabled());
        QVERIFY(!SpectDisplay->CheckBoxHiRes->isEnabled());
        QVERIFY(!SpecSetting->ButtonAcq->isEnabled() && SpecSetting->ButtonStop->isEnabled());
        // isHidden is asked because isVisible would also be false whenever the spectrum window
        // itself is not shown.
        QVERIFY(!SpectDisplay->LabelCPS->isHidden());

        std::vector<double> before;
        int simulatedTicks = 0;
        for (int tick = 1; tick <= 10; ++tick) {
            const int runs = SimulationRunCount;
            SpecSetting->TimerMeasTimer(SpecSetting);
            // Counts the runs made by each tick, so that the sum can be compared after the loop.
            simulatedTicks += SimulationRunCount - runs;
            if (tick == 1) {
                // The first of ten seconds gives 10 %, shown alike on the progress bars of both
                // windows.
                QCOMPARE(SpecSetting->LabelMTime->text(), QStringLiteral("1 s /10 s"));
                QCOMPARE(SpecSetting->ProgressBar->value(), 10);
                QCOMPARE(SpectDisplay->ProgressBar->value(), 10);
            }
            // The last tick is left out of the comparison, because it ends the acquisition rather
            // than adding to the growing curve.
            if (tick < 10) {
                const std::vector<double> now = values(SpectDisplay->Series[0]);
                if (!before.empty()) {
                    QCOMPARE(now.size(), before.size());
                    // Counts are only ever added during an acquisition, so no channel may fall
                    // from one tick to the next, noise included.
                    for (std::size_t c = 0; c < now.size(); ++c)
                        QVERIFY2(now[c] >= before[c], qPrintable(QString::number(c)));
                }
                before = now;
            }
        }
        // Ten ticks make nine runs: the tick that finishes the clock needs none.
        QCOMPARE(simulatedTicks, 9);
        QVERIFY(!SpecSetting->TimerMeas->isActive());
        QVERIFY(SpecSetting->ButtonAcq->isEnabled() && !SpecSetting->ButtonStop->isEnabled());
        // Everything that was locked or shown at the start has to be back as it was, otherwise no
        // second acquisition could be set up.
        QVERIFY(SpectDisplay->EditAcqTime->isEnabled() && SpectDisplay->CheckBoxHiRes->isEnabled());
        QVERIFY(SpectDisplay->LabelCPS->isHidden() && SpectDisplay->ProgressBar->isHidden());
    }

    // A run during the acquisition that rewrites the spectrum window's acquisition time (a
    // new time, or a count-rate change with pile-up) leaves the running acquisition's length
    // alone: progress stays within 0..100 and no channel goes negative.
    void timeChangeDuringAnAcquisition()
    {
        SpectDisplay->EditAcqTime->setText(QStringLiteral("10"));
        runSpectrum();
        SpecSetting->EnabeledButtoms();
        SpecSetting->ButtonAcqClick(SpecSetting);
        // Two ticks leave 8 of the 10 s, which is more than the new time of 3 s typed next.
        SpecSetting->TimerMeasTimer(SpecSetting);
        SpecSetting->TimerMeasTimer(SpecSetting);
        SpectDisplay->EditAcqTime->setText(QStringLiteral("3"));
        runSpectrum();
        // Checks that the critical state is really reached. Taken from these two values, the
        // fraction would be (3 - 8) / 3, about -1.67, and the channels would turn negative.
        QVERIFY2(AcquisitionTimeS < AcquisitionRemainingS, qPrintable(QString::number(AcquisitionTimeS)));
        // The clock keeps the length it was started with, and progress and scaling have to come
        // from it and not from AcquisitionTimeS.
        QCOMPARE(SpecSetting->Clock().lengthS, 10.0f);
        // Starts at 3 because two ticks are already done; the title has to go on counting from
        // there.
        for (int tick = 3; tick <= 10; ++tick) {
            SpecSetting->TimerMeasTimer(SpecSetting);
            QVERIFY(SpecSetting->ProgressBar->value() >= 0 && SpecSetting->ProgressBar->value() <= 100);
            for (auto it = SpectDisplay->Series[0]->data()->constBegin();
                 it != SpectDisplay->Series[0]->data()->constEnd(); ++it)
                QVERIFY2(it->value >= 0.0, qPrintable(QString::number(it->key)));
            // The series title carries the acquired seconds of the fixed length.
            if (tick < 10)
                QVERIFY2(SpectDisplay->Series[0]->name().contains(QStringLiteral(" %1s").arg(tick)),
                         qPrintable(SpectDisplay->Series[0]->name()));
        }
        QCOMPARE(SpecSetting->LabelMTime->text(), QStringLiteral("10 s /10 s"));
        QVERIFY(!SpecSetting->TimerMeas->isActive());
    }

    void acquisitionStopsWhenTheGridChanges()
    {
        SpectDisplay->EditAcqTime->setText(QStringLiteral("10"));
        runSpectrum();
        SpecSetting->EnabeledButtoms();
        SpecSetting->ButtonAcqClick(SpecSetting);
        SpecSetting->TimerMeasTimer(SpecSetting);
        // The global is set directly, because the checkbox is locked during an acquisition.
        HighResolutionMode = 1;
        const int runs = SimulationRunCount;
        // The tick notices that the grid is no longer the one it started on and stops without a
        // run, since maxima gathered on one grid do not fit the channels of the other.
        SpecSetting->TimerMeasTimer(SpecSetting);
        HighResolutionMode = 0;
        QVERIFY(!SpecSetting->TimerMeas->isActive());
        QCOMPARE(SimulationRunCount, runs);
        QVERIFY(SpecSetting->ButtonAcq->isEnabled());
    }

    void shortTimesDoNotAcquire()
    {
        // One second is the longest time still refused, the same limit as in
        // StartAcquisitionClock. The click then leaves the timer off.
        AcquisitionTimeS = 1.0f;
        SpecSetting->ButtonAcqClick(SpecSetting);
        QVERIFY(!SpecSetting->TimerMeas->isActive());
    }

    void ironWithFivePerCentNickel()
    {
        ironWithNickel();
        // Taking the partner sets its atomic number, its symbol in the overlap field and the
        // overlap box together; releasing it further down has to undo all three.
        QCOMPARE(CompoundElementZ, 28.0f);
        QCOMPARE(SpecSetting->EditOverlap->text(), QStringLiteral("Ni"));
        QVERIFY(SpecSetting->CheckBoxOverlap->isChecked() && SpecSetting->CheckBoxOverlap->isEnabled());
        SpecSetting->CheckBoxAllArtefacts->setChecked(true);
        const QCPGraph* g = SpectDisplay->Series[0];
        // The range starts above iron's K-beta line near 7.06 keV, which could otherwise be the
        // highest point. The tolerance is one channel of 0.01 keV plus a little for rounding.
        QVERIFY2(std::abs(peakEnergy(g, 7.3, 7.65) - kNiKaKeV) <= 0.0101,
                 qPrintable(QString::number(peakEnergy(g, 7.3, 7.65))));
        const QString dl = SpecSetting->LabelDL_K->text();
        QVERIFY2(!dl.isEmpty(), "no detection limit");
        const float dlValue = StrToFloatTolerant(dl);
        // Nickel is present with 5 %, so a usable detection limit has to lie between 0 and that
        // content.
        QVERIFY2(dlValue > 0.0f && dlValue < 5.0f, qPrintable(dl));

        // Above 5 % there are no detection-limit labels.
        SpinEditPending = 1;
        // With the pending flag set, the new percentage takes effect at once, so the checks follow
        // without calling the delay timer's handler.
        SpecSetting->EditPerCent->setText(QStringLiteral("20"));
        QCOMPARE(CompoundMassPercent, 20.0f);
        QVERIFY(SpecSetting->LabelDL_K->text().isEmpty());

        // Released: the compound is gone.
        SpecSetting->CheckBoxTake->setChecked(false);
        QCOMPARE(CompoundElementZ, 0.0f);
        QVERIFY(SpecSetting->EditOverlap->text().isEmpty());
        QVERIFY(!SpecSetting->CheckBoxOverlap->isChecked() && !SpecSetting->CheckBoxOverlap->isEnabled());
    }

    // A new beam energy takes the partner again: its family intensities are those of a
    // plain nickel run at that energy.
    void beamEnergyRefreshesThePartner()
    {
        // First comes a plain nickel run at 10 keV as the reference, then the beam goes to 20 keV
        // before the compound is made.
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("10"));
        SpectDisplay->TimerEditTimer(SpectDisplay);
        openElement(28);
        runSpectrum();
        // This is a copy of the whole array, so the later runs do not change the reference.
        const std::array<float, 7> nickelAt10 = FamilyIntensity;
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("20"));
        SpectDisplay->TimerEditTimer(SpectDisplay);
        openElement(26);

        ironWithNickel();
        // Slots 1 to 3 hold the element's own families and 4 to 6 the same families of the
        // partner. At 20 keV the partner's value must differ from the reference, or the equality
        // checked below would prove nothing.
        QVERIFY(std::abs(FamilyIntensity[4] - nickelAt10[1]) > 1e-6f);
        // Set up only now, so that it records just the messages raised by the change of beam
        // energy.
        orvane::dialogs::ScriptedResponder responder;
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("10"));
        SpectDisplay->TimerEditTimer(SpectDisplay);
        // Compares slot 4 with 1, 5 with 2 and 6 with 3: the partner must match the plain nickel
        // run.
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(FamilyIntensity[static_cast<std::size_t>(i + 3)], nickelAt10[static_cast<std::size_t>(i)]);
        // Taking the partner again must not show from outside: iron stays current, the box stays
        // checked, the warning switch is unchanged and no message appears.
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("26"));
        QVERIFY(SpecSetting->CheckBoxTake->isChecked());
        QCOMPARE(CompoundElementZ, 28.0f);
        QCOMPARE(OverlapWarningEnabled, std::uint8_t(1));
        QVERIFY(responder.shown().empty());
    }

    void lightPartnerWarns()
    {
        // The responder answers and records the messages, so the test neither stops at a dialog
        // nor needs a user. It has to exist before the box is checked.
        orvane::dialogs::ScriptedResponder responder;
        openElement(6);
        runSpectrum();
        SpecSetting->CheckBoxTake->setChecked(true);
        QCOMPARE(responder.shown().size(), std::size_t(1));
        QCOMPARE(responder.shown()[0].title, QStringLiteral("data error"));
        QCOMPARE(responder.shown()[0].icon, orvane::dialogs::Icon::Error);
        QCOMPARE(responder.shown()[0].text,
                 QStringLiteral("Overlaps for light elements are changing with detector efficiency!"));
    }

    void warningOnlyWhileEnabled()
    {
        orvane::dialogs::ScriptedResponder responder;
        // The switch silences only the message; carbon is still taken as partner, as the last line
        // checks.
        OverlapWarningEnabled = 0;
        openElement(6);
        runSpectrum();
        SpecSetting->CheckBoxTake->setChecked(true);
        QVERIFY(responder.shown().empty());
        QCOMPARE(CompoundElementZ, 6.0f);
    }

    void periodicChartMarksTheElement()
    {
        runSpectrum();
        // Marks another element beforehand, so the test sees both that 26 gets the mark and that
        // the old one is removed.
        ElementChart->SetElementColour(QStringLiteral("30"), 255);
        SpecSetting->SpeedButtonPSEClick(SpecSetting);
        QVERIFY(ElementChart->isVisible());
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 255);
        QVERIFY(ElementChart->GetElementColour(QStringLiteral("30")) != 255);
    }

    void closeReleasesTheSettingsButton()
    {
        runSpectrum();
        SpectDisplay->BtnSettings->setChecked(true);
        SpecSetting->show();
        // Cleared first, so that the 1 checked below can come only from this close.
        SettingsClosedByButton = 0;
        SpecSetting->close();
        QVERIFY(!SpectDisplay->BtnSettings->isChecked());
        QCOMPARE(SettingsClosedByButton, std::uint8_t(1));
    }

    void colourSchemeFromTheStoredValue_data()
    {
        // A stored 0 comes back as scheme 1, although StoredSpecColor reads 0 as 0. Values outside
        // the table, such as -5 and 99, come back as 3. Scheme 2 has no row because it has no
        // gradient to compare.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("0 shows 1") << 0 << 1;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("6") << 6 << 6;
        QTest::newRow("-5") << -5 << 3;
        QTest::newRow("99") << 99 << 3;
    }
    void colourSchemeFromTheStoredValue()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        {
            // The inner block closes the registry key before the program is started again and
            // reads these values.
            orvane::registry::Registry reg;
            QVERIFY(reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), true));
            reg.writeInteger(QStringLiteral("SpecSet_LeftPos"), 40);
            reg.writeInteger(QStringLiteral("SpecSet_TopPos"), -30);
            reg.writeInteger(QStringLiteral("SpecSet_Color"), stored);
        }
        // The place and the scheme are read when the windows are built, so they have to be
        // destroyed and built anew.
        DestroyAllWindows();
        program->start();
        QCOMPARE(SpecSetColor, shown);
        // The stored left edge of 40 is kept, while the top edge of -30 is raised to 2 so that the
        // title bar stays within reach.
        QCOMPARE(SpecSetting->pos(), QPoint(40, 2));
        const QBrush brush = SpectDisplay->SpectraDisplay->axisRect()->backgroundBrush();
        const orvane::sim::ChartGradient g = orvane::sim::SpecColorGradient(shown);
        QVERIFY(brush.gradient() != nullptr);
        const QGradientStops stops = brush.gradient()->stops();
        // The scheme's start colour has to be the first stop of the chart background and its end
        // colour the last.
        QCOMPARE(stops.front().second, QColor::fromRgb(g.start));
        QCOMPARE(stops.back().second, QColor::fromRgb(g.end));
        // A close stores the scheme.
        SpecSetting->close();
        orvane::registry::Registry reg;
        QVERIFY(reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false));
        // What is written back is the scheme shown, not the value read: after a start with 99 the
        // registry holds 3.
        QCOMPARE(reg.readInteger(QStringLiteral("SpecSet_Color")), shown);
        QCOMPARE(SettingsClosedByButton, std::uint8_t(1));
        QCOMPARE(ActiveFormCode, 0);
    }

    void colourCycleWrapsAndSchemeTwoIsPlain()
    {
        SpecSetColor = 1;
        SpecSetting->SpeedButtonColorClick(SpecSetting);
        QCOMPARE(SpecSetColor, 2);
        // Scheme 2 is a plain brush, for which Qt returns a null gradient.
        QVERIFY(SpectDisplay->SpectraDisplay->axisRect()->backgroundBrush().gradient() == nullptr);
        SpecSetColor = 6;
        // After the last scheme, 6, the cycle goes on with 0.
        SpecSetting->SpeedButtonColorClick(SpecSetting);
        QCOMPARE(SpecSetColor, 0);
    }

    void printOnlyWhenTheDialogIsAccepted()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
        bool accept = false;
        // Takes the place of the printer dialog. It sets the PDF output even when it refuses, so a
        // missing file shows that the refusal itself stopped the printing. accept is captured by
        // reference and can be changed between the two clicks.
        SpecSetting->ChoosePrinter = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return accept;
        };
        runSpectrum();
        SpecSetting->SpeedButtonPrintClick(SpecSetting);
        QVERIFY(!QFile::exists(pdf));
        accept = true;
        SpecSetting->SpeedButtonPrintClick(SpecSetting);
        QVERIFY(QFile::exists(pdf) && QFile(pdf).size() > 0);
    }

    void copyReportsAFailure()
    {
        orvane::dialogs::ScriptedResponder responder;
        QImage copied;
        // Takes the place of the clipboard, keeps the image for inspection and reports success.
        SpecSetting->CopyImage = [&](const QImage& image) {
            copied = image;
            return true;
        };
        runSpectrum();
        SpecSetting->SpeedButtonCopyClick(SpecSetting);
        QVERIFY(!copied.isNull());
        // The corner lies outside the drawing, so its colour shows that the image was given a
        // white ground.
        QCOMPARE(copied.pixelColor(0, 0), QColor(Qt::white));
        QVERIFY(responder.shown().empty());
        SpecSetting->CopyImage = [](const QImage&) { return false; };
        SpecSetting->SpeedButtonCopyClick(SpecSetting);
        // Exactly one message, from the failed copy; the successful one before it raised none.
        QCOMPARE(responder.shown().size(), std::size_t(1));
        QCOMPARE(responder.shown()[0].text, QStringLiteral("Copy of image into clipboard failed!"));
    }

    void textExport()
    {
        runSpectrum();
        // Written after the run, which would have overwritten it. Channel 1 is the first line of
        // the export.
        SimulatedSpectrum[1] = 1234.56;
        // Starts with a comma to show that the export writes points regardless, and that it leaves
        // the program's separator set to the point.
        SetDecimalSeparator(',');
        SpecSetting->SpeedButtonSpExportClick(SpecSetting);
        QCOMPARE(DecimalSeparator(), '.');
        const QStringList lines = ScratchPad->Memo->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 5999);
        QCOMPARE(lines[0], QString(14, QLatin1Char(' ')) + QStringLiteral("1234.6"));
        QVERIFY(ScratchPad->isVisible());
        HighResolutionMode = 1;
        SpecSetting->SpeedButtonSpExportClick(SpecSetting);
        // Lines are one more than the line breaks: 11999 on the fine grid.
        QCOMPARE(ScratchPad->Memo->toPlainText().count(QLatin1Char('\n')) + 1, 11999);
    }

    void elementSpinFollowsTheComposerMark()
    {
        runSpectrum();
        // The spin buttons step the atomic number by one, 26 to 27. While the composer mark is set
        // they leave the current element alone, so the first step down has no effect and only the
        // second returns to 26.
        SpecSetting->CSpinButtonElUpClick(SpecSetting);
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("27"));
        SpectDisplay->Specimencomposer->setChecked(true);
        SpecSetting->CSpinButtonElDownClick(SpecSetting);
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("27"));
        SpectDisplay->Specimencomposer->setChecked(false);
        SpecSetting->CSpinButtonElDownClick(SpecSetting);
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("26"));
    }

    // The path a user took: iron's spectrum from its element window with this window not yet
    // shown, a click on the spectrum at 15.39 keV that opens the energy search, the spectrum
    // window closed, then the periodic chart's spectrum shortcut. This window then shows a
    // run of lines and continuum: its switches are enabled for them, as after any run.
    void chartShortcutAfterClosingEnablesTheSwitches()
    {
        // The path matters only if this window has never been shown, so this is checked at the
        // start and again before the shortcut.
        QVERIFY(SpecSetting->isHidden());
        ElementSelection->show();
        runSpectrum();
        SpectDisplay->show();
        // The click opens a popup menu. It is closed and its energy entry called directly, so that
        // no open menu holds up the test.
        SpectDisplay->SpectraDisplayClickSeries(15.39, QPoint(200, 100));
        SpectDisplay->PopupMenuClick->close();
        SpectDisplay->PopupEnergyClick(SpectDisplay);
        ClickSearchFollow = 0;
        SpectDisplay->close();
        QVERIFY(SpecSetting->isHidden());

        ElementChart->show();
        ElementChart->SpeedButtonSimulationClick(ElementChart);
        QVERIFY(SpecSetting->isVisible());
        QVERIFY(SpectDisplay->BtnSpectra->isChecked());
        QVERIFY(SpectDisplay->BtnBrems->isChecked());
        // The list type is spelled out because checkboxes, buttons and labels have no common type
        // the compiler could deduce by itself.
        for (QWidget* w : std::initializer_list<QWidget*>{SpecSetting->CheckBoxAllArtefacts, SpecSetting->CheckBoxTake,
                                                          SpecSetting->ButtonAcq, SpecSetting->SpeedButtonFixCR,
                                                          SpecSetting->LabelCounts, SpecSetting->LabelCPS})
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        // Stop stays off, since no acquisition is running.
        QVERIFY(!SpecSetting->ButtonStop->isEnabled());
    }

    // The border is fixed: a change of language keeps the width, and the width holds the
    // longer captions of either language.
    void widthKeptInBothLanguages()
    {
        SpecSetting->show();
        // The width is taken only after the window is on the screen and activated once, when its
        // layout has settled.
        QVERIFY(QTest::qWaitForWindowExposed(SpecSetting));
        SpecSetting->FormActivate(SpecSetting);
        QApplication::processEvents();
        const int width = SpecSetting->width();
        // Goes to German, back to English and to German again, so growth in either direction or on
        // a repeated switch would show.
        for (int german : {1, 0, 1}) {
            LanguageGerman = german;
            SpecSetting->FormActivate(SpecSetting);
            QApplication::processEvents();
            QCOMPARE(SpecSetting->width(), width);
            // An equal width alone is not enough, as captions could be cut off; the layout's
            // minimum has to fit as well.
            QVERIFY2(SpecSetting->minimumSizeHint().width() <= width, german ? "German" : "English");
        }
        LanguageGerman = 0;
    }

    // A stored place off the screen comes back wholly inside the available area.
    void storedPlaceOffTheScreenIsPulledInside()
    {
        orvane::registry::Registry reg;
        QVERIFY(reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), true));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // One place lies beyond the right edge with its top just above the bottom, the other
        // beyond the left and upper edges, so each side has to be pulled in once.
        for (const QPoint stored : {QPoint(area.right() + 500, area.bottom() - 10), QPoint(-400, -300)}) {
            reg.writeInteger(QStringLiteral("SpecSet_LeftPos"), stored.x());
            reg.writeInteger(QStringLiteral("SpecSet_TopPos"), stored.y());
            reg.writeInteger(QStringLiteral("SpecSet_Color"), 3);
            // A separate window, because the stored place is read while it is being built; it is
            // destroyed at the end of each round.
            TSpecSetting fresh;
            // A fixed border: the layout's size, with the decoration assumed before a show.
            const QRect frame(fresh.pos(), orvane::app::FrameSize(fresh.layout()->totalSizeHint(),
                                                                  orvane::app::EstimatedFrame()));
            const QString at = QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
            if (frame.height() <= area.height()) {
                QVERIFY2(area.contains(frame), qPrintable(at));
            } else {  // taller than the small test screen: the title bar stays on it
                QCOMPARE(frame.top(), area.top());
                QVERIFY2(frame.left() >= area.left() && frame.right() <= area.right(), qPrintable(at));
            }
        }
    }

    // Without a stored place (a fresh home) the control window, which stays on top, opens
    // clear of the main window's title and icon bar, wherever the main window stands.
    void defaultPlaceLeavesTheMainWindowsBarFree()
    {
        QVERIFY(!SpecSetting->isVisible());
        // The place chosen without a stored one, read before the first show, which may move the
        // window.
        const QPoint designed = SpecSetting->frameGeometry().topLeft();
        ORVANE->show();
        QVERIFY(QTest::qWaitForWindowExposed(ORVANE));
        // The main window's bar right where the control window would open; room beside it.
        ORVANE->resize(400, 300);
        // Puts the main window 180 pixels left of and 12 above that place, but not beyond the
        // screen's upper left corner, so that its bar runs through the spot.
        ORVANE->move(std::max(0, designed.x() - 180), std::max(0, designed.y() - 12));
        QCoreApplication::processEvents();
        const QWidget* bar = ORVANE->PanelMenu;
        // The strip to be kept free, from the top of the main window's frame to the lower edge of
        // its icon bar. The 1 is taken off because the corner given to QRect still belongs to it.
        const QRect strip(ORVANE->frameGeometry().topLeft(),
                          QPoint(ORVANE->frameGeometry().right(), bar->mapToGlobal(QPoint(0, bar->height() - 1)).y()));
        // Makes sure the two would overlap if nothing were moved; without this the last check
        // could pass by chance.
        QVERIFY(QRect(designed, SpecSetting->frameGeometry().size()).intersects(strip));
        runSpectrum();
        SpecSetting->show();
        QVERIFY(SpecSetting->isVisible());
        QVERIFY2(!SpecSetting->frameGeometry().intersects(strip),
                 qPrintable(QStringLiteral("%1,%2").arg(SpecSetting->frameGeometry().x()).arg(SpecSetting->frameGeometry().y())));
    }

    // The settings button of a maximised spectrum window that does not have its maximised
    // size yet (shorter than the control window) keeps the control window on the screen:
    // never above or left of the available area.
    void settingsButtonKeepsTheControlWindowOnTheScreen()
    {
        runSpectrum();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        SpecSetting->move(area.left() + 40, area.top() + 30);
        SpectDisplay->resize(900, 300);  // as before the window manager applied the maximised size
        SpectDisplay->setWindowState(Qt::WindowMaximized);
        QVERIFY(SpectDisplay->isMaximized());
        // The case depends on this: with a spectrum window shorter than the control window, a
        // place worked out from its height can end up above the screen.
        QVERIFY(SpectDisplay->height() < SpecSetting->height());
        // The handler reads the button's state, so the button is checked before the handler is
        // called.
        SpectDisplay->BtnSettings->setChecked(true);
        SpectDisplay->BtnSettingsClick(SpectDisplay);
        QVERIFY(SpecSetting->isVisible());
        const QRect frame = SpecSetting->frameGeometry();
        // Only the upper and left edges are checked, since they hold the title bar by which the
        // window can be moved.
        QVERIFY2(frame.top() >= area.top() && frame.left() >= area.left(),
                 qPrintable(QStringLiteral("%1,%2").arg(frame.left()).arg(frame.top())));
        if (SpectDisplay->PopupMenuSpectrum)
            SpectDisplay->PopupMenuSpectrum->hide();
        SpectDisplay->setWindowState(Qt::WindowNoState);
    }

    void germanCaptionsAndActivation()
    {
        // Sets the language directly, without the settings window, so the captions have to come
        // from the activation handler alone.
        LanguageGerman = 1;
        SpecSetting->FormActivate(SpecSetting);
        // The active window is recorded as a code, which is 8 for this one.
        QCOMPARE(ActiveFormCode, 8);
        QCOMPARE(SpecSetting->windowTitle(), QStringLiteral("Simulation"));
        QCOMPARE(SpecSetting->CheckBoxTake->text(), QString::fromUtf8("übern. ->"));
        QCOMPARE(SpecSetting->ButtonAcq->text(), QStringLiteral("Messung"));
        QCOMPARE(SpecSetting->SpeedButtonCopy->text(), QStringLiteral("Kopie"));
        QCOMPARE(SpecSetting->SpeedButtonPrint->text(), QStringLiteral("Drucken"));
        QCOMPARE(SpecSetting->SpeedButtonFixCR->toolTip(),
                 QString::fromUtf8("Mit vorgewählter Impulsrate oder festem Elelektronenstrom"));
        LanguageGerman = 0;
        SpecSetting->FormActivate(SpecSetting);
        QCOMPARE(SpecSetting->CheckBoxAllArtefacts->text(), QStringLiteral("realistic spectrum"));
        QCOMPARE(SpecSetting->SpeedButtonColor->text(), QStringLiteral("Colour"));
        QCOMPARE(SpecSetting->SpeedButtonDepth->toolTip(),
                 QStringLiteral("Overvoltage (Uo) and depth of analysis (d)"));
    }
};

// Supplies main with the application object the windows need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SpecSettingWindowTest)
#include "spec_setting_window_qtest.moc"
