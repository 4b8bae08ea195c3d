// The guided tour as data: which actions run at which step. The demonstration window
// carries the actions out through the other windows' handlers; this file holds no window
// code, so the order of the script and what it does to the current element can be checked
// without any window.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane::demo {

// Colours of the script, as framework colours (0x00BBGGRR).
inline constexpr int kRed = 255;
inline constexpr int kYellow = 65535;
inline constexpr int kSilver = 0xC0C0C0;
inline constexpr int kButtonFace = static_cast<int>(0x8000000F);  // the system's button face
inline constexpr int kPaleYellow = 0x9BFBF9;

// The last step of the tour (the closing question) and the step of the composer trial.
inline constexpr int kLastStep = 630;
inline constexpr int kComposerTrialStep = 1000;
// From this step on quick play has no effect.
inline constexpr int kQuickPlayEndStep = 550;

// Windows the script opens and closes.
enum class Win : std::uint8_t {
    SpectDisplay,
    FormMasco,
    LineIntensities,
    ElementChart,
    OverlapShow,
    FormEnergyInput,
    ElementSelection,
    SpecSetting,
};

// Controls whose picture the demonstration window copies into its picture button.
enum class Glyph : std::uint8_t {
    SmallUp,
    SmallDown,
    PSE,
    Select,
    Search,
    Inten,
    MAC,
    Spectrum,
    BtnSpectra,
    BtnBrems,
    BtnSettings,
    ScaleDown,
    ScaleUp,
};

// The demonstration window's own controls that the script shows and hides.
enum class Part : std::uint8_t { ButtonWin, ButtonNavi, ButtonUpDown, LabelElement };

// Controls of other windows whose colour the script sets.
enum class Paint : std::uint8_t {
    AllArtefacts,
    Escape,
    Shelf,
    Tail,
    Noise,
    Take,
    Overlap,
    LabelCounts,
    LabelMin,
    LabelSek,
    DetectionLimitLabels,  // LabelDL, LabelDL_K, LabelDL_L, LabelDL_M together
    PanelMeasSim,
    EditPrimEnergy,
    EditTilt,
    EditFWHM,
};

// Check boxes of the simulation control and the overlap search.
enum class Box : std::uint8_t { AllArtefacts, Escape, Shelf, Tail, Noise, Take, Overlap, OverlapEsc, OverlapAll };

// Edits the script writes (the write runs the edit's change handler).
enum class Edit : std::uint8_t { PrimEnergy, Tilt, FWHM, PerCent, InputEnergy };

enum class Op : std::uint8_t {
    // the demonstration window
    Topic,              // en/de
    Comment,            // en/de
    Picture,            // a = Glyph
    PictureCleared,
    Show,               // a = Part, b = 1 shown / 0 hidden
    ElementLabel,       // LabelElement = the main window's element caption
    ElementLabelEmpty,
    Activate,           // the demonstration window's FormActivate
    TopBelowMain,       // demonstration window top = main window top + 80
    ProcessMessages,
    Sleep,              // a = ms
    SleepIfNotQuick,    // a = ms, only while quick play is off
    IntervalIfNotQuick, // a = ms
    Interval,           // a = ms, always
    QuickUp,            // quick play ends
    OfferComposer,      // en/de: the composer panel's caption; panel shown, stop enabled
    EndOfTour,          // the closing question
    // the main window
    MainNormal,
    MainMaximised,
    MainSmallUp,
    MainSmallDown,
    MainPSE,
    MainSelect,
    MainSearch,
    NaviFirst,
    NaviNext,
    MainFindNext,       // the main table's next record, without the navigator's handler
    // windows
    Close,              // a = Win, whether or not it is open
    CloseIfVisible,     // a = Win
    ShowWindow,         // a = Win
    ShowIfHidden,       // a = Win
    // periodic chart and current element
    ChartResetColours,
    ChartColour,        // a = atomic number (<= 0: step + a), b = colour
    Select,             // a = atomic number (<= 0: step + a): current element and chart selection
    Up,
    Down,
    Simulate,
    Combo1First,        // the element window's first K line and its overlap search
    Intensities,        // the element window's line intensities button
    MassAbsorptionSweep,
    // energy input and overlap search
    EnergyInputBelowDemo,
    EnergySearch,
    OverlapActivate,
    // spectrum window
    SetEdit,            // a = Edit, en = text
    SetBox,             // a = Box, b = 1 on / 0 off (runs the box's handler)
    AllArtefactsClick,
    TakeClick,
    SetColour,          // a = Paint, b = colour
    SpectraDown,        // b = 1 down / 0 up
    BremsDown,          // b = 1 down / 0 up
    Take,
    ClearComparisons,
    RedrawLines,
    Markers,            // a = line markers, b = their labels; repaint
    ScaleUpIfNotStep1,
    ScaleDown,
    ScaleUp,
    EoDown,
    EoUp,
    TiltDown,
    TiltUp,
    SpectrumSaveSize,
    SpectrumMaximised,
    SpectrumNormal,
    SpectrumRestoreSize,
    PanelsBlink,        // a = 0: both spectrum panels blink; a = 1: both back to button face
    PanelsHide,
    ClearFirstSeries,
    AxisMax,            // a = counts
    AxisMaxFromCountRate,
    CountRate,          // a = counts per second
    // simulation control and composer
    DepthDown,          // b = 1 down / 0 up
    Acquire,
    ComposerLineMarkers, // the composer's line-marker button shown and absorption on
};

struct Action {
    Op op;
    int a = 0;
    int b = 0;
    const char* en = nullptr;  // UTF-8; the only text when de is null
    const char* de = nullptr;
};

// One row of the script: the actions of the steps first..last.
struct ScriptEntry {
    int first;
    int last;
    std::vector<Action> actions;
};

// The tour's script, topics 1 to 8, in the order in which matching rows run.
const std::vector<ScriptEntry>& DemoScript();

// The actions of one step, rows in table order; empty for a step without actions.
std::vector<Action> ActionsOfStep(int step);

// The atomic number an action addresses at `step` (Select, ChartColour).
int AtomicNumberAt(const Action& action, int step);

// The current element after the tour has run steps 1..step, following the script's
// element choices (Select, Up, Down and the mass absorption sweep) from `start`.
int ElementAfterStep(int step, int start = 0);

// Passes of the mass absorption sweep, each one element up.
inline constexpr int kSweepPasses = 42;

}  // namespace orvane::demo
