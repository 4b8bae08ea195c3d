// Start-up logic of the main window. The table test uses the full path in the program
// folder, so that a start from any working folder finds the tables.
#include "app/startup.h"

#include "app/program_state.h"
#include "app/watchdog.h"
#include "platform/dbase.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <csignal>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

QString ResolveProgramDir(const QString& executableFolder)
{
    // An unset and an empty variable both give an empty string, so one test covers the two cases.
    QString dir = qEnvironmentVariable("ORVANE_PROGRAM_DIR");
    if (dir.isEmpty())
        dir = executableFolder;
    // Other code appends file names directly to this folder, so "/opt/tables" has to become
    // "/opt/tables/"; an existing slash is not doubled.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

void IgnoreFileSizeSignal()
{
    // The setting holds for the whole process and has to be made before the first write that could
    // meet the limit. Programs started from here inherit it.
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

using FileKey = std::pair<dev_t, ino_t>;

// Every file some process of this user has open, as device and inode (/proc/<pid>/fd).
// Processes of other users cannot be looked at; their files are not ours to judge anyway.
std::set<FileKey> openFiles()
{
    // Device and inode identify a file whatever path it was opened by, so a comparison of names is
    // not needed.
    std::set<FileKey> open;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return open;
    while (const dirent* e = ::readdir(proc)) {
        const QByteArray pid(e->d_name);
        bool isPid = false;
        pid.toLong(&isPid);
        // Skips entries that are not processes, such as "self" or "meminfo".
        if (!isPid)
            continue;
        const QByteArray fdDir = "/proc/" + pid + "/fd";
        DIR* fds = ::opendir(fdDir.constData());
        // The folder of another user's process, or of one that has ended since the listing, cannot
        // be opened and is passed over.
        if (!fds)
            continue;
        while (const dirent* f = ::readdir(fds)) {
            // Skips "." and ".."; the remaining entries are descriptor numbers.
            if (f->d_name[0] == '.')
                continue;
            struct stat st {};
            // stat follows the descriptor link to the open file itself. Sockets and pipes get into
            // the set as well, which does no harm because candidates are regular files.
            if (::stat((fdDir + '/' + f->d_name).constData(), &st) == 0)
                open.insert({st.st_dev, st.st_ino});
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return open;
}

// A regular file of this user with no other name; its key in `key`.
bool ownedByUs(const QString& path, FileKey* key)
{
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link fails the regular-file test below
    // instead of standing for its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // A link count above 1 means the same content is also reachable under another name, so such a
    // file is left alone.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid())
        return false;
    *key = {st.st_dev, st.st_ino};
    return true;
}

}  // namespace

QStringList RemoveStaleTemporaries(const QString& folder)
{
    QStringList removed;
    // An empty or relative folder would be resolved against the working folder, which depends on
    // how the program was started.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return removed;
    QList<std::pair<QString, FileKey>> candidates;
    const QDir dir(folder);
    // Without the Hidden filter, names that begin with a dot would not be listed. The list is
    // complete before the first removal, so deleting does not disturb the loop.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        FileKey key;
        // The name is tested first, so only files that look like temporaries are examined on disk.
        // The key is filled only when the second test succeeds.
        if (orvane::sys::isTemporaryName(name) && ownedByUs(dir.filePath(name), &key))
            candidates.append({name, key});
    }
    // Spares the walk through all processes in the usual case of nothing to remove.
    if (candidates.isEmpty())
        return removed;
    // Taken after the candidates were collected: a temporary created since then is not in the list
    // and cannot be removed.
    const std::set<FileKey> open = openFiles();
    // A name is reported only when the removal worked; a file that is in use or cannot be deleted
    // is skipped without a message.
    for (const auto& [name, key] : candidates)
        if (!open.count(key) && QFile::remove(dir.filePath(name)))
            removed << name;
    return removed;
}

QStringList StartFoldersToClean(const QString& programDir)
{
    namespace reg = orvane::registry;
    QStringList folders;
    const auto add = [&folders](const QString& folder) {
        if (QDir::isAbsolutePath(folder)) {
            // cleanPath drops the trailing slash, so "/data/" and "/data" count as one folder and
            // are cleaned once. It works on the text alone and does not resolve symbolic links.
            const QString clean = QDir::cleanPath(folder);
            if (!folders.contains(clean))
                folders << clean;
        }
    };
    add(programDir);
    add(QFileInfo(reg::storageFile()).path());
    try {
        reg::Registry r;
        // The value is looked up only once the key is open. A RegistryError from any of these
        // calls leaves the two folders already added in the list.
        if (r.openKey(QLatin1String(reg::kProgramKey), false)
            && r.valueExists(QStringLiteral("LastSpectrum"))) {
            const QString last = r.readString(QStringLiteral("LastSpectrum"));
            // A name without its folder would stand for wherever the program was started.
            if (QDir::isAbsolutePath(last))
                add(QFileInfo(last).path());
        }
    } catch (const reg::RegistryError&) {
        // No spectrum folder known: nothing to look at there.
    }
    return folders;
}

QStringList RemoveStaleTemporariesAtStart(const QString& programDir)
{
    QStringList removed;
    for (const QString& folder : StartFoldersToClean(programDir))
        for (const QString& name : RemoveStaleTemporaries(folder))
            removed << QDir(folder).filePath(name);
    // The settings' lock that no living process holds (a writer killed while it held it).
    const QString lock = orvane::registry::storageFile() + QStringLiteral(".lock");
    // A relative lock path is left out for the same reason as a relative folder. The lock is
    // listed only when removeDeadLock reports success.
    if (QDir::isAbsolutePath(lock) && orvane::registry::removeDeadLock(lock))
        removed << lock;
    for (const QString& path : removed)
        qWarning("removed what an interrupted write left behind: %s", qUtf8Printable(path));
    return removed;
}

QString ExecutableName()
{
    const QString path = QCoreApplication::applicationFilePath();
    // Qt gives an empty path when no application object exists yet; the fixed name then stands in.
    return path.isEmpty() ? QStringLiteral("orvane") : QFileInfo(path).fileName();
}

void DbaseTableAccess::setTableName(const QString& name) { table_.setTableName(name); }
bool DbaseTableAccess::exists() const { return table_.exists(); }
bool DbaseTableAccess::active() const { return table_.active(); }

void DbaseTableAccess::open()
{
    // A damaged or unreadable file is "not active after the open" (codes 3 and 4); only
    // other failures count as an exception of the opening.
    try {
        table_.open();
    } catch (const orvane::dbase::DbfOpenError&) {
    }
}

namespace {

// Opens one table; returns 0 or the code of the failure (missing file, object, inactive).
int openOne(TableAccess& table, const QString& path, bool pluginStart, int stepExists,
            int stepObject, int stepOpen, int stepOpened, int codeBase)
{
    // Each step number is set before the action it names, so when something throws, DataErrorStep
    // still shows how far the opening got. Results are built from codeBase: for table 2 a missing
    // file gives 2, an inactive table 4 and a missing object 6.
    DataErrorStep = stepExists;
    if (!QFileInfo::exists(path))
        return codeBase;              // 1 or 2
    DataErrorStep = stepObject;
    table.setTableName(path);
    if (!table.exists())
        return codeBase + 4;          // 5 or 6
    // True only for table 1, whose object step is 2. The pause and message handling that follow
    // are then recorded as 22, while table 2 stays at 6.
    if (stepObject == 2)
        DataErrorStep = 22;
    if (!pluginStart)
        orvane::sys::pause(500);
    // Window messages are handled here also in a plug-in start. Handlers can therefore run while
    // the tables are not open yet.
    orvane::sys::processMessages();
    DataErrorStep = stepOpen;
    table.open();
    DataErrorStep = stepOpened;
    orvane::sys::processMessages();
    // open() does not throw for a damaged file, so the active state has to be checked separately.
    if (!table.active())
        return codeBase + 2;          // 3 or 4
    return 0;
}

}  // namespace

TableOpenResult OpenTables(TableAccess& table1, TableAccess& table2,
                           const QString& programDir, bool pluginStart)
{
    TableOpenResult r;
    try {
        r.code = openOne(table1, programDir + QStringLiteral("EdxData1.DBF"), pluginStart,
                         1, 2, 3, 4, 1);
        // Table 2 is tried only after table 1 opened, so the code names the first failure.
        if (r.code == 0)
            r.code = openOne(table2, programDir + QStringLiteral("EdxData2.DBF"),
                             pluginStart, 5, 6, 7, 8, 2);
    } catch (...) {
        // Code 0 also stands for success, so a caller has to look at the exception flag first. If
        // opening table 2 throws, the result is exception true, code 0 and step 7.
        r.exception = true;
        r.code = 0;
    }
    // Read after the try block so that each outcome carries its step; with both tables open it is
    // 8.
    r.step = DataErrorStep;
    return r;
}

QString TableOpenMessage(int code, const QString& programDir)
{
    QString english, german;
    switch (code) {
    case 1: case 2:
        english = QStringLiteral("Data base is not available inside the work folder!");
        german = QStringLiteral("Datenbasis ist nicht erreichbar im Arbeitsverzeichnis!");
        break;
    case 3: case 4:
        english = QStringLiteral("Data base is not possible to switch active!");
        german = QStringLiteral("Datenbasis ist nicht möglich auf aktiv zu schalten!");
        break;
    case 5: case 6:
        english = QStringLiteral("Related data table object does not exists!");
        german = QStringLiteral("Das dazugehörige Datentabellenobjekt existiert nicht!");
        break;
    default:
        // Leaves before the path is chosen, so code 0 does not yield a message with a table name
        // in it.
        return {};
    }
    // Odd codes belong to table 1 and even ones to table 2: code 5 names EdxData1.DBF, code 4
    // names EdxData2.DBF.
    const QString path = programDir + (code % 2 == 1 ? QStringLiteral("EdxData1.DBF")
                                                     : QStringLiteral("EdxData2.DBF"));
    const QString br = QStringLiteral("\r");
    return path + br + br + english + br + br + german;
}

QString DataErrorZeroMessage(int step)
{
    const QString br = QStringLiteral("\r");
    return QStringLiteral("               *** Data Error #0 /flag# ") + QString::number(step)
         + QStringLiteral(" ***") + br
         + QStringLiteral("No atomic data access, the program closes and starts again.") + br
         + QStringLiteral("If this error is repeating, please hit 'Cancel'!") + br
         + QStringLiteral("Please check the BDE was installed already?") + br + br
         + QStringLiteral("Kein Atomdatenzugriff, das Programm schließt und startet erneut.") + br
         + QStringLiteral("Wenn sich der Fehler wiederholt, bitte 'Abbrechen' anklicken!") + br
         + QStringLiteral("Bitte überprüfen, ob BDE bereits installiert wurde?");
}

bool ReportTableOpenFailure(const TableOpenResult& result, const QString& programDir)
{
    using namespace orvane;
    // Tested before the code, which is 0 after an exception and would otherwise pass as success.
    if (result.exception) {
        const auto answer = dialogs::messageBox(DataErrorZeroMessage(result.step),
                                                QString::fromLatin1(kDataErrorZeroTitle),
                                                dialogs::Buttons::OkCancel,
                                                dialogs::Icon::Warning);
        // Both answers make this process end; OK additionally starts a new one first.
        if (answer == dialogs::Answer::Ok) {
            sys::pause(1000);
            StartProgram(programDir + ExecutableName());
        }
        return true;
    }
    if (result.code > 0) {
        dialogs::showMessage(TableOpenMessage(result.code, programDir));
        return true;
    }
    return false;
}

float ScreenScaleFromLogPixels(int logPixels)
{
    // 120 gives 1.25 and 144 gives 1.5. Values of 96 and below, including 0, give 1.0, so the
    // layout is never shrunk.
    if (logPixels > 96)
        return static_cast<float>(logPixels) * (1.0f / 96.0f);
    return 1.0f;
}

void ApplyScreenScale()
{
    const int dpi = orvane::registry::logPixels();
    if (dpi > 96) {
        ScreenScale = ScreenScaleFromLogPixels(dpi);
        // CompactWidth is scaled in place, so this function is to run once: at 144 a width of 200
        // becomes 300, and a second call would make it 450. ScreenScale has to be set before this
        // line.
        CompactWidth = static_cast<int>(CompactWidth * static_cast<double>(ScreenScale));
    }
}

int MainWindowWidth()
{
    // The cast cuts off the fraction: 1.25 gives 745 and 1.5 gives 894. ApplyScreenScale has to
    // run earlier for the scale to count.
    return static_cast<int>(596.0 * static_cast<double>(ScreenScale));
}

void ClearMdlResultCells()
{
    // fill overwrites each element and keeps the size of the containers, so indexes into them stay
    // valid.
    MdlResultTextsA.fill(QString());
    MdlResultTextsB.fill(QString());
    MdlColumnShift.fill(0);
    MdlRowTexts.fill({});
}
