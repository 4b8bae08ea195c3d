// The overlap search: which X-ray lines of any element lie within a tolerance of a target
// energy (a line of the current element or a typed energy), optionally also the silicon
// escape peaks of the main lines. It tests every record of EdxData1.DBF plus the built-in
// N lines and returns the four list columns of the overlap window, the marks for the
// periodic chart and the error state as data, so that it runs and is tested without
// windows. The window applies the result to its controls and to the chart.
// The table is read once and kept in memory until the file changes (see
// RunOverlapSearch), since the window searches on every keystroke of its tolerance edit.
#pragma once

#include "engine/silicon_escape.h"
#include "platform/dbase.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvane::overlap {

// Chart colours as the chart takes them (0x00BBGGRR, in decimal).
inline constexpr int kColourCurrentElement = 255;  // red: the element of the searched line
inline constexpr int kColourK = 57600;             // green: K-series hits
inline constexpr int kColourL = 16711935;          // magenta: L-series hits
inline constexpr int kColourMN = 4227327;          // orange: M- and N-series hits

inline constexpr double kSiliconEscapeKeV = silicon_escape::kShiftKeV;  // Si K escape energy subtracted from a line
inline constexpr int kRowsPerSeparator = 20;        // a separator row follows every 20 hit rows
inline constexpr double kDefaultToleranceEv = 100.0;

QString SeparatorRow();           // "-----", in all four columns
QString TypedEnergyCaption();     // " ?": caption of LabelElementLine for a typed energy
QString DataErrorText();          // "*** Data Error #4b *** "

// What the window holds when the search starts (program-wide values and its controls).
struct SearchInput {
    QString tableFolder;             // folder of EdxData1.DBF; "" = working folder
    QString searchedCaption;         // caption of LabelElementLine; " ?" marks a typed energy
    QString selectedLineName;        // SelectedLineName, e.g. "Fe Ka1" (symbol, blank, line)
    QString selectedLineEnergyText;  // SelectedLineEnergyText, keV, ',' or '.' as separator
    // SelectedLineEnergy (keV). The target is the exact value of selectedLineEnergyText;
    // this number is used only when that text is not a number.
    float selectedLineEnergy = 0.0f;
    QString currentAtomicNumber;     // CurrentAtomicNumber, e.g. "26"
    QString toleranceText;           // text of EditRange, eV
    bool allLines = false;           // CheckBoxAll on: every line; off: the main lines
    bool escapePeaks = true;         // CheckBoxEsc
    int languageGerman = 0;          // LanguageGerman
};

// One call of TElementChart::SetElementColour.
struct ElementColour {
    QString atomicNumber;  // "1".."95"
    int colour = 0;
    bool operator==(const ElementColour&) const = default;
};

// What the search does to the periodic chart, to be applied in this order:
// ResetElementColours(); LabelK, LabelL, LabelM shown; PanelOverlap and PanelOverlap2 get
// their captions and are shown; LabelAll shown and LabelAlpha hidden when withAllLines,
// else the reverse; then SetElementColour for every entry of `colours` in order (the
// first may be the red current element; an element hit twice keeps its last colour).
struct ChartMarks {
    QString panelOverlap;   // the searched caption, or the energy text + " keV"
    QString panelOverlap2;  // "Overlap (+- 100 eV)" / "Überlagerung (+- 100 eV)"
    bool withAllLines = false;
    std::vector<ElementColour> colours;
};

struct SearchResult {
    // The four lists of the window, left to right; always of equal length. A row is a hit;
    // after every 20 hits a row of SeparatorRow() in all four.
    QStringList numbers;      // ListBox1: number padded to 2 characters, 3 blanks, symbol: "  8   O"
    QStringList names;        // ListBox2: line name, "-Esc" appended for an escape peak
    QStringList energies;     // ListBox3: "6.404 keV"
    QStringList differences;  // ListBox4: signed eV difference to the target: "- 13", "+123"
    ChartMarks chart;
    // Caption for LabelEnergy (target text + " keV +- "); empty when no line was tested,
    // in which case the label keeps its caption.
    QString labelEnergy;
    // The tolerance text the search used. When the edit's text was empty, not a number or
    // below 0 the search used "100" and toleranceReplaced is set; the edit keeps what the
    // user typed, and the window shows toleranceHint beside it.
    QString toleranceText;
    bool toleranceReplaced = false;
    QString toleranceHint;
    // The table could not be read (missing file or field, a value that is not a number):
    // the rows found before the failure are kept. The window shows DataErrorText() unless
    // ExternalControlMode is set and arms the data watchdog with tag 2.
    bool dataError = false;
    QString errorDetail;  // what failed, for the log
};

// Runs the search. The parsed table is kept in memory and read again, through `query`
// (its folder and SQL are set here; it is closed after), whenever the file is not the one
// read before: another file, size, modification or change time, or a file changed just
// before it was read. So an edit written to the table is seen by the next search.
// Never throws.
SearchResult RunOverlapSearch(const SearchInput& input, dbase::Query& query);
// The same with a query of its own.
SearchResult RunOverlapSearch(const SearchInput& input);

// What the window shows beside a tolerance it cannot search with: "empty: 100 eV" or
// "no tolerance: 100 eV" (German "leer: 100 eV", "keine Toleranz: 100 eV").
QString ToleranceHint(const QString& toleranceText, int languageGerman);

// Window texts that follow LanguageGerman.
struct WindowTexts {
    QString labelOver;      // "Overlap" / "Überlagerung"
    QString checkBoxAll;    // "all" / "alle"
    QString checkBoxAlpha;  // "main" / "Haupt"
    QString caption;        // "Orvane (overlap query)" / "Orvane (Überlagerungsuche)"
};
WindowTexts OverlapWindowTexts(int languageGerman);

// The chart's legend labels that the search shows, with their font colours.
struct LegendLabel {
    QString text;
    int colour;
};
LegendLabel LegendK();      // "K-overlaps", kColourK
LegendLabel LegendL();      // "L-overlaps", kColourL
LegendLabel LegendM();      // "M-overlaps", kColourMN
QString LabelAllText();     // "with all lines"
QString LabelAlphaText();   // "with alpha lines"

// Row selection: the atomic number of a row of ListBox1 ("  8   O" gives "8"); nullopt for
// a separator row or a text without a number.
std::optional<QString> RowAtomicNumber(const QString& numberColumnText);

// The exact value of a number text as the program reads numbers (',' or '.' as decimal
// separator; the placeholder texts "", "-", "--", " ", "  ", "all", "***" give 0); nullopt
// when the text is not a number.
std::optional<double> NumberFromText(const QString& text);

}  // namespace orvane::overlap
