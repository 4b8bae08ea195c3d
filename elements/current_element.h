// The current element: its atomic number and the flags of the windows that follow it.
// Written by the element pickers (main grid, periodic chart, spin buttons, host control);
// user-interface thread only. Texts start empty, flags clear.
#pragma once

#include <QString>
#include <cstdint>

extern QString CurrentAtomicNumber;        // atomic number as text, e.g. "26"       ("")
extern std::uint8_t IntensityViewActive;   // the line intensities window follows     (0)
extern std::uint8_t MacViewActive;         // the mass absorption window follows      (0)
