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
