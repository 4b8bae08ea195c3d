// Start-up of the main window without windows: program folder, opening of the two tables
// with their codes and messages, the "Data Error #0" box, and the screen scale.
#include "app/program_state.h"
#include "app/startup.h"
#include "support/program_folder.h"
#include "platform/dbase.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

#include <cerrno>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvane;
using apptest::FakeServices;
using apptest::ProgramFolder;

namespace {

const QString kBr = QStringLiteral("\r");

// A table object whose behaviour the test chooses.
class ScriptedTable : public TableAccess {
public:
    bool objectExists = true;
    bool throwOnOpen = false;
    bool becomesActive = true;
    bool opened = false;
    QString name;
    void setTableName(const QString& n) override { name = n; }
    bool exists() const override { return objectExists; }
    void open() override
    {
        if (throwOnOpen)
            throw std::runtime_error("database engine not installed");
        opened = becomesActive;
    }
    bool active() const override { return opened; }
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { apptest::ResetProgramState(); }
};

}  // namespace

TEST_F(StartupTest, ProgramFolderIsTheOverrideOrTheExecutableFolderWithSeparator)
{
    qunsetenv("ORVANE_PROGRAM_DIR");
    EXPECT_EQ(ResolveProgramDir(QStringLiteral("/opt/orvane")), QStringLiteral("/opt/orvane/"));
    EXPECT_EQ(ResolveProgramDir(QStringLiteral("/opt/orvane/")), QStringLiteral("/opt/orvane/"));
    qputenv("ORVANE_PROGRAM_DIR", "/tmp/elsewhere");
    EXPECT_EQ(ResolveProgramDir(QStringLiteral("/opt/orvane")), QStringLiteral("/tmp/elsewhere/"));
    qunsetenv("ORVANE_PROGRAM_DIR");
}

TEST_F(StartupTest, GoodTablesOpenWithPausesOutsidePluginStart)
{
    ProgramFolder folder;
    FakeServices services;
    dbase::Table t1, t2;
    DbaseTableAccess a1(t1), a2(t2);
    const TableOpenResult r = OpenTables(a1, a2, folder.dir(), false);
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.exception);
    EXPECT_EQ(r.step, 8);
    EXPECT_TRUE(t1.active());
    EXPECT_TRUE(t2.active());
    EXPECT_EQ(t1.tableName(), folder.path("EdxData1.DBF"));
    EXPECT_EQ(t2.tableName(), folder.path("EdxData2.DBF"));
    EXPECT_EQ(services.pauses, (std::vector<int>{500, 500}));
    EXPECT_EQ(t1.recordCount(), 93);

    dbase::Table p1, p2;
    DbaseTableAccess b1(p1), b2(p2);
    services.pauses.clear();
    EXPECT_EQ(OpenTables(b1, b2, folder.dir(), true).code, 0);
    EXPECT_TRUE(services.pauses.empty()) << "a plug-in start does not pause";
}

TEST_F(StartupTest, StartFromAnotherWorkingFolderFindsTheTables)
{
    ProgramFolder folder;
    FakeServices services;
    QTemporaryDir elsewhere;
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    dbase::Table t1, t2;
    DbaseTableAccess a1(t1), a2(t2);
    const TableOpenResult r = OpenTables(a1, a2, folder.dir(), false);
    QDir::setCurrent(old);
    EXPECT_EQ(r.code, 0);
}

TEST_F(StartupTest, EachFailureGivesItsCodeAndStep)
{
    FakeServices services;
    {
        SCOPED_TRACE("first table missing: the second is not tried");
        ProgramFolder folder;
        QFile::remove(folder.path("EdxData1.DBF"));
        dbase::Table t1;
        ScriptedTable second;
        DbaseTableAccess a1(t1);
        const auto r = OpenTables(a1, second, folder.dir(), false);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.step, 1);
        EXPECT_TRUE(second.name.isEmpty());
    }
    {
        SCOPED_TRACE("second table missing");
        ProgramFolder folder;
        QFile::remove(folder.path("EdxData2.DBF"));
        dbase::Table t1, t2;
        DbaseTableAccess a1(t1), a2(t2);
        const auto r = OpenTables(a1, a2, folder.dir(), false);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.step, 5);
    }
    {
        SCOPED_TRACE("first table damaged");
        ProgramFolder folder;
        apptest::WriteGarbage(folder.path("EdxData1.DBF"));
        dbase::Table t1, t2;
        DbaseTableAccess a1(t1), a2(t2);
        const auto r = OpenTables(a1, a2, folder.dir(), false);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.step, 4);
        EXPECT_FALSE(t2.active());
    }
    {
        SCOPED_TRACE("second table damaged");
        ProgramFolder folder;
        apptest::WriteGarbage(folder.path("EdxData2.DBF"));
        dbase::Table t1, t2;
        DbaseTableAccess a1(t1), a2(t2);
        const auto r = OpenTables(a1, a2, folder.dir(), false);
        EXPECT_EQ(r.code, 4);
        EXPECT_EQ(r.step, 8);
    }
    ProgramFolder folder;
    {
        SCOPED_TRACE("table objects report their table missing");
        ScriptedTable first, second;
        first.objectExists = false;
        EXPECT_EQ(OpenTables(first, second, folder.dir(), false).code, 5);
        ScriptedTable third, fourth;
        fourth.objectExists = false;
        const auto r = OpenTables(third, fourth, folder.dir(), false);
        EXPECT_EQ(r.code, 6);
        EXPECT_EQ(r.step, 6);
    }
    {
        SCOPED_TRACE("an exception while opening");
        ScriptedTable first, second;
        first.throwOnOpen = true;
        auto r = OpenTables(first, second, folder.dir(), false);
        EXPECT_TRUE(r.exception);
        EXPECT_EQ(r.step, 3);
        ScriptedTable third, fourth;
        fourth.throwOnOpen = true;
        r = OpenTables(third, fourth, folder.dir(), false);
        EXPECT_TRUE(r.exception);
        EXPECT_EQ(r.step, 7);
        EXPECT_EQ(DataErrorStep, 7);
    }
}

TEST_F(StartupTest, FailureMessagesCarryPathAndBothLanguages)
{
    const QString dir = QStringLiteral("/data/orvane/");
    const QString t1 = dir + QStringLiteral("EdxData1.DBF");
    const QString t2 = dir + QStringLiteral("EdxData2.DBF");
    const QString missingEn = QStringLiteral("Data base is not available inside the work folder!");
    const QString missingDe = QStringLiteral("Datenbasis ist nicht erreichbar im Arbeitsverzeichnis!");
    const QString activeEn = QStringLiteral("Data base is not possible to switch active!");
    const QString activeDe = QStringLiteral("Datenbasis ist nicht möglich auf aktiv zu schalten!");
    const QString objectEn = QStringLiteral("Related data table object does not exists!");
    const QString objectDe = QStringLiteral("Das dazugehörige Datentabellenobjekt existiert nicht!");
    const struct {
        int code;
        QString path, en, de;
    } cases[] = {{1, t1, missingEn, missingDe}, {2, t2, missingEn, missingDe},
                 {3, t1, activeEn, activeDe},   {4, t2, activeEn, activeDe},
                 {5, t1, objectEn, objectDe},   {6, t2, objectEn, objectDe}};
    for (const auto& c : cases)
        EXPECT_EQ(TableOpenMessage(c.code, dir), c.path + kBr + kBr + c.en + kBr + kBr + c.de)
            << "code " << c.code;
    EXPECT_TRUE(TableOpenMessage(0, dir).isEmpty());
}

TEST_F(StartupTest, CodeFailureShowsPlainMessageAndEnds)
{
    ProgramFolder folder;
    FakeServices services;
    dialogs::ScriptedResponder responder;
    TableOpenResult r;
    r.code = 2;
    EXPECT_TRUE(ReportTableOpenFailure(r, folder.dir()));
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].buttons, dialogs::Buttons::Ok);
    EXPECT_TRUE(responder.shown()[0].text.startsWith(folder.path("EdxData2.DBF") + kBr));
    EXPECT_TRUE(services.starts.empty());
}

TEST_F(StartupTest, DataErrorZeroAsksOkToRestartCancelToEnd)
{
    ProgramFolder folder;
    folder.touch(ExecutableName());
    const QString expected =
        QStringLiteral("               *** Data Error #0 /flag# 3 ***") + kBr
        + QStringLiteral("No atomic data access, the program closes and starts again.") + kBr
        + QStringLiteral("If this error is repeating, please hit 'Cancel'!") + kBr
        + QStringLiteral("Please check the BDE was installed already?") + kBr + kBr
        + QStringLiteral("Kein Atomdatenzugriff, das Programm schließt und startet erneut.") + kBr
        + QStringLiteral("Wenn sich der Fehler wiederholt, bitte 'Abbrechen' anklicken!") + kBr
        + QStringLiteral("Bitte überprüfen, ob BDE bereits installiert wurde?");
    TableOpenResult r;
    r.exception = true;
    r.step = 3;
    {
        FakeServices services;
        dialogs::ScriptedResponder responder;
        responder.push(dialogs::Answer::Ok);
        EXPECT_TRUE(ReportTableOpenFailure(r, folder.dir()));
        ASSERT_EQ(responder.shown().size(), 1u);
        const auto& box = responder.shown()[0];
        EXPECT_EQ(box.text, expected);
        EXPECT_EQ(box.title, QStringLiteral("Warning (Orvane)"));
        EXPECT_EQ(box.buttons, dialogs::Buttons::OkCancel);
        EXPECT_EQ(services.pauses, std::vector<int>{1000});
        ASSERT_EQ(services.starts.size(), 1u);
        EXPECT_EQ(services.starts[0].program, folder.path(ExecutableName()));
        EXPECT_EQ(services.starts[0].workingDir + QLatin1Char('/'), folder.dir());
    }
    {
        FakeServices services;
        dialogs::ScriptedResponder responder;
        responder.push(dialogs::Answer::Cancel);
        EXPECT_TRUE(ReportTableOpenFailure(r, folder.dir()));
        EXPECT_TRUE(services.starts.empty());
        EXPECT_TRUE(services.pauses.empty());
    }
}

TEST_F(StartupTest, ScreenScaleFollowsTheLogicalResolution)
{
    const struct {
        int dpi;
        float scale;
        int width;
    } cases[] = {{96, 1.0f, 596}, {120, 1.25f, 745}, {144, 1.5f, 894}, {72, 1.0f, 596}};
    for (const auto& c : cases) {
        apptest::ResetProgramState();
        registry::setLogPixelsOverride(c.dpi);
        ApplyScreenScale();
        EXPECT_FLOAT_EQ(ScreenScale, c.scale) << c.dpi;
        EXPECT_EQ(MainWindowWidth(), c.width) << c.dpi;
        EXPECT_EQ(CompactWidth, c.width) << c.dpi;
    }
    registry::setLogPixelsOverride(0);
}

namespace {

bool makeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// What a write killed half-way leaves beside its target goes at the next start, and only
// that: a temporary of the program's own files (or, in the spectrum folder, of a spectrum)
// that no living process has open. A user's files, other names and a temporary still held
// stay.
TEST(StaleTemporaries, OnlyTheProgramsOwnUnheldTemporariesGo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList targets{QStringLiteral("orvane.cmp"), QStringLiteral("composer.ini"),
                              QStringLiteral("Orvane.conf")};
    const struct {
        const char* name;
        bool removed;
    } cases[] = {
        {"orvane.cmp.AbC123", true},     // a killed save of the composer's state
        {"composer.ini.Zz9Zz9", true},
        {"Orvane.conf.q1W2e3", true},    // the settings store's own temporary
        {"orvane.cmp", false},           // the file itself
        {"notes.txt.AbC123", false},     // another program's or the user's
        {"orvane.cmp.AbC12", false},     // not the temporary pattern
        {"orvane.cmp.AbC1234", false},
        {"orvane.cmp.Ab-123", false},
        {"xorvane.cmp.AbC123", false},
        {"spec.spc.q1W2e3", false},      // spectra only where the spectrum folder is looked at
        {"spec.spc.backup", false},      // a user's copies of a spectrum, never removed
        {"spec.spc.000001", false},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(makeFile(dir.filePath(QLatin1String(c.name))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("orvane.cmp.Dir123")));
    // Held open by a living process (this one): a write still under way.
    QFile held(dir.filePath(QStringLiteral("orvane.cmp.Held12")));
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));

    const QStringList removed = RemoveStaleTemporaries(dir.path(), targets);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removed.contains(QLatin1String(c.name)), c.removed);
        EXPECT_EQ(QFile::exists(dir.filePath(QLatin1String(c.name))), !c.removed);
    }
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("orvane.cmp.Dir123"))).isDir());
    EXPECT_TRUE(QFile::exists(held.fileName()));
    EXPECT_EQ(removed.size(), 3);

    // In the folder of the last spectrum: the temporaries of spectrum files.
    const QStringList spectra = RemoveStaleTemporaries(dir.path(), {}, true);
    EXPECT_EQ(spectra, QStringList({QStringLiteral("spec.spc.q1W2e3")}));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("spec.spc.backup"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("spec.spc.000001"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("notes.txt.AbC123"))));
}

// Working folders an earlier version left in the temporary folder: empty ones and ones with
// only their working copy go; anything else, or a copy still held open, stays.
TEST(StaleTemporaries, OldWorkingFoldersGoWhenTheyHoldOnlyTheirCopy)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QDir dir(tmp.path());
    const struct {
        const char* name;
        const char* file;  // "" = empty
        bool removed;
    } cases[] = {
        {"Orvane-AbC123", "", true},
        {"Orvane-AbC124", "edit.ini", true},
        {"Orvane-AbC125", "report.txt", false},
        {"Other-AbC123", "", false},
        {"Orvane-AbC12", "", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(dir.mkdir(QLatin1String(c.name)));
        if (*c.file) {
            ASSERT_TRUE(makeFile(dir.filePath(QLatin1String(c.name) + '/' + QLatin1String(c.file))));
        }
    }
    ASSERT_TRUE(dir.mkdir(QStringLiteral("Orvane-Held12")));
    QFile held(dir.filePath(QStringLiteral("Orvane-Held12/edit.ini")));
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));

    const QStringList removed = RemoveStaleWorkFolders(tmp.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removed.contains(QLatin1String(c.name)), c.removed);
        EXPECT_EQ(dir.exists(QLatin1String(c.name)), !c.removed);
    }
    EXPECT_TRUE(QFile::exists(held.fileName()));
}

// Under a file-size limit a write that would pass it fails (and is reported as a failed
// write) instead of the signal ending the program.
TEST(FileSizeLimit, AWriteBeyondTheLimitFailsInsteadOfEndingTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("spec.spc"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        IgnoreFileSizeSignal();
        rlimit small{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            _exit(10);
        const bool written = orvane::sys::writeFileAtomic(path, QByteArray(20994, 'x'));
        _exit(written ? 11 : orvane::sys::lastWriteError() == EFBIG ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
