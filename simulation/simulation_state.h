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
