// The settings store: typed round trips, failing reads of missing or other-kind values,
// key opening, writes that fail loudly without damaging the file, and the autostart entry.
#include "platform/registry.h"
#include "platform/system.h"
#include "support/file_replacements.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <limits>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLockFile>
#include <QSysInfo>

using namespace orvane::registry;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray oldXdg;
    bool hadXdg = false;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setStorageFile(store());
        hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
    }
    void TearDown() override
    {
        setStorageFile(QString());
        if (hadXdg)
            qputenv("XDG_CONFIG_HOME", oldXdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString store() const { return dir.filePath("Orvane.conf"); }
    QByteArray storeBytes() const
    {
        QFile f(store());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString autostartPath() const { return dir.filePath("config/autostart/Orvane.desktop"); }
    // Runs `write` while files may grow only 200 bytes past the store's present size (room
    // for the lock file, not for the new values): true when it threw RegistryError.
    template <class Write>
    bool throwsOnAFullDisk(Write write)
    {
        rlimit old{};
        if (getrlimit(RLIMIT_FSIZE, &old) != 0)
            return false;
        rlimit small = old;
        small.rlim_cur = storeBytes().size() + 200;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
            std::signal(SIGXFSZ, oldHandler);
            return false;
        }
        bool threw = false;
        try {
            write();
        } catch (const RegistryError&) {
            threw = true;
        }
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        return threw;
    }
};

TEST_F(RegistryTest, DefaultStoreLiesInTheXdgConfigFolder)
{
    setStorageFile(QString());
    EXPECT_EQ(storageFile(), dir.filePath("config/Kestrun/Orvane.conf"));
    Registry reg;  // the first start creates the folders
    ASSERT_TRUE(reg.openKey(kProgramKey, true));
    reg.writeString("RunningPath", "/opt/orvane/");
    EXPECT_TRUE(QFile::exists(dir.filePath("config/Kestrun/Orvane.conf")));
}

TEST_F(RegistryTest, ValuesOfAllThreeKindsRoundTrip)
{
    const int ints[] = {0, 1, -50, 220, INT_MIN, INT_MAX};
    const double doubles[] = {0.0, -0.0, 0.05, 1.0 / 3.0, 79.0, -2.5e-300, 4.9e-324,
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::infinity()};
    const QString strings[] = {"", "C:\\Orvane\\", "/opt/orvane/", "a, b; c", "  blanks  ",
                               QStringLiteral("Größe €"), "two\nlines\r\n", "=[x]%41 \"q\"",
                               "@Variant(x)", "int:7"};
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(kProgramKey, true));
        int i = 0;
        for (int v : ints)
            reg.writeInteger(QString("i%1").arg(i++), v);
        i = 0;
        for (double v : doubles)
            reg.writeFloat(QString("d%1").arg(i++), v);
        i = 0;
        for (const QString& v : strings)
            reg.writeString(QString("s%1").arg(i++), v);
        reg.writeBool("Small", true);
    }
    Registry reg;
    ASSERT_TRUE(reg.openKey(kProgramKey, false));
    int i = 0;
    for (int v : ints)
        EXPECT_EQ(reg.readInteger(QString("i%1").arg(i++)), v);
    i = 0;
    for (double v : doubles)  // bit for bit, so -0.0 and the smallest subnormal count too
        EXPECT_EQ(std::bit_cast<std::uint64_t>(reg.readFloat(QString("d%1").arg(i++))),
                  std::bit_cast<std::uint64_t>(v));
    i = 0;
    for (const QString& v : strings)
        EXPECT_EQ(reg.readString(QString("s%1").arg(i++)), v);
    EXPECT_TRUE(reg.readBool("Small"));
    EXPECT_EQ(reg.readInteger("Small"), 1);  // yes/no values are integers

    reg.writeFloat("nan", std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(reg.readFloat("nan")));
}

TEST_F(RegistryTest, MissingValuesAndOtherKindsThrow)
{
    Registry reg;
    ASSERT_TRUE(reg.openKey(kProgramKey, true));
    reg.writeInteger("LeftPos", 220);
    reg.writeFloat("det0", 0.0);
    reg.writeString("RunningPath", "/opt/orvane/");

    EXPECT_THROW(reg.readInteger("SmallBarHeight"), RegistryError);
    EXPECT_THROW(reg.readFloat("det8"), RegistryError);
    EXPECT_THROW(reg.readString("Nothing"), RegistryError);
    EXPECT_THROW(reg.readFloat("LeftPos"), RegistryError);
    EXPECT_THROW(reg.readString("LeftPos"), RegistryError);
    EXPECT_THROW(reg.readInteger("det0"), RegistryError);
    EXPECT_THROW(reg.readString("det0"), RegistryError);
    EXPECT_THROW(reg.readInteger("RunningPath"), RegistryError);
    EXPECT_THROW(reg.readFloat("RunningPath"), RegistryError);
    EXPECT_THROW(reg.readBool("RunningPath"), RegistryError);
    EXPECT_EQ(reg.readInteger("LeftPos"), 220);
}

TEST_F(RegistryTest, HandEditedValuesWithoutKindFailToRead)
{
    QFile f(store());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Software/Kestrun/Orvane]\nLeftPos=220\nTopPos=int:abc\ngarbage line\n"
            "\x01\xFF\xFE=\n[broken\nLanguage=int:1\n");
    f.close();
    Registry reg;
    ASSERT_TRUE(reg.openKey(kProgramKey, false));
    EXPECT_THROW(reg.readInteger("LeftPos"), RegistryError);
    EXPECT_THROW(reg.readInteger("TopPos"), RegistryError);
    EXPECT_EQ(reg.readInteger("Language"), 1);
}

TEST_F(RegistryTest, KeysOpenAndExistAsTheRegistryDoes)
{
    Registry reg;
    EXPECT_FALSE(reg.openKey(kProgramKey, false));
    EXPECT_FALSE(reg.keyExists(kProgramKey));
    EXPECT_THROW(reg.readInteger("LeftPos"), RegistryError);  // nothing open
    EXPECT_THROW(reg.writeInteger("LeftPos", 1), RegistryError);
    EXPECT_FALSE(QFile::exists(store()));

    ASSERT_TRUE(reg.openKey(kProgramKey, true));  // an empty key exists once created
    EXPECT_TRUE(reg.keyExists(kProgramKey));
    EXPECT_TRUE(reg.keyExists("Software\\Kestrun"));
    EXPECT_TRUE(reg.valueNames().isEmpty());
    EXPECT_FALSE(reg.keyExists("Software\\Kestrun\\Other"));

    reg.writeInteger("LeftPos", 10);
    reg.writeInteger("TopPos", 20);
    Registry other;
    ASSERT_TRUE(other.openKey("\\SOFTWARE\\kestrun\\orvane\\", false));  // names ignore case
    EXPECT_TRUE(other.valueExists("leftpos"));
    EXPECT_EQ(other.readInteger("LEFTPOS"), 10);
    other.writeInteger("leftPOS", 11);  // writes the value that is there, keeps its name
    EXPECT_EQ(reg.valueNames(), QStringList({"LeftPos", "TopPos"}));
    EXPECT_EQ(reg.readInteger("LeftPos"), 11);

    EXPECT_TRUE(reg.deleteValue("LeftPos"));
    EXPECT_FALSE(reg.deleteValue("LeftPos"));
    EXPECT_FALSE(reg.valueExists("LeftPos"));
    EXPECT_TRUE(reg.deleteValue("TopPos"));
    EXPECT_TRUE(reg.keyExists(kProgramKey));  // the key stays when its values go

    reg.closeKey();
    EXPECT_FALSE(reg.valueExists("TopPos"));
    EXPECT_THROW(reg.writeString("x", "y"), RegistryError);
}

TEST_F(RegistryTest, BadValueNamesAreRefused)
{
    Registry reg;
    ASSERT_TRUE(reg.openKey(kProgramKey, true));
    EXPECT_THROW(reg.writeInteger("", 1), RegistryError);
    EXPECT_THROW(reg.writeInteger("a/b", 1), RegistryError);
    EXPECT_THROW(reg.writeInteger("a\\b", 1), RegistryError);
    EXPECT_THROW(reg.readInteger("a/b"), RegistryError);
}

TEST_F(RegistryTest, UnwritableStoreThrows)
{
    Registry reg;
    ASSERT_TRUE(reg.openKey(kProgramKey, true));
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked.conf"));
    setStorageFile(dir.filePath("blocked.conf"));  // the store path is a folder
    EXPECT_THROW(reg.writeInteger("LeftPos", 1), RegistryError);
    Registry other;
    EXPECT_FALSE(other.openKey(kProgramKey, true));
}

TEST_F(RegistryTest, FailedWriteThrowsAndKeepsTheOldFile)
{
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(kProgramKey, true));
        reg.writeString("RunningPath", "/opt/orvane/");
    }
    const QByteArray before = storeBytes();
    ASSERT_FALSE(before.isEmpty());

    Registry reg;
    ASSERT_TRUE(reg.openKey(kProgramKey, false));
    orvane::sys::setLastWriteError(0);
    EXPECT_TRUE(throwsOnAFullDisk([&] { reg.writeString("LastSpectrum", QString(2000, u'x')); }));
    EXPECT_EQ(orvane::sys::lastWriteError(), EFBIG);  // why, for the user's message
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(reg.readString("RunningPath"), "/opt/orvane/");
    EXPECT_FALSE(reg.valueExists("LastSpectrum"));
}

// Values written together reach the store in one replacement of its file, so a kill can
// only leave all of them or none; a batch that cannot be stored leaves the file and every
// old value as they were.
TEST_F(RegistryTest, ValuesWrittenTogetherAreOneReplacement)
{
    Registry reg;
    ASSERT_TRUE(reg.openKey(kProgramKey, true));
    reg.writeInteger("LeftPos", 100);
    reg.writeInteger("TopPos", 100);

    testsupport::FileReplacements replacements(store());
    ASSERT_TRUE(replacements.valid());
    replacements.take();
    reg.writeValues({{"leftpos", 1179}, {"TopPos", 512}, {"CarbonCoat", 20.5}, {"TextName", QString("a=b")}});
    const testsupport::FileReplacements::Counts counts = replacements.take();
    EXPECT_EQ(counts.renames, 1);
    EXPECT_EQ(counts.directWrites, 0);
    EXPECT_EQ(reg.readInteger("LeftPos"), 1179);
    EXPECT_EQ(reg.readInteger("TopPos"), 512);
    EXPECT_EQ(reg.readFloat("CarbonCoat"), 20.5);
    EXPECT_EQ(reg.readString("TextName"), "a=b");
    EXPECT_EQ(reg.valueNames().filter("leftpos", Qt::CaseInsensitive).size(), 1);  // its first spelling kept

    // Not stored: nothing of the batch, every old value.
    const QByteArray before = storeBytes();
    EXPECT_TRUE(throwsOnAFullDisk(
        [&] { reg.writeValues({{"LeftPos", 7}, {"TopPos", 8}, {"LastSpectrum", QString(2000, u'x')}}); }));
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(reg.readInteger("LeftPos"), 1179);
    EXPECT_EQ(reg.readInteger("TopPos"), 512);
    EXPECT_FALSE(reg.valueExists("LastSpectrum"));

    // A bad name or a closed key stores nothing either.
    EXPECT_THROW(reg.writeValues({{"LeftPos", 1}, {"a/b", 2}}), RegistryError);
    EXPECT_EQ(reg.readInteger("LeftPos"), 1179);
    Registry closed;
    EXPECT_THROW(closed.writeValues({{"LeftPos", 1}}), RegistryError);
}

// A program killed while it takes the store's lock leaves the lock file behind, often
// empty. A lock that no living process holds is stale at once; one that a process holds
// or names as a living process of this host stays.
TEST_F(RegistryTest, LocksNoLivingProcessHoldsAreStaleAtOnce)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);  // a process id that is gone now
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray own = QByteArray::number(qint64(getpid()));

    const struct {
        const char* name;
        QByteArray content;
        bool removed;
    } cases[] = {
        {"empty", "", true},
        {"garbled", "\x01\x02 not a lock", true},
        {"a process that is gone", QByteArray::number(qint64(child)) + "\norvane\n" + host + "\n", true},
        {"a living process", own + "\norvane\n" + host + "\n", false},
        {"another host's process", QByteArray::number(qint64(child)) + "\norvane\nother-host-x\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString lock = dir.filePath("case.lock");
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        EXPECT_EQ(removeDeadLock(lock), c.removed);
        EXPECT_EQ(QFile::exists(lock), !c.removed);
        QFile::remove(lock);
    }

    // Held by a living holder: it stays, and the holder still owns it.
    QLockFile held(dir.filePath("held.lock"));
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_FALSE(removeDeadLock(dir.filePath("held.lock")));
    EXPECT_TRUE(QFile::exists(dir.filePath("held.lock")));
    EXPECT_FALSE(removeDeadLock(dir.filePath("missing.lock")));
}

// A write finds the empty lock of a killed program beside the store and goes on at once
// (a lock taken over only once it is half a minute old would hold it that long).
TEST_F(RegistryTest, WriteDoesNotWaitForAnEmptyLockOfAKilledProgram)
{
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(kProgramKey, true));
        reg.writeInteger("LeftPos", 1);
    }
    QFile lock(store() + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();

    // In a child, so that a write that waits is ended by the alarm instead of holding the
    // test: the child's exit status says whether the value was stored in time.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        try {
            Registry reg;
            if (!reg.openKey(kProgramKey, false))
                _exit(2);
            reg.writeInteger("LeftPos", 2);
            _exit(reg.readInteger("LeftPos") == 2 ? 0 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the write still waited for the dead lock";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Registry reg;
    ASSERT_TRUE(reg.openKey(kProgramKey, false));
    EXPECT_EQ(reg.readInteger("LeftPos"), 2);
    EXPECT_FALSE(QFile::exists(store() + ".lock"));
}

// A lock the store cannot take makes a write fail within a few seconds, with its reason:
// a folder in the lock's place fails at once; a lock another program keeps is waited for
// once, and not again in the same run. The alarm ends a child that still waits.
TEST_F(RegistryTest, ALockThatCannotBeTakenFailsTheWriteWithItsReason)
{
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(kProgramKey, true));
        reg.writeInteger("LeftPos", 1);
    }
    const QByteArray before = storeBytes();
    const auto writesInChild = [&](int* failures) {
        const pid_t child = fork();
        if (child == 0) {
            alarm(8);
            int result = 0;
            for (int i = 0; i < 3; ++i) {
                try {
                    Registry reg;
                    reg.openKey(kProgramKey, false);
                    orvane::sys::setLastWriteError(0);
                    reg.writeInteger("LeftPos", 2 + i);
                    _exit(1);
                } catch (const RegistryError&) {
                    result = orvane::sys::lastWriteError();
                }
            }
            _exit(result == ENOLCK ? 10 : result == EWOULDBLOCK ? 11 : 12);
        }
        int status = 0;
        waitpid(child, &status, 0);
        *failures = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    };

    ASSERT_TRUE(QDir(dir.path()).mkdir("Orvane.conf.lock"));
    int result = 0;
    writesInChild(&result);
    EXPECT_EQ(result, 10) << "a folder in the lock's place";
    ASSERT_TRUE(QDir(dir.path()).rmdir("Orvane.conf.lock"));

    QLockFile held(store() + ".lock");
    ASSERT_TRUE(held.tryLock(0));
    writesInChild(&result);
    EXPECT_EQ(result, 11) << "a lock another program keeps (three writes within the alarm)";
    held.unlock();
    EXPECT_EQ(storeBytes(), before);
    EXPECT_FALSE(orvane::sys::writeErrorText(ENOLCK, false).startsWith("system error"));
    EXPECT_FALSE(orvane::sys::writeErrorText(EWOULDBLOCK, true).startsWith("Systemfehler"));
}

// A file that is not settings (here binary garbage) is set aside unchanged, the store starts
// empty, and it is read once, not again for every value; a file of settings, however hand-
// edited, stays where it is.
TEST_F(RegistryTest, AFileThatIsNotSettingsIsSetAsideAndReadOnce)
{
    QByteArray garbage(5 * 1024 * 1024, '\0');
    std::uint32_t x = 12345;
    for (char& c : garbage) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    const struct {
        const char* name;
        QByteArray content;
        bool setAside;
    } cases[] = {
        {"binary garbage", garbage, true},
        {"text of no setting", "LeftPos=220\nsome=thing\n", true},
        {"settings with a damaged line", "[Software/Kestrun/Orvane]\n\x01\xFF=\nLeftPos=int:3\n", false},
        {"empty file", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(store() + ".not-settings");
        QFile f(store());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(c.content), c.content.size());
        f.close();
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_OPEN), 0);

        Registry reg;
        const bool opened = reg.openKey(kProgramKey, false);
        for (int i = 0; i < 40; ++i)
            if (opened)
                reg.valueExists(QStringLiteral("Value%1").arg(i));
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                opens += e->len > 0 && QByteArray(e->name) == "Orvane.conf";
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        ::close(watch);
        EXPECT_LE(opens, 1);

        EXPECT_EQ(QFile::exists(store() + ".not-settings"), c.setAside);
        EXPECT_EQ(takeSetAsideFile(), c.setAside ? store() + ".not-settings" : QString());
        EXPECT_EQ(takeSetAsideFile(), QString());
        if (c.setAside) {
            QFile aside(store() + ".not-settings");
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            EXPECT_TRUE(aside.readAll() == c.content);
            EXPECT_FALSE(opened);
            // The first write starts a new store of settings alone.
            Registry fresh;
            ASSERT_TRUE(fresh.openKey(kProgramKey, true));
            fresh.writeInteger("LeftPos", 5);
            EXPECT_LT(storeBytes().size(), 200);
            EXPECT_EQ(fresh.readInteger("LeftPos"), 5);
        } else {
            EXPECT_TRUE(QFile::exists(store()));
        }
    }
    // A second file that is not settings does not take the place of the first one set aside.
    QFile earlier(store() + ".not-settings");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("LeftPos=220\nsome=thing\n");
    earlier.close();
    QFile f(store());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray("\0\0", 2));
    f.close();
    EXPECT_FALSE(Registry().keyExists(kProgramKey));
    EXPECT_EQ(takeSetAsideFile(), store() + ".not-settings-2");
    QFile first(store() + ".not-settings");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "LeftPos=220\nsome=thing\n");
}

// A settings file its user may not write fails the write with that reason, not with an
// unknown one (as root, a child acting for an unprivileged user).
TEST_F(RegistryTest, AReadOnlyStoreSaysWhyItCannotBeWritten)
{
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(kProgramKey, true));
        reg.writeInteger("LeftPos", 1);
    }
    const bool root = geteuid() == 0;
    const uid_t user = root ? 54321 : geteuid();
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(store()).constData(), user, root ? 54321 : getegid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(store()).constData(), 0444), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (setgroups(0, nullptr) != 0 || setgid(54321) != 0 || setuid(54321) != 0))
            _exit(1);
        try {
            Registry reg;
            reg.openKey(kProgramKey, false);
            orvane::sys::setLastWriteError(0);
            reg.writeInteger("LeftPos", 2);
            _exit(2);
        } catch (const RegistryError&) {
            _exit(orvane::sys::lastWriteError() == EACCES ? 0 : 3);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Registry reg;
    ASSERT_TRUE(reg.openKey(kProgramKey, false));
    EXPECT_EQ(reg.readInteger("LeftPos"), 1);
}

// A settings file that is there but cannot be read (write permission only) gives the
// defaults to read and is never written over: a write would keep only the one value written
// and lose every other setting. As root, a child acting for an unprivileged user.
TEST_F(RegistryTest, AStoreThatCannotBeReadIsNotWrittenOver)
{
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(kProgramKey, true));
        reg.writeInteger("LeftPos", 1);
        reg.writeInteger("TopPos", 7);
    }
    const bool root = geteuid() == 0;
    const uid_t user = root ? 54321 : geteuid();
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(store()).constData(), user, root ? 54321 : getegid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(store()).constData(), 0200), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (setgroups(0, nullptr) != 0 || setgid(54321) != 0 || setuid(54321) != 0))
            _exit(1);
        try {
            Registry reg;
            orvane::sys::setLastWriteError(0);
            reg.openKey(kProgramKey, true);
            if (reg.valueExists("TopPos"))
                _exit(4);  // read although the file cannot be read
            reg.writeInteger("LeftPos", 2);
            _exit(2);
        } catch (const RegistryError&) {
            _exit(orvane::sys::lastWriteError() == EACCES ? 0 : 3);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(store()).constData(), 0600), 0);
    Registry reg;
    ASSERT_TRUE(reg.openKey(kProgramKey, false));
    EXPECT_EQ(reg.readInteger("LeftPos"), 1);
    EXPECT_EQ(reg.readInteger("TopPos"), 7);
}

TEST_F(RegistryTest, AutostartEntryIsWrittenReadAndRemoved)
{
    EXPECT_EQ(autostartCommand(), "");
    EXPECT_TRUE(removeAutostart());  // nothing to remove

    ASSERT_TRUE(setAutostart("/opt/orvane/orvane"));
    EXPECT_EQ(autostartCommand(), "/opt/orvane/orvane");
    QFile f(autostartPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    f.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=/opt/orvane/orvane\n"));

    // Reserved characters: the argument goes in double quotes with '$' and '\' escaped,
    // '%' doubled, and the string escapes of the format double each backslash again.
    const QString odd = QStringLiteral("/opt/My Apps/orv$ane%1\\x/orvane");
    ASSERT_TRUE(setAutostart(odd));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\nExec=\"/opt/My Apps/orv\\\\$ane%%1\\\\\\\\x/orvane\"\n"));
    f.close();
    EXPECT_EQ(autostartCommand(), odd);

    ASSERT_TRUE(removeAutostart());
    EXPECT_FALSE(QFile::exists(autostartPath()));
    EXPECT_EQ(autostartCommand(), "");

    ASSERT_TRUE(setAutostart("/opt/orvane/orvane"));
    ASSERT_TRUE(setAutostart(""));  // an empty command removes the entry
    EXPECT_FALSE(QFile::exists(autostartPath()));
}

TEST_F(RegistryTest, HiddenAutostartEntryCountsAsNone)
{
    QDir().mkpath(dir.filePath("config/autostart"));
    QFile f(autostartPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nExec=/opt/orvane/orvane\nHidden=true\n");
    f.close();
    EXPECT_EQ(autostartCommand(), "");
}

TEST_F(RegistryTest, LogPixelsOverride)
{
    setLogPixelsOverride(120);
    EXPECT_EQ(logPixels(), 120);
    setLogPixelsOverride(0);
    EXPECT_EQ(logPixels(), 0);  // no GUI application in this test, so no screen
}

}  // namespace

namespace {

TEST_F(RegistryTest, WindowPositionsNeedBothValuesOfTheirKind)
{
    using orvane::registry::readWindowPosition;
    using orvane::registry::writeWindowPosition;
    EXPECT_FALSE(readWindowPosition(QStringLiteral("ElSelect")).has_value());  // no key yet
    ASSERT_TRUE(writeWindowPosition(QStringLiteral("ElSelect"), -5, 180));
    const auto pos = readWindowPosition(QStringLiteral("ElSelect"));
    ASSERT_TRUE(pos.has_value());
    EXPECT_EQ(pos->first, -5);
    EXPECT_EQ(pos->second, 180);

    Registry reg;
    ASSERT_TRUE(reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false));
    reg.writeString(QStringLiteral("PChart_LeftPos"), QStringLiteral("10"));
    reg.writeInteger(QStringLiteral("PChart_TopPos"), 10);
    EXPECT_FALSE(readWindowPosition(QStringLiteral("PChart")).has_value());  // a text, not an integer
    reg.writeInteger(QStringLiteral("Spect_LeftPos"), 10);
    EXPECT_FALSE(readWindowPosition(QStringLiteral("Spect")).has_value());   // top missing
}

}  // namespace
