// Definitions of the spectrum simulation's program-wide state, with initial values.
#include "simulation/simulation_state.h"

// Gives the simulation's shared globals their single storage and start values. The windows, the
// composer and the simulation driver exchange data through them, with no locking, so access has to
// stay on the user-interface thread. Array sizes here must agree with the header and with the
// tables of the line model.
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
// With 12000 channels this spans 120 keV; the 0.001 keV of the high-resolution mode spans 12 keV.
float ChannelWidthKeV = 0.01f;
float NoiseTermEv = 55.0f;

// Specimen record.
int SpecimenElementCount = 0;
// Row i of the three arrays describes one element, so rows must be moved or removed in all of them
// together.
std::array<int, kSpecimenRows> SpecimenZ{};
std::array<float, kSpecimenRows> SpecimenConc{};
std::array<float, kSpecimenRows> SpecimenConcAlt{};

// Imported spectrum.
std::array<double, 12000> ImportedSpectrum{};
// Starts above zero so that channel positions are already distinct before an import.
float ImportedChannelWidthKeV = 0.01f;
float ImportedOffsetKeV = 0.0f;
float ImportedChannelCount = 0.0f;
QString ImportedFileExtension;
double ImportedSpectrumScale = 1.0;

float PileUpThresholdKeV = 0.7f;
float ShelfFactor = 0.3f;
float TailFactor = 0.3f;

std::array<double, kSpectrumChannels> SimulatedSpectrum{};
std::array<double, kSpectrumChannels> AcquisitionSpectrum{};
std::array<double, 6000> ElementSpectrumCopy{};
// The 26 marks are 5 K, 12 L and 9 M, the row counts SynthesizeLineFamily fills for those
// families.
std::array<std::array<LineMark, 26>, kSpecimenRows> LineMarks{};
std::array<int, kSpecimenRows> LineMarkZ{};
int ComparisonSpectrumCount = 0;
std::uint8_t ClickSearchFollow = 0;
float BaseChannelWidthKeV = 0.01f;
float CompoundElementZ = 0.0f;
float CompoundMassPercent = 5.0f;
float ElementDensity2 = 0.0f;
// Matches the default of LineModelSettings, as does the 55 eV noise term.
std::uint8_t Nov2012Model = 1;
std::uint8_t EfficiencyOnlyMode = 0;
// The scale buttons set 2.0, 0.2 and 0.02 for steps 1..3; the start value 3.0 belongs to no
// step, so the first spectrum is 1.5 times the one shown after a step down and up again.
float ContinuumScale = kStartContinuumScale;
// Belongs with the start factor 2.0 of ContinuumScale; change the two together.
int AcquisitionScaleStep = 1;
float AcquisitionTimeS = 0.0f;
float SimulatedTakeOffAngle = 35.0f;
float AcquisitionRemainingS = 0.0f;
float AcquisitionLengthS = 0.0f;
double AcquisitionScale = 1.0;
std::uint8_t LineHeightsReady = 0;
std::uint8_t ArtefactsApplied = 0;
std::array<std::array<float, 3>, kSpecimenRows> SpecimenMdl{};
std::array<std::array<int, 3>, kSpecimenRows> SpecimenPeakChannels{};
// Entry 0 is spare, so family numbers 1 to 3 index directly and the compound's lie 3 higher.
std::array<float, 7> FamilyIntensity{};
orvane::sim::LineValueTable ElementLineValues{};
orvane::sim::LineValueTable CompoundLineValues{};
std::array<float, 16> EdgeEnergies2{};
// Sized for YieldSpan, whose entry 0 is unused.
std::array<float, 6> FluorescenceYields{};
std::array<float, 3> CosterKronigFactors{};
std::array<float, 6> CompoundFluorescenceYields{};
std::array<float, 3> CompoundCosterKronigFactors{};
std::array<double, 16> EdgeEnergyVector{};
std::array<double, 16> EdgeEnergyVector2{};
std::array<orvane::sim::SpecimenLineRow, kSpecimenRows> SpecimenLineTable{};

// Composer state.
std::array<float, kSpecimenRows> AtomToMassFactor{};
int ChartPickRow = 1;
std::uint8_t ChartPickPending = 0;
int ChartPickedZ = 0;
std::uint8_t SimulOxygen = 0;
std::uint8_t ComposerCalcRunning = 0;
std::uint8_t CalcFromAbsorptionBox = 0;
