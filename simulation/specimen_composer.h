// The specimen composer's composition logic, apart from its window: the grid of element and
// concentration texts, the normalisation into the specimen record, the atom %/mass %
// conversion of the grid, the random specimen and the carbon-coat thickness text.
//
// Element symbols and atomic weights come through an ElementLookup so that the logic runs on
// the engine's atomic data in the program and on a fixed table in tests.
#pragma once

#include "simulation/random_source.h"
#include "simulation/simulation_state.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace orvane::composer {

inline constexpr int kComposerRows = kSpecimenRows;   // grid rows 1..30 → index 0..29
inline constexpr int kComposerMaxZ = 95;

struct ComposerRow {
    QString element;         // column 1: symbol or atomic number as typed
    QString concentration;   // column 2: percentage as typed
};
using ComposerGrid = std::array<ComposerRow, kComposerRows>;

struct ElementLookup {
    // The symbol of Z as the engine data hold it (one or two letters, blanks allowed).
    std::function<QString(int)> symbol;
    // The atomic weight of Z in g/mol; 0 when unknown.
    std::function<double(int)> atomicWeight;
};

// The composer's copy of the specimen: what a normalisation commits and what the simulation
// driver takes (CommitToProgram copies it into the program-wide specimen arrays).
struct SpecimenRecord {
    int count = 0;
    std::array<int, kComposerRows> z{};
    std::array<float, kComposerRows> conc{};        // mass fractions
    std::array<float, kComposerRows> concAlt{};     // atom fractions in atom % mode
    std::array<float, kComposerRows> atomToMass{};  // A_i / Σ x_j·A_j of the last atom % run
};

// The two-character symbol of Z for Z 3..95 (a one-letter symbol padded with a blank);
// "??" for any other Z, hydrogen and helium included.
QString SymbolOfZ(int z, const ElementLookup& elements);
// The first Z in 3..95 whose symbol equals the text ignoring case and surrounding blanks;
// otherwise the text read as a number and truncated toward zero (0 for no number).
int ZOfText(const QString& text, const ElementLookup& elements);

// The number of leading rows with a non-empty element cell; both cells of every row below
// them are emptied.
int CountRows(ComposerGrid& grid);

// A percentage as the grid shows it: 3 decimals when `decimalsBy` is below 10, else 2,
// at most 5 significant digits.
QString PercentText(double percent, double decimalsBy);

struct NormOptions {
    bool alwaysSymbols = false;   // rewrite every element cell with its symbol
    bool coatOn = false;          // a carbon coat is set: the record needs a carbon row
    bool atomPercent = false;     // the grid holds atom %
};

enum class NormStatus {
    Empty,        // no rows: the record is untouched
    InvalidRow,   // a row has no valid element or a negative concentration: record untouched
    NoWeights,    // atom % with an element of unknown atomic weight: record untouched
    Done,         // record committed; Calc may run
};
struct NormResult {
    NormStatus status = NormStatus::Empty;
    int invalidRow = -1;   // grid index of the first invalid row (InvalidRow)
};

// Normalises the grid's composition to 100 % and commits it to `record`. Every counted row
// is checked before anything is written, so a refused normalisation leaves the record as it
// was. In atom % mode the record's conc receives mass fractions and concAlt atom fractions.
NormResult Normalise(ComposerGrid& grid, SpecimenRecord& record, const NormOptions& options,
                     const ElementLookup& elements);

enum class ConvertStatus { Empty, Refused, Done };
// Converts the grid's percentages from atom % to mass % (atomToMass) or back, taking the
// elements from the cells. Refused, with the grid unchanged, when a row has no valid element,
// an unknown atomic weight or a negative concentration, or when the sum is 0. On success the
// converted fractions are written to record.conc of the counted rows.
ConvertStatus ConvertAtomMass(ComposerGrid& grid, SpecimenRecord& record, bool atomToMass,
                              const ElementLookup& elements);

// Fills the grid with a random specimen of `n` elements (Z 6..93, ascending, repeats
// allowed): equal shares of "10", or random(m) + 0.5 with m = 20 for 10 elements and 40
// otherwise. Rows below are emptied.
void FillRandomSpecimen(ComposerGrid& grid, int n, bool equalShares, sim::RandomSource& rng);

// A cell of the composition grid: row 1..kComposerRows, column 1 (element) or 2
// (concentration); row 0 is the header, column 0 the row numbers.
struct GridCell {
    int row = 1;
    int column = 1;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};
// The cell Tab moves to: element → concentration → the next row's element; with `backward`
// (Shift+Tab) the reverse. The header row and the row numbers are never entered: from them
// Tab goes to the element cell of the row (row 1 from the header). No cell past either end
// (the focus then leaves the grid).
std::optional<GridCell> NextEntryCell(GridCell from, bool backward);

// The carbon-coat thickness in nm of the typed text: a negative, non-numeric or non-finite
// text gives 0 (no coat).
float CoatThicknessFromText(const QString& text);
// The spectrum window's coat label for a thickness in nm ("20 nm Carbon coat").
QString CoatLabelText(float thicknessNm);

// Copies the record into the program-wide specimen arrays the simulation driver reads, and
// its atom % factors into AtomToMassFactor, which the detection-limit report reads.
void CommitToProgram(const SpecimenRecord& record);

}  // namespace orvane::composer
