// The main window's settings under the program's registry key: what is read at start and
// written when the main window closes, and the clean-up after a plug-in run.
//
// Every value is read on its own: a missing value, or one of another kind, keeps its own
// default and does not stop the values after it. The detector window code (det5) is always
// 2.0 and the Be window thickness (det0) 0.0 after the start, whatever was stored.
#pragma once

#include <QString>

// Main-window values read at start, for the window to apply.
struct MainWindowSettings {
    bool placementRead = false;  // position values were looked at (not in a plug-in start)
    bool positionStored = false; // "LeftPos" or "TopPos" was stored (else: centred)
    int left = 220;              // "LeftPos", negative -> 0; 220 when missing
    int top = 30;                // "TopPos", negative -> 0; 30 when missing
    bool small = false;          // "Small": start in compact mode
    int windowState = 0;         // "WindowState": 0 normal, 1 minimised, 2 maximised
    int language = 0;            // "Language" (0 when missing)
    int method = 1;              // "EPMA" (1 when missing)
};

// Sets DetectorParams to their defaults and reads the settings into the program-wide state
// (SmallBarHeight, FullSizeLogic, DetectorParams, IconBarAdjust, MultiMonitor, Adjustments,
// DockingShift, TableFontsSmaller, PulsePairTimeUs, UpdateYears, UpdateYearStored,
// CarbonCoatThickness; a stored coat above 0 also goes to the engine in micrometres).
// `pluginStart`: the position values are not read. Registry failures are silent.
MainWindowSettings ReadStartSettings(bool pluginStart);

// Writes "RunningPath" = ProgramDir, the start's first write of the settings. What the user
// has to know of the settings then is said (in a box; in a plug-in start only in the log):
// that the file held no settings and where it was set aside, or that the settings cannot
// be stored and why. false when the value could not be stored.
bool WriteRunningPath();

// The main window as it closes.
struct MainWindowCloseState {
    bool small = false;      // compact mode on
    bool maximised = false;  // "LeftPos"/"TopPos" are then not written
    int left = 0;
    int top = 0;
    int windowState = 0;     // 0 normal, 1 minimised, 2 maximised
};

// Closing in plug-in mode: when PluginMode is set and ProgramDir + "orvane.ctr" exists,
// deletes it, "pse.bmp" and "mdl.bmp". Returns true when PluginMode is set (nothing is
// to be written then).
bool PluginCloseCleanup();

// Writes the close-time values (outside plug-in mode); a failed write ends the writes
// silently. Returns false when a write failed.
bool WriteCloseSettings(const MainWindowCloseState& state);
