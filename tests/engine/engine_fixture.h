// Test fixture of the engine tests: atomic-data tables for a fresh engine, either a
// realistic one built from xraylib with the record layout of the engine's table, or a
// synthetic one whose every value tells where it came from (1000 Z + index).
#pragma once

#include "engine/engine.h"

#include <memory>

namespace engine_test {

// The 72-value record of Z (1..95) from xraylib: edges, line energies, atomic weight,
// density, fluorescence yields, Coster-Kronig factors and relative line intensities.
orvane::AtomicDataRecord xraylibRecord(int z);

// A fresh engine with the xraylib table loaded for Z 0..95 (Z 0 all 0).
std::unique_ptr<orvane::Engine> makeXraylibEngine();

// A fresh engine whose record Z holds 1000 Z + index at every index.
std::unique_ptr<orvane::Engine> makeSyntheticEngine();

// The 16-edge vector K, L3, L2, L1, M5..M1, N7..N1 (keV) from xraylib.
void xraylibEdges(int z, double edges[16]);

}  // namespace engine_test
