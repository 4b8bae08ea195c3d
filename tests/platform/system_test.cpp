// Process services: tests can put their own in place, the random numbers are the standard
// Mersenne twister sequence, and nothing here blocks or crashes without a window system.
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvane::sys;

namespace {

class RecordingServices : public Services {
public:
    std::vector<int> pauses;
    int pumps = 0;
    void pause(int ms) override { pauses.push_back(ms); }
    void processMessages() override { ++pumps; }
};

TEST(System, InstalledServicesReceiveTheCallsUntilRemoved)
{
    Services& real = services();
    RecordingServices fake;
    setServices(&fake);
    EXPECT_EQ(&services(), &fake);
    pause(3000);
    pause(500);
    processMessages();
    EXPECT_EQ(fake.pauses, std::vector<int>({3000, 500}));
    EXPECT_EQ(fake.pumps, 1);
    setServices(nullptr);
    EXPECT_EQ(&services(), &real);
}

TEST(System, SeededRandomNumbersAreTheStandardSequence)
{
    Services s;
    // The C++ standard fixes the 10000th output of a default-seeded mt19937: 4123659995.
    // With n = 2^30 no value is rejected, so the 10000th number is that output mod 2^30.
    s.seedRandom(5489);
    int v = 0;
    for (int i = 0; i < 10000; ++i)
        v = s.random(1 << 30);
    EXPECT_EQ(v, 4123659995u % (1u << 30));

    std::vector<int> first;
    std::vector<double> firstUnit;
    s.seedRandom(12345);
    for (int i = 0; i < 50; ++i) {
        first.push_back(s.random(6));
        firstUnit.push_back(s.randomUnit());
    }
    s.seedRandom(12345);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(s.random(6), first[i]);
        EXPECT_EQ(s.randomUnit(), firstUnit[i]);
    }
}

TEST(System, RandomNumbersStayInTheirRange)
{
    Services s;
    s.seedRandom(1);
    EXPECT_EQ(s.random(0), 0);
    EXPECT_EQ(s.random(-5), 0);
    for (int i = 0; i < 10000; ++i) {
        const int r = s.random(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        EXPECT_EQ(s.random(1), 0);
        const double u = s.randomUnit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    const int big = s.random(2147483647);
    EXPECT_GE(big, 0);
}

TEST(System, RealServicesWorkWithoutAnApplication)
{
    Services& s = services();
    s.pause(0);          // lets messages through once; returns at once
    s.processMessages();
    s.beep();            // no window system: silent
    const auto t1 = s.tickCount();
    const auto t2 = s.tickCount();
    EXPECT_GE(t2, t1);
    EXPECT_TRUE(s.now().isValid());
    EXPECT_FALSE(s.openUrl("https://example.org/"));  // no desktop to hand it to
    EXPECT_FALSE(s.openUrl(""));
}

TEST(System, StartingAProgramThatIsNotThereFails)
{
    QTemporaryDir dir;
    EXPECT_FALSE(services().startProgram("", dir.path(), {}));
    EXPECT_FALSE(services().startProgram(dir.filePath("Orvane.exe"), dir.path(),
                                         {"ORVANE_PROGRAM_DIR=" + dir.path()}));
}

TEST(System, AtomicWriteReplacesCompletelyOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("OrvaneData3.dat");
    ASSERT_TRUE(writeFileAtomic(path, "first"));
    ASSERT_TRUE(writeFileAtomic(path, "second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "second");
    EXPECT_FALSE(writeFileAtomic(dir.filePath("missing/x.dat"), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.dat"));
    EXPECT_FALSE(writeFileAtomic(dir.filePath("folder.dat"), "x"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"OrvaneData3.dat"}));
}

// A write that fails tells why (lastWriteError), leaves the old file as it was and no
// temporary beside it, whatever stopped it: a full disk, the file-size limit, a folder that
// cannot be written or is missing, a folder in the way.
TEST(System, FailedWritesSayWhyAndKeepTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("orvane.cmp");
    ASSERT_TRUE(writeFileAtomic(path, "old"));
    const auto unchanged = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "old"
               && QDir(dir.path()).entryList(QDir::Files | QDir::Hidden) == QStringList({"orvane.cmp"});
    };

    // A full disk, as the platform layer's test hook gives it.
    setWriteFailureForTests(ENOSPC);
    EXPECT_FALSE(writeFileAtomic(path, "new"));
    setWriteFailureForTests(0);
    EXPECT_EQ(lastWriteError(), ENOSPC);
    EXPECT_TRUE(unchanged());

    // The file-size limit, in a child process: the write fails with EFBIG instead of the
    // signal ending the process (the program ignores SIGXFSZ at its start).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{100, 100};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            _exit(10);
        const bool written = writeFileAtomic(path, QByteArray(5000, 'x'));
        _exit(written ? 11 : lastWriteError() == EFBIG ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(unchanged());

    const struct {
        const char* name;
        QString target;
        int error;
    } cases[] = {
        {"folder missing", dir.filePath("missing/x.dat"), ENOENT},
        {"folder in the way", dir.filePath("sub"), EISDIR},
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setLastWriteError(0);
        EXPECT_FALSE(writeFileAtomic(c.target, "x"));
        EXPECT_EQ(lastWriteError(), c.error);
        EXPECT_EQ(probeWriteFailure(c.target), c.error);
    }

    // A folder without write permission takes no new file (root writes anyway: not checked
    // then; a file already in it that may be written is written in place, see below).
    if (geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        setLastWriteError(0);
        EXPECT_FALSE(writeFileAtomic(dir.filePath("new.cmp"), "new"));
        EXPECT_EQ(lastWriteError(), EACCES);
        EXPECT_EQ(probeWriteFailure(dir.filePath("new.cmp")), EACCES);
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(dir.path()).rmdir("sub");
        EXPECT_TRUE(unchanged());
    }
}

// A replaced file keeps its permissions, and a link is followed to the file it names.
TEST(System, AtomicWriteKeepsPermissionsAndFollowsLinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("composer.ini");
    ASSERT_TRUE(writeFileAtomic(path, "a"));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QFileDevice::Permissions before = QFile::permissions(path);
    ASSERT_FALSE(before & QFileDevice::ReadOther);
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.ini")));
    ASSERT_TRUE(writeFileAtomic(dir.filePath("link.ini"), "b"));
    EXPECT_TRUE(QFileInfo(dir.filePath("link.ini")).isSymLink());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "b");
    EXPECT_EQ(QFile::permissions(path), before);
}

// A write made by a process of user `uid`, as a user of the program makes it: when the test
// runs as root, a child drops to that user first. The exit code: 0 when written, else
// lastWriteError() (255 when that is 0).
int writeAs(uid_t uid, gid_t gid, const QString& path, const QByteArray& data)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(254);
        if (writeFileAtomic(path, data))
            _exit(0);
        _exit(lastWriteError() != 0 ? lastWriteError() : 255);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A file is replaced only where its user could write it; what cannot be replaced without
// changing what the file is (further names, a folder that takes no new file) is written in
// place; pipes and loops of links are refused with their reason. Each case as a user of the
// program meets it (as root, the test acts for an unprivileged user in a child process).
TEST(System, AWriteReplacesOnlyWhatItsUserMayWriteAndKeepsWhatTheFileIs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bool root = geteuid() == 0;
    const uid_t user = root ? 54321 : geteuid();
    const gid_t group = root ? 54321 : getegid();
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);  // shared, without the sticky bit
    const auto own = [&](const QString& path, mode_t mode) {
        const QByteArray p = QFile::encodeName(path);
        return ::chown(p.constData(), user, group) == 0 && ::chmod(p.constData(), mode) == 0;
    };
    const auto make = [&](const QString& name, mode_t mode) {
        const QString path = dir.filePath(name);
        return writeFileAtomic(path, "old") && own(path, mode) ? path : QString();
    };

    const struct Case {
        const char* name;
        std::function<QString()> setUp;   // the path written; "" when the case cannot be set up
        int result;                       // 0 written, else the reason
        std::function<void(const QString&)> check;
    } cases[] = {
        {"own read-only file",
         [&] { return make("readonly.spc", 0444); }, EACCES,
         [&](const QString& p) { EXPECT_EQ(contentOf(p), "old"); }},
        {"another user's file in a shared folder",
         [&] {
             if (!root)
                 return QString();  // no other user's file can be made without root
             const QString p = dir.filePath("others.spc");
             return writeFileAtomic(p, "old") && ::chmod(QFile::encodeName(p).constData(), 0644) == 0 ? p : QString();
         },
         EACCES,
         [&](const QString& p) {
             EXPECT_EQ(contentOf(p), "old");
             EXPECT_EQ(QFileInfo(p).ownerId(), 0u);
         }},
        {"writable file in a read-only folder",
         [&] {
             const QString sub = dir.filePath("readonly-folder");
             if (!QDir().mkdir(sub) || !own(sub, 0755))
                 return QString();
             const QString p = sub + "/spec.spc";
             if (!writeFileAtomic(p, "old") || !own(p, 0644) || !own(sub, 0555))
                 return QString();
             return p;
         },
         0,
         [&](const QString& p) {
             EXPECT_EQ(contentOf(p), "new content");
             EXPECT_EQ(QDir(QFileInfo(p).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"spec.spc"});
         }},
        {"file with a second name",
         [&] {
             const QString p = make("linked.spc", 0644);
             return !p.isEmpty() && ::link(QFile::encodeName(p).constData(),
                                           QFile::encodeName(dir.filePath("second-name.spc")).constData()) == 0
                        ? p : QString();
         },
         0,
         [&](const QString& p) {
             EXPECT_EQ(contentOf(p), "new content");
             EXPECT_EQ(contentOf(dir.filePath("second-name.spc")), "new content");
         }},
        {"pipe",
         [&] {
             const QString p = dir.filePath("pipe.spc");
             return ::mkfifo(QFile::encodeName(p).constData(), 0666) == 0 && own(p, 0666) ? p : QString();
         },
         kNotAFile,
         [&](const QString& p) {
             struct stat st {};
             EXPECT_EQ(::lstat(QFile::encodeName(p).constData(), &st), 0);
             EXPECT_TRUE(S_ISFIFO(st.st_mode));
         }},
        {"loop of links",
         [&] {
             const QString a = dir.filePath("loop-a.spc"), b = dir.filePath("loop-b.spc");
             return QFile::link(b, a) && QFile::link(a, b) ? a : QString();
         },
         ELOOP,
         [&](const QString& p) {
             EXPECT_TRUE(QFileInfo(p).isSymLink());
             EXPECT_TRUE(QFileInfo(dir.filePath("loop-b.spc")).isSymLink());
         }},
        {"file with extended attributes",
         [&] {
             const QString p = make("noted.spc", 0640);
             if (p.isEmpty() || ::setxattr(QFile::encodeName(p).constData(), "user.note", "probe 7", 7, 0) != 0) {
                 std::printf("  (extended attributes not supported here: %s)\n", std::strerror(errno));
                 return QString();
             }
             return p;
         },
         0,
         [&](const QString& p) {
             EXPECT_EQ(contentOf(p), "new content");
             char value[16] = {};
             EXPECT_EQ(::getxattr(QFile::encodeName(p).constData(), "user.note", value, sizeof value), 7);
             EXPECT_STREQ(value, "probe 7");
             EXPECT_EQ(QFile::permissions(p), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadUser | QFileDevice::WriteUser
                                                  | QFileDevice::ReadGroup);
         }},
        {"new file with a name of 255 bytes",
         [&] { return dir.filePath(QString(251, u'n') + ".spc"); }, 0,
         [&](const QString& p) { EXPECT_EQ(contentOf(p), "new content"); }},
        {"file with a name of 255 bytes",
         [&] { return make(QString(251, u'o') + ".spc", 0644); }, 0,
         [&](const QString& p) { EXPECT_EQ(contentOf(p), "new content"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.setUp();
        if (path.isEmpty()) {
            std::printf("  %s: not set up here (%s)\n", c.name, root ? "setup failed" : "needs root");
            EXPECT_FALSE(root && std::string(c.name) != "file with extended attributes");
            continue;
        }
        EXPECT_EQ(writeAs(user, group, path, "new content"), c.result);
        c.check(path);
    }
    // No temporary is left anywhere.
    for (const QString& f : {dir.path(), dir.filePath("readonly-folder")})
        for (const QString& name : QDir(f).entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
            EXPECT_FALSE(isTemporaryName(name)) << name.toStdString();
    ::chmod(QFile::encodeName(dir.filePath("readonly-folder")).constData(), 0755);
}

// A file the program's user writes as root keeps its owner, group and permissions.
TEST(System, AFileWrittenAsRootKeepsItsOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can write another user's file";
    QTemporaryDir dir;
    const QString path = dir.filePath("spectrum.spc");
    ASSERT_TRUE(writeFileAtomic(path, "old"));
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::chown(native.constData(), 54321, 54322), 0);
    ASSERT_EQ(::chmod(native.constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomic(path, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 54321u);
    EXPECT_EQ(st.st_gid, 54322u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(contentOf(path), "new");
}

// The temporaries have a form of their own: one made by a write is recognised, names a user
// gives a copy (however near) are not.
TEST(System, OnlyTheProgramsOwnTemporariesAreRecognised)
{
    const QString made = temporaryNameForTests();
    EXPECT_TRUE(isTemporaryName(made));
    EXPECT_EQ(QFile::encodeName(made).size(), 24);
    QString wrongCheck = made;
    wrongCheck[16] = wrongCheck[16] == u'a' ? u'b' : u'a';
    for (const QString& name : {wrongCheck, made.toUpper(), made + ".bak", "x" + made, made.mid(1),
                                QStringLiteral("orvane.cmp.AbC123"), QStringLiteral(".orvane-abcdefgh1234.tmp"),
                                QStringLiteral("spectrum.spc.orvane-tmp"), QString()})
        EXPECT_FALSE(isTemporaryName(name)) << name.toStdString();
}

// Each reason reads as what stopped the write, in the user's language.
TEST(System, WriteErrorsReadAsTheirReason)
{
    const struct {
        int error;
        const char* english;
        const char* german;
    } cases[] = {
        {ENOSPC, "no space is left on the disk", "kein Platz mehr auf dem Datenträger"},
        {EDQUOT, "no space is left on the disk", "kein Platz mehr auf dem Datenträger"},
        {EFBIG, "the file would exceed the file-size limit", "die Datei würde größer als die zulässige Dateigröße werden"},
        {EACCES, "no permission to write to this folder or file", "keine Schreibberechtigung für diesen Ordner oder diese Datei"},
        {EROFS, "the disk is read-only", "der Datenträger ist schreibgeschützt"},
        {ENOENT, "the folder does not exist", "der Ordner existiert nicht"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writeErrorText(c.error, false), QString::fromUtf8(c.english)) << c.error;
        EXPECT_EQ(writeErrorText(c.error, true), QString::fromUtf8(c.german)) << c.error;
    }
}

}  // namespace
