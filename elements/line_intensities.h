// Line intensities of the current element: the line table's slot layout, reading one
// record of an atomic-data table, the line-intensity loader (relative intensities,
// fluorescence yields and Coster-Kronig factors from EdxData2.DBF), the content of the
// line intensities window and its placement, and the data-error decisions of the
// element windows.
//
// Everything is held as the texts the tables hold: an empty text means that the line or
// value does not exist. No Qt Widgets here; the windows apply what these functions build.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QHash>
#include <array>
#include <cstdint>
#include <optional>

namespace orvane::dbase { class Query; }

// One slot of the current element's line table: the line energy (keV, from EdxData1.DBF)
// and its relative intensity (from EdxData2.DBF), both as texts.
struct LineRecord {
    QString EnergyText;
    QString IntensityText;
};

// Slots 0..28; slots 0, 6 and 19 are never written.
inline constexpr int kLineTableSize = 29;
using LineTableArray = std::array<LineRecord, kLineTableSize>;
// [0] COSTER_F13, [1] COSTER_F12, [2] COSTER_F23, [3] never written, [4] OMEGA_K,
// [5] OMEGA_L3, [6] OMEGA_L2, [7] OMEGA_L1, [8] OMEGA_M.
inline constexpr int kYieldTextCount = 9;
using YieldTextArray = std::array<QString, kYieldTextCount>;

namespace orvane::elements {

// The 26 lines of the tables: slot in the line table, field name in both tables, the
// name caption in the element data window and the control that shows it, and the static
// caption beside its value in the line intensities window. Listed in slot order.
struct LineSlot {
    int slot;
    const char* field;
    const char* caption;          // element data window, UTF-8 ("Kß1")
    const char* captionControl;   // "Label1" ... "Label23", "Label1N" ... "Label3N"
    const char* intensityCaption; // line intensities window ("L eta")
};
extern const std::array<LineSlot, 26> kLineSlots;
// The entry of a field name, or nullptr.
const LineSlot* LineSlotOfField(const QString& field);

// The texts of one table record, field name to display text. A field that is not in the
// map reads as "".
using FieldTexts = QHash<QString, QString>;

// Runs the program's query protocol on `query`: the folder of the tables, clear the SQL,
// add `selectText`, open, read `fields` of the first result record as text, close.
// A missing record gives "" for every field. Throws what the query throws (a
// orvane::dbase::DbfError for a missing table, an unknown field or a bad select text);
// the query is closed in every case.
FieldTexts ReadAtomicRecord(orvane::dbase::Query& query, const QString& tableFolder,
                            const QString& selectText, const QStringList& fields);

// The select texts of the element and intensity queries for an atomic number text.
QString ElementSelectText(const QString& atomicNumberText);    // EdxData1.DBF
QString IntensitySelectText(const QString& atomicNumberText);  // EdxData2.DBF
// The fields of EdxData2.DBF the loader reads, in its reading order.
QStringList IntensityRecordFields();

// What an element window does after a failed table access: the numbered message (shown
// unless a host drives the program) and the arming of the data watchdog (the main
// window's TimerTestDataHandling: Tag := watchdogTag, enabled). The failed query is
// already closed.
struct DataErrorAction {
    QString message;          // e.g. "*** Data Error #2b *** "
    bool showMessage = true;  // false while ExternalControlMode is set
    bool armWatchdog = true;
    int watchdogTag = 2;      // notice, then restart
};
DataErrorAction DecideDataError(const QString& message, bool externalControlMode);

inline const QString kDataError2b = QStringLiteral("*** Data Error #2b *** ");
inline const QString kDataError3 = QStringLiteral("*** Data Error #3 *** ");
inline const QString kDataError5b = QStringLiteral("*** Data Error #5b *** ");

// Writes a record of EdxData2.DBF into the line table's intensity texts (slots 1-5, 7-18,
// 20-28) and the yield texts ([0]-[2], [4]-[8]; [3] untouched).
void ApplyIntensityRecord(const FieldTexts& record, LineTableArray& lineTable,
                          YieldTextArray& yieldTexts);

// The line-intensity loader: reads the record of `elementNumberText` from EdxData2.DBF in
// `tableFolder` through `query`. On success fills the texts and sets `loaded` to 1 and
// returns nothing; an element without a record gives empty texts. On failure nothing is
// changed (texts and `loaded` keep their values) and the data-error decision
// ("*** Data Error #3 *** ") is returned.
std::optional<DataErrorAction> LoadLineIntensities(orvane::dbase::Query& query,
                                                   const QString& tableFolder,
                                                   const QString& elementNumberText,
                                                   bool externalControlMode,
                                                   LineTableArray& lineTable,
                                                   YieldTextArray& yieldTexts,
                                                   std::uint8_t& loaded);

// A control of a window (by object name) and the text it shows.
struct ControlText {
    QString control;
    QString text;
};

// What the line intensities window shows: its caption and the text of every value label
// (named after the EdxData2.DBF fields, plus OMEGA_M5 ... OMEGA_M1, ElementSymbol and
// AtNumber). `languageGerman` 0 gives English, anything else German.
struct LineIntensitiesView {
    QString caption;
    QList<ControlText> labels;
};
LineIntensitiesView BuildLineIntensitiesView(const LineTableArray& lineTable,
                                             const YieldTextArray& yieldTexts,
                                             const QString& elementSymbolCaption,
                                             const QString& atNumberCaption,
                                             int languageGerman);
// The static captions beside the values of the line intensities window, by the name of
// the value label they belong to ("L_ETA" -> "L eta", "OMEGA_M5" -> "w-M5").
QList<ControlText> LineIntensitiesStaticCaptions();

// Docking of the line intensities window on activation: beside the element data window
// (its Left + Width + dockingShift, its Top) when that window is visible, MultiMonitor is
// clear and neither the spectrum window nor the mass absorption window is visible;
// otherwise no move.
std::optional<QPoint> LineIntensitiesDockPosition(bool elementWindowVisible, bool multiMonitor,
                                                  bool spectrumWindowVisible,
                                                  bool macWindowVisible,
                                                  const QPoint& elementWindowPos,
                                                  int elementWindowWidth, int dockingShift);
// Position of the line intensities window when the registry holds none: 413 × screenScale
// pixels right of the element window's left edge (truncated toward zero), same top.
QPoint LineIntensitiesDefaultPosition(const QPoint& elementWindowPos, float screenScale);

// Registry values of the window positions (key Software\Kestrun\Orvane).
inline const QString kElIntenPrefix = QStringLiteral("ElInten");
inline const QString kElInten_LeftPos = QStringLiteral("ElInten_LeftPos");
inline const QString kElInten_TopPos = QStringLiteral("ElInten_TopPos");

}  // namespace orvane::elements
