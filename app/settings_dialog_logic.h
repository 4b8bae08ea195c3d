// Decisions and texts of the settings dialog: language texts, the count-rate spin's step
// ladder, the detector window and detector-type presets, the detector-type refusal state,
// the service links, the layout-option values, the default window positions and the values
// the dialog stores when it closes. No window is needed; the dialog applies the results.
#pragma once

#include <QString>
#include <array>
#include <vector>

namespace orvane::settings {

// --- language -------------------------------------------------------------------------

// The dialog's texts in one language (German when `german`).
struct DialogTexts {
    QString groupBoxLang;
    QString groupBoxMeth;
    QString groupBoxDetector;
    QString label1;             // detector window
    QString label2;             // count rate
    QString label3;             // resolution
    QString labelTakeOff;
    QString checkBoxEsma;
    QString checkBoxRfa;
    QString labelPopUpHint;
    QString checkBoxAutostartHint;
    QString checkBoxMultiMonitorHint;
    QString labelXrfCaption;
    QString labelXrfHint;
};
DialogTexts BuildDialogTexts(bool german);

// Messages of the dialog (German when `german`).
QString XrfMessage(bool german);           // shown when X-ray tube excitation is chosen
QString DetectorOverrideQuestion(bool german);
QString ContactMaterialQuestion(bool german);
inline constexpr const char* kQuestionTitle = "Question";
QString RestartMessage(bool german);       // before the restart of the position reset
QString DemoNeedsDatabaseMessage(bool german);
QString MailClientFailedMessage();         // "Unable to start mail client!"
// Failures the user must hear of: the store did not take the change.
QString AutostartFailedMessage(bool german);
QString PositionResetFailedMessage(bool german);

// --- count rate and resolution --------------------------------------------------------

// The count-rate spin: value (cps, 1000..500000) and step after an arrow press. The step
// grows with the value (1000, 2000, 5000, 10000, 50000) and a step down across a boundary
// lands on the next finer grid (200000 → 190000, 50000 → 45000, 20000 → 18000,
// 6000 → 5000).
struct SpinState {
    int value = 0;
    int step = 0;
    bool operator==(const SpinState&) const = default;
};
SpinState CountRateSpinStep(SpinState current);

// Upper end of the spectrum chart's counts axis for count rate `value` (cps): 8 × value,
// or with pile-up simulated 8 × 2000 / `countRateCps` × value (16000 for value =
// countRateCps). countRateCps <= 0 with pile-up falls back to 8 × value.
double CountRateAxisMaximum(int value, double countRateCps, bool pileUp);

// The resolution spin (eV): values below 123 become 123.
inline constexpr int kMinimumResolutionEv = 123;
int ClampResolution(int valueEv);

// --- detector window and type ---------------------------------------------------------

// What the text of the window combo selects, by its first character (case-sensitive):
// "s" thin window code 2, "l" light shield code 6, "S" Si3N4 code 7, anything else the
// 10 µm beryllium window (code 0). The thickness factor is set only for thin windows.
struct WindowChoice {
    bool thinWindow = false;
    float windowCode = 0.0f;         // DetectorParams[5]
    float berylliumUm = 10.0f;       // DetectorParams[0]
    bool setsFactor = false;
    float thicknessFactor = 1.0f;    // DetectorParams[6] when setsFactor
};
WindowChoice ChooseDetectorWindow(const QString& comboText);

enum class DetectorKind { Sdd, SiLiGold, SiLiNickel };
// A detector preset: contact material Z, contact combo index (0 Au, 1 Ni, 2 Al), active
// thickness (mm), contact-layer thickness (nm, the unit of the detector dialog's field and of
// the stored "det3"), dead layer (µm, negative = SiO2), SiO2 box, pulse-pair time (µs).
struct DetectorPreset {
    float contactZ = 0;
    int contactIndex = 0;
    float activeMm = 0;
    float contactLayerNm = 0;
    float deadLayerUm = 0;
    bool sio2 = false;
    float pulsePairUs = 0;
};
DetectorPreset PresetFor(DetectorKind kind);

// The detector-type radio buttons. After the user declined to overwrite the detector
// values, the radios are set back and one further radio event is absorbed; on re-opening
// from the main window's button the first such event is absorbed silently.
struct DetectorTypeState {
    bool settingsFirstActivation = true;  // SettingsFirstActivation
    bool radioUpdating = false;           // RadioUpdating
    bool revertPending = false;           // DetectorRevertPending
    bool typeSdd = true;                  // DetectorTypeSdd
    bool openedFromMainButton = false;    // OpenedFromMainButton
};
enum class RadioDecision {
    Ignore,          // first activation or radios being set back: nothing happens
    RevertSilently,  // set the radios back; nothing asked
    Ask,             // ask whether the detector values may be overwritten
};
// Decides a radio event (`sddChecked` = state of the SDD radio) and updates the flags.
RadioDecision DecideRadioEvent(DetectorTypeState& state, bool sddChecked);

// --- layout options -------------------------------------------------------------------

// Docking shift entry: 0, 2, 4 … 20, then 0 again.
int NextDockingShift(int shift);
QString DockingShiftCaption(int shift);   // "   Docking shift: <n>"

// Screen point at which the pop-up menu opens over the dialog.
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};
Point PopupMenuPoint(int left, int top, int width, int height);
// The dialog's place on activation: 17 and 30 pixels (scaled) from the main window's corner.
Point DialogPosition(int mainLeft, int mainTop, float screenScale);

// One blink tick of the update label: the new tag, and whether the label is lime.
struct BlinkStep {
    int tag = 0;
    bool lime = true;
};
BlinkStep UpdateBlinkStep(int tag);

// --- links ----------------------------------------------------------------------------

// Pages of the maker's site (German or English, web_links' WebSite) and its service host.
enum class Link { Forum, Service, Update };
QString LinkUrl(Link link, bool german);
QString MailToUrl();

// --- stored values --------------------------------------------------------------------

// The values written when the dialog closes, in this order: "Language", "EPMA",
// "MultiMonitor", "Adjustments", "FullSizeLogic", "DockingShiftVal",
// "TableFontsSmallerValue".
struct ClosingValues {
    bool englishChecked = false;
    bool esmaChecked = true;
    bool multiMonitorChecked = false;
    bool adjustChecked = false;
    bool fullSizeLogicChecked = true;
    int dockingShift = 0;
    int tableFontsSmaller = 0;
};
using NamedValue = std::pair<QString, int>;
std::vector<NamedValue> ClosingRegistryValues(const ClosingValues& v);
// Writes them under the program key. false when the key could not be opened or a write
// failed (the writes stop there).
bool WriteClosingValues(const ClosingValues& v);

// The default window positions of the reset, in writing order (x = trunc(413 × scale) + 2).
std::vector<NamedValue> DefaultWindowPositions(float screenScale);
bool WriteDefaultWindowPositions(float screenScale);

// The autostart entry: the program path when on, removed when off. false when the entry
// could not be written or removed.
bool ApplyAutostart(bool on, const QString& programPath);
// Whether an autostart entry exists.
bool AutostartEntryPresent();

}  // namespace orvane::settings
