// The Moseley plot as data: for every element Z 1..95 the energies of the 26 lines of
// EdxData1.DBF and the two built-in N lines, as 28 point series over Z, either as
// sqrt(E / keV) or as E in keV; plus the chart's fixed axes and series colours, and the
// texts of the data-base launcher that offers the plot beside the table editing.
// No Qt Widgets here; the Moseley window and the launcher apply what this builds.
#pragma once

#include "elements/line_intensities.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orvane::dbase { class Query; }

namespace orvane::moseley {

inline constexpr int kSeriesCount = 28;       // Series1 … Series28
inline constexpr int kTableSeriesCount = 26;  // Series1 … Series26 come from the table
inline constexpr int kSeriesN4N6 = 27;        // built-in N4-N6 line, Z 58..95
inline constexpr int kSeriesN5N6 = 28;        // built-in N5-N6 line, Z 70..95
inline constexpr int kFirstZ = 1;
inline constexpr int kLastZ = 95;

// Field of EdxData1.DBF behind Series1 … Series26 ([0] = Series1 = "K_ALPHA1").
extern const std::array<const char*, kTableSeriesCount> MoseleySeriesTable;

// Colour of series 1..28 as the chart takes it (0x00BBGGRR, in decimal): 1-5 red (255),
// 6-17 blue (16711680), 18-26 8388863 (red 255, blue 128), 27 lime (65280),
// 28 4259584 (green 255, blue 64). Out of range: 0 (black).
int SeriesColour(int series);

// "*** Data Error #2a *** "
inline const QString kDataError2a = QStringLiteral("*** Data Error #2a *** ");

// "select * from EdxData1.DBF where ATOMIC_NR = <z>"
QString MoseleySelectText(int z);

struct Point {
    double z = 0;
    double value = 0;  // sqrt(E / keV) or E in keV
};

struct Fill {
    std::array<std::vector<Point>, kSeriesCount> series;  // [0] = Series1, ascending z
    // Elements whose record could not be read (missing or broken table, a missing field,
    // a value that is not a number); their table series have no point at that z.
    std::vector<int> failedElements;
    QString firstErrorDetail;  // what failed first, for the log
    // The window's reaction to a failure: kDataError2a (unless a host drives the program)
    // and the data watchdog armed with tag 2. Once per fill, however many elements failed.
    std::optional<elements::DataErrorAction> error;
};

// Runs one query per element through `query` on EdxData1.DBF in `tableFolder` (the query
// is closed afterwards). A value above 0 adds a point (its square root in square-root
// mode, for the built-in N lines as for the table's lines); an empty field, 0, a negative
// value or a missing record adds nothing. Never throws.
Fill FillMoseleySeries(dbase::Query& query, const QString& tableFolder, bool squareRootMode,
                       bool externalControlMode);

// The chart's fixed scales.
struct Axis {
    double min = 0;
    double max = 0;
    QString title;
};
Axis MoseleyKeyAxis();                         // 0..95, "Z"
Axis MoseleyValueAxis(bool squareRootMode);    // 0..12 "√(E/keV)" / 0..120 "energy [keV]"
inline constexpr double kValueTickStep = 1.0;  // left axis labelled in steps of 1

// The chart's legend: one entry per line series group, shown in the colour of `series`
// (SeriesColour): "K" (1-5), "L" (6-17), "M" (18-26), "N4-N6" (27), "N5-N6" (28).
struct LegendEntry {
    QString text;
    int series = 0;
};
std::vector<LegendEntry> MoseleyLegend();

// Texts of the data-base launcher (German when languageGerman is not 0).
struct LauncherTexts {
    QString labelStoreDatHint;  // "Create a new OrvaneData3.dat File (needed for Composer calculations)..."
    QString labelMoseleyHint;   // "Display all line energies with energy vs. Z grafic..."
    QString labelEditHint;      // "Edit the data base (two tables)..."
    QString nextHintAtRest;     // "Click for access to the tables..."
    QString nextHintInWalk;     // "Next step..."
    QString panelWait;          // "Please wait!"
    QString labelChanged;       // "Changed after installation!"
    QString step1;              // " Step 1/2"
    QString step2;              // " Step 2/2"
    QString stepWait;           // "** Wait! **" while the plot is filled
};
LauncherTexts LauncherWindowTexts(int languageGerman);

}  // namespace orvane::moseley
