// The program's windows: one global instance of each, created once at start in this order
// and then shown and hidden, never re-created.
#pragma once

class TORVANE;
class TElementSelection;
class TOverlapShow;
class TElementChart;
class TScratchPad;
class TLineIntensities;
class TSpectDisplay;
class TFormSettings;
class TSpecSetting;
class TStartForm;
class TFormEnergyInput;
class TFormDemo;
class TFormDetails;
class TFormMoseleyPlot;
class TFormSelectEditMosely;
class TFormMasco;
class TSpecComposer;
class TSpecComposerMDL;
class TFormAdjust;

extern TORVANE* ORVANE;
extern TElementSelection* ElementSelection;
extern TOverlapShow* OverlapShow;
extern TElementChart* ElementChart;
extern TScratchPad* ScratchPad;
extern TLineIntensities* LineIntensities;
extern TSpectDisplay* SpectDisplay;
extern TFormSettings* FormSettings;
extern TSpecSetting* SpecSetting;
extern TStartForm* StartForm;
extern TFormEnergyInput* FormEnergyInput;
extern TFormDemo* FormDemo;
extern TFormDetails* FormDetails;
extern TFormMoseleyPlot* FormMoseleyPlot;
extern TFormSelectEditMosely* FormSelectEditMosely;
extern TFormMasco* FormMasco;
extern TSpecComposer* SpecComposer;
extern TSpecComposerMDL* SpecComposerMDL;
extern TFormAdjust* FormAdjust;

// Creates the 19 windows in the program's order (the main window first, whose creation
// handler runs before any other window exists). Each pointer is set as its window is made.
// A start on an installation that already serves a host program is refused first of all:
// the message "This Orvane installation is already running as a plugin!", no window, no
// file read or written but orvane.ctr read; false then, and the program ends.
bool CreateAllWindows();
// Deletes them again in reverse order (end of the program, tests).
void DestroyAllWindows();

// After a switch of LanguageGerman: every open window takes the language's texts at once,
// as its activation would give them (the main window its captions and hints), instead of
// at its next activation. The settings dialog (which switched) and the demonstration
// (whose activation closes the settings) fill their own texts. ActiveFormCode is kept.
void FollowLanguageInOpenWindows();
