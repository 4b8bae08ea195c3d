// Acceptance corpus of the automatic element identification: simulated spectra of known
// composition (1-5 elements, E0 10..25 kV, 5e5 counts, 4096 channels of 10 eV), made by the
// simulation's specimen road with fixed seeds, and the rules that say which elements of a
// composition an identification has to find.
//
// Set A holds spectra without artefacts, set B the same kind with escape, shelf and tail.
// Neither holds a confusable pair: two elements whose principal lines (K-alpha1, L-alpha1,
// M-alpha) above 0.9 keV lie within 50 eV of each other.
//
// Set C is taken with a thin window: oxides, carbides and nitrides (O, C or N beside 1-4
// heavier elements, in proportions of plausible compounds), E0 10..30 kV, 20 000 to 500 000
// counts, and in about a third of the spectra a trace of 1-2 wt% of one more element. No
// confusable pair either, with principal lines counted from 0.25 keV (the light lines).
//
// Set T holds spectra of set A's kind taken with the thin window (no light element in them:
// what the identification lists below 1 keV there is false).
//
// The atomic data come from the program's generated tables (the engine data image): the
// same values that the simulation and the identification use.
#pragma once

#include "engine/engine.h"

#include <array>
#include <optional>
#include <vector>

namespace magicid_corpus {

inline constexpr int kChannels = 4096;
inline constexpr float kGain = 0.01f;  // keV per channel, offset 0
// Detector: 8 um beryllium, gold contact, no thin window.
inline constexpr std::array<float, 8> kDetector = {8.0f, 79.0f, 3.0f, 0.02f, 0.1f, 0.0f, 1.0f, 0.0f};
// Detector: polymer thin window (window code 2), no beryllium, gold contact.
inline constexpr std::array<float, 8> kThinDetector = {0.0f, 79.0f, 3.0f, 0.02f, 0.1f, 2.0f, 1.0f, 0.0f};

// What the simulation and the engine are told about the detector: the same eight values for
// both, and the simulation's window switch to match (a thin window with kThinDetector).
struct Detector {
    std::array<float, 8> values = kDetector;
    bool thin = false;
};
inline constexpr Detector kBe{kDetector, false};
inline constexpr Detector kThin{kThinDetector, true};
inline constexpr float kTakeOffDeg = 35.0f;

// The 96 records (Z 0..95) of the generated tables.
using Table = std::array<orvane::AtomicDataRecord, 96>;

// Builds and parses the engine data image from the tables in `folder`; no value when the
// tables are missing or incomplete.
std::optional<Table> LoadTable(const char* folder);

// Hands the table to the process's own engine (the simulation's specimen road reads it).
void TransferToEngine(const Table& table);

struct Spectrum {
    int index = 0;               // position in its set
    char set = 'A';
    Detector detector = kBe;
    float e0 = 0.0f;             // kV
    std::vector<int> z;          // composition
    std::vector<float> weight;   // mass fractions, sum 1
    std::vector<float> counts;   // kChannels channels
    int trace = 0;               // set C: the element added as a trace of 1-2 wt% (0 none)
};

// Whether elements a and b have principal lines above `floor` keV within 50 eV.
bool Confusable(const Table& table, int a, int b, float floor = 0.9f);

// Whether element z with mass fraction w is to be found at E0: w >= `least` and a principal
// line (K-alpha1 with the K edge, L-alpha1 with L3, M-alpha with M5) in `lowest`..12 keV with
// E0 / edge >= 1.3. Sets A and B count lines from 0.9 keV, set C from 0.25 keV.
bool Present(const Table& table, int z, float w, float e0, float lowest = 0.9f, float least = 0.05f);

// The lowest principal-line energy that counts in a set (0.9 keV, 0.25 keV for set C).
inline float LowestLine(char set) { return set == 'C' ? 0.25f : 0.9f; }

// One spectrum of the composition (z, w) at E0 (kV), with escape, shelf and tail when
// `artefacts`; `seed` draws the counting noise; 5000 counts per second for `seconds`. Needs
// the table in the process's engine.
std::vector<float> Simulate(const std::vector<int>& z, const std::vector<float>& w, float e0, bool artefacts,
                            unsigned seed, const Detector& detector = kBe, float seconds = 100.0f);

// The first `count` spectra of set 'A', 'B', 'C' or 'T' (the same spectra whatever the count: a
// shorter set is a prefix of a longer one). Needs the table in the process's engine.
std::vector<Spectrum> MakeSet(const Table& table, char set, int count);

}  // namespace magicid_corpus
