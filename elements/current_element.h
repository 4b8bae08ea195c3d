// The current element: its atomic number, the texts of its lines, edges and yields as the
// element data window last read them, the selected line, and the flags of the windows
// that follow it. Written by the element pickers (main grid, periodic chart, spin
// buttons, host control) and the element data window; user-interface thread only.
// Texts start empty, numbers and flags at 0.
#pragma once

#include "elements/element_view.h"
#include "elements/line_intensities.h"

#include <QString>
#include <array>
#include <cstdint>

extern QString CurrentAtomicNumber;        // atomic number as text, e.g. "26"       ("")
extern std::uint8_t IntensityViewActive;   // the line intensities window follows     (0)
extern std::uint8_t MacViewActive;         // the mass absorption window follows      (0)

// The selected line (line pickers, energy input): what the overlap search looks for.
extern float SelectedLineEnergy;           // keV; 0 when none                          (0)
extern QString SelectedLineEnergyText;     // keV as text, e.g. "6.404"                ("")
extern QString SelectedLineName;           // symbol, blank, line, e.g. "Fe Ka1"       ("")

// What the element data window read at its last refresh.
extern QString ElementNumberText;          // atomic number caption it read           ("")
// The linker name is the program's own, so that a program that also links the X-ray data
// library (tests, the data generator) keeps that library's function of the same name.
extern float ElementDensity __asm__("orvane_ElementDensity");  // g/cm3; 10.0 when the table gives none (0)
extern LineTableArray LineTable;           // slots 1..28: energy and intensity texts
extern EdgeTextArray EdgeEnergyTexts;      // K, L3, L2, L1, M5..M1, N7..N1 (keV texts)
extern std::array<float, 16> EdgeEnergies; // the same as numbers, 0 = no edge (keV)
extern YieldTextArray YieldTexts;          // Coster-Kronig factors and yields
extern std::uint8_t LineIntensitiesLoaded; // 1 after a successful intensity read     (0)
