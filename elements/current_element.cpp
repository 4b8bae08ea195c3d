// Definitions of the current-element state.
#include "elements/current_element.h"

QString CurrentAtomicNumber;
std::uint8_t IntensityViewActive = 0;
std::uint8_t MacViewActive = 0;
