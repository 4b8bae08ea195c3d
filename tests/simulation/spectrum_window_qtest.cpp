// The spectrum window in the running program over the generated tables: the simulation
// run from the element window, captions, depth panels, comparison spectra, the typing
// delay, the resolution and tilt edits, scale steps, axis clamps, the display switches of
// the element window, edge markers, high resolution, the clicked energy, the program's
// random numbers and the window's stored place. Timers are driven by calling their
// handlers; expected values come from physics and xraylib.
#include "support/window_program.h"

#include "app/TFormSettings.h"
#include "elements/TElementSelection.h"
#include "elements/TFormEnergyInput.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/composer_files.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// Reference values from xraylib (the program's state has names that clash with its
// header, so they are written out): LineEnergy(26, KA_LINE), EdgeEnergy(26, K_SHELL),
// CS_Total(26, 6.404 keV) in cm²/g.
constexpr double kFeKaKeV = 6.404;
constexpr double kFeKEdgeKeV = 7.112;
constexpr double kFeMassAttenuationAtKa = 70.92;

// The simulation state a run reads and writes, back at its start values.
void ResetSimulationState()
{
    // These variables live outside the windows, so a value written by one test reaches the next
    // unless something puts it back; a variable newly used by a run belongs in this list.
    SimulatedSpectrum.fill(0.0);
    AcquisitionSpectrum.fill(0.0);
    ComparisonSpectrumCount = 0;
    ClickSearchFollow = 0;
    HighResolutionMode = 0;
    // 10 eV per channel; the 5999 points of a normal spectrum then end at 59.99 keV.
    ChannelWidthKeV = 0.01f;
    // Added in quadrature to the Fano term that the resolution tests use, 55 eV gives
    // sqrt(14983.46 + 3025) = 134.2 eV at Mn K-alpha.
    NoiseTermEv = 55.0f;
    Nov2012Model = 1;
    EfficiencyOnlyMode = 0;
    PileUpEnabled = 0;
    ImmediateRecompute = 0;
    SimulationFromChart = 0;
    ContinuumScale = kStartContinuumScale;
    AcquisitionTimeS = 0.0f;
    AcquisitionRemainingS = 0.0f;
    AcquisitionScale = 1.0;
    LineHeightsReady = 0;
    ArtefactsApplied = 0;
    SpecimenElementCount = 0;
    SpecimenZ = {};
    SpecimenConc = {};
    SpecimenMdl = {};
    CompoundElementZ = 0.0f;
    CompoundMassPercent = 5.0f;
    EdgeEnergies2 = {};
    EdgeEnergyVector = {};
    EdgeEnergyVector2 = {};
    ImportedSpectrum.fill(0.0);
    ImportedChannelCount = 0;
    SpecimenTilt = 0.0f;
    // The tilt test depends on this angle: its lower limit is 3 - 35 = -32 degrees.
    TakeOffAngle = 35.0f;
    // The same rate is held in cps and in kcps; whoever changes one must change the other, as the
    // caption test does.
    CountRateCps = 2000.0f;
    CountRateKcps = 2.0f;
    ThinWindow = 1;
    // A Si(Li) detector behind 8 µm beryllium.
    DetectorParams = {8.0f, 79.0f, 3.0f, 0.02f, 0.1f, 0.0f, 1.0f, 0.0f};
    // The tests take this counter before an action and compare the difference, so runs made while
    // setting up do not matter.
    SimulationRunCount = 0;
}

// A null label gives a text no caption uses, so a missing label fails the comparison with a
// readable message and does not crash the test.
QString text(QLabel* l) { return l ? l->text() : QStringLiteral("<none>"); }

// The colours are read from the widget's palette, not from painted pixels, so no repaint is needed
// before a check.
QColor textColour(QLabel* l) { return l->palette().color(QPalette::WindowText); }
QColor baseColour(QLineEdit* e) { return e->palette().color(QPalette::Base); }

// Index 0 is the current spectrum, 1 to 9 are the comparison slots and 10 holds the edge markers.
QCPGraph* series(int i) { return SpectDisplay->Series[i]; }

// Adds the value of each channel, which for a spectrum is its total counts; an empty graph gives
// 0.
double sum(const QCPGraph* g)
{
    double s = 0.0;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        s += it->value;
    return s;
}

// An empty graph returns the start value 1e300 and so passes a "not negative" check; the caller
// has to establish first that there is data.
double minimum(const QCPGraph* g)
{
    double m = 1e300;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        m = std::min(m, it->value);
    return m;
}

// Energy of the highest point between lo and hi keV.
double peakEnergy(const QCPGraph* g, double lo, double hi)
{
    // Starting below zero lets a stretch of zero channels still yield a key. With no point in the
    // range the result is 0, and of equal maxima the first wins.
    double best = -1, at = 0;
    // By default findBegin and findEnd include one neighbour outside the range on either side, so
    // the key is tested again in the loop.
    for (auto it = g->data()->findBegin(lo); it != g->data()->findEnd(hi); ++it)
        if (it->key >= lo && it->key <= hi && it->value > best) {
            best = it->value;
            at = it->key;
        }
    return at;
}

// Calls the click handler directly. The run is finished when it returns, so the tests read the
// series straight afterwards.
void runSpectrum() { ElementSelection->SpeedButtonSpectrumClick(ElementSelection); }

// Sets the text once per character, so the edit reports a change for each, as with real keys: "35"
// arrives as "3" and then "35". It appends, so the caller clears the edit first.
void type(QLineEdit* e, const QString& keys)
{
    for (QChar c : keys)
        e->setText(e->text() + c);
}

}  // namespace

// Each test gets a program of its own, built in init and destroyed in cleanup. The windows are
// reached through global pointers such as SpectDisplay and SpecSetting, which are usable only
// while the program is started and must be read anew after DestroyAllWindows and another start.
class SpectrumWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<apptest::WindowProgram> program;

    // The program with iron in the element window.
    void openIron()
    {
        apptest::OpenElement(QStringLiteral("26"));
    }

private slots:
    // The order matters: the first reset gives the program known values to start from, the second
    // takes back what starting changed, and the element is opened last, on the clean state. The
    // fixed seed makes the random numbers repeatable from test to test.
    void init()
    {
        program = std::make_unique<apptest::WindowProgram>();
        // A failed check ends init and QtTest then skips the test itself, so missing tables are
        // reported by name and not as a row of wrong spectra.
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        ResetSimulationState();
        program->start();
        ResetSimulationState();
        orvane::sys::services().seedRandom(7);
        openIron();
    }
    void cleanup()
    {
        // The program goes first, so that anything its windows write into the state while they are
        // destroyed is overwritten by the reset.
        program.reset();
        ResetSimulationState();
    }

    void ironAt20kVFromTheElementWindow()
    {
        QCOMPARE(SpectDisplay->EditPrimEnergy->text(), QStringLiteral("20"));
        runSpectrum();
        const QCPGraph* g = series(0);
        // Point c - 1 holds channel c, so the first point lies at 0.01 keV and there is none at
        // zero. The loop samples channels 1, 1500, 2999, 4498 and 5997.
        QCOMPARE(g->data()->size(), 5999);
        for (int c = 1; c <= 5999; c += 1499)
            QVERIFY(std::abs(g->data()->at(c - 1)->key - c * 0.01) < 1e-5);
        const double ka = kFeKaKeV;
        // The tolerance is one channel: 6.404 keV lies between the channels at 6.40 and 6.41, and
        // either may carry the maximum.
        QVERIFY2(std::abs(peakEnergy(g, 6.0, 6.8) - ka) <= 0.0101,
                 qPrintable(QString::number(peakEnergy(g, 6.0, 6.8))));
        // The flag is a single byte and QCOMPARE wants both sides of one type, hence the cast.
        QCOMPARE(SpectrumViewActive, std::uint8_t(1));
        QVERIFY(!SpectDisplay->ButtonTakeIt->isChecked());
        QVERIFY(SpectDisplay->isVisible());
        QCOMPARE(text(SpectDisplay->ElementSymbol), QStringLiteral("Fe"));
        // The element window's display switches come alive with the first run.
        QVERIFY(ElementSelection->CheckBoxEc->isEnabled() && ElementSelection->CheckBoxLog->isEnabled());
        QVERIFY(ElementSelection->CheckBoxLine->isEnabled() && ElementSelection->ButtonReset->isEnabled());
        // The series name carries the symbol and then the beam energy before the slash; later
        // tests look for " 35/" or " 25/" to see which energy was really simulated.
        QVERIFY(g->name().startsWith(QStringLiteral("Fe 20/0")));

        // Under a host's control the click changes nothing.
        SpectrumViewActive = 0;
        // The flag, the series and the caption are first put into a state that a run would not
        // leave behind, so that even a partly executed click would show.
        SpectDisplay->Series[0]->data()->clear();
        SpecSetting->LabelCounts->setText(QStringLiteral("unchanged"));
        ExternalControlMode = 1;
        const int runs = SimulationRunCount;
        runSpectrum();
        QCOMPARE(SimulationRunCount, runs);
        QCOMPARE(series(0)->data()->size(), 0);
        QCOMPARE(SpecSetting->LabelCounts->text(), QStringLiteral("unchanged"));
        QCOMPARE(SpectrumViewActive, std::uint8_t(0));
    }

    void captionsAtAFixedCountRate_data()
    {
        QTest::addColumn<QString>("acqTime");
        QTest::addColumn<bool>("german");
        QTest::addColumn<double>("counts");
        QTest::addColumn<QString>("countsCaption");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("cps");
        // At a fixed rate the counts are rate times time: 5000 cps × 100 s = 500000, and 100 s is
        // split into 1 min and 40 s.
        QTest::newRow("100 s") << "100" << false << 500000.0 << "500000 counts" << "1 min" << "40 s"
                               << "(with 5000 cps)";
        QTest::newRow("100 s, German") << "100" << true << 500000.0 << "500000 Impulse" << "1 min" << "40 s"
                                       << "(mit 5000 cps)";
        // A time that is not positive counts as 600 s.
        QTest::newRow("0 s") << "0" << false << 3000000.0 << "3000000 counts" << "10 min" << "0 s"
                             << "(with 5000 cps)";
        QTest::newRow("-100 s") << "-100" << false << 3000000.0 << "3000000 counts" << "10 min" << "0 s"
                                << "(with 5000 cps)";
        // Text that cannot be read as a number ends at the same default time: 5000 cps × 600 s =
        // 3000000 counts, shown as 10 min and 0 s.
        QTest::newRow("not a number") << "abc" << false << 3000000.0 << "3000000 counts" << "10 min" << "0 s"
                                      << "(with 5000 cps)";
    }
    void captionsAtAFixedCountRate()
    {
        QFETCH(QString, acqTime);
        QFETCH(bool, german);
        QFETCH(double, counts);
        QFETCH(QString, countsCaption);
        QFETCH(QString, minutes);
        QFETCH(QString, seconds);
        QFETCH(QString, cps);
        // Language, rate and time are all set before the run, because the run writes the captions
        // that are checked.
        LanguageGerman = german ? 1 : 0;
        CountRateCps = 5000.0f;
        CountRateKcps = 5.0f;
        SpecSetting->SpeedButtonFixCR->setChecked(true);
        SpectDisplay->EditAcqTime->setText(acqTime);
        runSpectrum();
        // The sum over 5999 channels may miss the target by one count through rounding, while the
        // caption has to match exactly.
        QVERIFY2(std::abs(sum(series(0)) - counts) <= 1.0, qPrintable(QString::number(sum(series(0)), 'f', 3)));
        QCOMPARE(SpecSetting->LabelCounts->text(), countsCaption);
        QCOMPARE(SpecSetting->LabelMin->text(), minutes);
        QCOMPARE(SpecSetting->LabelSek->text(), seconds);
        QCOMPARE(SpecSetting->LabelCPS->text(), cps);
        // Meaningful only after the sum check above, which has shown that the series holds data.
        QVERIFY(minimum(series(0)) >= 0.0);
    }

    // Iron with 10 % carbon behind 8 µm beryllium: carbon K (0.277 keV) never reaches the
    // detector, so there is no detection limit for it; through a thin polymer window there is.
    void specimenDetectionLimits_data()
    {
        QTest::addColumn<float>("beryllium");
        QTest::addColumn<float>("polymer");
        QTest::addColumn<bool>("carbonSeen");
        // The rows give the thickness of the beryllium and of the polymer layer, which the test
        // writes to detector parameters 0 and 5; one of the two is zero in each row.
        QTest::newRow("8 µm Be") << 8.0f << 0.0f << false;
        QTest::newRow("thin window") << 0.0f << 2.0f << true;
    }
    void specimenDetectionLimits()
    {
        QFETCH(float, beryllium);
        QFETCH(float, polymer);
        QFETCH(bool, carbonSeen);
        // The engine's data are written first and then loaded, and both calls have to report 0
        // before the specimen is set up.
        QCOMPARE(ElementSelection->WriteEngineDataBase(), 0);
        QCOMPARE(ElementSelection->LoadDataForEngine(), 0);
        DetectorParams[0] = beryllium;
        DetectorParams[5] = polymer;
        // The count has to agree with the entries filled below, and the fractions are parts of
        // one: 0.9 + 0.1.
        SpecimenElementCount = 2;
        SpecimenZ[0] = 26;
        SpecimenZ[1] = 6;
        SpecimenConc[0] = 0.9f;
        SpecimenConc[1] = 0.1f;
        SpecSetting->CheckBoxAllArtefacts->setChecked(true);
        runSpectrum();
        // The name begins with "comp" and not with "Fe", which shows that the specimen was
        // simulated although iron is still open in the element window.
        QVERIFY(series(0)->name().startsWith(QStringLiteral("comp")));
        // Checked before the sign, since an infinite limit would pass as greater than zero. The
        // first index is the element's place in the specimen, the second its line series.
        QVERIFY(std::isfinite(SpecimenMdl[1][0]));
        if (carbonSeen)
            QVERIFY2(SpecimenMdl[1][0] > 0.0f, qPrintable(QString::number(SpecimenMdl[1][0])));
        else
            QCOMPARE(SpecimenMdl[1][0], 0.0f);
        QVERIFY(SpecimenMdl[0][0] > 0.0f);  // Fe K is seen in both
    }

    void depthPanelOfIron()
    {
        // The button is down before the run, so that the run itself fills and shows the panel.
        SpecSetting->SpeedButtonDepth->setChecked(true);
        runSpectrum();
        QVERIFY(SpectDisplay->PanelParameter1->isVisible());
        QVERIFY(SpectDisplay->PanelParameter2->isHidden());
        // The labels are addressed by position: 0 is the symbol, 1 the overvoltage and 2 the depth
        // in µm.
        QCOMPARE(text(SpectDisplay->Pan1[0]), QStringLiteral("Fe"));
        // U = 20 / 7.112 (Fe K edge).
        QCOMPARE(text(SpectDisplay->Pan1[1]), QStringLiteral("2.8"));
        QCOMPARE(textColour(SpectDisplay->Pan1[1]), QColor(0x00, 0x80, 0x00));
        // R = 0.033 (20² − 7.112²) / 7.874 = 1.464 µm, below the absorption depth of Fe Ka
        // in iron: ln 10 / (CS_Total(26, 6.404) × 7.874 × 1e-4) = 41 µm.
        const double mu = kFeMassAttenuationAtKa;
        // The panel shows the smaller of the two depths. This check makes sure that absorption is
        // not the limit here, so the 1.5 below must come from the electron range.
        QVERIFY(std::log(10.0) / (mu * 7.874 * 1e-4) > 1.5);
        QCOMPARE(text(SpectDisplay->Pan1[2]), QStringLiteral("1.5"));
        // Ties array positions to object names, so a label that moves within the array is noticed.
        QCOMPARE(SpectDisplay->Pan1[1]->objectName(), QStringLiteral("LabelPan1KU"));
        QCOMPARE(SpectDisplay->Pan2[6]->objectName(), QStringLiteral("LabelPan2MD"));

        // A new beam energy keeps the panel, with its new overvoltage (15 / 7.112).
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("15"));
        // The edit has only started the delay; calling the handler stands for its expiry. 15 /
        // 7.112 = 2.109, shown as 2.1.
        SpectDisplay->TimerEditTimer(SpectDisplay);
        QVERIFY(SpecSetting->SpeedButtonDepth->isChecked());
        QVERIFY(SpectDisplay->PanelParameter1->isVisible());
        QCOMPARE(text(SpectDisplay->Pan1[1]), QStringLiteral("2.1"));
        // Released: the panels go.
        SpecSetting->SpeedButtonDepth->setChecked(false);
        // setChecked does not emit clicked, so the click handler has to be called by hand.
        SpecSetting->SpeedButtonDepthClick(SpecSetting);
        QVERIFY(SpectDisplay->PanelParameter1->isHidden());
    }

    void comparisonSpectra()
    {
        runSpectrum();
        // Each click copies the current spectrum into the next slot and releases the button again,
        // until all nine slots are taken.
        for (int i = 1; i <= 9; ++i) {
            SpectDisplay->ButtonTakeItClick(SpectDisplay);
            QCOMPARE(ComparisonSpectrumCount, i);
            QVERIFY(series(i)->visible());
            QCOMPARE(series(i)->data()->size(), 5999);
            QVERIFY(!SpectDisplay->ButtonTakeIt->isChecked());
        }
        const int runs = SimulationRunCount;
        // With the slots full, the button is put down as a real click would do it. The handler has
        // to release it without a run and without raising the count.
        SpectDisplay->ButtonTakeIt->setChecked(true);
        SpectDisplay->ButtonTakeItClick(SpectDisplay);
        QVERIFY(!SpectDisplay->ButtonTakeIt->isChecked());
        QCOMPARE(SimulationRunCount, runs);
        QCOMPARE(ComparisonSpectrumCount, 9);

        // Stages a loaded import, with one marked channel and its panel open, to see that clearing
        // the comparison spectra drops it too.
        ImportedChannelCount = 100;
        ImportedSpectrum[50] = 7.0;
        SpectDisplay->PanelSpectrumLoad->show();
        // Clearing works from the last slot back to the first and removes one spectrum per click,
        // so the count and the highest visible slot fall together.
        for (int i = 9; i >= 1; --i) {
            SpectDisplay->BtnOllClearClick(SpectDisplay);
            QCOMPARE(ComparisonSpectrumCount, i - 1);
            QVERIFY(!series(i)->visible());
        }
        QCOMPARE(ImportedSpectrum[50], 0.0);
        QVERIFY(SpectDisplay->PanelSpectrumLoad->isHidden());
        QVERIFY(!SpectDisplay->SpeedButtonLoad->isHidden());
    }

    void aFittedImportKeepsTheFirstComparisonSlot()
    {
        runSpectrum();
        // The visible fit button stands for a fitted import in slot 1. The first spectrum taken
        // then goes to slot 2 and the count jumps from 0 to 2. Slot 1 stays invisible here because
        // the test loads no data into it.
        SpectDisplay->SpecFitCalc->show();
        SpectDisplay->ButtonTakeItClick(SpectDisplay);
        QCOMPARE(ComparisonSpectrumCount, 2);
        QVERIFY(series(2)->visible());
        QVERIFY(!series(1)->visible());
    }

    void typingWaitsForTheLastKey()
    {
        runSpectrum();
        const int runs = SimulationRunCount;
        // Clearing is a change as well, so the edit reports three: empty, "3" and "35". They must
        // lead to a single run.
        SpectDisplay->EditPrimEnergy->clear();
        type(SpectDisplay->EditPrimEnergy, QStringLiteral("35"));
        QCOMPARE(SimulationRunCount, runs);
        QVERIFY(SpectDisplay->TimerEdit->isActive());
        // This tint marks an edit that is still waiting; the yellow checked after the handler is
        // the colour of an accepted value.
        QCOMPARE(baseColour(SpectDisplay->EditPrimEnergy), QColor(0xF9, 0xBD, 0xBE));
        SpectDisplay->TimerEditTimer(SpectDisplay);
        QCOMPARE(SimulationRunCount, runs + 1);
        QVERIFY(series(0)->name().contains(QStringLiteral(" 35/")));
        QCOMPARE(baseColour(SpectDisplay->EditPrimEnergy), QColor(0xF9, 0xFB, 0x9B));
        // The accepted energy also goes to the composer's state file, and it must be the final
        // text, not the "3" from the first key.
        QCOMPARE(orvane::ini::IniFile(orvane::composer::StateFilePath(ProgramDir))
                     .readString(QStringLiteral("Data"), QStringLiteral("E0"), QString()),
                 QStringLiteral("35"));

        // A spin button acts at once, without the tint.
        SpectDisplay->CSpinButtonEoUpClick(SpectDisplay);
        QCOMPARE(SpectDisplay->EditPrimEnergy->text(), QStringLiteral("36"));
        QCOMPARE(SimulationRunCount, runs + 2);
        // The spin button changes the edit's text too, so this makes sure that no delay was left
        // running that would cause a second run.
        QVERIFY(!SpectDisplay->TimerEdit->isActive());
        QCOMPARE(baseColour(SpectDisplay->EditPrimEnergy), QColor(0xF9, 0xFB, 0x9B));

        // The composer's immediate mode and a host's tick act without the delay.
        ImmediateRecompute = 1;
        SpectDisplay->EditFWHM->setText(QStringLiteral("140"));
        // The edits are numbered for this query: 1 is the beam energy, 2 the resolution and 3 the
        // tilt.
        QVERIFY(!SpectDisplay->EditPending(2));
        // 140² = 19600, less the Fano term 14983.46, leaves 4616.54, whose root is 67.95 eV.
        QVERIFY(std::abs(NoiseTermEv - std::sqrt(19600.0 - 14983.46)) < 0.01);
        QCOMPARE(SimulationRunCount, runs + 3);
        ImmediateRecompute = 0;
        ExternalControlMode = 1;
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("30"));
        SpectDisplay->EditTilt->setText(QStringLiteral("10"));
        // Two different edits are changed in a row, and neither may be left waiting for a timer.
        QVERIFY(!SpectDisplay->EditPending(1) && !SpectDisplay->EditPending(3));
        QVERIFY(!SpectDisplay->TimerEdit->isActive());
        QCOMPARE(SpecimenTilt, 10.0f);
        QCOMPARE(orvane::ini::IniFile(orvane::composer::StateFilePath(ProgramDir))
                     .readString(QStringLiteral("Data"), QStringLiteral("E0"), QString()),
                 QStringLiteral("30"));
        ExternalControlMode = 0;
    }

    void editsTypedWithinOneDelayAllTakeEffect()
    {
        runSpectrum();
        const int runs = SimulationRunCount;
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("25"));
        SpectDisplay->EditFWHM->setText(QStringLiteral("150"));
        QCOMPARE(SimulationRunCount, runs);
        // Each edit keeps its own pending mark although they share one timer, so the second edit
        // does not displace the first.
        QVERIFY(SpectDisplay->EditPending(1) && SpectDisplay->EditPending(2));
        QCOMPARE(baseColour(SpectDisplay->EditFWHM), QColor(0xF9, 0xBD, 0xBE));
        SpectDisplay->TimerEditTimer(SpectDisplay);
        QVERIFY(!SpectDisplay->EditPending(1) && !SpectDisplay->EditPending(2));
        QVERIFY(series(0)->name().contains(QStringLiteral(" 25/")));
        QVERIFY(std::abs(NoiseTermEv - std::sqrt(150.0 * 150.0 - 14983.46)) < 0.01);  // 86.70 eV
        // One expiry works through both pending edits, and each of them makes its own run.
        QCOMPARE(SimulationRunCount, runs + 2);
        QCOMPARE(baseColour(SpectDisplay->EditFWHM), QColor(0xF9, 0xFB, 0x9B));
    }

    // Fano term at Mn K-alpha: 2.54 eV × 5899 eV = 14983.46 eV².
    void resolutionEdit_data()
    {
        // The noise term is sqrt(typed² - Fano term): for 130 it is sqrt(1916.54) = 43.78 eV. The
        // square has to exceed 14983.46: 122² = 14884 does not, 123² = 15129 does, which makes 123
        // the smallest whole value and leaves a term of 12.06 eV.
        QTest::addColumn<bool>("highResolution");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("noiseTerm");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("spin");
        QTest::newRow("130") << false << "130" << std::sqrt(16900.0 - 14983.46) << "130" << 130;
        // Below the Fano term: rewritten to 123, whose own change then sets the term.
        QTest::newRow("100") << false << "100" << std::sqrt(15129.0 - 14983.46) << "123" << 123;
        // The spin stops at 1000 while the edit and the noise term keep the typed 1500, which
        // gives a term of about 1495 eV. The mirrored spin must not write its limited value back.
        QTest::newRow("1500, beyond the spin") << false << "1500" << std::sqrt(2250000.0 - 14983.46) << "1500"
                                               << 1000;
        // The spin mirrors the resolution within its own range.
        QTest::newRow("high resolution 25") << true << "25" << -25.0 << "25" << 120;
    }
    void resolutionEdit()
    {
        QFETCH(bool, highResolution);
        QFETCH(QString, typed);
        QFETCH(double, noiseTerm);
        QFETCH(QString, shown);
        QFETCH(int, spin);
        runSpectrum();  // shown: the settings spin writes into a visible window's edit
        QVERIFY(SpectDisplay->isVisible());
        // The flag is set directly, not through the check box, which would write 25 into the edit
        // itself. In this mode the term holds the typed width with a minus sign and no Fano term
        // is subtracted.
        HighResolutionMode = highResolution ? 1 : 0;
        // A line edit reports only real changes; clearing it first makes the next setText a change
        // whatever the edit held.
        SpectDisplay->EditFWHM->clear();
        SpectDisplay->EditFWHM->setText(typed);
        SpectDisplay->TimerEditTimer(SpectDisplay);
        QVERIFY2(std::abs(NoiseTermEv - noiseTerm) < 0.01, qPrintable(QString::number(NoiseTermEv)));
        QCOMPARE(SpectDisplay->EditFWHM->text(), shown);
        QCOMPARE(FormSettings->CSpinEditRes->value(), spin);
        // For 100 the handler rewrites the edit while it is running. That change has to be dealt
        // with inside the same call and must not start the delay again.
        QVERIFY(!SpectDisplay->TimerEdit->isActive());
        // Activating the window again keeps the typed value.
        SpectDisplay->FormActivate(SpectDisplay);
        QCOMPARE(SpectDisplay->EditFWHM->text(), shown);
    }

    void activationTakesTheSettingsResolution()
    {
        runSpectrum();
        {
            // With its signals blocked the spin cannot pass 150 on to the edit itself, so the
            // value seen below can only have come from the activation.
            const QSignalBlocker block(FormSettings->CSpinEditRes);
            FormSettings->CSpinEditRes->setValue(150);
        }
        SpectDisplay->FormActivate(SpectDisplay);
        QCOMPARE(SpectDisplay->EditFWHM->text(), QStringLiteral("150"));
        // The activation changes the edit's text, yet the value is in force at once: sqrt(22500 -
        // 14983.46) = 86.70 eV.
        QVERIFY(!SpectDisplay->TimerEdit->isActive());
        QVERIFY(std::abs(NoiseTermEv - std::sqrt(22500.0 - 14983.46)) < 0.01);
    }

    void tiltIsHeldInsideTheGeometry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<float>("tilt");
        // With the take-off angle of 35 degrees the allowed tilt runs from 3 - 35 = -32 to 87
        // degrees.
        QTest::newRow("above 87") << "90" << "87" << 87.0f;
        QTest::newRow("below 3 - take-off") << "-40" << "-32" << -32.0f;
        QTest::newRow("inside") << "20" << "20" << 20.0f;
    }
    void tiltIsHeldInsideTheGeometry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(float, tilt);
        SpectDisplay->EditTilt->setText(typed);
        SpectDisplay->TimerEditTimer(SpectDisplay);
        QCOMPARE(SpectDisplay->EditTilt->text(), shown);
        QCOMPARE(SpecimenTilt, tilt);
        // The file gets the limited value that the edit shows, not the text that was typed.
        QCOMPARE(orvane::ini::IniFile(orvane::composer::StateFilePath(ProgramDir))
                     .readString(QStringLiteral("Data"), QStringLiteral("Tilt"), QString()),
                 shown);
    }

    void countScaleAndEnergyZoomStayDrawable()
    {
        runSpectrum();
        QCPAxis* y = SpectDisplay->SpectraDisplay->yAxis;
        QCPAxis* x = SpectDisplay->SpectraDisplay->xAxis;
        // An axis can be drawn only with finite ends and a positive width; repeated scaling could
        // break either by overflowing or by shrinking to nothing.
        auto valid = [](const QCPRange& r) {
            return std::isfinite(r.lower) && std::isfinite(r.upper) && r.upper > r.lower;
        };
        // Scaling the spectrum up lowers the top of the count axis. Far more steps are made than a
        // user needs, so that the limit of 10 is really reached and held.
        for (int i = 0; i < 20; ++i)
            SpectDisplay->SpeedButtonUpClick(SpectDisplay);
        QVERIFY(valid(y->range()));
        QVERIFY(y->range().upper >= 10.0);
        for (int i = 0; i < 40; ++i)
            SpectDisplay->SpeedButtonDownClick(SpectDisplay);
        QVERIFY(valid(y->range()));
        QVERIFY(y->range().upper <= 1e12);
        for (int i = 0; i < 60; ++i)
            SpectDisplay->SpeedButtonWideClick(SpectDisplay);
        QVERIFY(valid(x->range()));
        // The narrowest view is ten channels of 0.01 keV, that is 0.1 keV; the small allowance is
        // for rounding.
        QVERIFY(x->range().size() >= 10 * 0.01 - 1e-6);
        for (int i = 0; i < 60; ++i)
            SpectDisplay->SpeedButtonSmallClick(SpectDisplay);
        QVERIFY(valid(x->range()));
        // Zooming out stops inside 0 to 120 keV, so the axis never shows negative energies.
        QVERIFY(x->range().upper <= 120.0 && x->range().lower >= 0.0);
        SpectDisplay->SpeedButtonHomeClick(SpectDisplay);
        QCOMPARE(x->range().lower, 0.0);
        QCOMPARE(x->range().upper, 20.0);
        QCOMPARE(y->range().lower, 0.0);

        // Two wheel turns within one guard period take one step.
        const double before = y->range().upper;
        // 120 is one notch of a usual wheel. The first turn halves the top of the axis, which
        // doubles the drawn height; the second falls into the guard period and is dropped.
        SpectDisplay->FormMouseWheel(120);
        SpectDisplay->FormMouseWheel(120);
        QCOMPARE(y->range().upper, before / 2);
        // Ends the guard period by hand; the opposite notch then doubles the top and leads back to
        // the same value.
        SpectDisplay->TimerMouseWheelTimer(SpectDisplay);
        SpectDisplay->FormMouseWheel(-120);
        QCOMPARE(y->range().upper, before);

        // Narrower than the design minimum: the width springs back.
        SpectDisplay->resize(300, SpectDisplay->height());
        // The width is not corrected by the resize itself but when this timer expires, so its
        // handler is called here.
        SpectDisplay->TimerWidthTimer(SpectDisplay);
        QCOMPARE(SpectDisplay->width(), 477);
    }

    void resetUnchecksEachDisplaySwitchOnce()
    {
        runSpectrum();
        // Each box is ticked and its effect seen before the reset: the log axis, the struck-out
        // resolution and the points in series 10. Otherwise the reset might have nothing to undo.
        ElementSelection->CheckBoxLog->setChecked(true);
        QVERIFY(SpectDisplay->SpectraDisplay->valueAxisLogarithmic());
        QVERIFY(SpectDisplay->PUSloglin->isChecked());
        ElementSelection->CheckBoxLine->setChecked(true);
        QVERIFY(SpectDisplay->EditFWHM->font().strikeOut());
        ElementSelection->CheckBoxEc->setChecked(true);
        QVERIFY(series(10)->data()->size() > 0);
        // Taken after the boxes are ticked, because the line box causes a run of its own when it
        // is set.
        const int runs = SimulationRunCount;
        ElementSelection->ButtonResetClick(ElementSelection);
        // The line box recomputes; the log and edge boxes only change the display.
        QCOMPARE(SimulationRunCount, runs + 1);
        QVERIFY(!SpectDisplay->SpectraDisplay->valueAxisLogarithmic());
        // Leaving the logarithmic scale also puts the count axis back to its fixed range from 0 to
        // 32000.
        QCOMPARE(SpectDisplay->SpectraDisplay->yAxis->range().upper, 32000.0);
        QCOMPARE(SpectDisplay->SpectraDisplay->yAxis->range().lower, 0.0);
        QVERIFY(!SpectDisplay->EditFWHM->font().strikeOut());
        QCOMPARE(series(10)->data()->size(), 0);
        // The menu marks have to follow the boxes, since both show the same switches.
        QVERIFY(!SpectDisplay->PUSloglin->isChecked() && !SpectDisplay->PUSFWHMonoff->isChecked()
                && !SpectDisplay->PUSEc->isChecked());
    }

    void menuItemsSwitchTheElementWindowBoxes()
    {
        runSpectrum();
        // The menu item acts through the box, and the box sets the item's mark. After one trigger
        // both must be on and after the next both off; a change echoed back between them would
        // toggle twice.
        SpectDisplay->PUSloglin->trigger();
        QVERIFY(ElementSelection->CheckBoxLog->isChecked());
        QVERIFY(SpectDisplay->PUSloglin->isChecked());
        SpectDisplay->PUSloglin->trigger();
        QVERIFY(!ElementSelection->CheckBoxLog->isChecked());
        QVERIFY(!SpectDisplay->PUSloglin->isChecked());
    }

    void steppingTheElementTakesTheCompoundOnce()
    {
        runSpectrum();
        // The overlap box is enabled here by hand, which is the state in which stepping the
        // element ticks it.
        SpecSetting->CheckBoxOverlap->setEnabled(true);
        const int runs = SimulationRunCount;
        ElementSelection->CSpinButton1UpClick(ElementSelection);
        QVERIFY(SpecSetting->CheckBoxOverlap->isChecked());
        // One run for the overlap box, one for the new element.
        QCOMPARE(SimulationRunCount, runs + 2);
        // One step up from iron, atomic number 26, is cobalt with 27.
        QCOMPARE(text(SpectDisplay->ElementSymbol), QStringLiteral("Co"));
    }

    void edgeMarkers()
    {
        runSpectrum();
        ElementSelection->CheckBoxEc->setChecked(true);
        const QCPGraph* g = series(10);
        // Points at zero and points at full height make up the markers, so the loop below accepts
        // both values and nothing in between.
        QCOMPARE(g->data()->size(), 32);
        // Height: W × 0.0005 × count rate × 30000 = 0.01 × 0.0005 × 2000 × 30000.
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            QVERIFY2(it->value == 0.0 || std::abs(it->value - 300.0) < 1e-3, qPrintable(QString::number(it->value)));
        QVERIFY(SpectDisplay->PUSEc->isChecked());
        // The Fe K edge is among them.
        bool kEdge = false;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            kEdge = kEdge || std::abs(it->key - kFeKEdgeKeV) < 0.002;
        QVERIFY(kEdge);
        ElementSelection->CheckBoxEc->setChecked(false);
        // The same graph object is emptied and not replaced, so the pointer taken above is still
        // good.
        QCOMPARE(g->data()->size(), 0);
        QVERIFY(!SpectDisplay->PUSEc->isChecked());
    }

    void highResolution()
    {
        runSpectrum();
        // Ticking the box does everything by itself: it writes 25 into the edit, changes the
        // channel width and runs again.
        SpectDisplay->CheckBoxHiRes->setChecked(true);
        QCOMPARE(SpectDisplay->EditFWHM->text(), QStringLiteral("25"));
        // Twice the points at a tenth of the width: the 11999 channels of 0.001 keV end at 11.999
        // keV, where the normal mode reaches 59.99 keV.
        QCOMPARE(series(0)->data()->size(), 11999);
        for (int c = 1; c <= 11999; c += 2999)
            QVERIFY(std::abs(series(0)->data()->at(c - 1)->key - c * 0.001) < 1e-5);
        QCOMPARE(ChannelWidthKeV, 0.001f);
        // The negative sign marks a width that is used directly, without the Fano term.
        QCOMPARE(NoiseTermEv, -25.0f);
        QVERIFY(!SpectDisplay->TimerEdit->isActive());
        SpectDisplay->CheckBoxHiRes->setChecked(false);
        QCOMPARE(SpectDisplay->EditFWHM->text(), QStringLiteral("125"));
        QCOMPARE(series(0)->data()->size(), 5999);
        QCOMPARE(ChannelWidthKeV, 0.01f);
    }

    // The compound partner's edges stay for the depth labels when a run does without it.
    void compoundEdgesAreKeptByARunWithoutTheCompound()
    {
        CompoundElementZ = 28.0f;
        EdgeEnergies2 = {};
        EdgeEnergies2[0] = 8.333f;  // Ni K edge
        EdgeEnergies2[1] = 0.855f;  // Ni L3 edge
        {
            // The signals are blocked so that ticking the box has no effect of its own; only the
            // run that follows sees the new setting.
            const QSignalBlocker block(SpecSetting->CheckBoxTake);
            SpecSetting->CheckBoxTake->setChecked(true);
        }
        runSpectrum();
        // The expected value starts from the same float, because 8.333f widened to double is not
        // equal to the double 8.333.
        QCOMPARE(EdgeEnergyVector2[0], static_cast<double>(8.333f));
        {
            const QSignalBlocker block(SpecSetting->CheckBoxTake);
            SpecSetting->CheckBoxTake->setChecked(false);
        }
        // The source array is emptied before the second run, so the values found afterwards can
        // only be those kept from the first.
        EdgeEnergies2 = {};
        runSpectrum();
        QCOMPARE(EdgeEnergyVector2[0], static_cast<double>(8.333f));
        QCOMPARE(EdgeEnergyVector2[1], static_cast<double>(0.855f));
        // The edges of the element itself must still match its table after the run; only those of
        // the partner are left as they were.
        QCOMPARE(EdgeEnergyVector[0], static_cast<double>(EdgeEnergies[0]));
    }

    void clickedEnergy()
    {
        runSpectrum();
        SpectDisplay->SpectraDisplayClickSeries(6.4037);
        // The text has as many decimals as the channels resolve: 6.4037 becomes 6.40 in steps of
        // 0.01 keV and 6.404 in steps of 0.001 keV.
        QCOMPARE(ClickEnergyText, QStringLiteral("6.40 keV"));
        QCOMPARE(SpectDisplay->PopupEnergy->text(), QStringLiteral("6.40 keV"));
        QCOMPARE(ClickMarkerShown, std::uint8_t(1));
        QCOMPARE(ClickMarkerDrawing, std::uint8_t(0));
        // The click has opened the popup menu; it is closed by hand before the next step.
        SpectDisplay->PopupMenuClick->hide();

        // The menu item switches the following search on; from then on each click searches.
        SpectDisplay->PopupEnergyClick(SpectDisplay);
        QCOMPARE(ClickSearchFollow, std::uint8_t(1));
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("6.40 keV"));
        QVERIFY(FormEnergyInput->isVisible());
        // A click on the axis counts like one on the spectrum. With following switched on, the
        // energy goes to the input window without use of the menu item.
        SpectDisplay->SpectraDisplayClickAxis(1.7398);
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QStringLiteral("1.74 keV"));
        SpectDisplay->PopupMenuClick->hide();

        // Pressing the mouse button removes the marker of the previous click.
        SpectDisplay->SpectraDisplayMouseDown(SpectDisplay);
        QCOMPARE(ClickMarkerShown, std::uint8_t(0));

        // Only the flag is changed here, which is enough for the number of decimals; no new
        // spectrum is made.
        HighResolutionMode = 1;
        SpectDisplay->SpectraDisplayClickSeries(6.4037);
        QCOMPARE(ClickEnergyText, QStringLiteral("6.404 keV"));
        SpectDisplay->PopupMenuClick->hide();
        // A new run ends the following search.
        runSpectrum();
        QCOMPARE(ClickSearchFollow, std::uint8_t(0));
    }

    void noiseFollowsTheProgramSeed()
    {
        SpecSetting->CheckBoxNoise->setChecked(true);
        // The state variable and the box in the details window are both set, so that they agree on
        // pile-up.
        PileUpEnabled = 1;
        FormDetails->CheckBoxPileUp->setChecked(true);
        // Runs once and returns a copy of the channel values, since the next run overwrites the
        // series.
        auto spectrum = [] {
            runSpectrum();
            QVector<double> v;
            for (auto it = series(0)->data()->constBegin(); it != series(0)->data()->constEnd(); ++it)
                v.push_back(it->value);
            return v;
        };
        // The seed is set directly before each run, because any number drawn in between would
        // shift the sequence.
        orvane::sys::services().seedRandom(42);
        const QVector<double> a = spectrum();
        orvane::sys::services().seedRandom(42);
        const QVector<double> b = spectrum();
        orvane::sys::services().seedRandom(43);
        const QVector<double> c = spectrum();
        QCOMPARE(a.size(), 5999);
        QCOMPARE(a, b);
        // Guards the equality above: if the noise were off, all the spectra would be equal and
        // that check would prove nothing.
        QVERIFY(a != c);
    }

    // The first spectrum uses the factor of step 1, where the program starts, so that its
    // counts are those of the time it states; the steps' factors are 2.0, 0.2 and 0.02.
    // Without noise and pile-up everything is linear in the continuum factor.
    void stepsOfTheAcquisitionTime()
    {
        QCOMPARE(AcquisitionScaleStep, 1);
        QCOMPARE(ContinuumScale, 2.0f);
        // Only the button for a possible step is shown: at step 1 there is no way up, and at step
        // 3 no way down.
        QVERIFY(!SpectDisplay->ButtonScaleDown->isHidden() && SpectDisplay->ButtonScaleUp->isHidden());
        runSpectrum();
        const double first = sum(series(0));
        SpectDisplay->ButtonScaleDownClick(SpectDisplay);
        QCOMPARE(AcquisitionScaleStep, 2);
        QCOMPARE(ContinuumScale, 0.2f);
        SpectDisplay->ButtonScaleDownClick(SpectDisplay);
        QCOMPARE(AcquisitionScaleStep, 3);
        QCOMPARE(ContinuumScale, 0.02f);
        QVERIFY(SpectDisplay->ButtonScaleDown->isHidden() && !SpectDisplay->ButtonScaleUp->isHidden());
        const double atStep3 = sum(series(0));
        // At step 3 a further step down (from code) stays there.
        SpectDisplay->ButtonScaleDownClick(SpectDisplay);
        QCOMPARE(AcquisitionScaleStep, 3);
        SpectDisplay->ButtonScaleUpClick(SpectDisplay);
        // One click up leads from step 3 straight back to step 1 and does not stop at step 2.
        QCOMPARE(AcquisitionScaleStep, 1);
        QCOMPARE(ContinuumScale, 2.0f);
        const double atStep1 = sum(series(0));
        // The factors are 2.0 and 0.02, so the counts of step 1 must be 100 times those of step 3.
        QVERIFY2(std::abs(atStep1 / atStep3 - 100.0) < 1e-3, qPrintable(QString::number(atStep1 / atStep3)));
        // The very first spectrum, made before any step was taken, has to agree with one made
        // after returning to step 1.
        QVERIFY2(std::abs(first / atStep1 - 1.0) < 1e-5, qPrintable(QString::number(first / atStep1)));
        QVERIFY(!SpectDisplay->ButtonScaleDown->isHidden() && SpectDisplay->ButtonScaleUp->isHidden());
        // A typed acquisition time is dropped first, without a step.
        SpectDisplay->EditAcqTime->setText(QStringLiteral("50"));
        // A value that belongs to no step: the 2.0 expected below shows that the click sets the
        // factor again from the step even though the step stays the same.
        ContinuumScale = 7.0f;
        SpectDisplay->ButtonScaleDownClick(SpectDisplay);
        QVERIFY(SpectDisplay->EditAcqTime->text().isEmpty());
        QCOMPARE(AcquisitionScaleStep, 1);
        QCOMPARE(ContinuumScale, 2.0f);
    }

    void closingKeepsThePlace()
    {
        runSpectrum();
        SpectDisplay->move(0, 122);  // as far on the small test screen as the window fits
        SpectDisplay->close();
        // Closing also ends the spectrum view, and the display switches of the element window go
        // dead with it.
        QCOMPARE(SpectrumViewActive, std::uint8_t(0));
        QVERIFY(!ElementSelection->CheckBoxEc->isEnabled());
        orvane::registry::Registry reg;
        QVERIFY(reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false));
        // The place is compared with where the window really is, not with the numbers passed to
        // move, since the window system may shift it.
        QCOMPARE(reg.readInteger(QStringLiteral("Spect_LeftPos")), SpectDisplay->x());
        QCOMPARE(reg.readInteger(QStringLiteral("Spect_TopPos")), SpectDisplay->y());
        QCOMPARE(reg.readInteger(QStringLiteral("Spect_Filter")), 1);
        QCOMPARE(reg.readBool(QStringLiteral("Composer_on")), false);
        // Copied before the windows are destroyed; afterwards SpectDisplay stands for the new
        // window.
        const QPoint stored = SpectDisplay->pos();

        // A new program places the window there.
        DestroyAllWindows();
        program->start();
        QCOMPARE(SpectDisplay->pos(), stored);
        QCOMPARE(ComposerOnAtStart, std::uint8_t(0));
    }

    void withoutAStoredPlaceTheWindowSitsBesideTheElementWindow()
    {
        // The scale is set before the new start because the window is placed while the program
        // starts. The distance is 413 × 1.5 = 619.5, cut to 619 pixels.
        ScreenScale = 1.5f;
        DestroyAllWindows();
        program->start();
        // Beside it, as far as the screen leaves room for the whole window: the wide window
        // is pulled left on the small test screen.
        const int beside = ElementSelection->x() + static_cast<int>(413 * 1.5);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(SpectDisplay->x() <= beside);
        QVERIFY(SpectDisplay->x() >= area.left());
        // The exact place is demanded only if the window fits with a margin of 8 pixels.
        // QRect::right() is the last pixel inside the area, hence the + 1.
        if (beside + SpectDisplay->width() + 8 <= area.right() + 1)
            QCOMPARE(SpectDisplay->x(), beside);
        QCOMPARE(SpectDisplay->y(), ElementSelection->y());
    }

    void detectorDialogFindsItsControls()
    {
        // Both are looked up by object name, so renaming one would break the search without any
        // compile error.
        QVERIFY(SpectDisplay->findChild<QAction*>(QStringLiteral("EDXparameters")));
        QVERIFY(SpectDisplay->findChild<QLabel*>(QStringLiteral("LabelKCPS")));
        // Collects the names in menu order. Separators without a name are left out, one that has a
        // name counts, and so a moved, renamed or added item fails the comparison.
        const QStringList menu = [] {
            QStringList names;
            for (QAction* a : SpectDisplay->PopupMenuSpectrum->actions())
                if (!a->isSeparator() || !a->objectName().isEmpty())
                    names << a->objectName();
            return names;
        }();
        QCOMPARE(menu, (QStringList{"PUSloglin", "PUSFWHMonoff", "PUSEc", "PUReset", "ImportSpectrum",
                                    "ImportGenesisSpectrum", "ImportQuellixspectrum", "AutoImport",
                                    "ExportSpectrum", "Autospectrumexport", "Specimencomposer", "EDXparameters",
                                    "DetectorEfficiencyOnly", "N3", "WindowSizeable", "TestandWDSoptions"}));
    }

    void germanCaptions()
    {
        LanguageGerman = 1;
        // The activation writes the captions, so a change of language shows in an open window only
        // after it.
        SpectDisplay->FormActivate(SpectDisplay);
        QCOMPARE(SpectDisplay->windowTitle(), QStringLiteral("Orvane (Spektrensimulation)"));
        QCOMPARE(SpectDisplay->SpectraDisplay->title(), QStringLiteral("          EDX Spektrensimulation"));
        QCOMPARE(SpectDisplay->SpeedButtonUp->toolTip(), QString::fromUtf8("Spectrum größer"));
        QCOMPARE(SpectDisplay->EditPrimEnergy->toolTip(), QString::fromUtf8("Primäre Elektronenenrgie (Hochspanung)"));
        // Switching back proves that the activation writes the captions in both languages and not
        // only the German ones.
        LanguageGerman = 0;
        SpectDisplay->FormActivate(SpectDisplay);
        QCOMPARE(SpectDisplay->SpeedButtonUp->toolTip(), QStringLiteral("Scale spectrum up"));
    }
};

// Provides main with a QApplication and runs the private slots as tests. The moc output is
// included below because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(SpectrumWindowTest)
#include "spectrum_window_qtest.moc"
