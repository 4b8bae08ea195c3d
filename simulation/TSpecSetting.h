// The simulation control window beside the spectrum window: artefact switches, the
// compound element, the simulated acquisition, the fixed count rate, the depth display,
// the chart's colours, copy, print and text export, and the captions of a run.
#pragma once

#include "app/tick_guard.h"
#include "simulation/spec_setting_logic.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QFrame;
class QImage;
class QLabel;
class QLineEdit;
class QGroupBox;
class QPrinter;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TagTimer;

class TSpecSetting : public QWidget {
    Q_OBJECT
public:
    explicit TSpecSetting(QWidget* parent = nullptr);

    QCheckBox* CheckBoxTake = nullptr;      // take the compound element into the simulation
    QCheckBox* CheckBoxOverlap = nullptr;   // checked and enabled: two-element compound
    QCheckBox* CheckBoxNoise = nullptr;     // counting noise
    QCheckBox* CheckBoxEscape = nullptr;    // Si escape peaks
    QCheckBox* CheckBoxShelf = nullptr;     // incomplete-charge shelf
    QCheckBox* CheckBoxTail = nullptr;      // incomplete-charge tail
    QCheckBox* CheckBoxAllArtefacts = nullptr;
    QLineEdit* EditOverlap = nullptr;       // symbol of the compound element (read only)
    QLineEdit* EditPerCent = nullptr;       // mass percent of the compound element ("5")
    QToolButton* SpeedButtonFixCR = nullptr;  // down: fixed count rate
    QToolButton* SpeedButtonDepth = nullptr;  // down: overvoltage / depth panels shown
    QToolButton* SpeedButtonComposer = nullptr;
    QGroupBox* GroupBoxDet = nullptr;       // the detector artefact switches
    QPushButton* ButtonAcq = nullptr;       // start a simulated acquisition
    QPushButton* ButtonStop = nullptr;
    QToolButton* SpeedButtonCopy = nullptr;
    QToolButton* SpeedButtonColor = nullptr;
    QToolButton* SpeedButtonPrint = nullptr;
    QToolButton* SpeedButtonPSE = nullptr;
    QToolButton* SpeedButtonSpExport = nullptr;  // text export (hidden)
    QWidget* CSpinButtonEl = nullptr;            // element up / down
    QToolButton* CSpinButtonElUp = nullptr;
    QToolButton* CSpinButtonElDown = nullptr;
    QFrame* PanelComposer = nullptr;        // shown while the composer is on
    QFrame* PanelMeasSim = nullptr;         // simulated acquisition: time and progress
    QLabel* LabelMTime = nullptr;
    QProgressBar* ProgressBar = nullptr;    // 0..100
    TagTimer* TimerMeas = nullptr;          // running: a simulated acquisition is under way
    QLabel* LabelElement = nullptr;         // element symbol
    QLabel* AtNumber = nullptr;             // atomic number
    // Captions of the last run.
    QLabel* LabelCounts = nullptr;          // "… counts"
    QLabel* LabelSek = nullptr;             // seconds part of the acquisition time
    QLabel* LabelMin = nullptr;             // minutes part
    QLabel* LabelCPS = nullptr;             // "(with R cps)"
    QLabel* LabelDL = nullptr;              // "MDL[%]:"
    QLabel* LabelDL_K = nullptr;            // detection limits of the K, L, M lines
    QLabel* LabelDL_L = nullptr;
    QLabel* LabelDL_M = nullptr;
    QLabel* LabelK = nullptr;
    QLabel* LabelL = nullptr;
    QLabel* LabelM = nullptr;

    // Switches the specimen composer on or off, then activates this window.
    void SpeedButtonComposerClick(QObject* Sender = nullptr);
    // Asks whether to switch the composer off; No shows the composer (engine data first).
    void PanelComposerClick(QObject* Sender = nullptr);
    // Checked: the current element becomes the compound's second element; unchecked: the
    // compound is released. Both recompute.
    void CheckBoxTakeClick(QObject* Sender = nullptr);
    // All four artefacts on (and locked) or off.
    void CheckBoxAllArtefactsClick(QObject* Sender = nullptr);
    // These three only recompute the spectrum.
    void CheckBoxNoiseClick(QObject* Sender = nullptr);
    void CheckBoxEscapeClick(QObject* Sender = nullptr);  // also shelf and tail
    void CheckBoxOverlapClick(QObject* Sender = nullptr);
    // Pressed: the spectrum window's overvoltage / depth panels and a recompute; released:
    // the panels hidden (composer off; the composer's part comes with the composer).
    void SpeedButtonDepthClick(QObject* Sender = nullptr);
    // Filled by the simulation control functions; the spectrum window calls them already.
    void EnabeledButtoms();
    // After every run of the simulation and on each activation: while the spectrum window
    // shows a run the switches are enabled for its display state, however this window was
    // opened (it may have been shown before the run, and shown without an activation).
    void RunShown();
    void EditPerCentChange(QObject* Sender = nullptr);
    // Simulated acquisition: one run a second for the acquisition time.
    void ButtonAcqClick(QObject* Sender = nullptr);
    void ButtonStopClick(QObject* Sender = nullptr);
    void TimerMeasTimer(QObject* Sender = nullptr);
    void SpeedButtonFixCRClick(QObject* Sender = nullptr);
    void SpeedButtonColorClick(QObject* Sender = nullptr);
    void SpeedButtonCopyClick(QObject* Sender = nullptr);
    void SpeedButtonPrintClick(QObject* Sender = nullptr);
    void SpeedButtonPSEClick(QObject* Sender = nullptr);
    void SpeedButtonSpExportClick(QObject* Sender = nullptr);
    void CSpinButtonElDownClick(QObject* Sender = nullptr);
    void CSpinButtonElUpClick(QObject* Sender = nullptr);
    // After a change of the beam energy: the compound partner is taken again, so that its
    // family intensities belong to the new energy.
    void RefreshCompoundForEnergy();
    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);

    // Applies the colour scheme SpecSetColor to the spectrum chart.
    void ApplyColorScheme();
    // Chooses the printer; false when the user cancels. Tests replace it.
    std::function<bool(QPrinter&)> ChoosePrinter;
    // Copies an image to the clipboard; false on failure. Tests replace it.
    std::function<bool(const QImage&)> CopyImage;
    // The acquisition under way (length fixed at its start).
    const orvane::sim::AcquisitionClock& Clock() const { return clock_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The place without a stored one: at its first show kept clear of the main window's bar.
    bool defaultPlace_ = false;
    QPoint clearOfMainToolBar(QPoint at) const;
    // The controls, built in this order by the constructor.
    void createControls();
    void layoutControls(QVBoxLayout* v);
    void connectSignals();
    // The printer dialog behind ChoosePrinter.
    bool askForPrinter(QPrinter& printer);
    void recompute();
    void applyLanguage();
    void fixWidth();
    void endAcquisitionControls();
    void enableControls(bool checkOverlap);
    void showPie(int angle);
    orvane::sim::AcquisitionClock clock_;
    bool acquisitionHighRes_ = false;  // channel grid at the start of the acquisition
    TickGuard measTick_;
};

extern int SpecSetColor;  // colour scheme of the spectrum chart, 0..6 (3)
extern std::uint8_t OverlapEnabledAtAcquisition;  // (0)
