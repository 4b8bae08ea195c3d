// Definitions of the current-element state.
#include "elements/current_element.h"

QString CurrentAtomicNumber;
std::uint8_t IntensityViewActive = 0;
std::uint8_t MacViewActive = 0;

float SelectedLineEnergy = 0.0f;
QString SelectedLineEnergyText;
QString SelectedLineName;

QString ElementNumberText;
// The header gives this variable its own linker name, so this definition must see that
// declaration; otherwise it would be emitted under the plain name.
float ElementDensity = 0.0f;
LineTableArray LineTable;
EdgeTextArray EdgeEnergyTexts;
std::array<float, 16> EdgeEnergies{};
YieldTextArray YieldTexts;
std::uint8_t LineIntensitiesLoaded = 0;
