// Program-wide state of the application frame: settings, language, program folder,
// window-layout values, plug-in flags, detector description and version texts.
// Every window reads and writes these directly, on the user-interface thread only.
// Each variable starts with the value given beside it before any code runs.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

using byte_flag = std::uint8_t;  // 0 or 1

// --- language, folder, method ---------------------------------------------------------
extern int LanguageGerman;        // 0: English texts, otherwise German               (0)
extern QString ProgramDir;        // executable's folder with trailing '/'            ("")
extern int MethodEpma;            // 1 electron excitation, 0 X-ray tube excitation   (1)
extern int ActiveFormCode;        // tool window activated last; 0 after a close      (0)
extern float ScreenScale;         // logical DPI / 96 when above 96                   (1.0)

// --- main window layout ----------------------------------------------------------------
extern int SmallBarHeight;        // main window height in compact mode; 0 = unknown  (0)
extern int FullWindowHeight;      // main window height in full mode                  (424)
extern int CompactWidth;          // width set on entering compact mode, 0 maximised  (596)
extern int SavedTop;              // top stored when leaving compact mode             (0)
extern byte_flag LastWindowState; // window state seen by the last layout check      (1)
extern int IconBarAdjust;         // pixels added to the right-hand icon-bar controls (0)
extern int TableFontsSmaller;     // > 0: the small-font table grid is shown          (0)
extern int DockingShift;          // pixels added when tool windows dock              (0)
extern byte_flag MultiMonitor;    // 1: tool windows do not dock                      (0)
extern byte_flag Adjustments;     // option flag of the settings dialog               (0)
extern byte_flag FullSizeLogic;   // 1: a main window closed maximised reopens so     (1)

// --- detector and measurement ----------------------------------------------------------
extern float CountRateCps;        // counts per second                                (2000.0)
extern float CountRateKcps;       // CountRateCps * 0.001                             (2.0)
// Detector description, registry "det0".."det7": [0] Be window thickness (um),
// [1] Z of the contact layer (13, 28, 79), [2] active thickness (mm), [3] contact-layer
// thickness, [4] dead layer (um; negative = SiO2 dead layer), [5] window code
// (0 Be, 2 utw/slew, 6 light shield, 7 Si3N4), [6] window thickness factor,
// [7] contamination layer thickness.                                          (all 0)
extern std::array<float, 8> DetectorParams;
// The values set at every start before the registry is read.
inline constexpr std::array<float, 8> kDetectorDefaults = {0.0f, 79.0f, 3.0f, 5.0f,
                                                           0.05f, 2.0f, 1.0f, 0.0f};
extern float PulsePairTimeUs;     // pulse-pair resolution time, us, registry "det8"  (0.5)
extern float CarbonCoatThickness; // carbon coat thickness, nm, registry "CarbonCoat" (0.0)
extern byte_flag ThinWindow;      // 0 beryllium window, 1 thin window                (1)
extern float TakeOffAngle;        // detector elevation, degrees; never written       (35.0)
extern float SpecimenTilt;        // specimen tilt, degrees                           (0.0)

// --- plug-in and host control ----------------------------------------------------------
extern byte_flag PluginStart;          // started with orvane.ctr present             (0)
extern byte_flag PluginMode;           // a host program drives the program           (0)
extern byte_flag ExternalControlMode;  // a host exchange is under way                (0)
extern byte_flag ControlRequestPending;// the host's last request runs once more      (0)

// --- start-up and main-window activity --------------------------------------------------
extern byte_flag Activating;      // 1 while the main window's activation runs        (0)
extern byte_flag FirstActivation; // the first-activation work is still to be done    (1)
extern byte_flag LayoutChanging;  // 1 while switching compact/full mode              (0)
extern int TableViewState;        // 0 main grid, 1 element edit grid, 2 intensity grid (0)
extern byte_flag FirstSelection;  // the next pick of the main window opens Z 26      (1)
extern int StartStep;             // tick counter of the start-up sequence            (0)
extern byte_flag BannerShown;     // the start banner was shown in this run           (0)
extern byte_flag UpdateReminderDue; // the update question is to be asked             (0)
extern byte_flag UpdateLabelDue;  // the settings dialog's update label blinks        (0)
extern int UpdateYears;           // years the update reminder was postponed          (0)
extern int UpdateYearStored;      // release year stored with the postponement        (0)
// How far the opening of the two tables got at start (shown in "Data Error #0").
extern int DataErrorStep;         //                                                   (0)

// --- texts ----------------------------------------------------------------------------
// Version and build-date texts, set by SetVersionTexts().
extern QString VersionText;       // ("")
extern QString VersionDateText;   // ("")
extern int ReleaseMonth;          // (0)
extern int ReleaseYear;           // (0)
extern QString CreditLineText;    // credit line of the tool windows                  ("")
extern QString StoredE0Text;      // beam energy taken from orvane.cmp at start       ("")
extern QString StoredTiltText;    // tilt taken from orvane.cmp at start              ("")

// --- detection-limit report cells of the host's "MDL" function (30 rows) --------------
extern std::array<QString, 30> MdlResultTextsA;
extern std::array<QString, 30> MdlResultTextsB;
extern std::array<int, 30> MdlColumnShift;
// Label, detection-limit text and depth text of each row the last "MDL" request wrote; the
// source of its clipboard lines.
extern std::array<std::array<QString, 3>, 30> MdlRowTexts;
