// The engine data file OrvaneData3.dat: a fixed-width text image of the atomic data the
// engine needs, built from the two tables and read back into 96 records of 72 values.
//
// Layout: no header, no separators, no line ends; 96 records (Z = 0..95) of 72 fields of
// 7 bytes; a field holds its text from the first byte on, NUL-padded; seven NULs = empty.
// Field i of element Z starts at byte Z * 504 + 7 * i; the file has 48384 bytes.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace orvane::enginedata {

inline constexpr int kElementCount = 96;       // Z = 0..95
inline constexpr int kFieldCount = 72;
inline constexpr int kFieldWidth = 7;
inline constexpr int kRecordBytes = kFieldCount * kFieldWidth;    // 504
inline constexpr int kFileBytes = kElementCount * kRecordBytes;   // 48384
inline constexpr int kFirstZ = 3;
inline constexpr int kLastZ = 95;

inline constexpr const char* kFileName = "OrvaneData3.dat";

using Record = std::array<float, kFieldCount>;

// Where each field of a record comes from: table 1 (EdxData1.DBF) or 2 (EdxData2.DBF).
struct FieldSource {
    int table;
    const char* field;
};
const std::array<FieldSource, kFieldCount>& FieldSources();

// Copies `text` into field `field` of element `z` of `image` (resized to kFileBytes when
// shorter). A numeric text longer than 7 characters is written with fewer decimals so
// that it fits; any other text too long for the field is cut at 7 characters. Bad z or
// field: nothing is written. `keepAlways` marks the symbol field; it changes nothing stored.
void StoreDataBaseField(const QString& text, int z, int field, QByteArray& image, bool keepAlways);

// The text of one field: its bytes up to the first NUL. "" for a short image.
QString FieldText(const QByteArray& image, int z, int field);

// Builds the whole image from the tables in `folder` with one query per element and table.
// `onQueryError(table)` is called for every element whose query failed (table 1 or 2);
// the image is then incomplete and must not replace a good file.
struct BuildResult {
    QByteArray image;
    bool complete = true;
};
BuildResult BuildEngineDataImage(const QString& folder, const std::function<void(int table)>& onQueryError);

// Writes the image to `path` through a temporary file that replaces the old file only when
// complete. false (old file untouched) on any failure or when the image has the wrong size.
bool WriteEngineDataFile(const QString& path, const QByteArray& image);

// Reads the image back into 96 records: record[0] = 0; an empty field gives 0; other fields
// are numbers ('.' or ','). From Z 73 on the K-line slots 10..14 carry the element's low-energy
// N lines with intensity 1.0 in slots 46..50. A short image reads as NUL-padded.
// No value when a non-empty field is not a number.
struct ParsedData {
    std::array<Record, kElementCount> records{};
    std::array<std::array<char, 2>, kElementCount> symbols{};
};
std::optional<ParsedData> ParseEngineDataImage(const QByteArray& image);

// 24 May 2007 12:20:24 local time: data files older than this are rebuilt without the
// "changed" message.
QDateTime DataFileCutoffDate();

// What the loader sees of the file dates in `folder`.
struct DateCheck {
    bool fileExists = false;
    bool tooOld = false;      // the data file is older than DataFileCutoffDate()
    bool tableNewer = false;  // a table is newer than the data file
};
DateCheck CheckEngineDataDates(const QString& folder);

}  // namespace orvane::enginedata

// Program-wide state of the engine data (owned by the element data window).
extern unsigned char EngineDataLoaded;          // the engine table was filled from the file
extern unsigned char EngineDataRebuildPending;  // the tables were edited; the file is stale
extern char ElementSymbols[96][2];              // first two characters of each symbol field

namespace orvane::enginedata {

// What the three operations need of the program around them. The getters are read at the
// moment they matter, since the operations switch windows on and off in between.
struct Environment {
    QString programDir;
    std::function<bool()> pluginMode;           // a host drives the program
    std::function<bool()> externalControlMode;  // an exchange with a host is under way
    std::function<bool()> demoVisible;          // the demonstration runs
    std::function<bool()> composerVisible;      // the specimen composer window is shown
    std::function<int()> languageGerman;
    // The specimen composer switched on (after a rebuild asked for it) or off (the data
    // changed under a shown composer). Each acts only when the composer is in the other state.
    std::function<void()> switchComposerOn;
    std::function<void()> switchComposerOff;
    std::function<void()> armWatchdog;          // data watchdog, restart tag
    std::function<bool()> rebuildRunning;       // the launcher's wait panel is shown
    std::function<void()> runRebuild;           // the launcher's rebuild (write, then load)
    std::function<void(const float* record, int z)> transfer;  // into the engine
};

// Builds the file from the tables. 0 when written; -1 when a query failed or the file could
// not be written (the old file stays, the rebuild stays pending; the user is told).
int WriteEngineDataBase(const Environment& env);
// Checks the dates, reads the file and hands the 96 records to the engine.
// 0 loaded; -10 loaded although a table is newer or a rebuild is pending (the user was
// told); -1 the file is missing or invalid, nothing loaded.
int LoadDataForEngine(const Environment& env);
// Asks whether to build the file now (no question in plug-in mode or during the
// demonstration) and runs the rebuild. 1 when it ran; -1 when declined or already running.
int CreateEngineDataBase(bool switchComposerOn, const Environment& env);

}  // namespace orvane::enginedata
