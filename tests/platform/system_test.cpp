// Process services: tests can put their own in place, the random numbers are the standard
// Mersenne twister sequence, and nothing here blocks or crashes without a window system.
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <cerrno>
#include <csignal>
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

    // A folder without write permission (root writes anyway: not checked then).
    if (geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        setLastWriteError(0);
        EXPECT_FALSE(writeFileAtomic(path, "new"));
        EXPECT_EQ(lastWriteError(), EACCES);
        EXPECT_EQ(probeWriteFailure(path), EACCES);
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
        {EFBIG, "the file would exceed the file-size limit", "die Datei würde größer als die zulässige Dateigröße"},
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
