// Start-up logic of the main window: the program folder, the opening of the two atomic-data
// tables with their result codes and messages, the "Data Error #0" box, and the screen scale.
// No window is needed; the main window applies the results.
#pragma once

#include <QString>
#include <memory>

namespace orvane::dbase { class Table; }

// The folder of the running executable with a trailing '/'; the environment variable
// ORVANE_PROGRAM_DIR, when set and not empty, takes its place (with '/' appended).
QString ResolveProgramDir(const QString& executableFolder);
// File name of the running executable ("orvane"), the program restarted by the watchdog.
QString ExecutableName();

// What the opening of the tables needs of a table object. The real one is a dbase::Table.
class TableAccess {
public:
    virtual ~TableAccess() = default;
    virtual void setTableName(const QString& name) = 0;
    virtual bool exists() const = 0;
    // Tries to open; a file that is not a readable dBase table leaves the table inactive.
    // Other failures throw.
    virtual void open() = 0;
    virtual bool active() const = 0;
};

// A TableAccess over a dbase::Table (not owned).
class DbaseTableAccess : public TableAccess {
public:
    explicit DbaseTableAccess(orvane::dbase::Table& table) : table_(table) {}
    void setTableName(const QString& name) override;
    bool exists() const override;
    void open() override;
    bool active() const override;
private:
    orvane::dbase::Table& table_;
};

// Result of opening both tables.
struct TableOpenResult {
    // 0 both open; 1/2 file of table 1/2 missing; 3/4 table 1/2 could not be activated;
    // 5/6 table object 1/2 reports its table missing.
    int code = 0;
    bool exception = false;  // an exception ended the opening ("Data Error #0")
    int step = 0;            // DataErrorStep when the opening ended
};

// Opens `table1` (EdxData1.DBF) and then `table2` (EdxData2.DBF) from `programDir`,
// recording the progress in DataErrorStep. Between the steps window messages are let
// through, after a 500 ms pause unless `pluginStart`. Never throws.
TableOpenResult OpenTables(TableAccess& table1, TableAccess& table2,
                           const QString& programDir, bool pluginStart);

// The bilingual message of codes 1-6: table path, two line breaks, English text, two line
// breaks, German text (line break = '\r'). "" for code 0 or an unknown code.
QString TableOpenMessage(int code, const QString& programDir);
// The text of the "Data Error #0" box for the given DataErrorStep.
QString DataErrorZeroMessage(int step);
inline constexpr const char* kDataErrorZeroTitle = "Warning (Orvane)";

// Shows the message that belongs to a failed opening (through platform/dialogs). For an
// exception the OK/Cancel box: OK pauses 1000 ms and starts the program again from
// `programDir`. Returns true when the program is to end (always, for a failure).
bool ReportTableOpenFailure(const TableOpenResult& result, const QString& programDir);

// Screen scale from a logical font resolution: dpi / 96 when dpi > 96, else 1.0.
float ScreenScaleFromLogPixels(int logPixels);
// Sets ScreenScale from the screen (registry::logPixels) and scales CompactWidth with it.
void ApplyScreenScale();
// Main window width for the current ScreenScale: trunc(596 * ScreenScale).
int MainWindowWidth();

// Makes a write that meets the file-size limit fail (EFBIG, reported as any failed write)
// instead of ending the program with SIGXFSZ.
void IgnoreFileSizeSignal();

// What a write of the program leaves in a folder when the program is killed while it
// writes: its temporaries (sys::isTemporaryName). Removes from `folder` those that are
// regular files of this user with no other name and that no living process has open;
// nothing else is touched, and a folder given without its full path is not looked at.
// Returns the names removed.
QStringList RemoveStaleTemporaries(const QString& folder);
// The folders the program writes to, as far as they are known with their full path: the
// program folder, the settings' folder and the folder of the last exported spectrum
// ("LastSpectrum"). Given relatively, a folder is left out (it would be wherever the
// program happened to be started).
QStringList StartFoldersToClean(const QString& programDir);
// The start's clean-up: RemoveStaleTemporaries in each of StartFoldersToClean, and the
// settings' lock when no living process holds it (registry::removeDeadLock); what went is
// logged and returned (full paths).
QStringList RemoveStaleTemporariesAtStart(const QString& programDir);

// Fills the detection-limit report cells with "" and 0.
void ClearMdlResultCells();
