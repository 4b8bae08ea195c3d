// The energy input: turns the text typed (or written by another window) into the target
// of the overlap search, and places the energy input and the overlap window. Pure
// decisions; the window applies them to its controls and to the program-wide values.
#pragma once

#include <QString>

#include <optional>

namespace orvane::energyinput {

// The energy text as it is searched: blanks around it and a trailing unit "keV" (any case,
// with or without a blank before it) removed. "2.30 keV" gives "2.30".
QString CleanEnergyText(const QString& text);

// What a search request (the search button, Enter, or another window) does.
struct SearchDecision {
    // New program-wide selected line: SelectedLineEnergyText, SelectedLineEnergy (keV;
    // 0 for an empty text or one that is not a number) and SelectedLineName (= the text).
    QString selectedLineEnergyText;
    float selectedLineEnergy = 0.0f;
    QString selectedLineName;
    // Caption for the overlap window's LabelElementLine: always " ?" (a typed energy).
    QString labelElementLine;
    // The text was not a number: show this message ("*** Input Error *** " or
    // "*** Eingabefehler *** ") and empty InputEnergy. A negative energy is refused with
    // NegativeEnergyText, the text staying in InputEnergy; nothing is searched (the
    // selected energy text is empty). Empty when all is well, and always empty under host
    // control (see hostFault).
    QString errorMessage;
    // Under host control, a text that is not a number counts as 0 and shows no box (the
    // program runs hidden; a box would stall the host's requests): what to log instead.
    QString hostFault;
    bool clearInput = false;
    // Show the overlap window (its activation runs the search): only for an energy other
    // than 0. Whether shown or not, the window restores the overlap window when it is
    // minimised and moves it under itself (OverlapWindowPlacement).
    bool showOverlapWindow = false;
};

// The message for a negative energy.
QString NegativeEnergyText(int languageGerman);

// Decides the search for the text of InputEnergy. Sets the program-wide decimal separator
// to '.' first, as the program does before it parses data texts; ',' and '.' are both
// accepted as decimal separator. `hostControl`: the text came from a host request
// (ExternalControlMode is set).
SearchDecision DecideEnergySearch(const QString& inputText, int languageGerman,
                                  bool hostControl = false);

struct WindowPosition {
    int left = 0;
    int top = 0;
};

// Where the overlap window goes: under the energy input, left edge aligned; 72 pixels
// below its top at ScreenScale 1.0, otherwise 72 × ScreenScale × 1.15, truncated.
WindowPosition OverlapWindowPlacement(int inputLeft, int inputTop, float screenScale);

// The activation places a window whose top is 0 (no stored position): centred
// horizontally on the main window (integer halves), 180 × ScreenScale pixels below its
// top (truncated). nullopt: the window keeps its place.
std::optional<WindowPosition> ActivationPlacement(int inputTop, int inputWidth, int mainLeft,
                                                  int mainTop, int mainWidth, float screenScale);

// Texts that follow LanguageGerman.
struct WindowTexts {
    QString label1;        // "Energy [keV]:" / "Energie [keV]:"
    QString buttonSearch;  // "Search" / "Suche"
    QString caption;       // "Energy input" / "Energieeingabe"
};
WindowTexts EnergyInputTexts(int languageGerman);

}  // namespace orvane::energyinput
