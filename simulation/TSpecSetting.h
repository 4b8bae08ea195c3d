// The simulation control window beside the spectrum window: artefact switches, the
// compound element, the fixed count rate, the depth display and the captions of a run.
#pragma once

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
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

    void SpeedButtonComposerClick(QObject* Sender = nullptr);
    void CheckBoxTakeClick(QObject* Sender = nullptr);
    // These three only recompute the spectrum.
    void CheckBoxNoiseClick(QObject* Sender = nullptr);
    void CheckBoxEscapeClick(QObject* Sender = nullptr);  // also shelf and tail
    void CheckBoxOverlapClick(QObject* Sender = nullptr);
    // Pressed: the spectrum window's overvoltage / depth panels and a recompute; released:
    // the panels hidden (composer off; the composer's part comes with the composer).
    void SpeedButtonDepthClick(QObject* Sender = nullptr);
    // Filled by the simulation control functions; the spectrum window calls them already.
    void EnabeledButtoms();
    void EditPerCentChange(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);

private:
    void recompute();
};
