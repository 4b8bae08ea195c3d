// The silicon K escape of the detector: one definition for the engine's escape correction
// of measured spectra and the simulation's escape peaks in simulated ones.
#pragma once

namespace orvane::silicon_escape {

inline constexpr double kEdgeKeV = 1.838;  // Si K edge: lines above it can escape
// The escaping photon is a Si K-alpha photon (K-alpha1 1.740 keV, K-alpha2 0.6 eV below):
// the escape peak lies its energy below the line.
inline constexpr double kShiftKeV = 1.740;

// Fraction of the counts of a line at e keV that escape (0 for e <= 0).
inline double fraction(double e) { return e > 0 ? 0.04344 / e - 0.003484 : 0.0; }

}  // namespace orvane::silicon_escape
