// Test support of the application frame: tables written with shapelib, a temporary program
// folder and settings store, and the reset of the program-wide state.
#include "support/program_folder.h"

#include "engine/engine.h"
#include "app/program_state.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <shapefil.h>

namespace apptest {

// The path is fixed at compile time by the ORVANE_BIN_DIR macro, which must expand to a string
// literal for QStringLiteral to accept it.
QString GeneratedTablesFolder() { return QStringLiteral(ORVANE_BIN_DIR); }

// Returns an empty string when both tables exist, so a caller can use the result both as the check
// and as the text to show.
QString MissingTablesMessage()
{
    QStringList missing;
    for (const char* table : {"EdxData1.DBF", "EdxData2.DBF"})
        if (!QFile::exists(GeneratedTablesFolder() + QLatin1Char('/') + QLatin1String(table)))
            missing << QLatin1String(table);
    if (missing.isEmpty())
        return {};
    // The three-argument arg() fills all places in one pass, so a percent sign in a path is not
    // taken for another placeholder. cleanPath folds the parent step: a tables folder /b/bin gives
    // /b/data/orvane_tables.stamp.
    return QStringLiteral("The generated table(s) %1 are missing from %2. The build writes them "
                          "(target orvane_tables): the table generator failed or was not built. "
                          "Tables deleted by hand come back after deleting %3 and building again.")
        .arg(missing.join(QStringLiteral(", ")), GeneratedTablesFolder(),
             QDir::cleanPath(GeneratedTablesFolder() + QStringLiteral("/../data/orvane_tables.stamp")));
}

namespace {

// The order here is the column order in both tables, and the write loops count on exactly 26
// entries. The names stay within the 10 characters a dBase field name can hold.
const char* const kLineFields[] = {
    "K_ALPHA1", "K_ALPHA2", "K_BETA1", "K_BETA2", "K_BETA3", "L_ALPHA1", "L_ALPHA2",
    "L_BETA2_15", "L_L", "L_BETA6", "L_BETA1", "L_GAMMA1", "L_ETA", "L_BETA3", "L_BETA4",
    "L_GAMMA2", "L_GAMMA3", "M_ALPHA1_2", "M_Z", "M_BETA", "M_GAMMA", "M_N4_M2", "M_N3_M1",
    "M_Z2", "M_O4_M3", "M_N1_M3"};
const char* const kEdgeFields[] = {"K_EC", "L1_EC", "L2_EC", "L3_EC", "M1_EC",
                                   "M2_EC", "M3_EC", "M4_EC", "M5_EC"};
const char* const kNoteFields[] = {"EL_OVERKL", "EL_OVERKM", "EL_OVERLK",
                                   "EL_OVERLM", "EL_OVERMK", "EL_OVERML"};

// Writes one record per atomic number from first to last, both included; record 0 holds first, not
// element 0. Only iron (26) gets real values, so a range without 26 has placeholders alone.
void writeTable1(const QString& path, int first, int last)
{
    DBFHandle h = DBFCreate(QFile::encodeName(path).constData());
    // Fields are numbered in the order they are added, and the writes below address them by that
    // number: 0 to 5 are the fixed fields, 6 to 31 the lines, 32 to 40 the edges and 41 to 46 the
    // notes. A field inserted here shifts all that follow.
    DBFAddField(h, "ATOMIC_NR", FTInteger, 3, 0);
    DBFAddField(h, "EL_SYMB", FTString, 2, 0);
    DBFAddField(h, "EL_NAME_GE", FTString, 20, 0);
    DBFAddField(h, "EL_NAME_EN", FTString, 20, 0);
    DBFAddField(h, "EL_DENSITY", FTString, 7, 0);
    DBFAddField(h, "AT_MASS", FTString, 7, 0);
    for (const char* f : kLineFields) DBFAddField(h, f, FTString, 7, 0);
    for (const char* f : kEdgeFields) DBFAddField(h, f, FTString, 7, 0);
    for (const char* f : kNoteFields) DBFAddField(h, f, FTString, 10, 0);
    int rec = 0;
    for (int z = first; z <= last; ++z, ++rec) {
        const bool iron = z == 26;
        // The symbol field is two characters wide, so placeholders are cut and can repeat: 5 gives
        // E5, and 50 gives E50, which is also stored as E5.
        const QByteArray symbol = iron ? QByteArray("Fe") : QByteArray("E") + QByteArray::number(z);
        DBFWriteIntegerAttribute(h, rec, 0, z);
        DBFWriteStringAttribute(h, rec, 1, symbol.left(2).constData());
        DBFWriteStringAttribute(h, rec, 2, iron ? "Eisen" : "Element");
        DBFWriteStringAttribute(h, rec, 3, iron ? "Iron" : "element");
        DBFWriteStringAttribute(h, rec, 4, iron ? "7.874" : "1.0");
        DBFWriteStringAttribute(h, rec, 5, iron ? "55.845" : "10.0");
        // Iron's values are chosen by field name, not by position: L_ALPHA1 is entry 5 and so
        // lands in column 11. Every other line stays an empty text.
        for (int i = 0; i < 26; ++i) {
            const char* text = "";
            if (iron) {
                const QByteArray f(kLineFields[i]);
                if (f == "K_ALPHA1") text = "6.404";
                else if (f == "K_ALPHA2") text = "6.391";
                else if (f == "K_BETA1") text = "7.058";
                else if (f == "L_ALPHA1") text = "0.705";
            }
            DBFWriteStringAttribute(h, rec, 6 + i, text);
        }
        // Only the first edge, K_EC, is filled, and only for iron.
        for (int i = 0; i < 9; ++i)
            DBFWriteStringAttribute(h, rec, 32 + i, iron && i == 0 ? "7.112" : "");
        for (int i = 0; i < 6; ++i)
            DBFWriteStringAttribute(h, rec, 41 + i, "");
    }
    DBFClose(h);
}

// Uses the same range and record order as writeTable1, so a record number means the same element
// in both tables. Apart from the atomic number every field is empty, for iron too.
void writeTable2(const QString& path, int first, int last)
{
    DBFHandle h = DBFCreate(QFile::encodeName(path).constData());
    DBFAddField(h, "ATOMIC_NR", FTInteger, 3, 0);
    for (const char* f : kLineFields) DBFAddField(h, f, FTString, 7, 0);
    for (const char* f : {"OMEGA_K", "OMEGA_L1", "OMEGA_L2", "OMEGA_L3", "OMEGA_M",
                          "COSTER_F12", "COSTER_F13", "COSTER_F23"})
        DBFAddField(h, f, FTString, 7, 0);
    int rec = 0;
    for (int z = first; z <= last; ++z, ++rec) {
        DBFWriteIntegerAttribute(h, rec, 0, z);
        // Columns 1 to 34 are the 26 lines followed by the 8 OMEGA and COSTER fields.
        for (int i = 1; i < 35; ++i)
            DBFWriteStringAttribute(h, rec, i, "");
    }
    DBFClose(h);
}

}  // namespace

void WriteTestTables(const QString& folder, int first, int last)
{
    // shapelib names what it creates "*.dbf"; the program's tables are "*.DBF".
    const QDir dir(folder);
    for (const char* base : {"EdxData1", "EdxData2"}) {
        const QString lower = dir.filePath(QString::fromLatin1(base) + QStringLiteral(".dbf"));
        const QString upper = dir.filePath(QString::fromLatin1(base) + QStringLiteral(".DBF"));
        // QFile::rename does not overwrite an existing file, so an earlier table must go first or
        // the new one would keep its lower-case name.
        QFile::remove(upper);
        if (QByteArray(base) == "EdxData1")
            writeTable1(lower, first, last);
        else
            writeTable2(lower, first, last);
        // The write functions have closed the table by now, so its header and last record are on
        // file before it gets its final name.
        QFile::rename(lower, upper);
    }
}

// Replaces the content of an existing file, such as a valid table, with text that has no dBase
// header.
void WriteGarbage(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("this is not a dBase table\n");
}

ProgramFolder::ProgramFolder(bool withTables)
{
    // The flag is kept beside the value because a variable set to an empty text and one not set at
    // all both read back as empty; the destructor needs the difference. Both must be read before
    // qputenv replaces the value.
    hadEnv_ = qEnvironmentVariableIsSet("ORVANE_PROGRAM_DIR");
    oldEnv_ = qEnvironmentVariable("ORVANE_PROGRAM_DIR");
    qputenv("ORVANE_PROGRAM_DIR", QFile::encodeName(tmp_.path()));
    orvane::registry::setStorageFile(settingsFile());
    if (withTables)
        WriteTestTables(tmp_.path());
}

ProgramFolder::~ProgramFolder()
{
    if (hadEnv_)
        qputenv("ORVANE_PROGRAM_DIR", QFile::encodeName(oldEnv_));
    else
        qunsetenv("ORVANE_PROGRAM_DIR");
}

// The trailing slash lets callers append a file name directly.
QString ProgramFolder::dir() const { return tmp_.path() + QLatin1Char('/'); }
QString ProgramFolder::settingsFile() const { return dir() + QStringLiteral("Orvane.conf"); }

// Leaves a file of one byte; an existing file of that name loses its content.
void ProgramFolder::touch(const QString& name) const
{
    QFile f(path(name));
    if (f.open(QIODevice::WriteOnly))
        f.write("x");
}

// Puts the process-wide variables back to fixed start values, so that one test does not inherit
// what another left. Not all of them are zero: FirstActivation, FirstSelection and FullSizeLogic
// start at 1, for instance. A variable not listed here keeps its value from test to test.
void ResetProgramState()
{
    LanguageGerman = 0;
    // The dialogs take the language through their own setter, so it is reset together with
    // LanguageGerman.
    orvane::dialogs::setGerman(false);
    ProgramDir.clear();
    MethodEpma = 1;
    ActiveFormCode = 0;
    ScreenScale = 1.0f;
    SmallBarHeight = 0;
    FullWindowHeight = 424;
    CompactWidth = 596;
    SavedTop = 0;
    LastWindowState = 1;
    IconBarAdjust = 0;
    TableFontsSmaller = 0;
    DockingShift = 0;
    MultiMonitor = 0;
    Adjustments = 0;
    FullSizeLogic = 1;
    DetectorParams = {};
    PulsePairTimeUs = 0.5f;
    CarbonCoatThickness = 0.0f;
    PluginStart = 0;
    PluginMode = 0;
    ExternalControlMode = 0;
    Activating = 0;
    FirstActivation = 1;
    LayoutChanging = 0;
    StartStep = 0;
    TableViewState = 0;
    FirstSelection = 1;
    BannerShown = 0;
    UpdateReminderDue = 0;
    UpdateLabelDue = 0;
    UpdateYears = 0;
    UpdateYearStored = 0;
    DataErrorStep = 0;
    ReleaseYear = 0;
    ReleaseMonth = 0;
    // The engine is told the thickness separately; this keeps it in step with CarbonCoatThickness
    // above.
    orvane::SET_CARBON_COAT_THICKNESS_P(0.0f);
    orvane::registry::setLogPixelsOverride(0);
    // Environment variables last as long as the process and pass to child processes, so they need
    // removing like the variables above.
    qunsetenv("ORVANE_RESTART_COUNT");
    qunsetenv("ORVANE_RESTART_SINCE");
}

}  // namespace apptest
