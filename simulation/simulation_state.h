// Program-wide state of the spectrum simulation that other windows read or set: the view
// flags of the spectrum window, the composer start flags, the channel grid and noise term.
// User-interface thread only; initial values beside each.
#pragma once

#include <QString>
#include <cstdint>

extern std::uint8_t SpectrumViewActive;     // the current element's spectrum is shown (0)
extern std::uint8_t ComposerOnAtStart;      // registry "Composer_on" as read at start (0)
extern std::uint8_t SimulStartDone;         // the composer's start timer has run      (0)
extern std::uint8_t SimulationFromChart;    // spectrum window opened from the chart   (0)
extern std::uint8_t ImmediateRecompute;     // edits act without the typing delay      (0)
extern std::uint8_t HighResolutionMode;     // 12000 channels of 0.001 keV             (0)
extern std::uint8_t PileUpEnabled;          // pile-up is simulated                    (0)
extern std::uint8_t DetailsCountRateEdited; // count rate typed in the detector dialog (0)
extern std::uint8_t LineMarkersOn;          // line markers drawn on the spectrum      (0)
extern std::uint8_t LineMarkerLabelsOn;     // element labels drawn at the markers     (0)
// Atomic number of an automatic spectrum import; "" for an import through the dialog. ("")
extern QString ImportElementNumber;
extern float ChannelWidthKeV;               // keV per channel; set by every run       (0.01)
extern float NoiseTermEv;                   // eV; negative = fixed peak width         (55.0)

// --- specimen record of the composer and the host requests ----------------------------
// Parallel arrays; rows 0..SpecimenElementCount-1 are valid. Written by the composer and by
// host requests, read by the simulation and the detection-limit report.
#include <array>
inline constexpr int kSpecimenRows = 30;
extern int SpecimenElementCount;                           // valid rows, 0..30     (0)
extern std::array<int, kSpecimenRows> SpecimenZ;           // atomic numbers        (0)
extern std::array<float, kSpecimenRows> SpecimenConc;      // mass fractions 0..1   (0)
// Atom fractions of the last normalisation in atom % mode (not updated in mass % mode). (0)
extern std::array<float, kSpecimenRows> SpecimenConcAlt;

// --- imported spectrum (written by the spectrum file reader) ---------------------------
// Channel i of an imported spectrum lies at i * ImportedChannelWidthKeV + ImportedOffsetKeV
// (keV). Written by the reader, read by the display, the fit and the clear command.
#include <array>
extern std::array<double, 12000> ImportedSpectrum;  // channel contents             (all 0)
extern float ImportedChannelWidthKeV;  // keV per channel; > 0 after every import  (0.01)
extern float ImportedOffsetKeV;        // keV at channel 0                          (0.0)
extern float ImportedChannelCount;     // channels shown, a whole number 0..12000   (0)
extern QString ImportedFileExtension;  // three characters after the name's last '.' ("")
extern double ImportedSpectrumScale;   // factor of the drawn import; 1.0 after each import (1.0)

// Pulse-processor and incomplete-charge values edited in the detector window; not stored
// between runs.
extern float PileUpThresholdKeV;  // pile-up rejection threshold, keV; 0 = ideal rejection (0.7)
extern float ShelfFactor;         // shelf correction factor                              (0.3)
extern float TailFactor;          // tail correction factor                               (0.3)

// --- simulation driver: spectra, line marks, compound and acquisition settings --------
// Written by the simulation driver unless noted; read by the spectrum window, the line
// markers, the control window, the file writer and the detection-limit report.
#include "simulation/continuum_efficiency.h"
#include "simulation/simulation_physics.h"
inline constexpr int kSpectrumChannels = 12000;
extern std::array<double, kSpectrumChannels> SimulatedSpectrum;    // counts per channel (0)
extern std::array<double, kSpectrumChannels> AcquisitionSpectrum;  // channel maxima of a
                                                                   // running acquisition (0)
extern std::array<double, 6000> ElementSpectrumCopy;  // compound run: main element alone (0)
struct LineMark {
    float energy = 0.0f;  // keV; 0 = no mark
    float height = 0.0f;  // relative to the sum of its family
};
// 30 rows (specimen element; or 0 the element, 1 the compound's second element) x 26 lines
// (0-4 K, 5-16 L, 17-25 M).
extern std::array<std::array<LineMark, 26>, kSpecimenRows> LineMarks;
// Atomic number of each LineMarks row (the specimen rows, or the element and its compound
// partner), written with LineMarks.                                                 (0)
extern std::array<int, kSpecimenRows> LineMarkZ;
extern int ComparisonSpectrumCount;     // comparison spectra on the chart, 0..9        (0)
extern std::uint8_t ClickSearchFollow;      // cleared by every simulation run               (0)
extern float BaseChannelWidthKeV;       // channel width of the normal mode, keV         (0.01)
extern float CompoundElementZ;          // second element of a compound; 0 = none       (0)
extern float CompoundMassPercent;       // mass percent of that element, <= 50          (5.0)
extern float ElementDensity2;           // its density, g/cm3                           (0)
extern std::uint8_t Nov2012Model;       // the 2012 line and detector model             (1)
extern std::uint8_t EfficiencyOnlyMode; // only the detector efficiency is shown        (0)
// The start is at step 1 (3000 s) with that step's factor, so that the first spectrum has
// the counts of the time and count rate it states.
inline constexpr float kStartContinuumScale = 2.0f;
extern float ContinuumScale;            // continuum factor of the scale buttons        (kStartContinuumScale)
extern int AcquisitionScaleStep;        // 1..3                                          (1)
extern float AcquisitionTimeS;          // acquisition time, s                           (0)
// Detector elevation the last run simulated its lines with, degrees (the settings' take-off
// in the specimen road, TakeOffAngle otherwise); what a written spectrum states.
extern float SimulatedTakeOffAngle;     //                                                (35)
extern float AcquisitionRemainingS;     // time left of a simulated acquisition, s      (0)
extern float AcquisitionLengthS;        // length of the running acquisition, fixed at its start (0)
extern double AcquisitionScale;         // count scale of the last run                   (1.0)
extern std::uint8_t LineHeightsReady;   // a continuum has been computed once            (0)
extern std::uint8_t ArtefactsApplied;   // artefacts added in the current run            (0)
extern std::array<std::array<float, 3>, kSpecimenRows> SpecimenMdl;   // [row][K,L,M]    (0)
extern std::array<std::array<int, 3>, kSpecimenRows> SpecimenPeakChannels;            // (0)
extern std::array<float, 7> FamilyIntensity;  // [1..3] element K,L,M; [4..6] compound  (0)
extern orvane::sim::LineValueTable ElementLineValues;   // from LineTable, every run
extern orvane::sim::LineValueTable CompoundLineValues;  // second element (control window)
extern std::array<float, 16> EdgeEnergies2;             // second element's edges, keV (0)
extern std::array<float, 6> FluorescenceYields;         // element (0)
extern std::array<float, 3> CosterKronigFactors;        // element (0)
extern std::array<float, 6> CompoundFluorescenceYields;   // second element (0)
extern std::array<float, 3> CompoundCosterKronigFactors;  // second element (0)
extern std::array<double, 16> EdgeEnergyVector;   // copies for the depth labels (0)
extern std::array<double, 16> EdgeEnergyVector2;
extern std::array<orvane::sim::SpecimenLineRow, kSpecimenRows> SpecimenLineTable;

// --- composer state ---------------------------------------------------------------------
// Written by the specimen composer (and the periodic chart for a pick); read by the
// detection-limit report, the chart and the start sequence.
// A_i / Σ x_j·A_j of the last atom % normalisation; mass fraction = atom fraction × factor. (0)
extern std::array<float, kSpecimenRows> AtomToMassFactor;
extern int ChartPickRow;                   // composer grid row a chart pick goes to   (1)
extern std::uint8_t ChartPickPending;      // the next chart click picks for the composer (0)
extern int ChartPickedZ;                   // atomic number of the last chart pick      (0)
extern std::uint8_t SimulOxygen;           // a host request came with oxides ("SimulOx") (0)
extern std::uint8_t ComposerCalcRunning;   // the composer's computation is under way   (0)
extern std::uint8_t CalcFromAbsorptionBox; // the computation was started by "with absorption" (0)
