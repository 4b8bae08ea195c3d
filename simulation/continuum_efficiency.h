// Continuum and detector efficiency of the spectrum simulation. For electron excitation the
// continuum is the specimen's bremsstrahlung (a Kramers-type law with a mean-atomic-number
// term), attenuated in the specimen along the take-off path and in the detector's window,
// contact, dead and contamination layers with their absorption edges, times the absorption
// probability of the detector's active layer; it is normalised to 500 counts at half the
// primary energy (before the mean-Z factor). For X-ray tube excitation it is a scattered
// tube spectrum. In efficiency-only mode it is the detector efficiency scaled to 10000.
// The same transmission gives each line of the specimen's elements its absorption factor.
//
// Units: energies in keV, layer thicknesses as in the detector parameters below.
#pragma once

#include "simulation/simulation_physics.h"

#include <array>
#include <span>

namespace orvane::sim {

// Program-wide settings the continuum reads.
struct ContinuumSettings {
    bool electronExcitation = true;  // false: X-ray tube excitation (micro-XRF)
    bool efficiencyOnly = false;     // only the detector efficiency, scaled to 10000
    bool nov2012Model = true;        // the 2012 detector model
};

// Detector parameters det0..det7:
//   0 beryllium window thickness (um); 1 front contact material as Z (79 gold, 28 nickel,
//   13 aluminium; any other value counts as gold); 2 active thickness (mm); 3 contact layer
//   thickness (nm); 4 dead layer (um; negative: an SiO2 layer of that thickness);
//   5 thin-window type (0 beryllium, 2 ultra-thin polymer, 6 light shield, 7 Si3N4);
//   6 thin-window thickness factor; 7 CO2 (ice) layer on a thin window (um).
using DetectorSpan = std::span<const float, 8>;

// Edge energies (keV) of one specimen element: K, L3, L2, L1, M5, M4, M3, M2, M1; 0 = none.
using SpecimenEdgeRow = std::array<float, 9>;
// 26 lines of one specimen element (0-4 K, 5-16 L, 17-25 M): energy in keV (0 = no line);
// the second value receives the line's transmission factor.
using SpecimenLineRow = std::array<LineValue, 26>;

// Fills `spectrum` with the continuum as the detector records it and, for electron
// excitation, writes the transmission factor of every line of the first `count` elements
// into the lines' second values (0 for lines without energy).
//   count: number of specimen elements (at most 30 and at most the length of z, conc, edges
//          and lines); when z[1] is 0 only the first element forms the continuum and
//          conc[1] is set to 0.
//   z, conc: atomic numbers and mass fractions (0..1).
//   e0: primary energy (keV); pathFactor: absorption path factor of tilt and take-off angle.
//   thinWindow: false beryllium window, true thin window.
//   highResolution: 12000 channels instead of 6000; channelWidthKeV: width of a channel.
//   level: model level; 6 is the only one defined (other values act as 6).
// Every channel of the span is written: channels 0..N-1 with the continuum (0 below
// 0.09 keV and above the primary energy), the rest with 0. A channel width or primary
// energy that is not positive (or not a number) gives an empty continuum; with electron
// excitation the continuum is also empty when half the primary energy lies below the
// window's cut-off (0.6 keV beryllium, 0.11 keV thin window). Tube excitation leaves the
// lines' second values as they are.
void SimulateSpectrum(std::span<double> spectrum, int count, std::span<const int> z,
                      std::span<float> conc, float e0, std::span<const SpecimenEdgeRow> edges,
                      bool thinWindow, DetectorSpan det, float pathFactor, bool highResolution,
                      double channelWidthKeV, int level, std::span<SpecimenLineRow> lines,
                      const ContinuumSettings& settings);

// Correction of the specimen absorption at low energy: 1 for E <= 0 or E >= 1.5 keV,
// otherwise 0.2722 / E^3 + 0.91935.
double SpecimenAbsorptionCorrection(double energyKeV);

// Correction of the layer absorption below 0.54 keV: 1 for E <= 0 or E >= 0.54 keV,
// otherwise 0.5089 / E + 0.06278.
double LowEnergyAbsorptionCorrection(double energyKeV);

// Split of the specimen absorption sum into four depth slices (weight 0.25 each) for heavy
// matrices at energies well below the primary energy; otherwise a0 = the sum, weight 1.
struct DepthSplit {
    float a0 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float weight = 1.0f;
};
DepthSplit DepthAbsorptionSplit(float absorptionSum, float e0, float meanZ, float energyKeV,
                                float pathFactor, int level);

}  // namespace orvane::sim
