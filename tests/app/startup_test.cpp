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

// Checks the start-up work that needs no windows, down to the removal of leftover temporary files.
// OpenTables reaches its tables through TableAccess, so the tests can mix real dBase tables with
// scripted ones and provoke each failure. Its result carries a code, an exception flag and the
// last step reached, and ReportTableOpenFailure turns that into a message box and, where wanted, a
// restart. FakeServices records pauses and program starts instead of carrying them out, and a
// scripted responder answers the boxes. The clean-up tests work on real files in a temporary
// folder.
const QString kBr = QStringLiteral("\r");

// A table object whose behaviour the test chooses.
class ScriptedTable : public TableAccess {
public:
    // Left as they are, the flags describe a table that opens well; a test changes one of them to
    // get one particular failure.
    bool objectExists = true;
    bool throwOnOpen = false;
    bool becomesActive = true;
    bool opened = false;
    // Stays empty until OpenTables gives the table its file, which shows whether that table was
    // reached at all.
    QString name;
    void setTableName(const QString& n) override { name = n; }
    bool exists() const override { return objectExists; }
    void open() override
    {
        // Thrown before opened is set, so a table that fails this way never reports itself active.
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
    // A value inherited from the surroundings would win over the executable's folder and spoil the
    // first two checks.
    qunsetenv("ORVANE_PROGRAM_DIR");
    EXPECT_EQ(ResolveProgramDir(QStringLiteral("/opt/orvane")), QStringLiteral("/opt/orvane/"));
    // A separator that is already there is not doubled.
    EXPECT_EQ(ResolveProgramDir(QStringLiteral("/opt/orvane/")), QStringLiteral("/opt/orvane/"));
    qputenv("ORVANE_PROGRAM_DIR", "/tmp/elsewhere");
    EXPECT_EQ(ResolveProgramDir(QStringLiteral("/opt/orvane")), QStringLiteral("/tmp/elsewhere/"));
    // The environment belongs to the whole process, so the override would otherwise reach later
    // tests.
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
    // 8 is the last step, the check that the second table is active.
    EXPECT_EQ(r.step, 8);
    EXPECT_TRUE(t1.active());
    EXPECT_TRUE(t2.active());
    EXPECT_EQ(t1.tableName(), folder.path("EdxData1.DBF"));
    EXPECT_EQ(t2.tableName(), folder.path("EdxData2.DBF"));
    // Only recorded by the services, so the test does not wait.
    EXPECT_EQ(services.pauses, (std::vector<int>{500, 500}));
    EXPECT_EQ(t1.recordCount(), 93);

    dbase::Table p1, p2;
    DbaseTableAccess b1(p1), b2(p2);
    // Drops the pauses of the first run; the same services object is still in use.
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
    // The working folder is shared by the whole process, so it is put back before the check, and
    // before the temporary folder is deleted.
    QDir::setCurrent(old);
    EXPECT_EQ(r.code, 0);
}

TEST_F(StartupTest, EachFailureGivesItsCodeAndStep)
{
    // The steps run in the same order for both tables, the second four higher: file present (1 and
    // 5), object present (6 for the second), opening (3 and 7), active afterwards (4 and 8). The
    // codes go by kind of failure instead, with the odd ones for the first table and the even ones
    // for the second.
    FakeServices services;
    {
        SCOPED_TRACE("first table missing: the second is not tried");
        ProgramFolder folder;
        QFile::remove(folder.path("EdxData1.DBF"));
        dbase::Table t1;
        // Scripted so that its empty name can prove that the second table was never touched.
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
        // The file is there, so the presence check passes. Opening it raises no exception but
        // leaves the table inactive, and that gives code 3.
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
        // A good start also ends at step 8, so the step alone does not tell success from failure;
        // the code does.
        EXPECT_EQ(r.step, 8);
    }
    // Shared by the blocks below. Both table files are present here, so only the scripted objects
    // can fail.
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
        // The global keeps the step as well, so it is still known after the result object has
        // gone.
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
    // The layout is path, empty line, English sentence, empty line, German sentence, with a
    // carriage return as the line break.
    for (const auto& c : cases)
        EXPECT_EQ(TableOpenMessage(c.code, dir), c.path + kBr + kBr + c.en + kBr + kBr + c.de)
            << "code " << c.code;
    // Code 0 is success and has no text.
    EXPECT_TRUE(TableOpenMessage(0, dir).isEmpty());
}

TEST_F(StartupTest, CodeFailureShowsPlainMessageAndEnds)
{
    ProgramFolder folder;
    FakeServices services;
    dialogs::ScriptedResponder responder;
    // Built by hand, because the report depends on the result and the folder; the tables
    // themselves are intact.
    TableOpenResult r;
    r.code = 2;
    // True means that the program has to end. The exception case below returns it for either
    // answer.
    EXPECT_TRUE(ReportTableOpenFailure(r, folder.dir()));
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].buttons, dialogs::Buttons::Ok);
    EXPECT_TRUE(responder.shown()[0].text.startsWith(folder.path("EdxData2.DBF") + kBr));
    EXPECT_TRUE(services.starts.empty());
}

TEST_F(StartupTest, DataErrorZeroAsksOkToRestartCancelToEnd)
{
    ProgramFolder folder;
    // Puts a file at the path that the restart is expected to name.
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
    // The step appears in the text as the number after flag#.
    r.step = 3;
    {
        FakeServices services;
        dialogs::ScriptedResponder responder;
        // Queued before the call, since the box is answered while the report is running.
        responder.push(dialogs::Answer::Ok);
        EXPECT_TRUE(ReportTableOpenFailure(r, folder.dir()));
        ASSERT_EQ(responder.shown().size(), 1u);
        const auto& box = responder.shown()[0];
        EXPECT_EQ(box.text, expected);
        EXPECT_EQ(box.title, QStringLiteral("Warning (Orvane)"));
        EXPECT_EQ(box.buttons, dialogs::Buttons::OkCancel);
        // One pause goes with the restart; after Cancel there is neither a pause nor a start.
        EXPECT_EQ(services.pauses, std::vector<int>{1000});
        ASSERT_EQ(services.starts.size(), 1u);
        EXPECT_EQ(services.starts[0].program, folder.path(ExecutableName()));
        // The working folder is passed without its trailing separator, while folder.dir() has one.
        EXPECT_EQ(services.starts[0].workingDir + QLatin1Char('/'), folder.dir());
    }
    {
        FakeServices services;
        dialogs::ScriptedResponder responder;
        responder.push(dialogs::Answer::Cancel);
        // Cancel ends the program as well; what it leaves out is the new start.
        EXPECT_TRUE(ReportTableOpenFailure(r, folder.dir()));
        EXPECT_TRUE(services.starts.empty());
        EXPECT_TRUE(services.pauses.empty());
    }
}

TEST_F(StartupTest, ScreenScaleFollowsTheLogicalResolution)
{
    // The scale is the resolution divided by 96 and never below 1: 120 / 96 = 1.25 and 596 * 1.25
    // = 745. For 72 the quotient 0.75 is raised to 1, so the width stays 596.
    const struct {
        int dpi;
        float scale;
        int width;
    } cases[] = {{96, 1.0f, 596}, {120, 1.25f, 745}, {144, 1.5f, 894}, {72, 1.0f, 596}};
    for (const auto& c : cases) {
        // Each resolution starts from reset globals, so a scale from the case before cannot carry
        // over.
        apptest::ResetProgramState();
        registry::setLogPixelsOverride(c.dpi);
        ApplyScreenScale();
        EXPECT_FLOAT_EQ(ScreenScale, c.scale) << c.dpi;
        EXPECT_EQ(MainWindowWidth(), c.width) << c.dpi;
        EXPECT_EQ(CompactWidth, c.width) << c.dpi;
    }
    // The override is not part of one test's state, so it is taken back for the tests that follow.
    registry::setLogPixelsOverride(0);
}

namespace {

bool makeFile(const QString& path, const QByteArray& bytes = "x")
{
    // An existing file is truncated. The result is true only if the file opened and the write took
    // all the bytes, which lets callers assert the whole set-up in one go.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// The start's clean-up removes what a write killed half-way left behind, and nothing else:
// beside every file it looks at, the names users give their copies stay, and so do
// temporaries of the form earlier versions used. Only the program's own temporaries go
// (regular files of this user, with no other name, that no process holds open).
class StartCleanUp : public ::testing::Test {
protected:
    // Holds all folders of the test and is deleted with the fixture, together with anything a test
    // leaves in it.
    QTemporaryDir root;
    QString program, config, settings, exports, temp;
    QByteArray oldTmp;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir r(root.path());
        for (const char* sub : {"program", "config", "export", "tmp"})
            ASSERT_TRUE(r.mkdir(QLatin1String(sub)));
        // The program folder carries a trailing separator, as ResolveProgramDir returns it.
        program = r.filePath("program") + '/';
        config = r.filePath("config");
        settings = r.filePath("config/Orvane.conf");
        exports = r.filePath("export");
        temp = r.filePath("tmp");
        // Points the store into the test's config folder, which also makes that folder one of
        // those the clean-up looks at.
        registry::setStorageFile(settings);
        oldTmp = qgetenv("TMPDIR");
        // Moves the system's temporary folder into the test, so that the users' folders placed
        // there are the ones a search would meet.
        qputenv("TMPDIR", QFile::encodeName(temp));
    }
    void TearDown() override
    {
        registry::setStorageFile(QString());
        // qgetenv gives an empty array both for an unset variable and for an empty one, so both
        // end up unset.
        if (oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    }
    void setLastSpectrum(const QString& value)
    {
        // The folder of this stored path is the third place the clean-up looks at, beside the
        // program's and the settings' own.
        registry::Registry reg;
        ASSERT_TRUE(reg.openKey(QLatin1String(registry::kProgramKey), true));
        reg.writeString(QStringLiteral("LastSpectrum"), value);
    }
    // Every file under `folder`, with its path below it.
    static QStringList files(const QString& folder)
    {
        QStringList all;
        const QDir d(folder);
        // Hidden is needed because the names under test begin with a dot; System makes Qt list
        // links whose target is gone as well.
        for (const QFileInfo& fi : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot)) {
            all << fi.fileName();
            // Links to folders are listed but not entered, so a link pointing upwards cannot make
            // this run for ever.
            if (fi.isDir() && !fi.isSymLink())
                for (const QString& sub : files(fi.filePath()))
                    all << fi.fileName() + '/' + sub;
        }
        all.sort();
        return all;
    }
};

TEST_F(StartCleanUp, UsersFilesBesideEveryFileItLooksAtStay)
{
    // Brings the export folder into the clean-up; without it the users' names placed there would
    // not be put to the test.
    setLastSpectrum(QDir(exports).filePath(QStringLiteral("spectrum.spc")));
    const struct {
        QString folder;
        const char* name;
    } users[] = {
        {program, "orvane.cmp.backup"},        {program, "orvane.cmp.BACKUP"},
        {program, "orvane.cmp.123456"},        {program, "orvane.cmp.v2copy"},
        {program, "composer.ini.backup"},      {program, "composer.ini.2024v1"},
        {program, "OrvaneData3.dat.orig01"},   {program, "pse.bmp.backup"},
        {program, "orvane.ctr.backup"},        {program, "orvane.cmp.AbC123"},
        {program, ".orvane-tmp"},              {program, ".orvane-abcdefgh1234.tmp"},
        {program, ".orvane-ABCDEFGH1234.tmp"}, {program, ".orvane-abcdefgh1234.tmp.keep"},
        {config, "Orvane.conf.backup"}, {config, "Orvane.conf.123456"},
        {config, "Orvane.conf.q1W2e3"},
        {exports, "spectrum.spc.BACKUP"},      {exports, "spectrum.spc.Backup"},
        {exports, "spectrum.spc.ORIGIN"},      {exports, "spectrum.spc.Run001"},
        {exports, "Probe.SPC.FINAL1"},         {exports, "last.spc.Copy01"},
        {exports, "spec.spc.q1W2e3"},
        {temp, "Orvane-backup/edit.ini"},      {temp, "Orvane-AbC123/edit.ini"},
        {temp, "Orvane-Empty1/"},
    };
    for (const auto& u : users) {
        const QString path = QDir(u.folder).filePath(QLatin1String(u.name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        // A name with a trailing slash stands for an empty folder, which mkpath has already made.
        if (!path.endsWith('/')) {
            ASSERT_TRUE(makeFile(path, "user's data"));
        }
    }
    // Left behind by writes of this program that were killed: one in each folder.
    const QStringList folders{program, config, exports};
    // These three are the only files that may disappear, one for each folder looked at.
    for (const QString& f : folders)
        ASSERT_TRUE(makeFile(QDir(f).filePath(sys::temporaryNameForTests()), "half"));
    // Of the temporaries' form, but not left by a write: a folder, a file with another name,
    // a link, one still held open by a living process.
    const QString folderOfForm = QDir(program).filePath(sys::temporaryNameForTests());
    ASSERT_TRUE(QDir().mkdir(folderOfForm));
    const QString linked = QDir(program).filePath(sys::temporaryNameForTests());
    ASSERT_TRUE(makeFile(linked));
    // The second name raises the link count to 2. It lies in the export folder, so the file is
    // also reachable under a name the user could have given it.
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                     QFile::encodeName(QDir(exports).filePath("hard-linked.spc")).constData()), 0);
    const QString symlink = QDir(program).filePath(sys::temporaryNameForTests());
    ASSERT_TRUE(QFile::link(QDir(exports).filePath("hard-linked.spc"), symlink));
    QFile held(QDir(exports).filePath(sys::temporaryNameForTests()));
    // The object lives until the end of the test, so the file stays open during the clean-up;
    // closed earlier, it would count as a leftover.
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    // Another user's, in a folder both write to (only root can make one).
    const QString others = QDir(program).filePath(sys::temporaryNameForTests());
    // Changing a file's owner needs root, so for other users this file is not made and the check
    // further down expects it to be absent.
    if (geteuid() == 0) {
        ASSERT_TRUE(makeFile(others));
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 54321, 54321), 0);
    }

    QStringList before;
    for (const QString& f : {program, config, exports, temp})
        before << files(f);
    const QStringList removed = RemoveStaleTemporariesAtStart(program);

    // Together with the name check after it, this shows that one leftover went for each folder and
    // that everything removed had the program's own form.
    EXPECT_EQ(removed.size(), folders.size()) << removed.join(u' ').toStdString();
    for (const QString& path : removed)
        EXPECT_TRUE(sys::isTemporaryName(QFileInfo(path).fileName())) << path.toStdString();
    for (const auto& u : users) {
        const QString path = QDir(u.folder).filePath(QLatin1String(u.name));
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_TRUE(QFileInfo(folderOfForm).isDir());
    EXPECT_TRUE(QFile::exists(linked));
    EXPECT_TRUE(QFileInfo(symlink).isSymLink());
    EXPECT_TRUE(QFile::exists(held.fileName()));
    // The file must exist exactly when it was made, that is when the test runs as root.
    EXPECT_EQ(QFile::exists(others), geteuid() == 0);
    // Searches the same folders once more from the other side: no regular file with a temporary's
    // name may remain, apart from the linked one, the one held open and the other user's.
    for (const QString& f : folders)
        for (const QString& name : files(f))
            EXPECT_FALSE(sys::isTemporaryName(name) && QFileInfo(QDir(f).filePath(name)).isFile()
                         && !QFileInfo(QDir(f).filePath(name)).isSymLink()
                         && QDir(f).filePath(name) != linked && QDir(f).filePath(name) != held.fileName()
                         && QDir(f).filePath(name) != others)
                << name.toStdString();
}

// Only folders given with their full path are looked at: a last spectrum stored without
// its folder, or an empty one, stands for no folder, not for wherever the program started.
TEST_F(StartCleanUp, FoldersGivenWithoutTheirPathAreNotLookedAt)
{
    const QString cwd = QDir::currentPath();
    // Becomes the working folder, so a relative path that was followed after all would lead to the
    // leftover made in it.
    QTemporaryDir startedIn;
    ASSERT_TRUE(startedIn.isValid());
    ASSERT_TRUE(QDir::setCurrent(startedIn.path()));
    const QString leftover = QDir(startedIn.path()).filePath(sys::temporaryNameForTests());
    ASSERT_TRUE(makeFile(leftover));
    const struct {
        const char* lastSpectrum;
        const char* programDir;
    } cases[] = {
        {"x.spc", "."},
        {"", ""},
        {"sub/../x.spc", "./"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastSpectrum);
        setLastSpectrum(QLatin1String(c.lastSpectrum));
        const QStringList folders = StartFoldersToClean(QLatin1String(c.programDir));
        // Only the settings' folder remains, because it comes from the store's full path and not
        // from either of the two values under test.
        EXPECT_EQ(folders, QStringList{config});
        EXPECT_TRUE(RemoveStaleTemporariesAtStart(QLatin1String(c.programDir)).isEmpty());
        // The removal itself also turns down a folder without its full path, and does not rely on
        // the list having been filtered before.
        EXPECT_TRUE(RemoveStaleTemporaries(QLatin1String(c.programDir)).isEmpty());
        EXPECT_TRUE(QFile::exists(leftover));
    }
    // Leaves the temporary folder before it is deleted at the end of the test.
    ASSERT_TRUE(QDir::setCurrent(cwd));
}

// Under a file-size limit a write that would pass it fails (and is reported as a failed
// write) instead of the signal ending the program.
TEST(FileSizeLimit, AWriteBeyondTheLimitFailsInsteadOfEndingTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("spec.spc"));
    // A child process takes the limit and the ignored signal, so that neither stays in force for
    // the test program and its later tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends a process that writes past the limit. Ignored, it lets the write
        // return EFBIG instead.
        IgnoreFileSizeSignal();
        // 1000 bytes against the 20994 written below, so the write is sure to pass the limit.
        rlimit small{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            _exit(10);
        const bool written = orvane::sys::writeFileAtomic(path, QByteArray(20994, 'x'));
        // The exit code carries the outcome: 0 for a write that failed with EFBIG, 11 for one
        // reported as done, 12 for another error, 10 above if no limit could be set. _exit skips
        // the exit handlers and output buffers copied from the parent.
        _exit(written ? 11 : orvane::sys::lastWriteError() == EFBIG ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked before the exit code, which has a meaning only if the child ended by itself.
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(QFile::exists(path));
    // Hidden entries are listed too, so a half-written temporary beside the missing target would
    // be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
