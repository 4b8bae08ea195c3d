// The spectrum window: the simulated spectrum of the current element, compound or composed
// specimen in a chart with up to nine comparison spectra and an imported spectrum; the
// beam energy, resolution and tilt inputs with their typing delay; the acquisition-time
// steps; the display switches, energy and count zoom, the clicked-energy marker and the
// spectrum menu. The window computes nothing itself: every change ends in the element
// window's SpeedButtonSpectrumClick, which fills the series.
#pragma once

#include "app/plot_widget.h"
#include "app/tick_guard.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QCPGraph;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class TagTimer;
class ClickMarkerLayer;
class QCPPainter;

namespace orvane::sim {
struct DriverInput;
struct DriverOutput;
}  // namespace orvane::sim

// --- state of the spectrum window that other windows read or set (initial values) -----
extern std::uint8_t SpinEditPending;        // next edit change comes from a spin button (0)
extern std::uint8_t FirstImportPending;     // no spectrum imported yet in this run      (1)
extern std::uint8_t FilterListPending;      // the open-dialog filter is still to be set  (1)
extern std::uint8_t WheelReady;             // a wheel step may be taken                  (1)
extern std::uint8_t ClickMarkerDrawing;     // the next draw adds the clicked-energy mark (0)
extern std::uint8_t ClickMarkerShown;       // the clicked-energy mark is on the chart    (0)
extern QString ClickEnergyText;             // last clicked energy with unit, "1.74 keV"  ("")
extern double ClickEnergyKeV;               // the same as a number, keV                   (0)
extern std::uint8_t SettingsClosedByButton; // control window closed with BtnSettings     (0)
extern std::uint8_t OverlapWarningEnabled;  // the compound check may warn                (1)
extern int SpectInitialWidth, SpectInitialHeight;  // size after creation
extern QString AutoExportFileName;          // target of the automatic export            ("")
// Settings file of another acquisition program whose last spectrum can be imported. A
// Windows path: the menu item stays hidden unless that file exists.
extern QString GenesisIniPath;              // ("\Edax32\Genesis\Genesis.ini")
extern QString QuellixSpectrumPath;         // spectrum file of the attachment           ("")
extern int SpectOpenFilterIndex;            // filter index of the open dialog, 1..4     (1)
// Completed simulation runs shown in the window since the start (diagnostics, tests).
extern int SimulationRunCount;

class TSpectDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TSpectDisplay(QWidget* parent = nullptr);
    ~TSpectDisplay() override;

    // Chart and its series: 0 main, 1 imported, 2..9 comparisons, 10 edge markers,
    // 11 second cursor, 12 region, 13 cursor line.
    static constexpr int kSeriesCount = 14;
    PlotWidget* SpectraDisplay = nullptr;
    std::array<QCPGraph*, kSeriesCount> Series{};

    // Tool bar.
    QToolButton* BtnSpectra = nullptr;      // down: characteristic lines shown
    QToolButton* BtnBrems = nullptr;        // down: bremsstrahlung background shown
    QToolButton* BtnSettings = nullptr;     // down: simulation control window open
    QToolButton* ButtonScaleDown = nullptr; // shorter acquisition time (one of the two visible)
    QToolButton* ButtonScaleUp = nullptr;   // longer acquisition time
    QToolButton* ButtonTakeIt = nullptr;    // down: the next run becomes a comparison spectrum
    QToolButton* BtnOllClear = nullptr;     // remove the last comparison spectrum
    QLineEdit* EditPrimEnergy = nullptr;    // beam energy, keV ("all" = no limit)
    QWidget* CSpinButtonEo = nullptr;
    QToolButton* CSpinButtonEoUp = nullptr;
    QToolButton* CSpinButtonEoDown = nullptr;
    QLabel* LabelE0 = nullptr;              // "keV" ("kV" in XRF mode)
    QLineEdit* EditFWHM = nullptr;          // resolution at Mn K-alpha, eV
    QWidget* CSpinButton2 = nullptr;
    QToolButton* CSpinButton2Up = nullptr;
    QToolButton* CSpinButton2Down = nullptr;
    QLabel* Label4 = nullptr;               // "FWHM:"
    QLabel* Label3 = nullptr;               // "eV (Mn-Ka)"
    QLineEdit* EditTilt = nullptr;          // specimen tilt, degrees
    QWidget* CSpinButtonTilt = nullptr;
    QToolButton* CSpinButtonTiltUp = nullptr;
    QToolButton* CSpinButtonTiltDown = nullptr;
    QLabel* LabelTilt = nullptr;
    QLabel* ElementSymbol = nullptr;        // element symbol (red, bold)
    QLabel* ElementSymbol2 = nullptr;       // "/" + compound partner
    QPushButton* ButtonComposer = nullptr;  // visible exactly while the composer is on
    QLabel* LabelXRF = nullptr;             // shown in XRF mode

    // Floating controls over the chart.
    QFrame* PanelParameter1 = nullptr;      // overvoltage / depth of the main element
    QFrame* PanelParameter2 = nullptr;      // the same of the compound element
    QLineEdit* EditFitEnergy = nullptr;     // hidden until an import
    QLineEdit* EditAcqTime = nullptr;       // acquisition time, s; "" = from the step
    QToolButton* SpecFitCalc = nullptr;
    QToolButton* SpecFitCompOff = nullptr;
    QToolButton* SpeedButtonWide = nullptr;
    QToolButton* SpeedButtonSmall = nullptr;
    QToolButton* SpeedButtonUp = nullptr;
    QToolButton* SpeedButtonDown = nullptr;
    QToolButton* SpeedButtonHome = nullptr;
    QToolButton* SpeedButtonLM = nullptr;
    QToolButton* SpeedButtonLoad = nullptr;
    QFrame* PanelSpectrumLoad = nullptr;
    QLabel* LabelCoat = nullptr;
    QLabel* LabelKCPS = nullptr;            // pile-up count rate; a click opens the detector window
    QLabel* LabelCPS = nullptr;             // " R cps " while an acquisition runs
    QLabel* LabelComposer0 = nullptr;
    QLabel* LabelComposer1 = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* PieMove = nullptr;
    QLabel* PieMoveBack = nullptr;
    QCheckBox* CheckBoxNov2012 = nullptr;   // the 2012 line and detector model (checked, hidden)
    QCheckBox* CheckBoxHiRes = nullptr;     // high resolution (hidden)
    QLabel* Label = nullptr;                // credit line
    QToolButton* SpeedButtonManual = nullptr;

    TagTimer* TimerEdit = nullptr;          // typing delay, 2000 ms, single shot
    TagTimer* TimerMouseWheel = nullptr;    // wheel repeat guard, 30 ms
    TagTimer* TimerWidth = nullptr;         // minimum-width restore, 500 ms

    // Spectrum menu, in its order.
    QMenu* PopupMenuSpectrum = nullptr;
    QAction* PUSloglin = nullptr;           // checked: logarithmic counts axis
    QAction* PUSFWHMonoff = nullptr;        // checked: lines without detector broadening
    QAction* PUSEc = nullptr;               // checked: edge markers
    QAction* PUReset = nullptr;
    QAction* ImportSpectrum = nullptr;
    QAction* ImportGenesisSpectrum = nullptr;
    QAction* ImportQuellixspectrum = nullptr;
    QAction* AutoImport = nullptr;          // checked: import follows the element
    QAction* ExportSpectrum = nullptr;
    QAction* Autospectrumexport = nullptr;
    QAction* Specimencomposer = nullptr;    // checked: composer on
    QAction* EDXparameters = nullptr;
    QAction* DetectorEfficiencyOnly = nullptr;
    QAction* N3 = nullptr;                  // separator
    QAction* WindowSizeable = nullptr;
    QAction* TestandWDSoptions = nullptr;
    // Clicked-energy menu.
    QMenu* PopupMenuClick = nullptr;
    QAction* PopupEnergy = nullptr;

    // The panel labels by shell row: [0] the element label, then K up/down, L up/down,
    // M up/down. Panel 1 the main element, panel 2 the compound element.
    std::array<QLabel*, 7> Pan1{};
    std::array<QLabel*, 7> Pan2{};

    // --- driver wiring: the window's part of one simulation run -----------------------
    // The controls of this window that a run reads.
    void GatherDriverInput(orvane::sim::DriverInput& in) const;
    // Series, title, captions and panels of a run; the window is shown.
    void ApplyDriverOutput(const orvane::sim::DriverOutput& out);

    // The tool tip of a tool-bar button: its caption, then its hint on a second line (the
    // buttons show pictures; the captions follow the language).
    QString ToolBarTip(const QToolButton* button) const;

    // --- window -------------------------------------------------------------------------
    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);
    void FormResize(QObject* Sender = nullptr);
    // Width below 477 × ScreenScale: TimerWidth puts it back.
    void FormCanResize(int newWidth);
    void TimerWidthTimer(QObject* Sender = nullptr);
    void WindowSizeableClick(QObject* Sender = nullptr);
    // delta > 0: scale up, else down; at most one step per TimerMouseWheel period.
    void FormMouseWheel(int delta);
    void TimerMouseWheelTimer(QObject* Sender = nullptr);
    void SpeedButtonManualClick(QObject* Sender = nullptr);

    // --- parameters ---------------------------------------------------------------------
    void EditPrimEnergyChange(QObject* Sender = nullptr);
    void EditFWHMChange(QObject* Sender = nullptr);
    void EditTiltChange(QObject* Sender = nullptr);
    void CSpinButtonEoDownClick(QObject* Sender = nullptr);
    void CSpinButtonEoUpClick(QObject* Sender = nullptr);
    void CSpinButton2DownClick(QObject* Sender = nullptr);
    void CSpinButton2UpClick(QObject* Sender = nullptr);
    void CSpinButtonTiltDownClick(QObject* Sender = nullptr);
    void CSpinButtonTiltUpClick(QObject* Sender = nullptr);
    // Typing delay of edit k (1 E0, 2 FWHM, 3 tilt, 4 the control window's EditPerCent).
    // True: the change is deferred; TimerEditTimer runs its handler once, 2 s after the
    // last change of any of the four. False: act now (spin button, ImmediateRecompute,
    // demonstration, external control, or the handler is run by TimerEditTimer).
    bool TimerWait(int k);
    void TimerEditTimer(QObject* Sender = nullptr);
    bool EditPending(int k) const { return k >= 1 && k <= 4 && pending_[k]; }
    void ButtonScaleDownClick(QObject* Sender = nullptr);
    void ButtonScaleUpClick(QObject* Sender = nullptr);

    // --- display switches ---------------------------------------------------------------
    void BtnSpectraClick(QObject* Sender = nullptr);
    void BtnBremsClick(QObject* Sender = nullptr);
    void BtnSettingsClick(QObject* Sender = nullptr);
    void ButtonTakeItClick(QObject* Sender = nullptr);
    void BtnOllClearClick(QObject* Sender = nullptr);
    void DetectorEfficiencyOnlyClick(QObject* Sender = nullptr);
    void PUSloglinClick(QObject* Sender = nullptr);
    void PUSFWHMonoffClick(QObject* Sender = nullptr);
    void PUSEcClick(QObject* Sender = nullptr);
    void PUResetClick(QObject* Sender = nullptr);
    void EditFWHMDblClick(QObject* Sender = nullptr);
    void SpecFitCompOffClick(QObject* Sender = nullptr);
    void CheckBoxHiResClick(QObject* Sender = nullptr);
    void TestandWDSoptionsClick(QObject* Sender = nullptr);
    void CheckBoxNov2012Click(QObject* Sender = nullptr);
    void EDXparametersClick(QObject* Sender = nullptr);
    void LabelKCPSClick(QObject* Sender = nullptr);

    // --- navigation ---------------------------------------------------------------------
    void SpeedButtonHomeClick(QObject* Sender = nullptr);
    void SpeedButtonWideClick(QObject* Sender = nullptr);
    void SpeedButtonSmallClick(QObject* Sender = nullptr);
    void SpeedButtonUpClick(QObject* Sender = nullptr);
    void SpeedButtonDownClick(QObject* Sender = nullptr);
    void SpectraDisplayZoom(QObject* Sender = nullptr);
    // Count axis: linear 0..32000 or logarithmic up to 900000 (the element window's log box).
    void SetLogarithmic(bool on);

    // --- clicked energy -----------------------------------------------------------------
    // A click on an axis or a series at `keV`; `at` is the click in chart coordinates.
    void SpectraDisplayClickAxis(double keV, QPoint at = {});
    void SpectraDisplayClickSeries(double keV, QPoint at = {});
    void PopupEnergyClick(QObject* Sender = nullptr);
    void SpectraDisplayMouseDown(QObject* Sender = nullptr);

    // --- line markers and element labels -----------------------------------------------
    // Steps the display mode (LineMarkersOn, LineMarkerLabelsOn): off (0,1) -> markers with
    // labels (1,1) -> labels only (1,0) -> off. Loads the engine data first; when they
    // cannot be had the mode stays.
    void SpeedButtonLMClick(QObject* Sender = nullptr);
    // Markers and labels off, chart repainted (the element spin buttons).
    void LineMarkersOff();
    // Draws the line markers and labels of the current mode; called by the chart's top
    // layer while it paints. Reads state only; a needed count-axis doubling (lines without
    // detector broadening far above the plot) is posted to run after the paint, once.
    void SpectraDisplayAfterDraw(QCPPainter* painter);

    // --- spectrum files --------------------------------------------------------------
    // The file dialogs; tests replace them so that nothing blocks. The open dialog gets the
    // filter index to start with and returns the one the user picked; both return the
    // chosen file name, "" when cancelled.
    std::function<QString(int& filterIndex)> ChooseOpenFileName;
    std::function<QString()> ChooseSaveFileName;
    QLabel* LabelSpectrumLoad = nullptr;    // name of the imported file, in PanelSpectrumLoad

    // Import (also SpeedButtonLoad and a click on PanelSpectrumLoad): an automatic name
    // "NN.ext" in the current folder while ImportElementNumber is set, else the dialog.
    void ImportSpectrumClick(QObject* Sender = nullptr);
    void AutoImportClick(QObject* Sender = nullptr);
    void ImportGenesisSpectrumClick(QObject* Sender = nullptr);
    void ImportQuellixspectrumClick(QObject* Sender = nullptr);
    // Reads `fileName` ("" = choose in the open dialog) in the format of
    // SpectOpenFilterIndex and shows it as series 1. True when a spectrum was imported.
    bool ReadSpectrumFile(const QString& fileName);
    void ExportSpectrumClick(QObject* Sender = nullptr);
    void AutospectrumexportClick(QObject* Sender = nullptr);
    // Writes the spectrum to AutoExportFileName (when set) and checks Autospectrumexport.
    // A failed write is shown once and unchecks the item; it never reaches the caller.
    void AutoExportSpectrum();
    // Writes the simulated spectrum as .spc; a failure shows its error box. True when written.
    bool WriteSpcSpectrum(const QString& fileName);

    // --- fit of the imported spectrum ---------------------------------------------------
    void SpecFitCalcClick(QObject* Sender = nullptr);
    // Typing in EditFitEnergy or EditAcqTime: both red on yellow until the next fit.
    void EditFitEnergyChange(QObject* Sender = nullptr);

    // --- composer -----------------------------------------------------------------------
    // Switches the specimen composer on or off (the menu item's check mark is inverted).
    // On needs the engine's atomic data: when they cannot be had the composer stays off and
    // nothing of the switch remains.
    void SpecimencomposerClick(QObject* Sender = nullptr);
    // Composer window shown: the switch-off question; hidden: shown once the engine data
    // are loaded.
    void ButtonComposerClick(QObject* Sender = nullptr);
    // A click on the element symbol offers to switch the composer on.
    void ElementSymbolClick(QObject* Sender = nullptr);
    // A click on the coat label opens the composer's coat edit with the thickness.
    void LabelCoatClick(QObject* Sender = nullptr);
    // True while the composer switch runs: its own check-box changes do not recompute, and
    // a run it starts does not switch the composer again.
    bool ComposerSwitching() const { return composerSwitching_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void buildChart();
    void buildMenus();
    void buildFloating();
    void buildFileActions();
    void showImportControls();
    void setFitEditColours(bool fitted);
    void recompute();
    void applyLanguage();
    void setEditTextPending(QLineEdit* edit, const QString& text);
    void tintEdit(int k, bool waiting);
    QLineEdit* pendingEdit(int k) const;
    void startReportTimer();
    bool leaveTypedAcquisitionTime();
    void afterScaleChange();
    void showClickedEnergy(double keV, QPoint at);
    void setCountMaximum(double max);
    void setEnergyRange(double min, double max);
    void depthButtonRelease(bool& wasDown);
    void runClickSearch();

    std::array<bool, 5> pending_{};      // [1..4] edits waiting for TimerEdit
    bool runningDeferred_ = false;       // TimerEditTimer is running the waiting handlers
    TickGuard editTick_;
    ClickMarkerLayer* marker_ = nullptr;
    bool markerGuardPosted_ = false;     // a count-axis doubling waits to run after a paint
    QPoint pressAt_;                     // last mouse press on the chart
    bool zooming_ = false;               // SpectraDisplayZoom is correcting the axis
    bool composerSwitching_ = false;     // SpecimencomposerClick is running
    QString importTitle_;                // legend title of the imported spectrum, without its scale
    QString placedTexts_;                // floating texts and states FormResize placed last
    int titleMargin_ = 0;                // the chart title's room above it for the controls
    QString floatingTexts() const;
};
