// The real process services, and the switch that lets tests put their own in place.
#include "platform/system.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvane::sys {

namespace {

Services*& installed()
{
    static Services* s = nullptr;
    return s;
}

Services& realServices()
{
    static Services s;
    return s;
}

std::uint32_t clockSeed()
{
    const auto t = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(t) ^ static_cast<std::uint32_t>(t >> 32);
}

}  // namespace

Services::Services() : rng_(clockSeed()) {}

void Services::pause(int ms)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (ms <= 0) {
        processMessages();
        return;
    }
    if (!app) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // A local event loop keeps paints and timers going. User input is held back as it is
    // while the program sleeps, so a click cannot start a second action in the middle of
    // the one that paused.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void Services::processMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void Services::beep()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

QDateTime Services::now()
{
    return QDateTime::currentDateTime();
}

std::int64_t Services::tickCount()
{
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}

void Services::seedRandom(std::uint32_t seed)
{
    rng_.seed(seed);
}

int Services::random(int n)
{
    if (n <= 0)
        return 0;
    // Rejection sampling instead of a std:: distribution: the distributions differ between
    // standard libraries, and a seeded sequence must be the same everywhere.
    const std::uint32_t range = static_cast<std::uint32_t>(n);
    const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % range + 1) % range;
    std::uint32_t r;
    do {
        r = static_cast<std::uint32_t>(rng_());
    } while (r > limit);
    return static_cast<int>(r % range);
}

double Services::randomUnit()
{
    // 53 random bits: every double of the form k / 2^53, never 1.
    const std::uint64_t a = static_cast<std::uint32_t>(rng_()) >> 5;
    const std::uint64_t b = static_cast<std::uint32_t>(rng_()) >> 6;
    return static_cast<double>((a << 26) | b) / 9007199254740992.0;
}

bool Services::startProgram(const QString& program, const QString& workingDir,
                            const QStringList& extraEnv)
{
    if (program.isEmpty())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnv) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq > 0)
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    process.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    return process.startDetached();
}

bool Services::openUrl(const QString& urlOrPath)
{
    if (urlOrPath.trimmed().isEmpty())
        return false;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QUrl url = QUrl::fromUserInput(urlOrPath, QString(), QUrl::AssumeLocalFile);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

namespace {

int& lastError()
{
    static int error = 0;
    return error;
}

int& injectedFailure()
{
    static int error = 0;
    return error;
}

// The file a write of `path` replaces: a symbolic link's target (followed as far as it
// goes, even to a file that does not exist yet).
QString writeTarget(const QString& path)
{
    QFileInfo info(path);
    int depth = 128;
    while (--depth > 0 && info.isSymLink())
        info.setFile(info.symLinkTarget());
    return depth > 0 ? info.filePath() : path;
}

mode_t newFileMode()
{
    // The umask can only be read by setting it; put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// Returns false with errno set.
bool writeAll(int fd, const char* p, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(std::min<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= n;
    }
    return true;
}

}  // namespace

bool writeFileAtomic(const QString& path, const QByteArray& data)
{
    if (injectedFailure() != 0) {
        lastError() = injectedFailure();
        return false;
    }
    if (path.isEmpty()) {
        lastError() = ENOENT;
        return false;
    }
    const QString target = writeTarget(path);
    const QByteArray native = QFile::encodeName(target);
    struct stat old {};
    const bool exists = ::stat(native.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        lastError() = EISDIR;
        return false;
    }
    QByteArray temp = native + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        lastError() = errno;
        return false;
    }
    int error = 0;
    if (::fchmod(fd, exists ? (old.st_mode & 07777) : newFileMode()) != 0 && !exists)
        error = errno;
    if (error == 0 && !writeAll(fd, data.constData(), data.size()))
        error = errno;
    // A full disk may show only when the data reach it.
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), native.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        lastError() = error;
        return false;
    }
    return true;
}

int lastWriteError() { return lastError(); }
void setLastWriteError(int error) { lastError() = error; }
void setWriteFailureForTests(int error) { injectedFailure() = error; }

int probeWriteFailure(const QString& path)
{
    const QFileInfo info(writeTarget(path));
    if (info.isDir())
        return EISDIR;
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (::access(folder.constData(), W_OK) != 0)
        return errno;  // EACCES, EROFS
    struct statvfs fs {};
    if (::statvfs(folder.constData(), &fs) == 0 && fs.f_bavail == 0)
        return ENOSPC;
    return 0;
}

QString writeErrorText(int error, bool german)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return german ? QStringLiteral("kein Platz mehr auf dem Datenträger")
                      : QStringLiteral("no space is left on the disk");
    case EFBIG:
        return german ? QStringLiteral("die Datei würde größer als die zulässige Dateigröße")
                      : QStringLiteral("the file would exceed the file-size limit");
    case EACCES:
    case EPERM:
        return german ? QStringLiteral("keine Schreibberechtigung für diesen Ordner oder diese Datei")
                      : QStringLiteral("no permission to write to this folder or file");
    case EROFS:
        return german ? QStringLiteral("der Datenträger ist schreibgeschützt")
                      : QStringLiteral("the disk is read-only");
    case ENOENT:
    case ENOTDIR:
        return german ? QStringLiteral("der Ordner existiert nicht")
                      : QStringLiteral("the folder does not exist");
    case EISDIR:
        return german ? QStringLiteral("ein Ordner dieses Namens steht im Weg")
                      : QStringLiteral("a folder of this name is in the way");
    case EIO:
        return german ? QStringLiteral("Ein-/Ausgabefehler des Datenträgers")
                      : QStringLiteral("the disk reported an input/output error");
    case 0:
        return german ? QStringLiteral("Grund unbekannt") : QStringLiteral("the reason is not known");
    default:
        return (german ? QStringLiteral("Systemfehler: ") : QStringLiteral("system error: "))
               + QString::fromLocal8Bit(std::strerror(error));
    }
}

Services& services()
{
    Services* s = installed();
    return s ? *s : realServices();
}

void setServices(Services* s)
{
    installed() = s;
}

}  // namespace orvane::sys
