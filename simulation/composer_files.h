// The composer's two INI files in the program folder:
//  - orvane.cmp, section [Data]: the composer's last state (name, grid rows, atom % and
//    "always symbols" switches, beam energy and tilt texts) and a one-shot simulation
//    request that a host program leaves there ("Simul", "SimulOx");
//  - composer.ini: the store of named compositions, [ROOT] "NrComposed" and one section
//    [COMPOSED<k>] per stored composition (k = 1..NrComposed).
// The window only calls these functions and applies the results; nothing here shows a
// message, and no function throws. Every change of a file is made completely or not at
// all (several keys written together replace the file once), and a failed write returns
// false with the old file untouched.
#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <array>
#include <optional>

namespace orvane::composer {

inline constexpr int kMaxRows = 30;  // rows of the composer grid and of the specimen record
// composer.ini never lists or appends beyond this entry number, so a damaged "NrComposed"
// can neither make the listing run for minutes nor overflow the entry number.
inline constexpr int kMaxStoredCompositions = 1000;
// A full store (1000 compositions of 30 rows) takes about 1 MB; a composer.ini larger than
// this is damaged and is neither listed, loaded nor appended to, so that reading it never
// takes long.
inline constexpr qint64 kMaxStoreBytes = 4 * 1024 * 1024;

inline constexpr const char* kStateFileName = "orvane.cmp";
inline constexpr const char* kStoreFileName = "composer.ini";

// programDir (with trailing separator) + file name.
QString StateFilePath(const QString& programDir);
QString StoreFilePath(const QString& programDir);

// ---- orvane.cmp ---------------------------------------------------------------------

// The composer's state as kept in orvane.cmp. Grid cells are texts as shown (a symbol,
// a symbol padded with one blank, or a number; the concentration in percent); they are
// checked when the composition is normalised, not here.
struct ComposerState {
    QString compName;               // "CompName": text of the composition list
    // "CompElements" was not empty. When false, nothing below compName was read and the
    // window keeps its own settings (a pending simulation request stays in the file).
    bool compositionGiven = false;
    // Rows 1..rowCount of the grid: "CompElements" rounded, then held to 0..30 (a value
    // that is not a number counts 0 rows; above 30 only the 30 existing rows are filled).
    // More than 10 rows: the grid needs its scroll bar.
    int rowCount = 0;
    std::array<QString, kMaxRows> elementCells;  // "Z1".."Z30" (missing: empty)
    std::array<QString, kMaxRows> concCells;     // "C1".."C30" (missing: empty)
    bool atomPercent = false;       // "atom" is "yes"
    bool alwaysSymbols = true;      // "symb" is "yes" (missing counts "yes")
    // "E0" and "Tilt": empty = leave StoredE0Text / StoredTiltText. A value that is not a
    // number (a host may have written it) reads as empty and is listed in `problems`.
    QString e0Text;
    QString tiltText;
    QStringList problems;           // what was not taken from the file, for the log
    // Read only: "Simul" was "yes". The file already says "no" again when this is set,
    // unless requestResetFailed (the file could not be written; the request is still
    // carried out once, and a host sees it untaken).
    bool simulationRequested = false;
    bool simulOxides = false;       // "SimulOx" is "yes" (only with a request)
    bool requestResetFailed = false;
};

// Reads orvane.cmp at the composer's creation and takes a pending simulation request
// (writes "Simul" = "no" before it returns). nullopt when the file does not exist: then
// "always symbols" is to be checked. An unreadable or garbled file reads as empty.
std::optional<ComposerState> ReadComposerState(const QString& path);

// Writes "CompName", "CompElements" = rowCount, "Z<i>"/"C<i>" for i = 1..rowCount,
// "atom", "symb", "E0" and "Tilt" in one replacement of the file; "Simul", "SimulOx" and
// every other line stay as they are. rowCount above 30 is written as 30. Writes nothing
// and returns true when rowCount <= 0. false when the file could not be written.
bool SaveComposerState(const QString& path, const ComposerState& state);

// Single keys written by other handlers: "symb" (the "always symbols" menu item), "E0"
// and "Tilt" (the spectrum window's beam-energy and tilt edits). false on a failed write.
bool WriteAlwaysSymbols(const QString& path, bool alwaysSymbols);
bool WriteBeamEnergyText(const QString& path, const QString& e0Text);
bool WriteTiltText(const QString& path, const QString& tiltText);

// A host's simulation request: "Simul" = "yes" and "SimulOx" = "yes"/"no", written
// together. false on a failed write.
bool WriteSimulationRequest(const QString& path, bool oxides);

// ---- composer.ini -------------------------------------------------------------------

// One stored composition. Fractions are 0..1: atom fractions when atomUnits, else mass
// fractions.
struct StoredComposition {
    QString name;
    int count = 0;                             // rows 0..count-1 are valid, 0..30
    std::array<int, kMaxRows> z{};
    std::array<float, kMaxRows> fractions{};
    bool atomUnits = false;
};

// The current specimen record (SpecimenElementCount, SpecimenZ and, in atom % mode,
// SpecimenConcAlt, else SpecimenConc) under `name`, its first `typedRows` rows only: the
// record may end in a carbon row added for a carbon coat, which the user did not type and
// which is not stored. The count is held to 0..30.
StoredComposition CompositionFromSpecimen(const QString& name, bool atomUnits, int typedRows);

// Appends `c` as entry k = "NrComposed" + 1 and sets "NrComposed" = k, in one replacement
// of the file (created when missing). Names need not be unique. If a damaged file holds a
// [COMPOSED<j>] section at or beyond k, the new entry goes after the highest such j, so a
// stored composition is never overwritten; a "NrComposed" above kMaxStoredCompositions
// counts as damaged and the entry goes after the highest section. count is held to 0..30.
// Returns k, or 0 when nothing was written (file not writable, larger than kMaxStoreBytes,
// or the store is full at kMaxStoredCompositions entries).
int AppendComposition(const QString& path, const StoredComposition& c);

// The list of stored names for the composition list.
struct CompositionList {
    bool fileExists = false;      // false: hide the list, disable the load menu item
    // "NrComposed" > 0: the list takes `entries`; otherwise it keeps what it shows.
    bool replaceEntries = false;
    // "ComposeName" of COMPOSED1..COMPOSED<NrComposed> (missing: empty), then
    // "--> delete all" / "--> alle löschen". A damaged "NrComposed" beyond the highest
    // [COMPOSED<k>] section of the file (or beyond kMaxStoredCompositions) lists only up
    // to that section: the entries after it could only be empty.
    QStringList entries;
    // The file is larger than kMaxStoreBytes: nothing was read (replaceEntries is false)
    // and `problem` says why, for the log.
    bool damaged = false;
    QString problem;
};
CompositionList ListCompositions(const QString& path, int languageGerman);

enum class LoadStatus {
    Loaded,      // `composition` and the cell texts are valid
    NoElements,  // "NrElements" <= 0 or missing section (the "delete all" entry): the
                 // window runs its delete-all question and hides the list
    Damaged,     // the entry cannot be a composition (more than 30 rows, an atomic number
                 // outside 1..95, a fraction outside 0..1), or the store is larger than
                 // kMaxStoreBytes: nothing is to be changed
};

struct LoadedComposition {
    LoadStatus status = LoadStatus::NoElements;
    StoredComposition composition;
    // Grid texts of rows 1..count: the atomic number in decimal, and fraction x 100 as
    // fixed-point text with 5 significant digits and 2 decimals ("25.00").
    std::array<QString, kMaxRows> elementCells;
    std::array<QString, kMaxRows> concCells;
    QString problem;  // Damaged: what is wrong, for the log
};

// Loads list entry `listIndex` (0-based: section COMPOSED<listIndex + 1>). A value of a
// row that is not a number reads as 0 (atomic number) or 0.0 (fraction).
LoadedComposition LoadComposition(const QString& path, int listIndex);

// Puts a loaded composition into the specimen record: SpecimenZ and SpecimenConc of rows
// 0..count-1 (the stored fractions as they are, atom fractions in atom % mode until the
// next normalisation) and SpecimenElementCount = count.
void ApplyToSpecimen(const StoredComposition& c);

// Deletes composer.ini. true when it is gone (or was not there).
bool DeleteCompositionStore(const QString& path);

}  // namespace orvane::composer
