// Definitions of the spectrum simulation's program-wide state, with initial values.
#include "simulation/simulation_state.h"

std::uint8_t SpectrumViewActive = 0;
std::uint8_t ComposerOnAtStart = 0;
std::uint8_t SimulStartDone = 0;
std::uint8_t SimulationFromChart = 0;
std::uint8_t ImmediateRecompute = 0;
std::uint8_t HighResolutionMode = 0;
std::uint8_t PileUpEnabled = 0;
std::uint8_t DetailsCountRateEdited = 0;
std::uint8_t LineMarkersOn = 0;
std::uint8_t LineMarkerLabelsOn = 0;
QString ImportElementNumber;
float ChannelWidthKeV = 0.01f;
float NoiseTermEv = 55.0f;

// Specimen record.
int SpecimenElementCount = 0;
std::array<int, kSpecimenRows> SpecimenZ{};
std::array<float, kSpecimenRows> SpecimenConc{};
std::array<float, kSpecimenRows> SpecimenConcAlt{};

// Imported spectrum.
std::array<double, 12000> ImportedSpectrum{};
float ImportedChannelWidthKeV = 0.01f;
float ImportedOffsetKeV = 0.0f;
float ImportedChannelCount = 0.0f;
QString ImportedFileExtension;
double ImportedSpectrumScale = 1.0;

float PileUpThresholdKeV = 0.7f;
float ShelfFactor = 0.3f;
float TailFactor = 0.3f;
