// Building, writing and reading the engine data file.
#include "elements/engine_data_file.h"

#include "app/text_helpers.h"
#include "engine/n_shell_tables.h"
#include "platform/dbase.h"
#include "platform/dialogs.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace orvane::enginedata {

// Converts two atomic-data tables into a fixed-width text image, saves it, and reads it back as 96
// float records for the engine. FieldSources fixes which table column fills which field, and both
// building and parsing depend on that order. A rebuild runs from BuildEngineDataImage through
// StoreDataBaseField to WriteEngineDataFile; a load compares file dates, parses the whole image,
// then publishes the symbols, sets the flags and hands over the records. Both paths share
// EngineDataRebuildPending, which a successful write or load clears, and the decimal separator,
// which they set to '.'.
const std::array<FieldSource, kFieldCount>& FieldSources()
{
    static const std::array<FieldSource, kFieldCount> sources = [] {
        std::array<FieldSource, kFieldCount> s{};
        const char* table1[] = {
            "EL_SYMB",  "K_EC",     "L3_EC",      "L2_EC",   "L1_EC",    "M5_EC",   "M4_EC",   "M3_EC",
            "M2_EC",    "M1_EC",    "K_ALPHA1",   "K_ALPHA2", "K_BETA1",  "K_BETA2", "K_BETA3", "L_ALPHA1",
            "L_ALPHA2", "L_BETA2_15", "L_L",      "L_BETA6", "L_BETA1",  "L_GAMMA1", "L_ETA",  "L_BETA3",
            "L_BETA4",  "L_GAMMA2", "L_GAMMA3",   "M_ALPHA1_2", "M_Z",    "M_BETA",  "M_GAMMA", "M_N4_M2",
            "M_N3_M1",  "M_O4_M3",  "M_N1_M3",    "M_Z2",    "AT_MASS",  "EL_DENSITY",
        };
        const char* table2[] = {
            "OMEGA_K", "OMEGA_L1", "OMEGA_L2", "OMEGA_L3", "OMEGA_M", "COSTER_F13", "COSTER_F12", "COSTER_F23",
        };
        // The index runs on through all three loops: 38 names of table 1 fill fields 0..37, 8
        // names of table 2 fill 38..45, and the 26 intensities fill 46..71, which is exactly
        // kFieldCount. A new name needs a larger kFieldCount, or the last writes would run past
        // the array.
        int i = 0;
        for (const char* f : table1)
            s[i++] = {1, f};
        for (const char* f : table2)
            s[i++] = {2, f};
        // The relative intensities of the 26 lines, in the order of fields 10..35.
        for (int line = 10; line <= 35; ++line)
            s[i++] = {2, s[line].field};
        return s;
    }();
    return sources;
}

namespace {

// A text that is a number but longer than the field: the same number with fewer digits.
QByteArray fitToField(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    if (bytes.size() <= kFieldWidth)
        return bytes;
    // Blank text is kept out of the numeric branch and is cut like any other text.
    if (const auto value = StrToFloatChecked(text); value && !text.trimmed().isEmpty()) {
        const char saved = DecimalSeparator();
        SetDecimalSeparator('.');
        // Digits are dropped one at a time until the text fits. For "12.345678", 7 digits give
        // "12.34568" with 8 characters, and 6 digits give "12.3457", which fits.
        for (int precision = kFieldWidth; precision >= 1; --precision) {
            const QByteArray shorter =
                FloatToStrF(static_cast<double>(*value), FloatFormat::General, precision, 0).toLatin1();
            if (shorter.size() <= kFieldWidth) {
                SetDecimalSeparator(saved);
                return shorter;
            }
        }
        SetDecimalSeparator(saved);
    }
    return bytes.left(kFieldWidth);
}

}  // namespace

void StoreDataBaseField(const QString& text, int z, int field, QByteArray& image, bool /*keepAlways*/)
{
    if (z < 0 || z >= kElementCount || field < 0 || field >= kFieldCount)
        return;
    // Growing the image with NULs makes the fields not yet stored read as empty.
    if (image.size() < kFileBytes)
        image.append(QByteArray(kFileBytes - image.size(), '\0'));
    const QByteArray bytes = fitToField(text);
    // Only the bytes of the text are copied, without a terminator. The NUL padding comes from the
    // zero-filled image, so the field must still be zero when it is stored.
    std::memcpy(image.data() + z * kRecordBytes + field * kFieldWidth, bytes.constData(),
                static_cast<size_t>(bytes.size()));
}

QString FieldText(const QByteArray& image, int z, int field)
{
    if (z < 0 || z >= kElementCount || field < 0 || field >= kFieldCount)
        return {};
    // Field 10 of element 26 starts at 26 * 504 + 10 * 7 = 13174.
    const qsizetype offset = static_cast<qsizetype>(z) * kRecordBytes + field * kFieldWidth;
    if (offset >= image.size())
        return {};
    // A text of seven characters fills its field and has no NUL, so the scan must also stop at the
    // field width or it would run into the next field.
    const qsizetype available = std::min<qsizetype>(kFieldWidth, image.size() - offset);
    const char* p = image.constData() + offset;
    qsizetype n = 0;
    while (n < available && p[n] != '\0')
        ++n;
    return QString::fromLatin1(p, n);
}

BuildResult BuildEngineDataImage(const QString& folder, const std::function<void(int table)>& onQueryError)
{
    BuildResult result;
    // No query fills records 0..2, so they keep these NULs and read as empty fields.
    result.image = QByteArray(kFileBytes, '\0');
    const auto& sources = FieldSources();
    for (int table = 1; table <= 2; ++table) {
        dbase::Query query;
        query.setFolder(folder);
        const QString select = table == 1 ? QStringLiteral("select * from EdxData1.DBF")
                                          : QStringLiteral("select * from EdxData2.DBF");
        for (int z = kFirstZ; z <= kLastZ; ++z) {
            // The try block sits inside the element loop, so a failed query marks the image
            // incomplete while the remaining elements are still read.
            try {
                query.close();
                query.clearSql();
                query.addSql(select + QStringLiteral(" where ATOMIC_NR = ") + QString::number(z));
                SetDecimalSeparator('.');
                query.open();
                for (int field = 0; field < kFieldCount; ++field) {
                    if (sources[static_cast<size_t>(field)].table != table)
                        continue;
                    StoreDataBaseField(query.fieldText(QString::fromLatin1(sources[static_cast<size_t>(field)].field)),
                                       z, field, result.image, field == 0);
                }
            } catch (const dbase::DbfError&) {
                result.complete = false;
                if (onQueryError)
                    onQueryError(table);
            }
        }
        query.close();
    }
    return result;
}

bool WriteEngineDataFile(const QString& path, const QByteArray& image)
{
    if (image.size() != kFileBytes)
        return false;
    return sys::writeFileAtomic(path, image);
}

std::optional<ParsedData> ParseEngineDataImage(const QByteArray& image)
{
    ParsedData parsed;
    const char saved = DecimalSeparator();
    SetDecimalSeparator('.');
    for (int z = 0; z < kElementCount; ++z) {
        Record& record = parsed.records[static_cast<size_t>(z)];
        record[0] = 0.0f;
        // Field 0 holds the symbol, which is not a number, so conversion starts at field 1.
        for (int field = 1; field < kFieldCount; ++field) {
            const QString text = FieldText(image, z, field);
            if (text.isEmpty()) {
                record[static_cast<size_t>(field)] = 0.0f;
                continue;
            }
            const auto value = StrToFloatChecked(text);
            if (!value) {
                // The caller's separator comes back only on this failure path; a success leaves
                // '.' set.
                SetDecimalSeparator(saved);
                return std::nullopt;
            }
            record[static_cast<size_t>(field)] = *value;
        }
        // This replacement follows the conversion, so a K-line text that is not a number still
        // fails the parse, although its value would be overwritten here.
        if (z >= 73) {
            for (int slot = 10; slot <= 14; ++slot)
                record[static_cast<size_t>(slot)] = 0.0f;
            // The row supplies four values, so slot 14 stays 0; without a row all five slots stay
            // 0.
            if (const NLineRow* row = nLineRow(z)) {
                record[10] = static_cast<float>(row->n4_n6);
                record[11] = static_cast<float>(row->n5_n6);
                record[12] = static_cast<float>(row->n6_o5);
                record[13] = static_cast<float>(row->n6_o4);
            }
            // Slots 46..50 hold the intensities of slots 10..14, 36 places further on, and become
            // 1 with or without a row.
            for (int slot = 46; slot <= 50; ++slot)
                record[static_cast<size_t>(slot)] = 1.0f;
        }
        const QByteArray symbol = FieldText(image, z, 0).toLatin1();
        parsed.symbols[static_cast<size_t>(z)] = {symbol.size() > 0 ? symbol[0] : '\0',
                                                   symbol.size() > 1 ? symbol[1] : '\0'};
    }
    // The program keeps '.' as its decimal separator after a load.
    SetDecimalSeparator('.');
    return parsed;
}

QDateTime DataFileCutoffDate()
{
    return QDateTime(QDate(2007, 5, 24), QTime(12, 20, 24), Qt::LocalTime);
}

namespace {

std::optional<QDateTime> readableModificationTime(const QString& path)
{
    // Opening the file is the test for readability. A table that exists but cannot be opened gives
    // no date and so cannot count as newer.
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QDateTime time = QFileInfo(file).lastModified();
    if (!time.isValid())
        return std::nullopt;
    return time;
}

}  // namespace

DateCheck CheckEngineDataDates(const QString& folder)
{
    DateCheck check;
    const QDir dir(folder);
    const QString dataPath = dir.filePath(QString::fromLatin1(kFileName));
    check.fileExists = QFileInfo::exists(dataPath);
    std::optional<QDateTime> fileDate;
    if (check.fileExists) {
        fileDate = readableModificationTime(dataPath);
        // The comparison is strict: a file dated exactly at the cutoff is not too old.
        if (fileDate)
            check.tooOld = DataFileCutoffDate() > *fileDate;
    }
    for (const char* table : {"EdxData1.DBF", "EdxData2.DBF"}) {
        const auto tableDate = readableModificationTime(dir.filePath(QString::fromLatin1(table)));
        // Without a data file there is nothing to be newer than: the caller builds it.
        if (check.fileExists && tableDate && (!fileDate || *tableDate > *fileDate))
            check.tableNewer = true;
    }
    return check;
}

}  // namespace orvane::enginedata

unsigned char EngineDataLoaded = 0;
unsigned char EngineDataRebuildPending = 0;
// Two-letter symbols fill both characters and leave no terminator, so readers must stop after two.
// A one-letter symbol has NUL in second place.
char ElementSymbols[96][2] = {};

namespace orvane::enginedata {

namespace {

// A getter that was not supplied counts as false, so an Environment may leave it empty.
bool call(const std::function<bool()>& f)
{
    return f && f();
}

bool german(const Environment& env)
{
    return env.languageGerman && env.languageGerman() != 0;
}

QString dataFilePath(const Environment& env)
{
    return QDir(env.programDir).filePath(QString::fromLatin1(kFileName));
}

}  // namespace

int WriteEngineDataBase(const Environment& env)
{
    // The callback runs once per failed query, so a table that cannot be read at all can report 93
    // times, once for each Z from 3 to 95.
    const BuildResult built = BuildEngineDataImage(env.programDir, [&](int table) {
        if (!call(env.externalControlMode))
            dialogs::showMessage(table == 1 ? QStringLiteral("*** Data Error #4a *** ")
                                            : QStringLiteral("*** Data Error #5a *** "));
        if (env.armWatchdog)
            env.armWatchdog();
    });
    // An incomplete image would replace good data with holes: keep the old file.
    if (!built.complete || !WriteEngineDataFile(dataFilePath(env), built.image)) {
        dialogs::showMessage(german(env) ? QStringLiteral("Fehler! OrvaneData3.dat UpDate war nicht erfolgreich!")
                                         : QStringLiteral("Error! OrvaneData3.dat update was not running!"));
        return -1;
    }
    EngineDataRebuildPending = 0;
    return 0;
}

int LoadDataForEngine(const Environment& env)
{
    const DateCheck check = CheckEngineDataDates(env.programDir);
    int result = 0;
    // The cutoff alone starts nothing: an old file with no newer table and no pending flag is
    // loaded as it is.
    if (check.tableNewer || EngineDataRebuildPending) {
        sys::services().beep();
        if (check.tooOld) {
            // The answer is not used. Whether the rebuild ran or was declined, the file then on
            // disk is loaded below, and a successful load returns 0.
            CreateEngineDataBase(true, env);
        } else {
            if (call(env.composerVisible) && env.switchComposerOff)
                env.switchComposerOff();
            if (!call(env.pluginMode) && !call(env.demoVisible))
                dialogs::showMessage(german(env)
                                         ? QStringLiteral("Sie haben die Datenbank f\u00fcr den Composer ge\u00e4ndert!")
                                         : QStringLiteral("You have changed your database for Composer!"));
            // This result is provisional: a file that is missing or does not parse still returns
            // -1 below.
            result = -10;
        }
    }
    QFile file(dataFilePath(env));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray image = file.read(kFileBytes);
    file.close();
    // ParseEngineDataImage puts back the separator it found when it fails, so setting '.' first
    // leaves '.' in both outcomes.
    SetDecimalSeparator('.');
    const auto parsed = ParseEngineDataImage(image);
    if (!parsed)
        return -1;
    // The symbols are replaced only after the whole image has parsed, so a bad number cannot leave
    // a mix of old and new ones.
    for (int z = 0; z < kElementCount; ++z) {
        ElementSymbols[z][0] = parsed->symbols[static_cast<size_t>(z)][0];
        ElementSymbols[z][1] = parsed->symbols[static_cast<size_t>(z)][1];
    }
    EngineDataLoaded = 1;
    EngineDataRebuildPending = 0;
    // The pointer leads to 72 floats in a local result that ends with this function, so the
    // callback must copy whatever it keeps.
    if (env.transfer)
        for (int z = 0; z < kElementCount; ++z)
            env.transfer(parsed->records[static_cast<size_t>(z)].data(), z);
    return result;
}

int CreateEngineDataBase(bool switchComposerOn, const Environment& env)
{
    bool build = false;
    if (call(env.pluginMode)) {
        sys::services().beep();
        sys::pause(200);
        sys::services().beep();
        build = true;
    } else if (call(env.demoVisible)) {
        build = true;
    } else {
        const QString text =
            german(env) ? QStringLiteral("Die Datenbasis f\u00fcr den Composer und Linienmarker ist noch nicht erzeugt "
                                         "oder nicht auf dem neuesten Stand. Soll Orvane das jetzt tun?")
                        : QStringLiteral("The database for composer and line marker is not yet created or not up to "
                                         "date. Should Orvane produce it now?");
        build = dialogs::messageBox(text, QString(), dialogs::Buttons::YesNo, dialogs::Icon::Question) ==
                dialogs::Answer::Yes;
    }
    if (!build)
        return -1;
    // Tested after the question, because a rebuild may have started while the dialog was open.
    if (call(env.rebuildRunning))
        return -1;
    if (env.runRebuild)
        env.runRebuild();
    // The composer's state is read after the rebuild, so one that is already shown by then is not
    // switched on again.
    if (switchComposerOn && !call(env.pluginMode) && !call(env.composerVisible) && env.switchComposerOn)
        env.switchComposerOn();
    // runRebuild returns no result, so 1 does not tell whether the file was written.
    return 1;
}

}  // namespace orvane::enginedata
